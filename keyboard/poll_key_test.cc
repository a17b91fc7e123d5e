// The key poll: the text each key gives, a key already looked ahead, the
// screen flushed first, and redirected input read a byte at a time.
#include "keyboard/poll_key.h"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "keyboard/line_entry_testutil.h"

namespace keyboard {
namespace {

using testutil::OutOfKeys;
using testutil::Rig;

struct PollCase {
  const char* name;
  std::string script;
  std::string expected;  // the texts of successive polls, each followed by '|'
};

TEST(PollKey, KeyTexts) {
  using namespace std::string_literals;
  const PollCase cases[] = {
      {"no key", "", "|||"},
      {"y", "y", "y||"},
      {"Up", "{Up}", "\0\x48||"s},
      {"F12", "{F12}", "\0\x86|"s},
      {"grey Up of the enhanced keyboard", "{GreyUp}", "\0\x48|"s},
      {"Ctrl+Break", "{Break}", "\0\0|"s},
      {"Ctrl+C", "{CtrlC}", "\x03|"},
      {"Enter, Esc, Backspace, Tab untranslated", "{Enter}{Esc}{BS}{Tab}",
       "\r|\x1b|\x08|\t||"},
      {"oldest first", "ab{Left}", "a|b|\0\x4b||"s},
  };
  for (const PollCase& c : cases) {
    Rig rig(c.script);  // waiting for a key would throw OutOfKeys
    std::string polled;
    const size_t polls = static_cast<size_t>(std::count(c.expected.begin(), c.expected.end(), '|'));
    for (size_t i = 0; i < polls; ++i) polled += poll_key(rig.screen, rig.keyboard) + "|";
    EXPECT_EQ(polled, c.expected) << c.name;
    EXPECT_EQ(rig.row_text(1), "") << c.name;
    EXPECT_EQ(rig.display.beeps, 0) << c.name;
  }
}

TEST(PollKey, TakesTheKeyAlreadyInTheLookAhead) {
  Rig rig("y");
  ASSERT_TRUE(rig.keyboard.key_waiting());
  EXPECT_EQ(poll_key(rig.screen, rig.keyboard), "y");
  EXPECT_EQ(poll_key(rig.screen, rig.keyboard), "");
}

TEST(PollKey, FlushesTheScreen) {
  Rig rig("");
  poll_key(rig.screen, rig.keyboard);
  EXPECT_EQ(rig.display.presents, 1);
}

TEST(PollKey, RedirectedInputReadsOneByteAndEndsWhenExhausted) {
  Rig rig(std::string("y\0\x03", 3), {.input_redirected = true});
  EXPECT_EQ(poll_key(rig.screen, rig.keyboard), "y");
  EXPECT_EQ(poll_key(rig.screen, rig.keyboard), std::string(1, '\0'));
  EXPECT_EQ(poll_key(rig.screen, rig.keyboard), "\x03");
  EXPECT_THROW(poll_key(rig.screen, rig.keyboard), base::EndRequest);
}

}  // namespace
}  // namespace keyboard
