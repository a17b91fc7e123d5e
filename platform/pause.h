// A pause made of counted steps that sleeps instead of spinning. The first
// step() sets a deadline on the monotonic clock one step's length ahead, each
// further step moves it on by one more; wait() sleeps until the deadline. So
// counting steps costs no time and no system call, and the pause's length is
// the steps' total whatever the machine's load, with the processor free.
#pragma once

#include <cstdint>

namespace platform {

class Pause {
 public:
  // A pause whose steps last `step_ns` each; 0 makes a pause that never waits.
  explicit Pause(int64_t step_ns = 0) : step_ns_(step_ns) {}

  // Adds one step to the pause; does not wait.
  void step();
  // Sleeps until the steps added since the last wait have passed, counted from
  // the first of them; returns at once when none was added. Signals that
  // interrupt the sleep do not shorten it.
  void wait();

 private:
  int64_t step_ns_;
  int64_t deadline_ns_ = 0;  // monotonic time the pause ends at; 0 when none is pending
};

}  // namespace platform
