// The terminal kind read from TERM and XTERM_VERSION, and which kind numbers
// shifted function keys its own way.
#include "platform/terminal.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform
