// What the window-system files of the GTK backend share: the toplevel of each native
// window, the translation of GDK's key, button and wheel events into the platform's
// input events, and the state of a mouse-tracking loop.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gtk/gtkinternal.h"

namespace platform::gtk {

// ---- keys (keys.cpp) ----

// A hardware key with no classic counterpart.
constexpr uint16_t kUnknownKeyCode = 0xFFFF;
// The classic key code of an X key code (the evdev numbering X servers use), whatever
// the keyboard layout.
uint16_t ClassicKeyCode(guint16 hardwareKeycode);
// GDK's modifier state as the platform's flags: Ctrl is Command, Alt is Option, Super is
// Control.
uint32_t ModifierFlags(guint state);
// And back, for the accelerator labels of menu items.
GdkModifierType GdkModifiers(uint32_t classic);
// A key press or release as a key-down, key-up or (for a modifier key) flags-changed event.
InputEventRef KeyEventFromGdk(const GdkEventKey& key);

// ---- windows (windows.cpp) ----

// The content layout's drawing window, where content coordinates start.
GdkWindow* ContentOriginWindow(const NativeWindow& window);
// A point of a GDK window (or, failing that, the root coordinates) in the window's
// content coordinates; false when the event window lies outside the content.
bool ContentPoint(const NativeWindow& window, GdkWindow* eventWindow, double x, double y,
                  double rootX, double rootY, NPoint* point);

// ---- events (events.cpp) ----

// GDK's times are the X server's 32-bit milliseconds: anchored to the monotonic clock at
// the first event and unwrapped, so that they never go back.
class EventClock {
 public:
  double Seconds(guint32 time);

 private:
  bool anchored_ = false;
  double anchor_ = 0;
  guint32 last_ = 0;
  uint64_t wraps_ = 0;
};

// A pointer event at a point of the content.
std::shared_ptr<InputEvent> PointerEvent(uint8_t type, guint state, guint32 time, NPoint at);
// Sends one event of the user's through the window, with the application's bookkeeping
// before and after it.
void Deliver(NativeWindow& window, const InputEventRef& event);
// The mouse buttons a GDK state holds, as the application's pressed buttons.
void NoteButtons(guint state);
// The GDK key press being dispatched now when GTK's focus, a text widget, is this one:
// the widget then takes the key as its editor would (null otherwise).
const GdkEventKey* KeyInFlightFor(GtkWidget* widget);
// Connects the toplevel's button, motion, wheel, crossing and key signals to the window.
void ConnectInputEvents(NativeWindow& window, GtkWidget* toplevel);
// The window of the last button press while it is still there; null otherwise.
NativeWindow* PressedWindow();
void ForgetPresses(const NativeWindow& window);  // the window goes

// ---- views (views.cpp) ----

std::unique_ptr<ViewPeer> MakeGtkViewPeer(NativeView& view);
// The project's style sheet: scrollers 16 pixels wide.
void InstallStyle();

// ---- tracking (tracking.cpp) ----

// While a tracking loop waits, the window's pointer events end the wait instead of being
// dispatched; true when the event was taken.
bool TakeTrackingEvent(NativeWindow& window, const GdkEvent& event);
void InstallTracking();

// ---- cursors (cursors.cpp) ----

void InstallCursors();

}  // namespace platform::gtk
