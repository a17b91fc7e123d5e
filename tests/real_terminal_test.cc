// The whole program in a real terminal emulator: st in a virtual X server
// (Xvfb), its keys pressed as X key events (xdotool), so that the bytes the
// program decodes are the ones st itself sends. What st shows is read back
// through its printer copy: with -o -, st writes everything the program sends
// it to its own standard output, which is a session's pseudo-terminal, so the
// session's emulator shows the same screen. Skipped where st, Xvfb or xdotool
// is missing (tools/install-deps test installs them).
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/dialogue_texts.h"
#include "tests/support/child_process.h"
#include "tests/support/terminal_session.h"
#include "tests/test_paths.h"

namespace testing_support {
namespace {

// Starting st and the X server on a loaded machine takes a while; this only
// bounds a hang.
constexpr int kStartWait = 30000;
constexpr int kKeyWait = 10000;

// The path of `name` in PATH, or empty when it is not there.
std::string find_program(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t begin = 0;
  while (begin <= dirs.size()) {
    size_t end = dirs.find(':', begin);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(begin, end - begin) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return "";
}

// Reads `fd` until end of file, or until `stop_at` has been read, or until
// `timeout_ms` has passed; blocks in poll() meanwhile.
std::string read_until(int fd, char stop_at, int timeout_ms) {
  const long long deadline = monotonic_ms() + timeout_ms;
  std::string text;
  for (;;) {
    if (stop_at && text.find(stop_at) != std::string::npos) return text;
    const long long left = deadline - monotonic_ms();
    if (left <= 0) return text;
    struct pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return text;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

// A program run to its end, its standard output read: the output, or
// nothing when it failed or did not end in time.
struct ProgramRun {
  bool ok = false;
  std::string output;
};

ProgramRun run_program(const std::vector<std::string>& argv, const EnvChanges& env, int timeout_ms) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  ChildSetup child;
  child.argv = argv;
  child.env = env;
  child.stdin_fd = null;
  child.stdout_fd = out[1];
  child.stderr_fd = null;
  const pid_t pid = start_child(child);
  close(out[1]);
  close(null);
  ProgramRun result;
  result.output = read_until(out[0], 0, timeout_ms);
  close(out[0]);
  ExitStatus status = poll_child(pid, timeout_ms);
  if (status.running()) status = kill_and_reap(pid);
  result.ok = status == ExitStatus::exited_with(0);
  return result;
}

// An X server of its own, on a display number it picks itself (-displayfd),
// so that tests run side by side never meet.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& xvfb) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return;
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    ChildSetup child;
    child.argv = {xvfb, "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"};
    child.stdin_fd = null;
    child.stdout_fd = report[1];
    child.stderr_fd = null;
    pid_ = start_child(child);
    close(report[1]);
    close(null);
    // The number is written once the server takes connections.
    const std::string number = read_until(report[0], '\n', kStartWait);
    close(report[0]);
    if (!number.empty() && number.back() == '\n') {
      name_ = number.substr(0, number.size() - 1);
      name_.insert(name_.begin(), ':');
    }
  }
  // Lets the server remove its socket and lock file, killing it only if it
  // does not end.
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (poll_child(pid_, kStartWait).running()) kill_and_reap(pid_);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", or empty when the server did not come up.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

constexpr const char* kPrompt = "Please Enter a 3 digit AC: ";
constexpr int kLineStart = 28;  // the column after the prompt

TEST(RealTerminalTest, StDeleteInsertAndKeypadHomeEditTheLine) {
  const std::string st = find_program("st");
  const std::string xvfb = find_program("Xvfb");
  const std::string xdotool = find_program("xdotool");
  if (st.empty() || xvfb.empty() || xdotool.empty())
    GTEST_SKIP() << "needs st (stterm), Xvfb (xvfb) and xdotool: tools/install-deps test";

  VirtualDisplay display(xvfb);
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const EnvChanges on_display = {{"DISPLAY", display.name()}};
  ScratchFolder folder;
  folder.write("AC.DAT", kTwoStates);
  SessionOptions options;
  // st's own exit code does not tell the program's, and st may end before it
  // shows the last output of its child: a shell tells the program's exit code
  // and waits for Enter before it ends.
  options.argv = {st,         "-o", "-", "-g", "80x25", "-e", "/bin/sh", "-c",
                  "\"$0\"; echo \"[exit $?]\"; read line", dialzon_path()};
  options.cwd = folder.path();
  options.env = on_display;
  TerminalSession s(options);
  ASSERT_TRUE(s.wait_for(
      [](const TerminalSession& t) {
        return t.row_text(2, true) == "Please Enter a 3 digit AC:" && t.cursor().visible;
      },
      kStartWait))
      << s.screen_text();

  // st's window, given the keyboard.
  const ProgramRun search =
      run_program({xdotool, "search", "--sync", "--pid", std::to_string(s.pid())}, on_display,
                  kStartWait);
  ASSERT_TRUE(search.ok);
  const std::string window = search.output.substr(0, search.output.find('\n'));
  ASSERT_TRUE(run_program({xdotool, "windowfocus", "--sync", window}, on_display, kKeyWait).ok);

  // Presses `keys` (X key names) in st, then waits until the line reads
  // `line` with the cursor at column `col` (1-based).
  const auto press = [&](std::vector<std::string> keys, const std::string& line, int col) {
    keys.insert(keys.begin(), {xdotool, "key"});
    if (!run_program(keys, on_display, kKeyWait).ok)
      return testing::AssertionFailure() << "xdotool failed";
    const std::string row = kPrompt + line;
    if (!s.wait_for(
            [&](const TerminalSession& t) {
              return t.row_text(2, true) == row && t.cursor().col == col && t.cursor().row == 2;
            },
            kKeyWait))
      return testing::AssertionFailure()
             << "wanted \"" << row << "\" with the cursor at column " << col << ", got:\n"
             << s.screen_text() << "\ncursor at column " << s.cursor().col;
    return testing::AssertionSuccess();
  };
  ASSERT_TRUE(press({"9", "2", "9", "5"}, "9295", kLineStart + 4));
  // st sends CSI H, CSI P and CSI 4 h for these.
  ASSERT_TRUE(press({"KP_Home"}, "9295", kLineStart));
  ASSERT_TRUE(press({"Delete"}, "295", kLineStart));
  ASSERT_TRUE(press({"Right"}, "295", kLineStart + 1));
  ASSERT_TRUE(press({"Delete"}, "25", kLineStart + 1));
  EXPECT_EQ(s.cursor().shape, CursorShape::kUnderline);
  ASSERT_TRUE(press({"Insert"}, "25", kLineStart + 1));
  const auto insert_cursor = [](const TerminalSession& t) {
    return t.cursor().shape == CursorShape::kBlock;
  };
  ASSERT_TRUE(s.wait_for(insert_cursor, kKeyWait)) << "the insert cursor was not shown";
  ASSERT_TRUE(press({"0"}, "205", kLineStart + 2));
  EXPECT_EQ(s.bells(), 0);

  ASSERT_TRUE(run_program({xdotool, "key", "Return"}, on_display, kKeyWait).ok);
  ASSERT_TRUE(s.wait_for_screen_text("Find another? (y/n):", kKeyWait)) << s.screen_text();
  EXPECT_EQ(s.row_text(4, true), "Alabama");
  ASSERT_TRUE(run_program({xdotool, "key", "n"}, on_display, kKeyWait).ok);
  EXPECT_TRUE(s.wait_for_screen_text("[exit 0]", kKeyWait)) << s.screen_text();
  ASSERT_TRUE(run_program({xdotool, "key", "Return"}, on_display, kKeyWait).ok);
  EXPECT_FALSE(s.wait_exit(kKeyWait).running());
}

}  // namespace
}  // namespace testing_support
