// The current event and the event makers.
#include "platform/events.h"

#include <mutex>
#include <utility>

#include "platform/clock.h"

namespace platform {

namespace {

// One process-wide event sits behind this mutex, and the makers build new records stamped from the
// clock in use. A maker only returns its record; it becomes current once passed to
// SetCurrentEvent.
std::mutex currentLock;
InputEventRef currentEvent;

double SecondsNow() {
  // Converting before dividing keeps the fraction: 1,500,000,000 ns gives 1.5. An installed test
  // clock therefore pins the timestamps too.
  return double(MonotonicNanoseconds()) / 1e9;
}

}  // namespace

InputEventRef CurrentEvent() {
  std::lock_guard<std::mutex> hold(currentLock);
  return currentEvent;
}

void SetCurrentEvent(InputEventRef event) {
  std::lock_guard<std::mutex> hold(currentLock);
  currentEvent = std::move(event);
}

uint32_t CurrentEventModifierFlags() {
  // One copy serves both the null test and the read, so another thread replacing the event in
  // between cannot affect either.
  InputEventRef event = CurrentEvent();
  return event ? event->modifierFlags : 0;
}

InputEventRef MakeKeyEvent(uint8_t type, uint16_t keyCode, std::string characters,
                           uint32_t modifierFlags) {
  // Fields are filled in here because callers receive the record as const.
  auto event = std::make_shared<InputEvent>();
  event->type = type;
  event->keyCode = keyCode;
  event->characters = std::move(characters);
  event->modifierFlags = modifierFlags;
  event->timestamp = SecondsNow();
  return event;
}

InputEventRef MakeMouseEvent(uint8_t type, double x, double y, uint32_t modifierFlags,
                             int32_t clickCount) {
  auto event = std::make_shared<InputEvent>();
  event->type = type;
  event->x = x;
  event->y = y;
  event->modifierFlags = modifierFlags;
  event->clickCount = clickCount;
  event->timestamp = SecondsNow();
  return event;
}

InputEventRef MakeModifierEvent(uint32_t modifierFlags) {
  auto event = std::make_shared<InputEvent>();
  event->type = kFlagsChanged;
  event->modifierFlags = modifierFlags;
  event->timestamp = SecondsNow();
  return event;
}

}  // namespace platform
