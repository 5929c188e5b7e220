// The steps after launching: the clock check, the date-format warning once per run and
// the update or news check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/globals.h"
#include "app/shell/preload.h"
#include "app/shell/alertchore.h"
#include "framework/core/appdelegate.h"
#include "platform/alert.h"
#include "platform/events.h"
#include "platform/locale.h"
#include "app/shell_fixture.h"

namespace {

using qs_test::AppTest;

struct Seen {
  std::vector<std::string> checks;
  std::vector<int> exits;
  bool dayFirst = true;
};
Seen* gSeen = nullptr;

class Preload : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    gSeen = &seen;
    gStartUpChecksDone = false;
    gPreloadHooks.softwareUpdateCheck = [](bool quiet) {
      gSeen->checks.push_back(quiet ? "quiet update" : "update");
    };
    gPreloadHooks.newsFeedCheck = [] { gSeen->checks.push_back("news"); };
    gPreloadHooks.exitProcess = [](int status) { gSeen->exits.push_back(status); };
    gPreloadHooks.dateFormatIsDayFirst = [] { return gSeen->dayFirst; };
    gGlobals.app = tAppData();
  }
  void TearDown() override {
    gPreloadHooks = {};
    gStartUpChecksDone = false;
    gGlobals.app = tAppData();
    gSeen = nullptr;
    platform::SetCurrentEvent(nullptr);
    AppTest::TearDown();
  }
  size_t Alerts() { return platform::HeadlessAlerts::Instance().Shown().size(); }

  Seen seen;
};

TEST_F(Preload, AClockBeforeMarch1992EndsTheProcessWithAFailure) {
  struct Case {
    int16_t day, month, year;
    bool set;
  };
  for (Case c : {Case{2, 3, 1992, false}, Case{3, 3, 1992, true}, Case{1, 1, 1970, false},
                 Case{1, 1, 2024, true}})
    EXPECT_EQ(ClockIsSet(MakeDate(c.day, c.month, c.year)), c.set) << c.year;

  clock.SetWallClock(0, 0);  // 1970
  StartUpAction();
  EXPECT_EQ(seen.exits, std::vector<int>{1});
  EXPECT_EQ(Alerts(), 1u);
  clock.SetWallClock(1704067200, 0);  // 2024
  StartUpAction();
  EXPECT_EQ(seen.exits, std::vector<int>{1});
}

TEST_F(Preload, TheDateWarningWaitsForTheRunningProgramAndShowsOncePerRun) {
  clock.SetWallClock(1704067200, 0);
  seen.dayFirst = false;
  StartUpChecks();
  // The launch goes on: the warning waits for the first urgent pass.
  EXPECT_EQ(Alerts(), 0u);
  RunLoop();
  ASSERT_EQ(Alerts(), 1u);
  EXPECT_NE(AppTest::Alerts()[0].messageText.find("using the desktop's Region settings, then quit"),
            std::string::npos)
      << AppTest::Alerts()[0].messageText;
  StartUpChecks();  // the open-application event runs them again: no second warning
  RunLoop();
  EXPECT_EQ(Alerts(), 1u);
  // Said once: later runs say nothing.
  EXPECT_TRUE(gGlobals.app.suppressDateWarning);
  gStartUpChecksDone = false;
  StartUpChecks();
  RunLoop();
  EXPECT_EQ(Alerts(), 1u);
  // A day-first format: nothing to say.
  gGlobals.app.suppressDateWarning = false;
  seen.dayFirst = true;
  gStartUpChecksDone = false;
  StartUpChecks();
  RunLoop();
  EXPECT_EQ(Alerts(), 1u);
  // Without windows nobody could answer it.
  seen.dayFirst = false;
  gNoGUI = true;
  gStartUpChecksDone = false;
  StartUpChecks();
  RunLoop();
  EXPECT_EQ(Alerts(), 1u);
}

// The C locale's month-first dates are the program's own defaults, not a user's choice.
TEST_F(Preload, NoDateWarningInTheCLocale) {
  clock.SetWallClock(1704067200, 0);
  gPreloadHooks.dateFormatIsDayFirst = nullptr;
  for (const char* locale : {"C", "C.UTF-8", "POSIX"}) {
    platform::SetLocaleID(locale);
    ASSERT_FALSE(platform::LocaleIsChosen()) << locale;
    gStartUpChecksDone = false;
    StartUpChecks();
    RunLoop();
    EXPECT_EQ(Alerts(), 0u) << locale;
  }
  platform::SetLocaleID("");
}

TEST_F(Preload, TheUpdateOrNewsCheckRunsOnlyWhenAutomaticChecksAreDue) {
  clock.SetWallClock(1704067200, 0);  // 1 January 2024
  tDate today = CurrentDate();
  tDate now = CurrentDateTime();
  struct Case {
    const char* name;
    bool automatic;
    tDate nextCheck;
    tDate lastLogin;
    std::vector<std::string> checks;
  };
  const Case cases[] = {
      {"off", false, today, 0, {}},
      {"not yet due", true, today + 86400, 0, {}},
      {"due, login long ago", true, today, now - 2160001, {"quiet update"}},
      {"due, login 25 days ago", true, today, now - 2160000, {"news"}},
      {"due, recent login", true, today - 86400, now - 3600, {"news"}},
  };
  for (const Case& c : cases) {
    seen.checks.clear();
    gStartUpChecksDone = false;
    gGlobals.app.softwareUpdateAuto = c.automatic;
    gGlobals.app.softwareUpdateNextCheck = c.nextCheck;
    gGlobals.app.lastHVLoginTime = c.lastLogin;
    StartUpChecks();
    EXPECT_EQ(seen.checks, c.checks) << c.name;
  }
  // Once per run.
  seen.checks.clear();
  StartUpChecks();
  EXPECT_TRUE(seen.checks.empty());
}

}  // namespace

namespace {

// The document chosen for the next start joins the command line only when it names none, as
// a path or a file URL, and is asked for once either way.
TEST_F(Preload, TheStartUpDocumentOpensWhenNoneIsNamedAndIsClearedEitherWay) {
  struct Case {
    std::vector<std::string> named;
    std::string chosen;
    std::vector<std::string> queued;
  };
  const Case cases[] = {
      {{}, "/tmp/Books.qsd", {"/tmp/Books.qsd"}},
      {{}, "file:///tmp/My%20Books.qsd", {"/tmp/My Books.qsd"}},
      {{"/tmp/Named.qsd"}, "/tmp/Books.qsd", {"/tmp/Named.qsd"}},
      {{}, "", {}},
  };
  for (const Case& c : cases) {
    file_args = c.named;
    gGlobals.app.lastURL = c.chosen;
    QueueStartUpDocument();
    EXPECT_EQ(file_args, c.queued) << c.chosen;
    EXPECT_EQ(gGlobals.app.lastURL, "") << c.chosen;
  }
  file_args.clear();
}

}  // namespace
