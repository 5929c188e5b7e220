// A program allocating ACME's earlier overpayment over two invoices, the first with its
// rest written off, is killed at each record store, inside the creation routine and
// inside the credit note's posting. Reopening restores the journal: the allocation is
// there whole (the invoices paid, the write-off credit note posted and paid, the
// overpayment reduced, the ageing moved) or not at all, and the oracles find nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers/overpayment_script.h"
#include "posting/posting_fixture.h"
#include "posting/receiptbook.h"
#include "database/structure_check.h"

// Builds a small document with two posted invoices and a receipt, then has a separate helper
// process run the allocation on a copy of it, once for each kill point. The test closes the
// document before the helper runs and opens it again afterwards, so whatever state it reads comes
// from disk. The plan taken at the start gives the invoices and amounts, and the totals read
// before and after are compared against it. A round passes when those totals match one of two
// complete outcomes and the book, payment and structure checks report nothing.
extern char** environ;

namespace qs_test {
namespace {

class OverpaymentCrashTest : public PostingFixture {
 protected:
  // True when the child ended the way the point asks for: exit code 0 for "none", death by SIGKILL
  // for the others. A spawn that fails, or a child that exits by itself at a kill point, gives
  // false.
  static bool RunHelper(const std::string& path, const std::string& point) {
    const char* argv[] = {QS_OVERPAYMENTCRASH_HELPER, path.c_str(), point.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, QS_OVERPAYMENTCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return false;
    int status = 0;
    // Blocks until the child is gone, so the document is not reopened while the helper still has
    // it.
    waitpid(child, &status, 0);
    if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  struct State {
    double paidFirst = 0, paidSecond = 0, held = 0;
    int notes = 0;
  };
  // Reads the figures by walking the open document's tables, so it must run between open and
  // close. The plan's invoices are matched by sequence number, and the held amount is the sum of
  // the payments that carry an overpayment ID.
  static State Seen(const OverpaymentPlan& plan) {
    State state;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
      Str255 p;
      if (s.SequenceNumber() == plan.pays[0].invoice) state.paidFirst = t.RAmtPaid();
      if (s.SequenceNumber() == plan.pays[1].invoice) state.paidSecond = t.RAmtPaid();
      if (PText(t.RType(p)).rfind("DI", 0) == 0 && t.RGross() < 0 && t.IsPosted()) ++state.notes;
    });
    Walk<CPayment>(kPaymentsFile, [&](CPayment& payment, CSelection&) {
      if (IsOverpaymentID(payment.RInvoice())) state.held += payment.RGross();
    });
    return state;
  }
};

TEST_F(OverpaymentCrashTest, AfterAKillAnywhereTheAllocationIsThereWholeOrNotAtAll) {
  MakeReceiptBook();
  AddPostedInvoice({"A1", "ACME", "1100", 115, 15});
  AddPostedInvoice({"A2", "ACME", "1100", 60});
  {
    StSessionTransaction batch(22);
    const uint32_t cash = AddCashHeader("R1", "ACME", 200);
    Entry entry("R1", "ACME", 200);
    std::string refusal;
    ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal)) << refusal;
  }
  const OverpaymentPlan plan = PlanOverpaymentAllocation();
  ASSERT_GE(plan.slot, 0);
  ASSERT_EQ(plan.pays.size(), 2u);
  ASSERT_TRUE(plan.pays[0].writeOff);
  ASSERT_EQ(Joined(BookFaults()) + Joined(PaymentFaults()), "");
  const State before = Seen(plan);
  ASSERT_EQ(SaveOpenDocument(), noErr);
  // The copy is taken after saving and closing, so it holds the finished starting state.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);

  std::vector<std::string> points = {"payment:1", "payment:2", "payment:3", "payment:4", "invoice:1",
                                     "invoice:2", "creditnote:1", "ledger:1", "ledger:2", "mark:1",
                                     "flush:1",   "end:1",       "none"};
  for (int n = 1; n <= 24; ++n) points.push_back("store:" + std::to_string(n));
  int whole = 0, absent = 0;
  for (const std::string& point : points) {
    // Session files left by the previous round go first, so the fresh copy is not opened beside
    // another round's leftovers.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
    if (!RunHelper(DocumentPath(), point)) {
      // A store beyond the allocation's last one: the helper ends normally.
      if (point.rfind("store:", 0) == 0) continue;
      ADD_FAILURE() << "the helper did not end at " << point;
      continue;
    }
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << point;
    const State after = Seen(plan);
    const double allocated = plan.pays[0].amount + plan.pays[1].amount;
    // The first invoice must reach its gross, because the write-off covers what the allocation
    // leaves. The held money falls only by the allocated amounts: if 100 went to an invoice of
    // 115, it would read 115 paid while 100 left the overpayment.
    const bool isWhole = std::fabs(after.paidFirst - plan.pays[0].gross) < 0.005 &&
                         std::fabs(after.paidSecond - plan.pays[1].amount) < 0.005 && after.notes == before.notes + 1 &&
                         std::fabs(after.held - (before.held - allocated)) < 0.005;
    const bool isAbsent = std::fabs(after.paidFirst - before.paidFirst) < 0.005 &&
                          std::fabs(after.paidSecond - before.paidSecond) < 0.005 && after.notes == before.notes &&
                          std::fabs(after.held - before.held) < 0.005;
    // A mixture, such as one invoice paid and the held amount unchanged, matches neither outcome
    // and fails here.
    EXPECT_TRUE(isWhole || isAbsent) << point << ": paid " << after.paidFirst << " and " << after.paidSecond
                                     << ", held " << after.held << ", notes " << after.notes;
    whole += isWhole;
    absent += isAbsent;
    if (point == "none") EXPECT_TRUE(isWhole);
    EXPECT_EQ(Joined(BookFaults()), "") << point;
    EXPECT_EQ(Joined(PaymentFaults()), "") << point;
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
  // Guards against a run in which the kills all landed after the allocation was already complete.
  EXPECT_GT(absent, 10) << "kills inside the allocation were met";
  EXPECT_GE(whole, 1);
}

}  // namespace
}  // namespace qs_test
