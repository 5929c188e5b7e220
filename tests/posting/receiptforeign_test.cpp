// Receipts in a foreign currency (EUR at 2.0 for the period) over a real document: each
// control line and the bank line with the delta line that brings it to its home value, the
// exchange difference against the invoices' own rates realised, credit notes in the
// invoice's currency; each book afterwards passes the posting oracles, the currency delta
// check and the paid-amount check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/transactions/payments.h"
#include "posting/bookgenerator.h"
#include "posting/receipt_fixture.h"

namespace qs_test {
namespace {

class ForeignReceipt : public ReceiptFixture {
 protected:
  static double Balance(const std::string& concat) { return LedgerBalance(concat, gPeriods.CurrentPeriod()); }
  static void ExpectSoundBook() {
    ReceiptFixture::ExpectSoundBook();
    EXPECT_EQ(CheckCurrencyDeltas(nullptr), 0);
  }
  static uint32_t EuroInvoice(const std::string& ref, double gross, double rate, const std::string& contra = "1150") {
    InvoiceSpec spec{ref, "EURO", contra, gross};
    spec.currency = "EUR";
    spec.rate = rate;
    return AddPostedInvoice(spec);
  }
  struct Want {
    std::string account;
    double debit, credit;
  };
  static void ExpectLines(uint32_t cash, const std::vector<Want>& want, const std::string& what) {
    const auto lines = LinesOf(cash);
    ASSERT_EQ(lines.size(), want.size()) << what;
    for (size_t n = 0; n < want.size(); ++n) {
      EXPECT_EQ(lines[n].account, want[n].account) << what << " line " << n + 1;
      EXPECT_NEAR(lines[n].debit, want[n].debit, 1e-9) << what << " line " << n + 1;
      EXPECT_NEAR(lines[n].credit, want[n].credit, 1e-9) << what << " line " << n + 1;
      EXPECT_EQ(lines[n].sort, int32_t(n + 1)) << what;
    }
  }
};

// An invoice entered in euros, 200.00 on sales at 2.5 with the period at 2.0: the control
// holds the euros and its delta ledger brings it to the period's value, sales take the
// value at the invoice's rate and the unrealised gain the rest; the receipt takes it all
// off again and realises the gain. The currency check finds nothing after either.
TEST_F(ForeignReceipt, AnInvoiceInTheCurrencyIsCarriedAtThePeriodsRate) {
  const uint32_t sale = AddPostedInvoice({"EI", "EURO", "1150", 200, 0, false, "EUR", 2.5});
  ASSERT_NE(sale, 0u);
  EXPECT_NEAR(Balance("1150-"), 200, 0.005);
  EXPECT_NEAR(Balance("1150-~~DEL"), -100, 0.005);
  EXPECT_NEAR(Balance("4000-"), -80, 0.005);
  EXPECT_NEAR(Balance("4950-"), -20, 0.005);
  for (const auto& line : LinesOf(sale))
    if (line.account == "1150-") EXPECT_TRUE(line.flags & fDetail_foreign_currency);
  ExpectSoundBook();

  const double realised = Balance("4900-");
  const uint32_t cash = AddCashHeader("RE", "EURO", 200, true, "1050", "EUR");
  Entry entry("RE", "EURO", 200, "EUR");
  entry->AddAllocation(int32_t(sale), 200);
  std::string refusal;
  ASSERT_TRUE(CreateInvoicePaymentDetailsMultiCurrency(int32_t(cash), *entry, ReceiptConf("1050"), true, &refusal))
      << refusal;
  EXPECT_NEAR(Balance("1150-"), 0, 0.005);
  EXPECT_NEAR(Balance("1150-~~DEL"), 0, 0.005);
  EXPECT_NEAR(Balance("4950-"), 0, 0.005);
  EXPECT_NEAR(Balance("4900-") - realised, -20, 0.005) << "the gain realised";
  EXPECT_NEAR(Balance("4000-"), -80, 0.005) << "the sale keeps its value at the invoice's rate";
  EXPECT_NEAR(Balance("1050-") + Balance("1050-~~DEL"), 100, 0.005) << "200 euros at 2.0";
  ExpectSoundBook();
}

// 200.00 paid for an invoice booked at 2.5, with the period at 2.0.
TEST_F(ForeignReceipt, TheExchangeDifferenceFollowsTheRateTheBatchGives) {
  struct Case {
    double confRate, difference;
  };
  for (const Case& c : {Case{0, 20}, Case{2.0, 20}, Case{1.6, 45}}) {
    const std::string what = "rate " + std::to_string(c.confRate);
    const uint32_t invoice = EuroInvoice("E" + std::to_string(int(c.confRate * 10)), 200, 2.5);
    ASSERT_NE(invoice, 0u);
    const uint32_t cash = AddCashHeader("RE" + std::to_string(int(c.confRate * 10)), "EURO", 200, true, "1050", "EUR");
    Entry entry("RE", "EURO", 200, "EUR");
    entry->AddAllocation(int32_t(invoice), 200);
    std::string refusal;
    ASSERT_TRUE(CreateInvoicePaymentDetailsMultiCurrency(int32_t(cash), *entry, ReceiptConf("1050", c.confRate), true,
                                                         &refusal))
        << refusal;
    EXPECT_EQ(entry->exchangeRate, c.confRate) << "the entry takes the batch's rate";
    ExpectLines(cash,
                {{"1150-", 0, 200},
                 {"1150-~~DEL", 0, -100},
                 {"1050-", 200, 0},
                 {"1050-~~DEL", -100, 0},
                 {"4900-", 0, c.difference},
                 {"4950-", c.difference, 0}},
                what);
    const auto lines = LinesOf(cash);
    EXPECT_EQ(lines[1].taxCode, "*");
    EXPECT_TRUE(lines[1].flags & fDetail_system);
    EXPECT_NEAR(lines[1].gross, -100, 1e-9) << "a delta line's gross is its net";
    EXPECT_EQ(StatusOf(cash), "P") << what;
    EXPECT_EQ(TypeOf(invoice), "DIC") << what;
    ExpectSoundBook();
  }
}

TEST_F(ForeignReceipt, EachControlAccountGetsTheDeltaOfItsOwnTotal) {
  const uint32_t a = EuroInvoice("EA", 100, 2.0, "1150");
  const uint32_t b = EuroInvoice("EB", 50, 2.0, "1160");
  const uint32_t cash = AddCashHeader("RE", "EURO", 150, true, "1050", "EUR");
  Entry entry("RE", "EURO", 150, "EUR");
  entry->AddAllocation(int32_t(b), 50);
  entry->AddAllocation(int32_t(a), 100);
  std::string refusal;
  ASSERT_TRUE(CreateInvoicePaymentDetailsMultiCurrency(int32_t(cash), *entry, ReceiptConf("1050"), true, &refusal))
      << refusal;
  ExpectLines(cash,
              {{"1150-", 0, 100}, {"1150-~~DEL", 0, -50}, {"1160-", 0, 50}, {"1160-~~DEL", 0, -25},
               {"1050-", 150, 0}, {"1050-~~DEL", -75, 0}},
              "two controls");
  ExpectSoundBook();
}

TEST_F(ForeignReceipt, DifferencesThatCancelWriteNoGainLines) {
  const uint32_t a = EuroInvoice("EA", 100, 2.5);
  const uint32_t b = EuroInvoice("EB", 100, 5.0 / 3.0);
  const uint32_t cash = AddCashHeader("RE", "EURO", 200, true, "1050", "EUR");
  Entry entry("RE", "EURO", 200, "EUR");
  entry->AddAllocation(int32_t(a), 100);
  entry->AddAllocation(int32_t(b), 100);
  ASSERT_TRUE(CreateInvoicePaymentDetailsMultiCurrency(int32_t(cash), *entry, ReceiptConf("1050"), true));
  ExpectLines(cash, {{"1150-", 0, 200}, {"1150-~~DEL", 0, -100}, {"1050-", 200, 0}, {"1050-~~DEL", -100, 0}},
              "cancelling");
  ExpectSoundBook();
}

// A discount taken on an untaxed account: the credit note is in the invoice's currency and
// rate, its whole amount on the discount account.
TEST_F(ForeignReceipt, ACreditNoteIsInTheInvoicesCurrency) {
  const uint32_t a = EuroInvoice("EA", 200, 2.0);
  const uint32_t cash = AddCashHeader("RE", "EURO", 190, true, "1050", "EUR");
  Entry entry("RE", "EURO", 190, "EUR");
  entry->AddAllocation(int32_t(a), 190, false, true);
  tRecConfPB conf = ReceiptConf("1050");
  StdToP("6960", conf.discountAccount);
  std::string refusal;
  ASSERT_TRUE(CreateInvoicePaymentDetailsMultiCurrency(int32_t(cash), *entry, conf, true, &refusal)) << refusal;
  uint32_t note = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 p;
    if (PToStd(t.ROurRef(p)) == "EA-") note = s.SequenceNumber();
  });
  ASSERT_NE(note, 0u);
  ReadRecord<CTransaction>(kTransactionFile, note, [](CTransaction& t) {
    Str255 p;
    EXPECT_EQ(PToStd(t.RCurrency(p)), "EUR");
    EXPECT_NEAR(t.RExchangeRate(), 2.0, 1e-12);
    EXPECT_NEAR(t.RGross(), -10, 1e-9);
    EXPECT_NEAR(t.RGSTAmount(), 0, 1e-9);
    EXPECT_EQ(PToStd(t.RType(p)), "DIC");
  });
  double base = 0;
  for (const LineSeen& line : LinesOf(note)) {
    if (line.account != "6960-") continue;
    if (!(line.flags & fDetail_system)) EXPECT_NEAR(line.credit, -10, 1e-9);
    base += line.credit;
  }
  EXPECT_NEAR(base, -5, 1e-9) << "10 euros at 2.0";
  EXPECT_EQ(TypeOf(a), "DIC");
  ExpectSoundBook();
}

}  // namespace
}  // namespace qs_test
