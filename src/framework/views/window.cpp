// The framework window: geometry in content coordinates, size changes rippling through
// the panes, the title with its modified mark, visibility and activation through the
// desktop and the director.
#include "framework/views/window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/views/desktop.h"
#include "framework/core/director.h"
#include "framework/bridges/qswindow.h"
#include "platform/nativeview.h"

// Keeps a framework window, its native window and its panes in step. AttachNativeWindow joins the
// two sides and records the content size in interior; a later size change goes to the native
// window first, and WindowDidChangeSize then hands the panes the difference from interior. Show,
// Hide and Select work through the desktop, while the director, found by casting supervisor, hears
// of activation and of a hidden window becoming visible. Title and modified state are stored here
// and pushed out together by UpdateNativeTitle. A window can be set up before its native window
// exists, because code that touches the latter tests for null first.
bool gSuppressSizing = false;
bool gSuppressActivateDrawing = false;
WindowHooks gWindowHooks;

// The desktop becomes the enclosure and the director the supervisor, which later calls cast back
// to CDirector. AddWind comes last, so the desktop receives a window whose number and floating
// flag are already set.
void CWindow::IWindow(int16_t number, bool isFloating, CDesktop* newDesktop,
                      CDirector* director) {
  IView(newDesktop, director);
  windowNumber = number;
  floating = isFloating;
  desktop = newDesktop;
  wantsClicks = 1;
  if (desktop) desktop->AddWind(this);
}

void CWindow::AttachNativeWindow(platform::NativeWindow* window) {
  // The old native window loses its client before the bridge is deleted below; otherwise it would
  // keep a pointer to a freed object. It is not deleted here.
  if (nativeWindow && nativeWindow != window) {
    nativeWindow->client = nullptr;
    nativeWindow->owner = nullptr;
  }
  delete bridge;
  bridge = nullptr;
  nativeWindow = window;
  contentView = window ? window->ContentView() : nullptr;
  nativeView = contentView;
  if (window) {
    window->owner = this;
    bool panel = floating || (window->style & platform::kUtilityWindow);
    bridge = panel ? new QSPanel(this) : new QSWindow(this);
    window->client = bridge;
  }
  // The size at attachment is the baseline: the first WindowDidChangeSize measures its delta from
  // here.
  GetInterior(interior);
  if (window && snapHeight) SetSnap(snapHeight);  // a snap set before the window came
}

// The bridge stays allocated, no longer referenced by the native window, until Dispose or the next
// attachment deletes it.
void CWindow::DetachNativeWindow() {
  if (nativeWindow) {
    nativeWindow->client = nullptr;
    nativeWindow->owner = nullptr;
  }
  nativeWindow = nullptr;
  contentView = nullptr;
  nativeView = nullptr;
}

void CWindow::Dispose() {
  // With beingDisposed set and active cleared before anything is torn down, Activate and
  // Deactivate return before reaching the director, even if hiding the window or removing it from
  // the desktop calls them.
  beingDisposed = 1;
  active = 0;
  if (visible) Hide();
  DisposeSubviews();
  if (desktop) desktop->RemoveWind(this);
  if (auto* director = dynamic_cast<CDirector*>(supervisor); director && director->window == this)
    director->window = nullptr;
  // Kept in a local because DetachNativeWindow clears the member.
  platform::NativeWindow* going = nativeWindow;
  DetachNativeWindow();
  delete going;  // its client is cleared first: the bridge does not dispose this again
  delete bridge;
  bridge = nullptr;
  CView::Dispose();
}

// ---- geometry ----

void CWindow::GetInterior(LongRect& rect) {
  if (!contentView) {
    rect = LongRect{0, 0, 0, 0};
    return;
  }
  // LongRect runs top, left, bottom, right, so the height comes before the width. Fractions of a
  // point are cut off.
  const platform::NRect& f = contentView->Frame();
  rect = LongRect{0, 0, int32_t(f.height), int32_t(f.width)};
}

void CWindow::GetAperture(LongRect& rect) {
  GetInterior(rect);
}

void CWindow::GetFrame(LongRect& rect) {
  if (!contentView) {
    rect = LongRect{0, 0, 0, 0};
    return;
  }
  GetInterior(rect);
  // The negative inset puts the frame one point outside the interior on each side: 0, 0, 300, 400
  // becomes -1, -1, 301, 401.
  LongInsetRect(rect, -1, -1);
}

void CWindow::FrameToGlobalR(const LongRect& rect, LongRect& global) {
  global = rect;
  if (nativeWindow) {
    const platform::NRect& content = nativeWindow->ContentRect();
    LongOffsetRect(global, int32_t(content.x), int32_t(content.y));
  }
}

void CWindow::LocalToGlobal(LongPoint& point) {
  if (!nativeWindow) return;
  point.h += int32_t(nativeWindow->ContentRect().x);
  point.v += int32_t(nativeWindow->ContentRect().y);
}

// Subtracts the same truncated offsets that LocalToGlobal adds, so a round trip gives back the
// same point while the window stays put.
void CWindow::GlobalToLocal(LongPoint& point) {
  if (!nativeWindow) return;
  point.h -= int32_t(nativeWindow->ContentRect().x);
  point.v -= int32_t(nativeWindow->ContentRect().y);
}

void CWindow::Move(int32_t h, int32_t v) {
  if (nativeWindow) nativeWindow->SetContentTopLeft({double(h), double(v)});
}

void CWindow::KeepInWorkArea() {
  if (!nativeWindow) return;
  if (nativeWindow->style & platform::kResizableWindow) {
    platform::NRect content = nativeWindow->ContentRect();
    platform::NRect room = nativeWindow->LargestContent();
    // The room is rounded down so that the new size cannot exceed it, then the minimum is applied
    // and wins over the room. Content of 1200 x 900 in a room of 1000.5 x 800 with a minimum width
    // of 300 becomes 1000 x 800.
    int32_t width = int32_t(std::min(content.width, std::floor(room.width)));
    int32_t height = int32_t(std::min(content.height, std::floor(room.height)));
    width = std::max(width, sizeLimits.left);
    height = std::max(height, sizeLimits.top);
    if (width < content.width || height < content.height) ChangeSize(width, height);
  }
  nativeWindow->KeepInWorkArea();
}

void CWindow::ChangeSize(int32_t newWidth, int32_t newHeight) {
  if (!nativeWindow) return;
  // Only dialogs without a close box animate (where the platform animates at all).
  bool animate = !(nativeWindow->style & platform::kClosableWindow);
  nativeWindow->SetContentSize(newWidth, newHeight, animate);
  WindowDidChangeSize();
}

// Neither rectangle is used: the panes' delta still comes from the recorded interior and the
// present one.
void CWindow::ChangeSize(const LongRect&, const LongRect&) {
  ConsoleOutput("[ERROR] CWindow::ChangeSize(Rect *prevBounds");
  WindowDidChangeSize();
}

void CWindow::WindowDidChangeSize() {
  // Returning before interior is updated means the suppressed change is not lost: the next
  // unsuppressed call passes on the whole difference since the last recorded size.
  if (gSuppressSizing) return;
  LongRect now;
  GetInterior(now);
  // Only the bottom and right edges move. Growing from 300 high and 400 wide to 340 by 500 gives
  // 0, 0, 40, 100; a second call at the same size gives all zeros.
  LongRect delta{0, 0, now.bottom - interior.bottom, now.right - interior.right};
  for (int32_t i = 1; i <= CountSubviews(); ++i)
    Pane_AdjustToEnclosure(dynamic_cast<CPane*>(NthSubview(i)), delta);
  interior = now;
}

int32_t CWindow::ValidateHeight(int32_t contentHeight) {
  if (snapHeight <= 0 || !nativeWindow) return contentHeight;
  int32_t base = int32_t(nativeWindow->baseHeight);
  // Division drops a partial line. With a base of 4 and a snap of 16, a height of 90 holds 5 lines
  // and gives 84, while a height of 10 is raised to one line, 20.
  int32_t lines = std::max(1, (contentHeight - base) / snapHeight);
  return base + lines * snapHeight;
}

void CWindow::SetSnap(int16_t lineHeight) {
  snapHeight = std::max<int16_t>(lineHeight, 0);
  if (!nativeWindow) return;
  int32_t height = int32_t(nativeWindow->ContentRect().height);
  nativeWindow->heightIncrement = snapHeight;
  // The remainder as base makes the present height a valid step: 100 with lines of 16 gives base
  // 4, and 4 + 6 * 16 is 100 again. The test also avoids dividing by zero when snapping is off.
  nativeWindow->baseHeight = snapHeight ? height % snapHeight : 0;
  nativeWindow->AttributesChanged();
}

void CWindow::SetSizeRect(const LongRect& limits) {
  sizeLimits = limits;
  if (!nativeWindow) return;
  uint32_t style = nativeWindow->style;
  platform::NRect minimum = platform::NativeWindow::FrameRectForContentRect(
      {0, 0, double(limits.left), double(limits.top)}, style);
  nativeWindow->minWidth = minimum.width;
  nativeWindow->minHeight = minimum.height;
  // A maximum that does not exceed the minimum in both directions is not applied, and the native
  // window keeps the maximum it had.
  if (limits.right > limits.left && limits.bottom > limits.top) {
    platform::NRect maximum = platform::NativeWindow::FrameRectForContentRect(
        {0, 0, double(limits.right), double(limits.bottom)}, style);
    nativeWindow->maxWidth = maximum.width;
    nativeWindow->maxHeight = maximum.height;
  }
}

// ---- visibility and activation ----

void CWindow::Show() {
  if (visible) return;
  CView::Show();
  if (desktop) desktop->ShowWind(this);
  TellShown(false);
}

// Most windows are made hidden and shown by their opener once set up: the director hears
// when that happens.
void CWindow::TellShown(bool wasVisible) {
  // Callers pass the visibility from before their change, so the director hears only of a step
  // from hidden to visible.
  if (wasVisible || !visible) return;
  if (auto* director = dynamic_cast<CDirector*>(supervisor)) director->WindowShown(this);
}

void CWindow::Hide() {
  if (!visible) return;
  CView::Hide();
  if (desktop) desktop->HideWind(this);
}

// Only floating windows get the mark, and they get it even if already hidden, since Hide then
// returns early.
void CWindow::HideSuspend() {
  if (floating) hiddenWhileSuspended = 1;
  Hide();
}

void CWindow::ShowResume() {
  hiddenWhileSuspended = 0;
  Show();
}

// Orders the native window directly and sets the flag itself, without the desktop's ShowWind or
// HideWind.
void CWindow::ShowOrHide(bool show) {
  if (nativeWindow) {
    if (show)
      nativeWindow->OrderFront();
    else
      nativeWindow->OrderOut();
  }
  const bool wasVisible = visible;
  visible = show;
  TellShown(wasVisible);
}

void CWindow::Select() {
  gSuppressActivateDrawing = false;
  // Read before visible is forced to 1 below, so selecting a hidden window also reports it as
  // shown.
  const bool wasVisible = visible;
  if (desktop) desktop->SelectWind(this);
  visible = 1;
  TellShown(wasVisible);
}

void CWindow::Activate() {
  // Cleared ahead of the early return, so it takes effect even when the window is already active.
  gSuppressActivateDrawing = false;
  if (beingDisposed || active) return;
  CView::Activate();
  if (auto* director = dynamic_cast<CDirector*>(supervisor)) director->ActivateWind(this);
}

void CWindow::Deactivate() {
  gSuppressActivateDrawing = false;
  if (!active) return;
  CView::Deactivate();
  if (auto* director = dynamic_cast<CDirector*>(supervisor)) director->DeactivateWind(this);
  if (gWindowHooks.closeAutoCompletion) gWindowHooks.closeAutoCompletion();
}

void CWindow::Update() {
  if (!nativeWindow || beingDisposed) return;
  // Drawing now what needs drawing: headless windows draw when rendered, so marked
  // regions are simply drawn into a scratch image.
  cairo_surface_destroy(nativeWindow->RenderContent());
}

// ---- title and proxy ----

void CWindow::UpdateNativeTitle() {
  if (!nativeWindow) return;
  // title is a Pascal string: byte 0 holds the length and the text starts at byte 1.
  std::string text(reinterpret_cast<const char*>(title) + 1, title[0]);
  // The platform marks an edited window's title itself.
  nativeWindow->title = text;
  nativeWindow->documentEdited = modified;
  nativeWindow->AttributesChanged();
}

void CWindow::SetTitle(ConstStringPtr newTitle) {
  CopyPString(newTitle, title);
  UpdateNativeTitle();
}

void CWindow::SetTitleString(const char* text) {
  CopyCtoPstr(text, title, 255);
  UpdateNativeTitle();
}

void CWindow::GetTitle(StringPtr out) const {
  CopyPString(title, out);
}

void CWindow::MarkTitleBar() {
  if (titleMarked) return;
  titleMarked = 1;
  UpdateNativeTitle();
}

void CWindow::SetWindowProxyAndModified(CFileSpec* file, tWindowState state) {
  if (file) {
    std::string path = file->GetNativePathString();
    if (nativeWindow) nativeWindow->representedFile = path;
    // The title is what follows the last slash: "/docs/Plan" gives "Plan", and a path without a
    // slash is used whole. With no file, the title and represented file stay as they were.
    size_t slash = path.find_last_of('/');
    CopyCtoPstr(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str(), title, 255);
  }
  if (state == 0 || state == 1) modified = uint8_t(state);
  UpdateNativeTitle();
}

void CWindow::SetWindowModifiedIndicator(bool isModified) {
  modified = isModified;
  UpdateNativeTitle();
}

// The whole URL serves as both title and represented file, and the window counts as unmodified
// afterwards.
void CWindow::SetWindowProxyWithURL(ConstStringPtr url) {
  CopyPString(url, title);
  std::string text(reinterpret_cast<const char*>(url) + 1, url[0]);
  proxyIcon = text.find("quillstack://nimbrel/") != std::string::npos ? "qsnimbrel_icon" : nullptr;
  if (nativeWindow) nativeWindow->representedFile = text;
  modified = 0;
  UpdateNativeTitle();
}

// Alert suppression defers every window, whichever is passed; otherwise the progress hook decides,
// and without a hook nothing is deferred.
bool CWindow::DeferExcept(CWindow* window) {
  if (gWindowHooks.alertEventSuppression) return true;
  return gWindowHooks.progressDefers && gWindowHooks.progressDefers(window);
}
