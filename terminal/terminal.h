// Layer terminal/, above platform/: the only code that talks to the terminal
// (its modes, signals and job control, escape sequences).
//
// The terminal the program draws on and reads keys from: the real TerminalIo
// (terminal_io.h), on descriptors, termios and signals.
//
// The screen is standard output when that is a terminal, otherwise the
// terminal on standard input (so that line entry's echo is still seen while
// output goes to a file). Raw mode is set only while standard input is the
// terminal. The terminal is always given back as it was found: termios
// restored, attributes reset, cursor shown with its default shape, on every
// ending: every signal whose default action ends the process (the table in
// terminal.cc) first gives the terminal back, then ends the process by that
// same signal; only SIGKILL and SIGSTOP cannot be caught.
//
// Job control: what the program holds of the terminal as it is stopped,
// continued and ended is the state machine of terminal_state.h. Every
// tcsetattr() is retried on EINTR and flushes nothing, so that keys typed
// ahead of the program's end reach the next reader. Raw mode is taken with
// SIGTTOU free, so that a program started or continued in the background
// stops ("Stopped (tty output)") until it is brought to the foreground; it is
// given back with SIGTTOU blocked, so that a background process that is
// ended is not stopped again.
//
// Under xterm itself and mlterm, while the keys come from the terminal, Alt is
// asked to send the ESC-prefix form (their default sends Alt+a as an accented
// letter); the setting found is saved first and put back at every ending and
// while the program is stopped. Inside GNU screen or tmux with xterm outside
// it, the same requests go to xterm wrapped in the multiplexer's passthrough.
//
// Signals: SIGINT sent by another process stands for Ctrl+Break while the
// keys come from the terminal (it is counted, see take_breaks()); SIGWINCH
// and every return to the foreground ask for a full redraw; SIGTSTP, and
// SIGTTOU and SIGTTIN from elsewhere, give the terminal back while stopped.
// Handlers only post an event (a flag and a byte on a wake-up pipe, emptied
// on every wake), give the terminal back and stop, or give it back and end
// the process. No handler is installed when there is no terminal to give
// back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "terminal/terminal_io.h"
#include "terminal/terminal_state.h"

namespace terminal {

// Room for the reset sequence that a signal handler sends, which must be
// ready before any signal comes.
constexpr size_t kResetSequenceMax = 48;

// What the environment tells of the terminal.
struct TerminalEnvironment {
  std::string_view term;        // TERM
  bool xterm_version = false;   // XTERM_VERSION is set (xterm sets it)
  bool mlterm_version = false;  // MLTERM is set (mlterm sets it)
  bool tmux = false;            // TMUX is set: inside tmux, or inherited from it
  bool screen = false;          // STY is set: inside GNU screen, or inherited
  // Inside a multiplexer the variables above may be inherited from the
  // terminal outside it.
};
// The kind of the terminal that `env` describes.
TerminalKind terminal_kind(const TerminalEnvironment& env);
// terminal_kind() of this process's environment.
TerminalKind terminal_kind_from_environment();

class Terminal : public TerminalIo {
 public:
  // The terminal that shows the screen, or nullptr when neither standard
  // input nor standard output is one (then no signal handler is installed).
  // Installs the signal handlers.
  static std::unique_ptr<Terminal> open(bool input_is_terminal, bool output_is_terminal);
  // A terminal whose job-control state `machine` keeps, acting on `system`
  // (a fake in tests); the keys are read from `input_fd` (-1: not read here)
  // and raw mode is used when `keys_from_terminal`. `output_fd` is closed at
  // the end when `close_output`.
  Terminal(TerminalSystem& system, TerminalStateMachine& machine, int input_fd, int output_fd,
           bool close_output, bool keys_from_terminal, TerminalKind kind);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Writes all of `bytes` (retrying on EINTR). A terminal that has hung up
  // (EIO) ends the program as hang_up() does; any other failure raises
  // base::output_failed(), once: later writes are dropped.
  void write(std::string_view bytes) override;
  TerminalSize size() const override;
  TerminalKind kind() const override { return kind_; }
  // Polls the input terminal and the wake-up pipe, emptying the pipe when it
  // woke the poll; reads one byte once the input is ready, so that the keys
  // the program does not take stay for the next reader. EINTR counts as an
  // event.
  bool read_keys(std::string& bytes, int timeout_ms) override;
  bool read_keys_or_ready(std::string& bytes, int timeout_ms, int fd, bool& fd_ready) override;
  // The steady clock.
  int64_t now_ms() const override;
  // The descriptor keys are read from, or -1 when the keys are redirected.
  int input_fd() const { return input_fd_; }
  TerminalState state() const { return machine_.state(); }
  // A descriptor that becomes readable when a signal wants attention.
  int wake_fd() const;

  // Raw mode on the input terminal (no echo, no canonical mode, no signal
  // keys, no flow control, no CR/NL translation), plus the start-up sequence.
  void start();
  // Gives the terminal back as it was found. Idempotent.
  void restore();

  // Taking a redraw after the program was stopped and continued sends the
  // start-up sequence again.
  bool take_redraw() override;
  int take_breaks() override;
  void discard_input() override;
  // restore(), then SIGHUP with its default action, even where it was ignored.
  [[noreturn]] void hang_up() override;

 private:
  // After a taker emptied the wake-up pipe: a byte again while an event of
  // the other kind is still posted.
  void rearm_wake();

  TerminalSystem& system_;
  TerminalStateMachine& machine_;
  int input_fd_;
  int output_fd_;
  bool close_output_;
  bool keys_from_terminal_;
  TerminalKind kind_;
  bool failed_ = false;  // a write failed: the program is ending
};

// The bytes sent when the program starts drawing on a terminal of `kind`
// (empty for most); `keys_from_terminal` when the keys are read from it.
std::string terminal_start_sequence(TerminalKind kind, bool keys_from_terminal);
// The bytes that give the terminal back its attributes, cursor and modes.
std::string terminal_reset_sequence(TerminalKind kind, bool keys_from_terminal);

}  // namespace terminal
