// The steps once the platform has finished launching: the documents named on the command
// line queued, the application brought forward when asked, the once-per-run start-up
// checks (date format, update or news) and the clock check that ends a process whose
// clock was never set.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"

// The checks of later parts of the program; each may be null and then does nothing.
struct PreloadHooks {
  void (*softwareUpdateCheck)(bool quiet) = nullptr;
  void (*newsFeedCheck)() = nullptr;
  void (*bringToFront)() = nullptr;
  void (*exitProcess)(int status) = nullptr;  // null: std::exit
  bool (*dateFormatIsDayFirst)() = nullptr;     // null: DateFormatIsDayFirst
};
extern PreloadHooks gPreloadHooks;

// Set once the start-up checks have run in this process.
extern bool gStartUpChecksDone;
// The Command menu's item count before the scripts were appended.
extern int16_t gOriginalCommandMenuSize;

// Whether "2/3/1999" reads as 2 March 1999 under the current date settings.
bool DateFormatIsDayFirst();
// The update check is due: automatic checks on and the next-check date today or earlier.
bool UpdateCheckDue(bool automatic, tDate nextCheck, tDate today);
// A quiet update check instead of the news: today more than 25 days after the last login
// to the update service.
bool UpdateCheckInsteadOfNews(tDate lastLogin, tDate now);

// The document chosen to open at this start (kept in the settings by the preferences or an
// update) joins the command-line documents when none is named; either way it is cleared,
// in the settings too, so that it opens at one start only.
void QueueStartUpDocument();
// Regional settings every time; once per run, the date-format warning (queued, shown once
// the program runs) and the update or news check.
void StartUpChecks();
// A clock before 3 March 1992 was never set: the alert, then the process ends with 1.
bool ClockIsSet(tDate today);
void StartUpAction();
