// Line entry: terminal key presses to edit codes, the control-key map, the
// editing keys on a scripted keyboard (line, cursor and screen after each),
// redirected input and output, and whole read-line calls with their prompts,
// conversions and errors.
#include "keyboard/line_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "convert/field_scan.h"
#include "keyboard/line_entry_testutil.h"
#include "platform/cp437.h"

namespace keyboard {
namespace {

using screen::CursorShape;
using testutil::OutOfKeys;
using testutil::Rig;

// Checks line entry from the single key code up to the whole read call. The first tests call the
// key translation directly; the later ones build a Rig, which holds the screen, the beep and
// present counters, the captured output and the queued input that editor and reader work on. Text
// meant to stand before the entry has to be written, and a wait hook set, before run or read_line
// is called, because that call consumes the input. The expectations then read back the line, the
// cells, the cursor and the output.
std::string repeat(int n, char c) { return std::string(static_cast<size_t>(n), c); }

// --- The keyboard source -------------------------------------------------

struct KeyCase {
  // Character, then scan code. A character of 0, 0xE0 or 0xF0 beside a nonzero scan code marks an
  // extended key, while 0xE0 with scan code 0 is ordinary text.
  platform::KeyPress key;
  // The code, then the action number; action 0 types the code as text. An extended key puts its
  // scan code first: Left, {0, 75}, becomes {75, 29}, the same action that control character 29
  // has. In these rows 128 stands for a key without an action.
  EditKey expected;
};

// The pair {0, 0} is Break and shares action 3 with Ctrl+C, {3, 46}. {0, 3} is an extended key
// whose scan code happens to be 3, so it must end up as 128 and not as a break.
TEST(EditKey, TerminalKeyPresses) {
  const KeyCase cases[] = {
      {{'a', 30}, {'a', 0}},        {{0xFF, 0}, {0xFF, 0}},      {{0xE0, 0}, {0xE0, 0}},
      {{0, 0}, {0, 3}},             {{3, 46}, {3, 3}},           {{27, 1}, {27, 21}},
      {{13, 28}, {13, 13}},         {{8, 14}, {8, 8}},           {{9, 15}, {9, 9}},
      {{127, 14}, {127, 0}},        {{1, 30}, {1, 0}},           {{26, 44}, {26, 0}},
      {{20, 20}, {20, 20}},         {{0, 59}, {59, 32}},         {{0, 68}, {68, 41}},
      {{0, 133}, {133, 42}},        {{0, 134}, {134, 43}},       {{0, 115}, {115, 2}},
      {{0, 117}, {117, 5}},         {{0, 116}, {116, 6}},        {{0, 71}, {71, 11}},
      {{0, 119}, {119, 12}},        {{0, 79}, {79, 14}},         {{0, 82}, {82, 18}},
      {{0, 118}, {118, 26}},        {{0, 77}, {77, 28}},         {{0, 75}, {75, 29}},
      {{0, 72}, {72, 30}},          {{0, 80}, {80, 31}},         {{0, 83}, {83, 127}},
      {{0, 73}, {73, 128}},         {{0, 81}, {81, 128}},        {{0, 15}, {15, 128}},
      {{0, 45}, {45, 128}},         {{0, 3}, {3, 128}},          {{0, 0xFF}, {0xFF, 128}},
      {{0xE0, 72}, {72, 30}},       {{0xF0, 83}, {83, 127}},
  };
  // The message casts to int because a uint8_t streams as a character, which would make control
  // codes unreadable in a failure.
  for (const KeyCase& c : cases)
    EXPECT_EQ(edit_key(c.key), c.expected)
        << "key " << int(c.key.character) << "," << int(c.key.scan);
}

TEST(ControlKeyMap, LiteralsAndCommands) {
  // These characters map to 0 and are typed as glyphs. The remaining control characters keep their
  // own number as the action, except 27, which shares 21 with Ctrl+U.
  const std::vector<int> literal = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26};
  for (int c = 1; c < 32; ++c) {
    int expected = c;
    if (std::find(literal.begin(), literal.end(), c) != literal.end()) expected = 0;
    if (c == 27) expected = 21;
    EXPECT_EQ(control_key_map(static_cast<uint8_t>(c)), expected) << "character " << c;
  }
  // A zero character has its own action, 16, and beeps when it arrives from redirected input. It
  // must differ from the terminal's {0, 0} press, which is a break.
  EXPECT_EQ(control_key_map(0), 16);
}

TEST(ControlKeyMap, PicturesOfLiteralsAreTypedAndPicturesOfCommandsAreNot) {
  // The terminal's key source keeps its own list of typable pictures; it must
  // be exactly the literal characters, or a typed picture would act as a
  // command (the note as Enter) or a literal would beep.
  for (int c = 1; c < 32; ++c) {
    // A round trip: the code page picture of the character goes to Unicode and back through the
    // list of typable pictures. An empty optional means the picture is not accepted as typed text.
    const std::optional<uint8_t> typed =
        platform::typed_cp437(platform::cp437_to_unicode(static_cast<uint8_t>(c)));
    if (control_key_map(static_cast<uint8_t>(c)) == 0) {
      EXPECT_EQ(typed, c) << "character " << c;
    } else {
      EXPECT_EQ(typed, std::nullopt) << "character " << c;
    }
  }
}

TEST(ReadKey, RedirectedBytesAreOrdinaryCharacters) {
  // The explicit length keeps the embedded NUL; without it the string would end after the first
  // letter.
  platform::StringSource input(std::string("a\0\x1b\xe0", 4));
  // A null key source makes the keyboard read the byte source instead, so no scan codes exist and
  // 0xE0 cannot introduce an extended key.
  Keyboard keyboard(nullptr, &input);
  int waits = 0;
  auto before_wait = [&] { ++waits; };
  EXPECT_EQ(read_key(keyboard, before_wait), (EditKey{'a', 0}));
  EXPECT_EQ(read_key(keyboard, before_wait), (EditKey{0, 16}));
  EXPECT_EQ(read_key(keyboard, before_wait), (EditKey{27, 21}));
  EXPECT_EQ(read_key(keyboard, before_wait), (EditKey{0xE0, 0}));
  // The end of the input is an empty optional, distinct from the NUL byte, which came back above
  // as a key with action 16.
  EXPECT_EQ(read_key(keyboard, before_wait), std::nullopt);
  // Four bytes and the end of the input make five: the callback also runs before the read that
  // finds nothing left.
  EXPECT_EQ(waits, 5);
}

// --- The editor on the screen --------------------------------------------

struct EditCase {
  const char* name;
  std::string prefix;              // written before the entry begins
  std::string script;              // ends with Enter
  std::string line;                // the typed line
  // An index into the text counted from 0, so it may equal the line's length. It need not be at
  // the end, since Enter accepts the whole line from anywhere.
  int cursor;                      // the cursor index when Enter was read
  // Rows beyond the listed ones are not compared; an empty last entry therefore asserts that the
  // row below the text stayed blank.
  std::vector<std::string> rows;   // screen rows from row 1, trailing blanks trimmed
  // Both count from 1. With no prefix, index 254 lies on row 4 (3 * 80 = 240) at column 15.
  int row, column;                 // the screen cursor afterwards
  int beeps;
};

// Seventy dots leave room for exactly ten characters on an 80-column row, so a ten-character text
// ends in the last column and the cursor wraps to row 2.
const std::string kDots70 = repeat(70, '.');
// Seventy-eight dots leave two columns, so the third typed character starts row 2 and cursor moves
// have to cross the row end.
const std::string kDots78 = repeat(78, '.');

// Waiting characters are applied in groups of up to 16, and a group that would pass 255 is refused
// whole with one beep. At 250, sixteen b's would make 266 and are dropped, then "cdef" fits and
// gives 254. The {wait} marks keep groups apart: without the one after 255 a's, the x would join
// the last fifteen and take them down with it. Tab goes to the next multiple of 8, from 5 to 8 and
// from 8 to 16; at 250 it would need 256 and is refused.
const EditCase kEditCases[] = {
    {"plain typing", "", "abc{Enter}", "abc", 3, {"abc", ""}, 1, 4, 0},
    {"256th character beeps", "", repeat(255, 'a') + "{wait}x{wait}{Enter}", repeat(255, 'a'),
     255, {repeat(80, 'a'), repeat(80, 'a'), repeat(80, 'a'), repeat(15, 'a'), ""}, 4, 16, 1},
    {"20 waiting at 250", "", repeat(250, 'a') + "{wait}" + repeat(16, 'b') + "cdef{wait}{Enter}",
     repeat(250, 'a') + "cdef", 254,
     {repeat(80, 'a'), repeat(80, 'a'), repeat(80, 'a'), repeat(10, 'a') + "cdef", ""}, 4, 15, 1},
    {"255 limit on a Tab", "", repeat(250, 'a') + "{Tab}{Enter}", repeat(250, 'a'), 250,
     {repeat(80, 'a'), repeat(80, 'a'), repeat(80, 'a'), repeat(10, 'a')}, 4, 11, 1},
    {"255 limit on Right at the end", "", repeat(255, 'a') + "{Right}{Enter}", repeat(255, 'a'),
     255, {repeat(80, 'a'), repeat(80, 'a'), repeat(80, 'a'), repeat(15, 'a')}, 4, 16, 1},
    {"255 limit in insert mode", "", repeat(250, 'a') + "{Home}{Ins}123456{Enter}",
     repeat(250, 'a'), 0, {repeat(80, 'a'), repeat(80, 'a'), repeat(80, 'a'), repeat(10, 'a')}, 1,
     1, 1},
    {"overwrite past the end lengthens", "", "abc{Home}{Right*2}xyz{Enter}", "abxyz", 5,
     {"abxyz"}, 1, 6, 0},
    {"Right at the end adds a blank", "", "ab{Right}{Enter}", "ab ", 3, {"ab"}, 1, 4, 0},
    {"Right in the middle", "", "ab{Home}{Right}{Enter}", "ab", 1, {"ab"}, 1, 2, 0},
    {"Left at the start", "", "{Left}ab{Home}{Left}{Enter}", "ab", 0, {"ab"}, 1, 1, 0},
    {"Backspace at index 0", "", "abc{Home}{BS}{Enter}", "bc", 0, {"bc"}, 1, 1, 0},
    {"Backspace in the middle", "", "abc{Left}{BS}{Enter}", "ac", 1, {"ac"}, 1, 2, 0},
    {"Backspace on an empty line", "", "{BS}{Enter}", "", 0, {""}, 1, 1, 0},
    {"Del under and at the end", "", "abc{Home}{Del}{End}{Del}{Enter}", "bc", 2, {"bc"}, 1, 3, 0},
    {"Ctrl+End deletes to the end", "", "abcdef{Home}{Right*2}{CtrlEnd}{Enter}", "ab", 2, {"ab"},
     1, 3, 0},
    {"Ctrl+E at the end", "", "ab{CtrlE}{Enter}", "ab", 2, {"ab"}, 1, 3, 0},
    {"Tab at 5, overwrite", "", "abcdefghij{Home}{Right*5}{Tab}{Enter}", "abcde   ij", 8,
     {"abcde   ij"}, 1, 9, 0},
    {"Tab at 8, overwrite", "", "abcdefghijklmnopq{Home}{Right*8}{Tab}{Enter}",
     "abcdefgh        q", 16, {"abcdefgh        q"}, 1, 17, 0},
    {"Tab at 5, insert", "", "abcdefghij{Home}{Right*5}{Ins}{Tab}{Enter}", "abcde   fghij", 8,
     {"abcde   fghij"}, 1, 9, 0},
    {"Tab at 8, insert", "", "abcdefghij{Home}{Right*8}{Ins}{Tab}{Enter}",
     "abcdefgh        ij", 16, {"abcdefgh        ij"}, 1, 17, 0},
    {"Tab at the end", "", "abcde{Tab}x{Enter}", "abcde   x", 9, {"abcde   x"}, 1, 10, 0},
    {"Ins then Home ends insert mode", "", "abcd{Home}{Ins}X{Home}Y{Enter}", "Yabcd", 1,
     {"Yabcd"}, 1, 2, 0},
    {"Backspace keeps insert mode", "", "abcd{Home}{Ins}X{BS}Y{Enter}", "Yabcd", 1, {"Yabcd"}, 1,
     2, 0},
    {"Ins twice is overwrite", "", "abcd{Home}{Ins}{Ins}X{Enter}", "Xbcd", 1, {"Xbcd"}, 1, 2, 0},
    {"Esc erases the text", "AC: ", "abcdef{Esc}{Enter}", "", 0, {"AC:"}, 1, 5, 0},
    {"Esc then typing", "AC: ", "abcdef{Left*2}{Esc}xy{Enter}", "xy", 2, {"AC: xy"}, 1, 7, 0},
    {"Ctrl+U erases too", "", "abc{CtrlU}{Enter}", "", 0, {""}, 1, 1, 0},
    {"control characters as glyphs", "", "{CtrlZ}{CtrlA}{CtrlBS}{CtrlD}{Enter}", "\x1a\x01\x7f\x04",
     4, {"\x1a\x01\x7f\x04"}, 1, 5, 0},
    {"keys without an action beep", "",
     "a{Up}{Down}{PgUp}{PgDn}{CtrlHome}{CtrlPgDn}{CtrlG}{CtrlL}{CtrlCaret}{CtrlUnderscore}"
     "{ShiftTab}{AltX}{Unknown}{Enter}",
     "a", 1, {"a"}, 1, 2, 13},
    {"function keys and Ctrl+J are silent", "", "a{F1}{F10}{F11}{F12}{CtrlJ}b{Enter}", "ab", 2,
     {"ab"}, 1, 3, 0},
    {"Ctrl+backslash and Ctrl+bracket move", "", "abc{CtrlBracket*2}{CtrlBackslash}{Enter}", "abc",
     2, {"abc"}, 1, 3, 0},
    {"Ctrl+K home, Ctrl+N end", "", "abc{CtrlK}x{CtrlN}y{Enter}", "xbcy", 4, {"xbcy"}, 1, 5, 0},
    {"text ending in the last column", kDots70, "0123456789{Enter}", "0123456789", 10,
     {kDots70 + "0123456789", "", ""}, 2, 1, 0},
    {"Home and End at the last column", kDots70, "0123456789{Home}{End}{Enter}", "0123456789",
     10, {kDots70 + "0123456789", ""}, 2, 1, 0},
    {"prompt ending at the right edge", repeat(80, '.'), "ab{Enter}", "ab", 2,
     {repeat(80, '.'), "ab", ""}, 2, 3, 0},
    {"Enter in the middle", "", "abcdef{Left*3}{Enter}", "abcdef", 3, {"abcdef"}, 1, 4, 0},
    {"stepping back across a row end", kDots78, "abcd{Home}X{Enter}", "Xbcd", 1,
     {kDots78 + "Xb", "cd"}, 1, 80, 0},
    {"Backspace across a row end", kDots78, "abc{BS*2}{Enter}", "a", 1, {kDots78 + "a", ""}, 1,
     80, 0},
    {"Right at the end across a row end", kDots78, "ab{Right}x{Enter}", "ab x", 4,
     {kDots78 + "ab", " x"}, 2, 3, 0},
    {"Ctrl+Left to the word before", "", "one two  three{CtrlLeft}{Enter}", "one two  three", 9,
     {"one two  three"}, 1, 10, 0},
    {"Ctrl+Left twice", "", "one two  three{CtrlLeft*2}{Enter}", "one two  three", 4,
     {"one two  three"}, 1, 5, 0},
    {"Ctrl+Left at the start", "", "one two{CtrlLeft*3}{Enter}", "one two", 0, {"one two"}, 1, 1,
     0},
    {"Ctrl+Left from inside a word", "", "abc def{Left}{CtrlLeft}{Enter}", "abc def", 4,
     {"abc def"}, 1, 5, 0},
    {"Ctrl+Right to the next word", "", "one two  three{Home}{CtrlRight}{Enter}",
     "one two  three", 4, {"one two  three"}, 1, 5, 0},
    {"Ctrl+Right past blanks", "", "one two  three{Home}{CtrlRight*2}{Enter}", "one two  three",
     9, {"one two  three"}, 1, 10, 0},
    {"Ctrl+Right stops at the end", "", "one two  three{Home}{CtrlRight*4}{Enter}",
     "one two  three", 14, {"one two  three"}, 1, 15, 0},
    {"Ctrl+B and Ctrl+F over punctuation", "", "ab,-cd{CtrlB}{CtrlB}{CtrlF}{Enter}", "ab,-cd", 4,
     {"ab,-cd"}, 1, 5, 0},
    {"word moves end insert mode", "", "ab cd{Ins}{CtrlLeft}X{Enter}", "ab Xd", 4, {"ab Xd"}, 1, 5,
     0},
};

// A row prints as its name alone, which CTest takes for the test's name, in
// place of its bytes.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

// Parameterised so that a row of the table runs and is reported as a test of its own.
class EditorTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditorTable, LineCursorAndScreen) {
  const EditCase& c = GetParam();
  Rig rig(c.script);
  // Written before the entry is built, so the edited text begins where the prefix ends and Esc or
  // Home must stop there.
  rig.screen.write_text(c.prefix);
  LineEntry entry(rig.screen, rig.keyboard);
  EXPECT_EQ(entry.run(), c.line);
  EXPECT_EQ(entry.editor().cursor(), c.cursor);
  for (size_t i = 0; i < c.rows.size(); ++i)
    EXPECT_EQ(rig.row_text(static_cast<int>(i) + 1), c.rows[i]) << "row " << i + 1;
  EXPECT_EQ(rig.screen.cursor().row, c.row);
  EXPECT_EQ(rig.screen.cursor().column, c.column);
  EXPECT_EQ(rig.display.beeps, c.beeps);
  // Enter must have been the last key of its batch to be read. A script that ends too early shows
  // up differently: the rig throws OutOfKeys at the next wait.
  EXPECT_TRUE(rig.keys.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(Editor, EditorTable, ::testing::ValuesIn(kEditCases));

TEST(Editor, CursorShownOnlyWhileWaitingWithItsShape) {
  Rig rig("a{wait}{Ins}{wait}b{wait}{Home}{wait}{Enter}");
  LineEntry entry(rig.screen, rig.keyboard);
  EXPECT_EQ(entry.run(), "ab");
  // The shape is recorded at the moment the keys run out, before the next batch is fed: normal
  // after "a", insert after Ins, still insert after "b", and normal again because Home ended
  // insert mode.
  EXPECT_EQ(rig.shapes_at_wait, (std::vector<CursorShape>{CursorShape::kNormal, CursorShape::kInsert,
                                                         CursorShape::kInsert, CursorShape::kNormal}));
  // The shape has to be hidden again once Enter is taken, since the cursor is meant to show just
  // while the editor waits.
  EXPECT_EQ(rig.screen.video().cursor_shape, CursorShape::kHidden);
}

TEST(Editor, ScreenFlushedBeforeEveryWait) {
  Rig rig("a{wait}b{wait}{Enter}");
  int presents_seen = 0;
  rig.on_wait = [&] {
    // Whatever was typed before the wait must already be on the display.
    EXPECT_GT(rig.display.presents, presents_seen);
    // Remembering the count makes the next wait demand a fresh present instead of passing on the
    // earlier one.
    presents_seen = rig.display.presents;
  };
  LineEntry entry(rig.screen, rig.keyboard);
  entry.run();
  // Two waits that each raise the count give at least 2; a result of 0 would mean the hook never
  // ran and nothing was checked.
  EXPECT_GE(presents_seen, 2);
}

TEST(Editor, TextGrowingPastTheBottomScrolls) {
  Rig rig(repeat(85, 'x') + "{Home}A{End}{Enter}");
  // Row 23 gets a marker to show the scroll. The entry starts on row 24, the last row that text
  // uses here, as row 25 belongs to the key line.
  rig.screen.place_cursor(23, 1);
  rig.screen.write_text("top");
  rig.screen.place_cursor(24, 1);
  LineEntry entry(rig.screen, rig.keyboard);
  EXPECT_EQ(entry.run(), "A" + repeat(84, 'x'));
  EXPECT_EQ(rig.row_text(22), "top");
  // The 85 characters need 80 columns plus 5, so the wrap scrolls the screen by one and the start
  // of the text moves from row 24 to row 23. Home has to follow it there, or the A would land in
  // the wrong row.
  EXPECT_EQ(rig.row_text(23), "A" + repeat(79, 'x'));
  EXPECT_EQ(rig.row_text(24), repeat(5, 'x'));
  EXPECT_EQ(rig.screen.cursor().row, 24);
  EXPECT_EQ(rig.screen.cursor().column, 6);
}

TEST(Editor, CtrlTTogglesTheKeyLineAndLeavesTheLine) {
  const std::string labels =
      "1       2       3       4       5       6       7       8       9       10";
  // Both widths are tried because the narrow screen has room for fewer labels.
  for (const int width : {80, 40}) {
    Rig once("ab{Left}{CtrlT}{wait}{Enter}", {.width = width});
    std::string line_on_screen;
    // Captured during the wait between Ctrl+T and Enter, which shows that the key line appears at
    // once and not when the entry finishes.
    once.on_wait = [&] { line_on_screen = once.row_text(25); };
    LineEntry entry(once.screen, once.keyboard);
    EXPECT_EQ(entry.run(), "ab");
    EXPECT_EQ(entry.editor().cursor(), 1);
    // Labels stand 8 columns apart, so 40 columns hold five of them: four full fields and the
    // digit 5 make 4 * 8 + 1 = 33 characters once trailing blanks are trimmed.
    EXPECT_EQ(line_on_screen, width == 80 ? labels : labels.substr(0, 33)) << width;
    EXPECT_TRUE(once.screen.key_line_on());
    EXPECT_EQ(once.row_text(1), "ab");
    // Drawing on row 25 must give the cursor back to its place in the text: index 1 is column 2.
    EXPECT_EQ(once.screen.cursor().column, 2);

    Rig twice("ab{CtrlT}{CtrlT}{Enter}", {.width = width});
    LineEntry again(twice.screen, twice.keyboard);
    EXPECT_EQ(again.run(), "ab");
    EXPECT_EQ(twice.row_text(25), "");
    EXPECT_FALSE(twice.screen.key_line_on());
  }
}

struct BreakCase {
  const char* name;
  std::string prefix;
  std::string script;
  std::string row1;
  int row, column;
};

// A break abandons the entry by exception, so the cursor is moved past the whole text first,
// wherever it stood, and later output does not overwrite what was typed. With 76 dots and "1234"
// the row is full, and the place behind the text is row 2, column 1.
TEST(Editor, BreakPutsTheCursorBehindTheText) {
  const BreakCase cases[] = {
      {"typed ahead", "", "12{CtrlC}3", "12", 1, 3},
      {"from the start", "", "1234{Home}{CtrlC}", "1234", 1, 5},
      {"Ctrl+Break", "", "1234{Left*2}{Break}", "1234", 1, 5},
      {"at the right edge", repeat(76, '.'), "1234{Home}{CtrlC}", repeat(76, '.') + "1234", 2, 1},
  };
  for (const BreakCase& c : cases) {
    Rig rig(c.script);
    rig.screen.write_text(c.prefix);
    LineEntry entry(rig.screen, rig.keyboard);
    // In the first case the 3 after Ctrl+C stays out of the row: characters before the break are
    // applied, those behind it are not.
    EXPECT_THROW(entry.run(), base::BreakRequest) << c.name;
    EXPECT_EQ(rig.row_text(1), c.row1) << c.name;
    EXPECT_EQ(rig.screen.cursor().row, c.row) << c.name;
    EXPECT_EQ(rig.screen.cursor().column, c.column) << c.name;
    EXPECT_EQ(rig.screen.video().cursor_shape, CursorShape::kHidden) << c.name;
  }
}

TEST(Editor, RedirectedInputAppliesGroupsOfSixteenWithoutLooking) {
  // 260 characters: the group of characters 241 to 256 would pass 255 and is
  // refused whole; the last four are applied before Enter.
  Rig rig(repeat(260, 'a') + "\r", {.input_redirected = true});
  LineEntry entry(rig.screen, rig.keyboard);
  // Fifteen groups of 16 give 240, the sixteenth would give 256 and is dropped, and the last four
  // bring the line to 244.
  EXPECT_EQ(entry.run(), repeat(244, 'a'));
  EXPECT_EQ(rig.display.beeps, 1);
}

TEST(Editor, RedirectedInputExhaustedIsErrorSixtyTwo) {
  // The literal is split because "d" and "e" are hexadecimal digits and would be swallowed by the
  // \x1b escape. With redirected input the rig does not parse braces, so "{" is a plain character.
  Rig rig("abc\x1b" "de{", {.input_redirected = true});
  rig.screen.write_text(">");
  LineEntry entry(rig.screen, rig.keyboard);
  try {
    entry.run();
    FAIL() << "no error";
  } catch (const base::RaisedError& error) {
    EXPECT_EQ(error.number, base::kInputPastEndOfFile);
  }
  // Esc removed "abc", and the characters still collected when the input ran out were applied and
  // shown before the error was raised.
  EXPECT_EQ(entry.editor().text(), "de{");
  EXPECT_EQ(rig.row_text(1), ">de{");
  EXPECT_EQ(rig.screen.cursor().column, 5);
}

TEST(Editor, RedirectedNulBeepsAndCtrlCBreaks) {
  // The NUL beeps and is left out of the text, but it does not end the line: the "b" behind it is
  // still read.
  Rig nul(std::string("a\0b\r", 4), {.input_redirected = true});
  LineEntry entry(nul.screen, nul.keyboard);
  EXPECT_EQ(entry.run(), "ab");
  EXPECT_EQ(nul.display.beeps, 1);

  Rig ctrl_c("ab\x03", {.input_redirected = true});
  LineEntry broken(ctrl_c.screen, ctrl_c.keyboard);
  EXPECT_THROW(broken.run(), base::BreakRequest);
}

TEST(Editor, BothRedirectedEchoesNothingAndLeavesTheCursor) {
  Rig rig(std::string("ab\0c\r", 5), {.output_redirected = true, .input_redirected = true});
  // Made visible first so that the later check can tell an untouched cursor from one the editor
  // hid.
  rig.screen.show_cursor(CursorShape::kNormal);
  LineEntry entry(rig.screen, rig.keyboard);
  EXPECT_EQ(entry.run(), "abc");
  EXPECT_EQ(rig.row_text(1), "");
  EXPECT_EQ(rig.screen.cursor().column, 1);
  EXPECT_EQ(rig.screen.video().cursor_shape, CursorShape::kNormal);
  // The beep and the finished line go to standard output.
  EXPECT_EQ(rig.out.data, "\x07" "abc");
}

TEST(Editor, RedirectedOutputEchoesOnTheScreenAndWritesTheLineAtEnter) {
  Rig rig("abc{Home}{Del}{wait}{Enter}", {.output_redirected = true});
  // A starting value other than the expected empty string proves that the hook ran.
  std::string out_while_typing = "unset";
  rig.on_wait = [&] { out_while_typing = rig.out.data; };
  LineEntry entry(rig.screen, rig.keyboard);
  EXPECT_EQ(entry.run(), "bc");
  EXPECT_EQ(out_while_typing, "");
  EXPECT_EQ(rig.out.data, "bc");
  EXPECT_EQ(rig.row_text(1), "bc");
  // Home and Del leave index 0, so writing the line to standard output at Enter must not move the
  // screen cursor from column 1.
  EXPECT_EQ(rig.screen.cursor().column, 1);
}

// --- read_line ------------------------------------------------------------

constexpr uint8_t kind(convert::ItemKind kind) { return static_cast<uint8_t>(kind); }

// The count (items plus one), the flags, then one kind per item.
constexpr uint8_t kAreaCodeItems[] = {0x02, 0x00, kNoQuestionMark, kind(convert::ItemKind::kText)};

struct TypedLineCase {
  std::string typed;
  bool accepted;
  std::string field;
};

// One item takes one field. A comma outside quotes starts a second field, even an empty one as in
// "12,", and refuses the line. Quotes protect a comma, may be left open at the end, and allow
// nothing but blanks after they close.
TEST(ReadLine, TypedLinesOfOneTextItem) {
  const TypedLineCase cases[] = {
      {"205", true, "205"},
      {"  205  ", true, "205"},
      {"{Tab}205", true, "205"},
      {"2 5", true, "2 5"},
      {"\"205\"", true, "205"},
      {"\"205", true, "205"},
      {"\"2,5\"", true, "2,5"},
      {"\"1,2\"", true, "1,2"},
      {"\"205\" x", false, ""},
      {"\"205\"  ", true, "205"},
      {"1,5", false, ""},
      {"12,", false, ""},
      {"", true, ""},
      {"   ", true, ""},
  };
  for (const TypedLineCase& c : cases) {
    // The second line is a spare: a refused first line consumes it as the retry, an accepted one
    // leaves it in the queue.
    Rig rig(c.typed + "{Enter}next{Enter}");
    // Starts nonempty so that an empty accepted line is seen to store an empty text and not merely
    // to leave the variable alone.
    base::TextValue entry_text = "old";
    keyboard::read_line(rig.screen, rig.keyboard, "", kAreaCodeItems,
                        {{keyboard::Destination(&entry_text)}});
    EXPECT_EQ(entry_text, c.accepted ? c.field : "next") << c.typed;
    // A refusal leaves the typed line on row 1 and a blank row 2 before the message on row 3.
    EXPECT_EQ(rig.row_text(3), c.accepted ? "" : "Redo from start") << c.typed;
    EXPECT_EQ(rig.keys.keys.empty(), !c.accepted) << c.typed;
  }
}

TEST(ReadTextLine, AreaCodeDialogueRows) {
  // Four lines serve three calls, because "1,2" is refused inside the second call and "99" answers
  // its retry.
  Rig rig("1234{Enter}1,2{Enter}99{Enter}205{Enter}");
  base::TextValue entry_text;
  const std::string prompt = "Please Enter a 3 digit AC: ";
  for (int attempt = 0; attempt < 3; ++attempt) {
    rig.screen.set_colour(13);
    rig.screen.print_text(prompt, false);
    rig.screen.set_colour(5);
    entry_text = read_text_line(rig.screen, rig.keyboard);
  }
  EXPECT_EQ(entry_text, "205");
  EXPECT_EQ(rig.row_text(1), prompt + "1234");
  EXPECT_EQ(rig.row_text(2), prompt + "1,2");
  EXPECT_EQ(rig.row_text(3), "");
  EXPECT_EQ(rig.row_text(4), "Redo from start");
  // The retry row has no prompt: the caller printed it, and read_text_line repeats just the
  // reading.
  EXPECT_EQ(rig.row_text(5), "99");
  EXPECT_EQ(rig.row_text(6), prompt + "205");
  EXPECT_EQ(rig.screen.cursor().row, 7);
  EXPECT_EQ(rig.screen.cursor().column, 1);
  EXPECT_EQ(rig.screen.cell(4, 1).attribute, 5);
  // The prompt is 27 characters long, so column 28 is the first typed character and has the colour
  // set after the prompt was printed.
  EXPECT_EQ(rig.screen.cell(2, 28).attribute, 5);
  EXPECT_EQ(rig.screen.cell(2, 1).attribute, 13);
}

TEST(ReadLine, TextEndingInTheLastColumnLeavesAnEmptyRow) {
  Rig rig("0123456789{Enter}");
  rig.screen.write_text(repeat(70, '.'));
  base::TextValue entry_text;
  keyboard::read_line(rig.screen, rig.keyboard, "", kAreaCodeItems,
                      {{keyboard::Destination(&entry_text)}});
  EXPECT_EQ(entry_text, "0123456789");
  EXPECT_EQ(rig.row_text(2), "");
  // Filling row 1 already wrapped the cursor to row 2, and the line end of the accepted entry then
  // moves it on to row 3.
  EXPECT_EQ(rig.screen.cursor().row, 3);
  EXPECT_EQ(rig.screen.cursor().column, 1);
}

TEST(ReadLine, EnterInTheMiddleOfAWrappedTextWritesOverItsRest) {
  // The text runs on to row 2; Enter on row 1 puts the next output on row 2.
  Rig rig("abcdef{Home}{Enter}");
  // Three columns remain after 77 dots, so "abc" ends row 1 and "def" stands on row 2, where the
  // cursor is expected after Enter.
  rig.screen.write_text(repeat(77, '.'));
  base::TextValue entry_text;
  keyboard::read_line(rig.screen, rig.keyboard, "", kAreaCodeItems,
                      {{keyboard::Destination(&entry_text)}});
  EXPECT_EQ(entry_text, "abcdef");
  EXPECT_EQ(rig.screen.cursor().row, 2);
  EXPECT_EQ(rig.screen.cursor().column, 1);
}

TEST(ReadLine, PromptAndQuestionMark) {
  struct Case {
    std::string prompt;
    uint8_t flags;
    std::string row1;
    int row, column;
  };
  // The question mark and its blank follow even an empty prompt unless the flag turns them off.
  // With kStayOnLine no line end follows Enter: "Age7" fills four columns and leaves the cursor in
  // column 5.
  const Case cases[] = {
      {"Age", 0, "Age? 7", 2, 1},
      {"", 0, "? 7", 2, 1},
      {"Age", kNoQuestionMark, "Age7", 2, 1},
      {"Age", kNoQuestionMark | kStayOnLine, "Age7", 1, 5},
      {"Age", kStayOnLine, "Age? 7", 1, 7},
  };
  for (const Case& c : cases) {
    Rig rig("7{Enter}");
    // The flags are the third byte, so the descriptor is rebuilt for each case.
    const uint8_t items[] = {0x02, 0x00, c.flags, kind(convert::ItemKind::kText)};
    base::TextValue text;
    keyboard::read_line(rig.screen, rig.keyboard, c.prompt, items, {{Destination(&text)}});
    EXPECT_EQ(text, "7");
    EXPECT_EQ(rig.row_text(1), c.row1) << int(c.flags);
    EXPECT_EQ(rig.screen.cursor().row, c.row) << int(c.flags);
    EXPECT_EQ(rig.screen.cursor().column, c.column) << int(c.flags);
  }
}

TEST(ReadLine, NumericItemsStoreOnlyAnAcceptedLine) {
  // Three lines are refused in turn: one value too few, letters inside a number, and one value too
  // many. The fourth has blanks around its values and is accepted; its 40000 would not fit 16 bits
  // but goes to the 32-bit item.
  Rig rig("1{Enter}{wait}12abc,1{Enter}{wait}5,1,2{Enter}{wait} -3 , 40000&{Enter}");
  const uint8_t items[] = {0x03, 0x00, kNoQuestionMark, kind(convert::ItemKind::kInteger16),
                           kind(convert::ItemKind::kInteger32)};
  int16_t first = 99;
  int32_t second = 99;
  std::vector<std::pair<int, int>> seen;
  // Sampled at the waits after the three refusals. Both variables must still be 99 each time,
  // although the first line held a valid first value: nothing is stored until the whole line
  // passes.
  rig.on_wait = [&] { seen.emplace_back(first, second); };
  keyboard::read_line(rig.screen, rig.keyboard, "", items,
                      {{Destination(&first), Destination(&second)}});
  EXPECT_EQ(first, -3);
  EXPECT_EQ(second, 40000);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>(3, {99, 99})));
  // A refused attempt takes three rows, the typed line, a blank one and the message, which puts
  // the messages on rows 3, 6 and 9.
  for (int row : {3, 6, 9}) EXPECT_EQ(rig.row_text(row), "Redo from start") << row;
}

TEST(ReadLine, ConversionErrorsAreShownAndAskedAgain) {
  struct Case {
    std::string typed;
    std::string message;
  };
  // 1e40 is a well-formed number but beyond the largest single, about 3.4e38, so it fails by range
  // and not by form.
  const Case cases[] = {{"&-1", "Overflow"}, {".5&", "Type mismatch"}, {"1e40", "Overflow"}};
  for (const Case& c : cases) {
    Rig rig(c.typed + "{Enter}7{Enter}");
    const uint8_t items[] = {0x02, 0x00, kNoQuestionMark, kind(convert::ItemKind::kSingle)};
    float value = 1;
    keyboard::read_line(rig.screen, rig.keyboard, "", items, {{Destination(&value)}});
    EXPECT_EQ(value, 7.0f) << c.typed;
    EXPECT_EQ(rig.row_text(1), c.typed);
    EXPECT_EQ(rig.row_text(2), "") << c.typed;
    // The conversion error adds a row of its own before "Redo from start", so the retry is typed
    // on row 5, one lower than after a wrong count.
    EXPECT_EQ(rig.row_text(3), c.message) << c.typed;
    EXPECT_EQ(rig.row_text(4), "Redo from start") << c.typed;
    EXPECT_EQ(rig.row_text(5), "7") << c.typed;
  }
}

// The first call offers a number for a text item, the second two destinations for one item; the
// list has to match the descriptor in both type and count.
TEST(ReadLine, MismatchedDestinationsAreRefused) {
  Rig rig("7{Enter}");
  float value = 0;
  EXPECT_THROW(keyboard::read_line(rig.screen, rig.keyboard, "", kAreaCodeItems,
                                   {{Destination(&value)}}),
               base::RaisedError);
  base::TextValue a, b;
  EXPECT_THROW(keyboard::read_line(rig.screen, rig.keyboard, "", kAreaCodeItems,
                                   {{Destination(&a), Destination(&b)}}),
               base::RaisedError);
  // The 7 and Enter are still queued after both calls, so the mismatch is found before any key is
  // read.
  EXPECT_EQ(rig.keys.keys.size(), 2u);
}

TEST(ReadLine, RedirectedStreams) {
  struct Case {
    const char* name;
    Rig::Options options;
    // A key script when the input is the terminal, raw bytes when it is redirected.
    std::string input;
    std::string field;      // the text stored
    std::string out;        // standard output afterwards
    std::string row1, row2, row3;
    int row, column;        // the screen cursor afterwards
  };
  // A lone line feed ends a redirected line, though Ctrl+J at the terminal does nothing. After a
  // carriage return the line feed must not count as a second, empty line, or the retry in the last
  // case would store an empty text instead of "99". With both streams redirected, the messages go
  // to standard output and the screen stays blank with its cursor at 1, 1.
  const Case cases[] = {
      {"output only", {.output_redirected = true}, "205{Enter}", "205", "205\r\n", "205", "", "",
       2, 1},
      {"both", {.output_redirected = true, .input_redirected = true}, "205\r", "205", "205\r\n",
       "", "", "", 1, 1},
      {"input only, Unix line ends", {.input_redirected = true}, "1,2\n99\n", "99", "", "1,2", "",
       "Redo from start", 5, 1},
      {"both, wrong line", {.output_redirected = true, .input_redirected = true}, "1,2\r\n99\r\n",
       "99", "1,2\r\n\r\nRedo from start\r\n99\r\n", "", "", "", 1, 1},
  };
  for (const Case& c : cases) {
    Rig rig(c.input, c.options);
    base::TextValue entry_text;
    keyboard::read_line(rig.screen, rig.keyboard, "", kAreaCodeItems,
                        {{keyboard::Destination(&entry_text)}});
    EXPECT_EQ(entry_text, c.field) << c.name;
    EXPECT_EQ(rig.out.data, c.out) << c.name;
    EXPECT_EQ(rig.row_text(1), c.row1) << c.name;
    EXPECT_EQ(rig.row_text(2), c.row2) << c.name;
    EXPECT_EQ(rig.row_text(3), c.row3) << c.name;
    EXPECT_EQ(rig.screen.cursor().row, c.row) << c.name;
    EXPECT_EQ(rig.screen.cursor().column, c.column) << c.name;
  }
}

}  // namespace
}  // namespace keyboard
