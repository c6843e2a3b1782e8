// The program's calls on Unix: read(2) and write(2), retried when a signal
// interrupts them, and lseek(2) to hand back what was read ahead. A reader
// that went away ends the program by SIGPIPE, as for other Unix tools,
// since nothing here catches it.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "console/driver.hpp"

namespace trenvik {
namespace {

long read_descriptor(int fd, char* buffer, std::size_t size, int& error) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) {
      error = n < 0 ? errno : 0;
      return n;
    }
  }
}

long write_descriptor(int fd, const char* bytes, std::size_t size, int& error) {
  for (;;) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n >= 0 || errno != EINTR) {
      error = n < 0 ? errno : 0;
      return n;
    }
  }
}

// A pipe or a terminal cannot move back; then what was read ahead is gone,
// as it is for any program that reads ahead.
void give_back(int fd, std::size_t bytes) {
  static_cast<void>(::lseek(fd, -static_cast<off_t>(bytes), SEEK_CUR));
}

// Single-threaded: no other thread can change the text while it is used.
// NOLINTNEXTLINE(concurrency-mt-unsafe)
const char* describe(int error) { return std::strerror(error); }

constexpr descriptor_calls unix_calls = {read_descriptor, write_descriptor,
                                         give_back, describe};

}  // namespace

const descriptor_calls& platform_calls() noexcept { return unix_calls; }

}  // namespace trenvik
