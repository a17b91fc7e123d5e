// The PC colour text screen: cells of code page 437 glyphs with attributes,
// the text window (rows 1 to H-1) in which output scrolls, the key line
// (row H), the cursor with its pending-wrap column W+1, and the colour in
// force. Output goes into the model; flush() hands the model to the Display.
// When standard output is redirected, printed text goes to standard output
// instead, with every end of line as CR LF and a counted column.
//
// Rows and columns are counted from 1 in this interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/byte_sink.h"
#include "platform/display.h"
#include "platform/video.h"
#include "runctl/text_value.h"

namespace screen {

using ScreenCell = platform::VideoCell;
using platform::CursorShape;

struct ScreenSetup {
  int width = 80;                         // 40 or 80
  int height = 25;                        // 25, 43 or 50
  bool output_redirected = false;
  platform::Display* display = nullptr;   // nullptr: nothing is shown
  platform::ByteSink* standard_output = nullptr;  // required
};

class Screen {
 public:
  // init_screen: colour 7 on 0, cursor at row 1, column 1, key line off.
  explicit Screen(const ScreenSetup& setup);

  // Blanks the text window and the key line (or writes its labels again while
  // it is on) in the colour attribute; cursor to row 1, column 1.
  void clear_screen();
  // Changes the colour state. Raises error 5 when no argument is given or a
  // value is out of range (foreground 0-31, background and border 0-15); the
  // state is then unchanged.
  void set_colour(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                  std::optional<int> border = std::nullopt);
  // fit_item, write_text, and new_line when `end_of_line`.
  void print_text(std::string_view text, bool end_of_line);
  // A one-character text of `code`. Raises error 5 unless 0 <= code <= 255.
  static runctl::TextValue char_text(int code);

  // One character through the console output: the screen, or standard output
  // when redirected.
  void write_char(uint8_t code);
  // As write_char, but on the screen even when output is redirected.
  void write_char_to_screen(uint8_t code);
  void write_text(std::string_view text);
  // Puts `code` on the screen by the glyph rule alone, whatever the code:
  // line entry shows control characters held in the line this way.
  void write_glyph(uint8_t code);
  void new_line() { write_char(13); }
  // Starts a new line first when an item of `length` does not fit in the
  // rest of the row (and the cursor is not at column 1).
  void fit_item(int length);
  // The cursor's column minus 1; the counted column minus 1 when redirected.
  int cursor_column() const;

  void place_cursor(int row, int column);
  void scroll_window();
  void show_cursor(CursorShape shape);
  void hide_cursor();

  // Text written by run control (reports, "*Break*"): standard output when
  // redirected, otherwise at the cursor in the colours already in the cells.
  // CR moves to column 1, LF one row down (scrolling), BEL beeps.
  void console_write(std::string_view bytes);

  // The key line of line entry (Ctrl+T). Switching on writes the labels in
  // the colour in force; off blanks the row. Before the screen has been used
  // at all only the setting changes.
  void set_key_line(bool on);
  bool key_line_on() const { return key_line_on_; }

  // Hands the model to the display and flushes standard output.
  void flush();
  // The end of the program: the cursor shape found at start (the renderer
  // shows the terminal's own cursor), everything flushed.
  void restore_screen();

  int width() const { return video_.width; }
  int height() const { return video_.height; }
  int cursor_row() const { return video_.cursor_row + 1; }
  int cursor_col() const { return video_.cursor_col + 1; }
  uint8_t attribute() const { return attribute_; }
  int foreground() const { return foreground_; }
  bool output_redirected() const { return output_redirected_; }
  bool visible() const { return display_ != nullptr; }
  const ScreenCell& cell(int row, int column) const { return video_.at(row - 1, column - 1); }
  const platform::VideoMemory& video() const { return video_; }

 private:
  void glyph(uint8_t code, bool keep_attribute);
  void screen_char(uint8_t code);
  void line_feed();
  void beep();
  void blank_row(int row);
  void write_key_labels();
  void touch() { used_ = true; }

  platform::VideoMemory video_;
  platform::Display* display_;
  platform::ByteSink* standard_output_;
  bool output_redirected_;
  int counted_column_ = 1;
  int foreground_ = 7, background_ = 0, border_ = 0;
  uint8_t attribute_ = 7;
  bool key_line_on_ = false;
  bool used_ = false;
};

}  // namespace screen
