// The dialogue's rules: the counters a drawn rule leaves, and the opening
// screen on 80 and 40 columns.
#include "lookup/lookup_dialogue.h"

#include <gtest/gtest.h>

#include "files/file_channel.h"
#include "keyboard/keyboard.h"
#include "platform/pause.h"
#include "platform/scripted_input_testutil.h"
#include "platform/string_sink_testutil.h"
#include "screen/screen.h"

namespace lookup {
namespace {

// The dialogue's services on an in-memory screen, keys from a string.
struct DialogueFixture {
  // The parameter hides the member of the same name and has been moved from by the time keyboard
  // is built, so this-> is needed to point at the member.
  explicit DialogueFixture(int width = 80, std::string input = "")
      : input(std::move(input)), keyboard(nullptr, &this->input) {
    screen::ScreenSetup setup;
    setup.width = width;
    setup.standard_output = &out;
    screen = std::make_unique<screen::Screen>(setup);
  }
  base::Services services() { return {*screen, keyboard, files, pause, state}; }

  // Members are built in this order and destroyed in reverse: input must stand before keyboard,
  // which is given its address, and out before screen, whose setup points to it.
  platform::StringSink out;
  platform::StringSource input;
  std::unique_ptr<screen::Screen> screen;
  keyboard::Keyboard keyboard;
  files::FileChannels files;
  platform::Pause pause;
  base::ProcessState state;
};

TEST(DialogueTest, RuleLeavesItsCounters) {
  // 79 leaves the cursor in column 80, the last of the row, so count + 1 still names its column.
  for (float count : {50.0f, 79.0f}) {
    DialogueFixture f;
    base::Services s = f.services();
    DialogueVariables v;
    draw_rule(s, v, count);
    EXPECT_EQ(v.rule_counter, count + 1);
    EXPECT_EQ(v.delay_counter, 101);
    EXPECT_EQ(f.screen->cursor().column, static_cast<int>(count) + 1);
  }
}

TEST(DialogueTest, OpeningScreenOn80And40Columns) {
  struct Case {
    int width;
    int marker_row, marker_col;  // where ">" stands
    int cursor_row;
  };
  // At 80 columns the rule fills columns 1 to 50, the marker takes 51 and the banner 52 to 75. At
  // 40 the rule wraps after 40 glyphs, its last 10 fill row 2 and the marker lands in column 11.
  for (const Case& c : {Case{80, 1, 51, 2}, Case{40, 2, 11, 3}}) {
    SCOPED_TRACE(c.width);
    DialogueFixture f(c.width);
    base::Services s = f.services();
    DialogueVariables v;
    opening_screen(s, v);
    const screen::Screen& scr = *f.screen;
    int glyphs = 0;
    for (int row = 1; row <= 2; ++row)
      for (int col = 1; col <= c.width; ++col)
        if (scr.cell(row, col).code == 196) {
          ++glyphs;
          EXPECT_EQ(scr.cell(row, col).attribute, 8);
        }
    EXPECT_EQ(glyphs, 50);
    EXPECT_EQ(scr.cell(c.marker_row, c.marker_col).code, '>');
    // The marker is printed before the colour changes, so it shares the rule's attribute.
    EXPECT_EQ(scr.cell(c.marker_row, c.marker_col).attribute, 8);
    const std::string banner = " Dialzon v1.0 by Quevix!";
    for (size_t i = 0; i < banner.size(); ++i) {
      EXPECT_EQ(scr.cell(c.marker_row, c.marker_col + 1 + static_cast<int>(i)).code,
                static_cast<uint8_t>(banner[i]));
      EXPECT_EQ(scr.cell(c.marker_row, c.marker_col + 1 + static_cast<int>(i)).attribute, 15);
    }
    // The banner is printed with an end of line, which puts the cursor on the row below the
    // marker.
    EXPECT_EQ(scr.cursor().row, c.cursor_row);
    EXPECT_EQ(scr.cursor().column, 1);
    EXPECT_EQ(scr.foreground(), 15);
    EXPECT_EQ(scr.video().cursor_shape, platform::CursorShape::kHidden);
  }
}

}  // namespace
}  // namespace lookup
