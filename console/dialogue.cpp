#include "console/dialogue.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <variant>

#include "calc/bitrate_formula.hpp"

namespace trenvik {
namespace {

// The texts are kept in the largest blocks that are written together.
constexpr std::string_view opening =
    "Welcome to Trenvik, by Brisander!\n"
    "Use it to calculate what bitrate you should set the encoder to,\n"
    "but remember to cut some slack as DivX varies in size\n"
    "based upon the image displayed.\n"
    "I have guides at Brisander's Rip Guides (https://guides.example.org/)\n"
    "and can be reached at brisander@example.com\n"
    "\n"
    "PLEASE NOTE THAT IT IS NOT MY RESPONSABILITY\n"
    "IF THIS CALCULATOR IS USED FOR ILLEGAL PURPOSES!\n"
    "\n"
    "\n"
    "-----------------------\n"
    "\n"
    "Video info\n"
    "Hours: ";

constexpr std::string_view minutes_prompt = "Minutes: ";
constexpr std::string_view seconds_prompt = "Seconds: ";
constexpr std::string_view audio_prompt = "\nAudio info\nBitrate (MP3): ";
constexpr std::string_view target_prompt =
    "\nMegabytes you want to make the rip for: ";

constexpr std::string_view result_top =
    "\n"
    "\n"
    "************************\n";

constexpr std::string_view result_bottom_and_farewell =
    "************************\n"
    "\n"
    "\n"
    "\n"
    "..........::::::::::Thanks for using!::::::::::..........\n"
    "Version 1.0\n"
    "\n"
    "Q to quit.\n";

constexpr std::string_view bitrate_prefix =
    "DivX Video bitrate should be set to ";
constexpr std::string_view bitrate_suffix = " kbps, but cut it some slack!";

// The result block's lines without their line end, which is written apart.
constexpr std::string_view no_time_line =
    "No bitrate: the running time is 0 seconds. Enter the film's length.";
constexpr std::string_view out_of_range_line =
    "No bitrate: the result is out of range. Check the time, audio and size.";
constexpr std::string_view input_ended_line =
    "No bitrate: the input ended before every question was answered.";
constexpr std::string_view beyond_32_bits_line =
    "No bitrate: an answer does not fit in 32 bits. Run again with numbers "
    "from -2147483648 to 2147483647.";
constexpr std::string_view not_a_number_line =
    "No bitrate: an answer was not a whole number. Run again with numbers.";

// The digits of the widest answer, 2147483648 for INT32_MIN.
constexpr std::uint8_t most_significant_digits = 10;
constexpr std::uint64_t largest_magnitude = std::uint64_t{1} << 31;

// White space as the "C" locale's isspace has it, asking no locale.
constexpr bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Everything a run can write after its opening, with the widest result line.
constexpr std::size_t widest_rest =
    minutes_prompt.size() + seconds_prompt.size() + audio_prompt.size() +
    target_prompt.size() + result_top.size() +
    std::max({bitrate_prefix.size() + 11 + bitrate_suffix.size(),
              no_time_line.size(), out_of_range_line.size(),
              input_ended_line.size(), beyond_32_bits_line.size(),
              not_a_number_line.size()}) +
    1 + result_bottom_and_farewell.size();

}  // namespace

std::string_view name_of(question q) noexcept {
  switch (q) {
    case question::hours:
      return "Hours";
    case question::minutes:
      return "Minutes";
    case question::seconds:
      return "Seconds";
    case question::audio_kbps:
      return "Bitrate (MP3)";
    case question::target_megabytes:
      return "Megabytes you want to make the rip for";
    case question::closing:
      break;
  }
  return "Q to quit.";
}

dialogue::dialogue() noexcept {
  static_assert(
      opening.size() <= screen_capacity && widest_rest <= screen_capacity,
      "a call's screen must fit the dialogue's own buffer");
  write(opening);
}

std::string_view dialogue::screen() const noexcept {
  return {screen_.data(), screen_size_};
}

std::size_t dialogue::feed(std::string_view input) noexcept {
  screen_size_ = 0;
  std::size_t at = 0;
  while (at < input.size() && phase_ != phase::over) {
    const char c = input[at];
    if (phase_ == phase::skipping && is_space(c)) {
      ++at;
    } else if (phase_ == phase::skipping && (c == '+' || c == '-')) {
      negative_ = c == '-';
      phase_ = phase::after_sign;
      ++at;
    } else if (is_digit(c)) {
      phase_ = phase::digits;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (significant_ > most_significant_digits) {
        // Beyond 32 bits already: the rest of the digits only go by.
      } else if (significant_ > 0 || digit != 0) {
        value_ = value_ * 10 + digit;
        ++significant_;
      }
      ++at;
    } else if (phase_ == phase::digits) {
      end_answer();  // `c` stays, for the next read
    } else {
      fail(result_reason::not_a_number);  // `c` stays unread
    }
  }
  return at;
}

void dialogue::finish() noexcept {
  screen_size_ = 0;
  if (phase_ == phase::digits) {
    end_answer();
  }
  if (phase_ == phase::after_sign) {
    fail(result_reason::not_a_number);
  }
  if (phase_ != phase::over) {
    fail(result_reason::input_ended);
  }
}

bool dialogue::over() const noexcept { return phase_ == phase::over; }

question dialogue::waiting_on() const noexcept { return asked_; }

result_reason dialogue::reason() const noexcept { return reason_; }

std::string_view dialogue::result_line() const noexcept {
  switch (reason_) {
    case result_reason::bitrate:
      return {bitrate_line_.data(), bitrate_line_size_};
    case result_reason::zero_running_time:
      return no_time_line;
    case result_reason::out_of_range:
      return out_of_range_line;
    case result_reason::input_ended:
      return input_ended_line;
    case result_reason::beyond_32_bits:
      return beyond_32_bits_line;
    case result_reason::not_a_number:
      break;
  }
  return not_a_number_line;
}

int dialogue::exit_status() const noexcept { return 0; }

void dialogue::write(std::string_view text) noexcept {
  std::copy(text.begin(), text.end(), screen_.begin() + screen_size_);
  screen_size_ += text.size();
}

void dialogue::end_answer() noexcept {
  const std::uint64_t limit =
      negative_ ? largest_magnitude : largest_magnitude - 1;
  // An eleventh significant digit alone puts the value above every limit.
  if (value_ > limit) {
    fail(result_reason::beyond_32_bits);
    return;
  }
  // In 64 bits, so that the magnitude of INT32_MIN negates exactly.
  const auto magnitude = static_cast<std::int64_t>(value_);
  take_answer(static_cast<std::int32_t>(negative_ ? -magnitude : magnitude));
}

void dialogue::take_answer(std::int32_t value) noexcept {
  phase_ = phase::skipping;
  negative_ = false;
  significant_ = 0;
  value_ = 0;
  switch (asked_) {
    case question::hours:
      plan_.hours = value;
      asked_ = question::minutes;
      write(minutes_prompt);
      return;
    case question::minutes:
      plan_.minutes = value;
      asked_ = question::seconds;
      write(seconds_prompt);
      return;
    case question::seconds:
      plan_.seconds = value;
      asked_ = question::audio_kbps;
      write(audio_prompt);
      return;
    case question::audio_kbps:
      plan_.audio_kbps = value;
      asked_ = question::target_megabytes;
      write(target_prompt);
      return;
    case question::target_megabytes:
      plan_.target_megabytes = value;
      asked_ = question::closing;
      write_result();
      return;
    case question::closing:
      break;  // read only to wait; its value is not used
  }
  phase_ = phase::over;
}

// A failed read gives its question no answer, and every later read fails
// at once without consuming anything, so the run goes straight to its end:
// this is the run's only failure. Before the result block it says why a
// bitrate is missing; at the closing wait, the block has been written.
void dialogue::fail(result_reason why) noexcept {
  if (asked_ != question::closing) {
    reason_ = why;
  }
  failed_ = true;
  while (phase_ != phase::over) {
    take_answer(0);  // stores nothing that is shown: reason_ says why
  }
}

void dialogue::write_result() noexcept {
  // The formula runs once per run even when an answer is missing: the plan
  // is always fully initialised, so that costs nothing and keeps one path.
  const bitrate_result result = video_bitrate_kbps(plan_);
  if (!failed_) {
    if (const auto* kbps = std::get_if<std::int32_t>(&result)) {
      reason_ = result_reason::bitrate;
      char* out = std::copy(bitrate_prefix.begin(), bitrate_prefix.end(),
                            bitrate_line_.begin());
      out = std::to_chars(out, bitrate_line_.end(), *kbps).ptr;
      out = std::copy(bitrate_suffix.begin(), bitrate_suffix.end(), out);
      bitrate_line_size_ =
          static_cast<std::uint8_t>(out - bitrate_line_.data());
    } else if (const auto* none = std::get_if<no_bitrate>(&result);
               none != nullptr && *none == no_bitrate::zero_running_time) {
      reason_ = result_reason::zero_running_time;
    } else {
      reason_ = result_reason::out_of_range;
    }
  }
  write(result_top);
  write(result_line());
  write("\n");
  write(result_bottom_and_farewell);
}

}  // namespace trenvik
