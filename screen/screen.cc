/*
 * Turns characters and control codes into changes to a grid of cells in memory, or into bytes when
 * output is redirected. Printed text goes through write_char, which picks the route; on the screen
 * side screen_char acts on control codes and glyph stores the rest, with line_feed and
 * scroll_window moving the text on at the window's end. The grid shows only when present hands it
 * to the display, on a flush or ahead of a beep. Each route keeps its own column, and
 * cursor_column gives the fit rule the one in use.
 */
#include "screen/screen.h"

#include <algorithm>

#include "base/errors.h"

namespace screen {

namespace {

constexpr uint8_t kBlank = ' ';
constexpr int kTabStop = 8;
constexpr int kKeyLabelWidth = 8;

}  // namespace

Screen::Screen(const ScreenSetup& setup)
    : display_(setup.display),
      standard_output_(setup.standard_output),
      output_redirected_(setup.output_redirected) {
  video_.resize(setup.width, setup.height);
}

void Screen::clear_screen() {
  touch();
  for (int row = 1; row < height(); ++row) blank_row(row);
  if (key_line_on_)
    write_key_labels();
  else
    blank_row(height());
  video_.cursor_row = 0;
  video_.cursor_col = 0;
}

void Screen::set_colour(std::optional<int> foreground, std::optional<int> background,
                        std::optional<int> border) {
  if (!foreground && !background && !border) base::raise_error(base::kIllegalFunctionCall);
  auto bad = [](std::optional<int> v, int limit) { return v && (*v < 0 || *v > limit); };
  // All three values are checked before the first is stored, so an error leaves no half-made
  // change.
  if (bad(foreground, 31) || bad(background, 15) || bad(border, 15))
    base::raise_error(base::kIllegalFunctionCall);
  touch();
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
  if (border) border_ = *border;
  // Bits 0-3 hold the foreground, bits 4-6 the background and bit 7 is set for foregrounds from 16
  // up. Foreground 20 on background 1 gives 4 + 0x10 + 0x80 = 0x94. Background 9 is accepted but
  // lands here as 1, and the border has no part in the byte.
  attribute_ = static_cast<uint8_t>((foreground_ & 15) | ((background_ & 7) << 4) |
                                    (foreground_ >= 16 ? 0x80 : 0));
}

void Screen::print_text(std::string_view text, bool end_of_line) {
  fit_item(static_cast<int>(text.size()));
  write_text(text);
  if (end_of_line) new_line();
}

base::TextValue Screen::char_text(int code) {
  if (code < 0 || code > 255) base::raise_error(base::kIllegalFunctionCall);
  return base::TextValue(1, static_cast<char>(code));
}

void Screen::write_char(uint8_t code) {
  if (!output_redirected_) {
    screen_char(code);
    return;
  }
  switch (code) {
    case 10:
    case 13:
      standard_output_->write("\r\n");
      counted_column_ = 1;
      return;
    // The column starts again at 1, but the byte itself still goes out below.
    case 11:
    case 12:
      counted_column_ = 1;
      break;
    case 9:
      // The counted column is 1-based, so stops lie at 1, 9, 17: from 1 or 8 it moves to 9, from 9
      // to 17.
      counted_column_ += kTabStop - (counted_column_ - 1) % kTabStop;
      break;
    default:
      ++counted_column_;
  }
  const char byte = static_cast<char>(code);
  standard_output_->write(std::string_view(&byte, 1));
}

void Screen::write_char_to_screen(uint8_t code) { screen_char(code); }

void Screen::write_text(std::string_view text) {
  for (char c : text) write_char(static_cast<uint8_t>(c));
}

void Screen::write_glyph(uint8_t code) { glyph(code, false); }

void Screen::fit_item(int length) {
  const int free = width() - cursor_column();
  if (length <= free) return;
  // An item longer than a whole row gets no new line at column 0, where it could not fit either;
  // it wraps glyph by glyph instead.
  if (cursor_column() != 0) new_line();
}

int Screen::cursor_column() const {
  return output_redirected_ ? counted_column_ - 1 : video_.cursor_col;
}

void Screen::place_cursor(int row, int column) {
  touch();
  video_.cursor_row = std::clamp(row, 1, height()) - 1;
  video_.cursor_col = std::clamp(column, 1, width() + 1) - 1;
}

void Screen::scroll_window() {
  touch();
  const int window_rows = height() - 1;
  auto first = video_.cells.begin();
  // With 25 rows, 0-based rows 1 to 23 move to 0 to 22 and row 23 is blanked. The key line, row
  // 24, is left alone. The overlapping copy is valid because the target starts before the source.
  std::copy(first + width(), first + static_cast<ptrdiff_t>(window_rows) * width(), first);
  video_.touch_rows(0, window_rows - 1);
  blank_row(window_rows);
}

void Screen::show_cursor(CursorShape shape) { video_.cursor_shape = shape; }

void Screen::hide_cursor() { video_.cursor_shape = CursorShape::kHidden; }

void Screen::console_write(std::string_view bytes) {
  if (output_redirected_) {
    standard_output_->write(bytes);
    return;
  }
  for (char c : bytes) {
    const auto code = static_cast<uint8_t>(c);
    switch (code) {
      case 7:
        beep();
        break;
      // The column is kept here, so a report needs CR as well as LF to start at the left edge.
      case 10:
        // As line_feed(): from the last window row or the key line the
        // window scrolls and the cursor stays on its row.
        if (video_.cursor_row >= height() - 2)
          scroll_window();
        else
          ++video_.cursor_row;
        break;
      case 13:
        video_.cursor_col = 0;
        break;
      default:
        glyph(code, true);
    }
  }
}

void Screen::set_key_line(bool on) {
  key_line_on_ = on;
  // The setting is kept, and the next clear_screen() draws the labels.
  if (!used_) return;
  if (on)
    write_key_labels();
  else
    blank_row(height());
}

void Screen::flush() {
  present();
  standard_output_->flush();
}

void Screen::present() {
  if (!display_) return;
  display_->present(video_);
  video_.mark_clean();
}

void Screen::restore_screen() {
  // Set before the flush, so that the last frame carries the shape.
  video_.cursor_shape = CursorShape::kNormal;
  flush();
}

void Screen::glyph(uint8_t code, bool keep_attribute) {
  touch();
  // The wrap waits for the next glyph, so filling the last cell of the window does not scroll it
  // yet.
  if (video_.cursor_col >= width()) line_feed();
  ScreenCell& cell = video_.at(video_.cursor_row, video_.cursor_col);
  cell.code = code;
  if (!keep_attribute) cell.attribute = attribute_;
  ++video_.cursor_col;
}

void Screen::screen_char(uint8_t code) {
  const int last_row = height() - 2;  // 0-based last row of the text window
  switch (code) {
    case 7:
      beep();
      return;
    case 9:
      // At least one blank is written, so a tab from column 8 goes on to 16. From 72 on an
      // 80-column row it stops at 80, the pending wrap.
      do glyph(kBlank, false);
      while (video_.cursor_col % kTabStop != 0);
      return;
    case 10:
    case 13:
      line_feed();
      return;
    case 11:
      touch();
      video_.cursor_row = video_.cursor_col = 0;
      return;
    case 12:
      clear_screen();
      return;
    case 28:
      touch();
      if (video_.cursor_col < width() - 1) {
        ++video_.cursor_col;
      } else if (video_.cursor_row < last_row) {
        ++video_.cursor_row;
        video_.cursor_col = 0;
      }
      return;
    case 29:
      touch();
      if (video_.cursor_col > 0) {
        // From the pending wrap at 80 this steps back onto the last cell, 79.
        video_.cursor_col = std::min(video_.cursor_col - 1, width() - 1);
      } else if (video_.cursor_row > 0) {
        --video_.cursor_row;
        video_.cursor_col = width() - 1;
      }
      return;
    case 30:
      touch();
      if (video_.cursor_row > 0) --video_.cursor_row;
      return;
    case 31:
      touch();
      if (video_.cursor_row < last_row) ++video_.cursor_row;
      return;
    default:
      glyph(code, false);
  }
}

void Screen::line_feed() {
  touch();
  video_.cursor_col = 0;
  if (video_.cursor_row >= height() - 2)
    scroll_window();
  else
    ++video_.cursor_row;
}

void Screen::beep() {
  if (display_) {
    // Output written before the beep is shown before it sounds.
    present();
    display_->beep();
  }
}

void Screen::blank_row(int row) {
  auto first = video_.cells.begin() + static_cast<ptrdiff_t>(row - 1) * width();
  std::fill(first, first + width(), ScreenCell{kBlank, attribute_});
  video_.touch_rows(row - 1, row - 1);
}

void Screen::write_key_labels() {
  blank_row(height());
  // 80 columns give ten labels, 40 give five; label 10 starts at 0-based column 72. Only the codes
  // are stored, as blank_row() has already set the colours.
  const int keys = width() / kKeyLabelWidth;
  for (int key = 1; key <= keys; ++key) {
    const std::string label = std::to_string(key);
    for (size_t i = 0; i < label.size(); ++i)
      video_.at(height() - 1, (key - 1) * kKeyLabelWidth + static_cast<int>(i)).code =
          static_cast<uint8_t>(label[i]);
  }
}

}  // namespace screen
