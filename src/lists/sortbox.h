// The sort box: the small button at the right end of a list's column heading that shows
// the direction the list is sorted in and reverses it when clicked, by sending the sort
// commands up its chain of command.
#pragma once

#include <cstdint>

#include "framework/views/view.h"

class CSortBox : public CPane {
 public:
  static constexpr int32_t kSortAscending = 87356;
  static constexpr int32_t kSortDescending = 87357;
  static constexpr int16_t kAscendingIcon = 162;
  static constexpr int16_t kDescendingIcon = 163;

  // 16 points wide and 20 high (18 by 21 with a border), at the right end of the heading
  // row of rect (the enclosure's frame coordinates).
  void ISortBox(CView* enclosure, CBureaucrat* supervisor, const LongRect& rect,
                bool ascending, bool border);
  // The direction shown, redrawn when it changes; nothing is sent.
  void SetAscending(bool ascending);
  // Reverses the direction as a click would, without one.
  void QuasiHit();

  void Draw(const LongRect& area) override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void AdjustCursor(const LongPoint& point) override;
  void Activate() override;
  void Deactivate() override;

  uint8_t ascending = 1;
  uint8_t pressed = 0;

 private:
  void Reverse();
  uint8_t shownActive_ = 1;
};
