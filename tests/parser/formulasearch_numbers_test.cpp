// Formula searches of a packed document whose formulas are only numbers, numeric fields,
// arithmetic, comparisons, and, or and not: they read the fields straight from the table,
// and must select exactly what the evaluator selects record by record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "database/document_fixture.h"
#include "database/tablefile.h"
#include "foundation/text/numformat.h"
#include "model/records/record.h"
#include "parser/formulasearch.h"

namespace formulasearch_numbers_test {
namespace {

constexpr int16_t kParentSeq = 4, kSort = 5, kPostedQty = 8, kDebit = 12, kAccount = 6;

class NumericFormulaSearch : public qs_test::DocumentTest {
 protected:
  void SetUp() override {
    packedDocument = true;
    DocumentTest::SetUp();
    lines = Make(kDetailFile);
    for (int i = 0; i < 60; ++i) {
      auto image = Image(lines);
      Put<int32_t>(lines, image, kParentSeq, i % 7 == 0 ? 0 : 100 - i);
      Put<int16_t>(lines, image, kSort, int16_t(i % 11 - 3));
      int48 debit{};
      Num2Fi48(i % 5 == 0 ? 0 : (i * 37 % 90) - 20.25, debit);
      std::memcpy(image.data() + lines->FieldOffset(kDebit) - 16, &debit, sizeof debit);
      Put<double>(lines, image, kPostedQty, i % 4 == 0 ? 0 : 1.0 / (i - 30));
      PutText(lines, image, kAccount, i % 2 == 0 ? "A" : "B");
      lines->CreateAndWrite(image.data());
      sorts.push_back(int16_t(i % 11 - 3));
      debits.push_back(i % 5 == 0 ? 0 : (i * 37 % 90) - 20.25);
    }
    record = MakeNativeRecord(kDetailFile);
    record->IRecord(nullptr);
  }
  void TearDown() override {
    record->Dispose();
    DocumentTest::TearDown();
  }
  // What the evaluator selects, record by record, from all the records.
  std::set<int32_t> Evaluated(const char* formula) {
    CFilesystemSelection* all = Make(kDetailFile);
    all->AllRecords();
    SearchFormula(all, record, formula, nullptr);
    return Members(all);
  }

  CFilesystemSelection* lines = nullptr;
  CRecord* record = nullptr;
  std::vector<int16_t> sorts;
  std::vector<double> debits;
};

TEST_F(NumericFormulaSearch, ReadsOnlyTheFieldsAndSelectsWhatTheEvaluatorSelects) {
  uint64_t stepsBefore = lines->ResolveCounts().keySteps;
  lines->SearchGeneral(record, nullptr, "Detail.Sort > 2 and Detail.Debit < 30");
  EXPECT_EQ(lines->ResolveCounts().keySteps, stepsBefore);  // no record was loaded
  size_t expected = 0;
  for (size_t i = 0; i < sorts.size(); ++i) expected += sorts[i] > 2 && debits[i] < 30 ? 1 : 0;
  ASSERT_GT(expected, 2u);
  EXPECT_EQ(size_t(lines->RecordsInSelection()), expected);
  EXPECT_EQ(Members(lines), Evaluated("Detail.Sort > 2 and Detail.Debit < 30"));
}

TEST_F(NumericFormulaSearch, EveryOperatorAgreesWithTheEvaluator) {
  const char* formulas[] = {
      "Detail.Sort > 5 or Detail.Debit = 0",
      "not Detail.Sort",
      "not (Detail.Sort > 1) and Detail.Debit",
      "-Detail.Sort < -3",
      "Detail.Debit / Detail.Sort > 2",  // 0/0 is not-a-number, which holds
      "Detail.Debit / Detail.Sort",
      "0 / 0",
      "0",
      "Detail.Sort * 2 - 1 >= Detail.Debit + 1",
      "Detail.Debit == 16.75",
      "Detail.Debit = 16.75001",
      "Detail.Sort <> 3 and (Detail.Debit >= 10 or not (Detail.Sort = 0))",
      "Detail.Sort and Detail.Debit",
      "Detail.Sort or Detail.PostedQty",
      "Detail.PostedQty * 1000 < -40 or Detail.PostedQty > 0.05",
      "Detail.ParentSeq - Detail.Sort > 80",
      "Detail.Sort > 1 and Detail.Account = \"A\"",  // text: the evaluator's own
      // Chains of ands of comparisons, with values less than one apart from the number.
      "Detail.Debit > 16.74999 and Detail.Sort >= 2 and Detail.Debit < 50",
      "Detail.Debit = 16.75004 and Detail.Sort <> 0",
      "Detail.Debit <> 16.75005 and (Detail.Sort <= 4 and Detail.ParentSeq > 0)",
      "Detail.PostedQty < 0.0334 and Detail.PostedQty > -0.5",
      "Detail.Sort < 100000000 and Detail.Sort > -100000000 and Detail.Debit >= -20.25",
      "Detail.Sort = 3 and Detail.ParentSeq <= 90 and Detail.ParentSeq <> 0",
      "Detail.Debit = 16.75 and Detail.Sort > -5",
      "Detail.Debit >= 16.75 and Detail.Debit <= 34.75 and Detail.Debit <> 0",
      "Detail.Sort <> -3 and Detail.Sort >= -2.5 and Detail.Sort == 7",
      // A first comparison the table's read tests before the formula sees the record.
      "Detail.Sort < 2 and Detail.Debit > 0",
      "Detail.Sort <= 2 and Detail.Debit > 0",
      "Detail.Sort = 2 and Detail.Debit <> 0",
      "Detail.Sort <> 2 and Detail.Debit <> 0",
      "Detail.Sort >= 4",
      "Detail.Sort > -3.5 and Detail.Debit < 30",
      "Detail.Debit < 16.75 and Detail.Sort > 0",
      "Detail.Debit >= -20.25 and Detail.Debit < 0",
      "Detail.ParentSeq >= 90 and Detail.Sort <> 0",
      "Detail.ParentSeq = 0",
  };
  for (const char* formula : formulas) {
    lines->AllRecords();
    lines->SearchGeneral(record, nullptr, formula);
    EXPECT_EQ(Members(lines), Evaluated(formula)) << formula;
    EXPECT_EQ(lines->RecordsInSelection(), int32_t(Members(lines).size())) << formula;
  }
}

// A search made again takes each record's value from where the one before found it while
// the record's block is unchanged: a record changed between two searches, and changed back,
// is found as the evaluator finds it each time.
TEST_F(NumericFormulaSearch, ASearchMadeAgainSeesARecordChangedBetweenSearchesAndChangedBack) {
  const char* formula = "Detail.Debit > 60";
  auto search = [&] {
    lines->AllRecords();
    lines->SearchGeneral(record, nullptr, formula);
    return Members(lines);
  };
  const std::set<int32_t> first = search();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, Evaluated(formula));
  EXPECT_EQ(search(), first);
  int32_t changed = 0;
  while (first.count(changed) != 0) ++changed;
  CLFile* table = lines->TableFile();
  std::vector<unsigned char> fields(size_t(table->RecordLength()) - kRecordHeaderSize);
  ASSERT_EQ(table->Seek(uint32_t(changed) | kPackedAddressBit), noErr);
  ASSERT_EQ(table->Read(fields.data()), noErr);
  const std::vector<unsigned char> before = fields;
  int48 debit{};
  Num2Fi48(12345.5, debit);
  std::memcpy(fields.data() + lines->FieldOffset(kDebit) - kRecordHeaderSize, &debit, sizeof debit);
  ASSERT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), noErr);
  std::set<int32_t> now = first;
  now.insert(changed);
  EXPECT_EQ(search(), now);
  EXPECT_EQ(Evaluated(formula), now);
  EXPECT_EQ(search(), now);
  ASSERT_EQ(table->Seek(0), noErr);
  ASSERT_EQ(table->Seek(uint32_t(changed) | kPackedAddressBit), noErr);
  ASSERT_EQ(table->Read(fields.data()), noErr);
  ASSERT_EQ(table->Write(before.data(), kWriteNormal, false, 0, 0), noErr);
  EXPECT_EQ(search(), first);
  EXPECT_EQ(search(), first);
}

TEST_F(NumericFormulaSearch, AFewMatchesKeepTheirOrderAndAReadableSelection) {
  lines->AllRecords();
  lines->SortByKey(lines->KeyNumber(kParentSeq), kDescending);
  lines->SearchGeneral(record, nullptr, "Detail.Sort = 7");
  std::vector<int32_t> parents = FieldOfWalk<int32_t>(lines, kParentSeq);
  ASSERT_GE(parents.size(), 2u);
  EXPECT_TRUE(std::is_sorted(parents.rbegin(), parents.rend())) << "the index order, descending";
}

}  // namespace

}  // namespace formulasearch_numbers_test
