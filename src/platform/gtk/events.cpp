// GDK's pointer, wheel and key events of a toplevel as the platform's input events, sent
// through the native window: points in content coordinates, times on the monotonic clock,
// click counts by GTK's double-click settings. Keys aimed at a native text field stay
// with GTK, which hands them to the field.
#include <cmath>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/gtk/gtkwindows.h"

namespace platform::gtk {

double EventClock::Seconds(guint32 time) {
  if (time == GDK_CURRENT_TIME) return double(MonotonicNanoseconds()) / 1e9;
  if (!anchored_) {
    anchored_ = true;
    last_ = time;
    anchor_ = double(MonotonicNanoseconds()) / 1e9 - time / 1000.0;
  }
  uint64_t epoch = wraps_;
  if (int32_t(time - last_) >= 0) {  // later, modulo 2^32
    if (time < last_) ++wraps_;
    epoch = wraps_;
    last_ = time;
  } else if (time > last_) {
    epoch = wraps_ ? wraps_ - 1 : 0;  // a late event from before the last wrap
  }
  return anchor_ + (double(epoch) * 4294967296.0 + time) / 1000.0;
}

double EventSeconds(guint32 time) {
  static EventClock clock;
  return clock.Seconds(time);
}

std::shared_ptr<InputEvent> PointerEvent(uint8_t type, guint state, guint32 time, NPoint at) {
  auto event = std::make_shared<InputEvent>();
  event->type = type;
  event->modifierFlags = ModifierFlags(state);
  event->timestamp = EventSeconds(time);
  event->x = at.x;
  event->y = at.y;
  return event;
}

namespace {

struct LastPress {
  NativeWindow* window = nullptr;
  guint button = 0;
  guint32 time = 0;
  double rootX = 0, rootY = 0;
  int count = 0;
};
LastPress gLastPress;

int CountClick(NativeWindow& window, const GdkEventButton& e) {
  gint interval = 400, distance = 5;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &interval,
               "gtk-double-click-distance", &distance, nullptr);
  LastPress& last = gLastPress;
  bool again = last.count > 0 && last.window == &window && last.button == e.button &&
               guint32(e.time - last.time) <= guint32(interval) &&
               std::abs(e.x_root - last.rootX) <= distance &&
               std::abs(e.y_root - last.rootY) <= distance;
  last = {&window, e.button, e.time, e.x_root, e.y_root, again ? last.count + 1 : 1};
  return last.count;
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* e, gpointer data) {
  // GTK's own double and triple presses repeat a press already seen.
  if (e->type != GDK_BUTTON_PRESS || (e->button != 1 && e->button != 3)) return FALSE;
  auto& window = *static_cast<NativeWindow*>(data);
  NPoint at;
  if (!ContentPoint(window, e->window, e->x, e->y, e->x_root, e->y_root, &at)) return FALSE;
  Guarded([&] {
    SetMouseLocation({e->x_root, e->y_root});
    auto event = PointerEvent(e->button == 1 ? kLeftMouseDown : kRightMouseDown, e->state,
                              e->time, at);
    event->clickCount = CountClick(window, *e);
    window.SendEvent(event);  // may close the window: nothing of it is used after
  });
  return TRUE;
}

gboolean OnButtonRelease(GtkWidget*, GdkEventButton* e, gpointer data) {
  if (e->button != 1 && e->button != 3) return FALSE;
  auto& window = *static_cast<NativeWindow*>(data);
  if (TakeTrackingEvent(window, *reinterpret_cast<GdkEvent*>(e))) return TRUE;
  NPoint at;
  ContentPoint(window, e->window, e->x, e->y, e->x_root, e->y_root, &at);
  Guarded([&] {
    SetMouseLocation({e->x_root, e->y_root});
    auto event = PointerEvent(e->button == 1 ? kLeftMouseUp : kRightMouseUp, e->state, e->time, at);
    window.SendEvent(event);
  });
  return TRUE;
}

// Whether the pointer was over the content at the last motion: leaving it (for the menu
// bar or another window) is told once.
constexpr const char* kPointerInsideKey = "qs-pointer-inside";
bool SwapPointerInside(GtkWidget* toplevel, bool inside) {
  bool was = g_object_get_data(G_OBJECT(toplevel), kPointerInsideKey) != nullptr;
  g_object_set_data(G_OBJECT(toplevel), kPointerInsideKey, GINT_TO_POINTER(inside ? 1 : 0));
  return was;
}

gboolean OnMotion(GtkWidget* toplevel, GdkEventMotion* e, gpointer data) {
  auto& window = *static_cast<NativeWindow*>(data);
  if (TakeTrackingEvent(window, *reinterpret_cast<GdkEvent*>(e))) return TRUE;
  NPoint at;
  bool inside = ContentPoint(window, e->window, e->x, e->y, e->x_root, e->y_root, &at);
  SetMouseLocation({e->x_root, e->y_root});
  uint8_t type = (e->state & GDK_BUTTON1_MASK)   ? kLeftMouseDragged
                 : (e->state & GDK_BUTTON3_MASK) ? kRightMouseDragged
                 : inside                        ? kMouseMoved
                                                 : kMouseExited;
  if (!SwapPointerInside(toplevel, inside) && type == kMouseExited) return FALSE;
  Guarded([&] { window.SendEvent(PointerEvent(type, e->state, e->time, at)); });
  return FALSE;
}

gboolean OnLeave(GtkWidget* toplevel, GdkEventCrossing* e, gpointer data) {
  if (e->window != gtk_widget_get_window(toplevel) || e->detail == GDK_NOTIFY_INFERIOR)
    return FALSE;
  if (!SwapPointerInside(toplevel, false)) return FALSE;
  auto& window = *static_cast<NativeWindow*>(data);
  Guarded([&] { window.SendEvent(PointerEvent(kMouseExited, e->state, e->time, {e->x, e->y})); });
  return FALSE;
}

// Wheels over views outside any scroll view; those inside one scroll it through GTK.
gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
  auto& window = *static_cast<NativeWindow*>(data);
  NPoint at;
  if (!ContentPoint(window, e->window, e->x, e->y, e->x_root, e->y_root, &at)) return FALSE;
  Guarded([&] {
    auto event = PointerEvent(kScrollWheel, e->state, e->time, at);
    switch (e->direction) {
      case GDK_SCROLL_UP: event->deltaY = 1; break;
      case GDK_SCROLL_DOWN: event->deltaY = -1; break;
      case GDK_SCROLL_LEFT: event->deltaX = 1; break;
      case GDK_SCROLL_RIGHT: event->deltaX = -1; break;
      case GDK_SCROLL_SMOOTH:
        event->deltaX = -e->delta_x;
        event->deltaY = -e->delta_y;
        break;
    }
    window.SendEvent(event);
  });
  return TRUE;
}

// Whether a key belongs to the native text widget that has GTK's focus: it does unless
// the program gave the keys to a view of its own.
bool KeysGoToTextWidget(const NativeWindow& window, GtkWidget* focus) {
  if (!focus || !(GTK_IS_ENTRY(focus) || GTK_IS_TEXT_VIEW(focus))) return false;
  NativeView* responder = window.FirstResponder();
  if (!responder) return true;
  auto* peer = dynamic_cast<WidgetPeer*>(responder->Peer());
  GtkWidget* shown = peer ? peer->Widget() : nullptr;
  return shown && (shown == focus || gtk_widget_is_ancestor(focus, shown));
}

gboolean OnKey(GtkWidget* toplevel, GdkEventKey* e, gpointer data) {
  auto& window = *static_cast<NativeWindow*>(data);
  bool toText = KeysGoToTextWidget(window, gtk_window_get_focus(GTK_WINDOW(toplevel)));
  InputEventRef event = KeyEventFromGdk(*e);
  if (toText && event->type != kFlagsChanged) return FALSE;
  Guarded([&] { window.SendEvent(event); });
  return !toText;
}

}  // namespace

NativeWindow* PressedWindow() {
  return gLastPress.window;
}

void ForgetPresses(const NativeWindow& window) {
  if (gLastPress.window == &window) gLastPress = {};
}

void ConnectInputEvents(NativeWindow& window, GtkWidget* toplevel) {
  gtk_widget_add_events(toplevel, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                      GDK_SMOOTH_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK |
                                      GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
  g_signal_connect(toplevel, "button-press-event", G_CALLBACK(OnButtonPress), &window);
  g_signal_connect(toplevel, "button-release-event", G_CALLBACK(OnButtonRelease), &window);
  g_signal_connect(toplevel, "motion-notify-event", G_CALLBACK(OnMotion), &window);
  g_signal_connect(toplevel, "leave-notify-event", G_CALLBACK(OnLeave), &window);
  g_signal_connect(toplevel, "scroll-event", G_CALLBACK(OnScroll), &window);
  g_signal_connect(toplevel, "key-press-event", G_CALLBACK(OnKey), &window);
  g_signal_connect(toplevel, "key-release-event", G_CALLBACK(OnKey), &window);
}

}  // namespace platform::gtk
