// The whole program under hostile conditions: standard descriptors closed or
// going away, the data file changing under it, data files far too large, long
// fields, and a terminal that is resized, signalled or typed into early.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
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


const std::string kInputEndsInLineEntry = report("Input past end of file", "0001:0062");
const std::string kDataEndsInRecord = report("Input past end of file", "0001:00C9");
const std::string kFieldTooLong = report("Out of string space", "0001:00C9");


// Argv that runs the program with the given shell redirection applied, as a
// user's shell would (`>&-`, `<&-`).
std::vector<std::string> with_redirection(const std::string& redirection) {
  return {"/bin/sh", "-c", "exec \"$0\" " + redirection, dialzon_path()};
}

// ---------------------------------------------------------------------------
// Standard descriptors closed or going away.

// A write to standard output that fails ends the program at once, with exit
// code 74 and the reason on standard error.
TEST(HostileConditionsTest, StandardOutputThatCannotBeWritten) {
  ScratchFolder folder;
  folder.write("AC.DAT", kTwoStates);
  ScratchFolder empty;
  struct Case {
    const char* redirection;
    const char* input;
    const std::string* cwd;
    int exit_code;
    const char* reason;
  };
  const Case cases[] = {
      {">&-", "205\r\nn", &folder.path(), 74, "Bad file descriptor"},
      {">&-", "205\r\ny999\r\nN", &folder.path(), 74, "Bad file descriptor"},
      {">/dev/full", "205\r\nn", &folder.path(), 74, "No space left on device"},
      // The opening screen is the first write that fails, before the input runs out.
      {">/dev/full", "20", &folder.path(), 74, "No space left on device"},
      // No AC.DAT: the opening screen fails before the file is looked for.
      {">/dev/full", "205\r\n", &empty.path(), 74, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.redirection) + " " + c.input);
    const RunResult r = run_redirected(with_redirection(c.redirection), c.input, {}, *c.cwd);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, ExitStatus::exited_with(c.exit_code)) << r.err;
    EXPECT_NE(r.err.find(std::string("dialzon: write error: ") + c.reason + "\n"), std::string::npos)
        << r.err;
  }
}

// A reader that has gone ends the program by SIGPIPE, quietly, as it ends
// any filter; `yes | dialzon | head -c 100` must end.
TEST(HostileConditionsTest, PipeWithoutReaderEndsByBrokenPipe) {
  ScratchFolder folder;
  folder.write("AC.DAT", kTwoStates);
  {
    SCOPED_TRACE("| true");
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    close(out[0]);  // the reader is gone before the program starts
    const std::string err_path = folder.path() + "/err";
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(in, 0);
    ASSERT_GE(err, 0);
    ChildSetup child;
    child.argv = {dialzon_path()};
    child.cwd = folder.path();
    child.stdin_fd = in;
    child.stdout_fd = out[1];
    child.stderr_fd = err;
    const pid_t pid = start_child(child);
    close(in);
    close(out[1]);
    close(err);
    ExitStatus status = poll_child(pid, kWait);
    if (status.running()) status = kill_and_reap(pid);
    EXPECT_EQ(status, ExitStatus::killed_by(SIGPIPE));
    std::ifstream err_file(err_path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err_file), {}), "");
  }
  {
    SCOPED_TRACE("yes | dialzon | head -c 100");
    const RunResult r = run_redirected(
        {"/bin/sh", "-c", "yes '205\r\ny' | \"$0\" | head -c 100 | wc -c", dialzon_path()}, "", {},
        folder.path());
    ASSERT_FALSE(r.timed_out) << "the program went on writing into a pipe nobody reads";
    EXPECT_EQ(r.out, "100\n");
    EXPECT_EQ(r.status, ExitStatus::exited_with(0));
  }
}

TEST(HostileConditionsTest, StandardInputClosed) {
  ScratchFolder folder;
  folder.write("AC.DAT", kTwoStates);
  // A closed standard input is exhausted input: line entry's error 62.
  const RunResult r = run_redirected(with_redirection("<&-"), "", {}, folder.path());
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, kOpening + kPrompt + kInputEndsInLineEntry);
  EXPECT_EQ(r.status, ExitStatus::exited_with(255));
  // Both closed: the descriptors the program opens itself must not take their
  // places (it would read back its own output, for ever). The first write
  // fails, as it would on the closed descriptor.
  const RunResult both = run_redirected(with_redirection("<&- >&-"), "", {}, folder.path());
  ASSERT_FALSE(both.timed_out);
  EXPECT_EQ(both.status, ExitStatus::exited_with(74));
  EXPECT_EQ(both.err, "dialzon: write error: Bad file descriptor\n");
  const RunResult all = run_redirected(with_redirection("<&- >&- 2>&-"), "", {}, folder.path());
  ASSERT_FALSE(all.timed_out);
  EXPECT_EQ(all.status, ExitStatus::exited_with(74));
  EXPECT_EQ(all.err, "");
}

// The program with standard input and output on pipes the test holds, for
// dialogues that need the test to act between two answers.
class PipedDialogue {
 public:
  explicit PipedDialogue(const std::string& cwd) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    ChildSetup child;
    child.argv = {dialzon_path()};
    child.cwd = cwd;
    child.stdin_fd = in[0];
    child.stdout_fd = out[1];
    child.stderr_fd = out[1];
    pid_ = start_child(child);
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }
  ~PipedDialogue() {
    close_input();
    close_output();
    if (status_.running()) kill_and_reap(pid_);
  }

  void send(std::string_view bytes) { write_all(to_child_, bytes); }
  // Reads output until `text` has appeared `count` times in all; false at the
  // deadline or when the output ends first.
  bool wait_for(const std::string& text, int count) {
    return read_until([&] { return occurrences(text) >= count; });
  }
  // The reader goes away: the child's writes fail from now on.
  void close_output() {
    if (from_child_ >= 0) close(from_child_);
    from_child_ = -1;
  }
  void close_input() {
    if (to_child_ >= 0) close(to_child_);
    to_child_ = -1;
  }
  // Ends the input, reads the rest of the output and reaps the child.
  ExitStatus finish() {
    close_input();
    read_until([] { return false; });
    status_ = poll_child(pid_, kWait);
    return status_;
  }
  const std::string& output() const { return output_; }

 private:
  bool read_until(const std::function<bool()>& done) {
    const long long deadline = monotonic_ms() + kWait;
    while (!done()) {
      const long long left = deadline - monotonic_ms();
      if (left <= 0 || from_child_ < 0) return false;
      struct pollfd p = {from_child_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(from_child_, buffer, sizeof buffer);
      if (n > 0)
        output_.append(buffer, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR)
        close_output();
    }
    return true;
  }
  int occurrences(const std::string& text) const {
    int n = 0;
    for (size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) ++n;
    return n;
  }

  pid_t pid_ = -1;
  int to_child_ = -1, from_child_ = -1;
  std::string output_;
  ExitStatus status_;
};

TEST(HostileConditionsTest, OutputPipeReaderGone) {
  // Ignored here so that the test's own writes into a gone child cannot end it.
  signal(SIGPIPE, SIG_IGN);
  ScratchFolder folder;
  folder.write("AC.DAT", kTwoStates);
  {
    SCOPED_TRACE("reader gone in the middle of the run");
    PipedDialogue d(folder.path());
    d.send("205\r\n");
    ASSERT_TRUE(d.wait_for("Find another? (y/n): ", 1)) << d.output();
    d.close_output();
    d.send("y206\r\ny999\r\nn");
    EXPECT_EQ(d.finish(), ExitStatus::killed_by(SIGPIPE));
  }
  {
    SCOPED_TRACE("reader gone, then a fatal error");
    PipedDialogue d(folder.path());
    ASSERT_TRUE(d.wait_for(kPrompt, 1)) << d.output();
    d.close_output();
    d.send("20");
    EXPECT_EQ(d.finish(), ExitStatus::killed_by(SIGPIPE));
  }
}

// ---------------------------------------------------------------------------
// The data file changing between two lookups of one run.

TEST(HostileConditionsTest, SecondLookupReadsTheFileAnew) {
  signal(SIGPIPE, SIG_IGN);
  struct Case {
    const char* name;
    // Changes the file at `path` while the program asks whether to go on.
    void (*change)(const std::string& path);
    std::string second_places;  // what the second lookup of 205 finds
  };
  const Case cases[] = {
      {"replaced by another file",
       [](const std::string& path) {
         const std::string fresh = path + ".new";
         std::ofstream(fresh, std::ios::binary) << "111,One\r\n205,Replaced\r\n";
         ASSERT_EQ(rename(fresh.c_str(), path.c_str()), 0);
       },
       "AC Found:\r\nReplaced\r\n"},
      {"truncated in place",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary | std::ios::trunc) << "205,Cut\r\n";
       },
       "AC Found:\r\nCut\r\n"},
      {"grown at its end",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary | std::ios::app) << "205,Grown\r\n";
       },
       "AC Found:\r\nAlabama\r\nAC Found:\r\nGrown\r\n"},
      {"emptied",
       [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc); },
       "Sorry, 205 was not located in our extensive AC database!\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.write("AC.DAT", kTwoStates);
    PipedDialogue d(folder.path());
    d.send("205\r\n");
    ASSERT_TRUE(d.wait_for("Find another? (y/n): ", 1)) << d.output();
    c.change(folder.path() + "/AC.DAT");
    d.send("y205\r\nn");
    EXPECT_EQ(d.finish(), ExitStatus::exited_with(0));
    EXPECT_EQ(d.output(), found("205", "Alabama") + "Yes\r\n" + kOpening + kPrompt + "205\r\n" +
                              c.second_places + kQuestion + "No\r\n");
  }
}

// ---------------------------------------------------------------------------
// Data files far too large and fields at the length limit.

struct MeasuredRun {
  std::string out;
  ExitStatus status;
  long max_rss_kb = 0;
  bool timed_out = false;
};

// Runs the program on `input` in `cwd` and reaps it with its peak resident
// size. That figure also covers the forked copy of this test process
// before exec, so it is an upper bound on the program's own.
MeasuredRun run_measured(const std::string& cwd, std::string_view input, int timeout_ms) {
  FILE* in = tmpfile();
  FILE* out = tmpfile();
  fwrite(input.data(), 1, input.size(), in);
  fflush(in);
  rewind(in);
  ChildSetup child;
  child.argv = {dialzon_path()};
  child.cwd = cwd;
  child.stdin_fd = fileno(in);
  child.stdout_fd = fileno(out);
  child.stderr_fd = fileno(out);
  const pid_t pid = start_child(child);
  MeasuredRun run;
  struct rusage usage {};
  run.status = poll_child(pid, timeout_ms, &usage);
  if (run.status.running()) {
    run.timed_out = true;
    run.status = kill_and_reap(pid);
  } else {
    run.max_rss_kb = usage.ru_maxrss;
  }
  fflush(out);
  rewind(out);
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) run.out.append(buffer, n);
  fclose(in);
  fclose(out);
  return run;
}

// Built with the sanitizers, the program reads a byte some ten times slower
// and needs more memory of its own: a sixteenth of the size shows the same
// bound there in a reasonable time.
#if defined(__SANITIZE_ADDRESS__)
constexpr off_t kGigabyte = 1LL << 26;
constexpr long kMemoryBoundKb = 64 * 1024;
#else
constexpr off_t kGigabyte = 1LL << 30;
constexpr long kMemoryBoundKb = 16 * 1024;
#endif

TEST(HostileConditionsTest, GigabyteWithoutALineEnd) {
  ScratchFolder folder;
  struct statvfs fs {};
  ASSERT_EQ(statvfs(folder.path().c_str(), &fs), 0);
  // Holes need no room where sparse files are supported; ask for the whole
  // size anyway, for file systems that write them out.
  if (static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < 1.1 * kGigabyte)
    GTEST_SKIP() << "less than 1.1 GB free in " << folder.path();
  const std::string path = folder.path() + "/AC.DAT";
  struct Case {
    const char* name;
    off_t digits;  // leading bytes '7'; the rest of the gigabyte is NUL (a hole)
    std::string outcome;
    int exit_code;
  };
  const Case cases[] = {
      // NUL bytes are dropped: the whole gigabyte is read for a first field
      // that never comes.
      {"a gigabyte of NUL", 0, kDataEndsInRecord + "dialzon: Input past end of file (AC.DAT)\n", 255},
      // The numeric field grows past the text limit long before the end.
      {"a megabyte of digits, then NUL to a gigabyte", 1 << 20,
       kFieldTooLong + "dialzon: Out of string space (AC.DAT)\n", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      const std::string chunk(1 << 20, '7');
      for (off_t done = 0; done < c.digits; done += static_cast<off_t>(chunk.size()))
        write_all(fd, chunk);
      ASSERT_EQ(ftruncate(fd, kGigabyte), 0);
      close(fd);
    }
    const MeasuredRun r = run_measured(folder.path(), "205\r\nn", 300'000);
    unlink(path.c_str());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, kOpening + kPrompt + "205\r\n" + c.outcome);
    EXPECT_EQ(r.status, ExitStatus::exited_with(c.exit_code));
    EXPECT_LT(r.max_rss_kb, kMemoryBoundKb);
  }
}

TEST(HostileConditionsTest, PlaceAtTheTextLimit) {
  const std::string head = kOpening + kPrompt + "205\r\n";
  struct Case {
    std::string place_field;  // as written in AC.DAT
    std::string output;
    int exit_code;
  };
  const std::string longest(32767, 'P');
  const std::string quoted(32766, 'Q');  // with its opening quote: 32,767
  const Case cases[] = {
      {longest, found("205", longest) + "No\r\n", 0},
      {longest + "P", head + kFieldTooLong, 255},
      {"\"" + quoted + "\"", found("205", quoted) + "No\r\n", 0},
      {"\"" + quoted + "Q\"", head + kFieldTooLong, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place_field.size());
    ScratchFolder folder;
    folder.write("AC.DAT", "205," + c.place_field + "\r\n");
    const RunResult r = run_redirected({dialzon_path()}, "205\r\nn", {}, folder.path());
    ASSERT_FALSE(r.timed_out);
    EXPECT_TRUE(r.out == c.output) << "output of " << r.out.size() << " bytes, expected "
                                   << c.output.size() << "; ends "
                                   << r.out.substr(r.out.size() > 80 ? r.out.size() - 80 : 0);
    EXPECT_EQ(r.status, ExitStatus::exited_with(c.exit_code));
  }
}

// ---------------------------------------------------------------------------
// The terminal: resized, signalled, typed into ahead of the program.


// Leads a dialogue with one match for 205 to its closing rule (on row 5).
void answer_205(Dialogue& d) {
  ASSERT_TRUE(d.at_prompt(2)) << d.session->screen_text();
  d.session->send("205\r");
}

TEST(HostileConditionsTest, ShrinkTo40ColumnsAtThePrompt) {
  // The screen keeps the width it started with; a narrower terminal shows its
  // left part, drawn again whole and without wrapping into the rows below.
  Dialogue d(kTwoStates);
  TerminalSession& s = *d.session;
  ASSERT_TRUE(d.at_prompt(2));
  s.send("20");
  ASSERT_TRUE(s.wait_for_text(2, "AC: 20", kWait));
  s.resize(25, 40);
  ASSERT_TRUE(s.wait_for(
      [](const TerminalSession& t) {
        return t.row_text(2, true) == "Please Enter a 3 digit AC: 20" && t.cell(1, 40).glyph == kRule;
      },
      kWait))
      << s.screen_text();
  for (int col = 1; col <= 40; ++col) EXPECT_EQ(s.cell(1, col).glyph, kRule) << col;
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(s.row_text(row, true), "") << row;
  EXPECT_EQ(s.cursor().row, 2);
  EXPECT_EQ(s.cursor().col, 30);
  s.send("5\r");
  ASSERT_TRUE(s.wait_for_text(6, "Find another? (y/n):", kWait)) << s.screen_text();
  EXPECT_EQ(s.row_text(3, true), "AC Found:");
  EXPECT_EQ(s.row_text(4, true), "Alabama");
  for (int col = 1; col <= 40; ++col) EXPECT_EQ(s.cell(5, col).glyph, kRule) << col;
  // Wide again while the question waits: all of the screen comes back.
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for([](const TerminalSession& t) { return t.cell(1, 51).glyph == ">"; }, kWait))
      << s.screen_text();
  EXPECT_EQ(s.cell(5, 79).glyph, kRule);
  s.send("n");
  EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0));
  EXPECT_EQ(s.row_text(6, true), "Find another? (y/n): No");
}

TEST(HostileConditionsTest, KeysTypedAheadDuringTheRules) {
  {
    SCOPED_TRACE("during the opening rule");
    const auto d = stopped_in_rule(kTwoStates, 1, 50);
    ASSERT_TRUE(d) << "the program was never caught drawing the rule";
    TerminalSession& s = *d->session;
    s.send("205\rn");
    s.resume();
    EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0)) << s.screen_text();
    EXPECT_EQ(s.row_text(2, true), "Please Enter a 3 digit AC: 205");
    EXPECT_EQ(s.row_text(4, true), "Alabama");
    EXPECT_EQ(s.row_text(6, true), "Find another? (y/n): No");
  }
  {
    SCOPED_TRACE("during the closing rule");
    const auto d = stopped_in_rule(kTwoStates, 5, 79, answer_205);
    ASSERT_TRUE(d) << "the program was never caught drawing the rule";
    TerminalSession& s = *d->session;
    s.send("xy206\r\x1bOPn");  // an ignored key, then Yes and a whole second lookup
    s.resume();
    EXPECT_EQ(s.wait_exit(kWait), ExitStatus::exited_with(0)) << s.screen_text();
    EXPECT_EQ(s.row_text(2, true), "Please Enter a 3 digit AC: 206");
    EXPECT_EQ(s.row_text(4, true), "Washington");
    EXPECT_EQ(s.row_text(6, true), "Find another? (y/n): No");
  }
}

TEST(HostileConditionsTest, TerminationDuringTheClosingRule) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const auto d = stopped_in_rule(kTwoStates, 5, 79, answer_205);
    ASSERT_TRUE(d) << "the program was never caught drawing the rule";
    TerminalSession& s = *d->session;
    s.kill(sig);
    s.resume();
    EXPECT_EQ(s.wait_exit(kWait), ExitStatus::killed_by(sig));
    EXPECT_EQ(termios_difference(s.initial_termios(), s.termios()), "");
    EXPECT_TRUE(s.cursor().visible);
  }
}

}  // namespace
}  // namespace testing_support
