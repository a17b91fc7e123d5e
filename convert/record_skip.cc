#include "convert/record_skip.h"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DIALZON_X86 1
#endif

namespace convert {

namespace {

using files::FileChannel;

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The place's first byte: a blank would be passed over by the reads and a
// double quote would open a quoted place. A line feed is a separator and is
// caught as one.
bool place_may_start_with(unsigned char c) { return c != ' ' && c != '\t' && c != '"'; }

// The three digits of a wanted code word; for none, bytes that are no digit,
// so that every plain head is one other than the wanted.
struct WantedDigits {
  unsigned char d[3];
};
WantedDigits wanted_digits(uint32_t wanted) {
  if (wanted == 0) return {{'x', 'x', 'x'}};
  return {{static_cast<unsigned char>(wanted), static_cast<unsigned char>(wanted >> 8),
           static_cast<unsigned char>(wanted >> 16)}};
}

void mark_plain(const unsigned char* bytes, size_t blocks, uint32_t wanted,
                const ByteMasks& masks) {
  const WantedDigits w = wanted_digits(wanted);
  for (size_t k = 0; k < blocks; ++k) {
    uint64_t heads = 0, others = 0, crs = 0, lfs = 0;
    for (unsigned i = 0; i < 64; ++i) {
      const unsigned char* b = bytes + 64 * k + i;
      const uint64_t bit = uint64_t{1} << i;
      const bool head = is_digit(b[0]) && is_digit(b[1]) && is_digit(b[2]) && b[3] == ',' &&
                        place_may_start_with(b[4]) &&
                        !(b[0] == w.d[0] && b[1] == w.d[1] && b[2] == w.d[2]);
      if (head) heads |= bit;
      if (b[0] == ',' || b[0] == 0) others |= bit;
      if (b[0] == kCr) crs |= bit;
      if (b[0] == kLf) lfs |= bit;
    }
    masks.heads[k] = heads;
    masks.commas_and_nuls[k] = others;
    masks.crs[k] = crs;
    masks.lfs[k] = lfs;
  }
}

#if defined(DIALZON_X86) && defined(__SSE2__)

// 16 bytes at a time; Ops holds the operations on them.
template <class Ops>
[[gnu::always_inline]] inline void mark_with(const unsigned char* bytes, size_t blocks,
                                             uint32_t wanted, const ByteMasks& masks) {
  using V = typename Ops::V;
  constexpr unsigned kLanes = Ops::kLanes;
  const WantedDigits w = wanted_digits(wanted);
  const V zero = Ops::splat(0);
  const V comma = Ops::splat(','), cr = Ops::splat(kCr), lf = Ops::splat(kLf);
  const V space = Ops::splat(' '), tab = Ops::splat('\t'), quote = Ops::splat('"');
  const V w0 = Ops::splat(w.d[0]), w1 = Ops::splat(w.d[1]), w2 = Ops::splat(w.d[2]);
  for (size_t k = 0; k < blocks; ++k) {
    uint64_t heads = 0, others = 0, crs = 0, lfs = 0;
    for (unsigned i = 0; i < 64 / kLanes; ++i) {
      const unsigned char* b = bytes + 64 * k + kLanes * i;
      const V v0 = Ops::load(b), v1 = Ops::load(b + 1), v2 = Ops::load(b + 2);
      const V v3 = Ops::load(b + 3), v4 = Ops::load(b + 4);
      const V code = Ops::and_(Ops::and_(Ops::digit(v0), Ops::digit(v1)),
                               Ops::and_(Ops::digit(v2), Ops::eq(v3, comma)));
      const V stop = Ops::or_(Ops::or_(Ops::eq(v4, space), Ops::eq(v4, tab)), Ops::eq(v4, quote));
      const V match = Ops::and_(Ops::and_(Ops::eq(v0, w0), Ops::eq(v1, w1)), Ops::eq(v2, w2));
      const unsigned shift = kLanes * i;
      heads |= Ops::bits(Ops::andnot(Ops::or_(stop, match), code)) << shift;
      others |= Ops::bits(Ops::or_(Ops::eq(v0, comma), Ops::eq(v0, zero))) << shift;
      crs |= Ops::bits(Ops::eq(v0, cr)) << shift;
      lfs |= Ops::bits(Ops::eq(v0, lf)) << shift;
    }
    masks.heads[k] = heads;
    masks.commas_and_nuls[k] = others;
    masks.crs[k] = crs;
    masks.lfs[k] = lfs;
  }
}

struct Sse2 {
  using V = __m128i;
  static constexpr unsigned kLanes = 16;
  static V splat(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
  static V load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static V and_(V a, V b) { return _mm_and_si128(a, b); }
  static V or_(V a, V b) { return _mm_or_si128(a, b); }
  static V andnot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static uint64_t bits(V a) { return static_cast<uint16_t>(_mm_movemask_epi8(a)); }
  // Bytes from '0' to '9': less '0', they are the bytes that 9 bounds.
  static V digit(V a) {
    const V x = _mm_sub_epi8(a, splat('0'));
    return _mm_cmpeq_epi8(_mm_min_epu8(x, splat(9)), x);
  }
};

void mark_sse2(const unsigned char* bytes, size_t blocks, uint32_t wanted,
               const ByteMasks& masks) {
  mark_with<Sse2>(bytes, blocks, wanted, masks);
}

// The same as mark_with<Sse2>(), 32 bytes at a time.
[[gnu::target("avx2")]] void mark_avx2(const unsigned char* bytes, size_t blocks,
                                       uint32_t wanted, const ByteMasks& masks) {
  const WantedDigits w = wanted_digits(wanted);
  const __m256i zero = _mm256_setzero_si256(), nine = _mm256_set1_epi8(9);
  const __m256i digit0 = _mm256_set1_epi8('0'), comma = _mm256_set1_epi8(',');
  const __m256i cr = _mm256_set1_epi8(kCr), lf = _mm256_set1_epi8(kLf);
  const __m256i space = _mm256_set1_epi8(' '), tab = _mm256_set1_epi8('\t');
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i w0 = _mm256_set1_epi8(static_cast<char>(w.d[0]));
  const __m256i w1 = _mm256_set1_epi8(static_cast<char>(w.d[1]));
  const __m256i w2 = _mm256_set1_epi8(static_cast<char>(w.d[2]));
  for (size_t k = 0; k < blocks; ++k) {
    uint64_t heads = 0, others = 0, crs = 0, lfs = 0;
    for (unsigned i = 0; i < 2; ++i) {
      const unsigned char* b = bytes + 64 * k + 32 * i;
      const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
      const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 1));
      const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2));
      const __m256i v3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 3));
      const __m256i v4 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4));
      const __m256i x0 = _mm256_sub_epi8(v0, digit0), x1 = _mm256_sub_epi8(v1, digit0);
      const __m256i x2 = _mm256_sub_epi8(v2, digit0);
      const __m256i digits = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(x0, nine), x0),
                           _mm256_cmpeq_epi8(_mm256_min_epu8(x1, nine), x1)),
          _mm256_cmpeq_epi8(_mm256_min_epu8(x2, nine), x2));
      const __m256i code = _mm256_and_si256(digits, _mm256_cmpeq_epi8(v3, comma));
      const __m256i stop = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(v4, space), _mm256_cmpeq_epi8(v4, tab)),
          _mm256_cmpeq_epi8(v4, quote));
      const __m256i match = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpeq_epi8(v0, w0), _mm256_cmpeq_epi8(v1, w1)),
          _mm256_cmpeq_epi8(v2, w2));
      const __m256i other =
          _mm256_or_si256(_mm256_cmpeq_epi8(v0, comma), _mm256_cmpeq_epi8(v0, zero));
      const unsigned shift = 32 * i;
      const auto bits = [shift](int mask) {
        return uint64_t{static_cast<uint32_t>(mask)} << shift;
      };
      heads |= bits(_mm256_movemask_epi8(_mm256_andnot_si256(_mm256_or_si256(stop, match), code)));
      others |= bits(_mm256_movemask_epi8(other));
      crs |= bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, cr)));
      lfs |= bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, lf)));
    }
    masks.heads[k] = heads;
    masks.commas_and_nuls[k] = others;
    masks.crs[k] = crs;
    masks.lfs[k] = lfs;
  }
}

#endif

// The first four bytes at `p` as a little-endian word, whatever the machine.
uint32_t word_at(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

float code_value(const unsigned char* p) {
  return static_cast<float>((p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0'));
}

// The count of bits set, without a call where the processor has no
// instruction for it.
unsigned bit_count(uint64_t m) {
  m -= m >> 1 & 0x5555555555555555;
  m = (m & 0x3333333333333333) + (m >> 2 & 0x3333333333333333);
  m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<unsigned>((m * 0x0101010101010101) >> 56);
}

// The bits set in `n` words from `words` and in `more`.
size_t count_bits(const uint64_t* words, size_t n, uint64_t more) {
  size_t count = bit_count(more);
  for (size_t j = 0; j < n; ++j) count += bit_count(words[j]);
  return count;
}

#if defined(DIALZON_X86)
[[gnu::target("popcnt")]] size_t count_bits_popcnt(const uint64_t* words, size_t n,
                                                    uint64_t more) {
  size_t count = static_cast<size_t>(__builtin_popcountll(more));
  for (size_t j = 0; j < n; ++j) count += static_cast<size_t>(__builtin_popcountll(words[j]));
  return count;
}

bool has_popcnt() { return __builtin_cpu_supports("popcnt"); }
#else
size_t count_bits_popcnt(const uint64_t* words, size_t n, uint64_t more) {
  return count_bits(words, n, more);
}

bool has_popcnt() { return false; }
#endif

// True when mask words `m` have a bit set from bit `from` up to bit `to`;
// REQUIRES to - from <= 64.
bool any_bit_between(const uint64_t* m, size_t from, size_t to) {
  if (from >= to) return false;
  const size_t a = from / 64, b = (to - 1) / 64;
  const uint64_t low = ~uint64_t{0} << (from % 64), high = ~uint64_t{0} >> (63 - (to - 1) % 64);
  return a == b ? (m[a] & low & high) != 0 : ((m[a] & low) | (m[b] & high)) != 0;
}

// The highest bit set in m; REQUIRES m != 0.
unsigned top_bit(uint64_t m) { return 63 - static_cast<unsigned>(std::countl_zero(m)); }

}  // namespace

bool kernel_supported(SkipKernel kernel) {
  switch (kernel) {
    case SkipKernel::kPlain:
      return true;
#if defined(DIALZON_X86) && defined(__SSE2__)
    case SkipKernel::kSse2:
      return true;
    case SkipKernel::kAvx2:
      return __builtin_cpu_supports("avx2");
#else
    case SkipKernel::kSse2:
    case SkipKernel::kAvx2:
      return false;
#endif
  }
  return false;
}

SkipKernel best_skip_kernel() {
  static const SkipKernel best = kernel_supported(SkipKernel::kAvx2)   ? SkipKernel::kAvx2
                                 : kernel_supported(SkipKernel::kSse2) ? SkipKernel::kSse2
                                                                       : SkipKernel::kPlain;
  return best;
}

void mark_bytes(SkipKernel kernel, const unsigned char* bytes, size_t blocks, uint32_t wanted,
                const ByteMasks& masks) {
  switch (kernel) {
#if defined(DIALZON_X86) && defined(__SSE2__)
    case SkipKernel::kAvx2:
      return mark_avx2(bytes, blocks, wanted, masks);
    case SkipKernel::kSse2:
      return mark_sse2(bytes, blocks, wanted, masks);
#endif
    default:
      return mark_plain(bytes, blocks, wanted, masks);
  }
}

uint32_t wanted_code_word(float area_code) {
  // A plain code reads as a whole number from 0 to 999 (with leading zeros
  // below 100), and compares with the single exactly; -0 equals 0.
  if (!(area_code >= 0 && area_code <= 999) || std::floor(area_code) != area_code) return 0;
  const unsigned n = static_cast<unsigned>(area_code);
  const unsigned char bytes[4] = {static_cast<unsigned char>('0' + n / 100),
                                  static_cast<unsigned char>('0' + n / 10 % 10),
                                  static_cast<unsigned char>('0' + n % 10), ','};
  return word_at(bytes);
}

RecordSkip::RecordSkip(float area_code, SkipKernel kernel)
    : wanted_(wanted_code_word(area_code)),
      kernel_(kernel_supported(kernel) ? kernel : SkipKernel::kPlain),
      popcnt_(has_popcnt()) {}

void RecordSkip::mark(const FileChannel& channel) {
  const unsigned char* const origin = channel.area_begin();
  const size_t from = static_cast<size_t>(channel.read_pointer() - origin) / 64;
  if (marked_ && marked_fill_ == channel.fills() && from >= marked_from_) return;
  marked_ = true;
  marked_fill_ = channel.fills();
  marked_from_ = from;
  const size_t limit = static_cast<size_t>(channel.data_end() - origin);
  const size_t to = (limit + 63) / 64;
  if (to <= from) return;
  mark_bytes(kernel_, origin + 64 * from, to - from, wanted_,
             {heads_ + from, commas_and_nuls_ + from, crs_ + from, lfs_ + from});
  // The bytes from data_end() on are not data.
  if (limit % 64 != 0) {
    const uint64_t data = (uint64_t{1} << (limit % 64)) - 1;
    heads_[to - 1] &= data;
    commas_and_nuls_[to - 1] &= data;
    crs_[to - 1] &= data;
    lfs_[to - 1] &= data;
  }
  lfs_[to] = 0;
  ends_[to] = 0;
  // As skip() judges a run (see there), with no end before the first word:
  // only the words from the second on are the ones skip() would make.
  uint64_t ends_before = 0, starts_before = 0;
  for (size_t k = from; k < to; ++k) {
    const uint64_t ends = crs_[k] & (lfs_[k] >> 1 | lfs_[k + 1] << 63);
    const uint64_t starts = ends << 2 | ends_before >> 62;
    breaks_[k] = (starts & ~heads_[k]) |
                 (commas_and_nuls_[k] & ~(starts << 3 | starts_before >> 61)) |
                 (crs_[k] & ~ends) | (lfs_[k] & ~(ends << 1 | ends_before >> 63));
    ends_[k] = ends;
    starts_[k] = starts;
    ends_before = ends;
    starts_before = starts;
  }
  starts_[to] = ends_before >> 62;
}

// Records are judged a word of 64 bytes at a time. Their starts are the read
// position and the byte after each CR LF; from the first start on, a byte
// breaks the run of plain records when it is
//   - a start without a plain head,
//   - a comma or NUL that is not the comma of a head (3 after a start),
//   - a CR without a line feed after it, or a line feed without a CR before.
// Each such byte lies in the record it breaks, so every record before the
// one holding the first of them is plain and may be passed over.
size_t RecordSkip::skip(FileChannel& channel, float& record_code,
                        base::TextValue& record_place) {
  size_t skipped = 0;
  const unsigned char* last = nullptr;  // the last record passed over
  const unsigned char* last_cr = nullptr;
  // What reading the records passed over would have left in the destinations.
  const auto settle = [&] {
    if (last == nullptr) return;
    record_code = code_value(last);
    const unsigned char* place_end = last_cr;
    while (place_end != last + 4 && place_end[-1] == ' ') --place_end;
    record_place.assign(reinterpret_cast<const char*>(last + 4),
                        static_cast<size_t>(place_end - (last + 4)));
    last = nullptr;
  };

  for (;;) {
    mark(channel);
    const unsigned char* const origin = channel.area_begin();
    const unsigned char* const end = channel.data_end();
    const size_t limit = static_cast<size_t>(end - origin);
    const size_t start = static_cast<size_t>(channel.read_pointer() - origin);
    if (start == limit) break;

    const size_t first = start / 64;
    const size_t last_word = (limit - 1) / 64;
    // The word holding the read position and the next are judged here, as
    // the record at the read position need not follow an end; from the one
    // after, starts_ and breaks_ are what this would make.
    uint64_t ends_before = 0, starts_before = 0;
    size_t broken = limit;
    size_t w = first;
    bool seen = false;
    for (; w <= last_word && w < first + 2; ++w) {
      const uint64_t here = w == first ? ~uint64_t{0} << (start % 64) : ~uint64_t{0};
      const uint64_t ends = ends_[w] & here;
      uint64_t r = (ends << 2 | ends_before >> 62) & here;
      if (w == first) r |= uint64_t{1} << (start % 64);
      starts_[w] = r;
      const uint64_t heads_commas = r << 3 | starts_before >> 61;
      const uint64_t end_lfs = ends << 1 | ends_before >> 63;
      const uint64_t breaks = (r & ~heads_[w]) | (commas_and_nuls_[w] & here & ~heads_commas) |
                              (crs_[w] & here & ~ends) | (lfs_[w] & here & ~end_lfs);
      if (breaks != 0) {
        broken = std::min(limit, 64 * w + static_cast<size_t>(std::countr_zero(breaks)));
        seen = true;
        break;
      }
      ends_before = ends;
      starts_before = r;
    }
    if (!seen) {
      // A start at the very end of the data lies one word on when the data
      // fills its last word.
      if (w == last_word + 1 && w < first + 2) starts_[w] = ends_before >> 62 & 1;
      for (; w <= last_word; ++w) {
        if (breaks_[w] != 0) {
          broken = std::min(limit, 64 * w + static_cast<size_t>(std::countr_zero(breaks_[w])));
          break;
        }
      }
    }

    // The record holding the break starts at the last start up to it.
    size_t k = broken / 64;
    uint64_t m = starts_[k] & (~uint64_t{0} >> (63 - broken % 64));
    while (m == 0) m = starts_[--k];
    const size_t stop = 64 * k + top_bit(m);
    if (stop != start) {
      // The records passed over: the starts before `stop`, the last of them
      // at the highest.
      m &= ~(uint64_t{1} << top_bit(m));
      while (m == 0) m = starts_[--k];
      last = origin + 64 * k + top_bit(m);
      last_cr = origin + stop - 2;
      const uint64_t below_stop =
          stop % 64 != 0 ? starts_[stop / 64] & ((uint64_t{1} << (stop % 64)) - 1) : 0;
      skipped += popcnt_ ? count_bits_popcnt(starts_ + first, stop / 64 - first, below_stop)
                         : count_bits(starts_ + first, stop / 64 - first, below_stop);
    }
    const unsigned char* const p = origin + stop;
    channel.set_read_pointer(p);

    // A record cut by the edge of the buffer, with a plain code and no
    // separator that would end it before the edge, is carried across the
    // refill and judged whole after it (a head that then turns out not to be
    // plain, or the wanted one, is left to the field reads).
    const size_t n = static_cast<size_t>(end - p);
    if (n == 0 || n > FileChannel::kCarrySize || !channel.can_refill()) break;
    bool plain = is_digit(p[0]) && (n < 2 || is_digit(p[1])) && (n < 3 || is_digit(p[2])) &&
                 (n < 4 || p[3] == ',');
    // No separator in its place, but for a CR as the buffer's last byte.
    plain = plain && !any_bit_between(commas_and_nuls_, stop + 4, limit) &&
            !any_bit_between(lfs_, stop + 4, limit) &&
            !any_bit_between(crs_, stop + 4, limit - 1);
    if (!plain) break;
    // Read field by field, the record's code is taken before the refill when
    // its comma is in the buffer, and so is in place should the read fail.
    settle();
    if (n >= 4) record_code = code_value(p);
    channel.refill_keeping_unread();
  }
  settle();
  return skipped;
}

}  // namespace convert
