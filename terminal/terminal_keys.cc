#include "terminal/terminal_keys.h"

#include <string>

namespace terminal {

namespace {

// After this many empty polls in a row the caller is polling in a loop for a
// key, and the next empty poll sleeps until a key or a signal comes (or a
// lone Esc's timeout runs out), so that the loop holds no processor. A key
// typed is still seen at once. One: a single look that finds nothing (line
// entry asking whether more keys came) does not wait, and a loop sleeps from
// its second turn on.
constexpr int kBusyPolls = 1;
constexpr uint8_t kCtrlC = 3;

}  // namespace

TerminalKeys::TerminalKeys(TerminalIo& terminal, Hooks hooks)
    : terminal_(terminal),
      hooks_(std::move(hooks)),
      decoder_(terminal.kind()) {}

void TerminalKeys::handle_signals() {
  for (int breaks = terminal_.take_breaks(); breaks > 0; --breaks) queue_.push_back(platform::kCtrlBreak);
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

bool TerminalKeys::fill(int timeout_ms, int fd, bool* fd_ready) {
  std::string bytes;
  bool ready = false;
  const bool alive = fd >= 0 ? terminal_.read_keys_or_ready(bytes, timeout_ms, fd, ready)
                             : terminal_.read_keys(bytes, timeout_ms);
  if (fd_ready) *fd_ready = ready;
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

int TerminalKeys::escape_timeout_left() const {
  if (!decoder_.pending()) return -1;
  const int64_t waited = pending_since_ms_ >= 0 ? terminal_.now_ms() - pending_since_ms_ : 0;
  return waited >= kEscapeTimeoutMs ? 0 : static_cast<int>(kEscapeTimeoutMs - waited);
}

bool TerminalKeys::poll(platform::KeyPress& key) {
  if (queue_.empty()) {
    const int wait = empty_polls_ >= kBusyPolls ? escape_timeout_left() : 0;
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

platform::KeyPress TerminalKeys::wait(const std::function<void()>& before_wait) {
  empty_polls_ = 0;
  handle_signals();
  drain_decoder();
  while (queue_.empty()) {
    if (before_wait) before_wait();
    if (!fill(escape_timeout_left())) terminal_.hang_up();
  }
  platform::KeyPress key = queue_.front();
  queue_.pop_front();
  return key;
}

bool TerminalKeys::wait_readable(int fd) {
  empty_polls_ = 0;
  handle_signals();
  drain_decoder();
  for (;;) {
    for (const platform::KeyPress& key : queue_)
      if (key == platform::kCtrlBreak || key.character == kCtrlC) return false;
    bool ready = false;
    if (!fill(escape_timeout_left(), fd, &ready)) terminal_.hang_up();
    if (ready) return true;
  }
}

void TerminalKeys::discard() {
  terminal_.discard_input();
  decoder_.clear();
  queue_.clear();
  pending_since_ms_ = -1;
}

}  // namespace terminal
