// An independent model of the bitrate formula for tests: the textbook
// expression (target - running time * audio) / running time, evaluated
// exactly. The soundtrack term of 32-bit answers can need 75 bits, so the
// model keeps signs and magnitudes apart and works on 128-bit magnitudes made
// of two 64-bit words, with a bit-by-bit long division. That needs nothing a
// 32-bit target lacks (no __int128), so the model runs on every target the
// tests run on. It shares no code with the program's formula, only the
// vocabulary of its result.

#ifndef TRENVIK_TESTS_SUPPORT_REFERENCE_BITRATE_HPP_
#define TRENVIK_TESTS_SUPPORT_REFERENCE_BITRATE_HPP_

#include <cstdint>

#include "calc/bitrate_formula.hpp"

namespace trenvik::testing {

// A signed integer below 2^128 in magnitude, as sign and magnitude.
struct exact_integer {
  bool negative = false;
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};

[[nodiscard]] inline std::uint64_t magnitude_of(std::int64_t v) {
  // Unsigned negation is defined for every value, INT64_MIN included.
  return v < 0 ? 0 - static_cast<std::uint64_t>(v)
               : static_cast<std::uint64_t>(v);
}

[[nodiscard]] inline exact_integer exact(std::int64_t v) {
  return {v < 0, 0, magnitude_of(v)};
}

[[nodiscard]] inline bool magnitude_less(const exact_integer& a,
                                         const exact_integer& b) {
  return a.high != b.high ? a.high < b.high : a.low < b.low;
}

[[nodiscard]] inline exact_integer exact_product(std::int64_t a,
                                                 std::int64_t b) {
  // Schoolbook multiplication of the magnitudes in 32-bit halves.
  const std::uint64_t x = magnitude_of(a);
  const std::uint64_t y = magnitude_of(b);
  constexpr std::uint64_t low_half = 0xFFFF'FFFFu;
  const std::uint64_t x0 = x & low_half;
  const std::uint64_t x1 = x >> 32;
  const std::uint64_t y0 = y & low_half;
  const std::uint64_t y1 = y >> 32;
  const std::uint64_t p00 = x0 * y0;
  const std::uint64_t p01 = x0 * y1;
  const std::uint64_t p10 = x1 * y0;
  const std::uint64_t p11 = x1 * y1;
  const std::uint64_t middle =
      (p00 >> 32) + (p01 & low_half) + (p10 & low_half);  // < 3 * 2^32
  exact_integer r;
  r.low = (middle << 32) | (p00 & low_half);
  r.high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
  r.negative = (a < 0) != (b < 0) && (r.high != 0 || r.low != 0);
  return r;
}

[[nodiscard]] inline exact_integer exact_difference(const exact_integer& a,
                                                    exact_integer b) {
  b.negative = !b.negative && (b.high != 0 || b.low != 0);
  if (a.negative == b.negative) {  // magnitudes add
    exact_integer r = a;
    r.low = a.low + b.low;
    r.high = a.high + b.high + (r.low < a.low ? 1 : 0);
    return r;
  }
  // Magnitudes subtract, the larger from the smaller, which gives the sign.
  const bool b_larger = magnitude_less(a, b);
  const exact_integer& big = b_larger ? b : a;
  const exact_integer& small = b_larger ? a : b;
  exact_integer r;
  r.low = big.low - small.low;
  r.high = big.high - small.high - (big.low < small.low ? 1 : 0);
  r.negative = big.negative && (r.high != 0 || r.low != 0);
  return r;
}

// The quotient truncated toward zero: dividing the magnitudes truncates them
// toward zero, and the sign follows the operands'.
[[nodiscard]] inline exact_integer exact_quotient(const exact_integer& n,
                                                  std::int64_t d) {
  const std::uint64_t divisor = magnitude_of(d);
  exact_integer q;
  std::uint64_t remainder = 0;
  for (int bit = 127; bit >= 0; --bit) {
    const std::uint64_t word = bit >= 64 ? n.high : n.low;
    const std::uint64_t next = (word >> (bit % 64)) & 1u;
    // remainder < divisor < 2^63, so doubling it cannot wrap.
    remainder = (remainder << 1) | next;
    if (remainder >= divisor) {
      remainder -= divisor;
      (bit >= 64 ? q.high : q.low) |= std::uint64_t{1} << (bit % 64);
    }
  }
  q.negative = (n.negative != (d < 0)) && (q.high != 0 || q.low != 0);
  return q;
}

[[nodiscard]] inline std::int64_t reference_running_seconds(
    std::int32_t hours, std::int32_t minutes, std::int32_t seconds) {
  // At most about 2^43 in magnitude, so 64 bits hold every step.
  return std::int64_t{hours} * 3600 + std::int64_t{minutes} * 60 + seconds;
}

[[nodiscard]] inline bitrate_result reference_bitrate(
    std::int32_t hours, std::int32_t minutes, std::int32_t seconds,
    std::int32_t audio_kbps, std::int32_t target_megabytes) {
  const std::int64_t duration =
      reference_running_seconds(hours, minutes, seconds);
  if (duration == 0) {
    return no_bitrate::zero_running_time;
  }
  const exact_integer difference =
      exact_difference(exact(std::int64_t{target_megabytes} * 8192),
                       exact_product(duration, audio_kbps));
  const exact_integer quotient = exact_quotient(difference, duration);
  // 2^31 - 1 above zero, 2^31 below.
  const std::uint64_t limit = quotient.negative ? 0x8000'0000u : 0x7FFF'FFFFu;
  if (quotient.high != 0 || quotient.low > limit) {
    return no_bitrate::out_of_range;
  }
  const auto magnitude = static_cast<std::int64_t>(quotient.low);
  return static_cast<std::int32_t>(quotient.negative ? -magnitude : magnitude);
}

}  // namespace trenvik::testing

#endif  // TRENVIK_TESTS_SUPPORT_REFERENCE_BITRATE_HPP_
