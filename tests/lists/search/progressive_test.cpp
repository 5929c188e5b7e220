// Search-as-you-type over a small document on disk: what each phase of the incremental
// search finds in the transactions (a typed date, a period's short name, a reference that
// begins with the text, an account code on a detail line in any department, the full
// text of the transactions and of their lines), its percentages and the found-in-child
// flag, the base it never leaves, and which period a short name means.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "lists/search/formula_fixture.h"
#include "lists/search/progressive.h"
#include "model/ledgers/periods.h"
#include "platform/clock.h"
#include "schema/schema.h"
#include "support/querydocument.h"

namespace qs_test {
namespace {

using RefSet = FormulaRefSet;

class ProgressiveSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    document = std::make_unique<QueryDocument>();
    ASSERT_TRUE(document->ready);
    FormulaAddFourTransactions(*document);
  }
  void TearDown() override { document.reset(); }

  static RefSet Refs(CSelection* sel) { return FormulaRefs(sel); }
  static CSelection* BaseWithout(const RefSet& left) { return FormulaTransactionsWithout(left); }

  std::unique_ptr<QueryDocument> document;
};

TEST_F(ProgressiveSearchTest, EachPhaseAddsWhatItsFieldsFind) {
  struct Case {
    const char* typed;
    RefSet quick;   // after the table's own quick-search fields
    RefSet child;   // after the lines' fields
    bool fromChild;
    const RefSet* all;  // after the full text; null: not asserted
  };
  const RefSet widgets{"INV100"}, gold{"CR7"}, invoices{"INV100", "INV200"};
  const Case cases[] = {
      {"12/03/24", {"INV100"}, {"INV100"}, false, nullptr},  // two separators, six digits: a date
      {"1/2/24", {}, {}, false, nullptr},                    // four digits: not a date
      {"p4", {"INV200"}, {"INV200"}, false, nullptr},        // 104, not 204 after the current period
      {"INV", {"INV100", "INV200"}, {"INV100", "INV200"}, false, &invoices},
      {"4000", {}, {"INV100", "INV200"}, true, nullptr},     // 4000-01 and 4000-: any department
      {"4000-01", {}, {"INV100"}, true, nullptr},            // a department typed: that one only
      {"widgets", {}, {}, false, &widgets},                  // the transaction's full text
      {"gold", {}, {}, false, &gold},                        // a line's full text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Str255 typed;
    StdToP(c.typed, typed);
    CSelection* all = CSelection::New(kTransactionFile, "");
    all->AllRecords();
    FindState state(all, typed);
    CSelection* found = CSelection::New(kTransactionFile, "");

    EXPECT_TRUE(FindProgressive(found, &state));
    EXPECT_EQ(Refs(found), c.quick);
    EXPECT_EQ(state.totalWork, 8);  // four transactions, doubled for their lines
    EXPECT_FLOAT_EQ(state.percent, 0);

    EXPECT_TRUE(FindProgressive(found, &state));
    EXPECT_EQ(Refs(found), c.child);
    EXPECT_EQ(state.foundInChild, c.fromChild);

    EXPECT_TRUE(FindProgressive(found, &state));  // the records' own text
    EXPECT_FLOAT_EQ(state.percent, 50);
    EXPECT_FALSE(FindProgressive(found, &state));  // their lines' text: finished
    EXPECT_FLOAT_EQ(state.percent, 100);
    if (c.all) {
      EXPECT_EQ(Refs(found), *c.all);
    }
    EXPECT_FALSE(FindProgressive(found, &state));  // nothing after the end
    found->Dispose();
  }
}

TEST_F(ProgressiveSearchTest, NothingOutsideTheBaseIsFound) {
  for (const char* typed : {"INV", "4000", "paint", "line"}) {
    SCOPED_TRACE(typed);
    Str255 text;
    StdToP(typed, text);
    FindState state(BaseWithout({"INV200"}), text);
    CSelection* found = CSelection::New(kTransactionFile, "");
    while (FindProgressive(found, &state)) {
    }
    EXPECT_EQ(Refs(found).count("INV200"), 0u);
    EXPECT_EQ(state.totalWork, 6);
    found->Dispose();
  }
}

TEST_F(ProgressiveSearchTest, ATableWithoutChildTablesGoesOnToItsFullTextAtOnce) {
  document->AddRecord(kAccountFile, {{"Code", "1000"}});
  document->AddRecord(kAccountFile, {{"Code", "2000"}});
  CSelection* accounts = CSelection::New(kAccountFile, "");
  accounts->AllRecords();
  Str255 typed;
  StdToP("10", typed);
  FindState state(accounts, typed);
  CSelection* found = CSelection::New(kAccountFile, "");
  EXPECT_TRUE(FindProgressive(found, &state));
  EXPECT_EQ(found->RecordsInSelection(), 1);
  EXPECT_EQ(state.totalWork, 2);
  EXPECT_TRUE(FindProgressive(found, &state));  // no child fields: the full text in the same step
  EXPECT_FLOAT_EQ(state.percent, 100);
  EXPECT_FALSE(state.foundInChild);
  EXPECT_FALSE(FindProgressive(found, &state));
  found->Dispose();
}

// A clock on which every reading takes `step` of time: a slice that reads it once a record
// sees records take that long, and nothing else in the step passes unseen.
class ProgressiveTickingClock : public platform::Clock {
 public:
  explicit ProgressiveTickingClock(uint64_t step) : step_(step) {}
  uint64_t MonotonicNanoseconds() override { return now_ += step_; }
  platform::WallClockTime WallClockNow() override { return platform::SystemClock::Instance().WallClockNow(); }

 private:
  uint64_t step_;
  uint64_t now_ = 0;
};

// Time passing fast (10 ms a reading of the clock, which the full text reads every few
// records): every step, the quick fields and the full-text slice in it together, ends
// within 250 ms, the full text takes several steps, and it finds what an unhurried search
// finds.
TEST_F(ProgressiveSearchTest, EachStepEndsWithinItsQuarterSecond) {
  for (int k = 0; k < 800; ++k) document->AddRecord(kAccountFile, {{"Code", std::to_string(1000 + k)}});
  auto search = [](platform::Clock* clock, int* steps, uint64_t* longest) {
    CSelection* accounts = CSelection::New(kAccountFile, "");
    accounts->AllRecords();
    Str255 typed;
    StdToP("5", typed);
    FindState state(accounts, typed);
    CSelection* found = CSelection::New(kAccountFile, "");
    platform::SetClock(clock);
    *steps = 0;
    *longest = 0;
    for (bool more = true; more && *steps < 1000; ++*steps) {
      const uint64_t before = platform::MonotonicNanoseconds();
      more = FindProgressive(found, &state);
      *longest = std::max(*longest, platform::MonotonicNanoseconds() - before);
    }
    platform::SetClock(nullptr);
    const int32_t count = found->RecordsInSelection();
    found->Dispose();
    return count;
  };
  ProgressiveTickingClock slow(10'000'000);
  int steps = 0, unhurriedSteps = 0;
  uint64_t longest = 0, unused = 0;
  const int32_t count = search(&slow, &steps, &longest);
  EXPECT_LE(longest, 250'000'000u);
  EXPECT_GE(steps, 5) << "the quick fields, two slices or more, the end";
  EXPECT_EQ(count, search(nullptr, &unhurriedSteps, &unused));
  EXPECT_EQ(count, 7 * 19 + 100);  // x5 and 5x in each hundred, all of 1500 to 1599
}

TEST_F(ProgressiveSearchTest, AShortNameMeansItsMostRecentPeriodNotAfterTheCurrentOne) {
  const struct {
    const char* name;
    tPeriod period;
  } cases[] = {
      {"P3", 203}, {"p3", 203}, {"P1", 201}, {"P4", 104}, {"P12", 112}, {"P13", 0}, {"", 0}, {"P", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Str255 name;
    StdToP(c.name, name);
    EXPECT_EQ(PeriodFromName(name), c.period);
  }
}

}  // namespace
}  // namespace qs_test
