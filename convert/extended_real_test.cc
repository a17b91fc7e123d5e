// The extended-precision arithmetic of the number conversions, against exact
// integers and the processor's own extended precision: the powers of ten,
// rounding to nearest even, normalising, the conversion to double at every
// boundary, and scaling by an exponent.
#include "convert/extended_real.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "convert/big_integer_testutil.h"

namespace convert {
namespace {

using testutil::BigInteger;

// v * 2^scale (+ a nonzero fraction of the last unit when `inexact`) rounded
// to a 64-bit significand, to nearest with ties to even, by exact arithmetic.
ExtendedReal round_exactly(const BigInteger& v, int scale, bool inexact) {
  const int length = v.bit_length();
  if (length <= 64) {
    EXPECT_FALSE(inexact) << "an inexact value needs more than 64 bits here";
    return {v.bits(0, 64) << (64 - length), scale - (64 - length)};
  }
  const int drop = length - 64;
  uint64_t mant = v.bits(drop, 64);
  const bool half = v.bit(drop - 1);
  const bool rest = inexact || v.any_bit_below(drop - 1);
  int exp = scale + drop;
  if (half && (rest || (mant & 1))) {
    if (++mant == 0) {
      mant = uint64_t{1} << 63;
      ++exp;
    }
  }
  return {mant, exp};
}

std::vector<int> table_exponents() {
  std::vector<int> k;
  for (int i = 1; i <= 7; ++i) k.push_back(i);
  for (int i = 8; i <= 56; i += 8) k.push_back(i);
  for (int i = 64; i <= 320; i += 64) k.push_back(i);
  return k;
}

TEST(ExtendedRealTest, PowersOfTenTableIsCorrectlyRounded) {
  for (int k : table_exponents()) {
    const BigInteger power = BigInteger::power(10, k);
    EXPECT_EQ(power_of_ten(k), round_exactly(power, 0, false)) << "10^" << k;

    // floor(2^n / 10^k) with n large enough for 70 bits of quotient; never
    // exact, since 5^k does not divide a power of two.
    const int n = 72 + 4 * k;
    BigInteger quotient = BigInteger(1).shift_left(n);
    for (int i = 0; i < k; ++i) quotient.divide(10);
    EXPECT_EQ(power_of_ten(-k), round_exactly(quotient, -n, true)) << "10^-" << k;
  }
}

TEST(ExtendedRealTest, PowersUpTo24AreExact) {
  for (int k : table_exponents()) {
    const ExtendedReal p = power_of_ten(k);
    BigInteger back(p.mant);
    BigInteger power = BigInteger::power(10, k);
    // mant * 2^exp == 10^k exactly iff mant == 5^k * 2^(k - exp).
    const bool exact = k - p.exp >= 0 &&
                       compare(back, BigInteger::power(5, k).shift_left(k - p.exp)) == 0;
    EXPECT_EQ(exact, k <= 24) << "10^" << k;
  }
}

TEST(ExtendedRealTest, MultiplyRoundsToNearestEven) {
  std::mt19937_64 random(20240601);
  std::vector<std::pair<uint64_t, uint64_t>> pairs = {
      {0xC000000000000000ULL, 0x8000000000000001ULL},  // exact tie, odd: rounds up
      {0x8000000000000000ULL, 0x8000000000000001ULL},  // exact product
      {0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL},  // top bit of the product set
      {0x8000000000000001ULL, 0x8000000000000001ULL},  // product below 2^127
      {0xFFFFFFFFFFFFFFFFULL, 0x8000000000000001ULL},  // rounds up into 2^64
  };
  for (int i = 0; i < 2000; ++i)
    pairs.emplace_back(random() | (uint64_t{1} << 63), random() | (uint64_t{1} << 63));
  for (const auto& [a, b] : pairs) {
    BigInteger product(a);
    product.multiply(BigInteger(b));
    EXPECT_EQ(multiply({a, -3}, {b, 5}), round_exactly(product, 2, false)) << std::hex << a << " " << b;
  }
  EXPECT_EQ(multiply({0, 0}, {0x8000000000000000ULL, 7}), (ExtendedReal{0, 0}));
}

TEST(ExtendedRealTest, ExtendedFromNormalizes) {
  EXPECT_EQ(extended_from(1), (ExtendedReal{uint64_t{1} << 63, -63}));
  EXPECT_EQ(extended_from(205), (ExtendedReal{205ULL << 56, -56}));
  EXPECT_EQ(extended_from(~uint64_t{0}), (ExtendedReal{~uint64_t{0}, 0}));
  EXPECT_EQ(extended_from(0).mant, 0u);
}

TEST(ExtendedRealTest, ToDoubleRoundsAtEveryBoundary) {
  constexpr uint64_t kTop = uint64_t{1} << 63;
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* name;
    ExtendedReal x;
    double expected;
  };
  const Case cases[] = {
      {"one", {kTop, -63}, 1.0},
      {"tie above one goes to even", {kTop | (1ULL << 10), -63}, 1.0},
      {"over the tie", {kTop | (1ULL << 10) | 1, -63}, 1.0 + DBL_EPSILON},
      {"tie to the odd neighbour goes up", {kTop | (3ULL << 10), -63}, 1.0 + 2 * DBL_EPSILON},
      {"smallest normal", {kTop, -1022 - 63}, DBL_MIN},
      {"half the smallest subnormal is a tie to 0", {kTop, -1075 - 63}, 0.0},
      {"just over half the smallest subnormal", {kTop | 1, -1075 - 63}, tiny},
      {"three quarters of the smallest subnormal", {kTop | (kTop >> 1), -1075 - 63}, tiny},
      {"one and a half subnormal units go to two", {kTop | (kTop >> 1), -1074 - 63}, 2 * tiny},
      {"far below the subnormals", {~uint64_t{0}, -1200}, 0.0},
      {"just below the largest double", {(((1ULL << 53) - 1) << 11) - 1, 960}, DBL_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(at_least_largest_double(c.x)) << c.name;
    EXPECT_EQ(to_double(c.x), c.expected) << c.name;
  }
  EXPECT_TRUE(at_least_largest_double({((1ULL << 53) - 1) << 11, 960}));
  EXPECT_TRUE(at_least_largest_double({kTop, 1024 - 63}));
  EXPECT_FALSE(at_least_largest_double({0, 5000}));
}

TEST(ExtendedRealTest, ToDoubleAgreesWithHardwareExtendedPrecision) {
  if constexpr (std::numeric_limits<long double>::digits != 64) {
    GTEST_SKIP() << "long double has no 64-bit significand here";
  } else {
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; ++i) {
      uint64_t mant = random() | (uint64_t{1} << 63);
      if (i % 4 == 0) mant &= ~uint64_t{0x7FF}, mant |= 0x400;  // exact ties
      const int exp = static_cast<int>(random() % 2100) - 1150;
      const ExtendedReal x{mant, exp};
      if (at_least_largest_double(x)) continue;
      const long double exact = std::ldexp(static_cast<long double>(mant), exp);
      ASSERT_EQ(to_double(x), static_cast<double>(exact)) << std::hex << mant << " " << std::dec << exp;
    }
  }
}

TEST(ExtendedRealTest, ScaleUsesTheOctalDigitsOfTheExponent) {
  // 346 = 0532 octal: 10^2, then 10^24, then 10^320, each product rounded.
  const ExtendedReal m = extended_from(12345678901234567890ULL);
  const ExtendedReal by_hand =
      multiply(multiply(multiply(m, power_of_ten(-2)), power_of_ten(-24)), power_of_ten(-320));
  EXPECT_EQ(scale_by_power_of_ten(m, -346), by_hand);
  EXPECT_EQ(scale_by_power_of_ten(m, 0), m);
  EXPECT_EQ(scale_by_power_of_ten(m, 64), multiply(m, power_of_ten(64)));
}

}  // namespace
}  // namespace convert
