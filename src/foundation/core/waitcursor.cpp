// The busy cursor's steps, the cursor and sound tables, input state through the platform's
// cursor backend, and the small numeric and toolbox helpers.
#include "foundation/core/waitcursor.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "platform/alert.h"
#include "platform/cursor.h"
#include "platform/memory.h"

// Turns a busy cursor during long work and maps the program's cursor, sound, mouse and key
// requests onto the platform backend. Long operations call Waiting repeatedly; it moves the state
// from idle through a first delay to animating, and Done or StopSpinning returns it to idle. The
// global gWatch lets alerts and SetArrowCursor reach the current busy cursor, and UserCancel is
// polled alongside to learn whether to stop. Requests that reach the screen, sound or input first
// test gNoGUI. The rest are small conversions of numbers, colours and P-strings.
CWaitCursor* gWatch = nullptr;
bool gSpoolCancelHit = false;

namespace {

// Added to the frame index to name the image: frames 0 to 10 are "CURS 512" to "CURS 522".
constexpr int16_t kFirstFrameNumber = 512;

// The cursors and sounds the program asks for by number; other numbers change nothing.
struct NumberedCursor {
  int16_t number;
  platform::StandardCursor standard;
  const char* imageName;  // empty: the standard cursor
  int16_t hotSpot;        // the same across and down
};
constexpr NumberedCursor kNumberedCursors[] = {
    {128, platform::StandardCursor::ResizeLeftRight, "", 0},
    {130, platform::StandardCursor::Arrow, "tick_cursor", 8},
    {131, platform::StandardCursor::Grabbing, "", 0},
    {134, platform::StandardCursor::Arrow, "magnify_cursor", 7},
    {135, platform::StandardCursor::Arrow, "crosshair_cursor", 8},
    {136, platform::StandardCursor::ResizeUpDown, "", 0},
    {354, platform::StandardCursor::OpenHand, "", 0},
    {356, platform::StandardCursor::PointingHand, "", 0},
};

struct NumberedSound {
  int16_t number;
  const char* file;  // of the application's bundle
};
constexpr NumberedSound kNumberedSounds[] = {
    {128, "tick.wav"},  {129, "untick.wav"},     {130, "motd.wav"},
    {131, "login.wav"}, {134, "disconnect.mp3"}, {135, "connect.mp3"},
};
constexpr uint32_t kCancelCheckTicks = 10;

void ShowCursor(const platform::Cursor& cursor) {
  if (!gNoGUI) platform::CurrentCursorBackend().SetCursor(cursor);
}

void ShowStandardCursor(platform::StandardCursor standard) {
  platform::Cursor cursor;
  cursor.standard = standard;
  ShowCursor(cursor);
}

void ShowImageCursor(std::string imageName, int16_t hotSpotX, int16_t hotSpotY) {
  ShowCursor({platform::StandardCursor::Arrow, std::move(imageName), hotSpotX, hotSpotY});
}

// An alert ends the busy cursor, so that the user is not left looking at a turning
// cursor while the program waits for an answer.
void EndBusyCursor() {
  if (gWatch) gWatch->Done();
}

}  // namespace

// gWatch is cleared first, so an alert raised while the progress window is closing no longer
// reaches this object.
void CWaitCursor::Dispose() {
  if (gWatch == this) gWatch = nullptr;
  if (CObject* ending = progress) {
    // Cleared before the call, so that a nested Done or Dispose finds no window to dispose of a
    // second time.
    progress = nullptr;
    ending->Dispose();
  }
  CObject::Dispose();
}

void CWaitCursor::IWaitCursor(int16_t) {
  state = kIdle;
  // The hook works on gWatch, not on this object, so it does nothing until gWatch is set.
  gAlertHooks.endBusyCursor = EndBusyCursor;
}

void CWaitCursor::Waiting() {
  if (gNoGUI) return;
  if (state == kIdle) {
    state = kWaitingForFirstFrame;
    // The first call only starts the clock. The next step is due after 39 ticks, the value of the
    // new state, and later ones after 8.
    lastStep = start = GetCurrentTicks();
    return;
  }
  if (!TestWaitedTicks(lastStep, uint32_t(state))) return;
  state = kAnimating;
  // The step is timed even if a pressed button then holds the frame, so the next attempt comes a
  // full interval later.
  lastStep = GetCurrentTicks();
  // Dragging with the busy cursor would be confusing; the frame holds while a button is down.
  if (Button()) return;
  // Advances before showing, so a new object starts with frame 1; after frame 10 comes 0. The
  // frame is kept when the cursor stops, and the next wait goes on from there.
  frame = int16_t((frame + 1) % kFrames);
  ShowImageCursor("CURS " + std::to_string(kFirstFrameNumber + frame), 6, 1);
}

void CWaitCursor::Done() {
  StopSpinning();
  if (CObject* ending = progress) {
    progress = nullptr;
    ending->Dispose();
  }
}

void CWaitCursor::StopSpinning() {
  ShowStandardCursor(platform::StandardCursor::Arrow);
  state = kIdle;
}

bool CWaitCursor::Spinning() const {
  // Idle (40) and the first delay (39) lie above kAnimating (8), so a wait that has shown nothing
  // yet does not count unless a progress window is attached.
  return state <= kAnimating || progress != nullptr;
}

uint32_t CWaitCursor::TicksSinceLastAnim() const {
  // Unsigned subtraction stays right when the tick counter wraps past its 32 bits.
  return GetCurrentTicks() - lastStep;
}

bool CWaitCursor::UserCancel() {
  // Shared by all callers: a poll within the interval answers false even if another caller's check
  // has just found a cancel. A caller that gets true must act on it or remember it.
  static bool checked = false;
  static uint32_t lastCheck = 0;
  if (gNoGUI) return false;
  // Tested ahead of the time limit, so the spool's Cancel is seen at once; it stays in force until
  // cleared elsewhere.
  if (gSpoolCancelHit) return true;
  if (checked && !TestWaitedTicks(lastCheck, kCancelCheckTicks)) return false;
  checked = true;
  lastCheck = GetCurrentTicks();
  return platform::CurrentCursorBackend().CheckEventQueueForUserCancel();
}

void SetArrowCursor() {
  ShowStandardCursor(platform::StandardCursor::Arrow);
  // The next Waiting begins the first delay again. Unlike Done, this leaves an attached progress
  // window open.
  if (gWatch) gWatch->state = CWaitCursor::kIdle;
}

void SetIBeamCursor() {
  ShowStandardCursor(platform::StandardCursor::IBeam);
}

void SetWatchCursor() {}

void SetCursorResource(int16_t number) {
  for (const NumberedCursor& c : kNumberedCursors) {
    if (c.number == number) return ShowCursor({c.standard, c.imageName, c.hotSpot, c.hotSpot});
  }
}

Ptr GetResourcePtr(Handle resource) {
  return resource ? *resource : nullptr;
}

Handle GetResourceHandle(Handle resource) {
  return resource;
}

void PlayResource(int16_t number) {
  for (const NumberedSound& sound : kNumberedSounds) {
    if (sound.number == number && !gNoGUI) platform::CurrentCursorBackend().PlaySound(sound.file);
  }
}

void MySysBeep() {
  SysBeep();
}

void SysBeep(int16_t) {
  if (!gNoGUI) platform::Beep();
}

bool Button() {
  return !gNoGUI && platform::CurrentCursorBackend().MouseButtonDown();
}

bool ModifierFlagsHoldKey(uint32_t platformFlags, tModifierKey key) {
  uint32_t flag = 0;
  // Takes one key at a time: a sum such as cmdKey + shiftKey (768) matches no case and gives
  // false.
  switch (key) {
    case cmdKey:
      flag = platform::kCommandKeyFlag;
      break;
    case shiftKey:
      flag = platform::kShiftKeyFlag;
      break;
    case optionKey:
      flag = platform::kOptionKeyFlag;
      break;
    case controlKey:
      flag = platform::kControlKeyFlag;
      break;
    default:
      return false;
  }
  return (platformFlags & flag) != 0;
}

bool ModifierKeyIsDown(tModifierKey key) {
  return !gNoGUI &&
         ModifierFlagsHoldKey(platform::CurrentEventModifierFlags(), key);
}

bool ModifierKeyWasDown(tModifierKey key) {
  return ModifierKeyIsDown(key);
}

bool PickSomeColor(ConstStringPtr prompt, RGBColor& colour) {
  if (gNoGUI) return false;
  Str255 text;
  // Copied because InsertParams expands the text in place, which must not alter the caller's
  // prompt.
  CopyPString(prompt ? prompt : reinterpret_cast<ConstStringPtr>(""), text);
  InsertParams(text);
  return platform::CurrentCursorBackend().PickColor(PToStd(text), colour);
}

RGBColor MakeRGBColour(uint8_t red, uint8_t green, uint8_t blue) {
  // 257 is 0x101, so 0x80 becomes 0x8080 and 255 becomes 65535, full scale.
  return {uint16_t(red * 257), uint16_t(green * 257), uint16_t(blue * 257)};
}

double CalcPercent(double a, double b) {
  // Applies whatever a is, so 0 of 0 is also +infinity. The limits themselves are still divided.
  if (b > -0.0001 && b < 0.0001) return inf();
  return double((long double)a * 100 / b);
}

double inf() {
  return std::numeric_limits<double>::infinity();
}

double PerfStats::AveragePingTime() const {
  // count may run past the array: after 25 pings the mean is taken over the 10 samples held.
  uint32_t n = count < uint32_t(kSamples) ? count : uint32_t(kSamples);
  if (n == 0) return 0;
  double sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += samples[i];
  return sum / n;
}

void ExitToShell() {
  // Runs the exit handlers and static destructors, but not those of objects still on the stack.
  std::exit(0);
}

void NumToString(long n, StringPtr text) {
  // The caller's buffer must have room: the lowest 64-bit long takes 20 characters and the length
  // byte.
  StdToP(std::to_string(n), text);
}

void NumToString(int n, StringPtr text) {
  StdToP(std::to_string(n), text);
}

void StringToNum(ConstStringPtr text, long* n) {
  if (!n) return;
  // Room for the longest P-string, 255 characters, and the closing zero.
  char digits[256];
  CopyPtoCstr(text ? text : reinterpret_cast<ConstStringPtr>(""), digits);
  *n = std::strtol(digits, nullptr, 10);  // held at the ends of long on overflow
}

void SetString(Handle h, ConstStringPtr text) {
  if (!h || !text) return;
  // The length byte is counted too: a text of 3 characters needs 4 bytes.
  Size size = Size(text[0]) + 1;
  SetHandleSize(h, size);
  // A handle that could not be resized is left unfilled, as copying would run past its block.
  if (MemError() != noErr || GetHandleSize(h) != size) return;
  std::memcpy(*h, text, size_t(size));
}
