#include "console/bounded_input.hpp"

namespace trenvik {
namespace {

// 10^10 already exceeds every 32-bit magnitude, so an eleventh significant
// digit makes the read fail however many more follow.
constexpr int kept_significant_digits = 11;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bounded_number_input::~bounded_number_input() { consume_delivered(); }

void bounded_number_input::consume_delivered() {
  if (delivered_ && gptr() == egptr()) {
    bump_source();
    delivered_ = false;
  }
}

bounded_number_input::int_type bounded_number_input::peek_source() {
  if (source_failed_) {
    return traits_type::eof();
  }
  try {
    return source_.sgetc();
  } catch (...) {
    source_failed_ = true;
    return traits_type::eof();
  }
}

void bounded_number_input::bump_source() {
  if (source_failed_) {
    return;
  }
  try {
    source_.sbumpc();
  } catch (...) {
    source_failed_ = true;
  }
}

bounded_number_input::int_type bounded_number_input::underflow() {
  // Called only once the reader has moved past what it was given.
  consume_delivered();

  for (;;) {
    const int_type next = peek_source();
    if (traits_type::eq_int_type(next, traits_type::eof())) {
      in_digit_run_ = false;
      return traits_type::eof();
    }
    const char c = traits_type::to_char_type(next);

    if (!is_digit(c)) {
      in_digit_run_ = false;
    } else if (!in_digit_run_) {
      in_digit_run_ = true;
      run_is_one_zero_ = c == '0';
      significant_digits_ = run_is_one_zero_ ? 0 : 1;
    } else if ((run_is_one_zero_ && c == '0') ||
               significant_digits_ >= kept_significant_digits) {
      // A further leading zero changes nothing, and a number that is
      // already too long to fit stays too long.
      bump_source();
      continue;
    } else {
      run_is_one_zero_ = false;
      ++significant_digits_;
    }

    current_ = c;
    setg(&current_, &current_, &current_ + 1);
    delivered_ = true;
    return next;
  }
}

}  // namespace trenvik
