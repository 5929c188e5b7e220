// The saved filters on a real document file: the built-in filters a document gets the first
// time a list asks, the names each view's pop-up offers (and those it cannot carry), the
// cache of the last answer, and the lookup of a chosen name, which finds exactly that
// filter whatever characters its name holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "lists/filters/filters_fixture.h"

namespace qs_test {
namespace {

class FilterDefsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(document.ready); }
  FilterDocument document;
};

TEST_F(FilterDefsTest, TheBuiltInFiltersAreWrittenOnceInOrderTheFirstTimeAListAsks) {
  ASSERT_TRUE(StoredFilters().empty());
  EXPECT_EQ(GetFilterMenuString(5, 0, 0),
            "This Period;Last 2 Periods;Last 3 Periods;This Financial Year;Prev Financial Year;Entered Today;"
            "Entered This Week;");
  std::vector<FilterRow> rows = StoredFilters();
  ASSERT_EQ(rows.size(), size_t(kDefaultFilterCount));
  const std::vector<std::string> names = {
      "This Period", "Last 2 Periods", "Last 3 Periods", "This Financial Year", "Prev Financial Year",
      "Entered Today", "Entered This Week", "GL Journals", "Banking Journals", "Unposted",
      "Unposted & Posted", "Sell", "Buy", "Due Today", "Due Tomorrow", "Due within week",
      "Expiring discounts"};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, names[i]) << i;
    EXPECT_EQ(rows[i].order, int16_t(10 * i)) << i;
  }
  EXPECT_EQ(rows[7], (FilterRow{5, 0, 4, 70, "GL Journals", "OurRef = `JN@`"}));
  EXPECT_EQ(rows[10], (FilterRow{5, 2, 0, 100, "Unposted & Posted", "Status <> ``"}));
  EXPECT_EQ(rows[11], (FilterRow{13, kAnyTab, kAnyTab, 110, "Sell", "Hash = 4 or Hash = 6 or Hash = 12 or Hash = 14"}));

  // Each view its own; a filter of any tab set shows on every one.
  struct Case {
    int16_t table, tabSet, tab;
    const char* menu;
  } cases[] = {
      {5, 0, 4,
       "This Period;Last 2 Periods;Last 3 Periods;This Financial Year;Prev Financial Year;Entered Today;"
       "Entered This Week;GL Journals;Banking Journals;"},
      {5, 2, 0, "Unposted;Unposted & Posted;"},
      {5, 2, 41, "Due Today;Due Tomorrow;Due within week;Expiring discounts;"},
      {13, 0, 0, "Sell;Buy;"},
      {13, 3, 7, "Sell;Buy;"},
      {10, 0, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Serverside_GetFilterMenuString(c.table, c.tabSet, c.tab), c.menu) << c.table << "/" << c.tab;
  // Asked again, and for a table with none: never a second set.
  EXPECT_EQ(StoredFilters().size(), size_t(kDefaultFilterCount));
}

TEST_F(FilterDefsTest, AReadOnlyDocumentGetsNoBuiltInFilters) {
  gIFS->SetReadOnly(true);
  EXPECT_EQ(GetFilterMenuString(5, 0, 0), "");
  gIFS->SetReadOnly(false);
  EXPECT_TRUE(StoredFilters().empty());
}

TEST_F(FilterDefsTest, EveryNameFindsOnlyItsOwnFilter) {
  // Characters that mean something in formulas, as names (each a filter of its own).
  const std::vector<std::string> names = {"a`b", "back\\slash", "@", "@x@", "x", "say \"hi\"", "it's",
                                          "``", "\"", "a", "ab"};
  for (size_t i = 0; i < names.size(); ++i) AddFilter(kNameFile, kAnyTab, kAnyTab, names[i], "F" + std::to_string(i));
  AddFilter(kNameFile, 0, 2, "tab two", "T2");
  for (size_t i = 0; i < names.size(); ++i) {
    std::string function = "stale";
    EXPECT_TRUE(LookupFilterFunction(kNameFile, 0, 0, names[i], &function)) << names[i];
    EXPECT_EQ(function, "F" + std::to_string(i)) << names[i];
  }
  std::string function;
  EXPECT_TRUE(LookupFilterFunction(kNameFile, 0, 2, "tab two", &function));
  EXPECT_EQ(function, "T2");

  // Not there: no filter, never another one's formula; the console says which.
  struct Missing {
    int16_t table, tabSet, tab;
    const char* name;
  } missing[] = {{kNameFile, 0, 3, "tab two"}, {kProductFile, 0, 0, "a"}, {kNameFile, 0, 0, "A"},
                 {kNameFile, 0, 0, "y"}, {kNameFile, 0, 0, ""}, {kNameFile, 0, 0, "a@"}};
  for (const Missing& m : missing) {
    ErrorLog log;
    function = "stale";
    EXPECT_FALSE(LookupFilterFunction(m.table, m.tabSet, m.tab, m.name, &function)) << m.name;
    EXPECT_EQ(function, "") << m.name;
    EXPECT_TRUE(log.Has(std::string("filter ") + m.name + " not found for view")) << m.name;
  }

  // The P-string form as the list window holds it.
  Str255 name, out;
  StdToP("@x@", name);
  EXPECT_TRUE(LookupFilterFunction(kNameFile, 0, 0, name, out));
  EXPECT_EQ(PToStd(out), "F3");
}

TEST_F(FilterDefsTest, ADeletedFilterIsNoLongerFound) {
  AddFilter(kNameFile, kAnyTab, kAnyTab, "Keep", "Code = `K@`");
  AddFilter(kNameFile, kAnyTab, kAnyTab, "Gone", "Code = `G@`");
  EXPECT_EQ(GetFilterMenuString(kNameFile, 0, 0), "Keep;Gone;");
  CSelection* gone = CSelection::New(kFilterFile, "");
  Str255 formula;
  StdToP("Name == \"Gone\"", formula);
  ASSERT_TRUE(DoSearch(formula, gone, false, true, nullptr, false));
  ASSERT_EQ(gone->RecordsInSelection(), 1);
  gone->DeleteSelection();
  gone->Dispose();
  ErrorLog log;
  std::string function = "stale";
  EXPECT_FALSE(LookupFilterFunction(kNameFile, 0, 0, "Gone", &function));
  EXPECT_EQ(function, "");
  EXPECT_TRUE(log.Has("filter Gone not found for view"));
  EXPECT_TRUE(LookupFilterFunction(kNameFile, 0, 0, "Keep", &function));
  EXPECT_EQ(function, "Code = `K@`");
}

TEST_F(FilterDefsTest, NamesTheMenuCannotCarryAreLeftOutAndLogged) {
  for (const char* name : {"Mine", "a;b", "(dim", "No Filter", "Edit Filters...", "Find by Field...",
                           "Find by Formula...", "Theirs"})
    AddFilter(kNameFile, kAnyTab, kAnyTab, name, "Code = `A@`");
  ErrorLog log;
  EXPECT_EQ(GetFilterMenuString(kNameFile, 0, 0), "Mine;Theirs;");
  EXPECT_TRUE(log.Has("\"a;b\" is left out of the filter menu"));
  EXPECT_TRUE(log.Has("\"(dim\" is left out of the filter menu"));
  // Still filters: the lookup (and the editor) reach them.
  std::string function;
  EXPECT_TRUE(LookupFilterFunction(kNameFile, 0, 0, "a;b", &function));

  struct Case {
    const char* name;
    bool fits;
  } cases[] = {{"Mine", true}, {"", false}, {"a;b", false}, {";", false}, {"(x", false}, {"x(", true},
               {"No Filter", false}, {"no filter", true}, {"Edit Filters...", false}, {"Edit Filters", true}};
  for (const Case& c : cases) EXPECT_EQ(FilterNameFitsMenu(c.name), c.fits) << c.name;
}

TEST_F(FilterDefsTest, TheLastAnswerIsCachedUntilEmptied) {
  AddFilter(kNameFile, kAnyTab, kAnyTab, "One", "Code = `1@`");
  EXPECT_EQ(GetFilterMenuString(kNameFile, 0, 0), "One;");
  AddFilter(kNameFile, kAnyTab, kAnyTab, "Two", "Code = `2@`");
  EXPECT_EQ(GetFilterMenuString(kNameFile, 0, 0), "One;");
  EXPECT_EQ(GetFilterMenuString(kNameFile, 0, 1), "One;Two;");  // another view asks afresh
  EXPECT_EQ(GetFilterMenuString(-1, 0, 0), "");
  EXPECT_EQ(GetFilterMenuString(kNameFile, 0, 0), "One;Two;");
}

TEST_F(FilterDefsTest, DefinitionsRoundTripThroughTheRecord) {
  CSelection* sel = CSelection::New(kFilterFile, "");
  CRecord* filter = MakeNativeRecord(kFilterFile);
  filter->IRecord(sel);
  filter->New();
  Str255 name, function;
  StdToP(std::string(40, 'n'), name);  // longer than a name holds: cut to 31
  StdToP("Balance > 100", function);
  PutFilterDefinition(filter, kAccountFile, 2, kAnyTab, name, function);
  int16_t table = 0, tabSet = 0, tab = 0;
  Str255 nameOut, functionOut;
  GetFilterDefinition(filter, &table, &tabSet, &tab, nameOut, functionOut);
  EXPECT_EQ(table, kAccountFile);
  EXPECT_EQ(tabSet, 2);
  EXPECT_EQ(tab, kAnyTab);
  EXPECT_EQ(PToStd(nameOut), std::string(31, 'n'));
  EXPECT_EQ(PToStd(functionOut), "Balance > 100");
  filter->Dispose();
}

}  // namespace
}  // namespace qs_test
