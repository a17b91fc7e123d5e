#include "convert/text_to_number.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/errors.h"
#include "base/rounding.h"
#include "convert/bytes.h"
#include "convert/extended_real.h"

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

  // A decimal number: its sign, mantissa and exponent, the scaling of the
  // mantissa to a double, then the type suffix, which may refuse the number.
  Reading read_decimal() {
    const bool negative = read_sign();
    const Mantissa mantissa = read_mantissa();
    const Exponent exponent = read_exponent();
    double value = 0.0;
    bool overflow = false;
    if (mantissa.any_digit) {
      overflow = !scale_mantissa(mantissa, exponent.value, value);
      if (negative) value = -value;
    }
    check_decimal_suffix(value, negative, mantissa, exponent);
    if (overflow) base::raise_error(base::kOverflow);
    return {value, i_};
  }

  // The digits and the decimal point of a number, as read.
  struct Mantissa {
    uint64_t digits = 0;   // the first 19 significant digits
    int significant = 0;   // how many of them there are
    int scale = -kSignificantDigits;  // digits times 10^scale is their value, once padded to 19
    int decimals = 0;      // digits written after the point
    bool any_digit = false;
    bool point = false;
    WrittenDigits written;  // every digit, for the at-sign suffix's bound
  };
  struct Exponent {
    bool present = false;  // a D or E was read
    int value = 0;         // saturated at +-32767
  };

  // An optional + or -; true for a minus.
  bool read_sign() {
    const int c = peek_decimal();
    if (c != '+' && c != '-') return false;
    ++i_;
    return c == '-';
  }

  // Digits with at most one decimal point: a second point ends the number.
  // Leading zeros are not significant; digits after the 19th are passed over,
  // still counting for the scale before the point.
  Mantissa read_mantissa() {
    Mantissa m;
    for (;;) {
      const int c = peek_decimal();
      if (is_digit(c)) {
        m.any_digit = true;
        m.written.add(c - '0');
        if (m.point) ++m.decimals;
        if (m.significant == 0 && c == '0') {
          if (m.point) --m.scale;
        } else {
          if (m.significant < kSignificantDigits) {
            m.digits = m.digits * 10 + static_cast<uint64_t>(c - '0');
            ++m.significant;
          }
          if (!m.point) ++m.scale;
        }
        ++i_;
      } else if (c == '.' && !m.point) {
        m.point = true;
        ++i_;
      } else {
        return m;
      }
    }
  }

  // D or E (either case), consumed whatever follows it, then an optional sign
  // and digits; no digits mean exponent 0.
  Exponent read_exponent() {
    Exponent e;
    const int letter = upper(peek_decimal());
    if (letter != 'D' && letter != 'E') return e;
    e.present = true;
    ++i_;
    const bool negative = read_sign();
    for (int c; is_digit(c = peek_decimal()); ++i_) {
      // Saturates instead of wrapping a 16-bit value at 32768 and 32769.
      e.value = e.value > kExponentLimit / 10 ? kExponentLimit
                                              : std::min(e.value * 10 + (c - '0'), kExponentLimit);
    }
    if (negative) e.value = -e.value;
    return e;
  }

  // The mantissa, padded to 19 digits, times 10^(exponent + scale) clamped to
  // -346..314, in extended precision, rounded once to a double into `value`.
  // False (with `value` infinite) when it reaches the largest double.
  static bool scale_mantissa(const Mantissa& m, int exponent, double& value) {
    int n = exponent + m.scale;
    n = n < kSmallestScale ? kSmallestScale : n > kLargestScale ? kLargestScale : n;
    const ExtendedReal scaled = scale_by_power_of_ten(extended_from(m.digits * kPad[m.significant]), n);
    if (at_least_largest_double(scaled)) {
      value = std::numeric_limits<double>::infinity();
      return false;
    }
    value = to_double(scaled);
    return true;
  }

  // The type suffix after a decimal number (blanks before it passed over):
  // ! and # are taken; %, & and the at sign are taken and raise error 13
  // "Type mismatch" when the number is not of their kind.
  void check_decimal_suffix(double value, bool negative, const Mantissa& m, const Exponent& e) {
    const bool plain = !m.point && !e.present;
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
        if (e.present || m.decimals > kCurrencyDecimals || !m.written.fits_currency(m.decimals, negative))
          base::raise_error(base::kTypeMismatch);
        break;
      default:
        break;
    }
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
  const double rounded = base::round_to_even(value);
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
