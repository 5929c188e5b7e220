// Native controls in a real GtkWindow under Xvfb: a window system double whose windows are
// a GtkWindow around a GtkLayout (the content layout), views with widget peers and
// controls with the backend's native peers; a recording view client; and user input
// synthesised as GDK events on the widgets' own windows, the pointer warped there first.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/support/gtk_fixture.h"
// After gtest: Xlib's macros clash with its names.
#include <gdk/gdkx.h>
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#include "platform/gtk/gtkinternal.h"
#include "platform/nativeview.h"

namespace qs_gui {

using platform::ControlKind;
using platform::NativeControl;
using platform::NativeView;
using platform::NativeWindow;
using platform::NPoint;
using platform::NRect;

class HarnessWindowPeer : public platform::WindowPeer {
 public:
  explicit HarnessWindowPeer(NativeWindow& window)
      : toplevel_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), layout_(gtk_layout_new(nullptr, nullptr)) {
    const NRect& content = window.ContentRect();
    gtk_window_set_default_size(GTK_WINDOW(toplevel_), int(content.width), int(content.height));
    gtk_window_move(GTK_WINDOW(toplevel_), int(content.x), int(content.y));
    gtk_container_add(GTK_CONTAINER(toplevel_), layout_);
  }
  ~HarnessWindowPeer() override { gtk_widget_destroy(toplevel_); }
  GtkWidget* Toplevel() const { return toplevel_; }
  GtkLayout* Layout() const { return GTK_LAYOUT(layout_); }

 private:
  GtkWidget* toplevel_;
  GtkWidget* layout_;
};

class HarnessWindowSystem : public platform::WindowSystem {
 public:
  std::unique_ptr<platform::WindowPeer> MakeWindowPeer(NativeWindow& window) override {
    return std::make_unique<HarnessWindowPeer>(window);
  }
  std::unique_ptr<platform::ViewPeer> MakeViewPeer(NativeView& view) override {
    auto* control = dynamic_cast<NativeControl*>(&view);
    if (control && control->Kind() != ControlKind::Generic)
      return platform::gtk::MakeControlPeer(*control);
    return std::make_unique<platform::gtk::WidgetPeer>(view, nullptr);
  }
  static GtkLayout* ContentLayout(const NativeWindow& window) {
    auto* peer = dynamic_cast<HarnessWindowPeer*>(window.Peer());
    return peer ? peer->Layout() : nullptr;
  }
};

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

// Runs the main loop for a while (drawing, timeouts, the events of warps).
inline void Pump(int milliseconds = 50) {
  gint64 end = g_get_monotonic_time() + gint64(milliseconds) * 1000;
  while (g_get_monotonic_time() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

inline GdkDevice* Pointer() {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}
inline GdkDevice* Keyboard() {
  return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
}

inline guint32 ServerTime(GtkWidget* widget) {
  return gdk_x11_get_server_time(gtk_widget_get_window(gtk_widget_get_toplevel(widget)));
}

// Warps the pointer to a point of the widget (in its allocation) and answers the GDK
// window under it, with the point in that window's coordinates.
inline GdkWindow* PointAt(GtkWidget* widget, double x, double y, double* wx, double* wy,
                          double* rx, double* ry) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  int tx = 0, ty = 0, ox = 0, oy = 0;
  gtk_widget_translate_coordinates(widget, toplevel, int(x), int(y), &tx, &ty);
  gdk_window_get_origin(gtk_widget_get_window(toplevel), &ox, &oy);
  *rx = ox + tx;
  *ry = oy + ty;
  gdk_device_warp(Pointer(), gdk_screen_get_default(), int(*rx), int(*ry));
  gdk_display_sync(gdk_display_get_default());
  Pump(30);
  int ix = 0, iy = 0;
  GdkWindow* target = gdk_device_get_window_at_position(Pointer(), &ix, &iy);
  *wx = ix;
  *wy = iy;
  return target;
}

// A pointer event (a button or the wheel) at a point of the target window.
inline void SendPointer(GdkEventType type, GdkWindow* target, double wx, double wy, double rx,
                        double ry, guint32 time, guint button, guint state,
                        GdkScrollDirection direction = GDK_SCROLL_DOWN) {
  GdkEvent* event = gdk_event_new(type);
  auto fill = [&](auto& e) {
    e.window = GDK_WINDOW(g_object_ref(target));
    e.time = time;
    e.x = wx;
    e.y = wy;
    e.x_root = rx;
    e.y_root = ry;
    e.state = state;
  };
  if (type == GDK_SCROLL) {
    fill(event->scroll);
    event->scroll.direction = direction;
  } else {
    fill(event->button);
    event->button.button = button;
  }
  gdk_event_set_device(event, Pointer());
  gdk_event_set_source_device(event, Pointer());
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// A press and a release of the button at the widget's point, as the user clicks there.
inline void Click(GtkWidget* widget, double x, double y, guint button = 1, guint state = 0) {
  double wx, wy, rx, ry;
  GdkWindow* target = PointAt(widget, x, y, &wx, &wy, &rx, &ry);
  ASSERT_NE(target, nullptr);
  g_object_ref(target);
  guint32 time = ServerTime(widget);
  SendPointer(GDK_BUTTON_PRESS, target, wx, wy, rx, ry, time, button, state);
  Pump(20);
  guint held = button == 1 ? GDK_BUTTON1_MASK : button == 3 ? GDK_BUTTON3_MASK : 0;
  SendPointer(GDK_BUTTON_RELEASE, target, wx, wy, rx, ry, time + 30, button, state | held);
  g_object_unref(target);
  Pump(50);
}

inline void ClickCentre(GtkWidget* widget, guint button = 1, guint state = 0) {
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  Click(widget, a.width / 2.0, a.height / 2.0, button, state);
}

// A key pressed and released in the widget's toplevel (the focus widget takes it).
inline void PressKey(GtkWidget* widget, guint keyval, guint state = 0) {
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval,
                                    &keys, &count);
  guint32 time = ServerTime(widget);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.time = time;
    event->key.keyval = keyval;
    event->key.state = state;
    event->key.hardware_keycode = count > 0 ? guint16(keys[0].keycode) : 0;
    event->key.group = count > 0 ? guint8(keys[0].group) : 0;
    event->key.string = g_strdup("");
    gdk_event_set_device(event, Keyboard());
    gdk_event_set_source_device(event, Keyboard());
    gtk_main_do_event(event);
    gdk_event_free(event);
    time += 20;
  }
  g_free(keys);
  Pump(30);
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
    previous_ = platform::CurrentWindowSystem();
    platform::SetWindowSystem(&system_);
    platform::gtk::gContentLayoutOverride = &HarnessWindowSystem::ContentLayout;
    window = std::make_unique<NativeWindow>(NRect{40, 40, 520, 400}, platform::kTitledWindow);
    window->client = &recorder;
    window->ContentView()->SetClient(&recorder);
  }
  void TearDown() override {
    CloseWindow();
    platform::gtk::gContentLayoutOverride = nullptr;
    platform::SetWindowSystem(previous_);
    Pump(20);
    for (std::size_t i = 0; i < handlers_.size(); ++i) g_log_remove_handler(kDomains[i], handlers_[i]);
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
    // Not show_all: each control's widget is shown or hidden as its view is.
    gtk_widget_show(gtk_bin_get_child(GTK_BIN(Toplevel())));
    gtk_widget_show(Toplevel());
    Pump(200);
  }
  GtkWidget* Toplevel() const {
    return static_cast<HarnessWindowPeer*>(window->Peer())->Toplevel();
  }
  static GtkWidget* WidgetOf(NativeView* view) {
    auto* peer = dynamic_cast<platform::gtk::WidgetPeer*>(view->Peer());
    return peer ? peer->Widget() : nullptr;
  }

  Recorder recorder;
  std::unique_ptr<NativeWindow> window;

 private:
  static constexpr const char* kDomains[] = {"Gtk", "Gdk", "GLib", "GLib-GObject", "Pango"};
  std::vector<guint> handlers_;
  std::vector<std::string> glibMessages_;
  std::vector<std::unique_ptr<NativeView>> views_;
  HarnessWindowSystem system_;
  platform::WindowSystem* previous_ = nullptr;
};

}  // namespace qs_gui
