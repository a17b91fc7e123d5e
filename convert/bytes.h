// The byte values the field reads and the bulk pass test for, and the test
// for a decimal digit.
#pragma once

namespace convert {

inline constexpr unsigned char kCr = 0x0D;
inline constexpr unsigned char kLf = 0x0A;
inline constexpr unsigned char kQuote = '"';

// '0' to '9'; false for anything else, the end of the data (-1) included.
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace convert
