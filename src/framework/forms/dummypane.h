// The empty pane a form lays under all its items: it fills the window and takes the
// clicks that land on no item.
#pragma once

#include "framework/views/view.h"

class CDummyPane : public CPane {
 public:
  void IDummyPane(CView* window, CBureaucrat* form);
  void RefreshRect(const LongRect&) override {}  // nothing to draw
  // The pointer is over no item: the form hears of it and ignores it.
  void AdjustCursor(const LongPoint& point) override;
};

// The command a form ignores: the pointer is over no item.
constexpr int32_t kCursorOverNoItem = 0x4000000;
