// One header cell of a list's column heading, drawn in the desktop's theme. The column
// heading draws its titles over these cells and the sort box its arrow; other panes with
// column titles may draw theirs the same way. Both redraw when their window turns active
// or inactive, since the theme draws a header behind in its own look.
#pragma once

#include <cstdint>

#include "foundation/core/geometry.h"

class CPane;

// Nothing unless the pane draws in high quality. Not active: the dimmed look of a heading
// that does not react; pressed and selected: pushed in; active and selected or pressed:
// marked as the sorted column. A pane in a window behind shows the theme's backdrop look.
void DrawStdColumnHead(CPane* pane, const LongRect& rect, bool pressed, bool selected, bool active);

// Redraws the pane when it turns active or inactive, once per change; shownActive is the
// look it was last drawn in.
void RefreshActiveLook(CPane* pane, uint8_t& shownActive, bool active);
