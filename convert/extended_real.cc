#include "convert/extended_real.h"

#include <bit>

namespace convert {

namespace {

using U128 = unsigned __int128;

// Indexed by k for 10^1..10^7, by 7 + k/8 for 10^8..10^56 and by 14 + k/64
// for 10^64..10^320. 10^1 to 10^24 are exact; the others, and every
// reciprocal, are correctly rounded (checked against exact integer arithmetic
// in extended_real_test.cc).
constexpr ExtendedReal kPowersOfTen[] = {
    {0, 0},
    {0xA000000000000000ULL, -60},    // 1e1
    {0xC800000000000000ULL, -57},    // 1e2
    {0xFA00000000000000ULL, -54},    // 1e3
    {0x9C40000000000000ULL, -50},    // 1e4
    {0xC350000000000000ULL, -47},    // 1e5
    {0xF424000000000000ULL, -44},    // 1e6
    {0x9896800000000000ULL, -40},    // 1e7
    {0xBEBC200000000000ULL, -37},    // 1e8
    {0x8E1BC9BF04000000ULL, -10},    // 1e16
    {0xD3C21BCECCEDA100ULL, 16},     // 1e24
    {0x9DC5ADA82B70B59EULL, 43},     // 1e32
    {0xEB194F8E1AE525FDULL, 69},     // 1e40
    {0xAF298D050E4395D7ULL, 96},     // 1e48
    {0x82818F1281ED44A0ULL, 123},    // 1e56
    {0xC2781F49FFCFA6D5ULL, 149},    // 1e64
    {0x93BA47C980E98CE0ULL, 362},    // 1e128
    {0xE070F78D3927556BULL, 574},    // 1e192
    {0xAA7EEBFB9DF9DE8EULL, 787},    // 1e256
    {0x81842F29F2CCE376ULL, 1000},   // 1e320
};

constexpr ExtendedReal kReciprocals[] = {
    {0, 0},
    {0xCCCCCCCCCCCCCCCDULL, -67},    // 1e-1
    {0xA3D70A3D70A3D70AULL, -70},    // 1e-2
    {0x83126E978D4FDF3BULL, -73},    // 1e-3
    {0xD1B71758E219652CULL, -77},    // 1e-4
    {0xA7C5AC471B478423ULL, -80},    // 1e-5
    {0x8637BD05AF6C69B6ULL, -83},    // 1e-6
    {0xD6BF94D5E57A42BCULL, -87},    // 1e-7
    {0xABCC77118461CEFDULL, -90},    // 1e-8
    {0xE69594BEC44DE15BULL, -117},   // 1e-16
    {0x9ABE14CD44753B53ULL, -143},   // 1e-24
    {0xCFB11EAD453994BAULL, -170},   // 1e-32
    {0x8B61313BBABCE2C6ULL, -196},   // 1e-40
    {0xBB127C53B17EC159ULL, -223},   // 1e-48
    {0xFB158592BE068D2FULL, -250},   // 1e-56
    {0xA87FEA27A539E9A5ULL, -276},   // 1e-64
    {0xDDD0467C64BCE4A1ULL, -489},   // 1e-128
    {0x91FF83775423CC06ULL, -701},   // 1e-192
    {0xC0314325637A193AULL, -914},   // 1e-256
    {0xFD00B897478238D1ULL, -1127},  // 1e-320
};

const ExtendedReal& entry(bool reciprocal, int index) {
  return reciprocal ? kReciprocals[index] : kPowersOfTen[index];
}

// The largest double, (2^53 - 1) * 2^971, as an ExtendedReal.
constexpr ExtendedReal kLargestDouble = {((uint64_t{1} << 53) - 1) << 11, 971 - 11};

}  // namespace

ExtendedReal extended_from(uint64_t n) {
  if (n == 0) return {0, 0};
  const int shift = std::countl_zero(n);
  return {n << shift, -shift};
}

ExtendedReal multiply(ExtendedReal a, ExtendedReal b) {
  if (a.mant == 0 || b.mant == 0) return {0, 0};
  U128 product = static_cast<U128>(a.mant) * b.mant;  // in [2^126, 2^128)
  int exp = a.exp + b.exp + 64;
  if (!(product >> 127)) {
    product <<= 1;
    exp -= 1;
  }
  uint64_t mant = static_cast<uint64_t>(product >> 64);
  const uint64_t rest = static_cast<uint64_t>(product);
  constexpr uint64_t kHalf = uint64_t{1} << 63;
  if (rest > kHalf || (rest == kHalf && (mant & 1))) {
    if (++mant == 0) {  // carried out of 64 bits: exactly 2^64
      mant = kHalf;
      exp += 1;
    }
  }
  return {mant, exp};
}

ExtendedReal power_of_ten(int k) {
  const bool reciprocal = k < 0;
  const int m = reciprocal ? -k : k;
  if (m < 8) return entry(reciprocal, m);
  if (m < 64) return entry(reciprocal, 7 + m / 8);
  return entry(reciprocal, 14 + m / 64);
}

ExtendedReal scale_by_power_of_ten(ExtendedReal m, int n) {
  const bool reciprocal = n < 0;
  const int magnitude = reciprocal ? -n : n;
  const int d0 = magnitude & 7, d1 = (magnitude >> 3) & 7, d2 = magnitude >> 6;
  if (d0 != 0) m = multiply(m, entry(reciprocal, d0));
  if (d1 != 0) m = multiply(m, entry(reciprocal, 7 + d1));
  if (d2 != 0) m = multiply(m, entry(reciprocal, 14 + d2));
  return m;
}

bool at_least_largest_double(ExtendedReal x) {
  if (x.mant == 0) return false;
  if (x.exp != kLargestDouble.exp) return x.exp > kLargestDouble.exp;
  return x.mant >= kLargestDouble.mant;
}

double to_double(ExtendedReal x) {
  if (x.mant == 0) return 0.0;
  // Bits to drop: 11 for a normal double; more where the result is
  // subnormal, whose last bit is worth 2^-1074.
  int drop = 11;
  if (x.exp + drop < -1074) drop = -1074 - x.exp;
  if (drop > 64) return 0.0;  // below half the smallest subnormal
  const U128 mant = x.mant;
  const U128 kept = mant >> drop;
  const U128 rest = mant & ((U128{1} << drop) - 1);
  const U128 half = U128{1} << (drop - 1);
  uint64_t q = static_cast<uint64_t>(kept);
  if (rest > half || (rest == half && (q & 1))) ++q;
  // The result is q * 2^(x.exp + drop), q at most 2^53. Adding q to the
  // exponent field lets its bit 52 (and a carry into bit 53) raise the
  // exponent; for a subnormal the field is 0 and q is the fraction itself.
  const uint64_t field = static_cast<uint64_t>(x.exp + drop + 1074) << 52;
  return std::bit_cast<double>(field + q);
}

}  // namespace convert
