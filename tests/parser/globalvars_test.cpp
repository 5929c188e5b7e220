// Global variables: every name of the list becomes a read-only variable, and each reads
// the open document's value while one is open and an empty value while none is.
#include "parser/globalvars.h"

#include <gtest/gtest.h>

#include <string>

#include "expression_support.h"
#include "model/document/docglobals.h"
#include "model/ledgers/periods.h"
#include "parser/nametable.h"

using namespace qs_test;

namespace {

// Stands in for the open document and answers a handful of items; the rest come back as empty text
// or 0. A test that expects another value has to have it added here or in OpenDocument.
class FakeDocument : public GlobalVarDocument {
 public:
  bool IsOpen() override { return true; }
  std::string Text(tGlobalVar which) override {
    if (which == kGlobalName) return "Acme Ltd";
    if (which == kGlobalDocumentName) return "Books";
    return "";
  }
  double Number(tGlobalVar which) override { return which == kGlobalAgingCycle ? 30 : 0; }
  tDate Date(tGlobalVar which) override { return which == kGlobalLastBackup ? 1234 : 0; }
};

// The variables are put in the table while no document is open, and a test may open one
// afterwards. They must therefore fetch their values at each read and not when they are inserted.
class GlobalVars : public testing::Test {
 protected:
  void SetUp() override { InsertGlobalVars(names.table); }
  // The three globals may point at members of this fixture, so they are cleared before it is
  // destroyed. Otherwise the next test would read through dead pointers instead of seeing no
  // document.
  void TearDown() override {
    SetGlobalVarDocument(nullptr);
    gDocGlobals = nullptr;
    gPeriods.IPeriods(nullptr);
  }
  // The variables draw on three sources, and all must be set for a document to count as open here:
  // gPeriods for the periods, gDocGlobals for the settings and the GlobalVarDocument for names,
  // numbers and dates.
  void OpenDocument() {
    globals.periods.PeriodsPerYear = 12;
    globals.periods.CurrentPeriod = 203;
    gPeriods.IPeriods(&globals.periods);
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Periods are numbered from 1 and the array from 0, so period 1 takes Jan and period 12 takes
    // Dec. This has to follow IPeriods, which gives gPeriods the structure to work on.
    for (int16_t p = 1; p <= 12; ++p) gPeriods.SetPerName(p, P(months[p - 1]));
    StdToP("NZD", globals.baseCurrency);
    globals.multiCurrencyEnabled = true;
    gDocGlobals = &globals;
    SetGlobalVarDocument(&document);
  }
  // Turns a variable's value into an Outcome that can be compared. A name that is missing or is no
  // variable gives Error(-1), so the comparison fails with a message instead of the test crashing
  // on a null pointer.
  Outcome Read(const char* name) {
    auto* variable = dynamic_cast<CVariable*>(names.table->Lookup(P(name)));
    if (variable == nullptr) return Error(-1);
    OwnedValue value;
    variable->GetValue(value.get());
    // Dates are handed over as their raw number, so a test can compare them with Number(1234) or
    // with the result of MakeDate.
    if (value->kind == VDATE) return Number(value->date);
    CParser parser;
    return ReadOutcome(parser, value.get(), true);
  }

  // Ties the table's set-up and disposal to the life of the fixture, so that it is ready by the
  // time SetUp inserts the variables.
  struct Table {
    Table() { table->INameTable(nullptr); }
    ~Table() { table->DisposeAll(); }
    CNameTable* table = new CNameTable;
  } names;
  tDocGlobals globals;
  FakeDocument document;
};

TEST_F(GlobalVars, EveryNameOfTheListIsAReadOnlyVariable) {
  // Items are numbered from 1 up to kGlobalLast, so the count must match that constant; a name
  // added to one side alone fails here.
  EXPECT_EQ(names.table->GetNumItems(), kGlobalLast);
  for (int32_t i = 1; i <= names.table->GetNumItems(); ++i) {
    auto* variable = dynamic_cast<CGlobalVar*>(names.table->IdentifierAt(i));
    ASSERT_NE(variable, nullptr);
    EXPECT_FALSE(variable->Mutable());
    EXPECT_EQ(variable->GetIdentClass(), VVAR);
    EXPECT_TRUE(variable->NonVolatile());
  }
  // Written in lower case on purpose: the lookup has to find the same variable that other tests
  // read as CurrentPer.
  auto* current = dynamic_cast<CGlobalVar*>(names.table->Lookup(P("currentper")));
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Item(), kGlobalCurrentPer);
  auto* last = dynamic_cast<CGlobalVar*>(names.table->Lookup(P("serverBuildDate")));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Item(), kGlobalServerBuildDate);
}

TEST_F(GlobalVars, WithoutADocumentDocumentValuesAreEmpty) {
  EXPECT_EQ(Read("Name"), Text(""));
  EXPECT_EQ(Read("DocumentName"), Text(""));
  EXPECT_EQ(Read("DocumentPath"), Text(""));
  EXPECT_EQ(Read("PlatformDocumentPath"), Text(""));
  EXPECT_EQ(Read("BaseCurrency"), Text(""));
  EXPECT_EQ(Read("CurrentPer"), Number(0));
  EXPECT_EQ(Read("PeriodsInYear"), Number(0));
  EXPECT_EQ(Read("PeriodNames"), Text(""));
  EXPECT_EQ(Read("AgingCycle"), Number(0));
  EXPECT_EQ(Read("LastBackup"), Number(0));
  EXPECT_EQ(Read("MultiCurrencyEnabled"), Number(0));
  // Version and platform do not depend on a document, so they keep their values while none is
  // open.
  EXPECT_EQ(Read("Version"), Text("9.0.1"));
  EXPECT_EQ(Read("Platform"), Text("Mac"));
  EXPECT_EQ(Read("remoteHost"), Text(""));
  EXPECT_EQ(Read("NetworkLatency"), Number(0));
  EXPECT_EQ(Read("Locale").text.size(), 3u);
}

TEST_F(GlobalVars, WithADocumentTheyReadItsSettings) {
  OpenDocument();
  EXPECT_EQ(Read("Name"), Text("Acme Ltd"));
  EXPECT_EQ(Read("DocumentName"), Text("Books"));
  EXPECT_EQ(Read("BaseCurrency"), Text("NZD"));
  // The period comes through as stored, 203, and is not reduced to a period within the year of 12.
  EXPECT_EQ(Read("CurrentPer"), Number(203));
  EXPECT_EQ(Read("PeriodsInYear"), Number(12));
  EXPECT_EQ(Read("PeriodNames"), Text("Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec"));
  EXPECT_EQ(Read("AgingCycle"), Number(30));
  EXPECT_EQ(Read("LastBackup"), Number(1234));
  EXPECT_EQ(Read("MultiCurrencyEnabled"), Number(1));
  EXPECT_EQ(Read("GSTProcessingSuppressed"), Number(0));
}

TEST_F(GlobalVars, ServerDatesReadTheirTexts) {
  // The two texts use different forms, year-month-day without separators and month/day/year. Both
  // must give 4 March 2021, so reading the second one day first would fail.
  gServerMaintDateStr = "20210304";
  gServerBuildDateStr = "3/4/2021";
  EXPECT_EQ(Read("serverMaintDate"), Number(MakeDate(4, 3, 2021)));
  EXPECT_EQ(Read("serverBuildDate"), Number(MakeDate(4, 3, 2021)));
  // Both texts are globals that outlive the test, so they are emptied again. The check below also
  // needs this: an empty text reads as date 0.
  gServerMaintDateStr.clear();
  gServerBuildDateStr.clear();
  EXPECT_EQ(Read("serverMaintDate"), Number(0));
}

TEST_F(GlobalVars, AFormulaReadsThemAndGetPStringGivesTheirText) {
  OpenDocument();
  ParserScope scope;
  // The scope has a name table of its own, apart from the fixture's, so the variables are inserted
  // a second time for the parser to find them.
  InsertGlobalVars(scope.root);
  OwnedValue result;
  // Adding a number to a text joins them, so period 203 is appended as its digits.
  EXPECT_TRUE(scope.parser->Parse("Name + \" \" + CurrentPer", result.get(), scope.table));
  EXPECT_EQ(ReadOutcome(*scope.parser, result.get(), true), Text("Acme Ltd 203"));
  Str255 text;
  dynamic_cast<CVariable*>(names.table->Lookup(P("PeriodsInYear")))->GetPString(text);
  EXPECT_EQ(PToStd(text), "12");
}

}  // namespace
