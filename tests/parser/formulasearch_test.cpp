// Formula searches and calculated sorts over a real document: formulas over the record's
// bare field names select and order records, a formula that does not parse selects
// nothing, and loading keys past five seconds of the replaceable clock abandons the sort.
#include "parser/formulasearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/document_fixture.h"
#include "foundation/core/log.h"
#include "model/records/record.h"
#include "parser/nametable.h"
#include "parser/recordfields.h"
#include "platform/alert.h"
#include "platform/clock.h"
#include "support/pstr.h"

namespace formulasearch_test {
namespace {

// Field numbers in kDetailFile. The tests fill images and read values back with the same numbers,
// so the names in the formulas, Detail.ParentSeq and Detail.Account, must stand for these fields.
constexpr int16_t kParentSeq = 4, kAccount = 6;

// Each test starts with five stored lines, in the order 4 B, 9 E, 1 A, 7 D, 3 C. Number order and
// account order differ in one place: 3 comes before 4 as a number, but C comes after B as text.
// That swap lets a test tell which key a sort used.
class FormulaSearch : public qs_test::DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    lines = Make(kDetailFile);
    int32_t parents[] = {4, 9, 1, 7, 3};
    const char* accounts[] = {"B", "E", "A", "D", "C"};
    for (int i = 0; i < 5; ++i) {
      auto image = Image(lines);
      Put<int32_t>(lines, image, kParentSeq, parents[i]);
      PutText(lines, image, kAccount, accounts[i]);
      lines->CreateAndWrite(image.data());
    }
    lines->AllRecords();
    record = MakeNativeRecord(kDetailFile);
    record->IRecord(nullptr);
  }
  void TearDown() override {
    record->Dispose();
    // The slow-key test installs a clock that is a local variable of its body, so the pointer has
    // to be taken back here, before the base class closes the document and before another test
    // asks for the time.
    platform::SetClock(nullptr);
    DocumentTest::TearDown();
  }
  // Walks the selection as it stands, so the list shows which records are selected and also their
  // order.
  std::vector<int32_t> Parents() { return FieldOfWalk<int32_t>(lines, kParentSeq); }

  CFilesystemSelection* lines = nullptr;
  CRecord* record = nullptr;
};

TEST_F(FormulaSearch, KeepsTheRecordsWhereTheFormulaIsTrue) {
  // The first condition keeps 4, 9 and 7; the second drops 9, whose account is E. The remaining
  // two stay in the order they were stored.
  lines->SearchGeneral(record, nullptr, "Detail.ParentSeq > 3 and Detail.Account <> \"E\"");
  EXPECT_EQ(Parents(), (std::vector<int32_t>{4, 7}));
  // A formula searches the whole table, whatever was selected.
  lines->SearchGeneral(record, nullptr, "Detail.ParentSeq < 4");
  EXPECT_EQ(Parents(), (std::vector<int32_t>{1, 3}));
}

// A plain function of the record, which SearchGeneral takes in place of a formula. It reads the
// field from the record it is handed, so it depends on the search loading each candidate first.
bool OddParent(CRecord* record) {
  return record->GetLong(kParentSeq) % 2 != 0;
}

TEST_F(FormulaSearch, APredicateNarrowsTheSelection) {
  lines->SearchGeneral(record, nullptr, "Detail.ParentSeq >= 4");
  lines->SearchGeneral(record, OddParent, nullptr);
  EXPECT_EQ(Parents(), (std::vector<int32_t>{9, 7}));
}

TEST_F(FormulaSearch, AFormulaThatDoesNotParseSelectsNothing) {
  lines->SearchGeneral(record, nullptr, "Detail.ParentSeq > (");
  EXPECT_EQ(lines->RecordsInSelection(), 0);
  // An empty selection could also mean that no record matched, so the log has to name the parse
  // error as the cause.
  EXPECT_NE(GetLastErrorFromLog().find("parse error"), std::string::npos);
}

TEST_F(FormulaSearch, CalculatedSortsOrderByNumberAndText) {
  // The schema tells the sort what type and size of key to keep for each record: here an
  // eight-byte double, below a text of 32.
  tFieldSchema number(nullptr, kDouble, 8, 0, 0);
  // Ascending order of the negated number puts the largest parent first: -9, -7, -4, -3, -1.
  lines->SortGeneral(record, nullptr, &number, kAscending, "0 - Detail.ParentSeq");
  EXPECT_TRUE(lines->Tabulated());
  EXPECT_EQ(Parents(), (std::vector<int32_t>{9, 7, 4, 3, 1}));
  tFieldSchema text(nullptr, kString, 32, 0, 0);
  // Descending accounts run E, D, C, B, A, which gives parents 9, 7, 3, 4, 1. Having 3 ahead of 4
  // shows that the text was compared and that the order of the sort before it is gone.
  lines->SortGeneral(record, nullptr, &text, kDescending, "Detail.Account");
  EXPECT_EQ(Parents(), (std::vector<int32_t>{9, 7, 3, 4, 1}));
}

TEST_F(FormulaSearch, AnErrorAbandonsTheSortInKeyZeroOrder) {
  tFieldSchema number(nullptr, kDouble, 8, 0, 0);
  // The name cannot be resolved, so there is no key to sort by. The lines must come back in the
  // order they were created and the selection must not count as tabulated.
  lines->SortGeneral(record, nullptr, &number, kAscending, "nosuchname + 1");
  EXPECT_FALSE(lines->Tabulated());
  EXPECT_EQ(Parents(), (std::vector<int32_t>{4, 9, 1, 7, 3}));
}

// SlowKey is passed as a plain function pointer and cannot capture the test's clock, so it reaches
// it here. The pointer must be set before a sort that uses SlowKey.
platform::TestClock* gSlowClock = nullptr;

void SlowKey(CRecord* record, void* place) {
  // Each key costs two seconds of the test clock, with no real waiting. Two keys end at four
  // seconds, inside the limit; the third reaches six and passes it.
  gSlowClock->AdvanceNanoseconds(2'000'000'000ull);
  double key = -double(record->GetLong(kParentSeq));
  // The key's place is untyped memory, so the bytes are copied in rather than assigned through a
  // cast. The size must agree with the eight bytes given in the schema.
  std::memcpy(place, &key, sizeof key);
}

TEST_F(FormulaSearch, LoadingKeysPastFiveSecondsAbandonsTheSort) {
  platform::TestClock clock;
  gSlowClock = &clock;
  platform::SetClock(&clock);
  tFieldSchema number(nullptr, kDouble, 8, 0, 0);
  lines->SortGeneral(record, SlowKey, &number, kAscending, nullptr);
  EXPECT_FALSE(lines->Tabulated());
  EXPECT_NE(GetLastErrorFromLog().find("took too long"), std::string::npos);
  // Two records' keys take four seconds: that sort is done.
  lines->SearchGeneral(record, nullptr, "Detail.ParentSeq > 5");
  lines->SortGeneral(record, SlowKey, &number, kAscending, nullptr);
  EXPECT_EQ(Parents(), (std::vector<int32_t>{9, 7}));
}

// A thousand lines and a time limit too small for any of them: the sort says it stopped,
// answers false so that no column shows the records as sorted, and leaves key-0 order.
TEST_F(FormulaSearch, ACalculatedSortPastItsTimeLimitIsReportedAndNotShownAsSorted) {
  // With the five lines from SetUp these make 1000 records, and their parents run from 1000 to
  // 1994.
  for (int32_t k = 0; k < 995; ++k) {
    auto image = Image(lines);
    Put<int32_t>(lines, image, kParentSeq, 1000 + k);
    lines->CreateAndWrite(image.data());
  }
  lines->AllRecords();
  ASSERT_EQ(lines->RecordsInSelection(), 1000);
  // The order before any sort, kept because the abandoned sort must give back exactly this list.
  const std::vector<int32_t> stored = Parents();
  auto& alerts = platform::HeadlessAlerts::Instance();
  alerts.Reset();
  tFieldSchema number(nullptr, kDouble, 8, 0, 0);

  // The limit is a global that later sorts read as well. It is put back right after the call, and
  // the result is held in a variable so that no check runs while the limit is zero.
  gCalculatedSortLimitNanoseconds = 0;
  const bool sorted = lines->SortGeneral(record, nullptr, &number, kAscending, "0 - Detail.ParentSeq");
  gCalculatedSortLimitNanoseconds = kCalculatedSortLimitNanoseconds;
  EXPECT_FALSE(sorted);
  EXPECT_FALSE(lines->Tabulated());
  EXPECT_EQ(Parents(), stored);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].messageText, "Sort stopped");

  // Forgets the alert of the stopped sort, so that an empty list below speaks for the sorts that
  // follow.
  alerts.Reset();
  EXPECT_TRUE(lines->SortGeneral(record, nullptr, &number, kAscending, "0 - Detail.ParentSeq"));
  // The last line created has parent 1000 + 994 = 1994, and its key of -1994 is the lowest.
  EXPECT_EQ(Parents().front(), 1994);
  EXPECT_TRUE(alerts.Shown().empty());
  // A formula error is logged, not alerted, and is no sort either.
  EXPECT_FALSE(lines->SortGeneral(record, nullptr, &number, kAscending, "nosuchname + 1"));
  EXPECT_TRUE(alerts.Shown().empty());
}

}  // namespace

namespace {

// Follows the link from a detail line to its transaction through the name table alone: the line
// holds the transaction's sequence number in ParentSeq, and reading a Transaction name has to
// fetch the parent record from the document.
TEST_F(FormulaSearch, ADetailLineFindsItsTransactionInTheDocument) {
  CFilesystemSelection* transactions = Make(kTransactionFile);
  auto image = Image(transactions);
  PutText(transactions, image, 11, "ACME");  // NameCode
  transactions->CreateAndWrite(image.data());
  uint32_t sequence = transactions->SequenceNumber();
  auto line = Image(lines);
  Put<int32_t>(lines, line, kParentSeq, int32_t(sequence));
  // The line is placed straight in the record's buffer and is not written to the file. The copy is
  // held to the smaller of the two sizes, so neither buffer is overrun.
  std::memcpy(record->ImageBuffer(), line.data(), std::min<size_t>(line.size(), size_t(record->ImageSize())));
  auto* names = new CNameTable;
  names->INameTable(nullptr);
  AddFieldsToNT(names, record, 0, 1, nullptr);
  // The value read through this name must be the text stored in field 11 above, which can come
  // only from the transaction, as the line's own image has no such text.
  auto* drCr = dynamic_cast<CVariable*>(names->Lookup(qs_test::P("Transaction.DrCrCode")));
  ASSERT_NE(drCr, nullptr);
  tValue value;
  drCr->GetValue(&value);
  EXPECT_EQ(TextOf(&value), "ACME");
  KillOperand(&value);
  names->DisposeAll();
}

}  // namespace

namespace {

// The return value tells the outcomes apart: -1 when the search has reached the end of the source
// selection, -2 when the formula does not parse. Matches are added to the selection that makes the
// call, while the source supplies the records to test.
TEST_F(FormulaSearch, AProgressiveSearchAddsMatchesUpToTheEnd) {
  CFilesystemSelection* found = Make(kDetailFile);
  EXPECT_EQ(found->FindByFormulaProgressive(lines, "Detail.ParentSeq >= 7", 0, 0), -1);
  EXPECT_EQ(found->RecordsInSelection(), 2);
  EXPECT_EQ(found->CurrentIndex(), kNoCurrentRecord);
  // The source holds five lines, so a start at 5 leaves none to test, and the count stays at 2
  // although the formula is a constant 1.
  EXPECT_EQ(found->FindByFormulaProgressive(lines, "1", 5, 0), -1);
  EXPECT_EQ(found->RecordsInSelection(), 2);
  EXPECT_EQ(found->FindByFormulaProgressive(lines, "Detail.ParentSeq >", 0, 0), -2);
}

TEST_F(FormulaSearch, AChildFormulaAddsTheParent) {
  CFilesystemSelection* transactions = Make(kTransactionFile);
  std::vector<uint32_t> sequences;
  for (const char* ref : {"A", "B"}) {
    auto image = Image(transactions);
    PutText(transactions, image, 4, ref);  // OurRef
    transactions->CreateAndWrite(image.data());
    sequences.push_back(transactions->SequenceNumber());
  }
  CFilesystemSelection* children = Make(kDetailFile);
  // Transaction B gets two lines with account X and transaction A one line with account Y, so B is
  // reached twice by the search below.
  for (uint32_t parent : {sequences[0], sequences[1], sequences[1]}) {
    auto image = Image(children);
    Put<int32_t>(children, image, kParentSeq, int32_t(parent));
    PutText(children, image, kAccount, parent == sequences[1] ? "X" : "Y");
    children->CreateAndWrite(image.data());
  }
  // Takes in the lines from SetUp too, since their parents are all above 0. Their accounts run
  // from A to E, so none of them meets the formula.
  children->Search(kSearchNew, kParentSeq, kRelGreater, 0);
  CFilesystemSelection* found = Make(kTransactionFile);
  EXPECT_EQ(found->FindByFormulaProgressive(children,
                                     "Detail.Account = \"X\" and Transaction.OurRef = \"B\"", 0, 0),
            -1);
  // Both lines of B satisfy the formula, yet B is added once: a parent already found is not
  // repeated.
  ASSERT_EQ(found->RecordsInSelection(), 1);
  found->FirstRecord();
  EXPECT_EQ(found->SequenceNumber(), sequences[1]);
}

}  // namespace

}  // namespace formulasearch_test
