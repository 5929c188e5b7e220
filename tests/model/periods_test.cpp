// The periods model over a document whose financial year starts in April: period
// arithmetic, slots, open, locked and purged periods, names and counting on, dates to
// periods both ways, the date check's questions and the refused out-of-range writes.
#include "model/ledgers/periods.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "platform/alert.h"
#include "support/fail_capture.h"
#include "support/pstr.h"

using qs_test::P;

namespace periods_test {
namespace {

// The last day of period `per` of year index `year` when year 1 begins in April 2019.
tDate PeriodEnd(int year, int per) { return MakeDate(0, int16_t(4 + per), int16_t(2018 + year)); }

tDate Day(int16_t d, int16_t m, int16_t y) { return MakeDate(d, m, y); }

std::string Str(ConstStringPtr p) { return PToStd(p); }

// Year 1 starts with period 101 (April 2019); the current period is 206 (September
// 2020). Periods 101 to 112 are purged, 201 and 202 closed, 203 to 206 open, 203 locked.
class Periods : public testing::Test {
 protected:
  void SetUp() override {
    block = {};
    // The model works directly on this block from here on, so the fields set through d are seen at
    // once by the gPeriods calls below.
    gPeriods.IPeriods(&block);
    tPerData& d = block;
    d.PeriodsPerYear = 12;
    d.CurrentPeriod = 206;
    d.OpenCount = 4;
    d.ClosedCount = 2;
    d.LockedCount = 1;
    for (int16_t n = 1; n <= 12; ++n) {
      std::string name = "M" + std::to_string(n);
      gPeriods.SetPerName(n, P(name));
    }
    // The slots are derived from CurrentPeriod, which must already be set. The eighteen periods
    // from 101 to 206 fill slots 74 to 91.
    for (tPeriod p = 101; p <= 206; p = gPeriods.Offset(p, 1)) {
      int16_t slot = gPeriods.PerToBalIndex(p);
      // A period starts the day after the one before it ends. For month 1 the helper is asked for
      // month 0, which is 31 March, so the start comes out as 1 April.
      d.OpenedDates[slot] = PeriodEnd(CPeriods::PYearOf(p), CPeriods::PMonthOf(p) - 1) + 86400;
      d.EndDates[slot] = PeriodEnd(CPeriods::PYearOf(p), CPeriods::PMonthOf(p));
      // Closed ten days after the end: 201 ends on 30 April 2020 and is closed on 10 May.
      if (p <= 202) d.ClosedDates[slot] = d.EndDates[slot] + 86400 * 10;
      if (p <= 112) d.PurgedDates[slot] = Day(1, 6, 2020);
    }
    gPeriods.SetYearName(0, P("2018/19"));
    gPeriods.SetYearName(1, P("2019/20"));
    gPeriods.SetYearName(2, P("2020/21"));
    // The alerts object is shared by the whole program, so questions and answers left by another
    // test are dropped.
    platform::HeadlessAlerts::Instance().Reset();
  }
  // The block dies with the fixture, so the global model must let go of it.
  void TearDown() override { gPeriods.IPeriods(nullptr); }

  tPerData block;
};

}  // namespace

// The extra argument lengthens the year: with 1, thirteen periods are counted and 112 is followed
// by 113. From 105, 26 such steps are exactly two years, giving 305. Period 0 means no period and
// stays 0.
TEST_F(Periods, ArithmeticStepsThroughYearEnds) {
  struct Case {
    tPeriod p;
    int16_t n;
    int16_t extra;
    tPeriod expected;
  };
  const Case cases[] = {
      {112, 1, 0, 201},  {201, -1, 0, 112}, {112, 13, 0, 301}, {301, -13, 0, 112},
      {206, 0, 0, 206},  {206, -17, 0, 101}, {101, 35, 0, 312}, {0, 5, 0, 0},
      {112, 1, 1, 113},  {113, 1, 1, 201},  {201, -1, 1, 113}, {105, 26, 1, 305},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gPeriods.Offset(c.p, c.n, c.extra), c.expected)
        << c.p << " + " << c.n << " (extra " << c.extra << ")";
  }
  // The difference runs from the first period to the second and is negative when the second is
  // earlier. With the extra period, 113 lies between 112 and 201, so they are 2 apart.
  EXPECT_EQ(gPeriods.Difference(112, 301), 13);
  EXPECT_EQ(gPeriods.Difference(301, 112), -13);
  EXPECT_EQ(gPeriods.Difference(112, 201, 1), 2);
  // A period is its year times 100 plus its number in the year, so years of two digits need no
  // special handling.
  EXPECT_EQ(CPeriods::PYearOf(1207), 12);
  EXPECT_EQ(CPeriods::PMonthOf(1207), 7);
  EXPECT_EQ(CPeriods::FirstPerOfYear(1207), 1201);
}

TEST_F(Periods, ArithmeticFollowsThePeriodsPerYear) {
  block.PeriodsPerYear = 13;
  EXPECT_EQ(gPeriods.Offset(112, 1), 113);
  EXPECT_EQ(gPeriods.Offset(113, 1), 201);
  EXPECT_EQ(gPeriods.Difference(113, 201), 1);
  // In a year of four, 101 plus 9 passes two whole years and one period more, which gives 302.
  block.PeriodsPerYear = 4;
  EXPECT_EQ(gPeriods.Offset(104, 1), 201);
  EXPECT_EQ(gPeriods.Offset(101, 9), 302);
}

TEST_F(Periods, SlotsCountBackFromTheCurrentPeriod) {
  // The current period has balance slot 91, the last one. Period 101 lies 17 periods earlier and
  // so has slot 74.
  EXPECT_EQ(gPeriods.PerToBalIndex(206), 91);
  EXPECT_EQ(gPeriods.PerToBalIndex(205), 90);
  EXPECT_EQ(gPeriods.PerToBalIndex(112), 85);
  EXPECT_EQ(gPeriods.PerToBalIndex(101), 74);
  // Budget slots also run ahead: the current period has slot 29, and 312, 18 periods later, has
  // slot 47.
  EXPECT_EQ(gPeriods.PerToBudIndex(206), 29);
  EXPECT_EQ(gPeriods.PerToBudIndex(112), 23);
  EXPECT_EQ(gPeriods.PerToBudIndex(312), 47);
  EXPECT_EQ(gPeriods.BalIndexToPer(0), gPeriods.Offset(206, -91));
  EXPECT_EQ(gPeriods.BalIndexToPer(85), 112);
}

TEST_F(Periods, OpenClosedLockedAndPurgedPeriods) {
  // These limits follow from the counts and not from stored dates. Four open periods back from 206
  // begin at 203, two closed ones lie before them, and whatever is older counts as purged, up to
  // 112.
  EXPECT_EQ(gPeriods.FirstOpen(), 203);
  // Passing true asks for the first open period that is not locked.
  EXPECT_EQ(gPeriods.FirstOpen(true), 204);
  EXPECT_EQ(gPeriods.LastLocked(), 203);
  EXPECT_EQ(gPeriods.LastPurged(), 112);

  struct Case {
    tPeriod p;
    bool open, locked, purged, good;
  };
  // Being purged does not make a period good or bad: 112 is purged and good, while the one before
  // 101 also counts as purged but lies before the document began. Period 207 has not been opened
  // yet.
  const Case cases[] = {
      {112, false, false, true, true},  {201, false, false, false, true},
      {202, false, false, false, true}, {203, true, true, false, true},
      {204, true, false, false, true},  {206, true, false, false, true},
      {207, false, false, false, false}, {gPeriods.Offset(101, -1), false, false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gPeriods.PeriodIsOpen(c.p), c.open) << c.p;
    EXPECT_EQ(gPeriods.PeriodIsLocked(c.p), c.locked) << c.p;
    EXPECT_EQ(gPeriods.PeriodIsPurged(c.p), c.purged) << c.p;
    EXPECT_EQ(gPeriods.GoodPeriod(c.p), c.good) << c.p;
  }

  block.LockedCount = 0;
  // With nothing locked the answer is 0, not the period before the first open one.
  EXPECT_EQ(gPeriods.LastLocked(), 0);
  EXPECT_EQ(gPeriods.FirstOpen(true), 203);
  EXPECT_FALSE(gPeriods.PeriodIsLocked(203));
}

// Validity is wider than GoodPeriod: a period not yet opened is valid up to 18 ahead of 206, that
// is up to 312. The number within the year must lie between 1 and the periods per year, which
// refuses 113 and 200.
TEST_F(Periods, ValidPeriodsLieWithinTheYearAndEighteenAhead) {
  EXPECT_FALSE(gPeriods.IsValidPeriod(0));
  EXPECT_FALSE(gPeriods.IsValidPeriod(113));
  EXPECT_FALSE(gPeriods.IsValidPeriod(200));
  EXPECT_TRUE(gPeriods.IsValidPeriod(101));
  EXPECT_TRUE(gPeriods.IsValidPeriod(gPeriods.Offset(206, 18)));
  EXPECT_FALSE(gPeriods.IsValidPeriod(gPeriods.Offset(206, 19)));
  block.PeriodsPerYear = 13;
  EXPECT_TRUE(gPeriods.IsValidPeriod(113));
}

TEST_F(Periods, WithoutACurrentPeriodNothingIsOpenAndEveryPeriodIsInvalid) {
  block = {};
  EXPECT_EQ(gPeriods.FirstOpen(), 0);
  EXPECT_EQ(gPeriods.LastPurged(), 0);
  EXPECT_EQ(gPeriods.FindPeriod(Day(1, 1, 2020), true), 0);
  EXPECT_EQ(gPeriods.DateToBudPer(Day(1, 1, 2020)), 0);
  EXPECT_EQ(gPeriods.FirstAccessibleBudget(), 1);
  EXPECT_EQ(gPeriods.FirstPeriodWithBals(), 0);
  // With no current period the period 0 counts as open and as purged at once, so the two are not
  // exclusive in this state.
  EXPECT_TRUE(gPeriods.PeriodIsOpen(0));
  EXPECT_TRUE(gPeriods.PeriodIsPurged(0));
  EXPECT_FALSE(gPeriods.IsValidPeriod(101));
  // A zeroed block has no periods per year; stepping must still not divide by zero.
  EXPECT_EQ(gPeriods.Offset(112, 1), 201);

  // From here on there is no block at all, and the getters must answer 0 instead of reading
  // through a null pointer.
  gPeriods.IPeriods(nullptr);  // no document
  EXPECT_EQ(gPeriods.CurrentPeriod(), 0);
  EXPECT_EQ(gPeriods.FindPeriod(Day(1, 1, 2020), false), 0);
  EXPECT_EQ(gPeriods.NumYears(), 0);
}

TEST_F(Periods, NamesOfPeriodsAndYears) {
  Str255 out;
  gPeriods.GetPerName(3, out);
  EXPECT_EQ(Str(out), "M3");
  // Number 99 has a name of its own. Others outside the year, here 13 and 0, give "?".
  gPeriods.GetPerName(99, out);
  EXPECT_EQ(Str(out), "yrEnd");
  gPeriods.GetPerName(13, out);
  EXPECT_EQ(Str(out), "?");
  gPeriods.GetPerName(0, out);
  EXPECT_EQ(Str(out), "?");
  // ShortName and LongName show "-" for zero or a negative period, where GetPerName shows "?".
  gPeriods.ShortName(0, out);
  EXPECT_EQ(Str(out), "-");
  gPeriods.LongName(206, out);
  EXPECT_EQ(Str(out), "M6:2020/21");
  gPeriods.LongName(-4, out);
  EXPECT_EQ(Str(out), "-");

  gPeriods.YearName(1, out);
  EXPECT_EQ(Str(out), "2019/20");
  gPeriods.YearName(3, out);  // the year just past the named ones is counted on
  EXPECT_EQ(Str(out), "2021/22");
  gPeriods.LongName(301, out);
  EXPECT_EQ(Str(out), "M1:2021/22");
  // Counting on goes one year past the stored names and no further. Year 4 is empty, and its long
  // name ends after the colon.
  gPeriods.YearName(4, out);
  EXPECT_EQ(Str(out), "");
  gPeriods.YearName(-1, out);
  EXPECT_EQ(Str(out), "");
  gPeriods.LongName(401, out);
  EXPECT_EQ(Str(out), "M1:");

  // Period names are cut to four characters.
  gPeriods.SetPerName(1, P("January"));
  gPeriods.GetPerName(1, out);
  EXPECT_EQ(Str(out), "Janu");

  // Naming year 5 when years 0 to 2 are stored raises the count to 6 and leaves the years between
  // without a name. The text is cut to nine characters.
  gPeriods.SetYearName(5, P("Financial Year 5"));
  EXPECT_EQ(gPeriods.NumYears(), 6);
  EXPECT_TRUE(gPeriods.YearNamesChanged());
  gPeriods.YearName(5, out);
  EXPECT_EQ(Str(out), "Financial");
  // Year 4 is now inside the stored range but was not named, so it stays empty and is not counted
  // on from year 3.
  gPeriods.YearName(4, out);
  EXPECT_EQ(Str(out), "");
}

TEST_F(Periods, CountingOnANameRaisesEveryNumberBeforeASlashAndAtTheEnd) {
  // Numbers keep their width and the carry is lost, so "99" becomes "00" and "x9" becomes "x0". In
  // "2019-20" the hyphen is no slash, so the first number stays, and the trailing space in "09 "
  // means that the name does not end in a number.
  const std::pair<const char*, const char*> cases[] = {
      {"2019", "2020"},       {"2019/20", "2020/21"}, {"FY19", "FY20"},   {"99", "00"},
      {"1999/2000", "2000/2001"}, {"x9", "x0"},       {"Year", "Year"},   {"", ""},
      {"19/9", "20/0"},       {"2019/20/1", "2020/21/2"}, {"2019-20", "2019-21"},
      {"/9", "/0"},           {"09 ", "09 "},
  };
  for (auto [before, after] : cases) {
    P name(before);
    CountOnName(name);
    EXPECT_EQ(name.str(), after) << before;
  }
}

TEST_F(Periods, SettingAYearNameBeyondTheKeptYearsIsAProgramError) {
  EXPECT_THROW(gPeriods.SetYearName(51, P("x")), qs_test::FailCalled);
  EXPECT_THROW(gPeriods.SetYearName(-1, P("x")), qs_test::FailCalled);
  // The refused writes leave the number of years as it was.
  EXPECT_EQ(gPeriods.NumYears(), 3);
}

TEST_F(Periods, EndDatesOutsideTheSlots) {
  EXPECT_EQ(gPeriods.REndDate(206), Day(30, 9, 2020));
  EXPECT_EQ(gPeriods.REndDate(101), Day(30, 4, 2019));
  // Cleared first, so that the message checked below must come from the next call.
  ClearLastError();
  // Going 92 periods back from 206 asks for slot -1, one before the first. The reader logs this
  // and returns 0.
  EXPECT_EQ(gPeriods.REndDate(gPeriods.Offset(206, -92)), 0u);
  EXPECT_EQ(GetLastErrorFromLog(), "REndDate per out of range");
  EXPECT_EQ(gPeriods.ROpenedDate(gPeriods.Offset(206, -92)), 0u);
  // Period 207 would need slot 92, one past the last, and reads as 0 as well.
  EXPECT_EQ(gPeriods.ROpenedDate(207), 0u);
  EXPECT_EQ(gPeriods.RClosedDate(201), Day(10, 5, 2020));
  // Period 203 is still open, so it has no closed date.
  EXPECT_EQ(gPeriods.RClosedDate(203), 0u);
  EXPECT_EQ(gPeriods.RPurgedDate(112), Day(1, 6, 2020));

  gPeriods.WEndDate(206, Day(29, 9, 2020));
  EXPECT_EQ(gPeriods.REndDate(206), Day(29, 9, 2020));
  // Out-of-range reads give 0, but writes to the same periods are program errors, since the date
  // would be lost or land outside the array.
  EXPECT_THROW(gPeriods.WEndDate(207, Day(1, 1, 2021)), qs_test::FailCalled);
  EXPECT_THROW(gPeriods.WEndDate(gPeriods.Offset(206, -92), 1), qs_test::FailCalled);
}

TEST_F(Periods, TheYearEndsTheDayBeforeTheFirstPeriodsMonthComesRound) {
  // Period 201 ends in April 2020. One year later that month starts on 1 April 2021, and the day
  // before it is 31 March 2021.
  EXPECT_EQ(gPeriods.GetYearEndDate(206), Day(31, 3, 2021));
  EXPECT_EQ(gPeriods.GetYearEndDate(112), Day(31, 3, 2020));
  // A first period ending in February of a leap year.
  block.EndDates[gPeriods.PerToBalIndex(201)] = Day(29, 2, 2020);
  // February comes round on 1 February 2021, so the year ends on 31 January. The 29th, which 2021
  // does not have, plays no part.
  EXPECT_EQ(gPeriods.GetYearEndDate(203), Day(31, 1, 2021));
}

TEST_F(Periods, DatesFallIntoTheirPeriodsAcrossTheYearStart) {
  struct Case {
    tDate date;
    bool unlocked;
    tPeriod expected;
  };
  // Dates beyond either end are held to the nearest period, 206 or 101. With unlocked set, a date
  // in a closed or locked period moves up to 204, the first that can be posted to, while August
  // keeps its own 205.
  const Case cases[] = {
      {Day(15, 9, 2020), false, 206},  {Day(1, 9, 2020), false, 206},
      {Day(31, 8, 2020), false, 205},  {Day(1, 10, 2020), false, 206},  // after the current
      {Day(31, 12, 2025), false, 206}, {Day(1, 4, 2020), false, 201},
      {Day(31, 3, 2020), false, 112},  {Day(1, 4, 2019), false, 101},
      {Day(15, 2, 2020), false, 111},  {Day(1, 1, 2000), false, 101},  // before the first
      {Day(15, 6, 2020), false, 203},  {Day(15, 6, 2020), true, 204},   // 203 locked
      {Day(15, 5, 2020), true, 204},   {Day(15, 7, 2020), true, 204},
      {Day(15, 8, 2020), true, 205},
  };
  for (const Case& c : cases) {
    int16_t d, m, y, h, mi, s;
    // The date is taken apart just to make the failure message readable.
    GetDMYHMS(c.date, d, m, y, h, mi, s);
    EXPECT_EQ(gPeriods.FindPeriod(c.date, c.unlocked), c.expected)
        << d << "/" << m << "/" << y << (c.unlocked ? " unlocked" : "");
  }
}

TEST_F(Periods, PeriodsFallIntoTheirDatesBothWays) {
  for (tPeriod p = 101; p <= 206; p = gPeriods.Offset(p, 1)) {
    tDate end = gPeriods.REndDate(p);
    EXPECT_EQ(gPeriods.FindPeriod(end, false), p);
    // The day after the previous period's end is the first day of this one. Before 101 the slot is
    // empty, so the date becomes one day after zero, which still falls into 101 as the earliest
    // period.
    EXPECT_EQ(gPeriods.FindPeriod(gPeriods.REndDate(gPeriods.Offset(p, -1)) + 86400, false), p);
  }
}

TEST_F(Periods, AYoungDocumentPutsEarlierDatesInItsFirstPeriod) {
  tPerData& d = block;
  d = {};
  d.PeriodsPerYear = 12;
  d.CurrentPeriod = 112;
  d.OpenCount = 1;
  // Slot 91 alone is filled: the document was begun in its current period, 112.
  d.OpenedDates[91] = Day(1, 3, 2020);
  d.EndDates[91] = Day(31, 3, 2020);
  EXPECT_EQ(gPeriods.FindPeriod(Day(1, 1, 2001), false), 112);
  EXPECT_EQ(gPeriods.FindPeriod(Day(1, 5, 2020), true), 112);
  // LastPurged is worked out from the counts, so it names 111 although the document has no such
  // period. FirstPeriodWithBals looks at the slots and stays at 112.
  EXPECT_EQ(gPeriods.LastPurged(), 111);
  EXPECT_EQ(gPeriods.FirstPeriodWithBals(), 112);
}

TEST_F(Periods, BudgetPeriodsOfLaterDatesCountOnByCalendarMonths) {
  struct Case {
    tDate date;
    tPeriod expected;
  };
  // Dates up to 206 use the stored end dates. Later ones count calendar months from September
  // 2020: 1 November is two months on, giving 208. The result is held to 18 ahead, so 1 April 2022
  // still gives 312.
  const Case cases[] = {
      {Day(15, 9, 2020), 206}, {Day(15, 6, 2020), 203},  {Day(1, 10, 2020), 207},
      {Day(31, 10, 2020), 207}, {Day(1, 11, 2020), 208}, {Day(31, 3, 2021), 212},
      {Day(1, 4, 2021), 301},  {Day(31, 3, 2022), 312},  {Day(1, 4, 2022), 312},
      {Day(1, 1, 2030), 312},
  };
  for (const Case& c : cases) EXPECT_EQ(gPeriods.DateToBudPer(c.date), c.expected);

  // A thirteenth period shares its calendar month with the twelfth.
  tPerData& d = block;
  d.PeriodsPerYear = 13;
  d.CurrentPeriod = 211;
  // The current period 211 now ends in February. March gives 212, and April goes straight to 301,
  // because 213 has no month of its own.
  d.EndDates[91] = Day(28, 2, 2021);
  EXPECT_EQ(gPeriods.DateToBudPer(Day(15, 3, 2021)), 212);
  EXPECT_EQ(gPeriods.DateToBudPer(Day(15, 4, 2021)), 301);
}

TEST_F(Periods, FirstPeriodWithBalancesIsTheOldestOpenedSlot) {
  // Purged through 112, the start of a document begun at period 112: purged periods keep
  // their balances.
  EXPECT_EQ(gPeriods.FirstPeriodWithBals(), 101);

  // A document begun at 101 three years ago, nothing purged.
  tPerData& d = block;
  // One open and 35 closed periods back from 312 reach exactly to 101, so nothing counts as purged
  // but what lies before it.
  d = {};
  d.PeriodsPerYear = 12;
  d.CurrentPeriod = 312;
  d.OpenCount = 1;
  d.ClosedCount = 35;
  // The dates need to be filled in and rising; that they are not true month ends does not matter
  // here.
  for (int16_t slot = 56; slot <= 91; ++slot) {
    d.OpenedDates[slot] = Day(1, 1, 2018) + tDate(slot) * 86400 * 30;
    d.EndDates[slot] = d.OpenedDates[slot] + 86400 * 29;
  }
  EXPECT_EQ(gPeriods.PerToBalIndex(101), 56);
  EXPECT_EQ(gPeriods.LastPurged(), 12);
  // The slot before the first period has no end date: its start is unknown.
  EXPECT_EQ(gPeriods.FirstPeriodWithBals(), 102);
  // An end date in the slot before 101 makes the start of 101 known, and the answer moves from 102
  // to 101.
  d.EndDates[55] = Day(31, 12, 2017);
  EXPECT_EQ(gPeriods.FirstPeriodWithBals(), 101);

  // Purged through 105: balances still reach back to the first opened slot.
  d.ClosedCount = 30;
  // One open and 30 closed periods leave 105 as the last purged one. Slots 56 to 60 are periods
  // 101 to 105, so these dates agree with the counts.
  for (int16_t slot = 56; slot <= 60; ++slot) d.PurgedDates[slot] = Day(1, 1, 2021);
  EXPECT_EQ(gPeriods.LastPurged(), 105);
  EXPECT_EQ(gPeriods.FirstPeriodWithBals(), 101);
  // An opened slot older than the last purged one with no purge date is not looked past.
  d.PurgedDates[58] = 0;
  // Slot 58 is period 103. The search back from 105 still includes it but goes no further.
  EXPECT_EQ(gPeriods.FirstPeriodWithBals(), 103);
}

TEST_F(Periods, AccessibleBudgetsReachTwentyNineBackAndEighteenAheadWithinNamedYears) {
  // Going 29 back from 206 lands exactly on period 1. From 112 it would go past the beginning, and
  // the result is held at 1.
  EXPECT_EQ(gPeriods.FirstAccessibleBudget(), gPeriods.Offset(206, -29));
  block.CurrentPeriod = 112;
  EXPECT_EQ(gPeriods.FirstAccessibleBudget(), 1);
  block.CurrentPeriod = 206;
  // Three names: years 0 to 2 named, year 3 counted on.
  EXPECT_EQ(gPeriods.LastAccessibleBudget(), 312);
  gPeriods.SetYearName(3, P("2021/22"));
  EXPECT_EQ(gPeriods.LastAccessibleBudget(), gPeriods.Offset(206, 18));
}

TEST_F(Periods, DateCheckAsksAboutDatesOutsideThePeriod) {
  auto& alerts = platform::HeadlessAlerts::Instance();
  tDate inside = Day(15, 9, 2020);
  EXPECT_TRUE(CheckDateVsPeriod(inside, 206, true));
  EXPECT_TRUE(alerts.Shown().empty());

  tDate before = Day(31, 8, 2020);
  // With true as the last argument a date outside the period is refused without a question. With
  // false the user is asked, and the queued answer decides.
  EXPECT_FALSE(CheckDateVsPeriod(before, 206, true));
  EXPECT_TRUE(alerts.Shown().empty());
  alerts.QueueAnswer(1);  // No
  EXPECT_FALSE(CheckDateVsPeriod(before, 206, false));
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].messageText, "Date is out of range");
  EXPECT_NE(alerts.Shown()[0].informativeText.find("before any open period"), std::string::npos);
  alerts.QueueAnswer(0);  // Yes
  // 31 August is the last day of 205, so here the date fits its period and acceptance does not
  // hang on the answer.
  EXPECT_TRUE(CheckDateVsPeriod(before, 205, false));
  EXPECT_EQ(before, Day(31, 8, 2020));

  tDate after = Day(1, 10, 2020);
  EXPECT_FALSE(CheckDateVsPeriod(after, 206, true));
  // Drops the earlier question and any answer still queued, so that the count of 1 below covers
  // the next call alone.
  alerts.Reset();
  alerts.QueueAnswer(0);
  EXPECT_TRUE(CheckDateVsPeriod(after, 206, false));
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_NE(alerts.Shown()[0].informativeText.find("after the latest open period"),
            std::string::npos);
}

TEST_F(Periods, DateCheckInAPeriodWithoutAKnownStartQuestionsDatesMonthsEarly) {
  tPerData& d = block;
  d = {};
  d.PeriodsPerYear = 12;
  d.CurrentPeriod = 112;
  d.OpenCount = 1;
  // No period before 112 has an end date, so the check cannot work out the first day of 112. A
  // date in January is still refused for a period ending in March, while 1 March passes.
  d.OpenedDates[91] = Day(1, 3, 2020);
  d.EndDates[91] = Day(31, 3, 2020);
  tDate early = Day(15, 1, 2020);
  EXPECT_FALSE(CheckDateVsPeriod(early, 112, true));
  tDate near = Day(1, 3, 2020);
  EXPECT_TRUE(CheckDateVsPeriod(near, 112, true));
}

TEST_F(Periods, DefaultsStartAtPeriodOneOfThisYear) {
  gPeriods.SetDefaults();
  const tPerData& d = block;
  int16_t year = YearOf(CurrentDate());
  EXPECT_EQ(d.PeriodsPerYear, 12);
  EXPECT_EQ(d.CurrentPeriod, 101);
  EXPECT_EQ(d.OpenCount, 1);
  EXPECT_EQ(d.ClosedCount, 0);
  EXPECT_EQ(tDate(d.OpenedDates[91]), CurrentDate());
  // The default year follows the calendar: period 1 ends on 31 January of the current year.
  EXPECT_EQ(tDate(d.EndDates[91]), Day(31, 1, year));
  // SetUp had filled slots 80 and 90, so zeros here show that the defaults clear the old history.
  EXPECT_EQ(tDate(d.EndDates[90]), 0u);
  EXPECT_EQ(tDate(d.PurgedDates[80]), 0u);
  Str255 out;
  gPeriods.GetPerName(12, out);
  EXPECT_EQ(Str(out), "P12");
  // Names are stored beyond the twelve in use. This one is read from the block, because GetPerName
  // answers "?" for numbers outside the year.
  EXPECT_EQ(Str(d.PeriodNames[14]), "P15");
  // Year indexes 0 to 3 hold last year up to the year after next, which puts the current year at
  // index 1, where period 101 belongs.
  ASSERT_EQ(gPeriods.NumYears(), 4);
  gPeriods.YearName(0, out);
  EXPECT_EQ(Str(out), std::to_string(year - 1));
  gPeriods.YearName(3, out);
  EXPECT_EQ(Str(out), std::to_string(year + 2));
  EXPECT_TRUE(gPeriods.YearNamesChanged());
  // Outside January today lies after the only period, so the clamped date is then 31 January.
  EXPECT_EQ(gPeriods.ClampedCurrentDate(), std::min(CurrentDate(), Day(31, 1, year)));
}

}  // namespace periods_test
