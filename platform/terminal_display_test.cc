/*
 * Runs a table of PC attribute bytes through attribute_sequence() in 16-colour and true-colour
 * mode and compares the escape sequences.
 */
#include "platform/terminal_display.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TerminalDisplayTest, AttributeSequences) {
  struct Case {
    uint8_t attribute;
    ColourMode mode;
    const char* sequence;
  };
  // Low four bits choose the foreground, the next three the background, the top bit adds ";5". So
  // 0x1E is foreground 14 (93) on background 1 (44), and 0x8F is 97 on 40 with ";5".
  const Case cases[] = {
      // The PC's order puts blue at 1 and red at 4; ANSI's the other way round.
      {0x07, ColourMode::kAnsi16, "\x1b[0;37;40m"},
      {0x01, ColourMode::kAnsi16, "\x1b[0;34;40m"},
      {0x04, ColourMode::kAnsi16, "\x1b[0;31;40m"},
      {0x08, ColourMode::kAnsi16, "\x1b[0;90;40m"},
      {0x0D, ColourMode::kAnsi16, "\x1b[0;95;40m"},
      {0x1E, ColourMode::kAnsi16, "\x1b[0;93;44m"},
      {0x8F, ColourMode::kAnsi16, "\x1b[0;97;40;5m"},
      {0x06, ColourMode::kTrueColour, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
      {0x5B, ColourMode::kTrueColour, "\x1b[0;38;2;85;255;255;48;2;170;0;170m"},
      {0x88, ColourMode::kTrueColour, "\x1b[0;38;2;85;85;85;48;2;0;0;0;5m"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(attribute_sequence(c.attribute, c.mode), c.sequence) << int(c.attribute);
}

}  // namespace
}  // namespace platform
