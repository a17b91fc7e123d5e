// The display memory of the emulated PC text screen: one character code and
// one attribute byte per cell, row by row, plus the hardware cursor. The
// screen model writes it; the terminal renderer presents it.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct VideoCell {
  uint8_t code = ' ';
  uint8_t attribute = 7;
  bool operator==(const VideoCell&) const = default;
};

enum class CursorShape : uint8_t { kHidden, kNormal, kInsert };

struct VideoMemory {
  int width = 80;
  int height = 25;
  std::vector<VideoCell> cells = std::vector<VideoCell>(80 * 25);
  int cursor_row = 0;  // 0-based
  int cursor_col = 0;  // 0-based; may be `width` (the pending-wrap column)
  CursorShape cursor_shape = CursorShape::kHidden;

  void resize(int w, int h) {
    width = w;
    height = h;
    cells.assign(static_cast<size_t>(w) * h, VideoCell{});
  }
  VideoCell& at(int row, int col) { return cells[static_cast<size_t>(row) * width + col]; }
  const VideoCell& at(int row, int col) const { return cells[static_cast<size_t>(row) * width + col]; }
};

}  // namespace platform
