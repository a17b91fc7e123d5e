#include "convert/record_skip.h"

#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DIALZON_X86 1
#endif

namespace convert {

namespace {

using files::FileChannel;

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

bool is_separator(unsigned char c) { return c == ',' || c == kCr || c == kLf || c == 0; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

void mark_plain(const unsigned char* bytes, size_t blocks, uint64_t* out) {
  for (size_t k = 0; k < blocks; ++k) {
    uint64_t separators = 0;
    for (unsigned i = 0; i < 64; ++i)
      if (is_separator(bytes[64 * k + i])) separators |= uint64_t{1} << i;
    out[k] = separators;
  }
}

#if defined(DIALZON_X86) && defined(__SSE2__)

void mark_sse2(const unsigned char* bytes, size_t blocks, uint64_t* out) {
  const __m128i comma = _mm_set1_epi8(','), cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf), zero = _mm_setzero_si128();
  for (size_t k = 0; k < blocks; ++k) {
    uint64_t separators = 0;
    for (unsigned i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 64 * k + 16 * i));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, cr)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, zero)));
      separators |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hit))} << (16 * i);
    }
    out[k] = separators;
  }
}

// The separators among the 32 bytes at `p`, as the low half of a word.
[[gnu::target("avx2")]] inline uint64_t separators_avx2(const unsigned char* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hit = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(',')),
                      _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(kCr)))),
      _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(kLf))),
                      _mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hit))};
}

[[gnu::target("avx2")]] void mark_avx2(const unsigned char* bytes, size_t blocks, uint64_t* out) {
  for (size_t k = 0; k < blocks; ++k)
    out[k] = separators_avx2(bytes + 64 * k) | separators_avx2(bytes + 64 * k + 32) << 32;
}

#endif

// The first four bytes at `p` as a little-endian word, whatever the machine.
uint32_t word_at(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Three digits and a comma. Less the bytes `000,`, the first three bytes
// must be 9 at most and the fourth 0; adding 76h to each of the three and
// 7Fh to the fourth sets no high bit just then. A byte that has its high bit
// already is refused by the second term, whatever it carries into the next.
bool plain_code_word(uint32_t w) {
  const uint32_t t = w ^ 0x2C303030;
  return (((t + 0x7F767676) | t) & 0x80808080) == 0;
}

// The bytes that may start an unquoted place that the reads take as it is:
// a blank would be passed over by the reads, a double quote would open a
// quoted place.
struct PlaceStarts {
  bool ok[256];
  constexpr PlaceStarts() : ok() {
    for (int c = 0; c < 256; ++c) ok[c] = c != ' ' && c != '\t' && c != '"';
  }
};
constexpr PlaceStarts kPlaceStarts;

// The two bytes at `p` as a little-endian number.
uint16_t pair_at(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

float code_value(const unsigned char* p) {
  return static_cast<float>((p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0'));
}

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

void mark_separators(SkipKernel kernel, const unsigned char* bytes, size_t blocks, uint64_t* out) {
  switch (kernel) {
#if defined(DIALZON_X86) && defined(__SSE2__)
    case SkipKernel::kAvx2:
      return mark_avx2(bytes, blocks, out);
    case SkipKernel::kSse2:
      return mark_sse2(bytes, blocks, out);
#endif
    default:
      return mark_plain(bytes, blocks, out);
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
      kernel_(kernel_supported(kernel) ? kernel : SkipKernel::kPlain) {}

void RecordSkip::mark(const FileChannel& channel) {
  const unsigned char* const origin = channel.area_begin();
  const size_t from = static_cast<size_t>(channel.read_pointer() - origin) / 64;
  if (marked_ && marked_fill_ == channel.fills() && from >= marked_from_) return;
  marked_ = true;
  marked_fill_ = channel.fills();
  marked_from_ = from;
  const size_t limit = static_cast<size_t>(channel.data_end() - origin);
  const size_t to = (limit + 63) / 64;
  separators_[to] = 0;
  if (to <= from) return;
  mark_separators(kernel_, origin + 64 * from, to - from, separators_ + from);
  // The bytes from data_end() on are not data.
  if (limit % 64 != 0) separators_[to - 1] &= (uint64_t{1} << (limit % 64)) - 1;
}

size_t RecordSkip::next_separator(size_t from, size_t limit) const {
  size_t k = from / 64;
  uint64_t m = separators_[k] & (~uint64_t{0} << (from % 64));
  const size_t last = (limit + 63) / 64;  // an empty word, always
  while (m == 0) {
    if (++k >= last) return limit;
    m = separators_[k];
  }
  return 64 * k + static_cast<size_t>(std::countr_zero(m));
}

// A record from `s` is passed over when its first four bytes are three
// digits and a comma other than the wanted code's, its fifth may start an
// unquoted place, and the first separator after the comma is a CR that a
// line feed follows, both in the buffer.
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
    size_t s = static_cast<size_t>(channel.read_pointer() - origin);
    // The shortest plain record, `ddd,` CR LF, has six bytes.
    while (limit - s >= 6) {
      const uint32_t head = word_at(origin + s);
      if (!plain_code_word(head) || head == wanted_ || !kPlaceStarts.ok[origin[s + 4]]) break;
      // The first separator after the comma: the 64 bits from there on are
      // taken from two words without a branch, since whether a place runs
      // into the next word cannot be foretold.
      const size_t from = s + 4;
      const size_t k = from / 64, bit = from % 64;
      const uint64_t ahead =
          separators_[k] >> bit | (separators_[k + 1] << 1) << (63 - bit);
      const size_t cr =
          ahead != 0 ? from + static_cast<size_t>(std::countr_zero(ahead)) : next_separator(from, limit);
      if (cr + 1 >= limit || pair_at(origin + cr) != (kCr | kLf << 8)) break;
      last = origin + s;
      last_cr = origin + cr;
      ++skipped;
      s = cr + 2;
    }
    const unsigned char* const p = origin + s;
    channel.set_read_pointer(p);

    // A record cut by the edge of the buffer, with a plain code and no
    // separator that would end it before the edge, is carried across the
    // refill and judged whole after it (a head that then turns out not to be
    // plain, or the wanted one, is left to the field reads).
    const size_t n = limit - s;
    if (n == 0 || n > FileChannel::kCarrySize || !channel.can_refill()) break;
    bool plain = is_digit(p[0]) && (n < 2 || is_digit(p[1])) && (n < 3 || is_digit(p[2])) &&
                 (n < 4 || p[3] == ',');
    // No separator in its place, but for a CR as the buffer's last byte.
    if (plain && n > 4) {
      const size_t first = next_separator(s + 4, limit);
      plain = first == limit || (first == limit - 1 && end[-1] == kCr);
    }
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
