// The clocks the program reads, in place of the platform's time services: a monotonic
// clock for ticks and timing, and the wall clock with the local time zone's offset for
// today's date. The system clock is in use by default; tests install a clock they can
// set and advance, so that dates and tick timing can be pinned.
#pragma once

#include <cstdint>

namespace platform {

struct WallClockTime {
  int64_t unixSeconds = 0;       // whole seconds since 1970 UTC
  int32_t utcOffsetSeconds = 0;  // local time minus UTC at that moment (east positive)
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Never goes backwards; its zero point is arbitrary.
  virtual uint64_t MonotonicNanoseconds() = 0;
  virtual WallClockTime WallClockNow() = 0;
};

// The clock in use; never null. Setting null restores the system clock.
Clock& CurrentClock();
void SetClock(Clock* clock);

uint64_t MonotonicNanoseconds();
WallClockTime WallClockNow();

// The machine's clocks and the process's local time zone (TZ, else the system's).
class SystemClock : public Clock {
 public:
  static SystemClock& Instance();
  uint64_t MonotonicNanoseconds() override;
  WallClockTime WallClockNow() override;
};

// A clock that stands still until told otherwise.
class TestClock : public Clock {
 public:
  uint64_t MonotonicNanoseconds() override { return monotonic_; }
  WallClockTime WallClockNow() override { return wall_; }

  void SetMonotonicNanoseconds(uint64_t nanoseconds) { monotonic_ = nanoseconds; }
  void AdvanceNanoseconds(uint64_t nanoseconds) { monotonic_ += nanoseconds; }
  void SetWallClock(int64_t unixSeconds, int32_t utcOffsetSeconds) {
    wall_ = {unixSeconds, utcOffsetSeconds};
  }

 private:
  uint64_t monotonic_ = 0;
  WallClockTime wall_;
};

}  // namespace platform
