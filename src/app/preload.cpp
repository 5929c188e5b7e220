// The start-up steps after launching.
#include "app/preload.h"

#include <cstdlib>

#include "app/globals.h"
#include "app/prefs.h"
#include "foundation/alerts.h"
#include "foundation/country.h"
#include "foundation/pstring.h"
#include "framework/bartender.h"
#include "platform/menu.h"

// Each hook is tested before its call, so one that is not set is passed over.
PreloadHooks gPreloadHooks;
bool gStartUpChecksDone = false;
int16_t gOriginalCommandMenuSize = 0;

namespace {

constexpr int16_t kClockNotSetAlert = 22;
constexpr uint32_t kNewsInsteadOfUpdateSeconds = 2160000;  // 25 days
constexpr int16_t kCommandMenu = 21;

}  // namespace

bool DateFormatIsDayFirst() {
  Str255 text;
  StdToP("2/3/1999", text);
  // 2/3/1999 is a real date either way, 2 March or 3 February, so the result shows which order is
  // in use.
  return StringToDate(text) == MakeDate(2, 3, 1999);
}

bool UpdateCheckDue(bool automatic, tDate nextCheck, tDate today) {
  return automatic && nextCheck <= today;
}

bool UpdateCheckInsteadOfNews(tDate lastLogin, tDate now) {
  // A last login later than now is answered before the subtraction. Exactly 25 days is not yet
  // enough.
  return now > lastLogin && now - lastLogin > kNewsInsteadOfUpdateSeconds;
}

void StartUpChecks() {
  Localise();
  // Localise runs on every call, the checks below only once; the flag is set even when no check
  // was due.
  if (gStartUpChecksDone) return;
  tAppData& app = gGlobals.app;
  if (UpdateCheckDue(app.softwareUpdateAuto, app.softwareUpdateNextCheck, CurrentDate())) {
    if (UpdateCheckInsteadOfNews(app.lastHVLoginTime, CurrentDateTime())) {
      if (gPreloadHooks.softwareUpdateCheck) gPreloadHooks.softwareUpdateCheck(true);
    } else if (gPreloadHooks.newsFeedCheck) {
      gPreloadHooks.newsFeedCheck();
    }
  }
  gStartUpChecksDone = true;
}

bool ClockIsSet(tDate today) {
  return today >= MakeDate(3, 3, 1992);
}

void StartUpAction() {
  if (!ClockIsSet(CurrentDate())) {
    StdAlert(2, kClockNotSetAlert);
    // Not a normal end: nothing ran, and a caller waiting on the status must know.
    if (gPreloadHooks.exitProcess) {
      gPreloadHooks.exitProcess(1);
      // With a hook that returns, the menu size is left as it was.
      return;
    }
    std::exit(1);
  }
  // Stays 0 when there is no bartender or menu.
  gOriginalCommandMenuSize = 0;
  if (gBartender)
    if (platform::Menu* menu = CBartender::FindMacMenu(kCommandMenu))
      gOriginalCommandMenuSize = int16_t(menu->Count());
}
