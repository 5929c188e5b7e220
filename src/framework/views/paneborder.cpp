// Pane borders: the focus border's geometry and the record list's border.
#include "framework/views/paneborder.h"

#include <cairo.h>

#include <algorithm>

// Stores a pane border's style and works out how far it reaches round the pane, and clips a record
// list's border at the bottom. The setters for shadow and rounding choose the matching flags
// themselves, so style and measurements change together. CalcBorderRect widens the rectangle it is
// given by the margin and then by the style's width.
void CPaneBorder::IPaneBorder(int32_t newFlags) {
  penV = penH = 2;
  shadow1V = shadow1H = 2;
  shadow2V = shadow2H = 0;
  shadowOn = 0;
  roundingV = roundingH = 2;
  margin = LongRect{-1, -1, 1, 1};
  SetBorderFlags(newFlags);
  SetPattern(1);
}

void CPaneBorder::SetBorderFlags(int32_t newFlags) {
  flags = newFlags;
  // Only the switch is cleared; the shadow's measurements stay stored.
  if (flags != kBorderAllSides) shadowOn = 0;
}

void CPaneBorder::SetPenSize(int16_t h, int16_t v) {
  penH = h;
  penV = v;
}

void CPaneBorder::GetPenSize(int16_t& h, int16_t& v) {
  h = int16_t(penH);
  v = int16_t(penV);
}

void CPaneBorder::SetShadow(int16_t h1, int16_t v1, int16_t h2, int16_t v2) {
  // The flags come first because a shadow is kept only with all four sides.
  SetBorderFlags(kBorderAllSides);
  shadowOn = 1;
  shadow1H = h1;
  shadow1V = v1;
  shadow2H = h2;
  shadow2V = v2;
}

void CPaneBorder::GetShadow(int16_t& h1, int16_t& v1, int16_t& h2, int16_t& v2) {
  h1 = int16_t(shadow1H);
  v1 = int16_t(shadow1V);
  h2 = int16_t(shadow2H);
  v2 = int16_t(shadow2V);
}

void CPaneBorder::SetRounding(int16_t h, int16_t v) {
  SetBorderFlags(kBorderRounded);
  roundingH = h;
  roundingV = v;
}

void CPaneBorder::GetRounding(int16_t& h, int16_t& v) {
  h = int16_t(roundingH);
  v = int16_t(roundingV);
}

void CPaneBorder::CalcBorderRect(LongRect& rect) {
  rect.top += margin.top;
  rect.left += margin.left;
  rect.bottom += margin.bottom;
  rect.right += margin.right;
  if (flags == kBorderAllSides || flags == kBorderFrame) {
    // The ring's width, whatever the pen.
    LongInsetRect(rect, -3, -3);
  } else if (flags == kBorderRounded) {
    // With the default pen this also adds 3 a side, but a thicker pen pushes it further out.
    LongInsetRect(rect, -penH, -penV);
    LongInsetRect(rect, -1, -1);
  } else {
    // Left plus top, 3, matches no style above and lands here: those two sides move by the pen,
    // the others keep just the margin.
    if (flags & kBorderLeft) rect.left -= penH;
    if (flags & kBorderRight) rect.right += penH;
    if (flags & kBorderTop) rect.top -= penV;
    if (flags & kBorderBottom) rect.bottom += penV;
  }
}

void CPaneBorder::DrawBorder(const LongRect& rect) {
  LongRect area = rect;
  CalcBorderRect(area);
}

void CHackedBorder::Draw(const LongRect& area) {
  cairo_t* context = GetContext();
  if (!context) return CBorder::Draw(area);
  // The clip is added to the shared context, so it has to be undone after drawing.
  cairo_save(context);
  LongRect kept = frame;
  // A frame less than 2 pixels high gives an empty clip instead of a bottom above its top.
  kept.bottom = std::max(kept.top, kept.bottom - 2);
  ClipRect(&kept);
  CBorder::Draw(area);
  cairo_restore(context);
}
