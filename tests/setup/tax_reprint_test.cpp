// Reprinting finalised tax cycles over a real document: several cycles one after another
// with their separators and grand total, the figures stored from them, a run that fails
// part way, a log record without its bases, an invoice finalised on invoice basis after
// part of it was reported on payments basis, and an allocation the report skipped as a
// refund.
#include <gtest/gtest.h>

#include "setup/tax_fixture.h"

namespace qs_test {
namespace {

class TaxReprintTest : public TaxReturnFixture {
 protected:
  // Runs the current cycle's report and finalises it (no journal); the finalise's log
  // record decoded.
  tGSTLogValues Finalise(CGSTTab* out = nullptr) {
    const tGSTCycle c = ReadGSTCycle();
    const tGSTCandidates candidates = GSTCandidates(c.end);
    CGSTTab table;
    double total = 0;
    CReport report;
    bool marked = false;
    EXPECT_TRUE(Internal_RunGSTReport(&report, {0, 0}, false, &table, &total, candidates, c.number, &marked));
    EXPECT_TRUE(Internal_FinaliseGST(candidates, false, c.number, total, table));
    if (out) *out = table;
    return LastFinalisedCycle();
  }
  static void SetBases(bool incomeInvoice, bool expensesInvoice) {
    const tGSTCycle c = ReadGSTCycle();
    SetCycle(c.number, c.end, c.months, incomeInvoice, expensesInvoice);
  }

  // Three cycles of three months: the first on payments basis reports half an invoice
  // (its receipt) and a cash purchase; the second, on invoice basis for sales, the rest of
  // that invoice; the third a new invoice. G received 7.5, 7.5 and 30; paid 6 in the first.
  std::vector<tGSTLogValues> ThreeCycles() {
    const uint32_t invoice = Trans("DI", "I1", end, {{"G", 100, 15}});
    const uint32_t receipt = Trans("CRD", "R1", end, {{"", 57.5, 0, "1100-"}});
    Pay(invoice, receipt, 57.5, end);
    Trans("CP", "P1", end, {{"G", 40, 6}});
    SetCycle(0, end, 3, false, false);
    std::vector<tGSTLogValues> logged;
    logged.push_back(Finalise());
    SetBases(true, false);
    logged.push_back(Finalise());
    Trans("DI", "I3", ReadGSTCycle().end - 86400 * 5, {{"G", 200, 30}});
    logged.push_back(Finalise());
    return logged;
  }

  static double Stored(const char* code, int field) {
    Str255 p;
    StdToP(code, p);
    CTaxRate* rate = gTaxTab->GetTaxRateRec(p);
    EXPECT_NE(rate, nullptr) << code;
    return rate == nullptr ? 0 : rate->GetMoney(int16_t(field));
  }

  // Where each kind of line the runs are told apart by appears in the report, in order.
  struct Landmarks {
    std::vector<std::string> headings;  // the reprints' headings
    std::vector<size_t> headingAt, separatorAt, grandTotalAt;
  };
  static Landmarks Find(const CReport& report) {
    Landmarks found;
    for (size_t i = 0; i < report.Lines().size(); ++i) {
      const RepLine& l = report.Lines()[i];
      if (l.cells.empty()) continue;
      const std::string& text = l.cells[0].text;
      if (text.rfind("REPRINT FOR CYCLE: ", 0) == 0) {
        found.headings.push_back(text);
        found.headingAt.push_back(i);
      }
      if (l.kind == RepLine::kCentred && text == "######") found.separatorAt.push_back(i);
      if (l.kind == RepLine::kCentred && text.rfind("Grand total for selected ", 0) == 0)
        found.grandTotalAt.push_back(i);
    }
    return found;
  }
};

TEST_F(TaxReprintTest, ThreeCyclesReprintOneAfterAnotherWithTheirGrandTotal) {
  const std::vector<tGSTLogValues> logged = ThreeCycles();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0].cycle, 1);
  EXPECT_EQ(logged[2].cycle, 3);
  CReport report;
  ASSERT_TRUE(ReprintGSTCycles(&report, {kGSTListTransactions, 0}, logged, true));
  EXPECT_TRUE(report.Completed());
  const Landmarks found = Find(report);
  // Each reprint has a heading per side; a separator after each; the grand total once,
  // after the third reprint and before its separator.
  ASSERT_EQ(found.headings.size(), 6u);
  ASSERT_EQ(found.separatorAt.size(), 3u);
  ASSERT_EQ(found.grandTotalAt.size(), 1u);
  for (int cycle = 1; cycle <= 3; ++cycle) {
    const std::string number = "REPRINT FOR CYCLE: " + std::to_string(cycle) + ";";
    EXPECT_EQ(found.headings[size_t(2 * (cycle - 1))].rfind(number + " Payments Received for 3 month", 0), 0u)
        << found.headings[size_t(2 * (cycle - 1))];
    EXPECT_EQ(found.headings[size_t(2 * cycle - 1)].rfind(number + " Payments Made for 3 month", 0), 0u);
    EXPECT_LT(found.headingAt[size_t(2 * cycle - 1)], found.separatorAt[size_t(cycle - 1)]);
    if (cycle > 1) EXPECT_GT(found.headingAt[size_t(2 * (cycle - 1))], found.separatorAt[size_t(cycle - 2)]);
  }
  EXPECT_NE(found.headings[0].find("(Payments Basis)"), std::string::npos);
  EXPECT_NE(found.headings[2].find("(Invoice Basis)"), std::string::npos);
  EXPECT_NE(found.headings[3].find("(Payments Basis)"), std::string::npos);
  EXPECT_GT(found.grandTotalAt[0], found.headingAt[5]);
  EXPECT_LT(found.grandTotalAt[0], found.separatorAt[2]);
  // The three lines of each separator.
  for (size_t at : found.separatorAt) {
    ASSERT_LT(at + 1, report.Lines().size());
    EXPECT_EQ(report.Lines()[at - 1].cells.at(0).text, " ");
    EXPECT_EQ(report.Lines()[at + 1].cells.at(0).text, " ");
  }
  // Stored: the three cycles' sums, from the first to the last cycle, at the last's date.
  EXPECT_NEAR(Stored("G", kTaxRateGSTReceived), 45, 1e-9);
  EXPECT_NEAR(Stored("G", kTaxRateNetReceived), 300, 1e-9);
  EXPECT_NEAR(Stored("G", kTaxRateGSTPaid), 6, 1e-9);
  Str255 star;
  StdToP("*", star);
  CTaxRate* all = gTaxTab->GetTaxRateRec(star);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->GetShort(kTaxRateReportCycleStart), 1);
  EXPECT_EQ(all->GetShort(kTaxRateReportCycleEnd), 3);
  EXPECT_EQ(all->GetDate(kTaxRateReportDate), logged[2].date);
}

// An invoice finalised on invoice basis reprints less what an earlier cycle reported of it
// on payments basis; one cycle alone has no grand total and no separator.
TEST_F(TaxReprintTest, InvoiceBasisReprintsTheInvoiceLessWhatEarlierCyclesReported) {
  const std::vector<tGSTLogValues> logged = ThreeCycles();
  CReport report;
  ASSERT_TRUE(ReprintGSTCycles(&report, {0, 0}, {logged[1]}, true));
  const Landmarks found = Find(report);
  EXPECT_EQ(found.headings.size(), 2u);
  EXPECT_TRUE(found.separatorAt.empty());
  EXPECT_TRUE(found.grandTotalAt.empty());
  EXPECT_NEAR(Stored("G", kTaxRateGSTReceived), 7.5, 1e-9);  // half of 15
  EXPECT_NEAR(Stored("G", kTaxRateNetReceived), 50, 1e-9);
  EXPECT_NEAR(Stored("G", kTaxRateGSTPaid), 0, 1e-9);
}

// A run that fails on the device ends at that cycle: no later reprint, no grand total, and
// nothing stored.
TEST_F(TaxReprintTest, AFailedReprintEndsTheRunAndStoresNothing) {
  const std::vector<tGSTLogValues> logged = ThreeCycles();
  class FailingInCycle2 : public CReport {
   protected:
    void Emit(RepLine line) override {
      if (!line.cells.empty() && line.cells[0].text.rfind("REPRINT FOR CYCLE: 2", 0) == 0) SetError(128);
      CReport::Emit(std::move(line));
    }
  };
  const std::string rates = TablesDigest({kTaxRateFile});
  FailingInCycle2 report;
  EXPECT_FALSE(ReprintGSTCycles(&report, {kGSTListTransactions, 0}, logged, true));
  EXPECT_FALSE(report.Completed());
  const Landmarks found = Find(report);
  for (const std::string& heading : found.headings)
    EXPECT_EQ(heading.find("CYCLE: 3"), std::string::npos) << heading;
  EXPECT_TRUE(found.grandTotalAt.empty());
  EXPECT_EQ(found.separatorAt.size(), 1u);
  EXPECT_EQ(TablesDigest({kTaxRateFile}), rates);
}

// A log record without bases (an empty Info2): the bases come from the stamps, the length
// and end from the current cycle, and a current length of 0 is shown as unknown.
TEST_F(TaxReprintTest, ALogRecordWithoutBasesTakesThemFromTheData) {
  const std::vector<tGSTLogValues> logged = ThreeCycles();
  tGSTLogValues bare;
  ASSERT_TRUE(DecodeGSTLogRecord("2", "", "", bare));
  EXPECT_EQ(bare.cycle, 2);
  EXPECT_EQ(bare.months, 0);
  EXPECT_EQ(bare.date, 0u);
  const tGSTCycle current = ReadGSTCycle();
  Str255 date;
  ShorterDate(current.end, date);
  struct Case {
    int8_t months;
    std::string shown;
  };
  for (const Case& c : {Case{0, "\t<unknown>"}, Case{6, "6 month"}}) {
    SetCycle(current.number, current.end, c.months, current.incomeInvoiceBasis, current.expensesInvoiceBasis);
    CReport report;
    ASSERT_TRUE(ReprintGSTCycles(&report, {0, 0}, {bare}, false));
    const Landmarks found = Find(report);
    ASSERT_EQ(found.headings.size(), 2u);
    EXPECT_EQ(found.headings[0], "REPRINT FOR CYCLE: 2; Payments Received for " + c.shown + " period ending " +
                                     PToStd(date) + " (Invoice Basis)");
    EXPECT_EQ(found.headings[1], "REPRINT FOR CYCLE: 2; Payments Made for " + c.shown + " period ending " +
                                     PToStd(date) + " (Payments Basis)");
  }
  (void)logged;
}

// Sales on invoice basis, purchases on payments basis: the report skips a refund to a
// customer on the paid side, but the finalise stamps its allocation; the reprint counts it.
TEST_F(TaxReprintTest, AnAllocationStampedAfterTheReportSkippedItAsARefundIsReprinted) {
  const uint32_t creditNote = Trans("DI", "CN", end, {{"G", -100, -15}});
  const uint32_t refund = Trans("CP", "RF", end, {{"", 115, 0, "1100-"}}, fTrans_DebtorReimburse);
  Pay(creditNote, refund, 115, end);
  SetCycle(0, end, 3, true, false);
  CGSTTab finalised;
  const tGSTLogValues logged = Finalise(&finalised);
  const CGSTTabEntry* g = Entry(finalised, "G");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->paidCount, 0);  // skipped as a refund
  EXPECT_EQ(g->receivedCount, 1);  // the credit note on invoice basis
  for (const tPaymentLink& l : PaymentsByInvoice(int32_t(creditNote))) EXPECT_EQ(l.gstCycle, 1);
  CReport report;
  ASSERT_TRUE(report.OpenReport(0, 0));
  CGSTTab reprinted;
  ASSERT_TRUE(ReprintGSTReport(&report, {kGSTListTransactions, 0}, logged, &reprinted, false));
  report.CloseReport(true, true);
  g = Entry(reprinted, "G");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->receivedCount, 1);
  EXPECT_NEAR(g->receivedPrimary, -15, 1e-9);
  EXPECT_EQ(g->paidCount, 1);
  EXPECT_NEAR(g->paidPrimary, -15, 1e-9);  // the credit note's share: 115 of its -115, against it
  bool listed = false;
  for (const RepLine& l : report.Lines())
    if (l.cells.size() > 3 && l.cells[3].text == "RF (CN)") listed = true;
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace qs_test
