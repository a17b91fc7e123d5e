#include "platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// Sequences sent to the terminal outside the renderer:
//   CSI 0 m        attributes reset
//   CSI 0 SP q     the user's default cursor shape (CSI 2 SP q for xterm,
//                  whose 0 is a blinking block rather than its default)
//   CSI ? 25 h     cursor shown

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
  int wake_pipe[2] = {-1, -1};
  char reset[32] = {};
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

std::string terminal_reset_sequence() {
  std::string reset = "\x1b[0m";
  reset += getenv("XTERM_VERSION") ? "\x1b[2 q" : "\x1b[0 q";
  reset += "\x1b[?25h";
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
  return std::unique_ptr<Terminal>(
      new Terminal(input_is_terminal ? STDIN_FILENO : -1, output_fd, close_output));
}

Terminal::Terminal(int input_fd, int output_fd, bool close_output)
    : input_fd_(input_fd), output_fd_(output_fd), close_output_(close_output) {
  const std::string reset = terminal_reset_sequence();
  memcpy(g_signals.reset, reset.data(), reset.size());
  g_signals.reset_length = reset.size();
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

}  // namespace platform
