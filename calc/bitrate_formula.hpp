// The bitrate formula: turns the plan of a rip (running time, MP3 bitrate and
// the size the finished file must have) into the video bitrate to give the
// DivX encoder.
//
// Everything here is pure integer arithmetic with no state, input or output.
// The result is the exact quotient truncated toward zero; it is never
// computed with wrap-around, and no input can make any step overflow. When no
// bitrate exists, the result says why (zero running time, or an exact value
// that does not fit in 32 bits) rather than giving a made-up number; callers
// only have to show what they are told.

#ifndef TRENVIK_CALC_BITRATE_FORMULA_HPP_
#define TRENVIK_CALC_BITRATE_FORMULA_HPP_

#include <cstdint>
#include <variant>

namespace trenvik {

// The five answers of one run, exactly as typed. No field is limited to a
// range: negative values and minutes or seconds above 59 are meant to work.
struct rip_plan {
  std::int32_t hours;
  std::int32_t minutes;
  std::int32_t seconds;
  std::int32_t audio_kbps;        // MP3 soundtrack, kilobits per second
  std::int32_t target_megabytes;  // size of the finished file
};

// One megabyte of target size is 1024 kilobytes of 8 kilobits each. The
// soundtrack's kilobits are counted in this same unit.
inline constexpr std::int32_t kilobits_per_megabyte = 8192;

// Why a plan has no video bitrate.
enum class no_bitrate : std::uint8_t {
  zero_running_time,  // the division has no quotient
  out_of_range,       // the exact value lies outside the 32-bit signed range
};

// The video bitrate in kilobits per second, or the reason there is none.
using bitrate_result = std::variant<std::int32_t, no_bitrate>;

// The running time in whole seconds. Always exact: the widest possible value
// needs about 43 bits.
[[nodiscard]] std::int64_t running_seconds(const rip_plan& plan) noexcept;

// (target kilobits - soundtrack kilobits) / running seconds, truncated toward
// zero, or the reason there is no such value.
[[nodiscard]] bitrate_result video_bitrate_kbps(const rip_plan& plan) noexcept;

}  // namespace trenvik

#endif  // TRENVIK_CALC_BITRATE_FORMULA_HPP_
