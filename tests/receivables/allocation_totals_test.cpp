// The receipt window's totals over its invoice grid follow every change the grid makes:
// typed amounts, clicks, a new date, a sort, a distribution. After each, the totals the
// window shows equal adding up its invoice copies afresh, and a key in one row's pay amount
// reads only that row again.
#include <gtest/gtest.h>

#include <string>

#include "model/transactions/transaction.h"
#include "receivables/allocation/distribute.h"
#include "receivables/allocation/entrypane.h"
#include "receivables/allocation_fixture.h"

namespace qs_test {
namespace {

// The written-off total under the invoice list of the entry window.
constexpr int16_t kWrittenOffAmount = 69;

constexpr tDate kTotalsDayLength = 86400;

class AllocationTotalsTest : public AllocationTest {
 protected:
  // The window's totals equal the copies' own, exactly.
  void ExpectTotalsOfTheCopies(const std::string& step) {
    const tDate date = tDate(form->GetDate(trnitem::kDate));
    double sums[4] = {};
    for (int32_t row = 0; row < grid->rows; ++row) {
      CTransaction* invoice = Row(row);
      ASSERT_NE(invoice, nullptr);
      const double gross = invoice->RGross(), discounted = invoice->RPromptPaymentGross();
      const tDate expires = invoice->RPromptDiscountDueDate();
      const double due = discounted > 0 && gross > 0 && expires != 0 && date <= expires ? discounted : gross;
      sums[0] += gross;
      sums[1] += due - invoice->RAmtPaid();
      sums[3] += invoice->RPayAmount();
      if (invoice->RFlags() & fTrans_WrittenOff) sums[2] += gross - invoice->RAmtPaid() - invoice->RPayAmount();
    }
    for (int n = 0; n < 4; ++n) EXPECT_EQ(form->sums[n], sums[n]) << step << ", total " << n;
    EXPECT_EQ(form->paymentTotal, sums[3]) << step;
  }
  // The key's notice for the text typed into the row's pay cell; the cell stays open.
  void Key(int32_t row, const std::string& text) {
    grid->GoToCell(LongPoint{row, CEntryPane::kPayColumn});
    CAdHocText* editor = grid->CurrentEditor();
    ASSERT_NE(editor, nullptr);
    editor->SetTextPtr(text.data(), text.size());
    editor->SetChanged(true);
    grid->DoCommand(kItemMessage | grid->itemNumber);
  }
  void Leave() {
    if (CAdHocText* editor = grid->CurrentEditor()) EXPECT_TRUE(editor->Exit());
  }
  const tDate today = CurrentDate();
};

TEST_F(AllocationTotalsTest, EveryChangeTheGridMakesReachesTheWindowsTotals) {
  Invoice("A1", "ACME", 60, today - 3 * kTotalsDayLength);
  Invoice("P1", "ACME", 100, today - 2 * kTotalsDayLength, 95, today + 5 * kTotalsDayLength);
  Invoice("C1", "ACME", -10, today - kTotalsDayLength);
  Invoice("B1", "ACME", 90.10, today);
  OpenFor("CR", "ACME", today);
  ASSERT_EQ(grid->rows, 4);
  ExpectTotalsOfTheCopies("listed");

  Key(0, "30.05");
  EXPECT_DOUBLE_EQ(PayOf(0), 30.05);
  ExpectTotalsOfTheCopies("first key");
  EXPECT_LE(form->invoiceTotals.RowsRead(), 1) << "a key reads its own row only";
  Leave();
  ExpectTotalsOfTheCopies("left");

  Key(3, "90.10");
  EXPECT_LE(form->invoiceTotals.RowsRead(), 1);
  ExpectTotalsOfTheCopies("second row");
  Key(3, "12.5");
  ExpectTotalsOfTheCopies("typed over");
  Leave();
  Key(2, "-4");
  ExpectTotalsOfTheCopies("credit note");
  Leave();

  Click(1, CEntryPane::kOutstandingColumn);  // paid with its discount
  EXPECT_DOUBLE_EQ(PayOf(1), 95);
  ExpectTotalsOfTheCopies("outstanding clicked");
  Click(3, CEntryPane::kWriteOffColumn);
  ASSERT_TRUE(Marked(3, fTrans_WrittenOff));
  ExpectTotalsOfTheCopies("written off");
  EXPECT_NE(form->sums[2], 0);

  ASSERT_TRUE(grid->SortByColumn(CEntryPane::kGrossColumn, kSortDescending));
  Key(0, "1");
  ExpectTotalsOfTheCopies("sorted, then a key");
  Leave();

  grid->ValidateForDate(today + 9 * kTotalsDayLength);
  form->SetDate(trnitem::kDate, int32_t(today + 9 * kTotalsDayLength));
  form->SumColumns();
  ExpectTotalsOfTheCopies("a later date");

  form->SetFloat(trnitem::kGross, 150);
  grid->GoToCell(LongPoint{0, CEntryPane::kPayColumn});
  Leave();
  DistributeToInvoices(kDistributeInOrder, 150, grid, grid->List(), today);
  Key(1, "2");
  ExpectTotalsOfTheCopies("distributed, then a key");
  EXPECT_EQ(Told(), "");
}

// A typed amount above what is owed is refused: the cell shows what is owed, and the row and
// the window's Pay total hold that, not what was typed.
TEST_F(AllocationTotalsTest, ARefusedAmountLeavesTheTotalsAtWhatTheCellShows) {
  Invoice("A1", "ACME", 134.17, today);
  OpenFor("CR", "ACME", today);
  ASSERT_EQ(grid->rows, 1);
  Key(0, "200");
  CAdHocText* editor = grid->CurrentEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->Exit());
  EXPECT_EQ(editor->GetString(), "134.17");
  EXPECT_DOUBLE_EQ(PayOf(0), 134.17);
  ExpectTotalsOfTheCopies("refused");
  EXPECT_DOUBLE_EQ(form->sums[3], 134.17);
}

// What the write-off marks leave unpaid shows under the grid as money, with its cents.
TEST_F(AllocationTotalsTest, TheWrittenOffTotalShowsItsCents) {
  Invoice("A1", "ACME", 134.17, today);
  OpenFor("CR", "ACME", today);
  Key(0, "84.67");
  Leave();
  Click(0, CEntryPane::kWriteOffColumn);
  ASSERT_TRUE(Marked(0, fTrans_WrittenOff));
  ASSERT_DOUBLE_EQ(form->sums[2], 49.50);
  EXPECT_EQ(form->GetFieldString(kWrittenOffAmount), "49.50");
}

}  // namespace
}  // namespace qs_test
