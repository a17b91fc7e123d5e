#include "terminal/terminal_display.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "platform/cp437.h"
#include "platform/program_place.h"

// Every sequence the renderer sends:
//   CSI 0 m SGR CSI H CSI 2 J  reset and clear in a blank's colours, before a
//                            frame drawn whole
//   CSI row ; col H          cursor position (1-based)
//   CSI 0 ; fg ; bg [;5] m   one PC attribute; fg 30-37/90-97, bg 40-47;
//                            5 for the blink bit
//   CSI 0 ; 38;2;r;g;b m CSI 48;2;r;g;b [;5] m
//                            the same in 24-bit colour, as two sequences:
//                            some terminals (mlterm) ignore a whole SGR of
//                            more than 10 parameters
//   CSI ? 25 l / CSI ? 25 h  cursor hidden / shown
//   CSI 4 SP q / CSI 2 SP q  underline cursor (normal) / block cursor (insert)
//   CSI ? 2 c / CSI ? 4 c    the same on the Linux console, which ignores the
//                            above: underline / lower half
//   BEL                      the beep
//   ESC ( 0 / ESC ( B        the DEC special graphics set / ASCII as G0:
//                            where the locale's character set is not UTF-8,
//                            around line-drawing glyphs (each frame ends in
//                            ASCII; a frame drawn whole starts with ESC ( B)

namespace terminal {

namespace {

// PC colour order to ANSI colour order: blue and red swap places.
constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int r, g, b;
};
constexpr Rgb kVgaPalette[16] = {
    {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
    {170, 0, 0},    {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
    {85, 85, 85},   {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

// Unchanged cells shorter than this between two changed ones are sent again
// rather than jumped over: a cursor move costs about as much.
constexpr int kGapWorthAMove = 6;

}  // namespace

ColourMode colour_mode_from_environment() {
  const char* colorterm = getenv("COLORTERM");
  if (colorterm && (strcmp(colorterm, "truecolor") == 0 || strcmp(colorterm, "24bit") == 0))
    return ColourMode::kTrueColour;
  return ColourMode::kAnsi16;
}

std::string attribute_sequence(uint8_t attribute, ColourMode mode) {
  const int fg = attribute & 15;
  const int bg = (attribute >> 4) & 7;
  const char* blink = attribute & 0x80 ? ";5" : "";
  char s[48];
  if (mode == ColourMode::kTrueColour) {
    const Rgb f = kVgaPalette[fg], b = kVgaPalette[bg];
    snprintf(s, sizeof s, "\x1b[0;38;2;%d;%d;%dm\x1b[48;2;%d;%d;%d%sm", f.r, f.g, f.b, b.r, b.g, b.b,
             blink);
  } else {
    snprintf(s, sizeof s, "\x1b[0;%d;%d%sm", (fg < 8 ? 30 : 90) + kAnsiOrder[fg & 7],
             40 + kAnsiOrder[bg], blink);
  }
  return s;
}

GlyphSet glyph_set_from_locale() {
  return platform::locale_uses_utf8() ? GlyphSet::kUtf8 : GlyphSet::kAsciiLineDrawing;
}

TerminalDisplay::TerminalDisplay(TerminalIo& terminal, ColourMode mode, GlyphSet glyphs)
    : terminal_(terminal), mode_(mode), glyphs_(glyphs) {}

namespace {

// G0 designations: G0 rather than G1 with SO/SI, as curses does for xterm,
// rxvt and Eterm, so that nothing else is set up first and no shift state is
// left behind.
constexpr std::string_view kSelectLineDrawing = "\x1b(0";
constexpr std::string_view kSelectAscii = "\x1b(B";

}  // namespace

void TerminalDisplay::put_glyph(uint8_t code) {
  if (glyphs_ == GlyphSet::kUtf8) {
    out_ += platform::cp437_utf8(code);
    return;
  }
  const platform::NarrowGlyph glyph = platform::cp437_narrow(code);
  if (glyph.line_drawing != line_drawing_) {
    out_ += glyph.line_drawing ? kSelectLineDrawing : kSelectAscii;
    line_drawing_ = glyph.line_drawing;
  }
  out_ += glyph.byte;
}

void TerminalDisplay::move_to(int row, int col) {
  if (row == row_ && col == col_) return;
  char cup[32];
  snprintf(cup, sizeof cup, "\x1b[%d;%dH", row + 1, col + 1);
  out_ += cup;
  row_ = row;
  col_ = col;
}

void TerminalDisplay::set_attribute(uint8_t attribute) {
  if (attribute == attribute_) return;
  out_ += attribute_sequence(attribute, mode_);
  attribute_ = attribute;
}

namespace {

bool blank(uint8_t code) { return code == ' ' || code == 0 || code == 255; }

// Two cells look the same on the terminal: blanks differ only by their
// background and blink, whatever their foreground.
bool same_look(platform::VideoCell a, platform::VideoCell b) {
  if (blank(a.code) && blank(b.code)) return (a.attribute & 0xF0) == (b.attribute & 0xF0);
  return a == b;
}

// Terminals that erase with the current background colour. tmux does; GNU
// screen (its bce is off by default) and kitty erase with the default colour
// instead, so there every cell is painted.
bool erases_with_background(TerminalKind kind) {
  switch (kind) {
    case TerminalKind::kTmux:
    case TerminalKind::kTmuxInXterm: return true;
    case TerminalKind::kScreen:
    case TerminalKind::kScreenInXterm: return false;
    default: break;
  }
  const char* term = getenv("TERM");
  if (!term) return false;
  const std::string_view t(term);
  return !(t.find("kitty") != t.npos || t == "dumb");
}

// The sequence that gives a shown cursor `shape`.
const char* cursor_shape_sequence(platform::CursorShape shape, TerminalKind kind) {
  const bool insert = shape == platform::CursorShape::kInsert;
  if (kind == TerminalKind::kLinuxConsole) return insert ? "\x1b[?4c" : "\x1b[?2c";
  return insert ? "\x1b[2 q" : "\x1b[4 q";
}

}  // namespace

void TerminalDisplay::present(const platform::VideoMemory& video) {
  // The terminal's contents were lost (resized, or another program drew on
  // it while this one was stopped): the frame is drawn whole.
  if (terminal_.take_redraw()) valid_ = false;
  std::string frame;
  std::swap(frame, out_);  // whatever is queued (a bell) goes first
  // Only the rows that the model says may have changed are compared, all of
  // them after a reset.
  int first = std::max(video.dirty_first, 0), last = video.dirty_last;
  if (!valid_ || video.width != shown_width_ || video.height != shown_height_) {
    reset_frame(video);
    first = 0;
    last = video.height - 1;
  }
  last = std::min(last, std::min(video.height, size_.rows) - 1);
  const int cols = std::min(video.width, size_.cols);
  for (int row = first; row <= last; ++row) draw_changed_runs(video, row, cols);
  if (line_drawing_) {
    out_ += kSelectAscii;
    line_drawing_ = false;
  }
  place_cursor(video);
  frame += out_;
  out_ = std::move(frame);
  send();
}

void TerminalDisplay::reset_frame(const platform::VideoMemory& video) {
  size_ = terminal_.size();
  shown_width_ = video.width;
  shown_height_ = video.height;
  // Clear in the colours of the last cell, likely a blank; where the
  // terminal cannot erase in a colour, nothing counts as drawn.
  const uint8_t attribute = video.cells.back().attribute;
  const bool painted = erases_with_background(terminal_.kind());
  shown_.assign(video.cells.size(),
                painted ? platform::VideoCell{' ', attribute} : platform::VideoCell{1, static_cast<uint8_t>(~attribute)});
  // Another program may have left the graphics set selected.
  if (glyphs_ != GlyphSet::kUtf8) out_ += kSelectAscii;
  out_ += "\x1b[0m" + attribute_sequence(attribute, mode_) + "\x1b[H\x1b[2J";
  attribute_ = attribute;
  row_ = col_ = 0;
  cursor_visible_ = true;  // unknown: hide it before drawing
  shape_ = platform::CursorShape::kHidden;  // unknown: send the shape again
  valid_ = true;
}

void TerminalDisplay::draw_changed_runs(const platform::VideoMemory& video, int row, int cols) {
  const platform::VideoCell* now = &video.cells[static_cast<size_t>(row) * video.width];
  platform::VideoCell* was = &shown_[static_cast<size_t>(row) * video.width];
  int col = 0;
  while (col < cols) {
    if (same_look(now[col], was[col])) {
      ++col;
      continue;
    }
    // A run of changes, taking in short unchanged gaps.
    int end = col + 1, last_changed = col;
    while (end < cols && end - last_changed <= kGapWorthAMove) {
      if (!same_look(now[end], was[end])) last_changed = end;
      ++end;
    }
    if (cursor_visible_) {
      // Drawing with the cursor shown would let it flicker across the screen.
      out_ += "\x1b[?25l";
      cursor_visible_ = false;
    }
    move_to(row, col);
    for (int c = col; c <= last_changed; ++c) {
      // A blank needs only the right background.
      if (!blank(now[c].code) || attribute_ < 0 ||
          (attribute_ & 0xF0) != (now[c].attribute & 0xF0))
        set_attribute(now[c].attribute);
      put_glyph(now[c].code);
      was[c] = now[c];
    }
    col_ = last_changed + 1;
    if (col_ >= size_.cols) row_ = col_ = -1;  // pending wrap: position unknown
    col = last_changed + 1;
  }
}

void TerminalDisplay::place_cursor(const platform::VideoMemory& video) {
  const int cursor_row = std::min(video.cursor_row, size_.rows - 1);
  const int cursor_col = std::min(video.cursor_col, std::min(video.width, size_.cols) - 1);
  const bool show = video.cursor_shape != platform::CursorShape::kHidden && video.cursor_row < size_.rows;
  if (show && video.cursor_shape != shape_) {
    out_ += cursor_shape_sequence(video.cursor_shape, terminal_.kind());
    shape_ = video.cursor_shape;
  }
  // Keep the terminal's cursor where the output stands, also while it is
  // hidden, so that whatever is written after the program ends appears there.
  move_to(cursor_row, cursor_col);
  if (show && !cursor_visible_) {
    out_ += "\x1b[?25h";
    cursor_visible_ = true;
  } else if (!show && cursor_visible_) {
    out_ += "\x1b[?25l";
    cursor_visible_ = false;
  }
}

void TerminalDisplay::beep() {
  out_ += '\a';
  send();
}

void TerminalDisplay::send() {
  if (out_.empty()) return;
  terminal_.write(out_);
  out_.clear();
}

}  // namespace terminal
