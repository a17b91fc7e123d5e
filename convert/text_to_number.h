// Reading a number from the start of a text, with this program's number
// syntax: blanks inside decimal numbers, D and E exponents, &H/&O/& forms and
// the type suffixes ! # % & @. Never fails on text that holds no number (that
// reads as 0); raises error 6 "Overflow" or 13 "Type mismatch" only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace convert {

// The numeric kinds of item lists, by their item_kind codes.
enum class NumericKind : uint8_t {
  kInteger16 = 2,
  kSingle = 4,
  kDouble = 8,
  kInteger32 = 20,
  kCurrency = 24,
};

// Reported instead of a character when the number runs to the end of the text.
constexpr int kEndOfText = -1;

struct FieldNumber {
  double value;    // the value in the requested kind, widened exactly to double
  int terminator;  // the character after the number and blanks, upper-cased, or kEndOfText
  size_t end;      // index of `terminator` in the text (text.size() at the end)
};

// Field form: reads from `start` (at most 255 characters are examined) into
// `kind`. Raises 6 or 13.
FieldNumber text_to_number(std::string_view text, size_t start, NumericKind kind);

// Value form, for the typed answer: the double read from `text`, after the
// 128-character work-buffer copy. Raises 6 or 13.
double text_to_number(std::string_view text);

// Rounds a double to a single, to nearest with ties to even.
// Raises 6 "Overflow" when the rounded value lies beyond the single range.
float to_single(double value);

}  // namespace convert
