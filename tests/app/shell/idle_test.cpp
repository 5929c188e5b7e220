// The application's idle tasks, driven through the application object's idle pass with a
// real document open and the clock and the save offset's random source pinned.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/shell/idle.h"
#include "app/document/startup.h"
#include "app/network/updatecheck.h"
#include "database/filesys.h"
#include "database/session.h"
#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/appdelegate.h"
#include "app/shell_fixture.h"
#include "support/tempfolder.h"

namespace idle_test {
namespace {

// Runs the application's idle pass against a real open document and checks what each pass did. The
// fixture swaps the update check, the document opener, the recurring-transaction hook and the
// document lifecycle hook for lambdas that capture nothing and write to these file-level
// variables, which SetUp clears. A test sets the pinned clock or the idle state, calls Pass, then
// reads the counters. Since idle state carries over from one pass to the next, the order of passes
// within a test is part of what it checks.
int gRecurringRuns = 0;
int gSaves = 0;
std::vector<std::string> gUpdates;
std::vector<std::string> gOpened;
// Read at each call of the random hook, so a test may change it between passes.
long gRandomValue = 0;

class Idle : public qs_test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    gRecurringRuns = gSaves = 0;
    gUpdates.clear();
    gOpened.clear();
    gRandomValue = 0;
    gIdleServices = {};
    gIdleServices.random = [] { return gRandomValue; };
    gIdleServices.softwareUpdateCheck = [](const std::string& text) { gUpdates.push_back(text); };
    gIdleServices.openDocument = [](CFileSpec* spec) { gOpened.push_back(spec->GetNativePathString()); };
    gStartupHooks.createRecurringTrans = [] {
      ++gRecurringRuns;
      return int32_t(0);
    };
    gDocumentLifecyclePoint = [](const char* where) {
      // The hook is called with the name of the point reached; "replaced" alone is counted as a
      // save.
      if (std::string(where) == "replaced") ++gSaves;
    };
    SetNow(14, 12, 2026, 9, 0);
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
    // The copy must be taken before the next line redirects the global, or TearDown would have no
    // real folder to put back.
    savedSupport.Specify(&gAppSupportFolderSpec);
    gAppSupportFolderSpec.Specify(folder.MakeFolder("support").c_str());
    ResetIdleState();
    gIdleState.oncePerRunDone = true;  // the autosave test asks for it
  }
  // Closes the document while the hooks are still in place, then puts back the globals that
  // outlive the fixture object.
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    gAppSupportFolderSpec.Specify(&savedSupport);
    gIdleServices = {};
    gStartupHooks.createRecurringTrans = nullptr;
    gDocumentLifecyclePoint = nullptr;
    std::string left;
    // A posted update that no pass took would otherwise still be waiting when the next test runs.
    TakeFetchedDocument(&left);
    gModal = false;
    AppTest::TearDown();
  }

  // Takes the calendar month and year as written: 14, 12, 2026 becomes tm_mon 11 and tm_year 126.
  // timegm reads the fields as UTC, so the machine's time zone does not shift the instant given to
  // the clock.
  void SetNow(int day, int month, int year, int hour, int minute) {
    std::tm when{};
    when.tm_mday = day;
    when.tm_mon = month - 1;
    when.tm_year = year - 1900;
    when.tm_hour = hour;
    when.tm_min = minute;
    clock.SetWallClock(int64_t(timegm(&when)), 0);
  }
  void Pass() { app->Idle(nullptr); }

  qs_test::TempFolder folder{"idle"};
  CFileSpec savedSupport;
};

// Each case makes three passes: one to note the starting day, one just after the change, and one a
// minute later that must not raise the work again. Only a step of exactly one calendar day counts:
// 29 February to 1 March 2028 raises it, 14 to 17 December does not.
TEST_F(Idle, TheDaysRecurringWorkIsRaisedOnceOnTheDayAfterAndNeverAfterASleep) {
  struct Case {
    const char* what;
    int fromDay, fromMonth, fromYear;
    int toDay, toMonth, toYear;
    int raised;
  };
  const Case cases[] = {
      {"across midnight", 14, 12, 2026, 15, 12, 2026, 1},
      {"month end", 31, 1, 2027, 1, 2, 2027, 1},
      {"leap month end", 29, 2, 2028, 1, 3, 2028, 1},
      {"year end", 31, 12, 2026, 1, 1, 2027, 1},
      {"same day", 14, 12, 2026, 14, 12, 2026, 0},
      {"three days asleep", 14, 12, 2026, 17, 12, 2026, 0},
  };
  for (const Case& c : cases) {
    gRecurringRuns = 0;
    // Zero stands for no day noted yet, so a case does not depend on the date the one before it
    // left behind.
    gIdleState.storedDate = 0;
    SetNow(c.fromDay, c.fromMonth, c.fromYear, 23, 58);
    Pass();
    EXPECT_EQ(gRecurringRuns, 0) << c.what << ": the first pass only notes the day";
    SetNow(c.toDay, c.toMonth, c.toYear, 0, 1);
    Pass();
    SetNow(c.toDay, c.toMonth, c.toYear, 0, 2);
    Pass();
    EXPECT_EQ(gRecurringRuns, c.raised) << c.what;
  }
  // After the sleep, the next day's pass raises it.
  SetNow(18, 12, 2026, 8, 0);
  // Relies on the last table case having left 17 December as the noted day and the counter at 0; a
  // case added after it would change both.
  Pass();
  EXPECT_EQ(gRecurringRuns, 1);
  // A modal form holds it off, and the day is noted all the same.
  gRecurringRuns = 0;
  gModal = true;
  SetNow(19, 12, 2026, 8, 0);
  Pass();
  gModal = false;
  // The 19th was noted during the modal pass, so this one sees no change of day. The work held off
  // is skipped, not made up later that day.
  Pass();
  EXPECT_EQ(gRecurringRuns, 0);
}

// Starts at -1 so that a hook that is never called cannot pass for a real depth.
int gDepthDuringRecurring = -1;

TEST_F(Idle, TheDaysRecurringTransactionsAreMadeInsideOneDatabaseTransaction) {
  ASSERT_NE(gSession, nullptr);
  ASSERT_TRUE(gSession->Active());
  const int16_t before = gSession->Depth();
  // Replaces the counting hook from SetUp. With a depth of 0 before the pass, the hook must see 1
  // and the test must find 0 again afterwards.
  gStartupHooks.createRecurringTrans = [] {
    gDepthDuringRecurring = gSession->Depth();
    return int32_t(0);
  };
  SetNow(14, 12, 2026, 23, 58);
  Pass();
  SetNow(15, 12, 2026, 0, 1);
  Pass();
  EXPECT_EQ(gDepthDuringRecurring, before + 1);
  EXPECT_EQ(gSession->Depth(), before) << "ended with the pass";
}

TEST_F(Idle, AnEveningSaveIsForcedOnceAndNeverForAReadOnlyDocument) {
  ASSERT_EQ(gIdleState.saveOffset, 0);
  gLastSaveTime = MakeDate(14, 12, 2026) + 16 * 3600;
  SetNow(14, 12, 2026, 22, 59);
  Pass();
  EXPECT_EQ(gSaves, 0) << "before eleven";
  SetNow(14, 12, 2026, 23, 40);
  Pass();
  EXPECT_EQ(gSaves, 1);
  // The save stamps the pinned time, 85200 seconds after midnight, and that stamp is what later
  // passes have to go by.
  EXPECT_EQ(gLastSaveTime, MakeDate(14, 12, 2026) + 23 * 3600 + 40 * 60);
  for (int minute : {41, 59}) {
    SetNow(14, 12, 2026, 23, minute);
    Pass();
  }
  // The date has changed by now, but half past midnight must not count as a new evening.
  SetNow(15, 12, 2026, 0, 30);
  Pass();
  EXPECT_EQ(gSaves, 1) << "not again that night";

  // The next evening, but the document may not be written.
  gIFS->SetReadOnly(true);
  SetNow(15, 12, 2026, 23, 40);
  Pass();
  EXPECT_EQ(gSaves, 1);
  gIFS->SetReadOnly(false);
  gModal = true;  // nor under a modal form
  Pass();
  EXPECT_EQ(gSaves, 1);
  gModal = false;
  // Still 23:40 on the 15th: the passes refused for the read-only document and the modal form did
  // not use up that evening's save.
  Pass();
  EXPECT_EQ(gSaves, 2);
}

TEST_F(Idle, TheSaveOffsetIsDrawnFromTheRandomSourceAndMovesTheEveningWindow) {
  // The value is -9601. Its absolute value modulo 1800 is 601, and the rounding brings the
  // expected offset to 600 seconds, which moves the opening from 23:00 to 23:10.
  gRandomValue = -1800 * 5 - 601;  // its absolute value, rounded, modulo 1800
  gLastSaveTime = MakeDate(14, 12, 2026) + 8 * 3600;
  SetNow(14, 12, 2026, 23, 5);
  Pass();
  EXPECT_EQ(gIdleState.saveOffset, 600);
  EXPECT_EQ(gSaves, 0) << "the window opens at 23:10";
  gRandomValue = 7;  // drawn once per run
  SetNow(14, 12, 2026, 23, 11);
  Pass();
  EXPECT_EQ(gIdleState.saveOffset, 600);
  EXPECT_EQ(gSaves, 1);
}

TEST_F(Idle, EveryTenMinutesAnUrgentPassIsAskedForAndTheWorkingFileTouched) {
  const std::string working = WorkingCopyPath();
  ASSERT_FALSE(working.empty());
  // Gives the file a known old modification time, so that any later touch shows as a greater one.
  struct utimbuf old = {1000000000, 1000000000};
  ASSERT_EQ(utime(working.c_str(), &old), 0);
  int32_t urgent = app->UrgentChoreCount();
  // Nine minutes and 59.98 seconds, then ten minutes.
  clock.AdvanceNanoseconds(599'990'000'000);
  Pass();
  struct stat info{};
  ASSERT_EQ(stat(working.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1000000000);
  EXPECT_EQ(app->UrgentChoreCount(), urgent);
  // The two advances add up to exactly 600 seconds, so reaching ten minutes is enough; it need not
  // be exceeded.
  clock.AdvanceNanoseconds(10'000'000);
  Pass();
  ASSERT_EQ(stat(working.c_str(), &info), 0);
  EXPECT_GT(info.st_mtime, 1000000000);
  EXPECT_EQ(app->UrgentChoreCount(), urgent + 1);
  Pass();
  EXPECT_EQ(app->UrgentChoreCount(), urgent + 1) << "the timers start again";
}

TEST_F(Idle, AStuckBusyCursorStopsAfterTwentyOneTicks) {
  ASSERT_NE(gWatch, nullptr);
  gWatch->state = CWaitCursor::kAnimating;
  // Putting lastStep back ages the cursor without moving the clock. At 20 ticks it still spins, at
  // 21 it is stopped.
  gWatch->lastStep = GetCurrentTicks() - 20;
  Pass();
  EXPECT_TRUE(gWatch->Spinning());
  gWatch->lastStep = GetCurrentTicks() - 21;
  Pass();
  EXPECT_FALSE(gWatch->Spinning());
}

TEST_F(Idle, AnUpdateResultIsHandedOverOnceWhenNothingModalIsUp) {
  PostFetchedDocument("<update/>");
  gModal = true;
  Pass();
  EXPECT_TRUE(gUpdates.empty());
  gModal = false;
  // The modal pass must have left the result waiting. The first of these passes takes it, and the
  // second must find nothing to hand over.
  Pass();
  Pass();
  EXPECT_EQ(gUpdates, std::vector<std::string>{"<update/>"});
  EXPECT_FALSE(FetchedDocumentWaiting());
}

// The number lies between the last space and the first dot after it, so the dot in "Q1.2024" does
// no harm and "12.3" gives 12. No space, no dot, no digits, a letter among them or a value too
// large for int32_t gives 0.
TEST_F(Idle, TheProcessOfAnAutosaveIsReadFromItsName) {
  struct Case {
    const char* name;
    int32_t pid;
  };
  const Case cases[] = {
      {"Autosave Books 1234.qsd", 1234},  {"Autosave Q1.2024 Books 77.qsd", 77},
      {"Autosave Books 12.3.qsd", 12},    {"Autosave Books 12", 0},
      {"Autosave.qsd", 0},                {"Autosave Books x12.qsd", 0},
      {"Autosave Books .qsd", 0},         {"Autosave 99999999999999.qsd", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AutosaveProcessID(c.name), c.pid) << c.name;
}

TEST_F(Idle, AnAutosavesWriterLivesOnlyAsThisProgramOfThisUser) {
  EXPECT_TRUE(AutosaveWriterIsRunning(int32_t(getpid())));
  EXPECT_FALSE(AutosaveWriterIsRunning(0));
  // Far above the process numbers Linux hands out, so no process can have it.
  EXPECT_FALSE(AutosaveWriterIsRunning(2147483000));
  // Another program of ours is not a writer of autosaves.
  pid_t child = 0;
  char sleepName[] = "sleep";
  char seconds[] = "30";
  char* argv[] = {sleepName, seconds, nullptr};
  ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  EXPECT_FALSE(AutosaveWriterIsRunning(int32_t(child)));
  // Ends the child at once instead of after its 30 seconds, and waitpid reaps it so that no zombie
  // is left.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// A file whose process still runs stays put; one whose process has ended, or that names none, gets
// the prefix "Recovered " and is opened. If that name is taken, as for "Taken", neither file is
// changed and nothing is opened.
TEST_F(Idle, AutosavesOfEndedSessionsAreRecoveredOnceWithoutReplacingARecoveredFile) {
  const std::string me = std::to_string(getpid());
  folder.MakeFile("support/Autosave/Autosave Books " + me + ".qsd", "running");
  folder.MakeFile("support/Autosave/Autosave Q1.2024 " + me + ".qsd", "dotted, running");
  folder.MakeFile("support/Autosave/Autosave Books 2147483000.qsd", "ended");
  folder.MakeFile("support/Autosave Other.qsd", "no process in its name");
  folder.MakeFile("support/AUTOSAVE Shop 2147483001.qsd", "any case");
  folder.MakeFile("support/Autosave Taken 2147483002.qsd", "new");
  folder.MakeFile("support/Recovered Autosave Taken 2147483002.qsd", "recovered before");
  folder.MakeFile("support/Notes.txt", "not an autosave");
  gIdleState.oncePerRunDone = false;
  Pass();

  namespace fs = std::filesystem;
  auto exists = [&](const std::string& name) { return fs::exists(folder.Path("support/" + name)); };
  auto text = [&](const std::string& name) {
    std::ifstream in(folder.Path("support/" + name));
    // A missing file reads as an empty string, so the comparisons below also fail when a rename
    // did not happen.
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_TRUE(exists("Autosave/Autosave Books " + me + ".qsd"));
  EXPECT_TRUE(exists("Autosave/Autosave Q1.2024 " + me + ".qsd"));
  EXPECT_EQ(text("Autosave/Recovered Autosave Books 2147483000.qsd"), "ended");
  EXPECT_EQ(text("Recovered Autosave Other.qsd"), "no process in its name");
  EXPECT_EQ(text("Recovered AUTOSAVE Shop 2147483001.qsd"), "any case");
  EXPECT_EQ(text("Autosave Taken 2147483002.qsd"), "new");
  EXPECT_EQ(text("Recovered Autosave Taken 2147483002.qsd"), "recovered before");
  EXPECT_TRUE(exists("Notes.txt"));
  const std::vector<std::string> opened = {
      folder.Path("support/Recovered AUTOSAVE Shop 2147483001.qsd"),
      folder.Path("support/Recovered Autosave Other.qsd"),
      folder.Path("support/Autosave/Recovered Autosave Books 2147483000.qsd"),
  };
  // Both lists are sorted because the order in which a folder's entries are found is not fixed.
  std::vector<std::string> sorted = gOpened;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> expected = opened;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);

  // Once per run.
  folder.MakeFile("support/Autosave Later 2147483003.qsd", "later");
  Pass();
  EXPECT_TRUE(exists("Autosave Later 2147483003.qsd"));
  EXPECT_EQ(gOpened.size(), 3u);
}

// The earlier test created the Autosave folder by putting files in it. Here it is absent, so even
// an ended session's file directly in support stays, and the once-per-run flag is set all the
// same.
TEST_F(Idle, WithoutTheAutosaveFolderNothingIsRecovered) {
  folder.MakeFile("support/Autosave Books 2147483000.qsd", "ended");
  gIdleState.oncePerRunDone = false;
  Pass();
  EXPECT_TRUE(std::filesystem::exists(folder.Path("support/Autosave Books 2147483000.qsd")));
  EXPECT_TRUE(gOpened.empty());
  EXPECT_TRUE(gIdleState.oncePerRunDone);
}

}  // namespace

}  // namespace idle_test
