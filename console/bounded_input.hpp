// A view of an input stream buffer through which formatted integer
// extraction reads exactly what it would read from the buffer itself, but
// never sees a run of digits longer than any 32-bit answer needs.
//
// Some standard libraries (libc++ among them) keep every character of a
// number in a growing buffer while they extract it, so an answer of a few
// hundred megabytes of zeros would cost as much memory. This view drops the
// digits that cannot change the outcome of reading a 32-bit integer:
//   - leading zeros after the first one ("000700" reads as "0700"), and
//   - every digit after the eleventh significant one: eleven digits are
//     already beyond the 32-bit range, so the read fails either way.
// Everything else passes through unchanged and one character at a time, so
// the view never waits for input the reader would not have waited for.
// Memory stays constant and time linear in the input.
//
// The source is consumed exactly as far as the reader has consumed the
// view: a character the reader only looked at stays in the source, as do
// the characters after it. That holds once the view is destroyed, so a
// source can be handed back to other readers afterwards. The dropped digits
// are always ones that extraction consumes whole, so the source ends up in
// the same place as if it had been read directly.
//
// A source that throws from its input functions has lost input (that is how
// a stream buffer reports a failing device). The view then ends its input
// and remembers it, rather than let the exception through: not every
// standard library turns such an exception into badbit in every part of
// extraction.

#ifndef TRENVIK_CONSOLE_BOUNDED_INPUT_HPP_
#define TRENVIK_CONSOLE_BOUNDED_INPUT_HPP_

#include <streambuf>

namespace trenvik {

class bounded_number_input : public std::streambuf {
 public:
  explicit bounded_number_input(std::streambuf& source) : source_(source) {}
  bounded_number_input(const bounded_number_input&) = delete;
  bounded_number_input& operator=(const bounded_number_input&) = delete;
  ~bounded_number_input() override;

  // True once the source has thrown: input was lost, not merely at its end.
  [[nodiscard]] bool source_failed() const { return source_failed_; }

 protected:
  int_type underflow() override;

 private:
  // Takes the character handed out last from the source once the reader
  // has moved past it.
  void consume_delivered();
  // The source's sgetc() and sbumpc(), with a throw taken as the end.
  int_type peek_source();
  void bump_source();

  std::streambuf& source_;
  char current_ = 0;
  bool delivered_ = false;  // current_ is handed out but still in source_
  bool in_digit_run_ = false;
  bool run_is_one_zero_ = false;  // the run handed out so far is "0"
  int significant_digits_ = 0;    // of the run handed out so far
  bool source_failed_ = false;
};

}  // namespace trenvik

#endif  // TRENVIK_CONSOLE_BOUNDED_INPUT_HPP_
