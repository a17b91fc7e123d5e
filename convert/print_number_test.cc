// A number printed on the screen: its text and one blank, moved whole to the
// next row when it does not fit, and the same text on redirected output.
#include "convert/print_number.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "convert/number_to_text.h"
#include "platform/string_sink_testutil.h"

namespace convert {
namespace {

struct ScreenRig {
  explicit ScreenRig(bool redirected = false) {
    screen::ScreenSetup setup;
    setup.output_redirected = redirected;
    setup.standard_output = &out;
    screen = std::make_unique<screen::Screen>(setup);
    screen->clear_screen();
  }
  std::string row(int r, int from, int count) const {
    std::string s;
    for (int c = from; c < from + count; ++c) s += static_cast<char>(screen->cell(r, c).code);
    return s;
  }
  platform::StringSink out;
  std::unique_ptr<screen::Screen> screen;
};

TEST(PrintNumberTest, WritesTheNumberAndOneBlank) {
  ScreenRig rig;
  rig.screen->print_text("Sorry,", false);
  print_number(*rig.screen, 555);
  EXPECT_EQ(rig.row(1, 1, 11), "Sorry, 555 ");
  EXPECT_EQ(rig.screen->cursor().column, 12);
}

TEST(PrintNumberTest, MovesWholeToTheNextRowWhenItDoesNotFit) {
  struct Case {
    int column;  // where the cursor stands
    float value;
    int row, col;  // where the item lands
  };
  const Case cases[] = {
      {77, 555, 2, 1},    // five characters with 4 columns left
      {76, 555, 1, 76},   // exactly fills the row
      {77, -5.5f, 2, 1},
      {78, 1, 1, 78},     // " 1 " fits in columns 78 to 80
  };
  for (const Case& c : cases) {
    ScreenRig rig;
    rig.screen->place_cursor(1, c.column);
    print_number(*rig.screen, c.value);
    const std::string expected = std::string(number_to_text(c.value).view()) + " ";
    EXPECT_EQ(rig.row(c.row, c.col, static_cast<int>(expected.size())), expected) << c.column;
  }
}

TEST(PrintNumberTest, RedirectedOutputGetsTheSameText) {
  ScreenRig rig(true);
  print_number(*rig.screen, 205);
  rig.screen->flush();
  EXPECT_EQ(rig.out.data, " 205 ");
}

}  // namespace
}  // namespace convert
