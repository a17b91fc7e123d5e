// The pause sleeps for its steps without using the processor.
#include "platform/pause.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>

namespace platform {
namespace {

int64_t now_ns(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

TEST(PauseTest, SleepsForItsStepsWithoutUsingTheProcessor) {
  Pause pause(1'000'000);  // 1 ms a step
  const int64_t start = now_ns(CLOCK_MONOTONIC);
  const int64_t start_cpu = now_ns(CLOCK_THREAD_CPUTIME_ID);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 50; ++i) pause.step();
    pause.wait();
  }
  // However loaded the machine, a sleep to a deadline is never short, and
  // sleeping costs the thread next to no processor time.
  EXPECT_GE(now_ns(CLOCK_MONOTONIC) - start, 100'000'000);
  EXPECT_LT(now_ns(CLOCK_THREAD_CPUTIME_ID) - start_cpu, 20'000'000);
}

}  // namespace
}  // namespace platform
