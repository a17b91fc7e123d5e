// The line being typed, and the editing operations on it.
//
// LineEditor holds the line buffer of line entry (at most 255 characters of
// codes 1 to 255, its length and the cursor index from 0 to the length) and
// insert mode. Each operation changes only the line; showing the change on
// the screen is a separate step, which needs the old cursor index, the old
// length and the first changed position. The operations that change
// characters therefore return that position, or nothing when the line was
// left as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keyboard {

// The longest line that can be typed.
constexpr int kMaxLineLength = 255;
// The most typed characters held back before they are applied as one group.
constexpr int kMaxTypedGroup = 16;

// True for the characters that make up words: digits and ASCII letters.
bool word_character(uint8_t code);

class LineEditor {
 public:
  // An empty line, cursor at index 0, insert mode off.
  LineEditor() = default;

  // Back to the empty line, cursor 0, insert mode off.
  void reset();

  const std::string& text() const { return text_; }
  int length() const { return static_cast<int>(text_.size()); }
  int cursor() const { return cursor_; }
  bool insert_mode() const { return insert_mode_; }
  void set_insert_mode(bool on) { insert_mode_ = on; }
  // The character under the cursor, or a blank at the end of the line.
  uint8_t char_under_cursor() const;

  // Applies `group` at the cursor: inserted in insert mode, written over the
  // line in overwrite mode (lengthening it as far as it reaches past the
  // end); the cursor moves past it. Returns the first changed index, or
  // nothing when the line would pass kMaxLineLength: then no character of the
  // group is applied and the line is unchanged (the caller beeps).
  // REQUIRES: no code 0 in `group`.
  std::optional<int> apply_group(std::string_view group);
  // Backspace: deletes the character before the cursor; at index 0 of a
  // non-empty line, the one under it. Nothing on an empty line.
  std::optional<int> delete_before();
  // Del: deletes the character under the cursor; nothing at the end.
  std::optional<int> delete_under();
  // Deletes from the cursor to the end; nothing at the end.
  std::optional<int> delete_to_end();
  // Erases the whole line; cursor 0. Nothing on an empty line.
  std::optional<int> erase();

  // Moves the cursor to `index`, clamped to 0..length().
  void move_to(int index);
  // Where word left goes: back over separators, then over word characters.
  int word_left() const;
  // Where word right goes: over word characters, then over separators.
  int word_right() const;

 private:
  std::string text_;
  int cursor_ = 0;
  bool insert_mode_ = false;
};

}  // namespace keyboard
