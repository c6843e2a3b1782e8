// Feeds arbitrary bytes to the dialogue as its standard input and checks the
// whole screen against an independent model: the reading rules of formatted
// integer extraction in the "C" locale, and 128-bit arithmetic for the
// result. Any disagreement aborts, which libFuzzer reports as a crash.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "console/dialogue.hpp"
#include "tests/support/reference_bitrate.hpp"
#include "tests/support/screen.hpp"

namespace {

using namespace trenvik::testing;

void require(bool ok, std::string_view what, std::string_view screen) {
  if (ok) {
    return;
  }
  static_cast<void>(
      std::fprintf(stderr, "broken: %.*s\n--- screen ---\n%.*s\n--- end ---\n",
                   static_cast<int>(what.size()), what.data(),
                   static_cast<int>(screen.size()), screen.data()));
  std::abort();
}

// What a sequence of `stream >> int32` does, written out from the rules
// rather than taken from a library: once a read fails, or input ran out,
// every later read fails without consuming anything. A read gives an answer
// or the line that says why there is none.
class answer_reader {
 public:
  using answer = std::variant<std::int32_t, std::string_view>;

  explicit answer_reader(std::string_view input) : input_(input) {}

  answer next() {
    if (!failure_.empty()) {
      return failure_;
    }
    if (at_end_) {
      return fail(input_ended_line);
    }
    while (pos_ < input_.size() && is_space(input_[pos_])) {
      ++pos_;
    }
    if (pos_ == input_.size()) {
      return fail(input_ended_line);
    }

    bool negative = false;
    if (input_[pos_] == '+' || input_[pos_] == '-') {
      negative = input_[pos_] == '-';
      ++pos_;
    }
    const std::size_t first_digit = pos_;
    std::int64_t magnitude = 0;
    bool overflow = false;
    while (pos_ < input_.size() && input_[pos_] >= '0' && input_[pos_] <= '9') {
      magnitude = magnitude * 10 + (input_[pos_] - '0');
      if (magnitude > (std::int64_t{1} << 31)) {
        overflow = true;
        magnitude = std::int64_t{1} << 31;  // stays bounded; all digits go
      }
      ++pos_;
    }
    // Input that ends right after the digits still yields the number, but
    // leaves the stream at its end, so the next read meets the end.
    at_end_ = pos_ == input_.size();
    if (pos_ == first_digit) {
      return fail(not_a_number_line);  // a lone sign, or no digit at all
    }

    const std::int64_t value = negative ? -magnitude : magnitude;
    if (overflow || value > INT32_MAX || value < INT32_MIN) {
      return fail(beyond_32_bits_line);
    }
    return static_cast<std::int32_t>(value);
  }

 private:
  static bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
           c == '\r';
  }
  answer fail(std::string_view line) {
    failure_ = line;
    return line;
  }

  std::string_view input_;
  std::size_t pos_ = 0;
  bool at_end_ = false;
  std::string_view failure_;  // the line of the first read that failed
};

std::string expected_result_line(std::string_view input) {
  answer_reader reader(input);
  std::array<std::int32_t, 5> answers{};
  for (std::int32_t& a : answers) {
    const answer_reader::answer read = reader.next();
    if (const auto* missing = std::get_if<std::string_view>(&read)) {
      return std::string(*missing);  // the first failure is the one shown
    }
    a = std::get<std::int32_t>(read);
  }
  const trenvik::bitrate_result result = reference_bitrate(
      answers[0], answers[1], answers[2], answers[3], answers[4]);
  if (const auto* kbps = std::get_if<std::int32_t>(&result)) {
    return bitrate_line(std::to_string(*kbps));
  }
  return std::string(std::get<trenvik::no_bitrate>(result) ==
                             trenvik::no_bitrate::zero_running_time
                         ? no_time_line
                         : out_of_range_line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  trenvik::dialogue d;
  std::string screen(d.screen());
  d.feed(input);
  screen += d.screen();
  d.finish();
  screen += d.screen();
  const int status = d.exit_status();

  require(d.over(), "the run is not over at the end of input", screen);
  require(status == 0, "exit status is not 0", screen);
  const std::string before = screen_before_result();
  const std::string after = screen_after_result();
  require(screen.size() > before.size() + after.size(), "screen too short",
          screen);
  require(screen.starts_with(before), "banner and prompts differ", screen);
  require(screen.ends_with(after), "farewell differs", screen);

  const std::string_view line = std::string_view(screen).substr(
      before.size(), screen.size() - before.size() - after.size());
  require(line.find('\n') == line.size() - 1,
          "result block is not exactly one line", screen);
  require(line == expected_result_line(input),
          "result line differs from the model", screen);
  return 0;
}
