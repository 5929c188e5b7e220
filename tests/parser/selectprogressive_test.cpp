// Rows of a selection as text over a real document: the order of the rows either way
// round, fields, numbered fields and expressions, column sums, the wanted map, rows named
// by record number, the time budget on a stepping clock, an unreadable row ending the call
// with the rows before it kept, expression errors logged once a call, and the row cache
// filled through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/fsselection.h"
#include "schema/schema.h"
#include "parser/intrinsics/expressionhooks.h"
#include "parser/progressive_support.h"
#include "support/pstr.h"
#include "support/querydocument.h"

namespace {

using qs_test::P;

class SelectProgressiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(doc.ready);
    InstallExpressionHooks();
    const char* codes[] = {"A", "B", "C", "D", "E", "F"};
    for (int i = 0; i < 6; ++i)
      doc.AddRecord(kAccountFile, {{"Code", codes[i]},
                                   {"Description", std::string("Account ") + codes[i]},
                                   {"Flags", std::to_string(i + 1)}});
    accounts = New(kAccountFile);
  }
  void TearDown() override {
    for (CSelection* selection : made) selection->Dispose();
  }
  CSelection* New(int16_t table) {
    CSelection* selection = CSelection::New(table, "");
    selection->AllRecords();
    made.push_back(selection);
    return selection;
  }
  struct Rows {
    int32_t result;
    std::string text;
  };
  Rows Select(const std::string& columns, int32_t from, int32_t to, int32_t milliseconds = 0,
              ConstStringPtr wanted = nullptr, CSelection* selection = nullptr) {
    Rows rows;
    rows.result = (selection ? selection : accounts)->SelectProgressive(columns.c_str(), from, to, milliseconds,
                                                                        rows.text, wanted);
    return rows;
  }

  qs_test::QueryDocument doc;
  CSelection* accounts = nullptr;
  std::vector<CSelection*> made;
};

TEST_F(SelectProgressiveTest, WritesTheColumnsOfEachRowInTheOrderAsked) {
  struct Case {
    const char* columns;
    int32_t from, to;
    int32_t result;
    const char* text;
  };
  const Case cases[] = {
      {"Code\tDescription", 5, 2, 4, "F\tAccount F\nE\tAccount E\nD\tAccount D\nC\tAccount C\n"},
      {"Code\n", 1, 3, 3, "B\nC\nD\n"},
      {"@4\tFlags", 0, 1, 2, "A\t1\nB\t2\n"},
      {"Code\tFlags * 10\tflags", 2, 2, 1, "C\t30\t3\n"},
      {"#Code\tFlags + 1", 0, 0, 1, "A\t2\n"},
      // Past 30 columns the rest are not written.
      {"Code\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tCode\t"
       "Code\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tCode\tFlags",
       0, 0, 1,
       "A\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\tA\n"},
  };
  for (const Case& c : cases) {
    Rows rows = Select(c.columns, c.from, c.to);
    EXPECT_EQ(rows.result, c.result) << c.columns;
    EXPECT_EQ(rows.text, c.text) << c.columns;
  }
}

TEST_F(SelectProgressiveTest, SeparatorsInsideAValueBecomeBlanks) {
  doc.AddRecord(kAccountFile, {{"Code", "G"}, {"Description", "one\ttwo\rthree\nfour"}});
  accounts->AllRecords();
  EXPECT_EQ(Select("Code\tDescription", 6, 6).text, "G\tone two three four\n");
  // Every column an expression: a text keeps its returns.
  EXPECT_EQ(Select("#Description", 6, 6).text, "one two\rthree four\n");
}

TEST_F(SelectProgressiveTest, SumModeWritesOneLineOfColumnSums) {
  Rows rows = Select("+Flags\tFlags * 2\tCode", 0, 2);
  EXPECT_EQ(rows.result, 3);
  EXPECT_EQ(rows.text, "6.000000\t12.000000\t0.000000\n");
  qs_test::ErrorCounter complaints("non-numeric sumselection");
  EXPECT_EQ(Select("+Flags\tCode + \"x\"", 3, 4).text, "9.000000\t0.000000\n");
  EXPECT_EQ(complaints.Count(), 1);
  // Rows the map leaves out are not summed, and the sums stand alone on their line.
  EXPECT_EQ(Select("+Flags", 0, 2, 0, P("101")).text, "4.000000\n");
}

TEST_F(SelectProgressiveTest, AWantedMapSkipsRowsAndNumbersTheOthers) {
  EXPECT_EQ(Select("Code", 0, 3, 0, P("1010")).text, "0\tA\n2\tC\n");
  // Rows past the map are wanted; a last row not wanted ends the call.
  Rows rows = Select("Code", 3, 0, 0, P("01"));
  EXPECT_EQ(rows.result, 3);
  EXPECT_EQ(rows.text, "2\tC\n1\tB\n0\tA\n");
  EXPECT_EQ(Select("Code", 0, 1, 0, P("10")).text, "0\tA\n");
}

TEST_F(SelectProgressiveTest, AnUnreadableRowEndsTheCallKeepingTheRowsBeforeIt) {
  struct Case {
    int32_t from, to;
    const char* kept;
  };
  const Case cases[] = {{4, 8, "E\nF\n"}, {2, -1, "C\nB\nA\n"}, {6, 6, ""}};
  for (const Case& c : cases) {
    Rows rows = Select("Code", c.from, c.to);
    EXPECT_EQ(rows.result, -1) << c.from << " to " << c.to;
    EXPECT_EQ(rows.text, c.kept) << c.from << " to " << c.to;
  }
}

TEST_F(SelectProgressiveTest, ExpressionErrorsAreLoggedOnceACall) {
  qs_test::ErrorCounter errors("in expr: ");
  Rows rows = Select("Code\tnosuchname + 1\t(1 +", 0, 5);
  EXPECT_EQ(rows.result, 6);
  EXPECT_EQ(errors.Count(), 1);
  // Each row still has its three columns, the failed ones in their error form.
  for (int row = 0; row < 6; ++row) {
    std::string line = RowGetText(rows.text, row * 3);
    EXPECT_EQ(line.size(), 1u);
    EXPECT_FALSE(RowGetText(rows.text, row * 3 + 1).empty());
  }
  Select("Code\tnosuchname + 1", 0, 1);
  EXPECT_EQ(errors.Count(), 2);
}

TEST_F(SelectProgressiveTest, TheBudgetStopsAfterTheRowThatSpendsIt) {
  qs_test::SteppingClock clock(40);  // one read when the call starts, one after each row
  EXPECT_EQ(Select("Code", 0, 5, 100).text, "A\nB\nC\n");
  EXPECT_EQ(Select("Code", 0, 5, 0).result, 6);
}

TEST_F(SelectProgressiveTest, RecordListModeWritesTheRecordsNamedAndEndsOnTheLast) {
  auto numberAt = [this](int32_t position) {
    accounts->SeekToIndex(position);
    return accounts->RecordNumber();
  };
  int32_t slotB = numberAt(1);
  int32_t slotD = numberAt(3);
  std::string columns = "?Code\tFlags\n" + std::to_string(slotD) + "\t-1\t" + std::to_string(slotB) + "\t";
  Rows rows = Select(columns, 0, 2);
  EXPECT_EQ(rows.result, 3);
  // The numbers are rows, not columns; a negative number is a blank row.
  EXPECT_EQ(rows.text, "D\t4\n\t0\nB\t2\n");
  EXPECT_EQ(accounts->RecordsInSelection(), 1);
  EXPECT_EQ(accounts->RecordNumber(), slotB);
  // A list short of the range ends the rows where it ends; a number that names no record
  // is a blank row, not the one before it again.
  accounts->AllRecords();
  rows = Select("?Code\n" + std::to_string(slotD) + "\t999999\t", 0, 4);
  EXPECT_EQ(rows.result, 2);
  EXPECT_EQ(rows.text, "D\n\n");
}

TEST_F(SelectProgressiveTest, DetailRowsReadTheirTransaction) {
  doc.AddRecord(kTransactionFile, {{"OurRef", "INV1"}, {"Description", "Fence repairs"}, {"Gross", "12.5"}});
  std::string parent = std::to_string(qs_test::LastSequence(kTransactionFile));
  doc.AddRecord(kDetailFile, {{"Detail.ParentSeq", parent}, {"Detail.Description", "Posts"}});
  doc.AddRecord(kDetailFile, {{"Detail.ParentSeq", parent}});
  doc.AddRecord(kDetailFile, {{"Detail.ParentSeq", "999"}, {"Detail.Description", "Orphan"}});
  CSelection* lines = New(kDetailFile);
  Rows rows = Select("Detail.Description\tTransaction.Gross\tTransaction.OurRef", 0, 2, 0, nullptr, lines);
  ASSERT_EQ(rows.result, 3);
  EXPECT_EQ(RowGetText(rows.text, 0), "Posts");
  EXPECT_EQ(RowGetFloat(rows.text, 1), 12.5);
  EXPECT_EQ(RowGetText(rows.text, 2), "INV1");
  // A line without a description shows its transaction's.
  EXPECT_NE(RowGetText(rows.text, 3).find("Fence repairs"), std::string::npos);
  EXPECT_EQ(RowGetText(rows.text, 5), "INV1");
  // A line whose transaction is missing shows none, not the previous line's.
  EXPECT_EQ(RowGetText(rows.text, 6), "Orphan");
  EXPECT_EQ(RowGetFloat(rows.text, 7), 0.0);
  EXPECT_EQ(RowGetText(rows.text, 8), "");
}

// What the row cache asks of the selection, counted.
int gRowLoads = 0;
decltype(SelectionHooks::selectProgressive) gInstalledRows = nullptr;

int32_t CountedRows(CFilesystemSelection* selection, const char* columns, int32_t from, int32_t to,
                    int32_t milliseconds, std::string& out, ConstStringPtr wanted) {
  ++gRowLoads;
  return gInstalledRows(selection, columns, from, to, milliseconds, out, wanted);
}

class RowCacheTest : public SelectProgressiveTest {
 protected:
  void SetUp() override {
    SelectProgressiveTest::SetUp();
    for (int i = 6; i < 50; ++i) doc.AddRecord(kAccountFile, {{"Code", "X" + std::to_string(i)}});
    accounts->AllRecords();
    gInstalledRows = gSelectionHooks.selectProgressive;
    gSelectionHooks.selectProgressive = CountedRows;
    gRowLoads = 0;
  }
  void TearDown() override {
    gSelectionHooks.selectProgressive = gInstalledRows;
    SelectProgressiveTest::TearDown();
  }
};

TEST_F(RowCacheTest, OneMissLoadsTheWholeWindowOfRows) {
  SelectCache cache(1200);
  std::string row;
  ASSERT_TRUE(cache.GetRow(accounts, 0, row, "Code\n"));
  EXPECT_EQ(RowGetText(row, 0), "A");
  EXPECT_EQ(gRowLoads, 1);
  for (int n : {49, 5, 17}) {
    ASSERT_TRUE(cache.GetRow(accounts, n, row, "Code\n"));
    EXPECT_EQ(RowGetText(row, 0), n < 6 ? std::string(1, char('A' + n)) : "X" + std::to_string(n));
  }
  EXPECT_EQ(gRowLoads, 1);
  // Past the last row nothing can be had.
  EXPECT_FALSE(cache.GetRow(accounts, 50, row, "Code\n"));
}

TEST_F(RowCacheTest, TheMatchingRecordsListReadsRecordNumbers) {
  SelectCache cache(1200);
  std::string row;
  ASSERT_TRUE(cache.GetRow(accounts, 30, row, "SLOT\n"));
  accounts->SeekToIndex(30);
  EXPECT_EQ(RowGetInt(row, 0), accounts->RecordNumber());
}

TEST_F(RowCacheTest, ALoadStopsWhenItsBudgetIsSpentAndTheNextMissLoadsMore) {
  qs_test::SteppingClock clock(40);
  SelectCache cache(1200);
  std::string row;
  ASSERT_TRUE(cache.GetRow(accounts, 0, row, "Code\n"));
  ASSERT_TRUE(cache.GetRow(accounts, 2, row, "Code\n"));
  EXPECT_EQ(gRowLoads, 1);
  ASSERT_TRUE(cache.GetRow(accounts, 3, row, "Code\n"));
  EXPECT_EQ(RowGetText(row, 0), "D");
  EXPECT_EQ(gRowLoads, 2);
}

TEST(SelectProgressiveWithoutWriter, AnswersThatNoRowsCanBeHad) {
  qs_test::QueryDocument doc;
  ASSERT_TRUE(doc.ready);
  auto installed = gSelectionHooks.selectProgressive;
  gSelectionHooks.selectProgressive = nullptr;
  doc.AddRecord(kAccountFile, {{"Code", "A"}});
  CSelection* accounts = CSelection::New(kAccountFile, "");
  accounts->AllRecords();
  std::string out;
  EXPECT_EQ(accounts->SelectProgressive("Code", 0, 0, 0, out, nullptr), -1);
  accounts->Dispose();
  gSelectionHooks.selectProgressive = installed;
}

}  // namespace
