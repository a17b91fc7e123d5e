// Input given in advance, for tests: key presses for a KeyBuffer and bytes
// for a ByteSource.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "platform/key_buffer.h"
#include "platform/key_press.h"

namespace platform {

// Keys given in advance. wait() on an empty buffer runs `on_empty` (which may
// add keys or throw) and fails the wait otherwise by returning Ctrl+Break.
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

// Bytes given in advance.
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
