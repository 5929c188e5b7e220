/*
 * Checks elapsed times against a real sleep, with tight lower bounds and one loose upper bound,
 * because a sleep may overrun.
 */
#include "foundation/core/timing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

TEST(Timing, ElapsedTimeCountsWholeMicrosecondsSinceTheStart) {
  uint64_t start = GetPrecisionTime();
  std::this_thread::sleep_for(std::chrono::microseconds(2500));
  double micro = ElapsedMicroseconds(start);
  // Read second, so it can't be less than micro.
  double milli = ElapsedMilliseconds(start);

  EXPECT_GE(micro, 2500);
  EXPECT_EQ(micro, std::floor(micro));
  EXPECT_GE(milli, 2.5);
  EXPECT_GE(milli, micro / 1000.0);
  EXPECT_LT(milli, 1000);  // the units are right, whatever the machine's load
}

TEST(Timing, StartInTheFutureGivesNoElapsedTime) {
  // An unsigned difference would wrap to a huge value here.
  uint64_t later = GetPrecisionTime() + 1000000000u;
  EXPECT_EQ(ElapsedMicroseconds(later), 0);
  EXPECT_EQ(ElapsedMilliseconds(later), 0);
}
