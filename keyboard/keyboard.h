// Layer keyboard/, above convert/: key source, line entry, key poll, text utilities.
//
// The keyboard source: key presses from the terminal (decoded into PC key
// pairs, with one key of look-ahead, as a poll takes a key out of the buffer
// without losing it), or bytes from redirected standard input.
#pragma once

#include <functional>

#include "platform/key_buffer.h"
#include "platform/key_press.h"

namespace keyboard {

class Keyboard {
 public:
  // `keys` is null when standard input is redirected; `input` is then where
  // the keys come from.
  Keyboard(platform::KeyBuffer* keys, platform::ByteSource* input);

  bool input_redirected() const { return terminal_keys_ == nullptr; }

  // Terminal: whether a key is waiting; a key found is taken into the
  // look-ahead. Never waits. Always false with redirected input.
  bool key_waiting();
  // Terminal: the next key press, oldest first, waiting for one.
  // `before_wait` runs before the program goes to sleep (to flush the screen).
  platform::KeyPress take_key(const std::function<void()>& before_wait);
  // Redirected: the next byte of standard input, or -1 when it is exhausted.
  // Linux text ends its lines with a line feed alone: a line feed that does
  // not directly follow a CR is read as CR (Enter); one after a CR stays a
  // line feed, so DOS-style input reads exactly as on the PC.
  int read_byte();
  // Drops every key waiting, the look-ahead included.
  void discard_keys();

 private:
  platform::KeyBuffer* terminal_keys_;
  platform::ByteSource* input_;
  bool after_cr_ = false;
  bool have_look_ahead_ = false;
  platform::KeyPress key_look_ahead_;
};

}  // namespace keyboard
