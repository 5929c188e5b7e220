// Type-ahead selection for lists: keys typed in quick succession build one text, which is
// looked up from the idle pass a short while after the last key, so that a burst of keys
// leads to one search. The flat list panes and the tree panes share this rule; each looks
// the text up in its own rows.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

class TypeAhead {
 public:
  // A key this long after the previous one starts a new text.
  static constexpr uint32_t kRestartTicks = 77;
  // The search waits this long after the last key.
  static constexpr uint32_t kSearchDelayTicks = 38;
  // Typed characters kept; the "@" a search appends makes the 20th byte.
  static constexpr uint8_t kMaxTyped = 19;

  // A typed key at the event's time (ticks); now is the tick count when it arrived.
  // Lowers sleep so that the idle pass comes back when the search is due.
  void Key(unsigned char key, uint32_t time, uint32_t now, int32_t& sleep);
  // From the idle pass: while a search is due the next pass is asked for at once; when
  // its time has come, answers true with the pattern to look for (the typed text with
  // "@" appended, which stays part of the text, so that a quick further key extends the
  // pattern behind it).
  bool Due(uint32_t now, int32_t& sleep, StringPtr pattern);
  // Whether a typed text is still open to further keys.
  bool Holding(uint32_t now) const;
  bool SearchPending() const { return due_ != 0; }
  ConstStringPtr Typed() const { return typed_; }

 private:
  uint32_t lastKey_ = 0;
  bool anyKey_ = false;
  Str31 typed_ = {0};
  uint32_t due_ = 0;
};
