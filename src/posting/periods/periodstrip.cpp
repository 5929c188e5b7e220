// The period window's strip: one 16-pixel slot for each of the last 91 periods, the
// current period's at the right end, drawn with cairo; a click (or a drag) along it picks
// the period the window shows.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/core/machineevent.h"
#include "model/ledgers/periods.h"
#include "platform/events.h"
#include "posting/periods/periodstrip.h"
#include "posting/periods/periodwindow.h"

namespace {

// Slot 1 (91 periods before the current one) at the left, slot 91 (the current one) at the
// right, the strip's spare width shared out on both sides.
constexpr int16_t kFirstSlot = 1;
constexpr int16_t kSlots = kCurrentBalanceSlot;
constexpr int32_t kMargin = (CPeriodPane::kStripWidth - kSlots * CPeriodPane::kSlotWidth) / 2;
// Rows of the strip: the short names stand upwards above the boxes, the years' bands below.
constexpr int32_t kNameBottom = 34;
constexpr int32_t kBoxTop = 36, kBoxBottom = 50;
constexpr int32_t kBandTop = 52, kBandBottom = 65;
constexpr float kNameFontSize = 9;
constexpr float kYearFontSize = 9;

const RGBColor kFrameColour{0x3333, 0x3333, 0x3333};
const RGBColor kNoPeriodColour{0xC8C8, 0xC8C8, 0xC8C8};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kClosedColour{0xD9D9, 0x3B3B, 0x3B3B};
const RGBColor kOpenColour{0x4040, 0xA8A8, 0x4848};
const RGBColor kTextColour{0x0000, 0x0000, 0x0000};

int32_t SlotLeft(int16_t slot) {
  return kMargin + int32_t(slot - kFirstSlot) * CPeriodPane::kSlotWidth;
}

}  // namespace

tPeriodState PeriodState(tPeriod p) {
  if (p < 101 || gPeriods.CurrentPeriod() == 0 || p > gPeriods.CurrentPeriod()) return tPeriodState::kNoPeriod;
  if (gPeriods.PeriodIsLocked(p)) return tPeriodState::kLocked;
  if (gPeriods.PeriodIsOpen(p)) return tPeriodState::kOpen;
  if (!gPeriods.PeriodIsPurged(p)) return tPeriodState::kClosed;
  // A purged slot whose history is gone (or that the document never had) holds no period.
  return gPeriods.ROpenedDate(p) == 0 ? tPeriodState::kNoPeriod : tPeriodState::kPurged;
}

void DrawPeriodBox(MCanvas& canvas, const LongRect& box, tPeriodState state, bool selected) {
  const RGBColor* fill = &kWhite;
  if (state == tPeriodState::kNoPeriod) fill = &kNoPeriodColour;
  if (state == tPeriodState::kClosed) fill = &kClosedColour;
  if (state == tPeriodState::kOpen) fill = &kOpenColour;
  canvas.SetForeColor(fill, 1);
  canvas.FillSolidRect(&box);
  if (state == tPeriodState::kLocked) {
    // A locked period is open but takes no postings: a green cross on white.
    canvas.SetForeColor(&kOpenColour, 1);
    canvas.PenWidth(2);
    canvas.MoveTo(box.left + 3, box.top + 3);
    canvas.LineTo(box.right - 3, box.bottom - 3);
    canvas.MoveTo(box.right - 3, box.top + 3);
    canvas.LineTo(box.left + 3, box.bottom - 3);
  }
  canvas.SetForeColor(&kFrameColour, 1);
  canvas.PenWidth(selected ? 2 : 1);
  LongRect frame = box;
  if (selected) {
    // The wider pen stays inside the slot, so the neighbours' frames are left alone.
    frame.left += 1;
    frame.top += 1;
  }
  canvas.FrameRect(&frame);
  canvas.PenWidth(1);
}

void CPeriodPane::IPeriodPane(CScrollPane* scroll, CPeriodMaintForm* owner) {
  owner_ = owner;
  IPanorama(scroll, owner, scroll->width, scroll->height, 0, 0, sizeELASTIC, sizeELASTIC);
  wantsClicks = 1;
  whiteBackground = 1;
  scroll->InstallPanorama(this);
  ScrollToCurrent();
}

void CPeriodPane::IPanorama(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                            int32_t hLocation, int32_t vLocation, uint8_t hSizing, uint8_t vSizing) {
  CPanorama::IPanorama(enclosure, supervisor, width, height, hLocation, vLocation, hSizing, vSizing);
  bounds = LongRect{0, 0, kStripHeight, kStripWidth};
}

void CPeriodPane::Dispose() {
  owner_ = nullptr;
  CPanorama::Dispose();
}

void CPeriodPane::ScrollToCurrent() {
  LongRect shown;
  GetVisibleFrame(shown);
  const int32_t visible = shown.right - shown.left;
  ScrollTo(LongPoint{0, std::max<int32_t>(0, kStripWidth - visible)}, true);
}

tPeriod CPeriodPane::PeriodAt(const LongPoint& point) const {
  if (point.h < kMargin || point.v < 0 || point.v >= kStripHeight) return 0;
  const int32_t slot = kFirstSlot + (point.h - kMargin) / kSlotWidth;
  if (slot > kSlots) return 0;
  const tPeriod p = gPeriods.BalIndexToPer(int16_t(slot));
  return PeriodState(p) == tPeriodState::kNoPeriod ? 0 : p;
}

LongRect CPeriodPane::BoxOf(tPeriod p) const {
  const int16_t slot = gPeriods.PerToBalIndex(p);
  if (p <= 0 || slot < kFirstSlot || slot > kSlots) return LongRect{};
  const int32_t left = SlotLeft(slot);
  return LongRect{kBoxTop, left + 1, kBoxBottom, left + kSlotWidth - 1};
}

void CPeriodPane::Draw(const LongRect& area) {
  SetForeColor(&kWhite, 1);
  FillSolidRect(&area);
  const int32_t firstSlot = std::max<int32_t>(kFirstSlot, kFirstSlot + (area.left - kMargin) / kSlotWidth - 1);
  const int32_t lastSlot = std::min<int32_t>(kSlots, kFirstSlot + (area.right - kMargin) / kSlotWidth + 1);
  for (int32_t slot = firstSlot; slot <= lastSlot; ++slot)
    DrawBox(int16_t(slot), gPeriods.BalIndexToPer(int16_t(slot)));
  DrawYearBands();
}

void CPeriodPane::DrawBox(int16_t slot, tPeriod p) {
  const tPeriodState state = PeriodState(p);
  const int32_t left = SlotLeft(slot);
  LongRect box{kBoxTop, left + 1, kBoxBottom, left + kSlotWidth - 1};
  DrawPeriodBox(*this, box, state, state != tPeriodState::kNoPeriod && p == selected);
  if (state == tPeriodState::kNoPeriod) return;
  // The short name reads upwards, from just above the box.
  Str255 name;
  gPeriods.ShortName(p, name);
  cairo_t* context = GetContext();
  if (!context || name[0] == 0) return;
  cairo_save(context);
  cairo_translate(context, left + kSlotWidth / 2.0, kNameBottom);
  cairo_rotate(context, -M_PI / 2);
  CanvasCreateFont(gSystemFontName, kNameFontSize, 0);
  SetForeColor(&kTextColour, 1);
  const LongRect along{-kSlotWidth / 2, 0, kSlotWidth / 2, kNameBottom};
  WriteTextP(name, &along, 'L');
  cairo_restore(context);
}

void CPeriodPane::DrawYearBands() {
  // One band over each financial year's periods in the strip, named after the year.
  CanvasCreateFont(gSystemFontName, kYearFontSize, 0);
  int16_t slot = kFirstSlot;
  while (slot <= kSlots) {
    const tPeriod p = gPeriods.BalIndexToPer(slot);
    if (PeriodState(p) == tPeriodState::kNoPeriod) {
      ++slot;
      continue;
    }
    const int16_t year = CPeriods::PYearOf(p);
    int16_t last = slot;
    while (last < kSlots && CPeriods::PYearOf(gPeriods.BalIndexToPer(int16_t(last + 1))) == year &&
           PeriodState(gPeriods.BalIndexToPer(int16_t(last + 1))) != tPeriodState::kNoPeriod)
      ++last;
    LongRect band{kBandTop, SlotLeft(slot) + 1, kBandBottom, SlotLeft(last) + kSlotWidth - 1};
    SetForeColor(&kFrameColour, 1);
    FrameRect(&band);
    Str255 name;
    gPeriods.YearName(year, name);
    LongRect inside{band.top, band.left + 2, band.bottom, band.right - 2};
    SetForeColor(&kTextColour, 1);
    WriteTextP(name, &inside, 'C');
    slot = int16_t(last + 1);
  }
}

void CPeriodPane::DoClick(const LongPoint& point, CMachineEvent* event) {
  if (!owner_) return;
  const uint32_t modifiers = event ? event->modifiers : platform::CurrentEventModifierFlags();
  constexpr uint32_t kObliterateKeys = platform::kCommandKeyFlag | platform::kOptionKeyFlag;
  if (owner_->godMode && (modifiers & kObliterateKeys) == kObliterateKeys) {
    const tPeriod p = PeriodAt(point);
    if (p != 0 && YesNoAlert("Obliterate history to this period?", "")) owner_->ObliterateHistory(p);
    if (Disposed(owner_)) return;
  }
  lastMouse = point;
  for (;;) {
    const tPeriod p = PeriodAt(lastMouse);
    if (p != 0 && p != selected) {
      if (!owner_->MayLeavePeriod()) return;
      RefreshRect(BoxOf(selected));
      selected = p;
      RefreshRect(BoxOf(p));
      owner_->DisplayPeriod(p);
    }
    if (!StillDown(nullptr)) break;
  }
}
