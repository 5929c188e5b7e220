// The busy cursor that long operations keep turning, and the user's way out of them (the
// cancel key); the other cursors by number, the application's named sounds and the beep;
// the mouse button and modifier keys; the colour picker; and a few small numeric and
// toolbox helpers the older code leans on. Nothing here touches the screen or plays a
// sound while the application runs without a user interface (gNoGUI).
#pragma once

#include <cstdint>

#include "foundation/core/objects.h"
#include "platform/mactypes.h"

struct RGBColor;  // platform/cursor.h

// One per application (gWatch). Long operations call Waiting over and over; nothing shows
// for about two-thirds of a second, then the cursor turns every 8 ticks until Done.
class CWaitCursor : public CObject {
 public:
  // The state is also the number of ticks to wait before the next step.
  static constexpr int16_t kIdle = 40;
  static constexpr int16_t kWaitingForFirstFrame = 39;
  static constexpr int16_t kAnimating = 8;
  static constexpr int16_t kFrames = 11;

  // Ends the attached progress window too; gWatch forgets a busy cursor that ends.
  void Dispose() override;

  // Idle; from now on an alert ends the busy cursor (gWatch) before it shows.
  void IWaitCursor(int16_t ignored = 0);
  void Waiting();
  // Arrow cursor, idle, and the attached progress window disposed of.
  void Done();
  // Arrow cursor, idle.
  void StopSpinning();
  bool Spinning() const;
  uint32_t TicksSinceLastAnim() const;
  // Whether the user asked to stop: the print spool's Cancel, or Command-period or Escape
  // typed (the keys are looked for at most every 10 ticks).
  static bool UserCancel();

  int16_t state = kIdle;
  int16_t frame = 0;            // 0 to kFrames - 1
  uint32_t lastStep = 0;        // tick of the last step
  uint32_t start = 0;           // tick at which the wait began
  CObject* progress = nullptr;  // a progress window attached by the progress service, owned
};

extern CWaitCursor* gWatch;
// Set by the print spool window while its Cancel button has been clicked.
extern bool gSpoolCancelHit;

void SetArrowCursor();  // and the busy cursor becomes idle
void SetIBeamCursor();
void SetWatchCursor();  // nothing: the busy cursor is CWaitCursor's
// 128 resize left-right, 130 tick, 131 vertical move, 134 magnify, 135 crosshair,
// 136 resize up-down, 354 open hand, 356 pointing hand; any other number changes nothing.
void SetCursorResource(int16_t number);

// The platform has no resource map here: every resource handle already belongs to its
// holder, so detaching one gives it back as it is.
Ptr GetResourcePtr(Handle resource);
Handle GetResourceHandle(Handle resource);

// 128 "Meep.mp3", 129 "Boop.mp3", 130 "motd.mp3", 131 "login.mp3", 134 "disconnect.mp3",
// 135 "connect.mp3"; any other number plays nothing.
void PlayResource(int16_t number);
void MySysBeep();
void SysBeep(int16_t duration = 1);  // the duration is ignored

bool Button();  // a mouse button is down

// Modifier keys as the program names them.
using tModifierKey = uint16_t;
constexpr tModifierKey cmdKey = 256;
constexpr tModifierKey shiftKey = 512;
constexpr tModifierKey optionKey = 2048;
constexpr tModifierKey controlKey = 4096;

// Whether the platform's modifier flags hold that key; false for any other value.
bool ModifierFlagsHoldKey(uint32_t platformFlags, tModifierKey key);
// Whether the key is held in the application's current event; false without a user
// interface. Event records of the window framework answer for their own events.
bool ModifierKeyIsDown(tModifierKey key);
bool ModifierKeyWasDown(tModifierKey key);

// The prompt's "^0"-"^9" are expanded. True and colour set when the user chose one.
bool PickSomeColor(ConstStringPtr prompt, RGBColor& colour);
// Each component widened by repeating its byte.
RGBColor MakeRGBColour(uint8_t red, uint8_t green, uint8_t blue);

// a × 100 / b; +infinity when b is within 0.0001 of zero.
double CalcPercent(double a, double b);
double inf();

// Round-trip times of the last pings to the server.
struct PerfStats {
  static constexpr int kSamples = 10;
  uint32_t count = 0;  // samples recorded
  double samples[kSamples] = {};
  // The mean of the samples held; 0 when there are none.
  double AveragePingTime() const;
};

[[noreturn]] void ExitToShell();

void NumToString(long n, StringPtr text);
void NumToString(int n, StringPtr text);
// The leading integer of the text, held within the range of long; 0 when there is none.
void StringToNum(ConstStringPtr text, long* n);
// The handle resized to hold the P-string with its length byte, and filled with it.
void SetString(Handle h, ConstStringPtr text);
