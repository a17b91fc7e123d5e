// Numbers written as text: singles, doubles and integers, the rounding rule's
// edge cases, and singles that read back as the same number.
#include "convert/number_to_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "convert/text_to_number.h"

namespace convert {
namespace {

std::string text_of(float v) { return std::string(number_to_text(v).view()); }
std::string text_of(double v) { return std::string(number_to_text(v).view()); }

struct SingleCase {
  float value;
  const char* text;
};

TEST(NumberToTextTest, Singles) {
  const SingleCase cases[] = {
      {555, " 555"},
      {100, " 100"},
      {999, " 999"},
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {-555, "-555"},
      // The 8th digit decides, carrying through nines.
      {2.9999996f, " 3"},
      {1299999.5f, " 1300000"},
      {1.2345675f, " 1.234568"},
      {1.0f / 3, " .3333333"},
      {2.0f / 3, " .6666667"},
      {0.1f, " .1"},   // stored slightly above 0.1
      {0.01f, " .01"}, // stored slightly below
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      // Where the forms part.
      {1000000, " 1000000"},
      {10000000, " 1E+07"},
      {1234567, " 1234567"},
      {12345678, " 1.234568E+07"},
      {0.1234567f, " .1234567"},
      {0.01234567f, " 1.234567E-02"},
      {0.0000001f, " .0000001"},
      {0.00000001f, " 1E-08"},
      {0.00000015f, " 1.5E-07"},
      {123.456f, " 123.456"},
      {9999999, " 9999999"},
      {99999999.0f, " 1E+08"},
      {16777216, " 1.677722E+07"},
      {1e10f, " 1E+10"},
      {-1.5e-20f, "-1.5E-20"},
      // The ends of the range.
      {FLT_MAX, " 3.402823E+38"},
      {FLT_MIN, " 1.175494E-38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {std::numeric_limits<float>::infinity(), " 1.#INF"},
      {-std::numeric_limits<float>::infinity(), "-1.#INF"},
      {std::bit_cast<float>(0x7FC00000u), " 1.#QNAN"},
      {std::bit_cast<float>(0xFFC00001u), "-1.#QNAN"},
      {std::bit_cast<float>(0xFFC00000u), "-1.#IND"},
  };
  for (const SingleCase& c : cases) EXPECT_EQ(text_of(c.value), c.text) << std::hexfloat << c.value;
}

struct DoubleCase {
  double value;
  const char* text;
};

TEST(NumberToTextTest, Doubles) {
  const DoubleCase cases[] = {
      {555, " 555"},
      {0.1, " .1"},
      {0.1 + 0.2, " .3"},
      {1.0 / 3, " .333333333333333"},
      {2.0 / 3, " .666666666666667"},
      {1e14, " 100000000000000"},
      {1e15, " 1D+15"},
      {123456789012345, " 123456789012345"},
      {1234567890123456, " 1.23456789012346D+15"},
      {1e-15, " .000000000000001"},
      {1e-16, " 1D-16"},
      {-2.5e-300, "-2.5D-300"},
      {9007199254740993.0, " 9.00719925474099D+15"},
      {DBL_MAX, " 1.79769313486232D+308"},
      {std::numeric_limits<double>::denorm_min(), " 4.94065645841247D-324"},
      {std::numeric_limits<double>::infinity(), " 1.#INF"},
      {std::bit_cast<double>(0x7FF0000000000001ull), " 1.#SNAN"},
      {std::bit_cast<double>(0xFFF8000000000000ull), "-1.#IND"},
      {std::bit_cast<double>(0x7FF8000000000000ull), " 1.#QNAN"},
  };
  for (const DoubleCase& c : cases) EXPECT_EQ(text_of(c.value), c.text) << std::hexfloat << c.value;
}

TEST(NumberToTextTest, Integers) {
  EXPECT_EQ(number_to_text(int16_t{0}).view(), " 0");
  EXPECT_EQ(number_to_text(int16_t{32767}).view(), " 32767");
  EXPECT_EQ(number_to_text(int16_t{-32768}).view(), "-32768");
  EXPECT_EQ(number_to_text(int32_t{555}).view(), " 555");
  EXPECT_EQ(number_to_text(int32_t{10000000}).view(), " 10000000");
  EXPECT_EQ(number_to_text(std::numeric_limits<int32_t>::min()).view(), "-2147483648");
}

// Where the rules part from correctly rounded conversions.
TEST(NumberToTextTest, RoundingRuleCases) {
  // Doubles: the 16-digit stage turns a 16th digit 4 followed by 5 or more
  // into a 5, which then rounds the 15th digit up; one rounding would not.
  const double d = 0.12345678901234546;
  char once[40];
  std::snprintf(once, sizeof once, "%.14e", d);
  EXPECT_EQ(std::string(once), "1.23456789012345e-01");
  EXPECT_EQ(text_of(d), " .123456789012346");

  // Singles: the 16-digit stage never moves the 8th digit across 5 for any
  // single (a search over all of them found none), but one single prints
  // its correctly rounded 7 digits and still does not read back: the text is
  // read to a double first, that double lies exactly halfway between two
  // singles, and the tie goes to the even one.
  const float x = std::bit_cast<float>(0x15AE43FDu);
  const float even = std::bit_cast<float>(0x15AE43FEu);
  const NumberText text = number_to_text(x);
  EXPECT_EQ(text.view(), " 7.038531E-26");
  EXPECT_EQ(std::strtof(std::string(text.view()).c_str(), nullptr), x);
  EXPECT_EQ(text_to_number(text.view()), (static_cast<double>(x) + static_cast<double>(even)) / 2);
  EXPECT_EQ(to_single(text_to_number(text.view())), even);
}

// Random singles print to texts that read back to the same single wherever 7
// digits are enough to tell it from its neighbours; the one exception of the
// test above is left out.
TEST(NumberToTextTest, SinglesReadBack) {
  std::mt19937 random(11);
  int checked = 0;
  for (int i = 0; i < 300000; ++i) {
    const uint32_t bits = static_cast<uint32_t>(random());
    const float value = std::bit_cast<float>(bits);
    if (!std::isfinite(value) || value == 0 || (bits & 0x7FFFFFFFu) == 0x15AE43FDu) continue;
    char shortest[40];
    std::snprintf(shortest, sizeof shortest, "%.6e", static_cast<double>(value));
    if (std::strtof(shortest, nullptr) != value) continue;  // 7 digits do not suffice
    const NumberText text = number_to_text(value);
    ASSERT_EQ(to_single(text_to_number(text.view())), value) << text.view() << " for " << shortest;
    ++checked;
  }
  EXPECT_GT(checked, 50000);  // about a third of all singles
}

}  // namespace
}  // namespace convert
