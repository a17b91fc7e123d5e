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

bool ends_either(unsigned char c) { return c == kCr || c == kLf || c == 0; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

void mark_plain(const unsigned char* bytes, size_t blocks, uint64_t* const out[2]) {
  for (size_t k = 0; k < blocks; ++k) {
    uint64_t unquoted = 0, quoted = 0;
    for (unsigned i = 0; i < 64; ++i) {
      const unsigned char c = bytes[64 * k + i];
      const uint64_t bit = uint64_t{1} << i;
      if (ends_either(c) || c == ',') unquoted |= bit;
      if (ends_either(c) || c == '"') quoted |= bit;
    }
    out[kUnquoted][k] = unquoted;
    out[kQuoted][k] = quoted;
  }
}

#if defined(DIALZON_X86) && defined(__SSE2__)

void mark_sse2(const unsigned char* bytes, size_t blocks, uint64_t* const out[2]) {
  const __m128i comma = _mm_set1_epi8(','), quote = _mm_set1_epi8('"');
  const __m128i cr = _mm_set1_epi8(kCr), lf = _mm_set1_epi8(kLf), zero = _mm_setzero_si128();
  for (size_t k = 0; k < blocks; ++k) {
    uint64_t unquoted = 0, quoted = 0;
    for (unsigned i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 64 * k + 16 * i));
      const __m128i either = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, zero));
      unquoted |= uint64_t{static_cast<uint16_t>(
                      _mm_movemask_epi8(_mm_or_si128(either, _mm_cmpeq_epi8(v, comma))))}
                  << (16 * i);
      quoted |= uint64_t{static_cast<uint16_t>(
                    _mm_movemask_epi8(_mm_or_si128(either, _mm_cmpeq_epi8(v, quote))))}
                << (16 * i);
    }
    out[kUnquoted][k] = unquoted;
    out[kQuoted][k] = quoted;
  }
}

// The separators of each form among the 32 bytes at `p`, in the low halves
// of two words. One table look-up by the low four bits finds every byte of
// the five (NUL, '"', LF, ',', CR have the low bits 0, 2, A, C, D): the
// table gives back the byte itself only for those five, and nothing for a
// byte with its high bit set.
[[gnu::target("avx2")]] inline void separators_avx2(const unsigned char* p, uint64_t& unquoted,
                                                     uint64_t& quoted) {
  const __m256i table = _mm256_setr_epi8(
      0x00, -1, '"', -1, -1, -1, -1, -1, -1, -1, kLf, -1, ',', kCr, -1, -1,
      0x00, -1, '"', -1, -1, -1, -1, -1, -1, -1, kLf, -1, ',', kCr, -1, -1);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i any = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v);
  const __m256i comma = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(','));
  const __m256i quote = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'));
  unquoted = uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(quote, any)))};
  quoted = uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(comma, any)))};
}

[[gnu::target("avx2")]] void mark_avx2(const unsigned char* bytes, size_t blocks,
                                       uint64_t* const out[2]) {
  for (size_t k = 0; k < blocks; ++k) {
    uint64_t u0, q0, u1, q1;
    separators_avx2(bytes + 64 * k, u0, q0);
    separators_avx2(bytes + 64 * k + 32, u1, q1);
    out[kUnquoted][k] = u0 | u1 << 32;
    out[kQuoted][k] = q0 | q1 << 32;
  }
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

// True when `c`, the byte after a plain code's comma, may open a place that
// the bulk pass judges: a blank would be passed over by the reads, and is
// left to them. A double quote opens a quoted place, any other byte an
// unquoted one.
bool opens_plain_place(unsigned char c) { return c != ' ' && c != '\t'; }

// What ends a plain record after its place, by form: CR LF, or the closing
// quote and CR LF; as a little-endian word, with the mask of its bytes.
constexpr uint32_t kRecordEnd[2] = {kCr | kLf << 8, '"' | kCr << 8 | kLf << 16};
constexpr uint32_t kRecordEndMask[2] = {0xFFFF, 0xFFFFFF};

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

void mark_separators(SkipKernel kernel, const unsigned char* bytes, size_t blocks,
                     uint64_t* const out[2]) {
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
  for (uint64_t* map : separators_) map[to] = 0;
  if (to <= from) return;
  uint64_t* const out[2] = {separators_[kUnquoted] + from, separators_[kQuoted] + from};
  mark_separators(kernel_, origin + 64 * from, to - from, out);
  // The bytes from data_end() on are not data.
  if (limit % 64 != 0)
    for (uint64_t* map : separators_) map[to - 1] &= (uint64_t{1} << (limit % 64)) - 1;
}

size_t RecordSkip::next_separator(PlaceForm form, size_t from, size_t limit) const {
  const uint64_t* const map = separators_[form];
  size_t k = from / 64;
  uint64_t m = map[k] & (~uint64_t{0} << (from % 64));
  const size_t last = (limit + 63) / 64;  // an empty word, always
  while (m == 0) {
    if (++k >= last) return limit;
    m = map[k];
  }
  return 64 * k + static_cast<size_t>(std::countr_zero(m));
}

RecordSkip::Windows RecordSkip::windows(size_t from) const {
  Windows w;
  if constexpr (std::endian::native == std::endian::little) {
    // One load of eight bytes of each bitmap: its words being little-endian,
    // byte i of a bitmap stands for bytes 8i to 8i + 7 of the data.
    const size_t byte = from / 8;
    std::memcpy(&w.unquoted, reinterpret_cast<const unsigned char*>(separators_[kUnquoted]) + byte,
                sizeof w.unquoted);
    std::memcpy(&w.quoted, reinterpret_cast<const unsigned char*>(separators_[kQuoted]) + byte,
                sizeof w.quoted);
    w.unquoted >>= from % 8;
    w.quoted >>= from % 8;
  } else {
    const size_t k = from / 64, bit = from % 64;
    const auto join = [&](const uint64_t* map) {
      return map[k] >> bit | (map[k + 1] << 1) << (63 - bit);
    };
    w.unquoted = join(separators_[kUnquoted]);
    w.quoted = join(separators_[kQuoted]);
  }
  return w;
}

// A record from `s` is passed over when its first four bytes are three
// digits and a comma other than the wanted code's, its fifth is not a blank,
// and the first separator of its form after that is the CR of a CR LF
// (unquoted) or a closing quote that CR LF follows, all before the limit.
size_t RecordSkip::skip(FileChannel& channel, float& record_code,
                        base::TextValue& record_place) {
  size_t skipped = 0;
  // The last record passed over in this fill: where it starts, and the byte
  // that ended its place (none when `last_end` is 0).
  size_t last = 0, last_end = 0;
  const unsigned char* origin = channel.area_begin();
  // The last record's place, less trailing spaces when unquoted.
  const auto place_of = [&](const unsigned char*& place, size_t& length) {
    const bool quoted = origin[last + 4] == '"';
    place = origin + last + 4 + quoted;
    const unsigned char* place_end = origin + last_end;
    if (!quoted)
      while (place_end != place && place_end[-1] == ' ') --place_end;
    length = static_cast<size_t>(place_end - place);
  };
  // Before a refill overwrites it, the last record's place is kept aside;
  // the text value is made from it once, when the pass ends.
  bool kept = false;
  size_t kept_length = 0;
  const auto keep = [&] {
    if (last_end == 0) return;
    record_code = code_value(origin + last);
    const unsigned char* place;
    place_of(place, kept_length);
    std::memcpy(kept_place_, place, kept_length);
    kept = true;
    last_end = 0;
  };
  // What reading the records passed over would have left in the destinations.
  const auto settle = [&] {
    keep();
    if (kept) record_place.assign(reinterpret_cast<const char*>(kept_place_), kept_length);
    kept = false;
  };

  for (;;) {
    mark(channel);
    origin = channel.area_begin();
    const unsigned char* const end = channel.data_end();
    const size_t limit = static_cast<size_t>(end - origin);
    size_t s = static_cast<size_t>(channel.read_pointer() - origin);
    // No test of the room left is needed: the loads below stay in the
    // channel's slack and the bitmaps' last words, and a record is passed
    // over only when its end lies before the limit.
    for (;;) {
      const uint32_t head = word_at(origin + s);
      if (!plain_code_word(head) || head == wanted_) break;
      if (!opens_plain_place(origin[s + 4])) break;
      // Both bitmaps from the place's first byte on, and the form from
      // them: a double quote is a separator of the quoted form only. The
      // next record's start thus waits neither for the load of this one's
      // fifth byte nor for a branch on it, which a file mixing the forms
      // would not foretell.
      const Windows w = windows(s + 4);
      const size_t form = (w.quoted & ~w.unquoted) & 1;
      const uint64_t quoted = w.quoted & ~uint64_t{1};  // past the opening quote
      const size_t unquoted_stop = w.unquoted != 0
                                       ? s + 4 + static_cast<size_t>(std::countr_zero(w.unquoted))
                                       : next_separator(kUnquoted, s + 4, limit);
      const size_t quoted_stop = quoted != 0 ? s + 4 + static_cast<size_t>(std::countr_zero(quoted))
                                             : next_separator(kQuoted, s + 5, limit);
      const size_t stop = form == kQuoted ? quoted_stop : unquoted_stop;
      if (stop + 2 + form > limit ||
          (word_at(origin + stop) & kRecordEndMask[form]) != kRecordEnd[form])
        break;
      last = s;
      last_end = stop;
      ++skipped;
      s = stop + 2 + form;
    }
    const unsigned char* const p = origin + s;
    channel.set_read_pointer(p);

    // A record cut by the edge of the buffer, with a plain code, a place of
    // a plain form and nothing before the edge that would end it otherwise
    // than a plain record ends, is carried across the refill and judged
    // whole after it (a head that then turns out not to be plain, or the
    // wanted one, is left to the field reads).
    const size_t n = limit - s;
    if (n == 0 || n > FileChannel::kCarrySize || !channel.can_refill()) break;
    bool plain = is_digit(p[0]) && (n < 2 || is_digit(p[1])) && (n < 3 || is_digit(p[2])) &&
                 (n < 4 || p[3] == ',');
    if (plain && n > 4) {
      const PlaceForm form = p[4] == '"' ? kQuoted : kUnquoted;
      plain = opens_plain_place(p[4]);
      if (plain) {
        // The bytes from the first separator to the edge must begin the
        // record's end.
        const size_t stop = next_separator(form, s + 4 + form, limit);
        const size_t cut = limit - stop;
        if (cut != 0) {
          // At most two bytes of the end, the closing quote and the CR.
          const uint32_t mask = cut < 2u + form ? (uint32_t{1} << (8 * cut)) - 1 : 0;
          plain = mask != 0 && (word_at(origin + stop) & mask) == (kRecordEnd[form] & mask);
        }
      }
    }
    if (!plain) break;
    // Read field by field, the record's code is taken before the refill when
    // its comma is in the buffer, and so is in place should the read fail.
    keep();
    if (n >= 4) record_code = code_value(p);
    try {
      channel.refill_keeping_unread();
    } catch (...) {
      settle();
      throw;
    }
  }
  settle();
  return skipped;
}

}  // namespace convert
