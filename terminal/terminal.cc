#include "terminal/terminal.h"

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

namespace terminal {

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

// The system as the terminal's state machine acts on it, from the main flow
// and from the signal handlers: async-signal-safe calls only.
class PosixTerminalSystem final : public TerminalSystem {
 public:
  int tty_fd = -1;     // the input terminal, -1 when the keys are not read from one
  int output_fd = -1;  // where the screen and the reset sequence go
  char reset[kResetSequenceMax] = {};
  size_t reset_length = 0;

  bool save_modes() override {
    struct termios found;
    if (tty_fd < 0 || tcgetattr(tty_fd, &found) != 0) return false;
    saved_ = found;
    cfmakeraw(&found);
    found.c_cc[VMIN] = 1;
    found.c_cc[VTIME] = 0;
    raw_ = found;
    // The handlers read the modes once the state machine says they are
    // there; the stores above come first.
    std::atomic_signal_fence(std::memory_order_release);
    return true;
  }

  bool in_foreground() override {
    const pid_t group = tcgetpgrp(tty_fd >= 0 ? tty_fd : output_fd);
    return group >= 0 && group == getpgrp();
  }

  bool set_modes(bool raw, bool stop_in_background) override {
    std::atomic_signal_fence(std::memory_order_acquire);
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(stop_in_background ? SIG_UNBLOCK : SIG_BLOCK, &ttou, &old);
    int result;
    do {
      result = tcsetattr(tty_fd, TCSANOW, raw ? &raw_ : &saved_);
    } while (result != 0 && errno == EINTR);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return result == 0;
  }

  void send_reset() override {
    if (output_fd >= 0) platform::write_fully(output_fd, reset, reset_length);
  }

  void wake() override {
    if (wake_pipe[1] >= 0) {
      const char byte = 1;
      [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &byte, 1);
    }
  }

  // Not the crash signals: held, a fault would end the process at once.
  void hold_signals() override {
    sigset_t all;
    sigfillset(&all);
    for (const int sig : {SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGTRAP, SIGSYS}) sigdelset(&all, sig);
    sigprocmask(SIG_BLOCK, &all, &held_);
  }
  void release_signals() override { sigprocmask(SIG_SETMASK, &held_, nullptr); }

  void stop_by(int sig) override;
  void handle_stop_signal(int sig) override;

  int write_output(std::string_view bytes) override {
    return platform::write_fully(output_fd, bytes.data(), bytes.size());
  }
  int wake_fd() override { return wake_pipe[0]; }
  void drain_wake() override {
    char drain[64];
    while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], drain, sizeof drain) > 0) {
    }
  }
  [[noreturn]] void end_by(int sig) override {
    raise_with_default_action(sig);
    _exit(128 + sig);
  }

  int wake_pipe[2] = {-1, -1};

 private:
  struct termios saved_ {};
  struct termios raw_ {};
  sigset_t held_ {};
};

// The one state the signal handlers reach: the system and the state machine
// of the process's terminal.
struct ProcessTerminal {
  PosixTerminalSystem system;
  TerminalStateMachine machine{system};
};
ProcessTerminal g_terminal;

void PosixTerminalSystem::stop_by(int sig) { raise_with_default_action(sig); }

void on_ending_signal(int sig) {
  const int saved_errno = errno;
  g_terminal.machine.on_ending();
  raise_with_default_action(sig);
  errno = saved_errno;
}

void on_interrupt(int) {
  const int saved_errno = errno;
  g_terminal.machine.on_interrupt();
  errno = saved_errno;
}

void on_resize(int) {
  const int saved_errno = errno;
  g_terminal.machine.on_resize();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  g_terminal.machine.on_continue();
  errno = saved_errno;
}

// An ending signal that comes while stopped waits, blocked, until this
// handler returns: a stopped process takes no signal before it is continued
// anyway.
void on_stop(int sig) {
  const int saved_errno = errno;
  g_terminal.machine.on_stop(sig);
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

void PosixTerminalSystem::handle_stop_signal(int sig) { install(sig, on_stop, SA_RESTART); }

// A signal that was ignored when we started (nohup, for example) stays ignored.
void install_unless_ignored(int sig, void (*handler)(int), int flags) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  install(sig, handler, flags);
}

void install_handlers(bool keys_from_terminal) {
  int* const wake_pipe = g_terminal.system.wake_pipe;
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    wake_pipe[0] = wake_pipe[1] = -1;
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
  install(SIGWINCH, on_resize, SA_RESTART);
  install(SIGCONT, on_continue, SA_RESTART);
  // SIGTTOU also comes from the kernel, when raw mode is taken in the
  // background: nothing is held then, and the process stops as it would by
  // default.
  for (const int sig : {SIGTSTP, SIGTTOU, SIGTTIN}) install_unless_ignored(sig, on_stop, SA_RESTART);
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
  const TerminalKind kind = terminal_kind_from_environment();
  PosixTerminalSystem& system = g_terminal.system;
  const std::string reset = terminal_reset_sequence(kind, input_is_terminal);
  system.reset_length = std::min(reset.size(), sizeof system.reset);  // fits: see above
  memcpy(system.reset, reset.data(), system.reset_length);
  system.output_fd = output_fd;
  system.tty_fd = input_is_terminal ? STDIN_FILENO : -1;
  install_handlers(input_is_terminal);
  const int input_fd = input_is_terminal ? STDIN_FILENO : -1;
  return std::make_unique<Terminal>(system, g_terminal.machine, input_fd, output_fd, close_output,
                                    input_is_terminal, kind);
}

Terminal::Terminal(TerminalSystem& system, TerminalStateMachine& machine, int input_fd,
                   int output_fd, bool close_output, bool keys_from_terminal, TerminalKind kind)
    : system_(system),
      machine_(machine),
      input_fd_(input_fd),
      output_fd_(output_fd),
      close_output_(close_output),
      keys_from_terminal_(keys_from_terminal),
      kind_(kind) {}

Terminal::~Terminal() {
  restore();
  if (close_output_) ::close(output_fd_);
}

void Terminal::write(std::string_view bytes) {
  if (failed_) return;
  machine_.take();
  const int error = system_.write_output(bytes);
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

int Terminal::wake_fd() const { return system_.wake_fd(); }

bool Terminal::read_keys(std::string& bytes, int timeout_ms) {
  bool ready_unused = false;
  return read_keys_or_ready(bytes, timeout_ms, -1, ready_unused);
}

bool Terminal::read_keys_or_ready(std::string& bytes, int timeout_ms, int fd, bool& fd_ready) {
  machine_.take();
  fd_ready = false;
  struct pollfd fds[3] = {{input_fd_, POLLIN, 0}, {wake_fd(), POLLIN, 0}, {fd, POLLIN, 0}};
  const int ready = ::poll(fds, 3, timeout_ms);
  if (ready < 0) return errno == EINTR;
  // Every wake empties the pipe; the events it stood for are in the flags,
  // taken by take_redraw() and take_breaks().
  if (fds[1].revents & POLLIN) system_.drain_wake();
  fd_ready = fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    // One byte: whatever the program does not take stays in the terminal.
    char byte;
    const ssize_t n = ::read(input_fd_, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return false;
    if (n > 0) bytes += byte;
  }
  return true;
}

int64_t Terminal::now_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Terminal::start() {
  machine_.start(keys_from_terminal_);
  write(terminal_start_sequence(kind_, keys_from_terminal_));
}

void Terminal::restore() { machine_.give_back(); }

void Terminal::rearm_wake() {
  // The pipe was emptied for one kind of event: a wait on it must not then
  // sleep over an event of the other kind that is still to be taken.
  if (machine_.events_pending()) system_.wake();
}

bool Terminal::take_redraw() {
  system_.drain_wake();
  bool start_again = false;
  const bool redraw = machine_.take_redraw(start_again);
  rearm_wake();
  if (!redraw) return false;
  if (start_again) write(terminal_start_sequence(kind_, keys_from_terminal_));
  return true;
}

int Terminal::take_breaks() {
  system_.drain_wake();
  // One exchange: a SIGINT that comes while the count is taken is never lost.
  const int breaks = machine_.take_breaks();
  rearm_wake();
  return breaks;
}

void Terminal::discard_input() {
  if (input_fd_ < 0) return;
  machine_.take();
  tcflush(input_fd_, TCIFLUSH);
}

void Terminal::hang_up() {
  restore();
  system_.end_by(SIGHUP);
  abort();  // end_by() does not return; the compiler does not see that through the call
}

}  // namespace terminal
