// GDK's pointer, wheel and key events of a toplevel as the platform's input events, sent
// through the native window: points in content coordinates, times on the monotonic clock,
// click counts by GTK's double-click settings. Every key goes through the window first,
// also one for a native text field: key assignments, key equivalents and the form's keys
// act before the field's widget gets what is left.
#include <cmath>
#include <cstdlib>

#include "platform/application.h"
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

void Deliver(NativeWindow& window, const InputEventRef& event) {
  QSApplication::Shared().SendEvent(event, [&] { window.SendEvent(event); });
}

void NoteButtons(guint state) {
  QSApplication::Shared().pressedMouseButtons =
      ((state & GDK_BUTTON1_MASK) ? 1u : 0u) | ((state & GDK_BUTTON3_MASK) ? 2u : 0u);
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

// A modal window's grab hands it what is aimed at the windows behind it: that is dropped,
// never taken as the modal window's own.
bool AimedElsewhere(GtkWidget* toplevel, GdkWindow* eventWindow) {
  return eventWindow && gdk_window_get_toplevel(eventWindow) != gtk_widget_get_window(toplevel);
}

gboolean OnButtonPress(GtkWidget* toplevel, GdkEventButton* e, gpointer data) {
  // GTK's own double and triple presses repeat a press already seen.
  if (e->type != GDK_BUTTON_PRESS || (e->button != 1 && e->button != 3)) return FALSE;
  if (AimedElsewhere(toplevel, e->window) && gtk_grab_get_current() == toplevel) {
    gdk_display_beep(gdk_display_get_default());
    return TRUE;
  }
  auto& window = *static_cast<NativeWindow*>(data);
  NPoint at;
  if (!ContentPoint(window, e->window, e->x, e->y, e->x_root, e->y_root, &at)) return FALSE;
  Guarded([&] {
    SetMouseLocation({e->x_root, e->y_root});
    NoteButtons(e->state | (e->button == 1 ? GDK_BUTTON1_MASK : GDK_BUTTON3_MASK));
    auto event = PointerEvent(e->button == 1 ? kLeftMouseDown : kRightMouseDown, e->state,
                              e->time, at);
    event->clickCount = CountClick(window, *e);
    Deliver(window, event);  // may close the window: nothing of it is used after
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
    NoteButtons(e->state & ~(e->button == 1 ? GDK_BUTTON1_MASK : GDK_BUTTON3_MASK));
    auto event = PointerEvent(e->button == 1 ? kLeftMouseUp : kRightMouseUp, e->state, e->time, at);
    Deliver(window, event);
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
  NoteButtons(e->state);
  Guarded([&] { Deliver(window, PointerEvent(type, e->state, e->time, at)); });
  return FALSE;
}

gboolean OnLeave(GtkWidget* toplevel, GdkEventCrossing* e, gpointer data) {
  if (e->window != gtk_widget_get_window(toplevel) || e->detail == GDK_NOTIFY_INFERIOR)
    return FALSE;
  if (!SwapPointerInside(toplevel, false)) return FALSE;
  auto& window = *static_cast<NativeWindow*>(data);
  NoteButtons(e->state);
  Guarded([&] { Deliver(window, PointerEvent(kMouseExited, e->state, e->time, {e->x, e->y})); });
  return FALSE;
}

// A wheel's smooth deltas not yet making a whole notch.
struct WheelRest {
  double x = 0, y = 0;
};
WheelRest gWheelRest;

// Takes the whole notches out of what a wheel turned so far.
double WholeNotches(double& rest, double delta) {
  rest += delta;
  double whole = std::trunc(rest);
  rest -= whole;
  return whole;
}

bool FromWheel(const GdkEventScroll& e) {
  GdkDevice* device = gdk_event_get_source_device(reinterpret_cast<const GdkEvent*>(&e));
  return !device || gdk_device_get_source(device) == GDK_SOURCE_MOUSE;
}

// Wheels over views outside any scroll view; those inside one scroll it through GTK. A
// wheel's smooth deltas count in whole notches; a touchpad's stay smooth.
gboolean OnScroll(GtkWidget* toplevel, GdkEventScroll* e, gpointer data) {
  if (AimedElsewhere(toplevel, e->window) && gtk_grab_get_current() == toplevel) return TRUE;
  auto& window = *static_cast<NativeWindow*>(data);
  NPoint at;
  if (!ContentPoint(window, e->window, e->x, e->y, e->x_root, e->y_root, &at)) return FALSE;
  auto event = PointerEvent(kScrollWheel, e->state, e->time, at);
  switch (e->direction) {
    case GDK_SCROLL_UP: event->deltaY = 1; break;
    case GDK_SCROLL_DOWN: event->deltaY = -1; break;
    case GDK_SCROLL_LEFT: event->deltaX = 1; break;
    case GDK_SCROLL_RIGHT: event->deltaX = -1; break;
    case GDK_SCROLL_SMOOTH:
      if (FromWheel(*e)) {
        event->deltaX = WholeNotches(gWheelRest.x, -e->delta_x);
        event->deltaY = WholeNotches(gWheelRest.y, -e->delta_y);
        if (event->deltaX == 0 && event->deltaY == 0) return TRUE;
      } else {
        event->subtype = 1;
        event->deltaX = -e->delta_x;
        event->deltaY = -e->delta_y;
      }
      break;
  }
  NoteButtons(e->state);
  Guarded([&] { Deliver(window, event); });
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

// The key press being dispatched and the text widget it is aimed at.
struct KeyInFlight {
  const GdkEventKey* key = nullptr;
  GtkWidget* textWidget = nullptr;
};
KeyInFlight gKeyInFlight;

// The keys a page takes before the window: its editing keys (select all, copy, cut,
// paste, undo) and the keys that move and scroll in it. WebKit sends a press the page left
// back to the window, which then dispatches it; the rest (menu shortcuts, the form's keys)
// go through the window first, so that a page that never answers cannot hold them.
bool PageKey(const GdkEventKey& e) {
  guint state = e.state & gtk_accelerator_get_default_mod_mask();
  guint key = gdk_keyval_to_lower(e.keyval);
  if (state == GDK_CONTROL_MASK || state == (GDK_CONTROL_MASK | GDK_SHIFT_MASK))
    return key == GDK_KEY_a || key == GDK_KEY_c || key == GDK_KEY_v || key == GDK_KEY_x ||
           key == GDK_KEY_z;
  if (state & ~GDK_SHIFT_MASK) return false;
  switch (key) {
    case GDK_KEY_Up: case GDK_KEY_Down: case GDK_KEY_Left: case GDK_KEY_Right:
    case GDK_KEY_Page_Up: case GDK_KEY_Page_Down: case GDK_KEY_Home: case GDK_KEY_End:
    case GDK_KEY_space:
      return true;
    default:
      return false;
  }
}

// A press handed to a web view, until WebKit sends it back.
struct WebKey {
  guint32 time = 0;
  guint16 code = 0;
  bool pending = false;
};
WebKey gWebKey;

bool PageTakesKeysFirst(GtkWidget* focus) {
  return focus && g_object_get_data(G_OBJECT(focus), "qs-keys-first");
}

gboolean OnKey(GtkWidget* toplevel, GdkEventKey* e, gpointer data) {
  if (AimedElsewhere(toplevel, e->window) && gtk_grab_get_current() == toplevel) return TRUE;
  auto& window = *static_cast<NativeWindow*>(data);
  // F10 and Alt with a menu title's letter open the window's menu bar (GTK's menu bar key
  // and mnemonics); any other Alt key goes on to the window.
  const guint held = e->state & gtk_accelerator_get_default_mod_mask();
  if (e->type == GDK_KEY_PRESS && ((e->keyval == GDK_KEY_F10 && held == 0) || held == GDK_MOD1_MASK) &&
      gtk_window_activate_key(GTK_WINDOW(toplevel), e))
    return TRUE;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
  if (PageTakesKeysFirst(focus) && (e->type == GDK_KEY_RELEASE || PageKey(*e))) {
    if (e->type == GDK_KEY_RELEASE) return FALSE;
    bool returned = gWebKey.pending && gWebKey.time == e->time && gWebKey.code == e->hardware_keycode;
    gWebKey = {e->time, e->hardware_keycode, !returned};
    if (!returned) return FALSE;
  }
  bool toText = KeysGoToTextWidget(window, focus);
  InputEventRef event = KeyEventFromGdk(*e);
  // A text widget that no view of ours holds keeps its keys.
  if (toText && !window.FirstResponder() && event->type != kFlagsChanged) return FALSE;
  KeyInFlight outer = gKeyInFlight;  // a key may come while another's alert is up
  gKeyInFlight = {e, toText && e->type == GDK_KEY_PRESS ? focus : nullptr};
  NoteButtons(e->state);
  Guarded([&] { Deliver(window, event); });
  gKeyInFlight = outer;
  // A text widget's releases are its own too (its input method follows them).
  return !(toText && e->type == GDK_KEY_RELEASE);
}

}  // namespace

const GdkEventKey* KeyInFlightFor(GtkWidget* widget) {
  return widget && gKeyInFlight.textWidget == widget ? gKeyInFlight.key : nullptr;
}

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
