// Where the screen model is shown. The terminal renderer implements it; with
// no visible screen there is no Display at all.
#pragma once

#include "platform/video.h"

namespace platform {

class Display {
 public:
  virtual ~Display() = default;
  // Makes the terminal show `video`: its cells, cursor position and shape.
  // Cells outside video's dirty rows are taken to be as last presented.
  virtual void present(const VideoMemory& video) = 0;
  // Sounds the console's bell.
  virtual void beep() = 0;
};

}  // namespace platform
