// A terminal kept in memory, for tests of the renderer and the key source:
// what is written is collected, key bytes arrive at set times on a clock that
// moves only when a read waits or the test advances it, and the events that
// signals would leave pending are set by hand. Nothing here sleeps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "platform/terminal_io.h"

namespace platform {

class FakeTerminal : public TerminalIo {
 public:
  // Thrown by hang_up(), where the real terminal ends the program.
  struct Gone {};

  // Queues `bytes` to arrive at `at_ms` on the clock; one read takes one
  // arrival, so bytes queued apart are read apart. Times must not decrease.
  void arrive(int64_t at_ms, std::string_view bytes) {
    arrivals_.push_back({at_ms, std::string(bytes)});
  }
  // Moves the clock on by `ms`.
  void advance(int64_t ms) { now_ms_ += ms; }
  // Everything written since the last call.
  std::string take_written() { return std::exchange(written, {}); }

  void write(std::string_view bytes) override { written.append(bytes); }
  TerminalSize size() const override { return terminal_size; }
  TerminalKind kind() const override { return terminal_kind; }
  // Gone: false. An event pending answers at once. Otherwise the next arrival is read if
  // it comes within the timeout, the clock moving to its time; if not, the
  // clock moves on by the timeout. With nothing left to arrive, a read that
  // would wait without limit finds the terminal gone.
  bool read_keys(std::string& bytes, int timeout_ms) override {
    if (gone) return false;
    if (redraw || breaks > 0) return true;
    if (!arrivals_.empty() && (timeout_ms < 0 || arrivals_.front().at_ms <= now_ms_ + timeout_ms)) {
      now_ms_ = std::max(now_ms_, arrivals_.front().at_ms);
      bytes += arrivals_.front().bytes;
      arrivals_.pop_front();
      return true;
    }
    if (timeout_ms < 0) return false;
    now_ms_ += timeout_ms;
    return true;
  }
  // As read_keys(), but `fd` counts as ready once no key is left to arrive
  // before the timeout, or at once when `fd_ready_at_once` is set.
  bool read_keys_or_ready(std::string& bytes, int timeout_ms, int fd, bool& fd_ready) override {
    fd_ready = false;
    if (fd >= 0 && fd_ready_at_once) {
      fd_ready = true;
      return !gone;
    }
    if (fd >= 0 && !gone && !redraw && breaks == 0 &&
        (arrivals_.empty() || (timeout_ms >= 0 && arrivals_.front().at_ms > now_ms_ + timeout_ms))) {
      fd_ready = true;
      return true;
    }
    return read_keys(bytes, timeout_ms);
  }
  int64_t now_ms() const override { return now_ms_; }
  bool take_redraw() override { return std::exchange(redraw, false); }
  int take_breaks() override { return std::exchange(breaks, 0); }
  // Drops the arrivals whose time has come.
  void discard_input() override {
    while (!arrivals_.empty() && arrivals_.front().at_ms <= now_ms_) arrivals_.pop_front();
  }
  [[noreturn]] void hang_up() override { throw Gone{}; }

  std::string written;
  TerminalSize terminal_size{25, 80};
  TerminalKind terminal_kind = TerminalKind::kOther;
  bool redraw = false;  // a resize or a continue after a stop is pending
  int breaks = 0;       // SIGINTs from outside not yet taken
  bool gone = false;    // every read finds the terminal gone
  bool fd_ready_at_once = false;  // read_keys_or_ready() finds its descriptor ready

 private:
  struct Arrival {
    int64_t at_ms;
    std::string bytes;
  };
  std::deque<Arrival> arrivals_;
  int64_t now_ms_ = 0;
};

}  // namespace platform
