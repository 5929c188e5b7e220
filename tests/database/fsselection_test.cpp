// Filesystem selections over real documents, packed and with fixed slots: new records made
// and read back, walks that clamp at both ends and cost one key step per record, subsets
// taken by walk position in both directions, set operations, deleting a transaction with
// its detail lines and sticky notes in one database transaction, two selections over one
// table deleting through each other, locks, and the faults that stop the program.
#include "database/fsselection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "database/filesys.h"
#include "database/recordset.h"
#include "database/tablefile.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "schema/schema.h"
#include "structure_check.h"
#include "support/fail_capture.h"
#include "support/tempfolder.h"

namespace fsselection_test {
namespace {

// Sticky note fields, small enough for any document.
constexpr int16_t kNoteFileNum = 4, kNoteOwner = 7;
// Detail lines name their transaction here by its sequence number, not its record number; the
// deletion test links its lines through this field.
constexpr int16_t kDetailParent = 4;

// One journal call as the tests compare it. Only a begin fills kind and only a delete fills table;
// the other calls leave those at zero.
struct Event {
  char call;  // 'b'egin, 'e'nd, 'd'elete
  int16_t kind;
  int16_t table;
};

// Keeps begins, ends and deletions in the order they arrive and drops adds and modifications, so
// the list shows just how transactions nest and which tables lose records.
class RecordingJournal : public CTableFileJournal {
 public:
  void BeginTransaction(int16_t kind, const char*) override { events.push_back({'b', kind, 0}); }
  void AddRecord(const void*, uint32_t, int16_t, tPRec, uint32_t) override {}
  void ModifyRecord(const void*, uint32_t, int16_t, tPRec, uint32_t) override {}
  void DeleteRecord(int16_t table, tPRec, uint32_t) override { events.push_back({'d', 0, table}); }
  void EndTransaction() override { events.push_back({'e', 0, 0}); }
  std::vector<Event> events;
};

// Each test runs twice, on a packed document and on one with fixed slots, and each run has a new
// document in its own temporary folder. Record numbers and counts therefore start afresh, and a
// test may rely on the table holding just what it made itself.
class SelectionTest : public ::testing::TestWithParam<bool> {
 protected:
  // The schema is prepared before the file system is built on it, and gIFS is set last, once the
  // document has opened without error.
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    fs = new CFileSys;
    fs->IFileSys(&gSchema8, GetParam(), kMinCacheBytes);
    CFileSpec spec;
    spec.Specify(folder.Path("Books.qsd").c_str());
    ASSERT_EQ(fs->New(&spec), noErr);
    fs->Open(true);
    ASSERT_EQ(fs->CheckError(), noErr);
    gIFS = fs;
  }
  // Selections go before the file system they read from. The journal pointer is cleared before
  // Close because a test that stops at a failed ASSERT may leave it pointing at a journal on its
  // own ended stack frame.
  void TearDown() override {
    for (CSelection* s : made) s->Dispose();
    gTableFileJournal = nullptr;
    gIFS = nullptr;
    fs->Close(false);
    fs->Dispose();
  }

  // The selection starts out empty and is owned by the fixture, which disposes of it in TearDown.
  // A test must not dispose of it as well; if ownership passes elsewhere, call Forget.
  CFilesystemSelection* Make(int16_t table) {
    auto* s = static_cast<CFilesystemSelection*>(CSelection::New(table, ""));
    made.push_back(s);
    return s;
  }
  // The selection must still be in the list: for one that is not, find gives end(), which erase
  // may not be given.
  void Forget(CSelection* s) { made.erase(std::find(made.begin(), made.end(), s)); }

  // A cleared image rather than plain zero bytes: ZeroBuffer also sets blank codes where the table
  // has them, so a record made from it is valid before any field is put in.
  static std::vector<unsigned char> Image(CSelection* s) {
    std::vector<unsigned char> image(size_t(s->BufferSize()));
    s->ZeroBuffer(image.data());
    return image;
  }
  // Field offsets count the 16 leading bytes of the stored record, which the image lacks, hence
  // the subtraction. T must have the width of the field, since sizeof value bytes are copied and a
  // wider type would run into the next field.
  template <class T>
  static void Put(CSelection* s, std::vector<unsigned char>& image, int16_t field, T value) {
    std::memcpy(image.data() + s->FieldOffset(field) - 16, &value, sizeof value);
  }
  // The counterpart of Put, with the same shift of 16 and the same demand on T. Copying the bytes
  // out avoids reading through a pointer that may not be aligned for T.
  template <class T>
  static T Get(CSelection* s, const std::vector<unsigned char>& image, int16_t field) {
    T value{};
    std::memcpy(&value, image.data() + s->FieldOffset(field) - 16, sizeof value);
    return value;
  }

  // Sticky notes numbered by their owner field, 0 to n - 1; the selection holds them all.
  CFilesystemSelection* Notes(int32_t n) {
    // The notes are added to whatever the table already holds. Notes(0) adds none and gives a
    // selection of the existing notes; a second Notes(2) in one test gives four records, not two.
    CFilesystemSelection* s = Make(kStickiesFile);
    for (int32_t k = 0; k < n; ++k) {
      auto image = Image(s);
      Put<int32_t>(s, image, kNoteOwner, k);
      EXPECT_EQ(s->CreateAndWrite(image.data()), noErr);
    }
    // CreateAndWrite leaves only the newest record selected, so the whole table has to be taken
    // again here.
    s->AllRecords();
    return s;
  }
  // The owner field of every record of the walk, in walk order.
  static std::vector<int32_t> Walk(CSelection* s) {
    std::vector<int32_t> seen;
    auto image = Image(s);
    // The loop leaves the selection past its end. A test that needs a current record after a walk
    // has to seek again first.
    for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) {
      s->LoadRecord(image.data());
      seen.push_back(Get<int32_t>(s, image, kNoteOwner));
    }
    return seen;
  }

  qs_test::TempFolder folder;
  CFileSys* fs = nullptr;
  std::vector<CSelection*> made;
};

// With no members the selection is at its end and before its start at once, so a loop in either
// direction stops before it loads anything.
TEST_P(SelectionTest, ANewSelectionIsEmptyWithNoCurrentRecord) {
  CFilesystemSelection* s = Make(kStickiesFile);
  EXPECT_EQ(s->RecordsInSelection(), 0);
  EXPECT_EQ(s->CurrentIndex(), kNoCurrentRecord);
  EXPECT_TRUE(s->EndSelection());
  EXPECT_TRUE(s->BeforeSelection());
  EXPECT_TRUE(s->Empty());
  EXPECT_FALSE(s->IsFirstRecord());
  EXPECT_FALSE(s->IsLastRecord());
  // Starting and stepping a walk over nothing must do no harm and must not make a current record
  // appear.
  s->FirstRecord();
  s->NextRecord();
  EXPECT_TRUE(s->EndSelection());
  // Without a current record the record number reads 0, and the sequence number is the one the
  // next new record would get.
  EXPECT_EQ(s->RecordNumber(), 0);
  EXPECT_EQ(s->SequenceNumber(), s->NextSequenceNumber());
}

TEST_P(SelectionTest, CreateAndWriteLeavesTheNewRecordAloneAndCurrent) {
  CFilesystemSelection* s = Make(kStickiesFile);
  std::vector<int32_t> numbers;
  for (int32_t k = 0; k < 3; ++k) {
    // Read before the record is made, since creating it uses this number up; the check below shows
    // that the new record received it.
    uint32_t next = s->NextSequenceNumber();
    auto image = Image(s);
    Put<int32_t>(s, image, kNoteOwner, 100 + k);
    ASSERT_EQ(s->CreateAndWrite(image.data()), noErr);
    EXPECT_EQ(s->RecordsInSelection(), 1);
    EXPECT_TRUE(s->IsFirstRecord() && s->IsLastRecord());
    EXPECT_EQ(s->SequenceNumber(), next);
    numbers.push_back(s->RecordNumber());
    auto back = Image(s);
    s->LoadRecord(back.data());
    EXPECT_EQ(Get<int32_t>(s, back, kNoteOwner), 100 + k);
  }
  EXPECT_NE(numbers[0], numbers[1]);
  s->AllRecords();
  EXPECT_EQ(s->RecordsInSelection(), 3);
  // No key was chosen, so the walk follows record order, which in this new document is the order
  // of creation.
  EXPECT_EQ(Walk(s), (std::vector<int32_t>{100, 101, 102}));
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_P(SelectionTest, WalksClampAtBothEnds) {
  // Five records take walk positions 0 to 4. Position 5 means past the end and -1 before the
  // start, and no step or seek goes beyond those two.
  CFilesystemSelection* s = Notes(5);
  s->LastRecord();
  s->NextRecord();
  EXPECT_EQ(s->CurrentIndex(), 5);
  EXPECT_TRUE(s->EndSelection());
  s->NextRecord();
  EXPECT_EQ(s->CurrentIndex(), 5);
  // Because the second step past the end did not count, a single step back from 5 reaches the last
  // record at 4.
  s->PrevRecord();
  EXPECT_EQ(s->CurrentIndex(), 4);
  EXPECT_TRUE(s->IsLastRecord());

  // A position asked for and the one the selection should settle on; the two differ only when the
  // request lies outside the walk.
  struct Seek {
    tDirection direction;
    int32_t position;
    int32_t walkPosition;  // after the seek
  };
  for (Seek c : {Seek{kAscending, 10, 5}, Seek{kAscending, -3, -1}, Seek{kDescending, 0, 0},
                 Seek{kDescending, 4, 4}, Seek{kDescending, 9, 5}}) {
    s->SetWalkDirection(c.direction);
    s->SeekToIndex(c.position);
    EXPECT_EQ(s->CurrentIndex(), c.walkPosition) << c.position;
  }
  // Positions count along the walk, not along the records: going down, position 0 is owner 4 and
  // position 1 is owner 3, which the load at the end of this test confirms.
  s->SetWalkDirection(kDescending);
  EXPECT_EQ(Walk(s), (std::vector<int32_t>{4, 3, 2, 1, 0}));
  s->SeekToIndex(0);
  EXPECT_TRUE(s->IsFirstRecord());
  auto image = Image(s);
  // A position outside the walk is answered with false, unlike a seek, which settles for the
  // nearest limit.
  EXPECT_FALSE(s->LoadRecordAtIndex(7, image.data()));
  EXPECT_TRUE(s->LoadRecordAtIndex(1, image.data()));
  EXPECT_EQ(Get<int32_t>(s, image, kNoteOwner), 3);
}

TEST_P(SelectionTest, AnUnknownWalkDirectionIsFatal) {
  CFilesystemSelection* s = Notes(1);
  // The setter takes the bad value without complaint; the stop comes when a question depends on
  // the direction. The captured failure arrives as an exception, so the test can go on to
  // TearDown.
  s->SetWalkDirection(tDirection(5));
  EXPECT_THROW(s->EndSelection(), qs_test::FailCalled);
}

TEST_P(SelectionTest, SequentialWalkCostsOneKeyStepPerRecord) {
  constexpr int32_t kCount = 600;
  CFilesystemSelection* s = Notes(kCount);
  // The last record is nearer the end than the place before it: found from the end.
  auto keyWork = [](const CFilesystemSelection::tResolveCounts& c) { return c.keySteps + c.keySearches; };
  auto before = s->ResolveCounts();
  EXPECT_EQ(Walk(s).size(), size_t(kCount));
  auto after = s->ResolveCounts();
  // The two bounds work as a pair. At least 598 steps and at most 600 steps and searches together
  // leave room for two searches, so a walk that looked up each record anew would fail the first
  // bound although it met the second.
  EXPECT_GE(after.keySteps - before.keySteps, uint64_t(kCount - 2));
  EXPECT_LE(keyWork(after) - keyWork(before), uint64_t(kCount));

  s->SetWalkDirection(kDescending);
  before = s->ResolveCounts();
  EXPECT_EQ(Walk(s).size(), size_t(kCount));
  after = s->ResolveCounts();
  EXPECT_GE(after.keySteps - before.keySteps, uint64_t(kCount - 2));
  EXPECT_LE(keyWork(after) - keyWork(before), uint64_t(kCount));

  // A jump costs at most half the selection, measured from the nearer end or last place.
  before = s->ResolveCounts();
  auto image = Image(s);
  // Position 290 of 600 lies near the middle, the costliest place to reach from an end. Half the
  // selection, 300 steps, is the most it may take.
  s->LoadRecordAtIndex(kCount / 2 - 10, image.data());
  EXPECT_LE(s->ResolveCounts().keySteps - before.keySteps, uint64_t(kCount / 2));
}

TEST_P(SelectionTest, InterleavedWalksOverOneTableEachKeepTheirPlace) {
  CFilesystemSelection* up = Notes(50);
  CFilesystemSelection* down = Make(kStickiesFile);
  down->AllRecords();
  down->SetWalkDirection(kDescending);
  auto a = Image(up), b = Image(down);
  std::vector<int32_t> seenUp, seenDown;
  up->FirstRecord();
  down->FirstRecord();
  // Testing one walk for its end is enough, as both selections hold the same 50 records and step
  // once in each pass.
  while (!up->EndSelection()) {  // both walks step the same key object in turn
    up->LoadRecord(a.data());
    down->LoadRecord(b.data());
    seenUp.push_back(Get<int32_t>(up, a, kNoteOwner));
    seenDown.push_back(Get<int32_t>(down, b, kNoteOwner));
    up->NextRecord();
    down->NextRecord();
  }
  ASSERT_EQ(seenUp.size(), 50u);
  // At k = 0 the pair is owners 0 and 49, at k = 49 it is 49 and 0. A walk that trusted the shared
  // key's place after the other had moved it would show a wrong owner here.
  for (int32_t k = 0; k < 50; ++k) {
    EXPECT_EQ(seenUp[size_t(k)], k);
    EXPECT_EQ(seenDown[size_t(k)], 49 - k);
  }
}

// Records another selection adds while a walk goes on are no members: the walk goes on
// from its place, not from the first member each time. A member whose key another selection
// changes moves the others' places, and the next step finds them afresh.
TEST_P(SelectionTest, AWalkKeepsItsPlaceWhileRecordsAreAddedAndLosesItWhenAMemberMoves) {
  constexpr int32_t kCount = 200;
  CFilesystemSelection* s = Make(kStickiesFile);
  for (int32_t k = 0; k < kCount; ++k) {
    auto image = Image(s);
    // Even owners, 0 to 398, leave a gap after each member for a record added during the walk.
    Put<int32_t>(s, image, kNoteOwner, 2 * k);
    ASSERT_EQ(s->CreateAndWrite(image.data()), noErr);
  }
  s->AllRecords();
  s->SortByKey(s->KeyNumber(kNoteOwner), kAscending);
  CFilesystemSelection* other = Make(kStickiesFile);
  auto keyWork = [](const CFilesystemSelection::tResolveCounts& c) { return c.keySteps + c.keySearches; };
  const uint64_t before = keyWork(s->ResolveCounts());
  std::vector<int32_t> seen;
  auto image = Image(s);
  for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) {
    s->LoadRecord(image.data());
    const int32_t owner = Get<int32_t>(s, image, kNoteOwner);
    seen.push_back(owner);
    auto added = Image(other);
    // After member 0 comes the new 1, then member 2. The walk has to pass over the 1, since it was
    // made after the members were chosen.
    Put<int32_t>(other, added, kNoteOwner, owner + 1);  // just after it in the walk's key
    ASSERT_EQ(other->CreateAndWrite(added.data()), noErr);
  }
  ASSERT_EQ(seen.size(), size_t(kCount));
  for (int32_t k = 0; k < kCount; ++k) EXPECT_EQ(seen[size_t(k)], 2 * k);
  // The limit is 800, or four per member, enough for passing the added record and finding the
  // place again. Counting from the first member each time would pass about 2k entries to reach
  // member k, near 40,000 in all.
  EXPECT_LE(keyWork(s->ResolveCounts()) - before, uint64_t(4 * kCount));

  // This gives the selection a known place, position 100 with owner 200, from which the load of
  // position 101 could be reached by a single step.
  ASSERT_TRUE(s->LoadRecordAtIndex(100, image.data()));
  EXPECT_EQ(Get<int32_t>(s, image, kNoteOwner), 200);
  other->AllRecords();
  other->SortByKey(other->KeyNumber(kNoteOwner), kAscending);
  other->FirstRecord();
  auto moved = Image(other);
  other->LoadRecord(moved.data());
  ASSERT_EQ(Get<int32_t>(other, moved, kNoteOwner), 0);
  // Owner 0 was the first member and becomes the last, so the members between move down one
  // position. Membership does not change, because the record keeps its number.
  Put<int32_t>(other, moved, kNoteOwner, 1000);
  ASSERT_EQ(other->WriteRecord(moved.data()), noErr);
  ASSERT_TRUE(s->LoadRecordAtIndex(101, image.data()));
  // The members now run 2, 4, 6 and so on, so position 101 holds 2 * 102 = 204. One step on from
  // the old place at owner 200 would have given 202.
  EXPECT_EQ(Get<int32_t>(s, image, kNoteOwner), 204);
  ASSERT_TRUE(s->LoadRecordAtIndex(kCount - 1, image.data()));
  EXPECT_EQ(Get<int32_t>(s, image, kNoteOwner), 1000);
}

TEST_P(SelectionTest, IndexOrderFollowsAnotherKey) {
  CFilesystemSelection* s = Make(kStickiesFile);
  // Creation order and owner order differ, so a walk that ignored the chosen key would be noticed.
  const std::vector<int32_t> owners = {40, 10, 30, 0, 20, 50};
  for (int32_t owner : owners) {
    auto image = Image(s);
    Put<int32_t>(s, image, kNoteOwner, owner);
    s->CreateAndWrite(image.data());
  }
  s->AllRecords();
  s->SortByKey(s->KeyNumber(kNoteOwner), kAscending);
  EXPECT_EQ(Walk(s), (std::vector<int32_t>{0, 10, 20, 30, 40, 50}));
  // SlotFromIndex counts from 1 in record order whatever the walk's key. It gives the first record
  // made, although the walk just shown starts with owner 0.
  int32_t firstMade = s->SlotFromIndex(1);  // owner 40
  // IndexFromSlot, by contrast, counts from 0 along the walk: owner 40 is at position 4 going up
  // and at position 1 going down.
  EXPECT_EQ(s->IndexFromSlot(firstMade), 4);
  s->SortByKey(s->KeyNumber(kNoteOwner), kDescending);
  EXPECT_EQ(Walk(s), (std::vector<int32_t>{50, 40, 30, 20, 10, 0}));
  EXPECT_EQ(s->IndexFromSlot(firstMade), 1);
  auto image = Image(s);
  ASSERT_TRUE(s->LoadRecordAtIndex(3, image.data()));
  EXPECT_EQ(Get<int32_t>(s, image, kNoteOwner), 20);

  CSet positions;
  positions.ISet(6);
  positions.Select(0);
  positions.Select(2);
  // Positions 0 and 2 of the walk 50, 40, 30, 20, 10, 0 are owners 50 and 30.
  s->UseSubset(&positions);
  EXPECT_EQ(Walk(s), (std::vector<int32_t>{50, 30}));
  // The added record takes its place by key between the two and becomes current, hence position 1
  // rather than the end.
  s->AddToSelection(firstMade);
  EXPECT_EQ(s->CurrentIndex(), 1);
  EXPECT_EQ(Walk(s), (std::vector<int32_t>{50, 40, 30}));
}

// Looked up together, records find the positions IndexFromSlot gives each alone, in every
// kind of order and either direction; a record that is no member, and none, find -1.
TEST_P(SelectionTest, IndexesFromSlotsAgreeWithIndexFromSlot) {
  CFilesystemSelection* s = Notes(40);
  for (int32_t k = 0; k < 40; ++k) {
    auto image = Image(s);
    // 17 and 40 have no common factor, so the second forty notes carry the owners 0 to 39 once
    // more in mixed order. Each owner then occurs twice, and records with equal keys must still
    // get the same position from both lookups.
    Put<int32_t>(s, image, kNoteOwner, (k * 17) % 40);
    ASSERT_EQ(s->CreateAndWrite(image.data()), noErr);
  }
  // A way to arrange the walk, with the name that a failed comparison prints.
  struct Order {
    const char* name;
    void (*arrange)(CFilesystemSelection*);
  };
  const Order orders[] = {
      {"record order backward", [](CFilesystemSelection* t) { t->SortByKey(0, kDescending); }},
      {"owner index", [](CFilesystemSelection* t) { t->SortByKey(t->KeyNumber(kNoteOwner), kAscending); }},
      {"owner index backward", [](CFilesystemSelection* t) { t->SortByKey(t->KeyNumber(kNoteOwner), kDescending); }},
      {"address table", [](CFilesystemSelection* t) { t->SortByField(1, kNoteOwner, kDescending); }},
  };
  for (const Order& order : orders) {
    s->AllRecords();
    // Twelve records go, 0 to 77 in steps of 7, which leaves 68 members and gaps that positions
    // must not count.
    for (int32_t m = 0; m < 80; m += 7) s->RemoveFromSelection(m);
    order.arrange(s);
    // The list is unsorted, repeats record 3 and mixes in a removed record, a negative number and
    // one beyond the 80 that exist. Each answer must land in the slot of its own question.
    std::vector<int32_t> records = {s->SlotFromIndex(1), 7, -1, 79, s->SlotFromIndex(30), 3, 50, 3, 200};
    // No lookup gives -5, so an entry that was left unwritten cannot pass for an answer.
    std::vector<int32_t> together(records.size(), -5), alone;
    s->IndexesFromSlots(records.data(), int32_t(records.size()), together.data());
    for (int32_t r : records) alone.push_back(s->IndexFromSlot(r));
    EXPECT_EQ(together, alone) << order.name;
    EXPECT_EQ(std::count(alone.begin(), alone.end(), -1), 3) << order.name;  // 7, none and 200
  }
}

TEST_P(SelectionTest, UseSubsetKeepsWalkPositionsInEitherDirection) {
  // The same two positions, 0 and 2, are kept in each case. Going up they are owners 0 and 2,
  // going down owners 4 and 2.
  struct Case {
    tDirection direction;
    bool tabulated;
    std::vector<int32_t> kept;  // in walk order
  };
  for (const Case& c : {Case{kAscending, false, {0, 2}}, Case{kDescending, false, {4, 2}},
                        Case{kAscending, true, {0, 2}}, Case{kDescending, true, {4, 2}}}) {
    CFilesystemSelection* s = Make(kStickiesFile);
    // The cases share one document, so the five notes are made in the first case only; the later
    // ones find them through AllRecords.
    if (c.direction == kAscending && !c.tabulated) {
      for (int32_t k = 0; k < 5; ++k) {
        auto image = Image(s);
        Put<int32_t>(s, image, kNoteOwner, k);
        s->CreateAndWrite(image.data());
      }
    }
    s->AllRecords();
    ASSERT_EQ(s->RecordsInSelection(), 5);
    s->SetWalkDirection(c.direction);
    // This fixes the order in a table of addresses, so the subset has to be cut from that table
    // instead of being found through the key.
    if (c.tabulated) s->Tabularise();
    CSet positions;
    positions.ISet(5);
    positions.Select(0);
    positions.Select(2);
    s->UseSubset(&positions);
    EXPECT_EQ(s->RecordsInSelection(), 2);
    EXPECT_EQ(Walk(s), c.kept) << c.direction << (c.tabulated ? " tabulated" : "");
  }
}

// Over a key of many pages, in key and record order either way, with members missing: the
// positions kept are those of the walk whether they lie near its start, near its end or
// across it, and positions past the end are passed over.
std::vector<int32_t> Range(int32_t from, int32_t to) {
  // The upper bound is left out: Range(100, 140) gives the 40 positions 100 to 139.
  std::vector<int32_t> range;
  for (int32_t p = from; p < to; ++p) range.push_back(p);
  return range;
}

TEST_P(SelectionTest, UseSubsetOfALongWalkKeepsThePositionsWhereverTheyLie) {
  constexpr int32_t n = 3000;
  CFilesystemSelection* s = Make(kStickiesFile);
  for (int32_t k = 0; k < n; ++k) {
    auto image = Image(s);
    // 1237 and 3000 have no common factor, so each owner from 0 to 2999 occurs once, yet in an
    // order far from that of the records. Walks by record and by owner therefore cannot be
    // mistaken for each other.
    Put<int32_t>(s, image, kNoteOwner, (k * 1237) % n);
    ASSERT_EQ(s->CreateAndWrite(image.data()), noErr);
  }
  const std::vector<std::vector<int32_t>> spreads = {
      {0, 1, 5, 40}, {2500, 2700, 2899}, {3, 1500, 2899}, {10, 2898, 2899, 2950, 4000},
      // Neither end, and too many to be reached directly: the walk starts at the nearer
      // end, passes positions before the first, and stops past the last.
      Range(100, 140), Range(700, 1200), Range(2000, 2400)};
  // Key 0 walks in record order; the other walks in owner order.
  for (int16_t key : {int16_t(0), s->KeyNumber(kNoteOwner)}) {
    for (tDirection direction : {kAscending, kDescending}) {
      for (const std::vector<int32_t>& spread : spreads) {
        s->AllRecords();
        // A hundred records are removed, 0 to 2970 in steps of 30. The last walk position is then
        // 2899, and the missing members force the subset to count members rather than key entries.
        for (int32_t m = 0; m < n; m += 30) s->RemoveFromSelection(m);  // 2900 members left
        s->SortByKey(key, direction);
        // The full walk is noted first and serves as the reference: position p of the subset's set
        // must name walked[p].
        const std::vector<int32_t> walked = Walk(s);
        ASSERT_EQ(walked.size(), 2900u);
        CSet positions;
        // The set must have room for 4000, the largest position in the spreads.
        positions.ISet(4001);
        std::vector<int32_t> expected;
        for (int32_t p : spread) {
          positions.Select(p);
          if (p < 2900) expected.push_back(walked[size_t(p)]);
        }
        s->UseSubset(&positions);
        EXPECT_EQ(Walk(s), expected) << key << " " << direction << " from " << spread[0];
      }
    }
  }
}

TEST_P(SelectionTest, UseSubsetOfOnePositionOrNone) {
  CFilesystemSelection* s = Notes(5);
  CSet positions;
  positions.ISet(5);
  positions.Select(3);
  s->UseSubset(&positions);
  EXPECT_EQ(Walk(s), (std::vector<int32_t>{3}));
  positions.SelectNone();
  positions.Select(9);  // outside: nothing changes
  // A set whose only position lies outside the walk differs from an empty set: here the one member
  // stays, while the empty set below removes it.
  s->UseSubset(&positions);
  EXPECT_EQ(s->RecordsInSelection(), 1);
  positions.SelectNone();
  s->UseSubset(&positions);
  EXPECT_TRUE(s->Empty());
}

// Records a scan of the table named are walked in the order given, through no index; a
// fixed-slot table has no such road and the selection stays as it was.
TEST_P(SelectionTest, UsePackedRecordsWalksTheNamedRecordsInTheOrderGiven) {
  CFilesystemSelection* s = Notes(6);
  std::vector<int32_t> recordOf;  // by owner
  // Record numbers are gathered through a walk instead of assumed, so the test does not depend on
  // how either storage layout numbers its records.
  for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) recordOf.push_back(s->RecordNumber());
  const std::vector<int32_t> named = {recordOf[4], recordOf[1], recordOf[4],
                                      -1,          recordOf[3], 1 << 20};
  if (!GetParam()) {
    EXPECT_FALSE(s->UsePackedRecords(named.data(), named.size()));
    EXPECT_EQ(Walk(s), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    return;
  }
  ASSERT_TRUE(s->UsePackedRecords(named.data(), named.size()));
  EXPECT_EQ(s->RecordsInSelection(), 3);  // the repeat and the two that are no records left out
  EXPECT_TRUE(s->Tabulated());
  EXPECT_TRUE(s->Test(recordOf[1]));
  EXPECT_FALSE(s->Test(recordOf[0]));
  // The counters are read after the selection is built, so the comparison covers just the walk,
  // which must take its order from the table and leave the key alone.
  const uint64_t searches = s->ResolveCounts().keySearches, steps = s->ResolveCounts().keySteps;
  EXPECT_EQ(Walk(s), (std::vector<int32_t>{4, 1, 3}));
  EXPECT_EQ(s->ResolveCounts().keySearches, searches);
  EXPECT_EQ(s->ResolveCounts().keySteps, steps);
  // A null list is accepted with a count of zero. It is answered with true and leaves an empty
  // selection, not the former members.
  EXPECT_TRUE(s->UsePackedRecords(nullptr, 0));
  EXPECT_TRUE(s->Empty());
}

// A record loaded by itself (one member added, the walk started, the record read) is
// placed once: starting the walk does not look it up again, and reads that record even when
// another selection of the table moved the index in between.
TEST_P(SelectionTest, ALoneMemberAddedIsWhereTheWalkStarts) {
  CFilesystemSelection* s = Notes(6);
  std::vector<int32_t> recordOf;
  for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) recordOf.push_back(s->RecordNumber());
  // Adds no notes; it gives a second selection over the same six records, whose moves can disturb
  // the key that both use.
  CFilesystemSelection* other = Notes(0);
  other->AllRecords();
  for (int32_t owner : {4, 0, 5}) {
    s->ClearSelection();
    s->AddToSelection(recordOf[size_t(owner)]);
    // Read after the member was added, as placing it may cost a search. What must be free is the
    // FirstRecord that follows.
    const uint64_t searches = s->ResolveCounts().keySearches;
    // Moves the other selection to its last record between the two calls, so that a first
    // selection relying on the key's present place would read the wrong record.
    other->LastRecord();
    ASSERT_GE(other->RecordNumber(), 0);
    s->FirstRecord();
    EXPECT_EQ(s->ResolveCounts().keySearches, searches);
    ASSERT_FALSE(s->EndSelection());
    EXPECT_EQ(s->RecordNumber(), recordOf[size_t(owner)]);
    EXPECT_EQ(Walk(s), (std::vector<int32_t>{owner}));
  }
}

TEST_P(SelectionTest, ConstrictKeepsAllRecordsToTheRecordsSelectedThen) {
  CFilesystemSelection* s = Notes(6);
  CSet positions;
  positions.ISet(6);
  positions.Select(1);
  positions.Select(4);
  s->UseSubset(&positions);
  // From here AllRecords means the two records selected now, until the limit is lifted; the
  // selection could otherwise go back to the full table.
  s->Constrict(true);
  s->AllRecords();
  EXPECT_EQ(Walk(s), (std::vector<int32_t>{1, 4}));
  // Under the limit FileSize answers with the extent of the set; once the limit is lifted it gives
  // the six records of the table again.
  EXPECT_EQ(s->FileSize(), s->Set()->Extent());
  s->Constrict(false);
  s->AllRecords();
  EXPECT_EQ(s->RecordsInSelection(), 6);
  EXPECT_EQ(s->FileSize(), 6);
}

TEST_P(SelectionTest, SetOperationsBetweenSelections) {
  CFilesystemSelection* a = Notes(6);
  CFilesystemSelection* b = Make(kStickiesFile);
  b->AllRecords();
  CSet positions;
  positions.ISet(6);
  for (int32_t p : {1, 2, 3}) positions.Select(p);
  b->UseSubset(&positions);

  CFilesystemSelection* c = a->Copy();
  // Copy hands the caller a selection that Make knows nothing of, so it must be listed by hand to
  // be disposed of.
  made.push_back(c);
  // c starts as a copy of the six and b holds owners 1 to 3, so the three operations in turn leave
  // 0, 4, 5, then the six again, then 1, 2, 3.
  c->Difference(b);
  EXPECT_EQ(Walk(c), (std::vector<int32_t>{0, 4, 5}));
  c->Union(b);
  EXPECT_EQ(Walk(c), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  c->Intersect(b);
  EXPECT_EQ(Walk(c), (std::vector<int32_t>{1, 2, 3}));

  // A union with nothing keeps the order and still goes to the first record.
  a->SetWalkDirection(kDescending);
  a->Tabularise();
  // Moves away from the first record, so that IsFirstRecord below can only be true if the union
  // went back to it.
  a->LastRecord();
  CFilesystemSelection* none = Make(kStickiesFile);
  a->Union(none);
  EXPECT_TRUE(a->Tabulated());
  EXPECT_TRUE(a->IsFirstRecord());

  int32_t member = b->SlotFromIndex(1);
  EXPECT_TRUE(b->Test(member));
  EXPECT_EQ(b->IndexFromSlot(member), 0);
  // The record after the third member exists, being that of owner 4, but is no member; existing is
  // not enough to have a position.
  EXPECT_EQ(b->IndexFromSlot(b->SlotFromIndex(3) + 1), -1);
  b->SetWalkDirection(kDescending);
  // Going down the walk is 3, 2, 1, so the record of owner 1 moves from position 0 to position 2.
  EXPECT_EQ(b->IndexFromSlot(member), 2);

  b->AddToSelection(member);  // already a member: nothing changes
  EXPECT_EQ(b->RecordsInSelection(), 3);
  b->AddToSelection(99999);  // no such record: refused
  EXPECT_EQ(b->RecordsInSelection(), 3);
  b->RemoveFromSelection(member);
  EXPECT_FALSE(b->Test(member));
  // With false the source stays with the caller: c is still in the fixture's list and is disposed
  // of there. The removed member comes back, since c's members replace b's own.
  b->UseSelection(c, false);
  EXPECT_EQ(Walk(b), (std::vector<int32_t>{1, 2, 3}));
}

TEST_P(SelectionTest, DeletingATransactionDeletesItsDetailLinesAndNotesInOneTransaction) {
  CFilesystemSelection* transactions = Make(kTransactionFile);
  CFilesystemSelection* details = Make(kDetailFile);
  CFilesystemSelection* notes = Make(kStickiesFile);
  std::vector<uint32_t> seq;
  for (int k = 0; k < 2; ++k) {
    auto image = Image(transactions);
    ASSERT_EQ(transactions->CreateAndWrite(image.data()), noErr);
    seq.push_back(transactions->SequenceNumber());
  }
  for (int k = 0; k < 5; ++k) {
    auto image = Image(details);
    Put<uint32_t>(details, image, kDetailParent, seq[k < 3 ? 0 : 1]);
    ASSERT_EQ(details->CreateAndWrite(image.data()), noErr);
  }
  struct Note {
    int16_t table;
    uint32_t owner;
  };
  // The third note carries the first transaction's sequence number but belongs to the name table.
  // It must survive, which shows that notes are matched by table and owner together.
  for (Note n : {Note{kTransactionFile, seq[0]}, Note{kTransactionFile, seq[1]}, Note{kNameFile, seq[0]}}) {
    auto image = Image(notes);
    Put<int16_t>(notes, image, kNoteFileNum, n.table);
    Put<uint32_t>(notes, image, kNoteOwner, n.owner);
    ASSERT_EQ(notes->CreateAndWrite(image.data()), noErr);
  }

  RecordingJournal journal;
  // Attached only around the deletion, so the transactions of the records made above do not enter
  // the list.
  gTableFileJournal = &journal;
  transactions->AllRecords();
  transactions->FirstRecord();
  // The rest of the test rests on the first record being the one with three lines and a note, so
  // the test stops if it is not.
  ASSERT_EQ(transactions->SequenceNumber(), seq[0]);
  transactions->DeleteRecord();
  gTableFileJournal = nullptr;

  EXPECT_EQ(transactions->RecordsInSelection(), 1);
  EXPECT_EQ(transactions->CurrentIndex(), kNoCurrentRecord);
  details->AllRecords();
  EXPECT_EQ(details->RecordsInSelection(), 2);
  notes->AllRecords();
  std::vector<std::pair<int16_t, uint32_t>> left;
  auto image = Image(notes);
  for (notes->FirstRecord(); !notes->EndSelection(); notes->NextRecord()) {
    notes->LoadRecord(image.data());
    left.emplace_back(Get<int16_t>(notes, image, kNoteFileNum), Get<uint32_t>(notes, image, kNoteOwner));
  }
  EXPECT_EQ(left, (std::vector<std::pair<int16_t, uint32_t>>{{kTransactionFile, seq[1]}, {kNameFile, seq[0]}}));

  // One outer transaction of kind 5 holds all five deletions.
  ASSERT_FALSE(journal.events.empty());
  EXPECT_EQ(journal.events.front().call, 'b');
  EXPECT_EQ(journal.events.front().kind, kTransDeleteRecord);
  int depth = 0, deletes = 0;
  // Follows the nesting through the list, adding one at a begin and taking one off at an end.
  for (size_t k = 0; k < journal.events.size(); ++k) {
    const Event& e = journal.events[k];
    depth += e.call == 'b' ? 1 : e.call == 'e' ? -1 : 0;
    if (e.call == 'd') {
      ++deletes;
      // A depth of 2 means that the deletion has a transaction of its own within the outer one.
      EXPECT_GE(depth, 2);  // inside the outer one
    }
    if (k + 1 < journal.events.size()) {
      // Until the last event the depth may not return to 0; if it did, the work would have been
      // split into two outer transactions.
      EXPECT_GE(depth, 1);
    }
  }
  EXPECT_EQ(depth, 0);
  // One transaction, its three detail lines and its one note.
  EXPECT_EQ(deletes, 5);
  EXPECT_SOUND_STRUCTURE(*fs);
}

// Counts the stores still to succeed before one fails. At -1 no fault is due, and a fault that has
// happened leaves it there.
int gStoresUntilFault = -1;

// Fails the store that many stores from now, once.
OSErr FailOneStore(int16_t, tPRec) {
  // The test comes before the decrement. Starting at 1, the first store sees 1 and succeeds, the
  // second sees 0 and fails, and later ones see negative numbers and succeed.
  return gStoresUntilFault-- == 0 ? OSErr(-36) : OSErr(noErr);
}

TEST_P(SelectionTest, ARecordThatCannotBeFreedMakesTheDeletionAnswerFalseAndStays) {
  CFilesystemSelection* s = Notes(4);
  gStoresUntilFault = 1;  // the second record's
  gRecordStoreFault = FailOneStore;
  const bool all = s->TryDeleteSelection();
  // Taken out before the results are checked, so that no later store goes through the fault
  // function.
  gRecordStoreFault = nullptr;
  EXPECT_FALSE(all);
  // The failure does not end the deletion: records 0, 2 and 3 are gone although the fault struck
  // at the second of the four.
  EXPECT_EQ(Walk(s), (std::vector<int32_t>{1})) << "the record not freed stays selected";
  // A new selection over the table shows that the record still exists and is not merely left in
  // the first one's set.
  CFilesystemSelection* table = Make(kStickiesFile);
  table->AllRecords();
  EXPECT_EQ(Walk(table), (std::vector<int32_t>{1}));

  // The walk above ended past the last record, and TryDeleteRecord needs a current one.
  s->FirstRecord();
  gStoresUntilFault = 0;
  gRecordStoreFault = FailOneStore;
  EXPECT_FALSE(s->TryDeleteRecord());
  gRecordStoreFault = nullptr;
  EXPECT_EQ(Walk(s), (std::vector<int32_t>{1}));

  // With the fault gone the same record can be deleted, so the two failed attempts left it in a
  // state that can be tried again.
  EXPECT_TRUE(s->TryDeleteSelection());
  table->AllRecords();
  EXPECT_TRUE(table->Empty());
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_P(SelectionTest, DeletingAStickyNoteDeletesNoOtherNotes) {
  CFilesystemSelection* notes = Make(kStickiesFile);
  for (int k = 0; k < 3; ++k) {
    auto image = Image(notes);
    // The notes name the sticky table itself as their owner's table. A deletion that followed
    // notes of notes could take the others with it, but only the current one may go.
    Put<int16_t>(notes, image, kNoteFileNum, kStickiesFile);
    Put<uint32_t>(notes, image, kNoteOwner, 1);
    notes->CreateAndWrite(image.data());
  }
  notes->AllRecords();
  notes->FirstRecord();
  notes->DeleteRecord();
  notes->AllRecords();
  EXPECT_EQ(notes->RecordsInSelection(), 2);
}

TEST_P(SelectionTest, TwoSelectionsOverOneTableDeleteThroughEachOther) {
  CFilesystemSelection* list = Notes(8);
  CFilesystemSelection* sorted = Make(kStickiesFile);
  sorted->AllRecords();
  sorted->SetWalkDirection(kDescending);
  sorted->Tabularise();
  CFilesystemSelection* other = Make(kStickiesFile);
  other->AllRecords();
  // The higher position goes first. Deleting record 2 first would move record 5 to position 4, and
  // position 5 would then name record 6.
  for (int32_t position : {5, 2}) {  // records 5 and 2, through the other window
    other->SeekToIndex(position);
    other->DeleteRecord();
  }
  // A deletion through another selection is not pushed to this one. The count stays at 8 until the
  // walk on the next line meets the missing records and drops them.
  EXPECT_EQ(list->RecordsInSelection(), 8);  // not yet in step
  EXPECT_EQ(Walk(list), (std::vector<int32_t>{0, 1, 3, 4, 6, 7}));
  EXPECT_EQ(list->RecordsInSelection(), 6);
  // The tabulated order, too, loses the two deleted records without being built again in another
  // order.
  EXPECT_EQ(Walk(sorted), (std::vector<int32_t>{7, 6, 4, 3, 1, 0}));
  EXPECT_TRUE(sorted->Tabulated());
  sorted->FirstRecord();
  sorted->DeleteRecord();  // a sorted window deletes its first row and keeps its order
  EXPECT_TRUE(sorted->Tabulated());
  EXPECT_EQ(Walk(sorted), (std::vector<int32_t>{6, 4, 3, 1, 0}));
  EXPECT_EQ(Walk(list), (std::vector<int32_t>{0, 1, 3, 4, 6}));

  other->AllRecords();
  other->DeleteSelection();
  // Its five members no longer exist, and the call must finish without a failure and leave the
  // selection empty.
  list->DeleteSelection();  // its members are gone already
  EXPECT_TRUE(list->Empty());
  sorted->FirstRecord();
  auto image = Image(sorted);
  // The load finds no record behind the remembered members, answers false and brings the selection
  // into step, so it counts as empty afterwards.
  EXPECT_FALSE(sorted->LoadRecordAtIndex(0, image.data()));
  EXPECT_TRUE(sorted->Empty());
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_P(SelectionTest, WritesChangeTheCurrentRecordAndRefusalsAreAnswered) {
  CFilesystemSelection* s = Notes(3);
  s->SeekToIndex(1);
  auto image = Image(s);
  s->LoadRecord(image.data());
  Put<int32_t>(s, image, kNoteOwner, 41);
  EXPECT_EQ(s->WriteRecord(image.data()), noErr);
  // The second write, with a mask, repeats the same image and must succeed just as the plain one
  // did.
  EXPECT_EQ(s->WriteRecordWithMask(image.data(), kWriteCombined), noErr);
  EXPECT_EQ(Walk(s), (std::vector<int32_t>{0, 41, 2}));
  // The key value is given as its four bytes, lowest first, so 41 stands in the first one.
  EXPECT_EQ(s->Exists(2, std::vector<unsigned char>{41, 0, 0, 0}.data()), 1);  // the OwnerSeq key
  // Only a value past the greatest key has every key below it.
  for (auto [owner, below] : {std::pair{40, false}, std::pair{41, false}, std::pair{42, true}})
    EXPECT_EQ(s->AllKeysBelow(2, &owner), below) << owner;
  // These notes were made without setting kNoteFileNum, so a 16-bit zero matches the note whose
  // owner is 41. No note has owner 42, and the second lookup therefore fails.
  int16_t owner = 0;
  int32_t value = 41;
  EXPECT_TRUE(s->Lookup(2, &value, kNoteFileNum, &owner, 2));
  value = 42;
  EXPECT_FALSE(s->LookupFirst(2, &value, kNoteFileNum, &owner, 2));

  // With no current record these three calls stop the program instead of returning an error, so a
  // caller must make sure of a record first.
  s->ClearSelection();
  EXPECT_THROW(s->WriteRecord(image.data()), qs_test::FailCalled);
  EXPECT_THROW(s->DeleteRecord(), qs_test::FailCalled);
  EXPECT_THROW(s->RemoveCurrentRecordFromSelection(), qs_test::FailCalled);
}

TEST_P(SelectionTest, LocksAreGrantedLocallyAndUsingALockedSelectionIsLogged) {
  CFilesystemSelection* s = Notes(2);
  EXPECT_TRUE(s->TryLock());
  EXPECT_TRUE(s->Locked());
  auto image = Image(s);
  EXPECT_TRUE(s->LoadRecordWithLock(image.data()));
  s->UnlockCurrentRecord();
  CFilesystemSelection* other = Make(kStickiesFile);
  // Empties the last logged error, so the text read below can only come from the UseSelection
  // call.
  ClearLastError();
  s->UseSelection(other, false);
  EXPECT_TRUE(s->Locked());  // the lock flag stays with the selection
  EXPECT_EQ(GetLastErrorFromLog(), "UseSel sel locked");
  s->Unlock();
  EXPECT_FALSE(s->Locked());
  CFilesystemSelection* consumed = Notes(2);
  // With true the selection passed in is given up to the call. It leaves the fixture's list here,
  // or TearDown would dispose of it a second time.
  Forget(consumed);
  other->UseSelection(consumed, true);
  // Two notes from the start of the test and two from the second Notes call, which selected the
  // whole table.
  EXPECT_EQ(other->RecordsInSelection(), 4);
}

TEST_P(SelectionTest, RefusedLocksAreAnsweredAndTheRecordStillLoads) {
  CFilesystemSelection* s = Notes(3);
  // Static because the grant below must convert to a plain function pointer, which a lambda that
  // captures a local variable cannot do.
  static int32_t refused;
  // Counted from 1 in record order, this is the note with owner 1, which the walk has at position
  // 1.
  refused = s->SlotFromIndex(2);
  LockGrantFunc previous = SetLockGrant([](const CSelection*, int32_t record) { return record != refused && record != -1; });
  EXPECT_FALSE(s->TryLock());
  EXPECT_FALSE(s->Locked());
  auto image = Image(s);
  s->SeekToIndex(1);
  // The answer concerns only the lock. The image is filled even so, as the owner read from it
  // shows, so false must not be taken to mean that nothing was loaded.
  EXPECT_FALSE(s->LoadRecordWithLock(image.data()));
  EXPECT_EQ(Get<int32_t>(s, image, kNoteOwner), 1);
  s->SeekToIndex(0);
  EXPECT_TRUE(s->LoadRecordWithLock(image.data()));
  s->ClearSelection();
  EXPECT_FALSE(s->LoadRecordWithLock(image.data()));  // no record to lock
  // The grant function outlives the test. Only EXPECT checks lie between setting and restoring it,
  // as an ASSERT that returned early would leave later tests with refused locks.
  SetLockGrant(previous);
  EXPECT_TRUE(s->TryLock());
}

// A selection on the open document takes its table's layout from the open table, and a
// copy takes the original's: every table's records clear to zeros with their two- and
// four-letter codes blank, as the schema places them.
TEST_P(SelectionTest, EveryTableClearsToZerosWithBlankCodes) {
  for (int16_t table = 0; table < gSchema8.tableCount; ++table) {
    const tFileSchema& schema = gSchema8.tables[table];
    int32_t length = 0;
    // The field lengths add up to the stored record, including the 16 bytes of the first four
    // fields, which the image leaves out.
    for (int16_t f = 0; f < schema.fieldCount; ++f) length += schema.fields[f].length;
    std::vector<unsigned char> expected(size_t(length - 16), 0);
    // Starts at the fifth field, the first that lies inside the image. Types other than the two
    // codes get a blank count of 0, so memset leaves them at zero.
    for (int16_t f = 4; f < schema.fieldCount; ++f) {
      const tFieldSchema& field = schema.fields[f];
      const size_t blanks = field.type == kCharShort ? 2 : field.type == kCharLong ? 4 : 0;
      std::memset(expected.data() + field.offset - 16, ' ', blanks);
    }
    CFilesystemSelection* s = Make(table);
    CFilesystemSelection* copy = s->Copy();
    made.push_back(copy);
    for (CSelection* each : {static_cast<CSelection*>(s), static_cast<CSelection*>(copy)}) {
      ASSERT_EQ(each->BufferSize(), length - 16) << table;
      // Filled with a byte that is neither zero nor a blank, so a byte that ZeroBuffer skips shows
      // up.
      std::vector<unsigned char> image(expected.size(), 0xAA);
      each->ZeroBuffer(image.data());
      EXPECT_EQ(image, expected) << "table " << table;
    }
  }
}

// The parameter goes to IFileSys in SetUp, where true asks for a packed document.
INSTANTIATE_TEST_SUITE_P(PackedAndFixed, SelectionTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Packed" : "FixedSlots"; });

// ---- The base's schema answers and row text --------------------------------------------

TEST(SelectionSchema, AnswersFromTheTableDescription) {
  ischema(gSchema8);
  auto* s = new CFilesystemSelection;
  // Calls the base class's initialiser by name, because the schema answers need only the table
  // description and no document is open here.
  s->CSelection::ISelection(kStickiesFile, nullptr);
  // A field number out of range is answered with the string type rather than a failure.
  EXPECT_EQ(s->FieldType(-3), kString);
  EXPECT_EQ(s->KeyNumber(0), 0);
  EXPECT_EQ(s->KeyNumber(kNoteFileNum), 1);
  EXPECT_EQ(s->KeyNumber(6), 1);  // not indexed: the nearest indexed field before it
  EXPECT_EQ(s->KeyNumber(-1), -1);
  EXPECT_EQ(s->BufferSize(), 292 - 16);
  s->Dispose();

  auto* t = new CFilesystemSelection;
  t->CSelection::ISelection(kDetailFile, nullptr);
  EXPECT_EQ(t->SchemaParentLinkField(), kDetailParent);
  std::vector<unsigned char> image(size_t(t->BufferSize()), 0xAA);
  t->ZeroBuffer(image.data());
  for (int16_t f = 4; f < t->NumFields(); ++f) {
    const unsigned char* at = image.data() + t->FieldOffset(f) - 16;
    int16_t blanks = t->FieldType(f) == kCharShort ? 2 : t->FieldType(f) == kCharLong ? 4 : 0;
    // The first two or four bytes of a code field are blanks and the rest zeros; in fields of
    // other types blanks is 0, so the expected bytes are zeros.
    for (int16_t b = 0; b < t->FieldSize(f); ++b) EXPECT_EQ(at[b], b < blanks ? ' ' : 0) << f;
  }
  t->Dispose();
}

TEST(RowText, FieldsEndWithATabOrALineFeed) {
  struct Case {
    const char* row;
    int n;
    const char* text;
    int number;
  };
  // An unfinished field counts as absent: in "a\tb\tc" field 2 is empty, and with a line feed
  // after the c it is "c". Fields beyond the row and text that is no number, as in the last two
  // cases, read as 0.
  const Case cases[] = {
      {"a\tb\tc", 2, "", 0},       {"a\tb\tc\n", 2, "c", 0}, {"12\t-7\t", 1, "-7", -7},
      {"12\t-7\t", 0, "12", 12},   {"x\t", 5, "", 0},        {"", 0, "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowGetText(c.row, c.n), c.text) << c.row << " " << c.n;
    EXPECT_EQ(RowGetInt(c.row, c.n), c.number);
  }
  // Room for a length byte and up to 255 characters; RowGetString puts the length first, so the
  // text begins at index 1.
  unsigned char text[256];
  RowGetString("ab\t", 0, text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "ab");
  EXPECT_DOUBLE_EQ(RowGetFloat("1.5\n", 0), 1.5);
  EXPECT_FALSE(UseRowCaching());
}

}  // namespace

// ---- The row cache ----------------------------------------------------------------------

namespace {

// A selection that makes up its rows: "row<n>" and the column list asked for, one line each.
class RowSource : public CFilesystemSelection {
 public:
  explicit RowSource(int32_t rows) : rows(rows) {}
  int32_t RecordsInSelection() const override { return rows; }
  int32_t SelectProgressive(const char* columns, int32_t from, int32_t to, int32_t, std::string& out,
                            ConstStringPtr) override {
    // Noted before the failure test, so a load that fails also appears in the list and repeated
    // attempts can be counted.
    calls.emplace_back(from, to);
    if (fail) return -1;
    // Both ends are included and the direction follows from them: from 49 to 20 runs backward and
    // gives 30 lines.
    int32_t step = to >= from ? 1 : -1, lines = 0;
    for (int32_t r = from;; r += step) {
      // The column text closes the line: "SLOT\n" brings the line feed that ends the row, so a
      // caller has to pass it.
      out += "row" + std::to_string(r) + "\t" + columns;
      ++lines;
      // Leaving after the row is written, not before, keeps the last row in and makes from == to
      // give one line.
      if (r == to) break;
    }
    return lines;
  }
  int32_t rows;
  bool fail = false;
  std::vector<std::pair<int32_t, int32_t>> calls;
};

using Calls = std::vector<std::pair<int32_t, int32_t>>;

TEST(RowCache, AMissLoadsTheWindowAheadClampedToTheLastRow) {
  RowSource rows(50);
  SelectCache cache(1200);
  std::string text;
  ASSERT_TRUE(cache.GetRow(&rows, 0, text, "SLOT\n"));
  EXPECT_EQ(text, "row0\tSLOT\n");
  EXPECT_EQ(RowGetText(text, 1), "SLOT");
  for (int32_t r = 0; r < 50; ++r) {
    ASSERT_TRUE(cache.GetRow(&rows, r, text, "SLOT\n"));
    EXPECT_EQ(RowGetText(text, 0), "row" + std::to_string(r));
  }
  // The cache has room for 1200 rows, but the load stops at row 49, and that one load serves the
  // 51 requests.
  EXPECT_EQ(rows.calls, (Calls{{0, 49}}));
}

TEST(RowCache, LoadsBackwardWhenTheRowsAheadAreHeld) {
  RowSource rows(100);
  SelectCache cache(30);
  std::string text;
  ASSERT_TRUE(cache.GetRow(&rows, 50, text, "\n"));
  ASSERT_TRUE(cache.GetRow(&rows, 49, text, "\n"));
  EXPECT_EQ(text, "row49\t\n");
  // Row 20 is the far end of the backward load, so it is answered without a third call.
  ASSERT_TRUE(cache.GetRow(&rows, 20, text, "\n"));
  EXPECT_EQ(rows.calls, (Calls{{50, 79}, {49, 20}}));
}

TEST(RowCache, AFullCacheReplacesTheRowFarthestAway) {
  RowSource rows(100);
  SelectCache cache(3);
  std::string text;
  ASSERT_TRUE(cache.GetRow(&rows, 0, text, "\n"));
  ASSERT_TRUE(cache.GetRow(&rows, 10, text, "\n"));
  for (int32_t r : {10, 11, 12}) EXPECT_TRUE(cache.GetRow(&rows, r, text, "\n"));
  // Two loads serve five requests. With room for three rows, the load at 10 has to push out rows 0
  // to 2, the farthest from it.
  EXPECT_EQ(rows.calls, (Calls{{0, 2}, {10, 12}}));
  // Turns a miss into a plain false with no load, which makes it possible to ask whether row 0 is
  // still held.
  cache.SetNoLoad(true);
  EXPECT_FALSE(cache.GetRow(&rows, 0, text, "\n"));
}

TEST(RowCache, AFailedLoadAnswersNoAndTheNextAskTriesAgain) {
  RowSource rows(10);
  SelectCache cache(20);
  std::string text;
  rows.fail = true;
  EXPECT_FALSE(cache.GetRow(&rows, 3, text, "\n"));
  rows.fail = false;
  EXPECT_TRUE(cache.GetRow(&rows, 3, text, "\n"));
  // The same range is asked for twice, so the failed load left nothing behind that would pass for
  // rows 3 to 9.
  EXPECT_EQ(rows.calls, (Calls{{3, 9}, {3, 9}}));
}

}  // namespace

namespace {

TEST(RowCache, AChangeToItsTableDropsARegisteredCacheAndOnlyThat) {
  RowSource rows(10);
  SelectCache transactions(20), names(20);
  RegisterSelectCache(5, &transactions);
  RegisterSelectCache(10, &names);
  std::string text;
  ASSERT_TRUE(transactions.GetRow(&rows, 0, text, "\n"));
  ASSERT_TRUE(names.GetRow(&rows, 0, text, "\n"));
  CSelection::InvalidateRecordCaches(5);
  // Without this a dropped row would be loaded again on request, and the two caches would look
  // alike.
  transactions.SetNoLoad(true);
  names.SetNoLoad(true);
  EXPECT_FALSE(transactions.GetRow(&rows, 0, text, "\n"));
  EXPECT_TRUE(names.GetRow(&rows, 0, text, "\n"));
  UnregisterSelectCache(&names);
  // The cache was registered for this table but has been taken off the list, so the change does
  // not reach it and its row stays.
  CSelection::InvalidateRecordCaches(10);
  EXPECT_TRUE(names.GetRow(&rows, 0, text, "\n"));
}  // transactions unregisters itself as it goes

}  // namespace

}  // namespace fsselection_test
