// A program importing a payments file of 60 lines (receipts paying customer invoices and
// supplier payments paying bills) is killed at record stores, posting points, the receipt
// builder's points and after whole transactions of the import pass. Reopening restores the
// journal: the book is as before, or the whole file is there (every transaction once, every
// invoice paid); the books are sound either way, and the same file imported again over the
// whole import writes nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "posting/receipt_fixture.h"
#include "support/processes.h"

namespace qs_test {
namespace paymentcrash {

constexpr int kImportPairs = 30;

std::string PaymentCrashDigest() {
  return TablesDigest({kTransactionFile, kDetailFile, kPaymentsFile, kLedgerFile, kNameFile, kAccountFile});
}

struct ImportSeen {
  int receipts = 0, payments = 0, unpaid = 0;
};

ImportSeen SeeImport() {
  ImportSeen seen;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 p;
    const std::string ref = PToStd(t.ROurRef(p));
    if (ref.starts_with("PR")) ++seen.receipts;
    if (ref.starts_with("PP")) ++seen.payments;
    if ((ref[0] == 'I' || ref[0] == 'B') && std::fabs(t.RGross() - t.RAmtPaid()) > 0.001) ++seen.unpaid;
  });
  return seen;
}

class PaymentImportCrashTest : public ReceiptFixture {};

TEST_F(PaymentImportCrashTest, AfterAKillInTheImportPassTheFileIsWholeOrAbsent) {
  std::string text;
  for (int n = 0; n < kImportPairs; ++n) {
    const std::string k = std::to_string(n);
    ASSERT_NE(AddPostedInvoice({"I" + k, "ACME", "1100", 100.0 + n}), 0u);
    InvoiceSpec bill{"B" + k, "SUPP", "2100", 40.0 + n};
    bill.purchase = true;
    ASSERT_NE(AddPostedInvoice(bill), 0u);
    text += "ACME\tI" + k + "\t" + std::to_string(100 + n) + "\t" + std::to_string(100 + n) + "\tCR\t1000\tPR" + k + "\r";
    text += "SUPP\tB" + k + "\t" + std::to_string(40 + n) + "\t" + std::to_string(40 + n) + "\tCP\t1000\tPP" + k + "\r";
  }
  ASSERT_EQ(Joined(BookFaults()), "");
  const std::string payments = folder.Path("payments.txt");
  std::ofstream(payments, std::ios::binary) << text;
  const std::string before = PaymentCrashDigest();
  const std::string path = DocumentPath();
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(path, pristine);

  const std::vector<std::string> points = {"store:1",  "store:40",   "store:200",  "payment:1", "payment:33",
                                           "invoice:9", "lines:1",   "lines:45",   "ledger:1",  "ledger:50",
                                           "mark:5",    "end:1",     "end:30",     "written:1", "written:59",
                                           "imported:1", "none"};
  int whole = 0, absent = 0;
  for (const std::string& point : points) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
    const int status = RunToEnd({QS_PAYMENTIMPORTCRASH_HELPER, path, payments, point});
    if (point == "none")
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not finish";
    else
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child did not end at " << point;

    ASSERT_EQ(::OpenDocumentFile(path), noErr) << point;
    const ImportSeen seen = SeeImport();
    if (PaymentCrashDigest() == before) {
      ++absent;
      EXPECT_EQ(seen.receipts + seen.payments, 0) << point;
    } else {
      ++whole;
      EXPECT_EQ(seen.receipts, kImportPairs) << point;
      EXPECT_EQ(seen.payments, kImportPairs) << point;
      EXPECT_EQ(seen.unpaid, 0) << point;
    }
    EXPECT_EQ(Joined(BookFaults()), "") << point;
    EXPECT_EQ(Joined(PaymentFaults()), "") << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
  EXPECT_GT(whole, 0);
  EXPECT_GT(absent, 0);
  // The document of the last run holds the whole file: the same file again finds its
  // invoices paid and writes nothing.
  ASSERT_EQ(::OpenDocumentFile(path), noErr);
  const std::string imported = PaymentCrashDigest();
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const int again = RunToEnd({QS_PAYMENTIMPORTCRASH_HELPER, path, payments, "none"});
  EXPECT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 1) << "a second import was refused";
  ASSERT_EQ(::OpenDocumentFile(path), noErr);
  EXPECT_TRUE(PaymentCrashDigest() == imported);
  EXPECT_EQ(SeeImport().receipts, kImportPairs);
  ASSERT_EQ(CloseOpenDocument(), noErr);
}

}  // namespace paymentcrash
}  // namespace qs_test
