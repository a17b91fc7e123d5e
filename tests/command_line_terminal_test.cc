// The command line's additions in a pseudo-terminal: codes answered without
// the screen, the NO87 text ahead of the opening, and the note on standard
// error once the terminal is given back after a fatal error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/dialogue_session.h"
#include "tests/support/terminal_session.h"
#include "tests/test_paths.h"

namespace testing_support {
namespace {

TEST(CommandLineTerminalTest, CodesAreAnsweredWithoutTheScreen) {
  ScratchFolder folder;
  folder.write("AC.DAT", "205,North\r\n205,Caf\x82\r\n");
  SessionOptions options;
  options.argv = {dialzon_path(), "205", "555"};
  options.cwd = folder.path();
  options.env = {{"LC_ALL", std::string("C.UTF-8")}};
  TerminalSession s(options);
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(1));
  // The kernel turns each line feed into CR LF: no screen was set up, so
  // the terminal's modes were never touched.
  EXPECT_EQ(s.output_bytes(),
            "205\tNorth\r\n205\tCaf\xc3\xa9\r\ndialzon: 555: not located\r\n");
  EXPECT_EQ(termios_difference(s.initial_termios(), s.termios()), "");
}

// Nothing from the data file or an argument drives the terminal: the bytes
// that reach it, in each locale.
TEST(CommandLineTerminalTest, ControlBytesNeverReachTheTerminal) {
  ScratchFolder folder;
  folder.write("AC.DAT", "415,\"\033]2;PWNED\007\033[31mRED\x9b" "1m\"\r\n");
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    const char* locale;
    std::string bytes;
  };
  const Case cases[] = {
      {"a place, not UTF-8", {"415"}, "C", "?]2;PWNED??[31mRED?1m\r\n"},
      // Code page 437's glyphs: ESC is a left arrow, BEL a bullet.
      {"a place, UTF-8", {"415"}, "C.UTF-8",
       "\xe2\x86\x90]2;PWNED\xe2\x80\xa2\xe2\x86\x90[31mRED\xc2\xa2" "1m\r\n"},
      {"an argument on standard error", {"\033]2;X\a"}, "C.UTF-8",
       "dialzon: $'\\033]2;X\\a': not a three-digit area code\r\n"},
      {"a label", {"415", "\033[2J"}, "C",
       "415\t?]2;PWNED??[31mRED?1m\r\ndialzon: $'\\033[2J': not a three-digit area code\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SessionOptions options;
    options.argv = {dialzon_path()};
    options.argv.insert(options.argv.end(), c.arguments.begin(), c.arguments.end());
    options.cwd = folder.path();
    options.env = {{"LC_ALL", std::string(c.locale)}};
    TerminalSession s(options);
    s.wait_exit(kWait);
    EXPECT_EQ(s.output_bytes(), c.bytes);
  }
}

TEST(CommandLineTerminalTest, No87TextReachesTheTerminalBeforeTheOpening) {
  ScratchFolder folder;
  folder.write("AC.DAT", "205,North\r\n");
  SessionOptions options;
  options.argv = {dialzon_path()};
  options.cwd = folder.path();
  options.env = {{"NO87", std::string("  coprocessor off")}};
  TerminalSession s(options);
  ASSERT_TRUE(s.wait_for_text(2, "Please Enter a 3 digit AC:", kWait)) << s.screen_text();
  const std::string& bytes = s.output_bytes();
  const size_t text = bytes.find("coprocessor off\r\n");
  ASSERT_NE(text, std::string::npos);
  EXPECT_LT(text, bytes.find(kRule));
  // Then the opening clears the screen, as it always does.
  EXPECT_EQ(s.screen_text().find("coprocessor off"), std::string::npos) << s.screen_text();
  s.send("205\rn");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
}

TEST(CommandLineTerminalTest, MissingDataIsNamedAfterTheTerminalIsGivenBack) {
  ScratchFolder folder;
  SessionOptions options;
  options.argv = {dialzon_path()};
  options.cwd = folder.path();
  TerminalSession s(options);
  ASSERT_TRUE(s.wait_for_text(2, "Please Enter a 3 digit AC:", kWait)) << s.screen_text();
  s.send("205\r");
  ASSERT_TRUE(s.wait_for_screen_text("Press any key to return to system", kWait))
      << s.screen_text();
  EXPECT_NE(s.screen_text().find("File not found in module AC       at address 0001:00A4"),
            std::string::npos);
  ASSERT_TRUE(s.wait_for_input_wait(kWait));
  s.send("x");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(255));
  const std::string installed =
      std::filesystem::canonical(dialzon_path()).parent_path().parent_path().string() +
      "/share/dialzon/AC.DAT";
  // The line below the report's rows, once the program has finished; a long
  // one wraps onto the next row.
  std::string line = s.row_text(7, true);
  if (line.size() == 80) line += s.row_text(8, true);
  EXPECT_EQ(line, "dialzon: no AC.DAT: tried " + folder.path() + "/AC.DAT and " + installed)
      << s.screen_text();
  // On a terminal the report is seen: it is not copied to standard error.
  EXPECT_EQ(s.screen_text().find("dialzon: File not found"), std::string::npos) << s.screen_text();
  EXPECT_EQ(termios_difference(s.initial_termios(), s.termios()), "");
}

}  // namespace
}  // namespace testing_support
