// The error numbers and their messages, the ways out (each thrown as its own
// type), and the longest text a text value holds.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/text_value.h"

namespace base {
namespace {

// The numbered errors stand here as plain numbers instead of enumerators, so a changed value in
// ErrorNumber makes this test fail.
TEST(ErrorsTest, MessageTable) {
  struct Case {
    uint16_t key;
    const char* text;
  };
  const Case cases[] = {
      {5, "Illegal function call"},   {6, "Overflow"},
      {7, "Out of memory"},           {11, "Division by zero"},
      {13, "Type mismatch"},          {14, "Out of string space"},
      {16, "String formula too complex"}, {24, "Device timeout"},
      {25, "Device fault"},           {27, "Out of paper"},
      {52, "Bad file name or number"}, {53, "File not found"},
      {55, "File already open"},      {57, "Device I/O error"},
      {62, "Input past end of file"}, {67, "Too many files"},
      {68, "Device unavailable"},     {70, "Permission denied"},
      {71, "Disk not ready"},         {72, "Disk-media error"},
      {75, "Path/File access error"}, {76, "Path not found"},
      {255, "Unprintable error"},     {kRedoFromStart, "Redo from start"},
      {kBreakMessage, "*Break*"},     {kPressAnyKey, "Press any key to return to system"},
      // Keys without a text of their own.
      {1, "Unprintable error"},       {200, "Unprintable error"},
      {0x0299, "Unprintable error"},
  };
  // The key is printed on a failure, since the loop would otherwise not tell which row was wrong.
  for (const Case& c : cases) EXPECT_EQ(message_text(c.key), c.text) << c.key;
}

TEST(ErrorsTest, WaysOutThrowTheirOwnTypes) {
  try {
    raise_error(kOverflow);
  } catch (const RaisedError& e) {
    EXPECT_EQ(e.number, kOverflow);
  }
  EXPECT_THROW(restart_program(), RestartRequest);
  EXPECT_THROW(end_program(), EndRequest);
  EXPECT_THROW(break_program(), BreakRequest);
}

TEST(TextValueTest, LongestText) {
  // Exactly kMaxTextLength characters still fit: make_text() refuses a text only when it is longer
  // than that.
  EXPECT_EQ(make_text(std::string(kMaxTextLength, 'a')).size(), kMaxTextLength);
  try {
    make_text(std::string(kMaxTextLength + 1, 'a'));
    // Reached only if make_text() accepted 32,768 characters, one more than the limit.
    ADD_FAILURE();
  } catch (const RaisedError& e) {
    EXPECT_EQ(e.number, kOutOfStringSpace);
  }
  // Starts one short of the limit: 32,766 characters and "b" make 32,767, which fits, and "c" then
  // finds no room.
  TextValue t(kMaxTextLength - 1, 'a');
  append_text(t, "b");
  EXPECT_THROW(append_text(t, "c"), RaisedError);
  // The refused append has left the text as it was, because append_text() checks the length before
  // it changes anything.
  EXPECT_EQ(t.size(), kMaxTextLength);
}

}  // namespace
}  // namespace base
