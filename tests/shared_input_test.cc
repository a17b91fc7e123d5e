// The program among other programs: standard input shared with whoever reads
// it next, and a data file that is a FIFO whose writer comes late.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "tests/dialogue_session.h"
#include "tests/dialogue_texts.h"
#include "tests/support/child_process.h"
#include "tests/support/redirected_run.h"
#include "tests/support/terminal_session.h"
#include "tests/test_paths.h"

namespace testing_support {
namespace {



TEST(SharedInputTest, WhatTheProgramDidNotUseIsLeftForTheNextReader) {
  ScratchFolder folder;
  folder.write("AC.DAT", kTwoStates);
  const std::vector<std::string> then_cat = {"/bin/sh", "-c", "\"$0\"; echo \"[$?]\"; cat",
                                             dialzon_path()};
  const std::vector<std::string> twice = {"/bin/sh", "-c", "\"$0\"; \"$0\"", dialzon_path()};
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"the rest after the answer N", then_cat, "205\r\nnthe rest\r\n",
       found("205", "Alabama") + "No\r\n[0]\nthe rest\r\n"},
      // Line entry takes the line up to its CR; the LF after it is left.
      {"the rest after a fatal error", then_cat, "&-1\r\nthe rest",
       kOpening + kPrompt + "&-1\r\n\r\nOverflow in module AC       at address 0001:0079\r\n[255]\n"
                             "\nthe rest"},
      {"two runs share one input", twice, "205\r\nn206\nN",
       found("205", "Alabama") + "No\r\n" + found("206", "Washington") + "No\r\n"},
  };
  for (StdinKind kind : {StdinKind::kFile, StdinKind::kPipe}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (kind == StdinKind::kFile ? " (file)" : " (pipe)"));
      const RunResult r = run_redirected(c.argv, c.input, {}, folder.path(), 10000, kind);
      ASSERT_FALSE(r.timed_out);
      EXPECT_EQ(r.out, c.output);
      EXPECT_EQ(r.status, ExitStatus::exited_with(0)) << r.err;
    }
  }
}

// Opens the FIFO at `path` for writing once its reader has it open; -1 when
// no reader came before the deadline.
int open_writer(const std::string& path) {
  const long long deadline = monotonic_ms() + kWait;
  for (;;) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO || monotonic_ms() >= deadline) return fd;
    usleep(1000);  // the reader is not there yet
  }
}

// The program with answers from a file and its output on a pipe the test
// reads while it runs.
class WatchedRun {
 public:
  WatchedRun(const std::string& cwd, const std::string& answers) {
    char name[] = "/tmp/dz_answers_XXXXXX";
    const int in = mkostemp(name, O_CLOEXEC);
    unlink(name);
    write_all(in, answers);
    lseek(in, 0, SEEK_SET);
    int out[2];
    if (in < 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("stdin file or pipe");
    ChildSetup child;
    child.argv = {dialzon_path()};
    child.cwd = cwd;
    child.stdin_fd = in;
    child.stdout_fd = out[1];
    child.stderr_fd = out[1];
    pid_ = start_child(child);
    close(in);
    close(out[1]);
    from_child_ = out[0];
  }
  ~WatchedRun() {
    if (from_child_ >= 0) close(from_child_);
    if (status_.running()) kill_and_reap(pid_);
  }
  // Reads until the output is `text` or goes on past it; false at the
  // deadline or when the output ends first.
  bool wait_for_output(const std::string& text) {
    const long long deadline = monotonic_ms() + kWait;
    while (output_.size() < text.size() && from_child_ >= 0) {
      const long long left = deadline - monotonic_ms();
      if (left <= 0) break;
      struct pollfd p = {from_child_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(from_child_, buffer, sizeof buffer);
      if (n > 0) {
        output_.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(from_child_);
        from_child_ = -1;
      }
    }
    return output_.starts_with(text);
  }
  ExitStatus wait_exit() {
    status_ = poll_child(pid_, kWait);
    return status_;
  }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int from_child_ = -1;
  std::string output_;
  ExitStatus status_;
};

TEST(SharedInputTest, OutputIsWrittenBeforeTheDataFileIsWaitedFor) {
  ScratchFolder folder;
  const std::string fifo = folder.path() + "/AC.DAT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0) << strerror(errno);
  WatchedRun run(folder.path(), "205\r\nn");
  // The open waits for a writer; the echoed answer is out before it.
  ASSERT_TRUE(run.wait_for_output(kOpening + kPrompt + "205\r\n")) << run.output();
  const int writer = open_writer(fifo);
  ASSERT_GE(writer, 0) << strerror(errno);
  write_all(writer, "205,Alabama\r\n");
  // The next read waits for more; the match is out before it.
  EXPECT_TRUE(run.wait_for_output(kOpening + kPrompt + "205\r\nAC Found:\r\nAlabama\r\n"))
      << run.output();
  write_all(writer, "206,Washington\r\n205,Again\r\n");
  close(writer);
  EXPECT_EQ(run.wait_exit(), ExitStatus::exited_with(0));
  EXPECT_TRUE(run.wait_for_output(found("205", "Alabama\r\nAC Found:\r\nAgain") + "No\r\n"))
      << run.output();
}

TEST(SharedInputTest, TheScreenIsUpToDateBeforeTheDataFileIsWaitedFor) {
  Dialogue d("", 25, 80, true, false);
  TerminalSession& s = *d.session;
  const std::string fifo = d.folder.path() + "/AC.DAT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0) << strerror(errno);
  ASSERT_TRUE(d.at_prompt(2));
  s.send("205\r");
  // Line entry is over: its cursor is gone while the open waits.
  ASSERT_TRUE(s.wait_for(
      [](const TerminalSession& t) {
        return t.row_text(2, true) == "Please Enter a 3 digit AC: 205" && !t.cursor().visible;
      },
      kWait))
      << s.screen_text();
  const int writer = open_writer(fifo);
  ASSERT_GE(writer, 0) << strerror(errno);
  write_all(writer, "205,Alabama\r\n");
  EXPECT_TRUE(s.wait_for_text(4, "Alabama", kWait)) << s.screen_text();
  EXPECT_EQ(s.row_text(3, true), "AC Found:");
  close(writer);
  ASSERT_TRUE(s.wait_for_text(6, "Find another? (y/n):", kWait)) << s.screen_text();
  s.send("n");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
}

}  // namespace
}  // namespace testing_support
