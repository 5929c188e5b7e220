// The full-text forms of the progressive find over a real document: text in a record, in
// its sticky notes or in a detail line's transaction; lines finding their transactions;
// records found through their child records; and a find spread over slices of a budget.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "foundation/text/pstring.h"
#include "model/records/enumfields.h"
#include "model/ledgers/periods.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "parser/formulasearch.h"
#include "parser/intrinsics/expressionhooks.h"
#include "parser/progressive_support.h"
#include "support/pstr.h"
#include "support/querydocument.h"

namespace {

// Deletes the one transaction of the selection with the reference, and its lines.
bool FullTextDeleteTransaction(CSelection* transactions, const char* ref) {
  transactions->Search(kSearchNew, FindFieldNum(kTransactionFile, qs_test::P("OurRef")), kRelEqual,
                       qs_test::P(ref).data());
  if (transactions->RecordsInSelection() != 1) return false;
  transactions->FirstRecord();
  transactions->DeleteRecord();
  return true;
}

class FullTextFindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(doc.ready);
    InstallExpressionHooks();
    doc.AddRecord(kAccountFile, {{"Code", "OFF"}, {"Description", "Office chairs"}});
    doc.AddRecord(kAccountFile, {{"Code", "WID"}, {"Description", "Widgets wholesale"}});
    doc.AddRecord(kAccountFile, {{"Code", "SUN"}, {"Description", "Sundry"}});
    std::string sundry = std::to_string(qs_test::LastSequence(kAccountFile));
    doc.AddRecord(kAccountFile, {{"Code", "RNT"}, {"Description", "Rent 1200.50"}});
    doc.AddRecord(kStickiesFile, {{"FileNum", "0"}, {"OwnerSeq", sundry}, {"Message", "call about WIDGETS"}});
    // A note of another table on the same sequence number is not the account's.
    doc.AddRecord(kStickiesFile, {{"FileNum", "10"}, {"OwnerSeq", sundry}, {"Message", "office party"}});

    doc.AddRecord(kTransactionFile, {{"OurRef", "T1"}, {"Description", "Garden work"}});
    std::string first = std::to_string(qs_test::LastSequence(kTransactionFile));
    doc.AddRecord(kTransactionFile, {{"OurRef", "T2"}, {"Description", "Plumbing"}});
    std::string second = std::to_string(qs_test::LastSequence(kTransactionFile));
    doc.AddRecord(kTransactionFile, {{"OurRef", "T3"}, {"Description", "No lines"}});
    doc.AddRecord(kDetailFile, {{"Detail.ParentSeq", first}, {"Detail.Description", "hedge trimming"}});
    doc.AddRecord(kDetailFile, {{"Detail.ParentSeq", second}, {"Detail.Description", "copper pipe"}});
    std::string pipe = std::to_string(qs_test::LastSequence(kDetailFile));
    doc.AddRecord(kStickiesFile, {{"FileNum", "6"}, {"OwnerSeq", pipe}, {"Message", "urgent"}});
    doc.AddRecord(kDetailFile, {{"Detail.ParentSeq", second}, {"Detail.Description", "hedge clippers"}});
  }
  void TearDown() override {
    for (CSelection* selection : made) selection->Dispose();
  }
  CFilesystemSelection* All(int16_t table) {
    auto* selection = Empty(table);
    selection->AllRecords();
    return selection;
  }
  CFilesystemSelection* Empty(int16_t table) {
    auto* selection = static_cast<CFilesystemSelection*>(CSelection::New(table, ""));
    made.push_back(selection);
    return selection;
  }
  // The texts of a field of the records found, in record order.
  std::vector<std::string> Found(CSelection* found, const char* field) {
    std::vector<std::string> texts;
    std::vector<unsigned char> image(size_t(found->BufferSize()));
    int16_t n = FindFieldNum(found->FileNum(), qs_test::P(field));
    found->SortByKey(0, kAscending);
    for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) {
      found->LoadRecord(image.data());
      Str255 text;
      texts.push_back(PToStd(found->Fetch(image.data(), n, text)));
    }
    return texts;
  }

  qs_test::QueryDocument doc;
  std::vector<CSelection*> made;
};

using Texts = std::vector<std::string>;

TEST_F(FullTextFindTest, FindsTextInRecordsAndTheirNotesIgnoringCase) {
  struct Case {
    const char* find;
    Texts codes;
  };
  const Case cases[] = {
      {"#fulltext1:widget", {"WID", "SUN"}},  // the note says " #sticky" too
      {"#fulltext1: chairs", {"OFF"}},         // one blank after the colon is not sought
      {"#fulltext1:1200.5", {"RNT"}},
      {"#fulltext1:#sticky", {"SUN"}},
      {"#fulltext1:office party", {}},
      {"#fulltext1:nothing like it", {}},
  };
  CFilesystemSelection* accounts = All(kAccountFile);
  for (const Case& c : cases) {
    CFilesystemSelection* found = Empty(kAccountFile);
    EXPECT_EQ(found->FindByFormulaProgressive(accounts, c.find, 0, 0), -1) << c.find;
    EXPECT_EQ(found->CurrentIndex(), kNoCurrentRecord) << c.find;
    Texts codes = Found(found, "Code");
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()), std::set<std::string>(c.codes.begin(), c.codes.end()))
        << c.find;
  }
}

TEST_F(FullTextFindTest, DetailLinesFindByTheirOwnAndTheirTransactionsText) {
  struct Case {
    int16_t target;
    const char* find;
    const char* field;
    int32_t result;
    Texts found;
  };
  const Case cases[] = {
      {kTransactionFile, "#fulltext1:hedge", "OurRef", -1, {"T1", "T2"}},
      {kTransactionFile, "#fulltext1:PIPE", "OurRef", -1, {"T2"}},
      {kTransactionFile, "#fulltext1:urgent", "OurRef", -1, {"T2"}},  // the line's own note
      // The transaction's text is part of each of its lines'.
      {kDetailFile, "#fulltext1:plumbing", "Detail.Description", -1, {"copper pipe", "hedge clippers"}},
      {kTransactionFile, "#fulltext2:pipe", "OurRef", -2, {}},  // a formula over lines: an error
  };
  CFilesystemSelection* lines = All(kDetailFile);
  for (const Case& c : cases) {
    CFilesystemSelection* found = Empty(c.target);
    EXPECT_EQ(found->FindByFormulaProgressive(lines, c.find, 0, 0), c.result) << c.find;
    EXPECT_EQ(Found(found, c.field), c.found) << c.find;
  }
}

TEST_F(FullTextFindTest, ALineWithoutItsTransactionIsNotJudgedByTheLineBefore) {
  doc.AddRecord(kDetailFile, {{"Detail.ParentSeq", "999"}, {"Detail.Description", "orphan"}});
  CFilesystemSelection* lines = All(kDetailFile);
  CFilesystemSelection* found = Empty(kDetailFile);
  EXPECT_EQ(found->FindByFormulaProgressive(lines, "Transaction.OurRef = \"T2\"", 0, 0), -1);
  EXPECT_EQ(Found(found, "Detail.Description"), (Texts{"copper pipe", "hedge clippers"}));
}

TEST_F(FullTextFindTest, ChildRecordFindsAddTheParentsWhoseChildrenHoldTheText) {
  CFilesystemSelection* transactions = All(kTransactionFile);
  CFilesystemSelection* found = Empty(kTransactionFile);
  EXPECT_EQ(found->FindByFormulaProgressive(transactions, "#fulltext2:HEDGE", 0, 0), -1);
  EXPECT_EQ(Found(found, "OurRef"), (Texts{"T1", "T2"}));
  // A table without child records is done at once.
  CFilesystemSelection* accounts = All(kAccountFile);
  CFilesystemSelection* none = Empty(kAccountFile);
  EXPECT_EQ(none->FindByFormulaProgressive(accounts, "#fulltext2:widget", 0, 0), -1);
  EXPECT_TRUE(none->Empty());
}

// The child-record form reads each line's stored text in place: it must answer as the
// lines' composed texts do, letter case ignored, each line and each field on its own, and
// nothing for lines that went with their transaction.
TEST_F(FullTextFindTest, ChildRecordFindsReadEachLinesOwnTextOnly) {
  std::string third = std::to_string(qs_test::LastSequence(kTransactionFile));
  doc.AddRecord(kDetailFile, {{"Detail.ParentSeq", third}, {"Detail.Account", "4000"},
                              {"Detail.Description", "Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9""e"}});
  doc.AddRecord(kDetailFile, {{"Detail.ParentSeq", "999"}, {"Detail.Description", "orphan hedge"}});
  struct Case {
    const char* find;
    Texts found;
  };
  const Case cases[] = {
      {"#fulltext2:HeDgE", {"T1", "T2"}},
      {"#fulltext2:cr\xc3\xa8me", {"T3"}},  // the accented letter as stored
      {"#fulltext2:br\xc3\xbbl\xc3\xa9", {"T3"}},
      {"#fulltext2:4000", {"T3"}},
      {"#fulltext2:4000cr", {}},               // the account runs into the description
      {"#fulltext2:trimmingcopper", {}},       // one line's text into the next transaction's
      {"#fulltext2:pipehedge", {}},            // one line's text into its neighbour's
      {"#fulltext2:orphan", {}},               // a line without a transaction adds none
  };
  CFilesystemSelection* transactions = All(kTransactionFile);
  for (const Case& c : cases) {
    CFilesystemSelection* found = Empty(kTransactionFile);
    EXPECT_EQ(found->FindByFormulaProgressive(transactions, c.find, 0, 0), -1) << c.find;
    EXPECT_EQ(Found(found, "OurRef"), c.found) << c.find;
  }

  // Spread over slices, from the positions it gives back, it finds what one call finds.
  CFilesystemSelection* sliced = Empty(kTransactionFile);
  qs_test::SteppingClock clock(40);
  // The five lines are walked in storage order, the positions on the three transactions'
  // scale: the budget runs out after the third line, position 3 × 3 / 5.
  std::vector<int32_t> answers;
  for (int32_t next = 0; next >= 0;) {
    next = sliced->FindByFormulaProgressive(transactions, "#fulltext2:hedge", next, 50);
    answers.push_back(next);
  }
  EXPECT_EQ(answers, (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(Found(sliced, "OurRef"), (Texts{"T1", "T2"}));

  // Deleting a transaction takes its lines with it: the base, stale, drops it too.
  ASSERT_TRUE(FullTextDeleteTransaction(All(kTransactionFile), "T2"));
  auto onlyTheFirstIsLeft = [&] {
    for (const char* find : {"#fulltext2:hedge", "#fulltext2:pipe", "#fulltext2:left"}) {
      CFilesystemSelection* found = Empty(kTransactionFile);
      EXPECT_EQ(found->FindByFormulaProgressive(transactions, find, 0, 0), -1) << find;
      EXPECT_EQ(Found(found, "OurRef"), (std::string(find) == "#fulltext2:hedge" ? Texts{"T1"} : Texts{})) << find;
    }
  };
  onlyTheFirstIsLeft();
  // Lines left behind on the deleted transaction's number, more than the base's own: they
  // are looked up parent by parent, and still add nothing.
  std::string gone = std::to_string(std::stoul(third) - 1);
  for (int k = 0; k < 80; ++k)
    doc.AddRecord(kDetailFile, {{"Detail.ParentSeq", gone}, {"Detail.Description", "left hedge"}});
  onlyTheFirstIsLeft();
}

TEST_F(FullTextFindTest, AFindSpreadOverSlicesFindsWhatOneCallFinds) {
  CFilesystemSelection* accounts = All(kAccountFile);
  CFilesystemSelection* found = Empty(kAccountFile);
  qs_test::SteppingClock clock(40);  // read when a slice starts and after each record
  std::vector<int32_t> answers;
  for (int32_t next = 0; next >= 0;) {
    next = found->FindByFormulaProgressive(accounts, "#fulltext1:s", next, 100);
    answers.push_back(next);
  }
  EXPECT_EQ(answers, (std::vector<int32_t>{3, -1}));
  EXPECT_EQ(Found(found, "Code").size(), 3u);  // chairs, Widgets wholesale, Sundry
  EXPECT_EQ(found->FindByFormulaProgressive(accounts, "#fulltext1:s", 4, 100), -1);
}

}  // namespace

// The records' own full text read in place from their stored images, in storage order, for
// a document without sticky notes: the transactions' text as their record class composes
// it (a period's name, a colour's, amounts, long texts in parts, control characters as
// blanks, the hold mark) must answer as each transaction's SearchableFullText does.
class StoredFullTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(doc.ready);
    InstallExpressionHooks();
    doc.AddRecord(kTransactionFile, {{"OurRef", "T1"}, {"TheirRef", "PO-77"}, {"Period", "202"},
                                     {"Description", "Caf\xc3\xa9 Cr\xc3\xa8me"}, {"Colour", "2"},
                                     {"Gross", "12.5"}, {"Hold", "1"}, {"Type", "DI"}});
    doc.AddRecord(kDetailFile, {{"Detail.ParentSeq", std::to_string(qs_test::LastSequence(kTransactionFile))},
                                {"Detail.Description", "drill"}});
    std::string text = std::string(250, 'a') + "SPLITWORD" + std::string(300, 'b') + " tail";
    doc.AddRecordWithLongText(kTransactionFile, {{"OurRef", "T2"}, {"ToFrom", "Acme\rLtd"}, {"User1", "ab"},
                                                 {"User2", "cd"}},
                              "Description", text);
    doc.AddRecord(kTransactionFile, {{"OurRef", "T3"}, {"UserNum", "1234.5"}, {"Analysis", "XYZ"},
                                     {"Currency", "EUR"}});
    doc.AddRecord(kTransactionFile, {{"OurRef", "T4"}, {"Description", "gone with its line"}});
    doc.AddRecord(kDetailFile, {{"Detail.ParentSeq", std::to_string(qs_test::LastSequence(kTransactionFile))},
                                {"Detail.Description", "gone drill"}});
    ASSERT_TRUE(FullTextDeleteTransaction(All(kTransactionFile), "T4"));
  }
  void TearDown() override {
    for (CSelection* selection : made) selection->Dispose();
  }
  CFilesystemSelection* All(int16_t table) {
    auto* selection = static_cast<CFilesystemSelection*>(CSelection::New(table, ""));
    made.push_back(selection);
    selection->AllRecords();
    return selection;
  }
  static std::set<std::string> Refs(CSelection* found) {
    std::set<std::string> refs;
    std::vector<unsigned char> image(size_t(found->BufferSize()));
    int16_t n = FindFieldNum(found->FileNum(), qs_test::P("OurRef"));
    for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) {
      found->LoadRecord(image.data());
      Str255 text;
      refs.insert(PToStd(found->Fetch(image.data(), n, text)));
    }
    return refs;
  }
  // The test's own filter: each transaction read whole through its record class.
  std::set<std::string> ComposedHolding(const std::string& sought) {
    CFilesystemSelection* all = All(kTransactionFile);
    CRecord* record = MakeNativeRecord(kTransactionFile);
    record->IRecord(all);
    BoyerMooreSearch search(sought.data(), uint32_t(sought.size()), true);
    std::set<std::string> refs;
    for (int32_t k = 0; k < all->RecordsInSelection(); ++k) {
      if (!record->ReadAtIndex(k)) continue;
      std::string text = record->SearchableFullText(false);
      Str255 ref;
      record->Fetch(kTransOurRef, ref);
      if (search.Find(text.data(), uint32_t(text.size())) >= 0) refs.insert(PToStd(ref));
    }
    record->Dispose();
    return refs;
  }

  qs_test::QueryDocument doc;
  std::vector<CSelection*> made;
};

TEST_F(StoredFullTextTest, TransactionsAnswerAsTheirComposedText) {
  struct Case {
    const char* sought;
    std::set<std::string> found;
  };
  const Case cases[] = {
      {"po-77", {"T1"}},
      {"caf\xc3\xa9", {"T1"}},
      {"CAF\xc3\xa9 cr\xc3\xa8ME", {"T1"}},  // letter case ignored; the accented letters as stored
      {"caf\xc3\x89", {}},                    // an accented capital is another letter
      {"12.50", {"T1"}},                      // the amount as two decimals
      {"#hold", {"T1"}},
      {"SPLITWORD", {"T2"}},                  // across the parts of a long text
      {"acme ltd", {"T2"}},                   // the line break a blank
      {"ab cd", {"T2"}},                      // fields apart by one blank
      {"abcd", {}},                           // one field's end into the next field's start
      {"aab", {}},
      {"1234", {"T3"}},
      {"xyz eur", {"T3"}},
      {"T1", {}},                             // the reference is not in the full text
      {"gone", {}},                           // a deleted transaction
  };
  CFilesystemSelection* transactions = All(kTransactionFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sought);
    auto* found = static_cast<CFilesystemSelection*>(CSelection::New(kTransactionFile, ""));
    made.push_back(found);
    EXPECT_EQ(found->FindByFormulaProgressive(transactions, (std::string("#fulltext1:") + c.sought).c_str(), 0, 0),
              -1);
    EXPECT_EQ(Refs(found), c.found);
    EXPECT_EQ(Refs(found), ComposedHolding(c.sought));
  }
  // A period's and a colour's name, whatever the document calls them.
  CRecord* first = MakeNativeRecord(kTransactionFile);
  first->IRecord(transactions);
  ASSERT_TRUE(first->ReadAtIndex(0));
  Str255 period, colour;
  gPeriods.ShortName(202, period);
  GetColourName(2, colour, kTransactionFile);
  first->Dispose();
  for (const std::string& name : {PToStd(period), PToStd(colour)}) {
    auto* found = static_cast<CFilesystemSelection*>(CSelection::New(kTransactionFile, ""));
    made.push_back(found);
    EXPECT_EQ(found->FindByFormulaProgressive(transactions, ("#fulltext1:" + name).c_str(), 0, 0), -1) << name;
    EXPECT_EQ(Refs(found), ComposedHolding(name)) << name;
    EXPECT_EQ(Refs(found).count("T1"), 1u) << name;
  }
}

TEST_F(StoredFullTextTest, LinesTakeInTheirTransactionsText) {
  CFilesystemSelection* lines = All(kDetailFile);
  ASSERT_EQ(lines->RecordsInSelection(), 1);  // the deleted transaction's line went with it
  for (const char* find : {"#fulltext1:drill", "#fulltext1:po-77"}) {
    auto* found = static_cast<CFilesystemSelection*>(CSelection::New(kDetailFile, ""));
    made.push_back(found);
    EXPECT_EQ(found->FindByFormulaProgressive(lines, find, 0, 0), -1) << find;
    EXPECT_EQ(found->RecordsInSelection(), 1) << find;
  }
  auto* parents = static_cast<CFilesystemSelection*>(CSelection::New(kTransactionFile, ""));
  made.push_back(parents);
  EXPECT_EQ(parents->FindByFormulaProgressive(All(kTransactionFile), "#fulltext2:DRILL", 0, 0), -1);
  EXPECT_EQ(Refs(parents), (std::set<std::string>{"T1"}));
}

TEST_F(StoredFullTextTest, OnlyTheBaseIsSearchedAndSlicesResume) {
  // A base of T2 and T3 only: T1's text is not looked at.
  CFilesystemSelection* base = All(kTransactionFile);
  base->Search(kSearchNarrow, FindFieldNum(kTransactionFile, qs_test::P("OurRef")), kRelNotEqual,
               qs_test::P("T1").data());
  ASSERT_EQ(base->RecordsInSelection(), 2);
  auto* found = static_cast<CFilesystemSelection*>(CSelection::New(kTransactionFile, ""));
  made.push_back(found);
  EXPECT_EQ(found->FindByFormulaProgressive(base, "#fulltext1:c", 0, 0), -1);
  EXPECT_EQ(Refs(found), (std::set<std::string>{"T2"}));
  EXPECT_EQ(ComposedHolding("c").count("T1"), 1u);

  // Spread over slices, from the positions it gives back, it finds what one call finds.
  CFilesystemSelection* transactions = All(kTransactionFile);
  auto* sliced = static_cast<CFilesystemSelection*>(CSelection::New(kTransactionFile, ""));
  made.push_back(sliced);
  qs_test::SteppingClock clock(40);  // the budget runs out on the second clock read after the first record
  std::vector<int32_t> answers;
  for (int32_t next = 0; next >= 0 && answers.size() < 10;) {
    next = sliced->FindByFormulaProgressive(transactions, "#fulltext1:a", next, 50);
    answers.push_back(next);
  }
  EXPECT_GT(answers.size(), 1u);
  EXPECT_EQ(answers.back(), -1);
  EXPECT_EQ(Refs(sliced), ComposedHolding("a"));
}
