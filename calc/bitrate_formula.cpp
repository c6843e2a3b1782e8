#include "calc/bitrate_formula.hpp"

#include <limits>

namespace trenvik {
namespace {

constexpr std::int64_t seconds_per_hour = 3600;
constexpr std::int64_t seconds_per_minute = 60;

}  // namespace

std::int64_t running_seconds(const rip_plan& plan) noexcept {
  // |hours| * 3600 + |minutes| * 60 + |seconds| <= 2^31 * 3661 < 2^43, the
  // bound reached when all three are INT32_MIN.
  return plan.hours * seconds_per_hour + plan.minutes * seconds_per_minute +
         plan.seconds;
}

bitrate_result video_bitrate_kbps(const rip_plan& plan) noexcept {
  const std::int64_t duration = running_seconds(plan);
  if (duration == 0) {
    return no_bitrate::zero_running_time;
  }

  // The soundtrack term, duration * audio, can need 74 bits, so it is never
  // formed. Instead the quotient is split algebraically:
  //   (target - duration * audio) / duration = target / duration - audio.
  // target / duration is done as an exact 64-bit division with remainder
  // (|target| <= 2^44, reached at INT32_MIN); only the final truncation
  // toward zero then needs care, because the remainder's sign may differ
  // from the sign of the sum.
  const std::int64_t target =
      std::int64_t{plan.target_megabytes} * kilobits_per_megabyte;
  const std::int64_t quotient = target / duration;
  const std::int64_t remainder = target % duration;
  const std::int64_t whole = quotient - plan.audio_kbps;  // |whole| < 2^45

  // The exact value is whole + remainder / duration, where the fraction lies
  // strictly between -1 and 1. Truncation keeps `whole` unless the fraction
  // pulls the value toward zero across it.
  std::int64_t result = whole;
  if (remainder != 0) {
    const bool fraction_negative = (remainder < 0) != (duration < 0);
    if (whole > 0 && fraction_negative) {
      result = whole - 1;
    } else if (whole < 0 && !fraction_negative) {
      result = whole + 1;
    }
  }

  if (result < std::numeric_limits<std::int32_t>::min() ||
      result > std::numeric_limits<std::int32_t>::max()) {
    return no_bitrate::out_of_range;
  }
  return static_cast<std::int32_t>(result);
}

}  // namespace trenvik
