// Fuzz target: the screen model under arbitrary printed text.
//
// Input: one mode byte, then operations.
//   mode    bit 0: 40 columns, otherwise 80; bits 1-2: 25, 25, 43 or 50 rows;
//           bit 3: standard output redirected; bit 4: place_cursor() may put
//           the cursor on the key line (row H), otherwise only in the window.
//   each operation is an opcode byte and its arguments: print_text,
//   write_text and console_write take a length byte (0-63) and that many
//   bytes; write_char, write_char_to_screen and write_glyph one byte;
//   set_colour a byte of which arguments are given and one signed byte each;
//   place_cursor two bytes; fit_item one; char_text two (a signed 16-bit
//   code); clear_screen, set_key_line, scroll_window, the cursor shapes and
//   flush none or their flag in the opcode.
//
// Properties, after every operation:
// - the cursor stays in rows 1..H-1 (the text window), or 1..H once the key
//   line has been allowed, and in columns 1..W+1;
// - the cells vector keeps its size W x H (out-of-range cell accesses abort
//   through the library's bounds checks);
// - the key line (row H) changes only by clear_screen, set_key_line, a form
//   feed written to the screen, or output at a cursor placed on it;
// - set_colour and char_text raise nothing but error 5, set_colour then
//   leaving the colour state as it was, char_text raising it exactly for a
//   code outside 0..255.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "fuzz/fuzz_support.h"
#include "platform/display.h"
#include "platform/string_sink_testutil.h"
#include "screen/screen.h"

namespace {

class NullDisplay : public platform::Display {
 public:
  void present(const platform::VideoMemory&) override {}
  void beep() override {}
};

constexpr int kHeights[] = {25, 25, 43, 50};
constexpr uint8_t kFormFeed = 12;

enum Op : uint8_t {
  kPrintText,
  kPrintLine,
  kWriteText,
  kWriteChar,
  kConsoleWrite,
  kSetColour,
  kClearScreen,
  kKeyLineOn,
  kKeyLineOff,
  kFitItem,
  kScrollWindow,
  kPlaceCursor,
  kWriteGlyph,
  kWriteCharToScreen,
  kCharText,
  kShowCursor,
  kHideCursor,
  kFlush,
  kOpCount,
};

// The key line (row H) is kept as it was after the last operation allowed
// to change it, and compared in place after each other one.
class KeyLineWatch {
 public:
  explicit KeyLineWatch(const screen::Screen& s) : screen_(s) { take(); }
  FUZZ_UNTRACED void take() { kept_.assign(first(), screen_.video().cells.end()); }
  FUZZ_UNTRACED bool unchanged() const {
    static_assert(sizeof(platform::VideoCell) == 2, "cells compare as their bytes");
    return std::memcmp(kept_.data(), &*first(), kept_.size() * sizeof(platform::VideoCell)) == 0;
  }

 private:
  std::vector<platform::VideoCell>::const_iterator first() const {
    return screen_.video().cells.end() - screen_.width();
  }
  const screen::Screen& screen_;
  std::vector<platform::VideoCell> kept_;
};

bool has_form_feed(std::string_view text) {
  return text.find(static_cast<char>(kFormFeed)) != std::string_view::npos;
}

std::optional<int> signed_argument(bool given, fuzz::InputReader& input) {
  const int value = static_cast<int8_t>(input.byte());
  return given ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t mode = input.byte();
  NullDisplay display;
  platform::StringSink out;
  const int width = (mode & 1) ? 40 : 80;
  const int height = kHeights[(mode >> 1) & 3];
  const bool redirected = (mode & 8) != 0;
  const bool key_line_allowed = (mode & 16) != 0;
  screen::Screen s({width, height, redirected, &display, &out});
  const size_t cells = static_cast<size_t>(width) * height;
  FUZZ_CHECK(s.video().cells.size() == cells, "%zu cells for %dx%d", s.video().cells.size(),
             width, height);
  bool on_key_line = false;  // the cursor has been placed on row H
  KeyLineWatch key_line(s);

  while (!input.empty()) {
    const uint8_t op = input.byte() % kOpCount;
    bool may_change_key_line = on_key_line;
    switch (op) {
      case kPrintText:
      case kPrintLine: {
        const std::string_view text = input.bytes(input.byte() % 64);
        may_change_key_line |= !redirected && has_form_feed(text);
        s.print_text(text, op == kPrintLine);
        break;
      }
      case kWriteText: {
        const std::string_view text = input.bytes(input.byte() % 64);
        may_change_key_line |= !redirected && has_form_feed(text);
        s.write_text(text);
        break;
      }
      case kWriteChar: {
        const uint8_t code = input.byte();
        may_change_key_line |= !redirected && code == kFormFeed;
        s.write_char(code);
        break;
      }
      case kConsoleWrite:
        s.console_write(input.bytes(input.byte() % 64));
        break;
      case kSetColour: {
        const uint8_t given = input.byte();
        const std::optional<int> foreground = signed_argument(given & 1, input);
        const std::optional<int> background = signed_argument(given & 2, input);
        const std::optional<int> border = signed_argument(given & 4, input);
        const int foreground_before = s.foreground();
        const uint8_t attribute_before = s.attribute();
        try {
          s.set_colour(foreground, background, border);
        } catch (const base::RaisedError& e) {
          FUZZ_CHECK(e.number == base::kIllegalFunctionCall, "set_colour raised %d", e.number);
          FUZZ_CHECK(s.foreground() == foreground_before && s.attribute() == attribute_before,
                     "set_colour changed the colours before raising");
        }
        FUZZ_CHECK(s.foreground() >= 0 && s.foreground() <= 31, "foreground %d", s.foreground());
        break;
      }
      case kClearScreen:
        may_change_key_line = true;
        s.clear_screen();
        break;
      case kKeyLineOn:
      case kKeyLineOff:
        may_change_key_line = true;
        s.set_key_line(op == kKeyLineOn);
        break;
      case kFitItem:
        s.fit_item(input.byte());
        break;
      case kScrollWindow:
        s.scroll_window();
        break;
      case kPlaceCursor: {
        const uint8_t row = input.byte();
        const int column = static_cast<int8_t>(input.byte());
        if (key_line_allowed) {
          s.place_cursor(static_cast<int8_t>(row), column);
          on_key_line = s.cursor().row == height;
        } else {
          s.place_cursor(1 + row % (height - 1), column);
          on_key_line = false;
        }
        break;
      }
      case kWriteGlyph:
        s.write_glyph(input.byte());
        break;
      case kWriteCharToScreen: {
        const uint8_t code = input.byte();
        may_change_key_line |= code == kFormFeed;
        s.write_char_to_screen(code);
        break;
      }
      case kCharText: {
        const int code = static_cast<int16_t>(input.byte() | (input.byte() << 8));
        try {
          const base::TextValue text = screen::Screen::char_text(code);
          FUZZ_CHECK(code >= 0 && code <= 255, "char_text(%d) raised nothing", code);
          FUZZ_CHECK(text.size() == 1 && static_cast<uint8_t>(text[0]) == code,
                     "char_text(%d) is not that character", code);
        } catch (const base::RaisedError& e) {
          FUZZ_CHECK(e.number == base::kIllegalFunctionCall && (code < 0 || code > 255),
                     "char_text(%d) raised %d", code, e.number);
        }
        break;
      }
      case kShowCursor:
        s.show_cursor(screen::CursorShape::kInsert);
        break;
      case kHideCursor:
        s.hide_cursor();
        break;
      case kFlush:
        s.flush();
        break;
    }

    if (s.cursor().row != height) on_key_line = false;
    const int last_row = key_line_allowed ? height : height - 1;
    FUZZ_CHECK(s.cursor().row >= 1 && s.cursor().row <= last_row,
               "cursor on row %d of %d after operation %d", s.cursor().row, height, op);
    FUZZ_CHECK(s.cursor().column >= 1 && s.cursor().column <= width + 1,
               "cursor in column %d of %d after operation %d", s.cursor().column, width, op);
    FUZZ_CHECK(s.video().cells.size() == cells, "%zu cells after operation %d, were %zu",
               s.video().cells.size(), op, cells);
    if (may_change_key_line)
      key_line.take();
    else
      FUZZ_CHECK(key_line.unchanged(), "operation %d changed the key line", op);
  }
  return 0;
}
