/*
 * Checks the system clock against the C library's time and zone settings, and the swapping in of a
 * test clock. The zone cases change TZ for the whole process through a scoped guard that restores
 * it. The last case installs its own clock behind the free functions and must take it out again
 * before that clock is destroyed.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace {

// Sets TZ for one test and puts the previous value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    // The C library takes up the changed TZ here; the destructor does the same after restoring it.
    tzset();
  }
  ~ScopedTimeZone() {
    if (previous_)
      setenv("TZ", previous_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set at all, which differs from set to an empty string: the destructor
  // then removes the variable.
  std::optional<std::string> previous_;
};

}  // namespace

TEST(SystemClock, WallClockIsUnixTimeWithTheZoneOffset) {
  // POSIX zone strings count hours west as positive, so -5:30 means 19800 seconds ahead of UTC.
  ScopedTimeZone zone("XST-5:30");  // five and a half hours east of UTC
  // time() reads the coarse clock, which may lag the precise one by a tick.
  auto seconds = [] {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec;
  };
  // Readings on both sides bracket the one under test, so a second ticking over in between does no
  // harm.
  time_t before = seconds();
  platform::WallClockTime now = platform::SystemClock::Instance().WallClockNow();
  time_t after = seconds();
  EXPECT_GE(now.unixSeconds, before);
  EXPECT_LE(now.unixSeconds, after);
  EXPECT_EQ(now.utcOffsetSeconds, 5 * 3600 + 30 * 60);
}

TEST(SystemClock, OffsetFollowsAChangedZone) {
  {
    // The block ends this guard before the next one starts, so the second saves the original zone
    // and not UTC0.
    ScopedTimeZone zone("UTC0");
    EXPECT_EQ(platform::SystemClock::Instance().WallClockNow().utcOffsetSeconds, 0);
  }
  ScopedTimeZone zone("YST8");  // eight hours west
  EXPECT_EQ(platform::SystemClock::Instance().WallClockNow().utcOffsetSeconds, -8 * 3600);
}

TEST(SystemClock, MonotonicTimeNeverGoesBack) {
  uint64_t previous = platform::SystemClock::Instance().MonotonicNanoseconds();
  for (int i = 0; i < 1000; ++i) {
    uint64_t now = platform::SystemClock::Instance().MonotonicNanoseconds();
    // Equal readings pass; only a step backwards fails.
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(Clock, TestClockReplacesTheSystemClockUntilReset) {
  platform::TestClock clock;
  clock.SetMonotonicNanoseconds(1000);
  clock.SetWallClock(1'700'000'000, -3600);
  platform::SetClock(&clock);
  EXPECT_EQ(&platform::CurrentClock(), &clock);
  clock.AdvanceNanoseconds(500);
  EXPECT_EQ(platform::MonotonicNanoseconds(), 1500u);
  EXPECT_EQ(platform::WallClockNow().unixSeconds, 1'700'000'000);
  EXPECT_EQ(platform::WallClockNow().utcOffsetSeconds, -3600);
  platform::SetClock(nullptr);
  EXPECT_EQ(&platform::CurrentClock(), &platform::SystemClock::Instance());
}
