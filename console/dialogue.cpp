#include "console/dialogue.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <locale>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "calc/bitrate_formula.hpp"
#include "console/bounded_input.hpp"

namespace trenvik {
namespace {

// The texts are kept in the largest blocks that are written together, so a
// run makes as few stream calls as the dialogue allows.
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
constexpr std::string_view bitrate_suffix = " kbps, but cut it some slack!\n";

constexpr std::string_view no_time_line =
    "No bitrate: the running time is 0 seconds. Enter the film's length.\n";
constexpr std::string_view out_of_range_line =
    "No bitrate: the result is out of range. Check the time, audio and size.\n";
constexpr std::string_view input_ended_line =
    "No bitrate: the input ended before every question was answered.\n";
constexpr std::string_view beyond_32_bits_line =
    "No bitrate: an answer does not fit in 32 bits. Run again with numbers "
    "from -2147483648 to 2147483647.\n";
constexpr std::string_view not_a_number_line =
    "No bitrate: an answer was not a whole number. Run again with numbers.\n";

constexpr std::string_view write_failure = "cannot write to standard output";
constexpr std::string_view read_failure = "cannot read standard input";

// Tells whether a read that failed lost input, as opposed to meeting the end
// of input or text that is not a number.
using read_error_probe = bool (*)();

bool no_further_probe() { return false; }

bool stdin_flags_an_error() { return std::ferror(stdin) != 0; }

// What the first read that failed met, when it did not lose input. Every
// later read fails with it, so only the first tells what went wrong.
enum class missing_answer : std::uint8_t {
  none,
  input_ended,     // the end of input before any character of an answer
  beyond_32_bits,  // digits past the range of a 32-bit answer
  not_a_number,    // anything else: a letter, a lone sign, a fraction's point
};

// On failure, extraction stores the nearest limit for digits beyond the
// range and 0 for text that is not a number, so a limit tells the first.
bool holds_a_limit(std::int32_t value) {
  return value == std::numeric_limits<std::int32_t>::max() ||
         value == std::numeric_limits<std::int32_t>::min();
}

// The streams of one run, what stopped it early, if anything did, and what
// the first read that failed met.
class session {
 public:
  session(std::istream& in, const bounded_number_input* view, std::ostream& out,
          read_error_probe lost_input)
      : in_(in), view_(view), out_(out), lost_input_(lost_input) {}

  [[nodiscard]] bool stopped() const { return !failure_.empty(); }
  [[nodiscard]] missing_answer first_missing() const { return missing_; }

  void write(std::string_view text) {
    if (stopped()) {
      return;
    }
    errno = 0;
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    check_output();
  }

  // The number is formatted here, not by the stream, so the caller's
  // width, flags and locale on `out` cannot change what is shown.
  void write(std::int32_t number) {
    // A sign and digits10 + 1 digits: "-2147483648" at the widest.
    std::array<char, std::numeric_limits<std::int32_t>::digits10 + 2> digits{};
    const auto [end, ec] =
        std::to_chars(digits.data(), digits.data() + digits.size(), number);
    static_cast<void>(ec);  // the array holds every 32-bit value
    write(std::string_view(digits.data(),
                           static_cast<std::size_t>(end - digits.data())));
  }

  // One formatted read, after flushing what was written, so the prompt is
  // on screen while the program waits even where `in` is not tied to `out`.
  // A failed read leaves the stream failed, so no later read waits, and
  // remembers what it met, unless it lost input or an earlier one failed.
  // No bitrate is shown then, so what extraction stored in `field` (0, or a
  // limit on overflow) is never used as an answer. Inlined, so that no
  // frame of its own is on the stack while the read waits (see
  // read_answer).
  [[gnu::always_inline]] void read(std::int32_t& field) {
    if (stopped()) {
      return;
    }
    errno = 0;
    out_.flush();
    check_output();
    if (stopped()) {
      return;
    }

    errno = 0;
    const bool ended_before_answer = read_answer(in_, field);
    if (!in_.fail()) {
      return;
    }
    if (in_.bad() || (view_ != nullptr && view_->source_failed()) ||
        lost_input_()) {
      fail(read_failure);
    } else if (missing_ == missing_answer::none) {
      missing_ = ended_before_answer    ? missing_answer::input_ended
                 : holds_a_limit(field) ? missing_answer::beyond_32_bits
                                        : missing_answer::not_a_number;
    }
  }

  // The exit status, after reporting on `err` what stopped the run.
  int finish(std::ostream& err) const {
    if (!stopped()) {
      return 0;
    }
    // Unformatted, so a width the caller left on `err` pads nothing.
    std::string line = "trenvik: ";
    line += failure_;
    if (reason_ != 0) {
      line += ": ";
      line += std::strerror(reason_);
    }
    line += '\n';
    err.write(line.data(), static_cast<std::streamsize>(line.size()));
    err.flush();
    return 1;
  }

 private:
  void check_output() {
    if (!out_) {
      fail(write_failure);
    }
  }

  void fail(std::string_view what) {
    failure_ = what;
    reason_ = errno;  // what the failing system call left, or 0
  }

  std::istream& in_;
  const bounded_number_input* view_;
  std::ostream& out_;
  read_error_probe lost_input_;
  std::string_view failure_;
  int reason_ = 0;
  missing_answer missing_ = missing_answer::none;
};

void write_result_line(session& s, const rip_plan& plan) {
  // The formula runs once per run even when an answer is missing: the plan
  // is always fully initialised, so that costs nothing and keeps one path.
  const bitrate_result result = video_bitrate_kbps(plan);
  switch (s.first_missing()) {
    case missing_answer::input_ended:
      s.write(input_ended_line);
      return;
    case missing_answer::beyond_32_bits:
      s.write(beyond_32_bits_line);
      return;
    case missing_answer::not_a_number:
      s.write(not_a_number_line);
      return;
    case missing_answer::none:
      break;
  }
  if (const auto* kbps = std::get_if<std::int32_t>(&result)) {
    s.write(bitrate_prefix);
    s.write(*kbps);
    s.write(bitrate_suffix);
  } else if (std::get<no_bitrate>(result) == no_bitrate::zero_running_time) {
    s.write(no_time_line);
  } else {
    s.write(out_of_range_line);
  }
}

// Inlined into each run_dialogue, for the same reason as session::read.
[[gnu::always_inline]] inline int run(std::istream& source, std::ostream& out,
                                      std::ostream& err,
                                      read_error_probe lost_input) {
  // Answers are read through a view that keeps memory flat however long an
  // answer is; see bounded_input.hpp. Reading follows the "C" locale.
  std::optional<bounded_number_input> view;
  if (source.rdbuf() != nullptr) {
    view.emplace(*source.rdbuf());
  }
  bounded_number_input* const buffer = view ? &*view : nullptr;
  std::istream in(buffer);  // no buffer: every read is lost
  in.imbue(std::locale::classic());
  in.clear(source.rdstate());  // a failed input waits for nothing

  session s(in, buffer, out, lost_input);

  // Every field starts at 0, so the formula never sees an indeterminate
  // value. When an answer was not read, the result line says why instead of
  // showing a bitrate built on it.
  rip_plan plan{};

  s.write(opening);
  s.read(plan.hours);
  s.write(minutes_prompt);
  s.read(plan.minutes);
  s.write(seconds_prompt);
  s.read(plan.seconds);
  s.write(audio_prompt);
  s.read(plan.audio_kbps);
  s.write(target_prompt);
  s.read(plan.target_megabytes);

  s.write(result_top);
  write_result_line(s, plan);
  s.write(result_bottom_and_farewell);

  // The closing answer only makes the program wait; its value is not used.
  // Its read flushes everything before it, and nothing is written after.
  std::int32_t closing = 0;
  s.read(closing);

  source.setstate(in.rdstate());
  if (buffer != nullptr && buffer->source_failed()) {
    source.setstate(std::ios_base::badbit);
  }
  return s.finish(err);
}

}  // namespace

// Never inlined into the dialogue, so that it stays the frame the header
// says the reads wait in.
[[gnu::noinline]] bool read_answer(std::istream& in, std::int32_t& field) {
  // The white space is skipped first, as extraction itself would, to see
  // whether the input ends before an answer begins. The state after
  // extraction cannot tell: digits or a lone sign that run up to the end
  // of input leave the stream at its end too.
  const bool ended_before_answer = (in >> std::ws).eof();
  in >> field;
  return ended_before_answer;
}

int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err) {
  return run(in, out, err, no_further_probe);
}

int run_dialogue() {
  // Through standard input's own buffer, which reads with C stdio, so the
  // C library's error flag tells a lost read from the end of input.
  return run(std::cin, std::cout, std::cerr, stdin_flags_an_error);
}

}  // namespace trenvik
