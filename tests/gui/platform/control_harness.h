// Native controls in real windows of the GTK backend under Xvfb: a recording client of
// the controls and the window, and the user's clicks and keys as GDK events on the GDK
// window under the widget's point, the pointer warped there first.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/platform/window_support.h"

namespace qs_gui {

using gw::PumpFor;
using platform::ControlKind;
using platform::NativeControl;
using platform::NativeView;
using platform::NativeWindow;
using platform::NPoint;
using platform::NRect;

// What the controls tell their view's client and the window's client.
class Recorder : public platform::ViewClient, public platform::WindowClient {
 public:
  struct Report {
    NativeControl* control;
    int32_t state;
    double value;
  };
  void DrawRect(cairo_t*, const NRect&) override {}
  void ControlChanged(NativeControl& control) override {
    reports.push_back({&control, control.State(), control.Value()});
    if (onChange) onChange();
  }
  void ControlAction(NativeControl&) override { ++actions; }
  bool WillOpenPopUp(NativeControl&) override {
    ++popUpAsks;
    return allowPopUp;
  }
  bool RightMouseDown(const platform::InputEventRef& event, NPoint where) override {
    rightDowns.push_back({event->modifierFlags, where});
    return true;
  }
  bool EditingCommand(NativeControl&, const std::string& command) override {
    commands.push_back(command);
    return handled.count(command) > 0;
  }
  std::string ToolTip(int32_t userData, NPoint) override {
    return userData == 7 ? "Saves the entry" : "";
  }
  void Clear() {
    reports.clear();
    actions = 0;
    popUpAsks = 0;
    rightDowns.clear();
    commands.clear();
  }

  std::vector<Report> reports;
  int actions = 0;
  bool allowPopUp = true;
  int popUpAsks = 0;
  struct RightDown {
    uint32_t flags;
    NPoint where;
  };
  std::vector<RightDown> rightDowns;
  std::vector<std::string> commands;
  std::set<std::string> handled;
  std::function<void()> onChange;  // after a report is recorded
};

// Warps the pointer to a point of the widget (in its allocation) and answers the GDK
// window under it, with the point in that window's coordinates. A loaded machine may not
// have put the widget's window there yet (shown, moved or resized a moment ago): the
// pointer goes there again until it is over the widget's window, for a while.
inline GdkWindow* PointAt(GtkWidget* widget, double x, double y, double* wx, double* wy) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  GdkWindow* target = nullptr;
  int ix = 0, iy = 0;
  auto over = [&] {
    int tx = 0, ty = 0;
    gtk_widget_translate_coordinates(widget, toplevel, int(x), int(y), &tx, &ty);
    gw::WarpTo(gtk_widget_get_window(toplevel), tx, ty);
    gdk_display_sync(gdk_display_get_default());
    target = gdk_device_get_window_at_position(gw::Pointer(), &ix, &iy);
    return target && gdk_window_get_toplevel(target) == gtk_widget_get_window(toplevel);
  };
  if (!over()) SpinUntil(over, 20);
  PumpFor(30);
  target = gdk_device_get_window_at_position(gw::Pointer(), &ix, &iy);
  *wx = ix;
  *wy = iy;
  return target;
}

// A press and a release of the button at the widget's point, as the user clicks there.
inline void Click(GtkWidget* widget, double x, double y, guint button = 1, guint state = 0) {
  double wx, wy;
  GdkWindow* target = PointAt(widget, x, y, &wx, &wy);
  ASSERT_NE(target, nullptr);
  gw::Click(target, wx, wy, button, state);
  PumpFor(50);
}

inline void ClickCentre(GtkWidget* widget, guint button = 1, guint state = 0) {
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  Click(widget, a.width / 2.0, a.height / 2.0, button, state);
}

// The wheel turned once over the widget's point.
inline void Wheel(GtkWidget* widget, double x, double y, GdkScrollDirection direction) {
  double wx, wy;
  GdkWindow* target = PointAt(widget, x, y, &wx, &wy);
  ASSERT_NE(target, nullptr);
  GdkEvent* event = gdk_event_new(GDK_SCROLL);
  gw::Aim(event->scroll, target, wx, wy, gw::NextTime(), 0);
  event->scroll.direction = direction;
  gw::PutPointer(event);
  PumpFor(50);
}

// A key pressed and released in the window, the hardware key found from the layout.
inline void PressKey(const NativeWindow& window, guint keyval, guint state = 0) {
  guint16 keycode = gw::KeycodeOf(keyval);
  gw::PutKey(window, keycode, keyval, state, true);
  gw::PutKey(window, keycode, keyval, state, false);
  PumpFor(30);
}

// A window of the harness with a recording client, shown on the display.
class ControlWindowTest : public GtkTest {
 protected:
  void SetUp() override {
    // GTK's warnings and criticals fail the test: each one is a fault of ours.
    for (const char* domain : kDomains)
      handlers_.push_back(g_log_set_handler(
          domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
          [](const gchar* domain, GLogLevelFlags, const gchar* message, gpointer messages) {
            static_cast<std::vector<std::string>*>(messages)->push_back(
                std::string(domain ? domain : "") + ": " + message);
          },
          &glibMessages_));
    gdk_device_get_position(gw::Pointer(), nullptr, &pointerX_, &pointerY_);
    window = std::make_unique<NativeWindow>(NRect{40, 40, 520, 400},
                                            platform::kTitledWindow | platform::kClosableWindow);
    window->client = &recorder;
  }
  void TearDown() override {
    CloseWindow();
    // The pointer goes back where it was: other tests' windows appear under it.
    gdk_device_warp(gw::Pointer(), gdk_screen_get_default(), pointerX_, pointerY_);
    PumpFor(20);
    for (std::size_t i = 0; i < handlers_.size(); ++i)
      g_log_remove_handler(kDomains[i], handlers_[i]);
    for (const std::string& message : glibMessages_) ADD_FAILURE() << message;
  }

  // The window and its views go, as a client closing the window deletes them.
  void CloseWindow() {
    while (!views_.empty()) views_.pop_back();  // the window leaves its views to their owners
    window.reset();
  }
  // A control of the content view, its client the recorder.
  NativeControl* Add(ControlKind kind, const NRect& frame, const std::string& title = {},
                     NativeView* parent = nullptr, int8_t radioGroup = 0,
                     const std::string& keyEquivalent = {}) {
    auto* control = new NativeControl(frame, kind);
    views_.emplace_back(control);
    control->SetTitle(title);
    control->radioGroup = radioGroup;
    control->keyEquivalent = keyEquivalent;
    control->SetClient(&recorder);
    (parent ? parent : window->ContentView())->AddSubview(control);
    return control;
  }
  NativeView* AddView(const NRect& frame) {
    auto* view = new NativeView(frame);
    views_.emplace_back(view);
    window->ContentView()->AddSubview(view);
    return view;
  }
  void Show() {
    ASSERT_TRUE(gw::ShowAndWait(*window));
    PumpFor(100);
  }
  static GtkWidget* WidgetOf(NativeView* view) { return gw::WidgetOf(*view); }

  Recorder recorder;
  std::unique_ptr<NativeWindow> window;

 private:
  static constexpr const char* kDomains[] = {"Gtk", "Gdk", "GLib", "GLib-GObject", "Pango"};
  std::vector<guint> handlers_;
  int pointerX_ = 0, pointerY_ = 0;
  std::vector<std::string> glibMessages_;
  std::vector<std::unique_ptr<NativeView>> views_;
};

}  // namespace qs_gui
