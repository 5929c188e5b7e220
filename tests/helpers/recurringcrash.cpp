// Opens a document on a day before its schedules fall due, then makes the recurring
// transactions due on the day as the idle pass does (one operation of the journal), and
// ends itself with SIGKILL at a chosen point, so that the tests can check what reopening
// the document restores.
//
//   test_helper_recurringcrash <document> <day: yyyymmdd> <point>
//
// The point is "store" (a record about to be stored), "copy" (a copy about to be
// written), "schedule" (between schedules) or "end" (the pass about to be kept), with the
// occurrence to die at: "store:70". "none" never kills. Exits 0 when done, 1 when the
// document could not be opened, 2 for bad arguments.
#include <cstdlib>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "helpers/killpoint.h"
#include "platform/clock.h"
#include "posting/engine/posting.h"
#include "posting/reminders/recurring.h"
#include "posting/recurringbook.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gKillPoint;

void Point(const char* where) { gKillPoint.Reached(where); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string path = argv[1], day = argv[2];
  if (day.size() != 8 || !gKillPoint.Parse(argv[3])) return 2;
  const tDate today = qs_test::Day(std::atoi(day.substr(6, 2).c_str()), std::atoi(day.substr(4, 2).c_str()),
                                   std::atoi(day.substr(0, 4).c_str()));
  if (today == 0) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  platform::TestClock clock;
  // Opened long before any due date, so that the open makes nothing of its own.
  qs_test::SetClockToday(clock, qs_test::Day(1, 1, 2000));
  platform::SetClock(&clock);
  if (OpenDocumentFile(path) != noErr) return 1;
  qs_test::SetClockToday(clock, today);
  gRecurringCrashPoint = Point;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    Point("store");
    return noErr;
  };
  {
    StSessionTransaction pass(30);
    CreateRecurringTrans(0, false);
  }
  Point("after");
  _exit(0);
}
