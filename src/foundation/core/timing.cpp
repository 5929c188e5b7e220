// Interval timers. CLOCK_MONOTONIC is immune to changes of the wall clock, so an
// interval never comes out negative because the user or NTP set the time.
#include "foundation/core/timing.h"

#include <ctime>

uint64_t GetPrecisionTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

double ElapsedMicroseconds(uint64_t start) {
  uint64_t now = GetPrecisionTime();
  if (start >= now) return 0;
  return double((now - start) / 1000);
}

double ElapsedMilliseconds(uint64_t start) {
  return ElapsedMicroseconds(start) / 1000.0;
}
