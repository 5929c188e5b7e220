// Input events as the window system hands them to the program, and the one record of the
// event being dispatched now. Types, key codes and modifier flags are the classic ones
// everywhere above this layer: a window toolkit's backend translates its own events into
// these records at the boundary. Headless runs and tests make the records themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The modifier flags of an event.
constexpr uint32_t kShiftKeyFlag = 1u << 17;
constexpr uint32_t kControlKeyFlag = 1u << 18;
constexpr uint32_t kOptionKeyFlag = 1u << 19;
constexpr uint32_t kCommandKeyFlag = 1u << 20;

// Event types; 1 to 9 are the mouse's.
enum InputEventType : uint8_t {
  kNoEvent = 0,
  kLeftMouseDown = 1,
  kLeftMouseUp = 2,
  kRightMouseDown = 3,
  kRightMouseUp = 4,
  kMouseMoved = 5,
  kLeftMouseDragged = 6,
  kRightMouseDragged = 7,
  kMouseEntered = 8,
  kMouseExited = 9,
  kKeyDown = 10,
  kKeyUp = 11,
  kFlagsChanged = 12,
  kScrollWheel = 22,
};

// Hardware key codes, independent of the keyboard layout.
enum : uint16_t {
  kReturnKeyCode = 36,
  kTabKeyCode = 48,
  kEscapeKeyCode = 53,
  kClearKeyCode = 71,  // keypad Clear
  kEnterKeyCode = 76,  // keypad Enter
  kLeftArrowKeyCode = 123,
  kRightArrowKeyCode = 124,
  kDownArrowKeyCode = 125,
  kUpArrowKeyCode = 126,
};

struct InputEvent {
  uint8_t type = kNoEvent;
  uint32_t modifierFlags = 0;
  // Seconds of the monotonic clock (platform/clock.h): never wraps.
  double timestamp = 0;
  uint16_t keyCode = 0;    // key events
  std::string characters;  // key events: the text the key types, UTF-8
  double x = 0;            // mouse events: the location in the window
  double y = 0;
  int32_t clickCount = 0;
  double deltaX = 0;  // wheel events
  double deltaY = 0;
  // Wheel events: 0 from a mouse wheel, whose deltas are whole notches; 1 from a touchpad
  // or tablet, whose deltas are smooth.
  uint8_t subtype = 0;
};

// Records are shared: whoever holds one keeps it alive after the next event replaces it.
using InputEventRef = std::shared_ptr<const InputEvent>;

// The event being dispatched now; null when there is none. Any thread may read it.
InputEventRef CurrentEvent();
void SetCurrentEvent(InputEventRef event);
// Its modifier flags; 0 when there is no event.
uint32_t CurrentEventModifierFlags();

// Events stamped with the monotonic clock's time now.
InputEventRef MakeKeyEvent(uint8_t type, uint16_t keyCode, std::string characters,
                           uint32_t modifierFlags);
InputEventRef MakeMouseEvent(uint8_t type, double x, double y, uint32_t modifierFlags,
                             int32_t clickCount = 1);
InputEventRef MakeModifierEvent(uint32_t modifierFlags);

}  // namespace platform
