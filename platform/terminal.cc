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
#include <atomic>
#include <chrono>

#include "base/errors.h"
#include "platform/descriptor_io.h"

// Sequences sent to the terminal outside the renderer:
//   CSI ? 1036 s   xterm and mlterm, at start and on continuing after a stop,
//   CSI ? 1036 h   keys from the terminal: save the metaSendsEscape setting,
//                  then set it (Alt+key arrives as ESC and the key)
//   DCS CSI ? 1036 s CSI ? 1036 h ST
//                  the same, inside GNU screen with xterm outside it (DCS is
//                  ESC P, ST is ESC \): screen passes it on to xterm
// and at every ending (and when stopped):
//   CSI 0 m        attributes reset
//   CSI 0 SP q     the user's default cursor shape (CSI 2 SP q for xterm,
//                  whose 0 is a blinking block rather than its default;
//                  CSI ? 0 c, the default size, on the Linux console)
//   CSI ? 25 h     cursor shown
//   CSI ? 1036 r   xterm and mlterm, keys from the terminal: metaSendsEscape
//                  as saved (mlterm saves its mode, not what its mod_meta_mode
//                  option set: after this its Alt sends the top-bit form)
//   DCS CSI ? 1036 r ST   the same through GNU screen to the xterm outside
//   DCS tmux; ESC CSI ? 1036 s ESC CSI ? 1036 h ST, DCS tmux; ESC CSI ? 1036 r ST
//                  the same through tmux (with ESC doubled), which passes it
//                  on only with its allow-passthrough option on

namespace platform {

namespace {

// Every signal whose default action ends the process, but SIGKILL and SIGSTOP,
// which cannot be caught: each gives the terminal back, then ends the process
// by that same signal, so that the shell sees the true status. The real-time
// signals (SIGRTMIN to SIGRTMAX) end it too and are added at run time.
// `synchronous`: raised by the faulting instruction itself; caught even when
// found ignored, and reset to the default by the kernel on delivery.
struct EndingSignal {
  int number;
  bool synchronous;
};
constexpr EndingSignal kEndingSignals[] = {
    {SIGHUP, false},  {SIGINT, false},    {SIGQUIT, false}, {SIGILL, true},
    {SIGTRAP, false}, {SIGABRT, true},    {SIGBUS, true},   {SIGFPE, true},
    {SIGUSR1, false}, {SIGSEGV, true},    {SIGUSR2, false}, {SIGPIPE, false},
    {SIGALRM, false}, {SIGTERM, false},   {SIGSTKFLT, false}, {SIGXCPU, false},
    {SIGXFSZ, false}, {SIGVTALRM, false}, {SIGPROF, false}, {SIGIO, false},
    {SIGPWR, false},  {SIGSYS, false},
};

// What the signal handlers need lives here, written by the main flow and read
// by handlers with async-signal-safe calls only.
//
// Raw mode is two facts: `raw_mode`, the program wants the terminal raw (from
// start() to restore()), and `raw_applied`, the terminal holds the raw
// settings because a tcsetattr() that set them succeeded. Only the second
// decides whether the saved settings must be put back from the background;
// a call that was interrupted or stopped never counts as done.
struct SignalState {
  int tty_fd = -1;     // where termios was saved, -1 when raw mode is not used
  int output_fd = -1;  // where the reset sequence goes
  struct termios saved {};
  struct termios raw {};
  volatile sig_atomic_t raw_mode = 0;
  volatile sig_atomic_t raw_applied = 0;
  volatile sig_atomic_t drawing_active = 0;
  volatile sig_atomic_t redraw = 0;
  std::atomic<int> breaks{0};
  // The terminal was given back while stopped: send the start-up sequence again.
  volatile sig_atomic_t start_again = 0;
  // The main flow waits (stopped, in the background) to be in the
  // foreground; raw mode is then taken by the main flow, not on SIGCONT.
  volatile sig_atomic_t waiting_for_foreground = 0;
  int wake_pipe[2] = {-1, -1};
  char reset[kResetSequenceMax] = {};
  size_t reset_length = 0;
};
static_assert(std::atomic<int>::is_always_lock_free, "the break count is taken in a handler");

SignalState g_signals;

bool in_foreground() {
  const pid_t group = tcgetpgrp(g_signals.tty_fd);
  return group >= 0 && group == getpgrp();
}

// tcsetattr() until it is done or fails for good. With `background_allowed`
// SIGTTOU is blocked, so that the call is made even from a background process
// group instead of stopping it; without, a background process stops until it
// is brought to the foreground, as job control means it to.
bool set_termios(const struct termios& settings, int when, bool background_allowed) {
  sigset_t block, old;
  sigemptyset(&block);
  if (background_allowed) sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  int result;
  do {
    result = tcsetattr(g_signals.tty_fd, when, &settings);
  } while (result != 0 && errno == EINTR);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return result == 0;
}

// Puts raw mode back after a stop, if the program is in the foreground; in
// the background the terminal is the shell's until the next continue.
void take_raw_if_foreground() {
  if (!g_signals.raw_mode) return;
  if (in_foreground()) {
    g_signals.raw_applied = set_termios(g_signals.raw, TCSANOW, true);
  } else {
    g_signals.raw_applied = 0;
  }
}

// Gives the terminal back: the reset sequence, then the saved settings. The
// settings are written from the background only when raw mode was really
// applied; in the foreground always, since a tcsetattr() that was under way
// may have taken effect. `ending`: for good, not for a stop.
void give_back_terminal(bool ending) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  if (g_signals.drawing_active && g_signals.output_fd >= 0) {
    write_fully(g_signals.output_fd, g_signals.reset, g_signals.reset_length);
    g_signals.drawing_active = 0;
  }
  if (g_signals.raw_mode && (g_signals.raw_applied || in_foreground()))
    set_termios(g_signals.saved, TCSAFLUSH, true);
  g_signals.raw_applied = 0;
  if (ending) g_signals.raw_mode = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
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

void on_ending_signal(int sig) {
  const int saved_errno = errno;
  give_back_terminal(true);
  raise_with_default_action(sig);
  errno = saved_errno;
}

void on_interrupt(int) {
  const int saved_errno = errno;
  g_signals.breaks.fetch_add(1);
  wake();
  errno = saved_errno;
}

void on_redraw(int) {
  const int saved_errno = errno;
  g_signals.redraw = 1;
  wake();
  errno = saved_errno;
}

// Continued (fg, bg, or SIGCONT after any stop): whoever had the terminal
// meanwhile may have changed it.
void on_continue(int) {
  const int saved_errno = errno;
  if (g_signals.waiting_for_foreground) {
    wake();
    errno = saved_errno;
    return;
  }
  take_raw_if_foreground();
  if (!g_signals.raw_mode || g_signals.raw_applied) g_signals.redraw = 1;
  wake();
  errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags);

// Stopped from outside with SIGTSTP: give the terminal back while stopped,
// take it again when continued in the foreground. An ending signal that comes
// meanwhile waits, blocked, until this handler returns: a stopped process
// takes no signal before it is continued anyway.
void on_stop(int sig) {
  const int saved_errno = errno;
  const bool was_drawing = g_signals.drawing_active;
  give_back_terminal(false);
  raise_with_default_action(sig);
  // Continued.
  install(sig, on_stop, SA_RESTART);
  g_signals.drawing_active = was_drawing;
  if (was_drawing) g_signals.start_again = 1;
  take_raw_if_foreground();
  if (!g_signals.raw_mode || g_signals.raw_applied) g_signals.redraw = 1;
  wake();
  errno = saved_errno;
}

// Every handler runs with all other signals blocked, so that none runs inside
// another.
void install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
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
  for (const EndingSignal& s : kEndingSignals) {
    // Ctrl+C arrives as a byte in raw mode; a SIGINT from outside is a break.
    if (s.number == SIGINT && keys_from_terminal) continue;
    if (s.synchronous)
      install(s.number, on_ending_signal, SA_RESETHAND);
    else
      install_unless_ignored(s.number, on_ending_signal, 0);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_unless_ignored(sig, on_ending_signal, 0);
  if (keys_from_terminal) install_unless_ignored(SIGINT, on_interrupt, SA_RESTART);
  install(SIGWINCH, on_redraw, SA_RESTART);
  install(SIGCONT, on_continue, SA_RESTART);
  install_unless_ignored(SIGTSTP, on_stop, SA_RESTART);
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
  const TerminalKind tmux = env.xterm_version ? TerminalKind::kTmuxInXterm : TerminalKind::kTmux;
  if (term.starts_with("tmux")) return tmux;
  // tmux calls itself screen too; where both variables are set, which one
  // is inside is not known, and screen's kind is the safe one.
  if (term.starts_with("screen")) {
    if (env.screen) return env.xterm_version ? TerminalKind::kScreenInXterm : TerminalKind::kScreen;
    return env.tmux ? tmux : TerminalKind::kScreen;
  }
  if (env.tmux || env.screen) return TerminalKind::kOther;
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
  return terminal_kind({term ? term : "", set("XTERM_VERSION"), set("MLTERM"), getenv("TMUX") != nullptr,
                        getenv("STY") != nullptr});
}

namespace {

// xterm and mlterm send Alt+key as the key's code with the top bit set until
// they are asked for ESC and the key; only while the keys come from them.
bool asks_for_alt_escape(TerminalKind kind, bool keys_from_terminal) {
  return keys_from_terminal && (kind == TerminalKind::kXterm || kind == TerminalKind::kMlterm);
}

// A sequence for the xterm outside a multiplexer, wrapped so that the
// multiplexer passes it on: GNU screen's DCS ... ST, and tmux's DCS tmux; ...
// ST with each ESC inside doubled (tmux passes it on only with its
// allow-passthrough option on).
constexpr std::string_view kPassthroughEnd = "\x1b\\";
constexpr std::string_view kScreenPassthrough = "\x1bP";
constexpr std::string_view kTmuxPassthrough = "\x1bPtmux;";

std::string to_outer_xterm(TerminalKind kind, std::string_view sequence) {
  if (kind == TerminalKind::kScreenInXterm)
    return std::string(kScreenPassthrough) + std::string(sequence) + std::string(kPassthroughEnd);
  std::string wrapped(kTmuxPassthrough);
  for (char c : sequence) {
    if (c == '\x1b') wrapped += c;
    wrapped += c;
  }
  return wrapped + std::string(kPassthroughEnd);
}

// Inside GNU screen or tmux with xterm outside, xterm is asked through the
// multiplexer.
bool asks_outer_xterm(TerminalKind kind, bool keys_from_terminal) {
  return keys_from_terminal &&
         (kind == TerminalKind::kScreenInXterm || kind == TerminalKind::kTmuxInXterm);
}

constexpr std::string_view kXtermAltRequest = "\x1b[?1036s\x1b[?1036h";

}  // namespace

std::string terminal_start_sequence(TerminalKind kind, bool keys_from_terminal) {
  if (asks_for_alt_escape(kind, keys_from_terminal)) return std::string(kXtermAltRequest);
  if (asks_outer_xterm(kind, keys_from_terminal)) return to_outer_xterm(kind, kXtermAltRequest);
  return "";
}

namespace {

// The pieces of the reset sequence; the longest whole must fit the room the
// signal handlers have for it.
constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kXtermCursor = "\x1b[2 q";
constexpr std::string_view kConsoleCursor = "\x1b[?0c";
constexpr std::string_view kDefaultCursor = "\x1b[0 q";
constexpr std::string_view kCursorShown = "\x1b[?25h";
constexpr std::string_view kXtermAltRestore = "\x1b[?1036r";
static_assert(kResetAttributes.size() +
                      std::max({kXtermCursor.size(), kConsoleCursor.size(), kDefaultCursor.size()}) +
                      kCursorShown.size() + kTmuxPassthrough.size() + 2 * kXtermAltRestore.size() +
                      kPassthroughEnd.size() <=
                  kResetSequenceMax,
              "the longest reset sequence must fit the signal handlers' copy");

}  // namespace

std::string terminal_reset_sequence(TerminalKind kind, bool keys_from_terminal) {
  std::string reset(kResetAttributes);
  switch (kind) {
    case TerminalKind::kXterm: reset += kXtermCursor; break;
    case TerminalKind::kLinuxConsole: reset += kConsoleCursor; break;
    case TerminalKind::kSt:
    case TerminalKind::kMlterm:
    case TerminalKind::kTmux:
    case TerminalKind::kTmuxInXterm:
    case TerminalKind::kScreen:
    case TerminalKind::kScreenInXterm:
    case TerminalKind::kOther: reset += kDefaultCursor; break;
  }
  reset += kCursorShown;
  if (asks_for_alt_escape(kind, keys_from_terminal)) reset += kXtermAltRestore;
  if (asks_outer_xterm(kind, keys_from_terminal)) reset += to_outer_xterm(kind, kXtermAltRestore);
  return reset;
}

std::unique_ptr<Terminal> Terminal::open(bool input_is_terminal, bool output_is_terminal) {
  int output_fd = -1;
  bool close_output = false;
  if (output_is_terminal) {
    output_fd = STDOUT_FILENO;
  } else if (input_is_terminal) {
    output_fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    close_output = output_fd >= 0;
    if (output_fd < 0) output_fd = STDIN_FILENO;
  } else {
    return nullptr;
  }
  install_handlers(input_is_terminal);
  return std::unique_ptr<Terminal>(new Terminal(input_is_terminal ? STDIN_FILENO : -1, output_fd,
                                                close_output, terminal_kind_from_environment()));
}

Terminal::Terminal(int input_fd, int output_fd, bool close_output, TerminalKind kind)
    : input_fd_(input_fd), output_fd_(output_fd), close_output_(close_output), kind_(kind) {
  const std::string reset = terminal_reset_sequence(kind_, input_fd_ >= 0);
  g_signals.reset_length = std::min(reset.size(), sizeof g_signals.reset);  // fits: see above
  memcpy(g_signals.reset, reset.data(), g_signals.reset_length);
  g_signals.output_fd = output_fd_;
}

Terminal::~Terminal() {
  restore();
  if (close_output_) ::close(output_fd_);
}

void Terminal::write(std::string_view bytes) {
  if (failed_) return;
  take_raw();
  const int error = write_fully(output_fd_, bytes.data(), bytes.size());
  if (error == 0) return;
  failed_ = true;
  // A terminal that has hung up answers EIO; the hang-up ends the program.
  if (error == EIO) hang_up();
  base::output_failed(error);
}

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
  bool ready_unused = false;
  return read_keys_or_ready(bytes, timeout_ms, -1, ready_unused);
}

bool Terminal::read_keys_or_ready(std::string& bytes, int timeout_ms, int fd, bool& fd_ready) {
  take_raw();
  fd_ready = false;
  struct pollfd fds[3] = {{input_fd_, POLLIN, 0}, {wake_fd(), POLLIN, 0}, {fd, POLLIN, 0}};
  const int ready = ::poll(fds, 3, timeout_ms);
  if (ready < 0) return errno == EINTR;
  fd_ready = fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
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
    g_signals.raw = raw;
    g_signals.tty_fd = input_fd_;
    g_signals.raw_mode = 1;
    take_raw();
  }
  g_signals.drawing_active = 1;
  write(terminal_start_sequence(kind_, input_fd_ >= 0));
}

namespace {

// Started in the background, or continued there: a tcsetattr() of the
// settings in force changes nothing, but stops the process (SIGTTOU) until
// the shell brings it to the foreground. SIGCONT leaves raw mode to the
// caller meanwhile, or this call would put the settings in force back over it.
void wait_for_foreground() {
  struct termios now;
  if (tcgetattr(g_signals.tty_fd, &now) != 0) return;
  g_signals.waiting_for_foreground = 1;
  while (tcsetattr(g_signals.tty_fd, TCSANOW, &now) != 0 && errno == EINTR) {
  }
  g_signals.waiting_for_foreground = 0;
}

}  // namespace

void Terminal::take_raw() {
  while (g_signals.raw_mode && !g_signals.raw_applied) {
    if (!in_foreground()) {
      wait_for_foreground();
      // Whatever the shell showed meanwhile covers the screen.
      g_signals.redraw = 1;
      wake();
    }
    // Blocked SIGTTOU: should the shell take the terminal back in between,
    // the settings are still made and counted, and given back at the end.
    if (set_termios(g_signals.raw, TCSANOW, true)) {
      g_signals.raw_applied = 1;
    } else {
      g_signals.raw_mode = 0;  // not a terminal whose modes can be set
    }
  }
}

void Terminal::restore() { give_back_terminal(true); }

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
  // One exchange: a SIGINT that comes while the count is taken is never lost.
  const int breaks = g_signals.breaks.exchange(0);
  if (breaks) drain_wake_pipe();
  return breaks;
}

void Terminal::discard_input() {
  if (input_fd_ < 0) return;
  take_raw();
  tcflush(input_fd_, TCIFLUSH);
}

void Terminal::hang_up() {
  restore();
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  _exit(128 + SIGHUP);
}

}  // namespace platform
