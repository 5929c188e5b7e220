// What the window-system gui tests share: recording view and window clients, real
// windows shown under Xvfb, and GDK events put on the display's queue as the X server's
// would arrive, so that they take GTK's own road to the backend.
#pragma once

#include <gtk/gtk.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/support/gtk_fixture.h"
#include "platform/gtk/gtkinternal.h"
#include "platform/nativeview.h"

namespace gw {

using platform::InputEvent;
using platform::NPoint;
using platform::NRect;

// Runs the main loop until nothing is pending.
inline void Pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Runs the main loop until the condition holds or the time is up, then what it left. The
// time is long: a loaded machine may take seconds to map a window or deliver an event.
inline bool PumpUntil(const std::function<bool()>& done, int milliseconds = 20000) {
  if (!qs_gui::SpinUntil(done, milliseconds / 1000.0)) return false;
  Pump();
  return true;
}

// Runs the main loop for the time, then what is ready by then: on a loaded machine the
// time may pass before the events put on the queue were all seen. A source always ready
// (an animation's idle) cannot keep it running.
inline void PumpFor(int milliseconds) {
  PumpUntil([] { return false; }, milliseconds);
  for (int n = 0; n < 1000 && gtk_events_pending(); ++n) gtk_main_iteration_do(FALSE);
}

struct RecordingView : platform::ViewClient {
  double red = 0.2, green = 0.4, blue = 0.8;  // the colour the view fills itself with
  bool passThrough = false;
  bool takeKeys = true;
  double scrollUnit = 0;  // snaps small scrolls to this unit when set
  std::vector<InputEvent> downs;
  std::vector<NPoint> points;
  std::vector<InputEvent> keys;
  std::vector<NRect> scrollsAsked;
  std::vector<int32_t> tipsAsked;
  std::function<void(const InputEvent&)> onMouseDown;
  int draws = 0;
  int moves = 0;
  int exits = 0;

  void DrawRect(cairo_t* cr, const NRect& dirty) override {
    ++draws;
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_rectangle(cr, dirty.x, dirty.y, dirty.width, dirty.height);
    cairo_fill(cr);
  }
  bool MouseDown(const platform::InputEventRef& event, NPoint where) override {
    downs.push_back(*event);
    points.push_back(where);
    if (onMouseDown) onMouseDown(*event);
    return true;
  }
  bool RightMouseDown(const platform::InputEventRef& event, NPoint where) override {
    downs.push_back(*event);
    points.push_back(where);
    return true;
  }
  bool KeyDown(const platform::InputEventRef& event) override {
    keys.push_back(*event);
    return takeKeys;
  }
  void MouseMoved(const platform::InputEventRef&, NPoint) override { ++moves; }
  void MouseExited() override { ++exits; }
  bool PassesClicksThrough() override { return passThrough; }
  bool AcceptsFirstResponder() override { return true; }
  NRect AdjustScroll(const NRect& proposed, const NRect& current) override {
    scrollsAsked.push_back(proposed);
    // Long jumps stay as asked; small moves snap to whole units.
    if (scrollUnit <= 0 || std::abs(proposed.y - current.y) > 200) return proposed;
    NRect snapped = proposed;
    snapped.y = std::floor((proposed.y + std::floor(scrollUnit / 2)) / scrollUnit) * scrollUnit;
    return snapped;
  }
  std::string ToolTip(int32_t userData, NPoint) override {
    tipsAsked.push_back(userData);
    return userData == 7 ? "Seven's tip" : "";
  }
};

struct RecordingWindow : platform::WindowClient {
  bool allowClose = true;
  double heightUnit = 0;  // validates heights to whole units when set
  int closeAsked = 0;
  int resizes = 0;
  int goes = 0;
  int becameMain = 0;
  int resignedMain = 0;
  std::vector<InputEvent> keys;
  std::vector<InputEvent> flags;
  std::vector<InputEvent> sent;  // every event, as it arrived

  void SendEvent(const platform::InputEventRef& event, const Dispatch& dispatch) override {
    sent.push_back(*event);
    dispatch(event);
  }
  bool KeyDown(const platform::InputEventRef& event) override {
    keys.push_back(*event);
    return true;
  }
  void FlagsChanged(const platform::InputEventRef& event) override { flags.push_back(*event); }
  bool ShouldClose() override {
    ++closeAsked;
    return allowClose;
  }
  NRect WillResize(const NRect& proposed) override {
    NRect accepted = proposed;
    if (heightUnit > 0) accepted.height = std::floor(proposed.height / heightUnit) * heightUnit;
    return accepted;
  }
  void DidResize() override { ++resizes; }
  void DidBecomeMain() override { ++becameMain; }
  void DidResignMain() override { ++resignedMain; }
  void WindowGoes() override { ++goes; }
};

inline GtkWidget* ToplevelWidget(const platform::NativeWindow& window) {
  return GTK_WIDGET(platform::gtk::ToplevelOf(window));
}

// Shows the window in front and waits until the X server has it on the screen.
inline bool ShowAndWait(platform::NativeWindow& window) {
  window.MakeKeyAndOrderFront();
  GtkLayout* content = platform::gtk::ContentLayoutOf(window);
  bool shown = PumpUntil([&] {
    GdkWindow* bin = gtk_layout_get_bin_window(content);
    return bin && gdk_window_is_viewable(bin);
  });
  PumpFor(60);
  return shown;
}

// A view drawn and clicked through a client, added to another.
inline std::unique_ptr<platform::NativeView> AddPane(NRect frame, platform::ViewClient* client,
                                                     platform::NativeView* into) {
  auto view = std::make_unique<platform::NativeView>(frame);
  view->SetClient(client);
  into->AddSubview(view.get());
  return view;
}

// The GTK widget showing a view (drawing areas and the like).
inline GtkWidget* WidgetOf(const platform::NativeView& view) {
  auto* peer = dynamic_cast<platform::gtk::WidgetPeer*>(view.Peer());
  return peer ? peer->Widget() : nullptr;
}

inline guint32 NextTime(guint32 step = 20) {
  static guint32 time = 100000;
  time += step;
  return time;
}

inline GdkDevice* Pointer() {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}
inline GdkDevice* Keyboard() {
  return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
}

inline void Put(GdkEvent* event) {
  gdk_display_put_event(gdk_display_get_default(), event);
  gdk_event_free(event);
}

// The hardware key that gives a key value in the display's layout, or 0.
inline guint16 KeycodeOf(guint keyval) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  guint16 code = 0;
  if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) && count > 0)
    code = guint16(keys[0].keycode);
  g_free(keys);
  return code;
}

// A key as the X server would send it: the hardware key and what the layout made of it.
inline void PutKey(GdkWindow* window, guint16 keycode, guint keyval, guint state,
                   bool press = true, guint32 time = 0) {
  GdkEvent* event = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = FALSE;
  event->key.time = time ? time : NextTime();
  event->key.state = state;
  event->key.keyval = keyval;
  event->key.hardware_keycode = keycode;
  gdk_event_set_device(event, Keyboard());
  gdk_event_set_source_device(event, Keyboard());
  Put(event);
}

inline void PutKey(const platform::NativeWindow& window, guint16 keycode, guint keyval,
                   guint state, bool press = true, guint32 time = 0) {
  PutKey(gtk_widget_get_window(ToplevelWidget(window)), keycode, keyval, state, press, time);
}

// The fields button and motion events share, at a point of a GDK window.
template <class Pointed>
void Aim(Pointed& event, GdkWindow* where, double x, double y, guint32 time, guint state) {
  int ox = 0, oy = 0;
  gdk_window_get_origin(where, &ox, &oy);
  event.window = GDK_WINDOW(g_object_ref(where));
  event.time = time;
  event.x = x;
  event.y = y;
  event.x_root = ox + x;
  event.y_root = oy + y;
  event.state = state;
}

inline void PutPointer(GdkEvent* event) {
  gdk_event_set_device(event, Pointer());
  gdk_event_set_source_device(event, Pointer());
  Put(event);
}

// A button press or release (type) at a point of a GDK window (its own coordinates).
inline void PutButton(GdkWindow* where, double x, double y, guint button, GdkEventType type,
                      guint32 time, guint state = 0) {
  GdkEvent* event = gdk_event_new(type);
  Aim(event->button, where, x, y, time, state);
  event->button.button = button;
  PutPointer(event);
}

inline void PutMotion(GdkWindow* where, double x, double y, guint32 time, guint state = 0) {
  GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
  Aim(event->motion, where, x, y, time, state);
  PutPointer(event);
}

// Moves the real pointer there: the X server sends the crossing and motion events.
inline void WarpTo(GdkWindow* where, double x, double y) {
  int ox = 0, oy = 0;
  gdk_window_get_origin(where, &ox, &oy);
  gdk_device_warp(Pointer(), gdk_screen_get_default(), ox + int(x), oy + int(y));
}

// A click (press and release) as the X server sends it, GTK's double press included.
inline void Click(GdkWindow* where, double x, double y, guint button = 1, guint state = 0,
                  guint32 gap = 500) {
  guint32 time = NextTime(gap);
  PutButton(where, x, y, button, GDK_BUTTON_PRESS, time, state);
  PutButton(where, x, y, button, GDK_BUTTON_RELEASE, time + 5, state);
}

inline std::string OutputPath(const std::string& name) {
  std::string folder = QS_TEST_OUTPUT_DIR;
  g_mkdir_with_parents(folder.c_str(), 0755);
  return folder + "/" + name;
}

}  // namespace gw
