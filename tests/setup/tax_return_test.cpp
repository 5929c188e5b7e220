// The tax return over a real document: which transactions and payment shares each basis
// counts, the marking of tax amounts off their rate, and the failures that end a run.
#include <gtest/gtest.h>

#include "foundation/core/waitcursor.h"
#include "setup/tax/taxrecords.h"
#include "setup/tax_fixture.h"

namespace qs_test {
namespace {

// Adds nothing to TaxReturnFixture. Each test posts its transactions with Trans and Pay, sets the
// cycle and the two bases with SetCycle, runs the report and checks the table, the total and the
// lines the report recorded.
class TaxReturnTest : public TaxReturnFixture {};

// Of four invoices only IN is a candidate: LATE is dated one day (86400 seconds) past the cycle
// end, OLD carries a cycle stamp and NEW has its status emptied.
TEST_F(TaxReturnTest, CandidatesArePostedUnreportedAndWithinTheCycle) {
  const uint32_t in = Trans("DI", "IN", end, {{"G", 100, 15}});
  Trans("DI", "LATE", end + 86400, {{"G", 100, 15}});
  const uint32_t stamped = Trans("DI", "OLD", end, {{"G", 100, 15}});
  // The stamp is negative, so a check that looked only for stamps above zero would let this
  // invoice through.
  ChangeRecord<CTransaction>(kTransactionFile, stamped, [](CTransaction& t) { t.WGSTCycle(-1); });
  const uint32_t unposted = Trans("DI", "NEW", end, {{"G", 100, 15}});
  ChangeRecord<CTransaction>(kTransactionFile, unposted, [](CTransaction& t) {
    Str255 s;
    StdToP("", s);
    t.WStatus(s);
  });
  // IN is dated exactly at the end, so the limit is inclusive; comparing the whole list also fails
  // on any extra candidate.
  EXPECT_EQ(GSTCandidates(end), (tGSTCandidates{in}));
}

// A receipt paying half of an invoice, on each basis.
TEST_F(TaxReturnTest, ReceiptPayingAnInvoiceCountsOnlyOnPaymentsBasis) {
  // Gross is 100 + 15 + 50 + 0 = 165, so the receipt of 82.5 pays exactly half, and payments basis
  // takes half of each line, the zero-rated one included.
  const uint32_t invoice = Trans("DI", "I1", end - 86400 * 3, {{"G", 100, 15}, {"Z", 50, 0}});
  // The receipt's own line has no tax code, so the tax it reports can come only from the invoice
  // it pays.
  const uint32_t receipt = Trans("CRD", "R1", end, {{"", 82.5, 0, "1100-"}});
  Pay(invoice, receipt, 82.5, end);
  struct Case {
    bool invoiceBasis;
    double primary, net;
    int32_t count;
    double zeroNet;
  };
  // Invoice basis counts the invoice whole: 15 on 100, and 50 net for Z. Payments basis counts
  // half: 7.5 on 50, and 25. The count is 1 either way, because one G line is counted once,
  // through the invoice or through the receipt.
  for (const Case& c : {Case{true, 15, 100, 1, 50}, Case{false, 7.5, 50, 1, 25}}) {
    SetCycle(0, end, 3, c.invoiceBasis, false);
    CGSTTab table;
    // Starts at a value neither case expects, so a run that never sets the total is caught.
    double total = -1;
    CReport report;
    ASSERT_TRUE(Run(table, total, report, kGSTListTransactions | kGSTListDetailLines));
    const CGSTTabEntry* g = Entry(table, "G");
    ASSERT_NE(g, nullptr) << c.invoiceBasis;
    EXPECT_NEAR(g->receivedPrimary, c.primary, 1e-9) << c.invoiceBasis;
    EXPECT_NEAR(g->receivedNet, c.net, 1e-9) << c.invoiceBasis;
    EXPECT_EQ(g->receivedCount, c.count) << c.invoiceBasis;
    ASSERT_NE(Entry(table, "Z"), nullptr);
    EXPECT_NEAR(Entry(table, "Z")->receivedNet, c.zeroNet, 1e-9);
    EXPECT_NEAR(total, c.primary, 1e-9);
    EXPECT_TRUE(report.Completed());
    // The receipt's line names the invoice it pays.
    bool named = false;
    for (const RepLine& l : report.Lines())
      if (l.cells.size() > 3 && l.cells[3].text == "R1 (I1)") named = true;
    // The receipt is listed with its invoice only where payments are what counts; on invoice basis
    // that reference must not appear.
    EXPECT_EQ(named, !c.invoiceBasis);
  }
}

TEST_F(TaxReturnTest, InvoiceHalfReportedEarlierCountsItsOtherHalf) {
  // Gross is 115 and the receipt pays 57.5, so half of the tax, 7.5 of 15, belongs to cycle 1 and
  // only the rest is due in cycle 2.
  const uint32_t invoice = Trans("DI", "I1", end, {{"G", 100, 15}});
  const uint32_t receipt = Trans("CRD", "R1", end, {{"", 57.5, 0, "1100-"}});
  // Both the receipt and its allocation (the last argument of Pay) carry cycle 1, the state a
  // finalise on payments basis leaves behind. The receipt is then no candidate itself, and the
  // allocation tells how much of the invoice was already reported.
  ChangeRecord<CTransaction>(kTransactionFile, receipt, [](CTransaction& t) { t.WGSTCycle(1); });
  Pay(invoice, receipt, 57.5, end, 1);
  // Income moves to invoice basis for cycle 2. Without the deduction the whole invoice would count
  // and half of its tax would be reported twice.
  SetCycle(2, end, 3, true, true);
  CGSTTab table;
  double total = 0;
  CReport report;
  ASSERT_TRUE(Run(table, total, report));
  ASSERT_NE(Entry(table, "G"), nullptr);
  EXPECT_NEAR(Entry(table, "G")->receivedPrimary, 7.5, 1e-9);
  EXPECT_NEAR(Entry(table, "G")->receivedNet, 50, 1e-9);
}

TEST_F(TaxReturnTest, ZeroGrossInvoicesCountWholeOnEitherBasis) {
  // A complete invoice of zero gross on payments basis; on invoice basis one with payments
  // against it would divide by zero.
  const uint32_t complete = Trans("DIC", "ZC", end, {{"G", 100, 15}, {"G", -100, -15}});
  // Both invoices have lines that cancel out: 115 - 115 for ZC and 11.5 - 11.5 for ZI.
  const uint32_t credit = Trans("DI", "ZI", end, {{"G", 10, 1.5}, {"G", -10, -1.5}});
  const uint32_t receipt = Trans("CRD", "R", end, {{"", 0, 0, "1100-"}});
  // The allocation is stamped with cycle 1, so on invoice basis the part of ZI already reported
  // would be worked out as 5 / 0.
  Pay(credit, receipt, 5, end, 1);
  (void)complete;
  for (bool invoiceBasis : {false, true}) {
    SetCycle(0, end, 3, invoiceBasis, false);
    CGSTTab table;
    double total = 0;
    CReport report;
    ASSERT_TRUE(Run(table, total, report));
    const CGSTTabEntry* g = Entry(table, "G");
    ASSERT_NE(g, nullptr);
    // Payments basis counts the two lines of ZC only; invoice basis adds the two of ZI. As the
    // amounts cancel to zero on both, the count is what tells the bases apart.
    EXPECT_EQ(g->receivedCount, invoiceBasis ? 4 : 2) << invoiceBasis;
    // A share divided by the zero gross would show up here as infinity or NaN.
    EXPECT_TRUE(std::isfinite(g->receivedPrimary));
    EXPECT_NEAR(g->receivedPrimary, 0, 1e-9);
  }
}

TEST_F(TaxReturnTest, TaxOffItsRateIsMarkedBeyondTheTolerance) {
  struct Case {
    double tax;
    std::string currency;
    bool marked;
  };
  // The tax due on 100 is 15. In base currency a difference of 0.02 passes and 0.03 is marked; in
  // EUR 0.15 passes and 0.16 is marked. The cases below 15 show that the tolerance works in both
  // directions.
  for (const Case& c : {Case{15.02, "", false}, Case{15.03, "", true}, Case{14.98, "", false}, Case{15.15, "EUR", false},
                        Case{15.16, "EUR", true}, Case{14.85, "EUR", false}}) {
    SCOPED_TRACE(std::to_string(c.tax) + c.currency);
    // The document keeps the invoices of earlier passes, so the report below is given this one
    // alone as its candidate. Otherwise a marked invoice from an earlier pass would mark every
    // later one.
    const uint32_t seq = Trans("DI", "M", end, {{"G", 100, c.tax}}, 0, c.currency);
    SetCycle(0, end, 3, true, true);
    CGSTTab table;
    double total = 0;
    CReport report;
    const tGSTCycle cycle = ReadGSTCycle();
    bool marked = false;
    ASSERT_TRUE(Internal_RunGSTReport(&report, {0, 0}, false, &table, &total, {seq}, cycle.number, &marked));
    EXPECT_EQ(marked, c.marked);
    bool noted = false;
    for (const RepLine& l : report.Lines())
      if (!l.cells.empty() && l.cells[0].text.rfind("Important note", 0) == 0) noted = true;
    EXPECT_EQ(noted, c.marked);
  }
}

TEST_F(TaxReturnTest, ForeignCurrencyGetsACurrencySummaryAndBaseOnlyNone) {
  Trans("DI", "B", end, {{"G", 100, 15}});
  // Runs the report afresh on whatever the document holds at the time. It uses EXPECT_TRUE because
  // the ASSERT macros return without a value and can't be used in a lambda returning bool.
  auto hasSummary = [&] {
    CGSTTab table;
    double total = 0;
    CReport report;
    EXPECT_TRUE(Run(table, total, report));
    for (const RepLine& l : report.Lines())
      if (!l.cells.empty() && l.cells[0].text == "Summary by Currencies Used") return true;
    return false;
  };
  SetCycle(0, end, 3, true, true);
  EXPECT_FALSE(hasSummary());
  // The base currency invoice stays in the document, so one foreign transaction among others is
  // enough to bring the summary.
  Trans("DI", "F", end, {{"G", 100, 15}}, 0, "EUR");
  EXPECT_TRUE(hasSummary());
}

TEST_F(TaxReturnTest, DetailLinesWithoutTransactionLinesAndRefundsReversed) {
  const uint32_t refund = Trans("CP", "RF", end, {{"G", 100, 15, "4000-"}}, fTrans_DebtorReimburse);
  (void)refund;
  SetCycle(0, end, 3, true, true);
  CGSTTab table;
  double total = 0;
  CReport report;
  // Only detail lines are asked for, so the refund's tax line must appear without a line for the
  // transaction above it.
  ASSERT_TRUE(Run(table, total, report, kGSTListDetailLines));
  int detailLines = 0, transactionLines = 0;
  for (const RepLine& l : report.Lines()) {
    if (l.kind != RepLine::kCells || l.ruler != 144 || l.cells.size() != 9) continue;
    // Both kinds of line share ruler 144 and nine cells; an empty first cell with the tax code in
    // the third marks a detail line, and a filled first cell a transaction line.
    if (l.cells[0].text.empty() && l.cells[2].text.rfind("G", 0) == 0) {
      ++detailLines;
      EXPECT_DOUBLE_EQ(l.cells[8].amount, -115);  // the refund's signs reversed
    } else if (!l.cells[0].text.empty()) {
      ++transactionLines;
    }
  }
  EXPECT_EQ(detailLines, 1);
  EXPECT_EQ(transactionLines, 0);
}

TEST_F(TaxReturnTest, CombinedCodeBeforeJuly2011ShowsTheSecondColumnAndRestoresTheSetting) {
  AddRecord<CTaxRate>(kTaxRateFile, [](CTaxRate& r) {
    Str255 text;
    StdToP("GP", text);
    r.WCode(text);
    r.WType(kTaxCombined);
    StdToP("G+Z", text);
    r.WCombination(text);
  });
  // Reads the rates again so that the table knows the combined code just added; the next assertion
  // makes sure of it before the run.
  gTaxTab->ReadTaxRates();
  ASSERT_TRUE(gTaxTab->TableIncludesCombinedTaxes());
  ASSERT_NE(gDocCountrySettings, nullptr);
  // The setting starts off, so the second column can't come from it and must follow from the
  // combined code and the cycle's date.
  gDocCountrySettings->twoTierTax = false;
  // The last day before July 2011. The test posts no transactions, because the heading alone shows
  // the column.
  SetCycle(0, MakeDate(30, 6, 2011), 3, true, true);
  CGSTTab table;
  double total = 0;
  CReport report;
  ASSERT_TRUE(Run(table, total, report));
  bool secondColumnShown = false;
  for (const RepLine& l : report.Lines())
    if (l.kind == RepLine::kCells && l.ruler == 143 && l.cells.size() == 9 && l.cells[2].text == "Rate(%)")
      secondColumnShown = true;
  EXPECT_TRUE(secondColumnShown);
  // The settings belong to the document and outlive the report, so the run must leave them as it
  // found them.
  EXPECT_FALSE(gDocCountrySettings->twoTierTax);
}

TEST_F(TaxReturnTest, ErrorAndUnopenableReportEndWithoutTotal) {
  Trans("DI", "I", end, {{"G", 100, 15}});
  SetCycle(0, end, 3, true, true);
  class Unopenable : public CReport {
    bool OpenReport(int16_t, int16_t) override { return false; }
  };
  class Failing : public CReport {
   protected:
    void Emit(RepLine line) override {
      // Fails part way, at the first line on ruler 144, after the report has opened.
      if (line.ruler == 144) SetError(128);
      CReport::Emit(std::move(line));
    }
  };
  {
    Unopenable report;
    CGSTTab table;
    // Starts at 5 in both runs, so the zero expected afterwards shows that a failed run clears the
    // caller's total.
    double total = 5;
    EXPECT_FALSE(Run(table, total, report));
    EXPECT_EQ(total, 0);
    EXPECT_TRUE(report.Lines().empty());
  }
  {
    Failing report;
    CGSTTab table;
    double total = 5;
    // Transactions are listed so that a line on ruler 144 is written and the failure happens.
    EXPECT_FALSE(Run(table, total, report, kGSTListTransactions));
    EXPECT_EQ(total, 0);
    EXPECT_FALSE(report.Completed());
  }
}

// The finalise is offered only after a report that got to the end: not after one that
// could not open, failed on the device or was cancelled by the user.
TEST_F(TaxReturnTest, NoFinaliseOfferAfterAFailedOrCancelledReport) {
  Trans("DI", "I", end, {{"G", 100, 15}});
  Trans("CR", "C", end, {{"G", 20, 3}});
  SetCycle(0, end, 3, true, true);
  // Static, so that the hook's lambda can count in it without a capture.
  static int offers;
  // The hooks are global. Only EXPECT checks stand between here and the restore, so a failed check
  // can't skip it.
  const TaxReturnHooks kept = gTaxReturnHooks;
  // Counts the offer and declines it, so the cycle number stays 0 even after the sound report.
  gTaxReturnHooks.finaliseDialog = [](tFinaliseAnswer& answer) {
    ++offers;
    answer.finalise = false;
    return false;
  };
  class Unopenable : public CReport {
    bool OpenReport(int16_t, int16_t) override { return false; }
  };
  class Failing : public CReport {
   protected:
    void Emit(RepLine line) override {
      if (line.ruler == 144) SetError(128);
      CReport::Emit(std::move(line));
    }
  };
  struct Case {
    const char* name;
    CReport* report;
    bool cancel;
    int offered;
  };
  Unopenable unopenable;
  Failing failing;
  // The user stops the run once it is under way (opening the progress window starts afresh).
  class Cancelled : public CReport {
    bool OpenReport(int16_t mode, int16_t flag) override {
      const bool opened = CReport::OpenReport(mode, flag);
      // Set after the base class has opened the report, since opening would clear an earlier
      // request.
      gSpoolCancelHit = true;
      return opened;
    }
  };
  Cancelled cancelled;
  CReport sound;
  // The sound report is the control: it shows that the hook is reached at all, so the zeros of the
  // others mean something.
  for (const Case& c : {Case{"unopenable", &unopenable, false, 0}, Case{"failing", &failing, false, 0},
                        Case{"cancelled", &cancelled, true, 0}, Case{"sound", &sound, false, 1}}) {
    offers = 0;
    New_PrintGSTReport(c.report, {kGSTListTransactions, 0}, false);
    // Cleared so that the next case doesn't start out cancelled.
    gSpoolCancelHit = false;
    EXPECT_EQ(offers, c.offered) << c.name;
    EXPECT_EQ(ReadGSTCycle().number, 0) << c.name;
  }
  gTaxReturnHooks = kept;
  EXPECT_FALSE(cancelled.Completed());
}

TEST_F(TaxReturnTest, JournalsOnTaxAccountsAreNotedNotCounted) {
  Trans("DI", "I", end, {{"G", 100, 15}});
  // J1 has two lines on the tax accounts but is one journal, and J2 touches neither account, so
  // the note must say 1.
  Trans("JN", "J1", end, {{"", 10, 0, "2200-"}, {"", -10, 0, "2300-"}});
  Trans("JN", "J2", end, {{"", 10, 0, "6000-"}, {"", -10, 0, "1000-"}});
  SetCycle(0, end, 3, true, true);
  CGSTTab table;
  double total = 0;
  CReport report;
  ASSERT_TRUE(Run(table, total, report, kGSTListTransactions));
  // Only the invoice's 15 is in the total; the journal is mentioned in the note and adds nothing.
  EXPECT_NEAR(total, 15, 1e-9);
  bool noted = false;
  int totals = 0;
  for (const RepLine& l : report.Lines()) {
    if (!l.cells.empty() && l.cells[0].text.rfind("There are 1 journals affecting", 0) == 0) noted = true;
    if (l.ruler == 145 && !l.cells.empty() && l.cells[0].text == "Totals:") ++totals;
  }
  EXPECT_TRUE(noted);
  EXPECT_EQ(totals, 1);
}

}  // namespace
}  // namespace qs_test
