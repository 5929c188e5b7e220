/*
 * Checks that a floating-point value turned into an integer loses its fraction toward zero, so
 * -2.9 gives -2, that values beyond the type stop at its nearest limit, and that NaN gives 0.
 */
#include "foundation/bytes/saturate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SaturatingCast, StopsAtTheLimitsAndTakesNaNAsZero) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct {
    double value;
    int32_t expected;
  } const cases[] = {
      {std::nan(""), 0},  {-std::nan(""), 0}, {2.9, 2},          {-2.9, -2},
      {1e20, kMax},       {-1e20, kMin},      {2147483647.5, kMax}, {-2147483648.5, kMin},
      {2147483646.0, kMax - 1}, {INFINITY, kMax}, {-INFINITY, kMin}, {-0.0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SaturatingInt32(c.value), c.expected) << c.value;
  EXPECT_EQ(SaturatingCast<int16_t>(40000.0), 32767);
  EXPECT_EQ(SaturatingCast<int16_t>(-40000.0), -32768);
  // 1e19 is above the largest int64_t, about 9.22e18.
  EXPECT_EQ(SaturatingCast<int64_t>(1e19), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(SaturatingCast<uint8_t>(-3.0), 0);
}
