// The "Latest News" pane at the foot of the navigator's sidebar: the maker's message of
// the week with its heading; a click opens its link. It keeps nothing of its own and
// always draws the application data; it hides while the message is stale or empty, and
// while the sidebar's rows reach down to it.
#pragma once

#include "framework/views/view.h"

class CListBase;

class CFeedPane : public CPane {
 public:
  // Shows or hides the pane; answers whether it is shown.
  bool Vis();
  void Offset(int32_t dh, int32_t dv, bool redraw) override;
  void Draw(const LongRect& area) override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void AdjustCursor(const LongPoint& point) override;

  // The sidebar's rows above the pane (not owned); none: nothing to keep clear of.
  CListBase* rowsAbove = nullptr;
};

// The pane at the frame (in the enclosure's coordinates), following the enclosure's
// bottom edge, shown or hidden at once.
CFeedPane* MakeFeedPane(CView* enclosure, CBureaucrat* supervisor, const LongRect& frame,
                        CListBase* rowsAbove);
