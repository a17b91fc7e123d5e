// Self-tests of the test harness, run against /bin/sh and printf so that they
// hold whatever state the program under test is in.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "tests/support/redirected_run.h"
#include "tests/support/terminal_session.h"

namespace testing_support {
namespace {

// Ceiling in milliseconds for waits that should succeed. Waits meant to run out pass a shorter
// figure of their own, such as 100 or 1500.
constexpr int kTimeoutMs = 5000;

// The word after the script becomes $0 in `sh -c`, so `args` start at $1. A payload handed over
// this way needs no shell quoting.
SessionOptions shell(const std::string& script, std::vector<std::string> args = {}) {
  SessionOptions options;
  options.argv = {"/bin/sh", "-c", script, "sh"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  return options;
}

TEST(TerminalSessionTest, CellsShowGlyphsColoursAndAttributes) {
  // Each group begins with SGR 0, so no attribute leaks from one cell into the next.
  const std::string payload =
      "\033[0;38;2;85;85;85;48;2;0;0;0mX"      // 1: 24-bit grey on 24-bit black
      "\033[0;35;44m\xe2\x94\x80"              // 2: U+2500 in magenta on blue
      "\033[0;95;5mB"                          // 3: bright magenta, blinking
      "\033[0;1;7mR"                           // 4: bold, reverse
      "\033[0m.\a\a\a";                        // 5: defaults; three bells
  // The payload goes through %s rather than in the format string, so printf copies its bytes
  // unchanged and the comparison with output_bytes() is exact.
  TerminalSession s(shell("printf '%s' \"$1\"", {payload}));
  ASSERT_EQ(s.wait_exit(kTimeoutMs), ExitStatus::exited_with(0));

  EXPECT_EQ(s.output_bytes(), payload);
  // The literal is split after \x80 because B is a hex digit and would otherwise be taken into the
  // escape.
  EXPECT_EQ(s.row_text(1, true), "X\xe2\x94\x80" "BR.");
  EXPECT_EQ(s.row_text(1).size(), 80u + 2u);  // U+2500 takes 3 bytes, one column
  EXPECT_EQ(s.bells(), 3);

  TermCell grey = s.cell(1, 1);
  EXPECT_EQ(grey.glyph, "X");
  EXPECT_EQ(grey.fg.rgb, (Rgb{85, 85, 85}));
  EXPECT_FALSE(grey.fg.indexed);
  EXPECT_EQ(grey.bg.rgb, (Rgb{0, 0, 0}));
  // A black asked for by the program must stay distinct from the default background, even where
  // the two look alike.
  EXPECT_FALSE(grey.bg.is_default);
  EXPECT_FALSE(grey.blink || grey.bold || grey.reverse);

  TermCell line = s.cell(1, 2);
  EXPECT_EQ(line.glyph, "\xe2\x94\x80");
  EXPECT_EQ(line.width, 1);
  EXPECT_TRUE(line.fg.indexed);
  // SGR 35 is 30 + 5, hence index 5, and 44 is 40 + 4. The bright range starts at 90 and maps to 8
  // and up, so 95 gives 13 below.
  EXPECT_EQ(line.fg.index, 5);
  // Resolved through the emulator's palette: a magenta, not the raw index.
  EXPECT_EQ(line.fg.rgb.r, line.fg.rgb.b);
  EXPECT_GT(line.fg.rgb.r, 0);
  EXPECT_EQ(line.fg.rgb.g, 0);
  EXPECT_EQ(line.bg.index, 4);

  TermCell bright = s.cell(1, 3);
  EXPECT_EQ(bright.fg.index, 13);
  EXPECT_TRUE(bright.blink);
  EXPECT_TRUE(bright.bg.is_default);

  TermCell bold = s.cell(1, 4);
  EXPECT_TRUE(bold.bold);
  EXPECT_TRUE(bold.reverse);
  EXPECT_FALSE(bold.blink);

  TermCell plain = s.cell(1, 5);
  EXPECT_TRUE(plain.fg.is_default);
  EXPECT_TRUE(plain.bg.is_default);
  EXPECT_FALSE(plain.fg.indexed);
  EXPECT_EQ(s.cell(2, 1).glyph, " ");
  EXPECT_EQ(s.cursor().row, 1);
  // Five glyphs of one column each leave the cursor on column 6; the bells do not move it.
  EXPECT_EQ(s.cursor().col, 6);
}

TEST(TerminalSessionTest, CursorVisibilityShapeAndPositionFollowTheProgram) {
  // Each `read x` holds the script until the test sends a key, so every cursor state stands still
  // while it is checked. In CSI n SP q, 4 is a steady underline, 2 a steady block and 3 a blinking
  // underline.
  TerminalSession s(shell(
      "printf '\\033[?25l\\033[4 q\\033[3;7Hone'; read x;"
      "printf '\\033[?25h\\033[2 q\\033[25;78Htwo'; read x;"
      "printf '\\033[3 q'; read x"));
  auto is = [](bool visible, CursorShape shape, bool blink) {
    return [=](const TerminalSession& t) {
      CursorState c = t.cursor();
      return c.visible == visible && c.shape == shape && c.blink == blink;
    };
  };
  ASSERT_TRUE(s.wait_for_text(3, "one", kTimeoutMs)) << s.screen_text();
  EXPECT_TRUE(s.wait_for(is(false, CursorShape::kUnderline, false), kTimeoutMs));
  EXPECT_EQ(s.cursor().row, 3);
  // "one" fills columns 7 to 9, so the cursor rests on 10.
  EXPECT_EQ(s.cursor().col, 10);

  s.send("\r");
  // Writing column 80 leaves the cursor there with a wrap pending.
  ASSERT_TRUE(s.wait_for_text(25, "two", kTimeoutMs)) << s.screen_text();
  EXPECT_TRUE(s.wait_for(is(true, CursorShape::kBlock, false), kTimeoutMs));
  EXPECT_EQ(s.row_text(25, true), std::string(77, ' ') + "two");
  EXPECT_EQ(s.cursor().row, 25);
  EXPECT_EQ(s.cursor().col, 80);
  // The terminal echoes this key, which can move the cursor, so the position is checked before it
  // is sent.
  s.send("\r");
  EXPECT_TRUE(s.wait_for(is(true, CursorShape::kUnderline, true), kTimeoutMs));
  s.send("\r");
  EXPECT_EQ(s.wait_exit(kTimeoutMs), ExitStatus::exited_with(0));
}

TEST(TerminalSessionTest, EmulatorAnswersCursorPositionQueries) {
  // The reply "ESC [ 3 ; 7 R" travels back through the pty to the program.
  TerminalSession s(shell(
      "stty raw -echo; printf '\\033[3;7H\\033[6n';"
      "r=$(dd bs=1 count=6 2>/dev/null | od -An -tx1); printf '\\033[5Hreply%s' \"$r\""));
  EXPECT_TRUE(s.wait_for_text(5, "reply 1b 5b 33 3b 37 52", kTimeoutMs)) << s.screen_text();
  EXPECT_EQ(s.wait_exit(kTimeoutMs), ExitStatus::exited_with(0));
}

TEST(TerminalSessionTest, ResizeReachesTheProgramAsSigwinch) {
  // The shell runs a trap only between commands, so the sleep is kept short. The trap is set
  // before "ready" is printed; a SIGWINCH arriving earlier would be ignored by default and lost.
  TerminalSession s(shell(
      "trap 'printf \"\\033[2Hwinch %s\" \"$(stty size)\"' WINCH;"
      "printf ready; while :; do sleep 0.02; done"));
  ASSERT_TRUE(s.wait_for_text(1, "ready", kTimeoutMs));
  s.resize(30, 100);
  EXPECT_EQ(s.rows(), 30);
  EXPECT_EQ(s.cols(), 100);
  EXPECT_TRUE(s.wait_for_text(2, "winch 30 100", kTimeoutMs)) << s.screen_text();
  EXPECT_EQ(s.row_text(30).size(), 100u);
  EXPECT_EQ(s.cell(30, 100).glyph, " ");
}

TEST(TerminalSessionTest, ReportsExitCodesSignalsAndHungChildren) {
  {
    // Output still in the pty when the child is reaped is read as well.
    TerminalSession s(shell("printf bye; exit 3"));
    // Gives the shell time to write and exit before the test asks for its status.
    usleep(200'000);
    EXPECT_EQ(s.wait_exit(kTimeoutMs), ExitStatus::exited_with(3));
    // A child can be reaped only once, so a later call must give the remembered status, even with
    // no time to wait.
    EXPECT_EQ(s.wait_exit(0), ExitStatus::exited_with(3));
    EXPECT_EQ(s.row_text(1, true), "bye");
  }
  {
    // With exec the sleep takes over the shell's process, so the signal below reaches it directly.
    TerminalSession s(shell("printf up; exec sleep 30"));
    ASSERT_TRUE(s.wait_for_text(1, "up", kTimeoutMs));
    EXPECT_TRUE(s.wait_exit(100).running());
    s.kill(SIGTERM);
    EXPECT_EQ(s.wait_exit(kTimeoutMs), ExitStatus::killed_by(SIGTERM));
  }
  {
    // A child that never ends is killed and reaped by the destructor, at once.
    pid_t pid;
    const long long start = monotonic_ms();
    {
      // The ignored signals leave SIGKILL as the way to end this child. Seeing "up" proves that
      // the trap is already in place.
      TerminalSession s(shell("trap '' TERM HUP INT; printf up; while :; do sleep 1; done"));
      pid = s.pid();
      ASSERT_TRUE(s.wait_for_text(1, "up", kTimeoutMs));
    }
    EXPECT_LT(monotonic_ms() - start, 2000);
    // Signal 0 only asks whether the process exists. A zombie still counts as existing, so -1
    // shows that the child was reaped as well as killed.
    EXPECT_EQ(::kill(pid, 0), -1) << "child " << pid << " still exists";
  }
  SessionOptions missing;
  missing.argv = {"/nonexistent/program"};
  EXPECT_THROW(TerminalSession{missing}, std::runtime_error);
}

TEST(TerminalSessionTest, TermiosSeenFromTheMasterIsTheChildsAndSurvivesExit) {
  TerminalSession s(shell(
      "saved=$(stty -g); stty raw -echo; printf '%s' \"$(stty -g)\"; read x;"
      "stty \"$saved\"; printf '\\033[5Hrestored'"));
  const struct termios initial = s.initial_termios();
  EXPECT_TRUE(initial.c_lflag & ICANON);
  EXPECT_TRUE(initial.c_lflag & ECHO);

  // A colon comes only from the `stty -g` output, which is printed after raw mode is set, so the
  // settings read next are the raw ones.
  ASSERT_TRUE(s.wait_for(
      [](const TerminalSession& t) { return t.row_text(1).find(':') != std::string::npos; },
      kTimeoutMs));
  struct termios raw = s.termios();
  // The masked value is false only when all three flags are clear.
  EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(raw.c_oflag & OPOST);
  EXPECT_NE(termios_difference(initial, raw).find("c_lflag"), std::string::npos);

  // stty -g starts with the child's own iflag:oflag:cflag:lflag in hex.
  std::istringstream fields(s.row_text(1, true));
  unsigned long flags[4];
  char colon;
  // Each hex number stops at the colon, which `colon` then swallows. A malformed row sets the
  // stream's fail state, caught by the next assertion.
  fields >> std::hex >> flags[0] >> colon >> flags[1] >> colon >> flags[2] >> colon >> flags[3];
  ASSERT_TRUE(fields) << s.row_text(1);
  EXPECT_EQ(flags[0], raw.c_iflag);
  EXPECT_EQ(flags[1], raw.c_oflag);
  EXPECT_EQ(flags[2], raw.c_cflag);
  EXPECT_EQ(flags[3], raw.c_lflag);

  // A newline, not "\r" as elsewhere: raw mode has turned off the translation of carriage return,
  // and `read` ends only at a newline.
  s.send("\n");
  EXPECT_EQ(s.wait_exit(kTimeoutMs), ExitStatus::exited_with(0));
  EXPECT_EQ(s.row_text(5, true), "restored");
  EXPECT_EQ(termios_difference(initial, s.termios()), "");
}

TEST(TerminalSessionTest, StdoutRedirectedWhileInputIsTheTerminal) {
  char path[] = "/tmp/dz_harness_out_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // Both findings go to standard error, which is still the terminal, because standard output is
  // the thing redirected.
  SessionOptions options = shell(
      "[ -t 0 ] && printf 'stdin-tty ' >&2; [ -t 1 ] || printf 'stdout-file' >&2; printf data");
  options.stdout_path = path;
  TerminalSession s(options);
  EXPECT_EQ(s.wait_exit(kTimeoutMs), ExitStatus::exited_with(0));
  EXPECT_EQ(s.row_text(1, true), "stdin-tty stdout-file");
  std::ifstream file(path);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "data");
  EXPECT_EQ(s.output_bytes().find("data"), std::string::npos);
  unlink(path);
}

TEST(RedirectedRunTest, FeedsStdinCapturesOutputAndHasNoTerminal) {
  // The /dev/tty probe sits in a subshell because a failed redirection on the special built-in `:`
  // may end the shell itself. ${X-unset} prints "unset" only for a variable that is absent, not
  // for an empty one.
  const std::string script =
      "cat; printf err >&2; [ -t 0 ] || [ -t 1 ] || echo no-tty;"
      "(: </dev/tty) 2>/dev/null || echo no-ctty;"
      "[ -f /dev/stdin ] && echo file; [ -p /dev/stdin ] && echo pipe;"
      "echo \"$TERM|${COLORTERM-unset}|${XTERM_VERSION-unset}\"; exit 4";
  // The test's own terminal must not show through.
  setenv("COLORTERM", "truecolor", 1);
  setenv("XTERM_VERSION", "XTerm(379)", 1);
  RunResult r = run_redirected({"/bin/sh", "-c", script}, "abc\n");
  unsetenv("COLORTERM");
  unsetenv("XTERM_VERSION");
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, ExitStatus::exited_with(4));
  EXPECT_EQ(r.out, "abc\nno-tty\nno-ctty\nfile\nxterm-256color|unset|unset\n");
  EXPECT_EQ(r.err, "err");

  // Here COLORTERM is passed explicitly and so arrives, while nullopt removes TERM, leaving
  // nothing before the first bar.
  RunResult piped = run_redirected({"/bin/sh", "-c", script}, "", {{"COLORTERM", "truecolor"}, {"TERM", std::nullopt}},
                                   "/", kTimeoutMs, StdinKind::kPipe);
  EXPECT_EQ(piped.out, "no-tty\nno-ctty\npipe\n|truecolor|unset\n");

  // More than any pipe buffer holds, both ways, with no deadlock.
  std::string big(1 << 20, 'x');
  RunResult echoed = run_redirected({"cat"}, big, {}, "", kTimeoutMs, StdinKind::kPipe);
  EXPECT_EQ(echoed.out.size(), big.size());
  EXPECT_EQ(echoed.status, ExitStatus::exited_with(0));

  RunResult cwd = run_redirected({"pwd"}, "", {}, "/usr");
  EXPECT_EQ(cwd.out, "/usr\n");
}

TEST(RedirectedRunTest, KillsAChildThatOutlivesTheDeadline) {
  const long long start = monotonic_ms();
  // The deadline leaves the shell ample time to write before it is killed,
  // however loaded the machine; the bound after it only catches a hang.
  RunResult r = run_redirected({"/bin/sh", "-c", "printf partial; exec sleep 30"}, "", {}, "", 1500);
  EXPECT_LT(monotonic_ms() - start, 10000);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.status, ExitStatus::killed_by(SIGKILL));
  EXPECT_EQ(r.out, "partial");
}

}  // namespace
}  // namespace testing_support
