#include "convert/field_scan_fast.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/errors.h"
#include "convert/bytes.h"
#include "convert/field_scan.h"

namespace convert {

namespace fast_path {

namespace {

using files::FileChannel;

// The plain digits at the front of the bytes at `p`: their count, where
// kMaxPlainDigits + 1 stands for "more", and for a count up to
// kMaxPlainDigits the number they write (0 for none).
struct Digits {
  size_t count;
  uint32_t value;
};

// REQUIRES: 16 bytes may be loaded at `p`; those after the first non-digit
// may hold anything.
Digits digit_run(const unsigned char* p) {
  Digits r{0, 0};
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at once, byte i of x being p[i]. Less '0', a digit is a
    // byte below 10 and anything else is not; a borrow or a carry only
    // reaches later bytes, so the first non-digit is always seen.
    uint64_t x;
    std::memcpy(&x, p, 8);
    const uint64_t d = x - 0x3030303030303030;
    const uint64_t other = (d | (d + 0x7676767676767676)) & 0x8080808080808080;
    r.count = other == 0 ? 8 : static_cast<size_t>(std::countr_zero(other)) / 8;
    if (r.count == 0) return r;
    // The digits moved to the top bytes, zeros before them, then joined in
    // pairs, fours and eights (byte 0 is the most significant digit).
    uint64_t v = d << (8 * (8 - r.count));
    v = v * 10 + (v >> 8);
    v = ((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
         ((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >> 32;
    r.value = static_cast<uint32_t>(v);
  } else {
    for (; r.count < 8 && is_digit(p[r.count]); ++r.count)
      r.value = r.value * 10 + static_cast<uint32_t>(p[r.count] - '0');
  }
  for (; r.count >= 8 && r.count <= kMaxPlainDigits && is_digit(p[r.count]); ++r.count)
    r.value = r.value * 10 + static_cast<uint32_t>(p[r.count] - '0');
  return r;
}

// Below 2^30 the conversion cannot overflow and rounds to nearest with ties
// to even, as to_single() does. text_to_number() keeps up to 19 significant
// digits exactly, so for plain digits it has their number itself before that
// rounding, leading zeros and all.
float single_of(uint32_t value) { return static_cast<float>(value); }

// Null stands for "the general path must decide": the byte it would look at
// next is not in the buffer yet (a refill, the end of the data or a 1Ah).

// A CR has ended the field: the general path takes one more byte, keeps it
// when it is a line feed and gives anything else back.
const unsigned char* past_cr(const unsigned char* p, const unsigned char* end) {
  if (p == end) return nullptr;
  return *p == kLf ? p + 1 : p;
}

// After a number ended by a space, or after a closing quote: the general path
// passes over spaces, then takes a comma, takes a CR with its line feed, and
// gives any other byte back.
const unsigned char* past_spaces_and_separator(const unsigned char* p,
                                               const unsigned char* end) {
  while (p != end && *p == ' ') ++p;
  if (p == end) return nullptr;
  if (*p == ',') return p + 1;
  if (*p == kCr) return past_cr(p + 1, end);
  return p;
}

// The quoted form, `p` just past the opening quote. collect_field() gathers
// the quote and every byte up to the closing one, dropping only NUL; cut_text()
// then gives every byte after the quote, since the closing quote is not
// gathered. With no NUL inside, that is exactly the bytes between the quotes.
bool read_quoted(files::ReadWindow window, const unsigned char* p, const unsigned char* end,
                 base::TextValue& destination) {
  const unsigned char* const close = p + run_length<kQuote, 0>(p, end);
  if (close == end || *close == 0) return false;
  const unsigned char* const next = past_spaces_and_separator(close + 1, end);
  if (next == nullptr) return false;
  destination.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(close - p));
  window.advance_to(next);
  return true;
}

}  // namespace

// collect_field() passes over the spaces, then gathers bytes up to a space, a
// comma or a CR, storing line feeds and dropping NUL; plain digits ended by
// one of those are gathered as they are, and read as plain_digits() says.
bool read_number(FileChannel& channel, float& destination) {
  files::ReadWindow window = channel.window();
  const unsigned char* p = window.begin();
  const unsigned char* const end = window.end();
  while (p != end && *p == ' ') ++p;
  // The run may count bytes of the slack past end(); such a field is
  // not wholly in the buffer and goes to the general path.
  const Digits digits = digit_run(p);
  if (digits.count == 0 || digits.count > kMaxPlainDigits ||
      digits.count >= static_cast<size_t>(end - p))
    return false;
  p += digits.count;
  const unsigned char* next;
  switch (*p) {
    case ',':
      next = p + 1;
      break;
    case kCr:
      next = past_cr(p + 1, end);
      break;
    case ' ':
      next = past_spaces_and_separator(p + 1, end);
      break;
    default:  // a point, an exponent, a suffix, a letter, a line feed, NUL ...
      return false;
  }
  if (next == nullptr) return false;
  destination = single_of(digits.value);
  window.advance_to(next);
  return true;
}

// Unquoted, collect_field() passes over the spaces and gathers bytes up to a
// comma or a CR; a line feed or NUL would be dropped, so the fast form leaves
// them to it. cut_text() skips leading blanks and, when a double quote comes
// first after them, cuts a quoted field; the first byte here is neither a
// blank (space, tab, line feed) nor a quote, so it cuts the whole gathered
// text, which holds no comma, less its trailing spaces.
bool read_text(FileChannel& channel, base::TextValue& destination) {
  files::ReadWindow window = channel.window();
  const unsigned char* p = window.begin();
  const unsigned char* const end = window.end();
  while (p != end && *p == ' ') ++p;
  if (p == end) return false;
  if (*p == kQuote) return read_quoted(window, p + 1, end, destination);
  if (*p == '\t' || *p == kLf) return false;
  const unsigned char* const stop = p + run_length<kCr, kLf, ',', 0>(p, end);
  if (stop == end || *stop == kLf || *stop == 0) return false;
  const unsigned char* const next = *stop == ',' ? stop + 1 : past_cr(stop + 1, end);
  if (next == nullptr) return false;
  const unsigned char* last = stop;
  while (last != p && last[-1] == ' ') --last;
  destination.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(last - p));
  window.advance_to(next);
  return true;
}

bool plain_digits(std::string_view field, float& value) {
  if (field.empty() || field.size() > kMaxPlainDigits) return false;
  // digit_run() on a copy with room for its loads, closed by a non-digit.
  unsigned char bytes[16] = {};
  std::memcpy(bytes, field.data(), field.size());
  const Digits digits = digit_run(bytes);
  if (digits.count != field.size()) return false;
  value = single_of(digits.value);
  return true;
}

}  // namespace fast_path

// Flattened: the fast forms and their helpers are inlined here, so that a
// field costs one call.
[[gnu::flatten]] void read_field(files::FileChannel& source, ItemKind kind, float& destination) {
  if (kind == ItemKind::kText) base::raise_error(base::kTypeMismatch);
  if (kind == ItemKind::kSingle && fast_path::read_number(source, destination)) return;
  read_field_general(source, kind, destination);
}

[[gnu::flatten]] void read_field(files::FileChannel& source, ItemKind kind,
                                 base::TextValue& destination) {
  if (kind != ItemKind::kText) base::raise_error(base::kTypeMismatch);
  if (fast_path::read_text(source, destination)) return;
  read_field_general(source, kind, destination);
}

}  // namespace convert
