// The terminal kind read from TERM and XTERM_VERSION, and which kind numbers
// shifted function keys its own way.
#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/terminal_keys.h"

namespace platform {
namespace {

TEST(TerminalKindTest, FromTermAndXtermVersion) {
  struct Case {
    const char* term;
    bool xterm_version;
    bool multiplexer;
    TerminalKind kind;
  };
  const Case cases[] = {
      {"xterm", true, false, TerminalKind::kXterm},
      {"xterm-256color", true, false, TerminalKind::kXterm},
      // Other terminals call themselves xterm too; only xterm sets the variable.
      {"xterm-256color", false, false, TerminalKind::kOther},
      // Inherited into a multiplexer, the variable no longer names the terminal.
      {"tmux-256color", true, false, TerminalKind::kOther},
      {"screen", true, false, TerminalKind::kOther},
      {"xterm-256color", true, true, TerminalKind::kOther},
      {"linux", false, false, TerminalKind::kLinuxConsole},
      {"linux-16color", false, false, TerminalKind::kLinuxConsole},
      {"linuxish", false, false, TerminalKind::kOther},
      {"", false, false, TerminalKind::kOther},
  };
  for (const Case& c : cases)
    EXPECT_EQ(terminal_kind(c.term, c.xterm_version, c.multiplexer), c.kind)
        << c.term << " " << c.xterm_version << " " << c.multiplexer;
}

TEST(TerminalKindTest, OnlyTheLinuxConsoleNumbersShiftedFunctionKeysItsOwnWay) {
  EXPECT_EQ(shifted_function_keys(TerminalKind::kLinuxConsole), ShiftedFunctionKeys::kLinuxConsole);
  EXPECT_EQ(shifted_function_keys(TerminalKind::kXterm), ShiftedFunctionKeys::kRxvt);
  EXPECT_EQ(shifted_function_keys(TerminalKind::kOther), ShiftedFunctionKeys::kRxvt);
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
}  // namespace platform
