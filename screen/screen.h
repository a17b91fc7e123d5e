// Layer screen/, above terminal/: the screen model and its rules.
//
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

#include "base/text_value.h"
#include "platform/byte_sink.h"
#include "platform/display.h"
#include "platform/video.h"

namespace screen {

using ScreenCell = platform::VideoCell;

// A place on the screen, row and column counted from 1.
struct ScreenPosition {
  int row;
  int column;
};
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
  // A one-character text of `code`. Raises error 5 unless 0 <= code <= 255.
  static base::TextValue char_text(int code);

  // Writing. Every character reaches the screen or standard output through
  // one of these; they differ only in the rule they apply:
  //   print_text   a printed item: fit_item, write_text, then new_line if asked
  //   fit_item     the fit rule: a new line first when `length` does not fit the rest of the row
  //   write_text   write_char for each character, no fit check
  //   write_char   console output: the screen with its ten control codes, or
  //                standard output (10 and 13 as CR LF, a counted column) when redirected
  //   new_line     write_char of 13
  //   write_char_to_screen  write_char's screen rule even when output is redirected
  //   write_glyph  the glyph rule alone on the screen, control codes included (line entry's echo)
  //   console_write  run control's reports: standard output when redirected, else at the
  //                cursor in the colours already in the cells; only CR, LF and BEL act
  void print_text(std::string_view text, bool end_of_line);
  void fit_item(int length);
  void write_text(std::string_view text);
  void write_char(uint8_t code);
  void new_line() { write_char(13); }
  void write_char_to_screen(uint8_t code);
  void write_glyph(uint8_t code);
  void console_write(std::string_view bytes);

  // The output column, counted from 0: where the next printed character
  // lands. The screen cursor's column, or the counted column of standard
  // output when it is redirected. (cursor().column is the screen cursor's alone.)
  int cursor_column() const;

  // Moves the cursor (the hidden hardware cursor with it); clamped to the
  // screen, columns up to W+1.
  void place_cursor(int row, int column);
  // Rows 2 to H-1 move up one row; row H-1 becomes blank in the colour in force.
  void scroll_window();
  // The hardware cursor is shown at the cursor in `shape`, or hidden.
  void show_cursor(CursorShape shape);
  void hide_cursor();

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
  // The screen cursor, counted from 1; column W+1 is the pending wrap.
  ScreenPosition cursor() const { return {video_.cursor_row + 1, video_.cursor_col + 1}; }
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
  // Shows the display memory on the display, if any, and marks it clean.
  void present();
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
