// Times whole processes: starts PROGRAM with standard input from INPUT and
// standard output and error on /dev/null, waits for it, and repeats. Prints
// the median, mean and minimum wall-clock time of one run in microseconds,
// after a few unmeasured runs to warm the caches. Every program compared is
// started the same way, so no shell start-up has to be subtracted.
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <vector>

extern char** environ;

namespace {

double now_us() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// One run; false when the program cannot be started.
bool run_once(const char* input, char** argv, double& elapsed_us) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const double start = now_us();
  pid_t pid;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status;
  while (waitpid(pid, &status, 0) < 0) {
  }
  elapsed_us = now_us() - start;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s RUNS INPUT PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const int runs = atoi(argv[1]);
  const char* input = argv[2];
  char** program = argv + 3;
  std::vector<double> times;
  for (int i = 0; i < runs + runs / 10 + 1; ++i) {
    double t;
    if (!run_once(input, program, t)) {
      fprintf(stderr, "%s: cannot start %s\n", argv[0], program[0]);
      return 1;
    }
    if (i > runs / 10) times.push_back(t);
  }
  std::sort(times.begin(), times.end());
  const double mean = std::accumulate(times.begin(), times.end(), 0.0) / times.size();
  printf("%.1f %.1f %.1f\n", times[times.size() / 2], mean, times.front());
  return 0;
}
