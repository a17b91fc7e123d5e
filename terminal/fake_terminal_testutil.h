// A terminal kept in memory, for tests of the renderer and the key source:
// what is written is collected, key bytes arrive at set times on a clock that
// moves only when a read waits or the test advances it, and the events that
// signals would leave pending are set by hand. Nothing here sleeps.
//
// FakeTerminalSystem, below, is the system under the real Terminal and its
// job-control state machine: the terminal's modes, the foreground, and the
// signals, delivered as the kernel would (held while held, through the
// handler or by the default action as the disposition says, SIGTTOU when raw
// mode is asked for in the background).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/terminal_io.h"
#include "terminal/terminal_state.h"

namespace terminal {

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

// The system under a TerminalStateMachine, in memory but for the wake-up
// pipe, which is a real one so that what is left in it shows. Signals are
// sent with send(); a stop lasts no time: the process goes on at once, in
// the foreground or the background as `continue_in_foreground` says (in the
// foreground when it is empty), and is sent SIGCONT.
class FakeTerminalSystem : public TerminalSystem {
 public:
  // Thrown where the process would end by `sig`.
  struct Ended {
    int sig;
  };
  // One stop of the process.
  struct Stop {
    int sig;
    bool raw;             // the terminal was left raw while stopped
    bool through_handler; // the program's handler stopped it, not the default action
  };

  FakeTerminalSystem() {
    if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe_[0] = wake_pipe_[1] = -1;
  }
  ~FakeTerminalSystem() override {
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
  }
  FakeTerminalSystem(const FakeTerminalSystem&) = delete;
  FakeTerminalSystem& operator=(const FakeTerminalSystem&) = delete;

  // The machine whose handlers the signals run; the stop signals are handled,
  // as Terminal::open() installs them.
  void attach(TerminalStateMachine& machine) {
    machine_ = &machine;
    for (const int sig : {SIGTSTP, SIGTTOU, SIGTTIN}) handled_[sig] = true;
  }

  // A signal from elsewhere: waits while held, then runs its handler or its
  // default action.
  void send(int sig) {
    if (held_ > 0) {
      pending_.push_back(sig);
      return;
    }
    deliver(sig);
  }
  // Bytes in the wake-up pipe.
  int wakes_pending() const {
    char buffer[64];
    int count = 0;
    // Read back what is there and put it back: the pipe is the fake's own.
    ssize_t n;
    while ((n = ::read(wake_pipe_[0], buffer, sizeof buffer)) > 0) count += static_cast<int>(n);
    for (int i = 0; i < count; ++i) [[maybe_unused]] ssize_t w = ::write(wake_pipe_[1], "", 1);
    return count;
  }

  bool save_modes() override { return has_terminal; }
  bool in_foreground() override { return foreground; }
  bool set_modes(bool raw, bool stop_in_background) override {
    if (!has_terminal) return false;
    while (stop_in_background && !foreground) deliver(SIGTTOU);  // the kernel's, never held
    raw_modes = raw;
    ++mode_sets;
    if (raw && stop_in_background && signal_during_raw_call != 0)
      deliver(std::exchange(signal_during_raw_call, 0));  // the call has taken effect
    return true;
  }
  void send_reset() override { ++resets; }
  void wake() override { [[maybe_unused]] ssize_t n = ::write(wake_pipe_[1], "", 1); }
  void hold_signals() override { ++held_; }
  void release_signals() override {
    --held_;
    deliver_pending();
  }
  void stop_by(int sig) override {
    handled_[sig] = false;  // the real one leaves the default action in force
    stopped(sig, true);
  }
  void handle_stop_signal(int sig) override { handled_[sig] = true; }
  int write_output(std::string_view bytes) override {
    if (write_error != 0) return write_error;
    written.append(bytes);
    return 0;
  }
  int wake_fd() override { return wake_pipe_[0]; }
  void drain_wake() override {
    char buffer[64];
    while (::read(wake_pipe_[0], buffer, sizeof buffer) > 0) {
    }
  }
  [[noreturn]] void end_by(int sig) override { throw Ended{sig}; }

  bool has_terminal = true;  // the input terminal's modes can be read and set
  bool foreground = true;
  bool raw_modes = false;    // the terminal holds the raw modes, else the ones found
  int mode_sets = 0;         // set_modes() calls that set modes
  int resets = 0;            // reset sequences sent
  int write_error = 0;       // what write_output() fails with (0: it does not)
  std::string written;
  // Where each stop leaves the process, oldest first.
  std::deque<bool> continue_in_foreground;
  // Sent inside the next raw call that may stop, once its modes are in force.
  int signal_during_raw_call = 0;
  std::vector<Stop> stops;

 private:
  void deliver(int sig) {
    const bool stop_signal = sig == SIGTSTP || sig == SIGTTOU || sig == SIGTTIN;
    if (stop_signal && !handled_[sig]) {
      stopped(sig, false);
      deliver_pending();
      return;
    }
    ++held_;  // a handler runs with every signal held
    if (stop_signal) {
      machine_->on_stop(sig);
    } else if (sig == SIGCONT) {
      machine_->on_continue();
    } else if (sig == SIGWINCH) {
      machine_->on_resize();
    } else if (sig == SIGINT) {
      machine_->on_interrupt();
    } else {
      machine_->on_ending();
      held_ = 0;
      pending_.clear();
      throw Ended{sig};
    }
    --held_;
    deliver_pending();
  }
  void deliver_pending() {
    while (held_ == 0 && !pending_.empty()) {
      const int sig = pending_.front();
      pending_.pop_front();
      deliver(sig);
    }
  }
  void stopped(int sig, bool through_handler) {
    stops.push_back({sig, raw_modes, through_handler});
    if (!continue_in_foreground.empty()) {
      foreground = continue_in_foreground.front();
      continue_in_foreground.pop_front();
    } else {
      foreground = true;
    }
    pending_.push_back(SIGCONT);
  }

  TerminalStateMachine* machine_ = nullptr;
  std::map<int, bool> handled_;
  int held_ = 0;
  std::deque<int> pending_;
  int wake_pipe_[2] = {-1, -1};
};

}  // namespace terminal
