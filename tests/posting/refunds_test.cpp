// Refunds over a real document holding the receipt book: a debtor's overpayment and credit
// note paid back by one CPD, a creditor's credit note taken back by a CRC, the checks that
// stop the commands, a foreign debtor's delta and exchange lines, and the refusals that
// leave every table as it was (no rate for the currency, no single Payments record behind an
// overpayment row, nothing chosen); a row whose transaction stores no rate enters at the
// period's rate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/transactions/payments.h"
#include "posting/receipt_fixture.h"
#include "posting/corrections/cancel.h"
#include "posting/corrections/refunds.h"

namespace qs_test {
namespace {

class Refunds : public ReceiptFixture {
 protected:
  static uint32_t NameSeq(const std::string& code) {
    uint32_t seq = 0;
    Walk<CName>(kNameFile, [&](CName& name, CSelection& s) {
      Str255 p;
      name.RCode(p);
      if (PToStd(p) == code) seq = s.SequenceNumber();
    });
    return seq;
  }
  // ACME with an overpayment of 20 (receipt R1 of 120 against an invoice of 100) and an
  // untouched credit note of -30; answers the credit note.
  static uint32_t DebtorWithCredits() {
    const uint32_t a = AddPostedInvoice({"A", "ACME", "1100", 100});
    const uint32_t cash = AddCashHeader("R1", "ACME", 120);
    Entry entry("R1", "ACME", 120);
    entry->AddAllocation(int32_t(a), 100);
    std::string refusal;
    EXPECT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal)) << refusal;
    return AddPostedInvoice({"CN1", "ACME", "1100", -30});
  }
  static tRefundEntry EntryFor(tRefundKind kind, const std::string& name, const std::string& bank = "1000") {
    tRefundEntry entry;
    entry.kind = kind;
    entry.nameCode = name;
    entry.bank = bank;
    entry.reference = "CQ77";
    entry.description = kind == tRefundKind::kToDebtor ? "Return Overpayment" : "Reimbursement";
    entry.date = CurrentDate();
    entry.period = int16_t(gPeriods.CurrentPeriod());
    return entry;
  }
  static double AmtPaid(uint32_t sequence) {
    double paid = 0;
    ReadRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) { paid = t.RAmtPaid(); });
    return paid;
  }
  static std::string Digest() { return TablesDigest(kReceiptTables); }
};

TEST_F(Refunds, ADebtorsOverpaymentAndCreditNoteArePaidBackByOneCheque) {
  const uint32_t note = DebtorWithCredits();
  const auto rows = GatherCredits(tRefundKind::kToDebtor, "ACME");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(CreditRowColumn(rows[0], 0), "Overpayment");
  EXPECT_EQ(CreditRowColumn(rows[0], 3), "20.00");
  EXPECT_EQ(CreditRowColumn(rows[0], 4), "R1");
  EXPECT_EQ(CreditRowColumn(rows[1], 0), "Credit Note");
  EXPECT_EQ(CreditRowColumn(rows[1], 3), "30.00");
  EXPECT_EQ(CreditRowColumn(rows[1], 4), "CN1");
  EXPECT_EQ(CreditRowColumn(rows[1], 1), "");
  EXPECT_EQ(RefundRefusal(tRefundKind::kToDebtor, "ACME", rows), 0);
  const uint32_t overpayment = rows[0].reference;

  std::string refusal;
  const uint32_t refund = MakeRefund(EntryFor(tRefundKind::kToDebtor, "ACME"), rows, &refusal);
  ASSERT_NE(refund, 0u) << refusal;
  EXPECT_EQ(TypeOf(refund), "CPD");
  EXPECT_EQ(StatusOf(refund), "P");
  const auto lines = LinesOf(refund);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].account, "1000-");
  EXPECT_NEAR(lines[0].credit, 50, 1e-9);
  EXPECT_EQ(lines[1].account, "1100-");
  EXPECT_NEAR(lines[1].debit, 50, 1e-9);

  const auto byRefund = PaymentsByCash(int32_t(refund));
  ASSERT_EQ(byRefund.size(), 2u);
  EXPECT_EQ(byRefund[0].invoice, int32_t(note));
  EXPECT_NEAR(byRefund[0].amount, -30, 1e-9);
  EXPECT_EQ(byRefund[1].invoice, 0);
  EXPECT_NEAR(byRefund[1].amount, 20, 1e-9);
  EXPECT_TRUE(PaymentsByInvoice(OverpaymentInvoiceID(NameSeq("ACME"))).empty());
  bool allocated = false;
  for (const tPaymentLink& link : PaymentsByInvoice(0)) allocated |= link.sequence == overpayment;
  EXPECT_TRUE(allocated) << "the overpayment record becomes an allocation";
  EXPECT_EQ(TypeOf(note), "DIC");
  EXPECT_NEAR(AmtPaid(note), -30, 1e-9);
  EXPECT_TRUE(GatherCredits(tRefundKind::kToDebtor, "ACME").empty());
  ExpectSoundBook();
}

// Cancelling a refund gives the debtor its credits back: the credit note open again and the
// overpayment an overpayment of the name again, so that both can be refunded once more.
TEST_F(Refunds, CancellingADebtorRefundGivesItsCreditsBack) {
  const uint32_t note = DebtorWithCredits();
  const double balance = DebtorBalance("ACME");
  std::string refusal;
  const uint32_t refund =
      MakeRefund(EntryFor(tRefundKind::kToDebtor, "ACME"), GatherCredits(tRefundKind::kToDebtor, "ACME"), &refusal);
  ASSERT_NE(refund, 0u) << refusal;

  tCanConfPB block;
  block.period = gPeriods.CurrentPeriod();
  block.date = CurrentDate();
  StdToP("*", block.description);
  const CancelResult result = CancelTransactionBySequence(int32_t(refund), &block);
  ASSERT_TRUE(result.cancelled) << result.refusal;
  EXPECT_NEAR(DebtorBalance("ACME"), balance, 1e-9);
  EXPECT_EQ(TypeOf(note), "DII");
  EXPECT_NEAR(AmtPaid(note), 0, 1e-9);
  const auto overpayments = PaymentsByInvoice(OverpaymentInvoiceID(NameSeq("ACME")));
  ASSERT_EQ(overpayments.size(), 1u);
  EXPECT_EQ(overpayments[0].cash, result.cancelling);
  EXPECT_NEAR(overpayments[0].amount, 20, 1e-9);
  ExpectSoundBook();
  EXPECT_EQ(Joined(PaymentFaults()), "");

  const auto again = GatherCredits(tRefundKind::kToDebtor, "ACME");
  ASSERT_EQ(again.size(), 2u);
  EXPECT_NEAR(again[0].gross + again[1].gross, 50, 1e-9);
  ASSERT_NE(MakeRefund(EntryFor(tRefundKind::kToDebtor, "ACME"), again, &refusal), 0u) << refusal;
  ExpectSoundBook();
  EXPECT_EQ(Joined(PaymentFaults()), "");
}

TEST_F(Refunds, TheChecksStopTheCommandsAsTheNameAndItsCreditsRequire) {
  AddPostedInvoice({"PC1", "SUPP", "2100", -40, 0, true});
  struct Case {
    tRefundKind kind;
    const char* name;
    int16_t message;
  } cases[] = {
      {tRefundKind::kToDebtor, "SUPP", 86},       // not a debtor
      {tRefundKind::kToDebtor, "ACME", 85},       // no credit
      {tRefundKind::kFromCreditor, "ACME", 111},  // not a creditor
      {tRefundKind::kFromCreditor, "SUPP", 0},    // a credit note of 40
  };
  for (const Case& c : cases)
    EXPECT_EQ(RefundRefusal(c.kind, c.name, GatherCredits(c.kind, c.name)), c.message) << c.name;

  // Taken back, the credit note is complete: then 110.
  auto rows = GatherCredits(tRefundKind::kFromCreditor, "SUPP");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(CreditRowColumn(rows[0], 4), "TPC1");
  std::string refusal;
  const uint32_t refund = MakeRefund(EntryFor(tRefundKind::kFromCreditor, "SUPP"), rows, &refusal);
  ASSERT_NE(refund, 0u) << refusal;
  EXPECT_EQ(TypeOf(refund), "CRC");
  const auto lines = LinesOf(refund);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0].debit, 40, 1e-9);
  EXPECT_EQ(lines[1].account, "2100-");
  EXPECT_NEAR(lines[1].credit, 40, 1e-9);
  EXPECT_EQ(RefundRefusal(tRefundKind::kFromCreditor, "SUPP", GatherCredits(tRefundKind::kFromCreditor, "SUPP")),
            110);
  ExpectSoundBook();
}

TEST_F(Refunds, RefusalsLeaveEveryTableAsItWas) {
  DebtorWithCredits();
  auto rows = GatherCredits(tRefundKind::kToDebtor, "ACME");
  ASSERT_EQ(rows.size(), 2u);
  const std::string before = Digest();
  std::string refusal;

  auto none = rows;
  for (tCreditRow& row : none) row.selected = false;
  EXPECT_EQ(MakeRefund(EntryFor(tRefundKind::kToDebtor, "ACME"), none, &refusal), 0u);
  EXPECT_EQ(Digest(), before);

  // The credit note is settled first in list order here, then the overpayment's record is
  // missing: the note's settlement is taken back with the rest.
  auto missing = rows;
  std::swap(missing[0], missing[1]);
  missing[1].reference = 999999;
  refusal.clear();
  EXPECT_EQ(MakeRefund(EntryFor(tRefundKind::kToDebtor, "ACME"), missing, &refusal), 0u);
  EXPECT_NE(refusal.find("R1"), std::string::npos) << refusal;
  EXPECT_EQ(Digest(), before);

  // A row listed before its credit changed (here: a refund of it made meanwhile) is refused.
  auto stale = rows;
  ASSERT_NE(MakeRefund(EntryFor(tRefundKind::kToDebtor, "ACME"), rows, &refusal), 0u) << refusal;
  const std::string after = Digest();
  refusal.clear();
  EXPECT_EQ(MakeRefund(EntryFor(tRefundKind::kToDebtor, "ACME"), stale, &refusal), 0u);
  EXPECT_NE(refusal.find("changed"), std::string::npos) << refusal;
  EXPECT_EQ(Digest(), after);
}

TEST_F(Refunds, AForeignDebtorGetsDeltaLinesAndExchangeLinesOnlyPastHalfACent) {
  struct Case {
    double noteRate;
    size_t lineCount;
  } cases[] = {{2.0, 4}, {2.0001, 4}, {1.6, 6}, {0, 4}};  // 0: the note stores no rate
  int n = 0;
  for (const Case& c : cases) {
    const std::string ref = "EN" + std::to_string(n++);
    AddPostedInvoice({ref, "EURO", "1150", -30, 0, false, "EUR", c.noteRate == 0 ? 2.0 : c.noteRate});
    if (c.noteRate == 0)
      Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
        Str255 p;
        if (PToStd(t.ROurRef(p)) == ref) {
          t.ReadWithLock();
          t.WExchangeRate(0);
          t.Write();
        }
      });
    const auto rows = GatherCredits(tRefundKind::kToDebtor, "EURO");
    ASSERT_EQ(rows.size(), 1u) << c.noteRate;
    std::string refusal;
    const uint32_t refund = MakeRefund(EntryFor(tRefundKind::kToDebtor, "EURO", "1050"), rows, &refusal);
    ASSERT_NE(refund, 0u) << refusal;
    const auto lines = LinesOf(refund);
    ASSERT_EQ(lines.size(), c.lineCount) << c.noteRate;
    EXPECT_EQ(lines[1].account, "1050-~~DEL");
    EXPECT_NEAR(lines[1].credit, 30 / kEuroPeriodRate - 30, 1e-9);
    EXPECT_EQ(lines[3].account, "1150-~~DEL");
    EXPECT_NEAR(lines[3].debit, 30 / kEuroPeriodRate - 30, 1e-9);
    if (c.lineCount == 6) {
      const double e = 30 / kEuroPeriodRate - 30 / c.noteRate;
      EXPECT_EQ(lines[4].account, "4900-");
      EXPECT_NEAR(lines[4].debit, e, 1e-9);
      EXPECT_EQ(lines[5].account, "4950-");
      EXPECT_NEAR(lines[5].credit, e, 1e-9);
    }
  }
}

TEST_F(Refunds, ACurrencyWithoutARateIsRefusedBeforeAnyWrite) {
  AddPostedInvoice({"EN", "EURO", "1150", -30, 0, false, "EUR", 2.0});
  const auto rows = GatherCredits(tRefundKind::kToDebtor, "EURO");
  ASSERT_EQ(rows.size(), 1u);
  Walk<COffLedger>(kOffLedgerFile, [](COffLedger& currency, CSelection&) {
    currency.ReadWithLock();
    for (int16_t slot = 0; slot < kBalanceSlots; ++slot) currency.SetSlotValue(slot, 0);
    currency.Write();
  });
  const std::string before = Digest();
  std::string refusal;
  EXPECT_EQ(MakeRefund(EntryFor(tRefundKind::kToDebtor, "EURO", "1050"), rows, &refusal), 0u);
  EXPECT_NE(refusal.find("EUR"), std::string::npos) << refusal;
  EXPECT_EQ(Digest(), before);
}

}  // namespace
}  // namespace qs_test

#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"

namespace qs_test {
namespace {

TEST(RefundTemplates, TheChooserAndRefundFormsPassTheLayoutCheck) {
  for (int16_t number : {int16_t(14709), int16_t(30830), int16_t(21717)}) {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
    ASSERT_NE(entry, nullptr) << number;
    FormTemplate formTemplate{};
    ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) << number;
    EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{}) << number;
  }
}

}  // namespace
}  // namespace qs_test
