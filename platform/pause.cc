#include "platform/pause.h"

#include <chrono>

namespace platform {

namespace {

void spin(uint64_t turns) {
  volatile uint64_t counter = 0;
  for (uint64_t i = 0; i < turns; ++i) counter = counter + 1;
}

}  // namespace

void BusyPause::calibrate(int64_t step_ns) {
  using Clock = std::chrono::steady_clock;
  constexpr uint64_t kTrialTurns = 1 << 20;
  const auto start = Clock::now();
  spin(kTrialTurns);
  const int64_t elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  turns_ = elapsed > 0 ? static_cast<uint64_t>(kTrialTurns * step_ns / elapsed) : 1;
  if (turns_ == 0) turns_ = 1;
}

void BusyPause::step() const { spin(turns_); }

}  // namespace platform
