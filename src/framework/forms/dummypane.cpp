/*
 * Covers the window's interior with a pane that wants clicks, and tells its supervisor
 * kCursorOverNoItem whenever the cursor is adjusted over it.
 */
#include "framework/forms/dummypane.h"

#include "framework/core/bureaucrat.h"

void CDummyPane::IDummyPane(CView* window, CBureaucrat* form) {
  LongRect area;
  window->GetInterior(area);
  IPane(window, form, int16_t(area.right - area.left), int16_t(area.bottom - area.top), 0, 0, 5,
        5);
  SetWantsClicks(true);
}

void CDummyPane::AdjustCursor(const LongPoint& point) {
  CPane::AdjustCursor(point);
  if (supervisor) supervisor->DoCommand(kCursorOverNoItem);
}
