#pragma once

// Starting and reaping the program under test. Both test harnesses (the
// pseudo-terminal session and the redirected run) start a child the same way:
// a new session with no inherited terminal, its own descriptors on 0, 1 and 2,
// default signal dispositions and an empty signal mask, an environment made
// from the test process's own with the variables that name a terminal emulator
// removed, and TERM=xterm-256color unless the caller says otherwise. A child
// that cannot be started is reported as an exception in the parent, never as
// a silent exit code 127.

#include <sys/resource.h>
#include <sys/types.h>

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// One change to the child's environment: set `name` to `value`, or remove it
// when `value` is empty (std::nullopt).
struct EnvChange {
  std::string name;
  std::optional<std::string> value;
};
using EnvChanges = std::vector<EnvChange>;

// How a child ended, or that it has not ended yet.
struct ExitStatus {
  enum class Kind { kRunning, kExited, kSignaled };
  Kind kind = Kind::kRunning;
  int code = -1;   // exit code, when kind == kExited
  int signal = 0;  // signal number, when kind == kSignaled

  static ExitStatus exited_with(int code) { return {Kind::kExited, code, 0}; }
  static ExitStatus killed_by(int signal) { return {Kind::kSignaled, -1, signal}; }
  // Decodes a waitpid() status word.
  static ExitStatus from_wait_status(int status);

  bool running() const { return kind == Kind::kRunning; }
  bool exited() const { return kind == Kind::kExited; }
  bool signaled() const { return kind == Kind::kSignaled; }
  // "exit 3", "signal 15 (Terminated)" or "still running".
  std::string describe() const;
  bool operator==(const ExitStatus&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// What to start and with which standard descriptors.
// REQUIRES: argv is not empty; the three descriptors are open in the parent.
struct ChildSetup {
  std::vector<std::string> argv;  // argv[0] without a '/' is looked up in PATH
  EnvChanges env;                 // applied after the default environment
  std::string cwd;                // empty: the test's working directory
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  int controlling_tty = -1;  // when >= 0, made the child's controlling terminal
};

// The environment a child gets: the test process's environment without the
// terminal-identifying variables (COLORTERM, XTERM_VERSION, MLTERM, TMUX, ...), with
// TERM=xterm-256color, then `changes` applied in order. "NAME=value" strings.
std::vector<std::string> child_environment(const EnvChanges& changes);

// Forks and execs the child described by `child` and returns its pid. The
// child leads a new session and process group (pgid == pid).
// Throws std::runtime_error when fork, chdir or exec fails.
pid_t start_child(const ChildSetup& child);

// Waits up to `timeout_ms` for `pid` to end (timeout 0: just checks), blocked
// in poll() on a descriptor of the process. Returns the status, or kind
// kRunning if it is still running. Once it has ended, `usage` (when given)
// holds the resources it used, ru_maxrss its peak resident size.
ExitStatus poll_child(pid_t pid, int timeout_ms, struct rusage* usage = nullptr);

// Sends SIGKILL to the child's process group and to the child, then reaps it.
// Never blocks for long: a SIGKILLed child always ends.
ExitStatus kill_and_reap(pid_t pid);

// Milliseconds on a monotonic clock, for deadlines.
long long monotonic_ms();

// Writes all of `bytes` to `fd`, retrying on EINTR. Throws std::runtime_error
// when a write fails.
void write_all(int fd, std::string_view bytes);

}  // namespace testing_support
