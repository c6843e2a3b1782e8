// An independent model of the bitrate formula for tests: the textbook
// expression evaluated in 128-bit arithmetic, where no intermediate value of
// 32-bit answers can overflow (the widest, the soundtrack term, needs 75
// bits). It shares no code with the program's formula, only the vocabulary
// of its result.

#ifndef TRENVIK_TESTS_SUPPORT_REFERENCE_BITRATE_HPP_
#define TRENVIK_TESTS_SUPPORT_REFERENCE_BITRATE_HPP_

#include <cstdint>

#include "calc/bitrate_formula.hpp"

namespace trenvik::testing {

__extension__ using wide = __int128;

[[nodiscard]] inline wide reference_running_seconds(std::int32_t hours,
                                                    std::int32_t minutes,
                                                    std::int32_t seconds) {
  return wide{hours} * 3600 + wide{minutes} * 60 + seconds;
}

[[nodiscard]] inline bitrate_result reference_bitrate(
    std::int32_t hours, std::int32_t minutes, std::int32_t seconds,
    std::int32_t audio_kbps, std::int32_t target_megabytes) {
  const wide duration = reference_running_seconds(hours, minutes, seconds);
  if (duration == 0) {
    return no_bitrate::zero_running_time;
  }
  const wide difference =
      wide{target_megabytes} * 8192 - duration * wide{audio_kbps};
  const wide quotient = difference / duration;  // truncates toward zero
  if (quotient < INT32_MIN || quotient > INT32_MAX) {
    return no_bitrate::out_of_range;
  }
  return static_cast<std::int32_t>(quotient);
}

}  // namespace trenvik::testing

#endif  // TRENVIK_TESTS_SUPPORT_REFERENCE_BITRATE_HPP_
