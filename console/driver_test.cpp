#include "console/driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/screen.hpp"

#if !defined(_WIN32)
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>
#define TRENVIK_TEST_POSIX 1
#endif

namespace trenvik {
namespace {

using testing::banner;
using testing::bitrate_line;
using testing::input_ended_line;
using testing::prompts;
using testing::screen_with;

constexpr int in_fd = 10;
constexpr int out_fd = 11;
constexpr int err_fd = 12;

// Devices the loop talks to through stand-in calls. The input hands out at
// most one line per read, as a terminal does, and records at each read what
// had reached the output by then; where `read_fails` says so, it fails with
// `read_errno` once it has run out. The output takes at most `capacity`
// bytes, and at most `per_write` in one call; past its capacity a write
// fails with `failure_errno`, or takes nothing without a reason where that
// is 0.
struct devices {
  std::string input;
  std::size_t at = 0;
  std::size_t reads = 0;  // that handed out input
  int reads_at_end = 0;
  bool read_fails = false;
  int read_errno = EIO;
  std::vector<std::string> seen_at_each_read;
  std::size_t given_back = 0;

  std::string output;
  std::size_t capacity = std::numeric_limits<std::size_t>::max();
  std::size_t per_write = std::numeric_limits<std::size_t>::max();
  int failure_errno = ENOSPC;
  int refused_writes = 0;

  std::string errors;
  std::size_t error_per_write = std::numeric_limits<std::size_t>::max();

  // What a later reader of the input would still see.
  [[nodiscard]] std::string left() const { return input.substr(at); }
};

devices* current = nullptr;

long fake_read(int fd, char* buffer, std::size_t size, int& error) {
  EXPECT_EQ(fd, in_fd);
  devices& d = *current;
  d.seen_at_each_read.push_back(d.output);
  if (d.at == d.input.size()) {
    // A loop that reads on after the end would never stop; this one fails.
    if (++d.reads_at_end > 100) {
      ADD_FAILURE() << "read on after the end of input";
      error = EIO;
      return -1;
    }
    if (d.read_fails) {
      error = d.read_errno;
      return -1;
    }
    return 0;
  }
  const std::size_t line_end = d.input.find('\n', d.at);
  const std::size_t line = line_end == std::string::npos ? d.input.size() - d.at
                                                         : line_end + 1 - d.at;
  const std::size_t n = std::min(size, line);
  std::memcpy(buffer, d.input.data() + d.at, n);
  d.at += n;
  ++d.reads;
  return static_cast<long>(n);
}

long fake_write(int fd, const char* bytes, std::size_t size, int& error) {
  devices& d = *current;
  if (fd == err_fd) {
    const std::size_t n = std::min(size, d.error_per_write);
    d.errors.append(bytes, n);
    return static_cast<long>(n);
  }
  EXPECT_EQ(fd, out_fd);
  const std::size_t room = d.capacity - d.output.size();
  const std::size_t n = std::min({size, room, d.per_write});
  if (n == 0) {
    // A loop that asks a full device again and again would never stop.
    if (++d.refused_writes > 100) {
      ADD_FAILURE() << "asked a full device for ever";
      error = EIO;
      return -1;
    }
    if (d.failure_errno == 0) {
      return 0;
    }
    error = d.failure_errno;
    return -1;
  }
  d.output.append(bytes, n);
  return static_cast<long>(n);
}

// Moves the input back, as lseek(2) does for a file.
void fake_give_back(int fd, std::size_t bytes) {
  EXPECT_EQ(fd, in_fd);
  ASSERT_LE(bytes, current->at);
  current->at -= bytes;
  current->given_back += bytes;
}

const char* fake_describe(int error) { return std::strerror(error); }

constexpr descriptor_calls fakes = {fake_read, fake_write, fake_give_back,
                                    fake_describe};

int run(devices& d) {
  current = &d;
  const int status = run_on_descriptors(in_fd, out_fd, err_fd, fakes);
  current = nullptr;
  return status;
}

std::string failure_line(std::string_view what, int reason) {
  return "trenvik: " + std::string(what) + ": " + std::strerror(reason) + "\n";
}

constexpr std::string_view answers = "1\n30\n0\n128\n700\nq\n";

TEST(DriverTest, EachPromptIsOnTheScreenBeforeTheProgramWaits) {
  devices d;
  d.input = answers;
  EXPECT_EQ(run(d), 0);

  const std::string full = screen_with(bitrate_line("933"));
  auto upto = [&](std::string_view marker) {
    return full.substr(0, full.find(marker) + marker.size());
  };
  const std::vector<std::string> expected = {
      upto("Hours: "),         upto("Minutes: "), upto("Seconds: "),
      upto("Bitrate (MP3): "), upto("rip for: "), full,
  };
  EXPECT_EQ(d.seen_at_each_read, expected);
  EXPECT_EQ(d.output, full);
  EXPECT_EQ(d.errors, "");
  EXPECT_EQ(d.left(), "q\n") << "the closing read leaves its letter";
  EXPECT_EQ(d.given_back, 2U);
}

TEST(DriverTest, ADeviceThatTakesALittleAtATimeGetsEverything) {
  devices d;
  d.input = "1 30 0 128 700\n";
  d.per_write = 3;
  EXPECT_EQ(run(d), 0);
  EXPECT_EQ(d.output, screen_with(bitrate_line("933")));
  EXPECT_EQ(d.left(), "");
  EXPECT_EQ(d.given_back, 0U);
}

// The output device fills up at every byte of the screen in turn. Wherever
// that happens, the run stops there, reads nothing more, and gives the
// failing write's own reason, or none where the device gave none.
TEST(DriverTest, OutputThatFailsAtAnyByteStopsThereAndSaysWhy) {
  const std::string full = screen_with(bitrate_line("933"));
  std::vector<std::size_t> prompt_ends(prompts.size());
  std::transform(prompts.begin(), prompts.end(), prompt_ends.begin(),
                 [&](std::string_view prompt) {
                   return full.find(prompt) + prompt.size();
                 });
  struct device_kind {
    int failure_errno;
    std::size_t per_write;
    std::string error_line;
  };
  for (const device_kind& kind :
       {device_kind{ENOSPC, std::numeric_limits<std::size_t>::max(),
                    failure_line("cannot write to standard output", ENOSPC)},
        device_kind{ENOSPC, 1,
                    failure_line("cannot write to standard output", ENOSPC)},
        device_kind{0, 7, "trenvik: cannot write to standard output\n"}}) {
    for (std::size_t capacity = 0; capacity < full.size(); ++capacity) {
      SCOPED_TRACE("device full after " + std::to_string(capacity) +
                   " bytes, failure errno " +
                   std::to_string(kind.failure_errno));
      devices d;
      d.input = answers;
      d.capacity = capacity;
      d.per_write = kind.per_write;
      d.failure_errno = kind.failure_errno;

      EXPECT_EQ(run(d), 1);
      EXPECT_EQ(d.errors, kind.error_line);
      EXPECT_EQ(d.output, full.substr(0, capacity));
      // A prompt that reached the device was answered; no other was.
      const auto reads = static_cast<std::size_t>(
          std::count_if(prompt_ends.begin(), prompt_ends.end(),
                        [&](std::size_t end) { return end <= capacity; }));
      EXPECT_EQ(d.reads, reads);
      EXPECT_EQ(d.given_back, 0U);
    }
  }
}

TEST(DriverTest, InputThatCannotBeReadStopsTheRunAndSaysWhy) {
  struct input_case {
    std::string_view input;
    int reason;
    std::string error_line;
    std::string screen;
  };
  const std::string full = screen_with(bitrate_line("933"));
  for (const input_case& c :
       {input_case{"1\n30\n", EIO,
                   failure_line("cannot read standard input", EIO),
                   full.substr(0, full.find("Seconds: ") + 9)},
        input_case{"", EBADF, failure_line("cannot read standard input", EBADF),
                   std::string(banner) + std::string(prompts[0])},
        // A failure without a reason borrows none.
        input_case{"1\n", 0, "trenvik: cannot read standard input\n",
                   std::string(banner) + std::string(prompts[0]) +
                       std::string(prompts[1])}}) {
    SCOPED_TRACE(c.error_line);
    devices d;
    d.input = c.input;
    d.read_fails = true;
    d.read_errno = c.reason;
    EXPECT_EQ(run(d), 1);
    EXPECT_EQ(d.errors, c.error_line);
    EXPECT_EQ(d.output, c.screen);
  }
}

// The failure line reaches the error device whole, even where it takes a
// byte at a time.
TEST(DriverTest, TheFailureLineReachesTheErrorDeviceWhole) {
  devices d;
  d.input = answers;
  d.capacity = 10;
  d.error_per_write = 1;
  EXPECT_EQ(run(d), 1);
  EXPECT_EQ(d.errors, failure_line("cannot write to standard output", ENOSPC));
}

// What the run did not read is handed back, however the input was cut.
TEST(DriverTest, HandsBackWhatTheRunDidNotRead) {
  for (const auto& [lines, left] :
       {std::pair{"1 30 0 128 700\nq\nmore\n", "q\nmore\n"},
        std::pair{"1 30 x 128 700\nq\n", "x 128 700\nq\n"},
        std::pair{"1 30 0 128 700 5 6\n", " 6\n"}}) {
    SCOPED_TRACE(lines);
    devices d;
    d.input = lines;
    EXPECT_EQ(run(d), 0);
    EXPECT_EQ(d.left(), left);
  }
}

TEST(DriverTest, TheEndOfInputEndsTheRun) {
  devices d;
  d.input = "1 30";
  EXPECT_EQ(run(d), 0);
  EXPECT_EQ(d.output, screen_with(input_ended_line));
  EXPECT_EQ(d.errors, "");
}

#ifdef TRENVIK_TEST_POSIX
// A temporary file that holds `content`, open for reading at its start.
class temporary_input {
 public:
  explicit temporary_input(std::string_view content) {
    char path[] = "/tmp/trenvik-driver-input-XXXXXX";
    fd_ = mkstemp(path);
    if (fd_ >= 0) {
      unlink(path);
      EXPECT_EQ(write(fd_, content.data(), content.size()),
                static_cast<ssize_t>(content.size()));
      EXPECT_EQ(lseek(fd_, 0, SEEK_SET), 0);
    }
  }
  temporary_input(const temporary_input&) = delete;
  temporary_input& operator=(const temporary_input&) = delete;
  ~temporary_input() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  [[nodiscard]] int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Reads all that is left on `fd`.
std::string rest_of(int fd) {
  std::string rest;
  std::array<char, 4096> chunk{};
  for (ssize_t n; (n = read(fd, chunk.data(), chunk.size())) > 0;) {
    rest.append(chunk.data(), static_cast<std::size_t>(n));
  }
  return rest;
}

// On a file, the platform's own calls leave the offset just after what the
// run consumed, however far ahead they read.
TEST(PlatformCallsTest, LeaveASharedFileWhereTheRunStopped) {
  std::string rest = "q\n";
  while (rest.size() < 10'000) {
    rest += "a line for the next program\n";
  }
  for (const std::string& typed :
       {std::string("1\n30\n0\n128\n700\n"), std::string("1 30 0 x"),
        std::string("1 30 0 128 700 5")}) {
    SCOPED_TRACE(typed);
    const temporary_input input(typed + rest);
    ASSERT_GE(input.fd(), 0);
    const int null = open("/dev/null", O_WRONLY);
    ASSERT_GE(null, 0);
    EXPECT_EQ(run_on_descriptors(input.fd(), null, null), 0);
    close(null);
    const std::string left = rest_of(input.fd());
    // A letter stops the run and stays; a closing number ends at the q.
    const std::string expected = typed.back() == 'x' ? "x" + rest : rest;
    EXPECT_EQ(left.size(), expected.size());
    EXPECT_TRUE(left == expected);
  }
}

extern "C" void ignore_signal(int /*signal*/) {}

// A signal that interrupts a read does not end the run: the read is made
// again. The signals come while the run waits for its first answer.
TEST(PlatformCallsTest, AReadInterruptedByASignalIsMadeAgain) {
  struct sigaction action {};
  action.sa_handler = ignore_signal;  // no SA_RESTART: read(2) fails
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  std::array<int, 2> in{};
  std::array<int, 2> out{};
  ASSERT_EQ(pipe(in.data()), 0);
  ASSERT_EQ(pipe(out.data()), 0);
  const pthread_t reader = pthread_self();
  std::thread typist([&] {
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      pthread_kill(reader, SIGUSR1);
    }
    constexpr std::string_view typed = "1 30 0 128 700\nq\n";
    EXPECT_EQ(write(in[1], typed.data(), typed.size()),
              static_cast<ssize_t>(typed.size()));
    close(in[1]);
  });
  // The screen is smaller than a pipe holds, so the run never waits on it.
  std::array<int, 2> errors{};
  ASSERT_EQ(pipe(errors.data()), 0);
  const int status = run_on_descriptors(in[0], out[1], errors[1]);
  typist.join();
  close(in[0]);
  close(out[1]);
  close(errors[1]);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(rest_of(out[0]), screen_with(bitrate_line("933")));
  EXPECT_EQ(rest_of(errors[0]), "");
  close(out[0]);
  close(errors[0]);
  ASSERT_EQ(sigaction(SIGUSR1, &previous, nullptr), 0);
}
#endif

}  // namespace
}  // namespace trenvik
