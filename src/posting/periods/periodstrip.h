// What a period's box in the period window's strip shows, and the box itself, which the
// window's legend draws too.
#pragma once

#include <cstdint>

#include "foundation/core/geometry.h"
#include "model/document/perdata.h"

class MCanvas;

enum class tPeriodState : uint8_t { kNoPeriod, kPurged, kClosed, kOpen, kLocked };

// The state of period p of the open document; kNoPeriod for a slot before the document's
// first period, after the current one, or whose history was cleared.
tPeriodState PeriodState(tPeriod p);
// Grey for no period, white when purged, red when closed, green when open, white with a
// green cross when locked; framed, with a 2-pixel pen when selected.
void DrawPeriodBox(MCanvas& canvas, const LongRect& box, tPeriodState state, bool selected);
