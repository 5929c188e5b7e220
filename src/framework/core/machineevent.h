// CMachineEvent, the framework's record of one platform input event: framework code asks
// it which modifier keys were held, which hardware key was pressed, whether a click was a
// right click and when the event happened, without touching the platform. Beside it the
// user's key assignments: which physical key acts as next field, accept form, cancel form
// and new line, and FindKeyPref, which the window bridges use to swap a pressed key for
// the key whose role it was given.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "foundation/core/waitcursor.h"  // tModifierKey
#include "platform/events.h"

using tKeyCode = uint8_t;

// Key characters that DoKeyDown and DoAutoKey receive for the special keys; any other key
// arrives as the first byte of the text it types.
enum : char {
  kEnterChar = 3,
  kTabChar = 9,
  kReturnChar = 13,
  kEscapeChar = 27,
  kLeftArrowChar = 28,
  kRightArrowChar = 29,
  kUpArrowChar = 30,
  kDownArrowChar = 31,
};

class CMachineEvent {
 public:
  enum : uint8_t { kKeyKind = 0, kMouseKind = 1, kOtherKind = 2 };

  // Takes the event and its modifiers; null takes the platform's current event.
  void SetMacEvent(platform::InputEventRef event);
  // A record that holds no event first takes the current one (and keeps it). Codes other
  // than Command, Shift, Option and Control answer false.
  bool ModifierKeyWasDown(tModifierKey key);
  // The hardware key code of a key-down event (as a signed byte); 0 for any other.
  int GetSpecialKeyCode() const;
  // For a key down, whether its key code is this one; otherwise whether the code is 0.
  bool IsSpecialKey(tKeyCode code) const;
  // The event's time in ticks of 1/60 s, rounded; 0 without an event.
  int64_t GetTime() const;
  bool IsKeyEvent() const { return kind == kKeyKind; }
  bool IsRightClick() const;

  platform::InputEventRef event;  // null when the record holds no event
  uint32_t modifiers = 0;         // the event's modifier flags when the record was filled
  uint8_t kind = kOtherKind;
};

// The key assignments: the physical key that performs each role, when the program keeps
// none of its own.
extern int16_t nextFieldKey;   // default 48, Tab
extern int16_t acceptFormKey;  // default 76, Enter
extern int16_t cancelFormKey;  // default 53, Escape
extern int16_t newlineKey;     // default 36, Return

// The user's key assignments as the program's settings hold them now, in the order next
// field, accept form, cancel form, new line.
struct KeyPrefHooks {
  std::function<std::array<int16_t, 4>()> assignments;
};
extern KeyPrefHooks gKeyPrefHooks;

// The key code of the role the key was given (48, 76, 53 or 36, the first role that names
// it), 0 for one of those four keys that has no role (the press is dropped), -1 for any
// other key (the event goes on unchanged).
int8_t FindKeyPref(tKeyCode key);
