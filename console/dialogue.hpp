// The console dialogue: the whole run of the calculator, from the banner
// through the five questions and the result block to the closing wait, held
// as one value that is fed the bytes the user typed and says what the
// screen gets.
//
// What it promises:
//  - It does no input or output of its own: it makes no system call, reads
//    no global state (no errno, no locale, no environment) and allocates
//    nothing. A `dialogue` is about a kilobyte, whatever is fed to it:
//    an answer of any length is read keeping a count of its significant
//    digits and their value, never the digits themselves, in time linear in
//    the bytes fed.
//  - The input may be fed in any split, a byte at a time, a line, or a
//    megabyte at once: the screen (all the calls' pieces together), the
//    bytes consumed and the end are the same for every split of the same
//    bytes.
//  - Answers are read as the standard formatted extraction of a 32-bit
//    integer reads them in the "C" locale. White space (blank, \t, \n, \v,
//    \f, \r) is skipped; an optional sign is taken, then decimal digits,
//    leading zeros included. The first byte that cannot continue the number
//    is not consumed and is what the next read meets. A read that finds no
//    digit, digits beyond the 32-bit range, or the end of input fails; no
//    later read consumes anything, and the run goes on to its end, its
//    result block saying which of the three the first failed read met.
//  - The closing wait after "Q to quit.\n" reads one more answer the same
//    way and throws it away: anything but white space, or the end of
//    input, ends the run. A run that already failed a read does not wait.
//  - Every text is a fixed literal; the only thing built is the decimal
//    bitrate, at its natural width.
//
// How a driver uses it: make a `dialogue`; then, until it is `over()`,
// write all of `screen()` to the user, then read what the user typed and
// hand it to `feed()`, or call `finish()` when the input has ended. Each
// call replaces `screen()` with what it made the dialogue write, so writing
// it all before the next read keeps every prompt on the screen while the
// program waits. `feed()` consumes every byte it is given until the run is
// over; what it returns short of the size given is input the run did not
// read, which a driver may hand back to whoever reads the input next. Once
// `over()`, write the last `screen()` and end with `exit_status()`. A
// driver that cannot write or read ends on its own terms: the dialogue
// knows nothing of devices.
//
//   trenvik::dialogue d;
//   for (;;) {
//     write_all(d.screen());
//     if (d.over()) break;
//     n = read(buffer);
//     if (n == 0) d.finish(); else left = n - d.feed({buffer, n});
//   }
//   return d.exit_status();

#ifndef TRENVIK_CONSOLE_DIALOGUE_HPP_
#define TRENVIK_CONSOLE_DIALOGUE_HPP_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "calc/bitrate_formula.hpp"

namespace trenvik {

// The answers the dialogue waits for, in the order it asks for them.
enum class question : std::uint8_t {
  hours,
  minutes,
  seconds,
  audio_kbps,
  target_megabytes,
  closing,  // the wait after "Q to quit.\n"
};

// The name a question goes by where a field must be named for it: the
// prompt's words without their colon, and "Q to quit." for the closing wait.
[[nodiscard]] std::string_view name_of(question q) noexcept;

// What the result block says.
enum class result_reason : std::uint8_t {
  bitrate,            // a bitrate was computed and is shown
  zero_running_time,  // the formula has no result: no running time
  out_of_range,       // the formula has no result: beyond 32 bits
  input_ended,        // an answer is missing: the input ended first
  beyond_32_bits,     // an answer is missing: its digits exceed 32 bits
  not_a_number,       // an answer is missing: no digit where one was due
};

class dialogue {
 public:
  // Starts the run: the banner and the first prompt are the screen.
  dialogue() noexcept;

  // What the screen gets from the last call (the constructor, feed() or
  // finish()); empty when that call wrote nothing. It stays valid, and the
  // same, until the next call that is not const.
  [[nodiscard]] std::string_view screen() const noexcept;

  // Reads from `input`, as far as the run reads, and returns how many of
  // its bytes were consumed: all of them while the run goes on, fewer only
  // where it ended before them. Fed after the end, it consumes nothing.
  std::size_t feed(std::string_view input) noexcept;

  // Says that the input has ended: an answer whose digits ran up to the
  // end is complete, and every read from now on meets the end of input.
  void finish() noexcept;

  // Whether the run is over, and no more input will be read.
  [[nodiscard]] bool over() const noexcept;

  // The question the run waits on; meaningful while it is not over.
  [[nodiscard]] question waiting_on() const noexcept;

  // What the result block says; meaningful from the closing wait on.
  [[nodiscard]] result_reason reason() const noexcept;

  // The result block's line, without its line end ("DivX Video bitrate
  // should be set to 933 kbps, but cut it some slack!", or the line that
  // says why there is no bitrate); empty before the result block.
  [[nodiscard]] std::string_view result_line() const noexcept;

  // The status the program ends with: 0 for a run that reaches its end.
  [[nodiscard]] int exit_status() const noexcept;

 private:
  // The most a single call writes: the whole screen of a run, whose
  // longest result line is that for digits beyond 32 bits.
  static constexpr std::size_t screen_capacity = 1024;

  enum class phase : std::uint8_t { skipping, after_sign, digits, over };

  void write(std::string_view text) noexcept;
  void take_answer(std::int32_t value) noexcept;
  void fail(result_reason why) noexcept;
  void end_answer() noexcept;
  void write_result() noexcept;

  std::array<char, screen_capacity> screen_{};
  std::size_t screen_size_ = 0;
  rip_plan plan_{};
  question asked_ = question::hours;
  phase phase_ = phase::skipping;
  result_reason reason_ = result_reason::bitrate;
  bool failed_ = false;  // a read failed: no later read consumes anything
  // The answer being read: its sign, how many significant digits it has
  // (counted no further than one past what 32 bits hold) and their value.
  bool negative_ = false;
  std::uint8_t significant_ = 0;
  std::uint64_t value_ = 0;
  // The bitrate's line, built once the formula has run: "-2147483648" at
  // the widest between its two fixed halves. Until then it is empty, and
  // reason_ says bitrate, so the result line is empty too.
  std::array<char, 112> bitrate_line_{};
  std::uint8_t bitrate_line_size_ = 0;
};

}  // namespace trenvik

#endif  // TRENVIK_CONSOLE_DIALOGUE_HPP_
