#include "console/driver.hpp"

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "console/dialogue.hpp"

namespace trenvik {
namespace {

// Writes all of `text`, however many calls that takes; false with `error`
// set, where the device gave a reason, when it takes no more. A device that
// takes nothing without a reason is a failure too, with no reason, not a wait
// without end.
bool write_all(const descriptor_calls& calls, int fd, std::string_view text,
               int& error) {
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const long n = calls.write(fd, at, left, error);
    if (n <= 0) {
      return false;
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the one line that says what failed, and why where a reason is
// known, and returns the status of a run that failed.
int report(const descriptor_calls& calls, int err, std::string_view what,
           int error) {
  constexpr std::string_view lead = "trenvik: ";
  constexpr std::string_view between = ": ";
  std::array<char, 256> line{};
  char* at = line.data();
  auto put = [&](const char* text, std::size_t size) {
    // No reason the C library gives is near as long; one would be cut.
    const auto room =
        static_cast<std::size_t>(line.data() + line.size() - 1 - at);
    size = size < room ? size : room;
    std::memcpy(at, text, size);
    at += size;
  };
  put(lead.data(), lead.size());
  put(what.data(), what.size());
  if (error != 0) {
    const char* reason = calls.describe(error);
    put(between.data(), between.size());
    put(reason, std::strlen(reason));
  }
  put("\n", 1);
  int ignored = 0;
  static_cast<void>(write_all(
      calls, err,
      std::string_view(line.data(), static_cast<std::size_t>(at - line.data())),
      ignored));
  return 1;
}

}  // namespace

int run_on_descriptors(int in, int out, int err,
                       const descriptor_calls& calls) {
  dialogue d;
  std::array<char, 4096> buffer{};
  for (;;) {
    int error = 0;
    if (!write_all(calls, out, d.screen(), error)) {
      return report(calls, err, "cannot write to standard output", error);
    }
    if (d.over()) {
      return d.exit_status();
    }
    const long n = calls.read(in, buffer.data(), buffer.size(), error);
    if (n < 0) {
      return report(calls, err, "cannot read standard input", error);
    }
    if (n == 0) {
      d.finish();
      continue;
    }
    const auto size = static_cast<std::size_t>(n);
    const std::size_t consumed = d.feed(std::string_view(buffer.data(), size));
    if (consumed < size) {
      calls.give_back(in, size - consumed);
    }
  }
}

}  // namespace trenvik
