// Layer platform/, above base/: the only code that talks to Linux.
//
// The terminal the program draws on and reads keys from.
//
// The screen is standard output when that is a terminal, otherwise the
// terminal on standard input (so that line entry's echo is still seen while
// output goes to a file). Raw mode is set only while standard input is the
// terminal. The terminal is always given back as it was found: termios
// restored, attributes reset, cursor shown with its default shape, on every
// ending, including SIGTERM, SIGHUP, SIGQUIT and (best effort) a crash.
//
// Under xterm itself, while the keys come from the terminal, Alt is asked to
// send the ESC-prefix form (its default sends Alt+a as an accented letter);
// the setting found is saved first and put back at every ending and while the
// program is stopped.
//
// Signals: SIGINT sent by another process stands for Ctrl+Break while the
// keys come from the terminal (it is counted, see take_breaks()); SIGWINCH and
// SIGCONT ask for a full redraw; SIGPIPE is ignored. Handlers only set flags,
// write to a wake-up pipe, or restore the terminal and re-raise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct TerminalSize {
  int rows = 0;
  int cols = 0;
};

// The terminals that need sequences of their own.
enum class TerminalKind : uint8_t {
  kOther,         // cursor shapes by DECSCUSR; CSI 0 SP q gives back the user's
  kXterm,         // xterm itself: Alt in the ESC form on request; its default
                  // cursor is a steady block, not what CSI 0 SP q gives
  kLinuxConsole,  // cursor sizes by CSI ? N c (DECSCUSR is ignored there); the
                  // kbd numbering of the shifted function keys
};

// The kind for a TERM value, whether XTERM_VERSION is set (xterm sets it),
// and whether the program runs inside tmux or screen (TMUX or STY set), where
// XTERM_VERSION may be inherited but the terminal is the multiplexer.
TerminalKind terminal_kind(std::string_view term, bool xterm_version_set, bool in_multiplexer);
// terminal_kind() of this process's environment.
TerminalKind terminal_kind_from_environment();

class Terminal {
 public:
  // The terminal that shows the screen, or nullptr when neither standard
  // input nor standard output is one. Installs the signal handlers.
  static std::unique_ptr<Terminal> open(bool input_is_terminal, bool output_is_terminal);
  ~Terminal();

  // Writes all of `bytes` (retrying on EINTR); failures are ignored.
  void write(std::string_view bytes);
  TerminalSize size() const;
  TerminalKind kind() const { return kind_; }
  // The descriptor keys are read from, or -1 when the keys are redirected.
  int input_fd() const { return input_fd_; }
  // A descriptor that becomes readable when a signal wants attention.
  int wake_fd() const;

  // Raw mode on the input terminal (no echo, no canonical mode, no signal
  // keys, no flow control, no CR/NL translation), plus the start-up sequence.
  void start();
  // Gives the terminal back as it was found. Idempotent.
  void restore();

  // Pending events, each cleared by taking it. Taking a redraw after the
  // program was stopped and continued sends the start-up sequence again.
  bool take_redraw();
  int take_breaks();
  // Drops keys typed but not yet read.
  void discard_input();

 private:
  Terminal(int input_fd, int output_fd, bool close_output, TerminalKind kind);
  int input_fd_;
  int output_fd_;
  bool close_output_;
  TerminalKind kind_;
};

// The bytes sent when the program starts drawing on a terminal of `kind`
// (empty for most); `keys_from_terminal` when the keys are read from it.
std::string terminal_start_sequence(TerminalKind kind, bool keys_from_terminal);
// The bytes that give the terminal back its attributes, cursor and modes.
std::string terminal_reset_sequence(TerminalKind kind, bool keys_from_terminal);

}  // namespace platform
