// The one filter for text bound for a terminal, and the quoting of
// arguments in diagnostics.
#include "terminal/terminal_text.h"

#include <string>

#include <gtest/gtest.h>

namespace terminal {
namespace {

TEST(TerminalSafe, ControlBytesBecomeQuestionMarks) {
  struct Case {
    std::string text;
    bool utf8;
    std::string safe;
  };
  const Case cases[] = {
      {"plain text, 100%", false, "plain text, 100%"},
      {"\033]2;PWNED\007\033[31mRED", false, "?]2;PWNED??[31mRED"},
      {"\033]2;PWNED\007\033[31mRED", true, "?]2;PWNED??[31mRED"},
      {std::string("a\0b\x7f" "c\td\ne", 9), false, "a?b?c?d?e"},
      // 80h-9Fh are C1 controls outside UTF-8; A0h-FFh are letters there.
      {"\x9b" "31m \x80\x9f \xa0\xe9\xff", false, "?31m ?? \xa0\xe9\xff"},
      // In UTF-8 the C1 controls are C2h 80h-9Fh; other sequences pass.
      {"\xc2\x9b" "31m \xc2\xa0 \xc3\xa9 \xe2\x94\x82", true, "?31m \xc2\xa0 \xc3\xa9 \xe2\x94\x82"},
      {"\x9b", true, "\x9b"},    // a lone continuation byte is no control in UTF-8
      {"end \xc2", true, "end \xc2"},  // a lead byte cut at the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal_safe(c.text, c.utf8), c.safe) << c.text << " utf8=" << c.utf8;
  }
}

TEST(TerminalSafe, LineFeedsKeptOnlyWhenAsked) {
  EXPECT_EQ(terminal_safe("a\nb\033\n", false, true), "a\nb?\n");
  EXPECT_EQ(terminal_safe("a\nb", false, false), "a?b");
}

TEST(TextFor, OnlyATerminalGetsTheFilter) {
  const std::string text = "\033[31mRED\n";
  EXPECT_EQ(text_for({false, false}, text), text);
  EXPECT_EQ(text_for({true, false}, text), "?[31mRED?");
  EXPECT_EQ(text_for({true, true}, text, true), "?[31mRED\n");
}

TEST(QuotedArgument, ShellQuotingOnlyForUnsafeBytes) {
  struct Case {
    std::string argument;
    bool utf8;
    std::string quoted;
  };
  const Case cases[] = {
      {"415", false, "415"},
      {"it's", false, "it's"},  // nothing unsafe: as it is
      {"\033]2;X\a", false, "$'\\033]2;X\\a'"},
      {"\033]2;X\a", true, "$'\\033]2;X\\a'"},
      {"a'b\\c\n", false, "$'a\\'b\\\\c\\n'"},
      {std::string("\b\t\v\f\r\x7f\0", 7), false, "$'\\b\\t\\v\\f\\r\\177\\000'"},
      {"\x9b" "1", false, "$'\\2331'"},
      {"\xc2\x9b" "1", true, "$'\\302\\2331'"},
      {"caf\xc3\xa9", true, "caf\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_argument(c.argument, c.utf8), c.quoted) << c.quoted;
}

}  // namespace
}  // namespace terminal
