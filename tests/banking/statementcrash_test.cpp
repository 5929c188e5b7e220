// A program committing a statement of 72 lines of every kind (taxed receipts, reconciled
// split payments, skipped lines, receipts and supplier payments paying invoices) is killed
// at record stores, posting points and the receipt builder's points. Reopening restores the
// journal: the book is as before, or the whole statement is there (every transaction once,
// every invoice paid, the bank's next start date); the books are sound either way.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "posting/receipt_fixture.h"
#include "support/processes.h"

namespace qs_test {
namespace {

constexpr int kPairs = 12;

std::string StatementCrashDigest() {
  return TablesDigest(
      {kTransactionFile, kDetailFile, kPaymentsFile, kLedgerFile, kNameFile, kAccountFile});
}

struct StatementSeen {
  std::map<std::string, int> byPrefix;  // transactions by the reference's letters
  int unpaid = 0;                       // invoices I<n>, B<n> not paid in full
  uint32_t nextStart = 0;
};

StatementSeen SeeStatement() {
  StatementSeen seen;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 p;
    const std::string ref = PToStd(t.ROurRef(p));
    if (ref.size() > 2 && ref[0] == 'S') ++seen.byPrefix[ref.substr(0, 2)];
    if ((ref[0] == 'I' || ref[0] == 'B') && std::fabs(t.RGross() - t.RAmtPaid()) > 0.001)
      ++seen.unpaid;
  });
  Str255 code;
  StdToP("1000", code);
  Records().ReadAccount(code, [&](CAccount& a) { seen.nextStart = a.GetStamp(25); });
  return seen;
}

class StatementCrashTest : public ReceiptFixture {};

TEST_F(StatementCrashTest, AfterAKillAnywhereTheStatementIsWholeOrAbsent) {
  for (int n = 0; n < kPairs; ++n) {
    ASSERT_NE(AddPostedInvoice({"I" + std::to_string(n), "ACME", "1100", 100.0 + n}), 0u);
    InvoiceSpec bill{"B" + std::to_string(n), "SUPP", "2100", 40.0 + n};
    bill.purchase = true;
    ASSERT_NE(AddPostedInvoice(bill), 0u);
  }
  ASSERT_EQ(Joined(BookFaults()), "");
  const std::string before = StatementCrashDigest();
  const std::string path = DocumentPath();
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(path, pristine);

  // The 24 receipts and payments are posted in one run: "mark:20" is inside the twentieth's
  // posting, "flush" and "end" at the run's end after the last.
  const std::vector<std::string> points = {"store:1",   "store:25",  "store:90",   "store:160",
                                           "payment:1", "payment:7", "invoice:12", "lines:1",
                                           "lines:20",  "ledger:1",  "ledger:30",  "mark:5",
                                           "mark:20",   "flush:1",   "flush:2",    "end:1",
                                           "committed:1", "none"};
  int whole = 0, absent = 0;
  for (const std::string& point : points) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
    const int status = RunToEnd({QS_STATEMENTCRASH_HELPER, path, point});
    if (point == "none")
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not finish";
    else
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
          << "the child did not end at " << point;

    ASSERT_EQ(::OpenDocumentFile(path), noErr) << point;
    StatementSeen seen = SeeStatement();
    if (StatementCrashDigest() == before) {
      ++absent;
      EXPECT_TRUE(seen.byPrefix.empty()) << point;
    } else {
      ++whole;
      for (const char* prefix : {"SC", "SP", "SR", "SB"})
        EXPECT_EQ(seen.byPrefix[prefix], kPairs) << point << " " << prefix;
      EXPECT_EQ(seen.byPrefix.count("SK"), 0u) << point;
      EXPECT_EQ(seen.unpaid, 0) << point;
      EXPECT_NE(seen.nextStart, 0u) << point;
    }
    EXPECT_EQ(Joined(BookFaults()), "") << point;
    EXPECT_EQ(Joined(PaymentFaults()), "") << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
  EXPECT_GT(whole, 0);
  EXPECT_GT(absent, 0);
}

}  // namespace
}  // namespace qs_test
