// The plain toolbar tool's click: the command's enabling is asked of the menus at the
// moment of the click, as the menu bar would show it.
#include "lists/panes/toolicon.h"

#include "foundation/core/dates.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/bartender.h"
#include "framework/core/machineevent.h"
#include "platform/events.h"

bool CToolIcon::CommandEnabled() {
  return !gBartender || gBartender->UpdateAndTestEnabled(command);
}

void CToolIcon::DoClick(const LongPoint& point, CMachineEvent* event) {
  // A right or Control click is the contextual menu's.
  if (event && (event->IsRightClick() || (event->modifiers & platform::kControlKeyFlag))) return;
  if (!CommandEnabled()) {
    MySysBeep();
    return;
  }
  if (!enabled) return;
  lastMouse = point;
  lastClick = GetCurrentTicks();
  if (Track() && supervisor) supervisor->DoCommand(command);
}
