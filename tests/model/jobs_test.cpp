// Jobs and job-sheet entries: the defaults of new and copied records, status changes
// that posting makes, the deletion rules with extended job costing, and the fields a
// processed entry keeps fixed.
#include "model/business/jobs.h"

#include <gtest/gtest.h>

#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "model/document/currentuser.h"
#include "model/document/docsettings.h"
#include "recorddocument.h"
#include "support/pstr.h"

using qs_test::MakeDetached;
using qs_test::P;
using qs_test::RecordDocument;

namespace {

// Gives each test its own document settings, reached through gDocSettings as the job code expects,
// and its own in-memory document to add jobs to. Tests change the settings member directly, and
// the code under test sees the change at once because the global points at it.
class Jobs : public testing::Test {
 protected:
  // Clearing the settings first leaves switches such as newJobsFlagged and extendedJobCosting off
  // unless a test turns them on. The account 1500 and the markup 25 are the defaults that later
  // expectations look for.
  void SetUp() override {
    settings = {};
    StdToP("1500", settings.defaultWIPAccount);
    settings.defaultMarkup = 25;
    gDocSettings = &settings;
  }
  // The settings are a member of the fixture, so the global must not outlive it.
  void TearDown() override { gDocSettings = nullptr; }

  tDocSettings settings;
  RecordDocument doc;
};

TEST_F(Jobs, ANewJobIsQuotedFromTodayWithTheDocumentsDefaults) {
  // This has to be set before New, which copies the choice into the job's flags.
  settings.newJobsFlagged = true;
  CJob& job = doc.AddJob("J1");
  job.New();
  EXPECT_EQ(job.RStatus(), kJobQuoted);
  EXPECT_EQ(job.RStartDate(), CurrentDate());
  EXPECT_DOUBLE_EQ(job.RMarkup(), 25);
  EXPECT_TRUE(job.TestFlags(CJob::kNewJobFlag));
  Str255 code;
  job.GetText(CJob::kWIPAccount, code);
  EXPECT_EQ(PToStd(code), "1500");

  // An empty account stands for the document's default, so reading it gives 1500 again; a code of
  // its own, 1510, takes over.
  job.WWIPAccount(P(""));
  job.RWIPAccount(code);
  EXPECT_EQ(PToStd(code), "1500");
  job.WWIPAccount(P("1510"));
  job.RWIPAccount(code);
  EXPECT_EQ(PToStd(code), "1510");

  job.WMarkup(40);
  EXPECT_DOUBLE_EQ(job.RMarkup(), 40);
  // The flag wins over the stored markup: 40 was written just before, but with the flag set the
  // document's 25 is read.
  job.SetFlags(CJob::kDefaultMarkupFlag, CJob::kDefaultMarkupFlag);
  EXPECT_DOUBLE_EQ(job.RMarkup(), 25);
}

// Duplicate works on the record itself, turning it into the copy: an active job with 300 billed
// becomes a quoted one with nothing billed.
TEST_F(Jobs, ACopiedJobIsQuotedWithNothingBilled) {
  CJob& job = doc.AddJob("J1", kJobActive);
  job.WBilled(300);
  job.Duplicate();
  EXPECT_EQ(job.RStatus(), kJobQuoted);
  EXPECT_DOUBLE_EQ(job.RBilled(), 0);
}

// Completing a job stamps today's date if it has no end date and leaves an existing one alone.
// keepCompleted stops a completed job from becoming active again; without it the job reopens but
// keeps its old end date. The flag has no effect on a quoted job.
TEST_F(Jobs, StatusChangesAsPostingAsksForThem) {
  const tDate earlier = MakeDate(1, 2, 2023);
  struct Case {
    uint16_t from;
    tDate endDate;
    uint16_t to;
    bool keepCompleted;
    uint16_t status;
    tDate endAfter;
  } cases[] = {
      {kJobActive, 0, kJobCompleted, false, kJobCompleted, CurrentDate()},
      {kJobActive, earlier, kJobCompleted, false, kJobCompleted, earlier},
      {kJobCompleted, earlier, kJobActive, true, kJobCompleted, earlier},
      {kJobCompleted, earlier, kJobActive, false, kJobActive, earlier},
      {kJobQuoted, 0, kJobActive, true, kJobActive, 0},
  };
  for (const Case& c : cases) {
    // A new document for each case keeps J7 unique; a second job with that code would make the
    // change do nothing.
    RecordDocument one;
    CJob& job = one.AddJob("J7", c.from);
    job.WEndDate(c.endDate);
    // The job is found by its code, and the result is read through the reference taken before the
    // call.
    ChangeJobStatus(P("J7"), c.to, c.keepCompleted);
    EXPECT_EQ(job.RStatus(), c.status);
    EXPECT_EQ(job.REndDate(), c.endAfter);
  }
}

// Three ways to miss: two jobs share the code, the job is locked, or no job has it. The call
// reports nothing to the caller, so the test checks the statuses and that no job was written.
TEST_F(Jobs, AStatusChangeFindingNoSingleJobChangesNothing) {
  // These references are read after further jobs are added, so the document must not move its
  // records as it grows.
  CJob& a = doc.AddJob("DUP", kJobActive);
  CJob& b = doc.AddJob("DUP", kJobActive);
  CJob& c = doc.AddJob("LOCKED", kJobActive);
  doc.lockedJob = "LOCKED";
  ChangeJobStatus(P("DUP"), kJobCompleted, false);
  ChangeJobStatus(P("LOCKED"), kJobCompleted, false);
  ChangeJobStatus(P("NONE"), kJobCompleted, false);
  EXPECT_EQ(a.RStatus(), kJobActive);
  EXPECT_EQ(b.RStatus(), kJobActive);
  EXPECT_EQ(c.RStatus(), kJobActive);
  EXPECT_EQ(doc.jobWrites, 0);
}

// Without extended job costing even an active job with pending entries may go. With it, a quoted
// job may go, an active one may not, and a completed one may go once it has no pending entries.
TEST_F(Jobs, WhichJobsMayGo) {
  struct Case {
    bool extended;
    uint16_t status;
    bool pending;
    bool deletable;
  } cases[] = {
      {false, kJobActive, true, true},    {true, kJobQuoted, true, true},
      {true, kJobActive, false, false},   {true, kJobCompleted, false, true},
      {true, kJobCompleted, true, false},
  };
  for (const Case& c : cases) {
    RecordDocument one;
    settings.extendedJobCosting = c.extended;
    CJob& job = one.AddJob("JX", c.status);
    if (c.pending) one.pendingJobs.push_back("JX");
    EXPECT_EQ(job.IsDeletable(), c.deletable) << c.extended << " " << c.status << " " << c.pending;
  }
}

// The two-letter code must match exactly: lower case, an empty text and a longer text that merely
// starts with CO are refused.
TEST_F(Jobs, AJobsStatusMustBeQuotedActiveOrCompleted) {
  CJob& job = doc.AddJob("J1");
  for (const char* text : {"QU", "OP", "CO"}) {
    // A named copy is needed because TestMutability may rewrite the text it is given.
    P proposed(text);
    EXPECT_TRUE(job.TestMutability(CJob::kStatus, proposed)) << text;
  }
  for (const char* text : {"XX", "", "COX", "co"}) {
    P proposed(text);
    EXPECT_FALSE(job.TestMutability(CJob::kStatus, proposed)) << text;
  }
}

TEST_F(Jobs, TheClientsPriceCodeGoesWithTheJob) {
  CJob& job = doc.AddJob("J1");
  Str255 code;
  // No name record has this code, so the price code falls back to A.
  job.WClient(P("NOBODY"));
  job.RPriceCode(code);
  EXPECT_EQ(PToStd(code), "A");
  doc.AddName("CLIENT").WPriceCode('C');
  // The client is written again once its record exists, and the price code then follows that
  // record.
  job.WClient(P("CLIENT"));
  job.RPriceCode(code);
  EXPECT_EQ(PToStd(code), "C");
}

class JobEntries : public Jobs {
 protected:
  // The base set-up runs first so that the document settings are in place before New fills the
  // entry.
  void SetUp() override {
    Jobs::SetUp();
    entry = MakeDetached<CJobEntry>();
    entry->New();
  }
  // Asks whether a change would be accepted without making it. The proposed text is a local copy,
  // so any cleaning of it is lost on return.
  bool Allows(int16_t field, const char* text) {
    P proposed(text);
    return entry->TestMutability(field, proposed);
  }
  qs_test::RecordPtr<CJobEntry> entry;
};

TEST_F(JobEntries, ANewEntryIsPendingForOneUnitToday) {
  EXPECT_EQ(entry->RStatus(), kEntryPending);
  EXPECT_DOUBLE_EQ(entry->RQty(), 1);
  EXPECT_EQ(entry->RDate(), CurrentDate());
  EXPECT_EQ(entry->GetDate(CJobEntry::kDateEntered), CurrentDate());
}

TEST_F(JobEntries, ANewEntryIsEnteredByTheLoggedInUser) {
  Str255 initials;
  entry->GetText(CJobEntry::kEnteredBy, initials);
  EXPECT_EQ(initials[0], 0);  // nobody logged in
  // The initials come through a hook and are taken when New runs, so the entry is made anew after
  // the hook is installed.
  gCurrentUserHooks.initials = [](StringPtr out) { StdToP("KLM", out); };
  entry->New();
  entry->GetText(CJobEntry::kEnteredBy, initials);
  EXPECT_EQ(PToStd(initials), "KLM");
  // The hooks are global and the fixture does not reset them; without this line KLM would turn up
  // in later tests.
  gCurrentUserHooks = CurrentUserHooks();
}

// Pending to processed is the one accepted step; proposing the present status again is refused
// too. Writing the processed status also stamps the time and ends the right to delete.
TEST_F(JobEntries, StatusMovesOnceFromPendingToProcessed) {
  EXPECT_TRUE(Allows(CJobEntry::kStatus, "PR"));
  EXPECT_FALSE(Allows(CJobEntry::kStatus, "PE"));
  EXPECT_FALSE(Allows(CJobEntry::kStatus, "XX"));
  EXPECT_TRUE(entry->IsDeletable());
  entry->WStatus(kEntryProcessed);
  EXPECT_NE(entry->GetStamp(CJobEntry::kTimeProcessed), 0u);
  EXPECT_FALSE(entry->IsDeletable());
  EXPECT_FALSE(Allows(CJobEntry::kStatus, "PR"));
  EXPECT_FALSE(Allows(CJobEntry::kStatus, "PE"));
}

// The texts refused at the end are the same ones accepted while the entry was pending, so the
// status alone causes the refusal. The analysis field stays open.
TEST_F(JobEntries, AProcessedEntryKeepsItsDateAndPrices) {
  EXPECT_TRUE(Allows(CJobEntry::kDate, "1/2/2024"));
  EXPECT_FALSE(Allows(CJobEntry::kDate, "not a date"));
  EXPECT_TRUE(Allows(CJobEntry::kCostPrice, "4"));
  entry->WStatus(kEntryProcessed);
  EXPECT_FALSE(Allows(CJobEntry::kDate, "1/2/2024"));
  EXPECT_FALSE(Allows(CJobEntry::kCostPrice, "4"));
  EXPECT_FALSE(Allows(CJobEntry::kSellPrice, "4"));
  EXPECT_TRUE(Allows(CJobEntry::kAnalysis, "anything"));
}

// Zero agrees with either sign: beside a price of 10, -5 is refused but 0 and 5 pass, and beside
// 0, -5 passes.
TEST_F(JobEntries, CostAndSellPricesMayNotHaveOppositeSigns) {
  struct Case {
    double other;
    const char* proposed;
    bool allowed;
  } cases[] = {
      {10, "-5", false}, {0, "-5", true}, {10, "0", true}, {-10, "-5", true}, {10, "5", true},
  };
  // Each pair is tried both ways round, with the written price put back to zero so that nothing
  // carries into the next check.
  for (const Case& c : cases) {
    entry->WSellPrice(c.other);
    EXPECT_EQ(Allows(CJobEntry::kCostPrice, c.proposed), c.allowed) << c.other << " " << c.proposed;
    entry->WSellPrice(0);
    entry->WCostPrice(c.other);
    EXPECT_EQ(Allows(CJobEntry::kSellPrice, c.proposed), c.allowed) << c.other << " " << c.proposed;
    entry->WCostPrice(0);
  }
}

TEST_F(JobEntries, UnitsAndActivityCodesAreCleanedAndUpperCased) {
  // The text is accepted and rewritten in place, each unsuitable character becoming an underscore:
  // the space and the @ here. The length stays the same.
  P units("hr s@");
  EXPECT_TRUE(entry->TestMutability(CJobEntry::kUnits, units));
  EXPECT_EQ(units.str(), "HR_S_");
  P activity("design work");
  EXPECT_TRUE(entry->TestMutability(CJobEntry::kActivityCode, activity));
  EXPECT_EQ(activity.str(), "DESIGN_WORK");
}

TEST_F(JobEntries, QuantitiesAreKeptAtSinglePrecision) {
  entry->WQty(0.1);
  // An exact comparison is meant: 0.1 passed through a float is about 0.1000000015 as a double, so
  // the value read back differs from the one written.
  EXPECT_EQ(entry->RQty(), double(0.1f));
  EXPECT_NE(entry->RQty(), 0.1);
}

TEST_F(JobEntries, SerialNumbersAndLocationsAreCutToTheirFields) {
  entry->WSerial(P(std::string(40, 's')));
  entry->WLocation(P(std::string(20, 'l')));
  Str255 text;
  entry->GetText(CJobEntry::kSerialNumber, text);
  // The first byte of a Pascal string is its length, so 40 characters were cut to 31 and, below,
  // 20 to 15.
  EXPECT_EQ(text[0], 31);
  entry->GetText(CJobEntry::kStockLocation, text);
  EXPECT_EQ(text[0], 15);
}

TEST_F(JobEntries, ACopyIsPendingAndBilledByNothing) {
  // Every field that the copy must reset first gets a value that differs from the reset one;
  // otherwise a Duplicate that skipped it would still pass.
  entry->SetLong(CJobEntry::kDestTransSeq, 7);
  entry->SetLong(CJobEntry::kSourceTransSeq, 8);
  entry->SetLong(CJobEntry::kBatch, 9);
  entry->WSerial(P("SN1"));
  entry->WStatus(kEntryProcessed);
  entry->SetDate(CJobEntry::kDateEntered, MakeDate(1, 1, 2020));
  entry->Duplicate();
  EXPECT_EQ(entry->RStatus(), kEntryPending);
  EXPECT_EQ(entry->GetLong(CJobEntry::kDestTransSeq), 0);
  EXPECT_EQ(entry->GetLong(CJobEntry::kSourceTransSeq), 0);
  EXPECT_EQ(entry->GetLong(CJobEntry::kBatch), 0);
  EXPECT_EQ(entry->TextAt(CJobEntry::kSerialNumber)[0], 0);
  EXPECT_EQ(entry->GetDate(CJobEntry::kDateEntered), CurrentDate());
}

TEST_F(JobEntries, DescriptionsAreTheMemoField) {
  entry->WDescription(P("Fitting"));
  Str255 text;
  entry->RDescription(text);
  EXPECT_EQ(PToStd(text), "Fitting");
  // The 600 characters do not fit a Str255, whose length byte stops at 255, so the long form
  // passes a std::string.
  entry->WLongDescription(std::string(600, 'm'));
  EXPECT_EQ(entry->RLongDescription().size(), 600u);
}

}  // namespace
