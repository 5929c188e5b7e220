// What the files of the GTK backend share among themselves.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/events.h"
#include "platform/nativeview.h"

namespace platform {
class NativeWebView;
}

namespace platform::gtk {

// Each installs its part of the backend; Install calls them once GTK is up.
void InstallWindowSystem();  // windows, views, events, cursors, tracking (windows.cpp)
void InstallServices();      // application, main queue, timers, menus, clipboard, dialogs
void InstallScreens();       // the monitors, reported now and on every change (screens.cpp)

// Reports every monitor to the platform (platform::SetScreens), the primary one first.
void ReportScreens();
// Whether a window manager runs that puts frames (title bars, borders) around windows.
// The answer is kept until AskWindowManagerAgain (each window shown asks again, so a window
// manager started meanwhile is seen by the next window).
bool WindowManagerDrawsFrames();
void AskWindowManagerAgain();
// A dialog of GTK's own (alert, file chooser) opens centred over its parent, or on the
// screen without one, and inside that screen's work area; a resizable one is kept a margin
// smaller than that work area.
void KeepDialogInWorkArea(GtkWindow* dialog, GtkWindow* parent);

// Writes a file of the program's settings folder ($XDG_CONFIG_HOME/quillstack) whole or not
// at all, readable by the user alone: a private temporary renamed over the old file.
bool WritePrivateConfigFile(const std::string& name, const std::string& contents);

// The running GtkApplication, null until the application starts (tests run without one);
// new toplevel windows join it.
GtkApplication* Application();

// The GtkWindow showing a native window, and back; null when there is none.
GtkWindow* ToplevelOf(const NativeWindow& window);
NativeWindow* WindowOf(GtkWindow* toplevel);
// The layout the content view's subviews are placed in, at content coordinates.
GtkLayout* ContentLayoutOf(const NativeWindow& window);
// Called as each native window gets its GtkWindow: the services part adds the menu bar to
// a document window's slot (null for panels) and makes the window a drop target.
extern void (*gWindowMade)(NativeWindow& window, GtkWindow* toplevel, GtkBox* menuBarSlot);

// A view shown by one widget, placed in the GtkLayout of the nearest ancestor that holds
// subviews, at the view's frame there. Views without widgets of their own place their
// subviews in the same layout, offset by their frame and scroll origin.
class WidgetPeer : public ViewPeer {
 public:
  // Takes a reference to the widget and places it.
  WidgetPeer(NativeView& view, GtkWidget* widget);
  ~WidgetPeer() override;  // takes the widget out of its layout
  NativeView& View() const { return view_; }
  GtkWidget* Widget() const { return widget_; }

  // Where this view's subviews go, and where this view's (0, 0) is in that layout.
  virtual GtkLayout* SubviewLayout(NPoint* origin);
  // Moves and sizes the widget to the view's frame, and every descendant with it.
  virtual void Place();
  // The part of the view's frame, placed at `placed` in `layout`, that the widget covers:
  // all of it, unless the widget draws just what can be seen.
  virtual NRect WidgetRect(GtkLayout* /*layout*/, const NRect& placed) { return placed; }

  // Shows or hides the widget as the view is shown or hidden.
  virtual void ShowWidget(bool shown) { gtk_widget_set_visible(widget_, shown); }

  void FrameChanged() override { Place(); }
  void BoundsChanged() override;
  void HiddenChanged() override;
  void SubviewsChanged() override {}

 protected:
  NativeView& view_;
  GtkWidget* widget_;
  GtkLayout* layout_ = nullptr;  // the layout the widget sits in
  NPoint at_;                    // the view's place in it
  NRect shown_;                  // the widget's rectangle in it
};
// The layout a view's widget goes in and its place there (from its superview's peer).
GtkLayout* LayoutFor(NativeView& view, NPoint* at);

// The peer of a native control (buttons, pop-ups, sliders, progress bars, tab views, text
// fields and text views); controls.cpp. Generic controls get null: drawn as views.
std::unique_ptr<ViewPeer> MakeControlPeer(NativeControl& control);
// The peer of a web view: a WebKit view; webview.cpp.
std::unique_ptr<ViewPeer> MakeWebViewPeer(NativeWebView& view);

// GDK's 32-bit millisecond time as monotonic seconds (platform/clock.h), never wrapping.
double EventSeconds(guint32 time);

// Runs a GTK callback's work: no C++ exception crosses GTK's C frames.
void Guarded(const std::function<void()>& work);

}  // namespace platform::gtk
