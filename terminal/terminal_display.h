// Presents the screen model on a terminal. It keeps what the terminal shows
// and sends only the cells that changed since the last frame, one attribute
// change per run of equal attributes, the whole frame in one write.
#pragma once

#include <string>
#include <vector>

#include "platform/display.h"
#include "terminal/terminal_io.h"

namespace terminal {

enum class ColourMode { kAnsi16, kTrueColour };

// 24-bit colour when COLORTERM says so, the 16 ANSI colours otherwise.
ColourMode colour_mode_from_environment();

// How glyphs go out: in UTF-8, or, for a terminal whose character set is not
// UTF-8, as ASCII with the line-drawing glyphs in the DEC special graphics
// set (platform::cp437_narrow()).
enum class GlyphSet { kUtf8, kAsciiLineDrawing };

// UTF-8 when the locale's character set is UTF-8 (platform::locale_uses_utf8()),
// ASCII with line drawing otherwise.
GlyphSet glyph_set_from_locale();

class TerminalDisplay : public platform::Display {
 public:
  TerminalDisplay(TerminalIo& terminal, ColourMode mode, GlyphSet glyphs = GlyphSet::kUtf8);

  void present(const platform::VideoMemory& video) override;
  void beep() override;
  // Forgets what the terminal shows: the next frame is drawn whole.
  void invalidate() { valid_ = false; }

 private:
  // The steps of a frame: forget what the terminal shows, clear it and note
  // the new size (before a frame drawn whole); send the runs of `row` that
  // changed; show the cursor where and how the model has it.
  void reset_frame(const platform::VideoMemory& video);
  void draw_changed_runs(const platform::VideoMemory& video, int row, int cols);
  void place_cursor(const platform::VideoMemory& video);
  void move_to(int row, int col);
  void set_attribute(uint8_t attribute);
  void put_glyph(uint8_t code);
  void send();

  TerminalIo& terminal_;
  ColourMode mode_;
  GlyphSet glyphs_;
  bool line_drawing_ = false;  // the DEC special graphics set is selected
  TerminalSize size_;
  std::vector<platform::VideoCell> shown_;
  int shown_width_ = 0, shown_height_ = 0;
  bool valid_ = false;
  int attribute_ = -1;        // attribute the terminal writes with, -1 unknown
  int row_ = -1, col_ = -1;   // where the terminal cursor is, -1 unknown
  platform::CursorShape shape_ = platform::CursorShape::kHidden;  // the shape last sent
  bool cursor_visible_ = true;                // unknown at start: assume shown
  std::string out_;
};

// The SGR sequences that select the colours and blink of a PC attribute: one
// in 16 colours, two in 24-bit colour (none has more than 10 parameters).
std::string attribute_sequence(uint8_t attribute, ColourMode mode);

}  // namespace terminal
