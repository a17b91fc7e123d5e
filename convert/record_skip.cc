#include "convert/record_skip.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "convert/bytes.h"
#include "convert/record_run.h"
#include "convert/skip_kernels.h"

namespace convert {

namespace {

using files::FileChannel;
using files::ReadWindow;
using skip_kernels::PlainKernel;
using skip_kernels::WantedDigits;
#if defined(DIALZON_X86) && defined(__SSE2__)
using skip_kernels::Avx2Kernel;
using skip_kernels::Sse2Kernel;
#endif

// The first four bytes at `p` as a little-endian word, whatever the machine.
uint32_t word_at(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

float code_value(const unsigned char* p) {
  return static_cast<float>((p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0'));
}

// The judging of a buffer, from a record's start, 64 bytes at a time. A
// record starts at the start and after every line feed; the rules, each a
// few operations on the bitmaps of one block:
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
// One word, the first 64 bytes of a buffer, with 205 wanted (CR drawn as <,
// line feed as >; bit i of each bitmap is drawn in column i, byte 0 on the
// left, so the words read the other way round from the way numbers are
// written):
//
//   bytes         206,Alabama<>207,"San Juan, PR"<>205,Wanted<>209,Lead<>210,Bar<>
//   line_feed     ............1...................1...........1.........1........1
//   cr_or_nul     ...........1...................1...........1.........1........1.
//   quote_or_nul  .................1............1.................................
//   comma         ...1............1.........1.........1...........1.........1.....
//   head_digit    111..........111..................11.........111.......111......
//   ends          ............1...................1...........1.........1........1
//   digits_at     111..........111.................111.........111.......111......
//   comma_at      ...1............1...................1...........1.........1.....
//   inside        .................1111111111111..................................
//   faults        .................................1..............................
//
// `ends` are the line feeds (and, for the first word, the byte before the
// start, here bit 63 of the word before); the record heads are the three
// bytes after each end (digits_at, ends times 0b1110) and the fourth
// (comma_at, ends shifted by four). `inside` is the prefix XOR of the
// quotes: the bytes from an opening quote up to the closing one, so the
// comma of "San Juan, PR" is inside and is no record's fourth byte. Every
// line feed follows a CR, every head is three head digits and a comma, but
// byte 33 is the first digit of 205, which is no head digit: the first
// fault. The run is the two records before it; the read position goes to
// byte 33, where the field reads take the wanted record.

// The faults of one word after another, and what each hands on to the next.
template <class Kernel>
struct WordJudge {
  WantedDigits wanted;
  // What the word before hands on (see WordState).
  uint64_t ends_before = 0, digits_spill = 0, cr_before = 0, quote_before = 0, quoted_before = 0;
  // The line feeds and record ends of the word judged last, and what it
  // hands on should the next be judged.
  uint64_t lf = 0, ends = 0, spill = 0, cr = 0, quote = 0, inside = 0;
  // The line feeds of the words judged before the last.
  size_t records = 0;

  // The faults of the word at `p`, of which only the bytes in `valid` are
  // judged (those from the start on) and only those in `in_data` are data;
  // `start` marks the byte before the pass's start when it lies in this word.
  [[gnu::always_inline]] uint64_t judge(const unsigned char* p, uint64_t valid, uint64_t start,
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
  }

  // A word without faults: its records count, and the next word follows it.
  [[gnu::always_inline]] void advance() {
    records += static_cast<size_t>(std::popcount(lf));
    ends_before = ends;
    digits_spill = spill;
    cr_before = cr;
    quote_before = quote;
    quoted_before = static_cast<uint64_t>(static_cast<int64_t>(inside) >> 63);
  }

  WordState handed_on() const {
    return {ends, spill, cr, quote, static_cast<uint64_t>(static_cast<int64_t>(inside) >> 63)};
  }
  void take_over(const WordState& state) {
    ends_before = state.ends;
    digits_spill = state.digits_spill;
    cr_before = state.cr;
    quote_before = state.quote;
    quoted_before = state.quoted;
  }
};

// The record ends of the last word judged and of the word before it, taken
// from the top: each call gives the byte after the next line feed down (or
// the pass's start), 0 when neither word holds one.
struct EndsFromTheTop {
  uint64_t last, prior;
  size_t word;  // the index of the last word judged

  size_t next() {
    if (last != 0) {
      const size_t at = 64 * word + 64 - static_cast<size_t>(std::countl_zero(last));
      last &= ~(uint64_t{1} << (at - 1 - 64 * word));
      return at;
    }
    if (prior != 0) {
      const size_t at = 64 * word - static_cast<size_t>(std::countl_zero(prior));
      prior &= ~(uint64_t{1} << (at + 63 - 64 * word));
      return at;
    }
    return 0;
  }
};

// The byte after the last line feed from `from` up to `to`; `from` for none.
size_t line_end_before(const unsigned char* origin, size_t from, size_t to) {
  const void* lf_at = memrchr(origin + from, kLf, to - from);
  return lf_at ? static_cast<size_t>(static_cast<const unsigned char*>(lf_at) - origin) + 1 : from;
}

// The run the judging found: the records before the first fault (bit
// `fault` of word `k`, none when `faults` is 0), where the last of them
// starts and where it ends. The last two record ends lie in the last two
// words judged but for records longer than a word, which are looked for in
// the bytes.
template <class Kernel>
RecordRun run_before_fault(const WordJudge<Kernel>& w, const unsigned char* origin, size_t from,
                     size_t limit, size_t k, uint64_t faults) {
  RecordRun run;
  run.end = from;
  size_t stop = limit;
  size_t records = w.records + static_cast<size_t>(std::popcount(w.lf));
  EndsFromTheTop ends{w.ends, w.ends_before, k};
  if (faults != 0) {
    const unsigned bit = static_cast<unsigned>(std::countr_zero(faults));
    records -= static_cast<size_t>(std::popcount(w.lf >> bit));
    ends.last &= (uint64_t{1} << bit) - 1;
    stop = 64 * k + bit;
  }
  run.cut = stop >= limit;
  if (records == 0) return run;
  run.records = records;
  run.end = ends.next();
  if (run.end == 0) run.end = line_end_before(origin, from, std::min(stop, limit));
  run.last = ends.next();
  if (run.last == 0) run.last = line_end_before(origin, from, run.end - 1);
  return run;
}

template <class Kernel>
[[gnu::always_inline]] inline RecordRun find_run_with(const unsigned char* origin, size_t from,
                                                size_t limit, WantedDigits wanted,
                                                WordState& state, bool resume,
                                                size_t first_word) {
  const size_t words = (limit + 63) / 64;
  const uint64_t all = ~uint64_t{0};
  const uint64_t in_last = limit % 64 != 0 ? (uint64_t{1} << (limit % 64)) - 1 : all;
  WordJudge<Kernel> w{wanted};
  size_t k = from / 64;
  unsigned first_bit = from % 64;
  if (resume) {
    k = first_word;
    first_bit = 0;
    w.take_over(state);
  } else if (first_bit == 0) {
    // The start counts as a record end just before it, in its word or at
    // the end of the one before.
    w.ends_before = uint64_t{1} << 63;
    w.digits_spill = 0b111;
  }
  uint64_t faults = 0;
  if (k < words) {
    const size_t last = words - 1;
    faults = w.judge(origin + 64 * k, all << first_bit,
                     first_bit == 0 ? 0 : uint64_t{1} << (first_bit - 1),
                     k == last ? in_last : all);
    if (faults == 0 && k < last) {
      w.advance();
      const unsigned char* p = origin + 64 * k;
      const unsigned char* const last_word = origin + 64 * last;
      while ((p += 64) != last_word && (faults = w.judge(p, all, 0, all)) == 0) w.advance();
      if (faults == 0) faults = w.judge(p, all, 0, in_last);
      k = static_cast<size_t>(p - origin) / 64;
    }
  }
  state = w.handed_on();
  return run_before_fault(w, origin, from, limit, k, faults);
}

[[gnu::noinline]] RecordRun find_run_plain(const unsigned char* origin, size_t from, size_t limit,
                                     WantedDigits wanted, WordState& state, bool resume,
                                     size_t first_word) {
  return find_run_with<PlainKernel>(origin, from, limit, wanted, state, resume, first_word);
}

#if defined(DIALZON_X86) && defined(__SSE2__)
[[gnu::noinline]] RecordRun find_run_sse2(const unsigned char* origin, size_t from, size_t limit,
                                    WantedDigits wanted, WordState& state, bool resume,
                                    size_t first_word) {
  return find_run_with<Sse2Kernel>(origin, from, limit, wanted, state, resume, first_word);
}

// Flattened, so that the kernel's code is made one with the loop's.
[[gnu::target("avx2,bmi,bmi2,pclmul,popcnt"), gnu::flatten]] RecordRun find_run_avx2(
    const unsigned char* origin, size_t from, size_t limit, WantedDigits wanted,
    WordState& state, bool resume, size_t first_word) {
  return find_run_with<Avx2Kernel>(origin, from, limit, wanted, state, resume, first_word);
}
#endif

// The last record passed over in one call of skip(), and what reading it
// field by field would have left in the destinations.
class LastPassed {
 public:
  explicit LastPassed(unsigned char* kept_place) : kept_place_(kept_place) {}

  // The run just found in the bytes at `origin` was passed over.
  void note(const unsigned char* origin, const RecordRun& run) {
    if (run.records == 0) return;
    origin_ = origin;
    start_ = run.last;
    place_end_ = run.end - 2 - (origin[start_ + 4] == kQuote);
    in_area_ = code_due_ = true;
    kept_ = false;
  }

  // Before a refill that moves the kMaxTail bytes before `limit` to the
  // block in front of the buffer: the code is stored, and the place goes
  // with the bytes moved, or else is kept aside.
  void keep(size_t limit, float& record_code) {
    store_code(record_code);
    if (!in_area_) return;
    const size_t moved = limit - ReadWindow::kMaxTail;
    if (start_ >= moved) {
      start_ -= moved;
      place_end_ -= moved;
      return;
    }
    const std::string_view place = place_in_area();
    std::memcpy(kept_place_, place.data(), place.size());
    kept_length_ = place.size();
    kept_ = true;
    in_area_ = false;
  }

  // What reading the records passed over would have left in the
  // destinations.
  void settle(float& record_code, base::TextValue& record_place) {
    store_code(record_code);
    if (in_area_)
      record_place.assign(place_in_area());
    else if (kept_)
      record_place.assign(reinterpret_cast<const char*>(kept_place_), kept_length_);
    in_area_ = kept_ = false;
  }

 private:
  void store_code(float& record_code) {
    if (code_due_) record_code = code_value(origin_ + start_);
    code_due_ = false;
  }

  // The place as it stands when quoted, less leading blanks and trailing
  // spaces when not.
  std::string_view place_in_area() const {
    const bool quoted = origin_[start_ + 4] == kQuote;
    const unsigned char* place = origin_ + start_ + 4 + quoted;
    const unsigned char* place_end = origin_ + place_end_;
    if (!quoted) {
      while (place != place_end && (*place == ' ' || *place == '\t')) ++place;
      while (place_end != place && place_end[-1] == ' ') --place_end;
    }
    return {reinterpret_cast<const char*>(place), static_cast<size_t>(place_end - place)};
  }

  unsigned char* kept_place_;
  const unsigned char* origin_ = nullptr;
  // Where the record starts and the byte that ended its place, in the
  // window's blocks while `in_area_`; its place's length in kept_place_
  // once `kept_`; and whether its code is still to be stored.
  size_t start_ = 0, place_end_ = 0, kept_length_ = 0;
  bool in_area_ = false, kept_ = false, code_due_ = false;
};

// True when the record at the read position, cut by the buffer's edge after
// `n` bytes that break no rule, is to be carried across the refill.
bool carries(const ReadWindow& window, const RecordRun& run, size_t n) {
  return run.cut && n != 0 && n <= ReadWindow::kMaxTail && window.can_refill();
}

// The refill that carries the cut record: read field by field, the record's
// code is taken before the refill when its comma is in the buffer, and so is
// in place should the read fail.
void carry(ReadWindow& window, LastPassed& last, size_t limit, size_t n, float& record_code,
           base::TextValue& record_place) {
  last.keep(limit, record_code);
  if (n >= 4) record_code = code_value(window.begin());
  try {
    window.refill_keeping_tail();
  } catch (...) {
    last.settle(record_code, record_place);
    throw;
  }
}

}  // namespace

RecordRun find_run(SkipKernel kernel, const unsigned char* blocks, size_t from, size_t limit,
             uint32_t wanted, WordState& state, bool resume, size_t first_word) {
  const WantedDigits digits(wanted);
  switch (kernel) {
#if defined(DIALZON_X86) && defined(__SSE2__)
    case SkipKernel::kAvx2:
      return find_run_avx2(blocks, from, limit, digits, state, resume, first_word);
    case SkipKernel::kSse2:
      return find_run_sse2(blocks, from, limit, digits, state, resume, first_word);
#endif
    default:
      return find_run_plain(blocks, from, limit, digits, state, resume, first_word);
  }
}

PlainRecord plain_record(const unsigned char* bytes, size_t n, uint32_t wanted) {
  constexpr PlainRecord kNone{0, false}, kMore{0, true};
  // Three digits, not the wanted code's, and a comma.
  for (size_t i = 0; i < 3; ++i) {
    if (i == n) return kMore;
    if (!is_digit(bytes[i])) return kNone;
  }
  const WantedDigits w(wanted);
  if (bytes[0] == w.first && bytes[1] == w.second && bytes[2] == w.third) return kNone;
  if (n == 3) return kMore;
  if (bytes[3] != ',') return kNone;
  // The place: quoted, no double quote, CR, line feed or NUL up to the
  // closing quote; or not, and no comma, double quote, CR, line feed or NUL.
  const bool quoted = n > 4 && bytes[4] == kQuote;
  const auto breaks = [quoted](unsigned char b) {
    return b == kQuote || b == kCr || b == kLf || b == 0 || (!quoted && b == ',');
  };
  size_t i = 4 + quoted;
  while (i < n && !breaks(bytes[i])) ++i;
  if (quoted && i < n) {
    if (bytes[i] != kQuote) return kNone;
    ++i;
  }
  // Then CR LF.
  if (i == n) return kMore;
  if (bytes[i] != kCr) return kNone;
  if (++i == n) return kMore;
  if (bytes[i] != kLf) return kNone;
  return {i + 1, false};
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
  ReadWindow window = channel.window();
  LastPassed last(kept_place_);
  // After a carry, the last fill's words were judged up to its end. When
  // that fill ended with a whole block, the carried bytes keep their places
  // in the block in front of the buffer, so once at least the code's three
  // digits are among them (the judging of their head digits looked at the
  // two bytes after each), the judging goes on from the buffer's first byte
  // with what the last word handed on.
  WordState state{};
  bool resume = false;
  size_t skipped = 0;
  for (;;) {
    const unsigned char* const origin = window.blocks();
    const size_t limit = static_cast<size_t>(window.end() - origin);
    const size_t from = static_cast<size_t>(window.begin() - origin);
    const RecordRun run = find_run(kernel_, origin, from, limit, wanted_, state, resume,
                             ReadWindow::kMaxTail / 64);
    skipped += run.records;
    last.note(origin, run);
    window.advance_to(origin + run.end);
    // A record cut by the edge of the buffer whose bytes so far break no
    // rule is carried across the refill and judged whole after it.
    const size_t n = limit - run.end;
    if (!carries(window, run, n)) break;
    resume = limit % 64 == 0 && n >= 3;
    carry(window, last, limit, n, record_code, record_place);
  }
  last.settle(record_code, record_place);
  return skipped;
}

}  // namespace convert
