// The view bridge. A click or a key may dispose of the pane, which ends this bridge: each
// handler stops touching either once it has handed the event on, or checks alive_.
#include "framework/bridges/qsview.h"

#include <cairo.h>

#include <cmath>
#include <exception>

#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "framework/core/application.h"
#include "framework/views/desktop.h"
#include "framework/core/director.h"
#include "framework/core/machineevent.h"
#include "framework/bridges/qswindow.h"
#include "framework/views/view.h"
#include "framework/views/window.h"
#include "platform/cursor.h"

int16_t gClicks = 0;

namespace {

// A long jump (the scroller dragged, a page key) is left where the user put it.
constexpr double kSnapLimit = 200;

LongPoint PanePoint(platform::NPoint where) {
  return LongPoint{int32_t(where.y), int32_t(where.x)};
}

CWindow* FrameworkWindowOf(CPane* pane) {
  platform::NativeWindow* native = pane->nativeView ? pane->nativeView->Window() : nullptr;
  return native ? static_cast<CWindow*>(native->owner) : nullptr;
}

// A pane's drawing failed for good: the user is told, then the application quits.
void ReportUnrecoverable(const char* text) {
  if (gBridgeHooks.asynchronousAlertWithCommand)
    gBridgeHooks.asynchronousAlertWithCommand("Unrecoverable Error", text, 1);
  else
    ConsoleOutput("[ERROR] Unrecoverable Error: %s", text);
}

// The pane draws the area with the context; its drawing state is put back even when
// Draw throws.
void DrawPaneArea(CPane* pane, cairo_t* context, const platform::NRect& dirty, bool erase) {
  struct Restore {
    CPane* pane;
    cairo_t* context;
    int16_t hqDepth;
    ~Restore() {
      pane->hqDepth = hqDepth;
      pane->drawingNow = 0;
      pane->SetContext(nullptr);
      cairo_restore(context);
    }
  } restore{pane, context, pane->hqDepth};
  cairo_save(context);
  pane->drawingNow = 1;
  pane->SetContext(context);
  pane->Prepare();
  pane->UseHQRendering(true);
  LongRect area = QDRectFromNSRect(dirty);
  if (erase && pane->whiteBackground) pane->EraseViewBackground(area);
  pane->Draw(area);
  pane->UseHQRendering(false);
}

// The ring that marks a bordered pane, along the inside of its bounds.
void DrawFocusRing(cairo_t* context, const platform::NRect& bounds) {
  cairo_save(context);
  cairo_set_source_rgba(context, 0.23, 0.51, 0.96, 0.75);
  cairo_set_line_width(context, 2);
  cairo_rectangle(context, bounds.x + 1, bounds.y + 1, bounds.width - 2, bounds.height - 2);
  cairo_stroke(context);
  cairo_restore(context);
}

// False when the step threw the program's Exception, which is then reported.
template <typename Step>
bool GuardedDraw(Step&& step) {
  try {
    step();
    return true;
  } catch (const Exception& exception) {
    ReportUnrecoverable(exception.what());
    return false;
  }
}

}  // namespace

// ---- shared with the control bridges ----

namespace bridge {

bool PassesClicksThrough(CPane* pane) {
  return pane && pane->OptionFlagWithoutOption();
}

std::string ToolTip(CPane* pane, int32_t userData) {
  if (!pane) return {};
  Str255 tip;
  tip[0] = 0;
  pane->GetToolTipString(userData, tip);
  return std::string(reinterpret_cast<const char*>(tip) + 1, tip[0]);
}

void RedrawEnclosure(CPane* pane, cairo_t* context, const platform::NRect& dirty) {
  if (!pane || !pane->enclosureRedraw) return;
  auto* enclosure = dynamic_cast<CPane*>(pane->enclosure);
  CWindow* window = FrameworkWindowOf(pane);
  if (!enclosure || !window || window->beingDisposed) return;
  // The pane's frame point (0, 0) in the enclosure's frame.
  LongRect origin{0, 0, 0, 0};
  pane->FrameToEnclR(origin);
  platform::NRect area{dirty.x + origin.left, dirty.y + origin.top, dirty.width, dirty.height};
  cairo_save(context);
  cairo_translate(context, -origin.left, -origin.top);
  GuardedDraw([&] { DrawPaneArea(enclosure, context, area, false); });
  cairo_restore(context);
}

void ContextualClick(CPane* pane, const platform::InputEventRef& event, platform::NPoint where,
                     const std::shared_ptr<bool>& alive) {
  std::shared_ptr<bool> stillAlive = alive;  // the bridge may go during the click
  CMachineEvent machineEvent;
  machineEvent.SetMacEvent(event);
  LongPoint point = PanePoint(where);
  pane->lastMouse = point;
  pane->DoClick(point, &machineEvent);
  if (*stillAlive) pane->DoContextualMenu(point, &machineEvent);
}

int16_t DropOnWindow(CPane* pane, platform::Pasteboard& pasteboard) {
  CWindow* window = pane ? pane->GetEnclosingWindow() : nullptr;
  auto* director = window ? dynamic_cast<CDirector*>(window->GetSupervisor()) : nullptr;
  return director ? director->ReceiveDrag(&pasteboard) : int16_t(-1);
}

int KeyCharacter(const platform::InputEvent& event) {
  switch (event.keyCode) {
    case platform::kLeftArrowKeyCode: return kLeftArrowChar;
    case platform::kRightArrowKeyCode: return kRightArrowChar;
    case platform::kDownArrowKeyCode: return kDownArrowChar;
    case platform::kUpArrowKeyCode: return kUpArrowChar;
    default:
      return event.characters.empty() ? 0 : static_cast<unsigned char>(event.characters[0]);
  }
}

}  // namespace bridge

// ---- QSView ----

QSView::QSView(CPane* owner) : pane(owner), alive_(std::make_shared<bool>(true)) {}

QSView::~QSView() {
  *alive_ = false;
}

void QSView::DrawRect(cairo_t* context, const platform::NRect& dirty) {
  if (pane) {
    CWindow* window = FrameworkWindowOf(pane);
    if (!window || window->beingDisposed) return;
    bool finished = GuardedDraw([&] {
      if (pane->GetBorder()) {
        const platform::NRect& f = pane->nativeView->Frame();
        platform::NPoint o = pane->nativeView->BoundsOrigin();
        DrawFocusRing(context, {o.x, o.y, f.width, f.height});
      }
      if (!pane->ConcurrentRenderingSafe()) {
        // Drawn later: the next urgent pass refreshes the panes put off.
        pane->deferredRefresh = 1;
        if (gDesktop) gDesktop->deferredUpdatesPending = 1;
        return;
      }
      DrawPaneArea(pane, context, dirty, true);
    });
    if (!finished) return;
  }
  // Updates put off while this pane drew are carried out on the main queue's next turn.
  if (gDesktop && gDesktop->deferredUpdatesPending) PostUrgentPass(0);
  bridge::RedrawEnclosure(pane, context, dirty);
}

bool QSView::MouseDown(const platform::InputEventRef& event, platform::NPoint where) {
  if (!pane) return false;
  if (event->modifierFlags & platform::kControlKeyFlag) return RightMouseDown(event, where);
  CMachineEvent machineEvent;
  machineEvent.SetMacEvent(event);
  LongPoint point = PanePoint(where);
  pane->lastMouse = point;
  gClicks = int16_t(event->clickCount);
  CPane::gMouseDown = true;  // the button is down until tracking sees it come up
  pane->DoClick(point, &machineEvent);
  return true;
}

bool QSView::RightMouseDown(const platform::InputEventRef& event, platform::NPoint where) {
  if (!pane) return false;
  gClicks = 0;
  bridge::ContextualClick(pane, event, where, alive_);
  return true;
}

void QSView::MouseMoved(const platform::InputEventRef&, platform::NPoint where) {
  if (pane && pane->PointInFrame(PanePoint(where))) CursorUpdate(where);
}

void QSView::CursorUpdate(platform::NPoint where) {
  if (!pane) return;
  LongPoint point = PanePoint(where);
  pane->FrameToWind(point);
  pane->AdjustCursor(point);
}

void QSView::MouseExited() {
  platform::CurrentCursorBackend().SetCursor(platform::Cursor{});
  if (pane) pane->UnMouseOver();
}

bool QSView::KeyDown(const platform::InputEventRef& event) {
  int key = bridge::KeyCharacter(*event);
  // A key that types nothing (a bare modifier, a function key) is the platform's.
  if (!pane || key == 0) return false;
  CMachineEvent machineEvent;
  machineEvent.SetMacEvent(event);
  pane->DoKeyDown(key, &machineEvent);
  return true;
}

bool QSView::PassesClicksThrough() {
  return bridge::PassesClicksThrough(pane);
}

bool QSView::YieldsClicks() {
  return pane && pane->YieldsClicks();
}

bool QSView::AcceptsFirstResponder() {
  return pane && pane->wantsFocus;
}

platform::NRect QSView::AdjustScroll(const platform::NRect& proposed,
                                     const platform::NRect& current) {
  if (!pane || std::abs(proposed.y - current.y) > kSnapLimit) return proposed;
  int16_t hUnit = 1, vUnit = 1;
  pane->GetScales(hUnit, vUnit);
  // A pane answering no unit scrolls freely in that direction.
  int32_t h = hUnit > 0 ? hUnit : 1, v = vUnit > 0 ? vUnit : 1;
  platform::NRect snapped = proposed;
  snapped.x = double(int32_t(proposed.x) / h * h);
  snapped.y = double((int32_t(proposed.y) + v / 2) / v * v);
  return snapped;
}

std::string QSView::ToolTip(int32_t userData, platform::NPoint) {
  return bridge::ToolTip(pane, userData);
}

void QSView::ChangeFont(const std::string& family, double size) {
  if (pane) pane->UserChangeFontStyle(family.c_str(), 0, int16_t(size));
}

void QSView::Magnify(double amount) {
  if (pane && pane->magnify) pane->Magnify(amount);
}

int16_t QSView::PerformDrop(platform::Pasteboard& pasteboard) {
  if (!pane) return -1;
  std::shared_ptr<bool> alive = alive_;
  if (pane->ReceiveDrag(&pasteboard) == 0) return 0;
  return *alive ? bridge::DropOnWindow(pane, pasteboard) : int16_t(-1);
}
