// The program as a job of an interactive shell with job control, and under
// every signal that ends a process: the terminal's modes are checked after
// each step, and must be as the shell had them whenever the program is not
// in the foreground, and after it has ended. Also: the question sleeps, and a
// break gets the program out of a FIFO that has no writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tests/dialogue_session.h"
#include "tests/dialogue_texts.h"
#include "tests/support/process_state.h"
#include "tests/support/terminal_session.h"
#include "tests/test_paths.h"

namespace testing_support {
namespace {

bool raw(const struct termios& t) { return (t.c_lflag & (ICANON | ECHO)) == 0; }

// Reads the terminal until `condition` holds; false at the deadline. For
// states that show in /proc rather than on the screen.
bool until(TerminalSession& session, const std::function<bool()>& condition, int timeout_ms = kWait) {
  const long long deadline = monotonic_ms() + timeout_ms;
  while (!condition()) {
    if (monotonic_ms() >= deadline) return false;
    session.pump(2);
  }
  return true;
}

// An interactive shell with job control in a pseudo-terminal, in a folder
// that holds AC.DAT. The modes it keeps the terminal in at its prompt are
// taken as "as found".
class JobShell {
 public:
  explicit JobShell(const std::vector<std::string>& argv) {
    folder_.write("AC.DAT", kTwoStates);
    SessionOptions options;
    options.argv = argv;
    options.cwd = folder_.path();
    options.env = {{"PS1", std::string("jc$ ")}, {"ENV", std::nullopt}, {"HISTFILE", std::nullopt}};
    session = std::make_unique<TerminalSession>(options);
    if (!session->wait_for_screen_text("jc$ ", kWait)) throw std::runtime_error("no prompt");
    found_ = session->termios();
  }
  void type(const std::string& line) { session->send(line + "\r"); }
  // The program started by the last command: the shell's one child.
  pid_t program() {
    std::vector<pid_t> children;
    until(*session, [&] { return (children = children_of(session->pid())).size() == 1; });
    return children.size() == 1 ? children[0] : -1;
  }
  // Empty when the terminal's modes are as the shell had them at its prompt.
  std::string modes_changed() const { return termios_difference(found_, session->termios()); }
  // Waits until the modes are as the shell had them at its prompt. bash and
  // zsh set modes of their own for their prompt once a job has stopped or
  // ended, a moment after it; dash sets none, and the modes stay as the
  // program left them.
  bool modes_back() { return until(*session, [&] { return modes_changed().empty(); }); }
  // The shell shows its prompt, and the cursor stands after it.
  bool at_shell_prompt() {
    return session->wait_for([](const TerminalSession& s) { return s.row_text(s.cursor().row, true) == "jc$"; },
                             kWait);
  }
  bool at_area_code_prompt() {
    return session->wait_for(
        [](const TerminalSession& s) {
          return s.row_text(2, true) == "Please Enter a 3 digit AC:" && raw(s.termios());
        },
        kWait);
  }
  // Looks up 205, answers n, and waits for the program to end.
  void look_up_and_end(pid_t pid) {
    session->send("205\r");
    ASSERT_TRUE(session->wait_for_screen_text("Find another? (y/n):", kWait)) << session->screen_text();
    EXPECT_TRUE(session->wait_for_screen_text("Alabama", 0));
    session->send("n");
    ASSERT_TRUE(until(*session, [&] { return !is_alive(pid); })) << session->screen_text();
  }

  std::unique_ptr<TerminalSession> session;

 private:
  ScratchFolder folder_;
  struct termios found_ {};
};

const std::vector<std::string> kDash = {"/bin/dash", "-i"};
const std::vector<std::string> kBash = {"/bin/bash", "--norc", "--noprofile", "-i"};

// Stopped by SIGTTOU when it asked the terminal for raw mode: its stop
// handler stops it by raising the signal again.
bool stopped_in_terminal_call(pid_t pid) {
  if (!is_stopped(pid)) return false;
  const long call = current_syscall(pid);
  return call == SYS_tgkill || call == SYS_tkill || call == SYS_kill;
}

const std::vector<std::string> kZsh = {"/usr/bin/zsh", "-f", "-i"};

struct Shell {
  const char* name;
  const std::vector<std::string>* argv;
  // What the shell writes at once when a job in the background stops for
  // the terminal (zsh), or null (bash and dash tell it at a later prompt).
  // zsh's fg sends no SIGCONT to a job it has not yet seen stop.
  const char* tty_stop_report;
};
// dash continues a job with SIGCONT at every fg; bash and zsh send none to a
// job that runs, and keep modes of their own at the prompt.
const Shell kShells[] = {
    {"dash", &kDash, nullptr}, {"bash", &kBash, nullptr}, {"zsh", &kZsh, "suspended (tty output)"}};

void PrintTo(const Shell& shell, std::ostream* out) { *out << shell.name; }

class JobShellTest : public testing::TestWithParam<Shell> {};
// No name generator: ctest names each row by what PrintTo() prints.
INSTANTIATE_TEST_SUITE_P(Shells, JobShellTest, testing::ValuesIn(kShells));

// Nothing the shell wrote is left: the whole frame was drawn again.
bool shell_lines_gone(const TerminalSession& s) { return s.screen_text().find("jc$") == std::string::npos; }

TEST_P(JobShellTest, StartedInTheBackgroundThenFg) {
  JobShell sh(*GetParam().argv);
  sh.type(dialzon_path() + " &");
  const pid_t pid = sh.program();
  ASSERT_GT(pid, 0);
  // It waits, stopped, for the terminal, and has changed nothing.
  ASSERT_TRUE(until(*sh.session, [&] { return stopped_in_terminal_call(pid); }));
  if (GetParam().tty_stop_report) {
    ASSERT_TRUE(sh.session->wait_for_screen_text(GetParam().tty_stop_report, kWait));
  }
  EXPECT_TRUE(sh.modes_back()) << sh.modes_changed();
  sh.type("fg");
  ASSERT_TRUE(sh.at_area_code_prompt()) << sh.session->screen_text();
  sh.look_up_and_end(pid);
  EXPECT_TRUE(sh.modes_back()) << sh.modes_changed();
}

TEST_P(JobShellTest, StoppedThenBgThenFg) {
  JobShell sh(*GetParam().argv);
  sh.type(dialzon_path());
  const pid_t pid = sh.program();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(sh.at_area_code_prompt()) << sh.session->screen_text();
  sh.session->send("2");
  ASSERT_TRUE(sh.session->wait_for_text(2, "AC: 2", kWait));

  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(until(*sh.session, [&] { return is_stopped(pid); }));
  ASSERT_TRUE(sh.modes_back()) << sh.modes_changed();
  ASSERT_TRUE(sh.at_shell_prompt()) << sh.session->screen_text();

  // Continued in the background, it stops again as soon as it wants the
  // terminal, without touching its modes. A stop counts as a wait.
  const long waits = voluntary_switches(pid);
  sh.type("bg");
  ASSERT_TRUE(until(*sh.session, [&] { return stopped_in_terminal_call(pid) && voluntary_switches(pid) > waits; }));
  if (GetParam().tty_stop_report) {
    ASSERT_TRUE(sh.session->wait_for_screen_text(GetParam().tty_stop_report, kWait));
  }
  EXPECT_TRUE(sh.modes_back()) << sh.modes_changed();

  sh.type("fg");
  ASSERT_TRUE(sh.session->wait_for(
      [](const TerminalSession& s) {
        return raw(s.termios()) && s.row_text(2, true) == "Please Enter a 3 digit AC: 2" && shell_lines_gone(s);
      },
      kWait))
      << sh.session->screen_text() << "\nstopped " << is_stopped(pid) << " call " << current_syscall(pid)
      << " raw " << raw(sh.session->termios()) << " pipe " << pipe_bytes(pid);
  // Asleep, with no wake left waiting that would make every poll return.
  ASSERT_TRUE(until(*sh.session, [&] { return sleeps_in_poll_forever(pid); }));
  EXPECT_EQ(pipe_bytes(pid), 0);
  // The typed 2 is kept; in raw mode the n below is taken without Enter.
  sh.session->send("05\r");
  ASSERT_TRUE(sh.session->wait_for_screen_text("Find another? (y/n):", kWait)) << sh.session->screen_text();
  sh.session->send("n");
  ASSERT_TRUE(until(*sh.session, [&] { return !is_alive(pid); }));
  EXPECT_TRUE(sh.session->wait_for_screen_text("Find another? (y/n): No", kWait)) << sh.session->screen_text();
  EXPECT_TRUE(sh.modes_back()) << sh.modes_changed();
}

// SIGTTOU or SIGTTIN sent from elsewhere stops the program as Ctrl+Z would:
// the shell gets the terminal as it had it, and fg takes it back.
TEST_P(JobShellTest, StoppedByTtouOrTtinFromElsewhere) {
  for (const int sig : {SIGTTOU, SIGTTIN}) {
    SCOPED_TRACE(strsignal(sig));
    JobShell sh(*GetParam().argv);
    sh.type(dialzon_path());
    const pid_t pid = sh.program();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(sh.at_area_code_prompt()) << sh.session->screen_text();
    ASSERT_EQ(kill(pid, sig), 0);
    ASSERT_TRUE(until(*sh.session, [&] { return is_stopped(pid); }));
    ASSERT_TRUE(sh.modes_back()) << sh.modes_changed();
    ASSERT_TRUE(sh.at_shell_prompt()) << sh.session->screen_text();
    sh.type("echo usable");
    ASSERT_TRUE(sh.session->wait_for(
        [](const TerminalSession& s) {
          for (int row = 1; row <= s.rows(); ++row)
            if (s.row_text(row, true) == "usable") return true;
          return false;
        },
        kWait))
        << sh.session->screen_text();
    sh.type("fg");
    ASSERT_TRUE(sh.session->wait_for(
        [](const TerminalSession& s) {
          return raw(s.termios()) && s.row_text(2, true) == "Please Enter a 3 digit AC:" && shell_lines_gone(s);
        },
        kWait))
        << sh.session->screen_text();
    sh.look_up_and_end(pid);
    EXPECT_TRUE(sh.modes_back()) << sh.modes_changed();
  }
}

// Keys typed in one burst with the last answer: the program takes the answer
// and nothing more, and gives the terminal back without a flush, so the rest
// is the shell's. Typed while the terminal was raw, the Enter reaches dash
// as a carriage return, not as the end of a line: dash runs the line at the
// next Enter; bash and zsh read the keys raw and run it at once.
TEST_P(JobShellTest, KeysTypedAheadOfTheEndReachTheShell) {
  JobShell sh(*GetParam().argv);
  sh.type(dialzon_path());
  const pid_t pid = sh.program();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(sh.at_area_code_prompt()) << sh.session->screen_text();
  sh.session->send("205\r");
  ASSERT_TRUE(sh.session->wait_for_screen_text("Find another? (y/n):", kWait)) << sh.session->screen_text();
  sh.session->send("necho typed-$((6*7))\r");
  ASSERT_TRUE(until(*sh.session, [&] { return !is_alive(pid); }));
  if (std::string(GetParam().name) == "dash") sh.session->send("\r");
  EXPECT_TRUE(sh.session->wait_for(
      [](const TerminalSession& s) {
        for (int row = 1; row <= s.rows(); ++row)
          if (s.row_text(row, true) == "typed-42") return true;
        return false;
      },
      kWait))
      << sh.session->screen_text();
  EXPECT_TRUE(sh.session->wait_for_screen_text("Find another? (y/n): No", 0)) << sh.session->screen_text();
}

TEST(JobControlTest, KillOfAStoppedBackgroundJobEndsIt) {
  {
    SCOPED_TRACE("bash: kill %1 continues the job, which ends at once");
    JobShell sh(kBash);
    sh.type(dialzon_path() + " &");
    const pid_t pid = sh.program();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(until(*sh.session, [&] { return stopped_in_terminal_call(pid); }));
    sh.type("kill %1");
    ASSERT_TRUE(until(*sh.session, [&] { return !is_alive(pid); })) << sh.session->screen_text();
    EXPECT_EQ(sh.modes_changed(), "");
  }
  {
    SCOPED_TRACE("dash: kill %1 leaves the job stopped, as any; fg then ends it");
    JobShell sh(kDash);
    sh.type(dialzon_path() + " &");
    const pid_t pid = sh.program();
    ASSERT_TRUE(until(*sh.session, [&] { return stopped_in_terminal_call(pid); }));
    sh.type("kill %1");
    sh.type("fg");
    ASSERT_TRUE(until(*sh.session, [&] { return !is_alive(pid); })) << sh.session->screen_text();
    EXPECT_TRUE(sh.session->wait_for_screen_text("Terminated", kWait)) << sh.session->screen_text();
    EXPECT_EQ(sh.modes_changed(), "");
  }
}

// Every signal whose default action ends a process, but SIGKILL and SIGSTOP
// and SIGINT (a break while the keys come from the terminal): the program
// ends by that signal, with the terminal as found. One row each, so that
// they run side by side.
struct EndingSignal {
  const char* name;
  int number;
};
void PrintTo(const EndingSignal& s, std::ostream* out) { *out << s.name; }
const EndingSignal kEndingSignals[] = {
    {"HUP", SIGHUP},       {"QUIT", SIGQUIT},         {"ILL", SIGILL},
    {"TRAP", SIGTRAP},     {"ABRT", SIGABRT},         {"BUS", SIGBUS},
    {"FPE", SIGFPE},       {"USR1", SIGUSR1},         {"SEGV", SIGSEGV},
    {"USR2", SIGUSR2},     {"PIPE", SIGPIPE},         {"ALRM", SIGALRM},
    {"TERM", SIGTERM},     {"STKFLT", SIGSTKFLT},     {"XCPU", SIGXCPU},
    {"XFSZ", SIGXFSZ},     {"VTALRM", SIGVTALRM},     {"PROF", SIGPROF},
    {"IO", SIGIO},         {"PWR", SIGPWR},           {"SYS", SIGSYS},
    {"RTMIN", -1},         {"RTMIN1", -2},            {"RTMID", -3},
    {"RTMAX", -4},
};
// The real-time signals are numbered at run time.
int signal_number(const EndingSignal& s) {
  switch (s.number) {
    case -1: return SIGRTMIN;
    case -2: return SIGRTMIN + 1;
    case -3: return (SIGRTMIN + SIGRTMAX) / 2;
    case -4: return SIGRTMAX;
    default: return s.number;
  }
}

class SignalEndingTest : public testing::TestWithParam<EndingSignal> {};
INSTANTIATE_TEST_SUITE_P(Signals, SignalEndingTest, testing::ValuesIn(kEndingSignals));

TEST_P(SignalEndingTest, GivesTheTerminalBack) {
  const struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // the crash signals would write a core
  const int sig = signal_number(GetParam());
  Dialogue d(kTwoStates);
  ASSERT_TRUE(d.at_prompt(2)) << d.session->screen_text();
  ASSERT_TRUE(raw(d.session->termios()));
  d.session->kill(sig);
  EXPECT_EQ(d.session->wait_exit(kWait), ExitStatus::killed_by(sig));
  EXPECT_EQ(termios_difference(d.session->initial_termios(), d.session->termios()), "");
  EXPECT_TRUE(d.session->cursor().visible);
}

// "Find another?" waits for a key asleep: no wake-ups while nothing happens.
TEST(QuietWaitTest, TheQuestionSleepsUntilAKey) {
  Dialogue d(kTwoStates);
  ASSERT_TRUE(d.at_prompt(2));
  d.session->send("205\r");
  ASSERT_TRUE(d.session->wait_for_screen_text("Find another? (y/n):", kWait));
  ASSERT_TRUE(d.session->wait_for_input_wait(kWait));
  const long before = voluntary_switches(d.session->pid());
  d.session->pump(300);
  const long after = voluntary_switches(d.session->pid());
  ASSERT_GE(before, 0);
  // A poll on a 1 ms timeout would wake about 300 times here.
  EXPECT_LE(after - before, 3);
  d.session->send("n");
  EXPECT_EQ(d.session->wait_exit(kWait), ExitStatus::exited_with(0));
}

// The program has opened `path` and sleeps in poll() for good: it waits for
// the FIFO's writer (and the keys), and for nothing else.
bool waits_on(TerminalSession& session, const std::string& path) {
  return until(session, [&] {
    return holds_open(session.pid(), path) && sleeps_in_poll_forever(session.pid());
  });
}

// AC.DAT is a FIFO: the program waits for its writer, and a break (Ctrl+C
// typed, or SIGINT from outside) ends that wait as it ends line entry.
TEST(FifoDataTest, ABreakEndsTheWaitForAWriter) {
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "Ctrl+C" : "SIGINT");
    Dialogue d("", 25, 80, true, false);
    const std::string fifo = d.folder.path() + "/AC.DAT";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(d.at_prompt(2));
    d.session->send("205\r");
    ASSERT_TRUE(waits_on(*d.session, fifo));
    if (typed)
      d.session->send("\x03");
    else
      d.session->kill(SIGINT);
    ASSERT_TRUE(d.session->wait_for_screen_text("Press any key to return to system", kWait))
        << d.session->screen_text();
    EXPECT_TRUE(d.session->wait_for_screen_text("*Break*", 0));
    // Keys typed before the key wait are dropped: wait for it.
    ASSERT_TRUE(d.session->wait_for_input_wait(kWait));
    d.session->send("x");
    EXPECT_EQ(d.session->wait_exit(kWait), ExitStatus::exited_with(0));
    EXPECT_EQ(termios_difference(d.session->initial_termios(), d.session->termios()), "");
  }
}

TEST(FifoDataTest, TheWriterComesLater) {
  Dialogue d("", 25, 80, true, false);
  const std::string fifo = d.folder.path() + "/AC.DAT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(d.at_prompt(2));
  d.session->send("206\r");
  ASSERT_TRUE(waits_on(*d.session, fifo));
  // Keys typed meanwhile are kept for the question.
  d.session->send("x");
  const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  write_all(writer, kTwoStates);
  close(writer);
  ASSERT_TRUE(d.session->wait_for_screen_text("Washington", kWait)) << d.session->screen_text();
  ASSERT_TRUE(d.session->wait_for_screen_text("Find another? (y/n):", kWait));
  d.session->send("n");
  EXPECT_EQ(d.session->wait_exit(kWait), ExitStatus::exited_with(0));
}

}  // namespace
}  // namespace testing_support
