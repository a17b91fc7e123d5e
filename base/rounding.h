// Rounding a double to a whole number, as the C library's nearbyint() and
// llround() do, written out so that the program needs no mathematics
// library: loading one more shared library is a fair part of the time a
// one-code lookup takes from start to end.
#pragma once

#include <cstdint>

namespace base {

// The whole number nearest `value`, ties to even: nearbyint() in the default
// rounding mode (the only one the program uses). Whole numbers, infinities
// and NaN come back as they are; the sign of a zero result is `value`'s.
inline double round_to_even(double value) {
  constexpr double kTwo52 = 4503599627370496.0;  // from here on every double is whole
  const double magnitude = __builtin_fabs(value);
  if (!(magnitude < kTwo52)) return value;
  // Adding 2^52 leaves no bits below the point: the addition rounds.
  const double rounded = (magnitude + kTwo52) - kTwo52;
  return __builtin_copysign(rounded, value);
}

// The whole number nearest `value`, ties away from zero: llround().
// REQUIRES: the result fits in an int64_t.
inline int64_t round_half_away(double value) {
  constexpr double kTwo52 = 4503599627370496.0;
  const double magnitude = __builtin_fabs(value);
  if (!(magnitude < kTwo52)) return static_cast<int64_t>(value);
  int64_t whole = static_cast<int64_t>(magnitude);
  // Exact: `whole` is within one of `magnitude`.
  if (magnitude - static_cast<double>(whole) >= 0.5) ++whole;
  return value < 0 ? -whole : whole;
}

}  // namespace base
