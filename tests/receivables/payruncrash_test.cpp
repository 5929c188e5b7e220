// A program marking every supplier invoice for payment, and one numbering the marked
// invoices' cheques, are killed at each record store. Reopening restores the journal: the
// marks are all there or none, the cheque series is moved past the run's numbers or left
// where it was, and the oracles find nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "database/structure_check.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "posting/posting_fixture.h"
#include "posting/receiptbook.h"
#include "support/processes.h"

namespace qs_test {
namespace {

class PayRunCrashTest : public PostingFixture {
 protected:
  static bool RunHelper(const std::string& path, const std::string& step, const std::string& point) {
    const int ended = RunProgram({QS_PAYRUNCRASH_HELPER, path, step, point});
    return ended == (point == "none" ? 0 : -1);
  }
  static int MarkedInvoices() {
    int marked = 0;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 p;
      if (PText(t.RType(p)) == "CII" && t.RPayAmount() != 0) ++marked;
    });
    return marked;
  }
  static std::string NextCheque() {
    Str255 code, next;
    StdToP("1000", code);
    NumberService::Int_GetNextReferenceNumber(kCQ, next, code);
    return PToStd(next);
  }
  // Every mark set (or not), then the document closed as the pristine copy to kill from.
  std::string Pristine(bool marked) {
    MakeReceiptBook();
    AddCustomer("ALDER", "1100", "", 0, 2);
    AddCustomer("BIRCH", "1100", "", 0, 2);
    const std::vector<std::pair<std::string, double>> invoices = {{"ALDER", 120}, {"BIRCH", 80}, {"BIRCH", 15}};
    int n = 0;
    for (const auto& invoice : invoices) {
      const double gross = invoice.second;
      const uint32_t sequence = AddPostedInvoice({"PI" + std::to_string(++n), invoice.first, "2100", gross, 0, true});
      if (marked) ChangeRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) { t.WPayAmount(gross); });
    }
    {
      StSessionTransaction series(25);
      Str255 code, number;
      StdToP("1000", code);
      StdToP("500001", number);
      NumberService::ChangeSequence(kCQ, number, code);
    }
    EXPECT_EQ(Joined(BookFaults()) + Joined(PaymentFaults()), "");
    EXPECT_EQ(SaveOpenDocument(), noErr);
    EXPECT_EQ(CloseOpenDocument(), noErr);
    const std::string pristine = folder.Path(marked ? "marked.qsd" : "unmarked.qsd");
    std::filesystem::copy_file(DocumentPath(), pristine, std::filesystem::copy_options::overwrite_existing);
    return pristine;
  }
  // Kills the step at every store in turn; check() sees each reopened document and answers
  // whether the step is there whole.
  template <typename Check>
  void KillEverywhere(const std::string& pristine, const std::string& step, Check check) {
    std::vector<std::string> points = {"none"};
    for (int n = 1; n <= 12; ++n) points.push_back("store:" + std::to_string(n));
    int whole = 0, absent = 0;
    for (const std::string& point : points) {
      for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
        if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
      std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
      if (!RunHelper(DocumentPath(), step, point)) {
        if (point.rfind("store:", 0) == 0) continue;  // beyond the step's last store
        ADD_FAILURE() << "the helper did not end at " << point;
        continue;
      }
      ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << point;
      const int state = check(point);
      whole += state == 1;
      absent += state == 0;
      EXPECT_NE(state, -1) << step << " half done after a kill at " << point;
      if (point == "none") EXPECT_EQ(state, 1);
      EXPECT_EQ(Joined(BookFaults()) + Joined(PaymentFaults()), "") << point;
      EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << point;
      ASSERT_EQ(CloseOpenDocument(), noErr) << point;
    }
    EXPECT_GE(whole, 1);
    EXPECT_GE(absent, 1) << "a kill inside the step was met";
  }
};

TEST_F(PayRunCrashTest, MarksForPaymentAreAllThereOrNoneAfterAKill) {
  const std::string pristine = Pristine(false);
  KillEverywhere(pristine, "mark", [](const std::string&) {
    const int marked = MarkedInvoices();
    return marked == 3 ? 1 : marked == 0 ? 0 : -1;
  });
}

TEST_F(PayRunCrashTest, NumberingTheChequesMovesTheSeriesWholeOrNotAtAllAfterAKill) {
  const std::string pristine = Pristine(true);
  KillEverywhere(pristine, "number", [](const std::string&) {
    const std::string next = NextCheque();
    return next == "700003" ? 1 : next == "500001" ? 0 : -1;
  });
}

}  // namespace
}  // namespace qs_test
