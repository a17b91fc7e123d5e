#pragma once

// A program running in a pseudo-terminal, watched through a terminal emulator.
//
// TerminalSession starts a child in a new pty of a given size, with the pty as
// its controlling terminal and (unless redirected) its standard input, output
// and error. Everything the child writes is fed to a libvterm terminal of the
// same size, so that tests read what a person would see: the text of a row,
// the glyph and colours of a cell, the cursor's place, visibility and shape,
// the number of bells. The raw bytes are kept too, for byte counts. Replies
// the emulator makes to queries (cursor position report, device attributes)
// go back to the child, as a real terminal's would.
//
// Nothing here blocks without a deadline. Output is read only inside send(),
// pump(), the wait_* calls and resize(); the accessors show the screen as of
// the last read. The destructor kills and reaps a child that is still running.
// Rows and columns are 1-based, as on the PC screen.
//
// Keys sent before the child has put the terminal in raw mode are handled by
// the kernel's line discipline (echoed, held until Enter), exactly as with a
// real terminal: wait for the program to show its first screen before typing.

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"

struct VTerm;
struct VTermScreen;

namespace testing_support {

// What to start and how. Only argv is required.
struct SessionOptions {
  std::vector<std::string> argv;
  EnvChanges env;   // over the default: TERM=xterm-256color, no COLORTERM (see child_environment)
  std::string cwd;  // empty: the test's working directory
  int rows = 25;
  int cols = 80;
  // Redirections. A path is opened by the harness (stdout: created or
  // truncated, mode 0644); a descriptor is duplicated into the child and stays
  // the caller's. Set at most one of each pair; unset means the pty.
  std::string stdin_path;
  std::string stdout_path;
  int stdin_fd = -1;
  int stdout_fd = -1;
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& rgb);

// A cell's foreground or background colour.
struct CellColor {
  Rgb rgb;             // as shown: palette entries resolved through the emulator's palette
  bool indexed = false;  // chosen by palette index (SGR 30-37, 40-47, 90-97, 100-107, 38;5;n)
  int index = -1;        // the palette index when indexed, else -1
  bool is_default = false;  // the terminal's default colour (SGR 0, 39, 49)
};

// One character cell as the emulator holds it.
struct TermCell {
  std::string glyph;  // UTF-8; " " for an erased cell
  int width = 1;      // 2 for a double-width character, 0 for its right half
  CellColor fg, bg;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
};

enum class CursorShape { kBlock, kUnderline, kBar };
std::ostream& operator<<(std::ostream& out, CursorShape shape);

struct CursorState {
  int row = 1;  // 1-based
  int col = 1;
  bool visible = true;
  CursorShape shape = CursorShape::kBlock;
  bool blink = true;
};

class TerminalSession {
 public:
  // Starts the child. Throws std::runtime_error if the pty cannot be made,
  // a redirection cannot be opened, or the program cannot be executed.
  explicit TerminalSession(const SessionOptions& options);
  // Kills (SIGKILL to its process group) and reaps a child still running.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Types `bytes` into the terminal, reading output meanwhile so that neither
  // side can stall. Dropped once the terminal has hung up (child gone).
  // Throws std::runtime_error if the child does not take them within 5 s.
  void send(std::string_view bytes);

  // Reads and interprets output for `ms` milliseconds, or less if the
  // terminal hangs up.
  void pump(int ms);

  // Reads output until `done(*this)` holds or `timeout_ms` passes, checking
  // after every read. Returns whether it holds; false at once when it does not
  // and the terminal has hung up, since the screen can no longer change.
  bool wait_for(const std::function<bool(const TerminalSession&)>& done, int timeout_ms);
  // wait_for(row_text(row) contains `text`).
  bool wait_for_text(int row, std::string_view text, int timeout_ms);
  // wait_for(some row contains `text`).
  bool wait_for_screen_text(std::string_view text, int timeout_ms);

  // The row's characters as UTF-8, one per column, erased cells as spaces.
  // With trim_right, trailing spaces are dropped. REQUIRES: 1 <= row <= rows().
  std::string row_text(int row, bool trim_right = false) const;
  // All rows, trimmed, joined with '\n': for failure messages.
  std::string screen_text() const;
  // REQUIRES: 1 <= row <= rows(), 1 <= col <= cols().
  TermCell cell(int row, int col) const;
  CursorState cursor() const;
  int bells() const { return bells_; }
  // Whether the child switched to the alternate screen (CSI ?1049h) and is on it.
  bool alternate_screen() const { return alternate_screen_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Resizes the pty (the kernel sends SIGWINCH to the child's foreground
  // process group) and the emulator, after reading what is pending.
  void resize(int rows, int cols);

  // Sends `sig` to the child.
  void kill(int sig);

  // Stops the child (SIGSTOP), waits until it has stopped and reads all it
  // wrote before, so that the screen shows the state it stopped in. Throws
  // std::runtime_error if it has not stopped within 5 s.
  void stop();
  // Lets a stopped child go on (SIGCONT).
  void resume();
  // Waits until the child sleeps in poll() without a timeout, that is until
  // it waits for a key or a signal and for nothing else, reading its output
  // meanwhile. False at the deadline or when the child has ended.
  bool wait_for_input_wait(int timeout_ms);
  // Waits up to `timeout_ms` for the child to end, reading its output all the
  // while and draining it afterwards. kRunning on timeout (the child is left
  // running). Once ended, returns the same status on every call.
  ExitStatus wait_exit(int timeout_ms);
  pid_t pid() const { return pid_; }

  // The pty's current termios, as seen from the master (on Linux this is the
  // slave's: the terminal settings the child sees). Valid after the child ends.
  struct termios termios() const;
  // The termios the pty had before the child started.
  const struct termios& initial_termios() const { return initial_termios_; }

  // Every byte the child wrote to the terminal so far.
  const std::string& output_bytes() const { return output_; }

  // Emulator callbacks; public only so the C callback table can reach them.
  void on_property(int prop, int value);
  void on_bell() { ++bells_; }
  void on_reply(const char* bytes, std::size_t len) { replies_.append(bytes, len); }

 private:
  // One round of I/O: waits up to `timeout_ms` for output (or for room to
  // write pending input), handles what came. Returns whether output was read.
  bool exchange(int timeout_ms);
  void feed(const char* bytes, std::size_t len);
  void drain_after_exit();

  int rows_, cols_;
  int master_ = -1;
  pid_t pid_ = -1;
  ExitStatus status_;
  bool hung_up_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
  std::string to_child_;  // typed bytes and emulator replies not yet written
  std::string replies_;   // filled by the emulator during feed()
  struct termios initial_termios_ {};
  CursorShape shape_ = CursorShape::kBlock;
  bool cursor_visible_ = true;
  bool cursor_blink_ = true;
  bool alternate_screen_ = false;
  int bells_ = 0;
};

// Empty when the two termios agree on flags, control characters and speeds;
// otherwise one line per differing field, e.g. "c_lflag 0x8a3b -> 0x8a30".
std::string termios_difference(const struct termios& before, const struct termios& after);

}  // namespace testing_support
