// The invoice totals kept per row: the sums equal adding up the copies themselves, bit for
// bit, whichever rows change, as long as each change is noted; rows replaced or reordered
// are read again even when the caller vouches for its notes.
#include <gtest/gtest.h>

#include <random>

#include "foundation/core/objects.h"
#include "model/transactions/transaction.h"
#include "transactions/entry/invoicetotals.h"

namespace {

constexpr tDate kTotalsDay = 1700000000;

// The totals as the window took them before the rows were kept: each copy read afresh.
void NaiveInvoiceTotals(const CList& rows, tDate date, double sums[4]) {
  for (int n = 0; n < 4; ++n) sums[n] = 0;
  for (int32_t n = 1; n <= rows.GetNumItems(); ++n) {
    auto* invoice = dynamic_cast<CTransaction*>(rows.NthItem(n));
    if (!invoice) continue;
    const double gross = invoice->RGross(), promptGross = invoice->RPromptPaymentGross();
    const tDate promptDate = invoice->RPromptDiscountDueDate();
    const double due = promptGross > 0 && gross > 0 && promptDate != 0 && date <= promptDate ? promptGross : gross;
    sums[0] += gross;
    sums[1] += due - invoice->RAmtPaid();
    sums[3] += invoice->RPayAmount();
    if (invoice->RFlags() & fTrans_WrittenOff) sums[2] += gross - invoice->RAmtPaid() - invoice->RPayAmount();
  }
}

class InvoiceTotalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list = new CXList;
    list->IList();
  }
  void TearDown() override { list->DisposeAll(); }

  CTransaction* AddRow(double gross, double paid, double discounted = 0, tDate expires = 0) {
    auto* invoice = new CTransaction;
    invoice->IRecord(nullptr);
    invoice->WGross(gross);
    invoice->WAmtPaid(paid);
    invoice->WPromptPaymentGross(discounted);
    invoice->WPromptDiscountDueDate(expires);
    rows().Append(invoice);
    return invoice;
  }
  CTransaction* At(int32_t row) { return static_cast<CTransaction*>(rows().NthItem(row + 1)); }

  // The kept totals equal the naive ones exactly.
  void ExpectSameSums(tDate date, const char* step) {
    double kept[4], naive[4];
    totals.Sum(&rows(), date, kept);
    NaiveInvoiceTotals(rows(), date, naive);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(kept[n], naive[n]) << step << ", sum " << n;
  }

  CXList* list = nullptr;
  CXList& rows() { return *list; }
  CInvoiceTotals totals;
};

TEST_F(InvoiceTotalsTest, NotedChangesReachTheSumsExactlyAndOnlyThoseRowsAreRead) {
  std::mt19937 random(20261217);
  std::uniform_int_distribution<int> cents(-50000, 500000);
  for (int n = 0; n < 1000; ++n) {
    const double gross = cents(random) / 100.0;
    AddRow(gross, n % 3 ? gross / 3 : 0, n % 5 ? 0 : gross * 0.97, n % 5 ? 0 : kTotalsDay + (n % 7 - 3) * 86400);
  }
  ExpectSameSums(kTotalsDay, "first");
  EXPECT_EQ(totals.RowsRead(), 1000);

  for (int step = 0; step < 300; ++step) {
    const int32_t row = int32_t(random() % 1000);
    CTransaction* invoice = At(row);
    switch (random() % 3) {
      case 0:
        invoice->WPayAmount(cents(random) / 100.0);
        break;
      case 1:
        invoice->WFlags(invoice->RFlags() ^ fTrans_WrittenOff);
        break;
      default:
        invoice->WAmtPaid(cents(random) / 100.0);
    }
    totals.RowChanged(row);
    CInvoiceTotals::StNotedRowsOnly noted(&totals);
    ExpectSameSums(kTotalsDay + (step % 9 - 4) * 86400, "after a noted change");
    ASSERT_EQ(totals.RowsRead(), 1) << "step " << step;
  }
}

TEST_F(InvoiceTotalsTest, RowsAreReadAgainUnlessTheCallerVouchesForItsNotes) {
  for (int n = 0; n < 6; ++n) AddRow(100 + n, 10);
  ExpectSameSums(kTotalsDay, "first");

  // A change no one noted, summed without a voucher: every row is read.
  At(2)->WPayAmount(40);
  ExpectSameSums(kTotalsDay, "unnoted");
  EXPECT_EQ(totals.RowsRead(), 6);

  CInvoiceTotals::StNotedRowsOnly noted(&totals);
  // Nothing changed: nothing read.
  ExpectSameSums(kTotalsDay, "unchanged");
  EXPECT_EQ(totals.RowsRead(), 0);

  // Rows reordered, added, removed or replaced are read again, notes or not.
  CObject* first = rows().NthItem(1);
  rows().MoveToIndex(first, 4);
  ExpectSameSums(kTotalsDay, "reordered");
  EXPECT_EQ(totals.RowsRead(), 6);
  AddRow(7, 0)->WPayAmount(7);
  ExpectSameSums(kTotalsDay, "added");
  EXPECT_EQ(totals.RowsRead(), 7);
  CObject* gone = rows().NthItem(3);
  rows().Remove(gone);
  gone->Dispose();
  ExpectSameSums(kTotalsDay, "removed");
  EXPECT_EQ(totals.RowsRead(), 6);

  // The whole list told changed (a distribution over every row): all read.
  for (int32_t row = 0; row < rows().GetNumItems(); ++row) At(row)->WPayAmount(1);
  totals.AllRowsChanged();
  ExpectSameSums(kTotalsDay, "distributed");
  EXPECT_EQ(totals.RowsRead(), 6);

  // Another list.
  auto* other = new CXList;
  other->IList();
  double sums[4];
  totals.Sum(other, kTotalsDay, sums);
  other->Dispose();
  EXPECT_EQ(sums[0], 0);
  totals.Sum(nullptr, kTotalsDay, sums);
  EXPECT_EQ(sums[3], 0);
  ExpectSameSums(kTotalsDay, "back");
  EXPECT_EQ(totals.RowsRead(), 6);
}

}  // namespace
