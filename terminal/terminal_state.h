// What the program holds of its terminal while job control stops, continues
// and ends it: one state machine, driven by the main flow's calls and by the
// signal handlers, acting on the system through TerminalSystem (the real one
// in terminal.cc, a fake in fake_terminal_testutil.h).
//
// States:
//   kNotStarted           before start(): nothing of the program's is on the
//                         terminal
//   kRawForeground        the program holds the terminal: raw (when the keys
//                         come from it) and drawn on
//   kStopped              stopped by SIGTSTP, SIGTTOU or SIGTTIN, the terminal
//                         given back
//   kContinuedBackground  continued, and the terminal is not the program's:
//                         it is the shell's until the program is brought to
//                         the foreground
//   kGivenBack            given back for good; nothing takes it again
//
// Transitions ("fg"/"bg": whether the program is then in the foreground):
//
//   from                  event                  to                    done
//   kNotStarted           start(), fg            kRawForeground        raw
//   kNotStarted           start(), bg            (stops until fg)      raw, as below
//   kRawForeground        stop signal            kStopped              reset, saved modes, stop
//   kStopped              continued, fg          kRawForeground        raw, redraw
//   kStopped              continued, bg          kContinuedBackground  -
//   kContinuedBackground  take(), fg             kRawForeground        raw, redraw
//   kContinuedBackground  take(), bg             kStopped              stop (SIGTTOU) until fg
//   kContinuedBackground  SIGCONT, fg            kRawForeground        raw, redraw
//   kContinuedBackground  stop signal            kStopped              stop
//   kRawForeground        SIGCONT, fg            kRawForeground        raw, redraw (after SIGSTOP)
//   kRawForeground        SIGCONT, bg            kContinuedBackground  - (after SIGSTOP: the
//                                                                      modes are the shell's now)
//   any but kGivenBack    give_back(), ending    kGivenBack            reset, saved modes, when held
//   kNotStarted, kGivenBack  stop signal         (same)                stop
//   kNotStarted, kGivenBack  SIGCONT             (same)                -
//   raw call under way    stop signal            kStopped              saved modes when fg, stop
//   raw call under way    SIGTTOU, fg            (same)                - (the kernel's, sent
//                                                                      before the shell's fg)
//
// "Continued" is the stop handler's own continuation and SIGCONT's handler
// after it; both take the same step, so that a stop whose SIGCONT never
// comes (an orphaned process group) is still left. "Raw" after a stop also
// asks for the start-up sequence again when the reset sequence went out.
// Giving back sends the reset sequence and the saved modes from
// kRawForeground, and the saved modes alone when a raw call of the main flow
// was under way in the foreground (it may have taken effect before the
// signal came); from the background nothing, the modes being the shell's.
// Every handler also writes a byte to the wake-up pipe, which the main flow
// empties on every wake; SIGWINCH asks for a redraw, SIGINT counts a break.
//
// The main flow's calls hold the signals (TerminalSystem::hold_signals())
// while they change the state; only take()'s raw call runs with the signals
// free, since it may stop the process and an ending signal must still end it.
#pragma once

#include <signal.h>

#include <atomic>
#include <string_view>

namespace terminal {

enum class TerminalState : sig_atomic_t {
  kNotStarted,
  kRawForeground,
  kStopped,
  kContinuedBackground,
  kGivenBack,
};

// What the state machine does to the system. The real calls are all
// async-signal-safe: the signal handlers make them.
class TerminalSystem {
 public:
  virtual ~TerminalSystem() = default;

  // Saves the input terminal's modes and makes the raw modes from them. False
  // when there is no input terminal or its modes cannot be read.
  virtual bool save_modes() = 0;
  // Whether the program's process group is the terminal's foreground group.
  virtual bool in_foreground() = 0;
  // Puts the raw or the saved modes in force, without a flush (keys typed
  // ahead stay for the next reader), retrying on EINTR. With
  // `stop_in_background`, a process in the background is stopped (SIGTTOU,
  // through the stop handler) until it is in the foreground, and the call
  // then goes on; without, the call is made from the background too. False
  // when the terminal takes no modes.
  virtual bool set_modes(bool raw, bool stop_in_background) = 0;
  // Writes the reset sequence; a failure is ignored.
  virtual void send_reset() = 0;
  // Makes the wake-up descriptor readable.
  virtual void wake() = 0;
  // Keeps every signal the machine takes waiting (held) or lets them come.
  virtual void hold_signals() = 0;
  virtual void release_signals() = 0;
  // Stops the process by `sig` with its default action, which is left in
  // force; returns once the process is continued.
  virtual void stop_by(int sig) = 0;
  // Makes `sig` stop the process through TerminalStateMachine::on_stop().
  virtual void handle_stop_signal(int sig) = 0;

  // The rest is for Terminal's main flow.
  // Writes all of `bytes` to the terminal: 0, or the errno value of the
  // write that failed.
  virtual int write_output(std::string_view bytes) = 0;
  // The descriptor that wake() makes readable, and emptying it.
  virtual int wake_fd() = 0;
  virtual void drain_wake() = 0;
  // Ends the process by `sig` with its default action, even where it was
  // found ignored.
  [[noreturn]] virtual void end_by(int sig) = 0;
};

class TerminalStateMachine {
 public:
  explicit TerminalStateMachine(TerminalSystem& system) : system_(system) {}
  TerminalStateMachine(const TerminalStateMachine&) = delete;
  TerminalStateMachine& operator=(const TerminalStateMachine&) = delete;

  TerminalState state() const { return state_; }
  // Whether raw mode is used (the keys come from a terminal that takes it).
  bool raw_used() const { return raw_; }

  // The main flow's calls.
  // Raw mode when `keys_from_terminal`, then the program holds the terminal
  // (stopping first while in the background). REQUIRES: kNotStarted.
  void start(bool keys_from_terminal);
  // Before every use of the terminal: takes it again when it was given back
  // for a stop (stopping while in the background). Does nothing in the
  // other states.
  void take();
  // Gives the terminal back for good. Idempotent.
  void give_back();
  // Whether a full redraw is due, cleared by taking it; `start_again` tells
  // whether the start-up sequence must go out again first.
  bool take_redraw(bool& start_again);
  // The breaks counted since the last call.
  int take_breaks() { return breaks_.exchange(0); }
  // Whether a redraw or a break is posted and not yet taken.
  bool events_pending() const { return redraw_ != 0 || breaks_.load() != 0; }

  // The signal handlers' steps.
  // SIGTSTP, SIGTTOU, SIGTTIN: gives the terminal back, stops by `sig`,
  // handles `sig` again, and takes the step of a continue.
  void on_stop(int sig);
  void on_continue();
  // Every signal that ends the process: gives the terminal back for good
  // (the handler then ends the process by the signal).
  void on_ending();
  void on_resize();
  void on_interrupt();

 private:
  // What the program holds of the terminal goes back.
  void give_back_held();
  // The step after a continue: raw again in the foreground.
  void continued();

  TerminalSystem& system_;
  volatile TerminalState state_ = TerminalState::kNotStarted;
  volatile sig_atomic_t raw_ = 0;         // raw mode is used
  volatile sig_atomic_t taking_ = 0;      // the main flow's raw call is under way
  volatile sig_atomic_t redraw_ = 0;      // a full redraw is due
  volatile sig_atomic_t start_again_ = 0; // the reset sequence went out for a stop
  std::atomic<int> breaks_{0};
  static_assert(std::atomic<int>::is_always_lock_free, "the break count is taken in a handler");
};

}  // namespace terminal
