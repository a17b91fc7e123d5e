// The processor time of one interactive session: runs the program in an
// 80x25 pseudo-terminal through the test harness's terminal emulator, makes
// one lookup of 205 and answers the question with "n", RUNS times. For each
// session it takes the processor time the program used from start to exit
// (the children's rusage of this process, before and after), and how often
// the program woke while it waited at the question: its voluntary context
// switches over a second of waiting there, counted once it sleeps in poll(),
// and how often it woke before (the opening rule's animation sleeps between
// its glyphs).
// Prints, over the sessions:
//   runs median_cpu_us min_cpu_us max_cpu_us median_user_us median_system_us
//   max_wakeups_at_question median_wakeups_before_the_question
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/process_state.h"
#include "tests/support/terminal_session.h"

using testing_support::ExitStatus;
using testing_support::SessionOptions;
using testing_support::TerminalSession;

namespace {

struct Cpu {
  long user_us = 0, system_us = 0;
};

Cpu children_cpu() {
  struct rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  return {usage.ru_utime.tv_sec * 1000000L + usage.ru_utime.tv_usec,
          usage.ru_stime.tv_sec * 1000000L + usage.ru_stime.tv_usec};
}

// One session; false, with a message, when it did not go as it should.
bool one_session(const char* dialzon, const char* data, Cpu& cpu, long& wakeups, long& before_question) {
  constexpr int kWait = 10000;
  constexpr int kQuestionWaitMs = 1000;
  const Cpu before = children_cpu();
  {
    SessionOptions options;
    options.argv = {dialzon};
    options.cwd = data;
    TerminalSession session(options);
    const auto at_prompt = [](const TerminalSession& s) {
      return s.row_text(2, true) == "Please Enter a 3 digit AC:" && s.cursor().visible;
    };
    if (!session.wait_for(at_prompt, kWait)) {
      fprintf(stderr, "no prompt:\n%s\n", session.screen_text().c_str());
      return false;
    }
    session.send("205\r");
    if (!session.wait_for_screen_text("Find another? (y/n):", kWait) ||
        !session.wait_for_input_wait(kWait)) {
      fprintf(stderr, "no question, or no sleep at it:\n%s\n", session.screen_text().c_str());
      return false;
    }
    const long switches = testing_support::voluntary_switches(session.pid());
    before_question = switches;
    session.pump(kQuestionWaitMs);
    wakeups = testing_support::voluntary_switches(session.pid()) - switches;
    session.send("n");
    if (session.wait_exit(kWait) != ExitStatus::exited_with(0)) {
      fprintf(stderr, "the program did not end with exit code 0\n");
      return false;
    }
  }
  const Cpu after = children_cpu();
  cpu = {after.user_us - before.user_us, after.system_us - before.system_us};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s RUNS DIALZON DATA_FOLDER\n", argv[0]);
    return 2;
  }
  const int runs = atoi(argv[1]);
  std::vector<long> cpu, user, system, switches;
  long max_wakeups = 0;
  for (int i = 0; i < runs; ++i) {
    Cpu used;
    long wakeups = 0, before_question = 0;
    if (!one_session(argv[2], argv[3], used, wakeups, before_question)) return 1;
    switches.push_back(before_question);
    cpu.push_back(used.user_us + used.system_us);
    user.push_back(used.user_us);
    system.push_back(used.system_us);
    max_wakeups = std::max(max_wakeups, wakeups);
  }
  if (cpu.empty()) return 2;
  for (std::vector<long>* v : {&cpu, &user, &system, &switches}) std::sort(v->begin(), v->end());
  const size_t mid = cpu.size() / 2;
  printf("%d %ld %ld %ld %ld %ld %ld %ld\n", runs, cpu[mid], cpu.front(), cpu.back(), user[mid],
         system[mid], max_wakeups, switches[mid]);
  return 0;
}
