// The program's calls on Windows: the C run-time's _read and _write, on
// descriptors in text mode, as the run-time opens them. They turn CRLF into
// LF as they read and LF into CRLF as they write, and _read takes Ctrl+Z
// for the end of input. Input cannot be handed back: what was read ahead is
// gone with the program, as it is with the run-time's own buffers.
#include <io.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

#include "console/driver.hpp"

namespace trenvik {
namespace {

unsigned int clamp(std::size_t size) {
  return size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
}

long read_descriptor(int fd, char* buffer, std::size_t size, int& error) {
  const int n = ::_read(fd, buffer, clamp(size));
  error = n < 0 ? errno : 0;
  return n;
}

long write_descriptor(int fd, const char* bytes, std::size_t size, int& error) {
  const int n = ::_write(fd, bytes, clamp(size));
  error = n < 0 ? errno : 0;
  return n;
}

void give_back(int /*fd*/, std::size_t /*bytes*/) {}

// Single-threaded: no other thread can change the text while it is used.
// NOLINTNEXTLINE(concurrency-mt-unsafe)
const char* describe(int error) { return std::strerror(error); }

constexpr descriptor_calls windows_calls = {read_descriptor, write_descriptor,
                                            give_back, describe};

}  // namespace

const descriptor_calls& platform_calls() noexcept { return windows_calls; }

}  // namespace trenvik
