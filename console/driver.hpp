// The native program's loop: the dialogue on three file descriptors, the
// platform's calls doing the reading and writing.
//
// Every piece of screen is written whole before the next read, so each
// prompt is on the screen while the program waits. Output that cannot be
// written and input that cannot be read end the run at once, with one line
// on the error descriptor that says what failed and why, and status 1.
// Before the program returns, input it read but did not consume is handed
// back where the platform can (a seekable input on Unix), so the next
// program that reads the same open file starts where the dialogue stopped.

#ifndef TRENVIK_CONSOLE_DRIVER_HPP_
#define TRENVIK_CONSOLE_DRIVER_HPP_

#include <cstddef>

namespace trenvik {

// The calls the loop makes, so that a test can stand in for a device.
struct descriptor_calls {
  // As read(2) and write(2): a count of bytes, or -1 with `error` set to
  // the reason. A write may take fewer bytes than it was given.
  long (*read)(int fd, char* buffer, std::size_t size, int& error);
  long (*write)(int fd, const char* bytes, std::size_t size, int& error);
  // Moves a seekable input back by `bytes`; does nothing where it cannot.
  void (*give_back)(int fd, std::size_t bytes);
  // The words for a reason, as the C library gives them.
  const char* (*describe)(int error);
};

// The platform's own calls: read(2), write(2) and lseek(2) on Unix, the C
// run-time's _read and _write in text mode on Windows.
[[nodiscard]] const descriptor_calls& platform_calls() noexcept;

// Runs the dialogue and returns the exit status.
[[nodiscard]] int run_on_descriptors(
    int in, int out, int err, const descriptor_calls& calls = platform_calls());

}  // namespace trenvik

#endif  // TRENVIK_CONSOLE_DRIVER_HPP_
