// The prompt's rule for an answer given whole, as the command line uses it.
#include "lookup/code_lookup.h"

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
       }) {
    EXPECT_EQ(accepted_area_code(answer), std::nullopt) << answer;
  }
}

TEST(AcceptedAreaCode, RaisesWhereThePromptsNumberReadingRaises) {
  EXPECT_EQ(base::raised_error([] { accepted_area_code("&-1"); }), base::kOverflow);
  EXPECT_EQ(base::raised_error([] { accepted_area_code(".5&"); }), base::kTypeMismatch);
}

}  // namespace
}  // namespace lookup
