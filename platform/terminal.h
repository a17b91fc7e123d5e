// The terminal the program draws on and reads keys from.
//
// The screen is standard output when that is a terminal, otherwise the
// terminal on standard input (so that line entry's echo is still seen while
// output goes to a file). Raw mode is set only while standard input is the
// terminal. The terminal is always given back as it was found: termios
// restored, attributes reset, cursor shown with its default shape, on every
// ending, including SIGTERM, SIGHUP, SIGQUIT and (best effort) a crash.
//
// Signals: SIGINT sent by another process stands for Ctrl+Break while the
// keys come from the terminal (it is counted, see take_breaks()); SIGWINCH and
// SIGCONT ask for a full redraw; SIGPIPE is ignored. Handlers only set flags,
// write to a wake-up pipe, or restore the terminal and re-raise.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct TerminalSize {
  int rows = 0;
  int cols = 0;
};

class Terminal {
 public:
  // The terminal that shows the screen, or nullptr when neither standard
  // input nor standard output is one. Installs the signal handlers.
  static std::unique_ptr<Terminal> open(bool input_is_terminal, bool output_is_terminal);
  ~Terminal();

  // Writes all of `bytes` (retrying on EINTR); failures are ignored.
  void write(std::string_view bytes);
  TerminalSize size() const;
  // The descriptor keys are read from, or -1 when the keys are redirected.
  int input_fd() const { return input_fd_; }
  // A descriptor that becomes readable when a signal wants attention.
  int wake_fd() const;

  // Raw mode on the input terminal (no echo, no canonical mode, no signal
  // keys, no flow control, no CR/NL translation), plus the start-up sequences.
  void start();
  // Gives the terminal back as it was found. Idempotent.
  void restore();

  // Pending events, each cleared by taking it.
  bool take_redraw();
  int take_breaks();
  // Drops keys typed but not yet read.
  void discard_input();

 private:
  Terminal(int input_fd, int output_fd, bool close_output);
  int input_fd_;
  int output_fd_;
  bool close_output_;
};

// Builds the bytes that give the terminal back its attributes and cursor.
std::string terminal_reset_sequence();

}  // namespace platform
