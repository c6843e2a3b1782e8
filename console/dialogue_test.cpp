#include "console/dialogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <istream>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/screen.hpp"

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#define TRENVIK_TEST_POSIX_STDIN 1
#endif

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

// The error line for a failure whose call gave `reason`, worded by the C
// library in use (they word some reasons differently).
std::string failure_line(std::string_view what, int reason) {
  return "trenvik: " + std::string(what) + ": " + std::strerror(reason) + "\n";
}

struct run_result {
  std::string screen;
  std::string left_in_input;  // what a later reader would still see
  bool input_failed;
};

std::string rest_of(std::istream& in) {
  in.clear();
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A run that reaches its end: status 0 and nothing on the error stream.
run_result run(std::string_view input) {
  std::istringstream in{std::string(input)};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run_dialogue(in, out, err), 0);
  EXPECT_EQ(err.str(), "");
  const bool failed = in.fail();
  return {out.str(), rest_of(in), failed};
}

// Answers far longer than any number, to show that reading them through a
// bounded view changes nothing that can be seen.
const std::string& long_answers() {
  static const std::string text =
      std::string("1 30 0 128 ").append(3'000'000, '0').append("700\nq\n");
  return text;
}
const std::string& long_digits() {
  static const std::string text =
      std::string("1 30 0 -").append(3'000'000, '9').append(" 700\n");
  return text;
}

TEST(DialogueTest, WholeScreenForAnHourAndAHalf) {
  const run_result r = run("1\n30\n0\n128\n700\nq\n");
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
  EXPECT_TRUE(r.input_failed);
  EXPECT_EQ(r.left_in_input, "q\n");
}

struct input_case {
  const char* what;
  std::string_view input;
  std::string expected_line;
  std::string_view left_in_input;
};

void PrintTo(const input_case& c, std::ostream* os) { *os << c.what; }

class ReadingTest : public ::testing::TestWithParam<input_case> {};

// The screen never depends on the input except for the one result line, so
// each case checks the whole screen and what the reads left behind.
TEST_P(ReadingTest, ShowsTheExpectedScreen) {
  const input_case& c = GetParam();
  const run_result r = run(c.input);
  EXPECT_EQ(r.screen, screen_with(c.expected_line));
  EXPECT_EQ(r.left_in_input, c.left_in_input);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReadingTest,
    ::testing::Values(
        input_case{"all answers on one line", "1 30 0 128 700 q\n",
                   bitrate_line("933"), "q\n"},
        input_case{"empty lines are skipped",
                   "\n\n1\n\n30\n0\n\n\n128\n700\n5\n", bitrate_line("933"),
                   "\n"},
        input_case{"CRLF line ends", "1\r\n30\r\n0\r\n128\r\n700\r\nq\r\n",
                   bitrate_line("933"), "q\r\n"},
        input_case{"tabs between answers", "1\t30\t0\t128\t700\t5",
                   bitrate_line("933"), ""},
        input_case{"leading zeros are decimal", "0\n090\n00\n0128\n0700\n",
                   bitrate_line("933"), ""},
        input_case{"explicit plus signs", "+1 +30 +0 +128 +700\n",
                   bitrate_line("933"), ""},
        input_case{"negative result keeps its sign", "10 0 0 192 650\n",
                   bitrate_line("-44"), ""},
        input_case{"negative minutes", "1 -30 0 128 700\n",
                   bitrate_line("3057"), ""},
        input_case{"target beyond 2^31 kilobits", "1 0 0 128 300000\n",
                   bitrate_line("682538"), ""},
        input_case{"0x10 is 0 with the x left over", "1 30 0 128 0x10\n",
                   bitrate_line("-128"), "x10\n"},
        input_case{"a fraction in the last answer leaves its point",
                   "1 30 0 128 700.5\nq\n", bitrate_line("933"), ".5\nq\n"},
        input_case{"end of input right after the last answer", "1 30 0 128 700",
                   bitrate_line("933"), ""},
        input_case{"three million leading zeros", long_answers(),
                   bitrate_line("933"), "q\n"},
        input_case{"the widest bitrate, INT32_MIN", "0 0 1 2147475456 -1\n",
                   bitrate_line("-2147483648"), ""},
        input_case{"INT32_MIN behind leading zeros",
                   "0 0 1 -000000000002147483648 0\n",
                   std::string(out_of_range_line), ""},
        input_case{"INT32_MAX is an answer, not digits beyond 32 bits",
                   "0 0 1 2147483647 262144\n", bitrate_line("1"), ""}));

INSTANTIATE_TEST_SUITE_P(
    NoBitrate, ReadingTest,
    ::testing::Values(input_case{"zero running time", "0 0 0 128 700\n",
                                 std::string(no_time_line), ""},
                      input_case{"running time that cancels out",
                                 "1 -60 0 128 700\n", std::string(no_time_line),
                                 ""},
                      input_case{"quotient -2^31 / -1", "0 0 -1 0 -262144\n",
                                 std::string(out_of_range_line), ""},
                      input_case{"result above INT32_MAX",
                                 "0 0 1 -2147483648 0\n",
                                 std::string(out_of_range_line), ""}));

// Only the first read that fails tells why an answer is missing: every later
// read fails with it, having met nothing of its own.
INSTANTIATE_TEST_SUITE_P(
    NotANumber, ReadingTest,
    ::testing::Values(
        input_case{"a letter stops every later read", "1 x 0 128 700\nq\n",
                   std::string(not_a_number_line), "x 0 128 700\nq\n"},
        input_case{"a fraction leaves its point for the next read",
                   "1 30 0 128.5 700\n", std::string(not_a_number_line),
                   ".5 700\n"},
        input_case{"a sign without digits", "1 30 0 - 128 700\n",
                   std::string(not_a_number_line), " 128 700\n"},
        input_case{"a lone minus at the end of input", "1 30 0 128 -",
                   std::string(not_a_number_line), ""},
        input_case{"a lone plus before the end of input", "1 30 0 128 +\n",
                   std::string(not_a_number_line), "\n"},
        input_case{"a letter, then digits beyond 32 bits", "1 x 99999999999\n",
                   std::string(not_a_number_line), "x 99999999999\n"}));

INSTANTIATE_TEST_SUITE_P(
    Beyond32Bits, ReadingTest,
    ::testing::Values(
        input_case{"eleven digits", "1 30 0 99999999999 700\n",
                   std::string(beyond_32_bits_line), " 700\n"},
        input_case{"one above INT32_MAX", "1 30 0 2147483648 700\n",
                   std::string(beyond_32_bits_line), " 700\n"},
        input_case{"one below INT32_MIN", "-2147483649 30 0 128 700\n",
                   std::string(beyond_32_bits_line), " 30 0 128 700\n"},
        input_case{"three million digits", long_digits(),
                   std::string(beyond_32_bits_line), " 700\n"},
        input_case{"digits that run up to the end of input",
                   "1 30 0 128 99999999999", std::string(beyond_32_bits_line),
                   ""},
        input_case{"negative digits that run up to the end of input",
                   "1 30 0 128 -99999999999", std::string(beyond_32_bits_line),
                   ""},
        input_case{"then a letter", "1 99999999999 x\n",
                   std::string(beyond_32_bits_line), " x\n"},
        input_case{"then the end of input", "1 30 99999999999",
                   std::string(beyond_32_bits_line), ""}));

INSTANTIATE_TEST_SUITE_P(
    EndOfInput, ReadingTest,
    ::testing::Values(
        input_case{"before hours", "", std::string(input_ended_line), ""},
        input_case{"before minutes", "1\n", std::string(input_ended_line), ""},
        input_case{"before seconds", "1\n30\n", std::string(input_ended_line),
                   ""},
        input_case{"before the audio bitrate", "1\n30\n0\n",
                   std::string(input_ended_line), ""},
        input_case{"before the target size", "1\n30\n0\n128\n",
                   std::string(input_ended_line), ""},
        input_case{"right after the digits of an answer", "1 30 0 128",
                   std::string(input_ended_line), ""},
        input_case{"after white space of every kind", "1 30 0 128 \t\r\n\v\f",
                   std::string(input_ended_line), ""},
        input_case{"blank lines only", "\n\n\n", std::string(input_ended_line),
                   ""}));

// An output device behind a buffer. It takes at most `capacity` bytes; past
// that, like /dev/full, every write and flush that reaches it fails, setting
// errno to `failure_errno` (none where that is 0). With a buffer of size 0
// every character reaches it at once. A device whose successful flush leaves
// errno set (`flush_errno`; the C library's first check for a terminal
// leaves ENOTTY, for one) shows whether a later failure reports a stale
// reason.
class device_output : public std::streambuf {
 public:
  explicit device_output(
      std::size_t capacity = std::numeric_limits<std::size_t>::max(),
      std::size_t buffer_size = 4096, int failure_errno = ENOSPC,
      int flush_errno = 0)
      : buffer_(buffer_size),
        capacity_(capacity),
        failure_errno_(failure_errno),
        flush_errno_(flush_errno) {
    reset_buffer();
  }
  [[nodiscard]] const std::string& delivered() const { return delivered_; }

 protected:
  int_type overflow(int_type ch) override {
    if (!drain()) {
      return traits_type::eof();
    }
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
      return traits_type::not_eof(ch);
    }
    if (buffer_.empty()) {
      const char c = traits_type::to_char_type(ch);
      return take(std::string_view(&c, 1)) ? ch : traits_type::eof();
    }
    sputc(traits_type::to_char_type(ch));
    return ch;
  }
  int sync() override {
    if (!drain()) {
      return -1;
    }
    if (flush_errno_ != 0) {
      errno = flush_errno_;
    }
    return 0;
  }

 private:
  void reset_buffer() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  bool take(std::string_view bytes) {
    const std::size_t room = capacity_ - delivered_.size();
    delivered_.append(bytes.substr(0, room));
    if (bytes.size() <= room) {
      return true;
    }
    if (failure_errno_ != 0) {
      errno = failure_errno_;
    }
    return false;
  }
  bool drain() {
    const std::string_view pending(pbase(),
                                   static_cast<std::size_t>(pptr() - pbase()));
    const bool ok = take(pending);
    reset_buffer();
    return ok;
  }

  std::vector<char> buffer_;
  std::string delivered_;
  std::size_t capacity_;
  int failure_errno_;
  int flush_errno_;
};

// An input whose buffer hands out one line per refill and, at each refill,
// records what had reached the output device by then. A prompt that was not
// flushed before the read would be missing from the record.
class line_by_line_input : public std::streambuf {
 public:
  line_by_line_input(std::vector<std::string> lines,
                     const device_output& output)
      : lines_(std::move(lines)), output_(output) {}
  [[nodiscard]] const std::vector<std::string>& seen_at_each_wait() const {
    return seen_;
  }

 protected:
  int_type underflow() override {
    seen_.push_back(output_.delivered());
    if (next_ == lines_.size()) {
      return traits_type::eof();
    }
    std::string& line = lines_[next_++];
    setg(line.data(), line.data(), line.data() + line.size());
    return traits_type::to_int_type(line.front());
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  const device_output& output_;
  std::vector<std::string> seen_;
};

TEST(DialogueTest, EachPromptIsFlushedBeforeTheProgramWaits) {
  device_output out_buf;
  line_by_line_input in_buf({"1\n", "30\n", "0\n", "128\n", "700\n", "q\n"},
                            out_buf);
  std::istream in(&in_buf);
  std::ostream out(&out_buf);
  std::ostringstream err;
  EXPECT_EQ(run_dialogue(in, out, err), 0);

  const std::string full = screen_with(bitrate_line("933"));
  auto upto = [&](std::string_view marker) {
    return full.substr(0, full.find(marker) + marker.size());
  };
  const std::vector<std::string> expected = {
      upto("Hours: "),         upto("Minutes: "), upto("Seconds: "),
      upto("Bitrate (MP3): "), upto("rip for: "), full,
  };
  EXPECT_EQ(in_buf.seen_at_each_wait(), expected);
  EXPECT_EQ(out_buf.delivered(), full);
}

// When a read fails, no later read flushes the output for the dialogue, so
// it must see to it itself; and it must leave the caller's tie alone.
TEST(DialogueTest, AfterAFailedReadEverythingReachesTheDeviceAndTheTieStays) {
  for (const auto& [input, line] :
       {std::pair{"x\n", not_a_number_line}, std::pair{"", input_ended_line}}) {
    SCOPED_TRACE(std::string("input: \"") + input + "\"");
    device_output out_buf;
    std::ostream out(&out_buf);
    std::ostringstream elsewhere;
    std::istringstream in(input);
    in.tie(&elsewhere);
    std::ostringstream err;

    EXPECT_EQ(run_dialogue(in, out, err), 0);
    EXPECT_EQ(out_buf.delivered(), screen_with(line));
    EXPECT_EQ(in.tie(), &elsewhere);
    EXPECT_EQ(out.tie(), nullptr);
  }
}

struct failing_output_case {
  const char* what;
  std::string_view upto;  // the device fills up just before this ends
  std::size_t buffer_size;
  std::string_view left_in_input;  // no read after the failure
};

void PrintTo(const failing_output_case& c, std::ostream* os) { *os << c.what; }

class FailingOutputTest : public ::testing::TestWithParam<failing_output_case> {
};

TEST_P(FailingOutputTest, StopsAtOnceAndSaysWhy) {
  const failing_output_case& c = GetParam();
  const std::string full = screen_with(bitrate_line("933"));
  const std::size_t capacity = full.find(c.upto) + c.upto.size() - 1;
  ASSERT_LT(capacity, full.size());

  device_output out_buf(capacity, c.buffer_size);
  std::ostream out(&out_buf);
  std::istringstream in("1\n30\n0\n128\n700\nq\n");
  std::ostringstream err;

  EXPECT_EQ(run_dialogue(in, out, err), 1);
  EXPECT_EQ(err.str(), failure_line("cannot write to standard output", ENOSPC));
  EXPECT_EQ(out_buf.delivered(), full.substr(0, capacity));
  EXPECT_EQ(rest_of(in), c.left_in_input);
}

constexpr std::size_t unbuffered = 0;
constexpr std::size_t buffered = 4096;

INSTANTIATE_TEST_SUITE_P(
    Positions, FailingOutputTest,
    ::testing::Values(
        failing_output_case{"in the banner", "Welcome", unbuffered,
                            "1\n30\n0\n128\n700\nq\n"},
        failing_output_case{"at the first prompt, on its flush",
                            "Hours: ", buffered, "1\n30\n0\n128\n700\nq\n"},
        failing_output_case{"at a later prompt", "Minutes: ", unbuffered,
                            "\n30\n0\n128\n700\nq\n"},
        failing_output_case{"in the result line", "should be set to 933",
                            unbuffered, "\nq\n"},
        failing_output_case{"in the farewell", "Thanks for using!", unbuffered,
                            "\nq\n"},
        failing_output_case{"at the final flush", "Q to quit.\n", buffered,
                            "\nq\n"}));

// Hands out its text, then loses the input the way a failing device does:
// errno set (unless `failure_errno` is 0) and an exception, which the stream
// turns into badbit.
class failing_input : public std::streambuf {
 public:
  explicit failing_input(std::string text, int failure_errno = EIO)
      : text_(std::move(text)), failure_errno_(failure_errno) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  int_type underflow() override {
    if (failure_errno_ != 0) {
      errno = failure_errno_;
    }
    throw std::runtime_error("input device failed");
  }

 private:
  std::string text_;
  int failure_errno_;
};

TEST(DialogueTest, InputThatCannotBeReadStopsTheRun) {
  failing_input in_buf("1\n30\n");
  std::istream in(&in_buf);
  std::ostringstream out;
  std::ostringstream err;

  EXPECT_EQ(run_dialogue(in, out, err), 1);
  EXPECT_EQ(err.str(), failure_line("cannot read standard input", EIO));
  const std::string full = screen_with(bitrate_line("933"));
  EXPECT_EQ(out.str(), full.substr(0, full.find("Seconds: ") + 9));
  EXPECT_TRUE(in.bad());
}

TEST(DialogueTest, AStreamWithoutABufferCannotBeRead) {
  std::istream in(nullptr);
  std::ostringstream out;
  std::ostringstream err;

  EXPECT_EQ(run_dialogue(in, out, err), 1);
  EXPECT_EQ(err.str(), "trenvik: cannot read standard input\n");
  EXPECT_EQ(out.str(), std::string(banner) + std::string(prompts[0]));
}

// What is left of the input after the first `reads` of the six answers in
// `answers`, each read stopping just before its line end.
std::string left_after_reads(std::size_t reads) {
  constexpr std::string_view answers = "1\n30\n0\n128\n700\nq\n";
  std::size_t at = 0;
  for (std::size_t i = 0; i < reads; ++i) {
    at = answers.find('\n', at + 1);
  }
  return std::string(answers.substr(at));
}

// The output device fills up at every byte of the screen in turn. Wherever
// that happens, the run stops there, reads nothing more, and gives the
// failing write's own reason, or none where the device gave none, even
// though errno was set before the run and by every flush.
TEST(DialogueTest, OutputThatFailsAtAnyByteStopsThereAndSaysWhy) {
  const std::string full = screen_with(bitrate_line("933"));
  std::vector<std::size_t> prompt_ends;
  for (std::string_view prompt : prompts) {
    const std::size_t end = full.find(prompt) + prompt.size();
    prompt_ends.push_back(end);
  }

  struct device_kind {
    int failure_errno;
    int flush_errno;
    std::string error_line;
  };
  for (const device_kind& kind :
       {device_kind{ENOSPC, 0,
                    failure_line("cannot write to standard output", ENOSPC)},
        device_kind{0, ENOTTY, "trenvik: cannot write to standard output\n"}}) {
    for (std::size_t capacity = 0; capacity < full.size(); ++capacity) {
      SCOPED_TRACE("device full after " + std::to_string(capacity) +
                   " bytes, failure errno " +
                   std::to_string(kind.failure_errno));
      device_output out_buf(capacity, 0, kind.failure_errno, kind.flush_errno);
      std::ostream out(&out_buf);
      std::istringstream in("1\n30\n0\n128\n700\nq\n");
      std::ostringstream err;

      errno = EPERM;
      EXPECT_EQ(run_dialogue(in, out, err), 1);
      EXPECT_EQ(err.str(), kind.error_line);
      EXPECT_EQ(out_buf.delivered(), full.substr(0, capacity));
      // A prompt that reached the device was answered; no other was.
      const auto reads = static_cast<std::size_t>(
          std::count_if(prompt_ends.begin(), prompt_ends.end(),
                        [&](std::size_t end) { return end <= capacity; }));
      EXPECT_EQ(rest_of(in), left_after_reads(reads));
    }
  }
}

// A stream the caller hands over already failed is never used: a failed
// output makes the run stop before it reads anything, a failed input is
// read no further and the run goes on to its end without a bitrate, saying
// that the input ended where the stream says so.
TEST(DialogueTest, AnOutputThatFailedBeforeTheRunStopsItBeforeAnyRead) {
  for (const std::ios_base::iostate state :
       {std::ios_base::failbit, std::ios_base::badbit}) {
    SCOPED_TRACE("output state " + std::to_string(state));
    std::istringstream in("1 30 0 128 700\nq\n");
    std::ostringstream out;
    out.setstate(state);
    std::ostringstream err;

    errno = EPERM;
    EXPECT_EQ(run_dialogue(in, out, err), 1);
    EXPECT_EQ(err.str(), "trenvik: cannot write to standard output\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(rest_of(in), "1 30 0 128 700\nq\n");
  }
}

TEST(DialogueTest, AnInputThatFailedBeforeTheRunIsNotRead) {
  for (const auto& [state, line] :
       {std::pair{std::ios_base::failbit, not_a_number_line},
        std::pair{std::ios_base::eofbit, input_ended_line}}) {
    SCOPED_TRACE("input state " + std::to_string(state));
    std::istringstream in("1 30 0 128 700\nq\n");
    in.setstate(state);
    std::ostringstream out;
    std::ostringstream err;

    EXPECT_EQ(run_dialogue(in, out, err), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), screen_with(line));
    EXPECT_FALSE(in.bad());
    EXPECT_EQ(rest_of(in), "1 30 0 128 700\nq\n");
  }
}

// Groups thousands with a comma, as many national locales do; built here so
// the test needs no locale installed on the machine.
struct grouping_numpunct : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  std::string do_grouping() const override { return "\3"; }
};

std::locale grouping_locale() {
  return {std::locale::classic(), new grouping_numpunct};
}

struct format_case {
  const char* what;
  // Called through GetParam(), which cppcheck does not follow.
  // cppcheck-suppress unusedStructMember
  void (*set_up)(std::ostream&);
};

void PrintTo(const format_case& c, std::ostream* os) { *os << c.what; }

class CallersFormatTest : public ::testing::TestWithParam<format_case> {};

// However the caller left `out` formatted, the screen is the same, and the
// caller's formatting is still there afterwards.
TEST_P(CallersFormatTest, ChangesNothingOnTheScreen) {
  for (const auto& [input, number] :
       {std::pair{"1 30 0 128 7000\n", "10491"},
        std::pair{"10 0 0 192 650\n", "-44"},
        std::pair{"0 0 1 2147475456 -1\n", "-2147483648"}}) {
    SCOPED_TRACE(input);
    std::istringstream in(input);
    std::ostringstream out;
    GetParam().set_up(out);
    const std::ios_base::fmtflags flags = out.flags();
    const std::streamsize width = out.width();
    const char fill = out.fill();
    const std::locale locale = out.getloc();
    std::ostringstream err;

    EXPECT_EQ(run_dialogue(in, out, err), 0);
    EXPECT_EQ(out.str(), screen_with(bitrate_line(number)));
    EXPECT_EQ(out.flags(), flags);
    EXPECT_EQ(out.width(), width);
    EXPECT_EQ(out.fill(), fill);
    EXPECT_EQ(out.getloc(), locale);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CallersFormatTest,
    ::testing::Values(
        format_case{"a width", [](std::ostream& o) { o.width(9); }},
        format_case{"a width and a fill",
                    [](std::ostream& o) {
                      o.width(12);
                      o.fill('*');
                    }},
        format_case{"showpos", [](std::ostream& o) { o << std::showpos; }},
        format_case{"hex with its base",
                    [](std::ostream& o) {
                      o << std::hex << std::showbase << std::uppercase;
                    }},
        format_case{"octal, left aligned",
                    [](std::ostream& o) {
                      o << std::oct << std::left;
                      o.width(20);
                    }},
        format_case{"a locale that groups thousands",
                    [](std::ostream& o) { o.imbue(grouping_locale()); }}));

// Sets the global locale for one test, and puts the old one back.
class global_locale_scope {
 public:
  explicit global_locale_scope(const std::locale& locale)
      : previous_(std::locale::global(locale)) {}
  global_locale_scope(const global_locale_scope&) = delete;
  global_locale_scope& operator=(const global_locale_scope&) = delete;
  ~global_locale_scope() { std::locale::global(previous_); }

 private:
  std::locale previous_;
};

// Streams made while the global locale groups thousands take it on; the
// answers are still read, and the bitrate written, as plain digits.
TEST(DialogueTest, TheGlobalLocaleChangesNeitherReadingNorTheBitrate) {
  const global_locale_scope scope(grouping_locale());

  const run_result grouped = run("1,000 30 0 128 700\n");
  EXPECT_EQ(grouped.screen, screen_with(not_a_number_line));
  EXPECT_EQ(grouped.left_in_input, ",000 30 0 128 700\n");

  const run_result large = run("1 30 0 128 7000\n");
  EXPECT_EQ(large.screen, screen_with(bitrate_line("10491")));
}

// An input that fails without saying why must not borrow the reason of an
// earlier call: here the flush before the read left errno set.
TEST(DialogueTest, AnInputFailureWithoutAReasonShowsNone) {
  failing_input in_buf("1\n", 0);
  std::istream in(&in_buf);
  device_output out_buf(std::numeric_limits<std::size_t>::max(), 0, 0, ENOTTY);
  std::ostream out(&out_buf);
  std::ostringstream err;

  errno = EPERM;
  EXPECT_EQ(run_dialogue(in, out, err), 1);
  EXPECT_EQ(err.str(), "trenvik: cannot read standard input\n");
  EXPECT_EQ(out_buf.delivered(), std::string(banner) + std::string(prompts[0]) +
                                     std::string(prompts[1]));
}

// The failure line is on the error device when the run returns, even where
// the error stream buffers and nobody flushes it afterwards, and it is the
// line alone, whatever width, fill and alignment the caller left on `err`.
TEST(DialogueTest, TheFailureLineReachesABufferedErrorStreamUnpadded) {
  const std::string line =
      failure_line("cannot write to standard output", ENOSPC);
  device_output out_buf(10, 0);
  std::ostream out(&out_buf);
  std::istringstream in("1 30 0 128 700\n");
  device_output err_buf;
  std::ostream err(&err_buf);
  // A formatted write of the line would be padded to this width.
  err.width(static_cast<std::streamsize>(line.size() + 20));
  err.fill('*');

  EXPECT_EQ(run_dialogue(in, out, err), 1);
  EXPECT_EQ(err_buf.delivered(), line);
}

#ifdef TRENVIK_TEST_POSIX_STDIN
// Points the process's standard input at a directory and reads from it, so
// that the C library flags an error on stdin, as it does when the program's
// real input cannot be read. Puts the descriptor back afterwards.
class stdin_in_error {
 public:
  stdin_in_error() : saved_(dup(STDIN_FILENO)) {
    const int directory = open("/", O_RDONLY);
    if (directory >= 0) {
      static_cast<void>(dup2(directory, STDIN_FILENO));
      static_cast<void>(close(directory));
      static_cast<void>(std::fgetc(stdin));  // fails: a directory
    }
  }
  stdin_in_error(const stdin_in_error&) = delete;
  stdin_in_error& operator=(const stdin_in_error&) = delete;
  ~stdin_in_error() {
    std::clearerr(stdin);
    if (saved_ >= 0) {
      static_cast<void>(dup2(saved_, STDIN_FILENO));
      static_cast<void>(close(saved_));
    } else {
      static_cast<void>(close(STDIN_FILENO));  // it was closed before
    }
  }

 private:
  int saved_;
};
#endif

// The run on the caller's streams asks nothing of the process's own
// standard input: an error flagged there does not turn a read that met the
// end of its input, or text, into input that cannot be read.
TEST(DialogueTest, TheProcesssStandardInputIsNotConsulted) {
#ifndef TRENVIK_TEST_POSIX_STDIN
  GTEST_SKIP() << "needs a POSIX standard input to put in error";
#else
  const stdin_in_error scope;
  ASSERT_NE(std::ferror(stdin), 0) << "stdin could not be put in error";

  for (const auto& [input, line] :
       {std::pair{"1 30 0 128 700", bitrate_line("933")},
        std::pair{"1 30 0 128 700\nq\n", bitrate_line("933")},
        std::pair{"1 x", std::string(not_a_number_line)},
        std::pair{"1 30", std::string(input_ended_line)}}) {
    SCOPED_TRACE(input);
    const run_result r = run(input);
    EXPECT_EQ(r.screen, screen_with(line));
  }
  EXPECT_NE(std::ferror(stdin), 0) << "the run cleared stdin's error flag";
#endif
}

}  // namespace
}  // namespace trenvik
