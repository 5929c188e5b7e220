// Tool tips, help balloons and coach tips: small borderless floating windows beside the
// item or window they describe, each holding one CToolTipPane. A tool tip shows an item's
// short help after the pointer rested on it (50 ticks, then faster for tips that follow
// each other: 25, 12, 6); with Command held the long help shows as a balloon. Coach tips
// are larger hints the program shows beside a window, at once or from a queued chore.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/geometry.h"
#include "framework/views/view.h"

class CDirector;
class CForm;

constexpr int16_t kControlsHelpList = 2999;  // help of the built-in controls
constexpr int16_t kCoachTipIcon = 406;

extern std::string gToolTipText;          // the text of the tip being made or shown
extern uint32_t gToolTipStartWaitTicks;   // the pointer came to rest on the pending tip; 0: none
extern uint32_t gLastToolTipTime;         // when the last tip appeared
extern CDirector* gToolTipDir;            // the open tool tip's window, or null
extern CDirector* gCoachTipDir;           // the open coach tip's window, or null
extern bool gAllowCoachTipBelow;          // the next coach tip goes below its target

// Preferences (the application's store): tips shown, sounds off. None: shown, not silent.
struct TipHooks {
  bool (*showToolTips)() = nullptr;
  bool (*silent)() = nullptr;
};
extern TipHooks gTipHooks;

// Paints a tip: pale yellow, the text centred (tool tip) or left-aligned right of the
// icon (coach tip). The pointer reaching a tool tip closes it.
class CToolTipPane : public CPane {
 public:
  void Draw(const LongRect& area) override;
  void AdjustCursor(const LongPoint& point) override;
  uint8_t coachTip = 0;
  uint8_t wideMargin = 0;
  std::string text;
};

// The balloon or tool tip of help text (list, item) for a target rectangle in global
// coordinates; list 0 closes the tool tip.
void ShowBalloon(CForm* form, const LongRect& target, int16_t list, int16_t item, bool enabled);
// text null: the help text's short part (its long part with Command held).
void ShowToolTip(CForm* form, const LongRect& target, int16_t list, int16_t item, bool enabled,
                 const std::string* text);
// Makes the window of gToolTipText beside the target (global), over the pane's window.
void InstantiateToolTipWindow(CPane* pane, const LongRect& target, bool coach, bool fromString);
// Moves a coach tip's rectangle up off the form's default and cancel buttons.
void AvoidUnderlyingControls(CForm* form, LongRect& rect);
// A coach tip beside the pane's window now; without a pane only the tip text is set.
void DisplayCoachTip(CPane* pane, const std::string& text);
// A coach tip from the urgent chores, replacing one still queued; nothing without a user
// interface.
void DisplayCoachTipAsync(const std::string& text, int16_t sound);
// Closes the tool tip and, with coachToo, the coach tip (the delay starts again at 50).
void KillToolTip(bool coachToo);

// The size a tip's text needs, wrapped at width points (0: one line).
LongPoint MeasureTipText(const std::string& text, int32_t width);

// Fills the form, desktop and application-delegate hooks with these.
void InstallToolTipHooks();
