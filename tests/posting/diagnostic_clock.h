// A clock for the Diagnostics window's tests that moves a tick at every reading, as time
// passes while a check works, so that the window's progress updates redraw and pump events.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace qs_test {

class MovingClock : public platform::Clock {
 public:
  uint64_t MonotonicNanoseconds() override { return now += 1'000'000'000 / 60; }
  platform::WallClockTime WallClockNow() override { return {1'700'000'000, 0}; }
  uint64_t now = 1'000'000'000'000;
};

}  // namespace qs_test
