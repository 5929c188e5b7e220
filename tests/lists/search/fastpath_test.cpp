// The record-by-record search's slices and DoSum read formulas over a record's numbers
// straight from the packed records; everything else goes through record objects and the
// evaluator. Over a generated book with empty amounts, amounts whose sums do not round
// evenly and deleted records, each formula of a table must give the same answer both ways
// (the fast paths switched off for the second), in every order the selection can be in,
// and a slice resumes where the last one stopped.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/objects.h"
#include "lists/search/replace.h"
#include "lists/search/searchbook_fixture.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "parser/formulasearch.h"
#include "schema/schema.h"

namespace qs_test {
namespace {

// The amounts given to the first transactions: nothing, hundredths that sum unevenly as
// doubles, large and negative ones, whole parts of eight digits and more (the longest read
// eight bytes at a time, and past it), and the largest a record holds.
const double kFastPathAmounts[] = {0,           0.1,          0.2,          0.07,         0.3,
                                   1234567.89,  -0.01,        0,            99.995,       1e-2,
                                   33.33,       -250.5,       12345678.91,  -87654321.09, 123456789.01,
                                   1e12 - 0.01, -1e12 + 0.01, 5000.01,      4999.99,      0.14};

class FastPathTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    MakeSortBook(folder.Path("FastPath.qsd"), 120);
    InstallSearchEngine();
    InstallFindAndReplace();
    CSelection* all = CSelection::New(kTransactionFile, "");
    all->AllRecords();
    CRecord* record = MakeNativeRecord(kTransactionFile);
    record->IRecord(all);
    {
      StSessionTransaction changing(kTransModifyRecord);
      for (size_t i = 0; i < std::size(kFastPathAmounts); ++i) {
        ASSERT_TRUE(record->ReadAtIndex(int32_t(i * 3)));
        record->SetMoney(kTransGross, kFastPathAmounts[i]);
        ASSERT_EQ(all->WriteRecordWithMask(record->ImageBuffer(), kWriteCombined), noErr);
      }
    }
    record->Dispose();
    all->Dispose();
  }
  void TearDown() override {
    gFormulaFastPaths = true;
    DisposeSearchCache();
    if (DocumentIsOpenHere()) CloseOpenDocument();
  }

  // Deletes every seventh transaction, through a selection of its own.
  static void DeleteSome() {
    CSelection* doomed = CSelection::New(kTransactionFile, "");
    doomed->AllRecords();
    for (int32_t i = doomed->RecordsInSelection() - 1; i >= 0; i -= 7) {
      doomed->SeekToIndex(i);
      doomed->DeleteRecord();
    }
    doomed->Dispose();
  }

  TempFolder folder{"fastpath"};
};

// The selections a search or a sum may be given: record order, another field's order
// (walked through the index, then tabulated by the sum), record order backwards, and an
// address table.
std::vector<CSelection*> FastPathSelections() {
  std::vector<CSelection*> out;
  for (int k = 0; k < 4; ++k) {
    CSelection* sel = CSelection::New(kTransactionFile, "");
    sel->AllRecords();
    if (k == 1) sel->SortByField(1, int(kTransType), int(kDescending));
    if (k == 2) sel->SortByKey(0, kDescending);
    if (k == 3) sel->Tabularise();
    out.push_back(sel);
  }
  return out;
}

const char* const kFastPathSearches[] = {
    "Gross > 100",
    "Gross * 2 > 200.2",
    "Gross = 0",                      // empty amounts
    "Gross + 0.2 = 0.3",              // a sum no double holds exactly
    "Gross / 3 * 3 <> Gross",
    "Gross * 0 / 0",                  // not-a-number holds
    "not Gross or Gross < -0.005",
    "Gross > 10 and Gross < 1000 or Gross = 0.07",
    "Len(TheirRef) > 1 and Gross > 5",  // text: the evaluator's
    "TransDate > 0 and Gross < 50",     // a date: the evaluator's
    // A field worked on by numbers, compared as stored hundredths: the bounds where the
    // evaluator's closeness of equal numbers and each rounding fall.
    "2 * Gross > 200.2",
    "Gross * 3 = 0.3",                  // 0.1 * 3 is not 0.3 as a double, but close enough
    "Gross * 2 = 0.14 and Gross > 0",   // one value picked out
    "Gross / 1000 = 5",                 // equal over a run of values: not one test
    "Gross / 1000 <> 5",
    "Gross - 0.00005 >= 0.07",
    "-Gross <= -5000.01",
    "100 - Gross < 0.5 or Gross < -1e11",
    "Gross / -3 >= 33",
    "Gross * 1e300 * 1e10 > 1e307",     // overflows to infinity on the way
    "Period * 2 > 610 and Gross <> 0",  // a short
    "Gross + 0.1 + 0.2 > 0.6 and Period - 300 <= 6",
};

std::set<uint32_t> FastPathSearch(const char* formula, bool fast, bool within, int order) {
  gFormulaFastPaths = fast;
  std::vector<CSelection*> sels = FastPathSelections();
  CSelection* sel = sels[size_t(order)];
  if (within) {
    // Within the records of two types, in the order given.
    CSelection* types = CSelection::New(kTransactionFile, "");
    SearchText("Type = \"DI\" or Type = \"CR\"", types, false, true, nullptr, false);
    sel->Intersect(types);
    types->Dispose();
  }
  bool ok = SearchText(formula, sel, false, true, nullptr, within);
  std::set<uint32_t> found = ok ? SearchSequences(sel) : std::set<uint32_t>{UINT32_MAX};
  for (CSelection* s : sels) s->Dispose();
  gFormulaFastPaths = true;
  return found;
}

TEST_F(FastPathTest, SearchesAnswerAsTheEvaluatorDoes) {
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) DeleteSome();
    for (const char* formula : kFastPathSearches) {
      for (bool within : {false, true}) {
        for (int order = 0; order < (within ? 4 : 1); ++order) {
          std::set<uint32_t> slow = FastPathSearch(formula, false, within, order);
          EXPECT_EQ(FastPathSearch(formula, true, within, order), slow)
              << formula << (within ? " within, order " : ", order ") << order << ", pass " << pass;
          if (!within && order == 0 && pass == 0 && std::strcmp(formula, "not Gross or Gross < -0.005") == 0) {
            EXPECT_GE(slow.size(), 4u);  // the amounts set to nothing and below nothing
          }
        }
      }
    }
  }
}

TEST_F(FastPathTest, SumsAddAsTheEvaluatorDoes) {
  const char* const sums[] = {"Gross",  "Gross * 3 - 0.1",       "Gross / 7", "-Gross", "Len(TheirRef) + Gross",
                              "TheirRef", "Gross > 100 and Gross", "Period * Gross"};
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) DeleteSome();
    for (const char* text : sums) {
      for (int order = 0; order < 4; ++order) {
        double totals[2] = {-1, -1};
        bool answers[2] = {false, false};
        for (int fast = 0; fast < 2; ++fast) {
          gFormulaFastPaths = fast == 1;
          std::vector<CSelection*> sels = FastPathSelections();
          answers[fast] = DoSum(SearchPText(text), sels[size_t(order)], &totals[fast], nullptr);
          for (CSelection* s : sels) s->Dispose();
        }
        gFormulaFastPaths = true;
        EXPECT_EQ(answers[1], answers[0]) << text << ", order " << order << ", pass " << pass;
        // The same double, bit for bit: added in the same order.
        EXPECT_EQ(std::memcmp(&totals[1], &totals[0], sizeof(double)), 0)
            << text << ", order " << order << ", pass " << pass << ": " << totals[1] << " against " << totals[0];
      }
    }
  }
}

// Slices of the least budget (each stops at its first check): positions only go forward,
// the fast path takes more than one record a slice, and the found records are the same as
// from the evaluator's one-record slices, from the start or from a position within.
TEST_F(FastPathTest, SlicesResumeWhereTheyStopped) {
  DeleteSome();
  auto run = [](bool fast, int32_t start, int32_t* slices) {
    gFormulaFastPaths = fast;
    auto* source = static_cast<CFilesystemSelection*>(CSelection::New(kTransactionFile, ""));
    source->AllRecords();
    CSelection* target = CSelection::New(kTransactionFile, "");
    target->SortByKey(0, kAscending);
    *slices = 0;
    int32_t position = start;
    while (position >= 0) {
      int32_t next = target->FindByFormulaProgressive(source, "Gross < 300", position, -1);
      EXPECT_NE(next, -2);
      if (next == -2) break;
      if (next >= 0) EXPECT_GT(next, position);
      position = next;
      ++*slices;
    }
    std::set<uint32_t> found = SearchSequences(target);
    target->Dispose();
    source->Dispose();
    gFormulaFastPaths = true;
    return found;
  };
  for (int32_t start : {0, 37}) {
    int32_t fastSlices = 0, slowSlices = 0;
    std::set<uint32_t> fast = run(true, start, &fastSlices), slow = run(false, start, &slowSlices);
    EXPECT_EQ(fast, slow) << start;
    EXPECT_FALSE(fast.empty());
    EXPECT_GT(slowSlices, fastSlices) << start;
    EXPECT_GT(fastSlices, 1) << start;
  }
}

}  // namespace
}  // namespace qs_test
