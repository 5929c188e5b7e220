// Reading machine events and the key assignments.
#include "framework/core/machineevent.h"

#include <cmath>
#include <utility>

// Reduces a platform input event to a kind, modifier flags and key code, and maps pressed keys to
// the roles the user gave them. SetMacEvent fills the record that the other CMachineEvent methods
// read. FindKeyPref works apart from it, on the hook's assignments or, without a hook, on these
// four variables.
int16_t nextFieldKey = platform::kTabKeyCode;
int16_t acceptFormKey = platform::kEnterKeyCode;
int16_t cancelFormKey = platform::kEscapeKeyCode;
int16_t newlineKey = platform::kReturnKeyCode;
KeyPrefHooks gKeyPrefHooks;

void CMachineEvent::SetMacEvent(platform::InputEventRef newEvent) {
  event = newEvent ? std::move(newEvent) : platform::CurrentEvent();
  modifiers = event ? event->modifierFlags : 0;
  if (!event) {
    kind = kOtherKind;
  } else if (event->type == platform::kKeyDown || event->type == platform::kKeyUp) {
    kind = kKeyKind;
  } else if (event->type >= platform::kLeftMouseDown && event->type <= platform::kMouseExited) {
    // A range test: it relies on the platform's mouse event types lying together between these two
    // values.
    kind = kMouseKind;
  } else {
    kind = kOtherKind;
  }
}

bool CMachineEvent::ModifierKeyWasDown(tModifierKey key) {
  // An empty record is filled here, so later questions are answered from the same event.
  if (!event) SetMacEvent(nullptr);
  return ModifierFlagsHoldKey(modifiers, key);
}

int CMachineEvent::GetSpecialKeyCode() const {
  if (!event || event->type != platform::kKeyDown) return 0;
  // Codes above 127 come out negative: 200 gives -56.
  return int8_t(uint8_t(event->keyCode));
}

bool CMachineEvent::IsSpecialKey(tKeyCode code) const {
  if (!event || event->type != platform::kKeyDown) return code == 0;
  return uint8_t(event->keyCode) == code;
}

int64_t CMachineEvent::GetTime() const {
  // A timestamp of 2.51 s gives 150.6, rounded to 151 ticks.
  return event ? std::llround(event->timestamp * 60) : 0;
}

bool CMachineEvent::IsRightClick() const {
  return event && event->type == platform::kRightMouseDown;
}

int8_t FindKeyPref(tKeyCode key) {
  // Returns before the lookup, so an assignment of 0 matches no key.
  if (key == 0) return -1;
  std::array<int16_t, 4> keys = gKeyPrefHooks.assignments
                                    ? gKeyPrefHooks.assignments()
                                    : std::array<int16_t, 4>{nextFieldKey, acceptFormKey,
                                                             cancelFormKey, newlineKey};
  const struct {
    int16_t assigned;
    int8_t role;
  } roles[] = {
      {keys[0], platform::kTabKeyCode},
      {keys[1], platform::kEnterKeyCode},
      {keys[2], platform::kEscapeKeyCode},
      {keys[3], platform::kReturnKeyCode},
  };
  // With next field moved to key 50, pressing 50 returns 48 here. Pressing 48 matches no
  // assignment and gets 0 from the loop below.
  for (const auto& r : roles)
    if (r.assigned == key) return r.role;
  for (const auto& r : roles)
    if (r.role == key) return 0;
  return -1;
}
