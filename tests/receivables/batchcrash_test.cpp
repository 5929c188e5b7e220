// A program recording a batch of five receipts (a written-off rest, a prompt-payment
// discount, an overpayment, an earlier overpayment allocated, a head office paying its
// branches) is killed at each record store, inside the creation routines and inside
// posting. Reopening restores the journal: the batch is there whole or not at all, the
// oracles find nothing, and the receipt series' next number lies above every stored
// receipt's.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "database/structure_check.h"
#include "helpers/batchreceipt_script.h"
#include "model/document/docsettings.h"
#include "posting/posting_fixture.h"
#include "posting/receiptbook.h"

// The test saves one prepared book as a pristine copy, then for each kill point puts that copy
// back, lets a separate helper process work on it and reopens the result here. What it finds is
// reduced to a BatchState and compared with two others: the state before the batch and the state
// an undisturbed run leaves. The undisturbed run, the point "none", has to come first because it
// supplies the whole state for the later points.
extern char** environ;

namespace qs_test {
namespace {

class BatchCrashTest : public PostingFixture {
 protected:
  // True when the helper ended as the point demands: exit code 0 for "none", death by SIGKILL for
  // a named point. A helper that runs to its normal end on a named point gives false, which the
  // loop reads as a point the batch never reached.
  static bool RunBatchHelper(const std::string& path, const std::string& point) {
    const char* argv[] = {QS_BATCHRECEIPTCRASH_HELPER, path.c_str(), point.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, QS_BATCHRECEIPTCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return false;
    int status = 0;
    waitpid(child, &status, 0);
    if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  struct BatchState {
    int receipts = 0, notes = 0;
    double paid = 0, held = 0;
    int64_t highestRT = 0;
    // highestRT stays out of the comparison, as it serves the number check alone. The sums are
    // doubles, so they count as equal within half a cent.
    bool operator==(const BatchState& o) const {
      return receipts == o.receipts && notes == o.notes && std::fabs(paid - o.paid) < 0.005 &&
             std::fabs(held - o.held) < 0.005;
    }
  };
  // Reads the digits at the end of a reference: "RT000100" gives 100, and "R-OLD", which ends in
  // no digit, gives -1.
  static int64_t NumberOf(const std::string& reference) {
    size_t at = reference.size();
    while (at > 0 && std::isdigit(static_cast<unsigned char>(reference[at - 1]))) --at;
    return at < reference.size() ? std::stoll(reference.substr(at)) : -1;
  }
  static BatchState SeenBatch() {
    BatchState state;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 p, ref;
      const std::string type = PText(t.RType(p));
      if (type == "CRD") {
        ++state.receipts;
        const std::string reference = PText(t.ROurRef(ref));
        if (reference.rfind("RT", 0) == 0) state.highestRT = std::max(state.highestRT, NumberOf(reference));
      }
      if (type == "DII" && t.RGross() > 0) state.paid += t.RAmtPaid();
      // Counts posted DI transactions with a negative gross, while the paid sum above takes DII
      // ones with a positive gross, so a note made by the batch shows here and not in paid.
      if (type.rfind("DI", 0) == 0 && t.RGross() < 0 && t.IsPosted()) ++state.notes;
    });
    Walk<CPayment>(kPaymentsFile, [&](CPayment& payment, CSelection&) {
      if (IsOverpaymentID(payment.RInvoice())) state.held += payment.RGross();
    });
    return state;
  }
};

TEST_F(BatchCrashTest, AfterAKillAnywhereTheBatchIsThereWholeOrNotAtAll) {
  MakeReceiptBook();
  for (const char* code : {"BETA", "NEW", "OLD", "HO.", "HO.A", "HO.B"}) AddCustomer(code, "1100", "");
  AddPostedInvoice({"A1", "ACME", "1100", 115, 15});
  AddPostedInvoice({"B1", "BETA", "1100", 80});
  AddPostedInvoice({"O1", "OLD", "1100", 30});
  AddPostedInvoice({"H1", "HO.A", "1100", 40});
  AddPostedInvoice({"H2", "HO.B", "1100", 25});
  {
    StSessionTransaction batch(22);
    // This receipt of 50 from OLD is recorded before the first SeenBatch, so it belongs to the
    // state before and is not counted as the batch's work.
    const uint32_t cash = AddCashHeader("R-OLD", "OLD", 50);
    Entry entry("R-OLD", "OLD", 50);
    std::string refusal;
    ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal)) << refusal;
  }
  {
    StSessionTransaction change(25);
    Str255 first;
    StdToP("RT000100", first);
    ASSERT_TRUE(NumberService::ChangeSequence(kRT, first, nullptr));
  }
  // The oracles must find nothing before the first kill, or a later fault could not be laid to it.
  ASSERT_EQ(Joined(BookFaults()) + Joined(PaymentFaults()), "");
  const BatchState before = SeenBatch();
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);

  // 55 points in all: "none", 8 places times 3 occurrences, and the 30 odd store numbers from 1 to
  // 59.
  std::vector<std::string> points = {"none"};
  for (const char* where : {"payment", "invoice", "creditnote", "lines", "ledger", "mark", "flush", "end"})
    for (int n = 1; n <= 3; ++n) points.push_back(std::string(where) + ":" + std::to_string(n));
  for (int n = 1; n <= 60; n += 2) points.push_back("store:" + std::to_string(n));
  BatchState whole;
  bool wholeKnown = false;
  int absent = 0, wholes = 0;
  for (const std::string& point : points) {
    // Session files left by an earlier point go before the pristine copy returns, so that a
    // reopening does not meet leftovers of another run.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
    if (!RunBatchHelper(DocumentPath(), point)) {
      // A point beyond the batch's last one: the helper ends normally.
      if (point != "none") continue;
      ADD_FAILURE() << "the helper did not record the batch";
      continue;
    }
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << point;
    const BatchState after = SeenBatch();
    if (point == "none") {
      whole = after;
      wholeKnown = true;
      EXPECT_EQ(after.receipts, before.receipts + 4);
      EXPECT_EQ(after.notes, before.notes + 2);
    }
    // Without the guard, a failed "none" run would leave whole at its zero defaults and the
    // comparison would mean nothing.
    const bool isWhole = wholeKnown && after == whole;
    const bool isAbsent = after == before;
    EXPECT_TRUE(isWhole || isAbsent) << point << ": " << after.receipts << " receipts, paid " << after.paid
                                     << ", held " << after.held << ", notes " << after.notes;
    wholes += isWhole;
    absent += isAbsent;
    EXPECT_EQ(Joined(BookFaults()), "") << point;
    EXPECT_EQ(Joined(PaymentFaults()), "") << point;
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << point;
    Str255 next;
    NumberService::Int_GetNextReferenceNumber(kRT, next, nullptr);
    // Strictly greater: with RT000103 stored, the next number must be 104 or more. If no RT
    // receipt is stored, highestRT is 0.
    EXPECT_GT(NumberOf(PText(next)), after.highestRT) << point << ": next " << PText(next);
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
  // Guards against passing emptily: at least 11 kills must have left the book as it was. The
  // "none" run can meet the second count by itself.
  EXPECT_GT(absent, 10) << "kills inside the batch were met";
  EXPECT_GE(wholes, 1);
}

}  // namespace
}  // namespace qs_test
