// The type-ahead rule shared by the list panes: the typed text, its timing and when its
// search is due.
#include "framework/views/typeselect.h"

#include <algorithm>

void TypeAhead::Key(unsigned char key, uint32_t time, uint32_t now, int32_t& sleep) {
  if (anyKey_ && time - lastKey_ < kRestartTicks) {
    lastKey_ = time;
    if (typed_[0] >= kMaxTyped) return;
  } else {
    typed_[0] = 0;
    lastKey_ = time;
  }
  anyKey_ = true;
  typed_[++typed_[0]] = key;
  // A due time of 0 means none is pending.
  due_ = std::max<uint32_t>(now + kSearchDelayTicks, 1);
  sleep = std::min<int32_t>(sleep, int32_t(kSearchDelayTicks));
}

bool TypeAhead::Due(uint32_t now, int32_t& sleep, StringPtr pattern) {
  if (due_ == 0) return false;
  sleep = 0;
  // Unsigned difference: counts across a wrap of the tick counter.
  if (int32_t(now - due_) < 0) return false;
  due_ = 0;
  if (typed_[0] == 0) return false;
  typed_[++typed_[0]] = '@';
  for (int i = 0; i <= typed_[0]; ++i) pattern[i] = typed_[i];
  return true;
}

bool TypeAhead::Holding(uint32_t now) const {
  return typed_[0] != 0 && now - lastKey_ < kRestartTicks;
}
