// Sub-files over a document: a parent's children read in line order, and the list written
// back over them, adding, renumbering and deleting as one database transaction while the
// children of other parents stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "model/transactions/detail.h"
#include "schema/schema.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "support/pstr.h"
#include "support/tempfolder.h"

namespace {

using qs_test::P;

// Counts the journal's transactions and how deep they nest, and names each one.
class CountingJournal : public CTableFileJournal {
 public:
  // The depth is tested before it is raised, so outer counts just the transactions begun while
  // none was open; the names of nested ones are recorded too.
  void BeginTransaction(int16_t, const char* name) override {
    if (depth++ == 0) ++outer;
    names.emplace_back(name);
  }
  void AddRecord(const void*, uint32_t, int16_t, tPRec, uint32_t) override {}
  void ModifyRecord(const void*, uint32_t, int16_t, tPRec, uint32_t) override {}
  void DeleteRecord(int16_t, tPRec, uint32_t) override { ++deletions; }
  void EndTransaction() override { --depth; }
  int depth = 0;
  int outer = 0;
  int deletions = 0;
  std::vector<std::string> names;
};

// A stored detail line: its parent, line number and account.
struct Stored {
  int32_t parent;
  int16_t line;
  std::string account;
  // Lets EXPECT_EQ compare whole tables, row by row and in order.
  bool operator==(const Stored&) const = default;
};

// Gives each test a new database in a temporary folder, with one selection on the detail table and
// one empty list, lines, that uses it. Store and Table go round that list, so tests can set up and
// check stored rows independently of it.
class SubFileDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    fs = new CFileSys;
    fs->IFileSys(&gSchema8, true, kMinCacheBytes);
    CFileSpec spec;
    spec.Specify(folder.Path("Lines.qsd").c_str());
    ASSERT_EQ(fs->New(&spec), noErr);
    fs->Open(true);
    ASSERT_EQ(fs->CheckError(), noErr);
    // The selections are created from a table number and a name alone, without a file system
    // argument, so the global is set before them.
    gIFS = fs;
    selection = CSelection::New(kDetailFile, "");
    lines = new CSubFile;
    lines->ISubFile(selection, kDetailFile);
  }
  void TearDown() override {
    // A test may have pointed this global at a local object that is gone by now, so it is cleared
    // before anything is closed.
    gTableFileJournal = nullptr;
    // The list goes before the selection it was built on, and both go before the file system is
    // closed.
    lines->DisposeAll();
    selection->Dispose();
    gIFS = nullptr;
    fs->Close(false);
    fs->Dispose();
  }

  // Stores a line straight through a selection of its own.
  void Store(int32_t parent, int16_t line, const char* account) {
    CSelection* writer = CSelection::New(kDetailFile, "");
    auto* record = new CDetail;
    record->IRecord(nullptr);
    record->WAccount(P(account));
    record->WParentLinks(uint32_t(parent), line);
    writer->CreateAndWrite(record->ImageBuffer());
    record->Dispose();
    writer->Dispose();
  }

  // Every stored line, in stored order.
  std::vector<Stored> Table() {
    CSelection* reader = CSelection::New(kDetailFile, "");
    reader->AllRecords();
    auto* record = new CDetail;
    record->IRecord(nullptr);
    std::vector<Stored> rows;
    for (reader->FirstRecord(); !reader->EndSelection(); reader->NextRecord()) {
      // The same record is refilled on every pass, so its values are copied into rows before the
      // next one is loaded.
      reader->LoadRecord(record->ImageBuffer());
      Str255 account;
      record->RAccDept(account);
      rows.push_back({record->GetLong(CDetail::kParentSeq), record->GetShort(CDetail::kSort), PToStd(account)});
    }
    record->Dispose();
    reader->Dispose();
    return rows;
  }

  std::vector<std::string> ListAccounts() {
    std::vector<std::string> accounts;
    for (int32_t n = 1; n <= lines->GetNumItems(); ++n) {
      Str255 account;
      static_cast<CDetail*>(lines->NthRecord(n))->RAccDept(account);
      accounts.push_back(PToStd(account));
    }
    return accounts;
  }

  // The new line belongs to the list, and the returned pointer is for setting further fields.
  // Parent and line number are left unset here, as WriteSubRecords assigns them.
  CDetail* Add(const char* account) {
    auto* line = static_cast<CDetail*>(lines->MakeSubRecord());
    line->WAccount(P(account));
    lines->Append(line);
    return line;
  }

  // Destroyed with the fixture, after TearDown has closed the database file inside it.
  qs_test::TempFolder folder;
  CFileSys* fs = nullptr;
  CSelection* selection = nullptr;
  CSubFile* lines = nullptr;
};

TEST_F(SubFileDocument, ChildrenAreReadInLineOrderAndParentZeroHasNone) {
  Store(7, 3, "C");
  Store(8, 1, "X");
  Store(7, 1, "A");
  Store(7, 2, "B");
  lines->ReadSubRecords(7);
  EXPECT_EQ(ListAccounts(), (std::vector<std::string>{"A", "B", "C"}));
  // Records read from the table still answer that they are new, so IsNew does not tell stored
  // children from added ones.
  EXPECT_TRUE(lines->NthRecord(1)->IsNew());
  // Appending keeps the list as it is, and the child of parent 8 ends up in front of those already
  // there. ReadSubRecords replaces the list instead, and for parent zero leaves it empty.
  lines->AppendSubRecords(8);
  EXPECT_EQ(ListAccounts(), (std::vector<std::string>{"X", "A", "B", "C"}));
  lines->ReadSubRecords(0);
  EXPECT_EQ(lines->GetNumItems(), 0);
}

// A parent's lines come through the parent-link index: reading and writing them walks
// none of the other parents' lines.
TEST_F(SubFileDocument, ChildrenAreFoundThroughTheParentIndexNotByAWalk) {
  for (int32_t parent = 1; parent <= 60; ++parent)
    for (int16_t line = 1; line <= 3; ++line) Store(parent, line, "L");
  auto* searched = static_cast<CFilesystemSelection*>(selection);
  // The counter runs on from earlier use, so the test compares the difference.
  uint64_t steps = searched->ResolveCounts().keySteps;
  lines->ReadSubRecords(31);
  ASSERT_EQ(lines->GetNumItems(), 3);
  lines->WriteSubRecords(31);
  // The table holds 180 lines, so walking it even once would far exceed 40 steps.
  EXPECT_LT(searched->ResolveCounts().keySteps - steps, 40u);
  EXPECT_GE(searched->ResolveCounts().keySearches, 2u);
}

TEST_F(SubFileDocument, WritingFewerChildrenOverwritesTheFirstAndDeletesTheRestInTheCallersTransaction) {
  Store(7, 1, "A");
  Store(7, 2, "B");
  Store(7, 3, "C");
  Store(8, 1, "X");
  Add("N1");
  Add("N2");
  CountingJournal journal;
  gTableFileJournal = &journal;
  // The caller's transaction is opened first, so those begun during the write nest inside it and
  // outer stays 1.
  journal.BeginTransaction(25, "Post");
  lines->WriteSubRecords(7);
  journal.EndTransaction();
  gTableFileJournal = nullptr;
  EXPECT_EQ(journal.outer, 1);
  // "Delete Record(s)" is begun twice below although one record, C, is deleted; this counter
  // follows the records, not the names.
  EXPECT_EQ(journal.deletions, 1);
  // The record changes and the deletion are the tables' own; the sub-file adds no transaction.
  EXPECT_EQ(journal.names, (std::vector<std::string>{"Post", "Modify Record", "Modify Record", "Delete Record(s)",
                                                           "Delete Record(s)"}));
  // N1 and N2 took over the rows of A and B, along with line numbers 1 and 2, and the row of
  // parent 8 is untouched.
  EXPECT_EQ(Table(), (std::vector<Stored>{{7, 1, "N1"}, {7, 2, "N2"}, {8, 1, "X"}}));
}

TEST_F(SubFileDocument, WritingMoreChildrenAddsThemNumberedOn) {
  Store(7, 1, "A");
  Store(7, 2, "B");
  lines->ReadSubRecords(7);
  Add("C");
  Add("D");
  lines->WriteSubRecords(7);
  // The list held A and B from the read, so they are written back over their own rows, and C and D
  // become new rows 3 and 4.
  EXPECT_EQ(Table(), (std::vector<Stored>{{7, 1, "A"}, {7, 2, "B"}, {7, 3, "C"}, {7, 4, "D"}}));
  lines->ReadSubRecords(7);
  EXPECT_EQ(ListAccounts(), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(SubFileDocument, MovedRecordsAreNumberedInTheirNewOrder) {
  Store(7, 1, "A");
  Store(7, 2, "B");
  Store(7, 3, "C");
  lines->ReadSubRecords(7);
  // Positions count from 1, so C moves from third to first. The write numbers it 1, A 2 and B 3,
  // and the second read shows that the order was stored and not just kept in memory.
  lines->MoveToIndex(lines->NthRecord(3), 1);
  lines->WriteSubRecords(7);
  lines->ReadSubRecords(7);
  EXPECT_EQ(ListAccounts(), (std::vector<std::string>{"C", "A", "B"}));
}

TEST_F(SubFileDocument, AnEmptyListDeletesEveryChildOfTheParentOnly) {
  Store(7, 1, "A");
  Store(7, 2, "B");
  Store(9, 1, "Y");
  Store(0, 1, "Orphan");
  // The list was never read, so it is empty, and writing it deletes both children of parent 7. A
  // caller that means to keep the children must read them before writing. The row with parent zero
  // stays, although reading parent zero would not return it.
  lines->WriteSubRecords(7);
  EXPECT_EQ(Table(), (std::vector<Stored>{{9, 1, "Y"}, {0, 1, "Orphan"}}));
}

// A transaction that stores itself as a new record through its selection.
class NewTransaction : public CTransaction {
 public:
  // Uses the selection handed to IRecord, so that must be one on the transaction table, as in the
  // test below.
  void Write() override { Selection()->CreateAndWrite(ImageBuffer()); }
};

TEST_F(SubFileDocument, ATransactionWrittenWithItsLinesReadsBackWithThem) {
  CSelection* transactions = CSelection::New(kTransactionFile, "");
  auto* invoice = new NewTransaction;
  invoice->IRecord(transactions);
  invoice->WType(P("DI"));
  invoice->WContra(P("1100"));
  // The gross equals the two credits added below, 100 and 130, so the system line can balance them
  // with a debit of 230 to the contra account 1100.
  invoice->WGross(230);
  Add("4000")->WCredit(100);
  CDetail* second = Add("4010-SH");
  second->WCredit(130);
  StoreDetailDescription(*invoice, *lines, 2, "Parts\rand labour", 16);
  ASSERT_NE(TransAddSystemLines(*invoice, *lines, nullptr, 0), nullptr);
  // This line already stands under parent 1. If the invoice is given sequence 1, the line has to
  // be replaced, or four lines would be read back instead of three.
  Store(1, 1, "Other");
  uint32_t sequence = WriteTransactionAndDetails(*invoice, *lines);
  EXPECT_NE(sequence, 0u);

  // A second list is used so that the values checked come from the table and not from the records
  // still held in lines.
  auto* read = new CSubFile;
  read->ISubFile(selection, kDetailFile);
  read->ReadSubRecords(sequence);
  ASSERT_EQ(read->GetNumItems(), 3);
  // The entered lines carry the no-stock flag and the added one the system flag. The full mask in
  // the check below also catches any extra flag.
  struct Expected {
    const char* account;
    double debit, credit;
    uint16_t flags;
  } expected[] = {{"4000", 0, 100, fDetail_no_stock_effect},
                  {"4010-SH", 0, 130, fDetail_no_stock_effect},
                  {"1100", 230, 0, fDetail_system}};
  for (int n = 1; n <= 3; ++n) {
    auto* line = static_cast<CDetail*>(read->NthRecord(n));
    const Expected& e = expected[n - 1];
    Str255 account;
    line->RAccDept(account);
    EXPECT_EQ(PToStd(account), e.account);
    EXPECT_EQ(line->GetShort(CDetail::kSort), n);
    EXPECT_EQ(uint32_t(line->GetLong(CDetail::kParentSeq)), sequence);
    EXPECT_DOUBLE_EQ(line->RDebit(), e.debit);
    EXPECT_DOUBLE_EQ(line->RCredit(), e.credit);
    EXPECT_EQ(line->TestFlags(0xFFFF), e.flags);
    // Add sets no type, so DI has come from the transaction.
    EXPECT_EQ(line->RType(), TwoLetterCode("DI"));
  }
  char text[64];
  int32_t length = RetrieveDetailDescription(*invoice, *read, 2, text, sizeof text);
  EXPECT_EQ(std::string(text, std::size_t(length)), "Parts\rand labour");
  // Removing the system line leaves the two entered lines, so the list is back to what the user
  // typed.
  EXPECT_EQ(RemoveSystemDetailLines(*invoice, *read), 0);
  EXPECT_EQ(read->GetNumItems(), 2);
  read->DisposeAll();
  invoice->Dispose();
  transactions->Dispose();
}

}  // namespace
