#include "platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

// Sequences sent to the terminal outside the renderer:
//   CSI ? 1036 s   xterm and mlterm, at start and on continuing after a stop,
//   CSI ? 1036 h   keys from the terminal: save the metaSendsEscape setting,
//                  then set it (Alt+key arrives as ESC and the key)
// and at every ending (and when stopped):
//   CSI 0 m        attributes reset
//   CSI 0 SP q     the user's default cursor shape (CSI 2 SP q for xterm,
//                  whose 0 is a blinking block rather than its default;
//                  CSI ? 0 c, the default size, on the Linux console)
//   CSI ? 25 h     cursor shown
//   CSI ? 1036 r   xterm and mlterm, keys from the terminal: metaSendsEscape
//                  as saved (mlterm saves its mode, not what its mod_meta_mode
//                  option set: after this its Alt sends the top-bit form)

namespace platform {

namespace {

// What the signal handlers need lives here, written once at start-up and read
// by handlers with async-signal-safe calls only.
struct SignalState {
  int tty_fd = -1;     // where termios was saved, -1 when raw mode is not used
  int output_fd = -1;  // where the reset sequence goes
  struct termios saved {};
  volatile sig_atomic_t raw_active = 0;
  volatile sig_atomic_t drawing_active = 0;
  volatile sig_atomic_t redraw = 0;
  volatile sig_atomic_t breaks = 0;
  // The terminal was given back while stopped: send the start-up sequence again.
  volatile sig_atomic_t start_again = 0;
  int wake_pipe[2] = {-1, -1};
  char reset[48] = {};
  size_t reset_length = 0;
};

SignalState g_signals;

void write_all(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void restore_from_anywhere() {
  if (g_signals.drawing_active && g_signals.output_fd >= 0) {
    write_all(g_signals.output_fd, g_signals.reset, g_signals.reset_length);
    g_signals.drawing_active = 0;
  }
  if (g_signals.raw_active) {
    tcsetattr(g_signals.tty_fd, TCSAFLUSH, &g_signals.saved);
    g_signals.raw_active = 0;
  }
}

void wake() {
  if (g_signals.wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signals.wake_pipe[1], &byte, 1);
  }
}

// Lets `sig` do what it does by default (end or stop the process), from
// inside its own handler.
void raise_with_default_action(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void on_fatal_signal(int sig) {
  const int saved_errno = errno;
  restore_from_anywhere();
  raise_with_default_action(sig);
  errno = saved_errno;
}

void on_interrupt(int) {
  const int saved_errno = errno;
  g_signals.breaks = g_signals.breaks + 1;
  wake();
  errno = saved_errno;
}

void on_redraw(int) {
  const int saved_errno = errno;
  g_signals.redraw = 1;
  wake();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  // Whoever stopped us may have changed the terminal: take raw mode again.
  if (g_signals.raw_active) {
    struct termios raw;
    if (tcgetattr(g_signals.tty_fd, &raw) == 0) {
      cfmakeraw(&raw);
      tcsetattr(g_signals.tty_fd, TCSANOW, &raw);
    }
  }
  g_signals.redraw = 1;
  wake();
  errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags);

// Stopped from outside with SIGTSTP: give the terminal back while stopped,
// take it again when continued.
void on_stop(int sig) {
  const int saved_errno = errno;
  const bool was_raw = g_signals.raw_active;
  const bool was_drawing = g_signals.drawing_active;
  restore_from_anywhere();
  raise_with_default_action(sig);
  // Continued.
  install(sig, on_stop, 0);
  if (was_raw && tcgetattr(g_signals.tty_fd, &g_signals.saved) == 0) {
    struct termios raw = g_signals.saved;
    cfmakeraw(&raw);
    if (tcsetattr(g_signals.tty_fd, TCSANOW, &raw) == 0) g_signals.raw_active = 1;
  }
  g_signals.drawing_active = was_drawing;
  if (was_drawing) g_signals.start_again = 1;
  g_signals.redraw = 1;
  wake();
  errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

// A signal that was ignored when we started (nohup, for example) stays ignored.
void install_unless_ignored(int sig, void (*handler)(int), int flags) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  install(sig, handler, flags);
}

void install_handlers(bool keys_from_terminal) {
  if (g_signals.wake_pipe[0] < 0 && pipe2(g_signals.wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    g_signals.wake_pipe[0] = g_signals.wake_pipe[1] = -1;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) install_unless_ignored(sig, on_fatal_signal, 0);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    install(sig, on_fatal_signal, SA_RESETHAND);
  if (keys_from_terminal)
    install_unless_ignored(SIGINT, on_interrupt, 0);
  else
    install_unless_ignored(SIGINT, on_fatal_signal, 0);
  install(SIGWINCH, on_redraw, 0);
  install(SIGCONT, on_continue, 0);
  install_unless_ignored(SIGTSTP, on_stop, 0);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

TerminalKind terminal_kind(const TerminalEnvironment& env) {
  const std::string_view term = env.term;
  // A TERM that names the terminal was set by it (a multiplexer sets its own),
  // and outlives ssh, which passes TERM alone on.
  if (term == "linux" || term.starts_with("linux-")) return TerminalKind::kLinuxConsole;
  // Not st52 and its kin, the Atari ST's terminals.
  if (term == "st" || term.starts_with("st-") || term.starts_with("stterm"))
    return TerminalKind::kSt;
  if (term.starts_with("mlterm")) return TerminalKind::kMlterm;
  if (env.multiplexer || term.starts_with("screen") || term.starts_with("tmux"))
    return TerminalKind::kOther;
  // Each of xterm and mlterm passes its variable on to the other when one is
  // started from the other: xterm's wins (both take the same Alt request).
  if (env.xterm_version) return TerminalKind::kXterm;
  if (env.mlterm_version) return TerminalKind::kMlterm;
  return TerminalKind::kOther;
}

TerminalKind terminal_kind_from_environment() {
  const auto set = [](const char* name) {
    const char* value = getenv(name);
    return value && *value;
  };
  const char* term = getenv("TERM");
  return terminal_kind({term ? term : "", set("XTERM_VERSION"), set("MLTERM"),
                        getenv("TMUX") || getenv("STY")});
}

std::string terminal_start_sequence(TerminalKind kind, bool keys_from_terminal) {
  // xterm and mlterm send Alt+key as the key's code with the top bit set
  // until they are asked for ESC and the key.
  const bool alt_request = kind == TerminalKind::kXterm || kind == TerminalKind::kMlterm;
  if (alt_request && keys_from_terminal) return "\x1b[?1036s\x1b[?1036h";
  return "";
}

std::string terminal_reset_sequence(TerminalKind kind, bool keys_from_terminal) {
  const bool alt_request = kind == TerminalKind::kXterm || kind == TerminalKind::kMlterm;
  std::string reset = "\x1b[0m";
  switch (kind) {
    case TerminalKind::kXterm: reset += "\x1b[2 q"; break;
    case TerminalKind::kLinuxConsole: reset += "\x1b[?0c"; break;
    case TerminalKind::kSt:
    case TerminalKind::kMlterm:
    case TerminalKind::kOther: reset += "\x1b[0 q"; break;
  }
  reset += "\x1b[?25h";
  if (alt_request && keys_from_terminal) reset += "\x1b[?1036r";
  return reset;
}

std::unique_ptr<Terminal> Terminal::open(bool input_is_terminal, bool output_is_terminal) {
  signal(SIGPIPE, SIG_IGN);
  int output_fd = -1;
  bool close_output = false;
  if (output_is_terminal) {
    output_fd = STDOUT_FILENO;
  } else if (input_is_terminal) {
    output_fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    close_output = output_fd >= 0;
    if (output_fd < 0) output_fd = STDIN_FILENO;
  } else {
    install_handlers(false);
    return nullptr;
  }
  install_handlers(input_is_terminal);
  return std::unique_ptr<Terminal>(new Terminal(input_is_terminal ? STDIN_FILENO : -1, output_fd,
                                                close_output, terminal_kind_from_environment()));
}

Terminal::Terminal(int input_fd, int output_fd, bool close_output, TerminalKind kind)
    : input_fd_(input_fd), output_fd_(output_fd), close_output_(close_output), kind_(kind) {
  const std::string reset = terminal_reset_sequence(kind_, input_fd_ >= 0);
  g_signals.reset_length = std::min(reset.size(), sizeof g_signals.reset);
  memcpy(g_signals.reset, reset.data(), g_signals.reset_length);
  g_signals.output_fd = output_fd_;
}

Terminal::~Terminal() {
  restore();
  if (close_output_) ::close(output_fd_);
}

void Terminal::write(std::string_view bytes) { write_all(output_fd_, bytes.data(), bytes.size()); }

TerminalSize Terminal::size() const {
  struct winsize ws {};
  if (ioctl(output_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    return {ws.ws_row, ws.ws_col};
  if (input_fd_ >= 0 && ioctl(input_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    return {ws.ws_row, ws.ws_col};
  return {25, 80};
}

int Terminal::wake_fd() const { return g_signals.wake_pipe[0]; }

bool Terminal::read_keys(std::string& bytes, int timeout_ms) {
  struct pollfd fds[2] = {{input_fd_, POLLIN, 0}, {wake_fd(), POLLIN, 0}};
  const int count = fds[1].fd >= 0 ? 2 : 1;
  const int ready = ::poll(fds, count, timeout_ms);
  if (ready < 0) return errno == EINTR;
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    char buffer[256];
    const ssize_t n = ::read(input_fd_, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return false;
    if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

int64_t Terminal::now_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Terminal::start() {
  if (input_fd_ >= 0 && tcgetattr(input_fd_, &g_signals.saved) == 0) {
    struct termios raw = g_signals.saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_signals.tty_fd = input_fd_;
    // A keyboard-generated signal between these two lines would still find
    // the saved state.
    g_signals.raw_active = 1;
    if (tcsetattr(input_fd_, TCSANOW, &raw) != 0) g_signals.raw_active = 0;
  }
  g_signals.drawing_active = 1;
  write(terminal_start_sequence(kind_, input_fd_ >= 0));
}

void Terminal::restore() {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  restore_from_anywhere();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

namespace {

// Empties the wake-up pipe once the event that filled it has been taken.
void drain_wake_pipe() {
  char drain[64];
  while (::read(g_signals.wake_pipe[0], drain, sizeof drain) > 0) {
  }
}

}  // namespace

bool Terminal::take_redraw() {
  if (!g_signals.redraw) return false;
  g_signals.redraw = 0;
  drain_wake_pipe();
  if (g_signals.start_again) {
    g_signals.start_again = 0;
    write(terminal_start_sequence(kind_, input_fd_ >= 0));
  }
  return true;
}

int Terminal::take_breaks() {
  const int breaks = g_signals.breaks;
  g_signals.breaks = 0;
  if (breaks) drain_wake_pipe();
  return breaks;
}

void Terminal::discard_input() {
  if (input_fd_ >= 0) tcflush(input_fd_, TCIFLUSH);
}

void Terminal::hang_up() {
  restore();
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  _exit(128 + SIGHUP);
}

}  // namespace platform
