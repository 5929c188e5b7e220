// Opening, closing, locking and purging periods over a document in memory: the end date
// proposed, year names at a new financial year, every ledger scrolled and the year's
// profit and loss rolled once into a departmentalised profit-and-loss account, the
// counts that closing and reopening move, and the transactions a purge keeps.
#include "model/ledgers/periodops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/core/dates.h"
#include "model/document/docglobals.h"
#include "model/document/docsettings.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "recorddocument.h"
#include "support/pstr.h"

using qs_test::P;
using qs_test::RecordDocument;

namespace periodops_test {
namespace {

// The block is packed: its dates are read by value.
tDate Val(tDate date) {
  // EXPECT_EQ takes its arguments by reference, and a reference must not bind to a packed field,
  // so the date is copied out first.
  return date;
}

constexpr uint16_t kIN = TwoLetterCode("IN"), kEX = TwoLetterCode("EX"), kSF = TwoLetterCode("SF"),
                   kCA = TwoLetterCode("CA"), kPL = TwoLetterCode("PL"), kBK = TwoLetterCode("BK");

// Twelve periods a year, or thirteen; the current period is the given one, with three
// periods open and one closed. Year 1 is "2023/24".
class PeriodOps : public testing::Test {
 protected:
  void SetUp() override {
    settings = {};
    gDocSettings = &settings;
    Make(110, 12);
  }
  void TearDown() override {
    gPeriods.IPeriods(nullptr);
    gDocSettings = nullptr;
    gDocGlobals = nullptr;
  }
  // A test may call this again to change the year length or the current period. The block is
  // zeroed first, so counts and dates from the earlier setup do not survive.
  void Make(tPeriod current, int16_t ppy) {
    block = {};
    gPeriods.IPeriods(&block);
    block.PeriodsPerYear = ppy;
    block.CurrentPeriod = current;
    block.OpenCount = 3;
    block.ClosedCount = 1;
    for (int16_t n = 1; n <= ppy; ++n) gPeriods.SetPerName(n, P("P" + std::to_string(n)));
    // PerToBalIndex counts slots back from the current period and Offset steps by the periods per
    // year, so both must be in the block before this loop runs.
    for (tPeriod p = 101; p <= current; p = gPeriods.Offset(p, 1)) {
      int16_t slot = gPeriods.PerToBalIndex(p);
      block.OpenedDates[slot] = MakeDate(1, 1, 2023);
      // Day 0 of a month is the last day of the month before. Period 1 gives day 0 of May, 30
      // April 2023; period 10 gives month 14 of 2023, which is carried over to 31 January 2024.
      block.EndDates[slot] = MakeDate(0, int16_t(4 + CPeriods::PMonthOf(p)), 2023);  // April start
    }
    gPeriods.SetYearName(0, P("2022/23"));
    gPeriods.SetYearName(1, P("2023/24"));
  }
  tDate CurrentEnd() { return gPeriods.REndDate(gPeriods.CurrentPeriod()); }

  tDocSettings settings;
  tPerData block = {};
  RecordDocument doc;
};

TEST_F(PeriodOps, OpeningProposesTheEndOfTheFollowingMonth) {
  // Taken before opening, because CurrentEnd follows the current period and would give the date of
  // 111 afterwards.
  const tDate end = CurrentEnd();
  ASSERT_TRUE(OpenPeriod(kOpenAsk));
  EXPECT_EQ(doc.dialogs, 1);
  EXPECT_EQ(doc.dialogYearName, "");
  EXPECT_EQ(block.CurrentPeriod, 111);
  EXPECT_EQ(block.OpenCount, 4);
  // Period 110 ends in January, so the proposal falls in 1 % 12 + 1 = 2, February. The remainder
  // is what takes December on to January.
  EXPECT_EQ(MonthOf(doc.dialogEndDate), MonthOf(end) % 12 + 1);
  EXPECT_EQ(DayOf(doc.dialogEndDate + 86400), 1);  // the month's last day
  EXPECT_EQ(Val(block.EndDates[kCurrentBalanceSlot]), doc.dialogEndDate);
  EXPECT_EQ(Val(block.OpenedDates[kCurrentBalanceSlot]), CurrentDate());
  // Opening shifts the history down by one slot: 110 held the current slot before and is now found
  // one below it with its end date unchanged.
  EXPECT_EQ(Val(block.EndDates[kCurrentBalanceSlot - 1]), end);
  EXPECT_EQ(doc.sessions, (std::vector<int16_t>{19}));
  EXPECT_EQ(doc.openSessions, 0);
  EXPECT_EQ(doc.periodsJournalled, 1);
  EXPECT_EQ(doc.notified.back(), (std::vector<int32_t>{5, 9, 1000}));
}

TEST_F(PeriodOps, ACancelledDialogChangesNothing) {
  // The refusal stays in force for the whole test. The second opening below succeeds because it
  // shows no dialog that could be refused, which the dialog count of 1 confirms.
  doc.acceptDialog = false;
  EXPECT_FALSE(OpenPeriod(kOpenAsk));
  EXPECT_EQ(block.CurrentPeriod, 110);
  EXPECT_TRUE(doc.sessions.empty());
  EXPECT_TRUE(OpenPeriod(kOpenAskAtYearEnd));  // mid-year: no dialog at all
  EXPECT_EQ(doc.dialogs, 1);
  EXPECT_EQ(block.CurrentPeriod, 111);
}

// Period 112 ends on 31 March 2024. The extra period 113 shares that date, and the calendar moves
// on to April when 201 opens.
TEST_F(PeriodOps, WithThirteenPeriodsTheThirteenthKeepsTheTwelfthsEndDate) {
  Make(112, 13);
  const tDate end = CurrentEnd();
  ASSERT_TRUE(OpenPeriod(kOpenQuietly));
  EXPECT_EQ(block.CurrentPeriod, 113);
  EXPECT_EQ(Val(block.EndDates[kCurrentBalanceSlot]), end);
  ASSERT_TRUE(OpenPeriod(kOpenQuietly));
  EXPECT_EQ(block.CurrentPeriod, 201);
  EXPECT_EQ(MonthOf(Val(block.EndDates[kCurrentBalanceSlot])), MonthOf(end) % 12 + 1);
}

// Year 1 is "2023/24", so a missing or placeholder name for year 2 is replaced by that name
// counted on, "2024/25". A real name such as "FY25" is proposed as it stands.
TEST_F(PeriodOps, ANewYearTakesItsStoredNameUnlessAPlaceholder) {
  struct Case {
    const char* stored;
    const char* expected;
  } cases[] = {{"2024/25", "2024/25"},
               {"Year 3", "2024/25"},
               {"YEAR", "2024/25"},
               {"", "2024/25"},
               {"FY25", "FY25"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Make(112, 12);
    // An empty entry stands for a year that was given no name here, so nothing is stored for it.
    if (c.stored[0]) gPeriods.SetYearName(2, P(c.stored));
    // The document outlives the loop's cases, so the count starts again for each of them.
    doc.dialogs = 0;
    // Period 112 is the last of twelve, so the next is 201 and this mode does ask, unlike in the
    // middle of a year.
    ASSERT_TRUE(OpenPeriod(kOpenAskAtYearEnd));
    EXPECT_EQ(doc.dialogs, 1);
    EXPECT_EQ(doc.dialogYearName, c.expected);
    Str255 name;
    gPeriods.YearName(2, name);
    EXPECT_EQ(PToStd(name), c.expected);
    // Opening year 2 must also leave the year after it with a name.
    gPeriods.YearName(3, name);
    EXPECT_NE(PToStd(name), "");
  }
  // The name the user gives is the one stored, and counted on for the year after.
  Make(112, 12);
  doc.answerYearName = "FY2025";
  ASSERT_TRUE(OpenPeriod(kOpenAsk));
  Str255 name;
  gPeriods.YearName(2, name);
  EXPECT_EQ(PToStd(name), "FY2025");
  gPeriods.YearName(3, name);
  EXPECT_EQ(PToStd(name), "FY2026");
  EXPECT_GE(doc.yearNameWrites, 1);
}

TEST_F(PeriodOps, OpeningScrollsEveryLedgerAndRollsProfitAndLossOnce) {
  Make(112, 12);
  // Both 4000 and 5000 refer to 3900, the account in which the test later looks for the rolled
  // result.
  doc.AddAccount("4000", kIN, TwoLetterCode("  "), "3900");
  doc.AddAccount("5000", kEX, TwoLetterCode("  "), "3900");
  doc.AddAccount("3900", kSF, kPL);
  doc.AddAccount("1000", kCA, kBK);
  CLedger& salesA = doc.AddLedger("4000", "A", kIN);
  CLedger& salesB = doc.AddLedger("4000", "B", kIN);
  CLedger& costsA = doc.AddLedger("5000", "A", kEX);
  CLedger& retainedA = doc.AddLedger("3900", "A", kSF);
  CLedger& retainedB = doc.AddLedger("3900", "B", kSF);
  CLedger& bank = doc.AddLedger("1000", "", kCA);
  // Credits are negative. Income of -1000 and -500 against expenses of 600 leaves -900, a profit
  // of 900.
  salesA.WBalance(112, -1000);
  salesB.WBalance(112, -500);
  costsA.WBalance(112, 600);
  retainedA.WBalance(112, -2000);
  retainedB.WBalance(112, -300);
  // Two different balances show that the whole history moves, not just the newest slot.
  bank.WBalance(111, 40);
  bank.WBalance(112, 50);
  doc.offLedgers.push_back(qs_test::MakeDetached<COffLedger>());
  COffLedger& rate = *doc.offLedgers.back();
  // This ledger is read by slot and not by period, so after the opening the same value must be
  // found one slot lower.
  rate.SetSlotValue(kCurrentBalanceSlot, 1.5);

  ASSERT_TRUE(OpenPeriod(kOpenQuietly));
  EXPECT_EQ(doc.dialogs, 0);
  ASSERT_EQ(block.CurrentPeriod, 201);

  // Scrolled: the old current balance is now the previous slot's.
  EXPECT_DOUBLE_EQ(bank.RBalance(112), 50);
  // A period keeps its balance although its slot has changed: the data and the period-to-slot
  // mapping move together. The bank is a balance sheet account, so its 50 is also carried into
  // 201.
  EXPECT_DOUBLE_EQ(bank.RBalance(111), 40);
  EXPECT_DOUBLE_EQ(bank.RBalance(201), 50);
  EXPECT_DOUBLE_EQ(rate.SlotValue(kCurrentBalanceSlot - 1), 1.5);
  EXPECT_DOUBLE_EQ(salesA.RBalance(112), -1000);

  // Rolled: income and expense start the year at zero, and the year's profit of 900 is
  // credited once to the profit-and-loss account.
  for (CLedger* ledger : {&salesA, &salesB, &costsA}) EXPECT_DOUBLE_EQ(ledger->RBalance(201), 0);
  // The movement is summed over both departments of 3900. A roll made once for each department
  // would give -1800 here, while the two checks below show which department received the amount.
  const double rolled = (retainedA.RBalance(201) - retainedA.RBalance(112)) +
                        (retainedB.RBalance(201) - retainedB.RBalance(112));
  EXPECT_DOUBLE_EQ(rolled, -900);
  EXPECT_DOUBLE_EQ(retainedA.RBalance(201), -2900);
  EXPECT_DOUBLE_EQ(retainedB.RBalance(201), -300);
}

TEST_F(PeriodOps, AutoLockLocksOneMoreWithEachOpening) {
  // Make leaves LockedCount at 0, so one opening brings it to 1.
  block.AutoLock = 1;
  ASSERT_TRUE(OpenPeriod(kOpenQuietly));
  EXPECT_EQ(block.LockedCount, 1);
}

TEST_F(PeriodOps, ClosingAndReopeningMoveTheCounts) {
  // Periods 108 to 110 are open, and the locked ones are counted from the oldest, here 108 and
  // 109. Closing 108 takes a locked period out of the open range, so the locked count drops with
  // it.
  block.LockedCount = 2;
  const tPeriod first = gPeriods.FirstOpen();
  ASSERT_TRUE(ClosePeriod(first));
  EXPECT_EQ(block.OpenCount, 2);
  EXPECT_EQ(block.ClosedCount, 2);
  EXPECT_EQ(block.LockedCount, 1);
  EXPECT_EQ(gPeriods.RClosedDate(first), CurrentDate());
  ASSERT_TRUE(ReopenPeriod(first));
  EXPECT_EQ(block.OpenCount, 3);
  EXPECT_EQ(block.ClosedCount, 1);
  EXPECT_EQ(block.LockedCount, 1);                        // not restored
  EXPECT_EQ(gPeriods.RClosedDate(first), CurrentDate());  // nor the closed date

  // With no closed period there is nothing to reopen, and with no open one nothing to close. Both
  // calls must refuse before touching a count.
  block.ClosedCount = 0;
  EXPECT_FALSE(ReopenPeriod(first));
  block.OpenCount = 0;
  EXPECT_FALSE(ClosePeriod(first));
  EXPECT_EQ(block.ClosedCount, 0);
}

TEST_F(PeriodOps, LockingNeverPassesTheOpenPeriods) {
  // The argument is a change and not a target. The result is held between 0 and the three open
  // periods: 2 + 5 stops at 3, and 3 - 9 stops at 0.
  AdvanceLockedPeriodCount(2);
  EXPECT_EQ(block.LockedCount, 2);
  AdvanceLockedPeriodCount(5);
  EXPECT_EQ(block.LockedCount, 3);
  AdvanceLockedPeriodCount(-9);
  EXPECT_EQ(block.LockedCount, 0);
}

TEST_F(PeriodOps, AtMostNinetyOneOpenPeriods) {
  EXPECT_TRUE(CanOpenNewPeriod());
  block.OpenCount = 91;
  EXPECT_FALSE(CanOpenNewPeriod());
  block.OpenCount = 3;
  gUserIsReadOnly = [] { return true; };
  EXPECT_FALSE(CanOpenNewPeriod());
  // The hook is global and would make later tests read-only if it were left set.
  gUserIsReadOnly = nullptr;
}

class Purge : public PeriodOps {
 protected:
  // The defaults describe a transaction that does not hold back a purge through 106: an earlier
  // period, no flags and a tax cycle. A case then states just what differs.
  tPurgeCandidate T(uint32_t seq, const char* type, tPeriod period = 105, int32_t flags = 0,
                    int16_t taxCycle = 1) {
    tPurgeCandidate t;
    t.sequence = seq;
    t.type = type;
    t.period = period;
    t.flags = flags;
    t.taxCycle = taxCycle;
    return t;
  }
  // The arguments come in another order than the members, so that the department can be left out.
  static tPurgeCandidate::BankLine Line(bool bank, int32_t statement, const char* dept = "") {
    return {dept, bank, statement};
  }
  // Sorted, because the order in which transactions are deleted is not part of what is tested.
  std::vector<uint32_t> Deleted() {
    std::vector<uint32_t> d = doc.deleted;
    std::sort(d.begin(), d.end());
    return d;
  }
};

TEST_F(Purge, KeepsWhatIsNotFinished) {
  tPurgeCandidate reconciledPayment = T(5, "CP");
  // The first line is not a bank line, so its zero statement does not count. The bank line has a
  // statement, and the payment can go.
  reconciledPayment.lines = {Line(false, 0), Line(true, 3)};
  tPurgeCandidate unreconciledReceipt = T(6, "CR");
  unreconciledReceipt.lines = {Line(true, 0)};
  tPurgeCandidate deletedLineFirst = T(7, "JN");
  // The line marked "~~DEL" is passed over although it is an unreconciled bank line; the next one,
  // with statement 9, decides.
  deletedLineFirst.lines = {Line(true, 0, "~~DEL"), Line(true, 9)};
  tPurgeCandidate recurring = T(14, "DIC");
  recurring.recurring = 1;
  doc.purgeable = {
      T(1, "DIC"),
      T(2, "CIC"),
      T(3, "SOC"),
      T(4, "QU"),
      reconciledPayment,
      unreconciledReceipt,
      deletedLineFirst,
      T(8, "JN"),              // no bank line
      T(9, "CRD", 105, 0x40),  // flagged: goes without a bank line test
      T(10, "DII"),
      T(11, "CII"),
      T(12, "POC"),
      T(13, "DIC", 109),  // after the period
      recurring,
      T(15, "DIC", 105, 0, 0),  // no tax cycle
      T(16, "XX"),
      T(17, "CIC"),
  };
  // Transaction 17 has the same type, period and tax cycle as 2, which is deleted. This entry
  // alone is what keeps it.
  doc.negativePaymentCash = {17};

  PurgePeriod(106);
  EXPECT_EQ(Deleted(), (std::vector<uint32_t>{1, 2, 5, 7, 8, 9}));
  EXPECT_EQ(doc.sessions, (std::vector<int16_t>{19}));
  EXPECT_EQ(doc.openSessions, 0);
}

TEST_F(Purge, WithoutTaxProcessingTaxCyclesDoNotMatter) {
  tDocGlobals globals;
  globals.gstProcessingSuppressed = true;
  gDocGlobals = &globals;
  doc.purgeable = {T(1, "DIC", 105, 0, 0)};
  EXPECT_TRUE(Purge_Delete_Trans(106, 0));
  EXPECT_EQ(Deleted(), (std::vector<uint32_t>{1}));

  // Without the globals the first reason no longer applies, so the second deletion rests on the
  // country setting alone.
  gDocGlobals = nullptr;
  settings.country = 3;
  doc.purgeable = {T(2, "CIC", 105, 0, 0)};
  EXPECT_TRUE(Purge_Delete_Trans(106, 0));
  // The record of deletions is not cleared between the two calls, so 1 is still in it.
  EXPECT_EQ(Deleted(), (std::vector<uint32_t>{1, 2}));
}

TEST_F(Purge, PurgingMovesTheClosedPeriodsToPurged) {
  // One closed period (107); 108 to 110 are open and cannot be purged.
  const tPeriod closed = gPeriods.Offset(gPeriods.FirstOpen(), -1);
  // The request reaches into the open periods, but the purge stops at 107: the closed count falls
  // from 1 to 0 and the three open periods remain.
  PurgePeriod(110);
  EXPECT_EQ(block.ClosedCount, 0);
  EXPECT_EQ(block.OpenCount, 3);
  EXPECT_EQ(gPeriods.RPurgedDate(closed), CurrentDate());
  EXPECT_EQ(gPeriods.LastPurged(), closed);
}

}  // namespace

}  // namespace periodops_test
