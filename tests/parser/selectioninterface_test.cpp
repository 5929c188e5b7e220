// The whole selection interface called through CSelection* on selections of a real
// document: three transactions and five detail lines. The general searches, sorts and
// finds reach the expression language, and the loads by sequence number and code the
// record classes, through the hooks their libraries fill as they start; no test here
// installs one.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "database/document_fixture.h"
#include "database/fsselection.h"
#include "database/recordset.h"
#include "database/tablefile.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "platform/memory.h"
#include "schema/schema.h"
#include "support/fail_capture.h"
#include "support/pstr.h"

namespace {

using qs_test::P;

// Detail fields, and the Transaction's OurRef.
constexpr int16_t kParentSeq = 4, kSort = 5, kAccount = 6, kOurRef = 4;

// Gives the tests below one known data set. Written in order, the lines are: 0 under T1 with sort
// 3 and account B, 1 under T1 with 1 and A, 2 under T2 with 2 and C, 3 under T3 with 5 and A, 4
// under T3 with 4 and D. Expected results name lines by these positions, so a change to this table
// changes the answers throughout.
class SelectionInterface : public qs_test::DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    transactions = Make(kTransactionFile);
    for (const char* ref : {"T1", "T2", "T3"}) {
      auto image = Image(transactions);
      // The reference goes into the image before the write, so the record is found by its code
      // later.
      PutText(transactions, image, kOurRef, ref);
      ASSERT_EQ(transactions->CreateAndWrite(image.data()), noErr);
      // Read straight after the write, while the new record is still the current one. The lines
      // below store these numbers as their parent.
      sequences.push_back(transactions->SequenceNumber());
    }
    lines = Make(kDetailFile);
    struct Line {
      int parent;
      int16_t sort;
      const char* account;
    };
    for (Line line : {Line{0, 3, "B"}, Line{0, 1, "A"}, Line{1, 2, "C"}, Line{2, 5, "A"}, Line{2, 4, "D"}}) {
      auto image = Image(lines);
      // line.parent is a position in sequences, not a sequence number: 2 stands for the
      // transaction T3.
      Put<int32_t>(lines, image, kParentSeq, int32_t(sequences[size_t(line.parent)]));
      Put<int16_t>(lines, image, kSort, line.sort);
      PutText(lines, image, kAccount, line.account);
      ASSERT_EQ(lines->CreateAndWrite(image.data()), noErr);
      numbers.push_back(lines->RecordNumber());
    }
    // Both selections start a test holding their whole file, whatever the writes left selected.
    transactions->AllRecords();
    lines->AllRecords();
  }

  // Answers the sort numbers in walking order, so it shows the effect of a sort, which the set
  // from Members cannot.
  static std::vector<int16_t> Sorts(CSelection* s) { return FieldOfWalk<int16_t>(s, kSort); }
  // Turns positions in the order written into record numbers, ready to compare with Members.
  std::set<int32_t> Lines(std::initializer_list<int> which) {
    std::set<int32_t> out;
    for (int i : which) out.insert(numbers[size_t(i)]);
    return out;
  }

  CSelection* transactions = nullptr;
  CSelection* lines = nullptr;
  std::vector<uint32_t> sequences;
  std::vector<int32_t> numbers;  // record numbers of the lines, in the order written
};

// Needs no document, so it does without the fixture. A null pointer here would mean that the code
// filling the hook had not run before the tests.
TEST(SelectionHooks, AreFilledAsTheLibrariesStart) {
  EXPECT_NE(gSelectionHooks.readRecordAtIndex, nullptr);
  EXPECT_NE(gSelectionHooks.searchGeneral, nullptr);
  EXPECT_NE(gSelectionHooks.sortGeneral, nullptr);
  EXPECT_NE(gSelectionHooks.findByFormulaProgressive, nullptr);
  EXPECT_NE(gSelectionHooks.selectProgressive, nullptr);
}

TEST_F(SelectionInterface, MembershipAndSetOperations) {
  CSelection* s = Make(kDetailFile);
  EXPECT_EQ(s->RecordsInSelection(), 0);
  s->AllRecords();
  EXPECT_EQ(Members(s), Lines({0, 1, 2, 3, 4}));
  EXPECT_EQ(s->FileSize(), 5);
  // The extent has to lie beyond the highest record number in use, so it is at least that number
  // plus one.
  EXPECT_GE(s->FileExtent(), numbers.back() + 1);
  EXPECT_TRUE(s->Test(numbers[2]));
  s->SetRecordInSelection(numbers[2], false);
  s->RemoveFromSelection(numbers[3]);
  EXPECT_EQ(Members(s), Lines({0, 1, 4}));
  s->AddToSelection(numbers[3]);
  EXPECT_EQ(s->RecordNumber(), numbers[3]);
  s->RemoveCurrentRecordFromSelection();
  EXPECT_EQ(Members(s), Lines({0, 1, 4}));

  CSelection* other = Make(kDetailFile);
  other->SetRecordInSelection(numbers[1], true);
  other->SetRecordInSelection(numbers[2], true);
  // The selection holds 0, 1, 4 and the other 1, 2. The union is 0, 1, 2, 4, and the intersection
  // after it leaves 1, 2.
  s->Union(other);
  EXPECT_EQ(Members(s), Lines({0, 1, 2, 4}));
  s->Intersect(other);
  EXPECT_EQ(Members(s), Lines({1, 2}));
  s->AllRecords();
  s->Difference(other);
  EXPECT_EQ(Members(s), Lines({0, 3, 4}));
  EXPECT_EQ(s->RecordsInSelection(), 3);

  // The copy is a separate set that belongs to the caller, who disposes of it. The selection's own
  // set stays as it was.
  CSet* copy = s->CopySet();
  EXPECT_NE(copy, s->Set());
  EXPECT_EQ(copy->PopCount(), 3);
  copy->Dispose();
  s->UseSelection(other, false);
  EXPECT_EQ(Members(s), Lines({1, 2}));

  // Constricted, AllRecords keeps to the records selected now.
  s->Constrict(true);
  s->AllRecords();
  EXPECT_EQ(Members(s), Lines({1, 2}));
  s->Constrict(false);
  s->AllRecords();
  EXPECT_EQ(s->RecordsInSelection(), 5);

  CSet positions;
  positions.ISet(5);
  positions.Select(0);
  positions.Select(2);
  s->UseSubset(&positions);
  EXPECT_EQ(Members(s), Lines({0, 2}));
  s->ClearSelection();
  EXPECT_TRUE(s->Empty());
}

TEST_F(SelectionInterface, WalkingAndPositions) {
  CSelection* s = lines;
  s->FirstRecord();
  EXPECT_EQ(s->CurrentIndex(), 0);
  EXPECT_EQ(s->SlotFromIndex(1), numbers[0]);  // the n-th member, from 1
  s->NextRecord();
  EXPECT_EQ(s->RecordNumber(), numbers[1]);
  s->LastRecord();
  EXPECT_TRUE(s->IsLastRecord());
  s->PrevRecord();
  EXPECT_EQ(s->RecordNumber(), numbers[3]);
  s->SeekToIndex(2);
  EXPECT_EQ(s->RecordNumber(), numbers[2]);
  // Positions count from 0 here, although SlotFromIndex above counts from 1.
  EXPECT_EQ(s->IndexFromSlot(numbers[4]), 4);
  // From position 2 the three steps reach 3, then 4, then go past the last member, where
  // EndSelection turns true.
  s->NextRecord();
  s->NextRecord();
  s->NextRecord();
  EXPECT_TRUE(s->EndSelection());

  Handle table = s->Tabularise();
  ASSERT_NE(table, nullptr);
  // One four-byte entry for each of the five selected records, 20 bytes in all.
  EXPECT_EQ(GetHandleSize(table), Size(5 * sizeof(uint32_t)));
  s->SetWalkDirection(kDescending);
  // The new direction shows once the walk starts again. The first record is now the last one
  // written, yet its index is 0, since indexes follow the walk.
  s->FirstRecord();
  EXPECT_EQ(s->RecordNumber(), numbers[4]);
  EXPECT_EQ(s->CurrentIndex(), 0);
}

TEST_F(SelectionInterface, FieldsRecordsAndWrites) {
  CSelection* s = Make(kDetailFile);
  // Filled with 0xEE so that the image depends on ZeroBuffer to clear it before fields are stored.
  std::vector<unsigned char> image(size_t(s->BufferSize()), 0xEE);
  s->ZeroBuffer(image.data());
  EXPECT_TRUE(s->Stash(image.data(), kAccount, P("Q")));
  int32_t parent = int32_t(sequences[1]);
  s->BStash(image.data(), kParentSeq, &parent, 4);
  // Must be asked before the write, which uses the number up.
  uint32_t next = s->NextSequenceNumber();
  ASSERT_EQ(s->CreateAndWrite(image.data()), noErr);
  EXPECT_EQ(s->RecordsInSelection(), 1);
  EXPECT_EQ(s->SequenceNumber(), next);
  EXPECT_GT(s->LastModifiedDate(), 0u);
  EXPECT_FALSE(s->Loaded());

  std::vector<unsigned char> read(image.size());
  s->LoadRecord(read.data());
  Str255 text;
  EXPECT_EQ(PToStd(s->Fetch(read.data(), kAccount, text)), "Q");
  int32_t got = 0;
  s->BFetch(read.data(), kParentSeq, &got, 4);
  EXPECT_EQ(got, parent);
  s->FetchField(kParentSeq, &got, 4);
  EXPECT_EQ(got, parent);

  EXPECT_TRUE(s->Stash(read.data(), kAccount, P("R")));
  EXPECT_EQ(s->WriteRecord(read.data()), noErr);
  EXPECT_TRUE(s->Stash(read.data(), kAccount, P("S")));
  EXPECT_EQ(s->WriteRecordWithMask(read.data(), kWriteCombined), noErr);
  // The image still holds Q from the first write, so reading S from it shows that the record was
  // loaded again, with the masked write in it.
  EXPECT_TRUE(s->LoadRecordWithLock(image.data()));
  s->UnlockCurrentRecord();
  EXPECT_EQ(PToStd(s->Fetch(image.data(), kAccount, text)), "S");
  EXPECT_TRUE(s->LoadRecordAtIndex(0, image.data()));
  // The selection holds just the record created here, so index 1 is already past its end.
  EXPECT_FALSE(s->LoadRecordAtIndex(1, image.data()));

  // Key 1 is ParentSeq's index: T2 has its own line and this one.
  EXPECT_EQ(s->Exists(s->KeyNumber(kParentSeq), &parent), 2);
  unsigned char account[14] = {};
  // Two lines have T2 as parent. The fixture's line, written first, is the one found, hence C and
  // not S.
  EXPECT_TRUE(s->LookupFirst(s->KeyNumber(kParentSeq), &parent, kAccount, account, sizeof account));
  EXPECT_EQ(PToStd(account), "C");
  int32_t third = int32_t(sequences[2]);
  EXPECT_TRUE(s->Lookup(s->KeyNumber(kParentSeq), &third, kSort, &got, 2));

  s->AssignGlobalName(P("Lines"));
  EXPECT_EQ(PToStd(s->GlobalName()), "Lines");
}

TEST_F(SelectionInterface, SearchesSortsAndJoins) {
  CSelection* s = lines;
  s->Search(kSearchNew, kAccount, kRelEqual, P("A").data());
  EXPECT_EQ(Members(s), Lines({1, 3}));
  s->Search(kSearchExtend, kSort, kRelRange, 2, 3);
  EXPECT_EQ(Members(s), Lines({0, 1, 2, 3}));
  int16_t five = 5;
  s->SearchRaw(kSearchRemove, kSort, kRelEqual, &five, nullptr);
  EXPECT_EQ(Members(s), Lines({0, 1, 2}));

  s->AllRecords();
  // Accounts run D, C, B, A, A. The two lines of account A come out with sort 5 before sort 1, the
  // reverse of the order written.
  s->SortByKey(s->KeyNumber(kAccount), kDescending);
  EXPECT_EQ(Sorts(s), (std::vector<int16_t>{4, 2, 3, 5, 1}));
  // The count is of field and direction pairs. Sort decides between the two lines of account A,
  // putting 5 before 1.
  s->SortByField(2, int(kAccount), int(kAscending), int(kSort), int(kDescending));
  EXPECT_EQ(Sorts(s), (std::vector<int16_t>{5, 1, 3, 2, 4}));
  const int16_t fields[] = {kSort};
  const tDirection dirs[] = {kDescending};
  s->VSortByField(1, fields, dirs);
  EXPECT_EQ(Sorts(s), (std::vector<int16_t>{5, 4, 3, 2, 1}));

  // The transactions of lines 2 and 4, then the lines of those transactions.
  lines->Search(kSearchNew, kAccount, kRelGreaterEqual, P("C").data());
  CSelection* found = Make(kTransactionFile);
  found->JoinFrom(lines, true, -1, -1);
  EXPECT_EQ(found->RecordsInSelection(), 2);
  CSelection* related = Make(kDetailFile);
  related->JoinFrom(found, true, -1, -1);
  EXPECT_EQ(Members(related), Lines({2, 3, 4}));
}

// The compiled counterpart of the formula "Detail.Sort >= 3": for whole numbers, above 2 is the
// same test.
bool SortAboveTwo(CRecord* record) {
  return record->GetShort(kSort) > 2;
}

// Writes the key as an eight-byte double, matching the kDouble field of size 8 given to
// SortGeneral. A key of another size or type would not fit that description.
void NegatedSort(CRecord* record, void* place) {
  double key = -record->GetShort(kSort);
  std::memcpy(place, &key, sizeof key);
}

TEST_F(SelectionInterface, FormulaOperationsReachTheExpressionLanguage) {
  CRecord* record = MakeNativeRecord(kDetailFile);
  record->IRecord(lines);
  lines->SearchGeneral(record, nullptr, "Detail.Sort >= 3");
  EXPECT_EQ(Members(lines), Lines({0, 3, 4}));
  lines->SearchGeneral(record, SortAboveTwo, nullptr);
  EXPECT_EQ(Members(lines), Lines({0, 3, 4}));

  tFieldSchema number(nullptr, kDouble, 8, 0, 0);
  // The keys are -3, -5 and -4, so ascending order gives sorts 5, 4, 3. NegatedSort makes the same
  // keys, and descending order turns the result round.
  lines->SortGeneral(record, nullptr, &number, kAscending, "0 - Detail.Sort");
  EXPECT_EQ(Sorts(lines), (std::vector<int16_t>{5, 4, 3}));
  lines->SortGeneral(record, NegatedSort, &number, kDescending, nullptr);
  EXPECT_EQ(Sorts(lines), (std::vector<int16_t>{3, 4, 5}));

  CSelection* found = Make(kDetailFile);
  lines->AllRecords();
  // The answer -1 goes with a finished search, and -2 below with a formula that cannot be parsed.
  EXPECT_EQ(found->FindByFormulaProgressive(lines, "Detail.Account = \"A\"", 0, 0), -1);
  EXPECT_EQ(Members(found), Lines({1, 3}));
  EXPECT_EQ(found->FindByFormulaProgressive(lines, "Detail.Sort >", 0, 0), -2);

  std::string rows;
  // Rows 0 to 1 are two rows, in the order written: AllRecords has undone the sort above.
  EXPECT_EQ(lines->SelectProgressive("Detail.Account\tDetail.Sort", 0, 1, 0, rows, nullptr), 2);
  EXPECT_EQ(rows, "B\t3\nA\t1\n");
  record->Dispose();
}

TEST_F(SelectionInterface, RecordsLoadBySequenceNumberAndByCode) {
  auto* transaction = new CTransaction;
  transaction->IRecord(transactions);
  // A successful load fills the record object and also leaves the selection standing on that
  // record.
  ASSERT_TRUE(transactions->LoadRecordBySeqnum(int32_t(sequences[1]), nullptr, transaction, false));
  Str255 text;
  EXPECT_EQ(PToStd(transaction->ROurRef(text)), "T2");
  EXPECT_EQ(transactions->SequenceNumber(), sequences[1]);
  // 50 beyond the last transaction written, a number no record has.
  EXPECT_FALSE(transactions->LoadRecordBySeqnum(int32_t(sequences[2] + 50), nullptr, transaction, false));

  EXPECT_TRUE(transactions->LoadRecordByCode(P("T3"), nullptr, 0, kOurRef, transaction));
  EXPECT_EQ(PToStd(transaction->ROurRef(text)), "T3");
  EXPECT_FALSE(transactions->LoadRecordByCode(P("T9"), nullptr, 0, kOurRef, transaction));

  // A record object of another selection would be read from that one.
  CSelection* elsewhere = Make(kTransactionFile);
  EXPECT_THROW(elsewhere->LoadRecordBySeqnum(int32_t(sequences[0]), nullptr, transaction, false),
               qs_test::FailCalled);
  transaction->Dispose();
}

TEST_F(SelectionInterface, DeletesTakeTheChildRecords) {
  transactions->SeekToIndex(0);
  EXPECT_TRUE(transactions->TryDeleteRecord());
  lines->AllRecords();
  EXPECT_EQ(Members(lines), Lines({2, 3, 4}));
  transactions->FirstRecord();
  transactions->DeleteRecord();
  lines->AllRecords();
  EXPECT_EQ(Members(lines), Lines({3, 4}));

  // Deletes the lines of T3 but not T3 itself, so the file still holds one transaction.
  transactions->DeleteSubRecords(sequences[2]);
  lines->AllRecords();
  EXPECT_TRUE(lines->Empty());
  EXPECT_EQ(transactions->FileSize(), 1);
  transactions->AllRecords();
  EXPECT_TRUE(transactions->TryDeleteSelection());
  EXPECT_EQ(transactions->FileSize(), 0);
  transactions->DeleteSelection();  // an empty selection deletes nothing
  EXPECT_TRUE(transactions->Empty());
}

int gSearchCacheDrops = 0;

TEST_F(SelectionInterface, ReservedOperationsAndCacheHooks) {
  CSelection* s = lines;
  EXPECT_FALSE(s->ReservedQuery1());
  EXPECT_FALSE(s->ReservedQuery2());
  s->ReservedHook1();
  s->ReservedHook2();
  EXPECT_EQ(s->ReservedMarker(), 0xDEADBEEFu);
  int32_t length = 0;
  EXPECT_FALSE(s->LoadSubRecordFromReadAheadCache(kDetailFile, 0, 0, nullptr, 0, &length));

  // The hook is shared by the whole program, so the installed one is kept and put back before the
  // test ends.
  auto installed = gSelectionHooks.disposeSearchCache;
  gSelectionHooks.disposeSearchCache = [] { ++gSearchCacheDrops; };
  s->AbouToClearCache();
  s->InvalidateRecordCaches(kDetailFile);
  s->PrecacheForClient(kDetailFile);
  // None of the three calls above reaches the hook. ClearCache does, once.
  EXPECT_EQ(gSearchCacheDrops, 0);
  s->ClearCache();
  EXPECT_EQ(gSearchCacheDrops, 1);
  gSelectionHooks.disposeSearchCache = installed;
  CSelection::ClearCache();
  EXPECT_EQ(gSearchCacheDrops, 1);
  EXPECT_EQ(s->RecordsInSelection(), 5);

  EXPECT_TRUE(s->TryLock());
  EXPECT_TRUE(s->Locked());
  s->Unlock();
  EXPECT_FALSE(s->Locked());

  CSelection* copy = static_cast<CSelection*>(s->Copy());
  EXPECT_EQ(Members(copy), Members(s));
  copy->Dispose();

  // Made directly instead of through Make, so ISelection is called here and the test disposes of
  // it. It starts with no current record.
  CSelection* fresh = CSelection::New(kDetailFile, "fresh");
  fresh->ISelection(kDetailFile, fs);
  EXPECT_EQ(fresh->BufferSize(), s->BufferSize());
  EXPECT_EQ(fresh->CurrentIndex(), kNoCurrentRecord);
  EXPECT_STREQ(fresh->Name(), "fresh");
  fresh->Dispose();
}

}  // namespace
