// A fixed pause made of counted busy steps. The length of one step is
// measured once, when the pause is calibrated; after that no clock is
// consulted, so a step is just a loop of a known number of turns.
#pragma once

#include <cstdint>

namespace platform {

class BusyPause {
 public:
  // Measures the machine so that one step() lasts about `step_ns`.
  // A pause that is never calibrated takes no time.
  void calibrate(int64_t step_ns);
  void step() const;
  uint64_t turns_per_step() const { return turns_; }

 private:
  uint64_t turns_ = 0;
};

}  // namespace platform
