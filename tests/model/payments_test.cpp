// The Payments record: its accessors (a tax cycle never stored negative, amounts to the
// cent), and the links of a receipt read back by CashTrans and by InvoiceID from a real
// document, before and after reopening it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "document_fixture.h"
#include "model/transactions/payments.h"
#include "model/business/servicerecords.h"
#include "database/selection.h"

namespace {

TEST(PaymentRecord, TaxCycleIsStoredAsItsSize) {
  struct Case {
    int16_t given, stored;
  };
  // INT16_MIN is the edge case: its size, 32768, does not fit in int16_t, so the largest value,
  // 32767, is stored instead.
  const Case cases[] = {{-3, 3}, {0, 0}, {7, 7}, {INT16_MIN, INT16_MAX}, {INT16_MAX, INT16_MAX}};
  auto* payment = new CPayment;
  payment->IRecord(nullptr);
  for (const Case& c : cases) {
    payment->WGSTCycle(c.given);
    EXPECT_EQ(payment->RGSTCycle(), c.stored) << c.given;
  }
  payment->Dispose();
}

TEST(PaymentRecord, AmountsAreKeptToTheCent) {
  auto* payment = new CPayment;
  payment->IRecord(nullptr);
  payment->WGross(12.345);
  const double stored = payment->RGross();
  // 12.345 has no exact binary form, so either neighbouring cent is accepted. The tolerance covers
  // only the representation of the stored cents.
  EXPECT_TRUE(std::fabs(stored - 12.34) < 1e-9 || std::fabs(stored - 12.35) < 1e-9) << stored;
  payment->WGross(-0.004);
  EXPECT_EQ(payment->RGross(), 0.0);
  payment->Dispose();
}

// An overpayment ID is the number with the top bit set, so 5 becomes 0x80000005, which is negative
// as an int32_t. Zero and ordinary invoice numbers are not overpayments.
TEST(PaymentRecord, OverpaymentIDsAreNegative) {
  EXPECT_EQ(OverpaymentInvoiceID(5), int32_t(0x80000005u));
  EXPECT_TRUE(IsOverpaymentID(OverpaymentInvoiceID(5)));
  EXPECT_FALSE(IsOverpaymentID(0));
  EXPECT_FALSE(IsOverpaymentID(17));
}

class PaymentsDocument : public qs_test::DocumentFixture {
 protected:
  // Writes one payment through its own selection and returns the sequence number that identifies
  // it in later links. The sequence is read after Write and before the selection is disposed of;
  // the record goes first because it was attached to that selection.
  static uint32_t AddPayment(int32_t invoice, int32_t cash, tDate date, int16_t cycle, double amount) {
    CSelection* selection = CSelection::New(kPaymentsFile, "");
    auto* payment = new CPayment;
    payment->IRecord(selection);
    payment->New();
    payment->WInvoice(invoice);
    payment->WCash(cash);
    payment->WDate(date);
    payment->WGSTCycle(cycle);
    payment->WGross(amount);
    payment->Write();
    const uint32_t sequence = selection->SequenceNumber();
    payment->Dispose();
    selection->Dispose();
    return sequence;
  }
};

TEST_F(PaymentsDocument, AReceiptsLinksAreReadByCashAndByInvoice) {
  const tDate paid = MakeDate(14, 3, 2021);
  const int32_t overpaid = OverpaymentInvoiceID(40);
  // Another receipt's part payment of the first invoice, written first.
  AddPayment(101, 299, MakeDate(1, 3, 2021), 0, 20.00);
  const uint32_t first = AddPayment(101, 300, paid, 2, 80.00);
  AddPayment(102, 300, paid, 0, 115.50);
  AddPayment(overpaid, 300, paid, 0, 5.00);
  // Belongs to another receipt, so it must not appear among the links of cash 300.
  AddPayment(103, 301, paid, 0, 9.99);

  // Run both before and after reopening, so the same answers must come from the stored document. A
  // failed ASSERT leaves only this lambda, so the reopening and the second pass still take place.
  auto check = [&] {
    const auto receipt = PaymentsByCash(300);
    ASSERT_EQ(receipt.size(), 3u);
    EXPECT_EQ(receipt[0].sequence, first);
    EXPECT_EQ(receipt[0].invoice, 101);
    EXPECT_EQ(receipt[0].gstCycle, 2);
    EXPECT_EQ(receipt[0].amount, 80.00);
    EXPECT_EQ(receipt[0].date, paid);
    EXPECT_EQ(receipt[1].invoice, 102);
    EXPECT_EQ(receipt[1].amount, 115.50);
    EXPECT_EQ(receipt[2].invoice, overpaid);
    EXPECT_EQ(receipt[2].cash, 300);
    EXPECT_EQ(receipt[2].amount, 5.00);

    // Invoice 101 was paid by two receipts, and its links come back in the order written: 299
    // before 300.
    const auto instalments = PaymentsByInvoice(101);
    ASSERT_EQ(instalments.size(), 2u);
    EXPECT_EQ(instalments[0].cash, 299);
    EXPECT_EQ(instalments[1].cash, 300);
    ASSERT_EQ(PaymentsByInvoice(overpaid).size(), 1u);
    EXPECT_TRUE(PaymentsByCash(999).empty());

    // The same records by their record numbers, given backwards, one twice and a number past
    // the table: each read once, in the order written, every link field as stored.
    std::vector<int32_t> numbers;
    CSelection* found = CSelection::New(kPaymentsFile, "");
    found->Search(kSearchNew, CPayment::kCashTrans, kRelEqual, int32_t(300));
    for (found->FirstRecord(); !found->EndSelection(); found->NextRecord())
      numbers.insert(numbers.begin(), found->RecordNumber());
    found->Dispose();
    // After the reversed fill, the front is the number of the last record found, so that one is
    // now present twice. PaymentsAt must still return three links, not four or five.
    numbers.push_back(numbers.front());
    numbers.push_back(1000000);
    const auto at = PaymentsAt(numbers);
    ASSERT_EQ(at.size(), receipt.size());
    for (size_t k = 0; k < at.size(); ++k) {
      EXPECT_EQ(at[k].sequence, receipt[k].sequence);
      EXPECT_EQ(at[k].invoice, receipt[k].invoice);
      EXPECT_EQ(at[k].cash, receipt[k].cash);
      EXPECT_EQ(at[k].date, receipt[k].date);
      EXPECT_EQ(at[k].gstCycle, receipt[k].gstCycle);
      EXPECT_EQ(at[k].amount, receipt[k].amount);
    }
  };
  check();
  Reopen();
  check();
}

// A record number the caller kept may since hold another record, or none: the rewrite must
// land on link.sequence all the same, and never on whatever holds that number now.
TEST_F(PaymentsDocument, ARewriteByRecordNumberLandsOnTheLinksOwnRecord) {
  const tDate paid = MakeDate(14, 3, 2021);
  const uint32_t first = AddPayment(101, 300, paid, 0, 80.00);
  const uint32_t second = AddPayment(102, 300, paid, 0, 20.00);
  // Maps each sequence number to its record number, so that the cases can pair the first link with
  // the number of the second record.
  std::map<uint32_t, int32_t> numbers;
  CSelection* all = CSelection::New(kPaymentsFile, "");
  all->AllRecords();
  for (all->FirstRecord(); !all->EndSelection(); all->NextRecord())
    numbers[all->SequenceNumber()] = all->RecordNumber();
  all->Dispose();
  ASSERT_EQ(numbers.size(), 2u);

  // Looks the link up afresh each time, so it sees what was stored rather than the local copy. The
  // result -1 means not found; the cast is needed because both returns must deduce the same type.
  auto cycleOf = [](uint32_t sequence) {
    for (const tPaymentLink& l : PaymentsByCash(300))
      if (l.sequence == sequence) return l.gstCycle;
    return int16_t(-1);
  };
  tPaymentLink link = PaymentsByCash(300)[0];
  ASSERT_EQ(link.sequence, first);
  struct RecordCase {
    int16_t cycle;
    int32_t recordNumber;
  };
  // The four numbers are the link's own, the other payment's, a negative one and one past the
  // table. Each case writes a different cycle, so a rewrite that did nothing would leave the
  // previous value and fail.
  const RecordCase cases[] = {{4, numbers[first]}, {5, numbers[second]}, {6, -1}, {7, 1000000}};
  for (const RecordCase& c : cases) {
    link.gstCycle = c.cycle;
    EXPECT_TRUE(RewritePaymentLink(link, c.recordNumber)) << c.recordNumber;
    EXPECT_EQ(cycleOf(first), c.cycle) << c.recordNumber;
    EXPECT_EQ(cycleOf(second), 0) << c.recordNumber;
  }
  tPaymentLink gone = link;
  // No record has this sequence number, so the rewrite must report failure even though the record
  // number passed with it is a real one.
  gone.sequence = 999;
  EXPECT_FALSE(RewritePaymentLink(gone, numbers[first]));
  EXPECT_EQ(cycleOf(first), 7);
}

// Uses no fixture, so no document is opened here; each query must answer with an empty list rather
// than fail.
TEST(PaymentsWithoutDocument, FindNothing) {
  EXPECT_TRUE(PaymentsByCash(1).empty());
  EXPECT_TRUE(PaymentsByInvoice(1).empty());
  EXPECT_TRUE(PaymentsAt({1}).empty());
}

}  // namespace
