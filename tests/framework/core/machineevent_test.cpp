/*
 * Builds platform events by hand and checks what an event record says of them: modifiers, kind,
 * key code, right click and time in ticks. It also checks how FindKeyPref turns a pressed key into
 * the key of its role. An event reaches a record through SetMacEvent, or is taken from the
 * platform's current event when the record was given none. The current event and the four key
 * settings are globals shared by all the tests, so the fixture puts them back after each one.
 */
#include "framework/core/machineevent.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/events.h"

namespace {

using platform::InputEvent;
using platform::InputEventRef;

// The time is in seconds, since the ticks expected below are sixty times it.
InputEventRef Event(uint8_t type, uint16_t keyCode = 0, uint32_t flags = 0, double time = 0) {
  auto event = std::make_shared<InputEvent>();
  event->type = type;
  event->keyCode = keyCode;
  event->modifierFlags = flags;
  event->timestamp = time;
  return event;
}

class MachineEvent : public ::testing::Test {
 protected:
  // These four numbers are the default keys for next field, accept, cancel and new line; the table
  // for FindKeyPref starts from the same ones.
  void TearDown() override {
    platform::SetCurrentEvent(nullptr);
    nextFieldKey = 48;
    acceptFormKey = 76;
    cancelFormKey = 53;
    newlineKey = 36;
  }
};

TEST_F(MachineEvent, ModifierKeysAnswerFromTheEventsFlags) {
  struct Case {
    tModifierKey key;
    uint32_t flag;
  };
  const Case cases[] = {
      {256, platform::kCommandKeyFlag},
      {512, platform::kShiftKeyFlag},
      {2048, platform::kOptionKeyFlag},
      {4096, platform::kControlKeyFlag},
  };
  for (const Case& c : cases) {
    CMachineEvent held;
    held.SetMacEvent(Event(platform::kKeyDown, 0, c.flag));
    EXPECT_TRUE(held.ModifierKeyWasDown(c.key)) << c.key;
    CMachineEvent others;
    // Every bit but the key's own is set, so an answer read from a neighbouring bit fails here
    // even if it passed above.
    others.SetMacEvent(Event(platform::kKeyDown, 0, ~c.flag));
    EXPECT_FALSE(others.ModifierKeyWasDown(c.key)) << c.key;
  }
  CMachineEvent all;
  all.SetMacEvent(Event(platform::kFlagsChanged, 0, ~0u));
  EXPECT_FALSE(all.ModifierKeyWasDown(1024));  // Caps Lock is no modifier here
  EXPECT_FALSE(all.ModifierKeyWasDown(0));
}

TEST_F(MachineEvent, ARecordNeverFilledTakesTheCurrentEventAndKeepsIt) {
  platform::SetCurrentEvent(Event(platform::kKeyDown, 36, platform::kShiftKeyFlag));
  CMachineEvent record;
  EXPECT_TRUE(record.ModifierKeyWasDown(512));
  // The new current event differs in type, key code and modifier, so each check on the record
  // below would come out differently if it read the current event again.
  platform::SetCurrentEvent(Event(platform::kLeftMouseDown, 0, platform::kCommandKeyFlag));
  // The record still answers for the event it took, which it keeps alive.
  EXPECT_TRUE(record.ModifierKeyWasDown(512));
  EXPECT_FALSE(record.ModifierKeyWasDown(256));
  EXPECT_TRUE(record.IsKeyEvent());
  EXPECT_EQ(record.GetSpecialKeyCode(), 36);

  // The foundation's answer comes from the same current event.
  EXPECT_TRUE(ModifierKeyIsDown(cmdKey));
  EXPECT_FALSE(ModifierKeyWasDown(shiftKey));
}

TEST_F(MachineEvent, SetMacEventWithNullTakesTheCurrentEvent) {
  CMachineEvent none;
  none.SetMacEvent(nullptr);
  EXPECT_EQ(none.event, nullptr);
  EXPECT_EQ(none.GetTime(), 0);
  EXPECT_FALSE(none.IsRightClick());
  // Zero is the code for no special key, so a record without an event answers yes to it.
  EXPECT_TRUE(none.IsSpecialKey(0));

  platform::SetCurrentEvent(Event(platform::kRightMouseDown));
  CMachineEvent current;
  current.SetMacEvent(nullptr);
  EXPECT_EQ(current.kind, CMachineEvent::kMouseKind);
  EXPECT_TRUE(current.IsRightClick());
}

TEST_F(MachineEvent, KindsAndKeysByEventType) {
  struct Case {
    uint8_t type;
    uint8_t kind;
    // Zero unless a key goes down: a key-up is of the key kind too, yet gives 0.
    int specialKey;        // GetSpecialKeyCode
    bool isSpecial53;      // IsSpecialKey(53)
    bool isSpecial0;       // IsSpecialKey(0)
    bool rightClick;
  };
  const Case cases[] = {
      {platform::kKeyDown, CMachineEvent::kKeyKind, 53, true, false, false},
      {platform::kKeyUp, CMachineEvent::kKeyKind, 0, false, true, false},
      {platform::kLeftMouseDown, CMachineEvent::kMouseKind, 0, false, true, false},
      {platform::kRightMouseDown, CMachineEvent::kMouseKind, 0, false, true, true},
      {platform::kRightMouseUp, CMachineEvent::kMouseKind, 0, false, true, false},
      {platform::kMouseExited, CMachineEvent::kMouseKind, 0, false, true, false},
      {platform::kFlagsChanged, CMachineEvent::kOtherKind, 0, false, true, false},
      {platform::kScrollWheel, CMachineEvent::kOtherKind, 0, false, true, false},
  };
  for (const Case& c : cases) {
    CMachineEvent e;
    // Mouse and scroll events carry key code 53 as well, so the zeros expected of them come from
    // their type and not from an empty key code.
    e.SetMacEvent(Event(c.type, 53));
    EXPECT_EQ(e.kind, c.kind) << int(c.type);
    EXPECT_EQ(e.IsKeyEvent(), c.kind == CMachineEvent::kKeyKind) << int(c.type);
    EXPECT_EQ(e.GetSpecialKeyCode(), c.specialKey) << int(c.type);
    EXPECT_EQ(e.IsSpecialKey(53), c.isSpecial53) << int(c.type);
    EXPECT_EQ(e.IsSpecialKey(0), c.isSpecial0) << int(c.type);
    EXPECT_EQ(e.IsRightClick(), c.rightClick) << int(c.type);
  }
  // Key codes above 127 come back as a signed byte; IsSpecialKey compares the low byte.
  CMachineEvent high;
  high.SetMacEvent(Event(platform::kKeyDown, 200));
  // 200 does not fit a signed byte and comes back as 200 - 256 = -56.
  EXPECT_EQ(high.GetSpecialKeyCode(), -56);
  EXPECT_TRUE(high.IsSpecialKey(200));
}

TEST_F(MachineEvent, TimesAreTicksOfTheMonotonicClock) {
  CMachineEvent first;
  CMachineEvent second;
  first.SetMacEvent(Event(platform::kKeyDown, 0, 0, 1234.5));
  second.SetMacEvent(Event(platform::kKeyDown, 0, 0, 1234.5 + 1.0 / 60));
  // 1234.5 seconds at 60 ticks a second is 74070; the second event, a sixtieth later, is one tick
  // on.
  EXPECT_EQ(first.GetTime(), 74070);
  EXPECT_EQ(second.GetTime() - first.GetTime(), 1);

  // Far beyond what a 32-bit tick counter holds, nothing wraps.
  CMachineEvent late;
  late.SetMacEvent(Event(platform::kKeyDown, 0, 0, 100'000'000.0));
  EXPECT_EQ(late.GetTime(), int64_t(6'000'000'000));

  // The platform stamps what it makes with the clock in use.
  platform::TestClock clock;
  clock.SetMonotonicNanoseconds(2'000'000'000);
  platform::SetClock(&clock);
  CMachineEvent made;
  made.SetMacEvent(platform::MakeKeyEvent(platform::kKeyDown, 48, "\t", 0));
  // The clock is a local and must be taken out before it goes. The time is read only afterwards
  // and is still 2 seconds, or 120 ticks, because the event was stamped when made.
  platform::SetClock(nullptr);
  EXPECT_EQ(made.GetTime(), 120);
}

TEST_F(MachineEvent, FindKeyPrefSwapsKeysForTheirRoles) {
  struct Case {
    const char* setting;
    int16_t next, accept, cancel, newline;
    tKeyCode key;
    // A key with a role gives that role's default key, a default key that has lost its role gives
    // 0, and a key that is neither gives -1. With two roles the first in the order next, accept,
    // cancel, new line wins: Escape as accept and cancel gives 76, not 53.
    int8_t expected;
  };
  const Case cases[] = {
      {"defaults", 48, 76, 53, 36, 48, 48},
      {"defaults", 48, 76, 53, 36, 76, 76},
      {"defaults", 48, 76, 53, 36, 53, 53},
      {"defaults", 48, 76, 53, 36, 36, 36},
      {"defaults", 48, 76, 53, 36, 0, -1},
      {"defaults", 48, 76, 53, 36, 12, -1},
      {"Return is next field", 36, 76, 53, 36, 36, 48},
      {"Return is next field", 36, 76, 53, 36, 48, 0},
      {"Return is next field", 36, 76, 53, 36, 76, 76},
      {"Tab has two roles", 48, 48, 53, 36, 48, 48},
      {"Tab has two roles", 48, 48, 53, 36, 76, 0},
      {"Escape accepts and cancels", 48, 53, 53, 36, 53, 76},
      {"a letter key for a new line", 48, 76, 53, 12, 12, 36},
      {"a letter key for a new line", 48, 76, 53, 12, 36, 0},
  };
  for (const Case& c : cases) {
    nextFieldKey = c.next;
    acceptFormKey = c.accept;
    cancelFormKey = c.cancel;
    newlineKey = c.newline;
    EXPECT_EQ(FindKeyPref(c.key), c.expected) << c.setting << ", key " << int(c.key);
  }
  // The program's settings, when it keeps them, decide over the defaults here.
  nextFieldKey = 48;
  acceptFormKey = 76;
  cancelFormKey = 53;
  newlineKey = 36;
  for (const Case& c : cases) {
    // The globals are back at their defaults, so the changed assignments can come only from this
    // hook.
    gKeyPrefHooks.assignments = [&c] {
      return std::array<int16_t, 4>{c.next, c.accept, c.cancel, c.newline};
    };
    EXPECT_EQ(FindKeyPref(c.key), c.expected) << "kept: " << c.setting << ", key " << int(c.key);
  }
  // The hook refers to a case in this test's own table and would outlive it, as TearDown does not
  // clear it.
  gKeyPrefHooks = {};
}

}  // namespace
