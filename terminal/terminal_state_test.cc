// The terminal's job-control state machine, driven through the fake system:
// each transition of the table in terminal_state.h, with the terminal's
// modes, the reset sequence and the stops checked after it.
#include "terminal/terminal_state.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "base/errors.h"
#include "terminal/fake_terminal_testutil.h"
#include "terminal/terminal.h"

namespace terminal {
namespace {

constexpr char kXtermStart[] = "\x1b[?1036s\x1b[?1036h";

// A Terminal on the fake system, under xterm, whose start-up sequence shows
// when it goes out again.
struct Rig {
  explicit Rig(bool keys_from_terminal = true)
      : terminal(system, machine, -1, -1, false, keys_from_terminal, TerminalKind::kXterm) {
    system.attach(machine);
  }
  // Started in the foreground, the start-up sequence taken.
  void start() {
    terminal.start();
    ASSERT_EQ(system.written, kXtermStart);
    system.written.clear();
  }
  FakeTerminalSystem system;
  TerminalStateMachine machine{system};
  Terminal terminal;
};

TEST(TerminalStateTest, StartedInTheForegroundThenGivenBackOnce) {
  Rig r;
  EXPECT_EQ(r.terminal.state(), TerminalState::kNotStarted);
  r.start();
  EXPECT_EQ(r.terminal.state(), TerminalState::kRawForeground);
  EXPECT_TRUE(r.system.raw_modes);
  EXPECT_TRUE(r.system.stops.empty());
  r.terminal.restore();
  EXPECT_EQ(r.terminal.state(), TerminalState::kGivenBack);
  EXPECT_FALSE(r.system.raw_modes);
  EXPECT_EQ(r.system.resets, 1);
  const int sets = r.system.mode_sets;
  r.terminal.restore();
  r.terminal.write("x");  // nothing takes it again
  EXPECT_EQ(r.system.resets, 1);
  EXPECT_EQ(r.system.mode_sets, sets);
  EXPECT_FALSE(r.system.raw_modes);
}

// Started with `&`: raw mode stops the program (SIGTTOU) with the modes
// untouched, again after a continue in the background, until it is in the
// foreground.
TEST(TerminalStateTest, StartedInTheBackgroundStopsUntilInTheForeground) {
  Rig r;
  r.system.foreground = false;
  r.system.continue_in_foreground = {false, true};
  r.terminal.start();
  ASSERT_EQ(r.system.stops.size(), 2u);
  for (const FakeTerminalSystem::Stop& stop : r.system.stops) {
    EXPECT_EQ(stop.sig, SIGTTOU);
    EXPECT_TRUE(stop.through_handler);
    EXPECT_FALSE(stop.raw);
  }
  EXPECT_EQ(r.system.resets, 0);  // nothing was drawn yet
  EXPECT_EQ(r.terminal.state(), TerminalState::kRawForeground);
  EXPECT_TRUE(r.system.raw_modes);
}

// Ctrl+Z, or SIGTTOU or SIGTTIN from elsewhere, and fg: each stop, the second
// too, gives the terminal back while stopped; each return takes raw mode
// again and asks for a redraw with the start-up sequence first.
TEST(TerminalStateTest, EveryStopGivesTheTerminalBack) {
  for (const int sig : {SIGTSTP, SIGTTOU, SIGTTIN}) {
    SCOPED_TRACE(strsignal(sig));
    Rig r;
    r.start();
    for (int n = 1; n <= 2; ++n) {
      r.system.send(sig);
      ASSERT_EQ(r.system.stops.size(), static_cast<size_t>(n));
      EXPECT_EQ(r.system.stops.back().sig, sig);
      EXPECT_TRUE(r.system.stops.back().through_handler) << "stop " << n;
      EXPECT_FALSE(r.system.stops.back().raw) << "stop " << n;
      EXPECT_EQ(r.system.resets, n);
      EXPECT_EQ(r.terminal.state(), TerminalState::kRawForeground);
      EXPECT_TRUE(r.system.raw_modes);
      EXPECT_TRUE(r.terminal.take_redraw());
      EXPECT_EQ(r.system.written, kXtermStart);
      r.system.written.clear();
      EXPECT_EQ(r.system.wakes_pending(), 0);
      EXPECT_FALSE(r.terminal.take_redraw());
    }
  }
}

// Stopped, bg, then fg: bash's and zsh's fg send no SIGCONT to a job that
// runs. The wake of the continue is emptied though it asks for nothing, and
// the next use of the terminal takes it again, with a redraw.
TEST(TerminalStateTest, ContinuedInTheBackgroundThenBroughtBackWithoutSigcont) {
  Rig r;
  r.start();
  r.system.continue_in_foreground = {false};
  r.system.send(SIGTSTP);
  EXPECT_EQ(r.terminal.state(), TerminalState::kContinuedBackground);
  EXPECT_FALSE(r.system.raw_modes);
  EXPECT_GT(r.system.wakes_pending(), 0);
  EXPECT_FALSE(r.terminal.take_redraw());
  EXPECT_EQ(r.system.wakes_pending(), 0);  // or every poll after this returns at once
  EXPECT_EQ(r.terminal.take_breaks(), 0);

  r.system.foreground = true;  // fg
  r.terminal.write("x");
  EXPECT_EQ(r.terminal.state(), TerminalState::kRawForeground);
  EXPECT_TRUE(r.system.raw_modes);
  EXPECT_EQ(r.system.stops.size(), 1u);
  // The wait for a key that follows ends at once, for the redraw.
  EXPECT_GT(r.system.wakes_pending(), 0);
  EXPECT_TRUE(r.terminal.take_redraw());
  EXPECT_EQ(r.system.wakes_pending(), 0);
  EXPECT_EQ(r.system.written, std::string("x") + kXtermStart);
}

// Continued in the background and still there when it next draws: it stops
// (SIGTTOU) without touching the modes, and takes them when brought back.
TEST(TerminalStateTest, ContinuedInTheBackgroundThenDrawingStopsIt) {
  Rig r;
  r.start();
  r.system.continue_in_foreground = {false, true};
  r.system.send(SIGTSTP);
  ASSERT_EQ(r.terminal.state(), TerminalState::kContinuedBackground);
  const int sets = r.system.mode_sets;
  r.system.foreground = false;
  r.terminal.write("x");
  ASSERT_EQ(r.system.stops.size(), 2u);
  EXPECT_EQ(r.system.stops[1].sig, SIGTTOU);
  EXPECT_FALSE(r.system.stops[1].raw);
  EXPECT_EQ(r.system.resets, 1);  // given back once, at the first stop
  EXPECT_GT(r.system.mode_sets, sets);
  EXPECT_EQ(r.terminal.state(), TerminalState::kRawForeground);
  EXPECT_TRUE(r.system.raw_modes);
  EXPECT_TRUE(r.terminal.take_redraw());
}

// Brought to the foreground between the kernel's SIGTTOU for the raw call
// and its handler: no stop, the call is made.
TEST(TerminalStateTest, TheKernelsSigttouAfterTheShellsFg) {
  Rig r;
  r.start();
  r.system.continue_in_foreground = {false};
  r.system.send(SIGTSTP);
  r.system.signal_during_raw_call = SIGTTOU;
  r.system.foreground = true;
  r.terminal.write("x");
  EXPECT_EQ(r.system.stops.size(), 1u);
  EXPECT_EQ(r.terminal.state(), TerminalState::kRawForeground);
  EXPECT_TRUE(r.system.raw_modes);
  EXPECT_TRUE(r.terminal.take_redraw());
}

// SIGSTOP passes no handler: the continue alone is seen. In the foreground
// raw mode is taken again and the frame redrawn; in the background the modes
// are the shell's and are left alone until the program is back.
TEST(TerminalStateTest, ContinuedAfterAStopNoHandlerSaw) {
  Rig r;
  r.start();
  int sets = r.system.mode_sets;
  r.system.send(SIGCONT);
  EXPECT_EQ(r.system.mode_sets, sets + 1);
  EXPECT_TRUE(r.terminal.take_redraw());
  EXPECT_EQ(r.system.written, "");  // the reset sequence never went out

  r.system.foreground = false;
  sets = r.system.mode_sets;
  r.system.send(SIGCONT);
  EXPECT_EQ(r.terminal.state(), TerminalState::kContinuedBackground);
  EXPECT_EQ(r.system.mode_sets, sets);
  EXPECT_FALSE(r.terminal.take_redraw());
  r.system.foreground = true;
  r.terminal.write("x");
  EXPECT_EQ(r.system.mode_sets, sets + 1);
  EXPECT_TRUE(r.terminal.take_redraw());
}

// A signal that comes once raw mode is in force but before the call that
// set it has returned: the modes are given back all the same, in the
// foreground.
TEST(TerminalStateTest, ASignalInsideTheRawCallInTheForeground) {
  {
    SCOPED_TRACE("SIGTSTP from elsewhere on the way back from a stop");
    Rig r;
    r.start();
    r.system.continue_in_foreground = {false};
    r.system.send(SIGTSTP);
    ASSERT_EQ(r.terminal.state(), TerminalState::kContinuedBackground);
    r.system.foreground = true;
    r.system.signal_during_raw_call = SIGTSTP;
    r.terminal.write("x");
    ASSERT_EQ(r.system.stops.size(), 2u);
    EXPECT_EQ(r.system.stops[1].sig, SIGTSTP);
    EXPECT_FALSE(r.system.stops[1].raw);
    EXPECT_EQ(r.terminal.state(), TerminalState::kRawForeground);
    EXPECT_TRUE(r.system.raw_modes);
  }
  for (const bool at_start : {true, false}) {
    SCOPED_TRACE(at_start ? "SIGTERM inside start()" : "SIGTERM on the way back from a stop");
    Rig r;
    if (!at_start) {
      r.start();
      r.system.continue_in_foreground = {false};
      r.system.send(SIGTSTP);
      r.system.foreground = true;
    }
    r.system.signal_during_raw_call = SIGTERM;
    try {
      at_start ? r.terminal.start() : r.terminal.write("x");
      ADD_FAILURE() << "SIGTERM did not end the program";
    } catch (const FakeTerminalSystem::Ended& ended) {
      EXPECT_EQ(ended.sig, SIGTERM);
    }
    EXPECT_FALSE(r.system.raw_modes);
    EXPECT_EQ(r.terminal.state(), TerminalState::kGivenBack);
  }
}

// An ending signal gives back what the program holds: everything in the
// foreground; nothing from the background, where the terminal is the
// shell's, or before the start.
TEST(TerminalStateTest, AnEndingSignalGivesBackWhatIsHeld) {
  struct Case {
    const char* name;
    bool started;
    bool stopped_to_background;
    int resets;
    bool sets_modes;
  };
  const Case cases[] = {
      {"raw in the foreground", true, false, 1, true},
      {"continued in the background", true, true, 1, false},
      {"not started", false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    if (c.started) r.start();
    if (c.stopped_to_background) {
      r.system.continue_in_foreground = {false};
      r.system.send(SIGTSTP);
      ASSERT_EQ(r.terminal.state(), TerminalState::kContinuedBackground);
    }
    const int sets = r.system.mode_sets;
    EXPECT_THROW(r.system.send(SIGHUP), FakeTerminalSystem::Ended);
    EXPECT_FALSE(r.system.raw_modes);
    EXPECT_EQ(r.system.resets, c.resets);
    EXPECT_EQ(r.system.mode_sets, sets + (c.sets_modes ? 1 : 0));
    EXPECT_EQ(r.terminal.state(), TerminalState::kGivenBack);
  }
}

// A terminal that has hung up ends the program as a hang-up does; any other
// failed write is a write error, raised once.
TEST(TerminalStateTest, AHangUpOnAWriteIsNoWriteError) {
  {
    Rig r;
    r.start();
    r.system.write_error = EIO;
    try {
      r.terminal.write("x");
      ADD_FAILURE() << "the write returned";
    } catch (const FakeTerminalSystem::Ended& ended) {
      EXPECT_EQ(ended.sig, SIGHUP);
    } catch (const base::OutputFailure& failure) {
      ADD_FAILURE() << "taken as a write error: " << failure.system_error;
    }
    EXPECT_FALSE(r.system.raw_modes);
    EXPECT_EQ(r.terminal.state(), TerminalState::kGivenBack);
  }
  {
    Rig r;
    r.start();
    r.system.write_error = ENOSPC;
    try {
      r.terminal.write("x");
      ADD_FAILURE() << "the write returned";
    } catch (const base::OutputFailure& failure) {
      EXPECT_EQ(failure.system_error, ENOSPC);
    }
    EXPECT_NO_THROW(r.terminal.write("y"));
  }
}

TEST(TerminalStateTest, AResizeAsksForARedrawAndSigintsAreCounted) {
  Rig r;
  r.start();
  r.system.send(SIGWINCH);
  r.system.send(SIGINT);
  r.system.send(SIGINT);
  EXPECT_TRUE(r.terminal.take_redraw());
  EXPECT_EQ(r.system.written, "");  // nothing was given back: no start-up sequence
  EXPECT_EQ(r.terminal.take_breaks(), 2);
  EXPECT_EQ(r.terminal.take_breaks(), 0);
  EXPECT_EQ(r.system.wakes_pending(), 0);
  EXPECT_EQ(r.system.stops.size(), 0u);
}

// The pipe is shared: a taker of one kind of event empties it, and a wait on
// it must still end at once for an event of the other kind (a screen flush
// takes the redraw between the key poll's taking of the breaks and its wait).
TEST(TerminalStateTest, TakingOneEventLeavesTheOtherAwake) {
  Rig r;
  r.start();
  r.system.send(SIGINT);
  EXPECT_FALSE(r.terminal.take_redraw());
  EXPECT_GT(r.system.wakes_pending(), 0);
  EXPECT_EQ(r.terminal.take_breaks(), 1);
  EXPECT_EQ(r.system.wakes_pending(), 0);

  r.system.send(SIGWINCH);
  EXPECT_EQ(r.terminal.take_breaks(), 0);
  EXPECT_GT(r.system.wakes_pending(), 0);
  EXPECT_TRUE(r.terminal.take_redraw());
  EXPECT_EQ(r.system.wakes_pending(), 0);
}

// Keys from a pipe, the screen on the terminal: no modes are ever set, the
// reset sequence still goes out at a stop, and the return redraws.
TEST(TerminalStateTest, KeysNotFromTheTerminal) {
  Rig r(false);
  r.terminal.start();
  EXPECT_EQ(r.terminal.state(), TerminalState::kRawForeground);
  r.system.send(SIGTSTP);
  EXPECT_EQ(r.system.resets, 1);
  EXPECT_TRUE(r.terminal.take_redraw());
  r.terminal.restore();
  EXPECT_EQ(r.system.mode_sets, 0);
  EXPECT_EQ(r.system.resets, 2);
}

// Keys from a pipe: each read takes one byte and leaves the rest for the
// next reader; a poll woken by a signal empties the wake-up pipe at once.
TEST(TerminalReadTest, OneByteAReadAndEveryWakeEmptied) {
  int keys[2];
  ASSERT_EQ(pipe2(keys, O_NONBLOCK), 0);  // a read finds the pipe empty, never waits
  FakeTerminalSystem system;
  TerminalStateMachine machine(system);
  system.attach(machine);
  {
    Terminal terminal(system, machine, keys[0], -1, false, true, TerminalKind::kOther);
    terminal.start();
    ASSERT_EQ(write(keys[1], "n\recho ok\r", 10), 10);
    std::string bytes;
    ASSERT_TRUE(terminal.read_keys(bytes, 0));
    EXPECT_EQ(bytes, "n");
    int left = 0;
    ASSERT_EQ(ioctl(keys[0], FIONREAD, &left), 0);
    EXPECT_EQ(left, 9);

    system.continue_in_foreground = {false};
    system.send(SIGTSTP);  // continued in the background: a wake, no event
    ASSERT_GT(system.wakes_pending(), 0);
    system.foreground = false;
    bytes.clear();
    char rest[9];
    ASSERT_EQ(read(keys[0], rest, sizeof rest), 9);  // so the poll below finds no key
    system.continue_in_foreground = {true};
    ASSERT_TRUE(terminal.read_keys(bytes, 0));  // stops until in the foreground, then polls
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(system.wakes_pending(), 0);
  }
  close(keys[0]);
  close(keys[1]);
}

}  // namespace
}  // namespace terminal
