// A program writing off five invoices, or making a foreign contra, is killed at the records
// it stores and inside the posting of what it made. Reopening restores the journal: the
// tables are the pristine book's, or the command is there whole; the books are sound and
// the structure clean.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/transactions/payments.h"
#include "posting/receipt_fixture.h"
#include "structure_check.h"
#include "support/processes.h"

namespace qs_test {
namespace {

const std::vector<int16_t> kCrashTables = {kTransactionFile, kDetailFile, kPaymentsFile, kLedgerFile, kNameFile};

// What the command leaves when it finished: every invoice of it complete and settled by
// Payments records, and what it wrote posted.
bool Finished(const std::string& command, const std::vector<uint32_t>& invoices) {
  bool whole = true;
  for (uint32_t invoice : invoices) {
    bool complete = false;
    ReadRecord<CTransaction>(kTransactionFile, invoice, [&](CTransaction& t) {
      complete = t.IsComplete() || (command == "contra" && t.RAmtPaid() != 0);
    });
    whole = whole && complete && PaymentsByInvoice(int32_t(invoice)).size() == 1;
  }
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 ref;
    const std::string reference = PText(t.ROurRef(ref));
    if (reference == "Contra" || (reference.size() == 3 && reference[0] == 'W' && reference[2] == '-'))
      whole = whole && t.IsPosted();
  });
  return whole;
}

class CorrectionsCrashTest : public ReceiptFixture {};

TEST_F(CorrectionsCrashTest, AfterAKillTheCommandIsThereWholeOrNotAtAll) {
  OpenPeriods(1);
  std::vector<uint32_t> writtenOff;
  for (int n = 1; n <= 5; ++n)
    writtenOff.push_back(AddPostedInvoice({"W" + std::to_string(n), "ACME", "1100", 100.0 + n, 0}));
  const uint32_t credit = AddPostedInvoice({"EC1", "EURO", "1150", -40, 0, false, "EUR", 2.5});
  const uint32_t invoice = AddPostedInvoice({"EI1", "EURO", "1150", 100, 0, false, "EUR", 2.0});
  ASSERT_EQ(Joined(BookFaults()), "");
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);
  ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  const std::string pristineDigest = TablesDigest(kCrashTables);
  ASSERT_EQ(CloseOpenDocument(), noErr);

  struct Run {
    std::string command;
    std::vector<uint32_t> invoices;
    std::vector<std::string> points;
  };
  const Run runs[] = {
      {"writeoff", writtenOff, {"store:1", "store:4", "store:9", "store:17", "store:30", "ledger:1", "ledger:4",
                                "mark:3", "flush:1", "end:1", "none"}},
      {"contra", {credit, invoice}, {"store:1", "store:2", "store:3", "store:5", "ledger:1", "mark:1", "flush:1",
                                     "end:1", "none"}},
  };
  for (const Run& run : runs) {
    int finished = 0, untouched = 0;
    for (const std::string& point : run.points) {
      SCOPED_TRACE(run.command + " " + point);
      for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
        if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
      std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
      const int status = RunToEnd({QS_CORRECTIONSCRASH_HELPER, DocumentPath(), point, run.command});
      if (point == "none")
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the command was refused";
      else
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the helper did not end there";
      ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
      const bool same = TablesDigest(kCrashTables) == pristineDigest;
      const bool whole = Finished(run.command, run.invoices);
      EXPECT_TRUE(same || whole) << "a part of the command stands";
      same ? ++untouched : ++finished;
      if (point == "none") EXPECT_TRUE(whole);
      EXPECT_EQ(Joined(BookFaults()), "");
      EXPECT_EQ(Joined(PaidAmountFaults()), "");
      EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
      ASSERT_EQ(CloseOpenDocument(), noErr);
    }
    EXPECT_GT(untouched, 0) << run.command;
  }
}

}  // namespace
}  // namespace qs_test
