// Receipts and supplier payments in the home currency made from batch entries over a real
// document: the Payments records, the invoices paid, the receipt's lines and its posting,
// an overpayment kept and later allocated, write-offs and prompt-payment discounts as
// credit notes; each book afterwards passes the posting oracles and the paid-amount check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/transactions/payments.h"
#include "posting/receipt_fixture.h"

namespace qs_test {
namespace {

// Drives CreateInvoicePaymentDetails with batch entries and checks what it leaves in the document.
// Each test posts its invoices, adds a cash header, fills an Entry with allocations by invoice
// number, and passes the header's record number and the entry to the routine. Results are then
// read back from the stored records: Payments links, invoice type and paid amount, receipt lines
// and, in most tests, the debtor balance. The invoices and the header must exist first, because
// the allocations and the call refer to them by record number. Each test ends with
// ExpectSoundBook, so a change must keep the whole book consistent as well as the values compared
// here.
class ReceiptCreation : public ReceiptFixture {
 protected:
  // The transactions whose OurRef is the reference.
  static std::vector<uint32_t> WithRef(const std::string& reference) {
    // Credit notes are looked up through this by the invoice's reference with a hyphen added, so
    // "A-" finds the notes made for invoice "A". The result holds sequence numbers, is empty when
    // nothing matches, and lists duplicates, which lets a test assert that exactly one note was
    // made.
    std::vector<uint32_t> found;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
      Str255 p;
      if (PToStd(t.ROurRef(p)) == reference) found.push_back(s.SequenceNumber());
    });
    return found;
  }
};

// The 100 received is fully allocated, 60 to A and 40 to B, so there is no overpayment record. A
// turns from DII to DIC because nothing is left on it, while B keeps DII with 40 of its 80 paid.
TEST_F(ReceiptCreation, AReceiptPaysOneInvoiceInFullAndAnotherInPart) {
  const uint32_t a = AddPostedInvoice({"A", "ACME", "1100", 60});
  const uint32_t b = AddPostedInvoice({"B", "ACME", "1100", 80});
  const uint32_t cash = AddCashHeader("R1", "ACME", 100);
  Entry entry("R1", "ACME", 100);
  entry->AddAllocation(int32_t(a), 60);
  entry->AddAllocation(int32_t(b), 40);
  std::string refusal;
  ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal)) << refusal;

  // Payments records are expected in the order the allocations were added, one for each.
  const auto payments = PaymentsByCash(int32_t(cash));
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_EQ(payments[0].invoice, int32_t(a));
  EXPECT_NEAR(payments[0].amount, 60, 1e-9);
  EXPECT_EQ(payments[1].invoice, int32_t(b));
  EXPECT_NEAR(payments[1].amount, 40, 1e-9);
  EXPECT_EQ(TypeOf(a), "DIC");
  EXPECT_NEAR(AmtPaid(a), 60, 1e-9);
  EXPECT_EQ(TypeOf(b), "DII");
  EXPECT_NEAR(AmtPaid(b), 40, 1e-9);
  EXPECT_EQ(StatusOf(cash), "P");
  const auto lines = LinesOf(cash);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].account, "1000-");
  EXPECT_NEAR(lines[0].debit, 100, 1e-9);
  // Reading order and sort value differ: the bank line is read first but has sort 2, and the
  // control line read after it has sort 1.
  EXPECT_EQ(lines[0].sort, 2);
  EXPECT_TRUE(lines[0].flags & fDetail_system);
  EXPECT_EQ(lines[1].account, "1100-");
  EXPECT_NEAR(lines[1].credit, 100, 1e-9);
  EXPECT_EQ(lines[1].sort, 1);
  // 60 + 80 invoiced less 100 received leaves 40 owed.
  EXPECT_NEAR(DebtorBalance("ACME"), 40, 1e-9);
  ExpectSoundBook();
}

TEST_F(ReceiptCreation, AReceiptLargerThanItsInvoicesKeepsTheRestAsAnOverpayment) {
  const uint32_t a = AddPostedInvoice({"A", "ACME", "1100", 100});
  const uint32_t cash = AddCashHeader("R1", "ACME", 120);
  Entry entry("R1", "ACME", 120);
  entry->AddAllocation(int32_t(a), 100);
  std::string refusal;
  ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal)) << refusal;
  const auto payments = PaymentsByCash(int32_t(cash));
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_NEAR(payments[0].amount, 100, 1e-9);
  // An overpayment belongs to a name and not to an invoice, so the ID expected in its Payments
  // record is derived from ACME's record number, found here by code.
  uint32_t acme = 0;
  Walk<CName>(kNameFile, [&](CName& name, CSelection& s) {
    Str255 p;
    name.RCode(p);
    if (PToStd(p) == "ACME") acme = s.SequenceNumber();
  });
  EXPECT_EQ(payments[1].invoice, OverpaymentInvoiceID(acme));
  // The remainder is the gross less the allocations: 120 - 100 = 20.
  EXPECT_NEAR(payments[1].amount, 20, 1e-9);
  const auto lines = LinesOf(cash);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].description, "Overpayment");
  EXPECT_EQ(lines[2].account, "1100-");
  EXPECT_NEAR(lines[2].credit, 20, 1e-9);
  EXPECT_EQ(lines[2].sort, 1);
  // The account goes into credit, 100 - 120 = -20, because the overpayment is posted to the same
  // receivables control.
  EXPECT_NEAR(DebtorBalance("ACME"), -20, 1e-9);
  ExpectSoundBook();
}

TEST_F(ReceiptCreation, TheRestOfAnInvoiceWrittenOffBecomesAPostedCreditNoteWithItsShareOfTax) {
  const uint32_t a = AddPostedInvoice({"A", "ACME", "1100", 100, 13.04});
  const uint32_t cash = AddCashHeader("R1", "ACME", 95);
  Entry entry("R1", "ACME", 95);
  // The third argument asks for the rest of the invoice, 100 - 95 = 5, to be written off.
  entry->AddAllocation(int32_t(a), 95, true);
  std::string refusal;
  ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal)) << refusal;

  EXPECT_NEAR(AmtPaid(a), 100, 1e-9);
  EXPECT_EQ(TypeOf(a), "DIC");
  EXPECT_TRUE(FlagsOf(a) & fTrans_WrittenOff);
  ReadRecord<CTransaction>(kTransactionFile, a, [](CTransaction& t) {
    EXPECT_NEAR(t.GetMoney(kTransAmtWrittenOff), 5, 1e-9);
  });
  const auto notes = WithRef("A-");
  ASSERT_EQ(notes.size(), 1u);
  const uint32_t note = notes[0];
  ReadRecord<CTransaction>(kTransactionFile, note, [](CTransaction& t) {
    Str255 p;
    EXPECT_NEAR(t.RGross(), -5, 1e-9);
    // The note takes the written-off fraction of the invoice's tax: 13.04 * 5 / 100 = 0.652, kept
    // to the cent as 0.65.
    EXPECT_NEAR(t.RGSTAmount(), -0.65, 1e-9);
    EXPECT_NEAR(t.RAmtPaid(), -5, 1e-9);
    EXPECT_EQ(PToStd(t.RType(p)), "DIC");
    EXPECT_EQ(PToStd(t.RStatus(p)), "P");
    EXPECT_EQ(PToStd(t.RDescription(p)), "Write-off");
    EXPECT_EQ(PToStd(t.RTheirRef(p)), "TA");
    EXPECT_EQ(t.RFlags(), 0xC0000);
  });
  bool writeOffLine = false;
  for (const LineSeen& line : LinesOf(note))
    if (line.account == "6900-") {
      writeOffLine = true;
      // The write-off account takes the net part, 5 - 0.65 = 4.35. It is a negative credit because
      // the note is a negative invoice.
      EXPECT_NEAR(line.credit, -4.35, 1e-9);
    }
  EXPECT_TRUE(writeOffLine);
  const auto payments = PaymentsByCash(int32_t(cash));
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_EQ(payments[0].invoice, int32_t(a));
  // The invoice's record carries the full 100, not the 95 received. The note's own record of -5
  // brings the receipt's total back to 95, so both documents close and the sum still matches the
  // cash.
  EXPECT_NEAR(payments[0].amount, 100, 1e-9);
  EXPECT_EQ(payments[1].invoice, int32_t(note));
  EXPECT_NEAR(payments[1].amount, -5, 1e-9);
  EXPECT_NEAR(DebtorBalance("ACME"), 0, 1e-9);
  ExpectSoundBook();
}

TEST_F(ReceiptCreation, APromptPaymentDiscountBecomesACreditNoteTaxedAtTheDiscountAccountsRate) {
  const uint32_t a = AddPostedInvoice({"A", "ACME", "1100", 115, 15});
  // The terms are put on after posting: the discount is open for five more days (86400 seconds
  // each), and 103.50 settles the 115.00 invoice.
  ChangeRecord<CTransaction>(kTransactionFile, a, [](CTransaction& t) {
    t.WPromptDiscountDueDate(CurrentDate() + 86400 * 5);
    t.WPromptPaymentGross(103.5);
  });
  const uint32_t cash = AddCashHeader("R1", "ACME", 103.5);
  Entry entry("R1", "ACME", 103.5);
  // The fourth argument marks the shortfall as a discount; the third, for a write-off, stays
  // false.
  entry->AddAllocation(int32_t(a), 103.5, false, true);
  std::string refusal;
  ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal)) << refusal;
  EXPECT_EQ(TypeOf(a), "DIC");
  EXPECT_TRUE(FlagsOf(a) & fTrans_PromptDiscountTaken);
  ReadRecord<CTransaction>(kTransactionFile, a, [](CTransaction& t) {
    EXPECT_NE(t.RPromptDiscountDueDate(), 0u) << "the discount was taken: its terms stay";
  });
  const auto notes = WithRef("A-");
  ASSERT_EQ(notes.size(), 1u);
  ReadRecord<CTransaction>(kTransactionFile, notes[0], [](CTransaction& t) {
    Str255 p;
    // The note covers what the discounted payment leaves open: 115 - 103.5 = 11.5.
    EXPECT_NEAR(t.RGross(), -11.5, 1e-9);
    EXPECT_NEAR(t.RGSTAmount(), -1.5, 1e-9);  // -11.50 less its net -10.00
    EXPECT_EQ(PToStd(t.RDescription(p)), "Prompt payment discount");
    EXPECT_EQ(t.RFlags(), 0xA0000);
    EXPECT_EQ(PToStd(t.RStatus(p)), "P");
  });
  EXPECT_NEAR(DebtorBalance("ACME"), 0, 1e-9);
  ExpectSoundBook();
}

// The overpayment goes from 50 to 20 to nothing. The debtor balance stays at 30 + 40 - 50 = 20
// throughout, since allocating money already received changes which invoices are paid but not what
// is owed in total.
TEST_F(ReceiptCreation, AnEarlierOverpaymentIsAllocatedInPartThenWhole) {
  const uint32_t a = AddPostedInvoice({"A", "ACME", "1100", 30});
  const uint32_t b = AddPostedInvoice({"B", "ACME", "1100", 40});
  const uint32_t cash = AddCashHeader("R1", "ACME", 50);
  {
    Entry entry("R1", "ACME", 50);
    ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true));
  }
  // With no overpayment record left this returns an empty link, whose invoice of 0 is what the
  // last check relies on.
  auto overpayment = [&]() -> tPaymentLink {
    for (const tPaymentLink& link : PaymentsByCash(int32_t(cash)))
      if (IsOverpaymentID(link.invoice)) return link;
    return {};
  };
  // The entry identifies the overpayment by its record number in the Payments file, not by its
  // cash transaction; -1 means none was found.
  auto slotOf = [&]() {
    int32_t slot = -1;
    Walk<CPayment>(kPaymentsFile, [&](CPayment& p, CSelection& s) {
      if (p.RCash() == int32_t(cash) && IsOverpaymentID(p.RInvoice())) slot = s.RecordNumber();
    });
    return slot;
  };
  ASSERT_NEAR(overpayment().amount, 50, 1e-9);
  const size_t transactionsBefore = WithRef("R1").size();
  {
    // A gross of 0 brings in no new money; the allocation is funded from the overpayment named by
    // the slot, and the existing cash transaction is passed again.
    Entry entry("R1", "ACME", 0);
    entry->overpaymentSlot = slotOf();
    entry->AddAllocation(int32_t(a), 30);
    std::string refusal;
    ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal)) << refusal;
  }
  EXPECT_NEAR(overpayment().amount, 20, 1e-9);
  EXPECT_EQ(WithRef("R1").size(), transactionsBefore) << "no new transaction";
  EXPECT_EQ(TypeOf(a), "DIC");
  EXPECT_NEAR(DebtorBalance("ACME"), 20, 1e-9);
  ExpectSoundBook();
  {
    Entry entry("R1", "ACME", 0);
    // The slot is looked up again rather than reused, so the test does not assume that the reduced
    // record stayed where it was.
    entry->overpaymentSlot = slotOf();
    entry->AddAllocation(int32_t(b), 20);
    std::string refusal;
    ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal)) << refusal;
  }
  EXPECT_EQ(overpayment().invoice, 0) << "the overpayment record is gone";
  // Only 20 was left for an invoice of 40, so B ends half paid.
  EXPECT_NEAR(AmtPaid(b), 20, 1e-9);
  EXPECT_NEAR(DebtorBalance("ACME"), 20, 1e-9);
  ExpectSoundBook();
}

TEST_F(ReceiptCreation, AnAllocationOfNothingLeavesItsInvoiceAlone) {
  const uint32_t a = AddPostedInvoice({"A", "ACME", "1100", 60});
  const uint32_t b = AddPostedInvoice({"B", "ACME", "1100", 80});
  const uint32_t cash = AddCashHeader("R1", "ACME", 60);
  Entry entry("R1", "ACME", 60);
  entry->AddAllocation(int32_t(a), 60);
  // A zero allocation must create no Payments record for B and must not change its paid amount or
  // type.
  entry->AddAllocation(int32_t(b), 0);
  ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true));
  EXPECT_EQ(PaymentsByInvoice(int32_t(b)).size(), 0u);
  EXPECT_NEAR(AmtPaid(b), 0, 1e-9);
  EXPECT_EQ(TypeOf(b), "DII");
  ExpectSoundBook();
}

TEST_F(ReceiptCreation, ASupplierPaymentDebitsThePayablesControls) {
  const uint32_t a = AddPostedInvoice({"PA", "SUPP", "2100", 70, 0, true});
  const uint32_t cash = AddCashHeader("P1", "SUPP", 70, false);
  Entry entry("P1", "SUPP", 70);
  entry->AddAllocation(int32_t(a), 70);
  std::string refusal;
  // Passing false for the fourth argument makes this a supplier payment, so the sides swap: the
  // bank line is credited and the payables control debited.
  ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), false, &refusal)) << refusal;
  EXPECT_EQ(TypeOf(a), "CIC");
  const auto lines = LinesOf(cash);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0].credit, 70, 1e-9);
  EXPECT_EQ(lines[1].account, "2100-");
  EXPECT_NEAR(lines[1].debit, 70, 1e-9);
  ExpectSoundBook();
}

// Control lines come in the order of their codes, each the total of its invoices.
TEST_F(ReceiptCreation, InvoicesOnTwoControlAccountsGetAControlLineEach) {
  const uint32_t a = AddPostedInvoice({"A", "ACME", "1110", 25});
  const uint32_t b = AddPostedInvoice({"B", "ACME", "1100", 30});
  const uint32_t c = AddPostedInvoice({"C", "ACME", "1110", 45});
  const uint32_t cash = AddCashHeader("R1", "ACME", 100);
  Entry entry("R1", "ACME", 100);
  // The accounts arrive as 1110, 1100, 1110, so the test covers both sorting by code and merging
  // of invoices that are not adjacent.
  for (uint32_t invoice : {a, b, c}) entry->AddAllocation(int32_t(invoice), invoice == b ? 30 : invoice == a ? 25 : 45);
  ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true));
  const auto lines = LinesOf(cash);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].account, "1100-");
  EXPECT_NEAR(lines[1].credit, 30, 1e-9);
  EXPECT_EQ(lines[2].account, "1110-");
  // A and C share this account: 25 + 45 = 70.
  EXPECT_NEAR(lines[2].credit, 70, 1e-9);
  ExpectSoundBook();
}

}  // namespace
}  // namespace qs_test
