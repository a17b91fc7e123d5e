// The keyboard buffer: key presses waiting to be taken, oldest first. The
// terminal fills one; tests use ScriptedKeys. Bytes of redirected standard
// input come from a ByteSource instead.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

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

// Keys given in advance, for tests. wait() on an empty buffer runs
// `on_empty` (which may add keys or throw) and fails the wait otherwise by
// returning Ctrl+Break.
class ScriptedKeys : public KeyBuffer {
 public:
  void add(KeyPress key) { keys.push_back(key); }
  bool poll(KeyPress& key) override {
    if (keys.empty()) return false;
    key = keys.front();
    keys.pop_front();
    return true;
  }
  KeyPress wait(const std::function<void()>& before_wait) override {
    if (before_wait) before_wait();
    if (keys.empty() && on_empty) on_empty();
    KeyPress key = kCtrlBreak;
    poll(key);
    return key;
  }
  void discard() override { keys.clear(); }

  std::deque<KeyPress> keys;
  std::function<void()> on_empty;
};

// Bytes given in advance, for tests.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  int read_byte() override {
    return position_ < bytes_.size() ? static_cast<unsigned char>(bytes_[position_++]) : -1;
  }

 private:
  std::string bytes_;
  size_t position_ = 0;
};

}  // namespace platform
