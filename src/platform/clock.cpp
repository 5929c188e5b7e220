// The clock switch and the system clock over clock_gettime and the C library's zone.
#include "platform/clock.h"

#include <time.h>

namespace platform {

namespace {
Clock* currentClock = nullptr;
}

Clock& CurrentClock() {
  return currentClock ? *currentClock : SystemClock::Instance();
}
void SetClock(Clock* clock) {
  currentClock = clock;
}

uint64_t MonotonicNanoseconds() {
  return CurrentClock().MonotonicNanoseconds();
}
WallClockTime WallClockNow() {
  return CurrentClock().WallClockNow();
}

SystemClock& SystemClock::Instance() {
  static SystemClock instance;
  return instance;
}

uint64_t SystemClock::MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

WallClockTime SystemClock::WallClockNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // localtime_r alone need not notice a changed TZ; tzset makes it re-read.
  tzset();
  tm local{};
  WallClockTime result;
  result.unixSeconds = now.tv_sec;
  if (localtime_r(&now.tv_sec, &local)) result.utcOffsetSeconds = int32_t(local.tm_gmtoff);
  return result;
}

}  // namespace platform
