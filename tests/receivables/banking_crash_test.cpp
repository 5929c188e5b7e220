// A program banking held receipts twice, finalising three statements, marking lines
// reconciled and clearing from statement 2 is killed at many points: a journal written and
// not yet posted, a banked receipt, a statement stored or deleted, a line cleared, inside
// posting, a record about to be stored. Reopening restores the journal: each banking is
// there whole (journal posted, each of its receipts naming the deposit account and the
// journal) or not at all; the statements are a run 1..k with only the last current; no
// line is reconciled on a statement that is gone; the books are sound.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "model/business/bankrec.h"
#include "model/transactions/detail.h"
#include "receivables/banking_fixture.h"
#include "support/processes.h"

namespace qs_test {
namespace {

struct BankingSeen {
  int journals = 0;
  bool faults = false;
  std::string why;
};

// Every banking journal with the receipts that name it; a journal must be posted, and the
// receipts still held must name the holding account.
BankingSeen CheckBankings(size_t receipts) {
  BankingSeen seen;
  std::map<uint32_t, std::string> journals;  // sequence: "" (posted) or the fault
  std::map<uint32_t, std::vector<std::string>> named;  // journal: the receipts' Contra
  size_t counted = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 text;
    const std::string type = PToStd(t.RType(text));
    if (type == "JN" && (t.RFlags() & fTrans_BankingJournal)) {
      journals[s.SequenceNumber()] = t.IsPosted() ? "" : "unposted journal";
      return;
    }
    if (type.rfind("CR", 0) != 0 || PToStd(t.ROurRef(text)).rfind("H", 0) != 0) return;
    ++counted;
    const uint32_t journal = uint32_t(t.GetLong(kTransBankJNSeq));
    const std::string contra = PToStd(t.RContra(text));
    if (journal == 0 && contra != "1090") seen.why += "unbanked receipt in " + contra + "; ";
    if (journal != 0) named[journal].push_back(contra);
  });
  if (counted != receipts) seen.why += "receipts missing; ";
  for (const auto& [journal, contras] : named) {
    if (!journals.count(journal)) seen.why += "a receipt names a journal that is gone; ";
    for (const std::string& contra : contras)
      if (contra != contras.front() || (contra != "1000" && contra != "1050")) seen.why += "mixed deposit; ";
  }
  for (const auto& [journal, fault] : journals) {
    seen.why += fault;
    if (!named.count(journal)) seen.why += "a journal without its receipts; ";
  }
  seen.journals = int(journals.size());
  seen.faults = !seen.why.empty();
  return seen;
}

// The statements of 1000 are 1..k with only the last current, and every reconciled line
// names one of them.
std::string CheckStatements() {
  std::map<int16_t, bool> statements;  // number: current
  std::set<int32_t> sequences;
  Walk<CBankRecInfo>(kBankRecsFile, [&](CBankRecInfo& r, CSelection& s) {
    statements[r.RStatement()] = r.RReconciledTime() == 0;
    sequences.insert(int32_t(s.SequenceNumber()));
  });
  std::string why;
  int16_t expected = 1;
  for (const auto& [number, current] : statements) {
    if (number != expected++) why += "a gap in the statements; ";
    if (current != (number == statements.rbegin()->first)) why += "statement " + std::to_string(number) + " wrong; ";
  }
  Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
    if (d.RReconSeq() != 0 && !sequences.count(d.RReconSeq())) why += "a line reconciled on a statement gone; ";
  });
  return why;
}

TEST_F(BankingTest, AfterAKillAnywhereEachBankingAndStatementChangeIsWholeOrAbsent) {
  constexpr size_t kReceipts = 6;
  for (size_t n = 0; n < kReceipts; ++n) AddReceipt("H" + std::to_string(n), 10.0 + double(n), int16_t(1 + n % 2));
  // Lines on the bank to reconcile.
  for (int n = 0; n < 4; ++n) AddReceipt("B" + std::to_string(n), 5, 2, "", "", "", "1000");
  ASSERT_EQ(Joined(BookFaults()), "");
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(path, pristine);

  const std::vector<std::string> points = {
      "banking:1",  "banking:2",  "banked receipt:1", "banked receipt:4", "store:1",  "store:4",
      "store:9",    "store:16",   "store:25",         "store:40",         "ledger:1", "ledger:5",
      "mark:1",     "end:2",      "bankrec:1",        "bankrec:2",        "bankrec:4", "bankrec:6",
      "bankrec:8",  "bankrec line:1", "bankrec line:3", "none"};
  int partial = 0;
  for (const std::string& point : points) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
    const int status = RunToEnd({QS_BANKINGCRASH_HELPER, path, point});
    if (point == "none")
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the banking was refused";
    else
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the helper did not end at " << point;

    ASSERT_EQ(::OpenDocumentFile(path), noErr) << point;
    const BankingSeen seen = CheckBankings(kReceipts);
    EXPECT_FALSE(seen.faults) << point << ": " << seen.why;
    if (seen.journals == 1) ++partial;
    if (point == "none") EXPECT_EQ(seen.journals, 2);
    EXPECT_EQ(CheckStatements(), "") << point;
    EXPECT_EQ(Joined(BookFaults()) + Joined(PaymentFaults()), "") << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
  EXPECT_GT(partial, 0) << "a kill between the two bankings was met";
}

}  // namespace
}  // namespace qs_test
