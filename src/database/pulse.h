// The engine's pulse: a long step of the engine (an index walk over many items, the
// tabulation of a large selection) cannot be cut into records by its caller, so it calls
// back now and then, at points where the walk resumes unharmed after the callback read the
// database through other selections. A caller that must keep its event loop running
// installs the pulse for the length of its work; the database knows nothing of what it does.
#pragma once

#include <cstdint>

class StEnginePulse {
 public:
  // call runs when at least intervalMs have passed since the pulse was installed or last
  // called; it must not throw. Pulses nest: the inner one holds until it ends. A call is
  // never made from inside another.
  StEnginePulse(void (*call)(void* reference), void* reference, uint32_t intervalMs);
  ~StEnginePulse();
  StEnginePulse(const StEnginePulse&) = delete;
  StEnginePulse& operator=(const StEnginePulse&) = delete;

  // Calls made by every pulse so far, for tests.
  static uint64_t Calls();

 private:
  friend bool EnginePulseDue(uint32_t items);
  friend void EnginePulseNow();
  bool Due(uint32_t items);
  void Call();

  void (*call_)(void*);
  void* reference_;
  uint32_t intervalMs_;
  uint64_t lastMs_;
  uint32_t items_ = 0;
  bool calling_ = false;
  StEnginePulse* outer_;
};

extern StEnginePulse* gEnginePulse;

// items units of work done at a point where the walk can be resumed: the clock is read
// once every few hundred units.
void EnginePulse(uint32_t items);
// The same in two halves, for a walk that must note where it stands before the call:
// whether a call is due, then the call.
bool EnginePulseDue(uint32_t items);
void EnginePulseNow();
