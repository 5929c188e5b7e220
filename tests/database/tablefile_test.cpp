// Table files over real documents, each test run once with fixed slots and once with packed
// records: records written, read back, found by key and deleted; the header fields stamped;
// write masks; refused duplicates leaving records and indexes as they were; journal calls;
// damaged slots and images refused as errors; packed blocks kept closed up.
#include "database/tablefile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "blockfile_fixture.h"
#include "database/btree.h"
#include "database/byteorder.h"
#include "database/packedrecord.h"
#include "database/pagecache.h"
#include "database/selection.h"
#include "database/slotstorage.h"
#include "database/superblock.h"
#include "foundation/core/dates.h"
#include "platform/files.h"
#include "schema/schema.h"
#include "structure_check.h"
#include "support/fail_capture.h"

namespace {

using qs_test::BlockFileTest;

const unsigned char kSlotName[] = "\x04" "Slot";
const unsigned char kSeqName[] = "\x0E" "SequenceNumber";
const unsigned char kTimeName[] = "\x10" "LastModifiedTime";
const unsigned char kFreeName[] = "\x04" "FREE";
const unsigned char kCodeName[] = "\x04" "Code";
const unsigned char kAmountName[] = "\x06" "Amount";
const unsigned char kPostedName[] = "\x06" "Posted";
const unsigned char kKindName[] = "\x04" "Kind";
const unsigned char kNoteName[] = "\x04" "Note";

enum : int16_t { kCode = 4, kAmount = 5, kPosted = 6, kKind = 7, kNote = 8 };
constexpr int16_t kTable = 31;  // past the schema's own tables

tFieldSchema gFields[] = {
    {kSlotName, kLong, 4, kFieldIndexed | kFieldPrimary | kFieldUnsigned, 0},
    {kSeqName, kLong, 4, kFieldUnsigned, 0},
    {kTimeName, kTime, 4, 0, 0},
    {kFreeName, kLong, 4, 0, 0},
    {kCodeName, kString, 16, kFieldIndexed | kFieldPrimary, 0},
    {kAmountName, kLong, 4, 0, 0},
    {kPostedName, kLong, 4, kFieldPosted, 0},
    {kKindName, kCharShort, 2, 0, 0},
    {kNoteName, kString, 200, kFieldIndexed, 0},
};
tFileSchema gTable[] = {{9, 3, gFields, kNoParent, 1, kCodeName}};
tSchema gTestSchema = {1, 3, gTable};

struct Journalled {
  int16_t kind;
  char call;  // 'a'dd, 'm'odify, 'd'elete
  tPRec address;
  uint32_t sequence;
};

class RecordingJournal : public CTableFileJournal {
 public:
  void BeginTransaction(int16_t kind, const char*) override { current = kind; }
  void AddRecord(const void*, uint32_t, int16_t, tPRec address, uint32_t sequence) override {
    calls.push_back({current, 'a', address, sequence});
  }
  void ModifyRecord(const void*, uint32_t, int16_t, tPRec address, uint32_t sequence) override {
    calls.push_back({current, 'm', address, sequence});
  }
  void DeleteRecord(int16_t, tPRec address, uint32_t sequence) override {
    calls.push_back({current, 'd', address, sequence});
  }
  void EndTransaction() override { current = 0; }
  int16_t current = 0;
  std::vector<Journalled> calls;
};

class TableFileTest : public BlockFileTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    BlockFileTest::SetUp();
    ischema(gTestSchema);
    OpenTable(t, &gTable[0], kTable, GetParam());
    gTableFileJournal = &journal;
  }
  void TearDown() override {
    gTableFileJournal = nullptr;
    CloseTable(t, &gTable[0], kTable, Packed(), !damaged);
    BlockFileTest::TearDown();
  }

  bool Packed() const { return GetParam(); }
  size_t FieldsLength() const { return size_t(table->RecordLength()) - kRecordHeaderSize; }

  std::vector<unsigned char> Fields(const std::string& code, int32_t amount, int32_t posted = 0,
                                    const std::string& note = "") const {
    std::vector<unsigned char> fields(FieldsLength());
    table->ZeroBuffer(fields.data());
    PutString(fields, kCode, code);
    PutString(fields, kNote, note);
    std::memcpy(At(fields, kAmount), &amount, 4);
    std::memcpy(At(fields, kPosted), &posted, 4);
    return fields;
  }
  static unsigned char* At(std::vector<unsigned char>& fields, int16_t n) {
    return fields.data() + gFields[n].offset - kRecordHeaderSize;
  }
  static const unsigned char* At(const std::vector<unsigned char>& fields, int16_t n) {
    return fields.data() + gFields[n].offset - kRecordHeaderSize;
  }
  static void PutString(std::vector<unsigned char>& fields, int16_t n, const std::string& text) {
    unsigned char* at = At(fields, n);
    at[0] = uint8_t(text.size());
    std::memcpy(at + 1, text.data(), text.size());
  }
  static std::string GetString(const std::vector<unsigned char>& fields, int16_t n) {
    const unsigned char* at = At(fields, n);
    return std::string(reinterpret_cast<const char*>(at + 1), at[0]);
  }
  static int32_t GetLong(const std::vector<unsigned char>& fields, int16_t n) {
    int32_t value;
    std::memcpy(&value, At(fields, n), 4);
    return value;
  }

  // Adds a record; its address.
  tPRec Add(const std::string& code, int32_t amount = 0, const std::string& note = "") {
    auto fields = Fields(code, amount, 0, note);
    EXPECT_EQ(table->Write(fields.data(), kWriteAllocate, false, 0, 0), noErr);
    return table->Address();
  }
  // The address the code's index gives, 0 when none.
  tPRec FindCode(const std::string& code) {
    unsigned char key[16] = {};
    key[0] = uint8_t(code.size());
    std::memcpy(key + 1, code.data(), code.size());
    tPRec found = 0;
    if (table->Key(1)->Find(key, &found) != noErr) return 0;
    return found;
  }
  size_t KeyItems(int16_t n) {
    size_t count = 0;
    table->Key(n)->WalkTree([](tPRec, uint32_t, const void*, void* r) { ++*static_cast<size_t*>(r); }, &count);
    return count;
  }
  std::vector<unsigned char> ReadAt(tPRec address, OSErr* result = nullptr) {
    std::vector<unsigned char> fields(FieldsLength());
    EXPECT_EQ(table->Seek(address), noErr);
    OSErr error = table->Read(fields.data());
    if (result != nullptr)
      *result = error;
    else
      EXPECT_EQ(error, noErr);
    return fields;
  }

  OneTable t;
  CBlockFile*& file = t.file;
  CSuperBlock*& super = t.super;
  CPageCache*& cache = t.cache;
  CStorMan*& pages = t.pages;
  CLFile*& table = t.table;
  RecordingJournal journal;
  bool damaged = false;  // the test damages the document on purpose: no structural check
};

TEST(RecordHeader, IsSixteenBytesOfFourWords) {
  static_assert(sizeof(tRec) == kRecordHeaderSize);
  EXPECT_EQ(offsetof(tRec, Slot), 0u);
  EXPECT_EQ(offsetof(tRec, SequenceNumber), 4u);
  EXPECT_EQ(offsetof(tRec, LastModifiedTime), 8u);
  EXPECT_EQ(offsetof(tRec, FREE), 12u);
  EXPECT_EQ(int(kWritePrivileged), 0);
  EXPECT_EQ(int(kWriteAllocate), 3);
}

TEST_P(TableFileTest, WrittenRecordsReadBackAndAreFoundByTheirKeys) {
  std::vector<tPRec> addresses;
  for (int i = 0; i < 40; ++i) addresses.push_back(Add("C" + std::to_string(i), i * 10, "note"));
  EXPECT_EQ(table->FileSize(), 40u);
  EXPECT_EQ(KeyItems(0), 40u);
  EXPECT_EQ(KeyItems(2), 40u);
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(FindCode("C" + std::to_string(i)), addresses[i]) << i;
    auto fields = ReadAt(addresses[i]);
    EXPECT_EQ(GetString(fields, kCode), "C" + std::to_string(i));
    EXPECT_EQ(GetLong(fields, kAmount), i * 10);
    EXPECT_EQ(table->RecordNum(), uint32_t(i));
  }
  if (Packed()) {
    EXPECT_EQ(addresses[3], 3u | kPackedAddressBit);
    EXPECT_EQ(table->FileExtent(), 40u);
  } else {
    EXPECT_EQ(addresses[0] % 4096, kBlockHdrSize);
    EXPECT_EQ(addresses[1] - addresses[0], uint32_t(table->RecordLength()));
  }
}

TEST_P(TableFileTest, NewRecordsAreStampedWithSlotSequenceAndTime) {
  uint32_t counter = super->GetFileHdr(kTable)->GetSeqNum();
  tDate before = CurrentDateTime();
  Add("A");
  tDate after = CurrentDateTime();
  EXPECT_EQ(table->RecordNum(), 0u);
  EXPECT_EQ(table->SequenceNum(), counter + 1);
  EXPECT_GE(table->LastModifiedDate(), before);
  EXPECT_LE(table->LastModifiedDate(), after);

  auto fields = Fields("B", 1);
  ASSERT_EQ(table->Write(fields.data(), kWriteAllocate, false, 12345, 777), noErr);
  tPRec b = table->Address();
  ReadAt(b);
  EXPECT_EQ(table->RecordNum(), 1u);
  EXPECT_EQ(table->SequenceNum(), 777u);
  EXPECT_EQ(table->LastModifiedDate(), 12345u);

  // Kept time and no sequence: both stay; a null write changes nothing.
  fields = Fields("B", 2);
  ASSERT_EQ(table->Write(fields.data(), kWriteNormal, true, 0, 0), noErr);
  ASSERT_EQ(table->Write(nullptr, kWriteNormal, false, 0, 0), noErr);
  ReadAt(b);
  EXPECT_EQ(table->SequenceNum(), 777u);
  EXPECT_EQ(table->LastModifiedDate(), 12345u);
  EXPECT_EQ(GetLong(ReadAt(b), kAmount), 2);
}

TEST_P(TableFileTest, WriteMasksChooseWhichFieldsChange) {
  struct Case {
    tWriteMask mask;
    int32_t amount, posted;
  } cases[] = {{kWritePrivileged, 1, 99}, {kWriteNormal, 99, 2}, {kWriteCombined, 99, 99}};
  for (const Case& c : cases) {
    auto first = Fields("M" + std::to_string(c.mask), 1, 2);
    ASSERT_EQ(table->Write(first.data(), kWriteAllocate, false, 0, 0), noErr);
    tPRec address = table->Address();
    ReadAt(address);
    auto change = Fields("M" + std::to_string(c.mask), 99, 99);
    ASSERT_EQ(table->Write(change.data(), c.mask, false, 0, 0), noErr);
    auto back = ReadAt(address);
    EXPECT_EQ(GetLong(back, kAmount), c.amount) << c.mask;
    EXPECT_EQ(GetLong(back, kPosted), c.posted) << c.mask;
  }
}

// A write that lists the fields it set cuts a listed text too long for its field, as a
// write of the whole record does, and stores it, its index and the rest as read.
TEST_P(TableFileTest, AWriteListingItsFieldsCutsATextTooLongForItsField) {
  tPRec a = Add("LIST", 7, "kept");
  for (int round = 0; round < 2; ++round) {  // the second write follows the first unread
    auto fields = ReadAt(a);
    unsigned char* code = At(fields, kCode);
    code[0] = 16;  // the field's whole width: one byte too many
    std::memcpy(code + 1, round == 0 ? "ABCDEFGHIJKLMNO" : "PQRSTUVWXYZabcd", 15);
    const int16_t listed[] = {kCode};
    const tChangedFields changed{listed, 1, table->LoadedStamp()};
    ASSERT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0, &changed), noErr);
    auto back = ReadAt(a);
    const std::string cut = round == 0 ? "ABCDEFGHIJKLMNO" : "PQRSTUVWXYZabcd";
    EXPECT_EQ(GetString(back, kCode), cut);
    EXPECT_EQ(FindCode(cut), a);
    EXPECT_EQ(GetLong(back, kAmount), 7);
    EXPECT_EQ(GetString(back, kNote), "kept");
  }
  EXPECT_EQ(KeyItems(1), 1u);
}

// Records of very different lengths read in turn into one buffer, each changed by a listed
// write as a replace does: every byte read back is the record's own, none left from the one
// before, whichever order they come in.
TEST_P(TableFileTest, RecordsOfDifferentLengthsReadIntoOneBufferHoldNothingOfEachOther) {
  struct Shape {
    std::string code;
    int32_t amount;
    std::string note;
  };
  const std::vector<Shape> shapes = {{"FULL0", 123456, std::string(190, 'n')},
                                     {"S1", 0, ""},
                                     {"MIDDLE2", 0, "mid"},
                                     {"FULL3", -7, std::string(150, 'q')},
                                     {"S4", 0, ""},
                                     {"S5", 9, ""}};
  std::vector<tPRec> addresses;
  for (const Shape& shape : shapes) addresses.push_back(Add(shape.code, shape.amount, shape.note));
  std::vector<unsigned char> fields(FieldsLength());
  auto readInto = [&](size_t i) {
    ASSERT_EQ(table->Seek(addresses[i]), noErr);
    ASSERT_EQ(table->Read(fields.data()), noErr);
  };
  auto expectRecord = [&](size_t i, const std::string& code) {
    const auto expected = Fields(code, shapes[i].amount, 0, shapes[i].note);
    EXPECT_EQ(fields, expected) << "record " << i;
  };
  for (size_t i = 0; i < shapes.size(); ++i) {
    readInto(i);
    expectRecord(i, shapes[i].code);
    PutString(fields, kCode, "new-" + shapes[i].code);
    const int16_t listed[] = {kCode};
    const tChangedFields changed{listed, 1, table->LoadedStamp()};
    ASSERT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0, &changed), noErr);
  }
  for (size_t i : {size_t(0), size_t(1), size_t(4), size_t(3), size_t(2), size_t(5), size_t(0), size_t(4)}) {
    readInto(i);
    expectRecord(i, "new-" + shapes[i].code);
  }
}

TEST_P(TableFileTest, ChangedKeyValueMovesItsIndexItemOnly) {
  tPRec a = Add("OLD", 1, "n");
  Add("OTHER");
  ReadAt(a);
  uint32_t status = table->Status();
  auto fields = Fields("NEW", 1, 0, "n");
  ASSERT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), noErr);
  EXPECT_EQ(FindCode("OLD"), 0u);
  EXPECT_EQ(FindCode("NEW"), a);
  EXPECT_EQ(KeyItems(0), 2u);
  EXPECT_EQ(KeyItems(1), 2u);
  EXPECT_EQ(KeyItems(2), 2u);
  EXPECT_EQ(table->Status(), status + 1);
  EXPECT_FALSE(gForceReindex);
}

TEST_P(TableFileTest, DeletedRecordLeavesTheTableAndItsIndexes) {
  tPRec a = Add("A");
  tPRec b = Add("B");
  ReadAt(a);
  ASSERT_EQ(table->Deallocate(), noErr);
  EXPECT_FALSE(table->Found());
  EXPECT_EQ(table->FileSize(), 1u);
  EXPECT_EQ(FindCode("A"), 0u);
  EXPECT_EQ(FindCode("B"), b);
  EXPECT_EQ(KeyItems(0), 1u);
  EXPECT_EQ(KeyItems(2), 1u);
  OSErr result = noErr;
  ReadAt(a, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(GetString(ReadAt(b), kCode), "B");
  // The freed slot is used again.
  EXPECT_EQ(Add("C"), a);
  EXPECT_FALSE(gForceReindex);
}

TEST_P(TableFileTest, DuplicateKeyIsRefusedAndChangesNothing) {
  tPRec a = Add("A", 1, "x");
  tPRec b = Add("B", 2, "y");
  journal.calls.clear();

  auto twin = Fields("A", 3, 0, "z");
  EXPECT_EQ(table->Write(twin.data(), kWriteAllocate, false, 0, 0), kDuplicateKeyErr);
  auto clash = Fields("A", 4, 0, "w");
  ReadAt(b);
  EXPECT_EQ(table->Write(clash.data(), kWriteNormal, false, 0, 0), kDuplicateKeyErr);

  EXPECT_TRUE(journal.calls.empty());
  EXPECT_EQ(table->FileSize(), 2u);
  EXPECT_EQ(KeyItems(0), 2u);
  EXPECT_EQ(KeyItems(1), 2u);
  EXPECT_EQ(KeyItems(2), 2u);
  EXPECT_EQ(FindCode("A"), a);
  EXPECT_EQ(FindCode("B"), b);
  auto back = ReadAt(b);
  EXPECT_EQ(GetLong(back, kAmount), 2);
  EXPECT_EQ(GetString(back, kNote), "y");
  // The slot taken for the refused record is free again.
  EXPECT_EQ(Add("C"), Packed() ? (2u | kPackedAddressBit) : b + uint32_t(table->RecordLength()));
  EXPECT_FALSE(gForceReindex);
}

TEST_P(TableFileTest, EveryChangeIsJournalledAsItsOwnTransaction) {
  tPRec a = Add("A");
  uint32_t sequence = table->SequenceNum();
  ReadAt(a);
  auto fields = Fields("A", 5);
  ASSERT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), noErr);
  ASSERT_EQ(table->Deallocate(), noErr);
  ASSERT_EQ(journal.calls.size(), 3u);
  const char calls[] = {'a', 'm', 'd'};
  const int16_t kinds[] = {kTransAddRecord, kTransModifyRecord, kTransDeleteRecord};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(journal.calls[i].call, calls[i]);
    EXPECT_EQ(journal.calls[i].kind, kinds[i]);
    EXPECT_EQ(journal.calls[i].address, a);
    EXPECT_EQ(journal.calls[i].sequence, sequence);
  }
}

TEST_P(TableFileTest, ReadWithoutRecordGivesEmptyValues) {
  std::vector<unsigned char> fields(FieldsLength(), 0xEE);
  EXPECT_EQ(table->Read(fields.data()), Packed() ? noErr : 1);
  EXPECT_EQ(GetLong(fields, kAmount), 0);
  EXPECT_EQ(GetString(fields, kCode), "");
  const unsigned char* kind = At(fields, kKind);
  EXPECT_EQ(std::string(kind, kind + 2), Packed() ? std::string(2, '\0') : std::string("  "));
}

TEST_P(TableFileTest, KeyOutOfRangeIsFatal) {
  EXPECT_THROW(table->Key(-1), qs_test::FailCalled);
  EXPECT_THROW(table->Key(3), qs_test::FailCalled);
}

TEST_P(TableFileTest, DamagedRecordIsAnErrorNotACrash) {
  damaged = true;
  tPRec a = Add("A", 1);
  Add("B", 2);
  if (Packed()) {
    // The first image's length leads past the block.
    unsigned char* block = nullptr;
    ASSERT_EQ(file->GetCacheBufferPtr(2 * 4096, true, &block), noErr);
    StoreLittleEndian16(block + kBlockHdrSize + 2, 0xFFF0);
  } else {
    // A slot whose header says it is negative.
    uint32_t bad = 0x80000001;
    ASSERT_EQ(file->WriteSomeCached(a, &bad, 4), noErr);
  }
  OSErr result = noErr;
  auto fields = ReadAt(a, &result);
  if (Packed()) {
    EXPECT_EQ(result, 1);
  }
  fields = Fields("A", 9);
  EXPECT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), kBlockStructureErr);
  // The damage the change met leaves the file read-only: every later change is refused
  // before it begins, reads go on.
  EXPECT_TRUE(file->IsReadOnly());
  ReadAt(a, &result);
  EXPECT_EQ(table->Deallocate(), wrPermErr);

  // Addresses that are no slot of this table.
  if (!Packed()) {
    for (tPRec bogus : {tPRec(2 * 4096 + 5), tPRec(4096 * 50), tPRec(1 * 4096 + 12)}) {
      EXPECT_EQ(table->Seek(bogus), noErr);
      EXPECT_EQ(table->Read(nullptr), kBlockStructureErr) << bogus;
      EXPECT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), wrPermErr);
    }
  } else {
    EXPECT_EQ(table->Seek(77 | kPackedAddressBit), noErr);
    EXPECT_EQ(table->Read(nullptr), 1);
    EXPECT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), wrPermErr);
  }
}

TEST_P(TableFileTest, OneFieldIsReadWithoutLoadingTheRecord) {
  tPRec a = Add("A", 41, "alpha");
  Add("B", 42, "beta");
  table->Seek(a);
  const unsigned char* note = table->ReadAndFetchOneField(kNote);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(note + 1), note[0]), "alpha");
  int32_t amount = 0;
  std::memcpy(&amount, table->ReadAndFetchOneField(kAmount), 4);
  EXPECT_EQ(amount, 41);
  table->Seek(Packed() ? (90 | kPackedAddressBit) : a + 4096 * 40);
  EXPECT_EQ(table->ReadAndFetchOneField(kNote)[0], 0);
}

TEST_P(TableFileTest, SlotHeadersAreRenumberedForTheBlocksNewPlace) {
  if (Packed()) GTEST_SKIP() << "fixed slots only";
  tPRec a = Add("A");
  Add("B");
  // The indexes still hold the old numbers until the full re-index rebuilds them.
  damaged = true;
  uint32_t block = a / 4096;
  tBlockHdr hdr;
  ASSERT_EQ(file->ReadHdr(block, &hdr), noErr);
  hdr.number = 2;
  ASSERT_EQ(file->WriteHdr(block, hdr), noErr);
  ASSERT_EQ(table->RewriteSlotHeaders(block, 2), noErr);
  uint32_t perBlock = (4096 - kBlockHdrSize) / uint32_t(table->RecordLength());
  ReadAt(a);
  EXPECT_EQ(table->RecordNum(), 2 * perBlock);
  ReadAt(a + uint32_t(table->RecordLength()));
  EXPECT_EQ(table->RecordNum(), 2 * perBlock + 1);
  EXPECT_EQ(FindCode("B"), a + uint32_t(table->RecordLength()));
}

// "@" is a wildcard only in a user's search pattern: between stored values it is a letter.
// A change of a code holding it moves the code's index items, and a unique index judges a
// duplicate by the codes as they stand.
TEST_P(TableFileTest, CodesHoldingAtSignsKeepEveryIndexInStepWithTheData) {
  struct Case {
    const char* code;
    const char* changed;  // which the code, read as a pattern, would match
  } cases[] = {{"@", "A"}, {"X@", "XY"}, {"@@", "@A"}, {"a@b", "axb"}};
  auto exactly = [&](const std::string& code) {
    unsigned char key[16] = {uint8_t(code.size())};
    std::memcpy(key + 1, code.data(), code.size());
    tPRec found = 0;
    EXPECT_EQ(table->Key(1)->FindUniqueAndGetAddr(key, 0, &found), noErr);
    return found;
  };
  auto problems = [&] {
    qs_test::StructureInput input;
    input.file = file;
    input.super = super;
    input.cache = cache;
    input.packed = Packed();
    input.tables = {{kTable, &gTable[0], table}};
    return qs_test::Describe(qs_test::CheckStructure(input));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    tPRec first = Add(c.code, 1, c.code);
    ASSERT_EQ(problems(), "");
    EXPECT_EQ(exactly(c.code), first);

    ReadAt(first);
    auto changed = Fields(c.changed, 1, 0, c.changed);
    ASSERT_EQ(table->Write(changed.data(), kWriteNormal, false, 0, 0), noErr);
    EXPECT_EQ(problems(), "");
    EXPECT_EQ(exactly(c.code), 0u);
    EXPECT_EQ(exactly(c.changed), first);

    // The old code is free again; the new one is taken.
    table->Seek(0);
    tPRec second = Add(c.code, 2, c.code);
    EXPECT_NE(second, 0u);
    EXPECT_EQ(problems(), "");
    table->Seek(0);
    auto twin = Fields(c.changed, 3);
    EXPECT_EQ(table->Write(twin.data(), kWriteAllocate, false, 0, 0), kDuplicateKeyErr);
    EXPECT_EQ(problems(), "");

    // Deleted and added again.
    ReadAt(first);
    ASSERT_EQ(table->Deallocate(), noErr);
    EXPECT_EQ(problems(), "");
    EXPECT_EQ(exactly(c.changed), 0u);
    ReadAt(second);
    ASSERT_EQ(table->Deallocate(), noErr);
    EXPECT_EQ(problems(), "");
    EXPECT_EQ(exactly(c.code), 0u);
    tPRec again = Add(c.code, 4, c.code);
    EXPECT_EQ(exactly(c.code), again);
    EXPECT_EQ(problems(), "");
  }
  // Every code kept its own item: "@" stands beside "@@" and none matched another.
  EXPECT_EQ(KeyItems(1), std::size(cases));
  EXPECT_EQ(KeyItems(2), std::size(cases));
  EXPECT_FALSE(gForceReindex);
}

// A write or delete whose store fails is undone whole: the record, its keys and the journal
// stay as they were, and the same change goes through once the store works again.
TEST_P(TableFileTest, AStoreThatFailsLeavesRecordIndexesAndJournalAsTheyWere) {
  tPRec a = Add("A", 1, "x");
  tPRec b = Add("B", 2, "y");
  journal.calls.clear();
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr { return dskFulErr; };
  ReadAt(a);
  auto change = Fields("C", 3, 0, "z");
  EXPECT_EQ(table->Write(change.data(), kWriteNormal, false, 0, 0), dskFulErr);
  table->Seek(0);
  EXPECT_EQ(table->Write(change.data(), kWriteAllocate, false, 0, 0), dskFulErr);
  ReadAt(b);
  EXPECT_EQ(table->Deallocate(), dskFulErr);
  gRecordStoreFault = nullptr;

  EXPECT_TRUE(journal.calls.empty());
  EXPECT_EQ(table->FileSize(), 2u);
  for (int16_t k = 0; k < 3; ++k) EXPECT_EQ(KeyItems(k), 2u) << k;
  EXPECT_EQ(FindCode("A"), a);
  EXPECT_EQ(FindCode("B"), b);
  EXPECT_EQ(FindCode("C"), 0u);
  auto back = ReadAt(a);
  EXPECT_EQ(GetLong(back, kAmount), 1);
  EXPECT_EQ(GetString(back, kNote), "x");
  EXPECT_EQ(GetString(ReadAt(b), kCode), "B");

  ReadAt(a);
  ASSERT_EQ(table->Write(change.data(), kWriteNormal, false, 0, 0), noErr);
  ReadAt(b);
  ASSERT_EQ(table->Deallocate(), noErr);
  EXPECT_EQ(FindCode("C"), a);
  EXPECT_EQ(FindCode("B"), 0u);
  ASSERT_EQ(journal.calls.size(), 2u);
  EXPECT_EQ(journal.calls[0].call, 'm');
  EXPECT_EQ(journal.calls[1].call, 'd');
}

INSTANTIATE_TEST_SUITE_P(Storage, TableFileTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Packed" : "FixedSlots"; });

}  // namespace

namespace {

class PackedBlockTest : public TableFileTest {
 protected:
  // The block holding the slot's image, 0 when none does.
  uint32_t BlockOf(uint32_t slot) {
    for (uint32_t b = 2; b < file->TotalBlocks(); ++b) {
      unsigned char* block = nullptr;
      EXPECT_EQ(file->GetCacheBufferPtr(b * 4096, false, &block), noErr);
      if (LoadLittleEndian16(block) == kPackedDataBlockSig && table->FindRecordInBlock(block, slot)) return b;
    }
    return 0;
  }
  // The end of the images from offset 12, where the end word must stand.
  uint32_t UsedEnd(uint32_t b) {
    unsigned char* block = nullptr;
    EXPECT_EQ(file->GetCacheBufferPtr(b * 4096, false, &block), noErr);
    uint32_t at = kBlockHdrSize;
    while (at < 4096 - 2 && LoadLittleEndian16(block + at) != 0) {
      uint16_t length = LoadLittleEndian16(block + at + 2);
      if (length == 0) break;
      at += length;
    }
    return at;
  }
  // Damages the stored image of a record whose note is "victim": the note's length then
  // leads past the image.
  void DamageVictimNote(tPRec victim) {
    uint32_t slot = victim & ~kPackedAddressBit;
    unsigned char* block = nullptr;
    ASSERT_EQ(file->GetCacheBufferPtr(BlockOf(slot) * 4096, true, &block), noErr);
    unsigned char* image = table->FindRecordInBlock(block, slot);
    ASSERT_NE(image, nullptr);
    const std::string note = "\x06victim";
    auto* end = image + LoadLittleEndian16(image + kPackedLengthAt);
    auto* at = std::search(image + kPackedHeaderLength, end, note.begin(), note.end());
    ASSERT_NE(at, end);
    *at = 0xFF;
  }
};

TEST_P(PackedBlockTest, GrownRecordMovesToABlockWithRoomAndTheOldBlockClosesUp) {
  tPRec grown = Add("X", 1, "short");
  const std::string longNote(190, 'n');
  uint32_t first = BlockOf(0), i = 1, last = first;
  for (; last == first && i < 100; ++i) {
    Add("F" + std::to_string(i), 0, longNote);
    last = BlockOf(i);
  }
  ASSERT_NE(last, first);
  uint32_t endBefore = UsedEnd(first);
  ReadAt(grown);
  auto fields = Fields("X", 1, 0, longNote);
  ASSERT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), noErr);
  EXPECT_EQ(BlockOf(0), last);
  EXPECT_LT(UsedEnd(first), endBefore);
  for (uint32_t s = 1; s < i; ++s) EXPECT_NE(BlockOf(s), 0u) << s;
  EXPECT_EQ(GetString(ReadAt(grown), kNote), longNote);
  table->Seek(0);
  EXPECT_EQ(GetString(ReadAt(grown), kNote), longNote);
}

// A grown record that needs a new block when the file cannot grow (here a file size limit,
// as a full disk) stays whole where it was.
TEST_P(PackedBlockTest, GrownRecordThatFindsNoRoomOnAFullDiskStaysWhereItWas) {
  tPRec grown = Add("X", 1, "short");
  auto* packs = static_cast<CPackMan*>(table->Storage());
  // Every block filled until none has room for a small record, let alone a grown one.
  auto roomy = [&] {
    for (uint32_t b = 2; b < file->TotalBlocks(); ++b) {
      unsigned char* block = nullptr;
      EXPECT_EQ(file->GetCacheBufferPtr(b * 4096, false, &block), noErr);
      if (LoadLittleEndian16(block) == kPackedDataBlockSig && packs->GetFreeCountForBlock(b * 4096) >= 64) return true;
    }
    return false;
  };
  for (int i = 0; roomy() && i < 2000; ++i) Add("S" + std::to_string(i));
  ASSERT_FALSE(roomy());
  journal.calls.clear();
  uint32_t length = 0;
  ASSERT_EQ(file->GetLength(&length), noErr);
  struct rlimit limit {}, kept {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
  limit = kept;
  limit.rlim_cur = length;
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  ReadAt(grown);
  auto fields = Fields("X", 1, 0, std::string(190, 'n'));
  OSErr error = table->Write(fields.data(), kWriteNormal, false, 0, 0);
  setrlimit(RLIMIT_FSIZE, &kept);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_NE(error, noErr);
  EXPECT_TRUE(journal.calls.empty());
  EXPECT_EQ(GetString(ReadAt(grown), kNote), "short");
  EXPECT_EQ(FindCode("X"), grown);
  // With room to grow the same write goes through.
  ReadAt(grown);
  ASSERT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), noErr);
  EXPECT_EQ(GetString(ReadAt(grown), kNote), std::string(190, 'n'));
}

TEST_P(PackedBlockTest, DeletingTheOnlyRecordLeavesTheEndWordAtTheStart) {
  tPRec only = Add("ONLY", 1, "x");
  uint32_t b = BlockOf(0);
  ASSERT_NE(b, 0u);
  ReadAt(only);
  ASSERT_EQ(table->Deallocate(), noErr);
  EXPECT_EQ(UsedEnd(b), kBlockHdrSize);
  // The whole block is free again: a record filling it goes there.
  Add("NEXT", 2, std::string(190, 'y'));
  EXPECT_EQ(BlockOf(0), b);
}

// Many records to a block, added, rewritten longer and shorter, deleted and their slots
// reused, each note spelling image headers of the table's slots: after every change each
// live record reads back as last written, found afresh.
TEST_P(PackedBlockTest, RecordsReadBackAsWrittenWhileTheirNeighboursMove) {
  uint32_t seed = 2026;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  int writes = 0;
  // Unique from its first letter, so that a rewrite always changes the note's index item.
  auto Note = [&next, &writes](size_t length) {
    std::string note = "w" + std::to_string(writes++) + " ";
    while (note.size() + kPackedHeaderLength <= length) {
      unsigned char header[kPackedHeaderLength] = {};
      StoreLittleEndian16(header + kPackedFormatAt, kPackedWriteFormat);
      StoreLittleEndian16(header + kPackedLengthAt, uint16_t(kPackedHeaderLength * (1 + next() % 4)));
      StoreLittleEndian32(header + kPackedSlotAt, next() % 48);
      note.append(reinterpret_cast<const char*>(header), sizeof header);
    }
    note.resize(length, 'n');
    return note;
  };
  std::map<tPRec, std::pair<std::string, std::string>> live;  // address: code, note
  auto AnyLive = [&] {
    auto it = live.begin();
    std::advance(it, next() % live.size());
    return it;
  };
  int made = 0;
  for (int step = 0; step < 400; ++step) {
    uint32_t what = live.size() < 4 ? 0 : next() % 10;
    if (what < 4) {
      std::string code = "R" + std::to_string(made++), note = Note(next() % 190);
      tPRec address = Add(code, 1, note);
      ASSERT_NE(address, 0u);
      live[address] = {code, note};
    } else if (what < 8) {
      auto it = AnyLive();
      table->Seek(0);
      ReadAt(it->first);
      it->second.second = Note(next() % 190);
      auto fields = Fields(it->second.first, 1, 0, it->second.second);
      ASSERT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), noErr) << step;
    } else {
      auto it = AnyLive();
      table->Seek(0);
      ReadAt(it->first);
      ASSERT_EQ(table->Deallocate(), noErr) << step;
      live.erase(it);
    }
    for (const auto& [address, values] : live) {
      table->Seek(0);
      auto fields = ReadAt(address);
      ASSERT_EQ(GetString(fields, kCode), values.first) << "step " << step;
      ASSERT_EQ(GetString(fields, kNote), values.second) << "step " << step << " " << values.first;
    }
  }
  for (const auto& [address, values] : live)
    EXPECT_NE(BlockOf(address & ~kPackedAddressBit), 0u) << "a walk of the blocks finds " << values.first;
  EXPECT_GT(file->TotalBlocks(), 3u) << "the records spread over several blocks";
}

// Runs of rewrites through full blocks, forward, backward, hopping between blocks, with
// deletions and additions in the run and the records ahead read while the run is under way
// (their places then lag their images): every record reads back as last written, found
// afresh, and its notes spell image headers of the table's slots, so that a record looked
// for at a wrong offset would be found there.
TEST_P(PackedBlockTest, RunsOfRewritesThroughBlocksKeepEveryRecordFindable) {
  enum Order { kForward, kBackward, kTwoBlocksInTurn };
  struct Run {
    const char* name;
    Order order;
    int grow;        // bytes a rewrite adds to the note (negative: takes off)
    int deleteEvery; // 0: none
    int addEvery;    // 0: none
  };
  const Run runs[] = {
      {"forward, growing", kForward, 9, 0, 0},
      {"forward, shrinking", kForward, -9, 0, 0},
      {"forward, unchanged length", kForward, 0, 0, 0},
      {"backward, growing", kBackward, 9, 0, 0},
      {"two blocks in turn", kTwoBlocksInTurn, 5, 0, 0},
      {"forward, deleting some", kForward, 7, 5, 0},
      {"forward, adding some", kForward, -4, 0, 6},
      // A new record between rewrites leaves the run through the other block going.
      {"forward, growing, a record added after each", kForward, 9, 0, 1},
      {"two blocks in turn, a record added after each", kTwoBlocksInTurn, -3, 0, 1},
  };
  int made = 0;
  auto Note = [&made](size_t length, uint32_t salt) {
    std::string note = "n" + std::to_string(made++) + " ";
    while (note.size() + kPackedHeaderLength <= length) {
      unsigned char header[kPackedHeaderLength] = {};
      StoreLittleEndian16(header + kPackedFormatAt, kPackedWriteFormat);
      StoreLittleEndian16(header + kPackedLengthAt, uint16_t(kPackedHeaderLength * (1 + salt % 3)));
      StoreLittleEndian32(header + kPackedSlotAt, salt++ % 64);
      note.append(reinterpret_cast<const char*>(header), sizeof header);
    }
    note.resize(length, 'p');
    return note;
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    std::map<tPRec, std::pair<std::string, std::string>> live;  // address: code, note
    std::vector<tPRec> order;
    for (int i = 0; i < 80; ++i) {
      std::string code = "C" + std::to_string(made), note = Note(40 + i % 3, uint32_t(i));
      tPRec address = Add(code, 1, note);
      ASSERT_NE(address, 0u);
      live[address] = {code, note};
      order.push_back(address);
    }
    if (run.order == kBackward) std::reverse(order.begin(), order.end());
    if (run.order == kTwoBlocksInTurn) {
      std::vector<tPRec> mixed;
      for (size_t i = 0; i < order.size() / 2; ++i) {
        mixed.push_back(order[i]);
        mixed.push_back(order[order.size() / 2 + i]);
      }
      order = mixed;
    }
    auto check = [&](tPRec address, const char* when) {
      table->Seek(0);
      auto fields = ReadAt(address);
      ASSERT_EQ(GetString(fields, kCode), live[address].first) << when;
      ASSERT_EQ(GetString(fields, kNote), live[address].second) << when << " " << live[address].first;
    };
    for (size_t k = 0; k < order.size(); ++k) {
      tPRec address = order[k];
      if (!live.count(address)) continue;
      table->Seek(0);
      ReadAt(address);
      if (run.deleteEvery != 0 && k % size_t(run.deleteEvery) == 3) {
        ASSERT_EQ(table->Deallocate(), noErr) << k;
        live.erase(address);
      } else {
        auto& values = live[address];
        values.second = Note(size_t(std::max(0, int(values.second.size()) + run.grow)), uint32_t(k * 7));
        auto fields = Fields(values.first, 1, 0, values.second);
        ASSERT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), noErr) << k;
      }
      if (run.addEvery != 0 && k % size_t(run.addEvery) == 2 % size_t(run.addEvery)) {
        std::string code = "A" + std::to_string(made), note = Note(30, uint32_t(k));
        tPRec added = Add(code, 1, note);
        ASSERT_NE(added, 0u);
        live[added] = {code, note};
      }
      // The next records of the run, and one far off, read while the run goes on.
      for (size_t ahead = k + 1; ahead < std::min(order.size(), k + 3); ++ahead)
        if (live.count(order[ahead])) check(order[ahead], "ahead");
      if (live.count(order[(k * 13) % order.size()])) check(order[(k * 13) % order.size()], "far");
    }
    for (const auto& entry : live) check(entry.first, "after the run");
    for (const auto& [address, values] : live)
      EXPECT_NE(BlockOf(address & ~kPackedAddressBit), 0u) << "a walk of the blocks finds " << values.first;
  }
}

// An image whose place is already known is checked again when it is found: damage to it is
// refused as the walk of its block would refuse it, its neighbours before it stay whole, and
// once mended it is found again.
TEST_P(PackedBlockTest, DamagedImageIsRefusedAlthoughItsPlaceIsKnown) {
  struct Case {
    const char* what;
    uint32_t at;  // in the image
    uint32_t bytes;
    int width;
  } cases[] = {
      {"mark", kPackedFormatAt, 0x0000, 2},
      {"length past the block", kPackedLengthAt, 0xFFF0, 2},
      {"length below a header", kPackedLengthAt, 4, 2},
      {"another slot", kPackedSlotAt, 7777, 4},
  };
  // Every case's records first: the first damage a change meets leaves the file read-only.
  std::vector<std::pair<tPRec, tPRec>> records;
  for (size_t round = 0; round < std::size(cases); ++round) {
    std::string tag = std::to_string(round);
    tPRec before = Add("B" + tag, 1, "before");
    records.emplace_back(before, Add("V" + tag, 2, "victim"));
    Add("A" + tag, 3, "after");
  }
  int round = 0;
  for (const Case& c : cases) {
    std::string tag = std::to_string(round);
    auto [before, victim] = records[size_t(round)];
    // The first refusal is the damage's; the file is then read-only and refuses the rest.
    OSErr refused = round++ == 0 ? kBlockStructureErr : OSErr(wrPermErr);
    table->Seek(0);
    ReadAt(victim);  // its place is known now
    uint32_t slot = victim & ~kPackedAddressBit;
    uint32_t b = BlockOf(slot);
    ASSERT_NE(b, 0u) << c.what;
    unsigned char* block = nullptr;
    ASSERT_EQ(file->GetCacheBufferPtr(b * 4096, true, &block), noErr);
    unsigned char* image = table->FindRecordInBlock(block, slot);
    ASSERT_NE(image, nullptr);
    unsigned char saved[kPackedHeaderLength];
    std::memcpy(saved, image, sizeof saved);
    if (c.width == 2)
      StoreLittleEndian16(image + c.at, uint16_t(c.bytes));
    else
      StoreLittleEndian32(image + c.at, c.bytes);

    table->Seek(0);
    OSErr result = noErr;
    ReadAt(victim, &result);
    EXPECT_EQ(result, 1) << c.what;
    auto fields = Fields("V" + tag, 9);
    EXPECT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), refused) << c.what;
    EXPECT_TRUE(file->IsReadOnly());
    table->Seek(0);
    table->Seek(victim);
    EXPECT_EQ(table->Deallocate(), wrPermErr) << c.what;
    table->Seek(0);
    EXPECT_EQ(GetString(ReadAt(before), kNote), "before") << c.what;

    std::memcpy(image, saved, sizeof saved);
    table->Seek(0);
    EXPECT_EQ(GetString(ReadAt(victim), kNote), "victim") << c.what;
  }
}

// One field read alone still refuses an image damaged in another of its values.
TEST_P(PackedBlockTest, OneFieldOfAnImageDamagedElsewhereReadsAsNothing) {
  damaged = true;
  tPRec victim = Add("V", 7, "victim");
  table->Seek(victim);
  int32_t amount = 0;
  std::memcpy(&amount, table->ReadAndFetchOneField(kAmount), 4);
  ASSERT_EQ(amount, 7);
  ASSERT_NO_FATAL_FAILURE(DamageVictimNote(victim));
  table->Seek(0);
  table->Seek(victim);
  std::memcpy(&amount, table->ReadAndFetchOneField(kAmount), 4);
  EXPECT_EQ(amount, 0);
  EXPECT_EQ(table->ReadAndFetchOneField(kNote)[0], 0);
}

// A read of every record with a first test visits exactly the records whose field passes
// it, and every record it could not read (its fields zeros, untested), whatever the test.
TEST_P(PackedBlockTest, AReadOfAllWithATestVisitsThePassingAndTheUnreadable) {
  damaged = true;
  for (int32_t i = -3; i <= 12; ++i) Add("R" + std::to_string(i + 3), i);
  ASSERT_NO_FATAL_FAILURE(DamageVictimNote(Add("V", 40, "victim")));

  struct Row {
    uint8_t outcomes;  // 1 below, 2 equal, 4 above
    int64_t bound;
    std::vector<int32_t> passing;
  } rows[] = {
      {4, 9, {10, 11, 12}},  {1, -2, {-3}},         {2, 5, {5}},
      {3, -2, {-3, -2}},     {6, 12, {12}},         {5, 0, {-3, -2, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {0, 0, {}},
  };
  struct Visit {
    std::vector<int32_t> amounts;
    int unreadable = 0;
    const unsigned char* fields;
    uint32_t offset;
  };
  std::vector<unsigned char> fields(FieldsLength(), 0xEE);
  int16_t wanted = kAmount;
  for (const Row& row : rows) {
    tStoredIntegerTest test;
    ASSERT_TRUE(tStoredIntegerTest::KindOf(gFields[kAmount], &test.kind));
    test.outcomes = row.outcomes;
    test.offset = uint32_t(gFields[kAmount].offset - kRecordHeaderSize);
    test.bound = row.bound;
    Visit visit{{}, 0, fields.data(), test.offset};
    auto visitor = [](uint32_t, OSErr error, void* reference) {
      auto* v = static_cast<Visit*>(reference);
      int32_t amount = 0;
      std::memcpy(&amount, v->fields + v->offset, 4);
      if (error != noErr) {
        ++v->unreadable;
        EXPECT_EQ(amount, 0);
      } else {
        v->amounts.push_back(amount);
      }
      return true;
    };
    EXPECT_TRUE(table->ReadFieldsOfAll(&wanted, 1, nullptr, fields.data(), visitor, &visit, &test));
    std::sort(visit.amounts.begin(), visit.amounts.end());
    EXPECT_EQ(visit.amounts, row.passing) << int(row.outcomes) << " " << row.bound;
    EXPECT_EQ(visit.unreadable, 1);
  }
}

// A read of all the records of one field notes where it found each value, and a read after
// it takes the values from there while their block is unchanged: every change of a block
// between two reads (a record rewritten, grown so that its neighbours move, deleted, added, a
// change taken back, the cache's blocks read again from the file, and damage of each kind
// written into the block) is seen by the next read exactly as a read that notes nothing (of
// two fields) sees it.
TEST_P(PackedBlockTest, ARepeatedReadOfAllSeesEveryChangeOfTheBlocksBetweenTwoReads) {
  damaged = true;
  std::vector<tPRec> records;
  for (int32_t i = 0; i < 30; ++i)
    records.push_back(Add("R" + std::to_string(i), 1000 + i,
                          i % 3 == 0 ? "victim" : "note " + std::to_string(i)));
  using Scan = std::map<uint32_t, std::pair<OSErr, int32_t>>;  // by slot: error, amount
  auto readAll = [&](std::vector<int16_t> wanted) {
    struct Visit {
      Scan scan;
      const unsigned char* amount;
    };
    std::vector<unsigned char> fields(FieldsLength(), 0xEE);
    Visit visit{{}, fields.data() + gFields[kAmount].offset - kRecordHeaderSize};
    auto visitor = [](uint32_t slot, OSErr error, void* reference) {
      auto* v = static_cast<Visit*>(reference);
      int32_t amount = 0;
      std::memcpy(&amount, v->amount, 4);
      v->scan[slot] = {error, amount};
      return true;
    };
    EXPECT_TRUE(table->ReadFieldsOfAll(wanted.data(), int(wanted.size()), nullptr, fields.data(),
                                       visitor, &visit));
    return visit.scan;
  };
  auto slotOf = [&](size_t i) { return records[i] & ~kPackedAddressBit; };
  // The stored image of a record, as the undo log keeps it before a change.
  auto storedImage = [&](size_t i) {
    unsigned char* block = nullptr;
    EXPECT_EQ(file->GetCacheBufferPtr(BlockOf(slotOf(i)) * 4096, false, &block), noErr);
    const unsigned char* image = table->FindRecordInBlock(block, slotOf(i));
    return std::vector<unsigned char>(image, image + LoadLittleEndian16(image + kPackedLengthAt));
  };
  auto rewrite = [&](size_t i, int32_t amount, const std::string& note) {
    ReadAt(records[i]);
    auto fields = Fields("R" + std::to_string(i), amount, 0, note);
    ASSERT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), noErr);
  };
  // Writes into the record's image in its block, as damage would leave it.
  auto damage = [&](size_t i,
                    const std::function<void(unsigned char* image, unsigned char* values)>& how) {
    unsigned char* block = nullptr;
    ASSERT_EQ(file->GetCacheBufferPtr(BlockOf(slotOf(i)) * 4096, true, &block), noErr);
    unsigned char* image = table->FindRecordInBlock(block, slotOf(i));
    ASSERT_NE(image, nullptr);
    how(image, image + kPackedHeaderLength);
  };
  // What the unpacker makes of the record's amount in its stored image.
  auto unpacked = [&](size_t i) -> std::pair<OSErr, int32_t> {
    const std::vector<unsigned char> image = storedImage(i);
    std::vector<unsigned char> fields(FieldsLength(), 0);
    OSErr error = UnpackOneTaggedPString(LoadLittleEndian16(image.data()), gTable[0],
                                         image.data() + kPackedHeaderLength,
                                         uint32_t(image.size()) - kPackedHeaderLength, kAmount,
                                         fields.data(), uint32_t(fields.size()));
    return {error, error == noErr ? GetLong(fields, kAmount) : 0};
  };
  // The tagged value of a field in an image's values (one-byte tags).
  auto valueOf = [](unsigned char* values, int field) {
    while (values[0] != 0 && values[0] != field) values += values[1] + 2;
    return values;
  };
  std::vector<unsigned char> beforeUndo;
  struct Change {
    const char* what;
    std::function<void()> make;
    size_t record;  // whose amount the next read gives, with the error
    OSErr error;
    int32_t amount;
  } changes[] = {
      {"an amount rewritten in place", [&] { rewrite(4, 77, "note 4"); }, 4, noErr, 77},
      {"a note grown, the images after it moved", [&] { rewrite(1, 1001, std::string(150, 'g')); },
       2, noErr, 1002},
      {"a record deleted",
       [&] {
         table->Seek(records[5]);
         ASSERT_EQ(table->Deallocate(), noErr);
       },
       6, noErr, 1006},
      {"a record added", [&] { records.push_back(Add("N", 55, "new")); }, 30, noErr, 55},
      {"a change made",
       [&] {
         beforeUndo = storedImage(7);
         rewrite(7, -5, "note 7");
       },
       7, noErr, -5},
      {"the change taken back",
       [&] { ASSERT_EQ(table->UndoModify(records[7], beforeUndo.data(), true), noErr); }, 7, noErr,
       1007},
      {"the cache's blocks read again from the file",
       [&] {
         ASSERT_EQ(file->FlushCache(), noErr);
         file->CacheForget();
       },
       8, noErr, 1008},
      {"a value past the amount damaged", [&] { DamageVictimNote(records[9]); }, 9,
       kPackedRecordErr, 0},
      {"the amount's length leading past the image",
       [&] {
         damage(12,
                [&](unsigned char*, unsigned char* values) { valueOf(values, kAmount)[1] = 0xFF; });
       },
       12, kPackedRecordErr, 0},
      // Read as the general reader reads them (the last value stored over the first; a
      // lenient scan of the text).
      {"the amount stored twice",
       [&] {
         damage(15, [&](unsigned char*, unsigned char* values) {
           valueOf(values, kCode)[0] = kAmount;
         });
       },
       15, noErr, 15},
      {"the amount's text no number",
       [&] {
         damage(16,
                [&](unsigned char*, unsigned char* values) { valueOf(values, kAmount)[2] = 'x'; });
       },
       16, noErr, 16},
      {"the amount's tag a field below 4",
       [&] {
         damage(17,
                [&](unsigned char*, unsigned char* values) { valueOf(values, kAmount)[0] = 2; });
       },
       17, kPackedRecordErr, 0},
      // The last image of its block (the one added): an image behind a broken mark is
      // found by its noted place by the first read after the damage only.
      {"the image's mark broken",
       [&] {
         damage(30, [&](unsigned char* image, unsigned char*) {
           StoreLittleEndian16(image + kPackedFormatAt, 0x1111);
         });
       },
       30, 1, 0},
  };
  readAll({kAmount});
  for (const Change& change : changes) {
    ASSERT_EQ(readAll({kAmount}), readAll({kAmount, kKind})) << "before " << change.what;
    ASSERT_NO_FATAL_FAILURE(change.make());
    const Scan scan = readAll({kAmount});
    EXPECT_EQ(scan, readAll({kAmount, kKind})) << change.what;
    const auto found = scan.find(slotOf(change.record));
    ASSERT_NE(found, scan.end()) << change.what;
    EXPECT_EQ(found->second.first, change.error) << change.what;
    EXPECT_EQ(found->second.second, change.amount) << change.what;
    if (change.error != 1) { EXPECT_EQ(found->second, unpacked(change.record)) << change.what; }
    EXPECT_EQ(readAll({kAmount}), scan) << "read again after " << change.what;
  }
}

// Reads of more fields than keep their notes, in turn and between changes: each read of a
// field agrees with a read that notes nothing, whichever field's notes were let go.
TEST_P(PackedBlockTest, ReadsOfMoreFieldsThanKeepNotesAgreeWithReadsThatNoteNothing) {
  std::vector<tPRec> records;
  for (int32_t i = 0; i < 20; ++i)
    records.push_back(Add("R" + std::to_string(i), i * 3, "n" + std::to_string(i)));
  // By slot: the field's bytes, after a read of it alone, or of it and one more (unnoted).
  auto readAll = [&](int16_t field, bool alone) {
    struct Visit {
      std::map<uint32_t, std::vector<unsigned char>> bytes;
      const unsigned char* at;
      uint32_t length;
    };
    std::vector<unsigned char> fields(FieldsLength(), 0);
    Visit visit{
        {}, fields.data() + gFields[field].offset - kRecordHeaderSize, gFields[field].length};
    auto visitor = [](uint32_t slot, OSErr error, void* reference) {
      auto* v = static_cast<Visit*>(reference);
      EXPECT_EQ(error, noErr);
      v->bytes[slot] = std::vector<unsigned char>(v->at, v->at + v->length);
      return true;
    };
    int16_t wanted[] = {field, int16_t(field == kCode ? kAmount : kCode)};
    EXPECT_TRUE(
        table->ReadFieldsOfAll(wanted, alone ? 1 : 2, nullptr, fields.data(), visitor, &visit));
    return visit.bytes;
  };
  const int16_t fieldsRead[] = {kCode, kAmount, kPosted, kKind, kNote};
  for (int round = 0; round < 4; ++round) {
    for (int16_t field : fieldsRead) {
      EXPECT_EQ(readAll(field, true), readAll(field, false))
          << "round " << round << ", field " << field;
      EXPECT_EQ(readAll(field, true), readAll(field, false))
          << "round " << round << ", field " << field;
    }
    ReadAt(records[size_t(round)]);
    auto fields = Fields("R" + std::to_string(round), -round, 5, std::string(40 + round, 'x'));
    ASSERT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), noErr);
  }
}

INSTANTIATE_TEST_SUITE_P(Storage, PackedBlockTest, ::testing::Values(true),
                         [](const auto&) { return "Packed"; });

}  // namespace
