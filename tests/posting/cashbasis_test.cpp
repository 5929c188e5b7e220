// Cash-basis ledgers over real documents: invoices and receipts posted by the posting
// driver with their Payments records, then the cash-basis view from a period on, read
// through the ledgers themselves while the table is bound. Each case states what the
// sales and receivables ledgers must show period by period.
#include "posting/engine/cashbasis.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "model/business/servicerecords.h"
#include "posting/repost_fixture.h"
#include "posting/engine/unposted.h"

namespace qs_test {
namespace {

std::vector<std::string> gErrors;

class CashBasisTest : public RepostFixture {
 protected:
  void SetUp() override {
    RepostFixture::SetUp();
    BookOptions options;
    options.transactions = 0;
    book = GenerateBook(options);
    gErrors.clear();
    gErrorHook = [](const char* message) { gErrors.push_back(message); };
  }
  void TearDown() override {
    gErrorHook = nullptr;
    ForgetUnpostedTable();
    RepostFixture::TearDown();
  }

  // The n-th open period (0: the first).
  static tPeriod Period(int16_t n) { return gPeriods.Offset(gPeriods.FirstOpen(), n); }

  static uint32_t Invoice(const std::string& ref, tPeriod p, double gross) {
    return AddTransaction(ref, "DI", p, "D0", "1100", gross,
                          {{"1100-", p, gross, 0}, {"4000-", p, 0, gross}});
  }
  static uint32_t Receipt(const std::string& ref, tPeriod p, double amount, int32_t flags = 0) {
    const uint32_t sequence = AddTransaction(ref, "CRD", p, "D0", "1000", amount,
                                             {{"1000-", p, amount, 0}, {"1100-", p, 0, amount}});
    if (flags) ChangeTransaction(sequence, [&](CTransaction& t) { t.WFlags(flags); });
    return sequence;
  }
  // A Payments record of the amount, the invoice's AmtPaid raised by it.
  static void Pay(uint32_t invoice, int32_t cash, double amount, tDate date = 0) {
    StSessionTransaction operation(25);
    CSelection* selection = CSelection::New(kPaymentsFile, "");
    auto* payment = new CPayment;
    payment->IRecord(selection);
    payment->New();
    payment->WInvoice(int32_t(invoice));
    payment->WCash(cash);
    payment->WDate(date);
    payment->WGross(amount);
    payment->Write();
    payment->Dispose();
    selection->Dispose();
    ChangeTransaction(invoice, [&](CTransaction& t) { t.WAmtPaid(t.RAmtPaid() + amount); });
  }
  static void Post(const std::vector<uint32_t>& sequences) {
    CSelection* selection = SelectTransactions(sequences);
    ASSERT_TRUE(PostTransactions(selection, 0, -1)) << LastPostingMessages().front().text;
    selection->Dispose();
  }

  // The ledger's balances from period `from` to the last open one: as the ledger answers
  // (through the table while it is bound), or as stored.
  static std::vector<double> Balances(const std::string& key, int16_t from, bool stored = false) {
    TempLedgerTable* bound = gIncludeUnpostedTable;
    if (stored) gIncludeUnpostedTable = nullptr;
    std::vector<double> balances;
    for (tPeriod p = Period(from);; p = gPeriods.Offset(p, 1)) {
      balances.push_back(std::round(LedgerBalance(key, p) * 100) / 100);
      if (p >= gPeriods.CurrentPeriod()) break;
    }
    gIncludeUnpostedTable = bound;
    return balances;
  }

  Book book;
};

using Row = std::vector<double>;

// An invoice of 100.00 in the report's periods, 60.00 of it paid two periods later: out in
// its own period, 60 % back in the receipt's. The sales ledger rolls into 3100 at the
// year's end; receivables show nothing at all on a cash basis.
TEST_F(CashBasisTest, AnInvoicePaidSixtyOfAHundredCountsSixtyWhenPaid) {
  const uint32_t invoice = Invoice("I1", Period(4), 100);
  const uint32_t receipt = Receipt("R1", Period(6), 60);
  Pay(invoice, int32_t(receipt), 60);
  Post({invoice, receipt});
  const Row sales = Balances("4000-", 3, true);
  ASSERT_TRUE(TemporaryCashBasis(Period(3)));
  //                        102  103  104  105  106 ... 112                  201
  EXPECT_EQ(Balances("4000-", 3), Row({0, 0, 0, -60, -60, -60, -60, -60, -60, -60, -60, 0}));
  EXPECT_EQ(Balances("1100-", 3), Row(12, 0.0));
  EXPECT_EQ(Balances("1000-", 3), Balances("1000-", 3, true));
  EXPECT_EQ(Balances("3100-", 13), Row({0, -60}));
  EXPECT_EQ(sales, Row({0, -100, -100, -100, -100, -100, -100, -100, -100, -100, -100, 0}));
  EXPECT_EQ(Balances("4000-", 3, true), sales);  // the document is only read
}

// An invoice of 100.00 from before the report's periods, 70.00 paid before them and the
// other 30.00 in them: 30 % out in its own period (carried on), back when paid.
TEST_F(CashBasisTest, ThirtyUnpaidBeforeTheReportComeOutInTheInvoicesPeriodAndBackWhenPaid) {
  const uint32_t invoice = Invoice("I2", Period(2), 100);
  const uint32_t early = Receipt("R2", Period(2), 70);
  const uint32_t late = Receipt("R3", Period(5), 30);
  Pay(invoice, int32_t(early), 70);
  Pay(invoice, int32_t(late), 30);
  Post({invoice, early, late});
  ASSERT_TRUE(TemporaryCashBasis(Period(3)));
  //                        101  102  103  104  105 ...
  EXPECT_EQ(Balances("4000-", 2),
            Row({-70, -70, -70, -100, -100, -100, -100, -100, -100, -100, -100, -100, 0}));
  EXPECT_EQ(Balances("1100-", 2), Row({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Each case: an invoice of 100.00 before the report's periods with 50.00 of it paid
// before them, and what the sales ledger shows in the report's first period.
TEST_F(CashBasisTest, EarlierInvoicesCountWhatWasPaidBeforeTheReport) {
  struct Case {
    const char* name;
    const char* type;  // the invoice's Type after posting
    bool record;       // a Payments record for the 50.00
    double sales;
  };
  const std::vector<Case> cases = {
      {"half paid", "DII", true, -50},
      {"completed with a balance: settled", "DIC", true, -100},
      {"paid without a Payments record: left as it is", "DII", false, -100},
  };
  int n = 0;
  for (const Case& c : cases) {
    FreshDocument();
    GenerateBook(BookOptions{1, 0, 3, 0, 2});
    const uint32_t invoice = Invoice("I" + std::to_string(++n), Period(2), 100);
    const uint32_t receipt = Receipt("R" + std::to_string(n), Period(2), 50);
    Post({invoice, receipt});
    if (c.record)
      Pay(invoice, int32_t(receipt), 50);
    else
      ChangeTransaction(invoice, [](CTransaction& t) { t.WAmtPaid(50); });
    ChangeTransaction(invoice, [&](CTransaction& t) {
      Str255 type;
      CopyCtoPstr(c.type, type, 255);
      t.WType(type);
    });
    ASSERT_TRUE(TemporaryCashBasis(Period(3))) << c.name;
    EXPECT_EQ(Balances("4000-", 3)[0], c.sales) << c.name;
    ForgetUnpostedTable();
  }
}

// Sales closing into the P&L account 3000: an invoice of 100.00 last year, 70.00 of it paid
// then and 30.00 this year. On a cash basis from this year the sales and P&L figures are
// those of a book that invoiced 70.00 last year and 30.00 this year and posted them.
TEST_F(CashBasisTest, APartPaidInvoiceOfLastYearCountsAsIfInvoicedWhenPaid) {
  const tPeriod first = gPeriods.FirstPerOfYear(gPeriods.CurrentPeriod());
  const tPeriod lastYear = gPeriods.Offset(first, -1), paid = first;
  ASSERT_GE(gPeriods.Offset(lastYear, -1), gPeriods.FirstOpen());
  // Balance, movement and year to date of the ledgers, every open period.
  const auto figures = [] {
    std::vector<double> row;
    ForEachLedger([&](CLedger& ledger) {
      Str255 concat;
      ledger.RConcat(concat);
      if (PToStd(concat) != "4000-" && PToStd(concat) != "3000-") return;
      for (tPeriod p = gPeriods.FirstOpen();; p = gPeriods.Offset(p, 1)) {
        for (double figure : {ledger.RBalance(p), ledger.RActual(p), ledger.RActualYTD(p)})
          row.push_back(std::round(figure * 100) / 100);
        if (p >= gPeriods.CurrentPeriod()) break;
      }
    });
    return row;
  };
  BookOptions options;
  options.transactions = 0;
  options.closeIntoPL = true;
  FreshDocument();
  GenerateBook(options);
  const uint32_t part = Invoice("I1", lastYear, 70), rest = Invoice("I2", paid, 30);
  Post({part, rest});
  const std::vector<double> accrual = figures();

  FreshDocument();
  GenerateBook(options);
  const uint32_t invoice = Invoice("I1", lastYear, 100);
  const uint32_t early = Receipt("R1", lastYear, 70), late = Receipt("R2", paid, 30);
  Pay(invoice, int32_t(early), 70);
  Pay(invoice, int32_t(late), 30);
  Post({invoice, early, late});
  ASSERT_TRUE(TemporaryCashBasis(first));
  EXPECT_EQ(figures(), accrual);
}

TEST_F(CashBasisTest, ANothingPaymentOfANothingInvoiceCountsItWholeAndRefundsPayNoInvoice) {
  // Gross 0: lines that cancel out, posted back whole by a payment of 0.00.
  const uint32_t invoice =
      AddTransaction("I0", "DI", Period(4), "D0", "1100", 0,
                     {{"6000-", Period(4), 10, 0}, {"4000-", Period(4), 0, 10}});
  const uint32_t nothing = Receipt("R0", Period(6), 0);
  Pay(invoice, int32_t(nothing), 0);
  // A refund's Payments record is not a payment of the invoice.
  const uint32_t sale = Invoice("I1", Period(4), 100);
  const uint32_t refund = Receipt("F1", Period(5), 40, fTrans_DebtorReimburse);
  Pay(sale, int32_t(refund), 40);
  Post({invoice, nothing, sale, refund});
  ASSERT_TRUE(TemporaryCashBasis(Period(3)));
  //                        102  103  104  105  106
  EXPECT_EQ(Balances("6000-", 3), Row({0, 0, 0, 10, 10, 10, 10, 10, 10, 10, 10, 0}));
  EXPECT_EQ(Balances("4000-", 3), Row({0, 0, 0, -10, -10, -10, -10, -10, -10, -10, -10, 0}));
}

TEST_F(CashBasisTest, APaymentOfNoTransactionIsLoggedAndItsDateGivesThePeriod) {
  const uint32_t invoice = Invoice("I1", Period(2), 100);
  Post({invoice});
  Pay(invoice, 99999, 20, gPeriods.REndDate(Period(6)));
  const tPeriod byDate = gPeriods.FindPeriod(gPeriods.REndDate(Period(6)), false);
  EXPECT_EQ(GetPaymentPeriod(99999, gPeriods.REndDate(Period(6))), byDate);
  gErrors.clear();
  ASSERT_TRUE(TemporaryCashBasis(Period(3)));
  ASSERT_FALSE(gErrors.empty());
  EXPECT_EQ(gErrors.front(), "Had to rely on date of adjustment - period not available");
  // 80.00 unpaid: out in the invoice's period.
  EXPECT_EQ(Balances("4000-", 3)[0], -20);
}

// A build that cannot be made asks whether to go on with the accrual report; either way
// the table is gone.
TEST_F(CashBasisTest, AnInvoiceThatCannotBeSpreadAsksToGoOnWithTheAccrualReport) {
  // Posted as it stands, out of balance: cannot be reversed in its period.
  const uint32_t broken =
      AddTransaction("B1", "DI", Period(4), "D0", "1100", 100,
                     {{"1100-", Period(4), 100, 0}, {"4000-", Period(4), 0, 99}});
  SetStatus(broken, "P");
  for (int answer : {0, 1}) {  // Continue, Cancel
    platform::HeadlessAlerts::Instance().Reset();
    platform::HeadlessAlerts::Instance().QueueAnswer(answer);
    EXPECT_EQ(TemporaryCashBasis(Period(3)), answer == 0);
    EXPECT_EQ(CurrentUnpostedTable(), nullptr);
    EXPECT_EQ(gIncludeUnpostedTable, nullptr);
    EXPECT_EQ(
        AlertTexts(),
        "The transaction “B1” does not balance, so a cash-basis version of this report cannot "
        "be derived. Continue with normal accrual report?");
  }
  SetStatus(broken, "U");

  // Half paid, in cents that do not halve, and no receivables line to take the rounding.
  const uint32_t odd = AddTransaction("B2", "DI", Period(2), "D0", "1100", 0.03,
                                      {{"6000-", Period(2), 0.01, 0},
                                       {"6000-", Period(2), 0.01, 0},
                                       {"6000-", Period(2), 0.01, 0},
                                       {"4000-", Period(2), 0, 0.03}});
  SetStatus(odd, "P");
  const uint32_t receipt = Receipt("R2", Period(5), 0.015);
  Pay(odd, int32_t(receipt), 0.015);
  Post({receipt});
  platform::HeadlessAlerts::Instance().Reset();
  platform::HeadlessAlerts::Instance().QueueAnswer(0);
  EXPECT_TRUE(TemporaryCashBasis(Period(3)));
  EXPECT_EQ(CurrentUnpostedTable(), nullptr);
  EXPECT_EQ(AlertTexts(),
            "The transaction “B2” has no receivables or payables line to take its rounding, so a "
            "cash-basis version of this report cannot be derived. Continue with normal accrual "
            "report?");
}

}  // namespace
}  // namespace qs_test
