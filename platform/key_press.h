// A key press as the PC keyboard delivers it: an 8-bit character code and an
// 8-bit scan code. Character 0 marks an extended key (the scan code names it);
// character 0 with scan code 0 is Ctrl+Break.
#pragma once

#include <cstdint>

namespace platform {

struct KeyPress {
  uint8_t character = 0;
  uint8_t scan = 0;
  bool operator==(const KeyPress&) const = default;
};

constexpr KeyPress kCtrlBreak{0, 0};

}  // namespace platform
