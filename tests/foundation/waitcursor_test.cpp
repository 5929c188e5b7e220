/*
 * Drives the busy cursor, and the cursor, sound, key, colour, number, string and handle helpers
 * near it, against headless platform objects that record what they are told. The BusyCursor
 * fixture installs a test clock and a new gWatch before each of its tests; the tests move time
 * through SetTicks, call Waiting or UserCancel, and read the result from gWatch or the headless
 * UI. The globals gWatch, gNoGUI and gSpoolCancelHit and the headless singletons outlive a test,
 * so SetUp resets them. The plain TEST cases at the end need no clock or cursor.
 */
#include "foundation/core/waitcursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "platform/alert.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/memory.h"

namespace {

// Counts its disposals, standing in for a progress window.
class ProgressStandIn : public CObject {
 public:
  // Static, because the tests read the count after the counted object has been disposed of.
  static inline int disposed = 0;
  void Dispose() override {
    ++disposed;
    CObject::Dispose();
  }
};

// A busy cursor as gWatch, a clock that moves only when told, and a fresh headless UI.
class BusyCursor : public testing::Test {
 protected:
  void SetUp() override {
    platform::SetClock(&clock_);
    ui().Reset();
    platform::HeadlessAlerts::Instance().Reset();
    gNoGUI = false;
    gSpoolCancelHit = false;
    ProgressStandIn::disposed = 0;
    // The global, not a local, must hold the cursor: SimpleAlert and SetArrowCursor take no cursor
    // argument and still have to reach it.
    gWatch = new CWaitCursor;
    gWatch->IWaitCursor(0);
  }
  void TearDown() override {
    // A test may have disposed of gWatch itself, which sets the global to null.
    if (gWatch) gWatch->Dispose();
    gNoGUI = false;
    gSpoolCancelHit = false;
    // The platform was given a pointer to clock_, which dies with the fixture.
    platform::SetClock(nullptr);
  }

  static platform::HeadlessCursors& ui() { return platform::HeadlessCursors::Instance(); }

  // Moves the test clock so that GetCurrentTicks answers exactly ticks.
  void SetTicks(uint32_t ticks) {
    clock_.SetMonotonicNanoseconds(0);
    // At time zero GetCurrentTicks gives its base value. The unsigned 32-bit difference is the
    // distance still to go, and it wraps correctly when the base is above ticks.
    uint64_t wanted = uint32_t(ticks - GetCurrentTicks());
    // A tick is a sixtieth of a second. Adding 59 rounds up, so that converting back does not fall
    // one tick short: 1 tick becomes 16666667 ns, whereas 16666666 ns would still read as tick 0.
    clock_.SetMonotonicNanoseconds((wanted * 1'000'000'000 + 59) / 60);
    ASSERT_EQ(GetCurrentTicks(), ticks);
  }

  void WaitingAt(uint32_t ticks) {
    SetTicks(ticks);
    gWatch->Waiting();
  }

  platform::TestClock clock_;
};

platform::Cursor Frame(int number) {
  return {platform::StandardCursor::Arrow, "CURS " + std::to_string(number), 6, 1};
}

platform::Cursor Standard(platform::StandardCursor standard) {
  platform::Cursor cursor;
  cursor.standard = standard;
  return cursor;
}

}  // namespace

TEST_F(BusyCursor, ShowsNothingForTheFirst39TicksThenTurnsEvery8) {
  WaitingAt(1000);
  EXPECT_EQ(gWatch->state, CWaitCursor::kWaitingForFirstFrame);
  EXPECT_EQ(gWatch->start, 1000u);
  // Calls during the delay must not restart it: start stays at 1000, so 1038 is 38 ticks in and
  // 1039 is the 39th.
  for (uint32_t t = 1003; t <= 1030; t += 3) WaitingAt(t);
  WaitingAt(1038);
  EXPECT_EQ(ui().CursorChanges(), 0);
  EXPECT_FALSE(gWatch->Spinning());

  WaitingAt(1039);
  EXPECT_EQ(gWatch->state, CWaitCursor::kAnimating);
  // The animation begins with 513, frame index 1; 512 first appears when the sequence wraps.
  EXPECT_EQ(ui().CurrentCursor(), Frame(513));
  EXPECT_TRUE(gWatch->Spinning());

  WaitingAt(1046);  // 7 ticks: not yet
  EXPECT_EQ(ui().CursorChanges(), 1);
  SetTicks(1046);
  // The call at 1046 changed nothing, so the last step is still the one at 1039: 1046 - 1039 = 7.
  EXPECT_EQ(gWatch->TicksSinceLastAnim(), 7u);

  // Steps fall at 1047 for frame 514 through 1111 for 522, then 1119 for 512 and 1127 for 513.
  uint32_t t = 1039;
  for (int number = 514; number <= 522; ++number) {
    WaitingAt(t += 8);
    EXPECT_EQ(ui().CurrentCursor(), Frame(number));
  }
  WaitingAt(t += 8);
  EXPECT_EQ(ui().CurrentCursor(), Frame(512));  // wraps after the eleventh frame
  WaitingAt(t += 8);
  EXPECT_EQ(ui().CurrentCursor(), Frame(513));
  EXPECT_EQ(gWatch->start, 1000u);
}

TEST_F(BusyCursor, HoldsItsFrameWhileAMouseButtonIsDown) {
  WaitingAt(0);
  WaitingAt(39);
  ui().SetMouseButtonDown(true);
  WaitingAt(47);
  // The step time moves on although the frame does not. The next change is therefore due 8 ticks
  // after 47, at 55, and it shows 514 without skipping ahead.
  EXPECT_EQ(gWatch->lastStep, 47u);
  EXPECT_EQ(gWatch->frame, 1);
  EXPECT_EQ(ui().CurrentCursor(), Frame(513));
  ui().SetMouseButtonDown(false);
  WaitingAt(55);
  EXPECT_EQ(ui().CurrentCursor(), Frame(514));
}

TEST_F(BusyCursor, DoneAndStopSpinningGoBackToTheArrowAndIdle) {
  WaitingAt(0);
  WaitingAt(39);
  gWatch->StopSpinning();
  EXPECT_EQ(gWatch->state, CWaitCursor::kIdle);
  EXPECT_EQ(ui().CurrentCursor(), Standard(platform::StandardCursor::Arrow));
  EXPECT_FALSE(gWatch->Spinning());

  // A new wait starts over with the 39-tick delay.
  WaitingAt(100);
  // Eight ticks would turn a running animation, but here they fall inside the new delay, which
  // lasts until 139.
  WaitingAt(108);
  EXPECT_EQ(ui().CurrentCursor(), Standard(platform::StandardCursor::Arrow));

  // The cursor is still in its delay, where Spinning is false by itself, so the true below comes
  // from progress alone. Done disposes of the window and clears the pointer, which leaves the
  // second Done nothing to release.
  gWatch->progress = new ProgressStandIn;
  EXPECT_TRUE(gWatch->Spinning());  // a progress window counts as busy
  gWatch->Done();
  EXPECT_EQ(ProgressStandIn::disposed, 1);
  EXPECT_EQ(gWatch->progress, nullptr);
  EXPECT_EQ(gWatch->state, CWaitCursor::kIdle);
  EXPECT_FALSE(gWatch->Spinning());
  gWatch->Done();  // nothing more to dispose of
  EXPECT_EQ(ProgressStandIn::disposed, 1);

  // SetArrowCursor ends a wait that has not yet shown a frame, without a call to Done.
  WaitingAt(200);
  SetArrowCursor();
  EXPECT_EQ(gWatch->state, CWaitCursor::kIdle);
}

TEST_F(BusyCursor, AnAlertEndsTheBusyCursor) {
  WaitingAt(0);
  WaitingAt(39);
  gWatch->progress = new ProgressStandIn;
  // The alert does the work of Done by itself: idle state, progress disposed of, arrow shown.
  SimpleAlert("Stopped", "The import stopped.");
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
  EXPECT_EQ(gWatch->state, CWaitCursor::kIdle);
  EXPECT_EQ(ProgressStandIn::disposed, 1);
  EXPECT_EQ(ui().CurrentCursor(), Standard(platform::StandardCursor::Arrow));
}

TEST_F(BusyCursor, DisposingItReleasesItsProgressAndIsForgotten) {
  gWatch->progress = new ProgressStandIn;
  gWatch->Dispose();
  // The null global is what TearDown and the alert code test before they use the cursor.
  EXPECT_EQ(gWatch, nullptr);
  EXPECT_EQ(ProgressStandIn::disposed, 1);
  SimpleAlert("After", "No busy cursor is left to end.");  // must not touch the old one
}

TEST_F(BusyCursor, UserCancelLooksForCancelKeysAtMostEvery10Ticks) {
  SetTicks(5000);
  // This look at 5000 starts the 10-tick interval, so the next one is due at 5010. The key queued
  // before 5009 stays in the queue until then.
  ui().QueueKeyDown('.', 0);  // a plain full stop is no cancel
  EXPECT_FALSE(CWaitCursor::UserCancel());

  ui().QueueKeyDown('.', platform::kCommandKeyFlag);
  SetTicks(5009);
  EXPECT_FALSE(CWaitCursor::UserCancel());  // too soon to look again
  SetTicks(5010);
  EXPECT_TRUE(CWaitCursor::UserCancel());
  SetTicks(5020);
  EXPECT_FALSE(CWaitCursor::UserCancel());  // the key was taken

  ui().QueueKeyDown(0x1B, 0);  // Escape
  SetTicks(5030);
  EXPECT_TRUE(gWatch->UserCancel());

  // The print spool's Cancel answers at once, without waiting for the next look.
  gSpoolCancelHit = true;
  // The clock still stands at 5030, so no look for keys is due. The second call shows that reading
  // the flag does not clear it.
  EXPECT_TRUE(CWaitCursor::UserCancel());
  EXPECT_TRUE(CWaitCursor::UserCancel());
}

TEST_F(BusyCursor, NothingTouchesTheScreenWithoutAUserInterface) {
  gNoGUI = true;
  WaitingAt(0);
  // With a user interface, 100 ticks would be well past the 39-tick delay and show a frame.
  WaitingAt(100);
  EXPECT_EQ(gWatch->state, CWaitCursor::kIdle);
  gWatch->Done();
  SetArrowCursor();
  SetIBeamCursor();
  SetCursorResource(130);
  PlayResource(128);
  MySysBeep();
  SysBeep(30);
  EXPECT_EQ(ui().CursorChanges(), 0);
  EXPECT_TRUE(ui().SoundsPlayed().empty());
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), 0);

  // Every input that could give a positive answer is primed, so the false results below come from
  // gNoGUI alone.
  ui().SetMouseButtonDown(true);
  ui().SetModifierFlags(platform::kCommandKeyFlag);
  ui().QueueKeyDown(0x1B, 0);
  ui().QueueColorChoice(RGBColor{1, 2, 3});
  gSpoolCancelHit = true;
  EXPECT_FALSE(Button());
  EXPECT_FALSE(ModifierKeyIsDown(cmdKey));
  EXPECT_FALSE(ModifierKeyWasDown(cmdKey));
  SetTicks(1000);
  EXPECT_FALSE(CWaitCursor::UserCancel());
  RGBColor colour{};
  Str255 prompt;
  StdToP("Colour", prompt);
  EXPECT_FALSE(PickSomeColor(prompt, colour));
  // No prompt was recorded, so the picker gave up before asking, and the queued colour was not
  // what decided the answer.
  EXPECT_TRUE(ui().ColorPrompts().empty());
}

TEST_F(BusyCursor, CursorsByNumber) {
  using platform::StandardCursor;
  struct Case {
    int16_t number;
    platform::Cursor cursor;
  };
  const Case cases[] = {
      {128, Standard(StandardCursor::ResizeLeftRight)},
      {130, {StandardCursor::Arrow, "tick_cursor", 8, 8}},
      {131, Standard(StandardCursor::Grabbing)},
      {134, {StandardCursor::Arrow, "magnify_cursor", 7, 7}},
      {135, {StandardCursor::Arrow, "crosshair_cursor", 8, 8}},
      {136, Standard(StandardCursor::ResizeUpDown)},
      {354, Standard(StandardCursor::OpenHand)},
      {356, Standard(StandardCursor::PointingHand)},
  };
  for (const Case& c : cases) {
    SetCursorResource(c.number);
    EXPECT_EQ(ui().CurrentCursor(), c.cursor) << c.number;
  }
  int changes = ui().CursorChanges();
  // Unlisted numbers leave the cursor alone, even 512, which is a frame of the animation, and so
  // does SetWatchCursor.
  for (int16_t other : {129, 132, 133, 0, -1, 512}) SetCursorResource(other);
  SetWatchCursor();
  EXPECT_EQ(ui().CursorChanges(), changes);

  SetIBeamCursor();
  EXPECT_EQ(ui().CurrentCursor(), Standard(StandardCursor::IBeam));
}

TEST_F(BusyCursor, SoundsByNumberAndTheBeep) {
  // Ten numbers go in and six names come out, in call order; a number without a sound plays
  // nothing and leaves no entry.
  for (int16_t number : {128, 129, 130, 131, 132, 133, 134, 135, 136, -1}) PlayResource(number);
  const std::vector<std::string> expected = {"tick.wav",  "untick.wav",     "motd.wav",
                                             "login.wav", "disconnect.mp3", "connect.mp3"};
  EXPECT_EQ(ui().SoundsPlayed(), expected);
  MySysBeep();
  SysBeep(1);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), 2);
}

TEST_F(BusyCursor, ModifierKeysFollowThePlatformFlags) {
  struct Case {
    tModifierKey key;
    uint32_t flag;
  };
  const Case cases[] = {
      {cmdKey, platform::kCommandKeyFlag},
      {shiftKey, platform::kShiftKeyFlag},
      {optionKey, platform::kOptionKeyFlag},
      {controlKey, platform::kControlKeyFlag},
  };
  const uint32_t all = platform::kCommandKeyFlag | platform::kShiftKeyFlag |
                       platform::kOptionKeyFlag | platform::kControlKeyFlag;
  for (const Case& c : cases) {
    ui().SetModifierFlags(c.flag);
    EXPECT_TRUE(ModifierKeyIsDown(c.key)) << c.key;
    EXPECT_TRUE(ModifierKeyWasDown(c.key)) << c.key;
    // Every flag but the key's own is set, so a key tied to a wrong or an extra flag would show
    // here.
    ui().SetModifierFlags(all & ~c.flag);
    EXPECT_FALSE(ModifierKeyIsDown(c.key)) << c.key;
  }
  ui().SetModifierFlags(~0u);
  // All flags are down, so only the key value can make the answer false. A value with two bits
  // set, such as 256 | 512, matches neither key.
  for (tModifierKey other : {0, 1, 1024, 256 | 512, 8192}) EXPECT_FALSE(ModifierKeyIsDown(other));

  EXPECT_FALSE(Button());
  ui().SetMouseButtonDown(true);
  EXPECT_TRUE(Button());
}

TEST_F(BusyCursor, ColourPickerExpandsItsPromptAndReportsTheChoice) {
  Str255 name, prompt;
  StdToP("Overdue", name);
  // The first ParamText string replaces ^0 in prompts. It is kept globally, so the end of the test
  // clears it again.
  ParamText(name, nullptr, nullptr, nullptr);
  StdToP("Colour for ^0", prompt);

  RGBColor colour = MakeRGBColour(1, 2, 3);
  ui().QueueColorChoice(RGBColor{100, 200, 300});
  EXPECT_TRUE(PickSomeColor(prompt, colour));
  EXPECT_EQ(colour, (RGBColor{100, 200, 300}));
  // An empty choice stands for the user cancelling the picker.
  ui().QueueColorChoice(std::nullopt);
  EXPECT_FALSE(PickSomeColor(prompt, colour));
  EXPECT_EQ(colour, (RGBColor{100, 200, 300}));  // untouched when cancelled
  EXPECT_EQ(ui().ColorPrompts(),
            (std::vector<std::string>{"Colour for Overdue", "Colour for Overdue"}));
  ParamText(nullptr, nullptr, nullptr, nullptr);
}

TEST(Colours, ComponentsWidenByRepeatingTheByte) {
  // Repeating a byte multiplies it by 257: 128 gives 32896, and 255 reaches the full 65535.
  EXPECT_EQ(MakeRGBColour(255, 0, 128), (RGBColor{65535, 0, 32896}));
  EXPECT_EQ(MakeRGBColour(1, 16, 254), (RGBColor{257, 4112, 65278}));
}

TEST(Numbers, CalcPercentIsInfiniteForADivisorNearZero) {
  EXPECT_EQ(CalcPercent(5, 20), 25);
  EXPECT_EQ(CalcPercent(-1, 8), -12.5);
  EXPECT_EQ(CalcPercent(1, 0.0002), 500000);
  // Divisors of either sign this close to zero give positive infinity, while 0.0002 above is still
  // divided normally.
  for (double nearZero : {0.0, -0.0, 0.00009, -0.00009}) {
    EXPECT_EQ(CalcPercent(5, nearZero), inf()) << nearZero;
  }
  EXPECT_TRUE(std::isinf(inf()) && inf() > 0);
}

TEST(Numbers, AveragePingTimeUsesTheFirstTenSamples) {
  PerfStats stats;
  // No samples must give 0, not a division by zero.
  EXPECT_EQ(stats.AveragePingTime(), 0);
  stats.count = 2;
  stats.samples[0] = 10;
  stats.samples[1] = 20;
  EXPECT_EQ(stats.AveragePingTime(), 15);
  // The count of 25 exceeds the array, so both the sum and the divisor stop at ten: 55 / 10 = 5.5.
  for (int i = 0; i < PerfStats::kSamples; ++i) stats.samples[i] = i + 1;
  stats.count = 25;
  EXPECT_EQ(stats.AveragePingTime(), 5.5);
}

TEST(Numbers, NumToStringAndStringToNum) {
  Str255 text;
  NumToString(-42, text);
  EXPECT_EQ(PToStd(text), "-42");
  // Too large for 32 bits, so this needs a 64-bit long.
  NumToString(9'000'000'000L, text);
  EXPECT_EQ(PToStd(text), "9000000000");

  struct Case {
    const char* text;
    long value;
  };
  // Leading spaces and a sign are accepted, reading stops at the first non-digit, and a number out
  // of range is clamped to the nearest limit of long.
  const Case cases[] = {
      {"123", 123},
      {"  -7", -7},
      {"+5", 5},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"99999999999999999999999", std::numeric_limits<long>::max()},
      {"-99999999999999999999999", std::numeric_limits<long>::min()},
  };
  for (const Case& c : cases) {
    StdToP(c.text, text);
    // Starts at -1 so that an expected 0 proves StringToNum stored a result.
    long n = -1;
    StringToNum(text, &n);
    EXPECT_EQ(n, c.value) << c.text;
  }
}

TEST(ResourceHandles, SetStringCopiesThePStringWithItsLength) {
  Handle h = NewHandle(100);
  ASSERT_NE(h, nullptr);
  Str255 text;
  StdToP("ledger", text);
  SetString(h, text);
  // The handle shrinks from 100 bytes to the length byte plus six characters.
  EXPECT_EQ(GetHandleSize(h), 7);
  EXPECT_EQ(PToStd(reinterpret_cast<ConstStringPtr>(*h)), "ledger");
  EXPECT_EQ(GetResourcePtr(h), *h);
  EXPECT_EQ(GetResourceHandle(h), h);
  EXPECT_EQ(GetResourcePtr(nullptr), nullptr);
  SetString(nullptr, text);  // nothing to fill
  DisposeHandle(h);
}
