// The terminal kind read from TERM and XTERM_VERSION, and which kind numbers
// shifted function keys its own way.
#include "terminal/terminal.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace terminal {
namespace {

TEST(TerminalKindTest, FromTheEnvironment) {
  struct Case {
    const char* term;
    bool xterm_version;
    bool mlterm_version;
    bool tmux;
    bool screen;
    TerminalKind kind;
  };
  const Case cases[] = {
      {"xterm", true, false, false, false, TerminalKind::kXterm},
      {"xterm-256color", true, false, false, false, TerminalKind::kXterm},
      // Other terminals call themselves xterm too; only xterm sets the variable.
      {"xterm-256color", false, false, false, false, TerminalKind::kOther},
      // Inherited into a multiplexer, the variable no longer names the terminal.
      {"tmux-256color", true, false, false, false, TerminalKind::kTmuxInXterm},
      {"tmux-256color", false, false, true, false, TerminalKind::kTmux},
      {"xterm-256color", true, true, true, false, TerminalKind::kOther},
      {"xterm-256color", true, false, false, true, TerminalKind::kOther},
      // tmux calls itself screen too; TMUX tells it from GNU screen, STY
      // names GNU screen, and XTERM_VERSION the xterm outside it.
      {"screen-256color", false, false, true, false, TerminalKind::kTmux},
      {"screen-256color", true, false, true, false, TerminalKind::kTmuxInXterm},
      {"tmux", true, true, true, false, TerminalKind::kTmuxInXterm},
      {"screen", false, false, false, false, TerminalKind::kScreen},
      {"screen.xterm-256color", false, false, false, true, TerminalKind::kScreen},
      {"screen", true, false, false, false, TerminalKind::kScreen},
      {"screen", true, false, false, true, TerminalKind::kScreenInXterm},
      {"screen.xterm-256color", true, false, false, true, TerminalKind::kScreenInXterm},
      {"screen", false, false, true, true, TerminalKind::kScreen},
      {"linux", false, false, false, false, TerminalKind::kLinuxConsole},
      {"linux-16color", false, false, false, false, TerminalKind::kLinuxConsole},
      {"linuxish", false, false, false, false, TerminalKind::kOther},
      {"", false, false, false, false, TerminalKind::kOther},
      // st sets TERM itself, also when started from inside tmux (TMUX inherited).
      {"st-256color", false, false, false, false, TerminalKind::kSt},
      {"st", false, false, true, false, TerminalKind::kSt},
      {"stterm-256color", false, false, false, false, TerminalKind::kSt},
      {"st52", false, false, false, false, TerminalKind::kOther},
      {"sterm", false, false, false, false, TerminalKind::kOther},
      // mlterm sets TERM=mlterm (ssh passes it on without MLTERM), or, told
      // to call itself xterm, only its variable is left.
      {"mlterm", false, true, false, false, TerminalKind::kMlterm},
      {"mlterm", false, false, false, false, TerminalKind::kMlterm},
      {"mlterm-256color", false, false, true, false, TerminalKind::kMlterm},
      {"xterm", false, true, false, false, TerminalKind::kMlterm},
      {"screen-256color", false, true, true, false, TerminalKind::kTmux},
      // xterm started from mlterm inherits MLTERM, and the other way round.
      {"xterm", true, true, false, false, TerminalKind::kXterm},
      {"mlterm", true, true, false, false, TerminalKind::kMlterm},
  };
  for (const Case& c : cases)
    EXPECT_EQ(terminal_kind({c.term, c.xterm_version, c.mlterm_version, c.tmux, c.screen}), c.kind)
        << c.term << " " << c.xterm_version << " " << c.mlterm_version << " " << c.tmux << " "
        << c.screen;
}

TEST(TerminalKindTest, StartAndResetSequences) {
  struct Case {
    TerminalKind kind;
    bool keys_from_terminal;
    const char* start;
    const char* reset;
  };
  // xterm and mlterm are asked for Alt as ESC and the key while the keys come
  // from them, and given back the setting saved; the cursor's default shape
  // is each terminal's own.
  const Case cases[] = {
      {TerminalKind::kXterm, true, "\x1b[?1036s\x1b[?1036h", "\x1b[0m\x1b[2 q\x1b[?25h\x1b[?1036r"},
      {TerminalKind::kXterm, false, "", "\x1b[0m\x1b[2 q\x1b[?25h"},
      {TerminalKind::kMlterm, true, "\x1b[?1036s\x1b[?1036h", "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1036r"},
      {TerminalKind::kMlterm, false, "", "\x1b[0m\x1b[0 q\x1b[?25h"},
      {TerminalKind::kSt, true, "", "\x1b[0m\x1b[0 q\x1b[?25h"},
      {TerminalKind::kLinuxConsole, true, "", "\x1b[0m\x1b[?0c\x1b[?25h"},
      {TerminalKind::kOther, true, "", "\x1b[0m\x1b[0 q\x1b[?25h"},
      // Inside GNU screen, xterm outside is asked through screen's passthrough.
      {TerminalKind::kScreenInXterm, true, "\x1bP\x1b[?1036s\x1b[?1036h\x1b\\",
       "\x1b[0m\x1b[0 q\x1b[?25h\x1bP\x1b[?1036r\x1b\\"},
      {TerminalKind::kScreenInXterm, false, "", "\x1b[0m\x1b[0 q\x1b[?25h"},
      {TerminalKind::kScreen, true, "", "\x1b[0m\x1b[0 q\x1b[?25h"},
      {TerminalKind::kTmux, true, "", "\x1b[0m\x1b[0 q\x1b[?25h"},
      // Through tmux, with each ESC inside doubled.
      {TerminalKind::kTmuxInXterm, true, "\x1bPtmux;\x1b\x1b[?1036s\x1b\x1b[?1036h\x1b\\",
       "\x1b[0m\x1b[0 q\x1b[?25h\x1bPtmux;\x1b\x1b[?1036r\x1b\\"},
      {TerminalKind::kTmuxInXterm, false, "", "\x1b[0m\x1b[0 q\x1b[?25h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.keys_from_terminal);
    EXPECT_EQ(terminal_start_sequence(c.kind, c.keys_from_terminal), c.start);
    EXPECT_EQ(terminal_reset_sequence(c.kind, c.keys_from_terminal), c.reset);
  }
}

// SIGINTs arriving while the main flow takes the count, over and over: each
// is counted once. The sender sends the next only once the main flow has
// counted the last, so that the kernel merges none and each lands somewhere
// in the loop that takes the count.
TEST(TerminalTest, NoSigintIsLostWhileTheBreaksAreTaken) {
  // Handlers only; nothing here touches a terminal.
  const std::unique_ptr<Terminal> terminal = Terminal::open(true, true);
  ASSERT_TRUE(terminal);
  constexpr long kSignals = 20'000;
  std::atomic<long> counted{0};
  std::atomic<bool> done{false};
  long lost_at = -1;
  std::thread sender([&] {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);  // so the main thread takes each
    for (long i = 0; i < kSignals && lost_at < 0; ++i) {
      kill(getpid(), SIGINT);
      // Bounds a hang only: a counted signal shows within microseconds.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (counted.load() <= i)
        if (std::chrono::steady_clock::now() > deadline) {
          lost_at = i;
          break;
        }
    }
    done = true;
  });
  while (!done)
    if (const int n = terminal->take_breaks()) counted += n;
  sender.join();
  EXPECT_EQ(lost_at, -1) << "signal " << lost_at << " was never counted";
  EXPECT_EQ(counted.load() + terminal->take_breaks(), lost_at < 0 ? kSignals : lost_at);
}

}  // namespace
}  // namespace terminal
