// The display memory of the emulated PC text screen: one character code and
// one attribute byte per cell, row by row, plus the hardware cursor. The
// screen model writes it; the terminal renderer presents it.
//
// It also keeps the range of rows whose cells may have changed since it was
// last marked clean (after a frame was presented), so that a frame where no
// cell changed compares none. Every write through at() or resize() widens
// the range; a write straight into `cells` must call touch_rows() itself.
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

  // Rows dirty_first ... dirty_last (0-based) may have changed; none when
  // dirty_first > dirty_last.
  int dirty_first = 0;
  int dirty_last = height - 1;

  void resize(int w, int h) {
    width = w;
    height = h;
    cells.assign(static_cast<size_t>(w) * h, VideoCell{});
    touch_rows(0, h - 1);
  }
  // Notes that the cells of rows `first` ... `last` may have changed.
  void touch_rows(int first, int last) {
    if (first < dirty_first) dirty_first = first;
    if (last > dirty_last) dirty_last = last;
  }
  void mark_clean() {
    dirty_first = height;
    dirty_last = -1;
  }
  bool dirty() const { return dirty_first <= dirty_last; }
  VideoCell& at(int row, int col) {
    touch_rows(row, row);
    return cells[static_cast<size_t>(row) * width + col];
  }
  const VideoCell& at(int row, int col) const { return cells[static_cast<size_t>(row) * width + col]; }
};

}  // namespace platform
