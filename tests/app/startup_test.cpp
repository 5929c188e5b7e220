// The start-up of an opened document through the real open road, with the services of later
// subsystems recorded through the start-up hooks; and the texts and choices it makes.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/document.h"
#include "app/startup.h"
#include "app_fixture.h"

namespace {

using qs_test::AppFixture;

// Puts recording lambdas into the start-up hooks, opens real documents and compares the order of
// the recorded calls with an expected list. Service calls land in gCalls and posted notices in
// gPosted, so a notice never shows in the call order. The lambdas capture nothing and work through
// namespace variables, which SetUp resets. Some tests open a file whole, others call
// LocalFileStartup and ClientStartup directly to see which half does what, and the StartUpTexts
// tests check texts and date choices without the fixture.
struct Posted {
  std::string text;
  int16_t kind;
};

std::vector<std::string> gCalls;
std::vector<Posted> gPosted;
// Read when the hook runs, so a test may set it after SetUp. Positive counts the transactions
// made; negative packs two counts, as the RecurringOutcomes cases show.
int32_t gRecurringOutcome = 0;
bool gScriptsAgree = true;

class StartUp : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // These variables outlive a test, so what the previous one left is wiped here.
    gCalls.clear();
    gPosted.clear();
    gRecurringOutcome = 0;
    gScriptsAgree = true;
    gStartupHooks.recalcMessages = [](tDate) { gCalls.push_back("recalc"); };
    gStartupHooks.makeImmediateMessage = [](const std::string& text, bool, int16_t kind) {
      gPosted.push_back({text, kind});
    };
    gStartupHooks.createRecurringTrans = [] {
      gCalls.push_back("recurring");
      return gRecurringOutcome;
    };
    gStartupHooks.appVersionCheck = [] { gCalls.push_back("version"); };
    gStartupHooks.log = [](const char* event) { gCalls.push_back(std::string("log ") + event); };
    gStartupHooks.buildReportsMenu = [] { gCalls.push_back("reports"); };
    gStartupHooks.loadScripts = [] { gCalls.push_back("scripts"); };
    gStartupHooks.userLoggedIn = [] {
      gCalls.push_back("loggedin");
      return gScriptsAgree;
    };
    gStartupHooks.openNavigator = [] { gCalls.push_back("navigator"); };
    gStartupHooks.messagesDueToday = [](tDate) {
      gCalls.push_back("messages");
      return int32_t(1);
    };
    gStartupHooks.showMessagesWindow = [] { gCalls.push_back("messageswindow"); };
  }

  void TearDown() override {
    // gIFS is null when a test opened nothing or already closed its document. Closing comes before
    // the hooks are reset and the base fixture is taken down.
    if (gIFS != nullptr) CloseOpenDocument();
    gStartupHooks = StartupHooks();
    AppFixture::TearDown();
  }

  // A closed document whose current period ended on 31 March 2021, offering new periods.
  void MakeOldDocument() {
    ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
    OpenDocument(DocumentPath());
    gGlobals.SetByte(4, 70, 1);
    CloseDocument(true);
    // With the globals emptied, a later open has to take the offer flag at 4, 70 from the file.
    ClearGlobals();
  }

  static std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(StartUp, OpeningADocumentRunsBothStartUpsInOrder) {
  // An outcome of 2 must produce a notice. The first three expected calls belong to
  // LocalFileStartup, the rest to ClientStartup.
  gRecurringOutcome = 2;
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  const std::vector<std::string> expected = {"recalc",  "recurring", "version",   "reports",       "scripts",
                                             "loggedin", "navigator", "messages", "messageswindow"};
  EXPECT_EQ(gCalls, expected);
  ASSERT_EQ(gPosted.size(), 1u);
  EXPECT_EQ(gPosted[0].text, "two recurring transactions were created.");
  EXPECT_EQ(gPosted[0].kind, kStartupNotice);
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerOpen);
}

// From 15 May 2021 on, the period is 45 days or more behind, so a notice replaces the question.
// The recurring outcome stays 0, whose text is empty, which leaves this notice alone in gPosted.
TEST_F(StartUp, ACurrentPeriodLongPastIsReportedNotOffered) {
  MakeOldDocument();
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  ASSERT_EQ(gPosted.size(), 1u);
  EXPECT_EQ(gPosted[0].kind, kStartupNotice);
  EXPECT_EQ(gPosted[0].text,
            "The \"Current Open Period\" is behind the current date by more than a month. Use the Open/Close "
            "Period command if you need to open a new period.");
}

TEST_F(StartUp, AScriptRefusingTheLoginEndsTheOpeningLeavingNothingOpen) {
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  // Creating the document leaves it open. It is closed before its bytes are read, so that the
  // comparison below shows a refused opening leaving the file unchanged.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string before = FileBytes(DocumentPath());
  gScriptsAgree = false;
  gCalls.clear();
  EXPECT_EQ(OpenDocumentFile(DocumentPath()), kLoginAbortedErr);
  EXPECT_EQ(gIFS, nullptr);
  EXPECT_TRUE(WorkingCopyPath().empty());
  EXPECT_FALSE(DocumentIsOpenHere());
  EXPECT_EQ(FileBytes(DocumentPath()), before);
  EXPECT_EQ(gCalls.back(), "loggedin");
  // Agreeing, it opens.
  gScriptsAgree = true;
  EXPECT_EQ(OpenDocumentFile(DocumentPath()), noErr);
}

TEST_F(StartUp, AReadOnlyDocumentGetsNoMessagesNorRecurringTransactions) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  MakeOldDocument();
  std::filesystem::permissions(DocumentPath(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  // Three would yield a notice if the recurring service were asked, which gives the empty gPosted
  // below its meaning.
  gRecurringOutcome = 3;
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  ASSERT_TRUE(DocumentIsReadOnly());
  const std::vector<std::string> expected = {"reports", "scripts", "loggedin", "navigator", "messages",
                                             "messageswindow"};
  EXPECT_EQ(gCalls, expected);
  EXPECT_TRUE(gPosted.empty());
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerOpen);
}

// A negative outcome is -(made * 1024 + refused). For -2049, 2049 / 1024 gives 2 made and the
// remainder 1 refused; -3 gives 0 made and 3 refused, so the text speaks of the refused ones
// alone.
TEST(StartUpTexts, RecurringOutcomes) {
  struct Case {
    int32_t outcome;
    const char* text;
  } cases[] = {
      {0, ""},
      {1, "one recurring transaction was created."},
      {3, "three recurring transactions were created."},
      {-(2 * 1024 + 1),
       "two recurring transactions were created and one was not because the period it falls in is not yet open"},
      {-(1 * 1024 + 2),
       "one recurring transaction was created and two were not because the period they fall in is not yet open"},
      {-3, "three recurring transactions were not created because the period they fall in is not yet open"},
      {-1, "one recurring transaction was not created because the period it falls in is not yet open"},
  };
  for (const Case& c : cases) EXPECT_EQ(RecurringMessageText(c.outcome), c.text) << c.outcome;
  // The most negative outcome is read without overflow.
  EXPECT_FALSE(RecurringMessageText(INT32_MIN).empty());
}

// Three days from Thursday the 17th end on Sunday; five reach Tuesday the 22nd, past the weekend.
// Saturday and Sunday go back to three.
TEST(StartUpTexts, DiscountsLookFiveDaysAheadOnThursdayAndFriday) {
  struct Case {
    int16_t day;  // of December 2026, the 14th a Monday
    int16_t days;
  } cases[] = {{14, 3}, {16, 3}, {17, 5}, {18, 5}, {19, 3}, {20, 3}};
  for (const Case& c : cases) EXPECT_EQ(ExpiryDays(MakeDate(c.day, 12, 2026)), c.days) << c.day;
}

// Counting "Call ", the text is 26, 49, then 72 characters long after the third name, so 11 - 3 =
// 8 become others. Four names pass sixty at the same place, but the single one left is written
// out.
TEST(StartUpTexts, MemoCallsAreCutShortPastSixtyCharacters) {
  std::vector<std::string> eleven(11, "Bartholomew Fairweath");  // 21 characters
  EXPECT_EQ(MemoCallText(eleven),
            "Call Bartholomew Fairweath, Bartholomew Fairweath, Bartholomew Fairweath and 8 others");
  EXPECT_EQ(MemoCallText({}), "");
  EXPECT_EQ(MemoCallText({"Ann", "Bo"}), "Call Ann, Bo");
  // The last name is always named, however long the text.
  std::vector<std::string> four(4, "Bartholomew Fairweath");
  EXPECT_EQ(MemoCallText(four),
            "Call Bartholomew Fairweath, Bartholomew Fairweath, Bartholomew Fairweath, Bartholomew Fairweath");
}

// The limit is exclusive: 44 days behind still asks, 45 is just reported. Within it, a false
// mayChange gives the notice and a false canOpen gives kCannotOpen. Dates count seconds, hence the
// 86400.
TEST(StartUpTexts, TheNewPeriodIsOfferedOnlyWithinFortyFiveDays) {
  const tDate today = MakeDate(14, 12, 2026);
  const tDate day = 86400;
  struct Case {
    tDate lastDay;
    bool offer, mayChange, canOpen;
    PeriodOffer expected;
  } cases[] = {
      {today - 10 * day, true, true, true, PeriodOffer::kAsk},
      {today - 10 * day, true, true, false, PeriodOffer::kCannotOpen},
      {today - 10 * day, true, false, true, PeriodOffer::kBehind},
      {today - 60 * day, true, true, true, PeriodOffer::kBehind},
      {today - 45 * day, true, true, true, PeriodOffer::kBehind},
      {today - 44 * day, true, true, true, PeriodOffer::kAsk},
      {today - 10 * day, false, true, true, PeriodOffer::kNone},
      {today, true, true, true, PeriodOffer::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NewPeriodOffer(c.lastDay, today, c.offer, c.mayChange, c.canOpen), c.expected) << (today - c.lastDay) / day;
}

}  // namespace

namespace {

TEST_F(StartUp, MessagesOfTheDayWaitForAModalForm) {
  // Static, so that the lambda can read it without a capture; it outlives the test and is
  // therefore set again before use.
  static bool modal = false;
  gStartupHooks.modalFormUp = [] { return modal; };
  modal = true;
  DoMessagesOfTheDay(false);
  EXPECT_EQ(gCalls, std::vector<std::string>({"messages"}));
  modal = false;
  gCalls.clear();
  DoMessagesOfTheDay(true);
  EXPECT_EQ(gCalls, std::vector<std::string>({"messages", "messageswindow"}));
  gCalls.clear();
  gStartupHooks.messagesDueToday = [](tDate) {
    gCalls.push_back("messages");
    return int32_t(0);
  };
  DoMessagesOfTheDay(false);
  EXPECT_EQ(gCalls, std::vector<std::string>({"messages"}));
}

}  // namespace

namespace {

// The same without file permissions, which do not bind the superuser: the start-ups of a
// document opened for reading only.
TEST_F(StartUp, ForAReadOnlyDocumentOnlyTheClientStartUpRuns) {
  MakeOldDocument();
  OpenDocument(DocumentPath());
  // Set by hand to show which start-up moves the marker: LocalFileStartup leaves it alone and
  // ClientStartup turns it to kMarkerOpen.
  gGlobals.SetLong(1, 8, kMarkerOpening);
  gRecurringOutcome = 3;
  LocalFileStartup(true, false, false);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_TRUE(gPosted.empty());
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerOpening);
  EXPECT_TRUE(ClientStartup(true));
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerOpen);
  EXPECT_EQ(gCalls.front(), "reports");
}

TEST_F(StartUp, AfterARestoreNoRecurringTransactionsAreMadeAndTheRestoreIsLogged) {
  MakeOldDocument();
  OpenDocument(DocumentPath());
  // With the offer left on, the old period would post its own notice and gPosted would not be
  // empty.
  gGlobals.SetByte(4, 70, 0);
  gRecurringOutcome = 3;
  LocalFileStartup(false, true, false);
  EXPECT_EQ(gCalls, std::vector<std::string>({"recalc", "log sess", "version"}));
  EXPECT_TRUE(gPosted.empty());
  gCalls.clear();
  // The log entry stands where the recurring call would, between recalc and version; the second
  // flag logs sess, the third roll.
  LocalFileStartup(false, false, true);
  EXPECT_EQ(gCalls, std::vector<std::string>({"recalc", "log roll", "version"}));
}

}  // namespace
