// Runs the built calculator as a child process on pipes, so tests can talk
// to it the way a person at a console would: send a line, then wait, with a
// deadline, for the program's answer to appear.
//
// Output is collected as it arrives. Nothing here reads the test runner's
// own standard input; the child gets a fresh pipe, or one of the broken
// streams below. The child starts with SIGPIPE at its default action, as
// from a shell, whatever the test runner does with it.

#ifndef TRENVIK_TESTS_RUNNING_PROGRAM_HPP_
#define TRENVIK_TESTS_RUNNING_PROGRAM_HPP_

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trenvik::testing {

// The command that starts the program under test: TRENVIK_PROGRAM behind
// TRENVIK_LAUNCHER (an emulator such as wine or qemu, or valgrind; words
// separated by blanks). Where either is unset, the build's own program and
// launcher (the cross build's emulator, or none) are used.
[[nodiscard]] const std::vector<std::string>& program_command();

// How long a single step may take; TRENVIK_STEP_TIMEOUT_MS overrides it for
// slow launchers.
[[nodiscard]] std::chrono::milliseconds step_timeout();

// True when TRENVIK_WINDOWS is set: the program is a Windows build, which
// ends its lines with CRLF (folded to LF here) and knows no SIGPIPE.
[[nodiscard]] bool program_is_windows();

enum class input_kind {
  pipe,       // fed by send() and close_input()
  directory,  // "/", which cannot be read
  closed,     // no descriptor 0 at all
  shared,     // stdio_setup::input_descriptor, which the test keeps too
};

enum class output_kind {
  pipe,         // collected into output()
  full_device,  // /dev/full: every write fails with ENOSPC
  closed,       // no descriptor 1 at all
  reader_gone,  // a pipe whose reading end is already closed
};

struct stdio_setup {
  input_kind input = input_kind::pipe;
  output_kind output = output_kind::pipe;
  int input_descriptor = -1;  // for input_kind::shared; the caller closes it
};

class running_program {
 public:
  explicit running_program(const std::vector<std::string>& extra_args = {},
                           stdio_setup setup = {});
  running_program(const running_program&) = delete;
  running_program& operator=(const running_program&) = delete;
  ~running_program();

  void send(std::string_view text);
  void close_input();

  // Waits until the whole output so far equals `expected`. Gives up early
  // once the output can no longer become `expected`.
  [[nodiscard]] bool wait_for_output(std::string_view expected);

  // True when, for the whole span, the program neither wrote anything nor
  // ended: it is blocked waiting for input.
  [[nodiscard]] bool stays_waiting(std::chrono::milliseconds span);

  // The exit status once the program ends within the step timeout.
  [[nodiscard]] std::optional<int> wait_for_exit();

  [[nodiscard]] const std::string& output() const { return output_; }
  [[nodiscard]] const std::string& errors() const { return errors_; }
  // The output as it came, CRLF not folded.
  [[nodiscard]] const std::string& raw_output() const { return raw_output_; }

 private:
  // Collects whatever arrives within `span`; returns true if anything did.
  bool pump(std::chrono::milliseconds span);
  bool reap();
  [[nodiscard]] std::string normalised(std::string_view raw) const;

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  int errors_from_child_ = -1;
  std::optional<int> exit_status_;
  std::string raw_output_;
  std::string output_;
  std::string raw_errors_;
  std::string errors_;
};

}  // namespace trenvik::testing

#endif  // TRENVIK_TESTS_RUNNING_PROGRAM_HPP_
