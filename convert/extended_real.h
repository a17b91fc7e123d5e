// Reals with a 64-bit significand, the precision in which a decimal reading
// is scaled by its power of ten before the one rounding to a double.
//
// An ExtendedReal is a non-negative value mant * 2^exp held in plain integers,
// so that every product and every rounding comes out bit for bit the same on
// every processor. A nonzero value is normalized: bit 63 of `mant` is set.
// The exponent range is far wider than any reading needs, so nothing here
// overflows or becomes subnormal.
#pragma once

#include <cstdint>

namespace convert {

struct ExtendedReal {
  uint64_t mant;  // 0 for zero, else bit 63 set
  int exp;        // the value is mant * 2^exp

  friend bool operator==(const ExtendedReal&, const ExtendedReal&) = default;
};

// The exact, normalized value of `n`.
ExtendedReal extended_from(uint64_t n);

// a * b rounded to a 64-bit significand, to nearest with ties to even.
ExtendedReal multiply(ExtendedReal a, ExtendedReal b);

// Entry of the powers-of-ten table for 10^k, correctly rounded to a 64-bit
// significand. REQUIRES: |k| is 1 to 7, a multiple of 8 up to 56, or a
// multiple of 64 up to 320.
ExtendedReal power_of_ten(int k);

// m * 10^n: m is multiplied in turn by the entries for the octal digits of
// |n| (10^d0, 10^(8 d1), 10^(64 d2), or their reciprocals when n < 0),
// skipping zero digits, each product rounded. REQUIRES: -511 <= n <= 511.
ExtendedReal scale_by_power_of_ten(ExtendedReal m, int n);

// Whether x is at least the largest double, 1.7976931348623157e308.
bool at_least_largest_double(ExtendedReal x);

// x rounded to a double, to nearest with ties to even; tiny values become
// subnormal or 0. REQUIRES: !at_least_largest_double(x).
double to_double(ExtendedReal x);

}  // namespace convert
