// The keyboard buffer: key presses waiting to be taken, oldest first. The
// terminal fills one; tests use ScriptedKeys (scripted_input_testutil.h).
// Bytes of redirected standard input come from a ByteSource instead.
#pragma once

#include <functional>

#include "platform/key_press.h"

namespace platform {

class KeyBuffer {
 public:
  virtual ~KeyBuffer() = default;
  // Takes the oldest waiting key into `key`; false when none is waiting.
  // Never blocks.
  virtual bool poll(KeyPress& key) = 0;
  // The oldest key, waiting for one. `before_wait` runs before each sleep.
  virtual KeyPress wait(const std::function<void()>& before_wait) = 0;
  // Drops every key typed but not yet taken.
  virtual void discard() = 0;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte, or -1 when the input is exhausted.
  virtual int read_byte() = 0;
};

}  // namespace platform
