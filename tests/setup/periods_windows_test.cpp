// The financial year windows of a new document and of one set up before: the simple
// window's year and month, the full window's period counts, names and dates, the hand-over
// between them, and the year names kept through a save with no period opened.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "newdoc_fixture.h"
#include "setup/newdoc/yearsetup.h"

namespace periods_windows_test {

using Y = CYearSetup;
using F = CPeriodsForm;

// Drives the simple and the full year window on a fresh or an already accepted document, then
// reads the result from gPeriods and the fixture's helpers. A test usually makes the document new,
// opens a window, chooses its entries and presses OK, and only then compares names, dates and
// period numbers. The windows share the global gSwitchYearSetup, by which one asks for the other,
// so it is cleared before and after each test. Period numbers are the year times 100 plus the
// period: 201 is the first period of year 2.
class PeriodsWindows : public qs_test::NewDocWindowsFixture {
 protected:
  void SetUp() override {
    NewDocWindowsFixture::SetUp();
    gSwitchYearSetup = false;
  }
  // The global outlives the fixture, so a request left standing would reach the next test.
  void TearDown() override {
    gSwitchYearSetup = false;
    NewDocWindowsFixture::TearDown();
  }
  // Column 0 holds the fixed row title, such as "Period 1", and column 1 the name that can be
  // edited.
  std::string Cell(CPeriodsList* list, int32_t row, int16_t column) { return list->GetString(row, column); }
  // A pane of another type gives null rather than a wrongly typed pointer.
  CPeriodsList* List(int16_t item) { return dynamic_cast<CPeriodsList*>(form->GetPane(item)); }
};

TEST_F(PeriodsWindows, TheAuthoredFormsPassTheLayoutCheck) {
  for (int16_t number : {Y::kForm, F::kForm}) {
    SCOPED_TRACE(number);
    // Comparing with an empty list, rather than asking whether it is empty, makes a failure print
    // the faults themselves.
    EXPECT_EQ(LayoutFaults(number), std::vector<std::string>{});
  }
}

// The clock stands at 15 June 2026: the year offered is the one that date falls in.
TEST_F(PeriodsWindows, TheSimpleWindowSetsTheYearFromItsMonthAndYear) {
  struct Case {
    int16_t month;
    int16_t yearItem;  // the year menu's entry offered
    // The year chosen is the third of the four year names, so the list also holds two years before
    // it and one after: entry 7 of the April menu is 2026/27, the third of 2024/25 to 2027/28.
    std::vector<std::string> periods, years, yearMenu;
    // The end dates of the current period and of the one before it. For an April year these are 30
    // April 2026 for period 201 and 31 March 2026 for period 112.
    std::string current, before;
  };
  const Case cases[] = {
      {4, 7,
       {"Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Jan", "Feb", "Mar"},
       {"2024/25", "2025/26", "2026/27", "2027/28"},
       {"2020/21", "2021/22", "2022/23", "2023/24", "2024/25", "2025/26", "2026/27", "2027/28"},
       "2026-04-30",
       "2026-03-31"},
      {1, 7,
       {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
       {"2024", "2025", "2026", "2027"},
       {"2020", "2021", "2022", "2023", "2024", "2025", "2026", "2027"},
       "2026-01-31",
       "2025-12-31"},
      // A year starting in July has not begun in June: the one before.
      {7, 6,
       {"Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Jan", "Feb", "Mar", "Apr", "May", "Jun"},
       {"2023/24", "2024/25", "2025/26", "2026/27"},
       {"2020/21", "2021/22", "2022/23", "2023/24", "2024/25", "2025/26", "2026/27", "2027/28"},
       "2025-07-31",
       "2025-06-30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month);
    // OK in the round before has set the year up, so each round must start again from a new
    // document.
    AsNewDocument();
    ASSERT_NE(Open<Y>(Y::kForm), nullptr);
    EXPECT_TRUE(Shown(Y::kMoreOptions)) << "the only road to other than twelve periods";
    Choose(Y::kFirstMonth, c.month);
    // The choice of month rewrites the year menu: a January year lies within one calendar year and
    // reads "2026", while the others span two and read "2026/27".
    EXPECT_EQ(MenuEntries(Y::kYear), c.yearMenu);
    EXPECT_EQ(form->SelectedMenuItem(Y::kYear), c.yearItem);
    Snap("setup-yearsetup-month-" + std::to_string(c.month));
    ASSERT_TRUE(OK());
    EXPECT_EQ(PeriodNames(12), c.periods);
    EXPECT_EQ(YearNames(), c.years);
    EXPECT_EQ(gPeriods.CurrentPeriod(), 201);
    // The two open periods are 112, the last of the year before, and 201, the first of the chosen
    // year.
    EXPECT_EQ(gPeriods.Data()->OpenCount, 2);
    EXPECT_EQ(SlotEnd(kCurrentBalanceSlot), c.current);
    EXPECT_EQ(SlotEnd(kCurrentBalanceSlot - 1), c.before);
    EXPECT_EQ(gPeriods.FirstOpen(), 112);
  }
}

TEST_F(PeriodsWindows, YearNamesSurviveSaveAndReopenWithNoPeriodOpened) {
  AsNewDocument();
  ASSERT_NE(Open<Y>(Y::kForm), nullptr);
  Choose(Y::kFirstMonth, 7);
  // Entry 8 of the July menu is 2027/28. It becomes the third name, and its first period ends on
  // 31 July 2027.
  Choose(Y::kYear, 8);
  ASSERT_TRUE(OK());
  const std::vector<std::string> expected = {"2025/26", "2026/27", "2027/28", "2028/29"};
  ASSERT_EQ(YearNames(), expected);
  // Nothing is posted and no period is opened between OK and this reopening, so the names can come
  // only from what the set-up itself saved.
  Reopen();
  EXPECT_EQ(YearNames(), expected);
  EXPECT_EQ(PeriodNames(2), (std::vector<std::string>{"Jul", "Aug"}));
  EXPECT_EQ(SlotEnd(kCurrentBalanceSlot), "2027-07-31");
}

TEST_F(PeriodsWindows, EachWindowHandsOverToTheOtherWithoutChangingTheYear) {
  AsNewDocument();
  const std::vector<std::string> before = PeriodNames(12);
  ASSERT_NE(Open<Y>(Y::kForm), nullptr);
  // This choice is never confirmed, so handing over must drop it; the period names are compared
  // below to show that.
  Choose(Y::kFirstMonth, 4);
  Hit(Y::kMoreOptions);
  EXPECT_TRUE(Gone());
  EXPECT_TRUE(gSwitchYearSetup);
  EXPECT_EQ(PeriodNames(12), before);

  // The test plays the caller's part and clears the request by hand; otherwise the checks below
  // could pass on the old value.
  gSwitchYearSetup = false;
  ASSERT_NE(Open<F>(F::kForm), nullptr);
  // The answer must be queued before the hit, because the question is asked while the hit is being
  // handled.
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // More: stays
  Hit(F::kFewer);
  EXPECT_FALSE(Gone());
  EXPECT_FALSE(gSwitchYearSetup);
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // Fewer
  Hit(F::kFewer);
  EXPECT_TRUE(Gone());
  EXPECT_TRUE(gSwitchYearSetup);
  EXPECT_EQ(PeriodNames(12), before);
}

TEST_F(PeriodsWindows, PeriodCountsNameTheirPeriods) {
  struct Case {
    const char* what;
    // The entry counts from one, and zero means that the count menu is left alone.
    int16_t radio, countEntry;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"thirteen without month names", F::kOther, 13,
       {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10", "P11", "P12", "????"}},
      {"thirteen by month", F::kThirteen, 0,
       {"Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Jan", "Feb", "Mar", "End"}},
      {"four", F::kOther, 4, {"P1", "P2", "P3", "P4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AsNewDocument();
    ASSERT_NE(Open<F>(F::kForm), nullptr);
    Choose(F::kFirstMonth, 4);
    // SelectMenuItem counts from zero, so entry 13 is passed as 12 and entry 4 as 3.
    if (c.countEntry) form->SelectMenuItem(F::kNumPeriods, int16_t(c.countEntry - 1));
    form->SetRadio(c.radio);
    Hit(c.radio);
    // The count menu and the first month exclude each other: a free count has no month names, and
    // the monthly choices have a fixed count.
    EXPECT_EQ(Enabled(F::kNumPeriods), c.radio == F::kOther);
    EXPECT_EQ(Enabled(F::kFirstMonth), c.radio != F::kOther);
    CPeriodsList* list = List(F::kPeriodNames);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows, int32_t(c.names.size()));
    std::vector<std::string> shown;
    for (int32_t row = 0; row < list->rows; ++row) shown.push_back(Cell(list, row, 1));
    EXPECT_EQ(shown, c.names);
    EXPECT_EQ(Cell(list, 0, 0), "Period 1");
    EXPECT_EQ(Cell(List(F::kYearNames), 2, 0), "Year 2 (current)") << "the year the window makes current";
    EXPECT_EQ(MenuEntries(F::kFirstOpen), c.names) << "the first open period offers each period";
    Snap(std::string("setup-periodsform-") + (c.radio == F::kThirteen ? "thirteen" : c.countEntry == 4 ? "four" : "other13"));
    list->SetText(0, 1, "Open");
    EXPECT_EQ(MenuEntries(F::kFirstOpen)[0], "Open") << "an edited name reaches the first open period's menu";
    // The old name goes back because the stored names are compared with the case's list after OK.
    list->SetText(0, 1, c.names[0]);
    form->SetDate(F::kFirstOpenEnd, MakeDate(31, 3, 2026));
    ASSERT_TRUE(OK());
    EXPECT_EQ(gPeriods.NumPeriods(), int16_t(c.names.size()));
    EXPECT_EQ(PeriodNames(int16_t(c.names.size())), c.names);
  }
}

TEST_F(PeriodsWindows, TheFirstOpenPeriodsDateEndsItAndTheNextMonthEndsTheCurrentOne) {
  struct Case {
    int16_t radio, firstOpen;
    tDate typed;
    // The period after the first open one. With twelve periods 112 is followed by 201, but with
    // thirteen it is followed by 113.
    tPeriod current;
    std::string before, current_end;
  };
  const Case cases[] = {
      {F::kTwelve, 12, MakeDate(31, 3, 2026), 201, "2026-03-31", "2026-04-30"},
      {F::kTwelve, 3, MakeDate(30, 6, 2025), 104, "2025-06-30", "2025-07-31"},
      // December's next month carries into the next year.
      {F::kTwelve, 9, MakeDate(31, 12, 2025), 110, "2025-12-31", "2026-01-31"},
      // The twelfth of thirteen periods: the thirteenth ends with it.
      {F::kThirteen, 12, MakeDate(31, 3, 2026), 113, "2026-03-31", "2026-03-31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    AsNewDocument();
    ASSERT_NE(Open<F>(F::kForm), nullptr);
    Choose(F::kFirstMonth, 4);
    form->SetRadio(c.radio);
    // The radio has to come before the first open period, since it decides which periods that menu
    // offers.
    Hit(c.radio);
    Choose(F::kFirstOpen, c.firstOpen);
    form->SetDate(F::kFirstOpenEnd, c.typed);
    ASSERT_TRUE(OK());
    EXPECT_EQ(gPeriods.CurrentPeriod(), c.current);
    // The first open period lies in year 1, so entry 3 of the menu is period 103.
    EXPECT_EQ(gPeriods.FirstOpen(), tPeriod(100 + c.firstOpen));
    EXPECT_EQ(SlotEnd(kCurrentBalanceSlot - 1), c.before);
    EXPECT_EQ(SlotEnd(kCurrentBalanceSlot), c.current_end);
  }
}

TEST_F(PeriodsWindows, ADocumentSetUpBeforeEditsOnlyTheNames) {
  ASSERT_TRUE(gGlobals.Accepted());
  // A copy by value, because OK changes the data behind the pointer.
  const tPerData before = *gPeriods.Data();
  const int16_t periods = gPeriods.NumPeriods();
  ASSERT_NE(Open<F>(F::kForm), nullptr);
  for (int16_t item : F::kStructureItems) EXPECT_FALSE(Shown(item)) << item;
  for (int16_t item : {F::kYearNames, F::kPeriodNames, F::kOK, F::kCancel}) EXPECT_TRUE(Shown(item)) << item;
  CPeriodsList* years = List(F::kYearNames);
  CPeriodsList* names = List(F::kPeriodNames);
  ASSERT_NE(years, nullptr);
  ASSERT_NE(names, nullptr);
  // The year's number is also its row in the list and its index among the year names, so one value
  // serves all the checks below.
  const int current = CPeriods::PYearOf(gPeriods.CurrentPeriod());
  EXPECT_EQ(Cell(years, current, 0), "Year " + std::to_string(current) + " (current)");
  EXPECT_EQ(Cell(years, current - 1, 0), "Year " + std::to_string(current - 1) + " (previous)");
  names->SetText(0, 1, "Fiscal");  // cut to four characters
  // Eleven characters are typed and nine are kept, which leaves "This year".
  years->SetText(current, 1, "This year's");
  ASSERT_TRUE(OK());
  EXPECT_EQ(PeriodNames(1), std::vector<std::string>{"Fisc"});
  EXPECT_EQ(YearNames()[size_t(current)], "This year");
  EXPECT_EQ(gPeriods.NumPeriods(), periods);
  EXPECT_EQ(gPeriods.CurrentPeriod(), before.CurrentPeriod);
  // The end dates are compared byte for byte, so a change in any slot would show, not just in the
  // current one.
  EXPECT_EQ(std::memcmp(gPeriods.Data()->EndDates, before.EndDates, sizeof before.EndDates), 0);
  Reopen();
  EXPECT_EQ(YearNames()[size_t(current)], "This year");
  EXPECT_EQ(PeriodNames(1), std::vector<std::string>{"Fisc"});
}

TEST_F(PeriodsWindows, CancelChangesNothing) {
  AsNewDocument();
  const std::vector<std::string> names = PeriodNames(12), years = YearNames();
  const tPeriod current = gPeriods.CurrentPeriod();
  ASSERT_NE(Open<F>(F::kForm), nullptr);
  form->SetRadio(F::kOther);
  // Index 3 is the fourth entry, four periods, so finding twelve at the end shows that the choice
  // never left the window.
  form->SelectMenuItem(F::kNumPeriods, 3);
  Hit(F::kOther);
  form->HitCancel();
  EXPECT_EQ(PeriodNames(12), names);
  EXPECT_EQ(YearNames(), years);
  EXPECT_EQ(gPeriods.CurrentPeriod(), current);
  EXPECT_EQ(gPeriods.NumPeriods(), 12);
}

}  // namespace periods_windows_test
