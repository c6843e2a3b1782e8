// The page's driver on wasm32 under node, called as the page's script calls
// it: bytes put at the block's input, at most its capacity at a time, then
// a call with their number, -1 for the end of input, 0 to look. Its screens
// and its ends must be the dialogue's own for the same bytes.
#include "web/page_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "console/dialogue.hpp"

namespace {

using trenvik::dialogue;
using trenvik::web::input_capacity;
using trenvik::web::page_driver;
using trenvik::web::page_state;

constexpr int capacity = static_cast<int>(input_capacity);

std::string_view screen_of(const page_state& s) {
  return {s.screen, s.screen_size};
}
std::string_view name_of(const page_state& s) { return {s.name, s.name_size}; }
std::string_view result_of(const page_state& s) {
  return {s.result, s.result_size};
}

// Hands `bytes` over as the page does, through the block's input.
const page_state& feed(page_driver& page, std::string_view bytes) {
  const page_state& s = page.call(0);
  std::memcpy(s.input, bytes.data(), bytes.size());
  return page.call(static_cast<int>(bytes.size()));
}

// A whole run, as the page has it or as the dialogue has it: every screen
// written, the bytes consumed, and how it ended.
struct run {
  std::string screen;
  std::size_t consumed = 0;
  bool over = false;
  int status = -1;
  std::string result;
  int reason = -1;
  bool operator==(const run&) const = default;
  friend void PrintTo(const run& r, std::ostream* os) {
    *os << "screen \"" << r.screen << "\", " << r.consumed << " consumed, "
        << (r.over ? "over" : "not over") << ", status " << r.status
        << ", result \"" << r.result << "\" (" << r.reason << ")";
  }
};

// The page's run: the input in pieces of at most the capacity, while the
// run goes on, then the end of input if `ends`.
run on_page(std::string_view input, bool ends) {
  page_driver page;
  const page_state* s = &page.call(0);
  run r;
  r.screen = screen_of(*s);
  for (std::size_t at = 0; at < input.size() && s->question >= 0;) {
    const std::size_t n = std::min(input_capacity, input.size() - at);
    s = &feed(page, input.substr(at, n));
    EXPECT_LE(s->consumed, n);
    r.screen += screen_of(*s);
    r.consumed += s->consumed;
    at += n;
  }
  if (ends && s->question >= 0) {
    s = &page.call(-1);
    EXPECT_EQ(s->consumed, 0U);
    r.screen += screen_of(*s);
  }
  r.over = s->question < 0;
  r.status = s->status;
  r.result = result_of(*s);
  r.reason = s->reason;
  return r;
}

run on_dialogue(std::string_view input, bool ends) {
  dialogue d;
  run r;
  r.screen = d.screen();
  r.consumed = d.feed(input);
  r.screen += d.screen();
  if (ends && !d.over()) {
    d.finish();
    r.screen += d.screen();
  }
  r.over = d.over();
  r.status = d.exit_status();
  r.result = d.result_line();
  r.reason = r.result.empty() ? -1 : static_cast<int>(d.reason());
  return r;
}

TEST(PageDriver, StartsWithTheBannerAndTheFirstQuestion) {
  page_driver page;
  const page_state& s = page.call(0);
  const dialogue d;
  EXPECT_EQ(screen_of(s), d.screen());
  EXPECT_EQ(s.consumed, 0U);
  EXPECT_EQ(s.question, static_cast<int>(trenvik::question::hours));
  EXPECT_EQ(name_of(s), "Hours");
  EXPECT_EQ(result_of(s), "");
  EXPECT_EQ(s.reason, -1);
  EXPECT_NE(s.input, nullptr);
  EXPECT_EQ(s.capacity, input_capacity);
  // Looking again changes nothing, and the block stays where it was.
  const page_state& again = page.call(0);
  EXPECT_EQ(&again, &s);
  EXPECT_EQ(screen_of(again), d.screen());
}

// Bytes of each size around the capacity, in the pieces the page hands
// over: each piece read whole, and the answer they make read as the
// dialogue reads it.
class PageDriverPieces : public testing::TestWithParam<int> {};

TEST_P(PageDriverPieces, ReachTheDialogueWhole) {
  const std::string input =
      std::string(static_cast<std::size_t>(GetParam() - 2), '0') + "7\n";
  EXPECT_EQ(on_page(input, false), on_dialogue(input, false));
  EXPECT_EQ(on_page(input, false).consumed, input.size());
  page_driver page;
  for (std::size_t at = 0; at < input.size(); at += input_capacity) {
    const std::string_view piece =
        std::string_view(input).substr(at, input_capacity);
    EXPECT_EQ(feed(page, piece).consumed, piece.size());
  }
  EXPECT_EQ(name_of(page.call(0)), "Minutes");
}

INSTANTIATE_TEST_SUITE_P(AroundTheCapacity, PageDriverPieces,
                         testing::Values(2, capacity - 1, capacity,
                                         capacity + 1, 2 * capacity,
                                         2 * capacity + 1));

TEST(PageDriver, TakesNoMoreThanItsCapacity) {
  page_driver page;
  const page_state& s = page.call(0);
  std::memset(s.input, '0', input_capacity);
  EXPECT_EQ(page.call(capacity + 1).consumed, input_capacity);
  EXPECT_EQ(page.call(INT_MAX).consumed, input_capacity);
  EXPECT_EQ(page.call(capacity).consumed, input_capacity);
  EXPECT_EQ(name_of(page.call(0)), "Hours");
}

// The end of input as the page says it, after no answer, one and two, and
// in the middle of one; a negative size of any kind is the end.
struct ending_case {
  std::string input;
  int end;
  friend void PrintTo(const ending_case& c, std::ostream* os) {
    *os << '"' << c.input << "\", then " << c.end;
  }
};

class PageDriverEnd : public testing::TestWithParam<ending_case> {};

TEST_P(PageDriverEnd, EndsTheRunAsTheDialogueDoes) {
  const ending_case& c = GetParam();
  page_driver page;
  feed(page, c.input);
  const page_state& s = page.call(c.end);
  dialogue d;
  d.feed(c.input);
  d.finish();
  EXPECT_EQ(screen_of(s), d.screen());
  EXPECT_EQ(s.question, -1);
  EXPECT_EQ(name_of(s), "");
  EXPECT_EQ(result_of(s),
            "No bitrate: the input ended before every question was "
            "answered.");
  EXPECT_EQ(s.reason, static_cast<int>(trenvik::result_reason::input_ended));
  EXPECT_EQ(s.status, 0);
  // Over, it reads nothing more.
  EXPECT_EQ(feed(page, "1\n").consumed, 0U);
  EXPECT_EQ(screen_of(page.call(0)), "");
}

INSTANTIATE_TEST_SUITE_P(
    AfterNoneOneOrSeveralAnswers, PageDriverEnd,
    testing::Values(ending_case{"", -1}, ending_case{"\n", -1},
                    ending_case{"42\n", -1}, ending_case{"42", -1},
                    ending_case{"42\n30\n\n", -1}, ending_case{"42", INT_MIN},
                    ending_case{std::string(capacity - 1, ' ') + "1", -2}));

// The field's name at each question: the prompt's words without their
// colon, and "Q to quit." at the closing wait, whatever shares a line.
struct name_case {
  std::string input;
  trenvik::question question;
  std::string name;
  friend void PrintTo(const name_case& c, std::ostream* os) {
    *os << '"' << c.input << '"';
  }
};

class PageDriverName : public testing::TestWithParam<name_case> {};

TEST_P(PageDriverName, IsTheQuestionAskedNow) {
  const name_case& c = GetParam();
  page_driver page;
  const page_state& s = feed(page, c.input);
  EXPECT_EQ(s.question, static_cast<int>(c.question));
  EXPECT_EQ(name_of(s), c.name);
  EXPECT_EQ(result_of(s), "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryQuestion, PageDriverName,
    testing::Values(
        name_case{"", trenvik::question::hours, "Hours"},
        name_case{"\n\n   \n", trenvik::question::hours, "Hours"},
        name_case{"1\n", trenvik::question::minutes, "Minutes"},
        name_case{"1 30 ", trenvik::question::seconds, "Seconds"},
        name_case{"1\n30\n0\n", trenvik::question::audio_kbps, "Bitrate (MP3)"},
        name_case{"1 30 0 128\n", trenvik::question::target_megabytes,
                  "Megabytes you want to make the rip for"}));

TEST(PageDriver, NamesTheClosingWaitAndGivesTheResult) {
  page_driver page;
  const page_state& s = feed(page, "1 30 0 128 700\n");
  EXPECT_EQ(s.question, static_cast<int>(trenvik::question::closing));
  EXPECT_EQ(name_of(s), "Q to quit.");
  EXPECT_EQ(result_of(s),
            "DivX Video bitrate should be set to 933 kbps, but cut it some "
            "slack!");
  EXPECT_EQ(s.reason, static_cast<int>(trenvik::result_reason::bitrate));
  const page_state& end = feed(page, "q\n");
  EXPECT_EQ(end.question, -1);
  // "q" is no number: the closing wait ends on it and leaves it unread.
  EXPECT_EQ(end.consumed, 0U);
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.reason, static_cast<int>(trenvik::result_reason::bitrate));
}

// Whole runs: the page's screens, consumption and end are the dialogue's,
// the result block's line and reason among them.
struct run_case {
  std::string input;
  bool ends;
  trenvik::result_reason reason;
  friend void PrintTo(const run_case& c, std::ostream* os) {
    *os << c.input.size() << " bytes" << (c.ends ? ", then the end" : "");
  }
};

class PageDriverRun : public testing::TestWithParam<run_case> {};

TEST_P(PageDriverRun, IsTheDialoguesRun) {
  const run_case& c = GetParam();
  const run page = on_page(c.input, c.ends);
  EXPECT_EQ(page, on_dialogue(c.input, c.ends));
  EXPECT_TRUE(page.over);
  EXPECT_EQ(page.reason, static_cast<int>(c.reason));
}

INSTANTIATE_TEST_SUITE_P(
    WholeRuns, PageDriverRun,
    testing::Values(
        run_case{"1\n30\n0\n700\n128\n\n", true,
                 trenvik::result_reason::bitrate},
        run_case{"1 30 0 128 700 q 5\n", false,
                 trenvik::result_reason::bitrate},
        run_case{"1 30 0 700 128", true, trenvik::result_reason::bitrate},
        run_case{"", true, trenvik::result_reason::input_ended},
        run_case{"1\n", true, trenvik::result_reason::input_ended},
        run_case{"1\nx\n", false, trenvik::result_reason::not_a_number},
        run_case{"1\n\xff\n", false, trenvik::result_reason::not_a_number},
        run_case{"99999999999\n", false,
                 trenvik::result_reason::beyond_32_bits},
        run_case{"0\n0\n0\n700\n128\n\n", true,
                 trenvik::result_reason::zero_running_time},
        run_case{"0 0 1 -2147483648 2147483647\n", true,
                 trenvik::result_reason::out_of_range},
        run_case{std::string(2 * input_capacity + 1, '0') + "1\n2\n3\n4\n5\nq",
                 false, trenvik::result_reason::bitrate}));

// The page's own instance, behind the function its script calls.
TEST(PageFunction, DrivesThePagesRun) {
  const page_state* s = trenvik_page(0);
  EXPECT_EQ(screen_of(*s), dialogue().screen());
  EXPECT_EQ(trenvik_page(0), s);
  std::memcpy(s->input, "1\n", 2);
  EXPECT_EQ(trenvik_page(2), s);
  EXPECT_EQ(s->consumed, 2U);
  EXPECT_EQ(screen_of(*s), "Minutes: ");
  EXPECT_EQ(name_of(*s), "Minutes");
  trenvik_page(-1);
  EXPECT_EQ(s->question, -1);
  EXPECT_EQ(s->reason, static_cast<int>(trenvik::result_reason::input_ended));
}

}  // namespace
