// The desktop's window lists and ordering, and the decorator's placements.
#include "framework/views/desktop.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "foundation/core/objects.h"
#include "framework/core/director.h"
#include "framework/views/window.h"
#include "platform/nativeview.h"

// Turns requests to show, hide, select and arrange windows into calls on their native windows, and
// keeps the framework's own record of them in two lists. AddWind and RemoveWind maintain that
// record, while showing and selecting change the platform's stacking and leave list order alone,
// so a list position says nothing about which window is in front. IDesktop has to run before a
// window is added, because it creates the lists. The decorator works on the ordinary list and
// shares one remembered window, from which the next new window is stepped.
bool gSuppressNewWindowSelect = false;
DesktopHooks gDesktopHooks;
CDesktop* gDesktop = nullptr;
CDecorator* gDecorator = nullptr;

namespace {

void KillToolTipFromDesktop() {
  if (gDesktopHooks.killToolTip) gDesktopHooks.killToolTip(true);
}

CList* NewDesktopList() {
  auto* list = new CList;
  list->IList();
  return list;
}

// Works from the end of the list. Disposing a window may already have taken it off the list, so it
// is removed here just when it is still there; without that the loop would meet the same entry
// again.
void DisposeWindows(CList*& list) {
  while (list && list->GetNumItems() > 0) {
    CObject* last = list->LastItem();
    last->Dispose();
    if (list->Includes(last)) list->Remove(last);
  }
  if (list) list->Dispose();
  // The caller's pointer is cleared, so a window disposed later finds null in RemoveWind and skips
  // this list.
  list = nullptr;
}

}  // namespace

void CDesktop::IDesktop(CBureaucrat* newSupervisor) {
  IView(nullptr, newSupervisor);
  visible = active = wantsClicks = 1;
  windows = NewDesktopList();
  floatingWindows = NewDesktopList();
}

// The global is cleared after the windows have gone, so that they can still reach the desktop
// through it while they are being disposed.
void CDesktop::Dispose() {
  DisposeWindows(floatingWindows);
  DisposeWindows(windows);
  if (gDesktop == this) gDesktop = nullptr;
  CView::Dispose();
}

void CDesktop::AddWind(CWindow* window) {
  if (window->IsFloating())
    floatingWindows->Prepend(window);
  else
    windows->Append(window);
}

// Both lists are tried, so removal does not depend on IsFloating. Each is tested for null because
// Dispose drops the floating list before it disposes the ordinary windows.
void CDesktop::RemoveWind(CWindow* window) {
  if (window->visible) {
    if (!window->IsFloating()) KillToolTipFromDesktop();
    if (window->nativeWindow) window->nativeWindow->OrderOut();
  }
  if (windows) windows->Remove(window);
  if (floatingWindows) floatingWindows->Remove(window);
}

// The window stays in its list and its visible flag is left to the caller.
void CDesktop::HideWind(CWindow* window) {
  if (!window->IsFloating()) KillToolTipFromDesktop();
  if (window->nativeWindow) window->nativeWindow->OrderOut();
}

// A floating window is raised without being made key and is activated here directly. An ordinary
// one becomes key, unless new windows are being kept behind, when it goes to the back.
void CDesktop::ShowWind(CWindow* window) {
  platform::NativeWindow* native = window->nativeWindow;
  if (window->IsFloating()) {
    if (native) native->OrderFront();
    window->Activate();
    return;
  }
  KillToolTipFromDesktop();
  if (!native) return;
  if (gSuppressNewWindowSelect)
    native->OrderBack();
  else
    native->MakeKeyAndOrderFront();
}

void CDesktop::SelectWind(CWindow* window) {
  KillToolTipFromDesktop();
  platform::NativeWindow* native = window->nativeWindow;
  auto* director = dynamic_cast<CDirector*>(window->GetSupervisor());
  // The hook may be absent; a null result leads to the ordinary path that makes the window key.
  CWindow* bottomModal = gDesktopHooks.findBottomModal ? gDesktopHooks.findBottomModal() : nullptr;
  if (native) {
    // Going below the lowest modal window takes all the conditions together: selection suppressed,
    // a director that allows it, and a modal window with a native window to be placed under.
    if (gSuppressNewWindowSelect && director && director->MayOpenBehindModal() && bottomModal &&
        bottomModal->nativeWindow)
      native->OrderBelow(bottomModal->nativeWindow);
    else
      native->MakeKeyAndOrderFront();
  }
  window->visible = 1;
}

CWindow* CDesktop::GetTopWindow() {
  platform::NativeWindow* main = platform::NativeWindow::MainWindow();
  // The cast rests on the main window's owner being a CWindow.
  return main ? static_cast<CWindow*>(main->owner) : nullptr;
}

void CDesktop::Show() {
  // A second Show returns here, so the windows are not shown twice; Hide has the matching test.
  // List items count from 1.
  if (visible) return;
  visible = 1;
  for (int32_t i = 1; i <= floatingWindows->GetNumItems(); ++i)
    static_cast<CWindow*>(floatingWindows->NthItem(i))->Show();
  for (int32_t i = 1; i <= windows->GetNumItems(); ++i)
    static_cast<CWindow*>(windows->NthItem(i))->Show();
}

void CDesktop::Hide() {
  if (!visible) return;
  visible = 0;
  for (int32_t i = 1; i <= windows->GetNumItems(); ++i)
    static_cast<CWindow*>(windows->NthItem(i))->Hide();
  for (int32_t i = 1; i <= floatingWindows->GetNumItems(); ++i)
    static_cast<CWindow*>(floatingWindows->NthItem(i))->Hide();
}

void CDesktop::UpdateWindows() {
  for (int32_t i = 1; i <= windows->GetNumItems(); ++i)
    static_cast<CWindow*>(windows->NthItem(i))->Update();
}

void CDesktop::RefreshWindows() {
  for (int32_t i = 1; i <= windows->GetNumItems(); ++i) {
    auto* window = static_cast<CWindow*>(windows->NthItem(i));
    if (!window->ReallyVisible() || !window->contentView) continue;
    window->Prepare();
    window->contentView->SetNeedsDisplay();
  }
}

void CDesktop::DoDeferredUpdates() {
  for (int32_t i = 1; i <= windows->GetNumItems(); ++i) {
    auto* window = static_cast<CWindow*>(windows->NthItem(i));
    for (int32_t j = 1; j <= window->CountSubviews(); ++j) {
      auto* pane = dynamic_cast<CPane*>(window->NthSubview(j));
      if (!pane || !pane->NeedsDeferredRefresh()) continue;
      pane->Refresh();
      // Cleared after Refresh, so a pane is redrawn once for each time its drawing was put off.
      pane->deferredRefresh = 0;
    }
  }
  deferredUpdatesPending = 0;
}

bool CDesktop::Contains(const LongPoint& point) {
  return PtInRect(point, bounds);
}

bool CDesktop::HitSamePart(const LongPoint& a, const LongPoint& b) {
  // From h 10, a click at h 14 is the same place and one at h 15 is not; v must pass the same
  // test.
  return std::abs(a.h - b.h) < 5 && std::abs(a.v - b.v) < 5;
}

namespace {

constexpr double kStaggerStep = 20;
// May still point at a window that has been disposed, so PlaceNewWindow asks Listed before it
// looks inside.
CWindow* gLastPlaced = nullptr;

// Compares pointers without following them, so it can be asked about a window that no longer
// exists; null is not found either.
bool Listed(CWindow* window) {
  if (!gDesktop || !gDesktop->windows) return false;
  for (int32_t i = 1; i <= gDesktop->windows->GetNumItems(); ++i)
    if (gDesktop->windows->NthItem(i) == window) return true;
  return false;
}

// An ordinary window a user opened and may close: not a panel, an alert or a dialog.
bool IsDocumentWindow(CWindow* window) {
  return window && window->visible && !window->IsFloating() && window->nativeWindow &&
         (window->nativeWindow->style & platform::kClosableWindow);
}

// Here x and y are the proposed corner of the content, and the frame's border is added before
// comparing. With a content width of 400 and a 2 pixel right border, x = 120 puts the frame's
// right edge at 522. Just the right and bottom edges are tested.
bool FitsWorkArea(const platform::NativeWindow& native, double x, double y) {
  const platform::NRect& area = native.WindowScreen().visibleFrame;
  const platform::NRect& content = native.ContentRect();
  const platform::NRect frame = native.Frame();
  return x + frame.MaxX() - content.MaxX() + content.width <= area.MaxX() &&
         y + frame.MaxY() - content.MaxY() + content.height <= area.MaxY();
}

}  // namespace

void CDecorator::PlaceNewWindow(CWindow* window) {
  if (!window || !window->nativeWindow) return;
  CWindow* last = gLastPlaced;
  // Recorded before the tests below, so a window left where it was still becomes the start for the
  // next one: content at 100, 60 puts the next at 120, 80.
  gLastPlaced = window;
  if (last == window || !Listed(last) || !IsDocumentWindow(last)) return;
  const platform::NRect& from = last->nativeWindow->ContentRect();
  const double x = from.x + kStaggerStep, y = from.y + kStaggerStep;
  if (FitsWorkArea(*window->nativeWindow, x, y)) window->Move(int32_t(x), int32_t(y));
}

void CDecorator::Cascade() {
  if (!gDesktop || !gDesktop->windows) return;
  std::vector<CWindow*> windows;
  for (int32_t i = 1; i <= gDesktop->windows->GetNumItems(); ++i)
    if (auto* window = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(i)); IsDocumentWindow(window))
      windows.push_back(window);
  if (windows.empty()) return;
  // Read before the loop, because each Select below changes which window is in front.
  CWindow* front = gDesktop->GetTopWindow();
  const platform::NRect& area = windows.front()->nativeWindow->WindowScreen().visibleFrame;
  int step = 0;
  for (CWindow* window : windows) {
    platform::NativeWindow& native = *window->nativeWindow;
    const platform::NRect frame = native.Frame();
    const platform::NRect& content = native.ContentRect();
    // The frame's corner goes to the place; the content sits inside the title bar and border.
    double x = area.x + content.x - frame.x + step * kStaggerStep;
    double y = area.y + content.y - frame.y + step * kStaggerStep;
    // The test on step keeps a window too large for the work area at the corner instead of
    // restarting for it; the window after a restart is again one step in.
    if (step > 0 && !FitsWorkArea(native, x, y)) {
      step = 0;
      x = area.x + content.x - frame.x;
      y = area.y + content.y - frame.y;
    }
    window->Move(int32_t(x), int32_t(y));
    ++step;
    // Selecting in list order stacks each window over the one before; the front one is left for
    // last.
    if (window != front) window->Select();
  }
  // The front window may be a panel or dialog that was not cascaded, so it is selected again just
  // when it is among those moved.
  if (front && std::find(windows.begin(), windows.end(), front) != windows.end()) front->Select();
  gLastPlaced = windows.back();
}

void CDecorator::CenterWindow(CWindow* window) {
  if (window->nativeWindow) window->nativeWindow->Center();
}

// The first window's frame measurements serve for both. With a work area from 0 to 1440, a left
// border of 1 and 2 pixels of width in all, middle is 720, the first content starts at 1 and is
// 718 wide, and the second starts at 721.
void CDecorator::SideBySide(CWindow* first, CWindow* second) {
  if (!first->nativeWindow || !second->nativeWindow) return;
  const platform::NRect& area = first->nativeWindow->WindowScreen().visibleFrame;
  // What a frame adds around the content in the first window.
  platform::NRect frame = first->nativeWindow->Frame();
  const platform::NRect& content = first->nativeWindow->ContentRect();
  int32_t leftExtra = int32_t(content.x - frame.x), topExtra = int32_t(content.y - frame.y);
  int32_t widthExtra = int32_t(frame.width - content.width);
  int32_t bottomExtra = int32_t(frame.height - content.height) - topExtra;
  int32_t top = int32_t(area.y) + topExtra;
  int32_t middle = int32_t(area.x + area.width / 2);
  // The frames reach the work area's foot.
  int32_t height = int32_t(area.MaxY()) - bottomExtra - top;
  first->Move(int32_t(area.x) + leftExtra, top);
  first->ChangeSize(middle - int32_t(area.x) - widthExtra, height);
  second->Move(middle + leftExtra, top);
  second->ChangeSize(int32_t(area.MaxX()) - middle - widthExtra, height);
}
