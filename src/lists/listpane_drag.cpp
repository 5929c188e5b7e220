// Reordering a list pane's rows by dragging one to a new place: the tracking loop and the
// landing mark that the reorderable panes (string lists, lists of entries) share.
#include <algorithm>
#include <cstdlib>

#include "foundation/core/waitcursor.h"
#include "lists/listpane.h"

namespace {

// The mark over the target row: a strip at its far edge from the dragged row, or a frame
// around the dragged row itself; none off the rows.
void MarkTarget(CListPane& pane, int32_t target, int32_t dragged) {
  if (target < 0) {
    pane.DragHighlight(nullptr);
    return;
  }
  LongRect mark;
  pane.GetLineRect(target, mark);
  constexpr int32_t kStrip = 2;
  if (target > dragged)
    mark.top = mark.bottom - kStrip;
  else if (target < dragged)
    mark.bottom = mark.top + kStrip;
  pane.DragHighlight(&mark);
}

}  // namespace

int32_t CListPane::TrackRowDrag(const LongPoint& point, CMachineEvent* event, int32_t& target, bool& dragged) {
  dragged = false;
  target = -1;
  BecomeGopher();
  if (!IsActive() || rows <= 0) return -1;
  const int32_t line = LineHeight();
  if (line <= 0) return -1;
  auto rowAt = [&](int32_t v) { return v < 0 ? -1 : v / line; };
  const int32_t clicked = std::clamp(rowAt(point.v), 0, rows - 1);
  SetSelect(clicked, false, true);

  target = clicked;  // the row under the mouse while dragging; -1 off the rows
  lastMouse = point;
  while (StillDown(event)) {
    LongPoint at = lastMouse;
    AutoScroll(at, event);
    if (!dragged) {
      if (std::abs(at.v - point.v) < kRowDragSlop) continue;
      dragged = true;
      SetCursorResource(kRowDragCursor);
      MarkTarget(*this, clicked, clicked);
    }
    int32_t under = rowAt(at.v);
    if (under >= rows) under = -1;
    if (under == target) continue;
    target = under;
    MarkTarget(*this, target, clicked);
  }
  DragHighlight(nullptr);
  if (target < 0 || !dragged) target = clicked;
  return clicked;
}

void CListPane::DrawDropMark() {
  if (dropHighlight.bottom <= dropHighlight.top) return;
  const LongRect& mark = dropHighlight;
  SetForeColor(&kDragIndicatorColour, 1);
  PenWidth(2);
  if (mark.bottom - mark.top <= 2) {
    const int32_t v = (mark.top + mark.bottom) / 2;
    DrawLine({v, mark.left}, {v, mark.right});
  } else {
    FrameRect(&mark);
  }
  PenWidth(1);
  RestoreColour();
}
