// The document file system object over real documents of the current schema, packed and
// with fixed slots: records of several tables written, the document closed and opened
// again, re-indexed with and without renumbering, each time with the same data and a sound
// structure; cache sizing by the machine's memory; opening what is no document; what the
// closes and flushes write and what they leave alone; damaged blocks refused by the
// re-index.
#include "database/filesys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "blockfile_fixture.h"
#include "database/blockcheck.h"
#include "database/btree.h"
#include "database/byteorder.h"
#include "database/pagecache.h"
#include "database/superblock.h"
#include "database/tablefile.h"
#include "foundation/files/filespec.h"
#include "foundation/text/numformat.h"
#include "foundation/files/xdatafile.h"
#include "schema/schema.h"
#include "platform/files.h"
#include "platform/sysinfo.h"
#include "structure_check.h"
#include "support/fail_capture.h"
#include "support/tempfolder.h"

namespace filesys_test {
namespace {

using qs_test::Slurp;
using qs_test::Spit;

constexpr uint64_t kGigabyte = 1073741824;

// A record's values of fields 4 onward, made from its number so that every indexed value is
// unique within its table and every field type is exercised.
std::vector<unsigned char> MakeFields(const tFileSchema& table, uint32_t n, std::mt19937& random) {
  uint32_t length = 0;
  for (int16_t f = 0; f < table.fieldCount; ++f) length += table.fields[f].length;
  std::vector<unsigned char> fields(length - kRecordHeaderSize, 0);
  for (int16_t f = 4; f < table.fieldCount; ++f) {
    const tFieldSchema& field = table.fields[f];
    if (field.name[0] > 0 && field.name[1] == '#') continue;
    bool indexed = field.flags & kFieldIndexed;
    if (!indexed && random() % 3 == 0) continue;
    unsigned char* at = fields.data() + field.offset - kRecordHeaderSize;
    uint32_t value = indexed ? n + 1 : uint32_t(random() % 100000);
    switch (field.type) {
      case kLong:
      case kDate:
      case kTime:
        std::memcpy(at, &value, 4);
        break;
      case kShort:
      case kBoolean: {
        uint16_t v = uint16_t(field.type == kBoolean ? value & 1 : value % 30000);
        std::memcpy(at, &v, 2);
        break;
      }
      case kCharLong:
        std::memcpy(at, "ABCD", 4);
        break;
      case kCharShort:
        std::memcpy(at, "XY", 2);
        break;
      case kDecimal: {
        int48 money{int16_t(0), uint32_t(value * 100)};
        std::memcpy(at, &money, sizeof money);
        break;
      }
      case kDouble: {
        double v = value / 8.0;
        std::memcpy(at, &v, 8);
        break;
      }
      case kFloat: {
        float v = float(value % 1000) / 4.0f;
        std::memcpy(at, &v, 4);
        break;
      }
      case kChar:
      case kByte:
        at[0] = uint8_t('a' + value % 26);
        break;
      case kString: {
        // Base 36 of the number keeps short codes unique; longer fields get more text.
        std::string text;
        for (uint32_t v = value; v > 0 || text.empty(); v /= 36) text += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36];
        if (!indexed) text += " note " + std::to_string(random() % 1000);
        size_t room = std::min<size_t>(field.length, 256) - 1;
        if (text.size() > room) text.resize(room);
        at[0] = uint8_t(text.size());
        std::memcpy(at + 1, text.data(), text.size());
        break;
      }
      default:
        break;
    }
  }
  return fields;
}

// Where two file images first differ, for failure messages; "same" when they do not.
std::string Difference(const std::string& a, const std::string& b) {
  if (a == b) return "same";
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "differ from byte " + std::to_string(i) + " (sizes " + std::to_string(a.size()) + ", " +
         std::to_string(b.size()) + ")";
}

// Every record of a table by sequence number: the fields from 4 on.
using Snapshot = std::map<int16_t, std::map<uint32_t, std::vector<unsigned char>>>;

class FileSysTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    gForceReindex = false;
    platform::SetPhysicalMemoryForTesting(8 * kGigabyte);
    path = folder.Path("Books.qsd");
  }
  void TearDown() override {
    CBlockFile::SetLazyChecksFrom(lazyChecksFrom);
    for (CFileSys* fs : made) fs->Dispose();
    platform::SetPhysicalMemoryForTesting(0);
    gProgressHooks = ProgressHooks{};
    gForceReindex = false;
  }

  bool Packed() const { return GetParam(); }

  // The tables filled: in a fixed-slot document only those whose records fit a block.
  std::vector<int16_t> SomeTables() const {
    std::vector<int16_t> chosen;
    for (int16_t t : {kAccountFile, kTransactionFile, kDetailFile, kNameFile, kProductFile, kJobFile}) {
      uint32_t length = 0;
      for (int16_t f = 0; f < gSchema8.tables[t].fieldCount; ++f) length += gSchema8.tables[t].fields[f].length;
      if (Packed() || length <= 4096 - 12) chosen.push_back(t);
    }
    return chosen;
  }

  CFileSys* Make(uint32_t cacheSize = kMinCacheBytes, bool packed = true) {
    auto* fs = new CFileSys;
    fs->IFileSys(&gSchema8, packed, cacheSize);
    made.push_back(fs);
    return fs;
  }

  // Opens the document as the application does: checked, passed through the block cache
  // as the working copy is made, free slots counted.
  CFileSys* OpenDocument(bool readOnly = false) {
    CFileSys* fs = Make(kMinCacheBytes, Packed());
    CFileSpec spec;
    spec.Specify(path.c_str());
    fs->Specify(&spec);
    fs->SetReadOnly(readOnly);
    fs->Open(true);
    EXPECT_EQ(fs->Error(), noErr);
    if (fs->Error() != noErr) return fs;
    EXPECT_EQ(fs->BlockFile()->CopyFork(nullptr, 0, true), noErr);
    fs->CalculateFreeSlots();
    return fs;
  }

  // The document's file system opened, its reading pass left to the test.
  CFileSys* OpenUnread() {
    CFileSys* fs = Make(kMinCacheBytes, Packed());
    CFileSpec spec;
    spec.Specify(path.c_str());
    fs->Specify(&spec);
    fs->Open(true);
    return fs;
  }

  CFileSys* NewDocument() {
    CFileSys* fs = Make(kMinCacheBytes, Packed());
    CFileSpec spec;
    spec.Specify(path.c_str());
    EXPECT_EQ(fs->New(&spec), noErr);
    fs->Open(true);
    EXPECT_EQ(fs->CheckError(), noErr);
    return fs;
  }

  void Close(CFileSys* fs, bool save = true) {
    EXPECT_EQ(fs->Close(save), noErr);
    fs->Dispose();
    made.erase(std::find(made.begin(), made.end(), fs));
  }

  // Writes count records into each table, then deletes every fifth of them.
  void Fill(CFileSys* fs, const std::vector<int16_t>& tableNumbers, uint32_t count, uint32_t seed = 1) {
    std::mt19937 random(seed);
    for (int16_t t : tableNumbers) {
      CLFile* table = fs->File(t);
      std::vector<tPRec> written;
      for (uint32_t n = 0; n < count; ++n) {
        auto fields = MakeFields(gSchema8.tables[t], n + seed * 100000, random);
        ASSERT_EQ(table->Write(fields.data(), kWriteAllocate, false, 0, 0), noErr) << "table " << t << " record " << n;
        written.push_back(table->Address());
      }
      for (size_t i = 0; i < written.size(); i += 5) {
        ASSERT_EQ(table->Seek(written[i]), noErr);
        ASSERT_EQ(table->Deallocate(), noErr);
      }
    }
  }

  static Snapshot Take(CFileSys* fs, const std::vector<int16_t>& tableNumbers) {
    Snapshot snapshot;
    for (int16_t t : tableNumbers) {
      CLFile* table = fs->File(t);
      CKey* key = fs->FirstKey(t);
      std::vector<tPRec> addresses;
      tPRec address = 0;
      EXPECT_EQ(key->First(&address), noErr);
      while (address != 0) {
        addresses.push_back(address);
        EXPECT_EQ(key->Next(&address), noErr);
      }
      for (tPRec a : addresses) {
        std::vector<unsigned char> fields(size_t(table->RecordLength()) - kRecordHeaderSize);
        EXPECT_EQ(table->Seek(a), noErr);
        EXPECT_EQ(table->Read(fields.data()), noErr);
        snapshot[t][table->SequenceNum()] = fields;
      }
      EXPECT_EQ(snapshot[t].size(), table->FileSize()) << "table " << t;
    }
    return snapshot;
  }

  // Every record of the tables read through their first keys: the first error met.
  static OSErr ReadEvery(CFileSys* fs, const std::vector<int16_t>& tableNumbers) {
    for (int16_t t : tableNumbers) {
      CLFile* table = fs->File(t);
      tPRec address = 0;
      if (OSErr error = fs->FirstKey(t)->First(&address)) return error;
      for (; address != 0;) {
        std::vector<unsigned char> fields(size_t(table->RecordLength()) - kRecordHeaderSize);
        if (OSErr error = table->Seek(address)) return error;
        if (OSErr error = table->Read(fields.data())) return error;
        if (OSErr error = fs->FirstKey(t)->Next(&address)) return error;
      }
    }
    return noErr;
  }

  qs_test::TempFolder folder;
  std::string path;
  std::vector<CFileSys*> made;
  const uint64_t lazyChecksFrom = CBlockFile::LazyChecksFromNow();
};

INSTANTIATE_TEST_SUITE_P(Storage, FileSysTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Packed" : "FixedSlots"; });

TEST_P(FileSysTest, RecordsSurviveCloseAndReopenWithASoundStructure) {
  CFileSys* fs = NewDocument();
  Fill(fs, SomeTables(), 300);
  EXPECT_SOUND_STRUCTURE(*fs);
  Snapshot before = Take(fs, SomeTables());
  ASSERT_EQ(before[kTransactionFile].size(), 240u);
  Close(fs);

  fs = OpenDocument();
  EXPECT_SOUND_STRUCTURE(*fs);
  EXPECT_EQ(Take(fs, SomeTables()), before);
  EXPECT_FALSE(gForceReindex);
  // The reopened document takes more records and stays sound.
  Fill(fs, {kTransactionFile}, 50, 7);
  EXPECT_SOUND_STRUCTURE(*fs);
  Close(fs);
  fs = OpenDocument();
  EXPECT_SOUND_STRUCTURE(*fs);
  EXPECT_EQ(fs->File(kTransactionFile)->FileSize(), 280u);
}

// The lines of a structure check, kept.
class KeptCheckLines : public MCheckReport {
 public:
  void Line(bool error, const char* text) override { lines.push_back((error ? "E " : "I ") + std::string(text)); }
  std::vector<std::string> lines;
};

// The open's pass with helper threads leaves the structure check, the free slots and the
// records as the pass on one thread does, sound or damaged.
TEST_P(FileSysTest, TheOpensPassKeepsTheSameStateWithHelperThreads) {
  CFileSys* made = NewDocument();
  Fill(made, SomeTables(), 1200);
  const uint32_t size = made->BlockFile()->BlockSize();
  Close(made);
  const std::string pristine = qs_test::Slurp(path);
  ASSERT_GT(pristine.size(), 4u * 262144) << "the pass must have several pieces";
  // A table's block in the middle of the document.
  uint32_t middle = uint32_t(pristine.size() / size / 2);
  while (LoadLittleEndian16(pristine.data() + size_t(middle) * size) != (Packed() ? kPackedDataBlockSig : kDataBlockSig))
    ++middle;
  auto resealed = [&](std::string& bytes, uint32_t block, auto change) {
    std::string one = bytes.substr(size_t(block) * size, size);
    change(one);
    bytes.replace(size_t(block) * size, size, qs_test::Sealed(one, block * size));
  };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    bool foundAtRead = false;  // left by the pass to the block's first read
    bool refusedAsDamage = false;  // the pass answers kBlockCheckErr
  };
  std::vector<Case> cases = {
      {"sound", [](std::string&) {}},
      {"a checksum", [&](std::string& d) { d[size_t(middle) * size + 500] ^= 1; }, true},
      {"a table number past the tables",
       [&](std::string& d) { resealed(d, middle, [](std::string& b) { StoreLittleEndian16(b.data() + 2, 999); }); }},
      {"a block numbered as another of its table",
       [&](std::string& d) { resealed(d, middle + 1, [](std::string& b) { StoreLittleEndian32(b.data() + 4, 1); }); }},
      // A record whose slot was never issued sends its block to its checksum at once.
      {"a checksum and a packed record's slot past those issued",
       [&](std::string& d) { d[size_t(middle) * size + kBlockHdrSize + 7] ^= 0x7F; }, false, true},
      // Last: the one case opened at the default length from which checks wait.
      {"a checksum in a document small enough to be checked whole at the open",
       [&](std::string& d) { d[size_t(middle) * size + 500] ^= 1; }},
  };
  struct Outcome {
    OSErr answer = noErr;
    int faults = 0;
    std::vector<std::string> lines;
    std::vector<uint32_t> byTable;
    Snapshot records;
    OSErr readError = noErr;
    bool damageFound = false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = pristine;
    c.damage(bytes);
    qs_test::Spit(path, bytes);
    if (c.refusedAsDamage && !Packed()) continue;
    CBlockFile::SetLazyChecksFrom(&c == &cases.back() ? lazyChecksFrom : 0);
    std::vector<Outcome> outcomes;
    const unsigned programsOwn = CBlockFile::ReadingHelpersNow();
    for (unsigned helpers : {0u, 3u}) {
      CBlockFile::SetReadingHelpers(helpers);
      CFileSys* fs = OpenUnread();
      ASSERT_EQ(fs->Error(), noErr);
      KeptCheckLines report;
      Outcome outcome;
      {
        BlockCheck check(fs, &report);
        fs->BlockFile()->SetCheckWhileReading(&check);
        outcome.answer = fs->BlockFile()->CopyFork(nullptr, 0, true);
        fs->BlockFile()->SetCheckWhileReading(nullptr);
        if (outcome.answer == noErr) {
          outcome.byTable = check.DataBlocksByTable();
          outcome.faults = check.Finish();
        }
      }
      outcome.lines = report.lines;
      if (outcome.answer == noErr && outcome.faults == 0) {
        fs->CalculateFreeSlots();
        if (c.foundAtRead)
          outcome.readError = ReadEvery(fs, SomeTables());
        else
          outcome.records = Take(fs, SomeTables());
        outcome.damageFound = fs->BlockFile()->DamageFound();
      }
      Close(fs, false);
      outcomes.push_back(outcome);
    }
    CBlockFile::SetReadingHelpers(programsOwn);
    EXPECT_EQ(outcomes[1].answer, outcomes[0].answer);
    EXPECT_EQ(outcomes[1].faults, outcomes[0].faults);
    EXPECT_EQ(outcomes[1].lines, outcomes[0].lines);
    EXPECT_EQ(outcomes[1].byTable, outcomes[0].byTable);
    EXPECT_EQ(outcomes[1].records, outcomes[0].records);
    EXPECT_EQ(outcomes[1].readError, outcomes[0].readError);
    EXPECT_EQ(outcomes[1].damageFound, outcomes[0].damageFound);
    if (&c == &cases[0]) {
      EXPECT_EQ(outcomes[0].faults, 0);
      EXPECT_FALSE(outcomes[0].records.empty());
    } else if (c.refusedAsDamage) {
      EXPECT_EQ(outcomes[0].answer, kBlockCheckErr);
    } else if (c.foundAtRead) {
      EXPECT_EQ(outcomes[0].answer, noErr);
      EXPECT_EQ(outcomes[0].readError, kBlockCheckErr);
      EXPECT_TRUE(outcomes[0].damageFound);
    } else {
      EXPECT_TRUE(outcomes[0].answer != noErr || outcomes[0].faults > 0);
    }
  }
}

// The open leaves a data block's checksum to the block's first load: a damaged one opens,
// and then its first read, or the first change the slot allocators would make in it (they
// load blocks with checks off), answers kBlockCheckErr, the document turns read-only, and
// the file stays as it was.
TEST_P(FileSysTest, ADamagedDataBlockIsFoundAtItsFirstLoadAndNothingIsWritten) {
  CFileSys* made = NewDocument();
  Fill(made, SomeTables(), 300);
  const uint32_t size = made->BlockFile()->BlockSize();
  Close(made);
  // Every data block of one table damaged, so that whichever the engine loads is one.
  const int16_t t = kAccountFile;
  std::string bytes = qs_test::Slurp(path);
  uint32_t damaged = 0;
  for (uint32_t b = 2; b < bytes.size() / size; ++b) {
    const char* block = bytes.data() + size_t(b) * size;
    const uint16_t signature = LoadLittleEndian16(block);
    if ((signature == kDataBlockSig || signature == kPackedDataBlockSig) && int16_t(LoadLittleEndian16(block + 2)) == t) {
      bytes[size_t(b) * size + size / 2] ^= 0x20;
      ++damaged;
    }
  }
  ASSERT_GT(damaged, 0u);
  qs_test::Spit(path, bytes);
  // As a large document is opened.
  CBlockFile::SetLazyChecksFrom(0);
  for (bool read : {true, false}) {
    SCOPED_TRACE(read ? "a read" : "a new record");
    // Opened as the application opens a working copy: its structure checked in the pass,
    // and the data blocks counted there rather than loaded again.
    CFileSys* fs = OpenUnread();
    ASSERT_EQ(fs->Error(), noErr);
    BlockCheck check(fs, nullptr);
    fs->BlockFile()->SetCheckWhileReading(&check);
    EXPECT_EQ(fs->BlockFile()->CopyFork(nullptr, 0, true), noErr);
    fs->BlockFile()->SetCheckWhileReading(nullptr);
    const std::vector<uint32_t> counted = check.DataBlocksByTable();
    fs->CalculateFreeSlots(&counted);
    EXPECT_FALSE(fs->BlockFile()->DamageFound());
    if (read) {
      EXPECT_EQ(ReadEvery(fs, {t}), kBlockCheckErr);
    } else {
      std::mt19937 random(7);
      auto fields = MakeFields(gSchema8.tables[t], 4242, random);
      // The fixed-slot allocator tells a free list it cannot follow as damaged structure.
      const OSErr error = fs->File(t)->Write(fields.data(), kWriteAllocate, false, 0, 0);
      EXPECT_TRUE(error == kBlockCheckErr || error == kBlockStructureErr) << error;
    }
    EXPECT_TRUE(fs->BlockFile()->DamageFound());
    EXPECT_TRUE(fs->BlockFile()->IsReadOnly());
    fs->Close(true);
    EXPECT_EQ(Difference(qs_test::Slurp(path), bytes), "same");
  }
}

TEST_P(FileSysTest, ReIndexRebuildsTheSameIndexesFromTheRecords) {
  for (bool renumber : {false, true}) {
    SCOPED_TRACE(renumber ? "renumbered" : "kept numbers");
    std::filesystem::remove(path);
    CFileSys* fs = NewDocument();
    Fill(fs, SomeTables(), 250);
    Snapshot before = Take(fs, SomeTables());
    Close(fs);

    fs = OpenDocument();
    uint32_t blocks = fs->BlockFile()->TotalBlocks();
    int opened = 0, steps = 0;
    static int* openedCount;
    static int* stepCount;
    openedCount = &opened;
    stepCount = &steps;
    gProgressHooks.open = [](int16_t message, int32_t) { EXPECT_EQ(message, 4 + (*openedCount)++); };
    gProgressHooks.update = [] { ++*stepCount; };
    ASSERT_EQ(fs->ReIndex(renumber), noErr);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(steps, int(2 * (blocks - 1)));
    EXPECT_SOUND_STRUCTURE(*fs);
    EXPECT_EQ(Take(fs, SomeTables()), before);
    // Each table's sequence counter is one past the greatest sequence number met.
    for (auto& [t, records] : before) EXPECT_EQ(fs->SuperBlock()->GetFileHdr(t)->GetSeqNum(), records.rbegin()->first + 1);
    // No block was added: the freed index pages were used again.
    EXPECT_EQ(fs->BlockFile()->TotalBlocks(), blocks);
    Close(fs);
    fs = OpenDocument();
    EXPECT_SOUND_STRUCTURE(*fs);
    EXPECT_EQ(Take(fs, SomeTables()), before);
    Close(fs);
  }
}

// A document whose stored index layout no longer matches the schema is re-indexed once and
// then opens without asking again.
TEST_P(FileSysTest, ReIndexDropsKeysTheSchemaNoLongerHas) {
  CFileSys* fs = NewDocument();
  Fill(fs, {kAccountFile}, 60);
  uint16_t keys = fs->SuperBlock()->NumKeyHdrs();
  fs->SuperBlock()->GetKeyHdr(kAccountFile, 8);  // Description, which has no index
  Close(fs);
  fs = OpenDocument();
  EXPECT_TRUE(gForceReindex);
  EXPECT_EQ(fs->SuperBlock()->NumKeyHdrs(), keys + 1);
  ASSERT_EQ(fs->ReIndex(false), noErr);
  EXPECT_EQ(fs->SuperBlock()->NumKeyHdrs(), keys);
  EXPECT_SOUND_STRUCTURE(*fs);
  Close(fs);
  gForceReindex = false;
  fs = OpenDocument();
  EXPECT_FALSE(gForceReindex);
  EXPECT_EQ(fs->File(kAccountFile)->FileSize(), 48u);
  EXPECT_SOUND_STRUCTURE(*fs);
}

// Indexes that lost items or gained stray ones, as a crash between a record and its keys
// leaves them, are whole again after a re-index.
TEST_P(FileSysTest, ReIndexRepairsDamagedIndexes) {
  CFileSys* fs = NewDocument();
  Fill(fs, {kAccountFile, kTransactionFile}, 120);
  Snapshot before = Take(fs, {kAccountFile, kTransactionFile});
  CLFile* transactions = fs->File(kTransactionFile);
  CKey* refs = transactions->Key(2);
  tPRec address = 0;
  ASSERT_EQ(refs->First(&address), noErr);
  ASSERT_EQ(transactions->Seek(address), noErr);
  ASSERT_EQ(transactions->Read(nullptr), noErr);
  ASSERT_EQ(refs->Remove(transactions->SysBufFieldPtr(4), address), noErr);
  unsigned char stray[16] = {5, 'S', 'T', 'R', 'A', 'Y'};
  ASSERT_EQ(transactions->Key(3)->Insert(stray, address, 99), noErr);
  EXPECT_FALSE(qs_test::CheckStructure(*fs).empty());
  ASSERT_EQ(fs->ReIndex(false), noErr);
  EXPECT_SOUND_STRUCTURE(*fs);
  EXPECT_EQ(Take(fs, {kAccountFile, kTransactionFile}), before);
}

// The open's shape check takes the leaves from what its reading pass kept and reads the
// trees' upper pages from their blocks: it answers as the check through the caches does, and
// finds an upper page resealed with a child that is no page.
TEST_P(FileSysTest, ShapeCheckAfterTheReadingPassAnswersAsTheCachesDo) {
  CFileSys* fs = NewDocument();
  Fill(fs, {kAccountFile}, 3000);
  const uint32_t blockSize = fs->BlockFile()->BlockSize();
  Close(fs);
  const std::string pristine = Slurp(path);
  // Each index's answer from the pass's heads, then through the caches.
  auto shapes = [&](bool withHeads) {
    CFileSys* opened = Make(kMinCacheBytes, Packed());
    CFileSpec spec;
    spec.Specify(path.c_str());
    opened->Specify(&spec);
    opened->Open(true);
    EXPECT_EQ(opened->Error(), noErr);
    IndexPageHeads heads;
    opened->BlockFile()->SetPageHeadsWhileReading(&heads);
    EXPECT_EQ(opened->BlockFile()->CopyFork(nullptr, 0, true), noErr);
    opened->BlockFile()->SetPageHeadsWhileReading(nullptr);
    std::vector<OSErr> answers;
    CLFile* table = opened->File(kAccountFile);
    for (int16_t k = 0; k < table->Schema()->keyCount; ++k)
      if (CKey* key = table->Key(k)) answers.push_back(key->CheckShape(withHeads ? &heads : nullptr));
    Close(opened, false);
    gForceReindex = false;
    return answers;
  };
  std::vector<OSErr> sound = shapes(true);
  EXPECT_EQ(sound, shapes(false));
  EXPECT_EQ(std::count(sound.begin(), sound.end(), noErr), std::ptrdiff_t(sound.size()));

  // Every upper page's first child made a position inside its own block header.
  std::string bytes = pristine;
  int upper = 0;
  for (size_t at = blockSize; at + blockSize <= bytes.size(); at += blockSize) {
    if (LoadLittleEndian16(bytes.data() + at) != kIndexBlockSig) continue;
    std::string block = bytes.substr(at, blockSize);
    for (uint32_t page = kBlockHdrSize; page + kPageSize <= blockSize; page += kPageSize) {
      if (!IndexPageHeads::IsUpper(reinterpret_cast<const unsigned char*>(block.data() + page))) continue;
      StoreLittleEndian32(block.data() + page + 2, uint32_t(at + 4));
      ++upper;
    }
    bytes.replace(at, blockSize, qs_test::Sealed(block, tFilepos(at)));
  }
  ASSERT_GT(upper, 0) << "no index of the document has upper pages";
  Spit(path, bytes);
  std::vector<OSErr> damaged = shapes(true);
  EXPECT_EQ(damaged, shapes(false));
  EXPECT_GT(std::count(damaged.begin(), damaged.end(), OSErr(kBlockStructureErr)), 0);

  // Every upper page claiming more items than a page holds.
  bytes = pristine;
  for (size_t at = blockSize; at + blockSize <= bytes.size(); at += blockSize) {
    if (LoadLittleEndian16(bytes.data() + at) != kIndexBlockSig) continue;
    std::string block = bytes.substr(at, blockSize);
    for (uint32_t page = kBlockHdrSize; page + kPageSize <= blockSize; page += kPageSize)
      if (IndexPageHeads::IsUpper(reinterpret_cast<const unsigned char*>(block.data() + page))) block[page] = char(255);
    bytes.replace(at, blockSize, qs_test::Sealed(block, tFilepos(at)));
  }
  Spit(path, bytes);
  std::vector<OSErr> overfull = shapes(true);
  EXPECT_EQ(overfull, shapes(false));
  EXPECT_GT(std::count(overfull.begin(), overfull.end(), OSErr(kBlockStructureErr)), 0);
}

// In a packed document every index entry's record number is its record's slot: the open's
// pass tries each leaf against the indexes' item sizes, and the shape check then finds a leaf
// resealed with an entry naming another record number, from the heads alone.
TEST_P(FileSysTest, ShapeCheckAfterTheReadingPassFindsAnEntryWithAnotherRecordNumber) {
  if (!Packed()) GTEST_SKIP() << "fixed-slot entries carry no slot of their own to compare";
  CFileSys* fs = NewDocument();
  Fill(fs, {kAccountFile}, 3000);
  const uint32_t blockSize = fs->BlockFile()->BlockSize();
  Close(fs);
  auto faults = [&]() {
    CFileSys* opened = Make(kMinCacheBytes, true);
    CFileSpec spec;
    spec.Specify(path.c_str());
    opened->Specify(&spec);
    opened->Open(true);
    EXPECT_EQ(opened->Error(), noErr);
    CLFile* table = opened->File(kAccountFile);
    std::vector<uint16_t> sizes;
    for (int16_t k = 0; k < table->Schema()->keyCount; ++k) sizes.push_back(uint16_t(table->Key(k)->ItemSize()));
    IndexPageHeads heads;
    heads.CheckRecordNumbers(sizes);
    opened->BlockFile()->SetPageHeadsWhileReading(&heads);
    EXPECT_EQ(opened->BlockFile()->CopyFork(nullptr, 0, true), noErr);
    opened->BlockFile()->SetPageHeadsWhileReading(nullptr);
    int found = 0;
    for (int16_t k = 0; k < table->Schema()->keyCount; ++k) found += table->Key(k)->CheckShape(&heads) != noErr;
    Close(opened, false);
    gForceReindex = false;
    return found;
  };
  EXPECT_EQ(faults(), 0);
  // The first item of the first leaf in use gets another record number.
  std::string bytes = Slurp(path);
  bool changed = false;
  for (size_t at = blockSize; at + blockSize <= bytes.size() && !changed; at += blockSize) {
    if (LoadLittleEndian16(bytes.data() + at) != kIndexBlockSig) continue;
    std::string block = bytes.substr(at, blockSize);
    for (uint32_t page = kBlockHdrSize; page + kPageSize <= blockSize && !changed; page += kPageSize) {
      const char* p = block.data() + page;
      if (uint8_t(p[0]) == 0 || LoadLittleEndian32(p + 2) != 0 || LoadLittleEndian32(p + 6) == 0xFFFFFFFF) continue;
      StoreLittleEndian32(block.data() + page + 14, LoadLittleEndian32(p + 14) + 1);
      changed = true;
    }
    bytes.replace(at, blockSize, qs_test::Sealed(block, tFilepos(at)));
  }
  ASSERT_TRUE(changed);
  Spit(path, bytes);
  EXPECT_EQ(faults(), 1);
}

TEST_P(FileSysTest, ReIndexOfAnEmptyDocumentOnlyResetsTheHeaders) {
  CFileSys* fs = NewDocument();
  ASSERT_EQ(fs->BlockFile()->TotalBlocks(), 2u);
  ASSERT_EQ(fs->ReIndex(true), noErr);
  EXPECT_EQ(fs->BlockFile()->TotalBlocks(), 2u);
  EXPECT_EQ(fs->SuperBlock()->GetFileHdr(kAccountFile)->GetSeqNum(), 1u);
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_P(FileSysTest, ReIndexRefusesADamagedBlockBeforeChangingAnything) {
  CFileSys* fs = NewDocument();
  Fill(fs, {kAccountFile}, 40);
  Close(fs);
  struct Case {
    const char* what;
    uint16_t signature;
    uint16_t table;
  };
  uint16_t dataSig = Packed() ? kPackedDataBlockSig : kDataBlockSig;
  uint16_t otherSig = Packed() ? kDataBlockSig : kPackedDataBlockSig;
  for (const Case& c : {Case{"table past the schema", dataSig, 31}, Case{"table far past the schema", dataSig, 40000},
                        Case{"unknown kind", 0xABCF, 0}, Case{"a second super block", kSuperBlockSig, 0},
                        Case{"other storage kind", otherSig, 0}}) {
    SCOPED_TRACE(c.what);
    std::string saved = Slurp(path);
    fs = OpenDocument();
    uint32_t blocks = fs->BlockFile()->TotalBlocks();
    tBlockHdr hdr;
    ASSERT_EQ(fs->BlockFile()->ReadHdr(blocks - 1, &hdr), noErr);
    hdr.signature = c.signature;
    hdr.word = c.table;
    ASSERT_EQ(fs->BlockFile()->WriteHdr(blocks - 1, hdr), noErr);
    uint32_t records = fs->File(kAccountFile)->FileSize();
    EXPECT_EQ(fs->ReIndex(false), kBlockStructureErr);
    EXPECT_EQ(fs->File(kAccountFile)->FileSize(), records);
    Close(fs, false);
    EXPECT_EQ(Difference(Slurp(path), saved), "same");
  }
}

TEST_P(FileSysTest, ReIndexRenumbersFixedSlotBlocksFromZero) {
  if (Packed()) GTEST_SKIP() << "packed blocks keep their numbers";
  CFileSys* fs = NewDocument();
  Fill(fs, {kAccountFile, kDetailFile}, 200);
  // Numbers with gaps, as a document that lost blocks of a table would have.
  uint32_t total = fs->BlockFile()->TotalBlocks();
  for (uint32_t b = 2; b < total; ++b) {
    tBlockHdr hdr;
    ASSERT_EQ(fs->BlockFile()->ReadHdr(b, &hdr), noErr);
    if (hdr.signature != kDataBlockSig) continue;
    hdr.number = hdr.number * 3 + 5;
    ASSERT_EQ(fs->BlockFile()->WriteHdr(b, hdr), noErr);
  }
  ASSERT_EQ(fs->ReIndex(true), noErr);
  std::map<uint16_t, uint32_t> next;
  for (uint32_t b = 2; b < total; ++b) {
    tBlockHdr hdr;
    ASSERT_EQ(fs->BlockFile()->ReadHdr(b, &hdr), noErr);
    if (hdr.signature == kDataBlockSig) {
      EXPECT_EQ(hdr.number, next[hdr.word]++);
    }
  }
  EXPECT_SOUND_STRUCTURE(*fs);
}

// The cache holds twice the document's length (at least 1,000,000 bytes), and never less
// than 64 MB, up to half the machine's memory; the page cache gets a quarter as many lines.
TEST(FileSysCacheTest, CacheIsSizedByTheDocumentAndTheMachinesMemory) {
  ischema(gSchema8);
  struct Case {
    uint64_t memory;
    uint32_t cacheSize;
    uint32_t requested;  // lines asked of the block cache
    uint32_t made;
  };
  for (const Case& c : {Case{8 * kGigabyte, 50 * 1048576, 12800, 12800}, Case{8 * kGigabyte, 100 * 1024, 8192, 8192},
                        Case{8 * kGigabyte, 0, 8192, 8192}, Case{8 * kGigabyte, 40 * 1048576, 10240, 10240},
                        Case{3 * 1048576, 50 * 1048576, 128, 512}}) {
    SCOPED_TRACE(c.cacheSize);
    platform::SetPhysicalMemoryForTesting(c.memory);
    auto* fs = new CFileSys;
    fs->IFileSys(&gSchema8, true, c.cacheSize);
    EXPECT_EQ(fs->Error(), noErr);
    EXPECT_EQ(fs->BlockFile()->BlockSize(), 8192u);
    EXPECT_EQ(fs->BlockFile()->HashSize(), c.requested);
    EXPECT_EQ(fs->BlockFile()->CacheLines(), c.made);
    EXPECT_EQ(fs->PageCache()->NumPages(), c.requested / 4);
    fs->Dispose();
  }
  platform::SetPhysicalMemoryForTesting(0);
}

TEST(FileSysCacheTest, TooSmallACacheLeavesOutOfMemoryAndNoCaches) {
  ischema(gSchema8);
  // Below 2 MB of memory the cache would get 100,000 bytes: twelve blocks of 8192 bytes.
  platform::SetPhysicalMemoryForTesting(1048576 / 4);
  auto* fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, kMinCacheBytes);
  EXPECT_EQ(fs->Error(), -108);
  EXPECT_EQ(fs->BlockFile()->CacheLines(), 0u);
  fs->Open(true);
  EXPECT_FALSE(fs->IsOpen());
  fs->Dispose();
  platform::SetPhysicalMemoryForTesting(0);
}

TEST(FileSysCacheTest, LargeDocumentsTurnOnLengthTracking) {
  ischema(gSchema8);
  platform::SetPhysicalMemoryForTesting(2 * 1048576);  // keeps the cache small
  qs_test::TempFolder folder;
  for (uint32_t size : {600000000u, 600000001u}) {
    SCOPED_TRACE(size);
    std::string path = folder.Path("Big" + std::to_string(size) + ".qsd");
    auto* fs = new CFileSys;
    fs->IFileSys(&gSchema8, true, size);
    CFileSpec spec;
    spec.Specify(path.c_str());
    ASSERT_EQ(fs->New(&spec), noErr);
    fs->Open(true);
    ASSERT_EQ(fs->Error(), noErr);
    // A tracked file grows ahead of its blocks and is cut back to them when it closes.
    uint64_t onDisk = std::filesystem::file_size(path);
    EXPECT_EQ(onDisk > 2 * 8192, size >= kLengthTrackingCacheSize);
    EXPECT_EQ(fs->Close(true), noErr);
    // Blocks 0 and 1 and the blob list's block.
    EXPECT_EQ(std::filesystem::file_size(path), 3u * 8192);
    fs->Dispose();
  }
  platform::SetPhysicalMemoryForTesting(0);
}

TEST_P(FileSysTest, OpeningWhatIsNoDocumentLeavesTheObjectClosedAndReusable) {
  Spit(path, std::string(20000, 'x'));
  CFileSys* fs = Make(kMinCacheBytes, Packed());
  CFileSpec spec;
  spec.Specify(path.c_str());
  fs->Specify(&spec);
  fs->Open(true);
  EXPECT_EQ(fs->Error(), kNotADocumentErr);
  EXPECT_FALSE(fs->IsOpen());
  EXPECT_EQ(fs->File(0), nullptr);
  EXPECT_FALSE(fs->BlockFile()->IsOpen());
  EXPECT_EQ(fs->CheckError(), kNotADocumentErr);
  EXPECT_EQ(fs->Error(), noErr);
  // The same object opens a document once there is one.
  Spit(path, "");
  fs->Open(true);
  ASSERT_EQ(fs->Error(), noErr);
  EXPECT_TRUE(fs->IsOpen());
  EXPECT_NE(fs->File(kAccountFile), nullptr);
  EXPECT_EQ(fs->BlockFile()->TotalBlocks(), 2u);
  CLFile* accounts = fs->File(kAccountFile);
  fs->Open(true);
  EXPECT_EQ(fs->Error(), opWrErr);
  EXPECT_TRUE(fs->IsOpen());
  EXPECT_EQ(fs->File(kAccountFile), accounts);
  EXPECT_EQ(fs->Close(true), noErr);
  EXPECT_EQ(std::filesystem::file_size(path), 3u * (Packed() ? 8192 : 4096));  // and the blob list's block
  // A missing file is the platform's error.
  std::filesystem::remove(path);
  fs->Open(true);
  EXPECT_EQ(fs->Error(), fnfErr);
  EXPECT_FALSE(fs->IsOpen());
}

TEST_P(FileSysTest, AClosedDocumentIsNotFollowedToWhereItMoved) {
  CFileSys* fs = NewDocument();
  EXPECT_EQ(fs->Close(true), noErr);
  std::filesystem::rename(path, path + ".moved");
  fs->Open(true);
  EXPECT_EQ(fs->Error(), fnfErr);
  EXPECT_FALSE(fs->IsOpen());
}

TEST_P(FileSysTest, CloseWithoutSavingAndReadOnlyCloseWriteNothing) {
  CFileSys* fs = NewDocument();
  Fill(fs, {kAccountFile}, 30);
  Close(fs);
  std::string saved = Slurp(path);

  // New blocks are appended to the file as they are made (the working copy, in the
  // application); the close itself writes nothing of the changes held in the caches.
  fs = OpenDocument();
  Fill(fs, {kAccountFile, kDetailFile}, 30, 3);
  EXPECT_GT(fs->BlockFile()->UnsavedChanges(), 0u);
  std::string before = Slurp(path);
  EXPECT_EQ(fs->Close(false), noErr);
  EXPECT_EQ(fs->BlockFile()->UnsavedChanges(), 0u);
  EXPECT_EQ(Difference(Slurp(path), before), "same");
  EXPECT_FALSE(fs->IsOpen());
  Close(fs, false);

  Spit(path, saved);
  fs = OpenDocument(true);
  char globals[16] = "changed";
  EXPECT_EQ(fs->WriteAppl(globals, 0, sizeof globals), noErr);
  EXPECT_EQ(fs->VClose(), noErr);
  EXPECT_EQ(fs->Close(true), noErr);
  EXPECT_EQ(Difference(Slurp(path), saved), "same");
}

TEST_P(FileSysTest, FlushLeavesTheSuperBlockAndIndexPagesButVCloseWritesThem) {
  CFileSys* fs = NewDocument();
  Close(fs);
  std::string empty = Slurp(path);
  fs = OpenDocument();
  Fill(fs, {kAccountFile}, 200);
  uint32_t blockSize = fs->BlockFile()->BlockSize();
  char globals[8] = "globals";
  ASSERT_EQ(fs->WriteAppl(globals, 0, sizeof globals), noErr);

  ASSERT_EQ(fs->Flush(), noErr);
  std::string flushed = Slurp(path);
  EXPECT_EQ(Difference(flushed.substr(0, blockSize), empty.substr(0, blockSize)), "same");  // the super block as it was
  EXPECT_EQ(flushed.substr(blockSize + 12, 8), std::string(globals, 8));
  // Index pages changed in the page cache are not yet in their blocks.
  std::string afterVClose;
  ASSERT_EQ(fs->VClose(), noErr);
  afterVClose = Slurp(path);
  EXPECT_NE(Difference(afterVClose.substr(0, blockSize), empty.substr(0, blockSize)), "same");
  EXPECT_NE(Difference(afterVClose, flushed), "same");
  EXPECT_EQ(afterVClose.size(), flushed.size());
  EXPECT_TRUE(fs->IsOpen());
  // A copy of the file as VClose left it is a whole document.
  std::string copy = folder.Path("Copy.qsd");
  Spit(copy, afterVClose);
  Close(fs, false);
  path = copy;
  fs = OpenDocument();
  EXPECT_SOUND_STRUCTURE(*fs);
  EXPECT_EQ(fs->File(kAccountFile)->FileSize(), 160u);
  char read[8] = {};
  EXPECT_EQ(fs->ReadAppl(read, 0, sizeof read), noErr);
  EXPECT_EQ(std::string(read, 8), std::string(globals, 8));
}

TEST_P(FileSysTest, TableNumbersOutsideTheSchemaGiveNoTable) {
  CFileSys* fs = NewDocument();
  EXPECT_EQ(fs->File(-1), nullptr);
  EXPECT_EQ(fs->File(gSchema8.tableCount), nullptr);
  EXPECT_EQ(fs->FirstKey(gSchema8.tableCount), nullptr);
  EXPECT_NE(fs->FirstKey(kTransactionFile), nullptr);
  EXPECT_EQ(fs->SetBlockAddrForSlot(31, 0, 2 * fs->BlockFile()->BlockSize()), kBlockStructureErr);
  EXPECT_EQ(fs->SetFreeCountForBlock(-1, 2 * fs->BlockFile()->BlockSize(), 0), kBlockStructureErr);
}

}  // namespace

namespace {

// Full text of an account: every stored value after a blank, the colour by its name, the
// fields kept out of searches left out; a fixed-slot table has none.
TEST_P(FileSysTest, FullTextNamesColoursAndLeavesOutHiddenFields) {
  CFileSys* fs = NewDocument();
  CLFile* accounts = fs->File(kAccountFile);
  const tFileSchema& schema = gSchema8.tables[kAccountFile];
  std::vector<unsigned char> fields(size_t(accounts->RecordLength()) - kRecordHeaderSize);
  accounts->ZeroBuffer(fields.data());
  auto put = [&](int16_t f, const std::string& text) {
    unsigned char* at = fields.data() + schema.fields[f].offset - kRecordHeaderSize;
    at[0] = uint8_t(text.size());
    std::memcpy(at + 1, text.data(), text.size());
  };
  put(4, "1-1100");              // Code
  put(6, "GRP");                 // Group, kept out of searches
  put(8, "Petty cash");          // Description
  uint16_t colour = 2;
  std::memcpy(fields.data() + schema.fields[18].offset - kRecordHeaderSize, &colour, 2);
  ASSERT_EQ(accounts->Write(fields.data(), kWriteAllocate, false, 0, 0), noErr);
  tPRec address = 0;
  ASSERT_EQ(fs->FirstKey(kAccountFile)->First(&address), noErr);
  ASSERT_EQ(accounts->Seek(address), noErr);
  std::string text = accounts->ReadFullText();
  if (!Packed()) {
    EXPECT_EQ(text, "");
    return;
  }
  EXPECT_EQ(text.rfind(" 1-1100", 0), 0u) << text;
  EXPECT_NE(text.find(" Petty cash"), std::string::npos) << text;
  EXPECT_NE(text.find(" Red"), std::string::npos) << text;
  EXPECT_EQ(text.find("GRP"), std::string::npos) << text;
  // The document's own colour names, once the data model installs them.
  ColourNamer saved = gColourNamer;
  gColourNamer = [](int16_t n, StringPtr name, int16_t) {
    const char* text = n == 2 ? "Scarlet" : "None";
    name[0] = uint8_t(std::strlen(text));
    std::memcpy(name + 1, text, name[0]);
  };
  EXPECT_NE(accounts->ReadFullText().find(" Scarlet"), std::string::npos);
  gColourNamer = saved;
  ASSERT_EQ(accounts->Seek(0), noErr);
  EXPECT_EQ(accounts->ReadFullText(), "");
}

}  // namespace

}  // namespace filesys_test
