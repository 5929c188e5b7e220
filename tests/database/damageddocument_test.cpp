// Documents damaged in ways the block checksums cannot see (blocks resealed after the damage,
// an index item naming an impossible record, a super block older than the blocks), opened
// through the real open path: a working copy checked block by block, then every table listed
// in every index order, searched, written to and saved. Nothing may end the process or read
// outside memory, and nothing inconsistent may be written back without the document being
// flagged for re-indexing or the damage reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "blockfile_fixture.h"
#include "database/blockfile.h"
#include "foundation/bytes/bigendian.h"
#include "database/btree.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/session.h"
#include "database/superblock.h"
#include "database/tablefile.h"
#include "foundation/core/fail.h"
#include "journal_document.h"
#include "platform/alert.h"
#include "platform/files.h"
#include "schema/schema.h"
#include "structure_check.h"
#include "support/fail_capture.h"
#include "support/tempfolder.h"

namespace {

using qs_test::JournalDocument;

class DamagedDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    gForceReindex = false;
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    gIFS = nullptr;
    gForceReindex = false;
    gGodMode = false;
    platform::HeadlessAlerts::Instance().Reset();
  }

  std::string Path() const { return folder.Root() + "/Books.qsd"; }

  // A saved document after operations 1 to n of the journal script.
  void MakeDocument(int n) {
    JournalDocument document(folder.Root());
    ASSERT_TRUE(document.Create());
    ASSERT_EQ(document.Open(), kRestoreNothing);
    document.RunScript(n, 0);
    ASSERT_EQ(document.Save(), noErr);
  }

  // Every table listed in every index order and searched on each indexed field for the
  // first record's value; then a new record written to every table.
  static void Exercise(CFileSys* fs) {
    gIFS = fs;
    for (int16_t t = 0; t < fs->NumTables(); ++t) {
      CLFile* table = fs->File(t);
      if (table == nullptr) continue;
      auto* s = static_cast<CFilesystemSelection*>(CSelection::New(t, ""));
      std::vector<unsigned char> image(size_t(s->BufferSize()));
      std::vector<unsigned char> first;
      for (int16_t key = 0; key < s->TableSchema()->keyCount; ++key) {
        s->AllRecords();
        s->SortByKey(key, kAscending);
        s->Tabularise();  // the order as a table of addresses, as the field sorts make it
        for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) {
          s->LoadRecord(image.data());
          if (first.empty() && s->LastReadError() == noErr) first = image;
        }
      }
      for (int16_t f = 4; f < s->NumFields() && !first.empty(); ++f) {
        const unsigned char* value = first.data() + s->FieldOffset(f) - 16;
        // Every field scanned straight through the table's blocks, the indexed ones also
        // searched through their index.
        tType type = s->TableSchema()->fields[f].type;
        if (type == 0 || type == kFloat || type > kBinary) continue;  // not searchable
        s->AllRecords();
        s->SearchRaw(int16_t(kSearchNew | kSearchScanFlag), f, kRelEqual, value, nullptr);
        if (!s->IsIndexed(f)) continue;
        s->SearchRaw(kSearchNew, f, kRelEqual, value, nullptr);
        for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) s->LoadRecord(image.data());
      }
      if (s->NumFields() > 5) {
        const int16_t fields[] = {4, int16_t(s->NumFields() - 1)};
        const tDirection dirs[] = {kAscending, kDescending};
        s->AllRecords();
        s->VSortByField(2, fields, dirs);
      }
      s->ZeroBuffer(image.data());
      s->CreateAndWrite(image.data());
      s->Dispose();
    }
    gIFS = nullptr;
  }

  // Opens the document, exercises it and saves it. Unless the document stays flagged for
  // re-indexing, the save holds no fault the document did not have when it opened: damage
  // no check at open can see (a record's indexed value changed under its index item) is
  // carried, never added to.
  void OpenUseAndSave(const std::string& trace) {
    SCOPED_TRACE(trace);
    bool flagged = false;
    std::vector<std::string> atOpen;
    try {
      JournalDocument document(folder.Root());
      gForceReindex = false;
      if (document.Open() < 0) return;  // refused whole: nothing written
      if (!gForceReindex) atOpen = qs_test::CheckStructure(*document.fs);
      Exercise(document.fs);
      // The flag the document keeps: re-indexed as the application does, it must be sound,
      // unless the damage is more than re-indexing can mend (then the flag stays).
      if (gForceReindex) flagged = document.fs->ReIndex(false) != noErr;
      document.Save();
    } catch (const qs_test::FailCalled& failure) {
      ADD_FAILURE() << "process end: " << failure.what();
      return;
    }
    if (flagged) return;
    JournalDocument saved(folder.Root());
    ASSERT_GE(saved.Open(), 0);
    std::vector<std::string> added;
    for (const std::string& problem : qs_test::CheckStructure(*saved.fs))
      if (std::find(atOpen.begin(), atOpen.end(), problem) == atOpen.end()) added.push_back(problem);
    EXPECT_EQ(qs_test::Describe(added), "");
  }

  qs_test::TempFolder folder{"damaged"};
};

TEST_F(DamagedDocument, AnIndexItemNamingRecord0x7FFFFFFFGivesCleanErrors) {
  MakeDocument(4);
  {
    JournalDocument document(folder.Root());
    ASSERT_EQ(document.Open(), kRestoreNothing);
    for (int16_t t : qs_test::kScriptTables) {
      CLFile* table = document.fs->File(t);
      for (int16_t k = 0; k < gSchema8.tables[t].keyCount; ++k) {
        CKey* key = table->Key(k);
        tPRec address = 0;
        ASSERT_EQ(key->First(&address), noErr);
        int16_t length = 0;
        for (int16_t f = 0; f < gSchema8.tables[t].fieldCount; ++f)
          if ((gSchema8.tables[t].fields[f].flags & kFieldIndexed) && gSchema8.tables[t].fields[f].keyNumber == k)
            length = int16_t(gSchema8.tables[t].fields[f].length);
        ASSERT_GT(length, 0);
        auto* stored = static_cast<const unsigned char*>(key->KeyPtr());
        std::vector<unsigned char> value(stored, stored + length);
        gGodMode = true;  // a duplicate of a unique value goes in all the same
        ASSERT_EQ(key->Insert(value.data(), address, 0x7FFFFFFF), noErr);
        gGodMode = false;
      }
    }
    ASSERT_EQ(document.Save(), noErr);
  }
  OpenUseAndSave("items naming record 0x7FFFFFFF");
}

TEST_F(DamagedDocument, ATablesOnlyBlockWithABadResealedSlotMapGivesCleanErrors) {
  MakeDocument(2);
  std::string bytes = qs_test::Slurp(Path());
  const uint32_t size = 8192;
  // Every packed block's first record marked free: nothing in it registers any more.
  for (uint32_t at = 2 * size; at + size <= bytes.size(); at += size) {
    if (LoadLittleEndian16(bytes.data() + at) != kPackedDataBlockSig) continue;
    StoreLittleEndian16(bytes.data() + at + kBlockHdrSize, 0);
    bytes.replace(at, size, qs_test::Sealed(bytes.substr(at, size), at));
  }
  qs_test::Spit(Path(), bytes);
  OpenUseAndSave("no records registered");
  OpenUseAndSave("opened again after the save");
}

TEST_F(DamagedDocument, AStaleSuperBlockIsFoundAtOpenAndReindexingMakesTheDocumentSound) {
  MakeDocument(3);
  std::string earlier = qs_test::Slurp(Path());
  {
    JournalDocument document(folder.Root());
    ASSERT_EQ(document.Open(), kRestoreNothing);
    document.opsDone = 3;
    document.RunScript(9, 0);
    ASSERT_EQ(document.Save(), noErr);
  }
  std::string later = qs_test::Slurp(Path());
  const uint32_t size = 8192;
  later.replace(0, size, earlier.substr(0, size));  // the super block of the earlier save
  qs_test::Spit(Path(), later);

  JournalDocument document(folder.Root());
  ASSERT_EQ(document.Open(), kRestoreNothing);
  EXPECT_TRUE(gForceReindex);
  size_t offers = 0;
  for (const auto& alert : platform::HeadlessAlerts::Instance().Shown())
    offers += alert.messageText == "The document needs to be reindexed";
  EXPECT_EQ(offers, 1u);
  ASSERT_EQ(document.fs->ReIndex(false), noErr);
  EXPECT_SOUND_STRUCTURE(*document.fs);
}

// The PACKED_DATA blocks of the table in the file, as byte positions.
std::vector<size_t> BlocksOfTable(const std::string& bytes, int16_t table, uint32_t size) {
  std::vector<size_t> blocks;
  for (size_t at = 2 * size; at + size <= bytes.size(); at += size)
    if (LoadLittleEndian16(bytes.data() + at) == kPackedDataBlockSig && LoadLittleEndian16(bytes.data() + at + 2) == uint16_t(table))
      blocks.push_back(at);
  return blocks;
}

size_t DamageAlerts() {
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  return size_t(std::count_if(shown.begin(), shown.end(), [](const platform::AlertSpec& alert) {
    return alert.messageText == "Unrecoverable file system error";
  }));
}

// Reads every member of the table in its first index order; answers how many reads failed.
int ReadAll(int16_t table) {
  auto* s = static_cast<CFilesystemSelection*>(CSelection::New(table, ""));
  std::vector<unsigned char> image(size_t(s->BufferSize()));
  s->AllRecords();
  s->SortByKey(0, kAscending);
  int failed = 0;
  for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) {
    s->LoadRecord(image.data());
    if (s->LastReadError() != noErr) ++failed;
  }
  s->Dispose();
  return failed;
}

// Damage found in a session (a block failing its checksum met by a read or by a change, an
// index item naming no record) leaves the document open read-only: the reads that can go on do, every change and the save
// are refused with wrPermErr before anything is written, the journal takes no entry for them,
// and the document on disk stays as last saved.
TEST_F(DamagedDocument, DamageMetInASessionLeavesTheDocumentOpenReadOnly) {
  enum class Damage { kChecksum, kChecksumMetByAChange, kIndexItem };
  for (Damage damage : {Damage::kChecksum, Damage::kChecksumMetByAChange, Damage::kIndexItem}) {
    SCOPED_TRACE(int(damage));
    gForceReindex = false;
    MakeDocument(4);
    const std::string saved = qs_test::Slurp(Path());
    JournalDocument::Snapshot lastSaved;
    {
      JournalDocument document(folder.Root());
      ASSERT_EQ(document.Open(), kRestoreNothing);
      lastSaved = document.Take(true);
      document.Operation(5);  // a whole operation in the journal before the damage
      CFileSys* fs = document.fs;
      if (damage != Damage::kIndexItem) {
        // The account blocks of the working copy go bad on disk once they have left the cache.
        ASSERT_EQ(fs->Flush(), noErr);
        const uint32_t size = fs->BlockFile()->BlockSize();
        std::string work = qs_test::Slurp(document.WorkingPath());
        std::vector<size_t> blocks = BlocksOfTable(work, kAccountFile, size);
        ASSERT_FALSE(blocks.empty());
        std::fstream out(document.WorkingPath(), std::ios::binary | std::ios::in | std::ios::out);
        for (size_t at : blocks) {
          out.seekp(std::streamoff(at + kBlockHdrSize + 4));
          out.put(char(work[at + kBlockHdrSize + 4] ^ 0x5A));
        }
        out.close();
        fs->BlockFile()->CacheForget();
      } else {
        // The first item's value again, naming a record far beyond the table.
        CKey* key = fs->File(kAccountFile)->Key(0);
        tPRec address = 0;
        ASSERT_EQ(key->First(&address), noErr);
        int16_t length = 0;
        for (int16_t f = 0; f < gSchema8.tables[kAccountFile].fieldCount; ++f) {
          const tFieldSchema& field = gSchema8.tables[kAccountFile].fields[f];
          if ((field.flags & kFieldIndexed) && field.keyNumber == 0) length = int16_t(field.length);
        }
        ASSERT_GT(length, 0);
        auto* stored = static_cast<const unsigned char*>(key->KeyPtr());
        std::vector<unsigned char> value(stored, stored + length);
        gGodMode = true;
        ASSERT_EQ(key->Insert(value.data(), address, 0x7FFFFFFF), noErr);
        gGodMode = false;
      }
      platform::HeadlessAlerts::Instance().Reset();
      ASSERT_FALSE(fs->IsReadOnly());

      gIFS = fs;
      if (damage == Damage::kChecksumMetByAChange) {
        CLFile* accounts = fs->File(kAccountFile);
        tPRec address = 0;
        ASSERT_EQ(accounts->Key(0)->First(&address), noErr);
        ASSERT_EQ(accounts->Seek(address), noErr);
        EXPECT_EQ(accounts->Write(nullptr, kWriteNormal, false, 0, 0), kBlockCheckErr);
        EXPECT_EQ(DamageAlerts(), 1u);
        EXPECT_TRUE(fs->IsReadOnly());
      }
      EXPECT_GT(ReadAll(kAccountFile), 0);
      EXPECT_GT(ReadAll(kAccountFile), 0);
      EXPECT_EQ(DamageAlerts(), 1u);
      EXPECT_TRUE(fs->IsReadOnly());

      const std::string journal = folder.Root() + "/" + CSession::JournalName();
      const std::string journalBefore = qs_test::Slurp(journal);
      ASSERT_FALSE(journalBefore.empty());
      // Another table: a new record, a change and a delete, through the table and the selection.
      CLFile* names = fs->File(kNameFile);
      tPRec address = 0;
      ASSERT_EQ(names->Key(0)->First(&address), noErr);
      std::vector<unsigned char> fields(size_t(names->RecordLength()) - kRecordHeaderSize);
      ASSERT_EQ(names->Seek(address), noErr);
      ASSERT_EQ(names->Read(fields.data()), noErr);  // reads go on
      {
        StSessionTransaction operation(25);
        EXPECT_EQ(names->Write(fields.data(), kWriteNormal, false, 0, 0), wrPermErr);
        EXPECT_EQ(names->Deallocate(), wrPermErr);
        names->Seek(0);
        EXPECT_EQ(names->Write(fields.data(), kWriteAllocate, false, 0, 0), wrPermErr);
        CSelection* s = CSelection::New(kNameFile, "");
        std::vector<unsigned char> image(size_t(s->BufferSize()));
        s->ZeroBuffer(image.data());
        EXPECT_EQ(s->CreateAndWrite(image.data()), wrPermErr);
        s->Dispose();
        document.area[0] ^= 0xFF;
        CSession::WriteGlobals(0);
      }
      EXPECT_EQ(ReadAll(kNameFile), 0);
      EXPECT_EQ(document.Save(), wrPermErr);
      EXPECT_EQ(fs->VClose(), wrPermErr);
      EXPECT_EQ(fs->ReIndex(false), wrPermErr);
      EXPECT_EQ(fs->WriteAppl(document.area, qs_test::kAreaAt, 4), wrPermErr);
      gIFS = nullptr;
      EXPECT_EQ(DamageAlerts(), 1u);
      // The journal holds operation 5 and nothing of what was refused; the refused transaction
      // left at most its empty frame.
      std::string journalAfter = qs_test::Slurp(journal);
      EXPECT_EQ(journalAfter.compare(0, journalBefore.size(), journalBefore), 0);
      EXPECT_EQ(journalAfter.find(std::string(reinterpret_cast<const char*>(document.area), 16)), std::string::npos);
      EXPECT_EQ(qs_test::Slurp(Path()), saved);
      EXPECT_EQ(fs->Close(true), wrPermErr);
    }
    EXPECT_EQ(qs_test::Slurp(Path()), saved);
    JournalDocument reopened(folder.Root());
    ASSERT_EQ(reopened.Open(), kRestoreNothing);
    EXPECT_FALSE(reopened.fs->IsReadOnly());
    EXPECT_EQ(JournalDocument::Differences(reopened.Take(true), lastSaved), "");
    reopened.Close();
    std::filesystem::remove(Path());
  }
}

// Bounded: a fixed seed and count, so that a failure repeats and the run stays short.
TEST_F(DamagedDocument, ResealedDamageAnywhereNeitherEndsTheProcessNorIsWrittenBackUnflagged) {
  constexpr int kIterations = 16;
  MakeDocument(4);
  const std::string pristine = qs_test::Slurp(Path());
  const uint32_t size = 8192;
  const uint32_t blocks = uint32_t(pristine.size() / size);
  std::mt19937 random(20261214);
  for (int i = 0; i < kIterations; ++i) {
    std::string bytes = pristine;
    uint32_t block = random() % blocks;
    uint32_t at = block * size;
    int changes = 1 + int(random() % 4);
    for (int c = 0; c < changes; ++c) {
      uint32_t offset = kBlockHdrSize + random() % (size - kBlockHdrSize - 4);
      if (random() % 3 == 0) {
        StoreLittleEndian32(bytes.data() + at + offset, random() % 2 ? 0x7FFFFFFF : random() % 64);
      } else {
        bytes[at + offset] = char(random());
      }
    }
    bytes.replace(at, size, qs_test::Sealed(bytes.substr(at, size), at));
    qs_test::Spit(Path(), bytes);
    OpenUseAndSave("iteration " + std::to_string(i) + ", block " + std::to_string(block));
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
  }
}

}  // namespace
