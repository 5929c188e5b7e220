// Panoramas, scroll panes, their proxy scroll bars, the size box and the centering clip
// view. Scrolling by the user happens in the native scroll view; the panorama reads its
// position back from the clip view.
#include "framework/views/panorama.h"

#include <algorithm>
#include <cmath>

#include "framework/core/machineevent.h"
#include "framework/bridges/qscontrols.h"
#include "framework/views/window.h"

// ---- CPanorama ----

void CPanorama::IPanorama(CView* encl, CBureaucrat* sup, int16_t w, int16_t h, int32_t hLoc,
                          int32_t vLoc, uint8_t hSize, uint8_t vSize) {
  // IPane goes first because bounds and position are copied from the frame it sets. With both
  // scales at 1 a unit is one pixel until SetScales changes that. LongPoint holds v before h,
  // hence top before left.
  IPane(encl, sup, w, h, hLoc, vLoc, hSize, vSize);
  bounds = frame;
  position = LongPoint{frame.top, frame.left};
  hScale = vScale = 1;
  scrollPane = nullptr;
}

platform::NativeScrollView* CPanorama::ScrollView() const {
  // Null until a scroll pane is attached; the scrolling methods test for this and then do nothing
  // or fall back on stored values.
  return scrollPane ? scrollPane->ScrollView() : nullptr;
}

void CPanorama::InstalledInScrollPane() {
  if (auto* view = ScrollView()) {
    view->legacyStyle = true;
    view->autohidesScrollers = false;
  }
}

void CPanorama::GetExtent(int32_t& h, int32_t& v) {
  h = bounds.right - bounds.left;
  v = bounds.bottom - bounds.top;
}

void CPanorama::GetPixelExtent(int32_t& h, int32_t& v) {
  GetExtent(h, v);
  // Bounds count units, so the scale turns them into pixels: 50 rows of 16 make 800.
  h *= hScale;
  v *= vScale;
}

void CPanorama::GetFramePosition(int32_t& h, int32_t& v) {
  // The position is counted from the start of the bounds, so the result is 0 at the top even when
  // the bounds begin elsewhere.
  h = position.h - bounds.left;
  v = position.v - bounds.top;
}

void CPanorama::GetFrameSpan(int16_t& h, int16_t& v) {
  // Only whole units count: a pane 100 pixels high with rows of 16 spans 6 rows.
  h = int16_t(width / hScale);
  v = int16_t(height / vScale);
}

void CPanorama::GetScales(int16_t& h, int16_t& v) {
  h = hScale;
  v = vScale;
}

void CPanorama::SizeNativeView() {
  if (!nativeView) return;
  int32_t pixelWidth = (bounds.right - bounds.left) * hScale;
  int32_t pixelHeight = (bounds.bottom - bounds.top) * vScale;
  // The view is at least as large as the pane, so a short document still fills it. Ten rows of 16
  // in a pane 100 high give 160, plus 8 because 100 is not a multiple of 16; a pane 96 high gives
  // 160.
  double h = std::max(pixelHeight, int32_t(height));
  // A pane that is not a whole number of lines high gets half a line more to scroll.
  if (pixelHeight > height && height % vScale != 0) h += vScale / 2;
  nativeView->SetFrame({double(bounds.left * hScale), double(bounds.top * vScale),
                        double(std::max(pixelWidth, int32_t(width))), h});
}

void CPanorama::SetBounds(const LongRect& newBounds) {
  bounds = newBounds;
  SizeNativeView();
  // The scroll maximum is worked out from the extent, so it is renewed whenever the bounds change.
  if (scrollPane) scrollPane->AdjustScrollMax();
}

void CPanorama::PlaceNativeView() {
  if (!scrollPane) CPane::PlaceNativeView();  // a document view stays where its bounds put it
}

void CPanorama::SetPosition(const LongPoint& newPosition) {
  // This stores the position and passes it to the proxy bars, but makes no call that scrolls the
  // native document; ScrollTo does that.
  position = newPosition;
  if (auto* view = ScrollView()) {
    // A line step is at least one row high.
    view->verticalLineScroll = std::max(scrollPane->vStep, vScale);
    view->horizontalLineScroll = hScale;
    int32_t h, v;
    GetFramePosition(h, v);
    if (scrollPane->hBar) scrollPane->hBar->SetValue(h);
    if (scrollPane->vBar) scrollPane->vBar->SetValue(v);
  }
}

void CPanorama::GetPosition(LongPoint& out) {
  auto* view = ScrollView();
  // The stored position serves only without a native view, as the user may have scrolled since it
  // was set.
  if (!view) {
    out = position;
    return;
  }
  platform::NPoint at = view->ContentView()->BoundsOrigin();
  // The clip origin is in pixels and is cut down to whole units: 40 with rows of 16 gives row 2.
  out = LongPoint{int32_t(at.y) / vScale, int32_t(at.x) / hScale};
}

void CPanorama::SetScales(int16_t h, int16_t v) {
  // Both scales are used as divisors, so neither may drop below 1.
  hScale = std::max<int16_t>(h, 1);
  vScale = std::max<int16_t>(v, 1);
  if (scrollPane) scrollPane->AdjustScrollMax();
}

void CPanorama::ResizeFrame(const LongRect& d) {
  // The rectangle holds a change for each side: (0, 0, -4, 0) takes 4 pixels off the height and
  // leaves the rest.
  width = int16_t(width + d.right - d.left);
  height = int16_t(height + d.bottom - d.top);
  frame.top += d.top;
  frame.left += d.left;
  frame.bottom += d.bottom;
  frame.right += d.right;
  // A moved top or left edge shifts the position by whole units only; 10 pixels with rows of 16
  // shift it by none.
  position.v += d.top / vScale;
  position.h += d.left / hScale;
  // Sized as a change of bounds sizes it: a line more here would leave an empty line
  // below the last whenever the pane had been resized.
  SizeNativeView();
  if (!scrollPane) CPane::PlaceNativeView();
  if (toolTip) UpdateTipRect();
}

void CPanorama::Scroll(int32_t hSteps, int32_t vSteps, bool redraw, bool updateNow) {
  // Steps are units: the position moves by them directly, while frame, aperture and origin move by
  // the scaled pixels.
  int32_t dh = hSteps * hScale, dv = vSteps * vScale;
  LongOffsetRect(frame, dh, dv);
  LongOffsetRect(aperture, dh, dv);
  hOrigin += dh;
  vOrigin += dv;
  position.v += vSteps;
  position.h += hSteps;
  // Subviews are numbered from 1. Each pane among them is told the pixel offset, v first.
  for (int32_t i = 1; i <= CountSubviews(); ++i)
    Pane_EnclosureScrolled(dynamic_cast<CPane*>(NthSubview(i)), LongPoint{dv, dh});
  if (redraw && updateNow)
    if (CWindow* window = GetEnclosingWindow()) window->Update();
}

void CXPanorama::Scroll(int32_t hSteps, int32_t vSteps, bool redraw, bool updateNow) {
  // Here vertical steps change only the stored position: frame, aperture and origin move sideways
  // alone, and the subviews are told a vertical offset of 0.
  int32_t dh = hSteps * hScale;
  frame.left += dh;
  frame.right += dh;
  aperture.left += dh;
  aperture.right += dh;
  hOrigin += dh;
  position.v += vSteps;
  position.h += hSteps;
  for (int32_t i = 1; i <= CountSubviews(); ++i)
    Pane_EnclosureScrolled(dynamic_cast<CPane*>(NthSubview(i)), LongPoint{0, dh});
  // A purely vertical scroll moved nothing on screen here, so it asks for no update.
  if (redraw && updateNow && dh != 0)
    if (CWindow* window = GetEnclosingWindow()) window->Update();
}

void CPanorama::ScrollTo(const LongPoint& pixels, bool) {
  auto* view = ScrollView();
  if (!view) return;
  // The point is in pixels, unlike SetPosition's units. The scrollers are brought up to date
  // afterwards, since the document was moved by code.
  view->ScrollDocumentToPoint({double(pixels.h), double(pixels.v)});
  view->ReflectScrolledClipView();
}

bool CPanorama::AutoScroll(const LongPoint&, CMachineEvent*) {
  return false;
}

void CPanorama::DoKeyDown(int key, CMachineEvent* event) {
  int code = event ? event->GetSpecialKeyCode() : 0;
  bool paging = code == kHomeKeyCode || code == kPageUpKeyCode || code == kEndKeyCode ||
                code == kPageDownKeyCode;
  auto* view = ScrollView();
  // Other keys, and paging keys without a native document to move, go on to the pane.
  if (!paging || !view || !view->DocumentView()) {
    CPane::DoKeyDown(key, event);
    return;
  }
  platform::NativeClipView* clip = view->ContentView();
  platform::NPoint at = clip->BoundsOrigin();
  double clipHeight = clip->Frame().height;
  double documentHeight = view->DocumentView()->Frame().height;
  // The target begins as the visible area with its x kept, so paging does not shift the document
  // sideways.
  platform::NRect target{at.x, 0, clip->Frame().width, clipHeight};
  switch (code) {
    case kHomeKeyCode: target.y = 0; break;
    case kPageUpKeyCode: target.y = std::max(0.0, at.y - clipHeight); break;
    case kEndKeyCode: target.y = documentHeight - clipHeight; break;
    // Page Down stops where the document's end meets the clip's: from 650 with a document of 1000
    // and a clip of 300 it goes to 700, not 950.
    default: target.y = std::min(at.y + clipHeight, documentHeight - clipHeight); break;
  }
  // Home goes to exactly 0; the other targets are first passed through the scroll view's own
  // adjustment.
  if (code != kHomeKeyCode) target = view->AdjustScroll(target);
  view->ScrollDocumentToPoint({target.x, target.y});
  view->ReflectScrolledClipView();
}

void CPanorama::PageUp() {
  if (!scrollPane || !scrollPane->vBar) return;
  scrollPane->DoVertScroll(22, 0);
  // The maximum allows for the current position, so it is worked out again after the move.
  scrollPane->AdjustScrollMax();
}

void CPanorama::PageDown() {
  if (!scrollPane || !scrollPane->vBar) return;
  scrollPane->DoVertScroll(23, 0);
  scrollPane->AdjustScrollMax();
}

bool CPanorama::DoScrollEvent(bool vertical, int32_t lines) {
  if (auto* view = ScrollView()) {
    int32_t count = std::abs(lines);
    // Lines are scrolled one at a time, with the sign of the count giving the direction. The
    // result is true even without a scroll view.
    for (int32_t i = 0; i < count; ++i) view->ScrollLines(vertical, lines > 0 ? 1 : -1);
  }
  return true;
}

void CPanorama::Home(bool) {
  // A first line that is partly scrolled off still counts as showing: with rows of 16 an offset of
  // 10 stays and 16 goes back to 0.
  auto* view = ScrollView();
  if (!view) return;
  // Nothing to do while the first line shows.
  if (view->ContentView()->BoundsOrigin().y >= vScale) {
    view->ScrollDocumentToPoint({0, 0});
    view->ReflectScrolledClipView();
  }
}

void CPanorama::End(bool) {
  auto* view = ScrollView();
  if (!view) return;
  // last is in rows, while shown and y are in pixels. With 50 rows of 16, a frame bottom of 160
  // and position and y at 0, row 9 is the last in view, short of 49, so the target is 800 - 160 =
  // 640.
  int32_t last = bounds.bottom, s = vScale, shown = frame.bottom;
  int32_t y = int32_t(view->ContentView()->BoundsOrigin().y);
  double target;
  if (y / s < last) {
    if (position.v + (y + shown) / s - 1 >= last - 1) return;  // the last line shows
    target = double(last * s - shown);
  } else {
    // The view starts beyond the rows, so the last row is put at its top.
    target = double((last - 1) * s);
  }
  view->ScrollDocumentToPoint({0, target});
  view->ReflectScrolledClipView();
}

void CPanorama::GetVisibleFrame(LongRect& out) {
  out = frame;
  if (auto* view = ScrollView()) {
    platform::NPoint at = view->ContentView()->BoundsOrigin();
    // The frame is moved by the clip's offset, which gives the shown part in document coordinates.
    LongOffsetRect(out, int32_t(at.x), int32_t(at.y));
  }
}

void CPanorama::GetFrameForInvalidation(LongRect& out) {
  platform::NPoint at;
  if (auto* view = ScrollView()) at = view->ContentView()->BoundsOrigin();
  out.top = 0;
  out.left = 0;
  // The area runs to the end of the document or of the visible part, whichever lies further, so
  // blank space below a short list is covered too.
  out.bottom = std::max(frame.bottom + int32_t(at.y), bounds.bottom * vScale);
  out.right = std::max(frame.right + int32_t(at.x), bounds.right * hScale);
}

// ---- CScrollBar ----

void CScrollBar::IScrollBar(CView* encl, CBureaucrat* sup, uint8_t orient, int16_t length,
                            int32_t hLoc, int32_t vLoc) {
  orientation = orient;
  // Orientation 0 is horizontal, any other value vertical. The bar is 14 pixels thick and
  // stretches along its length only.
  bool horizontal = orient == 0;
  IPane(encl, sup, horizontal ? length : 14, horizontal ? 14 : length, hLoc, vLoc,
        horizontal ? sizeELASTIC : sizeFIXEDRIGHT, horizontal ? sizeFIXEDBOTTOM : sizeELASTIC);
  thumbAction = nullptr;
}

platform::NativeView* CScrollBar::MakeNativeView(const platform::NRect& rect) {
  auto* view = new platform::NativeView(rect);
  // The proxy's own view stays hidden, because the native scroll view shows its own scrollers.
  view->SetHidden(true);
  return view;
}

void CScrollBar::Show() {
  // Only the flag changes and the native view stays hidden. GetInterior and AddRemoveScrollBars
  // read the flag to tell whether the bar takes up room.
  visible = 1;
}

void CScrollBar::Hide() {
  visible = 0;
  if (nativeView) nativeView->SetHidden(true);
}

void CScrollBar::Deactivate() {
  active = 0;
  RefreshRect(aperture);
}

void CScrollBar::DoClick(const LongPoint& point, CMachineEvent* event) {
  CControl::DoClick(point, event);
  if (inScrollPane)
    if (auto* pane = dynamic_cast<CScrollPane*>(enclosure)) pane->AdjustScrollMax();
}

void CScrollBar::DoThumbDragged() {
  if (thumbAction) thumbAction(this);
}

// ---- CSizeBox ----

void CSizeBox::ISizeBox(CView* encl, CBureaucrat* sup) {
  LongRect outer{0, 0, 0, 0};
  // The enclosure must exist: its frame puts the 16-pixel box into the bottom right corner.
  encl->GetFrame(outer);
  IPane(encl, sup, 16, 16, outer.right - 16, outer.bottom - 16, sizeFIXEDRIGHT, sizeFIXEDBOTTOM);
  wantsClicks = 1;
}

void CSizeBox::DoClick(const LongPoint&, CMachineEvent*) {
  if (supervisor) supervisor->DoCommand(kCommand);
}

void CSizeBox::Draw(const LongRect&) {
  GreyPen();
  for (int32_t i = 4; i <= 12; i += 4) {
    // The tops are 12, 8 and 4 and the left edge is 13, so the loop draws three single-pixel dots
    // in one column.
    LongRect dot{16 - i, 16 - 3, 16 - i + 1, 16 - 2};
    FillSolidRect(&dot);
  }
  BlackPen();
}

// ---- CScrollPane ----

platform::NativeView* CScrollPane::MakeNativeView(const platform::NRect& rect) {
  return new platform::NativeScrollView(rect);
}

platform::NativeScrollView* CScrollPane::ScrollView() const {
  // The cast holds because MakeNativeView creates just this kind of view; a null view stays null.
  return static_cast<platform::NativeScrollView*>(nativeView);
}

platform::ViewClient* CScrollPane::MakeViewBridge() {
  return new QSScrollView(this, ScrollView());
}

QSScrollView* CScrollPane::ScrollBridge() const {
  // The cast relies on MakeViewBridge creating this type.
  return static_cast<QSScrollView*>(viewBridge);
}

void CScrollPane::IScrollPane(CView* encl, CBureaucrat* sup, int16_t w, int16_t h, int32_t hLoc,
                              int32_t vLoc, uint8_t hSize, uint8_t vSize, bool hasHorizontal,
                              bool hasVertical, bool hasSizeBox) {
  IPane(encl, sup, w, h, hLoc, vLoc, hSize, vSize);
  // Steps and overlaps are counted in panorama units, not pixels.
  hStep = vStep = 1;
  hOverlap = vOverlap = 1;
  IScrollPaneX(hasHorizontal, hasVertical, hasSizeBox);
  if (auto* view = ScrollView()) {
    view->SetContentInset(1);  // the clip covers the interior, as the panorama does
    // The native scrollers are set here separately because IScrollPaneX leaves both proxies
    // hidden.
    view->SetHasVerticalScroller(hasVertical);
    view->SetHasHorizontalScroller(hasHorizontal);
  }
}

void CScrollPane::IScrollPaneX(bool hasHorizontal, bool hasVertical, bool hasSizeBox) {
  wantsClicks = 1;
  // Two bars, or a size box, need a free corner, so each bar gives up 13 pixels: in a pane 200
  // wide the horizontal one is 187 long.
  int16_t inset = (hasHorizontal && hasVertical) || hasSizeBox ? 13 : 0;
  if (hasHorizontal) {
    hBar = new CScrollBar;
    hBar->IScrollBar(this, this, 0, int16_t(width - inset), frame.left, frame.bottom - 14);
    hBar->inScrollPane = 1;
    hBar->Hide();
  }
  if (hasVertical) {
    int16_t length = int16_t(height - inset - (hasSizeBox ? 1 : 0));
    // Inside another pane the bar is 2 pixels shorter: a height of 100 with both bars and no size
    // box gives 100 - 13 - 2 = 85.
    if (enclosure != GetEnclosingWindow()) length = int16_t(length - 2);
    vBar = new CScrollBar;
    vBar->IScrollBar(this, this, 1, length, frame.right - 14, frame.top + 1);
    vBar->inScrollPane = 1;
    vBar->Hide();
  }
  if (hasSizeBox) {
    sizeBox = new CSizeBox;
    sizeBox->ISizeBox(this, this);
  }
  panorama = nullptr;
}

void CScrollPane::Dispose() {
  // The pointers are cleared before the base disposes, so a call arriving meanwhile finds no
  // panorama or bars to use.
  panorama = nullptr;
  hBar = vBar = nullptr;
  sizeBox = nullptr;
  CPane::Dispose();
}

void CScrollPane::InstallPanorama(CPanorama* newPanorama) {
  panorama = newPanorama;
  // The order matters: the panorama must know its pane before SetBounds can reach it, its view is
  // sized before it becomes the document, and Calibrate needs the spans from AdjustScrollMax.
  newPanorama->SetScrollPane(this);
  newPanorama->SetBounds(newPanorama->bounds);  // the document starts where its bounds do
  if (auto* view = ScrollView()) view->SetDocumentView(newPanorama->nativeView);
  AdjustScrollMax();
  Calibrate();
  newPanorama->InstalledInScrollPane();
}

void CScrollPane::AdjustScrollMax() {
  if (!panorama) return;
  panorama->GetExtent(hMax, vMax);
  panorama->GetFrameSpan(hSpan, vSpan);
  hUnit = vUnit = 1;
  int32_t h, v;
  panorama->GetFramePosition(h, v);
  // The maximum is the part that does not fit, but never below the current position: 50 rows with
  // 10 showing give 40, or 45 if row 45 is already at the top.
  if (hBar) hBar->SetMaxValue(std::max(hMax - hSpan, h) / hUnit);
  if (vBar) vBar->SetMaxValue(std::max(vMax - vSpan, v) / vUnit);
}

void CScrollPane::Calibrate() {
  if (!panorama) return;
  if (auto* view = ScrollView()) {
    view->verticalLineScroll = std::max(vStep, panorama->vScale);
    view->horizontalLineScroll = panorama->hScale;
  }
  int32_t h, v;
  // The bars take their value from the panorama, while hSpan and vSpan date from the last
  // AdjustScrollMax, which therefore has to run first after a change of size.
  panorama->GetFramePosition(h, v);
  if (hBar) {
    hBar->SetValue(h);
    hBar->SetViewSize(hSpan);
  }
  if (vBar) {
    vBar->SetValue(v);
    vBar->SetViewSize(vSpan);
  }
}

void CScrollPane::SetSteps(int16_t h, int16_t v) {
  // The native view learns of a new vertical step at the next Calibrate or SetPosition.
  hStep = h;
  vStep = v;
}

void CScrollPane::SetOverlaps(int16_t h, int16_t v) {
  hOverlap = h;
  vOverlap = v;
}

void CScrollPane::GetInterior(LongRect& r) {
  r = frame;
  r.top += 1;
  r.left += 1;
  // A bar takes its 14 pixels when it is shown, and also while the pane itself is not visible.
  if (hBar && (hBar->visible || !visible)) r.bottom -= 14;
  if (vBar && (vBar->visible || !visible)) r.right -= 14;
}

void CScrollPane::ChangeSize(const LongRect& delta, bool redraw) {
  CPane::ChangeSize(delta, redraw);
  AdjustScrollMax();
  Calibrate();
  if (!panorama) return;
  int32_t h, v;
  panorama->GetFramePosition(h, v);
  // Once everything fits, an offset left from before would hide the first rows, so the view goes
  // back to the top. AdjustScrollMax has just renewed both numbers.
  if (vMax <= vSpan && v != 0) panorama->Home(true);
}

void CScrollPane::ScrollBy(CScrollBar* bar, int16_t part, int32_t value, bool vertical) {
  if (!panorama || !bar) return;
  int32_t current = bar->GetValue();
  int32_t step = vertical ? vStep : hStep;
  // A page keeps the overlap in view: 10 visible rows with an overlap of 1 move by 9.
  int32_t page = vertical ? vSpan - vOverlap : hSpan - hOverlap;
  int32_t move = 0;
  switch (part) {
    case 20: move = -step; break;
    case 21: move = step; break;
    case 22: move = -page; break;
    case 23: move = page; break;
    // Only this part uses value, as the position to reach; the others move relative to the current
    // one.
    case 129: move = value - current; break;
    default: return;
  }
  // The proxies' range is 0 to 0: the native scroll view does the user's scrolling.
  move = std::clamp(move, bar->GetMinValue() - current, bar->GetMaxValue() - current);
  if (move == 0) return;
  if (vertical)
    panorama->Scroll(0, move, true, true);
  else
    panorama->Scroll(move, 0, true, true);
}

void CScrollPane::DoHorizScroll(int16_t part, int32_t value) {
  ScrollBy(hBar, part, value, false);
}

void CScrollPane::DoVertScroll(int16_t part, int32_t value) {
  ScrollBy(vBar, part, value, true);
}

void CScrollPane::AddRemoveScrollBars(bool horizontal, bool vertical) {
  auto* view = ScrollView();
  // The bar's visible flag holds the present state, so asking for what is already there changes
  // nothing and the panorama is not resized twice.
  if (hBar && horizontal && !hBar->visible) {
    hBar->Show();
    if (view) view->SetHasHorizontalScroller(true);
    if (panorama) panorama->ChangeSize(LongRect{0, 0, -14, 0}, true);
  } else if (hBar && !horizontal && hBar->visible) {
    hBar->Hide();
    if (view) view->SetHasHorizontalScroller(false);
    if (panorama) panorama->ChangeSize(LongRect{0, 0, 14, 0}, true);
  }
  if (vBar && vertical && !vBar->visible) {
    vBar->Show();
    if (view) view->SetHasVerticalScroller(true);
    if (panorama) {
      // The vertical bar changes the panorama's width by 15, the horizontal one its height by 14;
      // removing a bar gives back the same amount.
      panorama->ChangeSize(LongRect{0, 0, 0, -15}, true);
      panorama->FitToEnclosure(true, false);
    }
  } else if (vBar && !vertical && vBar->visible) {
    vBar->Hide();
    if (view) view->SetHasVerticalScroller(false);
    if (panorama) {
      panorama->ChangeSize(LongRect{0, 0, 0, 15}, true);
      panorama->FitToEnclosure(true, false);
      panorama->Home(true);
    }
  }
}

void CScrollPane::SetCentersDocument(bool centers) {
  auto* view = ScrollView();
  if (!view) return;
  // The type of the clip view is the only record of whether centring is on, so no flag can
  // disagree with it. Asking for the current state keeps the clip view.
  bool centring = dynamic_cast<CenteringClipView*>(view->ContentView()) != nullptr;
  if (centers == centring) return;
  if (centers)
    view->SetContentView(new CenteringClipView);
  else
    view->SetContentView(new platform::NativeClipView);
  if (auto* clip = dynamic_cast<CenteringClipView*>(view->ContentView())) clip->CenterDocument();
}

void CScrollPane::Enable() {
  CPane::Enable();
  Activate();
  // The change climbs to the enclosing pane, stopping at the window, so nested scroll panes follow
  // one another.
  if (enclosure != GetEnclosingWindow())
    if (auto* pane = dynamic_cast<CPane*>(enclosure)) pane->Enable();
}

void CScrollPane::Disable() {
  CPane::Disable();
  Deactivate();
  if (enclosure != GetEnclosingWindow())
    if (auto* pane = dynamic_cast<CPane*>(enclosure)) pane->Disable();
}

// ---- CenteringClipView ----

CenteringClipView::CenteringClipView() = default;

platform::NPoint CenteringClipView::ConstrainScrollPoint(platform::NPoint p) const {
  platform::NativeView* document = DocumentView();
  if (!document) return {0, 0};
  double docWidth = document->Frame().width, docHeight = document->Frame().height;
  double clipWidth = Frame().width, clipHeight = Frame().height;
  auto axis = [](double at, double doc, double clip) {
    // A document of 300 in a clip of 500 gives -100, which leaves 100 pixels free on each side.
    if (doc < clip) return std::round((doc - clip) / 2);  // negative: the document centred
    // With a document of 1000 and a clip of 300, 900 becomes 700. An offset from -100 up to 0
    // passes unchanged, while one below -100 returns to 0.
    at = std::min(at, doc - clip);
    return std::round(at < -100 ? 0 : at);
  };
  p.x = axis(p.x, docWidth, clipWidth);
  p.y = axis(p.y, docHeight, clipHeight);
  // The centre of the view is remembered as a fraction of the document, (350 + 150) / 1000 = 0.5,
  // so it can be found again after either size changes. An empty document keeps the old fraction
  // and avoids a division by zero.
  if (docWidth > 0 && docHeight > 0)
    lookingAt_ = {(p.x + clipWidth / 2) / docWidth, (p.y + clipHeight / 2) / docHeight};
  return p;
}

void CenteringClipView::CenterDocument() {
  platform::NativeView* document = DocumentView();
  // Scrolling may lead back here, so the flag makes a nested call return at once.
  if (!document || centring_) return;
  centring_ = true;
  auto axis = [](double fraction, double doc, double clip) {
    // This reverses the stored fraction: at 0.5 with a clip of 300, a document grown from 1000 to
    // 2000 scrolls to 850, keeping its middle in view.
    return doc >= clip ? doc * fraction - clip / 2 : (doc - clip) / 2;
  };
  platform::NPoint target{axis(lookingAt_.x, document->Frame().width, Frame().width),
                          axis(lookingAt_.y, document->Frame().height, Frame().height)};
  ScrollToPoint(ConstrainScrollPoint(target));
  if (auto* scrollView = dynamic_cast<platform::NativeScrollView*>(Superview()))
    scrollView->ReflectScrolledClipView();
  centring_ = false;
}

void CenteringClipView::FrameChanged() {
  // Resizing the clip thus keeps the same part of the document in the centre.
  CenterDocument();
}
