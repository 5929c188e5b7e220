// Contra of a credit note against an invoice on a real document: the amounts each side
// takes in both orders, the Payments pair, the zero-value receipt or payment when taxes do
// not cancel or the currency is foreign, and the refusals, which leave every table as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/transactions/payments.h"
#include "platform/alert.h"
#include "posting/corrections/contra.h"
#include "posting/receipt_fixture.h"

namespace qs_test {
namespace {

// TablesDigest reads these tables before and after a refused contra; equal digests are the proof
// that the refusal wrote nothing to them.
const std::vector<int16_t> kContraTables = {kTransactionFile, kDetailFile, kPaymentsFile, kLedgerFile, kNameFile,
                                            kAccountFile};

// Plain copies of a transaction's fields, so a test can compare them after the record object that
// ReadRecord hands out is gone.
struct ContraSeen {
  double gross = 0, amtPaid = 0;
  std::string type, status, ourRef;
};

// The one buffer p serves all three text reads, so each is turned into a std::string before the
// next read overwrites it. A sequence that is not read leaves zeros and empty strings.
ContraSeen ReadSeen(uint32_t sequence) {
  ContraSeen seen;
  ReadRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) {
    Str255 p;
    seen.gross = t.RGross();
    seen.amtPaid = t.RAmtPaid();
    seen.type = PText(t.RType(p));
    seen.status = PText(t.RStatus(p));
    seen.ourRef = PText(t.ROurRef(p));
  });
  return seen;
}

// Every transaction of the given type, by sequence number.
std::vector<uint32_t> ContraTransactionsOfType(const std::string& type) {
  std::vector<uint32_t> found;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 p;
    if (PText(t.RType(p)) == type) found.push_back(s.SequenceNumber());
  });
  return found;
}

// A posted invoice whose GSTAmount holds its tax, as entry stores it.
uint32_t TaxedInvoice(const InvoiceSpec& spec) {
  // The tax goes into GSTAmount after posting, straight into the stored record. Credit notes made
  // with plain AddPostedInvoice skip this step, so pairing one with a taxed invoice gives taxes
  // that do not cancel.
  const uint32_t sequence = AddPostedInvoice(spec);
  ChangeRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) { t.WGSTAmount(spec.tax); });
  return sequence;
}

class ContraTest : public ReceiptFixture {
 protected:
  // The alert list is a singleton shared by the whole process, so an alert left by an earlier test
  // would otherwise be what LastAlert returns.
  void SetUp() override {
    ReceiptFixture::SetUp();
    platform::HeadlessAlerts::Instance().Reset();
  }
  // Runs the contra on the given sequence numbers and disposes of the selection whether it was
  // made or refused. The order of the vector does not decide which side is first; the order in
  // which the records were written does.
  bool Contra(const std::vector<uint32_t>& order) {
    CSelection* selection = SelectTransactions(order);
    const bool made = ContraTransactions(selection, true);
    selection->Dispose();
    return made;
  }
  // Joins both texts of the latest alert so that one search covers either. With no alert it gives
  // an empty string, in which a search for an expected text fails.
  static std::string LastAlert() {
    const auto& shown = platform::HeadlessAlerts::Instance().Shown();
    return shown.empty() ? std::string() : shown.back().messageText + " " + shown.back().informativeText;
  }
};

// The amount taken is the smaller of the two sizes. For -50 and 80 it is 50: the credit note is
// used up and becomes DIC, while the invoice keeps 30 open and stays DII. For -120 and 80 it is
// 80, and the credit note keeps 40 open.
TEST_F(ContraTest, EachSideTakesTheAmountInCommonWhicheverComesFirst) {
  struct Case {
    const char* what;
    double credit, invoice;
    bool creditFirst;
    // Signed as AmtPaid is stored: negative on the credit note, positive on the invoice.
    double creditPaid, invoicePaid;
    bool creditComplete, invoiceComplete;
  };
  const Case cases[] = {
      {"-50 then 80", -50, 80, true, -50, 50, true, false},
      {"80 then -50", -50, 80, false, -50, 50, true, false},
      {"-120 then 80", -120, 80, true, -80, 80, false, true},
      {"80 then -120", -120, 80, false, -80, 80, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The books of all four cases pile up in one document, so the references are numbered to stay
    // distinct.
    const std::string tag = std::to_string(++n);
    // A selection keeps its records in the table's order: the one written first is first.
    uint32_t credit = 0, invoice = 0;
    if (c.creditFirst) credit = AddPostedInvoice({"CN" + tag, "ACME", "1100", c.credit});
    invoice = AddPostedInvoice({"IN" + tag, "ACME", "1100", c.invoice});
    if (!c.creditFirst) credit = AddPostedInvoice({"CN" + tag, "ACME", "1100", c.credit});
    ASSERT_NE(credit, 0u);
    ASSERT_NE(invoice, 0u);
    // Read before the contra, because the contra uses this number up: its negative is the mark
    // under which the pair is looked up below.
    const uint32_t nextPayment = NextPaymentSequence();
    ASSERT_TRUE(Contra({credit, invoice})) << LastAlert();
    // The Payments record of whichever side is first carries that side's own paid amount: -50 when
    // the credit note of the first case leads, 50 when the invoice of the second does.
    EXPECT_NEAR(PaymentsByInvoice(int32_t(c.creditFirst ? credit : invoice)).at(0).amount,
                c.creditFirst ? c.creditPaid : -c.creditPaid, 0.001);
    const ContraSeen cn = ReadSeen(credit), inv = ReadSeen(invoice);
    EXPECT_NEAR(cn.amtPaid, c.creditPaid, 0.001);
    EXPECT_NEAR(inv.amtPaid, c.invoicePaid, 0.001);
    EXPECT_EQ(cn.type, c.creditComplete ? "DIC" : "DII");
    EXPECT_EQ(inv.type, c.invoiceComplete ? "DIC" : "DII");
    // Without tax and in the home currency no transaction is needed: the pair shares a mark.
    const auto pair = PaymentsByCash(-int32_t(nextPayment));
    // The two records must offset each other exactly, one per side, so the pair moves no money.
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_NEAR(pair[0].amount + pair[1].amount, 0, 0.001);
    EXPECT_NEAR(std::fabs(pair[0].amount), std::fabs(c.creditPaid), 0.001);
  }
  EXPECT_TRUE(ContraTransactionsOfType("CRD").empty());
  ExpectSoundBook();
}

// The customer pair sets 15 of tax against none and the supplier pair 30 against none, so each
// contra has to make a transaction of its own: CRD for the customer, CPC for the supplier.
TEST_F(ContraTest, TaxesThatDoNotCancelArePostedThroughAZeroValueReceiptOrPayment) {
  const uint32_t invoice = TaxedInvoice({"IN1", "ACME", "1100", 115, 15});
  const uint32_t credit = AddPostedInvoice({"CN1", "ACME", "1100", -50});
  const uint32_t bill = TaxedInvoice({"BL1", "SUPP", "2100", 230, 30, true});
  const uint32_t refund = AddPostedInvoice({"RF1", "SUPP", "2100", -100, 0, true});
  ASSERT_TRUE(Contra({credit, invoice})) << LastAlert();
  ASSERT_TRUE(Contra({bill, refund})) << LastAlert();
  for (const char* type : {"CRD", "CPC"}) {
    SCOPED_TRACE(type);
    const auto made = ContraTransactionsOfType(type);
    ASSERT_EQ(made.size(), 1u);
    const ContraSeen contra = ReadSeen(made[0]);
    EXPECT_EQ(contra.ourRef, "Contra");
    EXPECT_EQ(contra.status, "P");
    EXPECT_NEAR(contra.gross, 0, 0.0001);
    // Here the pair is filed under the made transaction's own positive sequence number, not under
    // a negative mark as when no transaction is needed.
    const auto pair = PaymentsByCash(int32_t(made[0]));
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_NEAR(pair[0].amount, -pair[1].amount, 0.001);
  }
  // The invoice takes the credit note's 50 with the sign turned round.
  EXPECT_NEAR(ReadSeen(invoice).amtPaid, -50 * -1, 0.001);
  EXPECT_NEAR(ReadSeen(bill).amtPaid, 100, 0.001);
  ExpectSoundBook();
}

TEST_F(ContraTest, AForeignContraRealisesTheExchangeDifference) {
  // The credit note must be written before the invoice: being first in the table fixes the sign of
  // the difference checked below.
  const uint32_t credit = AddPostedInvoice({"EC1", "EURO", "1150", -40, 0, false, "EUR", 2.5});
  const uint32_t invoice = AddPostedInvoice({"EI1", "EURO", "1150", 100, 0, false, "EUR", 2.0});
  ASSERT_NE(invoice, 0u);
  ASSERT_NE(credit, 0u);
  ASSERT_TRUE(Contra({credit, invoice})) << LastAlert();
  const auto made = ContraTransactionsOfType("CRD");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(ReadSeen(made[0]).status, "P");
  // The credit note is first: D = (1/2.5 - 1/2.0) x 40 = -4, debited to unrealised gains
  // and credited to realised ones.
  double unrealised = 0, realised = 0;
  // The two sums are netted in opposite directions, so -4 in both means 4950- was credited 4 net
  // and 4900- debited 4. In home currency the 40 is worth 16 at 2.5 and 20 at 2.0, a loss of 4.
  for (const LineSeen& line : LinesOf(made[0])) {
    if (line.account == "4950-") unrealised += line.debit - line.credit;
    if (line.account == "4900-") realised += line.credit - line.debit;
  }
  EXPECT_NEAR(unrealised, -4, 0.001);
  EXPECT_NEAR(realised, -4, 0.001);
  // AmtPaid is kept in the invoice's own currency: 40, not the 16 or 20 it converts to.
  EXPECT_NEAR(ReadSeen(invoice).amtPaid, 40, 0.001);
  EXPECT_EQ(ReadSeen(credit).type, "DIC");
  ExpectSoundBook();
}

TEST_F(ContraTest, RefusalsChangeNothing) {
  const uint32_t invoice = AddPostedInvoice({"IN1", "ACME", "1100", 80});
  const uint32_t credit = AddPostedInvoice({"CN1", "ACME", "1100", -50});
  const uint32_t otherName = AddPostedInvoice({"CN2", "D0", "1100", -50});
  const uint32_t secondInvoice = AddPostedInvoice({"IN2", "ACME", "1100", 30});
  const uint32_t bill = AddPostedInvoice({"BL1", "SUPP", "2100", 40, 0, true});
  // AddTransaction stores the credit note without posting it; its lines balance, 20 credited to
  // 1100- and 20 debited to 4000-.
  const uint32_t unposted = AddTransaction("CN3", "DII", gPeriods.CurrentPeriod(), "ACME", "1100", -20,
                                           {{"1100-", gPeriods.CurrentPeriod(), 0, 20}, {"4000-", gPeriods.CurrentPeriod(), 20, 0}});
  const uint32_t paid = AddPostedInvoice({"IN4", "ACME", "1100", 25});
  // Paid in full through AmtPaid alone; the type is not rewritten here.
  ChangeRecord<CTransaction>(kTransactionFile, paid, [](CTransaction& t) { t.WAmtPaid(25); });
  const uint32_t euro = AddPostedInvoice({"EC1", "EURO", "1150", -40, 0, false, "EUR", 2.0});
  const uint32_t euroInvoice = AddPostedInvoice({"EI1", "EURO", "1150", 100, 0, false, "EUR", 2.0});
  // The rate is cleared after posting, so the invoice itself posts normally at 2.0. The exchange
  // difference uses 1/rate, which has no value for 0.
  ChangeRecord<CTransaction>(kTransactionFile, euroInvoice, [](CTransaction& t) { t.WExchangeRate(0); });
  // Same name and control account as the euro credit note, with opposite sign, so the currency is
  // what sets them apart.
  const uint32_t homeForEuro = AddPostedInvoice({"EI2", "EURO", "1150", 60});

  struct Case {
    const char* what;
    std::vector<uint32_t> order;
    // A fragment of the expected alert, searched for in its joined texts.
    const char* alert;
  };
  const Case cases[] = {
      {"a different name", {credit, otherName}, "To contra invoices"},
      {"the same sign", {invoice, secondInvoice}, "To contra invoices"},
      {"different types", {credit, bill}, "To contra invoices"},
      {"an unposted credit note", {invoice, unposted}, "To contra invoices"},
      {"a completed invoice", {paid, credit}, "To contra invoices"},
      {"one record", {credit}, "To contra invoices"},
      {"different currencies", {euro, homeForEuro}, "must be the same currency"},
      {"an exchange rate of 0", {euro, euroInvoice}, "exchange rates"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken afresh for each case, so a change is reported against the case that made it.
    const std::string before = TablesDigest(kContraTables);
    // Six cases expect the same text, so without this reset an alert from the case before could
    // satisfy the check.
    platform::HeadlessAlerts::Instance().Reset();
    EXPECT_FALSE(Contra(c.order));
    EXPECT_NE(LastAlert().find(c.alert), std::string::npos) << LastAlert();
    EXPECT_TRUE(TablesDigest(kContraTables) == before) << "the tables changed";
  }
}

TEST_F(ContraTest, AContraThatNeedsABankAccountIsRefusedWhenThereIsNone) {
  // The uncancelled tax of 15 forces a zero-value receipt, and that receipt needs a bank account.
  const uint32_t invoice = TaxedInvoice({"IN1", "ACME", "1100", 115, 15});
  const uint32_t credit = AddPostedInvoice({"CN1", "ACME", "1100", -50});
  SetAccountFields("1000", "EUR", "");  // no home-currency bank account is left
  // Taken after the account was changed, so that the setup does not count as a change made by the
  // refusal.
  const std::string before = TablesDigest(kContraTables);
  EXPECT_FALSE(Contra({credit, invoice}));
  EXPECT_NE(LastAlert().find("bank account"), std::string::npos) << LastAlert();
  EXPECT_TRUE(TablesDigest(kContraTables) == before) << "the tables changed";
}

// A taxed pair is used so that the made receipt has to survive in the file along with the paid
// amounts and types. The sequence numbers taken before saving still find the records afterwards.
TEST_F(ContraTest, TheContraSurvivesSavingAndReopening) {
  const uint32_t invoice = TaxedInvoice({"IN1", "ACME", "1100", 115, 15});
  const uint32_t credit = AddPostedInvoice({"CN1", "ACME", "1100", -50});
  ASSERT_TRUE(Contra({credit, invoice})) << LastAlert();
  SaveAndReopen();
  EXPECT_NEAR(ReadSeen(invoice).amtPaid, 50, 0.001);
  EXPECT_EQ(ReadSeen(credit).type, "DIC");
  EXPECT_EQ(ContraTransactionsOfType("CRD").size(), 1u);
  ExpectSoundBook();
}

}  // namespace
}  // namespace qs_test
