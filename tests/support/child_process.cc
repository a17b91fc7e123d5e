#include "tests/support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <ostream>
#include <stdexcept>

extern char** environ;

namespace testing_support {
namespace {

// Variables by which programs recognise a particular emulator or multiplexer;
// left in place they would make a test depend on the terminal it was run from.
constexpr std::array kTerminalVariables = {
    "TERM",           "COLORTERM",      "XTERM_VERSION",        "VTE_VERSION",
    "KONSOLE_VERSION", "TERM_PROGRAM",  "TERM_PROGRAM_VERSION", "TMUX",
    "TMUX_PANE",      "STY",            "KITTY_WINDOW_ID",      "ALACRITTY_WINDOW_ID",
    "WT_SESSION",     "LINES",          "COLUMNS",              "MLTERM",
};

std::string variable_name(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

void set_variable(std::vector<std::string>& env, const EnvChange& change) {
  std::erase_if(env, [&](const std::string& e) { return variable_name(e) == change.name; });
  if (change.value) env.push_back(change.name + "=" + *change.value);
}

// Reports a failure in the child to the parent through the exec pipe and
// ends the child. Only async-signal-safe calls from here on.
[[noreturn]] void child_fail(int report_fd, int stage) {
  int message[2] = {stage, errno};
  ssize_t ignored = write(report_fd, message, sizeof message);
  (void)ignored;
  _exit(127);
}

// Moves a descriptor out of 0..2 so that installing one standard descriptor
// cannot overwrite the source of another.
int above_standard(int fd, int report_fd) {
  if (fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD, 3);
  if (moved < 0) child_fail(report_fd, 1);
  return moved;
}

constexpr const char* kStageNames[] = {"", "dup", "setsid", "TIOCSCTTY", "chdir", "exec"};

}  // namespace

ExitStatus ExitStatus::from_wait_status(int status) {
  if (WIFEXITED(status)) return exited_with(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return killed_by(WTERMSIG(status));
  return {};
}

std::string ExitStatus::describe() const {
  switch (kind) {
    case Kind::kExited:
      return "exit " + std::to_string(code);
    case Kind::kSignaled:
      return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    case Kind::kRunning:
      break;
  }
  return "still running";
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  return out << status.describe();
}

std::vector<std::string> child_environment(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const char* name : kTerminalVariables) set_variable(env, {name, std::nullopt});
  set_variable(env, {"TERM", "xterm-256color"});
  // The screen's glyphs follow the locale's character set: UTF-8 unless a
  // test asks for another.
  set_variable(env, {"LC_ALL", "C.UTF-8"});
  for (const EnvChange& change : changes) set_variable(env, change);
  return env;
}

pid_t start_child(const ChildSetup& child) {
  if (child.argv.empty()) throw std::invalid_argument("start_child: empty argv");

  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls are allowed.
  std::vector<std::string> env_strings = child_environment(child.env);
  std::vector<char*> argv;
  for (const std::string& a : child.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env_strings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe2: " + std::string(strerror(errno)));

  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close(report[0]);
    close(report[1]);
    throw std::runtime_error("fork: " + std::string(strerror(e)));
  }
  if (pid == 0) {
    close(report[0]);
    int rfd = report[1];
    if (setsid() < 0) child_fail(rfd, 2);
    int in = above_standard(child.stdin_fd, rfd);
    int out = above_standard(child.stdout_fd, rfd);
    int err = above_standard(child.stderr_fd, rfd);
    if (child.controlling_tty >= 0 && ioctl(child.controlling_tty, TIOCSCTTY, 0) != 0) child_fail(rfd, 3);
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) child_fail(rfd, 1);
    // Nothing of the test process leaks into the child but the report pipe,
    // which closes itself on exec.
    if (rfd > 3) close_range(3, rfd - 1, 0);
    close_range(rfd + 1, ~0U, 0);

    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    if (!child.cwd.empty() && chdir(child.cwd.c_str()) != 0) child_fail(rfd, 4);
    execvpe(argv[0], argv.data(), envp.data());
    child_fail(rfd, 5);
  }

  close(report[1]);
  int message[2];
  ssize_t got;
  do got = read(report[0], message, sizeof message);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof message)) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw std::runtime_error("cannot start " + child.argv[0] + ": " + kStageNames[message[0]] +
                             ": " + strerror(message[1]));
  }
  return pid;
}

ExitStatus poll_child(pid_t pid, int timeout_ms, struct rusage* usage) {
  const long long deadline = monotonic_ms() + timeout_ms;
  int process_fd = -1;  // opened at the first wait: a check alone needs none
  ExitStatus result;
  for (;;) {
    int status;
    struct rusage unused;
    const pid_t r = wait4(pid, &status, WNOHANG, usage ? usage : &unused);
    if (r == pid) {
      result = ExitStatus::from_wait_status(status);
      break;
    }
    if (r < 0 && errno != EINTR) {
      const int e = errno;
      if (process_fd >= 0) close(process_fd);
      throw std::runtime_error("wait4: " + std::string(strerror(e)));
    }
    const long long left = deadline - monotonic_ms();
    if (left <= 0) break;
    // By its system call: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
    if (process_fd < 0 && (process_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) < 0)
      throw std::runtime_error("pidfd_open: " + std::string(strerror(errno)));
    // Readable once the process has ended; a signal only goes round again.
    struct pollfd ended = {process_fd, POLLIN, 0};
    poll(&ended, 1, static_cast<int>(left));
  }
  if (process_fd >= 0) close(process_fd);
  return result;
}

ExitStatus kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {};
  }
  return ExitStatus::from_wait_status(status);
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write: " + std::string(strerror(errno)));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

long long monotonic_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1'000'000;
}

}  // namespace testing_support
