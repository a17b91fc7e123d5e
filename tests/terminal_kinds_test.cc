// The whole program on the terminals that differ from the rest: keypad Enter
// sent as LF, typed code page pictures, xterm's Alt keys, the Linux console's
// cursor, and a terminal shared with other programs while the keys come from
// a pipe.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/dialogue_session.h"
#include "tests/dialogue_texts.h"
#include "tests/support/terminal_session.h"
#include "tests/test_paths.h"

namespace testing_support {
namespace {

constexpr const char* kPromptRow = "Please Enter a 3 digit AC:";

TEST(TerminalKindsTest, LineFeedIsEnterUnlessItFollowsACarriageReturn) {
  {
    SCOPED_TRACE("keypad Enter as LF");
    Dialogue d(kTwoStates);
    TerminalSession& s = *d.session;
    ASSERT_TRUE(d.at_prompt(2));
    s.send("205\n");
    ASSERT_TRUE(s.wait_for_text(6, "Find another? (y/n):", kWait)) << s.screen_text();
    EXPECT_EQ(s.row_text(4, true), "Alabama");
    s.send("n");
    EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
  }
  {
    SCOPED_TRACE("lines pasted with CR LF");
    Dialogue d(kTwoStates);
    TerminalSession& s = *d.session;
    ASSERT_TRUE(d.at_prompt(2));
    // One Enter per line: a second one would enter an empty answer, which is
    // refused with one more prompt.
    s.send("1234\r\n206\r\n");
    ASSERT_TRUE(s.wait_for_text(7, "Find another? (y/n):", kWait)) << s.screen_text();
    EXPECT_EQ(s.row_text(2, true), std::string(kPromptRow) + " 1234");
    EXPECT_EQ(s.row_text(3, true), std::string(kPromptRow) + " 206");
    EXPECT_EQ(s.row_text(5, true), "Washington");
    s.send("n");
    EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
  }
}

TEST(TerminalKindsTest, PicturesOfLiteralCodesAreTypedAndOthersBeep) {
  Dialogue d(kTwoStates);
  TerminalSession& s = *d.session;
  ASSERT_TRUE(d.at_prompt(2));
  // Codes 1, 4, 15, 16, 17, 19, 22, 23, 24, 25 and 26.
  const std::string literals = "☺♦☼►◄‼▬↨↑↓→";
  s.send(literals);
  ASSERT_TRUE(s.wait_for_text(2, literals, kWait)) << s.screen_text();
  EXPECT_EQ(s.row_text(2, true), std::string(kPromptRow) + " " + literals);
  EXPECT_EQ(s.bells(), 0);
  // Codes 13 (Enter), 27 (Esc) and 8 (Backspace) are commands: a beep each,
  // and the line stays as it is.
  s.send("♪←◘");
  ASSERT_TRUE(s.wait_for([](const TerminalSession& t) { return t.bells() == 3; }, kWait))
      << s.bells();
  EXPECT_EQ(s.row_text(2, true), std::string(kPromptRow) + " " + literals);
  EXPECT_EQ(s.row_text(3, true), "");
  s.send("\x15" "205\r");  // Ctrl+U erases the line
  ASSERT_TRUE(s.wait_for_text(6, "Find another? (y/n):", kWait)) << s.screen_text();
  s.send("n");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
}

// The xterm modes a run set ('s' save, 'h' set, 'r' restore), in order.
std::string alt_mode_requests(const std::string& bytes) {
  std::string letters;
  const std::string intro = "\x1b[?1036";
  for (size_t at = bytes.find(intro); at != std::string::npos; at = bytes.find(intro, at + 1))
    if (at + intro.size() < bytes.size()) letters += bytes[at + intro.size()];
  return letters;
}

// The final key wait drops keys typed before it begins: a key is pressed
// once the program waits for it.
ExitStatus press_a_key_at_the_wait(TerminalSession& s) {
  EXPECT_TRUE(s.wait_for_input_wait(kWait));
  s.send("x");
  return s.wait_exit(kWait);
}

struct Ending {
  const char* name;
  bool with_data;
  // Drives the program at its prompt to its end; gives the expected status.
  std::function<ExitStatus(TerminalSession&)> finish;
};

const Ending kEndings[] = {
    {"answer N", true,
     [](TerminalSession& s) {
       s.send("205\r");
       EXPECT_TRUE(s.wait_for_text(6, "Find another?", kWait)) << s.screen_text();
       s.send("n");
       return ExitStatus::exited_with(0);
     }},
    {"break", true,
     [](TerminalSession& s) {
       s.send("\x03");
       EXPECT_TRUE(s.wait_for_text(3, "Press any key", kWait)) << s.screen_text();
       EXPECT_EQ(press_a_key_at_the_wait(s), ExitStatus::exited_with(0));
       return ExitStatus::exited_with(0);
     }},
    {"fatal error", false,
     [](TerminalSession& s) {
       s.send("205\r");
       EXPECT_TRUE(s.wait_for_text(6, "Press any key", kWait)) << s.screen_text();
       EXPECT_EQ(press_a_key_at_the_wait(s), ExitStatus::exited_with(255));
       return ExitStatus::exited_with(255);
     }},
    {"SIGTERM", true,
     [](TerminalSession& s) {
       s.kill(SIGTERM);
       return ExitStatus::killed_by(SIGTERM);
     }},
    {"SIGHUP", true,
     [](TerminalSession& s) {
       s.kill(SIGHUP);
       return ExitStatus::killed_by(SIGHUP);
     }},
    {"SIGSEGV", true,
     [](TerminalSession& s) {
       s.kill(SIGSEGV);
       return ExitStatus::killed_by(SIGSEGV);
     }},
};

SessionOptions options_for(const Dialogue& d, const std::string& term, bool xterm_version) {
  SessionOptions options;
  options.argv = {dialzon_path()};
  options.cwd = d.folder.path();
  options.env = {{"TERM", term}};
  if (xterm_version) options.env.push_back({"XTERM_VERSION", std::string("XTerm(379)")});
  return options;
}

TEST(TerminalKindsTest, XtermSendsAltAsEscapeWhileTheProgramRuns) {
  for (const Ending& e : kEndings) {
    SCOPED_TRACE(e.name);
    Dialogue d(kTwoStates, 25, 80, true, e.with_data);
    d.session = std::make_unique<TerminalSession>(options_for(d, "xterm-256color", true));
    TerminalSession& s = *d.session;
    ASSERT_TRUE(d.at_prompt(2));
    EXPECT_EQ(alt_mode_requests(s.output_bytes()), "sh");
    const ExitStatus expected = e.finish(s);
    EXPECT_EQ(s.wait_exit(kWait), expected);
    EXPECT_EQ(alt_mode_requests(s.output_bytes()), "shr");
  }
}

// mlterm takes xterm's request; it is known by its TERM, or by its variable
// where it was told to call itself xterm.
TEST(TerminalKindsTest, MltermSendsAltAsEscapeWhileTheProgramRuns) {
  const EnvChanges kMlterms[] = {
      {{"TERM", std::string("mlterm")}},
      {{"TERM", std::string("xterm")}, {"MLTERM", std::string("3.9.0")}},
  };
  for (const EnvChanges& env : kMlterms) {
    SCOPED_TRACE(env.back().name);
    Dialogue d(kTwoStates);
    SessionOptions options = options_for(d, "mlterm", false);
    options.env = env;
    d.session = std::make_unique<TerminalSession>(options);
    TerminalSession& s = *d.session;
    ASSERT_TRUE(d.at_prompt(2));
    EXPECT_EQ(alt_mode_requests(s.output_bytes()), "sh");
    s.send("205\r");
    ASSERT_TRUE(s.wait_for_text(6, "Find another?", kWait)) << s.screen_text();
    s.send("n");
    EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
    EXPECT_EQ(alt_mode_requests(s.output_bytes()), "shr");
  }
}

TEST(TerminalKindsTest, XtermAltSettingIsGivenBackWhileStopped) {
  Dialogue d(kTwoStates);
  d.session = std::make_unique<TerminalSession>(options_for(d, "xterm", true));
  TerminalSession& s = *d.session;
  ASSERT_TRUE(d.at_prompt(2));
  // The test's process group is orphaned, so the stop itself is discarded:
  // the program gives the terminal back and takes it again at once.
  s.kill(SIGTSTP);
  ASSERT_TRUE(s.wait_for([](const TerminalSession& t) { return alt_mode_requests(t.output_bytes()) == "shrsh"; },
                         kWait))
      << alt_mode_requests(s.output_bytes());
  ASSERT_TRUE(d.at_prompt(2)) << s.screen_text();
  s.send("205\r");
  ASSERT_TRUE(s.wait_for_text(6, "Find another?", kWait)) << s.screen_text();
  s.send("n");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
  EXPECT_EQ(alt_mode_requests(s.output_bytes()), "shrshr");
}

TEST(TerminalKindsTest, OnlyXtermIsAskedForTheAltSetting) {
  struct Case {
    const char* term;
    bool xterm_version;
  };
  // Other terminals call themselves xterm too; a screen TERM with neither
  // multiplexer's variable may have come through ssh, with the variable.
  for (const Case& c : {Case{"xterm-256color", false}, Case{"screen-256color", true},
                        Case{"linux", false}}) {
    SCOPED_TRACE(c.term);
    Dialogue d(kTwoStates);
    d.session = std::make_unique<TerminalSession>(options_for(d, c.term, c.xterm_version));
    TerminalSession& s = *d.session;
    ASSERT_TRUE(d.at_prompt(2));
    s.send("205\r");
    ASSERT_TRUE(s.wait_for_text(6, "Find another?", kWait)) << s.screen_text();
    s.send("n");
    EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
    EXPECT_EQ(alt_mode_requests(s.output_bytes()), "");
  }
}

// Inside GNU screen or tmux with xterm outside it, the Alt requests go to
// xterm through the multiplexer's passthrough.
TEST(TerminalKindsTest, MultiplexersPassTheAltRequestOnToXterm) {
  const struct {
    const char* term;
    EnvChange variable;
    std::string start, reset;
  } kMultiplexers[] = {
      {"screen.xterm-256color", {"STY", std::string("4242.pts-1.host")},
       "\x1bP\x1b[?1036s\x1b[?1036h\x1b\\", "\x1bP\x1b[?1036r\x1b\\"},
      {"tmux-256color", {"TMUX", std::string("/tmp/tmux-0/default,4242,0")},
       "\x1bPtmux;\x1b\x1b[?1036s\x1b\x1b[?1036h\x1b\\", "\x1bPtmux;\x1b\x1b[?1036r\x1b\\"},
  };
  for (const auto& m : kMultiplexers) {
    SCOPED_TRACE(m.term);
    Dialogue d(kTwoStates);
    SessionOptions options = options_for(d, m.term, true);
    options.env.push_back(m.variable);
    d.session = std::make_unique<TerminalSession>(options);
    TerminalSession& s = *d.session;
    ASSERT_TRUE(d.at_prompt(2));
    EXPECT_EQ(s.output_bytes().find(m.start), 0u) << s.output_bytes().substr(0, 40);
    s.send("205\r");
    ASSERT_TRUE(s.wait_for_text(6, "Find another?", kWait)) << s.screen_text();
    s.send("n");
    EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
    const std::string bytes = s.output_bytes();
    ASSERT_GE(bytes.size(), m.reset.size());
    EXPECT_EQ(bytes.substr(bytes.size() - m.reset.size()), m.reset);
    EXPECT_EQ(alt_mode_requests(bytes), "shr");
  }
}

// The screen follows the locale's character set: UTF-8 where it is UTF-8;
// elsewhere ASCII only, the rules through the DEC special graphics set (so
// that each glyph takes one cell and the banner stays on its row), other
// glyphs as their nearest ASCII letters.
TEST(TerminalKindsTest, TheScreenFollowsTheLocaleCharacterSet) {
  const struct {
    const char* locale;
    bool utf8;
    const char* place;
  } kLocales[] = {{"C.UTF-8", true, "Caf\u00e9"}, {"C", false, "Cafe"}, {"POSIX", false, "Cafe"}};
  for (const auto& c : kLocales) {
    SCOPED_TRACE(c.locale);
    Dialogue d("205,Caf\x82\r\n");
    SessionOptions options = options_for(d, "xterm-256color", false);
    options.env.push_back({"LC_ALL", std::string(c.locale)});
    d.session = std::make_unique<TerminalSession>(options);
    TerminalSession& s = *d.session;
    ASSERT_TRUE(d.at_prompt(2)) << s.screen_text();
    std::string rule;
    for (int i = 0; i < 50; ++i) rule += kRule;
    EXPECT_EQ(s.row_text(1, true), rule + "> Dialzon v1.0 by Quevix!");
    s.send("205\r");
    ASSERT_TRUE(s.wait_for_text(6, "Find another?", kWait)) << s.screen_text();
    EXPECT_EQ(s.row_text(4, true), c.place);
    s.send("n");
    EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
    const std::string& bytes = s.output_bytes();
    const bool any_high = std::any_of(bytes.begin(), bytes.end(),
                                      [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
    EXPECT_EQ(any_high, c.utf8);
    EXPECT_EQ(bytes.find("\x1b(0") != std::string::npos, !c.utf8);
    // Whatever is written after the program comes out in ASCII.
    if (!c.utf8) {
      EXPECT_GT(bytes.rfind("\x1b(B"), bytes.rfind("\x1b(0"));
    }
  }
}

// The cursor sizes the Linux console was asked for ('2' underline, '4' lower
// half, '0' its default), in order, and whether a cursor style sequence of
// other terminals was sent.
std::string console_cursor_sizes(const std::string& bytes) {
  std::string sizes;
  static const std::regex size(R"(\x1b\[\?([0-9]+)c)");
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), size), end; it != end; ++it)
    sizes += (*it)[1].str();
  return sizes;
}
bool sent_cursor_style(const std::string& bytes) {
  static const std::regex style(R"(\x1b\[[0-9]* q)");
  return std::regex_search(bytes, style);
}

TEST(TerminalKindsTest, LinuxConsoleCursorSizes) {
  for (const Ending& e : kEndings) {
    SCOPED_TRACE(e.name);
    Dialogue d(kTwoStates, 25, 80, true, e.with_data);
    d.session = std::make_unique<TerminalSession>(options_for(d, "linux", false));
    TerminalSession& s = *d.session;
    ASSERT_TRUE(d.at_prompt(2));
    EXPECT_EQ(console_cursor_sizes(s.output_bytes()), "2");
    s.send("\x1b[2~");  // Ins: the insert cursor
    ASSERT_TRUE(s.wait_for([](const TerminalSession& t) { return console_cursor_sizes(t.output_bytes()) == "24"; },
                           kWait))
        << console_cursor_sizes(s.output_bytes());
    s.send("\x1b[2~");
    ASSERT_TRUE(s.wait_for([](const TerminalSession& t) { return console_cursor_sizes(t.output_bytes()) == "242"; },
                           kWait))
        << console_cursor_sizes(s.output_bytes());
    const ExitStatus expected = e.finish(s);
    EXPECT_EQ(s.wait_exit(kWait), expected);
    const std::string sizes = console_cursor_sizes(s.output_bytes());
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), '0') << sizes;
    EXPECT_FALSE(sent_cursor_style(s.output_bytes()));
    EXPECT_TRUE(s.cursor().visible);
  }
}

// ---------------------------------------------------------------------------
// Keys from a pipe, the screen on the terminal.

// A session whose standard input is a pipe the test writes answers into.
struct PipedKeys {
  explicit PipedKeys(const std::string& ac_dat) {
    folder.write("AC.DAT", ac_dat);
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    SessionOptions options;
    options.argv = {dialzon_path()};
    options.cwd = folder.path();
    options.stdin_fd = p[0];
    session = std::make_unique<TerminalSession>(options);
    close(p[0]);
    keys = p[1];
  }
  ~PipedKeys() {
    if (keys >= 0) close(keys);
  }
  void type(std::string_view bytes) { ASSERT_EQ(write(keys, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Writes `bytes` onto the terminal as another program would.
  void scribble(std::string_view bytes) {
    const std::string tty = "/proc/" + std::to_string(session->pid()) + "/fd/1";
    const int fd = open(tty.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << strerror(errno);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
  }
  ScratchFolder folder;
  std::unique_ptr<TerminalSession> session;
  int keys = -1;
};

TEST(TerminalKindsTest, ScreenIsRedrawnWithKeysFromAPipe) {
  struct Case {
    const char* name;
    bool at_question;  // else at the prompt
    bool stop;         // SIGSTOP while scribbled on, then SIGCONT; else a resize
  };
  const Case cases[] = {
      {"resized at the question", true, false},
      {"stopped and continued at the question", true, true},
      {"stopped and continued at the prompt", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipedKeys p(kTwoStates);
    TerminalSession& s = *p.session;
    const int row = c.at_question ? 6 : 2;
    const std::string text = c.at_question ? "Find another? (y/n):" : kPromptRow;
    if (c.at_question) p.type("205\r\n");
    ASSERT_TRUE(s.wait_for(
        [&](const TerminalSession& t) { return t.row_text(row, true) == text && t.cursor().visible != c.at_question; },
        kWait))
        << s.screen_text();
    const CursorState before = s.cursor();
    if (c.stop) s.kill(SIGSTOP);
    // A shell's job report, with the cursor shown as it leaves it.
    p.scribble("\x1b[?25h\x1b[" + std::to_string(row) + ";1H[1]+  Stopped  dialzon\r\n");
    ASSERT_TRUE(s.wait_for_text(row, "Stopped", kWait)) << s.screen_text();
    if (c.stop)
      s.kill(SIGCONT);
    else
      s.resize(26, 80);
    ASSERT_TRUE(s.wait_for(
        [&](const TerminalSession& t) {
          return t.row_text(row, true) == text && t.cursor().visible == before.visible;
        },
        kWait))
        << s.screen_text();
    EXPECT_EQ(s.screen_text().find("Stopped"), std::string::npos) << s.screen_text();
    EXPECT_EQ(s.cell(1, 51).glyph, ">");
    EXPECT_EQ(s.cursor().row, before.row);
    EXPECT_EQ(s.cursor().col, before.col);
    EXPECT_EQ(s.cursor().shape, before.shape);
    p.type(c.at_question ? "n" : "205\r\nn");
    EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
    EXPECT_EQ(s.row_text(6, true), "Find another? (y/n): No");
  }
}

}  // namespace
}  // namespace testing_support
