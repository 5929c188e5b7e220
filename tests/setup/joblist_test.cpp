// The jobs list over the sample company: its status views with and without extended job
// costing, the remembered view, and deleting jobs with their job-sheet entries (the mix the
// rules allow, and a failure to delete the entries that keeps the job).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "database/session.h"
#include "framework/core/application.h"
#include "framework/views/window.h"
#include "database/tablefile.h"
#include "lists/checks/checks_fixture.h"
#include "model/business/jobs.h"
#include "model/document/docsettings.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "setup/jobs/jobform.h"
#include "setup/jobs/joblist.h"
#include "support/pstr.h"
#include "transactions/list/transsettings.h"

namespace joblist_test {

using qs_test::P;

// Checks which jobs the list shows in each view and which of them may be deleted, reading the
// tables directly to see what is left. Six jobs are in place for each test, two from the base
// fixture and four added here, so each expected set can be written out in full. Deletion works on
// sequence numbers, so codes are translated by walking the job table first. The open list, the
// store fault hook and the costing setting are global, so they are cleared after each test before
// the base fixture is torn down.
class JobsList : public qs_test::ChecksFixture {
 protected:
  void SetUp() override {
    ChecksFixture::SetUp();
    InstallJobForm();
    InstallJobList();
    DocSettings().extendedJobCosting = true;
    // Beside the fixture's J1 (AC) and J2 (CO): one job of each status.
    for (const char* spec : {"JQ QU", "JO OP", "JC CO", "JP CO"}) AddJob(std::string(spec, 2).c_str(), spec + 3);
  }
  void TearDown() override {
    // A test may have disposed of its list already, so only one that is still open is disposed of
    // here.
    if (gJobsList) gJobsList->Dispose();
    // The hook must not stay set, or the record changes of later tests would be refused too.
    gRecordStoreFault = nullptr;
    DocSettings().extendedJobCosting = false;
    ChecksFixture::TearDown();
  }
  static void AddEntry(const char* job, uint16_t status) {
    qs_test::AddRecord<CJobEntry>(kJobSheetFile, [&](CJobEntry& e) {
      e.WJob(P(job).data());
      e.SetTwoLetter(CJobEntry::kStatus, status);
    });
  }
  static std::set<std::string> Codes(int16_t table, int16_t field) {
    std::set<std::string> codes;
    CSelection* all = CSelection::New(table, "codes");
    all->AllRecords();
    for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) {
      Str255 code;
      all->FetchField(field, code, sizeof code);
      codes.insert(PToStd(code));
    }
    all->Dispose();
    return codes;
  }
  // A multiset, so that two entries of one job count as two and the loss of just one of them is
  // noticed.
  static std::multiset<std::string> EntryJobs() {
    std::multiset<std::string> jobs;
    qs_test::Walk<CJobEntry>(kJobSheetFile, [&](CJobEntry& e, CSelection&) {
      Str255 code;
      e.RJob(code);
      jobs.insert(PToStd(code));
    });
    return jobs;
  }
  // Gives the numbers in the order of the codes passed in, with one walk of the table for each
  // code. A code that is not found adds nothing, so the result can be shorter than the input.
  static std::vector<uint32_t> Sequences(const std::vector<std::string>& codes) {
    std::vector<uint32_t> sequences;
    for (const std::string& code : codes)
      qs_test::Walk<CJob>(kJobFile, [&](CJob& j, CSelection& s) {
        Str255 text;
        j.RCode(text);
        if (PToStd(text) == code) sequences.push_back(s.SequenceNumber());
      });
    return sequences;
  }
  // Reads the codes through the list's own selection, row by row from 0, so it reports what the
  // view holds and not what the table holds. It leaves that selection on the last row read.
  static std::set<std::string> Shown(CJobList* list) {
    std::set<std::string> codes;
    for (int32_t row = 0; row < list->RowCount(); ++row) {
      list->selection->SeekToIndex(row);
      Str255 code;
      list->selection->FetchField(CJob::kCode, code, sizeof code);
      codes.insert(PToStd(code));
    }
    return codes;
  }
};

TEST_F(JobsList, EachStatusViewShowsItsJobsAndIsRemembered) {
  CJobList* list = OpenJobsList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->sidebar->CountLines(), 4);
  struct Case {
    int32_t command;
    std::set<std::string> codes;
  };
  // J1 has status AC, which none of the three status views covers, so it appears only under all
  // jobs.
  const Case cases[] = {
      {CJobList::kQuotedView, {"JQ"}},
      {CJobList::kActiveView, {"JO"}},
      {CJobList::kCompletedView, {"J2", "JC", "JP"}},
      {CJobList::kAllView, {"J1", "J2", "JQ", "JO", "JC", "JP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    list->DoCommand(c.command);
    EXPECT_EQ(Shown(list), c.codes);
  }
  // The view is chosen, the list disposed of and opened again; the second list must start on that
  // view and also show its jobs, not just carry the command.
  list->DoCommand(CJobList::kActiveView);
  list->Dispose();
  list = OpenJobsList();
  EXPECT_EQ(list->currentCommand, CJobList::kActiveView);
  EXPECT_EQ(Shown(list), std::set<std::string>{"JO"});
  list->Dispose();
  // A stored view outside the table reads as all jobs.
  WriteTransSetting(tTransSettingId::kJobsListTab, 9);
  list = OpenJobsList();
  EXPECT_EQ(list->currentCommand, CJobList::kAllView);
  list->Dispose();
  // Without extended job costing: "All Jobs" alone, whatever was stored.
  DocSettings().extendedJobCosting = false;
  WriteTransSetting(tTransSettingId::kJobsListTab, 0);
  list = OpenJobsList();
  EXPECT_EQ(list->sidebar->CountLines(), 1);
  EXPECT_EQ(list->currentCommand, CJobList::kAllView);
  // Even a direct command for the quoted view must not narrow the list now: all six jobs stay.
  list->DoCommand(CJobList::kQuotedView);
  EXPECT_EQ(Shown(list).size(), 6u);
}

// Status and entries decide together. JQ is quoted, so it goes along with its pending entry; JO is
// open and stays; JC is completed with both entries processed and goes; JP is completed but has
// one entry still pending and stays. That makes 2 deleted, and the entries left are one of JO and
// two of JP.
TEST_F(JobsList, DeletingAMixTakesTheDeletableJobsWithTheirEntries) {
  AddEntry("JQ", kEntryPending);
  AddEntry("JO", kEntryPending);
  AddEntry("JC", kEntryProcessed);
  AddEntry("JC", kEntryProcessed);
  AddEntry("JP", kEntryPending);
  AddEntry("JP", kEntryProcessed);
  EXPECT_EQ(DeleteJobs(Sequences({"JQ", "JO", "JC", "JP"})), 2);
  const std::set<std::string> jobs = Codes(kJobFile, CJob::kCode);
  EXPECT_EQ(jobs, (std::set<std::string>{"J1", "J2", "JO", "JP"}));
  EXPECT_EQ(EntryJobs(), (std::multiset<std::string>{"JO", "JP", "JP"}));
}

int gEntryWrites = 0;

TEST_F(JobsList, RefusedDeletionsKeepEachJobWithItsEntriesAndTheRunEnds) {
  AddEntry("JQ", kEntryPending);
  AddEntry("JC", kEntryProcessed);
  // Taken once the entries are in, so an equal digest later means that neither jobs nor entries
  // changed.
  const std::string before = qs_test::TablesDigest({kJobFile, kJobSheetFile});
  // Every change to the job sheet is refused: the job stays with its entries; the other
  // job of the run goes on to the same refusal.
  gRecordStoreFault = [](int16_t table, tPRec) { return table == kJobSheetFile ? OSErr(-36) : OSErr(noErr); };
  platform::HeadlessAlerts::Instance().Reset();
  EXPECT_EQ(DeleteJobs(Sequences({"JQ", "JC"})), 0);
  // The hook is removed before the tables are compared, so that it acts on the deletion alone.
  gRecordStoreFault = nullptr;
  EXPECT_EQ(qs_test::TablesDigest({kJobFile, kJobSheetFile}), before);
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  // One alert for each of the two jobs: the first refusal does not stop the run, and none is
  // reported twice.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].messageText, "Could not delete job sheet entries");
  // Jobs the table refuses to delete: each named once, and the run ends.
  gRecordStoreFault = [](int16_t table, tPRec) { return table == kJobFile ? OSErr(-36) : OSErr(noErr); };
  platform::HeadlessAlerts::Instance().Reset();
  EXPECT_EQ(DeleteJobs(Sequences({"JQ", "JC"})), 0);
  gRecordStoreFault = nullptr;
  // Only the job table refused this time, yet the job sheet has to be unchanged as well: a job
  // that can't be deleted must not lose its entries.
  EXPECT_EQ(qs_test::TablesDigest({kJobFile, kJobSheetFile}), before);
  ASSERT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 2u);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown()[1].messageText, "Delete Failed");
  // A job without entries still goes.
  EXPECT_EQ(DeleteJobs(Sequences({"JP"})), 1);
  EXPECT_EQ(Codes(kJobFile, CJob::kCode).count("JP"), 0u);
}

TEST_F(JobsList, TheListsDeleteAsksAndRefreshes) {
  AddEntry("JQ", kEntryPending);
  CJobList* list = OpenJobsList();
  ASSERT_NE(list, nullptr);
  list->DoCommand(CJobList::kAllView);
  // Starts from no selection, so that only the two rows picked below are part of the command.
  list->pane->list->SelectNone();
  for (int32_t row = 0; row < list->RowCount(); ++row) {
    list->selection->SeekToIndex(row);
    Str255 code;
    list->selection->FetchField(CJob::kCode, code, sizeof code);
    // JQ may be deleted and JO may not, even without entries, so the question has to speak of 1
    // job although two are selected.
    if (PToStd(code) == "JQ" || PToStd(code) == "JO") list->pane->list->Highlight().Select(row);
  }
  platform::HeadlessAlerts::Instance().Reset();
  // Queued before the command, since the question is asked and answered while the command runs.
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Delete
  list->DoCommand(CJobList::kDeleteCommand);
  ASSERT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_NE(platform::HeadlessAlerts::Instance().Shown().front().messageText.find("1 of the selected Jobs"), std::string::npos)
      << platform::HeadlessAlerts::Instance().Shown().front().messageText;
  // Read from the same open list, which must have dropped the job without being opened again.
  EXPECT_EQ(Shown(list).count("JQ"), 0u);
  EXPECT_EQ(Shown(list).count("JO"), 1u);
  EXPECT_EQ(EntryJobs().count("JQ"), 0u);
}

}  // namespace joblist_test

namespace joblist_test {

TEST_F(JobsList, NewOpensTheJobWindowOnTheSeriesNextNumber) {
  CJobList* list = OpenJobsList();
  ASSERT_NE(list, nullptr);
  StdToP("JQ", gNewestJob);  // an on-the-fly code left over is no proposal for New
  list->DoCommand(CJobList::kNewCommand);
  CJobForm* opened = nullptr;
  // Items are numbered from 1 and searched from the last to the first; the search stops at the
  // first job window it meets.
  for (int32_t n = gApplication->directors->GetNumItems(); n >= 1 && !opened; --n)
    opened = dynamic_cast<CJobForm*>(gApplication->directors->NthItem(n));
  ASSERT_NE(opened, nullptr) << "New opened no job window";
  // The first number of the series, and not the "JQ" left in gNewestJob.
  EXPECT_EQ(opened->GetFieldString(CJobForm::kCode), "000001");
  Str255 title;
  opened->window->GetTitle(title);
  EXPECT_EQ(PToStd(title), "New Job");
  // TearDown disposes of the list only, so the job window is closed here.
  opened->HitCancel();
}

}  // namespace joblist_test
