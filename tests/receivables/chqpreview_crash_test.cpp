// A program creating the payments of a run (a head office paying for its branches, a
// supplier taking a credit note, a plain supplier) is killed at each record store, inside
// the creation routines and inside posting. Reopening restores the journal: the run's
// payments are there whole or not at all, the oracles find nothing, and the cheque series
// continues above every stored payment's number.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "database/structure_check.h"
#include "posting/posting_fixture.h"
#include "posting/receiptbook.h"
#include "support/processes.h"

namespace qs_test {
namespace {

// Marks supplier invoices for payment, keeps a pristine copy of the book, and for each kill point
// has a helper process create the payments on a fresh copy. Each result is reopened, reduced to a
// RunState and matched against the state before the run and the state an undisturbed run leaves.
// The point "none" must be first in the list, since it provides that second state. Points at which
// the helper does not end as expected are skipped, so a closing count makes sure that enough kills
// took effect.
class PaymentPostCrashTest : public PostingFixture {
 protected:
  // Expects 0 from RunProgram for "none" and -1 for a named point. Any other result gives false,
  // and the loop then passes over a named point but reports a failure for "none".
  static bool RunPayRunHelper(const std::string& path, const std::string& point) {
    const int ended = RunProgram({QS_PAYMENTPOSTCRASH_HELPER, path, point});
    return ended == (point == "none" ? 0 : -1);
  }
  static int64_t ChequeNumberOf(const std::string& reference) {
    size_t at = reference.size();
    while (at > 0 && std::isdigit(static_cast<unsigned char>(reference[at - 1]))) --at;
    return at < reference.size() ? std::stoll(reference.substr(at)) : -1;
  }
  struct RunState {
    int payments = 0;
    double paid = 0, marked = 0;
    int64_t highest = 0;
    // highest is left out, as it is used for the series check alone. marked is compared as well as
    // paid, so payments stored while the invoices keep their pay amounts match neither state.
    bool operator==(const RunState& o) const {
      return payments == o.payments && std::fabs(paid - o.paid) < 0.005 && std::fabs(marked - o.marked) < 0.005;
    }
  };
  static RunState SeenRun() {
    RunState state;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 p, ref;
      const std::string type = PText(t.RType(p));
      if (type == "CPC") {
        ++state.payments;
        // Keeps the largest number, since the walk need not meet the payments in number order.
        // "000900" reads as 900.
        state.highest = std::max(state.highest, ChequeNumberOf(PText(t.ROurRef(ref))));
      }
      if (type.rfind("CI", 0) == 0) {
        state.paid += t.RAmtPaid();
        state.marked += t.RPayAmount();
      }
    });
    return state;
  }
  static void Mark(uint32_t invoice, double amount) {
    ChangeRecord<CTransaction>(kTransactionFile, invoice, [&](CTransaction& t) { t.WPayAmount(amount); });
  }
};

TEST_F(PaymentPostCrashTest, AfterAKillAnywhereTheRunsPaymentsAreThereWholeOrNotAtAll) {
  MakeReceiptBook();
  AddCustomer("HO.", "1100", "", 0, 2);
  AddCustomer("HO.A", "1100", "", 0, 2);
  AddCustomer("HO.B", "1100", "", 0, 2);
  AddCustomer("BETA", "1100", "", 0, 2);
  const uint32_t s1 = AddPostedInvoice({"S1", "SUPP", "2100", 115, 15, true});
  const uint32_t h1 = AddPostedInvoice({"H1", "HO.A", "2100", 40, 0, true});
  const uint32_t h2 = AddPostedInvoice({"H2", "HO.B", "2100", 25, 0, true});
  const uint32_t b1 = AddPostedInvoice({"B1", "BETA", "2100", 80, 0, true});
  const uint32_t bc = AddPostedInvoice({"BC", "BETA", "2100", -30, 0, true});
  ASSERT_TRUE(s1 && h1 && h2 && b1 && bc);
  // S1 is marked for 100 of its 115, a part payment. The five marks make three payments: SUPP 100,
  // HO. 40 + 25 = 65 for its two branches, and BETA 80 - 30 = 50 after the credit note.
  Mark(s1, 100);
  Mark(h1, 40);
  Mark(h2, 25);
  Mark(b1, 80);
  Mark(bc, -30);
  {
    StSessionTransaction change(25);
    Str255 first, bank;
    StdToP("000900", first);
    StdToP("1000", bank);
    // The cheque series is looked up by bank, so the same code, 1000, is passed again when the
    // next number is asked for after each kill.
    ASSERT_TRUE(NumberService::ChangeSequence(kCQ, first, bank));
  }
  ASSERT_EQ(Joined(BookFaults()) + Joined(PaymentFaults()), "");
  const RunState before = SeenRun();
  ASSERT_EQ(SaveOpenDocument(), noErr);
  // The book is saved and closed before it is copied, so the copy holds the marks and the series
  // set above.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);

  std::vector<std::string> points = {"none"};
  for (const char* where : {"payment", "invoice", "creditnote", "lines", "ledger", "mark", "flush", "end"})
    for (int n = 1; n <= 3; ++n) points.push_back(std::string(where) + ":" + std::to_string(n));
  for (int n = 1; n <= 60; n += 2) points.push_back("store:" + std::to_string(n));
  RunState whole;
  bool wholeKnown = false;
  int absent = 0, wholes = 0;
  for (const std::string& point : points) {
    // Removes the session files of the previous point, which belong to a document that the copy
    // below replaces.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
    if (!RunPayRunHelper(DocumentPath(), point)) {
      if (point != "none") continue;  // a point beyond the run's last one
      ADD_FAILURE() << "the helper did not create the run";
      continue;
    }
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << point;
    const RunState after = SeenRun();
    if (point == "none") {
      whole = after;
      wholeKnown = true;
      // Amounts and counts are checked here once; the later points are held to them through
      // equality with whole.
      EXPECT_EQ(after.payments, before.payments + 3);
      EXPECT_NEAR(after.marked, 0, 0.005) << "paid invoices keep no pay amount";
    }
    const bool isWhole = wholeKnown && after == whole;
    const bool isAbsent = after == before;
    EXPECT_TRUE(isWhole || isAbsent) << point << ": " << after.payments << " payments, paid " << after.paid;
    wholes += isWhole;
    absent += isAbsent;
    EXPECT_EQ(Joined(BookFaults()), "") << point;
    EXPECT_EQ(Joined(PaymentFaults()), "") << point;
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << point;
    Str255 next, bank;
    StdToP("1000", bank);
    NumberService::Int_GetNextReferenceNumber(kCQ, next, bank);
    EXPECT_GT(ChequeNumberOf(PText(next)), after.highest) << point << ": next " << PText(next);
    // The document is closed before the next turn overwrites its file and hands it to another
    // helper.
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
  // More than 10 points must have left the run absent; otherwise the loop could pass with hardly a
  // kill inside the run.
  EXPECT_GT(absent, 10) << "kills inside the run were met";
  EXPECT_GE(wholes, 1);
}

}  // namespace
}  // namespace qs_test
