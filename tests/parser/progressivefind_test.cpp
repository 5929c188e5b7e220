// The full-text forms of the progressive find over a real document: text in a record, in
// its sticky notes or in a detail line's transaction; lines finding their transactions;
// records found through their child records; and a find spread over slices of a budget.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "schema/schema.h"
#include "parser/formulasearch.h"
#include "parser/intrinsics/expressionhooks.h"
#include "parser/progressive_support.h"
#include "support/pstr.h"
#include "support/querydocument.h"

namespace {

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
  std::vector<int32_t> answers;  // the budget runs out after the second transaction
  for (int32_t next = 0; next >= 0;) {
    next = sliced->FindByFormulaProgressive(transactions, "#fulltext2:hedge", next, 50);
    answers.push_back(next);
  }
  EXPECT_EQ(answers, (std::vector<int32_t>{2, -1}));
  EXPECT_EQ(Found(sliced, "OurRef"), (Texts{"T1", "T2"}));

  // Deleting a transaction takes its lines with it: the base, stale, drops it too.
  CFilesystemSelection* second = All(kTransactionFile);
  second->Search(kSearchNew, FindFieldNum(kTransactionFile, qs_test::P("OurRef")), kRelEqual,
                 qs_test::P("T2").data());
  ASSERT_EQ(second->RecordsInSelection(), 1);
  second->FirstRecord();
  second->DeleteRecord();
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
