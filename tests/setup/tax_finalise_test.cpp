// Finalising a tax cycle over a real document: the stamps of each basis, the log record, the
// cycle moved on, the figures in the tax rate records, the journal posted; and every
// refusal taking the whole finalise back.
#include <gtest/gtest.h>

#include <set>

#include "database/tablefile.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "posting/checks/doclog.h"
#include "posting/engine/posting.h"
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
  static void SetHolding(uint16_t at, const std::string& account) {
    StSessionTransaction operation(25);
    Str255 code;
    StdToP(account, code);
    gGlobals.SetText(6, tGlobalText{at, 14}, code);
    Records().JournalGlobals();
  }
  static std::string NextJournalNumber() {
    Str255 ref;
    EXPECT_TRUE(NumberService::Int_GetNextReferenceNumber(kJN, ref, nullptr));
    return PToStd(ref);
  }
  struct JournalLine {
    std::string account, text;
    double debit, credit;
    bool operator<(const JournalLine& o) const {
      return std::tie(account, text, debit, credit) < std::tie(o.account, o.text, o.debit, o.credit);
    }
    bool operator==(const JournalLine& o) const {
      return account == o.account && text == o.text && std::fabs(debit - o.debit) < 1e-9 &&
             std::fabs(credit - o.credit) < 1e-9;
    }
  };
  // The lines of the tax journal of cycle n, in no particular order; posted tells whether
  // it was.
  static std::multiset<JournalLine> JournalOf(int16_t n, bool* posted = nullptr) {
    uint32_t journal = 0;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
      Str255 text;
      t.RType(text);
      if (PToStd(text) != "JN" || t.RGSTCycle() != n) return;
      t.RDescription(text);
      if (PToStd(text).find("Cycle " + std::to_string(n)) == std::string::npos) return;
      EXPECT_EQ(journal, 0u) << "two tax journals";
      journal = s.SequenceNumber();
      if (posted) *posted = t.IsPosted();
    });
    std::multiset<JournalLine> lines;
    Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
      if (journal == 0 || uint32_t(d.GetLong(CDetail::kParentSeq)) != journal) return;
      Str255 account, text;
      d.RAccount(account);
      d.RDescription(text);
      lines.insert({PToStd(account), PToStd(text), d.RDebit(), d.RCredit()});
    });
    return lines;
  }
  static std::string Describe(const std::multiset<JournalLine>& lines) {
    std::string text;
    for (const JournalLine& l : lines)
      text += "\n  " + l.account + " " + std::to_string(l.debit) + " / " + std::to_string(l.credit) + " \"" + l.text + "\"";
    return text;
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

TEST_F(TaxFinaliseTest, AJournalTheEngineRefusesTakesTheFinaliseBackWithTheEnginesText) {
  Trans("DI", "I1", end, {{"G", 100, 15}});
  Trans("CI", "B1", end, {{"G", 40, 6}});
  SetCycle(0, end, 3, true, true);
  // No ledger has the holding account: the finalise's own checks pass and posting refuses.
  SetHolding(268, "2390");
  const std::string digest = Digest();
  const std::string nextJournal = NextJournalNumber();
  const int32_t stacked = NumberService::RefNumStackSize();
  platform::HeadlessAlerts::Instance().Reset();
  EXPECT_FALSE(Finalise(true));
  ASSERT_FALSE(LastPostingMessages().empty());
  const std::string engine = LastPostingMessages().front().text;
  ASSERT_NE(engine, "");
  EXPECT_EQ(Digest(), digest);
  EXPECT_EQ(ReadGSTCycle().number, 0);
  EXPECT_EQ(ReadGSTCycle().end, end);
  // The journal's number went back with the rest.
  EXPECT_EQ(NextJournalNumber(), nextJournal);
  EXPECT_EQ(NumberService::RefNumStackSize(), stacked);
  const std::vector<platform::AlertSpec>& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().messageText, "The tax cycle was not finalised");
  EXPECT_EQ(shown.back().informativeText, engine);
  // With a holding account that exists the same report finalises, and its journal takes
  // the number the refused one had.
  SetHolding(268, "2300");
  ASSERT_TRUE(Finalise(true));
  bool posted = false;
  EXPECT_EQ(JournalOf(1, &posted).size(), 4u);
  EXPECT_TRUE(posted);
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 text;
    t.RType(text);
    if (PToStd(text) != "JN") return;
    t.ROurRef(text);
    EXPECT_EQ(PToStd(text), nextJournal);
  });
}

// What each code writes in the journal: a code of no primary tax nothing, a negative
// amount in the other column.
TEST_F(TaxFinaliseTest, JournalLinesLeaveOutZeroTaxAndTurnNegativeAmountsOver) {
  Trans("DI", "I1", end, {{"G", 100, 15}, {"Z", 50, 0}});
  Trans("CI", "B1", end, {{"Z", 80, 0}});
  Trans("CI", "N1", end, {{"G", -40, -6}});  // a credit note from a supplier
  SetCycle(0, end, 3, true, true);
  ASSERT_TRUE(Finalise(true));
  const std::multiset<JournalLine> want = {
      {"2200", "Tax Code: G", 15, 0},
      {"2300", "GST to pay [Rate G]", 0, 15},
      {"2210", "Tax Code: G", 6, 0},  // a credit of -6
      {"2300", "GST to claim [Rate G]", 0, 6},
  };
  bool posted = false;
  const std::multiset<JournalLine> got = JournalOf(1, &posted);
  EXPECT_EQ(got, want) << Describe(got);
  EXPECT_TRUE(posted);
  EXPECT_NEAR(LedgerBalance("2300-", gPeriods.CurrentPeriod()), -21, 1e-9);
}

// A Quebec document: "Q" is the secondary code of "GQ" (15 % and 10 %). A code that is
// the secondary one has no primary tax: it writes lines only when the two-tier setting
// lets its secondary tax through, and then only those.
class TaxFinaliseQuebecTest : public TaxFinaliseTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TaxFinaliseQuebecTest, SecondaryTaxLinesFollowTheTwoTierSetting) {
  const bool twoTier = GetParam();
  AddAccount("2220", TwoLetterCode("CL"), TwoLetterCode("GR"), "", &book);
  AddAccount("2230", TwoLetterCode("CA"), TwoLetterCode("GP"), "", &book);
  AddAccount("2320", TwoLetterCode("CL"), 0, "", &book);
  AddRecord<CTaxRate>(kTaxRateFile, [](CTaxRate& r) {
    Str255 text;
    StdToP("Q", text);
    r.WCode(text);
    StdToP("QST", text);
    r.WName(text);
    r.WRate1(10);
    r.WRate2(10);
    r.WType(kTaxValueAdded);
    StdToP("2220", text);
    r.WAccountIn(text);
    StdToP("2230", text);
    r.WAccountEx(text);
  });
  AddRecord<CTaxRate>(kTaxRateFile, [](CTaxRate& r) {
    Str255 text;
    StdToP("GQ", text);
    r.WCode(text);
    r.WType(kTaxCombined);
    StdToP("G+Q", text);
    r.WCombination(text);
  });
  gTaxTab->ReadTaxRates();
  ASSERT_NE(gDocCountrySettings, nullptr);
  gDocCountrySettings->letter = 'C';
  StdToP("QC", gDocCountrySettings->subLocale);
  gDocCountrySettings->twoTierTax = twoTier;
  SetHolding(1358, "2320");
  Trans("DI", "I1", end, {{"GQ", 100, 25}, {"Q", 50, 5}});
  Trans("CI", "B1", end, {{"GQ", 40, 10}});
  SetCycle(0, end, 3, true, true);
  CGSTTab table;
  ASSERT_TRUE(Finalise(true, &table));
  const CGSTTabEntry* q = Entry(table, "Q");
  ASSERT_NE(q, nullptr);
  EXPECT_NEAR(q->receivedPrimary, 0, 1e-9);
  EXPECT_NEAR(q->receivedSecondary, 5, 1e-9);
  std::multiset<JournalLine> want = {
      {"2200", "Tax Code: GQ", 15, 0},
      {"2300", "GST to pay [Rate GQ]", 0, 15},
      {"2210", "Tax Code: GQ", 0, 6},
      {"2300", "GST to claim [Rate GQ]", 6, 0},
  };
  if (twoTier) {
    want.insert({{"2220", "Tax Code: GQ (QST component)", 10, 0},
                 {"2320", "QST to pay [Rate GQ]", 0, 10},
                 {"2230", "Tax Code: GQ (QST component)", 0, 4},
                 {"2320", "QST to claim [Rate GQ]", 4, 0},
                 {"2220", "Tax Code: Q (QST)", 5, 0},
                 {"2320", "QST to pay [Rate Q]", 0, 5}});
  }
  bool posted = false;
  const std::multiset<JournalLine> got = JournalOf(1, &posted);
  EXPECT_EQ(got, want) << Describe(got);
  EXPECT_TRUE(posted);
}

INSTANTIATE_TEST_SUITE_P(TwoTier, TaxFinaliseQuebecTest, ::testing::Bool());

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
