// What run control hands to the dialogue: the services it set up at start-up
// and the one process state. The dialogue names the call it is making
// (set_call_site) so that a fatal error report can say where it arose.
#pragma once

#include <cstdint>

namespace screen {
class Screen;
}
namespace keyboard {
class Keyboard;
}
namespace files {
class FileChannels;
}
namespace platform {
class Pause;
}

namespace runctl {

// A stable identification of a call of the dialogue: a segment number and the
// offset just behind the call, shown in the report as SSSS:OOOO.
struct CallSite {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

struct ProcessState {
  uint16_t last_error = 0;
  uint8_t exit_code = 0;
  bool input_redirected = false;
  bool output_redirected = false;
  CallSite call_site;
};

struct Services {
  screen::Screen& screen;
  keyboard::Keyboard& keyboard;
  files::FileChannels& files;
  // The pauses of the rules and of the final key wait; they take no time when
  // nothing is shown or the output is redirected.
  platform::Pause& pause;
  ProcessState& state;

  void set_call_site(uint16_t segment, uint16_t offset) { state.call_site = {segment, offset}; }
};

}  // namespace runctl
