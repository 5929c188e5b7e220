// Small pieces several kinds of window share: check boxes drawn in list cells by the
// desktop's theme, bringing a form's window to the front at the next pass of urgent
// chores, and the off-screen bitmap object of the page-layout windows, whose operations
// do nothing.
#pragma once

#include <cstdint>

#include "foundation/core/geometry.h"
#include "framework/core/chore.h"

class CForm;
class CPane;

// The square a list cell's check box takes at the point: 16 pixels (10 for the small one)
// whose top left is one pixel above the point.
LongRect CheckBoxRect(const LongPoint& point, bool small);
// Value 0 off, 1 on, 2 mixed; pressed while the mouse holds it down. Drawn into the pane's
// drawing, so only while the pane draws.
void DrawCheckBox(CPane* pane, int16_t value, const LongPoint& point, bool pressed);
void DrawSmallCheckBox(CPane* pane, int16_t value, const LongPoint& point, bool pressed);

// Selects the form's window, unless the form has gone meanwhile.
class CActivateFormChore : public CChore {
 public:
  void Perform(int32_t& sleep) override;
  CForm* form = nullptr;  // not owned; may be gone by the time the chore runs
};

// Queues the chore for the form as an urgent chore of the application.
void AsynchronousFormActivate(CForm* form);

class CBitMap : public CObject {
 public:
  void IBitMap(int16_t, int16_t, int16_t) {}
  void SetBoundsOrigin(int16_t, int16_t) {}
  void GetBounds(LongRect&) {}
  void CopyFrom(const LongRect&, const LongRect&, void*) {}
};
