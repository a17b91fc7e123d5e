#include "platform/terminal_keys.h"

#include <string>

namespace platform {

namespace {

// After this many empty polls in a row, an empty poll waits up to
// kIdlePollMs for input, so that a program polling for a key in a loop does
// not hold a processor for nothing. A key typed is still seen at once.
constexpr int kBusyPolls = 1000;
constexpr int kIdlePollMs = 1;

}  // namespace

TerminalKeys::TerminalKeys(TerminalIo& terminal, Hooks hooks)
    : terminal_(terminal),
      hooks_(std::move(hooks)),
      decoder_(terminal.kind()) {}

void TerminalKeys::handle_signals() {
  for (int breaks = terminal_.take_breaks(); breaks > 0; --breaks) queue_.push_back(kCtrlBreak);
  if (terminal_.take_redraw() && hooks_.redraw) hooks_.redraw();
}

void TerminalKeys::drain_decoder() {
  KeyEvent event;
  while (decoder_.next(event)) {
    if (event.kind == KeyEvent::kKey)
      queue_.push_back(event.key);
    else if (hooks_.beep)
      hooks_.beep();
  }
}

bool TerminalKeys::fill(int timeout_ms) {
  std::string bytes;
  const bool alive = terminal_.read_keys(bytes, timeout_ms);
  handle_signals();
  if (!alive) return false;
  if (!bytes.empty()) {
    decoder_.feed(bytes);
    pending_since_ms_ = decoder_.pending() ? terminal_.now_ms() : -1;
  }
  if (decoder_.pending() && pending_since_ms_ >= 0 &&
      terminal_.now_ms() - pending_since_ms_ >= kEscapeTimeoutMs) {
    decoder_.timeout();
    pending_since_ms_ = -1;
  }
  drain_decoder();
  return true;
}

bool TerminalKeys::poll(KeyPress& key) {
  if (queue_.empty()) {
    const int wait = empty_polls_ >= kBusyPolls ? kIdlePollMs : 0;
    if (!fill(wait)) terminal_.hang_up();
  }
  if (queue_.empty()) {
    ++empty_polls_;
    return false;
  }
  empty_polls_ = 0;
  key = queue_.front();
  queue_.pop_front();
  return true;
}

KeyPress TerminalKeys::wait(const std::function<void()>& before_wait) {
  empty_polls_ = 0;
  handle_signals();
  drain_decoder();
  while (queue_.empty()) {
    if (before_wait) before_wait();
    int timeout = -1;
    if (decoder_.pending()) {
      const int64_t waited = pending_since_ms_ >= 0 ? terminal_.now_ms() - pending_since_ms_ : 0;
      timeout = waited >= kEscapeTimeoutMs ? 0 : static_cast<int>(kEscapeTimeoutMs - waited);
    }
    if (!fill(timeout)) terminal_.hang_up();
  }
  KeyPress key = queue_.front();
  queue_.pop_front();
  return key;
}

void TerminalKeys::discard() {
  terminal_.discard_input();
  decoder_.clear();
  queue_.clear();
  pending_since_ms_ = -1;
}

}  // namespace platform
