/*
 * Adds steps up into one absolute deadline shared by both methods: step() reads the clock just for
 * the first step, and wait() clears the deadline for the next pause.
 */
#include "platform/pause.h"

#include <errno.h>
#include <time.h>

namespace platform {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

int64_t monotonic_ns() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kNsPerSecond + now.tv_nsec;
}

}  // namespace

void Pause::step() {
  if (step_ns_ == 0) return;
  if (deadline_ns_ == 0) deadline_ns_ = monotonic_ns();
  deadline_ns_ += step_ns_;
}

void Pause::wait() {
  if (deadline_ns_ == 0) return;
  const struct timespec until = {static_cast<time_t>(deadline_ns_ / kNsPerSecond),
                                 static_cast<long>(deadline_ns_ % kNsPerSecond)};
  // The deadline is absolute, so a sleep interrupted by a signal resumes with the same argument.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
  deadline_ns_ = 0;
}

}  // namespace platform
