// A header cell drawn by the platform's theme painter over the cell's rectangle, one point
// wider on the left so that neighbouring cells share their separator; and the redraw when
// the active look changes.
#include "lists/headingcell.h"

#include "framework/views/view.h"
#include "platform/themedraw.h"

void DrawStdColumnHead(CPane* pane, const LongRect& rect, bool pressed, bool selected, bool active) {
  if (!pane || !pane->UsingHQ()) return;
  using platform::ColumnHeaderState;
  platform::ColumnHeaderLook look;
  look.state = !active                 ? ColumnHeaderState::Inactive
               : pressed && selected   ? ColumnHeaderState::Pressed
                                       : ColumnHeaderState::Active;
  look.on = active ? selected || pressed : pressed;
  look.backdrop = !pane->IsActive();
  LongRect cell{rect.top, rect.left - 1, rect.bottom - 1, rect.right};
  platform::DrawThemeColumnHeader(pane->GetContext(), NSRectFromQDRect(cell), look);
}

void RefreshActiveLook(CPane* pane, uint8_t& shownActive, bool active) {
  if (shownActive == uint8_t(active)) return;
  shownActive = active;
  pane->Refresh();
}
