#include "console/dialogue.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/screen.hpp"

namespace trenvik {
namespace {

using testing::banner;
using testing::bitrate_line;
using testing::no_time_line;
using testing::out_of_range_line;
using testing::prompts;
using testing::screen_with;
using testing::unread_line;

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
        input_case{"INT32_MIN behind leading zeros",
                   "0 0 1 -000000000002147483648 0\n",
                   std::string(out_of_range_line), ""}));

INSTANTIATE_TEST_SUITE_P(
    NoBitrate, ReadingTest,
    ::testing::Values(
        input_case{"zero running time", "0 0 0 128 700\n",
                   std::string(no_time_line), ""},
        input_case{"running time that cancels out", "1 -60 0 128 700\n",
                   std::string(no_time_line), ""},
        input_case{"quotient -2^31 / -1", "0 0 -1 0 -262144\n",
                   std::string(out_of_range_line), ""},
        input_case{"result above INT32_MAX", "0 0 1 -2147483648 0\n",
                   std::string(out_of_range_line), ""},
        input_case{"a letter stops every later read", "1 x 0 128 700\nq\n",
                   std::string(unread_line), "x 0 128 700\nq\n"},
        input_case{"a fraction leaves its point for the next read",
                   "1 30 0 128.5 700\n", std::string(unread_line), ".5 700\n"},
        input_case{"digits beyond 32 bits", "1 30 0 99999999999 700\n",
                   std::string(unread_line), " 700\n"},
        input_case{"three million digits", long_digits(),
                   std::string(unread_line), " 700\n"},
        input_case{"one digit beyond INT32_MAX", "1 30 0 2147483648 700\n",
                   std::string(unread_line), " 700\n"},
        input_case{"a sign without digits", "1 30 0 - 128 700\n",
                   std::string(unread_line), " 128 700\n"}));

INSTANTIATE_TEST_SUITE_P(
    EndOfInput, ReadingTest,
    ::testing::Values(
        input_case{"before hours", "", std::string(unread_line), ""},
        input_case{"before minutes", "1\n", std::string(unread_line), ""},
        input_case{"before seconds", "1\n30\n", std::string(unread_line), ""},
        input_case{"before the audio bitrate", "1\n30\n0\n",
                   std::string(unread_line), ""},
        input_case{"before the target size", "1\n30\n0\n128\n",
                   std::string(unread_line), ""},
        input_case{"blank lines only", "\n\n\n", std::string(unread_line),
                   ""}));

// An output device behind a buffer. It takes at most `capacity` bytes; past
// that, like /dev/full, every write and flush that reaches it fails with
// ENOSPC. With a buffer of size 0 every character reaches it at once.
class device_output : public std::streambuf {
 public:
  explicit device_output(
      std::size_t capacity = std::numeric_limits<std::size_t>::max(),
      std::size_t buffer_size = 4096)
      : buffer_(buffer_size), capacity_(capacity) {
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
  int sync() override { return drain() ? 0 : -1; }

 private:
  void reset_buffer() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  bool take(std::string_view bytes) {
    const std::size_t room = capacity_ - delivered_.size();
    delivered_.append(bytes.substr(0, room));
    if (bytes.size() <= room) {
      return true;
    }
    errno = ENOSPC;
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
  for (const char* input : {"x\n", ""}) {
    SCOPED_TRACE(std::string("input: \"") + input + "\"");
    device_output out_buf;
    std::ostream out(&out_buf);
    std::ostringstream elsewhere;
    std::istringstream in(input);
    in.tie(&elsewhere);
    std::ostringstream err;

    EXPECT_EQ(run_dialogue(in, out, err), 0);
    EXPECT_EQ(out_buf.delivered(), screen_with(unread_line));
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
  EXPECT_EQ(err.str(),
            "trenvik: cannot write to standard output: No space left on "
            "device\n");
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
// errno set and an exception, which the stream turns into badbit.
class failing_input : public std::streambuf {
 public:
  explicit failing_input(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  int_type underflow() override {
    errno = EIO;
    throw std::runtime_error("input device failed");
  }

 private:
  std::string text_;
};

TEST(DialogueTest, InputThatCannotBeReadStopsTheRun) {
  failing_input in_buf("1\n30\n");
  std::istream in(&in_buf);
  std::ostringstream out;
  std::ostringstream err;

  EXPECT_EQ(run_dialogue(in, out, err), 1);
  EXPECT_EQ(err.str(),
            "trenvik: cannot read standard input: Input/output error\n");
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

}  // namespace
}  // namespace trenvik
