// The block file on real files: the checksum and where it is stored, block allocation at the
// end of the file, byte ranges through the cache (hits, LRU eviction, dirty write-back and
// the flush), the cache's geometry, the working copy's block checks and what they install,
// the blob list's chain, length tracking, and damaged documents, each refused with an error
// and nothing written.
#include "database/blockfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database/byteorder.h"
#include "foundation/bytes/adler32crc.h"
#include "foundation/bytes/bigendian.h"
#include "foundation/bytes/bloblist.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "support/fail_capture.h"
#include "blockfile_fixture.h"

namespace blockfile_test {
namespace {

using qs_test::Block;
using qs_test::BlockFileTest;
using qs_test::ChecksumOf;
using qs_test::Document;
using qs_test::SealIntact;
using qs_test::Sealed;
using qs_test::Slurp;
using qs_test::Spit;

constexpr OSType kDocumentType = MakeFourCC("QSD8");

// The widening to size_t keeps number * size from wrapping in 32 bits. The caller must ask for a
// block that starts inside the file, because substr throws past the end. A last block that is cut
// short comes back shorter than size.
std::string BlockAt(const std::string& file, uint32_t number, uint32_t size) {
  return file.substr(size_t(number) * size, size);
}

// Replaces one block of the file on disk behind the block file's back.
void Overwrite(const std::string& path, uint32_t number, uint32_t size, const std::string& block) {
  // Opening for both input and output keeps the rest of the file, where output alone would
  // truncate it. The file must already exist. The stream closes when the function returns, so the
  // bytes are in the file before the test's next read.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(std::streamoff(number) * size);
  out.write(block.data(), std::streamsize(block.size()));
}

// A DATA block whose bytes from 12 on tell its number.
std::string Numbered(uint32_t size, uint32_t number) {
  std::string block = Block(size, kDataBlockSig, 5, number);
  // The fill shifts by 7 from one number to the next. At offset 100, block 0 holds 100 and block 1
  // holds 107, so a word read from the wrong block shows up as a mismatch.
  for (uint32_t i = kBlockHdrSize; i < size; ++i) block[i] = char((number * 7 + i) & 0xFF);
  return block;
}

std::vector<std::string> NumberedBlocks(uint32_t size, uint32_t count) {
  std::vector<std::string> blocks;
  for (uint32_t n = 0; n < count; ++n) blocks.push_back(Numbered(size, n));
  return blocks;
}

// A failed read is recorded as a test failure but does not stop the caller, which is why the bytes
// start out zeroed. The range goes through ReadSomeCached, so the answer may come from the cache
// and not from the file.
uint32_t WordAt(CBlockFile* file, tFilepos position) {
  unsigned char bytes[4] = {};
  EXPECT_EQ(file->ReadSomeCached(position, bytes, 4), noErr);
  return LoadLittleEndian32(bytes);
}

// Flattening gives the tests one string to compare two lists by. The bytes are copied out before
// the handle is disposed of, since the pointer behind it is gone afterwards.
std::string FlatOf(CBlobList* list) {
  Handle flat = list->FlattenToHandle(kDocumentType);
  std::string bytes(*flat, size_t(GetHandleSize(flat)));
  DisposeHandle(flat);
  return bytes;
}

// The blob chain from the head, as block numbers.
std::vector<uint32_t> Chain(CBlockFile* file, uint32_t head) {
  std::vector<uint32_t> blocks;
  // Block number 0 ends a chain, which works because the super block sits there. The limit of 100
  // blocks ends the walk even when the links form a loop.
  for (uint32_t block = head; block != 0 && blocks.size() < 100;) {
    blocks.push_back(block);
    tBlockHdr hdr;
    EXPECT_EQ(file->ReadHdr(block, &hdr), noErr);
    block = hdr.number;
  }
  return blocks;
}

TEST(BlockChecksumTest, SumCountsBytesSignedAndStartsFromZero) {
  // Starting from 0, the byte sum runs 97, 195, 294 (0x126) and the sum of sums 97, 292, 586
  // (0x24A). Starting from 1, as the next line does, makes the low half 1 larger and the high half
  // 3 larger, once per byte.
  EXPECT_EQ(adler32crc(0, "abc", 3), 0x024A0126u);
  EXPECT_EQ(adler32crc(1, "abc", 3), 0x024D0127u);  // the standard Adler-32 of "abc"
  const unsigned char ff = 0xFF;
  // The byte 0xFF counts as -1, which wraps to 4294967295 in 32 bits, and that modulo 65521 is
  // 224, or 0xE0. Counted unsigned, both halves would be 0xFF.
  EXPECT_EQ(adler32crc(0, &ff, 1), 0x00E000E0u);
  // A null buffer gives 1 whatever the start value and the length say, so it does not continue a
  // running sum.
  EXPECT_EQ(adler32crc(0, nullptr, 3), 1u);
}

TEST_F(BlockFileTest, ChecksumFoldsInThePositionAndIsStoredBigEndian) {
  CBlockFile* file = Open(Path(), 8192, 0);
  std::string block = Block(8192, kBlobBlockSig);
  file->GetCRC()->StoreCRCRaw(8192, block.data());
  // The position goes into the sum twice, once in the checksum field at offset 8 and once after
  // the block. For the low half here, the signature bytes C3 and AB count -61 and -85 and the
  // position byte 0x20 counts twice, giving -82. The 32-bit wrap adds 225, which makes 143, or
  // 0x8F.
  EXPECT_EQ(block.substr(8, 4), std::string("\xD1\xE8\x00\x8F", 4));
  EXPECT_EQ(ChecksumOf(block, 8192), 0xD1E8008Fu);
  // At 16384 the position byte is 0x40 in place of 0x20. Counted twice, it raises the low half by
  // 64, from 0x8F to 0xCF.
  EXPECT_EQ(ChecksumOf(block, 16384), 0xD1A400CFu);

  std::string before = block;
  EXPECT_TRUE(file->GetCRC()->CheckCRCRaw(8192, block.data()));
  EXPECT_FALSE(file->GetCRC()->CheckCRCRaw(16384, block.data()));  // a block copied elsewhere
  EXPECT_EQ(block, before);  // checking changes nothing
  // The block still carries its seal for 8192. Resealing gives the same value as ChecksumOf above,
  // so the old contents of the checksum field must have no effect on the new sum.
  file->GetCRC()->StoreCRCRaw(16384, block.data());
  EXPECT_EQ(LoadBigEndian32(block.data() + 8), 0xD1A400CFu);
}

// The parameter is the cache size passed to Open: 0 sends reads and writes straight to the file, 1
// turns the cache on. Both must leave the same block contents.
class AllocTest : public BlockFileTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(AllocTest, AppendsClearedBlocksAtTheEndAndCountsThem) {
  std::string path = Path();
  Spit(path, Document({Numbered(4096, 0)}));
  CBlockFile* file = Open(path, 4096, GetParam());
  for (uint32_t expected = 1; expected <= 3; ++expected) {
    tBlockHdr hdr;
    hdr.signature = kDataBlockSig;
    hdr.word = 7;
    hdr.number = expected * 10;
    uint32_t block = 0;
    ASSERT_EQ(file->Alloc(hdr, &block), noErr);
    EXPECT_EQ(block, expected);
    // The document starts with one block, so the first Alloc returns 1 and the count becomes 2.
    // The super block's count and the one taken from the file's length must agree after each call.
    EXPECT_EQ(super.numBlocks, expected + 1);
    EXPECT_EQ(file->TotalBlocks(), expected + 1);
  }
  // With the cache on, the new blocks may still be in memory only, so the file is read back after
  // a flush.
  ASSERT_EQ(file->FlushCache(), noErr);
  std::string bytes = Slurp(path);
  ASSERT_EQ(bytes.size(), 4u * 4096);
  for (uint32_t n = 1; n <= 3; ++n) {
    std::string block = BlockAt(bytes, n, 4096);
    tBlockHdr hdr;
    LoadBlockHdr(block.data(), &hdr);
    EXPECT_EQ(hdr.signature, kDataBlockSig);
    EXPECT_EQ(hdr.word, 7);
    EXPECT_EQ(hdr.number, n * 10);
    // The search starts at the end of the 12-byte header, so it covers the whole body and leaves
    // out the checksum in bytes 8 to 11, which differs between the two modes.
    EXPECT_EQ(block.find_first_not_of('\0', kBlockHdrSize), std::string::npos);
    // Through the cache every block written is sealed; straight to the file nothing is.
    if (GetParam() > 0) {
      EXPECT_TRUE(SealIntact(block, n * 4096)) << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CacheOnAndOff, AllocTest, ::testing::Values(0u, 1u));

TEST_F(BlockFileTest, AllocStopsAtTheFourGigabyteLimit) {
  std::string path = Path();
  Spit(path, "");
  // The length is 4294967295 - 4095 = 4294963200, a whole number of 4096-byte blocks. One more
  // block would end at 4294967296, one past what 32 bits can hold.
  ASSERT_EQ(truncate(path.c_str(), off_t(UINT32_MAX) - 4095), 0);  // sparse: no disk taken
  CBlockFile* file = Open(path, 4096, 1);
  tBlockHdr hdr;
  hdr.signature = kDataBlockSig;
  // The odd starting value shows that a refused Alloc leaves the caller's block number alone.
  uint32_t block = 12345;
  EXPECT_EQ(file->Alloc(hdr, &block), fsDataTooBigErr);
  EXPECT_TRUE(Logged("Maximum database file size reached"));
  EXPECT_EQ(block, 12345u);
  EXPECT_EQ(super.numBlocks, 0u);
}

TEST_F(BlockFileTest, ByteRangesAnywhereInABlockFindThatBlock) {
  for (uint32_t lines : {0u, 1u}) {
    // Each pass works on its own file, so the text written with the cache off cannot satisfy the
    // read made with it on.
    std::string path = Path("lines" + std::to_string(lines));
    Spit(path, Document(NumberedBlocks(4096, 6)));
    CBlockFile* file = Open(path, 4096, lines);
    // The four bytes are the start of a block header: the signature 0xABC1 with its low byte
    // first, then the word 5 that Numbered puts there.
    EXPECT_EQ(WordAt(file, 0), LoadLittleEndian32("\xC1\xAB\x05\x00"));  // position 0 is block 0
    for (uint32_t n = 0; n < 6; ++n) {
      // The offsets are the first byte after the header, one in the middle, and the last four
      // bytes of the block: 4092 + 4 = 4096.
      for (uint32_t offset : {12u, 1000u, 4092u}) {
        std::string block = Numbered(4096, n);
        EXPECT_EQ(WordAt(file, n * 4096 + offset), LoadLittleEndian32(block.data() + offset))
            << "block " << n << " offset " << offset << " lines " << lines;
      }
    }
    const char text[] = "written";
    ASSERT_EQ(file->WriteSomeCached(3 * 4096 + 100, text, sizeof text), noErr);
    char back[sizeof text] = {};
    ASSERT_EQ(file->ReadSomeCached(3 * 4096 + 100, back, sizeof back), noErr);
    EXPECT_STREQ(back, text);
    ASSERT_EQ(file->FlushCache(), noErr);
    file->Close();
  }
}

TEST_F(BlockFileTest, RangesOutsideTheFileOrAcrossABlockEndAreRefused) {
  std::string path = Path();
  Spit(path, Document(NumberedBlocks(4096, 3)));
  std::string before = Slurp(path);
  for (uint32_t lines : {0u, 1u}) {
    CBlockFile* file = Open(path, 4096, lines);
    char bytes[16] = {};
    // The file holds bytes 0 to 12287, so position 12288 is the first one outside it. The next two
    // ranges start 8 bytes before a block boundary and run 8 bytes beyond it.
    EXPECT_EQ(file->ReadSomeCached(3 * 4096, bytes, 4), kBlockStructureErr);
    EXPECT_EQ(file->ReadSomeCached(4096 - 8, bytes, 16), kBlockStructureErr);
    EXPECT_EQ(file->WriteSomeCached(2 * 4096 - 8, bytes, 16), kBlockStructureErr);
    tBlockHdr hdr;
    // This block number times 4096 does not fit in 32 bits, so the number itself has to be refused
    // before a wrapped position can be used.
    EXPECT_EQ(file->ReadHdr(0x7FFFFFFF, &hdr), kBlockStructureErr);
    // Writing past the end is checked with the cache on only; the pass with no cache makes no
    // claim about it.
    if (lines > 0) {
      EXPECT_EQ(file->WriteSomeCached(5 * 4096, bytes, 4), kBlockStructureErr);
    }
    ASSERT_EQ(file->FlushCache(), noErr);
    file->Close();
  }
  EXPECT_EQ(Slurp(path), before);
}

// 32 KB blocks make a cache of one chunk hold 128 of them.
TEST_F(BlockFileTest, CacheEvictsTheLeastRecentlyUsedBlockAndWritesItBackWhenDirty) {
  constexpr uint32_t kSize = 32768;
  std::string path = Path();
  Spit(path, Document(NumberedBlocks(kSize, 260)));
  CBlockFile* file = Open(path, kSize, 1);
  ASSERT_EQ(file->CacheLines(), 128u);

  // A null header pointer is allowed and just brings the block into the cache. These reads fill
  // all 128 lines with blocks 0 to 127, least recent first.
  for (uint32_t n = 0; n < 128; ++n) ASSERT_EQ(file->ReadHdr(n, nullptr), noErr);
  ASSERT_EQ(file->ReadHdr(0, nullptr), noErr);  // block 0 becomes the most recent
  const char text[] = "dirty";
  // The write makes block 2 dirty and also more recent than block 1, so after the read of block 0
  // above, block 1 is the one next in line for eviction.
  ASSERT_EQ(file->WriteSomeCached(2 * kSize + 40, text, sizeof text), noErr);
  ASSERT_EQ(file->ReadHdr(128, nullptr), noErr);  // evicts block 1, the least recent

  // A cached block is answered from memory, an evicted one is read again.
  std::string changed0 = Sealed(Numbered(kSize, 900), 0);
  // The seal must match the place the block is written to, not the 901 in its header. Otherwise
  // the reload would fail its checksum and not show the new bytes.
  std::string changed1 = Sealed(Numbered(kSize, 901), kSize);
  Overwrite(path, 0, kSize, changed0);
  Overwrite(path, 1, kSize, changed1);
  EXPECT_EQ(WordAt(file, 100), LoadLittleEndian32(Numbered(kSize, 0).data() + 100));
  EXPECT_EQ(WordAt(file, kSize + 100), LoadLittleEndian32(changed1.data() + 100));

  // The dirty block reaches the file, sealed, when it is evicted; no flush yet.
  for (uint32_t n = 129; n < 260; ++n) ASSERT_EQ(file->ReadHdr(n, nullptr), noErr);
  std::string block2 = BlockAt(Slurp(path), 2, kSize);
  EXPECT_EQ(block2.substr(40, sizeof text), std::string(text, sizeof text));
  EXPECT_TRUE(SealIntact(block2, 2 * kSize));
}

TEST_F(BlockFileTest, FlushWritesOnlyDirtyBlocksSealedAndKeepsThemCached) {
  std::string path = Path();
  Spit(path, Document(NumberedBlocks(4096, 4)));
  std::string before = Slurp(path);
  CBlockFile* file = Open(path, 4096, 1);
  const char text[] = "changed";
  ASSERT_EQ(file->WriteSomeCached(4096 + 500, text, sizeof text), noErr);
  unsigned char* block = nullptr;
  // A position anywhere in the block yields a pointer to the block's start: byte 20 changed here
  // is byte 20 of block 3 in the file, not byte 97. Passing true marks the block dirty, so an edit
  // made through the pointer is written by the flush with no further call.
  ASSERT_EQ(file->GetCacheBufferPtr(3 * 4096 + 77, true, &block), noErr);
  block[20] = 'x';
  ASSERT_EQ(file->ReadHdr(2, nullptr), noErr);
  EXPECT_EQ(Slurp(path), before);  // nothing reaches the file before the flush

  ASSERT_EQ(file->FlushCache(), noErr);
  std::string after = Slurp(path);
  // Block 0 was not touched and block 2 was read but not changed. Both must be the same bytes as
  // before, checksum included.
  EXPECT_EQ(BlockAt(after, 0, 4096), BlockAt(before, 0, 4096));
  EXPECT_EQ(BlockAt(after, 2, 4096), BlockAt(before, 2, 4096));
  EXPECT_EQ(BlockAt(after, 1, 4096).substr(500, sizeof text), std::string(text, sizeof text));
  EXPECT_EQ(BlockAt(after, 3, 4096)[20], 'x');
  EXPECT_TRUE(SealIntact(BlockAt(after, 1, 4096), 4096));
  EXPECT_TRUE(SealIntact(BlockAt(after, 3, 4096), 3 * 4096));

  // The file now holds a different sound block here. Getting the old text back shows that the
  // flush wrote the cached block without dropping it.
  Overwrite(path, 1, 4096, Sealed(Numbered(4096, 77), 4096));
  char back[sizeof text] = {};
  ASSERT_EQ(file->ReadSomeCached(4096 + 500, back, sizeof back), noErr);
  EXPECT_STREQ(back, text);
}

TEST_F(BlockFileTest, BlockFailingItsChecksumIsRefusedEveryTimeAndNothingIsWritten) {
  std::string path = Path();
  std::string document = Document({Numbered(4096, 0), Numbered(4096, 1), Block(4096, kBlobBlockSig)});
  // The bit is flipped after Document has sealed the blocks, so the stored checksum no longer fits
  // the contents.
  document[2 * 4096 + 300] ^= 0x20;
  Spit(path, document);
  CBlockFile* file = Open(path, 4096, 1);
  tBlockHdr hdr;
  EXPECT_EQ(file->ReadHdr(2, &hdr), kBlockCheckErr);
  EXPECT_TRUE(Logged("CRC check failed on page 2 signature = abc3"));
  EXPECT_TRUE(Logged("You should revert to your latest backup."));
  // The second read must fail as well: a refused block may not stay in the cache and be answered
  // from there as if it had passed.
  EXPECT_EQ(file->ReadHdr(2, &hdr), kBlockCheckErr);
  const char text[] = "x";
  // A partial write needs the rest of the block, so the block is loaded and checked first and the
  // write fails with the same error. That leaves nothing dirty, which is why the flush below
  // succeeds with nothing to write.
  EXPECT_EQ(file->WriteSomeCached(2 * 4096 + 20, text, 1), kBlockCheckErr);
  EXPECT_EQ(file->ReadHdr(1, &hdr), noErr);
  EXPECT_EQ(file->FlushCache(), noErr);
  EXPECT_EQ(Slurp(path), document);
}

TEST_F(BlockFileTest, CacheIsMadeInWholeChunksWithTheRequestedHashSize) {
  // One chunk is 4 MB, so 8192-byte blocks give 4194304 / 8192 = 512 lines. The request for 122 is
  // rounded up to that chunk, but the hash table keeps the 122.
  CBlockFile* file = Open(Path(), 8192, 122);
  EXPECT_EQ(file->CacheLines(), 512u);
  EXPECT_EQ(file->HashSize(), 122u);
  // A larger block size remakes the cache with the same memory.
  file->SetBlockSize(16384);
  EXPECT_EQ(file->CacheLines(), 256u);
  // The block size doubles, so the same memory holds half the lines and the hash size is halved
  // with them, from 122 to 61.
  EXPECT_EQ(file->HashSize(), 61u);
  auto* copy = static_cast<CBlockFile*>(file->Copy());
  EXPECT_EQ(copy->CacheLines(), 0u);
  copy->Dispose();  // frees nothing of the original's
  EXPECT_EQ(file->ReadHdr(0, nullptr), kBlockStructureErr);  // an empty file
  file->CacheDispose();
  EXPECT_EQ(file->CacheLines(), 0u);
  unsigned char* block = nullptr;
  // With no cache, asking for a pointer into it is a programming error, reported through the fatal
  // failure routine and not as an error code.
  EXPECT_THROW(file->GetCacheBufferPtr(0, false, &block), qs_test::FailCalled);
}

TEST_F(BlockFileTest, SoundRunIsConvertedResealedAndInstalled) {
  std::string path = Path();
  // A packed block with two live records (slots 7 and 9, 20 and 30 bytes) and a dead one.
  std::string packed = Block(4096, kPackedDataBlockSig, 4, 1);
  auto record = [&packed](uint32_t at, uint16_t word, int16_t length, uint32_t slot) {
    StoreLittleEndian16(packed.data() + at, word);
    StoreLittleEndian16(packed.data() + at + 2, uint16_t(length));
    StoreLittleEndian32(packed.data() + at + 4, slot);
  };
  // Each record starts where the one before it ends: 12 + 20 = 32 and 32 + 30 = 62. The bit 0x4000
  // in the first word marks a live record, so 0x4040 and 0x4140 are live and 0x0040 is dead.
  record(12, 0x4040, 20, 7);
  record(32, 0x4140, 30, 9);
  record(62, 0x0040, 20, 11);
  std::string legacy(4096, '\0');  // a big-endian AUXAPPL block
  StoreBigEndian16(legacy.data(), kAuxApplBlockSig);
  StoreBigEndian32(legacy.data() + 4, 0x01020304);
  std::string document = Document({Numbered(4096, 0), packed, legacy, Numbered(4096, 3)});
  Spit(path, document);

  CBlockFile* file = Open(path, 4096, 1);
  std::string buffer = document;
  // The whole file is passed as one run starting at position 0. The call changes the buffer in
  // place, so the original document is kept for comparison.
  ASSERT_TRUE(file->CheckBufferCRCs(0, buffer.data(), uint32_t(buffer.size())));
  std::string converted = BlockAt(buffer, 2, 4096);
  EXPECT_EQ(LoadLittleEndian16(converted.data()), kAuxApplBlockSig);
  EXPECT_EQ(LoadLittleEndian32(converted.data() + 4), 0x01020304u);
  // Swapping the header fields changes the bytes the checksum covers, so a converted block needs a
  // new seal for its own position. Block 3 is already in the engine's order and must come back
  // untouched.
  EXPECT_TRUE(SealIntact(converted, 2 * 4096));
  EXPECT_EQ(BlockAt(buffer, 3, 4096), BlockAt(document, 3, 4096));

  // Only live records are reported, each with its file number, its slot and the position of its
  // block. Slot 11 belongs to the dead record and must be absent.
  ASSERT_EQ(owner.slots.size(), 2u);
  EXPECT_EQ(owner.slots[0], std::make_tuple(int16_t(4), 7u, tFilepos(4096)));
  EXPECT_EQ(owner.slots[1], std::make_tuple(int16_t(4), 9u, tFilepos(4096)));
  ASSERT_EQ(owner.freeCounts.size(), 1u);
  // The live records take 20 + 30 = 50 bytes, which leaves 4096 - 50 - 14 = 4032 free. The dead
  // record's 20 bytes count as free space.
  EXPECT_EQ(owner.freeCounts[0], std::make_tuple(int16_t(4), tFilepos(4096), uint16_t(4096 - 50 - 14)));

  // Installed: the converted block, resealed, is what the engine reads, not the file's
  // big-endian bytes (changed here behind its back to show where the answer comes from).
  Overwrite(path, 2, 4096, Sealed(Numbered(4096, 55), 2 * 4096));
  std::string read(4096, '\0');
  ASSERT_EQ(file->ReadSomeCached(2 * 4096, read.data(), 4096), noErr);
  EXPECT_EQ(read, converted);
  tBlockHdr hdr;
  ASSERT_EQ(file->ReadHdr(2, &hdr), noErr);
  EXPECT_EQ(hdr.signature, kAuxApplBlockSig);
  EXPECT_EQ(hdr.number, 0x01020304u);
  // The blocks already in the engine's byte order read back as they are in the document.
  ASSERT_EQ(file->ReadSomeCached(4096, read.data(), 4096), noErr);
  EXPECT_EQ(read, BlockAt(document, 1, 4096));
  ASSERT_EQ(file->ReadSomeCached(3 * 4096, read.data(), 4096), noErr);
  EXPECT_EQ(read, BlockAt(document, 3, 4096));
}

TEST_F(BlockFileTest, RunWithADamagedBlockIsLoggedAndNothingIsConvertedOrInstalled) {
  std::string path = Path();
  std::string legacy(4096, '\0');
  // The legacy block comes before the damaged one. If blocks were converted as they were checked,
  // this one would already be swapped when block 2 failed, and the buffer would no longer equal
  // the document.
  StoreBigEndian16(legacy.data(), kBlobBlockSig);
  std::string document = Document({Numbered(4096, 0), legacy, Numbered(4096, 2), Numbered(4096, 3)});
  document[2 * 4096 + 999] ^= 1;
  Spit(path, document);
  CBlockFile* file = Open(path, 4096, 1);
  std::string buffer = document;
  EXPECT_FALSE(file->CheckBufferCRCs(0, buffer.data(), uint32_t(buffer.size())));
  // The file number in the message is the header word, 5 in every Numbered block. A signature that
  // is not a known kind is printed as a number, as in the 0x1234 case below.
  EXPECT_TRUE(Logged("CRC error in block 2 (0x2), sig = DATA, file = 5"));
  EXPECT_EQ(buffer, document);
  // Not installed: a sound block changed in the file since is read from the file.
  std::string changed = Sealed(Numbered(4096, 66), 3 * 4096);
  Overwrite(path, 3, 4096, changed);
  EXPECT_EQ(WordAt(file, 3 * 4096 + 100), LoadLittleEndian32(changed.data() + 100));

  // The log is emptied so that the message looked for next cannot be one left over from the first
  // run.
  errors.clear();
  std::string other = Document({Block(4096, 0x1234)});
  other[50] ^= 1;
  EXPECT_FALSE(file->CheckBufferCRCs(0, other.data(), 4096));
  EXPECT_TRUE(Logged("CRC error in block 0 (0x0), sig = 0x1234"));
  // A run that does not end on a block boundary is a cut-off file.
  EXPECT_FALSE(file->CheckBufferCRCs(0, buffer.data(), 4096 + 100));
}

TEST_F(BlockFileTest, WorkingCopyIsABlockFileMadeOfCheckedBlocks) {
  std::string path = Path();
  std::string legacy(4096, '\0');
  StoreBigEndian16(legacy.data(), kBlobBlockSig);
  StoreBigEndian16(legacy.data() + 2, 33);
  std::string document = Document({Numbered(4096, 0), Numbered(4096, 1), legacy});
  Spit(path, document);
  CBlockFile* file = Open(path, 4096, 1);
  file->Close();

  int16_t error = 0;
  CXDataFile* working = file->BackupDataFile(&error, 0);
  ASSERT_EQ(error, noErr);
  ASSERT_NE(working, nullptr);
  EXPECT_NE(dynamic_cast<CBlockFile*>(working), nullptr);
  // The path comes from the working file object, so the copy is read before that object is thrown
  // out and disposed of.
  std::string copy = Slurp(working->GetNativePathString());
  working->ThrowOut();
  working->Dispose();
  ASSERT_EQ(copy.size(), document.size());
  EXPECT_EQ(copy.substr(0, 2 * 4096), document.substr(0, 2 * 4096));
  std::string converted = BlockAt(copy, 2, 4096);
  EXPECT_EQ(LoadLittleEndian16(converted.data()), kBlobBlockSig);
  EXPECT_EQ(LoadLittleEndian16(converted.data() + 2), 33);
  EXPECT_TRUE(SealIntact(converted, 2 * 4096));

  // This damages the header of block 1. One bad block is enough to refuse the copy: the caller
  // gets a null pointer and the reason in error.
  document[4096 + 5] ^= 1;
  Spit(path, document);
  EXPECT_EQ(file->BackupDataFile(&error, 0), nullptr);
  EXPECT_EQ(error, kBlockCheckErr);
}

class BlobChainTest : public BlockFileTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  // A document of its super and application blocks, open with the parameter's cache.
  CBlockFile* NewDocument() {
    // The two Alloc calls take blocks 0 and 1, so the first block a blob chain can get is 2. The
    // expected chains below depend on that.
    CBlockFile* file = Open(Path(), 4096, GetParam());
    tBlockHdr hdr;
    uint32_t block = 0;
    hdr.signature = kSuperBlockSig;
    EXPECT_EQ(file->Alloc(hdr, &block), noErr);
    hdr.signature = kApplBlockSig;
    EXPECT_EQ(file->Alloc(hdr, &block), noErr);
    return file;
  }
  // The flush must come before the close, so that the list read by the new object comes from the
  // file. The head of the chain is kept in the fixture's super block across the reopening.
  CBlockFile* Reopen(CBlockFile* file) {
    EXPECT_EQ(file->FlushCache(), noErr);
    file->Close();
    CBlockFile* again = Open(Path(), 4096, GetParam());
    EXPECT_EQ(again->ReadBlobList(kDocumentType), noErr);
    return again;
  }
};

TEST_P(BlobChainTest, ListRoundTripsThroughAChainThatGrowsButNeverShrinks) {
  CBlockFile* file = NewDocument();
  std::string big(10000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 13);
  file->blobList->PutObjectPtr(big.data(), int32_t(big.size()), MakeFourCC("DATA"), 1);
  file->blobList->PutObjectPtr("short", 5, MakeFourCC("TEXT"), 2);
  std::string flat = FlatOf(file->blobList);
  ASSERT_EQ(file->WriteBlobList(kDocumentType), noErr);
  // ⌊size ÷ B⌋ + 1 blocks, the chain running from the highest block down.
  EXPECT_EQ(Chain(file, super.blobHead), (std::vector<uint32_t>{4, 3, 2}));
  EXPECT_EQ(super.numBlocks, 5u);

  file = Reopen(file);
  EXPECT_EQ(FlatOf(file->blobList), flat);

  // Growing lengthens the chain at its end.
  std::string bigger(9000, 'g');
  file->blobList->PutObjectPtr(bigger.data(), int32_t(bigger.size()), MakeFourCC("MORE"), 3);
  flat = FlatOf(file->blobList);
  ASSERT_EQ(file->WriteBlobList(kDocumentType), noErr);
  // Now a little over 19005 bytes divides to 4, so 5 blocks are needed. Blocks 5 and 6 are linked
  // after block 2 and the head stays 4.
  EXPECT_EQ(Chain(file, super.blobHead), (std::vector<uint32_t>{4, 3, 2, 5, 6}));
  file = Reopen(file);
  EXPECT_EQ(FlatOf(file->blobList), flat);

  // Shrinking keeps every block, the surplus ones holding nothing.
  file->blobList->DeleteObject(MakeFourCC("DATA"), 1);
  file->blobList->DeleteObject(MakeFourCC("MORE"), 3);
  flat = FlatOf(file->blobList);
  ASSERT_EQ(file->WriteBlobList(kDocumentType), noErr);
  std::vector<uint32_t> chain = Chain(file, super.blobHead);
  EXPECT_EQ(chain, (std::vector<uint32_t>{4, 3, 2, 5, 6}));
  // The loop skips the head, since the short text that remains fits in it. The other four blocks
  // stay linked with a used length of 0, ready for the list to grow again.
  for (size_t i = 1; i < chain.size(); ++i) {
    tBlockHdr hdr;
    ASSERT_EQ(file->ReadHdr(chain[i], &hdr), noErr);
    EXPECT_EQ(hdr.word, 0) << chain[i];
  }
  file = Reopen(file);
  EXPECT_EQ(FlatOf(file->blobList), flat);
  EXPECT_EQ(file->TotalBlocks(), 7u);
}

TEST_P(BlobChainTest, DocumentWithoutAChainReadsAnEmptyList) {
  CBlockFile* file = NewDocument();
  ASSERT_EQ(file->ReadBlobList(kDocumentType), noErr);
  EXPECT_EQ(file->blobList->GetNumItems(), 0);
  EXPECT_TRUE(file->blobList->loaded);
}

INSTANTIATE_TEST_SUITE_P(CacheOnAndOff, BlobChainTest, ::testing::Values(0u, 1u));

TEST_F(BlockFileTest, TrackedLengthGrowsTheFileEightMegabytesAtATimeAndIsCutAtClose) {
  constexpr uint32_t kSlack = 8388608;
  std::string path = Path();
  Spit(path, Document(NumberedBlocks(4096, 2)));
  CBlockFile* file = Open(path, 4096, 1);
  file->SetLengthTracking(true);
  auto onDisk = [&path] { return uint64_t(std::filesystem::file_size(path)); };

  tBlockHdr hdr;
  hdr.signature = kDataBlockSig;
  uint32_t block = 0;
  ASSERT_EQ(file->Alloc(hdr, &block), noErr);
  EXPECT_EQ(block, 2u);
  // Three blocks are needed, so the file is made 12288 + 8388608 = 8400896 bytes long. The next
  // Alloc ends at 16384, well inside that, and leaves the size on disk alone.
  EXPECT_EQ(onDisk(), 3u * 4096 + kSlack);
  ASSERT_EQ(file->Alloc(hdr, &block), noErr);
  EXPECT_EQ(block, 3u);
  EXPECT_EQ(onDisk(), 3u * 4096 + kSlack);  // inside what is allocated: the file stays
  uint32_t length = 0;
  ASSERT_EQ(file->GetLength(&length), noErr);
  EXPECT_EQ(length, 4u * 4096);
  EXPECT_EQ(file->TotalBlocks(), 4u);

  // Below the allocated length only the logical length changes.
  ASSERT_EQ(file->SetLength(4096), noErr);
  EXPECT_EQ(onDisk(), 3u * 4096 + kSlack);
  ASSERT_EQ(file->GetLength(&length), noErr);
  EXPECT_EQ(length, 4096u);

  // A write raises the logical length to its end.
  ASSERT_EQ(file->SetMark(4 * 4096, fsFromStart), noErr);
  ASSERT_EQ(file->WriteSome("tail", 4), noErr);
  ASSERT_EQ(file->GetLength(&length), noErr);
  EXPECT_EQ(length, 4u * 4096 + 4);

  ASSERT_EQ(file->FlushCache(), noErr);
  ASSERT_EQ(file->Close(), noErr);
  EXPECT_EQ(onDisk(), 4u * 4096 + 4);

  ASSERT_EQ(file->Open(fsRdWrPerm), noErr);
  ASSERT_EQ(file->GetLength(&length), noErr);
  EXPECT_EQ(length, 4u * 4096 + 4);
  // Without a fresh cache, block 3 could be answered from memory and the check of the logical end
  // would not be tested.
  file->CacheInit(1);  // empty again
  ASSERT_EQ(file->SetLength(2 * 4096), noErr);
  // Past the logical end is past the end, whatever the file holds there.
  EXPECT_EQ(file->ReadHdr(3, nullptr), kBlockStructureErr);
  ASSERT_EQ(file->SetLength(5 * 4096), noErr);
  // After the close the file was 16388 bytes long. A length of 20480 is beyond that, so the file
  // grows again, to the new length plus 8 MB.
  EXPECT_EQ(onDisk(), 5u * 4096 + kSlack);
}

// --- Damaged documents ---

enum class Operation { kReadHeader, kReadBlobList, kWriteBlobList, kCheckRun };

// The two builders are plain function pointers, so the lambdas in the table must not capture
// anything. The fields blobHead and block matter just for the operations that use them.
struct DamageCase {
  const char* name;
  std::vector<std::string> (*blocks)();  // 4096-byte blocks, sealed in place
  void (*damage)(std::string& file);     // after sealing; null for none
  uint32_t blobHead;
  Operation operation;
  uint32_t block;  // for kReadHeader
  OSErr expected;
};

std::vector<std::string> Base() {
  return {Block(4096, kSuperBlockSig), Block(4096, kApplBlockSig), Numbered(4096, 2), Numbered(4096, 3)};
}

// Block 2 links to next2 and block 3 to next3, so WithChain(3, 2) is a loop and WithChain(2, 0) a
// block linked to itself. A link to 1 leads into the application block. The most a block can hold
// is 4084 bytes, so a used length of 4085 is one too many.
std::vector<std::string> WithChain(uint32_t next2, uint32_t next3, uint16_t used = 100) {
  return {Block(4096, kSuperBlockSig), Block(4096, kApplBlockSig), Block(4096, kBlobBlockSig, used, next2),
          Block(4096, kBlobBlockSig, used, next3)};
}

// A chain whose list counts one blob longer than the chain holds.
std::vector<std::string> WithDamagedList() {
  std::vector<std::string> blocks = WithChain(3, 0);
  // The number before TEXT is 0x3E8, a length of 1000 bytes stored high byte first. The two chain
  // blocks have 100 used bytes each, so there are 200 bytes in all and the blob cannot fit.
  const unsigned char list[] = {'M', 'o', 'o', 'M', 'B', 'L', 'O', 'B', 0, 0, 0, 0, 0, 0, 0, 1,
                                0, 0, 3, 0xE8, 'T', 'E', 'X', 'T', 0, 1, 0, 0};
  std::memcpy(blocks[2].data() + 12, list, sizeof list);
  return blocks;
}

// The word 0x4040 marks the record live, so its length is looked at. A length of 0 would keep a
// walk on the same record, 5000 runs past the block, and -8 is stored as 0xFFF8 and would lead
// backwards.
std::string PackedWith(int16_t length) {
  std::string block = Block(4096, kPackedDataBlockSig, 3, 1);
  StoreLittleEndian16(block.data() + 12, 0x4040);
  StoreLittleEndian16(block.data() + 14, uint16_t(length));
  return block;
}

const DamageCase kDamageCases[] = {
    {"TruncatedFile", Base, [](std::string& f) { f.resize(3 * 4096 + 2048); }, 0,
     Operation::kReadHeader, 3, kBlockStructureErr},
    {"TruncatedFileCopied", Base, [](std::string& f) { f.resize(3 * 4096 + 2048); }, 0,
     Operation::kCheckRun, 0, kBlockCheckErr},
    {"BadChecksum", Base, [](std::string& f) { f[2 * 4096 + 17] ^= 4; }, 0, Operation::kReadHeader, 2,
     kBlockCheckErr},
    {"BlobChainCycleRead", [] { return WithChain(3, 2); }, nullptr, 2, Operation::kReadBlobList, 0,
     kBlockStructureErr},
    {"BlobChainCycleWritten", [] { return WithChain(3, 2); }, nullptr, 3, Operation::kWriteBlobList, 0,
     kBlockStructureErr},
    {"BlobChainSelfLoop", [] { return WithChain(2, 0); }, nullptr, 2, Operation::kReadBlobList, 0,
     kBlockStructureErr},
    {"BlobChainPastTheEnd", [] { return WithChain(3, 99); }, nullptr, 2, Operation::kReadBlobList, 0,
     kBlockStructureErr},
    {"BlobChainWithTopBitSet", [] { return WithChain(0x80000003, 0); }, nullptr, 2,
     Operation::kWriteBlobList, 0, kBlockStructureErr},
    {"BlobHeadPastTheEnd", Base, nullptr, 4000, Operation::kReadBlobList, 0, kBlockStructureErr},
    {"BlobChainIntoAnotherKind", [] { return WithChain(1, 0); }, nullptr, 2, Operation::kWriteBlobList,
     0, kBlockStructureErr},
    {"BlobUsedBeyondTheBlock", [] { return WithChain(0, 0, 4085); }, nullptr, 2,
     Operation::kReadBlobList, 0, kBlockStructureErr},
    {"BlobUsedNegative", [] { return WithChain(0, 0, 0xFFFF); }, nullptr, 2, Operation::kWriteBlobList,
     0, kBlockStructureErr},
    {"BlobChainHoldingADamagedList", WithDamagedList, nullptr, 2, Operation::kReadBlobList, 0,
     kBlobTooLargeErr},
    {"BlobChainBlockBadChecksum", [] { return WithChain(3, 0); },
     [](std::string& f) { f[3 * 4096 + 40] ^= 1; }, 2, Operation::kReadBlobList, 0, kBlockCheckErr},
    {"PackedRecordOfLengthZero", [] { return std::vector<std::string>{Block(4096, kSuperBlockSig), PackedWith(0)}; },
     nullptr, 0, Operation::kCheckRun, 0, kBlockCheckErr},
    {"PackedRecordPastTheBlock", [] { return std::vector<std::string>{Block(4096, kSuperBlockSig), PackedWith(5000)}; },
     nullptr, 0, Operation::kCheckRun, 0, kBlockCheckErr},
    {"PackedRecordNegative", [] { return std::vector<std::string>{Block(4096, kSuperBlockSig), PackedWith(-8)}; },
     nullptr, 0, Operation::kCheckRun, 0, kBlockCheckErr},
};

class DamagedDocumentTest : public BlockFileTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedDocumentTest, IsRefusedWithAnErrorAndLeftAsItWas) {
  const DamageCase& c = GetParam();
  std::string document = Document(c.blocks());
  // The damage is done after Document has sealed the blocks. Cases with a null damage function
  // therefore have good checksums, and what is refused is their structure.
  if (c.damage != nullptr) c.damage(document);
  std::string path = Path();
  Spit(path, document);
  super.blobHead = c.blobHead;
  CBlockFile* file = Open(path, 4096, 1);
  OSErr result = noErr;
  switch (c.operation) {
    case Operation::kReadHeader: {
      tBlockHdr hdr;
      result = file->ReadHdr(c.block, &hdr);
      break;
    }
    case Operation::kReadBlobList:
      result = file->ReadBlobList(kDocumentType);
      EXPECT_EQ(file->blobList->GetNumItems(), 0);
      // What could not be read is not written over.
      file->blobList->PutObjectPtr("new", 3, MakeFourCC("TEXT"), 1);
      // A failed read leaves the list empty. Writing that list back would replace the real one, so
      // the write must return the error the read gave.
      EXPECT_EQ(file->WriteBlobList(kDocumentType), result);
      break;
    case Operation::kWriteBlobList:
      file->blobList->PutObjectPtr("new", 3, MakeFourCC("TEXT"), 1);
      result = file->WriteBlobList(kDocumentType);
      break;
    case Operation::kCheckRun: {
      std::string buffer = document;
      // CheckBufferCRCs only answers yes or no, so a refusal is turned into kBlockCheckErr to fit
      // the table. The buffer must be unchanged and no slots reported, even for the blocks before
      // the bad one.
      result = file->CheckBufferCRCs(0, buffer.data(), uint32_t(buffer.size())) ? OSErr(noErr) : kBlockCheckErr;
      EXPECT_EQ(buffer, document);
      EXPECT_TRUE(owner.slots.empty());
      break;
    }
  }
  EXPECT_EQ(result, c.expected);
  EXPECT_FALSE(errors.empty());
  // The flush succeeds because the refused operation left no dirty blocks. Together with the
  // unchanged file and chain head, this shows that no part of a failed write stays behind.
  EXPECT_EQ(file->FlushCache(), noErr);
  EXPECT_EQ(Slurp(path), document);
  EXPECT_EQ(super.blobHead, c.blobHead);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDocumentTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockFileTest, ReadingAgainAfterADamagedListAllowsWritingAfresh) {
  std::string path = Path();
  Spit(path, Document(WithDamagedList()));
  super.blobHead = 2;
  CBlockFile* file = Open(path, 4096, 1);
  EXPECT_EQ(file->ReadBlobList(kDocumentType), kBlobTooLargeErr);
  // Instantiating the list again lifts the refusal that follows a failed read. Without this call
  // the write below would return kBlobTooLargeErr, as the damaged document cases check.
  file->InstantiateBlobList();
  file->blobList->PutObjectPtr("fresh", 5, MakeFourCC("TEXT"), 1);
  std::string flat = FlatOf(file->blobList);
  ASSERT_EQ(file->WriteBlobList(kDocumentType), noErr);
  ASSERT_EQ(file->ReadBlobList(kDocumentType), noErr);
  EXPECT_EQ(FlatOf(file->blobList), flat);
}

TEST(BlockFileAbortTest, AbortIsAFatalFailureNamingTheError) {
  try {
    // In the tests the fatal failure routine throws FailCalled, which lets the message be
    // examined. The FAIL line is reached only if Abort returns to its caller, which it must not
    // do.
    Abort(-36);
    FAIL() << "Abort returned";
  } catch (const qs_test::FailCalled& failure) {
    EXPECT_STREQ(failure.what(), "Sorry. Unrecoverable error -36");
  }
}

}  // namespace

}  // namespace blockfile_test
