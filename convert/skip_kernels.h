// The kernels of the bulk pass: the ways of classifying the 64 bytes of a
// block into the bitmaps of ByteClasses (byte_classes.h), and of turning the
// quotes of a block into the bytes that lie inside them. All give the same
// bits; the plain one, byte by byte, is the reference.
//
// What is declared here is internal to the bulk pass and its tests: it is
// included by byte_classes.cc and record_skip.cc only, where the run logic
// is made one with each kernel.
#pragma once

#include <cstdint>

#include "convert/byte_classes.h"
#include "convert/bytes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DIALZON_X86 1
#endif

namespace convert::skip_kernels {

// The three digits of a wanted `ddd,` word (NULs for none, which no head
// digit is).
struct WantedDigits {
  explicit WantedDigits(uint32_t wanted)
      : first(static_cast<unsigned char>(wanted)),
        second(static_cast<unsigned char>(wanted >> 8)),
        third(static_cast<unsigned char>(wanted >> 16)) {}
  unsigned char first, second, third;
};

// Each bit set from the lowest one up to the bit before the next set one,
// and so on: the bytes from an opening quote up to its closing one.
inline uint64_t prefix_xor_shifts(uint64_t x) {
  for (unsigned shift = 1; shift < 64; shift *= 2) x ^= x << shift;
  return x;
}

struct PlainKernel {
  static ByteClasses classify(const unsigned char* p, WantedDigits w) {
    ByteClasses c{};
    for (unsigned i = 0; i < 64; ++i) {
      const unsigned char b = p[i];
      const uint64_t bit = uint64_t{1} << i;
      if (b == kLf) c.line_feed |= bit;
      if (b == kCr || b == 0) c.cr_or_nul |= bit;
      if (b == '"' || b == 0) c.quote_or_nul |= bit;
      if (b == ',') c.comma |= bit;
      const bool wanted = b == w.first && p[i + 1] == w.second && p[i + 2] == w.third;
      if (is_digit(b) && !wanted) c.head_digit |= bit;
    }
    return c;
  }
  static uint64_t prefix_xor(uint64_t x) { return prefix_xor_shifts(x); }
};

#if defined(DIALZON_X86) && defined(__SSE2__)

struct Sse2Kernel {
  static ByteClasses classify(const unsigned char* p, WantedDigits w) {
    const __m128i d0 = _mm_set1_epi8(static_cast<char>(w.first));
    const __m128i d1 = _mm_set1_epi8(static_cast<char>(w.second));
    const __m128i d2 = _mm_set1_epi8(static_cast<char>(w.third));
    ByteClasses c{};
    for (unsigned i = 0; i < 4; ++i) {
      const unsigned char* const q = p + 16 * i;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
      const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 2));
      const auto bits = [&](__m128i m) {
        return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(m))} << (16 * i);
      };
      c.line_feed |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(kLf)));
      const __m128i nul = _mm_cmpeq_epi8(v, _mm_setzero_si128());
      c.cr_or_nul |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCr)), nul));
      c.quote_or_nul |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), nul));
      c.comma |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
      // '0' to '9' become -128 to -119.
      const __m128i digit =
          _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                         _mm_set1_epi8(-118));
      const __m128i wanted = _mm_and_si128(
          _mm_and_si128(_mm_cmpeq_epi8(v, d0), _mm_cmpeq_epi8(v1, d1)), _mm_cmpeq_epi8(v2, d2));
      c.head_digit |= bits(_mm_andnot_si128(wanted, digit));
    }
    return c;
  }
  static uint64_t prefix_xor(uint64_t x) { return prefix_xor_shifts(x); }
};

// The bits of the 64 bytes of the two halves, from a test of each.
template <class Test>
[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t bits(__m256i low, __m256i high,
                                                                 Test test) {
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(test(low)))} |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(test(high)))} << 32;
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

struct Avx2Kernel {
  [[gnu::target("avx2")]] static ByteClasses classify(const unsigned char* p, WantedDigits w) {
    const __m256i low = load(p), high = load(p + 32);
    const auto is = [](char c) {
      return [c](__m256i v) __attribute__((target("avx2"), always_inline)) {
        return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
      };
    };
    ByteClasses c;
    c.line_feed = bits(low, high, is(kLf));
    // One table look-up by the low four bits finds NUL and one other byte
    // whose low bits differ from 0: the table gives back the byte itself only
    // for those two (X, with its high bit set, for the others), and nothing
    // for a byte with its high bit set.
    constexpr char X = -128;
    const __m256i cr_or_nul = _mm256_setr_epi8(0, X, X, X, X, X, X, X, X, X, X, X, X, kCr, X, X,
                                               0, X, X, X, X, X, X, X, X, X, X, X, X, kCr, X, X);
    const __m256i quote_or_nul = _mm256_setr_epi8(0, X, '"', X, X, X, X, X, X, X, X, X, X, X, X, X,
                                                  0, X, '"', X, X, X, X, X, X, X, X, X, X, X, X, X);
    c.cr_or_nul = bits(low, high, [&](__m256i v) __attribute__((target("avx2"), always_inline)) {
      return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(cr_or_nul, v), v);
    });
    c.quote_or_nul = bits(low, high, [&](__m256i v) __attribute__((target("avx2"), always_inline)) {
      return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(quote_or_nul, v), v);
    });
    c.comma = bits(low, high, is(','));
    // '0' to '9' become -128 to -119; the wanted code's first digit, at a
    // byte followed by its second and third, is none.
    const auto head_digit = [&](const unsigned char* q) __attribute__((target("avx2"), always_inline)) {
      const __m256i v = load(q);
      const __m256i digit = _mm256_cmpgt_epi8(
          _mm256_set1_epi8(-118), _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80 - '0'))));
      const __m256i wanted = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(w.first))),
                           _mm256_cmpeq_epi8(load(q + 1), _mm256_set1_epi8(static_cast<char>(w.second)))),
          _mm256_cmpeq_epi8(load(q + 2), _mm256_set1_epi8(static_cast<char>(w.third))));
      return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(wanted, digit)))};
    };
    c.head_digit = head_digit(p) | head_digit(p + 32) << 32;
    return c;
  }
  [[gnu::target("pclmul")]] static uint64_t prefix_xor(uint64_t x) {
    const __m128i product = _mm_clmulepi64_si128(_mm_set1_epi64x(static_cast<long long>(x)),
                                                 _mm_set1_epi8(-1), 0);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
  }
};

#endif  // DIALZON_X86 && __SSE2__

}  // namespace convert::skip_kernels
