// Runs the built program on pipes and checks what a person at the console
// would see, one step at a time: each prompt must be on screen while the
// program waits, so a missing flush fails here even though a transcript fed
// all at once would look right.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/running_program.hpp"
#include "tests/support/screen.hpp"

namespace trenvik::testing {
namespace {

using namespace std::chrono_literals;

// Long enough that a program which is not blocked would have written more.
constexpr auto settle = 300ms;

class ProgramTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (program_) {
      EXPECT_EQ(program_->errors(), "") << "nothing may go to standard error";
    }
  }

  running_program& start(const std::vector<std::string>& args = {},
                         stdio_setup setup = {}) {
    program_.emplace(args, setup);
    return *program_;
  }

  // Answers the five questions, checking at each one that the prompt is
  // on screen and the program is blocked on it.
  void answer_all(running_program& p, const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < prompts.size(); ++i) {
      expected_ += prompts[i];
      ASSERT_TRUE(p.wait_for_output(expected_)) << "got:\n" << p.output();
      ASSERT_TRUE(p.stays_waiting(settle)) << "not waiting at " << prompts[i];
      p.send(lines[i]);
    }
  }

  void expect_closing_wait(running_program& p) {
    expected_ = screen_with(bitrate_line("933"));
    ASSERT_TRUE(p.wait_for_output(expected_)) << "got:\n" << p.output();
    ASSERT_TRUE(p.stays_waiting(settle)) << "not waiting after Q to quit.";
  }

  std::string expected_{banner};
  std::optional<running_program> program_;
};

TEST_F(ProgramTest, EachPromptWaitsForItsAnswer) {
  running_program& p = start();
  answer_all(p, {"1\n", "30\n", "0\n", "128\n", "700\n"});
  expect_closing_wait(p);
  p.send("q\n");
  EXPECT_EQ(p.wait_for_exit(), 0);
  EXPECT_EQ(p.output(), screen_with(bitrate_line("933")));
}

TEST_F(ProgramTest, AnEmptyLineAtAPromptChangesNothing) {
  running_program& p = start();
  expected_ += prompts[0];
  ASSERT_TRUE(p.wait_for_output(expected_));
  for (int i = 0; i < 3; ++i) {
    p.send("\n");
    ASSERT_TRUE(p.stays_waiting(settle));
    ASSERT_EQ(p.output(), expected_) << "the prompt must not be written again";
  }
  p.send("1\n");
  expected_ += prompts[1];
  ASSERT_TRUE(p.wait_for_output(expected_));
  p.send("\n\r\n30 0\n");
  expected_ += std::string(prompts[2]) + std::string(prompts[3]);
  ASSERT_TRUE(p.wait_for_output(expected_)) << "got:\n" << p.output();
  ASSERT_TRUE(p.stays_waiting(settle));
  p.send("128 700\n");
  expect_closing_wait(p);
  p.close_input();
  EXPECT_EQ(p.wait_for_exit(), 0);
}

struct closing_case {
  const char* what;
  // cppcheck-suppress unusedStructMember ; read through GetParam()
  const char* input;  // nullptr: end of input
};

void PrintTo(const closing_case& c, std::ostream* os) { *os << c.what; }

class ClosingWaitTest : public ProgramTest,
                        public ::testing::WithParamInterface<closing_case> {};

TEST_P(ClosingWaitTest, EndsOnlyOnSomethingOtherThanWhiteSpace) {
  running_program& p = start();
  answer_all(p, {"1\n", "30\n", "0\n", "128\n", "700\n"});
  expect_closing_wait(p);
  p.send("\n");
  ASSERT_TRUE(p.stays_waiting(settle)) << "an empty line must keep waiting";
  if (GetParam().input == nullptr) {
    p.close_input();
  } else {
    p.send(GetParam().input);
  }
  EXPECT_EQ(p.wait_for_exit(), 0);
  EXPECT_EQ(p.output(), screen_with(bitrate_line("933")));
}

INSTANTIATE_TEST_SUITE_P(Endings, ClosingWaitTest,
                         ::testing::Values(closing_case{"the letter q", "q\n"},
                                           closing_case{"a capital Q", "Q\n"},
                                           closing_case{"a number", "5\n"},
                                           closing_case{"end of input",
                                                        nullptr}));

TEST_F(ProgramTest, AfterALetterNothingWaits) {
  running_program& p = start();
  ASSERT_TRUE(p.wait_for_output(std::string(banner) + std::string(prompts[0])));
  p.send("x\n");  // input stays open: the run must still go to its end
  EXPECT_EQ(p.wait_for_exit(), 0);
  EXPECT_EQ(p.output(), screen_with(not_a_number_line));
}

// However an answer goes unread, the run goes to its end without waiting
// and shows no bitrate built on an answer it does not have, but the reason
// the first read that failed met.
struct unread_case {
  const char* input;
  // cppcheck-suppress unusedStructMember ; read through GetParam()
  std::string_view line;
};

void PrintTo(const unread_case& c, std::ostream* os) { *os << c.input; }

class UnreadAnswerTest : public ProgramTest,
                         public ::testing::WithParamInterface<unread_case> {};

TEST_P(UnreadAnswerTest, RunsToTheEndWithoutABitrate) {
  running_program& p = start();
  p.send(GetParam().input);
  p.close_input();
  EXPECT_EQ(p.wait_for_exit(), 0);
  EXPECT_EQ(p.output(), screen_with(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, UnreadAnswerTest,
    ::testing::Values(
        unread_case{"", input_ended_line}, unread_case{"1\n", input_ended_line},
        unread_case{"1 30\n", input_ended_line},
        unread_case{"1 30 0\n", input_ended_line},
        unread_case{"1 30 0 128", input_ended_line},
        unread_case{"x", not_a_number_line},
        unread_case{"1 30 x 128 700", not_a_number_line},
        unread_case{"1 30 0 128.5 700", not_a_number_line},
        unread_case{"1 30 0 128 -", not_a_number_line},
        unread_case{"1 30 0 128 99999999999\n", beyond_32_bits_line},
        unread_case{"1 30 0 128 99999999999", beyond_32_bits_line}));

TEST_F(ProgramTest, EndOfInputAfterTheLastAnswerEndsTheRun) {
  running_program& p = start();
  p.send("1 30 0 128 700");
  p.close_input();
  EXPECT_EQ(p.wait_for_exit(), 0);
  EXPECT_EQ(p.output(), screen_with(bitrate_line("933")));
}

// Lost output and unreadable input end the run at once with status 1 and
// one line on standard error. Standard input, where it is a pipe, stays
// open and silent, so a program that went on to wait would time out.
struct broken_stream_case {
  const char* what;
  stdio_setup setup;
  const char* error;          // the line on standard error
  const char* windows_error;  // where Windows gives another reason
  bool unix_only;             // Windows has no such case
};

void PrintTo(const broken_stream_case& c, std::ostream* os) { *os << c.what; }

class BrokenStreamTest : public ::testing::TestWithParam<broken_stream_case> {};

TEST_P(BrokenStreamTest, EndsWithStatusOneAndSaysWhy) {
  const broken_stream_case& c = GetParam();
  if (c.unix_only && program_is_windows()) {
    GTEST_SKIP() << "Unix only";
  }
  running_program p({}, c.setup);
  EXPECT_EQ(p.wait_for_exit(), 1) << "it must not wait for input";
  EXPECT_EQ(p.errors(), program_is_windows() && c.windows_error != nullptr
                            ? c.windows_error
                            : c.error);
  if (c.setup.output == output_kind::pipe) {
    EXPECT_EQ(p.output(), std::string(banner) + std::string(prompts[0]))
        << "output stops where the input was lost";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenStreamTest,
    ::testing::Values(
        broken_stream_case{
            "output to /dev/full",
            {input_kind::pipe, output_kind::full_device},
            "trenvik: cannot write to standard output: No space left on "
            "device\n",
            nullptr,
            false},
        broken_stream_case{
            "closed standard output",
            {input_kind::pipe, output_kind::closed},
            "trenvik: cannot write to standard output: Bad file descriptor\n",
            nullptr,
            false},
        broken_stream_case{
            "a directory as standard input",
            {input_kind::directory, output_kind::pipe},
            "trenvik: cannot read standard input: Is a directory\n",
            nullptr,
            true},
        broken_stream_case{
            "closed standard input",
            {input_kind::closed, output_kind::pipe},
            "trenvik: cannot read standard input: Bad file descriptor\n",
            // The C runtime's read() says so of an invalid handle.
            "trenvik: cannot read standard input: Invalid argument\n",
            false}));

// As for other Unix tools, a reader that went away ends the program by
// SIGPIPE, which a shell reports as 128 + 13.
TEST(ReaderGoneTest, EndsTheProgramBySigpipe) {
  if (program_is_windows()) {
    GTEST_SKIP() << "Windows has no SIGPIPE";
  }
  running_program p({}, {input_kind::pipe, output_kind::reader_gone});
  EXPECT_EQ(p.wait_for_exit(), 128 + SIGPIPE);
  EXPECT_EQ(p.errors(), "");
}

// A script may hand one file to several programs in turn, as in
// `(trenvik >/dev/null; cat) < answers`. The calculator must leave the file
// where its reading stopped, however far ahead it buffered.
TEST(SharedInputTest, TheNextProgramGetsWhatWasNotRead) {
  if (program_is_windows()) {
    // msvcrt keeps what it read ahead when the program ends, and Windows
    // shells have no such way to share one open file.
    GTEST_SKIP() << "the C library of Unix systems only";
  }
  std::string rest = "q\n";
  for (int i = 0; rest.size() < 30'000; ++i) {
    rest += "line " + std::to_string(i) + " for the next program\n";
  }
  const std::string answers = "1\n30\n0\n128\n700\n";

  char path[] = "/tmp/trenvik-shared-input-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  const std::string content = answers + rest;
  ASSERT_EQ(write(fd, content.data(), content.size()),
            static_cast<ssize_t>(content.size()));
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);

  {
    stdio_setup setup;
    setup.input = input_kind::shared;
    setup.input_descriptor = fd;
    running_program p({}, setup);
    EXPECT_EQ(p.wait_for_exit(), 0);
    EXPECT_EQ(p.output(), screen_with(bitrate_line("933")));
  }

  std::string left;
  std::array<char, 4096> chunk{};
  for (ssize_t n; (n = read(fd, chunk.data(), chunk.size())) > 0;) {
    left.append(chunk.data(), static_cast<std::size_t>(n));
  }
  close(fd);
  // The closing read stopped at the letter, so the letter is left too.
  ASSERT_EQ(left.size(), rest.size());
  EXPECT_TRUE(left == rest) << "the rest of the file is not what was left";
}

// The Windows program reads and writes in text mode: every line end it
// writes is CRLF, and Ctrl+Z ends its input though the pipe stays open.
std::string with_crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

struct text_mode_case {
  const char* what;
  const char* input;
  std::string line;
};

void PrintTo(const text_mode_case& c, std::ostream* os) { *os << c.what; }

class WindowsTextModeTest : public ::testing::TestWithParam<text_mode_case> {};

TEST_P(WindowsTextModeTest, WritesCrlfAndEndsTheInputAtCtrlZ) {
  if (!program_is_windows()) {
    GTEST_SKIP() << "Windows text mode only";
  }
  const text_mode_case& c = GetParam();
  running_program p;
  p.send(c.input);
  EXPECT_EQ(p.wait_for_exit(), 0) << "Ctrl+Z must end the input";
  EXPECT_EQ(p.raw_output(), with_crlf(screen_with(c.line)));
  EXPECT_EQ(p.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsTextModeTest,
    ::testing::Values(text_mode_case{"Ctrl+Z at the closing wait",
                                     "1\r\n30\r\n0\r\n128\r\n700\r\n\x1a",
                                     bitrate_line("933")},
                      text_mode_case{"Ctrl+Z before the last answer",
                                     "1 30 0 128\r\n\x1a"
                                     "700\r\n",
                                     std::string(input_ended_line)},
                      text_mode_case{
                          "Ctrl+Z right behind the digits of the last answer",
                          "1 30 0 128 700\x1a"
                          "5\r\n",
                          bitrate_line("933")}));

class ArgumentsTest
    : public ProgramTest,
      public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(ArgumentsTest, AreIgnored) {
  running_program& p = start(GetParam());
  p.send("10\n0\n0\n192\n650\nq\n");
  EXPECT_EQ(p.wait_for_exit(), 0);
  EXPECT_EQ(p.output(), screen_with(bitrate_line("-44")));
}

INSTANTIATE_TEST_SUITE_P(
    Variants, ArgumentsTest,
    ::testing::Values(std::vector<std::string>{"--help"},
                      std::vector<std::string>{"-v", "--version"},
                      std::vector<std::string>{"1", "30", "0", "128", "700"},
                      std::vector<std::string>{""}));

}  // namespace
}  // namespace trenvik::testing
