// The screen model: where a printed item lands (on the next row when it does
// not fit, wrapped), control characters and their glyphs, scrolling under the
// key line, colours and their errors, the key line, redirected output with
// its counted column, and console writes.
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "platform/string_sink_testutil.h"

namespace screen {
namespace {

class CountingDisplay : public platform::Display {
 public:
  void present(const platform::VideoMemory&) override { ++frames; }
  void beep() override { ++beeps; }
  int frames = 0, beeps = 0;
};

// A cleared screen with the display and the sink it keeps pointers to; both are declared before
// the screen, so they are destroyed after it.
struct ScreenFixture {
  explicit ScreenFixture(int width = 80, int height = 25, bool redirected = false) {
    ScreenSetup setup;
    setup.width = width;
    setup.height = height;
    setup.output_redirected = redirected;
    setup.display = &display;
    setup.standard_output = &out;
    screen = std::make_unique<Screen>(setup);
    // Fills each cell with a blank of attribute 7 and marks the screen as used, so that
    // set_key_line draws its labels at once.
    screen->clear_screen();
  }
  // The row's characters without trailing blanks, so a blank row reads as an empty string; blanks
  // in front and between stay.
  std::string row_text(int row) const {
    std::string s;
    for (int c = 1; c <= screen->width(); ++c) s += static_cast<char>(screen->cell(row, c).code);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  CountingDisplay display;
  platform::StringSink out;
  std::unique_ptr<Screen> screen;
};

struct Position {
  int row, col;
};

TEST(ScreenTest, FitRuleAndWrap) {
  struct Case {
    const char* name;
    int start_col;      // where the cursor stands before the item
    int length;         // length of the printed item
    bool end_of_line;
    Position item_at;   // where the item's first character lands
    Position cursor;    // where the cursor ends
  };
  // Positions count from 1. With 4 characters before it, an item of 100 has 76 columns free, so it
  // starts on row 2, fills it, and puts 20 more on row 3, ending at column 21.
  const Case cases[] = {
      {"a row of exactly W then an end of line", 1, 80, true, {1, 1}, {2, 1}},
      {"21 characters after 79 move to the next row", 80, 21, false, {2, 1}, {2, 22}},
      {"1 character after 79 still fits in column 80", 80, 1, false, {1, 80}, {1, 81}},
      {"longer than a row from column 1 runs on", 1, 100, false, {1, 1}, {2, 21}},
      {"longer than a row elsewhere moves first", 5, 100, false, {2, 1}, {3, 21}},
      {"from the pending wrap any item moves", 81, 1, false, {2, 1}, {2, 2}},
      {"an empty item at the pending wrap writes nothing", 81, 0, false, {1, 81}, {1, 81}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenFixture f;
    // A start column of 81 prints 80 dashes, which fill the row and leave the cursor at the
    // pending wrap without starting row 2.
    f.screen->print_text(std::string(c.start_col - 1, '-'), false);
    f.screen->print_text(std::string(c.length, 'x'), c.end_of_line);
    EXPECT_EQ(f.screen->cursor().row, c.cursor.row);
    EXPECT_EQ(f.screen->cursor().column, c.cursor.col);
    if (c.length > 0) {
      EXPECT_EQ(f.screen->cell(c.item_at.row, c.item_at.col).code, 'x');
      // The dash before the item shows that it follows the earlier text with no gap.
      if (c.item_at.col > 1) {
        EXPECT_EQ(f.screen->cell(c.item_at.row, c.item_at.col - 1).code, '-');
      }
    }
  }
}

TEST(ScreenTest, ControlCharacters) {
  struct Case {
    const char* name;
    Position from;
    std::string text;
    Position cursor;
  };
  // A tab from column 2 writes seven blanks and stops at 9; from 75 it writes six, up to column
  // 80, and leaves the wrap pending. Codes 28 to 31 move the cursor without ever scrolling the
  // window.
  const Case cases[] = {
      {"backspace is a glyph", {3, 10}, "\x08", {3, 11}},
      {"escape and 127 are glyphs", {3, 10}, "\x1b\x7f", {3, 12}},
      {"tab to the next stop", {3, 2}, "\t", {3, 9}},
      {"tab at a stop writes at least one blank", {3, 9}, "\t", {3, 17}},
      {"tab at 75 stops at the pending wrap", {3, 75}, "\t", {3, 81}},
      {"line feed", {3, 10}, "\n", {4, 1}},
      {"carriage return is a new line", {3, 10}, "\r", {4, 1}},
      {"11 homes the cursor", {3, 10}, "\x0b", {1, 1}},
      {"28 moves right", {3, 10}, "\x1c", {3, 11}},
      {"28 from column W to the next row", {3, 80}, "\x1c", {4, 1}},
      {"28 on the last window row stays", {24, 80}, "\x1c", {24, 80}},
      {"29 moves left", {3, 10}, "\x1d", {3, 9}},
      {"29 from column 1 to the row above", {3, 1}, "\x1d", {2, 80}},
      {"29 on row 1 stays", {1, 1}, "\x1d", {1, 1}},
      {"30 moves up", {3, 10}, "\x1e", {2, 10}},
      {"30 on row 1 stays", {1, 10}, "\x1e", {1, 10}},
      {"31 moves down", {3, 10}, "\x1f", {4, 10}},
      {"31 on the last window row stays", {24, 10}, "\x1f", {24, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenFixture f;
    f.screen->place_cursor(c.from.row, c.from.col);
    f.screen->write_text(c.text);
    EXPECT_EQ(f.screen->cursor().row, c.cursor.row);
    EXPECT_EQ(f.screen->cursor().column, c.cursor.col);
  }
}

TEST(ScreenTest, GlyphsForControlCodesAndTabBlanks) {
  ScreenFixture f;
  f.screen->place_cursor(2, 75);
  // The 8 takes column 75 as a glyph, so the tab fills the five columns from 76 to 80.
  f.screen->write_text("\x08\t");
  EXPECT_EQ(f.screen->cell(2, 75).code, 8);
  for (int col = 76; col <= 80; ++col) EXPECT_EQ(f.screen->cell(2, col).code, ' ');
  EXPECT_EQ(f.display.beeps, 0);
  f.screen->write_text("\x07");
  EXPECT_EQ(f.display.beeps, 1);
  EXPECT_EQ(f.screen->cursor().column, 81);  // the beep moves nothing
}

TEST(ScreenTest, FormFeedClearsInTheMiddleOfAnItem) {
  ScreenFixture f;
  f.screen->place_cursor(5, 5);
  // The literal is split so that the hex escape ends before the c. The item's five bytes fit on
  // row 5, so ab is written there, the form feed clears it and moves the cursor home, and cd lands
  // on row 1.
  f.screen->print_text("ab\x0c" "cd", false);
  EXPECT_EQ(f.row_text(5), "");
  EXPECT_EQ(f.row_text(1), "cd");
  EXPECT_EQ(f.screen->cursor().column, 3);
}

TEST(ScreenTest, ScrollLeavesTheKeyLineAlone) {
  ScreenFixture f;
  f.screen->set_key_line(true);
  f.screen->print_text("top", true);
  f.screen->print_text("second", true);
  // Changed after the first rows are printed, so the new blank row can be told from them: 14 on 1
  // gives 0x0E + 0x10 = 0x1E.
  f.screen->set_colour(14, 1);
  f.screen->place_cursor(24, 1);
  // The end of line on row 24 scrolls once: top leaves the window, second moves to row 1 and
  // bottom to row 23, while row 25 keeps its labels.
  f.screen->print_text("bottom", true);
  EXPECT_EQ(f.row_text(1), "second");
  EXPECT_EQ(f.row_text(23), "bottom");
  EXPECT_EQ(f.row_text(24), "");
  EXPECT_EQ(f.screen->cell(24, 1).attribute, 0x1E);  // blank in the colour in force
  EXPECT_EQ(f.screen->cursor().row, 24);
  EXPECT_EQ(f.row_text(25).substr(0, 9), "1       2");
}

TEST(ScreenTest, ClearUsesTheColourInForce) {
  ScreenFixture f;
  f.screen->set_colour(15);
  f.screen->print_text("x", false);
  f.screen->clear_screen();
  // Row 25 is included: with the key line off, the clear blanks it in the same colour.
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(f.screen->cell(row, col).code, ' ');
      ASSERT_EQ(f.screen->cell(row, col).attribute, 15);
    }
  EXPECT_EQ(f.screen->cursor().row, 1);
  EXPECT_EQ(f.screen->cursor().column, 1);
}

TEST(ScreenTest, KeyLineLabels) {
  ScreenFixture wide;
  wide.screen->set_key_line(true);
  EXPECT_EQ(wide.row_text(25), "1       2       3       4       5       6       7       8       9       10");
  wide.screen->clear_screen();
  // The tenth label starts at column 73 and is two characters wide, so the trimmed row ends at 74.
  EXPECT_EQ(wide.row_text(25).size(), 74u);  // written again by the clear
  wide.screen->set_key_line(false);
  EXPECT_EQ(wide.row_text(25), "");
  ScreenFixture narrow(40);
  narrow.screen->set_key_line(true);
  EXPECT_EQ(narrow.row_text(25), "1       2       3       4       5");
}

TEST(ScreenTest, ColoursAndTheirErrors) {
  struct Case {
    std::optional<int> fg, bg, border;
    int attribute;  // -1: error 5
  };
  // A background of 9 is allowed, but only its low three bits reach the attribute, so 7 on 9 gives
  // 0x17. The last case gives no argument at all, which is an error too.
  const Case cases[] = {
      {31, std::nullopt, std::nullopt, 143}, {15, 0, std::nullopt, 15},
      {5, 3, std::nullopt, 0x35},            {7, 9, std::nullopt, 0x17},
      {32, std::nullopt, std::nullopt, -1},  {-1, std::nullopt, std::nullopt, -1},
      {256, std::nullopt, std::nullopt, -1}, {std::nullopt, 16, std::nullopt, -1},
      {std::nullopt, std::nullopt, 16, -1},  {std::nullopt, std::nullopt, std::nullopt, -1},
  };
  for (const Case& c : cases) {
    ScreenFixture f;
    // 2 differs from the default 7, so a failed call that reset or changed the attribute would
    // show below.
    f.screen->set_colour(2);
    if (c.attribute < 0) {
      try {
        f.screen->set_colour(c.fg, c.bg, c.border);
        ADD_FAILURE() << "no error";
      } catch (const base::RaisedError& e) {
        EXPECT_EQ(e.number, base::kIllegalFunctionCall);
      }
      EXPECT_EQ(f.screen->attribute(), 2);  // unchanged
    } else {
      f.screen->set_colour(c.fg, c.bg, c.border);
      EXPECT_EQ(f.screen->attribute(), c.attribute);
    }
  }
}

TEST(ScreenTest, CharText) {
  EXPECT_EQ(Screen::char_text(196), std::string(1, '\xc4'));
  // Built with a length, because a plain literal would end at the zero character; the result must
  // hold one character, not none.
  EXPECT_EQ(Screen::char_text(0), std::string(1, '\0'));
  for (int bad : {-1, 256}) {
    try {
      Screen::char_text(bad);
      ADD_FAILURE() << bad;
    } catch (const base::RaisedError& e) {
      EXPECT_EQ(e.number, base::kIllegalFunctionCall);
    }
  }
}

TEST(ScreenTest, RedirectedOutputBytesAndCountedColumn) {
  ScreenFixture f(80, 25, true);
  f.screen->print_text("ab", false);
  EXPECT_EQ(f.screen->cursor_column(), 2);
  // The line feed and the carriage return each send CR LF and restart the count; the tab sends one
  // byte but counts eight columns.
  f.screen->write_text("\n" "c\r" "\t");
  EXPECT_EQ(f.screen->cursor_column(), 8);
  f.screen->print_text(std::string(72, 'x'), false);  // 8 + 72 = 80: fits
  f.screen->print_text("yz", true);                   // no room: a new line first
  EXPECT_EQ(f.out.data, "ab\r\nc\r\n\t" + std::string(72, 'x') + "\r\nyz\r\n");
  EXPECT_EQ(f.row_text(1), "");  // nothing printed reached the screen
  // The redirected text never moved the screen's own cursor, so S lands at row 1, column 1.
  f.screen->write_char_to_screen('S');
  EXPECT_EQ(f.row_text(1), "S");
}

TEST(ScreenTest, ConsoleWriteKeepsTheCellsColours) {
  ScreenFixture f;
  f.screen->set_colour(13);
  f.screen->print_text("Please", false);
  f.screen->set_colour(2);
  f.screen->place_cursor(1, 1);
  // CR returns to column 1 and LF moves down, so together they make one new line here, and ab
  // replaces only the first two letters of row 1.
  f.screen->console_write("ab\r\ncd");
  EXPECT_EQ(f.row_text(1), "abease");
  EXPECT_EQ(f.screen->cell(1, 1).attribute, 13);  // kept
  EXPECT_EQ(f.screen->cell(2, 1).attribute, 7);   // as cleared, not the colour in force
  EXPECT_EQ(f.row_text(2), "cd");
}

// A line feed with the cursor on the last window row (H - 1) or on the key
// line (row H) scrolls the window and leaves the cursor on its row, through
// the console as through printed text; it never moves the cursor below the
// window's last row or off the key line.
TEST(ScreenTest, LineFeedOnTheLastWindowRowAndTheKeyLine) {
  for (int width : {40, 80}) {
    for (int row : {24, 25}) {
      for (bool console : {false, true}) {
        SCOPED_TRACE(std::to_string(width) + " row " + std::to_string(row) +
                     (console ? " console_write" : " write_text"));
        ScreenFixture f(width, 25);
        // Marks rows 23 and 24, so that one scroll moves the texts to 22 and 23; a missing or
        // second scroll would leave them elsewhere.
        f.screen->place_cursor(23, 1);
        f.screen->print_text("above", false);
        f.screen->place_cursor(24, 1);
        f.screen->print_text("bottom", false);
        // Away from column 1, so that the column after x tells the two ways apart: 3 + 1 = 4 or 1
        // + 1 = 2.
        f.screen->place_cursor(row, 3);
        if (console)
          f.screen->console_write("\nx");
        else
          f.screen->write_text("\nx");
        EXPECT_EQ(f.screen->cursor().row, row);
        // The window scrolled once.
        EXPECT_EQ(f.row_text(22), "above");
        // The console keeps the column, printed text starts the row again.
        const std::string x = console ? "  x" : "x";
        EXPECT_EQ(f.row_text(23), "bottom");
        EXPECT_EQ(f.row_text(24), row == 24 ? x : "");
        EXPECT_EQ(f.row_text(25), row == 25 ? x : "");
        EXPECT_EQ(f.screen->cursor().column, console ? 4 : 2);
      }
    }
  }
}

}  // namespace
}  // namespace screen
