// The prompt's rule, for an answer given whole (the command line) and for
// the item line entry cut from a typed one (the dialogue).
#include "lookup/area_code_rule.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/raised_error_testutil.h"

namespace lookup {
namespace {

TEST(AcceptedAreaCode, TakesWhatThePromptTakes) {
  struct Case {
    const char* answer;
    float value;
  };
  for (const Case& c : {
           Case{"100", 100}, Case{"999", 999}, Case{"205", 205},
           Case{"1E2", 100}, Case{"1e2", 100}, Case{"1D2", 100}, Case{"9d2", 900},
           Case{"  205   ", 205}, Case{"\"205\"", 205}, Case{" \"205\"  ", 205},
           Case{"\t205", 205},
       }) {
    EXPECT_EQ(accepted_area_code(c.answer), std::optional<float>(c.value)) << c.answer;
  }
}

TEST(AcceptedAreaCode, RefusesWhatThePromptAsksAgainFor) {
  for (const char* answer : {
           "99", "1000", "0100", "099", "", "   ", "2 5", "1.5", "1E1", "1E3", "-99",
           "&HF", "&77", "&HCD", "abc", "2.05E2", "205.0",
           "\"1,2\"",  // three characters, value 1: refused by the value test
           "1,2",      // "Redo from start" at the prompt
           "\"205\"x", // more after the closing quote: "Redo from start" too
           "205\r",    // a carriage return ends the line only when it is typed
           "\" 205\"",  // the quotes keep the blank: four characters
       }) {
    EXPECT_EQ(accepted_area_code(answer), std::nullopt) << answer;
  }
}

TEST(AcceptedAreaCode, RaisesWhereThePromptsNumberReadingRaises) {
  EXPECT_EQ(base::raised_error([] { accepted_area_code("&-1"); }), base::kOverflow);
  EXPECT_EQ(base::raised_error([] { accepted_area_code(".5&"); }), base::kTypeMismatch);
}

// The item is judged as it stands: its blanks count, nothing is cut again.
TEST(AcceptedItemCode, JudgesTheCutTextAsItIs) {
  EXPECT_EQ(accepted_item_code("205"), std::optional<float>(205));
  EXPECT_EQ(accepted_item_code("9d2"), std::optional<float>(900));
  for (const char* item : {" 205", "205 ", "1,2", "1E3", "99", "1000", ""})
    EXPECT_EQ(accepted_item_code(item), std::nullopt) << item;
  // The length comes first: a long answer is never read as a number.
  EXPECT_EQ(accepted_item_code("&-1 "), std::nullopt);
  EXPECT_EQ(base::raised_error([] { accepted_item_code("&-1"); }), base::kOverflow);
}

}  // namespace
}  // namespace lookup
