// Mouse tracking loops (a button held on a pane, a control tracked by hand): each wait
// runs a nested main loop, with the pointer grabbed by the window, until the next drag or
// button release, or until 25 ms pass with neither (a periodic turn: no event, and the
// pointer's place is read afresh).
#include "platform/gtk/gtkwindows.h"

namespace platform::gtk {

namespace {

constexpr guint kPeriodMilliseconds = 25;

struct Tracking {
  GMainLoop* loop = nullptr;  // the wait running now
  InputEventRef event;        // what ended it
  GdkSeat* grabbed = nullptr;
  guint release = 0;          // the idle source that lets the grab go
  guint timer = 0;            // the periodic turn's
};
Tracking gTracking;

void ReleaseGrab() {
  if (gTracking.release) g_source_remove(gTracking.release);
  gTracking.release = 0;
  if (gTracking.grabbed) gdk_seat_ungrab(gTracking.grabbed);
  gTracking.grabbed = nullptr;
}

// The grab lasts while the caller keeps asking; once the main loop is back to idle the
// tracking is over.
gboolean ReleaseWhenIdle(gpointer) {
  gTracking.release = 0;
  ReleaseGrab();
  return G_SOURCE_REMOVE;
}

void Grab() {
  if (gTracking.grabbed) return;
  // The window the button went down in (clicks on inactive windows act), else the key one.
  NativeWindow* window = PressedWindow();
  if (!window) window = NativeWindow::KeyWindow();
  GtkWindow* toplevel = window ? ToplevelOf(*window) : nullptr;
  GdkWindow* gdkWindow = toplevel ? gtk_widget_get_window(GTK_WIDGET(toplevel)) : nullptr;
  if (!gdkWindow || !gdk_window_is_viewable(gdkWindow)) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  // Owner events: the pointer's events still name the window they happen in.
  if (gdk_seat_grab(seat, gdkWindow, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr,
                    nullptr, nullptr) == GDK_GRAB_SUCCESS)
    gTracking.grabbed = seat;
}

gboolean Periodic(gpointer) {
  gTracking.timer = 0;
  if (gTracking.loop) g_main_loop_quit(gTracking.loop);
  return G_SOURCE_REMOVE;
}

void ReadPointer() {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  SetMouseLocation({double(x), double(y)});
}

InputEventRef NextGtkTrackingEvent() {
  if (gTracking.loop) return nullptr;  // no wait inside a wait
  if (gTracking.release) g_source_remove(gTracking.release);
  gTracking.release = 0;
  Grab();
  gTracking.event = nullptr;
  gTracking.loop = g_main_loop_new(nullptr, FALSE);
  gTracking.timer = g_timeout_add(kPeriodMilliseconds, Periodic, nullptr);
  g_main_loop_run(gTracking.loop);
  if (gTracking.timer) g_source_remove(gTracking.timer);
  gTracking.timer = 0;
  g_main_loop_unref(gTracking.loop);
  gTracking.loop = nullptr;
  InputEventRef event = std::move(gTracking.event);
  if (!event) ReadPointer();
  if (event && event->type == kLeftMouseUp)
    ReleaseGrab();
  else
    gTracking.release = g_idle_add(ReleaseWhenIdle, nullptr);
  return event;
}

}  // namespace

bool TakeTrackingEvent(NativeWindow& window, const GdkEvent& event) {
  if (!gTracking.loop || gTracking.event) return false;
  double x = 0, y = 0, rootX = 0, rootY = 0;
  guint state = 0;
  guint32 time = 0;
  uint8_t type;
  if (event.type == GDK_MOTION_NOTIFY) {
    const GdkEventMotion& motion = event.motion;
    x = motion.x, y = motion.y, rootX = motion.x_root, rootY = motion.y_root;
    state = motion.state, time = motion.time;
    type = kLeftMouseDragged;
  } else if (event.type == GDK_BUTTON_RELEASE) {
    const GdkEventButton& button = event.button;
    x = button.x, y = button.y, rootX = button.x_root, rootY = button.y_root;
    state = button.state, time = button.time;
    type = kLeftMouseUp;
  } else {
    return false;
  }
  NPoint at;
  ContentPoint(window, event.any.window, x, y, rootX, rootY, &at);
  SetMouseLocation({rootX, rootY});
  auto taken = PointerEvent(type, state, time, at);
  taken->clickCount = 1;
  gTracking.event = taken;
  g_main_loop_quit(gTracking.loop);
  return true;
}

void InstallTracking() {
  SetTrackingSource(NextGtkTrackingEvent);
}

}  // namespace platform::gtk
