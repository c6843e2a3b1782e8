#include "console/dialogue.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/screen.hpp"

namespace trenvik {
namespace {

using testing::bitrate_line;
using testing::no_time_line;
using testing::out_of_range_line;
using testing::screen_with;
using testing::unread_line;

struct run_result {
  std::string screen;
  std::string left_in_input;  // what a later reader would still see
  bool input_failed;
};

run_result run(std::string_view input) {
  std::istringstream in{std::string(input)};
  std::ostringstream out;
  const int status = run_dialogue(in, out);
  EXPECT_EQ(status, 0);
  const bool failed = in.fail();
  in.clear();
  std::string rest((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  return {out.str(), rest, failed};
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
                   bitrate_line("933"), ""}));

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

// An input whose buffer hands out one line per refill and, at each refill,
// records what had reached the output device by then. A prompt that was not
// flushed before the read would be missing from the record.
class recording_output : public std::streambuf {
 public:
  recording_output() { setp(buffer_, buffer_ + sizeof buffer_); }
  const std::string& delivered() const { return delivered_; }

 protected:
  int_type overflow(int_type ch) override {
    sync();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      sputc(traits_type::to_char_type(ch));
    }
    return traits_type::not_eof(ch);
  }
  int sync() override {
    delivered_.append(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buffer_, buffer_ + sizeof buffer_);
    return 0;
  }

 private:
  char buffer_[4096];
  std::string delivered_;
};

class line_by_line_input : public std::streambuf {
 public:
  line_by_line_input(std::vector<std::string> lines,
                     const recording_output& output)
      : lines_(std::move(lines)), output_(output) {}
  const std::vector<std::string>& seen_at_each_wait() const { return seen_; }

 protected:
  int_type underflow() override {
    seen_.push_back(output_.delivered());
    if (next_ == lines_.size()) return traits_type::eof();
    std::string& line = lines_[next_++];
    setg(line.data(), line.data(), line.data() + line.size());
    return traits_type::to_int_type(line.front());
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  const recording_output& output_;
  std::vector<std::string> seen_;
};

TEST(DialogueTest, EachPromptIsFlushedBeforeTheProgramWaits) {
  recording_output out_buf;
  line_by_line_input in_buf({"1\n", "30\n", "0\n", "128\n", "700\n", "q\n"},
                            out_buf);
  std::istream in(&in_buf);
  std::ostream out(&out_buf);
  EXPECT_EQ(run_dialogue(in, out), 0);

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

}  // namespace
}  // namespace trenvik
