#include "platform/terminal_keys.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

namespace platform {

namespace {

// After this many empty polls in a row, an empty poll waits up to
// kIdlePollMs for input, so that a program polling for a key in a loop does
// not hold a processor for nothing. A key typed is still seen at once.
constexpr int kBusyPolls = 1000;
constexpr int kIdlePollMs = 1;

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The terminal is gone: end as a hang-up does, even where SIGHUP was ignored.
[[noreturn]] void hang_up(Terminal& terminal) {
  terminal.restore();
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  _exit(128 + SIGHUP);
}

}  // namespace

ShiftedFunctionKeys shifted_function_keys(TerminalKind kind) {
  return kind == TerminalKind::kLinuxConsole ? ShiftedFunctionKeys::kLinuxConsole
                                             : ShiftedFunctionKeys::kRxvt;
}

TerminalKeys::TerminalKeys(Terminal& terminal, Hooks hooks)
    : terminal_(terminal),
      hooks_(std::move(hooks)),
      decoder_(shifted_function_keys(terminal.kind())) {}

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
  struct pollfd fds[2] = {{terminal_.input_fd(), POLLIN, 0}, {terminal_.wake_fd(), POLLIN, 0}};
  const int count = fds[1].fd >= 0 ? 2 : 1;
  const int ready = ::poll(fds, count, timeout_ms);
  if (ready < 0 && errno != EINTR) return false;
  handle_signals();
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    unsigned char bytes[256];
    const ssize_t n = ::read(terminal_.input_fd(), bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return false;
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(bytes[i]);
    pending_since_ms_ = decoder_.pending() ? now_ms() : -1;
  }
  if (decoder_.pending() && pending_since_ms_ >= 0 &&
      now_ms() - pending_since_ms_ >= kEscapeTimeoutMs) {
    decoder_.timeout();
    pending_since_ms_ = -1;
  }
  drain_decoder();
  return true;
}

bool TerminalKeys::poll(KeyPress& key) {
  if (queue_.empty()) {
    const int wait = empty_polls_ >= kBusyPolls ? kIdlePollMs : 0;
    if (!fill(wait)) hang_up(terminal_);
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
      const int64_t waited = pending_since_ms_ >= 0 ? now_ms() - pending_since_ms_ : 0;
      timeout = waited >= kEscapeTimeoutMs ? 0 : static_cast<int>(kEscapeTimeoutMs - waited);
    }
    if (!fill(timeout)) hang_up(terminal_);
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
