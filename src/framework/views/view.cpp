// Views and panes: the tree, clicks, activation, and a pane's geometry. A pane's frame
// coordinates are its native view's own coordinates, so drawing in the native view draws
// in frame coordinates; the origin ties them to the window's.
#include "framework/views/view.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/core/bartender.h"
#include "framework/core/contextmenu.h"
#include "framework/views/desktop.h"
#include "framework/core/director.h"
#include "framework/core/machineevent.h"
#include "framework/views/paneborder.h"
#include "framework/bridges/qsview.h"
#include "framework/views/window.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/events.h"

// Keeps the tree of views and works out where each pane lies, what part of it shows and which view
// gets a click. A pane is set up by IPane, which stores its place and size, computes frame and
// aperture, makes the native view and then joins the enclosure. Later changes run down the tree:
// ChangeSize tells the subpanes through AdjustToEnclosure, and Offset shifts them along, with
// apertures recomputed on the way. DispatchClick descends to the view that takes the click and
// sets the shared mouse flag, which StillDown clears on release. The static view pointers are
// reset by Dispose, so they do not outlast the view they name.
ContextMenuHooks gContextMenuHooks;
CView* CView::gLastViewHit = nullptr;
CView* CView::gDisposeHACK = nullptr;
CView* CView::cPreparedView = nullptr;
CPane* CPane::gWantsUnmouseoverKissoff = nullptr;
bool CPane::gMouseDown = false;

namespace {

CPane* AsPane(CObject* object) {
  return dynamic_cast<CPane*>(object);
}

// The bitmap high-quality rendering measures in when the pane is not drawing.
cairo_t* SharedBitmapContext() {
  // Made once and kept, so all panes that measure outside drawing share this one context and its
  // state.
  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 32, 32);
  static cairo_t* context = cairo_create(surface);
  return context;
}

}  // namespace

platform::NRect NSRectFromQDRect(const LongRect& r) {
  return {double(r.left), double(r.top), double(r.right - r.left), double(r.bottom - r.top)};
}

// Fractions are cut toward zero after the sum: x 10.6 with width 5.6 gives left 10 and right 16.
LongRect QDRectFromNSRect(const platform::NRect& r) {
  return {int32_t(r.y), int32_t(r.x), int32_t(r.y + r.height), int32_t(r.x + r.width)};
}

// ---- CView ----

void CView::IView(CView* newEnclosure, CBureaucrat* newSupervisor) {
  IBureaucrat(newSupervisor);
  enclosure = newEnclosure;
  subviews = nullptr;
  visible = active = wantsClicks = 0;
}

void CView::DisposeSubviews() {
  // A subview's Dispose takes it out of this list, so the count is read afresh each round.
  while (subviews && subviews->GetNumItems() > 0) {
    CObject* last = subviews->LastItem();
    last->Dispose();
    if (subviews->Includes(last)) subviews->Remove(last);  // a view that would not leave
  }
}

// The subviews go first, while the list they remove themselves from still exists. Then this view
// leaves its enclosure's list and the static pointers that name it are cleared.
void CView::Dispose() {
  DisposeSubviews();
  if (subviews) subviews->Dispose();
  subviews = nullptr;
  if (enclosure && enclosure->subviews) enclosure->subviews->Remove(this);
  if (gLastViewHit == this) gLastViewHit = nullptr;
  if (gDisposeHACK == this) gDisposeHACK = nullptr;
  if (cPreparedView == this) cPreparedView = nullptr;
  CBureaucrat::Dispose();
}

int32_t CView::CountSubviews() const {
  return subviews ? subviews->GetNumItems() : 0;
}

CView* CView::NthSubview(int32_t n) const {
  return subviews ? static_cast<CView*>(subviews->NthItem(n)) : nullptr;
}

bool CView::ReallyVisible() {
  return visible && (!enclosure || enclosure->ReallyVisible());
}

void CView::GetOrigin(int32_t& h, int32_t& v) {
  h = v = 0;
}

void CView::GetFrame(LongRect&) {}

void CView::GetInterior(LongRect& interior) {
  GetFrame(interior);
}

void CView::GetAperture(LongRect&) {}

bool CView::Contains(const LongPoint&) {
  return false;
}

void CView::Show() {
  visible = 1;
  if (nativeView) nativeView->SetHidden(false);
}

void CView::Hide() {
  visible = 0;
  if (GetGopher() == this) UnbecomeGopher();
  if (nativeView) nativeView->SetHidden(true);
}

bool CView::IsActive() const {
  for (const CView* view = this; view; view = view->enclosure)
    if (!view->active) return false;
  return true;
}

// A subview's own flag doubles as memory. With two subviews flagged 1 and 0, Deactivate leaves
// both flags as they were, and IsActive is false for the first only because its enclosure is
// inactive; Activate then wakes the first and leaves the second alone.
void CView::Activate() {
  active = 1;
  for (int32_t i = 1; i <= CountSubviews(); ++i) {
    CView* view = NthSubview(i);
    if (view->visible && view->active) {
      view->active = 0;  // so that its own Activate runs in full
      view->Activate();
    }
  }
}

void CView::Deactivate() {
  active = 0;
  for (int32_t i = 1; i <= CountSubviews(); ++i) {
    CView* view = NthSubview(i);
    if (!view->visible) continue;
    uint8_t was = view->active;  // kept, so that the next Activate restores exactly these
    view->Deactivate();
    view->active = was;
  }
  if (GetGopher() == this) SetGopher(supervisor);
}

// Goes from the last subview added to the first, so later ones count as lying on top. The topmost
// hit decides: if it does not want clicks, a clickable-only search gives null and does not look at
// those beneath.
CView* CView::FindSubview(const LongPoint& point, bool clickableOnly) {
  for (int32_t i = CountSubviews(); i >= 1; --i) {
    CView* view = NthSubview(i);
    if (view->visible && view->Contains(point))
      return clickableOnly && !view->wantsClicks ? nullptr : view;
  }
  return nullptr;
}

// The point stays in window coordinates all the way down. When the topmost subview under it does
// not want clicks, this view takes the click itself; siblings beneath that subview are not tried.
void CView::DispatchClick(const LongPoint& point, CMachineEvent* event) {
  for (int32_t i = CountSubviews(); i >= 1; --i) {
    CView* view = NthSubview(i);
    if (view->visible && view->Contains(point)) {
      if (view->wantsClicks) {
        view->DispatchClick(point, event);
        return;
      }
      break;
    }
  }
  // Must be set before DoClick, since StillDown returns this flag and a tracking loop would
  // otherwise end at once.
  CPane::gMouseDown = true;
  gLastViewHit = this;
  Prepare();
  int32_t h, v;
  GetOrigin(h, v);
  LongPoint inFrame{point.v + v, point.h + h};
  // A click may dispose this view, and Dispose then nulls this pointer. Nothing here touches the
  // view after DoClick.
  gDisposeHACK = this;
  DoClick(inFrame, event);
}

bool CView::HitSamePart(const LongPoint&, const LongPoint&) {
  return true;
}

int32_t CView::PopContextualMenu(const LongPoint& point) {
  if (gContextMenuHooks.updateAllMenus) gContextMenuHooks.updateAllMenus();
  auto* menu = new CContextMenu;
  menu->IContextMenu(this);
  AddContextualCommands(menu);
  int32_t command = menu->DoMenu(point);
  menu->Dispose();
  return command;
}

void CView::DoContextualMenu(const LongPoint& point, CMachineEvent*) {
  // One flag for all views, so a second request that arrives while a menu is open is dropped. It
  // is cleared before the command runs, so that the command may open a menu of its own.
  static bool menuOpening = false;
  if (menuOpening) return;
  menuOpening = true;
  int32_t command = PopContextualMenu(point);
  menuOpening = false;
  if (command) DoCommand(command);
}

// By default the request climbs the enclosures, so a menu opened on a plain view offers what the
// views around it add.
void CView::AddContextualCommands(CContextMenu* menu) {
  if (enclosure) enclosure->AddContextualCommands(menu);
}

bool CView::DoScrollEvent(bool, int32_t) {
  return false;
}

void CView::AdjustCursor(const LongPoint&) {
  platform::CurrentCursorBackend().SetCursor(platform::Cursor{});
}

// The list is made on first use. Appending puts the new view on top for hit testing, and the
// native views are joined only if both exist by now.
void CView::AddSubview(CView* view) {
  if (!subviews) {
    subviews = new CList;
    subviews->IList();
  }
  subviews->Append(view);
  if (nativeView && view->nativeView) nativeView->AddSubview(view->nativeView);
}

void CView::Prepare() {
  cPreparedView = this;
}

void CView::FrameToGlobalR(const LongRect& frame, LongRect& global) {
  global = frame;
}

// Turns a place in this view into window coordinates; CPane::CalcFrame negates the result to get
// the subpane's origin.
LongPoint CView::SubpaneLocation(int32_t h, int32_t v) {
  int32_t oh, ov;
  GetOrigin(oh, ov);
  return LongPoint{v - ov, h - oh};
}

// Climbs to the view just below the root of the tree, and gives null if that is not a window.
CWindow* CView::GetEnclosingWindow() {
  CView* view = this;
  while (view->enclosure && view->enclosure->enclosure) view = view->enclosure;
  return dynamic_cast<CWindow*>(view);
}

void CView::Dump(int depth) {
  std::printf("%*s%s\n", depth * 2, "", Description());
  for (int32_t i = 1; i <= CountSubviews(); ++i) NthSubview(i)->Dump(depth + 1);
}

const char* CView::Description() {
  static char text[64];
  std::snprintf(text, sizeof text, "CView %p", static_cast<void*>(this));
  return text;
}

// ---- CPane ----

void CPane::IPane(CView* newEnclosure, CBureaucrat* newSupervisor, int16_t newWidth,
                  int16_t newHeight, int32_t hLoc, int32_t vLoc, uint8_t hSize, uint8_t vSize) {
  // IView clears visible and active, so they are set after it; place and size must be stored
  // before IPaneX, which computes the frame from them.
  IView(newEnclosure, newSupervisor);
  visible = active = 1;
  width = newWidth;
  height = newHeight;
  hLocation = hLoc;
  vLocation = vLoc;
  hSizing = hSize;
  vSizing = vSize;
  IPaneX();
  enabled = 1;
}

// The order matters: the aperture needs the frame and origin, and AddSubview joins the native view
// to the enclosure's only if it has been made already.
void CPane::IPaneX() {
  CalcFrame();
  CalcAperture();
  LongRect inEnclosure = frame;
  FrameToEnclR(inEnclosure);
  nativeView = MakeNativeView(NSRectFromQDRect(inEnclosure));
  if (nativeView) {
    viewBridge = MakeViewBridge();
    nativeView->SetClient(viewBridge);
  }
  if (enclosure) enclosure->AddSubview(this);
}

platform::NativeView* CPane::MakeNativeView(const platform::NRect& rect) {
  return new platform::NativeView(rect);
}

platform::ViewClient* CPane::MakeViewBridge() {
  return new QSView(this);
}

// The origin is the negated window position, the amount that turns a window coordinate into a
// frame one. A pane at 20 in an enclosure whose origin is -100 lies at 120 in the window, so
// hOrigin is -120.
void CPane::CalcFrame() {
  frame = LongRect{0, 0, height, width};
  LongPoint at = enclosure ? enclosure->SubpaneLocation(hLocation, vLocation)
                           : LongPoint{vLocation, hLocation};
  hOrigin = -at.h;
  vOrigin = -at.v;
}

// The aperture is the part of the frame that lies within the enclosure's aperture, in this pane's
// coordinates. Contains tests against it, so clipped parts take no clicks. Subpanes depend on it
// and are recomputed after it.
void CPane::CalcAperture() {
  LongRect outer{};
  if (enclosure) {
    enclosure->GetAperture(outer);
    EnclToFrameR(outer);
  } else {
    outer = frame;
  }
  // Without an overlap the aperture is set to an empty rectangle, whatever SectRect left there.
  if (!SectRect(frame, outer, aperture)) aperture = LongRect{0, 0, 0, 0};
  for (int32_t i = 1; i <= CountSubviews(); ++i)
    if (CPane* pane = AsPane(NthSubview(i))) pane->CalcAperture();
}

void CPane::Dispose() {
  DisposeSubviews();
  if (nativeView) {
    // Detached before the bridge is deleted below, so the native view cannot call a deleted
    // client.
    nativeView->SetClient(nullptr);
    delete nativeView;
    nativeView = nullptr;
  }
  delete viewBridge;
  viewBridge = nullptr;
  if (gWantsUnmouseoverKissoff == this) gWantsUnmouseoverKissoff = nullptr;
  hotRect = LongRect{};
  if (border) border->Dispose();
  border = nullptr;
  DestroyCanvas();
  CView::Dispose();
}

void CPane::GetOrigin(int32_t& h, int32_t& v) {
  h = hOrigin;
  v = vOrigin;
}

void CPane::GetPixelExtent(int32_t& h, int32_t& v) {
  h = width;
  v = height;
}

void CPane::GetScales(int16_t& h, int16_t& v) {
  h = v = 1;
}

bool CPane::Contains(const LongPoint& point) {
  LongPoint inFrame = point;
  WindToFrame(inFrame);
  return PtInRect(inFrame, aperture);
}

bool CPane::PointInFrame(const LongPoint& point) {
  return PtInRect(point, frame);
}

void CPane::WindToFrame(LongPoint& p) const {
  p.h += hOrigin;
  p.v += vOrigin;
}

void CPane::WindToFrameR(LongRect& r) const {
  LongOffsetRect(r, hOrigin, vOrigin);
}

void CPane::FrameToWind(LongPoint& p) const {
  p.h -= hOrigin;
  p.v -= vOrigin;
}

void CPane::FrameToWindR(LongRect& r) const {
  LongOffsetRect(r, -hOrigin, -vOrigin);
}

// Goes by way of the window: taking off the enclosure's origin gives a window position, and adding
// this pane's gives a frame one. With origins -100 and -120, 25 in the enclosure is 5 in the
// frame.
void CPane::EnclToFrame(LongPoint& p) const {
  int32_t h = 0, v = 0;
  if (enclosure) enclosure->GetOrigin(h, v);
  p.h += hOrigin - h;
  p.v += vOrigin - v;
}

void CPane::EnclToFrameR(LongRect& r) const {
  int32_t h = 0, v = 0;
  if (enclosure) enclosure->GetOrigin(h, v);
  LongOffsetRect(r, hOrigin - h, vOrigin - v);
}

void CPane::FrameToEnclR(LongRect& r) const {
  int32_t h = 0, v = 0;
  if (enclosure) enclosure->GetOrigin(h, v);
  LongOffsetRect(r, h - hOrigin, v - vOrigin);
}

void CPane::PlaceNativeView() {
  if (!nativeView) return;
  LongRect r = frame;
  FrameToEnclR(r);
  nativeView->SetFrameOrigin({double(r.left), double(r.top)});
}

// Offset shifts only the origin, so the stored location is brought up to date here.
void CPane::Place(int32_t h, int32_t v, bool redraw) {
  int32_t dh = h - hLocation, dv = v - vLocation;
  hLocation = h;
  vLocation = v;
  Offset(dh, dv, redraw);
}

// Moving right by dh lowers hOrigin by dh. Subpanes' origins are relative to the window too, so
// each gets the same shift. CalcAperture first reaches them with their old origins; their own
// Offset then computes their apertures again.
void CPane::Offset(int32_t dh, int32_t dv, bool redraw) {
  if (redraw) Refresh();
  hOrigin -= dh;
  vOrigin -= dv;
  PlaceNativeView();
  CalcAperture();
  for (int32_t i = 1; i <= CountSubviews(); ++i)
    if (CPane* pane = AsPane(NthSubview(i))) pane->Offset(dh, dv, false);
  if (redraw) Refresh();
}

// The rectangle holds how far each edge moves, not a new frame. For a width of 200, left 10 and
// right -5 give 185, and hOrigin drops by 10 because the left edge moved in the window.
void CPane::ResizeFrame(const LongRect& d) {
  width = int16_t(width + d.right - d.left);
  height = int16_t(height + d.bottom - d.top);
  frame = LongRect{0, 0, height, width};
  hOrigin -= d.left;
  vOrigin -= d.top;
  if (nativeView) {
    nativeView->SetFrameSize(width, height);
    PlaceNativeView();
  }
  if (toolTip) UpdateTipRect();
}

// The pane's own frame and aperture must be settled before the subpanes adjust, as they read both.
// Subviews that are not panes arrive as null and are skipped.
void CPane::ChangeSize(const LongRect& d, bool redraw) {
  if (d.top == 0 && d.left == 0 && d.bottom == 0 && d.right == 0) return;
  ResizeFrame(d);
  CalcAperture();
  if (redraw) Refresh();
  for (int32_t i = 1; i <= CountSubviews(); ++i) Pane_AdjustToEnclosure(AsPane(NthSubview(i)), d);
}

// The sizing decides what an edge movement does. If the enclosure's right edge moves by 40, a pane
// fixed to the right moves by 40, an elastic one grows by 40 and one fixed to the left stays. The
// two directions are settled separately, so a pane may grow in one and move in the other.
void CPane::AdjustToEnclosure(const LongRect& d) {
  LongRect own{0, 0, 0, 0};
  int32_t dh = 0, dv = 0;
  bool resize = false;
  switch (hSizing) {
    case sizeFIXEDLEFT: dh = d.left; break;
    case sizeFIXEDRIGHT: dh = d.right; break;
    case sizeELASTIC:
      own.left = d.left;
      own.right = d.right;
      resize |= d.left != 0 || d.right != 0;
      break;
    case sizeCENTREDHORIZ: dh = (d.right - d.left) / 2; break;
    default: break;
  }
  switch (vSizing) {
    case sizeFIXEDTOP: dv = d.top; break;
    case sizeFIXEDBOTTOM: dv = d.bottom; break;
    case sizeELASTIC:
      own.top = d.top;
      own.bottom = d.bottom;
      resize |= d.top != 0 || d.bottom != 0;
      break;
    case sizeCENTREDVERT: dv = (d.bottom - d.top) / 2; break;
    default: break;
  }
  if (dh == 0 && dv == 0) {
    if (resize) {
      ChangeSize(own, true);
    } else {
      // The pane itself stays as it is, but the enclosure may now show more or less of it.
      CalcAperture();
      // The enclosure's left or top edge moved: the same place in the window is another
      // place in the enclosure, where the native view is placed.
      if (d.left != 0 || d.top != 0) PlaceNativeView();
    }
    return;
  }
  if (resize) ChangeSize(own, true);
  Offset(dh, dv, true);
}

void Pane_AdjustToEnclosure(CPane* pane, const LongRect& delta) {
  if (!pane || pane->doesNotFollow) return;
  pane->AdjustToEnclosure(delta);
}

void CPane::EnclosureScrolled(int32_t dh, int32_t dv) {
  // The enclosure's content moved by (dh, dv): a pane that scrolls with it moves in the
  // window; one kept in place (sizing 4) stays where it is, which moves it within the
  // scrolled content.
  int32_t mh = hSizing == sizeFIXEDSTICKY ? 0 : dh;
  int32_t mv = vSizing == sizeFIXEDSTICKY ? 0 : dv;
  // A scroll of dv = 30 moves an ordinary pane up by 30 in the window. For a pane kept in place
  // both amounts are 0, and only its native view is placed again, against the enclosure's present
  // origin.
  if (mh != 0 || mv != 0)
    Offset(-mh, -mv, false);
  else
    PlaceNativeView();
}

void Pane_EnclosureScrolled(CPane* pane, const LongPoint& delta) {
  if (pane) pane->EnclosureScrolled(delta.h, delta.v);
}

// Takes a rectangle in the enclosure's coordinates and reduces it to edge movements for
// ChangeSize; a direction not asked for gets zeros. A frame from 0 to 100 fitted to -5 to 120
// gives left -5 and right 20, so the width becomes 125.
void CPane::FitToRect(LongRect outer, bool horizontally, bool vertically) {
  EnclToFrameR(outer);
  LongRect d{vertically ? outer.top - frame.top : 0, horizontally ? outer.left - frame.left : 0,
             vertically ? outer.bottom - frame.bottom : 0,
             horizontally ? outer.right - frame.right : 0};
  ChangeSize(d, false);
}

void CPane::FitToEnclFrame(bool horizontally, bool vertically) {
  if (!enclosure) return;
  LongRect outer;
  enclosure->GetFrame(outer);
  FitToRect(outer, horizontally, vertically);
}

void CPane::FitToEnclosure(bool horizontally, bool vertically) {
  if (!enclosure) return;
  LongRect inner;
  enclosure->GetInterior(inner);
  FitToRect(inner, horizontally, vertically);
}

void CPane::Refresh() {
  if (nativeView) nativeView->SetNeedsDisplay();
}

void CPane::RefreshRect(const LongRect& rect) {
  if (nativeView && ReallyVisible()) nativeView->SetNeedsDisplay(NSRectFromQDRect(rect));
}

void CPane::DrawAll(const LongRect& area) {
  RefreshRect(area);
}

// Showing carries down to the subpanes, so one that was hidden on its own appears with its
// enclosure. A pane already visible returns at once and leaves its subpanes untouched.
void CPane::Show() {
  if (visible) return;
  CView::Show();
  Refresh();
  for (int32_t i = 1; i <= CountSubviews(); ++i)
    if (CPane* pane = AsPane(NthSubview(i))) pane->Show();
}

void CPane::Hide() {
  if (!visible) return;
  Refresh();
  CView::Hide();
  for (int32_t i = 1; i <= CountSubviews(); ++i)
    if (CPane* pane = AsPane(NthSubview(i))) pane->Hide();
}

void CPane::Enable() {
  if (enabled) return;
  enabled = 1;
  Refresh();
}

void CPane::Disable() {
  if (!enabled) return;
  enabled = 0;
  Refresh();
}

void CPane::Prepare() {
  CView::Prepare();
  // The context is dropped only when neither a draw nor a high-quality section is using it.
  if (!drawingNow && hqDepth == 0) SetContext(nullptr);
}

int16_t CPane::DoMachinePopupMenu(platform::Menu* menu, const LongPoint& point,
                                  int16_t currentItem, CMachineEvent*) {
  return ::DoMachinePopupMenu(menu, point.v, point.h, currentItem, this);
}

void CPane::EraseViewBackground(const LongRect& rect) {
  RGBColor colour = whiteBackground ? RGBColor{65535, 65535, 65535} : RGBColor{60652, 60652, 60652};
  SetBackColor(&colour);
  EraseRect(&rect);
}

void CPane::SetWhiteBackground() {
  RGBColor white{65535, 65535, 65535};
  SetBackColor(&white);
}

void CPane::BlackPen() {
  RGBColor black{0, 0, 0};
  SetForeColor(&black, 1);
  PenWidth(1);
}

void CPane::GreyPen() {
  RGBColor grey{32768, 32768, 32768};
  SetForeColor(&grey, 1);
  PenWidth(1);
}

void CPane::SmallFont() {
  if (UsingHQ()) CanvasCreateFont(gSystemFontName, 11, 0);
}

void CPane::LargeFont() {
  if (UsingHQ()) CanvasCreateFont(gSystemFontName, 12, 0);
}

// Calls nest and must be paired. Outside drawing, the first "on" attaches the shared bitmap
// context and the last "off" removes it; during a draw only the depth changes, so the drawing
// context stays. An extra "off" outside drawing sets the depth back to 0.
void CPane::UseHQRendering(bool on, bool) {
  hqDepth = int16_t(hqDepth + (on ? 1 : -1));
  if (on && hqDepth == 1 && !drawingNow) {
    SetContext(SharedBitmapContext());
    Reset();
  } else if (!on && hqDepth <= 0 && !drawingNow) {
    hqDepth = 0;
    SetContext(nullptr);
  }
}

void CPane::LocalToGlobal(LongPoint& point) {
  FrameToWind(point);
  if (CWindow* window = GetEnclosingWindow()) window->LocalToGlobal(point);
}

void CPane::FrameToGlobalR(const LongRect& rect, LongRect& global) {
  LongRect inWindow = rect;
  FrameToWindR(inWindow);
  if (CWindow* window = GetEnclosingWindow())
    window->FrameToGlobalR(inWindow, global);
  else
    global = inWindow;
}

// The pane owns its border: the old one is disposed of here and the last one in Dispose. Null
// removes the border.
void CPane::SetBorder(CPaneBorder* newBorder) {
  if (border) {
    Refresh();
    border->Dispose();
  }
  border = newBorder;
  if (border) Refresh();
}

void CPane::MouseOver(const LongRect& hot) {
  hotRect = hot;
  CPane* previous = gWantsUnmouseoverKissoff;
  // Must come before the pointer is set, so that the previous pane clears its own highlight while
  // it is still the registered one.
  if (previous && previous != this) previous->UnMouseOver();
  gWantsUnmouseoverKissoff = this;
}

void CPane::UnMouseOver() {
  if (gWantsUnmouseoverKissoff == this) gWantsUnmouseoverKissoff = nullptr;
  // Equal left and right edges mean no hot area is set, so there is nothing to redraw.
  if (hotRect.left != hotRect.right) {
    RefreshRect(hotRect);
    hotRect = LongRect{};
  }
}

void CPane::GetMouse(LongPoint& point) {
  platform::NPoint global = platform::MouseLocation();
  point = LongPoint{int32_t(global.y), int32_t(global.x)};
  if (CWindow* window = GetEnclosingWindow()) window->GlobalToLocal(point);
  WindToFrame(point);
  lastMouse = point;
}

// Takes at most one tracking event per call and reports whether the button is still held, so
// callers loop on it. A drag or release leaves its position in lastMouse, in frame coordinates; a
// passed event record is filled in for the caller.
bool CPane::StillDown(CMachineEvent* event) {
  platform::InputEventRef next = platform::NextTrackingEvent();
  if (next) {
    if (next->type == platform::kLeftMouseUp) gMouseDown = false;
    if (next->type == platform::kLeftMouseUp || next->type == platform::kLeftMouseDragged) {
      LongPoint at{int32_t(next->y), int32_t(next->x)};
      WindToFrame(at);
      lastMouse = at;
    }
    if (event) event->SetMacEvent(next);
  } else if (!platform::CurrentCursorBackend().MouseButtonDown()) {
    // No event came but the button is up: the release was lost, so tracking ends.
    gMouseDown = false;
  } else if (event) {
    // The button is held but nothing came in, so the caller's record gets a made-up drag at the
    // present mouse position.
    platform::NPoint at = platform::MouseLocation();
    event->SetMacEvent(platform::MakeMouseEvent(platform::kLeftMouseDragged, at.x, at.y, 0));
  }
  return gMouseDown;
}

// True once the mouse has moved more than dh or dv from the start, false on release or when the
// time is up. A tick is a sixtieth of a second, so 30 ticks wait about half a second.
bool CPane::GeneralWaitMouseMoved(const LongPoint& start, int16_t dh, int16_t dv,
                                  int32_t ticks) {
  constexpr uint64_t kTickNanoseconds = 1'000'000'000 / 60;
  // A negative count is raised to 0 first, as the unsigned conversion would make it an enormous
  // wait.
  uint64_t deadline = platform::MonotonicNanoseconds() + uint64_t(std::max(ticks, 0)) * kTickNanoseconds;
  while (StillDown(nullptr)) {
    LongPoint at;
    GetMouse(at);
    if (std::abs(at.h - start.h) > dh || std::abs(at.v - start.v) > dv) return true;
    if (platform::MonotonicNanoseconds() >= deadline) return false;
  }
  return false;
}

void CPane::PlotColourIconCentred() {
  if (IsHQRendering()) ConsoleOutput("[ERROR] need PlotColourIconCentred");
}

// The base class may refuse, and then the native focus stays where it is. Otherwise the window's
// first responder is brought into line with the gopher.
bool CPane::BecomeGopher() {
  if (!CBureaucrat::BecomeGopher()) return false;
  if (nativeView) {
    platform::NativeWindow* window = nativeView->Window();
    if (window && window->FirstResponder() != nativeView) window->MakeFirstResponder(nativeView);
  }
  return true;
}

void CPane::SetWantsCursorTracking() {
  if (nativeView) nativeView->AddTrackingArea(NSRectFromQDRect(frame));
}

void CPane::SetHasToolTip(int16_t item, int16_t part) {
  // Packs item and part into one number, which GetToolTipString splits again: item 3 and part 2
  // give 3 * 65536 + 2 = 196610. Going through uint16_t keeps a negative part from spilling its
  // sign into the item's half.
  toolTip = int32_t(uint32_t(uint16_t(item)) << 16 | uint16_t(part));
  UpdateTipRect();
}

void CPane::UpdateTipRect() {
  if (!nativeView) return;
  // The old rectangle is removed first, since this runs again after each resize.
  nativeView->RemoveAllToolTips();
  nativeView->AddToolTip(NSRectFromQDRect(frame), toolTip);
}

// Picks one portion of the help text. From "A!B;C" the plain tip is "A"; with the Command key it
// is "B" when the pane is enabled and "B C" when it is not. Text without "!" shows only with the
// Command key. The tip starts empty, so each early return leaves no text.
void CPane::GetToolTipString(int32_t identifier, StringPtr tip) {
  tip[0] = 0;
  CWindow* window = GetEnclosingWindow();
  auto* director = window ? dynamic_cast<CDirector*>(window->GetSupervisor()) : nullptr;
  if (!director) return;
  Str255 help;
  help[0] = 0;
  director->LoadHelpString(help, int16_t(identifier >> 16), int16_t(identifier & 0xFFFF));
  std::string text(reinterpret_cast<const char*>(help) + 1, help[0]);
  if (text.empty()) return;
  size_t bang = text.find('!');
  bool command = platform::CurrentEventModifierFlags() & platform::kCommandKeyFlag;
  std::string shown;
  if (!command) {
    if (bang != std::string::npos) shown = text.substr(0, bang);
  } else {
    shown = bang == std::string::npos ? text : text.substr(bang + 1);
    size_t semicolon = shown.find(';');
    if (semicolon != std::string::npos) {
      if (IsEnabled())
        shown.resize(semicolon);
      else
        shown[semicolon] = ' ';
    }
  }
  CopyCtoPstr(shown.c_str(), tip, 255);
}

bool CPane::OptionFlagWithoutOption() {
  return optionFlag && !(platform::CurrentEventModifierFlags() & platform::kOptionKeyFlag);
}
