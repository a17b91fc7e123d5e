// The check of a data file: a table of broken files, each with the lines it
// finds and the records a lookup reads.
#include "lookup/data_check.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lookup {
namespace {

// One broken or good file and all that check_data() should say of it. `lines` must match exactly,
// while `whats` holds only the openings of the texts.
struct Case {
  const char* label;
  std::string data;
  std::vector<size_t> lines;       // the lines of the problems found, in order
  std::vector<std::string> whats;  // the start of each problem's text
  size_t records;
  std::optional<base::ErrorNumber> stop;
};

TEST(CheckData, FindsEachProblemOnItsLine) {
  // One byte over the limit; a later case with 255 bytes holds the other side of it.
  const std::string long_place(256, 'x');
  // The record counts follow the reader, not the lines. In the split place, "San Francisco" ends
  // the first record, "California" and "212" make a second, and "B" is left without a place, hence
  // two records and a stop. The quoted place left open takes in everything after it, so one record
  // is read and nothing stops. The case with a NUL passes its length, 21, because a plain literal
  // would end at the NUL.
  const Case cases[] = {
      {"a good file", "201,\"Jersey City, New Jersey\"\r\n202,Washington\r\n205,A\r\n205,B\r\n",
       {}, {}, 4, std::nullopt},
      {"an empty file", "", {}, {}, 0, std::nullopt},
      {"the last record without its line end", "201,A\r\n202,B", {}, {}, 2, std::nullopt},
      {"line feeds alone", "415,Place one\n212,Place two\n", {1, 2},
       {"a line feed without a carriage return", "a line feed without a carriage return"}, 2,
       std::nullopt},
      {"a lone carriage return", "415,A\r212,B\r\n", {1},
       {"a carriage return without a line feed"}, 2, std::nullopt},
      {"a blank line at the end", "205,A\r\n\r\n", {2}, {"a blank line after the last record"},
       1, base::kInputPastEndOfFile},
      {"a blank line between records", "205,A\r\n\r\n206,B\r\n", {2}, {"a blank line"}, 2,
       base::kInputPastEndOfFile},
      {"text after the last record", "205,A\r\n206", {2}, {"text after the last record"}, 1,
       base::kInputPastEndOfFile},
      {"codes out of range or not whole", "99,A\r\n1000,B\r\n205.5,C\r\nabc,D\r\n",
       {1, 2, 3, 4},
       {"a code that is no whole number from 100 to 999 ('99')",
        "a code that is no whole number from 100 to 999 ('1000')",
        "a code that is no whole number from 100 to 999 ('205.5')",
        "a code that is no whole number from 100 to 999 ('abc')"},
       4, std::nullopt},
      {"a code that overflows", "1E39,A\r\n", {1},
       {"a code that is no whole number from 100 to 999 ('1E39')"}, 0, base::kOverflow},
      {"a comma splitting an unquoted place", "415,San Francisco, California\r\n212,B\r\n", {1},
       {"a comma splitting an unquoted place"}, 2, base::kInputPastEndOfFile},
      {"a quoted place left open", "415,\"San Francisco\r\n212,B\r\n", {1},
       {"a quoted place not closed on its line"}, 1, std::nullopt},
      {"text after the closing quote", "415,\"A\"B\r\n", {1}, {"text after the closing quote"},
       1, base::kInputPastEndOfFile},
      {"a place longer than 255 bytes", "415," + long_place + "\r\n", {1},
       {"a field longer than 255 bytes (256)"}, 1, std::nullopt},
      {"a place of exactly 255 bytes", "415," + std::string(255, 'x') + "\r\n", {}, {}, 1,
       std::nullopt},
      {"an escape and a NUL", std::string("415,A\033[31m\r\n416,B\0C\r\n", 21), {1, 2},
       {"a byte that is not plain text (1Bh)", "a byte that is not plain text (00h)"}, 2,
       std::nullopt},
      {"code page 437 and a tab are plain text", "415,Caf\x82\tx\r\n", {}, {}, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const DataCheck check = check_data(c.data);
    std::vector<size_t> lines;
    for (const DataProblem& problem : check.problems) lines.push_back(problem.line);
    // Compares number and order as well, so a problem too many or too few fails here.
    EXPECT_EQ(lines, c.lines);
    // The smaller size bounds the loop, because the failed comparison above does not end the test
    // and indexing must stay within both vectors.
    for (size_t i = 0; i < std::min(c.whats.size(), check.problems.size()); ++i) {
      // rfind() from position 0 can match only at the start, which makes this a prefix test. "a
      // blank line" therefore also accepts the longer text for a blank line after the last record.
      EXPECT_EQ(check.problems[i].what.rfind(c.whats[i], 0), 0u) << check.problems[i].what;
      EXPECT_FALSE(check.problems[i].then.empty());
    }
    EXPECT_EQ(check.records, c.records);
    EXPECT_EQ(check.stop, c.stop) << (check.stop ? static_cast<int>(*check.stop) : 0) << " after " << check.records;
  }
}

// Covers three different outcomes: an error that ends the lookup, a record that is read but never
// matches, and a byte that is dropped.
TEST(CheckData, SaysWhatALookupThenDoes) {
  const DataCheck overflow = check_data("1E39,A\r\n");
  // ASSERT rather than EXPECT, since the next line indexes the first problem.
  ASSERT_EQ(overflow.problems.size(), 1u);
  EXPECT_EQ(overflow.problems[0].then, "a lookup stops with 'Overflow'");
  const DataCheck range = check_data("99,A\r\n");
  ASSERT_EQ(range.problems.size(), 1u);
  EXPECT_EQ(range.problems[0].then, "no lookup finds this record");
  // The length of 9 keeps the bytes after the NUL; without it the string would end at "416,B" and
  // have no problem to find.
  const DataCheck nul = check_data(std::string("416,B\0C\r\n", 9));
  ASSERT_EQ(nul.problems.size(), 1u);
  EXPECT_EQ(nul.problems[0].then, "a lookup drops it");
}

TEST(CheckData, ACtrlZEndsTheData) {
  const DataCheck check = check_data("205,A\r\n", true);
  ASSERT_EQ(check.problems.size(), 1u);
  EXPECT_EQ(check.problems[0].line, 2u);
  EXPECT_EQ(check.problems[0].what, "a byte 1Ah (Ctrl+Z)");
}

}  // namespace
}  // namespace lookup
