// What run control hands to the dialogue: the services it set up at start-up
// and the one process state. A call of the dialogue that can fail is made
// inside a CallScope naming it, so that a fatal error report can say where
// the error arose.
#pragma once

#include <cstdint>
#include <exception>

namespace screen {
class Screen;
}
namespace keyboard {
class Keyboard;
}
namespace files {
class FileChannels;
}
namespace platform {
class Pause;
}

namespace base {

// A stable identification of a call of the dialogue: a segment number and the
// offset just behind the call, shown in the report as SSSS:OOOO.
struct CallSite {
  uint16_t segment = 0;
  uint16_t offset = 0;
  bool operator==(const CallSite&) const = default;
};

struct ProcessState {
  uint16_t last_error = 0;
  uint8_t exit_code = 0;
  bool input_redirected = false;
  bool output_redirected = false;
  // Where a fatal error raised now is reported: the innermost CallScope.
  CallSite call_site;
};

struct Services {
  screen::Screen& screen;
  keyboard::Keyboard& keyboard;
  files::FileChannels& files;
  // The pauses of the rules and of the final key wait; they take no time when
  // nothing is shown or the output is redirected.
  platform::Pause& pause;
  ProcessState& state;
};

// The call of the dialogue being made, for the fatal error report. From its
// construction a fatal error is reported at `site`. Left normally, the scope
// brings back the site it replaced, so a failing call made outside any scope
// reports the site of the scope around it (0000:0000 in none) rather than a
// stale one. Left by an exception (a fatal error, restart, end or break), it
// keeps `site`: run control reads it after the unwinding.
class CallScope {
 public:
  [[nodiscard]] CallScope(ProcessState& state, CallSite site)
      : state_(state), replaced_(state.call_site), exceptions_(std::uncaught_exceptions()) {
    state_.call_site = site;
  }
  [[nodiscard]] CallScope(Services& services, CallSite site) : CallScope(services.state, site) {}
  // From now on a fatal error is reported at `site`; leaving the scope still
  // brings back the site it replaced at its construction.
  void name(CallSite site) { state_.call_site = site; }
  ~CallScope() {
    if (std::uncaught_exceptions() == exceptions_) state_.call_site = replaced_;
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  ProcessState& state_;
  CallSite replaced_;
  int exceptions_;
};

}  // namespace base
