// The README shows what a user sees for its worked example. This types the
// README's answers into the program, one at a time as a person would, and
// checks that the README's screen is exactly what the program writes, with
// the answers echoed as a terminal echoes them. So the README cannot drift
// from the program: change one digit of it and this fails.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/running_program.hpp"
#include "tests/support/screen.hpp"

namespace trenvik::testing {
namespace {

// The README's example: the fenced block that begins at "Video info".
std::string readme_example() {
  std::ifstream in(TRENVIK_README);
  const std::string text((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  const std::string fence = "```text\n";
  const std::size_t begin = text.find(fence + "Video info\n");
  if (begin == std::string::npos) {
    return {};
  }
  const std::size_t body = begin + fence.size();
  const std::size_t end = text.find("\n```", body);
  return end == std::string::npos ? std::string()
                                  : text.substr(body, end + 1 - body);
}

// The answer the README shows typed at the prompt whose line begins with
// `prompt_line`, or nothing when it shows none.
std::string answer_after(std::string_view example,
                         std::string_view prompt_line) {
  for (std::size_t at = 0; at < example.size();) {
    const std::size_t end = example.find('\n', at);
    const std::string_view line = example.substr(at, end - at);
    if (line.substr(0, prompt_line.size()) == prompt_line) {
      return std::string(line.substr(prompt_line.size()));
    }
    at = end == std::string_view::npos ? example.size() : end + 1;
  }
  return {};
}

TEST(ReadmeExampleTest, IsWhatTheProgramShows) {
  const std::string example = readme_example();
  ASSERT_FALSE(example.empty()) << "no example in " << TRENVIK_README;

  running_program p;
  std::string written(banner);  // what the program has written so far
  std::string screen;  // what the README shows: after the banner, echoed
  for (std::string_view prompt : prompts) {
    written += prompt;
    screen += prompt;
    ASSERT_TRUE(p.wait_for_output(written)) << "got:\n" << p.output();
    const std::string_view prompt_line =
        prompt.substr(prompt.rfind('\n') + 1);  // "Hours: ", ...
    const std::string answer = answer_after(example, prompt_line);
    ASSERT_FALSE(answer.empty()) << "no answer shown at " << prompt_line;
    p.send(answer + "\n");
    screen += answer + "\n";
  }

  // Whatever the answers give, the screen ends with the closing wait, and
  // so does the README's.
  const auto deadline = std::chrono::steady_clock::now() + step_timeout();
  for (;;) {
    const bool quiet = p.stays_waiting(std::chrono::milliseconds(100));
    if (quiet && p.output().ends_with("Q to quit.\n")) {
      break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "got:\n"
                                                          << p.output();
  }
  ASSERT_TRUE(p.output().starts_with(written)) << "got:\n" << p.output();
  screen += p.output().substr(written.size());
  EXPECT_EQ(example, screen);

  p.send("q\n");
  EXPECT_EQ(p.wait_for_exit(), 0);
}

}  // namespace
}  // namespace trenvik::testing
