// A program reconciling 10^3 candidate lines of the bank, 20 of them of unposted
// transactions (included and ticked), is killed at every kind of point while it finalises
// or saves for later: a record about to be stored, a statement stored, a line's mark, inside
// posting. Reopening restores the journal: the book is as before, or the reconciliation is
// there whole (finalised: the ticked lines carry the statement, the others 0, the unposted
// ones posted, the statement stamped with exactly one current one after it and one 'reco';
// saved: the ticks as positions 1..n and nothing else marked); the books are sound.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "banking/bankrec5_fixture.h"
#include "model/business/bankrec.h"
#include "model/transactions/detail.h"
#include "posting/checks/doclog.h"
#include "support/processes.h"

namespace qs_test {
namespace {

constexpr int kBankRecUnposted = 20;

// The tables a reconciliation writes; the log gets the program's own entries on opening.
std::string CrashDigest() { return TablesDigest({kTransactionFile, kDetailFile, kLedgerFile, kBankRecsFile}); }

class BankRec5CrashTest : public BankRec5Fixture {
 protected:
  // 100 posted transactions of ten bank lines each, and the unposted payments.
  void MakeCandidates() {
    std::vector<uint32_t> made;
    {
      StSessionTransaction operation(25);
      for (int t = 0; t < 100; ++t) {
        std::vector<BookLine> lines;
        double total = 0;
        for (int n = 0; n < 10; ++n) {
          const double amount = 1 + (t * 10 + n) % 37;
          lines.push_back({"1000-", period, amount, 0});
          total += amount;
        }
        lines.push_back({"4000-", period, 0, total});
        made.push_back(AddTransaction("M" + std::to_string(t), "JN", period, "", "1000", total, lines));
      }
      for (uint32_t sequence : made)
        ChangeTransaction(sequence, [&](CTransaction* tr) { tr->WTransDate(statementDate); });
    }
    CSelection* all = SelectedTransactions(made);
    ASSERT_TRUE(PostTransactions(all, 0, -1));
    all->Dispose();
    for (int n = 0; n < kBankRecUnposted; ++n) Line("U" + std::to_string(n), "1000-", -(n + 2.5), "CP", "U");
  }
};

struct BankRecCrashSeen {
  std::map<int32_t, int> marks;  // mark: lines
  int finalised = 0, current = 0, unposted = 0, recos = 0;
  int16_t currentNumber = 0;
  int32_t finalisedSequence = 0;
};

BankRecCrashSeen SeeBankRec() {
  BankRecCrashSeen seen;
  Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
    Str255 key;
    d.RConcatKey(key);
    if (PToStd(key) == "1000-") ++seen.marks[d.RReconSeq()];
  });
  Walk<CBankRecInfo>(kBankRecsFile, [&](CBankRecInfo& r, CSelection& s) {
    if (r.RReconciledTime() == 0) {
      ++seen.current;
      seen.currentNumber = r.RStatement();
    } else {
      ++seen.finalised;
      seen.finalisedSequence = int32_t(s.SequenceNumber());
    }
  });
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 ref;
    if (PToStd(t.ROurRef(ref)).rfind("U", 0) == 0 && !t.IsPosted()) ++seen.unposted;
  });
  Walk<CLogEntry>(kLogFile, [&](CLogEntry& r, CSelection&) {
    if (r.REvent() == MakeFourCC("reco")) ++seen.recos;
  });
  return seen;
}

TEST_F(BankRec5CrashTest, AfterAKillAnywhereTheReconciliationIsWholeOrAbsent) {
  MakeCandidates();
  Start(Block("1000", 0, 0));
  ASSERT_EQ(Joined(BookFaults()), "");
  const std::string before = CrashDigest();
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(path, pristine);

  struct Run {
    const char* mode;
    std::vector<std::string> points;
  } runs[] = {
      {"finalise",
       {"store:1", "store:40", "store:200", "store:380", "store:420", "store:700", "ledger:1", "ledger:30", "mark:1",
        "mark:15", "end:1", "bankrec:1", "bankrec:2", "bankrec line:1", "bankrec line:300", "bankrec line:500",
        "none"}},
      {"later", {"store:1", "store:150", "bankrec line:1", "bankrec line:200", "none"}},
  };
  for (const Run& run : runs) {
    int whole = 0, absent = 0;
    for (const std::string& point : run.points) {
      const std::string what = std::string(run.mode) + " " + point;
      for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
        if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
      std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
      const int status = RunToEnd({QS_BANKRECCRASH_HELPER, path, run.mode, point});
      if (point == "none")
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": the child did not finish";
      else
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child did not end at " << what;

      ASSERT_EQ(::OpenDocumentFile(path), noErr) << what;
      const bool untouched = CrashDigest() == before;
      const BankRecCrashSeen seen = SeeBankRec();
      if (untouched) {
        ++absent;
      } else if (std::string(run.mode) == "finalise") {
        ++whole;
        EXPECT_EQ(seen.finalised, 1) << what;
        EXPECT_EQ(seen.current, 1) << what;
        EXPECT_EQ(seen.currentNumber, 2) << what;
        EXPECT_EQ(seen.unposted, 0) << what;
        EXPECT_EQ(seen.recos, 1) << what;
        for (const auto& [mark, count] : seen.marks)
          EXPECT_TRUE(mark == 0 || mark == seen.finalisedSequence) << what << ": mark " << mark;
        EXPECT_GT(seen.marks.count(seen.finalisedSequence) ? seen.marks.at(seen.finalisedSequence) : 0, 300) << what;
      } else {
        ++whole;
        EXPECT_EQ(seen.finalised, 0) << what;
        // Positions 1..n, each once.
        int32_t expected = -1;
        for (auto it = seen.marks.rbegin(); it != seen.marks.rend(); ++it) {
          if (it->first == 0) continue;
          EXPECT_EQ(it->first, expected--) << what;
          EXPECT_EQ(it->second, 1) << what;
        }
        EXPECT_GT(-expected, 300) << what;
      }
      EXPECT_EQ(Joined(BookFaults()), "") << what;
      ASSERT_EQ(CloseOpenDocument(), noErr) << what;
    }
    EXPECT_GT(whole, 0) << run.mode;
    EXPECT_GT(absent, 0) << run.mode;
  }
}

}  // namespace
}  // namespace qs_test
