// A program making receipts in the home currency and in EUR over a posted generated book
// (with its own receipts paying invoices) is killed inside the creation routines (after a
// Payments record, an invoice, a credit note, the receipt's lines), inside their postings
// and between receipts. Reopening restores the journal: each receipt is there whole,
// posted with its Payments records, paid invoices and credit notes, or not at all; every
// invoice's paid amount equals its Payments records, the posting oracles and the currency
// delta check find nothing, and the structure is sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "helpers/receipt_script.h"
#include "model/transactions/payments.h"
#include "posting/posting_fixture.h"
#include "structure_check.h"

extern char** environ;

namespace qs_test {
namespace {

class ReceiptCrashTest : public PostingFixture {
 protected:
  // Runs the helper; true when it ended as the point says.
  static bool RunHelper(const std::string& path, const std::string& point) {
    const char* argv[] = {QS_RECEIPTCRASH_HELPER, path.c_str(), point.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, QS_RECEIPTCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return false;
    int status = 0;
    waitpid(child, &status, 0);
    if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // The receipts of the plan found in the document, each checked whole.
  static size_t ReceiptsFound(const std::vector<PlannedReceipt>& plan, const std::string& where) {
    size_t found = 0;
    for (const PlannedReceipt& planned : plan) {
      std::vector<uint32_t> made;
      Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
        Str255 p;
        if (PToStd(t.ROurRef(p)) == planned.reference) made.push_back(s.SequenceNumber());
      });
      EXPECT_LE(made.size(), 1u) << where << " " << planned.reference;
      if (made.empty()) continue;
      ++found;
      EXPECT_EQ(StatusOf(made[0]), "P") << where << " " << planned.reference;
      size_t notes = 0;
      for (const PlannedAllocation& allocation : planned.allocations) notes += allocation.writeOff || allocation.discount;
      EXPECT_EQ(PaymentsByCash(int32_t(made[0])).size(), planned.allocations.size() + notes + planned.overpays)
          << where << " " << planned.reference;
      EXPECT_FALSE(LinesOf(made[0]).empty()) << where << " " << planned.reference;
    }
    return found;
  }
};

TEST_F(ReceiptCrashTest, AfterAKillAnywhereEachReceiptIsThereWholeOrNotAtAll) {
  MakeReceiptBook(16, true);
  {
    CSelection* all = CSelection::New(kTransactionFile, "");
    all->AllRecords();
    ASSERT_TRUE(PostTransactions(all, 0, -1));
    all->Dispose();
  }
  for (int n = 0; n < 3; ++n) AddPostedInvoice({"A" + std::to_string(n), "ACME", "1100", 115.0 + n, 15});
  for (int n = 0; n < 3; ++n) {
    InvoiceSpec spec{"E" + std::to_string(n), "EURO", "1150", 200.0 + 10 * n};
    spec.currency = "EUR";
    spec.rate = 2.5;
    ASSERT_NE(AddPostedInvoice(spec), 0u);
  }
  ASSERT_EQ(Joined(BookFaults()), "");
  ASSERT_EQ(Joined(PaidAmountFaults()), "");
  const std::vector<PlannedReceipt> plan = PlanReceipts();
  size_t foreign = 0, withNotes = 0;
  for (const PlannedReceipt& planned : plan) {
    foreign += !planned.currency.empty();
    for (const PlannedAllocation& allocation : planned.allocations) withNotes += allocation.writeOff || allocation.discount;
  }
  ASSERT_GE(plan.size(), 3u);
  ASSERT_EQ(foreign, 1u);
  ASSERT_GT(withNotes, 2u);
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);

  const std::vector<std::string> points = {
      "payment:1",      "payment:4",    "invoice:1",     "invoice:3",   "creditnote:1", "creditnote:2",
      "lines:1",        "lines:2",      "ledger:1",      "ledger:5",    "mark:2",       "end:1",
      "end:4",          "flush:2",      "store:3",       "store:25",    "receipt:1",    "receipt:2",
      "payment@EUR:1",  "invoice@EUR:2", "creditnote@EUR:1", "lines@EUR:1", "mark@EUR:1",  "end@EUR:2",
      "none"};
  size_t partial = 0;
  for (const std::string& point : points) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
    if (!RunHelper(DocumentPath(), point)) {
      ADD_FAILURE() << "the helper did not end at " << point;
      continue;
    }
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << point;
    const size_t found = ReceiptsFound(plan, point);
    partial += found > 0 && found < plan.size();
    if (point == "none") EXPECT_EQ(found, plan.size());
    EXPECT_EQ(Joined(PaidAmountFaults()), "") << point;
    EXPECT_EQ(Joined(BookFaults()), "") << point;
    EXPECT_EQ(CheckCurrencyDeltas(nullptr), 0) << point;
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
  EXPECT_GT(partial, 5u) << "kills between the first and the last receipt were met";
}

}  // namespace
}  // namespace qs_test
