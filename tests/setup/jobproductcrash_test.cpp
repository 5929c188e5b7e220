// A program saving a new job with a note, changing a product with its count, or deleting
// fifty jobs with their job-sheet entries, is killed as records are about to be stored.
// Reopening restores the journal: each change is whole or absent, no job number is issued
// twice, and the document's structure is sound. A deletion of many jobs is one operation.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "database/fsselection.h"
#include "database/structure_check.h"
#include "database/tablefile.h"
#include "lists/checks/checks_fixture.h"
#include "model/business/jobs.h"
#include "model/business/product.h"
#include "model/document/docsettings.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "support/processes.h"
#include "support/pstr.h"

namespace jobproductcrash_test {

using qs_test::P;

// Each test gives KillAlong a helper command and a lambda that judges the reopened document. SetUp
// saves one document and keeps a copy; Run puts that copy back before every helper run, so no run
// builds on another. The helper opens the file itself, so the tests close the document before a
// run. KillAlong opens it again for the lambda and closes it afterwards.
constexpr int kDoomedJobs = 50;

class JobProductCrash : public qs_test::ChecksFixture {
 protected:
  void SetUp() override {
    ChecksFixture::SetUp();
    for (int n = 0; n < kDoomedJobs; ++n) {
      // Adding 100 gives codes of equal length, D100 for the first and D149 for the last. The
      // deletion test recognises these jobs by their leading D.
      const std::string code = "D" + std::to_string(100 + n);
      qs_test::AddRecord<CJob>(kJobFile, [&](CJob& j) {
        j.WCode(P(code).data());
        j.WStatus(kJobQuoted);
      });
      // Two entries for each job, a hundred in all; the deletion test expects exactly two beside
      // every job that is left.
      for (int e = 0; e < 2; ++e)
        qs_test::AddRecord<CJobEntry>(kJobSheetFile, [&](CJobEntry& entry) { entry.WJob(P(code).data()); });
    }
    document = folder.Path("Dova.quillstack");
    // The copy is taken from the file on disk, so the added records must be saved and the document
    // closed before it is made.
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
    pristine = folder.Path("pristine.qsd");
    std::filesystem::copy_file(document, pristine, std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override {
    // A failed ASSERT leaves the test body at once, possibly with the document still open.
    if (gIFS) CloseOpenDocument();
    ChecksFixture::TearDown();
  }

  int Run(const std::vector<std::string>& words, const std::string& point) {
    // Session files left by a killed run must not meet the fresh copy, or reopening could bring in
    // an earlier run's changes.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, document, std::filesystem::copy_options::overwrite_existing);
    // The document comes first and the kill point last: the words product, WID-S, 12 with the
    // point store:4 give helper, document, product, WID-S, 12, store:4.
    std::vector<std::string> argv = {QS_JOBPRODUCTCRASH_HELPER, document};
    argv.insert(argv.end(), words.begin(), words.end());
    argv.push_back(point);
    return qs_test::RunToEnd(argv);
  }
  // Kills the run at growing store counts until it finishes; each reopened document is
  // checked by `whole` and for its structure. Returns how many runs were killed.
  int KillAlong(const std::vector<std::string>& words, const std::function<void(const std::string&)>& whole) {
    int killed = 0;
    // The counts lie close together at first and then grow by about half each time, so short
    // operations are probed finely and long ones still reach their end in few runs.
    for (int n : {1, 2, 3, 4, 6, 9, 13, 19, 28, 41, 60, 90, 130, 190, 280, 420, 630, 950, 1400}) {
      const std::string point = "store:" + std::to_string(n);
      const int status = Run(words, point);
      // Only SIGKILL counts as the intended kill. Another signal or a nonzero exit fails the
      // expectation below and also ends the loop.
      const bool wasKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      EXPECT_TRUE(wasKilled || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << point << " " << status;
      EXPECT_EQ(::OpenDocumentFile(document), noErr) << point;
      // An ASSERT failing inside the lambda returns from the lambda alone, so the structure check
      // and the close still follow.
      whole(point);
      EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*gIFS)), "") << point;
      EXPECT_EQ(CloseOpenDocument(), noErr) << point;
      // Leaving only here means that the run which finished is judged like the killed ones, though
      // it is not counted.
      if (!wasKilled) break;
      ++killed;
    }
    return killed;
  }
  static std::map<std::string, int> EntriesByJob() {
    std::map<std::string, int> entries;
    qs_test::Walk<CJobEntry>(kJobSheetFile, [&](CJobEntry& e, CSelection&) {
      Str255 code;
      e.RJob(code);
      ++entries[PToStd(code)];
    });
    return entries;
  }
  static std::vector<std::string> JobCodes() {
    std::vector<std::string> codes;
    qs_test::Walk<CJob>(kJobFile, [&](CJob& j, CSelection&) {
      Str255 code;
      j.RCode(code);
      codes.push_back(PToStd(code));
    });
    return codes;
  }

  std::string document, pristine;
};

TEST_F(JobProductCrash, AKilledJobSaveWithANoteIsWholeOrAbsentAndItsNumberNeverRepeats) {
  ASSERT_EQ(::OpenDocumentFile(document), noErr);
  const std::string before = qs_test::TablesDigest({kJobFile, kStickiesFile});
  const size_t jobsBefore = JobCodes().size();
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const int killed = KillAlong({"job", "ACME", "Call Jo first"}, [&](const std::string& point) {
    const std::vector<std::string> codes = JobCodes();
    // The number of jobs decides which state to expect. With no job added, both tables must match
    // the first digest, so a note stored without its job fails.
    if (codes.size() == jobsBefore) {
      EXPECT_EQ(qs_test::TablesDigest({kJobFile, kStickiesFile}), before) << point;
      return;
    }
    ASSERT_EQ(codes.size(), jobsBefore + 1) << point;
    EXPECT_NE(qs_test::TablesDigest({kStickiesFile}), "") << point;
    int notes = 0;
    qs_test::Walk<CJob>(kJobFile, [&](CJob&, CSelection&) {});
    CSelection* all = CSelection::New(kStickiesFile, "notes");
    all->AllRecords();
    notes = all->RecordsInSelection();
    all->Dispose();
    EXPECT_GE(notes, 1) << point << ": the job without its note";
    // The series' next number is none of the jobs'.
    const std::string next = PToStd(DocSettings().nextJB);
    for (const std::string& code : codes) EXPECT_NE(code, next) << point;
  });
  EXPECT_GE(killed, 1);
}

TEST_F(JobProductCrash, AKilledProductSaveInChangeModeIsWholeOrAsBefore) {
  ASSERT_EQ(::OpenDocumentFile(document), noErr);
  const std::string before = qs_test::TablesDigest({kProductFile});
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // An undisturbed run supplies the digest of the finished change. Run returns the raw wait
  // status, and 0 there means a normal exit with code 0.
  ASSERT_EQ(Run({"product", "WID-S", "12"}, "none"), 0);
  ASSERT_EQ(::OpenDocumentFile(document), noErr);
  const std::string after = qs_test::TablesDigest({kProductFile});
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // Were the two digests equal, the either-or check below could not tell a kept change from a lost
  // one.
  ASSERT_NE(after, before);
  const int killed = KillAlong({"product", "WID-S", "12"}, [&](const std::string& point) {
    const std::string found = qs_test::TablesDigest({kProductFile});
    EXPECT_TRUE(found == before || found == after) << point;
  });
  EXPECT_GE(killed, 2);  // the record and its privileged update
}

TEST_F(JobProductCrash, DeletingFiftyJobsKilledAnywhereLeavesThemAllWithTheirEntriesOrNone) {
  int allKept = 0;
  const int killed = KillAlong({"deletejobs", "D", "-"}, [&](const std::string& point) {
    std::map<std::string, int> entries = EntriesByJob();
    int left = 0;
    for (const std::string& code : JobCodes()) {
      if (code[0] != 'D') continue;
      ++left;
      // Indexing the map adds a zero for a job without entries, which then fails against 2.
      // Erasing the job afterwards leaves only entries whose job was not found.
      EXPECT_EQ(entries[code], 2) << point << " " << code;
      entries.erase(code);
    }
    for (const auto& [job, count] : entries) EXPECT_NE(job[0], 'D') << point << " orphaned entries of " << job;
    // The run is one operation of the journal: restored whole or not at all.
    EXPECT_TRUE(left == 0 || left == kDoomedJobs) << point << ": " << left << " left";
    if (left == kDoomedJobs) ++allKept;
  });
  EXPECT_GE(killed, 3);
  // Every killed run must bring all fifty jobs back, and the finished one must leave none: seven
  // kills followed by a complete run give 7 on both sides.
  EXPECT_EQ(allKept, killed);
}

}  // namespace jobproductcrash_test
