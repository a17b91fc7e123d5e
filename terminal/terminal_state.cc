#include "terminal/terminal_state.h"

namespace terminal {

// Each step below is one row or more of the table in terminal_state.h.

void TerminalStateMachine::start(bool keys_from_terminal) {
  system_.hold_signals();
  // save_modes() stores the modes before raw_ says they are there.
  raw_ = keys_from_terminal && system_.save_modes();
  system_.release_signals();
  take();
}

void TerminalStateMachine::take() {
  // Most calls find the terminal held and hold no signal: a handler that
  // comes after this check might as well have come after the call.
  if (state_ == TerminalState::kRawForeground || state_ == TerminalState::kGivenBack) return;
  system_.hold_signals();
  const TerminalState from = state_;
  if (from == TerminalState::kRawForeground || from == TerminalState::kGivenBack) {
    system_.release_signals();
    return;
  }
  if (raw_) {
    taking_ = 1;
    system_.release_signals();
    // From the background this stops until the shell brings the program to
    // the foreground; a continue in the background stops it again.
    const bool set = system_.set_modes(true, true);
    system_.hold_signals();
    taking_ = 0;
    if (!set) raw_ = 0;  // not a terminal whose modes can be set
    if (state_ == TerminalState::kGivenBack) {  // an ending came meanwhile
      system_.release_signals();
      return;
    }
  }
  state_ = TerminalState::kRawForeground;
  if (from != TerminalState::kNotStarted) {
    // The event as a handler posts it: a wait that the caller is about to
    // begin ends at once, and the redraw is taken.
    redraw_ = 1;
    system_.wake();
  }
  system_.release_signals();
}

void TerminalStateMachine::give_back() {
  system_.hold_signals();
  on_ending();
  system_.release_signals();
}

bool TerminalStateMachine::take_redraw(bool& start_again) {
  start_again = false;
  if (!redraw_) return false;
  system_.hold_signals();
  redraw_ = 0;
  start_again = start_again_;
  start_again_ = 0;
  system_.release_signals();
  return true;
}

void TerminalStateMachine::give_back_held() {
  if (state_ == TerminalState::kRawForeground) {
    system_.send_reset();
    start_again_ = 1;
    if (raw_) system_.set_modes(false, false);
  } else if (taking_ && raw_ && system_.in_foreground()) {
    system_.set_modes(false, false);
  }
}

void TerminalStateMachine::continued() {
  const TerminalState from = state_;
  if (from == TerminalState::kNotStarted || from == TerminalState::kGivenBack) return;
  if (system_.in_foreground()) {
    if (raw_) system_.set_modes(true, false);
    state_ = TerminalState::kRawForeground;
    redraw_ = 1;
  } else {
    state_ = TerminalState::kContinuedBackground;
  }
}

void TerminalStateMachine::on_stop(int sig) {
  // The kernel's SIGTTOU for the raw call made from the background, and the
  // shell has brought the program to the foreground since: the call goes on
  // and is made. Stopping now would stop the program in the foreground.
  if (sig == SIGTTOU && taking_ && system_.in_foreground()) {
    system_.wake();
    return;
  }
  const TerminalState from = state_;
  if ((from != TerminalState::kNotStarted && from != TerminalState::kGivenBack) || taking_) {
    give_back_held();
    state_ = TerminalState::kStopped;
  }
  system_.stop_by(sig);
  // Continued.
  system_.handle_stop_signal(sig);
  continued();
  system_.wake();
}

void TerminalStateMachine::on_continue() {
  continued();
  system_.wake();
}

void TerminalStateMachine::on_ending() {
  give_back_held();
  state_ = TerminalState::kGivenBack;
}

void TerminalStateMachine::on_resize() {
  redraw_ = 1;
  system_.wake();
}

void TerminalStateMachine::on_interrupt() {
  breaks_.fetch_add(1);
  system_.wake();
}

}  // namespace terminal
