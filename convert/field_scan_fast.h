// The fast path of the file field reads. read_field() (field_scan.h) is
// defined in field_scan_fast.cc: it first tries to take the field in one of
// its common shapes (plain digits; an ordinary or quoted place; then a comma
// or CR LF) straight out of the channel's buffer, without gathering it and
// without the general number reading, and otherwise calls
// read_field_general(), which stays the reference.
//
// A fast form gives exactly what the general path would give for the field
// (same value, same bytes consumed) or consumes nothing and leaves the field
// to the general path. It leaves it whenever the field, or a byte after it
// that the general path would look at, does not lie wholly in the channel's
// window (files::ReadWindow), so a refill, the end of the data or a 1Ah is
// always met on the general path.
//
// What is declared here is internal to the field scanner and its tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text_value.h"
#include "files/file_channel.h"

namespace convert::fast_path {

// The length of the run of bytes from `p` (before `end`) holding none of the
// bytes `Stops`: end - p when there is none.
// REQUIRES: 15 bytes past `end` may be loaded (a window's kLoadSlack, or a
// buffer with as much room); what they hold is ignored.
template <unsigned char... Stops>
inline size_t run_length(const unsigned char* p, const unsigned char* end) {
  const size_t n = static_cast<size_t>(end - p);
#if defined(__SSE2__)
  for (size_t i = 0; i < n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(Stops))))), ...);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return std::min(n, i + static_cast<size_t>(__builtin_ctz(mask)));
  }
  return n;
#else
  size_t k = 0;
  while (k < n && !((p[k] == Stops) || ...)) ++k;
  return k;
#endif
}

// The most digits a plain number may have here: 9 digits always fit in 32
// bits and lie below 10^9 < 2^30, so the value is exact before its one
// rounding to a single.
constexpr size_t kMaxPlainDigits = 9;

// When `field` is 1 to kMaxPlainDigits ASCII digits and nothing else, stores
// in `value` the number they write, rounded to a single, and answers true;
// otherwise answers false. This is the conversion the fast numeric read uses,
// and what text_to_number() and to_single() give for such a field.
// Never raises.
bool plain_digits(std::string_view field, float& value);

// The fast numeric form, for kind single: spaces, then 1 to kMaxPlainDigits
// digits ended by a comma, a CR (with its LF) or a space (with the spaces,
// comma or CR LF after it), all in the channel's window. Answers false, having
// consumed nothing, for any other field. Never raises.
bool read_number(files::FileChannel& channel, float& destination);

// The fast text form: spaces, then either ordinary bytes (the first neither
// a tab nor a line feed, none a line feed or NUL) up to a comma or a CR with
// its LF, less trailing spaces; or a double quote, bytes without NUL up to
// the next one, then the spaces, comma or CR LF after it. The field, what
// ends it and the byte after an ending CR all lie in the channel's window,
// before its next refill. `destination` keeps its capacity. Answers false,
// having consumed nothing, for any other field. Never raises.
bool read_text(files::FileChannel& channel, base::TextValue& destination);

}  // namespace convert::fast_path
