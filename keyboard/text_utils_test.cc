// The text utilities: upper case (code page 850 letters included), length,
// comparison, and assignment, also from itself, from part of itself and past
// the text limit.
#include "keyboard/text_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"

namespace keyboard {
namespace {

using base::TextValue;

std::string bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

TEST(ToUpper, Texts) {
  const struct {
    std::string in, out;
  } kCases[] = {
      {"", ""},
      {"y", "Y"},
      {"y!", "Y!"},
      {"123", "123"},
      {"abcxyz", "ABCXYZ"},
      {"Yes", "YES"},
      {"@[`{", "@[`{"},  // the neighbours of A-Z and a-z
      {bytes({152}), "Y"},  // y diaeresis
      {bytes({0, 72}), bytes({0, 72})},  // Up: left alone
      {bytes({0, 59}), bytes({0, 59})},  // F1
      {bytes({0, 0}), bytes({0, 0})},    // Ctrl+Break
      // Alt+Up: scan code 152 is in the table, so it changes, but the
      // leading 0 stays and the text never equals "Y".
      {bytes({0, 152}), bytes({0, 'Y'})},
      {bytes({130, 'a', 164}), bytes({144, 'A', 165})},
      {bytes({3, 13, 27, 127}), bytes({3, 13, 27, 127})},
  };
  for (const auto& c : kCases) {
    TextValue got = to_upper(c.in);
    EXPECT_EQ(got, c.out) << "to_upper of a " << c.in.size() << "-character text";
  }
}

TEST(ToUpper, Code850Letters) {
  const struct {
    int lower, upper;
  } kCases[] = {
      {129, 154}, {130, 144}, {135, 128}, {141, 222}, {145, 146}, {148, 153}, {150, 234},
      {152, 89},  {155, 157}, {160, 181}, {164, 165}, {166, 65},  {167, 79},  {198, 199},
      {228, 229}, {231, 232}, {236, 237},
  };
  for (const auto& c : kCases) EXPECT_EQ(upper_code(c.lower), c.upper) << c.lower;
  // Capitals and everything outside the table stay as they are.
  for (int code : {128, 142, 144, 153, 154, 156, 157, 165, 168, 199, 237, 254, 255}) {
    EXPECT_EQ(upper_code(code), code) << code;
  }
}

TEST(ToUpper, ChangesExactlyTheLowerCaseLetters) {
  int changed_high = 0;
  for (int code = 0; code < 256; ++code) {
    const uint8_t up = upper_code(code);
    // Upper-casing twice changes nothing more: no capital is itself a
    // lower-case entry.
    EXPECT_EQ(upper_code(up), up) << code;
    if (code < 128) {
      EXPECT_EQ(up, code >= 'a' && code <= 'z' ? code - 32 : code) << code;
    } else if (up != code) {
      ++changed_high;
    }
  }
  EXPECT_EQ(changed_high, 32);
}

TEST(ToUpper, LimitIsTheTextLimit) {
  EXPECT_EQ(to_upper(std::string(base::kMaxTextLength, 'a')),
            std::string(base::kMaxTextLength, 'A'));
  try {
    to_upper(std::string(base::kMaxTextLength + 1, 'a'));
    ADD_FAILURE() << "no error for a text over the limit";
  } catch (const base::RaisedError& e) {
    EXPECT_EQ(e.number, base::kOutOfStringSpace);
  }
}

TEST(TextLength, Lengths) {
  EXPECT_EQ(text_length(""), 0);
  EXPECT_EQ(text_length("Y"), 1);
  EXPECT_EQ(text_length(bytes({0, 72})), 2);
  EXPECT_EQ(text_length(std::string(255, 'x')), 255);
  EXPECT_EQ(text_length(std::string(base::kMaxTextLength, 'x')), 32767);
}

int sign(int v) { return (v > 0) - (v < 0); }

TEST(CompareText, Orders) {
  const struct {
    std::string first, second;
    int expected;  // -1 less, 0 equal, 1 greater
  } kCases[] = {
      {"", "", 0},
      {"Y", "Y", 0},
      {"Y", "YES", -1},
      {"YES", "Y", 1},
      {"y", "Y", 1},
      {"N", "Y", -1},
      {"", "a", -1},
      {bytes({0}), "", 1},
      {bytes({128}), bytes({127}), 1},  // unsigned codes
      {bytes({255}), "z", 1},
      {"ab", "ac", -1},
      {"abc", "abd", -1},
      {bytes({0, 89}), "Y", -1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(sign(compare_text(c.first, c.second)), c.expected)
        << "\"" << c.first << "\" vs \"" << c.second << "\"";
  }
}

TEST(AssignText, CopiesTheSource) {
  TextValue source = "Yes";
  TextValue variable = "old text";
  assign_text(variable, source);
  EXPECT_EQ(variable, "Yes");
  source[0] = 'N';
  EXPECT_EQ(variable, "Yes");  // a copy of its own
  assign_text(variable, "");
  EXPECT_EQ(variable, "");
  assign_text(variable, "No");
  EXPECT_EQ(variable, "No");
}

TEST(AssignText, ToItself) {
  TextValue variable = "Find another";
  assign_text(variable, variable);
  EXPECT_EQ(variable, "Find another");
  assign_text(variable, std::move(variable));
  EXPECT_EQ(variable, "Find another");
}

TEST(AssignText, FromPartOfItself) {
  TextValue variable = "abcdef";
  assign_text(variable, std::string_view(variable).substr(2, 3));
  EXPECT_EQ(variable, "cde");
}

TEST(AssignText, MovesATemporary) {
  TextValue variable;
  assign_text(variable, to_upper("y"));
  EXPECT_EQ(variable, "Y");
}

TEST(AssignText, OverTheLimitLeavesTheVariable) {
  TextValue variable = "kept";
  try {
    assign_text(variable, std::string(base::kMaxTextLength + 1, 'x'));
    ADD_FAILURE() << "no error for a text over the limit";
  } catch (const base::RaisedError& e) {
    EXPECT_EQ(e.number, base::kOutOfStringSpace);
  }
  EXPECT_EQ(variable, "kept");
  assign_text(variable, std::string_view(std::string(base::kMaxTextLength, 'x')));
  EXPECT_EQ(variable.size(), base::kMaxTextLength);
}

}  // namespace
}  // namespace keyboard
