// Period pop-ups: what each kind of list holds, that every kind's encoder and decoder
// agree on each item that can be chosen, the year separators, and that rebuilding after
// a period opens keeps the chosen period.
#include "model/ledgers/periodmenus.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/core/dates.h"
#include "model/ledgers/periods.h"
#include "support/pstr.h"

using qs_test::P;

namespace {

// Twelve periods a year. Every period from the first opened (101 unless a test says) to
// the current one has an end date; the counts are each test's.
class PeriodMenus : public testing::Test {
 protected:
  // gPeriods is global and works on this fixture's block, so it is attached before each test and
  // detached before the block is destroyed.
  void SetUp() override { gPeriods.IPeriods(&block); }
  void TearDown() override { gPeriods.IPeriods(nullptr); }

  // Rebuilds the whole block, so a test may call it again for a second setup. Periods are coded as
  // year times 100 plus month: 206 is the sixth period of year 2. The current period and counts
  // are filled in before gPeriods is asked about slots and purged periods.
  void Make(tPeriod current, uint8_t open, uint8_t closed, uint8_t locked,
            tPeriod firstOpened = 101) {
    block = {};
    gPeriods.IPeriods(&block);
    block.PeriodsPerYear = 12;
    block.CurrentPeriod = current;
    block.OpenCount = open;
    block.ClosedCount = closed;
    block.LockedCount = locked;
    for (int16_t n = 1; n <= 12; ++n) gPeriods.SetPerName(n, P("P" + std::to_string(n)));
    for (int16_t slot = 0; slot < kBalanceSlots; ++slot) {
      tPeriod p = gPeriods.BalIndexToPer(slot);
      // Slots for periods before firstOpened keep their zeroed dates.
      if (p < firstOpened) continue;
      block.OpenedDates[slot] = MakeDate(1, 1, 2000);
      // Asks for day 0 of the following month, the end of the period's own month: 206 uses month 7
      // of 2002. For a twelfth period the month passed is 13.
      block.EndDates[slot] =
          MakeDate(0, int16_t(CPeriods::PMonthOf(p) + 1), int16_t(2000 + CPeriods::PYearOf(p)));
      if (p <= gPeriods.LastPurged()) block.PurgedDates[slot] = MakeDate(2, 1, 2000);
    }
    for (int16_t y = 0; y < 12; ++y) gPeriods.SetYearName(y, P(std::to_string(2000 + y)));
  }

  // Every item that can be chosen decodes to its own period (its tag) and back.
  template <typename Decode, typename Encode>
  void ExpectRoundTrip(const CPeriodPopup& popup, Decode decode, Encode encode) {
    // Counts the items tried, because a popup with every item disabled would otherwise pass
    // without a single check.
    int enabled = 0;
    for (int16_t item = 1; item <= popup.menu.Count(); ++item) {
      const platform::MenuItem* it = popup.menu.Item(item);
      if (!it->enabled) continue;
      ++enabled;
      tPeriod p = decode(item);
      EXPECT_EQ(p, it->tag) << "item " << item;
      EXPECT_EQ(encode(p), item) << "period " << p;
    }
    EXPECT_GT(enabled, 0);
  }

  tPerData block = {};
};

// Four open periods ending at 206 are 203 to 206. The two locked ones are the oldest, 203 and 204,
// so items 1 and 2 are disabled and item 3 is P5.
TEST_F(PeriodMenus, TheOpenListShowsLockedPeriodsDisabled) {
  Make(206, 4, 2, 2);
  CPeriodPopup popup;
  AppendOpenPerNames(popup, false, false);
  ASSERT_EQ(popup.menu.Count(), 4);
  EXPECT_EQ(popup.menu.Item(1)->text, "P3 [locked]");
  EXPECT_FALSE(popup.menu.Item(1)->enabled);
  EXPECT_FALSE(popup.menu.Item(2)->enabled);
  EXPECT_EQ(popup.menu.Item(3)->text, "P5");
  EXPECT_TRUE(popup.menu.Item(3)->enabled);
  ExpectRoundTrip(popup, OpenPerDecode, OpenPerEncode);
}

TEST_F(PeriodMenus, TheUnlockedListStartsAfterTheLockedPeriods) {
  Make(206, 4, 2, 2);
  CPeriodPopup popup;
  AppendUnlockedPerNames(popup, true, true);
  ASSERT_EQ(popup.menu.Count(), 2);
  // A match at position 0 makes this a prefix test, so the format of the end date that follows is
  // left open.
  EXPECT_EQ(popup.menu.Item(1)->text.rfind("P5:2002 ends ", 0), 0u) << popup.menu.Item(1)->text;
  EXPECT_EQ(popup.width, 240);
  ExpectRoundTrip(popup, UnlockedPerDecode, UnlockedPerEncode);

  CPeriodPopup large;
  large.textSize = 12;
  AppendUnlockedPerNames(large, true, true);
  EXPECT_EQ(large.width, 270);
}

// Counting from 101, 903 is the 99th period, so 95 unpurged periods begin at 105. Only the oldest
// slot's period is dropped, which leaves 94 items; those before it stay listed but disabled.
TEST_F(PeriodMenus, TheUnpurgedListLeavesOutTheOldestSlotsPeriod) {
  // 95 unpurged periods: the first few lie before the oldest slot.
  Make(903, 85, 10, 0);
  const tPeriod oldest = gPeriods.BalIndexToPer(0);
  CPeriodPopup popup;
  AppendUnpurgedPerNames(popup, false, false);
  for (int16_t item = 1; item <= popup.menu.Count(); ++item) {
    const platform::MenuItem* it = popup.menu.Item(item);
    EXPECT_NE(it->tag, oldest);
    EXPECT_EQ(it->enabled, it->tag > oldest) << it->tag;
  }
  EXPECT_EQ(popup.menu.Count(), 94);
  ExpectRoundTrip(popup, UnpurgedPerDecode, UnpurgedPerEncode);

  // With fewer unpurged periods the oldest slot's period lies before the list.
  Make(903, 20, 5, 0);
  CPeriodPopup shorter;
  AppendUnpurgedPerNames(shorter, false, false);
  // The 25 unpurged periods run from 703 to 903, and none has to be left out.
  EXPECT_EQ(shorter.menu.Count(), 25);
  ExpectRoundTrip(shorter, UnpurgedPerDecode, UnpurgedPerEncode);
}

TEST_F(PeriodMenus, RangeListsRunToTheCurrentPeriodOrIntoTheBudgets) {
  Make(306, 10, 2, 0);
  CPeriodPopup popup;
  AppendIOPerNames(popup, kRangeToCurrent);
  EXPECT_EQ(popup.selected, 1);
  EXPECT_EQ(popup.menu.Item(popup.menu.Count())->tag, 306);
  ExpectRoundTrip(popup, IOPerDecode, IOPerEncode);

  CPeriodPopup budgets;
  AppendIOPerNames(budgets, kRangeToBudgets);
  // Eighteen periods after 306, at twelve a year, is 412.
  EXPECT_EQ(budgets.menu.Item(budgets.menu.Count())->tag, gPeriods.Offset(306, 18));
  for (int16_t item = 1; item <= budgets.menu.Count(); ++item) {
    const platform::MenuItem* it = budgets.menu.Item(item);
    EXPECT_EQ(it->enabled, it->tag >= gPeriods.FirstAccessibleBudget()) << it->tag;
  }
}

TEST_F(PeriodMenus, YearSeparatorsComeBeforeEachNewYear) {
  // Opening at 105 makes the first listed year a partial one, which the next assertion confirms.
  // The first separator therefore falls after fewer than twelve items.
  Make(306, 10, 2, 0, 105);
  const tPeriod first = gPeriods.FirstPeriodWithBals();
  ASSERT_GT(CPeriods::PMonthOf(first), 1);
  CPeriodPopup popup;
  popup.yearSeparators = true;
  AppendSafePerNames(popup, 92);
  // Counts the items from the first period to the end of its year. If that period were 105, there
  // would be 8 items, the separator would be item 9 and 201 would be item 10.
  const int16_t firstYear = int16_t(12 - CPeriods::PMonthOf(first) + 1);
  const platform::MenuItem* separator = popup.menu.Item(int16_t(firstYear + 1));
  ASSERT_NE(separator, nullptr);
  EXPECT_TRUE(separator->separator);
  EXPECT_EQ(SafePerEncode(tPeriod((CPeriods::PYearOf(first) + 1) * 100 + 1), popup), firstYear + 2);
  ExpectRoundTrip(
      popup, [&](int16_t item) { return SafePerDecode(item, popup); },
      [&](tPeriod p) { return SafePerEncode(p, popup); });
  EXPECT_EQ(popup.menu.Item(1)->image, "Y");
  // Looked up by period rather than by item number, because the separators shift the items after
  // them.
  EXPECT_EQ(popup.menu.Item(popup.menu.FindTag(112))->image, "EOY");
  EXPECT_EQ(popup.menu.Item(popup.menu.FindTag(212))->image, "EOLY");
  EXPECT_EQ(popup.menu.Item(popup.menu.FindTag(302))->image, "TY");
}

TEST_F(PeriodMenus, TheSafeListWithoutSeparatorsAndLeavingOutTheOldestSlot) {
  Make(903, 85, 10, 0);
  CPeriodPopup popup;
  AppendSafePerNames(popup, 92);
  // FindTag answers 0 when no item has the tag; item numbers themselves start at 1.
  EXPECT_EQ(popup.menu.FindTag(gPeriods.BalIndexToPer(0)), 0);
  ExpectRoundTrip(
      popup, [&](int16_t item) { return SafePerDecode(item, popup); },
      [&](tPeriod p) { return SafePerEncode(p, popup); });

  CPeriodPopup none;
  AppendSafePerNames(none, 0);
  EXPECT_EQ(none.menu.Count(), 0);
}

TEST_F(PeriodMenus, YearsFromTheCurrentBack) {
  Make(306, 10, 2, 0);
  CPeriodPopup popup;
  AppendYearNames(popup);
  ASSERT_EQ(popup.menu.Count(), 3);
  EXPECT_EQ(popup.menu.Item(1)->text, "2003");
  EXPECT_EQ(popup.menu.Item(3)->text, "2001");
  // The current year decodes to the current period, 306, since its later periods have not been
  // reached. Earlier years decode to their twelfth period, and item 0 gives 0.
  EXPECT_EQ(YearNameDecode(1), 306);
  EXPECT_EQ(YearNameDecode(2), 212);
  EXPECT_EQ(YearNameDecode(3), 112);
  EXPECT_EQ(YearNameDecode(0), 0);

  CPeriodPopup names;
  AppendAllPerNames(names);
  EXPECT_EQ(names.menu.Count(), 12);
  EXPECT_EQ(names.menu.Item(12)->text, "P12");
}

// The selections are remembered as periods, not item numbers. The unlocked list first runs from
// 204, with 206 as item 3; after the change it starts at 205 and 206 is item 2.
TEST_F(PeriodMenus, AfterAPeriodOpensEveryPopupShowsItsPeriodAgain) {
  Make(206, 4, 2, 1);
  CPeriodPopup open, unlocked, range, safe, one;
  AppendOpenPerNames(open, false, false);
  open.Select(OpenPerEncode(205));
  AppendUnlockedPerNames(unlocked, false, false);
  unlocked.Select(UnlockedPerEncode(206));
  AppendIOPerNames(range, kRangeToCurrent);
  range.Select(IOPerEncode(204));
  safe.yearSeparators = true;
  AppendSafePerNames(safe, 92);
  safe.Select(SafePerEncode(112, safe));
  AppendOnePeriod(one, 203);
  one.Select(1);

  // A period opens: 207 becomes current and the oldest periods move down a slot.
  block.CurrentPeriod = 207;
  block.OpenCount = 5;
  block.LockedCount = 2;  // and one more locked with it: the unlocked list starts later
  // Runs upward because each slot copies from the one above it; going downward would spread a
  // single value through all the slots.
  for (int16_t slot = 0; slot < kCurrentBalanceSlot; ++slot) {
    block.OpenedDates[slot] = block.OpenedDates[slot + 1];
    block.EndDates[slot] = block.EndDates[slot + 1];
  }
  // Takes no arguments, yet must rebuild all five popups above, including the one that holds a
  // single period.
  RefreshPeriodPopups();

  EXPECT_EQ(open.menu.Item(open.selected)->tag, 205);
  EXPECT_EQ(open.menu.Count(), 5);
  EXPECT_EQ(unlocked.menu.Item(unlocked.selected)->tag, 206);
  EXPECT_EQ(range.menu.Item(range.selected)->tag, 204);
  EXPECT_EQ(safe.menu.Item(safe.selected)->tag, 112);
  EXPECT_EQ(one.menu.Count(), 1);
  EXPECT_EQ(one.menu.Item(1)->tag, 203);
}

// With current period 0 there is nothing to list, and decoding item 1 must give 0 rather than an
// invented period.
TEST_F(PeriodMenus, AListThatWouldStartAfterTheCurrentPeriodIsEmpty) {
  Make(0, 0, 0, 0);
  CPeriodPopup popup;
  AppendOpenPerNames(popup, true, false);
  AppendUnpurgedPerNames(popup, true, false);
  AppendIOPerNames(popup, 48);
  AppendYearNames(popup);
  EXPECT_EQ(popup.menu.Count(), 0);
  EXPECT_EQ(OpenPerDecode(1), 0);
  EXPECT_EQ(IOPerDecode(1), 0);
}

}  // namespace
