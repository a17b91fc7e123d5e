// Line entry: the keyboard source as line entry sees it, the in-place line
// editor, read_line, the statement that asks for a line and hands its fields
// to the caller as an item list describes them, and read_text_line, the
// typed form of it for one line of text.
//
// read_key() turns a key press into a character and an edit_code: 0 for an
// ordinary character, otherwise the editing command it names (the maps
// below). LineEntry runs the editor on the screen from the cursor: typed
// characters are applied in groups of up to kMaxTypedGroup, each change is
// shown by rewriting the text from its first changed position, and the cursor
// is shown (normal or insert shape) only while a key is awaited. read_line()
// writes the prompt, runs the editor, checks the line against an item list
// and stores the fields only when the whole line fits; otherwise it writes
// "Redo from start" and asks again.
//
// Edit codes handled by the editor:
//   2 word left      3 break         5 delete to end   6 word right
//   8 backspace      9 tab           10 nothing         11 home
//   13 enter         14 end          18 insert mode     20 key line
//   21 erase line    28 right        29 left            127 delete
//   32-43 function keys: silent; every other code beeps.
// 2, 3, 5, 6, 10, 11, 13, 14, 21, 28 and 29 switch insert mode off first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/text_value.h"
#include "keyboard/keyboard.h"
#include "keyboard/line_editor.h"
#include "platform/key_press.h"
#include "screen/screen.h"

namespace keyboard {

// A key as line entry sees it. edit_code 0: `character` is typed as it is.
// Otherwise `character` is what the keyboard delivered (the scan code of an
// extended key, 0 for Ctrl+Break) and edit_code names the command.
struct EditKey {
  uint8_t character = 0;
  uint8_t edit_code = 0;
  bool operator==(const EditKey&) const = default;
};

// The edit_code of the extended key with scan code `scan`: F1-F10 32-41,
// F11/F12 42/43, the editing keys their commands, anything else 128.
uint8_t extended_key_map(uint8_t scan);

// The edit_code of an ordinary character below 32: 0 when it stays a literal
// character (1, 4, 15-17, 19, 22-26), 21 for Esc (27), 16 for 0 (which only
// redirected input delivers), otherwise the command of its own number.
// REQUIRES: character < 32.
uint8_t control_key_map(uint8_t character);

// True when the terminal key press `key` is an ordinary character: a
// character code other than 0, and other than the enhanced keyboard's prefix
// E0h or F0h when a scan code comes with it. Otherwise it is an extended key,
// or Ctrl+Break when both codes are 0.
bool ordinary_key(platform::KeyPress key);

// The key press `key` of the terminal keyboard as line entry sees it:
// Ctrl+Break (0,0) is command 3; an extended key (character 0, or the
// enhanced prefix E0h/F0h, with a scan code) goes through extended_key_map;
// an ordinary character below 32 through control_key_map.
EditKey edit_key(platform::KeyPress key);

// The same for one byte of redirected standard input: always an ordinary
// character, control characters through control_key_map.
EditKey edit_key(uint8_t byte);

// Waits for the next key from `keyboard` and returns it as edit_key() sees
// it. `before_wait` runs before the program sleeps for a key (and before a
// redirected byte is read). Returns nothing when redirected input is
// exhausted.
std::optional<EditKey> read_key(Keyboard& keyboard, const std::function<void()>& before_wait);

// One line typed and edited in place on the screen, starting at the screen
// cursor. Echo goes to the screen even when standard output is redirected;
// with both standard input and output redirected nothing is echoed and the
// cursor is left alone.
class LineEntry {
 public:
  LineEntry(screen::Screen& screen, Keyboard& keyboard);

  // Runs the editor on a fresh empty line until Enter and returns the line.
  // The screen cursor is then where it stood when Enter was read, with the
  // text rewritten up to its end (on standard output, from its start, when
  // that is redirected).
  // Ctrl+C or Ctrl+Break: the cursor goes behind the text, then
  // base::break_program(). Redirected input exhausted before Enter: the
  // cursor goes behind the text, then error 62 "Input past end of file".
  const std::string& run();

  // The line and its state as the editor last left them.
  const LineEditor& editor() const { return editor_; }

 private:
  void apply_typed_group();
  void type_group(std::string_view group);
  // Carries out command `code`; returns true for Enter.
  bool command(uint8_t code);
  void finish_line();
  void move_to_end();
  void beep() { screen_.write_char(7); }

  // The screen side: each editing step is shown by these.
  void show_change(int old_cursor, int first_changed, int old_length);
  void show_move(int old_cursor);
  void step_back(int steps);
  void rewrite(int from, int to);
  void right_edge();

  screen::Screen& screen_;
  Keyboard& keyboard_;
  LineEditor editor_;
  std::string typed_group_;
  bool echo_;
};

// Where read_line() stores one item: a text item (kind 3) into a text value;
// the numeric kinds 2, 4, 8, 20 and 24 into int16_t, float, double, int32_t
// and int64_t (24, the eight-byte kind, in units of 1/10,000).
using Destination = std::variant<base::TextValue*, int16_t*, float*, double*, int32_t*, int64_t*>;

// The item-list flags.
constexpr uint8_t kNoQuestionMark = 0x01;
constexpr uint8_t kStayOnLine = 0x02;

// Writes `prompt` (and "? " unless the item list says no_question_mark),
// lets the user type a line, writes an end of line unless it says
// stay_on_line, and cuts the line into one field per item. Returns once a
// line fits the items: fields separated by commas, the end of the line after
// the last. Only then are the destinations written, in item order. A line
// that does not fit gives "Redo from start" and the whole entry again; an
// error while a field is converted shows its message first.
// `item_list` is: a 16-bit little-endian count of the bytes that follow (the
// number of items plus one), the flags byte, one item_kind byte per item.
// REQUIRES: one destination per item, of the item's type; raises error 5
// "Illegal function call" when the list or the destinations do not match.
// Raises as LineEntry::run() does (break, error 62).
void read_line(screen::Screen& screen, Keyboard& keyboard, std::string_view prompt,
               std::span<const uint8_t> item_list, std::span<const Destination> destinations);

// read_line() with no prompt, no question mark, an end of line after Enter
// and one text item: returns the text of the first line that fits (a line
// holding an unquoted comma, or more after a closing quote, gives "Redo from
// start" and is asked again). Raises as LineEntry::run() does (break, 62).
base::TextValue read_text_line(screen::Screen& screen, Keyboard& keyboard);

}  // namespace keyboard
