/*
 * Keeps the installed pulses as a stack threaded through outer_, with gEnginePulse at its top, and
 * checks two things before a callback: work units are summed first, and the clock is read once the
 * sum reaches 256. Pulses must therefore end in the reverse order of their creation.
 */
#include "database/pulse.h"

#include <chrono>

StEnginePulse* gEnginePulse = nullptr;

namespace {

uint64_t sCalls = 0;
// Units between readings of the clock: a reading costs about as much as a few index items.
constexpr uint32_t kItemsPerReading = 256;

uint64_t NowMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

StEnginePulse::StEnginePulse(void (*call)(void*), void* reference, uint32_t intervalMs)
    : call_(call), reference_(reference), intervalMs_(intervalMs), lastMs_(NowMs()), outer_(gEnginePulse) {
  gEnginePulse = this;
}

StEnginePulse::~StEnginePulse() { gEnginePulse = outer_; }

uint64_t StEnginePulse::Calls() { return sCalls; }

bool StEnginePulse::Due(uint32_t items) {
  if (calling_) return false;
  items_ += items;
  if (items_ < kItemsPerReading) return false;
  items_ = 0;
  return NowMs() - lastMs_ >= intervalMs_;
}

void StEnginePulse::Call() {
  if (calling_) return;
  calling_ = true;
  ++sCalls;
  call_(reference_);
  calling_ = false;
  // Timed from the callback's end, so a slow callback does not make the next one due at once.
  lastMs_ = NowMs();
}

bool EnginePulseDue(uint32_t items) { return gEnginePulse != nullptr && gEnginePulse->Due(items); }

void EnginePulseNow() {
  if (gEnginePulse != nullptr) gEnginePulse->Call();
}

void EnginePulse(uint32_t items) {
  if (EnginePulseDue(items)) EnginePulseNow();
}
