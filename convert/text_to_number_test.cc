// Text read as a number: the syntax (signs, points, exponents, &H and &O,
// type suffixes), where the number ends, digits past the 19th, overflow and
// type mismatch, each requested kind, and random texts against strtod.
#include "base/raised_error_testutil.h"
#include "convert/text_to_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "base/errors.h"
#include "convert/big_integer_testutil.h"

namespace convert {
namespace {

constexpr int kEnd = kEndOfText;

using base::raised_error;

struct ReadCase {
  std::string text;
  double value;
  int terminator;
};

TEST(TextToNumberTest, ReadsTheNumberSyntax) {
  const ReadCase cases[] = {
      {"205", 205, kEnd},
      {"  2 0 5", 205, kEnd},
      {"2.05E2", 205, kEnd},
      {"2.05e+2", 205, kEnd},
      {"20500E-2", 205, kEnd},
      {".205E3", 205, kEnd},
      {"1E2", 100, kEnd},
      {"1e2", 100, kEnd},
      {"1D2", 100, kEnd},
      {"1d2", 100, kEnd},
      {"1E3", 1000, kEnd},
      {"&HCD", 205, kEnd},
      {"&hcd", 205, kEnd},
      {"&O315", 205, kEnd},
      {"&315", 205, kEnd},
      {"&HFFFF", -1, kEnd},
      {"&HFFFF&", 65535, kEnd},
      {"&H10000", 65536, kEnd},
      {"&H", 0, kEnd},
      {"&HZ", 0, 'Z'},
      {"&8", 0, '8'},
      {"&H+F", 15, kEnd},
      {"&-0", 0, kEnd},
      {"12abc", 12, 'A'},
      {"1,5", 1, ','},
      {"abc", 0, 'A'},
      {"", 0, kEnd},
      {"+", 0, kEnd},
      {"-", 0, kEnd},
      {".", 0, kEnd},
      {".5", 0.5, kEnd},
      {"5.", 5, kEnd},
      {"1E", 1, kEnd},
      {"1E+", 1, kEnd},
      {"9E", 9, kEnd},
      {"E5", 0, kEnd},
      {"99!", 99, kEnd},
      {"99#", 99, kEnd},
      {"99%", 99, kEnd},
      // Only the first 19 significant digits count: the value is an exact tie
      // between two doubles and goes to the even one.
      {"9007199254740993.0000000001", 9007199254740992.0, kEnd},
      {"1E-400", 0, kEnd},
      // Blanks: CR counts inside a decimal number but not after its suffix.
      {"1 2 . 5", 12.5, kEnd},
      {"1\r2\t3\n4", 1234, kEnd},
      {"-12.5e-1 x", -1.25, 'X'},
      {"1E 2", 100, kEnd},
      {"- 7", -7, kEnd},
      {"7 \r ,", 7, ','},
      {"7%\r", 7, '\r'},
      {"7%\n\t x", 7, 'X'},
      // What cannot continue the number is left for the caller.
      {"1.2.3", 1.2, '.'},
      {"1+2", 1, '+'},
      {"1E2E3", 100, 'E'},
      {"dog", 0, 'O'},  // the D is an exponent letter
      {"0000000000000000000000000205", 205, kEnd},
      {"0.000205E6", 205, kEnd},
      // Radix forms: no blanks inside, sign rules, 16- and 32-bit readings.
      {"&HFFFFFFFF", -1, kEnd},
      {"&HFFFFFFFF&", -1, kEnd},
      {"&H7FFFFFFF", 2147483647, kEnd},
      {"&H80000000", -2147483648.0, kEnd},
      {"&H8000", -32768, kEnd},
      {"&H8000&", 32768, kEnd},
      {"&H7FFF%", 32767, kEnd},
      {"&HFFFF%", -1, kEnd},
      {"&O", 0, kEnd},
      {"&o17", 15, kEnd},
      {"&37777777777", -1, kEnd},
      {"&H1G", 1, 'G'},
      {"&h 1", 0, '1'},
      {"&H-0", 0, kEnd},
      {"&+17", 15, kEnd},
      {"&HCD @", 205, '@'},
      {"&HCD!x", 205, 'X'},
      // Suffixes at the edges of their ranges.
      {"32767%", 32767, kEnd},
      {"-32768%", -32768, kEnd},
      {"2147483647&", 2147483647, kEnd},
      {"-2147483648&", -2147483648.0, kEnd},
      {"1.2345@", 1.2345, kEnd},
      {"922337203685477@", 922337203685477.0, kEnd},
      // The at-sign bound is decided on the digits as written: these read as
      // doubles whose products with 10^4 lie outside, or round onto, the
      // bound.
      {"922337203685477.5807@", 922337203685477.5807, kEnd},
      {"-922337203685477.5808@", -922337203685477.5808, kEnd},
      {"-922337203685477.58@", -922337203685477.58, kEnd},
      {"0000000000000000000000001.5@", 1.5, kEnd},
      {"-%", 0, kEnd},
      {"5 !", 5, kEnd},
      // Exponents: saturation, clamp, the ends of the double range.
      {"0E99999", 0, kEnd},
      {"1E-99999", 0, kEnd},
      {"1E32768", std::numeric_limits<double>::quiet_NaN(), kEnd},  // see the error table
      {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min(), kEnd},
      {"2.2250738585072014E-308", DBL_MIN, kEnd},
      {"1.7976931348623157E308", DBL_MAX, kEnd},
  };
  for (const ReadCase& c : cases) {
    if (std::isnan(c.value)) continue;
    SCOPED_TRACE("text \"" + c.text + "\"");
    const FieldNumber n = text_to_number(c.text, 0, NumericKind::kDouble);
    EXPECT_EQ(n.value, c.value);
    EXPECT_EQ(n.terminator, c.terminator);
    EXPECT_EQ(text_to_number(c.text), c.value);
  }
  // The sign goes onto a zero mantissa, but not onto a text without digits.
  EXPECT_TRUE(std::signbit(text_to_number("-0")));
  EXPECT_FALSE(std::signbit(text_to_number("-E5")));
}

TEST(TextToNumberTest, ReportsWhereTheNumberEnded) {
  const FieldNumber a = text_to_number("AC 205 , x", 2, NumericKind::kSingle);
  EXPECT_EQ(a.value, 205);
  EXPECT_EQ(a.terminator, ',');
  EXPECT_EQ(a.end, 7u);
  const FieldNumber b = text_to_number("9,1E2abc", 2, NumericKind::kSingle);
  EXPECT_EQ(b.value, 100);
  EXPECT_EQ(b.terminator, 'A');
  EXPECT_EQ(b.end, 5u);
  const FieldNumber c = text_to_number("x", 1, NumericKind::kSingle);
  EXPECT_EQ(c.value, 0);
  EXPECT_EQ(c.terminator, kEnd);
  EXPECT_EQ(c.end, 1u);
}

TEST(TextToNumberTest, DigitsPastThe19thOnlyCountForTheScale) {
  const std::pair<const char*, const char*> same[] = {
      {"123456789012345678901234567890", "1234567890123456789E11"},
      {"1.23456789012345678999", "1.234567890123456789"},
      {"0.000012345678901234567899", "0.00001234567890123456789"},
      {"99999999999999999999", "9999999999999999999E1"},
  };
  for (const auto& [longer, cut] : same) EXPECT_EQ(text_to_number(longer), text_to_number(cut)) << longer;
}

struct ErrorCase {
  std::string text;
  NumericKind kind;
  int error;
};

TEST(TextToNumberTest, RaisesOverflowAndTypeMismatch) {
  constexpr auto kD = NumericKind::kDouble;
  constexpr auto kS = NumericKind::kSingle;
  const ErrorCase cases[] = {
      {"&H-1", kD, base::kOverflow},
      {"&-1", kD, base::kOverflow},
      {"&-8", kD, base::kOverflow},
      {"&+", kD, base::kOverflow},
      {"&H-", kD, base::kOverflow},
      {"&H100000000", kD, base::kOverflow},
      {"&40000000000", kD, base::kOverflow},
      {"2.5%", kD, base::kTypeMismatch},
      {"40000%", kD, base::kTypeMismatch},
      {"1E2%", kD, base::kTypeMismatch},
      {"32768%", kD, base::kTypeMismatch},
      {"-32769%", kD, base::kTypeMismatch},
      {"1.%", kD, base::kTypeMismatch},
      {"1E%", kD, base::kTypeMismatch},
      {"&H10000%", kD, base::kTypeMismatch},
      {"2.5&", kD, base::kTypeMismatch},
      {".5&", kD, base::kTypeMismatch},
      {"2147483648&", kD, base::kTypeMismatch},
      {"1E2@", kD, base::kTypeMismatch},
      {"1.23456@", kD, base::kTypeMismatch},
      {"922337203685477.5808@", kD, base::kTypeMismatch},
      {"922337203685477.581@", kD, base::kTypeMismatch},
      {"-922337203685477.5809@", kD, base::kTypeMismatch},
      {"-922337203685477.6@", kD, base::kTypeMismatch},
      {"-922337203685478@", kD, base::kTypeMismatch},
      {"99999999999999999999@", kD, base::kTypeMismatch},
      {"1E400", kD, base::kOverflow},
      {"1E32767", kD, base::kOverflow},
      {"1E32768", kD, base::kOverflow},
      // At least the largest double overflows, although the correctly
      // rounded double would be the largest double itself.
      {"1.7976931348623158E308", kD, base::kOverflow},
      // The suffix is checked before the overflow is raised.
      {"1E400%", kD, base::kTypeMismatch},
      {"1E400!", kD, base::kOverflow},
      {"3.5E38", kS, base::kOverflow},
      {"1E39", kS, base::kOverflow},
      {"-3.5E38", kS, base::kOverflow},
      {"32767.5", NumericKind::kInteger16, base::kOverflow},
      {"-32769", NumericKind::kInteger16, base::kOverflow},
      {"2147483648", NumericKind::kInteger32, base::kOverflow},
      {"1E15", NumericKind::kCurrency, base::kOverflow},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(raised_error([&] { text_to_number(c.text, 0, c.kind); }), c.error) << c.text;
    if (c.kind == kD) {
      EXPECT_EQ(raised_error([&] { text_to_number(c.text); }), c.error) << c.text;
    }
  }
}

TEST(TextToNumberTest, GivesTheRequestedKind) {
  struct KindCase {
    const char* text;
    NumericKind kind;
    double value;
  };
  const KindCase cases[] = {
      {"0.1", NumericKind::kSingle, static_cast<double>(0.1f)},
      {"3.4E38", NumericKind::kSingle, static_cast<double>(3.4e38f)},
      {"1E-45", NumericKind::kSingle, static_cast<double>(std::numeric_limits<float>::denorm_min())},
      {"1E-50", NumericKind::kSingle, 0.0},
      {"16777217", NumericKind::kSingle, 16777216.0},  // a tie goes to even
      {"16777219", NumericKind::kSingle, 16777220.0},
      {"2.5", NumericKind::kInteger16, 2},
      {"3.5", NumericKind::kInteger16, 4},
      {"-32768.5", NumericKind::kInteger16, -32768},
      {"2147483647.4", NumericKind::kInteger32, 2147483647.0},
      {"1.23456", NumericKind::kCurrency, 1.2346},
      {"205", NumericKind::kDouble, 205},
  };
  for (const KindCase& c : cases) EXPECT_EQ(text_to_number(c.text, 0, c.kind).value, c.value) << c.text;
  EXPECT_EQ(to_single(0.1), 0.1f);
  EXPECT_EQ(to_single(static_cast<double>(FLT_MAX)), FLT_MAX);
  EXPECT_EQ(raised_error([] { to_single(std::numeric_limits<double>::infinity()); }), base::kOverflow);
  EXPECT_TRUE(std::isnan(to_single(std::numeric_limits<double>::quiet_NaN())));
  // Half a unit past the largest single rounds up, out of range; just less
  // rounds down to it.
  const double past = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
  EXPECT_EQ(raised_error([&] { to_single(past); }), base::kOverflow);
  EXPECT_EQ(to_single(std::nextafter(past, 0.0)), FLT_MAX);
}

TEST(TextToNumberTest, WorkLimits) {
  // The value form copies a text of 128 characters or more after its leading
  // blanks, and then only 128 of them.
  EXPECT_GT(text_to_number(std::string(127, '9')), 9.9e126);
  EXPECT_LT(text_to_number(std::string(127, '9')), 1.1e127);
  const double copied = text_to_number(std::string(128, '9'));
  EXPECT_EQ(text_to_number(std::string(130, '9')), copied);
  EXPECT_EQ(text_to_number(std::string(200, ' ') + std::string(130, '9')), copied);
  EXPECT_EQ(text_to_number(std::string(120, ' ') + "12345678901"), 12345678901.0);
  EXPECT_EQ(text_to_number(" \t\n" + std::string(126, ' ') + "12345"), 12345.0);
  EXPECT_EQ(text_to_number(std::string(128, '0') + "5"), 0.0);
  EXPECT_EQ(text_to_number(std::string(127, '0') + "5"), 5.0);
  EXPECT_EQ(text_to_number(std::string(126, '0') + "5"), 5.0);

  // The field form examines 255 characters from its start.
  const std::string field = "AC:" + std::string(252, ' ') + "12345";
  const FieldNumber n = text_to_number(field, 3, NumericKind::kSingle);
  EXPECT_EQ(n.value, 123.0);
  EXPECT_EQ(n.terminator, kEnd);
  EXPECT_EQ(n.end, 258u);
  EXPECT_EQ(text_to_number(field, 5, NumericKind::kSingle).value, 12345.0);
}

// Every text of at most three printable characters that reads as 100 to 999
// is three digits with a first digit 1-9, or a digit 1-9, D or E in either
// case, and 2; and every such text does read in that range.
TEST(TextToNumberTest, ThreeCharacterAnswers) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto expected_form = [&](const std::string& t) {
    if (t.size() != 3 || t[0] < '1' || t[0] > '9') return false;
    if (digit(t[1]) && digit(t[2])) return true;
    return std::string("DEde").find(t[1]) != std::string::npos && t[2] == '2';
  };
  int in_range = 0, errors = 0;
  std::string text;
  auto check = [&] {
    double value = 0;
    bool failed = false;
    try {
      value = text_to_number(text);
    } catch (const base::RaisedError& e) {
      failed = true;
      ++errors;
      ASSERT_TRUE(e.number == base::kOverflow || e.number == base::kTypeMismatch) << text;
    }
    const bool in = !failed && value >= 100 && value <= 999;
    in_range += in;
    ASSERT_EQ(in, expected_form(text)) << "\"" << text << "\" reads " << value;
  };
  check();
  for (int a = 32; a <= 126; ++a) {
    text.assign(1, static_cast<char>(a));
    check();
    for (int b = 32; b <= 126; ++b) {
      text.assign({static_cast<char>(a), static_cast<char>(b)});
      check();
      for (int c = 32; c <= 126; ++c) {
        text.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        check();
      }
    }
  }
  EXPECT_EQ(in_range, 900 + 9 * 4);
  EXPECT_GT(errors, 0);  // &-1, &+, 1.%, .5& and the like
}

using testutil::BigInteger;

// Whether the exact value digits * 10^exponent lies within 2^-61 of itself
// from the midpoint of the adjacent doubles a and b. Scaling by a power of ten
// from the table takes at most three table entries and three products, each
// within 2^-64 relatively, so a reading can only land on the far side of a
// midpoint that close.
bool near_midpoint(uint64_t digits, int exponent, double a, double b) {
  const double low = std::min(a, b);
  int binary;
  const double fraction = std::frexp(low, &binary);
  const uint64_t k = 2 * static_cast<uint64_t>(std::ldexp(fraction, 53)) + 1;
  const int f = binary - 53 - 1;  // midpoint = k * 2^f
  const int fives = std::max(0, -exponent);
  const int twos = std::max({0, -exponent, -f});
  BigInteger x = BigInteger(digits);
  x.multiply(BigInteger::power(5, exponent + fives)).shift_left(exponent + twos);
  BigInteger m = BigInteger(k);
  m.multiply(BigInteger::power(5, fives)).shift_left(f + twos);
  BigInteger distance = compare(x, m) >= 0 ? x.minus(m) : m.minus(x);
  return compare(distance.shift_left(61), x) <= 0;
}

// Random decimal texts of at most 19 significant digits read to the double
// that strtod gives, except where the exact value lies so close to the
// midpoint between two doubles that the 64-bit scaling can fall on either
// side of it.
TEST(TextToNumberTest, AgreesWithStrtod) {
  std::mt19937_64 random(3);
  int explained = 0;
  constexpr int kCount = 200000;
  for (int i = 0; i < kCount; ++i) {
    const int length = 1 + static_cast<int>(random() % 19);
    std::string digits;
    uint64_t value = 0;
    for (int d = 0; d < length; ++d) {
      const int digit = static_cast<int>(random() % 10) + (d == 0 && random() % 8 != 0);
      digits += static_cast<char>('0' + std::min(digit, 9));
      value = value * 10 + static_cast<uint64_t>(digits.back() - '0');
    }
    const int point = static_cast<int>(random() % (length + 1));
    const int written_exponent = static_cast<int>(random() % 81) - 40;
    std::string text = digits;
    if (point < length || random() % 2) text.insert(static_cast<size_t>(point), 1, '.');
    if (i % 5 != 0) text.append(1, random() % 2 ? 'E' : 'd').append(std::to_string(written_exponent));
    const int exponent = (i % 5 != 0 ? written_exponent : 0) - (length - point);

    std::string for_strtod = text;
    for (char& c : for_strtod)
      if (c == 'd') c = 'e';
    const double expected = std::strtod(for_strtod.c_str(), nullptr);
    const double got = text_to_number(text);
    if (got == expected) continue;
    ASSERT_EQ(std::nextafter(expected, got), got) << text;
    ASSERT_TRUE(near_midpoint(value, exponent, expected, got)) << text;
    ++explained;
  }
  // Such readings are rare; report how many this run met.
  RecordProperty("near_midpoint", explained);
  EXPECT_LT(explained, kCount / 100);
}

// Readings met by the test above where the 64-bit scaling lands on the other
// side of a midpoint than the exact value, so the result is one unit away
// from the correctly rounded double (given as `units` above or below it).
TEST(TextToNumberTest, ScalingCanRoundAcrossAMidpoint) {
  struct Case {
    const char* text;
    uint64_t digits;  // the text is digits * 10^exponent
    int exponent;
    int units;
  };
  const Case cases[] = {
      {"1.2148312", 12148312, -7, -1},            // two reciprocals, 10^-2 and 10^-16
      {"2.91E-11", 291, -13, +1},
      {".653161382653", 653161382653, -12, -1},
      {"51.359915E37", 51359915, 31, +1},         // exact 10^4 and 10^16, two rounded products
      {"2402288629E39", 2402288629, 39, -1},
      // Exact ties between two doubles: the inexact 10^-3 and 10^-1 move the
      // scaled value off the tie.
      {"3031740531971552.75", 303174053197155275, -2, -1},
      {"7108931827966839.5", 71089318279668395, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const double correct = std::strtod(c.text, nullptr);
    const double expected = std::nextafter(correct, c.units > 0 ? HUGE_VAL : -HUGE_VAL);
    EXPECT_EQ(text_to_number(c.text), expected);
    EXPECT_TRUE(near_midpoint(c.digits, c.exponent, correct, expected));
  }
}

}  // namespace
}  // namespace convert
