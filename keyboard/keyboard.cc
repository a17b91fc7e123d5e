/*
 * Serves terminal keys through a one-key look-ahead shared by key_waiting, take_key and
 * discard_keys, and redirected bytes through read_byte, which remembers whether the previous one
 * was CR.
 */
#include "keyboard/keyboard.h"

namespace keyboard {

Keyboard::Keyboard(platform::KeyBuffer* keys, platform::ByteSource* input)
    : terminal_keys_(keys), input_(input) {}

bool Keyboard::key_waiting() {
  if (!terminal_keys_) return false;
  // Polling again here could overwrite the key already held.
  if (have_look_ahead_) return true;
  have_look_ahead_ = terminal_keys_->poll(key_look_ahead_);
  return have_look_ahead_;
}

platform::KeyPress Keyboard::take_key(const std::function<void()>& before_wait) {
  if (have_look_ahead_) {
    have_look_ahead_ = false;
    return key_look_ahead_;
  }
  return terminal_keys_->wait(before_wait);
}

int Keyboard::read_byte() {
  const int byte = input_ ? input_->read_byte() : -1;
  const bool lone_line_feed = byte == '\n' && !after_cr_;
  // "\r\n\n" therefore reads as CR, LF, CR.
  after_cr_ = byte == '\r';
  return lone_line_feed ? '\r' : byte;
}

void Keyboard::discard_keys() {
  have_look_ahead_ = false;
  if (terminal_keys_) terminal_keys_->discard();
}

}  // namespace keyboard
