#include "console/driver.hpp"

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "console/dialogue.hpp"

namespace trenvik {
namespace {

// Writes all of `text`, however many calls that takes; false with `error`
// set when the device takes no more. A device that takes nothing without a
// reason is a failure too, with no reason, not a wait without end.
bool write_all(const descriptor_calls& calls, int fd, std::string_view text,
               int& error) {
  while (!text.empty()) {
    error = 0;
    const long n = calls.write(fd, text.data(), text.size(), error);
    if (n <= 0) {
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int report(const descriptor_calls& calls, int err, std::string_view what,
           int error) {
  std::array<char, 256> line{};
  std::string_view reason = error != 0 ? calls.describe(error) : "";
  constexpr std::string_view lead = "trenvik: ";
  constexpr std::string_view between = ": ";
  reason = reason.substr(
      0, line.size() - lead.size() - what.size() - between.size() - 1);
  char* at = line.data();
  auto put = [&](std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  };
  put(lead);
  put(what);
  if (!reason.empty()) {
    put(between);
    put(reason);
  }
  put("\n");
  int ignored = 0;
  static_cast<void>(write_all(
      calls, err,
      std::string_view(line.data(), static_cast<std::size_t>(at - line.data())),
      ignored));
  return 1;
}

}  // namespace

int run_on_descriptors(int in, int out, int err,
                       const descriptor_calls& calls) noexcept {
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
