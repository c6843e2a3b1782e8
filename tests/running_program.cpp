#include "tests/running_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <system_error>

namespace trenvik::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

[[noreturn]] void fail_with_errno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::array<int, 2> make_pipe() {
  std::array<int, 2> fds{};
  if (pipe2(fds.data(), O_CLOEXEC) != 0) {
    fail_with_errno("pipe2");
  }
  return fds;
}

void close_fd(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

const char* env_or_null(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

std::vector<std::string> words(const char* text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    result.push_back(word);
  }
  return result;
}

// Everything the environment says about the program under test, read once.
struct settings {
  std::vector<std::string> command;
  milliseconds step_timeout{5000};
  bool windows = false;
};

settings read_settings() {
  // A write to a program that already ended must fail the test, not kill
  // the test runner. Children get the default action back at their start.
  if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
    fail_with_errno("signal");
  }

  settings s;
  const char* launcher = env_or_null("TRENVIK_LAUNCHER");
  s.command = words(launcher != nullptr ? launcher : TRENVIK_BUILT_LAUNCHER);
  const char* program = env_or_null("TRENVIK_PROGRAM");
  s.command.emplace_back(program != nullptr ? program : TRENVIK_BUILT_PROGRAM);
  if (const char* value = env_or_null("TRENVIK_STEP_TIMEOUT_MS")) {
    s.step_timeout = milliseconds(std::strtol(value, nullptr, 10));
  }
  s.windows = env_or_null("TRENVIK_WINDOWS") != nullptr;
  return s;
}

const settings& current_settings() {
  static const settings s = read_settings();
  return s;
}

int open_or_fail(const char* path, int flags) {
  const int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0) {
    fail_with_errno(path);
  }
  return fd;
}

}  // namespace

const std::vector<std::string>& program_command() {
  return current_settings().command;
}

milliseconds step_timeout() { return current_settings().step_timeout; }

bool program_is_windows() { return current_settings().windows; }

running_program::running_program(const std::vector<std::string>& extra_args,
                                 stdio_setup setup) {
  std::vector<std::string> args = program_command();
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv(args.size() + 1, nullptr);  // ends in nullptr
  std::transform(args.begin(), args.end(), argv.begin(),
                 [](std::string& a) { return a.data(); });

  // Descriptors the child gets (or -1 for none), and the parent's ends.
  int child_in = -1;
  int child_out = -1;
  switch (setup.input) {
    case input_kind::pipe: {
      const std::array<int, 2> in = make_pipe();
      child_in = in[0];
      to_child_ = in[1];
      break;
    }
    case input_kind::directory:
      child_in = open_or_fail("/", O_RDONLY | O_DIRECTORY);
      break;
    case input_kind::closed:
      break;
    case input_kind::shared:
      // A copy, so the caller's descriptor stays open on the same file
      // offset once the child's is closed here.
      child_in = fcntl(setup.input_descriptor, F_DUPFD_CLOEXEC, 0);
      if (child_in < 0) {
        fail_with_errno("fcntl");
      }
      break;
  }
  switch (setup.output) {
    case output_kind::pipe: {
      const std::array<int, 2> out = make_pipe();
      child_out = out[1];
      from_child_ = out[0];
      break;
    }
    case output_kind::full_device:
      child_out = open_or_fail("/dev/full", O_WRONLY);
      break;
    case output_kind::reader_gone: {
      const std::array<int, 2> out = make_pipe();
      close(out[0]);  // before the child starts, so no write can succeed
      child_out = out[1];
      break;
    }
    case output_kind::closed:
      break;
  }
  const std::array<int, 2> err = make_pipe();
  errors_from_child_ = err[0];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (child_in >= 0) {
    posix_spawn_file_actions_adddup2(&actions, child_in, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  }
  if (child_out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, child_out, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  const int rc =
      posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);

  close_fd(child_in);
  close_fd(child_out);
  close(err[1]);
  if (rc != 0) {
    pid_ = -1;
    errno = rc;
    fail_with_errno("posix_spawn");
  }
}

running_program::~running_program() {
  close_fd(to_child_);
  if (pid_ > 0 && !exit_status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  close_fd(from_child_);
  close_fd(errors_from_child_);
}

void running_program::send(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(to_child_, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail_with_errno("write to program");
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void running_program::close_input() { close_fd(to_child_); }

bool running_program::pump(milliseconds span) {
  std::array<pollfd, 2> fds = {pollfd{from_child_, POLLIN, 0},
                               pollfd{errors_from_child_, POLLIN, 0}};
  const int ready =
      poll(fds.data(), fds.size(), static_cast<int>(span.count()));
  if (ready <= 0) {
    return false;
  }

  bool got_any = false;
  std::array<char, 4096> chunk{};
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) {
      continue;
    }
    const ssize_t n = read(fds[i].fd, chunk.data(), chunk.size());
    if (n > 0) {
      got_any = true;
      std::string& sink = (i == 0) ? raw_output_ : raw_errors_;
      sink.append(chunk.data(), static_cast<std::size_t>(n));
    } else if (n == 0) {
      // End of file on this pipe: stop polling it.
      close_fd(i == 0 ? from_child_ : errors_from_child_);
    }
  }
  output_ = normalised(raw_output_);
  errors_ = normalised(raw_errors_);
  return got_any;
}

std::string running_program::normalised(std::string_view raw) const {
  if (!program_is_windows()) {
    return std::string(raw);
  }
  std::string folded;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
      continue;
    }
    folded += raw[i];
  }
  return folded;
}

bool running_program::reap() {
  if (exit_status_) {
    return true;
  }
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exit_status_ =
        WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  return false;
}

bool running_program::wait_for_output(std::string_view expected) {
  const auto deadline = steady_clock::now() + step_timeout();
  while (true) {
    if (output_ == expected) {
      return true;
    }
    if (output_.size() > expected.size() ||
        std::string_view(output_) != expected.substr(0, output_.size())) {
      return false;
    }
    if (steady_clock::now() >= deadline) {
      return false;
    }
    if (from_child_ < 0) {
      return false;  // the program closed its output
    }
    static_cast<void>(pump(milliseconds(20)));
  }
}

bool running_program::stays_waiting(milliseconds span) {
  const auto deadline = steady_clock::now() + span;
  while (steady_clock::now() < deadline) {
    if (pump(milliseconds(10))) {
      return false;
    }
    if (reap()) {
      return false;
    }
  }
  return true;
}

std::optional<int> running_program::wait_for_exit() {
  const auto deadline = steady_clock::now() + step_timeout();
  while (steady_clock::now() < deadline) {
    static_cast<void>(pump(milliseconds(10)));
    if (reap()) {
      // What the program wrote before it ended is already in the pipes. A
      // helper process that inherited them (wine's server) may keep them
      // open, so draining is bounded instead of waiting for end of file.
      for (int i = 0; i < 20 && (from_child_ >= 0 || errors_from_child_ >= 0);
           ++i) {
        static_cast<void>(pump(milliseconds(5)));
      }
      return exit_status_;
    }
  }
  return std::nullopt;
}

}  // namespace trenvik::testing
