// The rounding helpers against the C library's own.
#include "base/rounding.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Rounding, AsTheCLibraryRounds) {
  // 0.49999999999999994 must give 0, though adding 0.5 to it in a double yields 1;
  // 4503599627370495.5 is the last tie below 2^52, from where both helpers skip rounding.
  const double cases[] = {0.0, -0.0, 0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 0.49999999999999994,
                          -0.49999999999999994, 1e-300, -0.3, 2.4999999999999996, 3.5000000000000004,
                          4503599627370495.5, 4503599627370496.0, 9007199254740993.0, -123456.5,
                          32767.5, -32768.5, 2147483647.5, 1e15 + 0.5, 922337203685477.5};
  for (const double value : cases) {
    const double even = round_to_even(value);
    EXPECT_EQ(even, std::nearbyint(value)) << value;
    // -0.0 equals 0.0, so only the sign bit shows that -0.3 became -0.0.
    EXPECT_EQ(std::signbit(even), std::signbit(std::nearbyint(value))) << value;
    EXPECT_EQ(round_half_away(value), std::llround(value)) << value;
  }
  // Outside the table because llround() has no specified result for NaN or infinity.
  EXPECT_TRUE(std::isnan(round_to_even(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(round_to_even(std::numeric_limits<double>::infinity()),
            std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace base
