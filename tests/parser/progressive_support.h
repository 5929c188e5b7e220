// Shared by the tests of the time-sliced finds and row writing: a clock that moves on by a
// fixed step each time it is read, so that a budget runs out after a known number of
// records, and a count of the error messages logged while it lives.
#pragma once

#include <string>

#include "database/fsselection.h"
#include "foundation/core/log.h"
#include "platform/clock.h"

namespace qs_test {

// Installed for its lifetime.
class SteppingClock : public platform::Clock {
 public:
  explicit SteppingClock(uint64_t stepMilliseconds) : step(stepMilliseconds * 1'000'000ull) {
    platform::SetClock(this);
  }
  ~SteppingClock() override { platform::SetClock(nullptr); }
  SteppingClock(const SteppingClock&) = delete;
  SteppingClock& operator=(const SteppingClock&) = delete;

  uint64_t MonotonicNanoseconds() override { return now += step; }
  platform::WallClockTime WallClockNow() override { return {}; }

 private:
  uint64_t step;
  uint64_t now = 0;
};

// Counts the error messages that hold a text.
class ErrorCounter {
 public:
  explicit ErrorCounter(std::string sought) {
    text = std::move(sought);
    count = 0;
    gErrorHook = [](const char* message) {
      if (std::string(message).find(text) != std::string::npos) ++count;
    };
  }
  ~ErrorCounter() { gErrorHook = nullptr; }
  ErrorCounter(const ErrorCounter&) = delete;
  ErrorCounter& operator=(const ErrorCounter&) = delete;

  int Count() const { return count; }

 private:
  static inline std::string text;
  static inline int count = 0;
};

// The sequence number of the record last added to the table.
inline uint32_t LastSequence(int16_t table) {
  CSelection* selection = CSelection::New(table, "");
  selection->AllRecords();
  selection->LastRecord();
  uint32_t sequence = selection->SequenceNumber();
  selection->Dispose();
  return sequence;
}

}  // namespace qs_test
