// The start-up steps after launching.
#include "app/shell/preload.h"

#include <glib.h>

#include <cstdlib>

#include "app/shell/alertchore.h"
#include "app/document/globals.h"
#include "app/document/prefs.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "framework/core/appdelegate.h"
#include "framework/core/application.h"
#include "framework/core/bartender.h"
#include "platform/locale.h"
#include "platform/menu.h"

PreloadHooks gPreloadHooks;
bool gStartUpChecksDone = false;
int16_t gOriginalCommandMenuSize = 0;

namespace {

constexpr int16_t kNonStandardDateAlert = 90;
constexpr int16_t kClockNotSetAlert = 22;
constexpr uint32_t kNewsInsteadOfUpdateSeconds = 2160000;  // 25 days
constexpr int16_t kCommandMenu = 21;

// The date-format warning, shown at the first urgent pass once the program has started, so
// that the launch and the documents named go on meanwhile. As any alert queued later, a
// newer one takes its place.
class CDateWarningChore : public CAlertChore {
 public:
  CDateWarningChore() { sequenceNumber = ++sequence; }

  void Perform(int32_t&) override {
    if (sequenceNumber != sequence.load()) return;
    SetAlertParams("desktop's Region settings");
    StdAlert(3, kNonStandardDateAlert);
    if (gAppDelegateHooks.welcomePage) gAppDelegateHooks.welcomePage();
    // Said once to each user: written now, so that a run that ends badly does not say it
    // again.
    gGlobals.app.suppressDateWarning = true;
    if (gGlobalPrefs && gGlobalPrefs->BlockRead()) gGlobalPrefs->WritePrefs();
  }
};

// In the C locale the program's own date formats stand: nobody chose them to be otherwise.
bool DayFirst() {
  if (gPreloadHooks.dateFormatIsDayFirst) return gPreloadHooks.dateFormatIsDayFirst();
  return !platform::LocaleIsChosen() || DateFormatIsDayFirst();
}

}  // namespace

bool DateFormatIsDayFirst() {
  Str255 text;
  StdToP("2/3/1999", text);
  return StringToDate(text) == MakeDate(2, 3, 1999);
}

void QueueStartUpDocument() {
  std::string& chosen = gGlobals.app.lastURL;
  if (chosen.empty()) return;
  if (file_args.empty()) {
    // Kept as a path or as a file URL.
    std::string path = chosen;
    if (chosen.rfind("file:", 0) == 0) {
      gchar* local = g_filename_from_uri(chosen.c_str(), nullptr, nullptr);
      path = local ? local : "";
      g_free(local);
    }
    if (!path.empty()) file_args.push_back(path);
  }
  chosen.clear();
  // Written now, not at the quit: a document that brings the program down is not opened
  // again at every start.
  if (gGlobalPrefs && gGlobalPrefs->BlockRead()) gGlobalPrefs->WritePrefs();
}

bool UpdateCheckDue(bool automatic, tDate nextCheck, tDate today) {
  return automatic && nextCheck <= today;
}

bool UpdateCheckInsteadOfNews(tDate lastLogin, tDate now) {
  return now > lastLogin && now - lastLogin > kNewsInsteadOfUpdateSeconds;
}

void StartUpChecks() {
  Localise();
  if (gStartUpChecksDone) return;
  tAppData& app = gGlobals.app;
  // Without windows nobody could answer it, nor stop it for later runs.
  if (!gNoGUI && gApplication && !app.suppressDateWarning && !DayFirst())
    gApplication->AssignUrgentChore(new CDateWarningChore);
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
      return;
    }
    std::exit(1);
  }
  gOriginalCommandMenuSize = 0;
  if (gBartender)
    if (platform::Menu* menu = CBartender::FindMacMenu(kCommandMenu))
      gOriginalCommandMenuSize = int16_t(menu->Count());
}
