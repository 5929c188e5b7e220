// Interval timers over the monotonic clock, for measuring work and time slices.
#pragma once

#include <cstdint>

// Nanoseconds of the monotonic clock (never set back, counts from an arbitrary start).
uint64_t GetPrecisionTime();
// Whole microseconds since `start` (taken with GetPrecisionTime); 0 for a future start.
double ElapsedMicroseconds(uint64_t start);
// The same whole microseconds, in milliseconds.
double ElapsedMilliseconds(uint64_t start);
