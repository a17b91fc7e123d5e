// The whole program in a pseudo-terminal, read back through a real terminal
// emulator: what a person sees, cell by cell.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/dialogue_session.h"
#include "tests/support/terminal_session.h"
#include "tests/test_paths.h"

namespace testing_support {
namespace {

const Rgb kBlack{0, 0, 0};
const Rgb kDarkGrey{85, 85, 85};
const Rgb kLightGrey{170, 170, 170};
const Rgb kCyan{0, 170, 170};
const Rgb kMagenta{170, 0, 170};
const Rgb kLightCyan{85, 255, 255};
const Rgb kLightMagenta{255, 85, 255};
const Rgb kWhite{255, 255, 255};


// Checks the glyphs of `text` from column `from`, and their colours as a
// person sees them: the foreground of every glyph but a blank, whose
// foreground does not show, and the black background of all.
void expect_run(const TerminalSession& s, int row, int from, const std::string& text, Rgb fg) {
  for (size_t i = 0; i < text.size(); ++i) {
    const TermCell cell = s.cell(row, from + static_cast<int>(i));
    EXPECT_EQ(cell.glyph, std::string(1, text[i])) << "row " << row << " col " << from + i;
    if (text[i] != ' ') {
      EXPECT_EQ(cell.fg.rgb, fg) << "row " << row << " col " << from + i;
    }
    EXPECT_EQ(cell.bg.rgb, kBlack);
  }
}

TEST(TerminalDialogueTest, OpeningScreenOn80Columns) {
  Dialogue d("205,Alabama\r\n");
  TerminalSession& s = *d.session;
  ASSERT_TRUE(d.at_prompt(2)) << s.screen_text();
  for (int col = 1; col <= 50; ++col) {
    EXPECT_EQ(s.cell(1, col).glyph, kRule) << col;
    EXPECT_EQ(s.cell(1, col).fg.rgb, kDarkGrey) << col;
    EXPECT_EQ(s.cell(1, col).bg.rgb, kBlack) << col;
  }
  expect_run(s, 1, 51, ">", kDarkGrey);
  expect_run(s, 1, 52, " Dialzon v1.0 by Quevix!", kWhite);
  for (int col = 76; col <= 80; ++col) EXPECT_EQ(s.cell(1, col).glyph, " ");
  expect_run(s, 2, 1, "Please Enter a 3 digit AC: ", kLightMagenta);
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(s.row_text(row, true), "") << row;
  const CursorState cursor = s.cursor();
  EXPECT_EQ(cursor.row, 2);
  EXPECT_EQ(cursor.col, 28);
  EXPECT_EQ(cursor.shape, CursorShape::kUnderline);
  EXPECT_FALSE(s.alternate_screen());
}

TEST(TerminalDialogueTest, OpeningScreenOn40ColumnsIn16Colours) {
  Dialogue d("205,Alabama\r\n", 25, 60, false);
  TerminalSession& s = *d.session;
  ASSERT_TRUE(d.at_prompt(3)) << s.screen_text();
  for (int col = 1; col <= 40; ++col) EXPECT_EQ(s.cell(1, col).glyph, kRule) << col;
  EXPECT_EQ(s.cell(1, 41).glyph, " ");  // the screen is 40 columns wide
  for (int col = 1; col <= 10; ++col) EXPECT_EQ(s.cell(2, col).glyph, kRule) << col;
  EXPECT_EQ(s.cell(2, 11).glyph, ">");
  EXPECT_EQ(s.row_text(2, true).substr(s.row_text(2, true).find('>')), "> Dialzon v1.0 by Quevix!");
  // The PC colours through the 16 ANSI colours: dark grey, bright white,
  // light magenta.
  EXPECT_TRUE(s.cell(2, 11).fg.indexed);
  EXPECT_EQ(s.cell(2, 11).fg.index, 8);
  EXPECT_EQ(s.cell(2, 13).fg.index, 15);
  EXPECT_EQ(s.cell(3, 1).fg.index, 13);
  EXPECT_EQ(s.cell(3, 1).bg.index, 0);
}

TEST(TerminalDialogueTest, LookupThenNo) {
  Dialogue d("205,Alabama\r\n206,Washington\r\n");
  TerminalSession& s = *d.session;
  ASSERT_TRUE(d.at_prompt(2));
  s.send("205\r");
  ASSERT_TRUE(s.wait_for_text(6, "Find another? (y/n):", kWait)) << s.screen_text();
  expect_run(s, 2, 28, "205", kMagenta);
  expect_run(s, 3, 1, "AC Found:", kCyan);
  expect_run(s, 4, 1, "Alabama", kLightCyan);
  for (int col = 1; col <= 79; ++col) EXPECT_EQ(s.cell(5, col).glyph, kRule) << col;
  EXPECT_EQ(s.cell(5, 80).glyph, " ");
  expect_run(s, 6, 1, "Find another? (y/n): ", kLightGrey);
  EXPECT_FALSE(s.cursor().visible);  // no cursor while the key poll waits
  s.send("x\x1bOPn");  // ignored keys show nothing: "No" follows the prompt
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
  EXPECT_EQ(s.row_text(6, true), "Find another? (y/n): No");
  expect_run(s, 6, 22, "No", kWhite);
  EXPECT_EQ(s.row_text(4, true), "Alabama");  // the screen keeps its contents
  const CursorState cursor = s.cursor();
  EXPECT_EQ(cursor.row, 7);
  EXPECT_EQ(cursor.col, 1);
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(termios_difference(s.initial_termios(), s.termios()), "");
}

TEST(TerminalDialogueTest, ApologyThenYesStartsOver) {
  Dialogue d("205,Alabama\r\n");
  TerminalSession& s = *d.session;
  ASSERT_TRUE(d.at_prompt(2));
  s.send("999\r");
  ASSERT_TRUE(s.wait_for_text(5, "Find another? (y/n):", kWait)) << s.screen_text();
  expect_run(s, 3, 1, "Sorry, 999 was not located in our extensive AC database!", kWhite);
  s.send("Y");
  // "Yes", then the screen is cleared and the opening drawn again.
  ASSERT_TRUE(s.wait_for(
      [](const TerminalSession& t) {
        return t.row_text(2, true) == "Please Enter a 3 digit AC:" && t.row_text(5, true).empty();
      },
      kWait))
      << s.screen_text();
  EXPECT_EQ(s.cell(1, 51).glyph, ">");
  EXPECT_EQ(s.cell(1, 53).fg.rgb, kWhite);  // the banner as on the first run
  EXPECT_EQ(s.cell(1, 80).bg.rgb, kBlack);
  s.send("205\rn");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
  EXPECT_EQ(s.row_text(4, true), "Alabama");
}

TEST(TerminalDialogueTest, MissingDataFileWaitsForAKey) {
  Dialogue d("", 25, 80, true, false);
  TerminalSession& s = *d.session;
  ASSERT_TRUE(d.at_prompt(2));
  // The key typed ahead is thrown away before the wait.
  s.send("205\rq");
  ASSERT_TRUE(s.wait_for_text(6, "Press any key to return to system", kWait)) << s.screen_text();
  EXPECT_EQ(s.row_text(3, true), "");
  EXPECT_EQ(s.row_text(4, true), "File not found in module AC       at address 0001:00A4");
  EXPECT_EQ(s.row_text(5, true), "");
  // The report takes the colours already in the cells it overwrites (as the
  // first clear left them), not magenta, the colour in force.
  EXPECT_EQ(s.cell(4, 1).fg.rgb, kLightGrey);
  ASSERT_TRUE(s.wait_for_input_wait(kWait));
  s.send("q");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(255));
  EXPECT_EQ(termios_difference(s.initial_termios(), s.termios()), "");
}

TEST(TerminalDialogueTest, BreakAtThePrompt) {
  Dialogue d("205,Alabama\r\n");
  TerminalSession& s = *d.session;
  ASSERT_TRUE(d.at_prompt(2));
  s.send("21\x03x");  // the key after the break is thrown away
  ASSERT_TRUE(s.wait_for_text(3, "Press any key to return to system", kWait)) << s.screen_text();
  EXPECT_EQ(s.row_text(2, true), "Please Enter a 3 digit AC: 21*Break*");
  ASSERT_TRUE(s.wait_for_input_wait(kWait));
  s.send(" ");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
}

TEST(TerminalDialogueTest, EditingKeysAndCursorShapes) {
  Dialogue d("205,Alabama\r\n");
  TerminalSession& s = *d.session;
  ASSERT_TRUE(d.at_prompt(2));
  s.send("25");
  s.send("\x1b[D");  // Left
  s.send("\x1b[2~");  // Ins
  ASSERT_TRUE(s.wait_for([](const TerminalSession& t) { return t.cursor().shape == CursorShape::kBlock; },
                         kWait));
  s.send("0");
  ASSERT_TRUE(s.wait_for_text(2, "AC: 205", kWait)) << s.screen_text();
  s.send("\x1b[H");  // Home: insert mode off again
  ASSERT_TRUE(s.wait_for(
      [](const TerminalSession& t) {
        return t.cursor().col == 28 && t.cursor().shape == CursorShape::kUnderline;
      },
      kWait));
  s.send("\x14");  // Ctrl+T: the key line
  ASSERT_TRUE(s.wait_for_text(25, "1       2       3", kWait)) << s.screen_text();
  s.send("\x14");
  ASSERT_TRUE(s.wait_for([](const TerminalSession& t) { return t.row_text(25, true).empty(); }, kWait));
  s.send("\x1b[F\r");  // End, Enter
  ASSERT_TRUE(s.wait_for_text(3, "AC Found:", kWait)) << s.screen_text();
  s.send("n");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
}

TEST(TerminalDialogueTest, RefusedAnswersScrollTheWindow) {
  Dialogue d("205,Alabama\r\n");
  TerminalSession& s = *d.session;
  ASSERT_TRUE(d.at_prompt(2));
  for (int i = 0; i < 30; ++i) s.send("1234\r");
  s.send("99\r");
  ASSERT_TRUE(s.wait_for(
      [](const TerminalSession& t) {
        return t.row_text(23, true) == "Please Enter a 3 digit AC: 99" &&
               t.row_text(24, true) == "Please Enter a 3 digit AC:";
      },
      kWait))
      << s.screen_text();
  EXPECT_EQ(s.row_text(1, true), "Please Enter a 3 digit AC: 1234");  // the banner scrolled away
  EXPECT_EQ(s.row_text(25, true), "");                                // the key line stays
  s.send("205\r");
  ASSERT_TRUE(s.wait_for_text(24, "Find another?", kWait)) << s.screen_text();
  s.send("n");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
}

TEST(TerminalDialogueTest, TerminationRestoresTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    // In the middle of the opening rule.
    const auto d = stopped_in_rule("205,Alabama\r\n", 1, 50);
    ASSERT_TRUE(d) << "the program was never caught drawing the rule";
    TerminalSession& s = *d->session;
    EXPECT_FALSE(s.cursor().visible);
    s.kill(sig);
    s.resume();
    EXPECT_EQ(s.wait_exit(kWait), ExitStatus::killed_by(sig));
    EXPECT_EQ(termios_difference(s.initial_termios(), s.termios()), "");
    EXPECT_TRUE(s.cursor().visible);
  }
  Dialogue d("205,Alabama\r\n");
  TerminalSession& s = *d.session;
  ASSERT_TRUE(d.at_prompt(2));
  s.kill(SIGTERM);
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::killed_by(SIGTERM));
  EXPECT_EQ(termios_difference(s.initial_termios(), s.termios()), "");
  EXPECT_TRUE(s.cursor().visible);
}

TEST(TerminalDialogueTest, ResizeRedrawsTheWholeScreen) {
  Dialogue d("205,Alabama\r\n");
  TerminalSession& s = *d.session;
  ASSERT_TRUE(d.at_prompt(2));
  s.send("20");
  ASSERT_TRUE(s.wait_for_text(2, "AC: 20", kWait));
  s.resize(30, 100);
  // Whatever the terminal kept, the model is drawn again at the top left.
  ASSERT_TRUE(s.wait_for(
      [](const TerminalSession& t) {
        return t.row_text(2, true) == "Please Enter a 3 digit AC: 20" && t.cell(1, 51).glyph == ">";
      },
      kWait))
      << s.screen_text();
  s.send("5\r");
  ASSERT_TRUE(s.wait_for_text(3, "AC Found:", kWait)) << s.screen_text();
  s.send("n");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
}

TEST(TerminalDialogueTest, InterruptFromOutsideIsCtrlBreak) {
  Dialogue d("205,Alabama\r\n");
  TerminalSession& s = *d.session;
  ASSERT_TRUE(d.at_prompt(2));
  s.send("20");
  ASSERT_TRUE(s.wait_for_text(2, "AC: 20", kWait));
  s.kill(SIGINT);
  ASSERT_TRUE(s.wait_for_text(3, "Press any key to return to system", kWait)) << s.screen_text();
  EXPECT_EQ(s.row_text(2, true), "Please Enter a 3 digit AC: 20*Break*");
  ASSERT_TRUE(s.wait_for_input_wait(kWait));
  s.send("x");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
}

TEST(TerminalDialogueTest, OutputToAFileWhileTypingAtTheTerminal) {
  Dialogue d("", 25, 80, true, false);
  d.folder.write("AC.DAT", "205,Alabama\r\n");
  // A second session whose standard output goes to a file.
  SessionOptions options;
  options.argv = {dialzon_path()};
  options.cwd = d.folder.path();
  options.stdout_path = d.folder.path() + "/out";
  d.session.reset();
  TerminalSession s(options);
  // Only line entry's echo reaches the terminal. Keys typed before the
  // program set up the terminal would be the kernel's to echo.
  ASSERT_TRUE(s.wait_for_input_wait(kWait));
  s.send("205");
  ASSERT_TRUE(s.wait_for_text(1, "205", kWait)) << s.screen_text();
  s.send("\rn");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
  std::ifstream file(d.folder.path() + "/out", std::ios::binary);
  const std::string out((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(out, std::string(50, '\xc4') + "> Dialzon v1.0 by Quevix!\r\nPlease Enter a 3 digit AC: 205\r\n"
                 "AC Found:\r\nAlabama\r\n" + std::string(79, '\xc4') + "\r\nFind another? (y/n): No\r\n");
  EXPECT_EQ(s.row_text(2, true), "");  // nothing but the echo on the screen
  EXPECT_EQ(termios_difference(s.initial_termios(), s.termios()), "");
}

// The report went to the file; a wait for a key at the terminal would hold
// up a script that is waiting for the file.
TEST(TerminalDialogueTest, AFatalErrorWithOutputToAFileWaitsForNoKey) {
  ScratchFolder folder;  // no AC.DAT
  SessionOptions options;
  options.argv = {dialzon_path()};
  options.cwd = folder.path();
  options.stdout_path = folder.path() + "/out";
  TerminalSession s(options);
  ASSERT_TRUE(s.wait_for_input_wait(kWait));
  s.send("205\r");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(255));
  std::ifstream file(folder.path() + "/out", std::ios::binary);
  const std::string out((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(out.ends_with("Please Enter a 3 digit AC: 205\r\n\r\n"
                            "File not found in module AC       at address 0001:00A4\r\n"))
      << out;
  EXPECT_EQ(s.screen_text().find("Press any key"), std::string::npos) << s.screen_text();
  EXPECT_EQ(termios_difference(s.initial_termios(), s.termios()), "");
}

TEST(TerminalDialogueTest, TooSmallATerminalIsRefused) {
  Dialogue d("205,Alabama\r\n", 20, 80);
  EXPECT_EQ(d.session->wait_exit(kWait), ExitStatus::exited_with(255));
  EXPECT_NE(d.session->screen_text().find("at least 40 by 24"), std::string::npos)
      << d.session->screen_text();
}

}  // namespace
}  // namespace testing_support
