// CWindow, the framework window: the view at the top of a window's pane tree. It holds
// the native window (made by its form window; tests attach headless ones), translates
// between the framework's integer rectangles and the platform's, and keeps the title,
// the size limits, visibility and activation in step with the desktop and the window's
// director. The window's coordinates are its content's: (0, 0) at the content's top left.
#pragma once

#include <cstdint>
#include <string>

#include "framework/views/view.h"

class CDesktop;
class CDirector;
class CFileSpec;
class QSWindow;

namespace platform {
class NativeWindow;
}

// Set while sizing must not ripple through the panes (a form laying itself out).
extern bool gSuppressSizing;
// Cleared by activation and selection: a window activated again draws normally.
extern bool gSuppressActivateDrawing;

// What later layers add to every window: the auto-completion list closes when its window
// is deactivated, and a progress window defers background drawing of the others.
struct WindowHooks {
  void (*closeAutoCompletion)() = nullptr;
  // Whether a progress window other than this one is up and not stopped.
  bool (*progressDefers)(CWindow* window) = nullptr;
  bool alertEventSuppression = false;
};
extern WindowHooks gWindowHooks;

// Window states of the document proxy: 0 not modified, 1 modified, more leaves the mark.
using tWindowState = int16_t;

class CWindow : public CView {
 public:
  // Hides the window, disposes its panes, leaves the desktop and closes the native window.
  void Dispose() override;

  void IWindow(int16_t windowNumber, bool isFloating, CDesktop* desktop, CDirector* director);
  // Takes the native window over: its content view becomes this view's native view, and
  // a bridge (a panel's for utility and floating windows) becomes its client.
  void AttachNativeWindow(platform::NativeWindow* window);
  // Lets go of the native window without deleting it (it is going on its own).
  void DetachNativeWindow();
  platform::NativeWindow* GetNativeWindow() const { return nativeWindow; }

  // Limits: minimum height (top), minimum width (left), maximum height (bottom) and width
  // (right) of the content.
  virtual void SetSizeRect(const LongRect& limits);
  virtual void Resize() {}
  virtual void Zoom() {}
  // Content resized to width x height, its top edge kept.
  virtual void ChangeSize(int32_t newWidth, int32_t newHeight);
  // Tells every pane how much the interior grew since the last change.
  virtual void WindowDidChangeSize();
  virtual void ChangeSize(const LongRect& previousBounds, const LongRect& newBounds);
  // With a snap, the height keeps whole lines above the snap's base (at least one line).
  virtual int32_t ValidateHeight(int32_t contentHeight);
  // Snaps the height to whole lines of the height given from now on (0: free), counted
  // from the present height's remainder, and tells the native window so that the toolkit
  // resizes in those steps. The lock keeps the first list's snap.
  virtual void SetSnap(int16_t lineHeight);
  virtual void SetSnapLock(bool /*locked*/) {}
  virtual bool IsSnapLocked() { return false; }

  void GetFrame(LongRect& frame) override;
  void GetInterior(LongRect& interior) override;
  void GetAperture(LongRect& aperture) override;
  bool Contains(const LongPoint& /*point*/) override { return false; }
  void Show() override;
  void Hide() override;
  void Activate() override;
  void Deactivate() override;
  void DispatchClick(const LongPoint& /*point*/, CMachineEvent* /*event*/) override {}
  void Prepare() override {}
  void FrameToGlobalR(const LongRect& rect, LongRect& global) override;

  void PortRect(LongRect& rect) { GetInterior(rect); }
  void LocalToGlobal(LongPoint& point);
  void GlobalToLocal(LongPoint& point);
  // The content's top left to (h, v) in global coordinates.
  void Move(int32_t h, int32_t v);
  // Brings the window inside the work area of the screen it lies on most: a resizable one
  // larger than the area shrinks to it (not below its minimum), then the window moves in.
  void KeepInWorkArea();

  bool IsFloating() const { return floating != 0; }
  virtual void HideSuspend();
  virtual void ShowResume();
  void ShowOrHide(bool show);
  void Select();
  void SetActClick(bool flag) { actClick = flag; }
  void Update();

  void SetTitle(ConstStringPtr title);
  void SetTitleString(const char* title);
  void GetTitle(StringPtr title) const;
  void MarkTitleBar();
  // The file's name becomes the title, marked "*" in front while modified.
  void SetWindowProxyAndModified(CFileSpec* file, tWindowState state);
  void SetWindowModifiedIndicator(bool modified);
  void SetWindowProxyWithURL(ConstStringPtr url);
  bool IsModified() const { return modified != 0; }
  // Whether background drawing of lists must wait for this window.
  static bool DeferExcept(CWindow* window);
  void ProcessDeferredUpdates() {}

  platform::NativeWindow* nativeWindow = nullptr;
  platform::NativeView* contentView = nullptr;
  uint8_t modalLoop = 0;
  uint8_t keyDisplay = 0;
  LongRect sizeLimits{};
  uint8_t floating = 0;
  uint8_t titleMarked = 0;
  LongRect interior{};
  Str255 title = {0};
  uint8_t beingDisposed = 0;  // drawing is skipped once set
  uint8_t hiddenWhileSuspended = 0;
  uint8_t actClick = 0;
  uint8_t modified = 0;
  int16_t windowNumber = 0;
  int16_t snapHeight = 0;
  QSWindow* bridge = nullptr;  // owned; the native window's client
  const char* proxyIcon = nullptr;  // the proxy's image name; none for files on Linux
  CDesktop* desktop = nullptr;
  // The window's tab strip, which registers itself and takes Command-arrow keys; null
  // when it has none.
  CPane* tabPane = nullptr;

 private:
  void UpdateNativeTitle();
  void TellShown(bool wasVisible);
};

// Draws the document's name onto the application's icon, which new windows show; a name
// matching "<no doc@" restores the plain icon.
void TileBadgeWithFileName(bool unused, ConstStringPtr name);
// The word of a document's name the badge shows: a leading "The " and blanks dropped,
// cut before the first blank and then before the first '.'.
std::string BadgeWordOf(const std::string& name);
