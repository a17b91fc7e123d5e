/*
 * Edits a string and a cursor index that stays between 0 and the string's length. The checks on
 * length and position come before any change, so a refused operation leaves both as they were. The
 * word functions only compute an index, which the caller hands to move_to.
 */
#include "keyboard/line_editor.h"

#include <algorithm>

namespace keyboard {

bool word_character(uint8_t code) {
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
         (code >= 'a' && code <= 'z');
}

void LineEditor::reset() {
  text_.clear();
  cursor_ = 0;
  insert_mode_ = false;
}

uint8_t LineEditor::char_under_cursor() const {
  return cursor_ < length() ? static_cast<uint8_t>(text_[cursor_]) : ' ';
}

std::optional<int> LineEditor::apply_group(std::string_view group) {
  const int n = static_cast<int>(group.size());
  if (n == 0) return std::nullopt;
  // Overwriting grows the line only by what reaches past its end: length 5, cursor 3 and 4
  // characters give 7, while inserting gives 9.
  const int new_length = insert_mode_ ? length() + n : std::max(length(), cursor_ + n);
  // The whole group is refused, not the part beyond the limit.
  if (new_length > kMaxLineLength) return std::nullopt;
  const int first = cursor_;
  if (insert_mode_) {
    text_.insert(static_cast<size_t>(cursor_), group);
  } else {
    if (cursor_ + n > length()) text_.resize(static_cast<size_t>(cursor_ + n));
    text_.replace(static_cast<size_t>(cursor_), group.size(), group);
  }
  cursor_ += n;
  return first;
}

std::optional<int> LineEditor::delete_before() {
  if (text_.empty()) return std::nullopt;
  if (cursor_ > 0) --cursor_;
  text_.erase(static_cast<size_t>(cursor_), 1);
  return cursor_;
}

std::optional<int> LineEditor::delete_under() {
  if (cursor_ >= length()) return std::nullopt;
  text_.erase(static_cast<size_t>(cursor_), 1);
  return cursor_;
}

std::optional<int> LineEditor::delete_to_end() {
  if (cursor_ >= length()) return std::nullopt;
  text_.resize(static_cast<size_t>(cursor_));
  return cursor_;
}

std::optional<int> LineEditor::erase() {
  if (text_.empty()) return std::nullopt;
  text_.clear();
  cursor_ = 0;
  return 0;
}

// Callers may pass an index out of range: Left at index 0 asks for -1 and stays at 0.
void LineEditor::move_to(int index) { cursor_ = std::clamp(index, 0, length()); }

// In "one two  three", index 14 leads to 9, and 9 leads to 4.
int LineEditor::word_left() const {
  int i = cursor_;
  auto word_at = [&](int at) { return word_character(static_cast<uint8_t>(text_[at])); };
  while (i > 0 && !word_at(i - 1)) --i;
  while (i > 0 && word_at(i - 1)) --i;
  return i;
}

// In "one two  three", index 0 leads to 4.
int LineEditor::word_right() const {
  int i = cursor_;
  auto word_at = [&](int at) { return word_character(static_cast<uint8_t>(text_[at])); };
  while (i < length() && word_at(i)) ++i;
  while (i < length() && !word_at(i)) ++i;
  return i;
}

}  // namespace keyboard
