// A program ageing debtors to a cut-off date is killed at each record store. Reopening
// restores the journal: the run is there whole (every debtor one bucket on, the invoices
// after the date still current, the count raised and its 'aged' log entry written) or
// not at all, and the oracles find nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "database/structure_check.h"
#include "model/document/docsettings.h"
#include "posting/checks/doclog.h"
#include "posting/posting_fixture.h"
#include "receivables/ageing_fixture.h"

// Has a helper process age one document and judges what is left when it dies. The state before the
// run and the state a full run must give are worked out first; each kill point then starts from
// the same saved copy, and the reopened document must match one of the two. The loop depends on
// its order: clear leftovers, restore the copy, run the helper, reopen, compare, close.
extern char** environ;

namespace qs_test {
namespace {

class AgeingCrashTest : public PostingFixture {
 protected:
  // Tells whether the helper ended as the point demands: exit code 0 for "none", death by SIGKILL
  // otherwise. A normal exit at a store point therefore gives false, as does a failed spawn.
  static bool RunAgeingHelper(const std::string& path, const std::string& point, tDate cutOff) {
    const std::string date = std::to_string(cutOff);
    const char* argv[] = {QS_AGEINGCRASH_HELPER, path.c_str(), point.c_str(), date.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, QS_AGEINGCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return false;
    int status = 0;
    waitpid(child, &status, 0);
    if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  static int AgedEntries() {
    int count = 0;
    EachLogRecord([&](CLogEntry& record, CSelection&) { count += record.REvent() == MakeFourCC("aged"); });
    return count;
  }
};

TEST_F(AgeingCrashTest, AfterAKillAnywhereTheRunIsThereWholeOrNotAtAll) {
  InstallDocumentLogHooks();
  MakeReceiptBook();
  std::mt19937 random(7);
  const tDate today = CurrentDate();
  AddRandomInvoices(random, 24, today, "K");
  const tDate cutOff = today - 5 * 86400;
  const int16_t cycle = DocSettings().agingCycle;
  const DebtorMap before = StoredDebtors();
  // Worked out before the run, which moves the kept invoices to the next cycle. Buckets of 10, 20,
  // 30 and 40, oldest first, with 15 kept current, become 30, 30, 25 and 15.
  const DebtorMap aged = AgedOnce(before, KeptCurrent(cutOff, cycle));
  // With equal states a whole run and an absent one would have the same buckets.
  ASSERT_NE(CompareDebtors(before, aged), "") << "the run changes something";
  ASSERT_FALSE(KeptCurrent(cutOff, cycle).empty()) << "some invoices are after the date";
  ASSERT_EQ(AgedEntries(), 0);
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);

  std::vector<std::string> points = {"none"};
  for (int n = 1; n <= 40; ++n) points.push_back("store:" + std::to_string(n));
  int whole = 0, absent = 0;
  for (const std::string& point : points) {
    // Session files left by the previous point do not belong to the fresh copy and must be gone
    // before it is opened.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
    if (!RunAgeingHelper(DocumentPath(), point, cutOff)) {
      // A store beyond the run's last one: the helper ends normally.
      if (point.rfind("store:", 0) == 0) continue;
      ADD_FAILURE() << "the helper did not end at " << point;
      continue;
    }
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << point;
    const DebtorMap found = StoredDebtors();
    const bool moved = DocSettings().agingCycle == cycle + 1;
    // Cycle count, buckets and invoices must all agree, so a mixture fits neither flag.
    const bool isWhole = moved && CompareDebtors(aged, found).empty() && KeptCurrent(cutOff, cycle).empty();
    const bool isAbsent = DocSettings().agingCycle == cycle && CompareDebtors(before, found).empty() &&
                          !KeptCurrent(cutOff, cycle).empty();
    EXPECT_TRUE(isWhole || isAbsent) << point << ": cycle " << DocSettings().agingCycle << "\n"
                                     << CompareDebtors(aged, found);
    EXPECT_EQ(AgedEntries(), moved ? 1 : 0) << point;
    whole += isWhole;
    absent += isAbsent;
    if (point == "none") EXPECT_TRUE(isWhole);
    EXPECT_EQ(Joined(BookFaults()), "") << point;
    EXPECT_EQ(Joined(PaymentFaults()), "") << point;
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
  // If every kill fell after the run was complete, the checks in the loop would still pass; this
  // count rules that out.
  EXPECT_GT(absent, 3) << "kills inside the run were met";
  EXPECT_GE(whole, 1);
}

}  // namespace
}  // namespace qs_test
