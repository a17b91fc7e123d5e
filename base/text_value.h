// Text values: strings of 8-bit characters (code page 437 on the screen),
// 0 to 32,767 characters long, with value semantics, and the helpers that
// keep them within that length. The services the dialogue calls on texts
// (to_upper, text_length, compare_text, assign_text) are the keyboard's, in
// keyboard/text_utils.h; char_text, which makes a text of one code, is the
// screen's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

using TextValue = std::string;

constexpr size_t kMaxTextLength = 32767;

// A text value holding `bytes`.
// Raises error 14 "Out of string space" when it would exceed kMaxTextLength.
TextValue make_text(std::string_view bytes);

// Appends `bytes` to `text`, with the same limit and error as make_text().
void append_text(TextValue& text, std::string_view bytes);

}  // namespace base
