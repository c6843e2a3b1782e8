/*
 * Checks the console dialogue by feeding it typed bytes and comparing the whole screen, the bytes
 * consumed, the end state and the reason with what is expected. The table tests go through one
 * helper that feeds an input cut at given offsets and gathers each call's piece of screen, so a
 * run in one piece can be compared with the same bytes in many pieces. Five tables of cases share
 * two test bodies: one checks the outcome, the other that the split makes no difference. The
 * remaining tests drive a dialogue by hand where the effect of a single call matters, or change
 * the global locale around a run. The screen has to be taken after each call, since the next one
 * replaces it.
 */
#include "console/dialogue.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <locale>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/screen.hpp"

namespace trenvik {
namespace {

using testing::banner;
using testing::beyond_32_bits_line;
using testing::bitrate_line;
using testing::input_ended_line;
using testing::no_time_line;
using testing::not_a_number_line;
using testing::out_of_range_line;
using testing::prompts;
using testing::screen_with;

// What a driver sees of a run: everything the screen got, how much of the
// input the run took, and where it stands.
struct run_result {
  std::string screen;
  // Counts a prefix of the input: once a call leaves bytes behind the run is over, and later calls
  // take nothing, so the sum over all pieces marks where reading stopped.
  std::size_t consumed = 0;
  bool over = false;
  question waiting_on = question::hours;
  result_reason reason = result_reason::bitrate;
  std::string result_line;
  // Starts at a value no finished run gives, so a status that was not filled in fails a check for
  // 0.
  int status = -1;

  // Compares every member, so the split tests also cover a field added later, without a change to
  // them.
  bool operator==(const run_result&) const = default;
};

// Googletest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of the type.
void PrintTo(const run_result& r, std::ostream* os) {
  *os << "consumed " << r.consumed << (r.over ? ", over" : ", waiting")
      << ", screen:\n"
      << r.screen;
}

// Feeds `input` cut at `cuts` (ascending offsets), then, if `ended`, says
// that the input ended.
run_result run_split(std::string_view input,
                     const std::vector<std::size_t>& cuts, bool ended = true) {
  dialogue d;
  run_result r;
  // Copied into a string at once: the view holds only until the next call that is not const.
  r.screen = d.screen();
  std::size_t from = 0;
  // Feeds the bytes from the end of the last piece up to `to`. Equal cuts give an empty piece,
  // which has to be harmless: cuts {3, 3} feed bytes 0 to 2, then nothing, then the rest from 3.
  auto feed = [&](std::size_t to) {
    const std::string_view piece = input.substr(from, to - from);
    const std::size_t took = d.feed(piece);
    EXPECT_LE(took, piece.size());
    // A short count is legal only at the end of the run. Pieces after it are still fed, which
    // checks that a finished run takes no more and writes nothing more.
    if (took < piece.size()) {
      EXPECT_TRUE(d.over()) << "bytes were left while the run went on";
    }
    r.consumed += took;
    r.screen += d.screen();
    from = to;
  };
  for (const std::size_t cut : cuts) {
    feed(cut);
  }
  // The piece after the last cut, or the whole input when there are no cuts.
  feed(input.size());
  if (ended) {
    // Called even when the run is already over; the screen must then be empty, or the text
    // appended here would make the result differ from the expected screen.
    d.finish();
    r.screen += d.screen();
  }
  r.over = d.over();
  // Read for finished runs too, where the value says nothing of a wait but must still be equal for
  // every split of the same bytes.
  r.waiting_on = d.waiting_on();
  r.reason = d.reason();
  // Has to become a string here, since the bitrate's line is kept inside `d`, which ends with this
  // function.
  r.result_line = d.result_line();
  r.status = d.exit_status();
  return r;
}

run_result run(std::string_view input) { return run_split(input, {}); }

std::string left_in(std::string_view input, const run_result& r) {
  // A count equal to the input's size gives an empty string; a larger one would make substr throw.
  return std::string(input.substr(r.consumed));
}

// Answers far longer than any number: the machine keeps none of it.
const std::string& long_answers() {
  // Static, because the test cases hold only a view of this text and are used long after the call
  // returns. The zeros run straight into 700, so the last answer has 3,000,003 digits, of which
  // three are significant.
  static const std::string text =
      std::string("1 30 0 128 ").append(3'000'000, '0').append("700\nq\n");
  return text;
}
const std::string& long_digits() {
  // The digits are read to their last one although the range is passed early, so what is left
  // begins at the blank before 700.
  static const std::string text =
      std::string("1 30 0 -").append(3'000'000, '9').append(" 700\n");
  return text;
}

TEST(DialogueTest, WholeScreenForAnHourAndAHalf) {
  // Worked through: 700 megabytes are 700 * 8192 = 5734400 kilobits, the 5400 seconds of audio at
  // 128 kbps take 691200 of them, and the remaining 5043200 / 5400 = 933.9 is shown as 933.
  const std::string_view input = "1\n30\n0\n128\n700\nq\n";
  const run_result r = run(input);
  // Written out in full, independent of the helpers that build the screen for the other tests. The
  // first three prompts share a line because the screen holds what the dialogue wrote, not the
  // line ends the user typed.
  EXPECT_EQ(r.screen,
            "Welcome to Trenvik, by Brisander!\n"
            "Use it to calculate what bitrate you should set the encoder to,\n"
            "but remember to cut some slack as DivX varies in size\n"
            "based upon the image displayed.\n"
            "I have guides at Brisander's Rip Guides "
            "(https://guides.example.org/)\n"
            "and can be reached at brisander@example.com\n"
            "\n"
            "PLEASE NOTE THAT IT IS NOT MY RESPONSABILITY\n"
            "IF THIS CALCULATOR IS USED FOR ILLEGAL PURPOSES!\n"
            "\n"
            "\n"
            "-----------------------\n"
            "\n"
            "Video info\n"
            "Hours: Minutes: Seconds: \n"
            "Audio info\n"
            "Bitrate (MP3): \n"
            "Megabytes you want to make the rip for: \n"
            "\n"
            "************************\n"
            "DivX Video bitrate should be set to 933 kbps, but cut it some "
            "slack!\n"
            "************************\n"
            "\n"
            "\n"
            "\n"
            "..........::::::::::Thanks for using!::::::::::..........\n"
            "Version 1.0\n"
            "\n"
            "Q to quit.\n");
  // The closing read stops at the letter and leaves it behind.
  EXPECT_EQ(left_in(input, r), "q\n");
  EXPECT_TRUE(r.over);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.reason, result_reason::bitrate);
  EXPECT_EQ(r.result_line,
            "DivX Video bitrate should be set to 933 kbps, but cut it some "
            "slack!");
}

struct input_case {
  const char* what;
  // Only a view, so it must refer to a literal or to a string that outlives the tests.
  std::string_view input;
  // The result block's line with its line end, unlike what `result_line()` returns.
  std::string expected_line;
  std::string_view left_in_input;
  result_reason reason;
};

void PrintTo(const input_case& c, std::ostream* os) { *os << c.what; }

class ReadingTest : public ::testing::TestWithParam<input_case> {};

// The screen never depends on the input except for the one result line, so
// each case checks the whole screen and what the reads left behind.
TEST_P(ReadingTest, ShowsTheExpectedScreen) {
  const input_case& c = GetParam();
  const run_result r = run(c.input);
  EXPECT_EQ(r.screen, screen_with(c.expected_line));
  EXPECT_EQ(left_in(c.input, r), c.left_in_input);
  EXPECT_TRUE(r.over);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.reason, c.reason);
  EXPECT_EQ(r.result_line + "\n", c.expected_line);
}

// However the input is cut, the run is the same: fed a byte at a time, at
// every single cut and every pair of cuts of a short input, and at cuts
// drawn at random for a long one.
TEST_P(ReadingTest, IsTheSameForEverySplit) {
  const input_case& c = GetParam();
  // The run in a single piece is the reference; the other test body checks that this run itself is
  // right.
  const run_result whole = run(c.input);
  const std::size_t n = c.input.size();

  // Every pair of cuts of n bytes makes (n + 1)(n + 2) / 2 runs, 2145 for 64 bytes, which would be
  // out of reach for the inputs of three million.
  if (n <= 64) {
    std::vector<std::size_t> every_byte;
    // Cuts from 1 to n - 1 leave the last byte to the final piece. An empty input gives no cuts
    // and is fed as one empty piece.
    for (std::size_t i = 1; i < n; ++i) {
      every_byte.push_back(i);
    }
    EXPECT_EQ(run_split(c.input, every_byte), whole) << "a byte at a time";
    for (std::size_t i = 0; i <= n; ++i) {
      // Starting at i and going up to n includes empty pieces at the start, in the middle and at
      // the end.
      for (std::size_t j = i; j <= n; ++j) {
        // Stops at the first difference, since one fault would otherwise be reported for a great
        // many pairs.
        ASSERT_EQ(run_split(c.input, {i, j}), whole)
            << "cut at " << i << " and " << j;
      }
    }
    return;
  }
  // Seeded with the size, so a failing round comes back with the same cuts when the test is run
  // again with the same library.
  std::mt19937_64 random(n);
  for (int round = 0; round < 4; ++round) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0;;) {
      // Steps of 0 to 65536 bytes keep the cuts ascending, as the helper needs, and a step of 0
      // gives an empty piece. Three million bytes get about ninety cuts.
      at += std::uniform_int_distribution<std::size_t>(0, 1 << 16)(random);
      if (at >= n) {
        break;
      }
      cuts.push_back(at);
    }
    EXPECT_EQ(run_split(c.input, cuts), whole) << "round " << round;
  }
}

// The reason stays this one whatever the closing read meets, be it a letter, a point or the end of
// input: the result is settled before that read.
constexpr auto shown = result_reason::bitrate;

// The expected bitrates fit (megabytes * 8192 - audio * seconds) / seconds, cut toward zero. For
// 10 hours, 192 kbps and 650 megabytes that is (5324800 - 6912000) / 36000 = -44.09, hence -44 and
// not -45. The widest one is -8192 - 2147475456 = -2147483648 over one second. Where a case ends
// in a number, the closing read takes its digits and leaves the line end after them.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReadingTest,
    ::testing::Values(
        input_case{"all answers on one line", "1 30 0 128 700 q\n",
                   bitrate_line("933"), "q\n", shown},
        input_case{"empty lines are skipped",
                   "\n\n1\n\n30\n0\n\n\n128\n700\n5\n", bitrate_line("933"),
                   "\n", shown},
        input_case{"CRLF line ends", "1\r\n30\r\n0\r\n128\r\n700\r\nq\r\n",
                   bitrate_line("933"), "q\r\n", shown},
        input_case{"tabs between answers", "1\t30\t0\t128\t700\t5",
                   bitrate_line("933"), "", shown},
        input_case{"leading zeros are decimal", "0\n090\n00\n0128\n0700\n",
                   bitrate_line("933"), "", shown},
        input_case{"explicit plus signs", "+1 +30 +0 +128 +700\n",
                   bitrate_line("933"), "", shown},
        input_case{"negative result keeps its sign", "10 0 0 192 650\n",
                   bitrate_line("-44"), "", shown},
        input_case{"a five-digit bitrate", "1 30 0 128 7000\n",
                   bitrate_line("10491"), "", shown},
        input_case{"negative minutes", "1 -30 0 128 700\n",
                   bitrate_line("3057"), "", shown},
        input_case{"target beyond 2^31 kilobits", "1 0 0 128 300000\n",
                   bitrate_line("682538"), "", shown},
        input_case{"0x10 is 0 with the x left over", "1 30 0 128 0x10\n",
                   bitrate_line("-128"), "x10\n", shown},
        input_case{"a fraction in the last answer leaves its point",
                   "1 30 0 128 700.5\nq\n", bitrate_line("933"), ".5\nq\n",
                   shown},
        input_case{"end of input right after the last answer", "1 30 0 128 700",
                   bitrate_line("933"), "", shown},
        input_case{"three million leading zeros", long_answers(),
                   bitrate_line("933"), "q\n", shown},
        input_case{"the widest bitrate, INT32_MIN", "0 0 1 2147475456 -1\n",
                   bitrate_line("-2147483648"), "", shown},
        input_case{"INT32_MIN behind leading zeros",
                   "0 0 1 -000000000002147483648 0\n",
                   std::string(out_of_range_line), "",
                   result_reason::out_of_range},
        input_case{"INT32_MAX is an answer, not digits beyond 32 bits",
                   "0 0 1 2147483647 262144\n", bitrate_line("1"), "", shown},
        input_case{"ten digits behind a plus sign and zeros",
                   "0 0 1 +0002147483647 262144\n", bitrate_line("1"), "",
                   shown},
        input_case{"grouped thousands are not a number's",
                   "1,000 30 0 128 700\n", std::string(not_a_number_line),
                   ",000 30 0 128 700\n", result_reason::not_a_number}));

// All five answers are good numbers here; it is the formula that has no result. 1 hour and -60
// minutes make 3600 - 3600 = 0 seconds. -262144 * 8192 is -2147483648, and divided by -1 it gives
// 2147483648, one above INT32_MAX; an audio bitrate of -2147483648 with no megabytes gives the
// same over one second.
INSTANTIATE_TEST_SUITE_P(
    NoBitrate, ReadingTest,
    ::testing::Values(input_case{"zero running time", "0 0 0 128 700\n",
                                 std::string(no_time_line), "",
                                 result_reason::zero_running_time},
                      input_case{"running time that cancels out",
                                 "1 -60 0 128 700\n", std::string(no_time_line),
                                 "", result_reason::zero_running_time},
                      input_case{"quotient -2^31 / -1", "0 0 -1 0 -262144\n",
                                 std::string(out_of_range_line), "",
                                 result_reason::out_of_range},
                      input_case{"result above INT32_MAX",
                                 "0 0 1 -2147483648 0\n",
                                 std::string(out_of_range_line), "",
                                 result_reason::out_of_range}));

// In these cases a sign is consumed even when no digit follows, while the byte that stopped the
// read is left. The literal with \xa0 is written in two parts because a hex escape would otherwise
// take the 3 and 0 after it as its own digits.
constexpr auto letters = result_reason::not_a_number;

// Only the first read that fails tells why an answer is missing: every later
// read fails with it, having met nothing of its own.
INSTANTIATE_TEST_SUITE_P(
    NotANumber, ReadingTest,
    ::testing::Values(
        input_case{"a letter stops every later read", "1 x 0 128 700\nq\n",
                   std::string(not_a_number_line), "x 0 128 700\nq\n", letters},
        input_case{"a fraction leaves its point for the next read",
                   "1 30 0 128.5 700\n", std::string(not_a_number_line),
                   ".5 700\n", letters},
        input_case{"a sign without digits", "1 30 0 - 128 700\n",
                   std::string(not_a_number_line), " 128 700\n", letters},
        input_case{"a sign after a sign", "1 30 0 +-128 700\n",
                   std::string(not_a_number_line), "-128 700\n", letters},
        input_case{"a lone minus at the end of input", "1 30 0 128 -",
                   std::string(not_a_number_line), "", letters},
        input_case{"a lone plus before the end of input", "1 30 0 128 +\n",
                   std::string(not_a_number_line), "\n", letters},
        input_case{"a byte some locales call a space",
                   "1\xa0"
                   "30 0 128 700\n",
                   std::string(not_a_number_line),
                   "\xa0"
                   "30 0 128 700\n",
                   letters},
        input_case{"a letter, then digits beyond 32 bits", "1 x 99999999999\n",
                   std::string(not_a_number_line), "x 99999999999\n",
                   letters}));

constexpr auto too_wide = result_reason::beyond_32_bits;

// Both edges are tested one step outside the range: 2147483648 and -2147483649 fail, while
// 2147483647 and -2147483648 are accepted among the answers above. 18446744073709552316 is 2^64 +
// 700, so a value left to wrap would pass as 700. 10000000000 begins with ten digits that fit, so
// a reader may not judge by those alone. The digits are consumed whole, and what is left starts at
// the byte after them.
INSTANTIATE_TEST_SUITE_P(
    Beyond32Bits, ReadingTest,
    ::testing::Values(
        input_case{"eleven digits", "1 30 0 99999999999 700\n",
                   std::string(beyond_32_bits_line), " 700\n", too_wide},
        input_case{"digits that wrap 64 bits to 700",
                   "1 30 0 128 18446744073709552316\n",
                   std::string(beyond_32_bits_line), "\n", too_wide},
        input_case{"eleven digits whose first ten fit",
                   "1 30 0 10000000000 700\n", std::string(beyond_32_bits_line),
                   " 700\n", too_wide},
        input_case{"one above INT32_MAX", "1 30 0 2147483648 700\n",
                   std::string(beyond_32_bits_line), " 700\n", too_wide},
        input_case{"one below INT32_MIN", "-2147483649 30 0 128 700\n",
                   std::string(beyond_32_bits_line), " 30 0 128 700\n",
                   too_wide},
        input_case{"ten digits above every 32-bit value", "1 30 0 9999999999\n",
                   std::string(beyond_32_bits_line), "\n", too_wide},
        input_case{"three million digits", long_digits(),
                   std::string(beyond_32_bits_line), " 700\n", too_wide},
        input_case{"digits that run up to the end of input",
                   "1 30 0 128 99999999999", std::string(beyond_32_bits_line),
                   "", too_wide},
        input_case{"negative digits that run up to the end of input",
                   "1 30 0 128 -99999999999", std::string(beyond_32_bits_line),
                   "", too_wide},
        input_case{"then a letter", "1 99999999999 x\n",
                   std::string(beyond_32_bits_line), " x\n", too_wide},
        input_case{"then the end of input", "1 30 99999999999",
                   std::string(beyond_32_bits_line), "", too_wide}));

constexpr auto ended = result_reason::input_ended;

// Nothing is left over in these cases, as white space before the end is consumed too. In "1 30 0
// 128" the digits are a complete answer once the end is announced; it is the target size after
// them that is missing.
INSTANTIATE_TEST_SUITE_P(
    EndOfInput, ReadingTest,
    ::testing::Values(input_case{"before hours", "",
                                 std::string(input_ended_line), "", ended},
                      input_case{"before minutes", "1\n",
                                 std::string(input_ended_line), "", ended},
                      input_case{"before seconds", "1\n30\n",
                                 std::string(input_ended_line), "", ended},
                      input_case{"before the audio bitrate", "1\n30\n0\n",
                                 std::string(input_ended_line), "", ended},
                      input_case{"before the target size", "1\n30\n0\n128\n",
                                 std::string(input_ended_line), "", ended},
                      input_case{"right after the digits of an answer",
                                 "1 30 0 128", std::string(input_ended_line),
                                 "", ended},
                      input_case{"after white space of every kind",
                                 "1 30 0 128 \t\r\n\v\f",
                                 std::string(input_ended_line), "", ended},
                      input_case{"blank lines only", "\n\n\n",
                                 std::string(input_ended_line), "", ended}));

// The screen each answer's line brings, with the question the run then
// waits on: each prompt is on the screen before the run waits for it.
TEST(DialogueTest, EachAnswerBringsTheNextPromptAndNamesItsQuestion) {
  const std::string full = screen_with(bitrate_line("933"));
  // Cuts out the screen from just behind `after` to the end of `upto`; an empty marker stands for
  // the start or the end of the screen. The first match counts, so a marker must occur in the
  // screen, and not earlier than the prompt it is meant for.
  auto between = [&](std::string_view after, std::string_view upto) {
    const std::size_t from =
        after.empty() ? 0 : full.find(after) + after.size();
    const std::size_t to =
        upto.empty() ? full.size() : full.find(upto) + upto.size();
    return full.substr(from, to - from);
  };

  dialogue d;
  EXPECT_EQ(d.screen(), between("", "Hours: "));
  EXPECT_EQ(d.waiting_on(), question::hours);
  EXPECT_EQ(d.result_line(), "");

  // One typed line, the piece of screen it must bring, and the question waited on afterwards.
  struct step {
    std::string_view line;
    std::string screen;
    question next;
  };
  const std::vector<step> steps = {
      {"1\n", between("Hours: ", "Minutes: "), question::minutes},
      {"30\n", between("Minutes: ", "Seconds: "), question::seconds},
      {"0\n", between("Seconds: ", "Bitrate (MP3): "), question::audio_kbps},
      {"128\n", between("Bitrate (MP3): ", "rip for: "),
       question::target_megabytes},
      {"700\n", between("rip for: ", ""), question::closing},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.line);
    // A number is not over before the byte after it: its digits alone
    // bring nothing.
    const std::string_view digits = s.line.substr(0, s.line.size() - 1);
    EXPECT_EQ(d.feed(digits), digits.size());
    EXPECT_EQ(d.screen(), "");
    // The line end completes the number without belonging to it; the next read then skips it as
    // white space, which is why it counts as consumed.
    EXPECT_EQ(d.feed("\n"), 1U);
    EXPECT_EQ(d.screen(), s.screen);
    EXPECT_FALSE(d.over());
    EXPECT_EQ(d.waiting_on(), s.next);
  }
  EXPECT_EQ(d.reason(), result_reason::bitrate);

  // At the closing wait an empty line keeps the run waiting; a letter ends
  // it and stays unread.
  EXPECT_EQ(d.feed("\n\r\n"), 3U);
  EXPECT_FALSE(d.over());
  EXPECT_EQ(d.screen(), "");
  EXPECT_EQ(d.feed("q\n"), 0U);
  EXPECT_TRUE(d.over());
  EXPECT_EQ(d.screen(), "");
  EXPECT_EQ(d.exit_status(), 0);

  // Nothing more is read or written once the run is over.
  EXPECT_EQ(d.feed("5\n"), 0U);
  d.finish();
  EXPECT_EQ(d.screen(), "");
  EXPECT_TRUE(d.over());
}

TEST(DialogueTest, TheClosingWaitEndsOnANumberOrTheEndOfInput) {
  for (const bool by_end : {false, true}) {
    SCOPED_TRACE(by_end ? "end of input" : "a number");
    dialogue d;
    // The second line end is already met by the closing wait, which skips it and goes on waiting.
    const std::string_view answers = "1 30 0 128 700\n\n";
    EXPECT_EQ(d.feed(answers), answers.size());
    EXPECT_EQ(d.waiting_on(), question::closing);
    if (by_end) {
      d.finish();
    } else {
      EXPECT_EQ(d.feed("5"), 1U);
      EXPECT_FALSE(d.over()) << "a number is not over before its next byte";
      // Not consumed, unlike a line end after an earlier answer: the byte ends the number and with
      // it the run, so no further read is there to skip it.
      EXPECT_EQ(d.feed("\n"), 0U);
    }
    EXPECT_TRUE(d.over());
    EXPECT_EQ(d.screen(), "");
    EXPECT_EQ(d.reason(), result_reason::bitrate);
  }
}

// After a failed read nothing waits: the rest of the screen comes in the
// same call, with the closing wait's prompt, and the run is over.
TEST(DialogueTest, AfterAFailedReadTheRunGoesToItsEndAtOnce) {
  dialogue d;
  // The five bytes are "1 30 "; the x stays unread.
  EXPECT_EQ(d.feed("1 30 x\n"), 5U);
  EXPECT_TRUE(d.over());
  // The constructor's piece, banner and first prompt, was replaced by this call's, so it is put
  // back in front to compare the whole screen.
  EXPECT_EQ(
      std::string(banner) + std::string(prompts[0]) + std::string(d.screen()),
      screen_with(not_a_number_line));
  EXPECT_EQ(d.reason(), result_reason::not_a_number);
}

TEST(DialogueTest, NamesEveryQuestionAsThePageLabelsItsField) {
  EXPECT_EQ(name_of(question::hours), "Hours");
  EXPECT_EQ(name_of(question::minutes), "Minutes");
  EXPECT_EQ(name_of(question::seconds), "Seconds");
  EXPECT_EQ(name_of(question::audio_kbps), "Bitrate (MP3)");
  EXPECT_EQ(name_of(question::target_megabytes),
            "Megabytes you want to make the rip for");
  EXPECT_EQ(name_of(question::closing), "Q to quit.");
}

// A copy of a run goes on as the run would, on its own.
TEST(DialogueTest, ACopyRunsOnItsOwn) {
  dialogue d;
  EXPECT_EQ(d.feed("1 30 0 128 "), 11U);
  // Taken in the middle of a run, with four answers read and the target size awaited. The two then
  // get different targets, 700 and 7000.
  dialogue copy = d;
  EXPECT_EQ(d.feed("700\n"), 4U);
  EXPECT_EQ(copy.feed("7000\n"), 5U);
  // Both lines are read after both runs have gone on, so a buffer shared between them, or a
  // pointer into the original, would show here.
  EXPECT_EQ(std::string(d.result_line()) + "\n", bitrate_line("933"));
  EXPECT_EQ(std::string(copy.result_line()) + "\n", bitrate_line("10491"));
}

// Groups thousands with a comma, as many national locales do; built here so
// the test needs no locale installed on the machine.
struct grouping_numpunct : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  // The byte with the value 3, not the character '3': groups of three digits, so a stream using
  // this locale writes 10491 as 10,491.
  std::string do_grouping() const override { return "\3"; }
};

// Sets the global locale for one test, and puts the old one back.
class global_locale_scope {
 public:
  explicit global_locale_scope(const std::locale& locale)
      : previous_(std::locale::global(locale)) {}
  // A copy would put the old locale back a second time, at the end of its own scope.
  global_locale_scope(const global_locale_scope&) = delete;
  global_locale_scope& operator=(const global_locale_scope&) = delete;
  ~global_locale_scope() { std::locale::global(previous_); }

 private:
  std::locale previous_;
};

// The global locale changes neither reading nor the bitrate.
TEST(DialogueTest, TheGlobalLocaleChangesNeitherReadingNorTheBitrate) {
  // The locale takes ownership of the facet and deletes it with its last copy, so the plain `new`
  // needs no matching delete.
  const global_locale_scope scope(
      std::locale(std::locale::classic(), new grouping_numpunct));

  // A read that followed this locale could take 1,000 as one thousand; here it must stop at the
  // comma, which the question for the minutes then meets.
  const std::string_view grouped_input = "1,000 30 0 128 700\n";
  const run_result grouped = run(grouped_input);
  EXPECT_EQ(grouped.screen, screen_with(not_a_number_line));
  EXPECT_EQ(left_in(grouped_input, grouped), ",000 30 0 128 700\n");

  // Needs a result of at least four digits: 933 would look the same with grouping and without.
  const run_result large = run("1 30 0 128 7000\n");
  EXPECT_EQ(large.screen, screen_with(bitrate_line("10491")));
}

}  // namespace
}  // namespace trenvik
