#include "convert/text_to_number.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "convert/extended_real.h"
#include "base/errors.h"

namespace convert {

namespace {

constexpr size_t kFieldLimit = 255;
constexpr size_t kWorkBufferSize = 128;
constexpr int kSignificantDigits = 19;
constexpr int kExponentLimit = 32767;
constexpr int kSmallestScale = -346;
constexpr int kLargestScale = 314;

// 10^19 / 10^k for the padding of the mantissa to 19 digits.
constexpr uint64_t kPad[kSignificantDigits + 1] = {
    10000000000000000000ULL, 1000000000000000000ULL, 100000000000000000ULL,
    10000000000000000ULL,    1000000000000000ULL,    100000000000000ULL,
    10000000000000ULL,       1000000000000ULL,       100000000000ULL,
    10000000000ULL,          1000000000ULL,          100000000ULL,
    10000000ULL,             1000000ULL,             100000ULL,
    10000ULL,                1000ULL,                100ULL,
    10ULL,                   1ULL,
};

bool is_leading_blank(int c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_inner_blank(int c) { return is_leading_blank(c) || c == '\r'; }
int upper(int c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

constexpr int kCurrencyDecimals = 4;

// Every digit of a decimal number as one integer, exact while it fits 64
// bits. The at-sign suffix's bound is decided on it: the double that the
// number reads as is rounded (922337203685477.5807 reads as ...477.625), and
// so is its product with 10^4 (-922337203685477.6 times 10^4 as -2^63).
class WrittenDigits {
 public:
  void add(int digit) {
    const auto d = static_cast<uint64_t>(digit);
    if (too_large_ || value_ > (UINT64_MAX - d) / 10)
      too_large_ = true;
    else
      value_ = value_ * 10 + d;
  }
  // Whether the number times 10^4, with `decimals` (at most 4) of its digits
  // after the point, lies from -2^63 to 2^63 - 1.
  bool fits_currency(int decimals, bool negative) const {
    uint64_t scaled = value_;
    for (int i = decimals; i < kCurrencyDecimals; ++i) {
      if (too_large_ || scaled > UINT64_MAX / 10) return false;
      scaled *= 10;
    }
    const uint64_t limit = negative ? 1ULL << 63 : (1ULL << 63) - 1;
    return !too_large_ && scaled <= limit;
  }

 private:
  uint64_t value_ = 0;
  bool too_large_ = false;
};

// What the scan of one number found, before the requested kind receives it.
struct Reading {
  double value;
  size_t end;  // the first character after the number and its suffix
};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  Reading read() {
    while (is_leading_blank(peek())) ++i_;
    if (peek() == '&') return read_radix();
    return read_decimal();
  }

 private:
  int peek() const { return i_ < text_.size() ? static_cast<unsigned char>(text_[i_]) : kEndOfText; }
  // Inside a decimal number every blank, CR included, is passed over.
  int peek_decimal() {
    while (is_inner_blank(peek())) ++i_;
    return peek();
  }

  Reading read_decimal() {
    bool negative = false;
    int c = peek_decimal();
    if (c == '+' || c == '-') {
      negative = c == '-';
      ++i_;
    }

    uint64_t mantissa = 0;
    int significant = 0;  // digits gathered into `mantissa`
    int scale = -kSignificantDigits;
    int decimals = 0;     // digits written after the point
    bool any_digit = false, point = false;
    WrittenDigits written;
    for (;;) {
      c = peek_decimal();
      if (is_digit(c)) {
        any_digit = true;
        written.add(c - '0');
        if (point) ++decimals;
        if (significant == 0 && c == '0') {
          if (point) --scale;
        } else {
          if (significant < kSignificantDigits) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
            ++significant;
          }
          if (!point) ++scale;
        }
        ++i_;
      } else if (c == '.' && !point) {
        point = true;
        ++i_;
      } else {
        break;
      }
    }

    bool has_exponent = false;
    int exponent = 0;
    c = upper(peek_decimal());
    if (c == 'D' || c == 'E') {
      has_exponent = true;
      ++i_;
      bool exponent_negative = false;
      c = peek_decimal();
      if (c == '+' || c == '-') {
        exponent_negative = c == '-';
        ++i_;
      }
      while (is_digit(c = peek_decimal())) {
        // Saturates instead of wrapping a 16-bit value at 32768 and 32769.
        exponent = exponent > kExponentLimit / 10 ? kExponentLimit
                                                  : std::min(exponent * 10 + (c - '0'), kExponentLimit);
        ++i_;
      }
      if (exponent_negative) exponent = -exponent;
    }

    double value = 0.0;
    bool overflow = false;
    if (any_digit) {
      mantissa *= kPad[significant];
      int n = exponent + scale;
      n = n < kSmallestScale ? kSmallestScale : n > kLargestScale ? kLargestScale : n;
      const ExtendedReal scaled = scale_by_power_of_ten(extended_from(mantissa), n);
      if (at_least_largest_double(scaled)) {
        overflow = true;
        value = std::numeric_limits<double>::infinity();
      } else {
        value = to_double(scaled);
      }
      if (negative) value = -value;
    }

    const bool plain = !point && !has_exponent;
    switch (peek_decimal()) {
      case '!':
      case '#':
        ++i_;
        break;
      case '%':
        ++i_;
        if (!plain || !(value >= -32768.0 && value <= 32767.0)) base::raise_error(base::kTypeMismatch);
        break;
      case '&':
        ++i_;
        if (!plain || !(value >= -2147483648.0 && value <= 2147483647.0))
          base::raise_error(base::kTypeMismatch);
        break;
      case '@':
        ++i_;
        if (has_exponent || decimals > kCurrencyDecimals ||
            !written.fits_currency(decimals, negative))
          base::raise_error(base::kTypeMismatch);
        break;
      default:
        break;
    }
    if (overflow) base::raise_error(base::kOverflow);
    return {value, i_};
  }

  Reading read_radix() {
    ++i_;  // the &
    unsigned radix = 8;
    const int letter = upper(peek());
    if (letter == 'H' || letter == 'O') {
      radix = letter == 'H' ? 16 : 8;
      ++i_;
    }
    bool sign = false, negative = false;
    if (peek() == '+' || peek() == '-') {
      sign = true;
      negative = peek() == '-';
      ++i_;
    }
    uint64_t value = 0;
    bool any_digit = false;
    for (;;) {
      const int c = upper(peek());
      unsigned digit;
      if (is_digit(c)) {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'A' && c <= 'Z') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        break;
      }
      if (digit >= radix) break;
      value = value * radix + digit;
      if (value > 0xFFFFFFFFu) base::raise_error(base::kOverflow);
      any_digit = true;
      ++i_;
    }
    if ((sign && !any_digit) || (negative && value != 0)) base::raise_error(base::kOverflow);

    const auto bits = static_cast<uint32_t>(value);
    const int suffix = peek();
    const double wide = static_cast<int32_t>(bits);
    const double narrow = (bits >> 16) == 0 ? static_cast<int16_t>(bits) : wide;
    switch (suffix) {
      case '!':
      case '#':
      case '@':
        ++i_;
        return {narrow, i_};
      case '%':
        ++i_;
        if (!(narrow >= -32768.0 && narrow <= 32767.0)) base::raise_error(base::kTypeMismatch);
        return {narrow, i_};
      case '&':
        ++i_;
        return {wide, i_};
      default:
        return {narrow, i_};
    }
  }

  std::string_view text_;
  size_t i_ = 0;
};

// Integers are taken to nearest, ties to even (the default rounding mode).
double to_integer(double value, double lowest, double highest) {
  const double rounded = std::nearbyint(value);
  if (!(rounded >= lowest && rounded <= highest)) base::raise_error(base::kOverflow);
  return rounded;
}

double to_kind(double value, NumericKind kind) {
  switch (kind) {
    case NumericKind::kSingle:
      return to_single(value);
    case NumericKind::kInteger16:
      return to_integer(value, -32768.0, 32767.0);
    case NumericKind::kInteger32:
      return to_integer(value, -2147483648.0, 2147483647.0);
    case NumericKind::kCurrency:
      return to_integer(value * 1e4, -0x1p63, 0x1p63 - 1024.0) / 1e4;
    case NumericKind::kDouble:
      break;
  }
  return value;
}

}  // namespace

FieldNumber text_to_number(std::string_view text, size_t start, NumericKind kind) {
  const std::string_view field = text.substr(start, kFieldLimit);
  const Reading reading = Scanner(field).read();
  const double value = to_kind(reading.value, kind);
  size_t end = reading.end;
  while (end < field.size() && is_leading_blank(static_cast<unsigned char>(field[end]))) ++end;
  const int terminator = end < field.size() ? upper(static_cast<unsigned char>(field[end])) : kEndOfText;
  return {value, terminator, start + end};
}

double text_to_number(std::string_view text) {
  std::string_view work = text;
  if (text.size() >= kWorkBufferSize) {
    size_t i = 0;
    while (i < text.size() && is_leading_blank(static_cast<unsigned char>(text[i]))) ++i;
    work = text.substr(i, kWorkBufferSize);
  }
  return Scanner(work).read().value;
}

float to_single(double value) {
  const float single = static_cast<float>(value);  // to nearest, ties to even
  if (std::isinf(single)) base::raise_error(base::kOverflow);
  return single;
}

}  // namespace convert
