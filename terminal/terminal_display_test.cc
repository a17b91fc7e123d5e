// The renderer on a fake terminal: the attribute sequences, and what a frame
// sends: nothing when unchanged, one move and one glyph for one cell, every
// cell on a full redraw.
#include "terminal/terminal_display.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "terminal/fake_terminal_testutil.h"

namespace terminal {
namespace {

TEST(TerminalDisplayTest, AttributeSequences) {
  struct Case {
    uint8_t attribute;
    ColourMode mode;
    const char* sequence;
  };
  const Case cases[] = {
      // The PC's order puts blue at 1 and red at 4; ANSI's the other way round.
      {0x07, ColourMode::kAnsi16, "\x1b[0;37;40m"},
      {0x01, ColourMode::kAnsi16, "\x1b[0;34;40m"},
      {0x04, ColourMode::kAnsi16, "\x1b[0;31;40m"},
      {0x08, ColourMode::kAnsi16, "\x1b[0;90;40m"},
      {0x0D, ColourMode::kAnsi16, "\x1b[0;95;40m"},
      {0x1E, ColourMode::kAnsi16, "\x1b[0;93;44m"},
      {0x8F, ColourMode::kAnsi16, "\x1b[0;97;40;5m"},
      // 24-bit colour as two sequences: one of 12 parameters is dropped whole
      // by terminals that take at most 10.
      {0x06, ColourMode::kTrueColour, "\x1b[0;38;2;170;85;0m\x1b[48;2;0;0;0m"},
      {0x5B, ColourMode::kTrueColour, "\x1b[0;38;2;85;255;255m\x1b[48;2;170;0;170m"},
      {0x88, ColourMode::kTrueColour, "\x1b[0;38;2;85;85;85m\x1b[48;2;0;0;0;5m"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(attribute_sequence(c.attribute, c.mode), c.sequence) << int(c.attribute);
}

TEST(TerminalDisplayTest, NoColourSequenceHasMoreThanTenParameters) {
  for (ColourMode mode : {ColourMode::kAnsi16, ColourMode::kTrueColour}) {
    for (int attribute = 0; attribute < 256; ++attribute) {
      const std::string bytes = attribute_sequence(static_cast<uint8_t>(attribute), mode);
      size_t sequences = 0;
      for (size_t at = bytes.find("\x1b["); at != bytes.npos; at = bytes.find("\x1b[", at + 1)) {
        const size_t end = bytes.find('m', at);
        ASSERT_NE(end, bytes.npos) << bytes;
        const std::string params = bytes.substr(at + 2, end - at - 2);
        EXPECT_LE(std::count(params.begin(), params.end(), ';') + 1, 10) << bytes;
        ++sequences;
      }
      EXPECT_EQ(sequences, mode == ColourMode::kTrueColour ? 2u : 1u) << bytes;
    }
  }
}


bool is_blank(uint8_t code) { return code == ' ' || code == 0 || code == 255; }

// What a terminal of `rows` by `cols` shows after it is sent a frame: the
// renderer's own sequences applied to a grid that starts as `start`.
class FrameReader {
 public:
  FrameReader(int rows, int cols, platform::VideoCell start)
      : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows) * cols, start) {
    for (int code = 0; code < 256; ++code) {
      glyphs_[std::string(platform::cp437_utf8(static_cast<uint8_t>(code)))] = static_cast<uint8_t>(code);
      attributes_[attribute_sequence(static_cast<uint8_t>(code), ColourMode::kAnsi16)] =
          static_cast<uint8_t>(code);
    }
  }

  // Applies `bytes`; an error names the first byte not understood.
  testing::AssertionResult read(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\a') {
        ++i;
      } else if (bytes[i] == '\x1b') {
        const size_t end = bytes.find_first_of("HJmlhcq", i);
        if (bytes.substr(i, 2) != "\x1b[" || end == bytes.npos)
          return testing::AssertionFailure() << "not a CSI at byte " << i;
        if (!control(bytes.substr(i, end + 1 - i)))
          return testing::AssertionFailure() << "unknown sequence at byte " << i;
        i = end + 1;
      } else {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const auto glyph = glyphs_.find(std::string(bytes.substr(i, length)));
        if (glyph == glyphs_.end()) return testing::AssertionFailure() << "no glyph at byte " << i;
        if (col_ >= cols_) row_ += 1, col_ = 0;  // the pending wrap
        if (row_ >= rows_) return testing::AssertionFailure() << "written below the screen";
        cells_[static_cast<size_t>(row_) * cols_ + col_++] = {glyph->second, attribute_};
        i += length;
      }
    }
    return testing::AssertionSuccess();
  }

  // Whether the terminal shows `video`: every glyph with its attribute, and
  // every blank in its background colour (its foreground cannot be seen).
  testing::AssertionResult shows(const platform::VideoMemory& video) const {
    for (int row = 0; row < video.height; ++row)
      for (int col = 0; col < video.width; ++col) {
        const platform::VideoCell want = video.at(row, col);
        const platform::VideoCell got = cells_[static_cast<size_t>(row) * cols_ + col];
        const bool same = is_blank(want.code) && is_blank(got.code)
                              ? (want.attribute & 0xF0) == (got.attribute & 0xF0)
                              : want == got;
        if (!same)
          return testing::AssertionFailure()
                 << "cell " << row << "," << col << " shows " << int(got.code) << "/"
                 << int(got.attribute) << " for " << int(want.code) << "/" << int(want.attribute);
      }
    return testing::AssertionSuccess();
  }

 private:
  // One CSI sequence; false when the renderer has no such sequence.
  bool control(std::string_view csi) {
    const char final = csi.back();
    if (final == 'm') {
      if (csi == "\x1b[0m") return true;  // followed by the attribute itself
      const auto attribute = attributes_.find(std::string(csi));
      if (attribute == attributes_.end()) return false;
      attribute_ = attribute->second;
      return true;
    }
    if (final == 'H') {
      int row = 1, col = 1;
      if (csi != "\x1b[H" && sscanf(std::string(csi).c_str(), "\x1b[%d;%dH", &row, &col) != 2)
        return false;
      row_ = row - 1;
      col_ = col - 1;
      return true;
    }
    if (csi == "\x1b[2J") {
      std::fill(cells_.begin(), cells_.end(), platform::VideoCell{' ', attribute_});
      return true;
    }
    // The cursor's visibility and shape do not change what the cells show.
    return csi == "\x1b[?25l" || csi == "\x1b[?25h" || csi == "\x1b[4 q" || csi == "\x1b[2 q" ||
           csi == "\x1b[?2c" || csi == "\x1b[?4c";
  }

  int rows_, cols_;
  std::vector<platform::VideoCell> cells_;
  int row_ = 0, col_ = 0;
  uint8_t attribute_ = 0x07;
  std::map<std::string, uint8_t> glyphs_;
  std::map<std::string, uint8_t> attributes_;
};

// A screen with a little of everything: text in two colours, a line-drawing
// glyph, blanks of another background, the cursor shown.
platform::VideoMemory sample_screen(int width = 80, int height = 25) {
  platform::VideoMemory video;
  video.resize(width, height);
  for (int col = 0; col < width; ++col) video.at(0, col) = {' ', 0x70};
  const std::string_view title = "Area codes";
  for (size_t i = 0; i < title.size(); ++i)
    video.at(0, static_cast<int>(i) + 2) = {static_cast<uint8_t>(title[i]), 0x70};
  for (int col = 0; col < 20; ++col) video.at(2, col) = {0xCD, 0x1E};
  video.at(height - 1, width - 1) = {'!', 0x0C};
  video.cursor_row = 5;
  video.cursor_col = 7;
  video.cursor_shape = platform::CursorShape::kNormal;
  return video;
}

// Sets TERM for as long as it lives (the renderer asks it how the terminal
// erases), and gives back the value it found.
class ScopedTerm {
 public:
  explicit ScopedTerm(const char* term) {
    if (const char* old = getenv("TERM")) old_ = old;
    setenv("TERM", term, 1);
  }
  ~ScopedTerm() {
    if (old_)
      setenv("TERM", old_->c_str(), 1);
    else
      unsetenv("TERM");
  }

 private:
  std::optional<std::string> old_;
};

TEST(TerminalDisplayTest, AFrameThatLooksUnchangedSendsNothing) {
  FakeTerminal terminal;
  TerminalDisplay display(terminal, ColourMode::kAnsi16);
  platform::VideoMemory video = sample_screen();
  display.present(video);
  ASSERT_FALSE(terminal.take_written().empty());

  display.present(video);
  EXPECT_EQ(terminal.take_written(), "");
  // A blank's foreground colour cannot be seen.
  video.at(10, 10).attribute = 0x0F;
  video.at(0, 0).attribute = 0x74;
  display.present(video);
  EXPECT_EQ(terminal.take_written(), "");
}

// The renderer compares only the rows that the model marked as changed: a
// change written behind the model's back stays unseen until its row is
// touched, and a clean model costs no comparison at all.
TEST(TerminalDisplayTest, OnlyTheDirtyRowsAreCompared) {
  FakeTerminal terminal;
  TerminalDisplay display(terminal, ColourMode::kAnsi16);
  platform::VideoMemory video = sample_screen();
  video.cursor_shape = platform::CursorShape::kHidden;
  display.present(video);
  video.mark_clean();
  terminal.take_written();
  EXPECT_FALSE(video.dirty());

  video.cells[static_cast<size_t>(10) * video.width + 4] = {'Q', 0x07};
  video.cells[static_cast<size_t>(12) * video.width + 4] = {'R', 0x07};
  display.present(video);
  EXPECT_EQ(terminal.take_written(), "");
  video.touch_rows(12, 12);
  display.present(video);
  EXPECT_EQ(terminal.take_written(), "\x1b[13;5H\x1b[0;37;40mR\x1b[6;8H");
  video.mark_clean();
  // at() marks the row it gives.
  video.at(20, 0) = {'S', 0x07};
  EXPECT_EQ(video.dirty_first, 20);
  EXPECT_EQ(video.dirty_last, 20);
  display.present(video);
  EXPECT_EQ(terminal.take_written(), "\x1b[21;1HS\x1b[6;8H");
  // A frame drawn whole compares every row, whatever the range says.
  video.mark_clean();
  display.invalidate();
  display.present(video);
  FrameReader reader(25, 80, {'?', 0x4F});
  ASSERT_TRUE(reader.read(terminal.take_written()));
  EXPECT_TRUE(reader.shows(video));  // row 10's Q too, never touched
}

TEST(TerminalDisplayTest, OneChangedCellSendsOneMoveAndOneGlyph) {
  struct Case {
    int row, col;
    platform::VideoCell cell;
    const char* bytes;
  };
  // The terminal writes in 07h when the cell changes.
  const Case cases[] = {
      {10, 30, {'X', 0x07}, "\x1b[11;31HX"},
      // Glyphs go out in UTF-8: code 219 is the full block.
      {3, 0, {0xDB, 0x07}, "\x1b[4;1H\xe2\x96\x88"},
      // A new attribute goes with the glyph.
      {12, 40, {'Y', 0x1E}, "\x1b[13;41H\x1b[0;93;44mY"},
      {0, 14, {'a', 0x70}, "\x1b[1;15H\x1b[0;30;47ma"},
      {7, 3, {' ', 0x47}, "\x1b[8;4H\x1b[0;37;41m "},
  };
  for (const Case& c : cases) {
    FakeTerminal terminal;
    TerminalDisplay display(terminal, ColourMode::kAnsi16);
    platform::VideoMemory video = sample_screen();
    video.cursor_shape = platform::CursorShape::kHidden;
    display.present(video);
    video.at(20, 0) = {'z', 0x07};
    display.present(video);
    terminal.take_written();
    // The cursor stands after the cell, as it does after a character is typed.
    video.at(c.row, c.col) = c.cell;
    video.cursor_row = c.row;
    video.cursor_col = c.col + 1;
    display.present(video);
    EXPECT_EQ(terminal.take_written(), c.bytes) << c.row << "," << c.col;
  }
}

TEST(TerminalDisplayTest, TrueColourFrameBytes) {
  const ScopedTerm scoped_term("xterm-256color");
  FakeTerminal terminal;
  TerminalDisplay display(terminal, ColourMode::kTrueColour);
  platform::VideoMemory video;
  video.resize(4, 2);
  video.at(0, 0) = {'A', 0x0B};
  video.at(0, 1) = {'B', 0x0B};
  video.at(1, 0) = {0xC4, 0x0D};
  video.cursor_row = 1;
  video.cursor_col = 1;
  display.present(video);
  // Cleared in the last cell's colours, then each run in its own.
  EXPECT_EQ(terminal.take_written(),
            "\x1b[0m\x1b[0;38;2;170;170;170m\x1b[48;2;0;0;0m\x1b[H\x1b[2J"
            "\x1b[?25l"
            "\x1b[0;38;2;85;255;255m\x1b[48;2;0;0;0mAB"
            "\x1b[2;1H\x1b[0;38;2;255;85;255m\x1b[48;2;0;0;0m\xe2\x94\x80");
  video.at(1, 1) = {'z', 0x8E};
  video.cursor_col = 2;
  video.cursor_shape = platform::CursorShape::kInsert;
  display.present(video);
  EXPECT_EQ(terminal.take_written(),
            "\x1b[0;38;2;255;255;85m\x1b[48;2;0;0;0;5mz\x1b[2 q\x1b[?25h");
}

TEST(TerminalDisplayTest, AFullRedrawDrawsEveryCell) {
  struct Case {
    const char* what;
    void (*lose)(FakeTerminal&, TerminalDisplay&, platform::VideoMemory&);
  };
  const Case cases[] = {
      {"invalidated", [](FakeTerminal&, TerminalDisplay& d, platform::VideoMemory&) { d.invalidate(); }},
      {"redraw event", [](FakeTerminal& t, TerminalDisplay&, platform::VideoMemory&) { t.redraw = true; }},
      {"screen narrowed",
       [](FakeTerminal&, TerminalDisplay&, platform::VideoMemory& v) { v = sample_screen(40, 25); }},
      {"terminal resized",
       [](FakeTerminal& t, TerminalDisplay&, platform::VideoMemory&) {
         t.terminal_size = {30, 100};
         t.redraw = true;
       }},
      {"43-row screen",
       [](FakeTerminal& t, TerminalDisplay&, platform::VideoMemory& v) {
         t.terminal_size = {43, 80};
         v = sample_screen(80, 43);
       }},
  };
  // Where the terminal erases with the current background, blanks may be
  // left to the erase; elsewhere each is painted. Either way every cell shows.
  const struct {
    const char* term;
    TerminalKind kind;
  } kTerminals[] = {{"xterm-256color", TerminalKind::kOther},
                    {"tmux-256color", TerminalKind::kTmux},
                    {"screen.xterm-256color", TerminalKind::kScreen},
                    {"xterm-kitty", TerminalKind::kOther}};
  for (const auto& [term, kind] : kTerminals) {
    const ScopedTerm scoped_term(term);
    for (const Case& c : cases) {
      FakeTerminal terminal;
      terminal.terminal_kind = kind;
      TerminalDisplay display(terminal, ColourMode::kAnsi16);
      platform::VideoMemory video = sample_screen();
      display.present(video);
      terminal.take_written();
      c.lose(terminal, display, video);
      display.present(video);
      // Whatever the terminal showed before is gone.
      FrameReader reader(terminal.terminal_size.rows, terminal.terminal_size.cols, {'?', 0x4F});
      ASSERT_TRUE(reader.read(terminal.take_written())) << term << ", " << c.what;
      EXPECT_TRUE(reader.shows(video)) << term << ", " << c.what;
    }
  }
}

// The first frame on a blue screen: tmux erases in the current background,
// so only the text is written; GNU screen erases in the default colour, so
// every blank is written too, row by row.
TEST(TerminalDisplayTest, FirstFrameBytesInTmuxAndInGnuScreen) {
  platform::VideoMemory video;
  video.resize(6, 2);
  for (platform::VideoCell& cell : video.cells) cell = {' ', 0x1F};
  video.at(0, 1) = {'O', 0x1F};
  video.at(0, 2) = {'K', 0x1F};
  video.cursor_row = 1;
  video.cursor_col = 0;
  const std::string clear = "\x1b[0m\x1b[0;97;44m\x1b[H\x1b[2J\x1b[?25l";
  const struct {
    TerminalKind kind;
    const char* term;
    std::string bytes;
  } kCases[] = {
      {TerminalKind::kTmux, "tmux-256color", clear + "\x1b[1;2HOK\x1b[2;1H"},
      {TerminalKind::kTmux, "screen-256color", clear + "\x1b[1;2HOK\x1b[2;1H"},
      {TerminalKind::kScreen, "screen", clear + " OK   " + "\x1b[2;1H      \x1b[2;1H"},
      {TerminalKind::kScreenInXterm, "screen.xterm-256color",
       clear + " OK   " + "\x1b[2;1H      \x1b[2;1H"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.term);
    const ScopedTerm scoped_term(c.term);
    FakeTerminal terminal;
    terminal.terminal_size = {2, 6};
    terminal.terminal_kind = c.kind;
    TerminalDisplay display(terminal, ColourMode::kAnsi16);
    display.present(video);
    EXPECT_EQ(terminal.take_written(), c.bytes);
  }
}

// Where the locale's character set is not UTF-8, glyphs go out as ASCII and
// the line-drawing ones through the DEC special graphics set, which each
// frame leaves deselected; in UTF-8 the same cells go out in UTF-8.
TEST(TerminalDisplayTest, GlyphsFollowTheCharacterSet) {
  const ScopedTerm scoped_term("xterm-256color");
  platform::VideoMemory video;
  video.resize(8, 2);
  const uint8_t kRow[] = {0xC4, 0xC4, '>', 0x82, 0xDA, 0xCD, 0xE1, ' '};
  for (int col = 0; col < 8; ++col) video.at(0, col) = {kRow[col], 0x07};
  video.cursor_row = 1;
  video.cursor_col = 0;
  const std::string clear = "\x1b[0m\x1b[0;37;40m\x1b[H\x1b[2J\x1b[?25l";
  {
    FakeTerminal terminal;
    terminal.terminal_size = {2, 8};
    TerminalDisplay display(terminal, ColourMode::kAnsi16, GlyphSet::kAsciiLineDrawing);
    display.present(video);
    EXPECT_EQ(terminal.take_written(),
              "\x1b(B" + clear + "\x1b(0qq\x1b(B>e\x1b(0lq\x1b(BB\x1b[2;1H");
    video.at(1, 3) = {0xB3, 0x07};
    video.cursor_col = 4;
    display.present(video);
    EXPECT_EQ(terminal.take_written(), "\x1b[2;4H\x1b(0x\x1b(B");
  }
  {
    FakeTerminal terminal;
    terminal.terminal_size = {2, 8};
    TerminalDisplay display(terminal, ColourMode::kAnsi16, GlyphSet::kUtf8);
    video.at(1, 3) = {' ', 0x07};
    video.cursor_col = 0;
    display.present(video);
    EXPECT_EQ(terminal.take_written(),
              clear + "\xe2\x94\x80\xe2\x94\x80>\xc3\xa9\xe2\x94\x8c\xe2\x95\x90\xc3\x9f\x1b[2;1H");
  }
}

}  // namespace
}  // namespace terminal
