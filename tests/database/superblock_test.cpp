// The super block on real files: a new document from an empty file, the headers and the
// application area written and read back, the index layout against the schema, and
// documents refused with their codes (foreign files, newer formats, damaged layouts), each
// leaving the file as it was.
#include "database/superblock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "database/byteorder.h"
#include "schema/schema.h"
#include "platform/files.h"
#include "support/fail_capture.h"
#include "blockfile_fixture.h"

namespace superblock_test {
namespace {

using qs_test::BlockFileTest;
using qs_test::SealIntact;
using qs_test::Sealed;
using qs_test::Slurp;
using qs_test::Spit;

// Runs the super block against real files and looks at the result both through its methods and as
// raw bytes on disk. The tests mostly start from a new document, change it through the super block
// or by patching block 0, and open it again with a new super block, so that only what reached the
// disk counts. Patched blocks are sealed again, which lets the reader get as far as the changed
// field. A global flag tells whether a read asked for the indexes to be rebuilt, and it has to be
// cleared between reads that are judged by it.
constexpr uint32_t kB = 4096;

// Gives each test a cleared reindex flag and the two steps most of them share: making a document
// and opening one.
class SuperBlockTest : public BlockFileTest {
 protected:
  void SetUp() override {
    BlockFileTest::SetUp();
    // The flag is global and reading a document can set it, so without this a test could see the
    // result of the one before.
    gForceReindex = false;
  }

  // A fresh document on disk, as an empty file becomes one, with its super block written
  // once more so that it counts both blocks.
  std::string NewDocument(const std::string& path) {
    CBlockFile* file = Open(path, kB, 64);
    CSuperBlock* block = NewSuperBlock(file);
    // EXPECT is used here because the ASSERT macros return without a value and so cannot stand in
    // a function that returns a string.
    EXPECT_EQ(block->ReadHeaders(), noErr);
    EXPECT_EQ(block->WriteHeaders(), noErr);
    EXPECT_EQ(file->FlushCache(), noErr);
    file->Close();  // documents are opened for exclusive access
    return Slurp(path);
  }

  // Opens the path with a new super block and reads it.
  OSErr Read(const std::string& path, CSuperBlock** out = nullptr, CBlockFile** fileOut = nullptr) {
    CBlockFile* file = Open(path, kB, 64);
    CSuperBlock* block = NewSuperBlock(file);
    // Both pointers are handed out before the headers are read, so the caller can also look at a
    // super block that refused its document.
    if (out != nullptr) *out = block;
    if (fileOut != nullptr) *fileOut = file;
    return block->ReadHeaders();
  }
};

// Block 0 of the document changed by edit and sealed again.
std::string Patched(std::string document, const std::function<void(unsigned char*)>& edit) {
  // Works on a copy of the first kB bytes. Sealing it for position 0 makes the block check pass
  // again, so the reader judges the edit itself; the blocks behind it stay as they were.
  std::string block = document.substr(0, kB);
  edit(reinterpret_cast<unsigned char*>(block.data()));
  return Sealed(block, 0) + document.substr(kB);
}

// An empty file must turn into two sealed blocks on disk, with all the schema's headers present in
// memory.
TEST_F(SuperBlockTest, EmptyFileBecomesSuperAndApplBlocks) {
  CBlockFile* file = Open(Path(), kB, 64);
  CSuperBlock* block = NewSuperBlock(file);
  ASSERT_EQ(block->ReadHeaders(), noErr);
  ASSERT_EQ(file->FlushCache(), noErr);
  std::string disk = Slurp(Path());
  ASSERT_EQ(disk.size(), 2 * kB);
  const auto* b = reinterpret_cast<const unsigned char*>(disk.data());
  EXPECT_EQ(LoadLittleEndian16(b), kSuperBlockSig);
  // The format version is at byte 12.
  EXPECT_EQ(b[12], 2);
  EXPECT_EQ(b[13], 0);
  EXPECT_EQ(LoadLittleEndian16(b + 22), 0);  // F and K as they stood when written
  EXPECT_EQ(LoadLittleEndian16(b + 24), 0);
  // The schema checksum follows the headers. With both header counts 0 on disk it stands right
  // behind the fixed part, at 34.
  EXPECT_EQ(LoadLittleEndian32(b + 34), 0xB4CB04B9u);
  EXPECT_EQ(LoadLittleEndian16(b + kB), kApplBlockSig);
  EXPECT_TRUE(SealIntact(disk.substr(0, kB), 0));
  // The seal depends on the block's position, so the second block is checked for kB, not 0.
  EXPECT_TRUE(SealIntact(disk.substr(kB), kB));
  EXPECT_EQ(block->GetNumBlocks(), 2u);
  // In memory the headers are complete already, although the counts written to disk are still 0.
  EXPECT_EQ(block->NumFileHdrs(), 31);
  EXPECT_EQ(block->NumKeyHdrs(), 99);
}

// Pins the checksum of each schema. The value for gSchema8 is the one the other tests expect in,
// or write into, a document.
TEST_F(SuperBlockTest, SchemaChecksumsOfBothSchemas) {
  EXPECT_EQ(SchemaChecksum(gSchema8), 0xB4CB04B9u);
  EXPECT_EQ(SchemaChecksum(gSchema7), 0x839B0461u);
}

// Changes one file header and one key header, writes them, and expects a second super block to
// read the same values from the closed file.
TEST_F(SuperBlockTest, HeadersAreWrittenAndReadBack) {
  NewDocument(Path());
  CSuperBlock* first = nullptr;
  CBlockFile* file = nullptr;
  ASSERT_EQ(Read(Path(), &first, &file), noErr);
  EXPECT_FALSE(gForceReindex);
  CFileHdr* accounts = first->GetFileHdr(kAccountFile);
  // The two counters answer differently: IncrSeqNum returns the new value, going from 1 to 2,
  // while IncrNumSlots returns the value before the step, 0, and leaves 1.
  EXPECT_EQ(accounts->IncrSeqNum(), 2u);
  EXPECT_EQ(accounts->IncrNumSlots(), 0u);
  // Two steps up and one down must leave one record, so the decrement is tested along with the
  // increment.
  accounts->IncrNumRecs();
  accounts->IncrNumRecs();
  accounts->DecrNumRecs();
  accounts->IncrNumBlocks();
  CKeyHdr* key = first->NthKeyHdr(7);
  // Remembered so that the second super block can be asked for the same header by table and field,
  // not just by its position.
  int16_t keyTable = key->GetTable(), keyField = key->GetField();
  // Four different bytes, so that a mistake in byte order would show.
  key->SetRoot(0x12345678);
  key->IncrHeight();
  EXPECT_EQ(key->IncrHeight(), 2);
  ASSERT_EQ(first->WriteHeaders(), noErr);
  ASSERT_EQ(file->FlushCache(), noErr);
  file->Close();

  CSuperBlock* second = nullptr;
  ASSERT_EQ(Read(Path(), &second), noErr);
  EXPECT_FALSE(gForceReindex);
  EXPECT_EQ(second->NumFileHdrs(), 31);
  EXPECT_EQ(second->NumKeyHdrs(), 99);
  EXPECT_EQ(second->GetNumBlocks(), 2u);
  CFileHdr* read = second->GetFileHdr(kAccountFile);
  EXPECT_EQ(read->GetSeqNum(), 2u);
  EXPECT_EQ(read->GetNumSlots(), 1u);
  EXPECT_EQ(read->GetNumRecs(), 1u);
  EXPECT_EQ(read->GetNumBlocks(), 1u);
  CKeyHdr* readKey = second->GetKeyHdr(keyTable, keyField);
  // Looking up by table and field and by position must give the same object, which shows that the
  // order of the key headers was kept.
  EXPECT_EQ(readKey, second->NthKeyHdr(7));
  EXPECT_EQ(readKey->GetRoot(), 0x12345678u);
  EXPECT_EQ(readKey->GetHeight(), 2);
  readKey->Reset();
  read->Reset();
  EXPECT_EQ(readKey->GetRoot(), 0u);
  EXPECT_EQ(read->GetSeqNum(), 1u);
  EXPECT_EQ(read->GetNumSlots(), 1u);  // the slot count survives a reset
}

// Offsets count from the end of the application block's 12-byte header. From kB on they address a
// second block, which is made by the first write that needs it.
TEST_F(SuperBlockTest, ApplicationAreaSpillsIntoItsOverflowBlock) {
  NewDocument(Path());
  CSuperBlock* block = nullptr;
  CBlockFile* file = nullptr;
  ASSERT_EQ(Read(Path(), &block, &file), noErr);
  unsigned char out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char in[8] = {};
  ASSERT_EQ(block->ReadAppl(in, kB, 8), noErr);  // no overflow block yet: zeros
  EXPECT_EQ(std::memcmp(in, "\0\0\0\0\0\0\0\0", 8), 0);
  // This range lies in the first block, so it must not create the overflow block.
  ASSERT_EQ(block->WriteAppl(out, 16, 4), noErr);
  EXPECT_EQ(block->GetAuxApplPos(), 0u);
  // The new block goes to the end of the two-block file, at 2 * kB.
  ASSERT_EQ(block->WriteAppl(out, kB, 8), noErr);
  EXPECT_EQ(block->GetAuxApplPos(), 2 * kB);
  ASSERT_EQ(block->WriteAppl(out + 4, kB - 16, 4), noErr);  // the last usable bytes of APPL
  // Its position is kept in the super block, so the headers must be written for the reopened
  // document to find it.
  ASSERT_EQ(block->WriteHeaders(), noErr);
  ASSERT_EQ(file->FlushCache(), noErr);
  file->Close();
  std::string disk = Slurp(Path());
  ASSERT_EQ(disk.size(), 3 * kB);
  // Offset 16 lies behind the block header, at kB + 12 + 16. In the next check "\10" is octal for
  // the byte 8.
  EXPECT_EQ(disk.substr(kB + 12 + 16, 4), std::string("\1\2\3\4"));
  EXPECT_EQ(disk.substr(2 * kB + 12, 8), std::string("\1\2\3\4\5\6\7\10"));
  EXPECT_EQ(LoadLittleEndian16(disk.data() + 2 * kB), kAuxApplBlockSig);

  CSuperBlock* again = nullptr;
  ASSERT_EQ(Read(Path(), &again), noErr);
  EXPECT_EQ(again->GetAuxApplPos(), 2 * kB);
  ASSERT_EQ(again->ReadAppl(in, kB, 8), noErr);
  EXPECT_EQ(std::memcmp(in, out, 8), 0);
  ASSERT_EQ(again->ReadAppl(in, kB - 16, 4), noErr);
  EXPECT_EQ(std::memcmp(in, out + 4, 4), 0);
}

// A range must lie within the usable bytes of one block. Reads and writes outside that give
// paramErr, and neither may change the document.
TEST_F(SuperBlockTest, ApplicationRangesOverHeadersOrAcrossBlocksAreRefused) {
  NewDocument(Path());
  CSuperBlock* block = nullptr;
  ASSERT_EQ(Read(Path(), &block), noErr);
  std::string before = Slurp(Path());
  unsigned char bytes[16] = {};
  struct Range { uint32_t offset, length; };
  // The usable bytes end at kB - 12. The first range passes that end by two bytes, the next two
  // start at or behind it, and the fourth does the same in the overflow block. The last one wraps
  // in 32 bits: 0xFFFFFFF0 + 0x20 gives 0x10, which would look like a small offset.
  for (Range r : {Range{kB - 14, 4}, Range{kB - 12, 1}, Range{kB - 1, 1}, Range{2 * kB - 14, 4},
                  Range{0xFFFFFFF0u, 0x20}}) {
    EXPECT_EQ(block->WriteAppl(bytes, r.offset, r.length), paramErr) << r.offset;
    EXPECT_EQ(block->ReadAppl(bytes, r.offset, r.length), paramErr) << r.offset;
  }
  // A refused write in the second block's range must not have created that block.
  EXPECT_EQ(block->GetAuxApplPos(), 0u);
  EXPECT_EQ(Slurp(Path()), before);
}

TEST_F(SuperBlockTest, VersionOneIsReadWithoutItsChecksumAndWrittenAsVersionTwo) {
  std::string document = Patched(NewDocument(Path()), [](unsigned char* b) {
    b[12] = 1;
    // The checksum stands behind 31 file headers of 22 bytes and 99 key headers of 10, at 34 + 682
    // + 990 = 1706. A wrong value there must not matter in version 1, so no reindex is asked for.
    StoreLittleEndian32(b + 34 + 22 * 31 + 10 * 99, 0xDEADBEEF);
  });
  Spit(Path(), document);
  CSuperBlock* block = nullptr;
  CBlockFile* file = nullptr;
  ASSERT_EQ(Read(Path(), &block, &file), noErr);
  EXPECT_EQ(block->GetVersion(), 1);
  EXPECT_FALSE(gForceReindex);
  // Writing brings the document to version 2, and the wrong checksum must be replaced by the
  // schema's.
  ASSERT_EQ(block->WriteHeaders(), noErr);
  ASSERT_EQ(file->FlushCache(), noErr);
  std::string disk = Slurp(Path());
  EXPECT_EQ(uint8_t(disk[12]), 2);
  EXPECT_EQ(LoadLittleEndian32(disk.data() + 34 + 22 * 31 + 10 * 99), 0xB4CB04B9u);
}

// Two ways for a document to differ from the schema: a missing key header, and equal counts with
// another checksum. Both are read without an error but ask for a reindex.
TEST_F(SuperBlockTest, IndexLayoutThatNoLongerMatchesTheSchemaForcesAReindex) {
  std::string fresh = NewDocument(Path());
  // The schema gained an index: the document has one key header fewer.
  std::string fewer = Patched(fresh, [](unsigned char* b) {
    StoreLittleEndian16(b + 24, 98);
    uint32_t keys = 34 + 22 * 31;
    // The key headers start at 716. Moving the last 98 forward by 10 bytes overwrites the first;
    // the ranges overlap, so memmove is needed.
    std::memmove(b + keys, b + keys + 10, 10 * 98);  // the first index is the missing one
    // With 98 headers the checksum belongs at 1696. It is the schema's own value, so the missing
    // header alone must cause the reindex.
    StoreLittleEndian32(b + keys + 10 * 98, 0xB4CB04B9u);
  });
  Spit(Path(), fewer);
  CSuperBlock* block = nullptr;
  CBlockFile* file = nullptr;
  ASSERT_EQ(Read(Path(), &block, &file), noErr);
  EXPECT_TRUE(gForceReindex);
  // The missing header is supplied in memory, and the write below stores all 99.
  EXPECT_EQ(block->NumKeyHdrs(), 99);
  ASSERT_EQ(block->WriteHeaders(), noErr);
  ASSERT_EQ(file->FlushCache(), noErr);
  EXPECT_EQ(LoadLittleEndian16(Slurp(Path()).data() + 24), 99);
  file->Close();

  // Same count, different layout: only the checksum tells.
  gForceReindex = false;
  // Changes one bit of the stored checksum and leaves the counts and headers alone.
  Spit(Path(), Patched(fresh, [](unsigned char* b) { b[34 + 22 * 31 + 10 * 99] ^= 1; }));
  ASSERT_EQ(Read(Path()), noErr);
  EXPECT_TRUE(gForceReindex);
}

TEST_F(SuperBlockTest, GettingAHeaderBeyondTheSchemaIsFatal) {
  NewDocument(Path());
  CSuperBlock* block = nullptr;
  ASSERT_EQ(Read(Path(), &block), noErr);
  EXPECT_EQ(block->GetFileHdr(31)->GetTable(), 31);  // one spare header is allowed
  // The fatal failure arrives here as an exception, which lets the test go on after it.
  EXPECT_THROW(block->GetFileHdr(32), qs_test::FailCalled);
}

// Each case: the document as it is on disk, and the code reading it must give.
struct Refusal {
  // Also used as the file name of the case, so it must be unique and valid in a path.
  const char* name;
  // Gets the bytes of a sound document and returns those to be refused; it may ignore them and
  // return something else.
  std::function<std::string(const std::string& document)> make;
  OSErr expected;
};

std::string Edit(const std::string& document, std::function<void(unsigned char*)> edit) {
  return Patched(document, edit);
}

// Each case is read from a file of its own and must give its code, leave the super block without
// headers and the file byte for byte as it was.
TEST_F(SuperBlockTest, RefusedDocumentsGiveTheirCodeAndStayUnchanged) {
  const std::string good = NewDocument(Path("good.qsd"));
  // The file headers start at 34, the key headers behind 31 of them at 34 + 682 = 716.
  const uint32_t fileHdrs = 34, keyHdrs = 34 + 22 * 31;
  // Cases made with Edit are sealed again, so they are refused for the field they change. The
  // checksum mismatch changes byte 40 without sealing, and the cases that cut or replace the file
  // do not need it.
  const Refusal cases[] = {
      {"backup archive", [](const std::string& d) { return "RD" + d.substr(2); }, kBackupArchiveErr},
      {"text file", [](const std::string&) { return std::string("Hello, world\n"); }, kNotADocumentErr},
      {"one byte", [](const std::string&) { return std::string("\xC0"); }, kNotADocumentErr},
      {"signature only", [](const std::string& d) { return d.substr(0, 34); }, kTooFewBlocksErr},
      {"truncated after block 0", [](const std::string& d) { return d.substr(0, kB); }, kTooFewBlocksErr},
      {"block count lies", [](const std::string& d) { return Edit(d, [](unsigned char* b) { StoreLittleEndian32(b + 30, 3); }); }, kTooFewBlocksErr},
      {"36 file headers", [](const std::string& d) { return Edit(d, [](unsigned char* b) { StoreLittleEndian16(b + 22, 36); }); }, kTooManyHeadersErr},
      {"121 key headers", [](const std::string& d) { return Edit(d, [](unsigned char* b) { StoreLittleEndian16(b + 24, 121); }); }, kTooManyHeadersErr},
      {"version 3", [](const std::string& d) { return Edit(d, [](unsigned char* b) { b[12] = 3; }); }, kNewerFormatErr},
      {"checksum mismatch", [](const std::string& d) { std::string x = d; x[40] ^= 1; return x; }, kBlockCheckErr},
      {"overflow block past the end", [](const std::string& d) { return Edit(d, [](unsigned char* b) { StoreLittleEndian32(b + 14, 9 * kB); }); }, kTooFewBlocksErr},
      {"overflow block is block 0", [](const std::string& d) { return Edit(d, [](unsigned char* b) { StoreLittleEndian32(b + 14, 1); }); }, kTooFewBlocksErr},
      {"free index page past the end", [](const std::string& d) { return Edit(d, [](unsigned char* b) { StoreLittleEndian32(b + 18, 7 * kB + 12); }); }, kTooFewBlocksErr},
      {"free index page in the super block", [](const std::string& d) { return Edit(d, [](unsigned char* b) { StoreLittleEndian32(b + 18, 12); }); }, kTooFewBlocksErr},
      {"blob chain past the end", [](const std::string& d) { return Edit(d, [](unsigned char* b) { StoreLittleEndian32(b + 26, 40); }); }, kTooFewBlocksErr},
      {"free slot past the end", [&](const std::string& d) { return Edit(d, [&](unsigned char* b) { StoreLittleEndian32(b + fileHdrs + 6, 0xFFFFFFF0); }); }, kTooFewBlocksErr},
      {"slot count beyond the file", [&](const std::string& d) { return Edit(d, [&](unsigned char* b) { StoreLittleEndian32(b + fileHdrs + 18, 0xFFFFFFFF); }); }, kTooFewBlocksErr},
      {"headers of tables the schema lacks", [&](const std::string& d) {
         return Edit(d, [&](unsigned char* b) {
           // One header fewer than in the case with 36, so that the unknown tables, numbered 100
           // to 134, are what is tested and not the bare count.
           StoreLittleEndian16(b + 22, 35);
           StoreLittleEndian16(b + 24, 0);
           std::memset(b + fileHdrs, 0, 22 * 35);
           for (uint32_t i = 0; i < 35; ++i) StoreLittleEndian16(b + fileHdrs + 22 * i, uint16_t(100 + i));
         });
       }, kTooManyHeadersErr},
      {"key headers of fields the schema lacks", [&](const std::string& d) {
         return Edit(d, [&](unsigned char* b) {
           // Again one below the case with 121. The first word of each key header is overwritten
           // with 200 to 319.
           StoreLittleEndian16(b + 24, 120);
           for (uint32_t i = 0; i < 120; ++i) StoreLittleEndian16(b + keyHdrs + 10 * i, uint16_t(200 + i));
         });
       }, kTooManyHeadersErr},
  };
  for (const Refusal& c : cases) {
    // Names the case in each failure message, since all cases share the same lines.
    SCOPED_TRACE(c.name);
    std::string path = Path(std::string(c.name) + ".qsd");
    std::string bytes = c.make(good);
    Spit(path, bytes);
    CSuperBlock* block = nullptr;
    // EXPECT, not ASSERT, so that one failing case does not keep the others from running.
    EXPECT_EQ(Read(path, &block), c.expected);
    EXPECT_EQ(block->NumFileHdrs(), 0);
    EXPECT_EQ(block->NumKeyHdrs(), 0);
    // Reading must not repair or rewrite a document it refuses.
    EXPECT_EQ(Slurp(path), bytes);
  }
}

}  // namespace

}  // namespace superblock_test
