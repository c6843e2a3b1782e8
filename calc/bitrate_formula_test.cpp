#include "calc/bitrate_formula.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

namespace trenvik {
namespace {

constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();

struct formula_case {
  const char* what;
  rip_plan plan;
  bitrate_result expected;
};

void PrintTo(const formula_case& c, std::ostream* os) { *os << c.what; }

class FormulaTest : public ::testing::TestWithParam<formula_case> {};

TEST_P(FormulaTest, GivesTheExactTruncatedQuotient) {
  const formula_case& c = GetParam();
  EXPECT_EQ(video_bitrate_kbps(c.plan), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, FormulaTest,
    ::testing::Values(
        formula_case{"an hour and a half", {1, 30, 0, 128, 700}, 933},
        formula_case{"ninety minutes", {0, 90, 0, 128, 700}, 933},
        formula_case{"two hours", {2, 0, 0, 128, 700}, 668},
        formula_case{"under an hour", {0, 45, 30, 96, 350}, 954},
        formula_case{"no remainder, silent", {0, 16, 40, 0, 125}, 1024},
        formula_case{"soundtrack too big truncates toward zero",
                     {10, 0, 0, 192, 650},
                     -44},
        formula_case{"negative minutes are used as typed",
                     {1, -30, 0, 128, 700},
                     3057}));

INSTANTIATE_TEST_SUITE_P(
    ExactArithmetic, FormulaTest,
    ::testing::Values(
        // 300000 MB is past 2^31 kilobits; the exact value is still shown.
        formula_case{
            "target beyond 2^31 kilobits", {1, 0, 0, 128, 300000}, 682538},
        // A positive whole part with a negative fraction must lose one...
        formula_case{"negative running time, positive result",
                     {0, 0, -3, -3000, 1},
                     269},
        // ...and a negative whole part with a positive fraction gain one.
        formula_case{"fraction pulls a negative value toward zero",
                     {0, 0, 3, 3000, 1},
                     -269},
        formula_case{"largest result", {0, 0, 1, -max32, 0}, max32},
        formula_case{"smallest result", {0, 0, 1, max32, 0}, -max32},
        formula_case{"exactly INT32_MIN", {0, 0, -1, 0, 262144}, min32},
        formula_case{
            "longest running time", {max32, max32, max32, 0, max32}, 2},
        formula_case{"most negative running time",
                     {min32, min32, min32, 0, max32},
                     -2}));

INSTANTIATE_TEST_SUITE_P(
    NoBitrate, FormulaTest,
    ::testing::Values(formula_case{"zero running time",
                                   {0, 0, 0, 128, 700},
                                   no_bitrate::zero_running_time},
                      formula_case{"running time cancels out",
                                   {1, -60, 0, 128, 700},
                                   no_bitrate::zero_running_time},
                      formula_case{"zero time wins over an out-of-range target",
                                   {0, 0, 0, max32, min32},
                                   no_bitrate::zero_running_time},
                      formula_case{"-2^31 divided by -1",
                                   {0, 0, -1, 0, -262144},
                                   no_bitrate::out_of_range},
                      formula_case{"just above INT32_MAX",
                                   {0, 0, 1, min32, 0},
                                   no_bitrate::out_of_range},
                      formula_case{"just below INT32_MIN",
                                   {0, 0, 1, max32, -1},
                                   no_bitrate::out_of_range},
                      formula_case{"soundtrack term of about 2^74",
                                   {max32, max32, max32, max32, min32},
                                   no_bitrate::out_of_range},
                      formula_case{"everything at INT32_MIN",
                                   {min32, min32, min32, min32, min32},
                                   no_bitrate::out_of_range}));

TEST(RunningSecondsTest, IsExactAtTheExtremes) {
  EXPECT_EQ(running_seconds({1, 30, 0, 0, 0}), 5400);
  EXPECT_EQ(running_seconds({1, -30, 0, 0, 0}), 1800);
  EXPECT_EQ(running_seconds({max32, max32, max32, 0, 0}),
            std::int64_t{max32} * 3661);
  EXPECT_EQ(running_seconds({min32, min32, min32, 0, 0}),
            std::int64_t{min32} * 3661);
}

}  // namespace
}  // namespace trenvik
