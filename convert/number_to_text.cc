#include "convert/number_to_text.h"

#include <bit>
#include <cstring>

namespace convert {

namespace {

using U128 = unsigned __int128;

constexpr int kExpansionDigits = 16;
// One digit past the 16th decides the first rounding; the rest never matters,
// since half a unit is added and then everything behind is cut.
constexpr int kLeadingDigits = kExpansionDigits + 1;

// The first kLeadingDigits significant digits of an exact decimal expansion,
// cut (not rounded); positions past the end of the expansion hold 0.
class LeadingDigits {
 public:
  // Offers the digit worth 10^exponent; digits must come from the most
  // significant down. Returns false once enough digits are held.
  bool push(int digit, int exponent) {
    if (count_ == 0) {
      if (digit == 0) return true;
      exponent_ = exponent;
    }
    digits_[count_++] = static_cast<uint8_t>(digit);
    return count_ < kLeadingDigits;
  }
  bool full() const { return count_ == kLeadingDigits; }

  // Pushes the decimal digits of n (> 0) whose last digit is worth 10^0.
  void push_integer(uint64_t n) {
    char buffer[20];
    int length = 0;
    while (n != 0) {
      buffer[length++] = static_cast<char>(n % 10);
      n /= 10;
    }
    for (int i = length - 1; i >= 0 && push(buffer[i], i);) --i;
  }

  uint8_t* digits() {
    std::memset(digits_ + count_, 0, sizeof digits_ - count_);
    return digits_;
  }
  int exponent() const { return exponent_; }

 private:
  uint8_t digits_[kLeadingDigits] = {};
  int count_ = 0;
  int exponent_ = 0;
};

// A fixed-size unsigned integer of 32-bit words, least significant first,
// wide enough for any double or the fraction of any double times 10.
class WideInteger {
 public:
  static constexpr int kWords = 36;  // 1152 bits

  // m * 2^shift. REQUIRES: the result fits.
  WideInteger(uint64_t m, int shift) {
    const int word = shift / 32, bit = shift % 32;
    const U128 v = static_cast<U128>(m) << bit;
    for (int i = 0; i < 3; ++i) words_[word + i] = static_cast<uint32_t>(v >> (32 * i));
    size_ = word + 3;
    trim();
  }

  bool is_zero() const { return size_ == 0; }

  // Divides by `d` and returns the remainder.
  uint32_t divide(uint32_t d) {
    uint64_t rest = 0;
    for (int i = size_ - 1; i >= 0; --i) {
      rest = (rest << 32) | words_[i];
      words_[i] = static_cast<uint32_t>(rest / d);
      rest %= d;
    }
    trim();
    return static_cast<uint32_t>(rest);
  }

  // Multiplies by 10 and takes away the bits from `bit` up (at most 4 of
  // them), returning them. REQUIRES: the value is below 2^bit.
  int times_ten_above(int bit) {
    uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      carry += static_cast<uint64_t>(words_[i]) * 10;
      words_[i] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) words_[size_++] = static_cast<uint32_t>(carry);
    const int word = bit / 32, shift = bit % 32;
    uint64_t top = 0;
    for (int i = word; i < size_ && i <= word + 1; ++i)
      top |= static_cast<uint64_t>(words_[i]) << (32 * (i - word));
    const int digit = static_cast<int>(top >> shift);
    words_[word] &= (uint32_t{1} << shift) - 1;
    for (int i = word + 1; i < size_; ++i) words_[i] = 0;
    trim();
    return digit;
  }

 private:
  void trim() {
    while (size_ > 0 && words_[size_ - 1] == 0) --size_;
  }

  uint32_t words_[kWords] = {};
  int size_ = 0;
};

// The leading digits of the exact value of m * 2^q, m > 0.
void expand(uint64_t m, int q, LeadingDigits& out) {
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  q += zeros;
  if (q >= 0) {
    const int width = std::bit_width(m) + q;
    if (width <= 64) {
      out.push_integer(m << q);
      return;
    }
    // Nine digits at a time from the bottom, then read from the top.
    WideInteger n(m, q);
    uint32_t chunks[40];
    int count = 0;
    while (!n.is_zero()) chunks[count++] = n.divide(1000000000);
    int top_length = 0;
    for (uint32_t t = chunks[count - 1]; t != 0; t /= 10) ++top_length;
    int exponent = top_length - 1 + 9 * (count - 1);
    for (int c = count - 1; c >= 0; --c) {
      const int length = c == count - 1 ? top_length : 9;
      uint32_t divisor = 1;
      for (int i = 1; i < length; ++i) divisor *= 10;
      for (uint32_t chunk = chunks[c]; divisor != 0; divisor /= 10, --exponent) {
        if (!out.push(static_cast<int>(chunk / divisor), exponent)) return;
        chunk %= divisor;
      }
    }
    return;
  }

  const int p = -q;  // the value is m / 2^p
  if (p < 64) {
    if (m >> p) out.push_integer(m >> p);
    m &= (uint64_t{1} << p) - 1;
  }
  if (p <= 124) {
    const U128 mask = (U128{1} << p) - 1;
    U128 fraction = m;
    for (int exponent = -1; fraction != 0 && !out.full(); --exponent) {
      fraction *= 10;
      out.push(static_cast<int>(fraction >> p), exponent);
      fraction &= mask;
    }
    return;
  }
  WideInteger fraction(m, 0);
  for (int exponent = -1; !fraction.is_zero() && !out.full(); --exponent)
    out.push(fraction.times_ten_above(p), exponent);
}

// Adds one to the last of digits[0..count-1]. Returns true when the carry ran
// through the front (the digits are then all 0 and stand for 10^count).
bool increment(uint8_t* digits, int count) {
  for (int i = count - 1; i >= 0; --i) {
    if (digits[i] != 9) {
      ++digits[i];
      return false;
    }
    digits[i] = 0;
  }
  return true;
}

int drop_trailing_zeros(const uint8_t* digits, int count) {
  while (count > 1 && digits[count - 1] == 0) --count;
  return count;
}

class TextBuilder {
 public:
  void put(char c) { text_.bytes[text_.length++] = c; }
  void put(std::string_view s) {
    for (char c : s) put(c);
  }
  NumberText done() const { return text_; }

 private:
  NumberText text_;
};

// Writes the digit string `digits` (characters) with its exponent e (of the
// last digit) in the plain or exponent form for `precision` digits.
NumberText format(char sign, const char* digits, int n, int e, int precision, char letter) {
  TextBuilder out;
  out.put(sign);
  if (e < -precision || e > precision || e + n > precision) {
    out.put(digits[0]);
    if (n > 1) {
      out.put('.');
      out.put(std::string_view(digits + 1, static_cast<size_t>(n - 1)));
    }
    int exponent = e + n - 1;
    out.put(letter);
    out.put(exponent < 0 ? '-' : '+');
    if (exponent < 0) exponent = -exponent;
    if (exponent >= 100) out.put(static_cast<char>('0' + exponent / 100));
    out.put(static_cast<char>('0' + exponent / 10 % 10));
    out.put(static_cast<char>('0' + exponent % 10));
    return out.done();
  }
  const int p = e + n;
  if (p > 0) {
    for (int i = 0; i < p; ++i) out.put(i < n ? digits[i] : '0');
    if (n > p) {
      out.put('.');
      out.put(std::string_view(digits + p, static_cast<size_t>(n - p)));
    }
  } else {
    out.put('.');
    for (int i = 0; i < -p; ++i) out.put('0');
    out.put(std::string_view(digits, static_cast<size_t>(n)));
  }
  return out.done();
}

NumberText real_to_text(double value, int precision, char letter) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const char sign = (bits >> 63) ? '-' : ' ';
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);

  if (biased == 0x7FF) {
    constexpr uint64_t kQuietBit = uint64_t{1} << 51;
    std::string_view special = "1#SNAN";
    if (fraction == 0) {
      special = "1#INF";
    } else if (fraction & kQuietBit) {
      special = (sign == '-' && fraction == kQuietBit) ? "1#IND" : "1#QNAN";
    }
    const int n = static_cast<int>(special.size());
    return format(sign, special.data(), n, 1 - n, precision, letter);
  }
  if (biased == 0 && fraction == 0) return format(' ', "0", 1, 0, precision, letter);

  const uint64_t m = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
  const int q = (biased == 0 ? 1 : biased) - 1075;
  LeadingDigits leading;
  expand(m, q, leading);
  uint8_t* d = leading.digits();
  int first = leading.exponent();  // exponent of d[0]

  // Sixteen digits, half a unit of the last one added.
  if (d[kExpansionDigits] >= 5 && increment(d, kExpansionDigits)) {
    d[0] = 1;
    ++first;
  }
  int n = drop_trailing_zeros(d, kExpansionDigits);
  // Then `precision` digits, the next one deciding.
  if (n > precision) {
    if (d[precision] >= 5 && increment(d, precision)) {
      d[0] = 1;
      ++first;
    }
    n = drop_trailing_zeros(d, precision);
  }
  char digits[kExpansionDigits];
  for (int i = 0; i < n; ++i) digits[i] = static_cast<char>('0' + d[i]);
  return format(sign, digits, n, first - n + 1, precision, letter);
}

NumberText integer_to_text(int64_t value) {
  TextBuilder out;
  out.put(value < 0 ? '-' : ' ');
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char buffer[20];
  int length = 0;
  do {
    buffer[length++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (length > 0) out.put(buffer[--length]);
  return out.done();
}

}  // namespace

NumberText number_to_text(int16_t value) { return integer_to_text(value); }
NumberText number_to_text(int32_t value) { return integer_to_text(value); }
NumberText number_to_text(float value) { return real_to_text(static_cast<double>(value), 7, 'E'); }
NumberText number_to_text(double value) { return real_to_text(value, 15, 'D'); }

}  // namespace convert
