// Reading a number from the start of a text, with this program's number
// syntax: blanks inside decimal numbers, D and E exponents, &H/&O/& forms and
// the type suffixes ! # % & @. Never fails on text that holds no number (that
// reads as 0); raises error 6 "Overflow" or 13 "Type mismatch" only.
//
// A decimal number keeps its first 19 significant digits exactly and is
// scaled by its power of ten in 64-bit-significand arithmetic (extended_real.h)
// with one rounding to a double at the end, so the result is the same on every
// processor; it is not always the correctly rounded double (digits past the
// 19th are dropped, and the scaling rounds more than once).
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
  size_t end;      // index of `terminator` in the text (text.size() at the end;
                   // start + 255 when the number runs to the examined limit)
};

// Field form: reads from `start` (at most 255 characters are examined) into
// `kind`. A single is rounded as to_single() does; the integer kinds are
// rounded to nearest with ties to even and raise 6 outside -32768..32767 or
// the signed 32-bit range; the currency kind keeps the value times 10^4
// rounded the same way within the signed 64-bit range (given back divided by
// 10^4). Raises 6 or 13. REQUIRES: start <= text.size().
FieldNumber text_to_number(std::string_view text, size_t start, NumericKind kind);

// Value form, for the typed answer: the double read from `text`, after the
// 128-character work-buffer copy. Raises 6 or 13.
double text_to_number(std::string_view text);

// Rounds a double to a single, to nearest with ties to even; a value below
// the smallest single becomes subnormal or 0, a not-a-number stays one.
// Raises 6 "Overflow" when the rounded value lies beyond the single range
// (an infinity included).
float to_single(double value);

}  // namespace convert
