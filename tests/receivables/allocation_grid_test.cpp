// The allocation grid in the entry window over a real document: its cells, the outstanding
// amount at the receipt's date, typed pay amounts held to what is owed, the clicks on the
// outstanding amount and in the write-off and discount boxes, a new date re-checking every
// row, and the receipting locks a second holder is refused (and told of).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/memory.h"

#include "lists/columnsoverride.h"
#include "model/transactions/transaction.h"
#include "receivables/allocation/distributedlock.h"
#include "receivables/allocation/entrypane.h"
#include "receivables/allocation_fixture.h"

namespace qs_test {
namespace {

constexpr tDate kDay = 86400;
constexpr int32_t kWriteOff = fTrans_WrittenOff;
constexpr int32_t kDiscount = fTrans_PromptDiscountTaken;

class AllocationGridTest : public AllocationTest {
 protected:
  // An invoice of 100.00, 95.00 when paid by `expires`, and the window on the day given.
  void OpenDiscounted(tDate receiptDate) {
    Invoice("P1", "ACME", 100, today, 95, expires);
    OpenFor("CR", "ACME", receiptDate);
  }
  const tDate today = CurrentDate();
  const tDate expires = today + 5 * kDay;
};

TEST_F(AllocationGridTest, EachRowShowsItsInvoiceAndWhatIsOutstandingAtTheReceiptsDate) {
  Invoice("A1", "ACME", 60, today - kDay);
  struct Case {
    tDate date;
    const char* outstanding;
  };
  const Case cases[] = {{today + 4 * kDay, "95.00"}, {today + 5 * kDay, "95.00"}, {today + 6 * kDay, "100.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outstanding);
    if (!form) Invoice("P1", "ACME", 100, today, 95, expires);
    OpenFor("CR", "ACME", c.date);
    ASSERT_EQ(grid->rows, 2);
    EXPECT_EQ(Cell(0, CEntryPane::kInvoiceColumn), "A1");
    EXPECT_EQ(Cell(0, CEntryPane::kGrossColumn), "60.00");
    EXPECT_EQ(Cell(0, CEntryPane::kDiscountedColumn), "");  // no discount date
    EXPECT_EQ(Cell(0, CEntryPane::kExpiresColumn), "");
    EXPECT_EQ(Cell(0, CEntryPane::kOutstandingColumn), "60.00");
    EXPECT_EQ(Cell(1, CEntryPane::kDiscountedColumn), "95.00");
    EXPECT_NE(Cell(1, CEntryPane::kExpiresColumn), "");
    EXPECT_EQ(Cell(1, CEntryPane::kOutstandingColumn), c.outstanding);
    EXPECT_EQ(Cell(1, CEntryPane::kPayColumn), "0.00");
    EXPECT_EQ(Cell(1, CEntryPane::kWriteOffColumn), "0");
    EXPECT_EQ(Cell(1, CEntryPane::kDiscountColumn), "0");
    // Only the pay amount is typed.
    EXPECT_TRUE(grid->IsEditable(LongPoint{1, CEntryPane::kPayColumn}));
    EXPECT_FALSE(grid->IsEditable(LongPoint{1, CEntryPane::kOutstandingColumn}));
  }
  EXPECT_EQ(Told(), "");
}

TEST_F(AllocationGridTest, ATypedAmountAboveWhatIsOwedIsRefusedUnlessTheRestIsWrittenOff) {
  OpenDiscounted(today + 6 * kDay);
  ASSERT_TRUE(Type(0, "37.415"));
  EXPECT_DOUBLE_EQ(PayOf(0), 37.42);
  EXPECT_FALSE(Type(0, "120.00"));
  EXPECT_EQ(EditorText(), "100.00");  // the outstanding amount, put back
  ASSERT_TRUE(Type(0, "100.00"));
  EXPECT_DOUBLE_EQ(PayOf(0), 100);
  Click(0, CEntryPane::kWriteOffColumn);
  EXPECT_TRUE(Marked(0, kWriteOff));
  EXPECT_TRUE(Type(0, "120.00"));
  EXPECT_DOUBLE_EQ(PayOf(0), 120);
  // The receipt's total follows the grid.
  EXPECT_DOUBLE_EQ(form->sums[3], 120);
}

TEST_F(AllocationGridTest, ACreditNoteTakesOnlyAmountsBetweenItsCreditAndZero) {
  Invoice("C1", "ACME", -30, today);
  OpenFor("CR", "ACME");
  ASSERT_EQ(Cell(0, CEntryPane::kOutstandingColumn), "-30.00");
  const struct {
    const char* typed;
    bool accepted;
  } cases[] = {{"5.00", false}, {"-40.00", false}, {"-10.00", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(Type(0, c.typed), c.accepted);
  }
  EXPECT_DOUBLE_EQ(PayOf(0), -10);
  double low = 0, high = 0;
  grid->Range(LongPoint{0, CEntryPane::kPayColumn}, &low, &high);
  EXPECT_DOUBLE_EQ(low, -30);
  EXPECT_DOUBLE_EQ(high, 0);
}

TEST_F(AllocationGridTest, ClicksOnTheOutstandingAmountAndInTheBoxesSetTheAmountAndTheMarks) {
  Invoice("A1", "ACME", 60, today - kDay);
  OpenDiscounted(today);
  // An unpaid row is paid in full, then back to nothing.
  Click(0, CEntryPane::kOutstandingColumn);
  EXPECT_DOUBLE_EQ(PayOf(0), 60);
  Click(0, CEntryPane::kOutstandingColumn);
  EXPECT_DOUBLE_EQ(PayOf(0), 0);
  // While the discount runs the click takes it.
  Click(1, CEntryPane::kOutstandingColumn);
  EXPECT_DOUBLE_EQ(PayOf(1), 95);
  EXPECT_TRUE(Marked(1, kDiscount));
  // The write-off box takes over from the discount; off again it caps nothing below.
  Click(1, CEntryPane::kWriteOffColumn);
  EXPECT_TRUE(Marked(1, kWriteOff));
  EXPECT_FALSE(Marked(1, kDiscount));
  Click(1, CEntryPane::kWriteOffColumn);
  EXPECT_FALSE(Marked(1, kWriteOff));
  EXPECT_DOUBLE_EQ(PayOf(1), 95);
  // The discount box: off, then on with the discounted amount.
  Click(1, CEntryPane::kDiscountColumn);
  EXPECT_TRUE(Marked(1, kDiscount));
  EXPECT_DOUBLE_EQ(PayOf(1), 95);
  Click(1, CEntryPane::kDiscountColumn);
  EXPECT_FALSE(Marked(1, kDiscount));
  // The invoice without a discount has no box to click.
  Click(0, CEntryPane::kDiscountColumn);
  EXPECT_FALSE(Marked(0, kDiscount));
  EXPECT_EQ(Told(), "");
  EXPECT_DOUBLE_EQ(form->sums[3], 95);
}

TEST_F(AllocationGridTest, TheDiscountBoxAfterItsDateSaysItExpiredAndChangesNothing) {
  OpenDiscounted(today + 6 * kDay);
  Click(0, CEntryPane::kDiscountColumn);
  EXPECT_EQ(Told(), "Prompt payment discount expired | You may still write off the balance\n");
  EXPECT_FALSE(Marked(0, kDiscount));
  EXPECT_DOUBLE_EQ(PayOf(0), 0);
}

TEST_F(AllocationGridTest, ANewDateCapsThePayAmountsAndSetsOrClearsTheDiscountMark) {
  OpenDiscounted(today);
  Click(0, CEntryPane::kOutstandingColumn);  // 95.00 with the discount
  ASSERT_TRUE(Marked(0, kDiscount));
  grid->ValidateForDate(expires + kDay);  // the discount is gone: 95.00 stays, unmarked
  EXPECT_DOUBLE_EQ(PayOf(0), 95);
  EXPECT_FALSE(Marked(0, kDiscount));
  Row(0)->WPayAmount(100);
  grid->ValidateForDate(expires - kDay);  // back inside it: capped and marked
  EXPECT_DOUBLE_EQ(PayOf(0), 95);
  EXPECT_TRUE(Marked(0, kDiscount));
  Row(0)->WPayAmount(100);
  Row(0)->WFlags(Row(0)->RFlags() & ~kDiscount);
  grid->ValidateForDate(expires);  // on the last day: capped, not marked
  EXPECT_DOUBLE_EQ(PayOf(0), 95);
  EXPECT_FALSE(Marked(0, kDiscount));

  // The window's own date field, typed and left, re-checks the rows the same way.
  Row(0)->WPayAmount(100);
  Row(0)->WFlags(Row(0)->RFlags() | kWriteOff);
  form->SetDate(trnitem::kDate, int32_t(today));
  if (auto* field = dynamic_cast<CXEditText*>(form->GetPane(trnitem::kDate))) field->SetChanged(true);
  form->ExitTextField(trnitem::kDate);
  EXPECT_DOUBLE_EQ(PayOf(0), 95);
  EXPECT_TRUE(Marked(0, kDiscount));
  EXPECT_TRUE(Marked(0, kWriteOff));  // still owed: the mark stays
}

TEST_F(AllocationGridTest, ASecondHolderIsRefusedAndToldUntilTheFirstLetsGo) {
  const uint32_t a = Invoice("A1", "ACME", 60, today);
  OpenFor("CR", "ACME");
  MDistributedLock other;
  ASSERT_TRUE(other.TryLockTransactionForReceipting(int32_t(a)));
  // Typed and clicked amounts do not go on the locked invoice, and the user hears why.
  Type(0, "20.00");
  EXPECT_DOUBLE_EQ(PayOf(0), 0);
  EXPECT_EQ(Cell(0, CEntryPane::kPayColumn), "0.00");
  EXPECT_NE(Told().find("Invoice is locked | That invoice can't be paid because another user has it locked."),
            std::string::npos)
      << Told();
  ForgetTold();
  Click(0, CEntryPane::kOutstandingColumn);
  EXPECT_DOUBLE_EQ(PayOf(0), 0);
  EXPECT_NE(Told().find("Invoice is locked"), std::string::npos);
  EXPECT_FALSE(grid->TryLockInvoiceAtIndex(0));

  other.ReleaseReceiptingTransactionLocks();
  ForgetTold();
  ASSERT_TRUE(Type(0, "20.00"));
  EXPECT_DOUBLE_EQ(PayOf(0), 20);
  EXPECT_EQ(Told(), "");
  // Now the grid holds it: the other holder is refused in turn, until the window lets go.
  EXPECT_FALSE(other.TryLockTransactionForReceipting(int32_t(a)));
  gTrnEntryHooks.releaseReceiptingLocks(form);
  EXPECT_TRUE(other.TryLockTransactionForReceipting(int32_t(a)));
}

// Two receipt windows of the program on the same invoice: the second is told and pays
// nothing until the first window closes.
TEST_F(AllocationGridTest, TwoReceiptWindowsNeverPayTheSameInvoiceAtOnce) {
  Invoice("A1", "ACME", 60, today);
  OpenFor("CR", "ACME");
  ASSERT_TRUE(Type(0, "20.00"));
  CTrnForm* first = form;
  CEntryPane* firstGrid = grid;
  form = nullptr;
  OpenFor("CR", "ACME");
  ASSERT_NE(grid, firstGrid);
  Click(0, CEntryPane::kOutstandingColumn);
  EXPECT_DOUBLE_EQ(PayOf(0), 0);
  EXPECT_NE(Told().find("Invoice is locked"), std::string::npos) << Told();
  ForgetTold();
  ForgetDisposal(first);
  first->Dispose();  // the first window closes and lets its invoices go
  Click(0, CEntryPane::kOutstandingColumn);
  EXPECT_DOUBLE_EQ(PayOf(0), 60);
  EXPECT_EQ(Told(), "");
}

TEST_F(AllocationGridTest, APaidInvoiceOrOneThatIsNoneCannotBeLocked) {
  const uint32_t paid = Invoice("A1", "ACME", 60, today);
  ChangeRecord<CTransaction>(kTransactionFile, paid, [](CTransaction& t) {
    Str255 type;
    StdToP("DIC", type);
    t.WType(type);
  });
  MDistributedLock holder;
  EXPECT_FALSE(holder.TryLockTransactionForReceipting(int32_t(paid)));
  EXPECT_FALSE(holder.TryLockTransactionForReceipting(999999));
  EXPECT_FALSE(holder.TryLockTransactionForReceipting(0));
  const uint32_t open = Invoice("B1", "ACME", 40, today);
  EXPECT_TRUE(holder.TryLockTransactionForReceipting(int32_t(open)));
  EXPECT_TRUE(holder.TryLockTransactionForReceipting(int32_t(open)));  // its own again
  EXPECT_TRUE(holder.HoldsReceiptingLock(int32_t(open)));
}

TEST_F(AllocationGridTest, SortingMovesTheInvoiceRowsWithTheirInvoices) {
  Invoice("A1", "ACME", 60, today - kDay);
  const uint32_t b = Invoice("B1", "ACME", 90, today);
  OpenFor("CR", "ACME");
  ASSERT_TRUE(grid->SortByColumn(CEntryPane::kGrossColumn, kSortDescending));
  EXPECT_EQ(Cell(0, CEntryPane::kInvoiceColumn), "B1");
  EXPECT_EQ(grid->AllocationSequence(0), int32_t(b));
  Click(0, CEntryPane::kOutstandingColumn);
  EXPECT_DOUBLE_EQ(PayOf(0), 90);
  EXPECT_TRUE(grid->HoldsReceiptingLock(int32_t(b)));
}


// A debtor may owe more invoices than a short counts: the rows past 32767 lock and move
// with their entries like the first.
TEST_F(AllocationGridTest, RowsPastAShortsRangeLockAndSwapLikeTheFirst) {
  const uint32_t a = Invoice("A1", "ACME", 60, today);
  OpenFor("CR", "ACME");
  constexpr int32_t kRows = 40000;
  Handle entries = NewHandle(Size(kRows) * 12);
  std::memset(*entries, 0, size_t(kRows) * 12);
  const int32_t sequence = int32_t(a);
  std::memcpy(*entries + size_t(kRows - 1) * 12, &sequence, sizeof sequence);
  grid->SetAllocations(entries);
  EXPECT_EQ(grid->AllocationSequence(kRows - 1), sequence);
  EXPECT_TRUE(grid->TryLockInvoiceAtIndex(kRows - 1));
  Swap_InvInfo(entries, kRows - 1, 33000);
  EXPECT_EQ(grid->AllocationSequence(33000), sequence);
  EXPECT_EQ(grid->AllocationSequence(kRows - 1), 0);
  grid->SetAllocations(form->invoiceInfo);
  DisposeHandle(entries);
}

}  // namespace
}  // namespace qs_test
