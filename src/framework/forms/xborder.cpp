// Frames and separator lines of forms, drawn with the pane's canvas.
#include "framework/forms/xborder.h"

#include <cmath>

#include "foundation/core/objects.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/window.h"

namespace {

// Each channel runs from 0 to 65535, so a higher value is a lighter grey: 32768 is the darkest of
// the three, 49152 the lightest.
constexpr RGBColor kBorderGrey{32768, 32768, 32768};
constexpr RGBColor kLightGrey{49152, 49152, 49152};
constexpr RGBColor kMidGrey{40960, 40960, 40960};
constexpr RGBColor kWhite{65535, 65535, 65535};
constexpr RGBColor kBlack{0, 0, 0};

// The title's box in the top edge starts this far in, and the line's gap with it.
constexpr int32_t kTitleIndent = 6;

// A positive amount shrinks the rectangle on all four sides.
void Inset(LongRect& r, int32_t by) { LongInsetRect(r, by, by); }

// The frame of a pane in its enclosure's coordinates.
LongRect FrameInEnclosure(CPane* pane) {
  // Converted in a copy, so the pane's own frame stays as it is.
  LongRect r = pane->frame;
  pane->FrameToEnclR(r);
  return r;
}

}  // namespace

void CXBorder::IXBorder(CView* encl, CBureaucrat* sup, const tTemplate& entry) {
  width = 1;
  titlePlacement = 0;
  const LongRect& r = entry.rect;
  IPane(encl, sup, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top,
        entry.hSizing, entry.vSizing);
  kind = entry.kind;
  // Just the low byte counts. 'a' and 'X' become kStylePlain, while 'c' (99) and 'e' (101) already
  // equal kStyleSunken and kStyleSearchField.
  uint8_t styleByte = uint8_t(entry.borderStyle & 0xFF);
  style = styleByte == 'a' || styleByte == 'X' ? kStylePlain : styleByte;
  uint8_t option = uint8_t(entry.borderOption & 0xFF);
  // An option of 'b', 'c' or '_' also stays in fill as its byte value. That is neither kFillNone
  // nor kFillWhite, so Draw paints no white for it but still gets past its early return and writes
  // the title.
  fill = option == 24 ? kFillWhite : option;
  if (option == 'b') titlePlacement = 1;
  if (option == 'c') titlePlacement = 2;
  if (option == '_') titlePlacement = 3;
  // From here on the double separator no longer matches the kItemLine tests, so Draw has to check
  // for it separately.
  if (kind == kItemLine && (entry.flags & kItemFlagBit3)) kind = kDoubleSeparator;
  // The form has put the alert parameters into the title already.
  title.assign(reinterpret_cast<const char*>(entry.title + 1), entry.title[0]);
  SetWantsClicks(true);
  if (!(entry.flags & kItemFlagVisible)) Hide();
}

void CXBorder::SetTitle(const std::string& newTitle) {
  if (title == newTitle) return;
  title = newTitle;
  Refresh();
}

// Painted at once through Prepare and DrawAll, where SetTitle merely asks for a refresh.
void CXBorder::SetFillPattern(uint8_t newFill) {
  if (newFill == fill) return;
  fill = newFill;
  Prepare();
  DrawAll(frame);
}

void CXBorder::GetInterior(LongRect& interior) {
  interior = frame;
  Inset(interior, width);
}

// Four strips that do not overlap: top and bottom take the full width, the sides fit between them.
// With a frame 20 high and a thickness of 1, the top strip is 0 to 1, the bottom 19 to 20, the
// sides 1 to 19.
void CXBorder::RefreshEdge() {
  if (!IsVisible()) return;
  int32_t t = GetFrameThickness();
  const LongRect& f = frame;
  RefreshRect(LongRect{f.top, f.left, f.top + t, f.right});
  RefreshRect(LongRect{f.bottom - t, f.left, f.bottom, f.right});
  RefreshRect(LongRect{f.top + t, f.left, f.bottom - t, f.left + t});
  RefreshRect(LongRect{f.top + t, f.right - t, f.bottom - t, f.right});
}

void CXBorder::Enable() {
  if (enabled) return;
  enabled = 1;
  RefreshEdge();
}

void CXBorder::Disable() {
  if (!enabled) return;
  enabled = 0;
  RefreshEdge();
}

// The class name is needed: a bare FrameRect would be this class's override, which ends up here
// again and would recurse without end.
void CXBorder::OutlineRect(const LongRect& rect) {
  MCanvas::FrameRect(&rect);
}

// Both frames are compared in enclosure coordinates, and the comparisons are strict. With the
// box's top at 100, a pane from 92 to 108 straddles it; one that starts at 100 does not.
bool Intersects_Box_Top_Edge(CPane* pane, CXBorder* box) {
  if (!pane || pane == box || !pane->IsVisible()) return false;
  LongRect p = FrameInEnclosure(pane), f = FrameInEnclosure(box);
  LongRect overlap;
  return SectRect(p, f, overlap) && p.top < f.top && p.bottom > f.top && p.left > f.left &&
         p.right < f.right;
}

void CXBorder::FrameRect(const LongRect* rect) {
  const LongRect& r = *rect;
  // Draws the outline as one path: from startH left to the corner, down, along the bottom, up the
  // right side and back left to endH. The stretch of top line between startH and endH stays open.
  auto around = [&](int32_t startH, int32_t endH) {
    DrawLine({r.top, startH}, {r.top, r.left});
    DrawLine({r.top, r.left}, {r.bottom, r.left});
    DrawLine({r.bottom, r.left}, {r.bottom, r.right});
    DrawLine({r.bottom, r.right}, {r.top, r.right});
    DrawLine({r.top, r.right}, {r.top, endH});
  };
  if (!title.empty()) {
    // Rounded up, so a fractional width cannot leave the gap too narrow. With left at 0 and a
    // width of 49.2 the gap runs from 6 to 56.
    int32_t titleWidth = int32_t(std::ceil(XTextWidth(title.data(), 0, int16_t(title.size()))));
    around(r.left + kTitleIndent, r.left + titleWidth + kTitleIndent);
    return;
  }
  if (enclosure) {
    // Subviews are numbered from 1. The first straddling pane found decides the gap; later ones
    // are not looked at.
    for (int32_t i = 1; i <= enclosure->CountSubviews(); ++i) {
      auto* pane = dynamic_cast<CPane*>(enclosure->NthSubview(i));
      if (!Intersects_Box_Top_Edge(pane, this)) continue;
      LongRect p = FrameInEnclosure(pane);
      // Back from enclosure coordinates to this frame's, in which the lines are drawn. The gap
      // begins 4 points before the control and ends at its right side.
      EnclToFrameR(p);
      around(p.left - 4, p.right);
      return;
    }
  }
  OutlineRect(r);
}

// Paints from back to front: white fill, then frame or line, then title, since the title has to
// lie over the line. r is narrowed along the way, and the title is placed from what is left of it.
void CXBorder::Draw(const LongRect&) {
  if (style == kStyleNone && fill == kFillNone) return;
  RGBColor savedBack{65535, 65535, 65535};
  GetBackColor(&savedBack);
  SetWhiteBackground();
  SetForeColor(&kLightGrey, 1);
  LongRect r = frame;
  // Lowers the top line to make room for the title, whose box reaches 8 above the line and 7 below
  // it.
  if (!title.empty() && titlePlacement == 0) r.top += 5;
  PenWidth(width);

  if (kind != kItemLine && fill == kFillWhite) {
    LongRect inside = r;
    Inset(inside, width);
    if (rounded && IsHQRendering()) {
      SetForeColor(&kWhite, 1);
      // The corner value is half the height rounded up, 11 for a height of 21, which makes the
      // ends round.
      FillRoundRect(&inside, int16_t((inside.bottom - inside.top + 1) / 2));
      SetForeColor(&kLightGrey, 1);
    } else {
      EraseRect(&inside);
    }
  }

  // Puts pen width and colours back. Both ways out after this point must call it, the early return
  // of the sunken style included.
  auto finish = [&] {
    PenWidth(1);
    SetForeColor(&kBlack, 1);
    SetBackColor(&savedBack);
  };

  if (style != kStyleNone) {
    // White wins over the disabled grey: a white frame looks the same enabled or disabled.
    if (style == kStyleWhite) {
      SetForeColor(&kWhite, 1);
    } else if (!IsEnabled()) {
      SetForeColor(&kBorderGrey, 1);
      if (width == 2) Inset(r, 1);
    }
    int32_t h = r.bottom - r.top, w = r.right - r.left;
    if (kind == kDoubleSeparator) {
      // The longer side gives the direction. A horizontal one from 10 to 20 has its middle at 15
      // and lines at 14 and 16.
      if (w > h) {
        int32_t middle = (r.top + r.bottom) / 2;
        DrawLine({middle - 1, r.left}, {middle - 1, r.right});
        DrawLine({middle + 1, r.left}, {middle + 1, r.right});
      } else {
        int32_t middle = (r.left + r.right) / 2;
        DrawLine({r.top, middle - 1}, {r.bottom, middle - 1});
        DrawLine({r.top, middle + 1}, {r.bottom, middle + 1});
      }
    } else if (kind == kItemLine) {
      if (w > h) {
        if (style == kStylePlain) {
          SetForeColor(&kLightGrey, 1);
          // For top 10 and height 5 this gives 13, while the other styles below draw at (10 + 15)
          // / 2 = 12.
          int32_t v = r.top + (h - 1) / 2 + 1;
          DrawLine({v, r.left}, {v, r.right});
        } else {
          int32_t v = (r.top + r.bottom) / 2;
          DrawLine({v, r.left}, {v, r.right});
        }
      } else if (style == kStylePlain) {
        SetForeColor(&kLightGrey, 1);
        int32_t middle = (r.left + r.right) / 2;
        DrawLine({r.top - 1, middle}, {r.bottom - 1, middle});
      } else {
        // Along the left edge, not centred as the plain style is.
        DrawLine({r.top, r.left}, {r.bottom, r.left});
      }
    } else if (style == kStylePlain) {
      // When it leaves a gap, FrameRect draws at r.bottom and r.right themselves, so one is taken
      // off to stay within the frame.
      r.bottom -= 1;
      r.right -= 1;
      SetForeColor(&kMidGrey, 1);
      FrameRect(&r);
      SetForeColor(&kBlack, 1);
    } else if (style == kStyleSunken) {
      if (GetBorder()) {
        // A focus border is drawn around it: only a plain black outline, no title.
        PenWidth(1);
        SetForeColor(&kBlack, 1);
        // No change at width 1, one point in at width 2.
        Inset(r, width - 1);
        FrameRect(&r);
        finish();
        return;
      }
      SetForeColor(&kMidGrey, 1);
      // Enabled, the relief is grey at the top and left, white at the bottom and right, with a
      // black outline one point in. Disabled, a single grey outline at the outer edge takes its
      // place.
      if (IsEnabled()) {
        DrawLine({r.top, r.left}, {r.top, r.right});
        DrawLine({r.top, r.left}, {r.bottom, r.left});
        SetForeColor(&kWhite, 1);
        DrawLine({r.top + 1, r.right - 1}, {r.bottom - 1, r.right - 1});
        DrawLine({r.bottom - 1, r.left + 1}, {r.bottom - 1, r.right - 1});
        SetForeColor(&kBlack, 1);
        Inset(r, 1);
      }
      FrameRect(&r);
      Inset(r, 1);
      LongRect inside = r;
      // Starts one point inside the inset r, so the erasing keeps clear of the outline just drawn.
      Inset(inside, 1);
      EraseRect(&inside);
    } else if (style == kStyleSearchField) {
      Inset(r, 1);
      if (rounded && IsHQRendering()) {
        PenWidth(1);
        SetForeColor(&kBorderGrey, 1);
        FrameRoundRect(&r, int16_t((r.bottom - r.top + 1) / 2));
        // The second, lighter outline sits one lower at the top, which reads as a shadow there.
        // For a height of 24 the outlines span 1 to 23 and 2 to 23, and the white fill 4 to 22.
        r.top += 1;
        SetForeColor(&kLightGrey, 1);
        FrameRoundRect(&r, int16_t((r.bottom - r.top + 1) / 2));
        r.top += 1;
        Inset(r, 1);
        SetForeColor(&kWhite, 1);
        FillRoundRect(&r, int16_t((r.bottom - r.top + 1) / 2));
      } else {
        FrameRect(&r);
      }
    } else {
      // Every style byte not handled above ends here, as a rounded frame.
      r.bottom -= 1;
      r.right -= 1;
      FrameRoundRect(&r, 8);
    }
  }

  if (!title.empty()) {
    SmallFont();
    int32_t titleWidth = int32_t(std::ceil(XTextWidth(title.data(), 0, int16_t(title.size()))));
    SetForeColor(IsEnabled() ? &kBlack : &kBorderGrey, 1);
    LongRect box;
    if (titlePlacement != 0) {
      // Centred on the whole frame; placements 1, 2 and 3 are treated alike.
      int32_t left = (frame.left + frame.right) / 2 - titleWidth / 2;
      box = LongRect{r.top + 15 - 12, left - 3, r.top + 15 + 2, left + titleWidth + 3};
    } else {
      box = LongRect{r.top - 8, r.left + kTitleIndent, r.top + 7,
                     r.left + 2 * kTitleIndent + titleWidth};
      // Clears the background behind the title, but just for a frame that sits directly in the
      // window.
      if (enclosure && enclosure == GetEnclosingWindow()) EraseViewBackground(box);
    }
    WriteText(title.data(), int16_t(title.size()), &box, 'C');
  }
  finish();
}

