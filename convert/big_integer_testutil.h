// Exact unsigned integers of any size, for tests that check the number
// conversions against exact arithmetic. Simple rather than fast: a vector of
// 32-bit words, least significant first, with no leading zero word.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace convert::testutil {

// Zero is the empty vector. Operations that can leave zero words at the top end with trim(),
// because compare() ranks by word count first and bit_length() expects a nonzero top word.
class BigInteger {
 public:
  explicit BigInteger(uint64_t v = 0) {
    for (; v != 0; v >>= 32) words_.push_back(static_cast<uint32_t>(v));
  }
  // base^k.
  static BigInteger power(uint32_t base, int k) {
    BigInteger r(1);
    for (int i = 0; i < k; ++i) r.multiply(base);
    return r;
  }

  BigInteger& multiply(uint32_t f) {
    uint64_t carry = 0;
    for (uint32_t& w : words_) {
      // Cannot overflow: (2^32 - 1)^2 plus a carry below 2^32 stays under 2^64.
      carry += static_cast<uint64_t>(w) * f;
      w = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) words_.push_back(static_cast<uint32_t>(carry));
    trim();
    return *this;
  }
  BigInteger& multiply(const BigInteger& b) {
    // The product grows in its own vector, so both factors stay readable until the end and `b` may
    // be this same object.
    std::vector<uint32_t> r(words_.size() + b.words_.size() + 1, 0);
    for (size_t i = 0; i < words_.size(); ++i) {
      uint64_t carry = 0;
      for (size_t j = 0; j < b.words_.size(); ++j) {
        // The largest possible sum is (2^32 - 1)^2 + 2 * (2^32 - 1) = 2^64 - 1, which just fits.
        carry += r[i + j] + static_cast<uint64_t>(words_[i]) * b.words_[j];
        r[i + j] = static_cast<uint32_t>(carry);
        carry >>= 32;
      }
      // Earlier rows reached no further than the word below this one, so it is still 0 and takes
      // the carry whole.
      r[i + b.words_.size()] += static_cast<uint32_t>(carry);
    }
    words_ = std::move(r);
    trim();
    return *this;
  }
  // Whole words of the shift become zero words at the bottom, and the rest moves bits through the
  // carry: 40 bits give one zero word and a shift by 8. `bits` must not be negative.
  BigInteger& shift_left(int bits) {
    BigInteger r;
    r.words_.assign(static_cast<size_t>(bits / 32), 0);
    uint64_t carry = 0;
    for (uint32_t w : words_) {
      carry |= static_cast<uint64_t>(w) << (bits % 32);
      r.words_.push_back(static_cast<uint32_t>(carry));
      carry >>= 32;
    }
    r.words_.push_back(static_cast<uint32_t>(carry));
    r.trim();
    *this = std::move(r);
    return *this;
  }
  // Divides by d, returning the remainder.
  uint32_t divide(uint32_t d) {
    uint64_t rest = 0;
    for (size_t i = words_.size(); i-- > 0;) {
      // `rest` is below `d` before each step, so the quotient of the step fits in one word. `d`
      // must not be 0.
      rest = (rest << 32) | words_[i];
      words_[i] = static_cast<uint32_t>(rest / d);
      rest %= d;
    }
    trim();
    return static_cast<uint32_t>(rest);
  }
  // *this - b. REQUIRES: *this >= b.
  BigInteger minus(const BigInteger& b) const {
    BigInteger r = *this;
    int64_t borrow = 0;
    for (size_t i = 0; i < r.words_.size(); ++i) {
      int64_t d = static_cast<int64_t>(r.words_[i]) - borrow - (i < b.words_.size() ? b.words_[i] : 0);
      borrow = d < 0;
      // A negative difference gets 2^32 added and borrows 1 from the next word: 0 - 1 is stored as
      // 0xFFFFFFFF.
      r.words_[i] = static_cast<uint32_t>(d + (borrow << 32));
    }
    r.trim();
    return r;
  }

  // One more than the position of the highest set bit: 2^32 is held as the words 0 and 1, which
  // gives 32 * 1 + 1 = 33.
  int bit_length() const {
    if (words_.empty()) return 0;
    int top = 32;
    while (!(words_.back() >> (top - 1))) --top;
    return static_cast<int>(32 * (words_.size() - 1)) + top;
  }
  bool bit(int i) const {
    const size_t w = static_cast<size_t>(i / 32);
    // Positions below 0 or past the top word read as clear, so bits() may start at a negative
    // `from` and gets zeros there.
    return i >= 0 && w < words_.size() && ((words_[w] >> (i % 32)) & 1);
  }
  // Whether any bit below `i` is set.
  bool any_bit_below(int i) const {
    for (int b = 0; b < i; ++b)
      if (bit(b)) return true;
    return false;
  }
  // The `count` (<= 64) bits from `from` up.
  uint64_t bits(int from, int count) const {
    uint64_t r = 0;
    for (int b = 0; b < count; ++b)
      if (bit(from + b)) r |= uint64_t{1} << b;
    return r;
  }

  friend int compare(const BigInteger& a, const BigInteger& b) {
    if (a.words_.size() != b.words_.size()) return a.words_.size() < b.words_.size() ? -1 : 1;
    for (size_t i = a.words_.size(); i-- > 0;)
      if (a.words_[i] != b.words_[i]) return a.words_[i] < b.words_[i] ? -1 : 1;
    return 0;
  }

 private:
  void trim() {
    while (!words_.empty() && words_.back() == 0) words_.pop_back();
  }
  std::vector<uint32_t> words_;
};

}  // namespace convert::testutil
