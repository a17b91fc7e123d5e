// Where the screen model is shown. The terminal renderer implements it; with
// no visible screen there is no Display at all.
#pragma once

#include "platform/video.h"

namespace platform {

class Display {
 public:
  virtual ~Display() = default;
  // Makes the terminal show `video`: its cells, cursor position and shape.
  virtual void present(const VideoMemory& video) = 0;
  // Sounds the console's bell.
  virtual void beep() = 0;
};

}  // namespace platform
