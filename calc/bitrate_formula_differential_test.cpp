// Compares the formula with a 128-bit reference on every combination of the
// values where arithmetic tends to break, and on a large random sample.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <variant>

#include "calc/bitrate_formula.hpp"
#include "tests/support/reference_bitrate.hpp"

namespace trenvik {
namespace {

using testing::reference_bitrate;

constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();

// Collects disagreements so that millions of cases cost one assertion, but
// the first few are still shown in full.
class disagreements {
 public:
  void check(const rip_plan& p) {
    ++checked_;
    const bitrate_result got = video_bitrate_kbps(p);
    const bitrate_result want = reference_bitrate(
        p.hours, p.minutes, p.seconds, p.audio_kbps, p.target_megabytes);
    if (got == want) {
      return;
    }
    if (++count_ <= 5) {
      report_ << "{" << p.hours << ", " << p.minutes << ", " << p.seconds
              << ", " << p.audio_kbps << ", " << p.target_megabytes << "}: got "
              << describe(got) << ", want " << describe(want) << "\n";
    }
  }
  [[nodiscard]] std::uint64_t count() const { return count_; }
  [[nodiscard]] std::uint64_t checked() const { return checked_; }
  [[nodiscard]] std::string report() const { return report_.str(); }

 private:
  static std::string describe(const bitrate_result& r) {
    if (const auto* kbps = std::get_if<std::int32_t>(&r)) {
      return std::to_string(*kbps);
    }
    return std::get<no_bitrate>(r) == no_bitrate::zero_running_time
               ? "no result (zero running time)"
               : "no result (out of range)";
  }
  std::uint64_t checked_ = 0;
  std::uint64_t count_ = 0;
  std::ostringstream report_;
};

TEST(FormulaDifferentialTest, AgreesOnEveryCombinationOfBoundaryValues) {
  constexpr std::array<std::int32_t, 19> edges = {
      0,     1,         -1,        59,      -59,    60,      -60,
      3600,  -3600,     262143,    -262143, 262144, -262144, min32,
      max32, min32 + 1, max32 - 1, 8192,    -8192};
  disagreements d;
  for (std::int32_t h : edges) {
    for (std::int32_t m : edges) {
      for (std::int32_t s : edges) {
        for (std::int32_t a : edges) {
          for (std::int32_t t : edges) {
            d.check({h, m, s, a, t});
          }
        }
      }
    }
  }
  EXPECT_EQ(d.checked(), 19u * 19 * 19 * 19 * 19);
  EXPECT_EQ(d.count(), 0u) << d.report();
}

// Draws each field from a mix of ranges: realistic answers, small numbers
// of either sign, and the full 32-bit range, so that results near zero,
// near the limits and beyond them all occur often.
std::int32_t draw(std::mt19937_64& rng) {
  const std::uint64_t bits = rng();
  const auto full = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
  switch ((bits >> 32) % 4) {
    case 0:
      return full;
    case 1:
      return full % 4000;
    case 2:
      return full % 300000;
    default:
      return full % 100;
  }
}

TEST(FormulaDifferentialTest, AgreesOnAMillionRandomPlans) {
  std::mt19937_64 rng(20261222);  // fixed: a failure must be repeatable
  disagreements d;
  for (int i = 0; i < 1'000'000; ++i) {
    d.check({draw(rng), draw(rng), draw(rng), draw(rng), draw(rng)});
  }
  EXPECT_EQ(d.count(), 0u) << d.report();
}

}  // namespace
}  // namespace trenvik
