// Finalising a tax cycle over a real document: the stamps of each basis, the log record, the
// cycle moved on, the figures in the tax rate records, the journal posted; and every
// refusal taking the whole finalise back.
#include <gtest/gtest.h>

#include "database/tablefile.h"
#include "platform/alert.h"
#include "posting/checks/doclog.h"
#include "setup/tax_fixture.h"

namespace qs_test {
namespace {

class TaxFinaliseTest : public TaxReturnFixture {
 protected:
  void TearDown() override {
    gRecordStoreFault = nullptr;
    TaxReturnFixture::TearDown();
  }
  // Runs the report and finalises what it counted.
  bool Finalise(bool journal, CGSTTab* out = nullptr) {
    const tGSTCycle c = ReadGSTCycle();
    const tGSTCandidates candidates = GSTCandidates(c.end);
    CGSTTab table;
    double total = 0;
    CReport report;
    bool marked = false;
    if (!Internal_RunGSTReport(&report, {0, 0}, false, &table, &total, candidates, c.number, &marked))
      return false;
    if (out) *out = table;
    return Internal_FinaliseGST(candidates, journal, c.number, total, table);
  }
  static std::vector<tPaymentLink> LinksOf(uint32_t invoice) { return PaymentsByInvoice(int32_t(invoice)); }
  static std::string Digest() {
    return TablesDigest({kTransactionFile, kDetailFile, kPaymentsFile, kTaxRateFile, kLogFile, kLedgerFile});
  }
};

TEST_F(TaxFinaliseTest, PaymentsBasisStampsWhatWasFullyReported) {
  const uint32_t invoice = Trans("DI", "I1", end, {{"G", 100, 15}});
  const uint32_t part = Trans("CRD", "R1", end, {{"", 57.5, 0, "1100-"}});
  const uint32_t cashSale = Trans("CR", "C1", end, {{"G", 20, 3}});
  const uint32_t bill = Trans("CI", "B1", end, {{"G", 40, 6}});
  Pay(invoice, part, 57.5, end);
  // The receipt pays half the invoice and 10 more it holds for the name.
  Pay(invoice, part, 0, end);
  SetCycle(0, end, 3, false, false);
  ASSERT_TRUE(Finalise(false));
  EXPECT_EQ(TaxCycleOf(part), 1);  // its allocations add up to its gross
  EXPECT_EQ(TaxCycleOf(cashSale), 1);
  EXPECT_EQ(TaxCycleOf(invoice), 0);  // half paid: still a candidate
  EXPECT_EQ(TaxCycleOf(bill), 0);     // unpaid on payments basis
  for (const tPaymentLink& l : LinksOf(invoice)) EXPECT_EQ(l.gstCycle, 1);
  const tGSTCycle c = ReadGSTCycle();
  EXPECT_EQ(c.number, 2);  // a first finalise stamps 1 and leaves 2
  // The next report counts the rest of nothing: the half reported is not counted again.
  CGSTTab table;
  double total = 0;
  CReport report;
  ASSERT_TRUE(Run(table, total, report));
  EXPECT_EQ(Entry(table, "G") ? Entry(table, "G")->receivedCount : 0, 0);
}

TEST_F(TaxFinaliseTest, InvoiceBasisStampsInvoicesNegativeAndAllocatedReceiptsWhenWhole) {
  const uint32_t invoice = Trans("DI", "I1", end, {{"G", 100, 15}});
  const uint32_t other = Trans("DI", "I2", end, {{"G", 100, 15}});
  const uint32_t whole = Trans("CRD", "R1", end, {{"", 115, 0, "1100-"}});
  const uint32_t partial = Trans("CRD", "R2", end, {{"", 100, 0, "1100-"}});
  Pay(invoice, whole, 115, end);
  Pay(other, partial, 50, end);
  SetCycle(3, end, 3, true, true);
  ASSERT_TRUE(Finalise(false));
  EXPECT_EQ(TaxCycleOf(invoice), -3);
  EXPECT_EQ(TaxCycleOf(other), -3);
  EXPECT_EQ(TaxCycleOf(whole), 3);
  EXPECT_EQ(TaxCycleOf(partial), 0);  // its allocations do not make up its gross
  for (const tPaymentLink& l : LinksOf(invoice)) EXPECT_EQ(l.gstCycle, 3);
  EXPECT_EQ(ReadGSTCycle().number, 4);
}

TEST_F(TaxFinaliseTest, LogsTheCycleStoresFiguresAndMovesTheEnd) {
  Trans("DI", "I1", end, {{"G", 100, 15}});
  Trans("CP", "P1", end, {{"G", 40, 6}});
  SetCycle(5, end, 3, true, false);
  ASSERT_TRUE(Finalise(false));
  Str255 i1, i2, i3;
  ASSERT_TRUE(gLog->GetLastLogInfo(MakeFourCC("gstf"), i1, i2, i3));
  tGSTLogValues logged;
  ASSERT_TRUE(DecodeGSTLogRecord(PToStd(i1), PToStd(i2), PToStd(i3), logged));
  EXPECT_EQ(logged.cycle, 5);
  EXPECT_TRUE(logged.incomeInvoice);
  EXPECT_FALSE(logged.expenseInvoice);
  EXPECT_EQ(logged.months, 3);
  EXPECT_EQ(logged.date, end);
  EXPECT_EQ(ReadGSTCycle().end, NextGSTCycleEnd(end, 3, false));
  Str255 g;
  StdToP("G", g);
  // The figures survive a reopen: they are in the records, not only the table in memory.
  SaveAndReopen();
  CTaxRate* rate = gTaxTab->GetTaxRateRec(g);
  ASSERT_NE(rate, nullptr);
  EXPECT_NEAR(rate->GetMoney(kTaxRateGSTReceived), 15, 1e-9);
  EXPECT_NEAR(rate->GetMoney(kTaxRateGSTPaid), 6, 1e-9);
  EXPECT_EQ(rate->GetShort(kTaxRateReportCycleStart), 6);
  EXPECT_EQ(ReadGSTCycle().number, 6);
}

TEST_F(TaxFinaliseTest, JournalMovesTheTaxToTheHoldingAccountAndIsPosted) {
  Trans("DI", "I1", end, {{"G", 100, 15}});
  Trans("CI", "B1", end, {{"G", 40, 6}});
  SetCycle(0, end, 3, true, true);
  const double before2200 = LedgerBalance("2200-", gPeriods.CurrentPeriod());
  ASSERT_TRUE(Finalise(true));
  // 15 received taken out of 2200, 6 paid out of 2210, the 9 to pay into 2300.
  EXPECT_NEAR(LedgerBalance("2200-", gPeriods.CurrentPeriod()) - before2200, 15, 1e-9);
  EXPECT_NEAR(LedgerBalance("2210-", gPeriods.CurrentPeriod()), -6, 1e-9);
  EXPECT_NEAR(LedgerBalance("2300-", gPeriods.CurrentPeriod()), -9, 1e-9);
  const tGSTCandidates after = GSTCandidates(end);
  EXPECT_TRUE(after.empty());  // the journal is stamped with its cycle
  const std::vector<std::string> faults = BookFaults();
  for (const std::string& fault : faults)  // the cases' own transactions are written unbalanced
    EXPECT_EQ(fault.find("JN"), std::string::npos) << fault;
}

TEST_F(TaxFinaliseTest, SecondFinaliseOfTheSameReportIsRefused) {
  Trans("DI", "I1", end, {{"G", 100, 15}});
  SetCycle(2, end, 3, true, true);
  const tGSTCandidates candidates = GSTCandidates(end);
  CGSTTab table;
  double total = 0;
  CReport report;
  bool marked = false;
  ASSERT_TRUE(Internal_RunGSTReport(&report, {0, 0}, false, &table, &total, candidates, 2, &marked));
  ASSERT_TRUE(Internal_FinaliseGST(candidates, false, 2, total, table));
  const std::string digest = Digest();
  const tGSTCycle moved = ReadGSTCycle();
  EXPECT_FALSE(Internal_FinaliseGST(candidates, false, 2, total, table));
  EXPECT_EQ(Digest(), digest);
  EXPECT_EQ(ReadGSTCycle().number, moved.number);
}

TEST_F(TaxFinaliseTest, RefusalsLeaveTheDocumentAsItWas) {
  Trans("DI", "I1", end, {{"G", 100, 15}});
  Trans("CI", "B1", end, {{"G", 40, 6}});
  SetCycle(0, end, 3, true, true);
  const std::string digest = Digest();
  const tGSTCycle cycle = ReadGSTCycle();
  // A journal dated after the last open period.
  SetCycle(0, end + 86400 * 400, 3, true, true);
  EXPECT_FALSE(Finalise(true));
  SetCycle(cycle.number, cycle.end, cycle.months, true, true);
  EXPECT_EQ(Digest(), digest);
  // A record refused at each write in turn.
  for (int failAt = 1; failAt < 40; ++failAt) {
    static int writes;
    static int target;
    writes = 0;
    target = failAt;
    gRecordStoreFault = [](int16_t, tPRec) -> OSErr { return ++writes == target ? OSErr(-36) : noErr; };
    const bool done = Finalise(true);
    gRecordStoreFault = nullptr;
    if (done) break;  // every write has been refused once
    EXPECT_EQ(Digest(), digest) << failAt;
    EXPECT_EQ(ReadGSTCycle().number, 0) << failAt;
    EXPECT_EQ(ReadGSTCycle().end, end) << failAt;
  }
  EXPECT_EQ(ReadGSTCycle().number, 2);
}

TEST_F(TaxFinaliseTest, ReprintEqualsWhatTheFinaliseStored) {
  const uint32_t invoice = Trans("DI", "I1", end, {{"G", 100, 15}, {"Z", 30, 0}});
  const uint32_t receipt = Trans("CRD", "R1", end, {{"", 57.5, 0, "1100-"}});
  Pay(invoice, receipt, 57.5, end);
  Trans("CI", "B1", end, {{"G", 40, 6}});
  Trans("CP", "P1", end, {{"G", 20, 3}});
  SetCycle(0, end, 3, false, true);
  CGSTTab finalised;
  ASSERT_TRUE(Finalise(false, &finalised));
  const tGSTLogValues logged = LastFinalisedCycle();
  CReport report;
  ASSERT_TRUE(report.OpenReport(0, 0));
  CGSTTab accumulated;
  ASSERT_TRUE(ReprintGSTReport(&report, {kGSTListTransactions, 0}, logged, &accumulated, true));
  report.CloseReport(true, true);
  ASSERT_EQ(accumulated.Entries().size(), finalised.Entries().size());
  ExpectSameFigures(finalised, accumulated, "");
  bool grandTotal = false;
  for (const RepLine& l : report.Lines())
    if (l.kind == RepLine::kCentred && l.cells[0].text.rfind("Grand total for selected", 0) == 0) grandTotal = true;
  EXPECT_TRUE(grandTotal);
  // Stored back, the figures are the finalise's.
  StoreReprintFigures(accumulated, 1, 1, end);
  Str255 g;
  StdToP("G", g);
  EXPECT_NEAR(gTaxTab->GetTaxRateRec(g)->GetMoney(kTaxRateGSTReceived), 5.95, 1e-9);  // 15 × 57.5 / 145
}

TEST_F(TaxFinaliseTest, TaxRatesAreRewrittenInPlaceKeepingTheirSequenceNumbers) {
  auto sequences = [] {
    std::vector<uint32_t> s;
    CSelection* selection = CSelection::New(kTaxRateFile, "");
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord())
      s.push_back(selection->SequenceNumber());
    selection->Dispose();
    std::sort(s.begin(), s.end());
    return s;
  };
  const std::vector<uint32_t> before = sequences();
  Trans("DI", "I1", end, {{"G", 100, 15}});
  SetCycle(0, end, 3, true, true);
  ASSERT_TRUE(Finalise(false));
  EXPECT_EQ(sequences(), before);
  // A code added is added, one removed is deleted, the others keep their numbers.
  Str255 code, name;
  StdToP("Z", code);
  const int32_t count = gTaxTab->GetNumItems();
  for (int32_t i = 1; i <= count; ++i)
    if (MatchPStrings(gTaxTab->NthRate(i)->RCode(name), code) == 0) {
      CObject* gone = gTaxTab->NthRate(i);
      gTaxTab->Remove(gone);
      gone->Dispose();
      break;
    }
  gTaxTab->MarkChanged();
  gTaxTab->WriteTaxRates();
  const std::vector<uint32_t> after = sequences();
  EXPECT_EQ(after.size(), before.size() - 1);
  for (uint32_t s : after) EXPECT_NE(std::find(before.begin(), before.end(), s), before.end());
}

}  // namespace
}  // namespace qs_test
