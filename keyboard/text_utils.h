// Small services on text values: upper-casing, measuring, comparing and
// assigning. Texts are base::TextValue, 8-bit codes of code page 437, at
// most base::kMaxTextLength (32,767) characters. Every service leaves its
// arguments as they were; a temporary is moved rather than copied where the
// language lets it, which nobody can observe.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text_value.h"

namespace keyboard {

// The upper-case code of one character: a-z give A-Z; the lower-case letters
// of code page 850 in the 128-255 range give their capitals (152 gives 89
// 'Y', 166 'A', 167 'O'); every other code is itself.
uint8_t upper_code(uint8_t code);

// `text` with upper_code() applied to each character; same length. Two-character
// extended-key texts (0 and a scan code) keep their leading 0.
// Raises error 14 "Out of string space" when `text` exceeds kMaxTextLength.
base::TextValue to_upper(std::string_view text);

// The number of characters, 0 to 32,767.
// REQUIRES: text.size() <= base::kMaxTextLength.
int16_t text_length(std::string_view text);

// Compares as unsigned 8-bit codes over the shorter length, the first
// difference deciding; when one is a prefix of the other, the shorter is less.
// Returns a negative number, 0 or a positive number as `first` is less than,
// equal to or greater than `second`. Case-sensitive.
int compare_text(std::string_view first, std::string_view second);

// Makes `variable` hold its own copy of `source`. Assigning a variable to
// itself changes nothing.
// Raises error 14 "Out of string space" when `source` exceeds kMaxTextLength
// (the variable is then unchanged).
void assign_text(base::TextValue& variable, std::string_view source);
// The same for a temporary: `source` is moved into `variable`, not copied.
void assign_text(base::TextValue& variable, base::TextValue&& source);
// The same for a literal (which would otherwise fit both overloads above).
inline void assign_text(base::TextValue& variable, const char* source) {
  assign_text(variable, std::string_view(source));
}

}  // namespace keyboard
