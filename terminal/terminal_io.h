// The terminal as the renderer and the key source use it: bytes out, key
// bytes in with a timeout, its size and kind, the events that signals leave
// pending, and a clock that never goes back. Terminal is the real one, on
// descriptors and signals; FakeTerminal (fake_terminal_testutil.h) keeps it
// all in memory for tests, with a clock the test moves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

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
  kSt,            // st: editing keys of its own (CSI P is Delete, not F1)
  kMlterm,        // mlterm: Alt in the ESC form on request, as xterm; cursor
                  // shapes as kOther
  kTmux,          // inside tmux: as kOther; erases in the current background
  kTmuxInXterm,   // tmux with xterm outside it: as kTmux, and xterm's Alt
                  // request goes through tmux's passthrough
  kScreen,        // inside GNU screen: as kOther, but its erase leaves the
                  // default colour (bce is off by default)
  kScreenInXterm, // GNU screen with xterm outside it: as kScreen, and xterm's
                  // Alt request goes through screen's passthrough
};

class TerminalIo {
 public:
  virtual ~TerminalIo() = default;

  // Writes all of `bytes`; a failure ends the program (base::output_failed).
  virtual void write(std::string_view bytes) = 0;
  virtual TerminalSize size() const = 0;
  virtual TerminalKind kind() const = 0;

  // Waits at most `timeout_ms` (-1: without limit) until key bytes arrive or
  // a signal leaves an event pending, and appends the bytes that one read
  // gives to `bytes` (none on a timeout or an event). False when the terminal
  // is gone.
  virtual bool read_keys(std::string& bytes, int timeout_ms) = 0;
  // read_keys(), that also ends its wait when `fd` becomes readable or hangs
  // up (a file whose open or read would wait); `fd_ready` says whether it did.
  virtual bool read_keys_or_ready(std::string& bytes, int timeout_ms, int fd, bool& fd_ready) = 0;
  // Milliseconds on a clock that never goes back; only differences count.
  virtual int64_t now_ms() const = 0;

  // Pending events, each cleared by taking it: the terminal's contents were
  // lost (a full redraw is due), and Ctrl+Break from outside, counted.
  virtual bool take_redraw() = 0;
  virtual int take_breaks() = 0;
  // Drops keys typed but not yet read.
  virtual void discard_input() = 0;
  // The terminal is gone: gives it back and ends the program as a hang-up
  // does.
  [[noreturn]] virtual void hang_up() = 0;
};

}  // namespace terminal
