// Key presses from the terminal: bytes read through a TerminalIo, decoded
// into PC key pairs, queued in arrival order like the PC's keyboard buffer.
// The decoder reads the keys as the terminal's kind sends them.
// A SIGINT from outside queues Ctrl+Break. While waiting, a resize or a
// continue after a stop asks for a redraw, and a character that code page 437
// lacks sounds the bell.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "platform/key_buffer.h"
#include "platform/key_press.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal_io.h"

namespace terminal {

class TerminalKeys : public platform::KeyBuffer {
 public:
  struct Hooks {
    std::function<void()> redraw;  // the terminal's contents are lost: draw all
    std::function<void()> beep;
  };
  TerminalKeys(TerminalIo& terminal, Hooks hooks);

  // Takes the oldest waiting key into `key`; false when none is waiting.
  // Does not wait (a lone Esc becomes the Esc key once its timeout has
  // passed), except when called in a loop: an empty poll right after another
  // sleeps until a key or a signal comes.
  bool poll(platform::KeyPress& key) override;
  // Waits until `fd` is readable or hung up (a FIFO or a device that a file
  // open or read would wait for), taking the keys typed meanwhile into the
  // queue. True when `fd` is ready; false, leaving the keys queued, when
  // Ctrl+C or Ctrl+Break (a SIGINT from outside included) is among them.
  bool wait_readable(int fd);
  // The oldest key, waiting for one. `before_wait` runs before each sleep.
  platform::KeyPress wait(const std::function<void()>& before_wait) override;
  // Drops every key typed but not yet taken.
  void discard() override;

 private:
  // Reads what the terminal has (waiting at most `timeout_ms`, -1 forever,
  // or until `fd`, when given, is ready, which `fd_ready` then tells) and
  // decodes it. False when the terminal is gone.
  bool fill(int timeout_ms, int fd = -1, bool* fd_ready = nullptr);
  // What is left of a partial sequence's wait for its next byte, in
  // milliseconds; -1 when no sequence waits.
  int escape_timeout_left() const;
  void handle_signals();
  void drain_decoder();

  TerminalIo& terminal_;
  Hooks hooks_;
  KeyDecoder decoder_;
  std::deque<platform::KeyPress> queue_;
  int64_t pending_since_ms_ = -1;  // when a partial sequence began waiting
  int empty_polls_ = 0;  // polls in a row that found nothing
};

}  // namespace terminal
