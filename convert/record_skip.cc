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

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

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
uint64_t prefix_xor_shifts(uint64_t x) {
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

#endif

// The first four bytes at `p` as a little-endian word, whatever the machine.
uint32_t word_at(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

float code_value(const unsigned char* p) {
  return static_cast<float>((p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0'));
}

// The plain records found from a record's start: how many, where the last
// of them starts, the byte after its line feed (the start, when none), and
// whether the bytes from there to the limit may begin a plain record.
struct Run {
  size_t records = 0;
  size_t last = 0;
  size_t end = 0;
  bool cut = false;
};

// What the words judged hand on to the next: the record ends of the last
// (bit 63: the byte before the next word), the heads' digits that spill into
// the next word, whether its last byte is a CR or a quote, and all ones when
// the next word starts inside quotes.
struct WordState {
  uint64_t ends, digits_spill, cr, quote, quoted;
};

// Judges the bytes from `from`, the start of a record, up to `limit`, 64 at
// a time, and gives the run of plain records before the first byte that
// breaks a rule of the plain forms. A record starts at `from` and after
// every line feed; the rules, each a few operations on the bitmaps of one
// block:
//   - every line feed follows a CR, and every CR comes before a line feed;
//   - a record's first three bytes are digits, other than the wanted code's;
//   - the commas outside quotes are exactly the fourth bytes of records;
//   - a quote is either a record's fifth byte (it opens a quoted place) or
//     comes before a CR (it closes one), and no CR lies inside quotes.
// A NUL counts as both a CR and a quote, which breaks one of these rules
// within its record wherever it stands: before a line feed it is a quote
// that opens no place and closes none, or a CR inside the quotes it opens;
// before anything else it is a CR without its line feed.
// Each rule is checked at a byte of the record it concerns (that of a quote
// at the byte after it), so every record that ends before the first byte
// found wrong is of a plain form. When none is found before the limit, the
// bytes after the last line feed may begin a plain record.
//
// With `resume`, the words before the buffer's first were judged already, up
// to `from` and beyond, and `state` is what they handed on: the judging goes
// on from the buffer's first byte. `state` is left as what the last word
// judged hands on.
template <class Kernel>
[[gnu::always_inline]] inline Run find_run(const unsigned char* origin, size_t from, size_t limit,
                                           WantedDigits wanted, WordState& state, bool resume) {
  const size_t words = (limit + 63) / 64;
  const uint64_t all = ~uint64_t{0};
  const uint64_t in_last = limit % 64 != 0 ? (uint64_t{1} << (limit % 64)) - 1 : all;
  // What the word before hands on (see WordState).
  uint64_t ends_before = 0, digits_spill = 0, cr_before = 0, quote_before = 0, quoted_before = 0;
  size_t records = 0;
  // The line feeds and record ends of the word judged last, and what it
  // hands on should the next be judged.
  uint64_t lf = 0, ends = 0, spill = 0, cr = 0, quote = 0, inside = 0;
  // The faults of word `k`, of which only the bytes in `valid` are judged
  // (those from the start on) and only those in `in_data` are data; `start`
  // marks the byte before the pass's start when it lies in this word.
  const auto judge = [&](const unsigned char* p, uint64_t valid, uint64_t start,
                         uint64_t in_data) {
    const ByteClasses c = Kernel::classify(p, wanted);
    lf = c.line_feed & valid & in_data;
    cr = c.cr_or_nul & valid;
    quote = c.quote_or_nul & valid;
    ends = lf | start;
    // The first three bytes of every record that starts in this word, as
    // one product: the sum is their union until two records start less than
    // three bytes apart, and there the first fault lies already. Those of
    // records that start in the last three bytes spill into the next word.
    const uint64_t digits_at = ends * 0b1110 | digits_spill;
    spill = (ends >> 61) * 0b1110 >> 3;
    const uint64_t comma_at = ends << 4 | ends_before >> 60;
    const uint64_t sixth = ends << 6 | ends_before >> 58;
    inside = Kernel::prefix_xor(quote) ^ quoted_before;
    // A quote is judged at the byte after it: the sixth of its record when
    // it opens the place, a CR when it closes it.
    const uint64_t after_quote = quote << 1 | quote_before >> 63;
    return valid & ((lf ^ (cr << 1 | cr_before >> 63)) | (digits_at & ~c.head_digit) |
                    ((c.comma & ~inside) ^ comma_at) | (after_quote & ~(sixth | cr)) |
                    (cr & inside));
  };
  // A word without faults: its records count, and the next word follows it.
  const auto advance = [&] {
    records += static_cast<size_t>(std::popcount(lf));
    ends_before = ends;
    digits_spill = spill;
    cr_before = cr;
    quote_before = quote;
    quoted_before = static_cast<uint64_t>(static_cast<int64_t>(inside) >> 63);
  };
  size_t k = from / 64;
  uint64_t faults = 0;
  unsigned first_bit = from % 64;
  if (resume) {
    k = FileChannel::kCarrySize / 64;
    first_bit = 0;
    ends_before = state.ends;
    digits_spill = state.digits_spill;
    cr_before = state.cr;
    quote_before = state.quote;
    quoted_before = state.quoted;
  } else if (first_bit == 0) {
    // The start counts as a record end just before it, in its word or at
    // the end of the one before.
    ends_before = uint64_t{1} << 63;
    digits_spill = 0b111;
  }
  if (k < words) {
    const size_t last = words - 1;
    faults = judge(origin + 64 * k, all << first_bit,
                   first_bit == 0 ? 0 : uint64_t{1} << (first_bit - 1), k == last ? in_last : all);
    if (faults == 0 && k < last) {
      advance();
      const unsigned char* p = origin + 64 * k;
      const unsigned char* const last_word = origin + 64 * last;
      while ((p += 64) != last_word && (faults = judge(p, all, 0, all)) == 0) advance();
      if (faults == 0) faults = judge(p, all, 0, in_last);
      k = static_cast<size_t>(p - origin) / 64;
    }
  }
  state = {ends, spill, cr, quote, static_cast<uint64_t>(static_cast<int64_t>(inside) >> 63)};
  Run run;
  run.end = from;
  size_t stop = limit;
  // The record ends before the stop in the last word judged (the start's
  // included, as the end before it), and in the word before it.
  uint64_t ends_last = ends, ends_prior = ends_before;
  records += static_cast<size_t>(std::popcount(lf));
  if (faults != 0) {
    const unsigned bit = static_cast<unsigned>(std::countr_zero(faults));
    records -= static_cast<size_t>(std::popcount(lf >> bit));
    ends_last &= (uint64_t{1} << bit) - 1;
    stop = 64 * k + bit;
  }
  run.cut = stop >= limit;
  if (records == 0) return run;
  run.records = records;
  // The last two record ends lie in the last two words judged but for
  // records longer than a word.
  const auto after_top = [&]() -> size_t {
    if (ends_last != 0) {
      const size_t at = 64 * k + 64 - static_cast<size_t>(std::countl_zero(ends_last));
      ends_last &= ~(uint64_t{1} << (at - 1 - 64 * k));
      return at;
    }
    if (ends_prior != 0) {
      const size_t at = 64 * k - static_cast<size_t>(std::countl_zero(ends_prior));
      ends_prior &= ~(uint64_t{1} << (at + 63 - 64 * k));
      return at;
    }
    return 0;
  };
  const auto line_end_before = [&](size_t to) {
    const void* lf_at = memrchr(origin + from, kLf, to - from);
    return lf_at ? static_cast<size_t>(static_cast<const unsigned char*>(lf_at) - origin) + 1
                 : from;
  };
  run.end = after_top();
  if (run.end == 0) run.end = line_end_before(std::min(stop, limit));
  run.last = after_top();
  if (run.last == 0) run.last = line_end_before(run.end - 1);
  return run;
}

[[gnu::noinline]] Run find_run_plain(const unsigned char* origin, size_t from, size_t limit,
                                     WantedDigits wanted, WordState& state, bool resume) {
  return find_run<PlainKernel>(origin, from, limit, wanted, state, resume);
}

#if defined(DIALZON_X86) && defined(__SSE2__)
[[gnu::noinline]] Run find_run_sse2(const unsigned char* origin, size_t from, size_t limit,
                                    WantedDigits wanted, WordState& state, bool resume) {
  return find_run<Sse2Kernel>(origin, from, limit, wanted, state, resume);
}

// Flattened, so that the kernel's code is made one with the loop's.
[[gnu::target("avx2,bmi,bmi2,pclmul,popcnt"), gnu::flatten]] Run find_run_avx2(
    const unsigned char* origin, size_t from, size_t limit, WantedDigits wanted,
    WordState& state, bool resume) {
  return find_run<Avx2Kernel>(origin, from, limit, wanted, state, resume);
}
#endif

}  // namespace

bool kernel_supported(SkipKernel kernel) {
  switch (kernel) {
    case SkipKernel::kPlain:
      return true;
#if defined(DIALZON_X86) && defined(__SSE2__)
    case SkipKernel::kSse2:
      return true;
    case SkipKernel::kAvx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2") &&
             __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("popcnt");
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

ByteClasses classify_block(SkipKernel kernel, const unsigned char* bytes, uint32_t wanted) {
  const WantedDigits digits(wanted);
  switch (kernel) {
#if defined(DIALZON_X86) && defined(__SSE2__)
    case SkipKernel::kAvx2:
      return Avx2Kernel::classify(bytes, digits);
    case SkipKernel::kSse2:
      return Sse2Kernel::classify(bytes, digits);
#endif
    default:
      return PlainKernel::classify(bytes, digits);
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

size_t RecordSkip::skip(FileChannel& channel, float& record_code,
                        base::TextValue& record_place) {
  size_t skipped = 0;
  const unsigned char* origin = channel.area_begin();
  // The last record passed over: where it starts and the byte that ended its
  // place, in the channel's area while `in_area`; its place kept aside in
  // kept_place_ once `kept`; and whether its code is still to be stored.
  size_t last = 0, last_end = 0, kept_length = 0;
  bool in_area = false, kept = false, code_due = false;
  // The last record's place: as it stands when quoted, less leading blanks
  // and trailing spaces when not.
  const auto place_of = [&](const unsigned char*& place, size_t& length) {
    const bool quoted = origin[last + 4] == '"';
    place = origin + last + 4 + quoted;
    const unsigned char* place_end = origin + last_end;
    if (!quoted) {
      while (place != place_end && (*place == ' ' || *place == '\t')) ++place;
      while (place_end != place && place_end[-1] == ' ') --place_end;
    }
    length = static_cast<size_t>(place_end - place);
  };
  // Before a refill: the code is stored, and the place goes with the bytes
  // the refill moves in front of the buffer (the last kCarrySize of the
  // data), or else is kept aside.
  const auto keep = [&](size_t limit) {
    if (code_due) record_code = code_value(origin + last);
    code_due = false;
    if (!in_area) return;
    const size_t moved = limit - FileChannel::kCarrySize;
    if (last >= moved) {
      last -= moved;
      last_end -= moved;
      return;
    }
    const unsigned char* place;
    place_of(place, kept_length);
    std::memcpy(kept_place_, place, kept_length);
    kept = true;
    in_area = false;
  };
  // What reading the records passed over would have left in the destinations.
  const auto settle = [&] {
    if (code_due) record_code = code_value(origin + last);
    code_due = false;
    if (in_area) {
      const unsigned char* place;
      size_t length;
      place_of(place, length);
      record_place.assign(reinterpret_cast<const char*>(place), length);
    } else if (kept) {
      record_place.assign(reinterpret_cast<const char*>(kept_place_), kept_length);
    }
    in_area = kept = false;
  };

  const WantedDigits wanted(wanted_);
  // After a carry, the last fill's words were judged up to its end. When
  // that fill ended with a whole block, the carried bytes keep their places
  // in the block in front of the buffer, so once at least the code's three
  // digits are among them, the judging goes on from the buffer's first byte
  // with what the last word handed on.
  WordState state{};
  bool resume = false;
  for (;;) {
    origin = channel.area_begin();
    const size_t limit = static_cast<size_t>(channel.data_end() - origin);
    const size_t from = static_cast<size_t>(channel.read_pointer() - origin);
    Run run;
    switch (kernel_) {
#if defined(DIALZON_X86) && defined(__SSE2__)
      case SkipKernel::kAvx2:
        run = find_run_avx2(origin, from, limit, wanted, state, resume);
        break;
      case SkipKernel::kSse2:
        run = find_run_sse2(origin, from, limit, wanted, state, resume);
        break;
#endif
      default:
        run = find_run_plain(origin, from, limit, wanted, state, resume);
        break;
    }
    if (run.records != 0) {
      skipped += run.records;
      last = run.last;
      last_end = run.end - 2 - (origin[last + 4] == '"');
      in_area = code_due = true;
      kept = false;
    }
    const unsigned char* const p = origin + run.end;
    channel.set_read_pointer(p);

    // A record cut by the edge of the buffer whose bytes so far break no
    // rule is carried across the refill and judged whole after it.
    const size_t n = limit - run.end;
    if (!run.cut || n == 0 || n > FileChannel::kCarrySize || !channel.can_refill()) break;
    resume = limit % 64 == 0 && n >= 3;
    // Read field by field, the record's code is taken before the refill when
    // its comma is in the buffer, and so is in place should the read fail.
    keep(limit);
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
