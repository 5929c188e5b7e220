// Spreading a sum over the allocation grid's rows in the entry window: the three methods on
// the cases that tell them apart, the start at the active row, and over random rows the
// properties every distribution keeps (seeds logged); then a receipt paid through the
// grid, saved and posted, with the books sound afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "helpers/trnsavefill.h"
#include "model/transactions/payments.h"
#include "model/transactions/transaction.h"
#include "posting/oracles.h"
#include "receivables/allocation/distribute.h"
#include "receivables/allocation/distributedlock.h"
#include "receivables/allocation_fixture.h"

namespace qs_test {
namespace {

constexpr tDate kDistDay = 86400;
constexpr int32_t kDistDiscount = fTrans_PromptDiscountTaken;

class DistributionTest : public AllocationTest {
 protected:
  // The name's invoices (credit notes below 0), a day apart so that they list in order.
  void OpenWith(const std::vector<double>& grosses) {
    int n = 0;
    for (double gross : grosses) {
      Invoice("I" + std::to_string(n), "ACME", gross, today - tDate(grosses.size() - size_t(n)) * kDistDay);
      ++n;
    }
    OpenFor("CR", "ACME");
  }
  std::vector<double> Pays() const {
    std::vector<double> pays;
    for (int32_t row = 0; row < grid->rows; ++row) pays.push_back(PayOf(row));
    return pays;
  }
  void Distribute(tDistribMeth method, double amount) {
    DistributeToInvoices(method, amount, grid, grid->List(), CurrentDate());
  }
  const tDate today = CurrentDate();
};

TEST_F(DistributionTest, TheThreeMethodsOnTheCasesThatTellThemApart) {
  struct Case {
    std::vector<double> rows;
    double amount;
    tDistribMeth method;
    std::vector<double> pays;
  };
  const Case cases[] = {
      {{100, 80, 60}, 150, kDistributeInOrder, {100, 50, 0}},
      {{100, 80, 60}, 150, kDistributeSmart, {100, 50, 0}},
      {{100, -30}, 50, kDistributeInOrder, {50, 0}},  // the credit is never reached
      {{100, -30}, 50, kDistributeInOrderNoCredits, {50, 0}},
      {{100, -30}, 50, kDistributeSmart, {80, -30}},  // D 100, C 30, T 70: budgets 80 and 30
      {{-20, 70, 60}, 100, kDistributeInOrder, {-20, 70, 50}},
      {{-20, 70, 60}, 100, kDistributeInOrderNoCredits, {0, 70, 30}},
      {{-20, 70, 60}, 100, kDistributeSmart, {-20, 70, 50}},
      {{100, 80, -30}, 300, kDistributeSmart, {100, 80, 0}},  // no credit needed: 120 left over
      {{100, 80}, 50, 7, {0, 0}},                              // no such method: cleared only
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n++));
    CloseForm();
    // Each case on its own name's invoices: a new debtor per case.
    const std::string name = "N" + std::to_string(n);
    AddCustomer(name, "1100", "");
    int i = 0;
    for (double gross : c.rows) {
      Invoice(name + "-" + std::to_string(i), name, gross, today - tDate(c.rows.size() - size_t(i)) * kDistDay);
      ++i;
    }
    OpenFor("CR", name);
    if (c.method == 7) Row(0)->WPayAmount(10);
    Distribute(c.method, c.amount);
    EXPECT_EQ(Pays(), c.pays);
  }
  EXPECT_EQ(Told(), "");
}

TEST_F(DistributionTest, APaymentThatSettlesWithinTheDiscountPeriodTakesTheDiscount) {
  Invoice("P1", "ACME", 100, today, 95, today + 3 * kDistDay);
  OpenFor("CR", "ACME");
  Distribute(kDistributeInOrder, 95);
  EXPECT_DOUBLE_EQ(PayOf(0), 95);
  EXPECT_TRUE(Marked(0, kDistDiscount));
  Distribute(kDistributeInOrder, 50);  // a part payment loses the mark
  EXPECT_DOUBLE_EQ(PayOf(0), 50);
  EXPECT_FALSE(Marked(0, kDistDiscount));
}

TEST_F(DistributionTest, TheRowsAboveTheActiveCellKeepTheirAmountsAndWhatIsLeftStartsThere) {
  OpenWith({100, 80, 60});
  Row(0)->WPayAmount(30);
  Row(1)->WPayAmount(40);
  grid->activeCell = LongPoint{1, CEntryPane::kPayColumn};
  Distribute(kDistributeInOrder, 100);
  EXPECT_EQ(Pays(), (std::vector<double>{30, 70, 0}));
  // More above the active row than the amount: the rows from it on are cleared.
  Row(2)->WPayAmount(10);
  Distribute(kDistributeInOrder, 20);
  EXPECT_EQ(Pays(), (std::vector<double>{30, 0, 0}));
}

TEST_F(DistributionTest, ALockedInvoiceGetsNothingAndSmartDistributionSaysWhy) {
  const uint32_t first = Invoice("A1", "ACME", 100, today - 2 * kDistDay);
  Invoice("B1", "ACME", 80, today - kDistDay);
  OpenFor("CR", "ACME");
  MDistributedLock other;
  ASSERT_TRUE(other.TryLockTransactionForReceipting(int32_t(first)));
  Distribute(kDistributeSmart, 150);
  EXPECT_EQ(Pays(), (std::vector<double>{0, 80}));
  EXPECT_EQ(Told(), "tip: Can't use smart distribute because another user is locking one of the invoices\n");
}

// The invoice budget of a smart distribution counts on the credits: when another window
// holds one, the invoices still get no more than the sum.
TEST_F(DistributionTest, ASmartDistributionWhoseCreditIsLockedPaysNoMoreThanTheSum) {
  Invoice("A1", "ACME", 100, today - 2 * kDistDay);
  const uint32_t credit = Invoice("C1", "ACME", -30, today - kDistDay);
  OpenFor("CR", "ACME");
  MDistributedLock other;
  ASSERT_TRUE(other.TryLockTransactionForReceipting(int32_t(credit)));
  Distribute(kDistributeSmart, 50);
  EXPECT_EQ(Pays(), (std::vector<double>{50, 0}));
}

// Over random rows, amounts, methods, active rows and locks held elsewhere.
TEST_F(DistributionTest, EveryDistributionKeepsItsBounds) {
  uint32_t seed = std::random_device{}();
  if (const char* fixed = std::getenv("QS_PROPERTY_SEED")) seed = uint32_t(std::strtoul(fixed, nullptr, 10));
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<double> grosses;
  for (int n = 0; n < 8; ++n) {
    const int cents = int(random() % 20000) + 100;
    grosses.push_back((random() % 4 == 0 ? -cents : cents) / 100.0);
  }
  OpenWith(grosses);
  ASSERT_EQ(grid->rows, 8);
  MDistributedLock other;
  std::set<int32_t> lockedRows;
  for (int32_t row = 0; row < 8; ++row)
    if (random() % 5 == 0 && other.TryLockTransactionForReceipting(grid->AllocationSequence(row)))
      lockedRows.insert(row);
  for (int round = 0; round < 60; ++round) {
    const tDistribMeth method = tDistribMeth(random() % 3);
    const double amount = int(random() % 80000) / 100.0;
    const int32_t active = random() % 3 == 0 ? -1 : int32_t(random() % 8);
    SCOPED_TRACE("round " + std::to_string(round) + ": method " + std::to_string(method) + ", amount " +
                 std::to_string(amount) + ", active row " + std::to_string(active));
    grid->activeCell = active < 0 ? kNoCell : LongPoint{active, CEntryPane::kPayColumn};
    const std::vector<double> before = Pays();
    Distribute(method, amount);
    const int32_t first = active < 0 ? 0 : active;
    double remaining = amount, net = 0;
    for (int32_t row = 0; row < 8; ++row) {
      const double pay = PayOf(row);
      if (row < first) {
        EXPECT_EQ(pay, before[size_t(row)]) << "row " << row << " above the first";
        remaining -= pay;
        continue;
      }
      const double os = grid->OutStandingAtDate(Row(row), CurrentDate());
      EXPECT_GE(pay, std::min(0.0, os) - 0.0001) << "row " << row;
      EXPECT_LE(pay, std::max(0.0, os) + 0.0001) << "row " << row;
      if (method == kDistributeInOrderNoCredits) EXPECT_GE(pay, 0) << "row " << row;
      if (lockedRows.count(row)) EXPECT_EQ(pay, 0) << "locked row " << row;
      if (Marked(row, kDistDiscount)) EXPECT_NEAR(pay, os, 0.0001) << "row " << row;
      net += pay;
    }
    if (remaining >= 0) EXPECT_LE(net, remaining + 0.0001);
    else EXPECT_NEAR(net, 0, 0.0001);
  }
}

// The road the user takes: amounts typed and clicked into the grid, the receipt saved and
// posted; the invoices are paid, the books sound.
TEST_F(DistributionTest, AReceiptPaidThroughTheGridIsSavedPostedAndLeavesTheBooksSound) {
  const uint32_t a = Invoice("A1", "ACME", 60, today - 2 * kDistDay);
  const uint32_t b = Invoice("B1", "ACME", 100, today - kDistDay);
  const uint32_t c = Invoice("C1", "ACME", 40, today);
  OpenFor("CR", "ACME");
  ASSERT_TRUE(Type(0, "60.00"));
  Click(1, CEntryPane::kOutstandingColumn);
  ASSERT_TRUE(Type(2, "15.00"));
  EXPECT_DOUBLE_EQ(form->sums[3], 175);
  form->SetFloat(trnitem::kGross, 175);
  const std::string reference = PToStd(form->reservedRef);
  ASSERT_TRUE(Accept(form)) << Told();
  EXPECT_EQ(Told(), "");
  const uint32_t receipt = FindByReference(reference);
  ASSERT_NE(receipt, 0u);
  EXPECT_EQ(PaymentsByCash(int32_t(receipt)).size(), 3u);
  auto paid = [](uint32_t sequence) {
    double amount = 0;
    ReadRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) { amount = t.RAmtPaid(); });
    return amount;
  };
  EXPECT_DOUBLE_EQ(paid(a), 60);
  EXPECT_DOUBLE_EQ(paid(b), 100);
  EXPECT_DOUBLE_EQ(paid(c), 15);
  EXPECT_EQ(Joined(BookFaults()), "");
  EXPECT_EQ(Joined(PaymentFaults()), "");
  // The window let its locks go: another holder may take the part-paid invoice.
  MDistributedLock other;
  EXPECT_TRUE(other.TryLockTransactionForReceipting(int32_t(c)));
  other.ReleaseReceiptingTransactionLocks();

  // Opened again, the receipt shows what it paid, and nothing in the grid can change it.
  CloseForm();
  ASSERT_NE(OpenExisting(receipt), nullptr);
  grid = dynamic_cast<CEntryPane*>(form->invoicePane);
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->rows, 3);
  EXPECT_TRUE(grid->ReadOnly());
  EXPECT_FALSE(grid->IsEditable(LongPoint{2, CEntryPane::kPayColumn}));
  EXPECT_DOUBLE_EQ(PayOf(2), 15);
  Click(2, CEntryPane::kOutstandingColumn);
  grid->SetText(2, CEntryPane::kPayColumn, "40.00");
  EXPECT_DOUBLE_EQ(PayOf(2), 15);
  EXPECT_FALSE(grid->HoldsReceiptingLock(int32_t(c)));
}

// A part payment with the rest written off through the box, and a discount taken through
// its box: the receipt pays both invoices whole, the rests as credit notes of their own.
TEST_F(DistributionTest, WriteOffAndDiscountMarksSetInTheGridBecomeCreditNotesWhenSaved) {
  Str255 text;
  StdToP("6950", text);
  WriteTransText(tTransSettingId::kDIDiscountWriteOff, text);
  const uint32_t a = Invoice("A1", "ACME", 100, today - kDistDay);
  const uint32_t b = Invoice("B1", "ACME", 200, today, 190, today + 2 * kDistDay);
  OpenFor("CR", "ACME");
  ASSERT_TRUE(Type(0, "90.00"));
  Click(0, CEntryPane::kWriteOffColumn);
  Click(1, CEntryPane::kDiscountColumn);
  ASSERT_TRUE(Marked(0, fTrans_WrittenOff));
  ASSERT_TRUE(Marked(1, kDistDiscount));
  ASSERT_DOUBLE_EQ(form->sums[3], 280);
  form->SetFloat(trnitem::kGross, 280);
  const std::string reference = PToStd(form->reservedRef);
  ASSERT_TRUE(Accept(form)) << Told();
  EXPECT_EQ(Told(), "");
  const uint32_t receipt = FindByReference(reference);
  ASSERT_NE(receipt, 0u);
  for (const uint32_t invoice : {a, b})
    ReadRecord<CTransaction>(kTransactionFile, invoice, [&](CTransaction& t) {
      Str255 type;
      EXPECT_EQ(PToStd(t.RType(type)), "DIC") << invoice;
      EXPECT_DOUBLE_EQ(t.RAmtPaid(), t.RGross()) << invoice;
    });
  EXPECT_EQ(PaymentsByCash(int32_t(receipt)).size(), 4u);  // two invoices, two credit notes
  EXPECT_EQ(Joined(BookFaults()), "");
  EXPECT_EQ(Joined(PaymentFaults()), "");
}

}  // namespace
}  // namespace qs_test
