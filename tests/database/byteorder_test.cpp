// Conversion of legacy big-endian blocks: synthetic blocks of every kind written big-endian
// by hand come out as the current little-endian layout; little-endian blocks and unknown
// kinds are left alone; counts and offsets that lie never reach outside the block; and a
// legacy block loaded through the cache is read converted and written back little-endian.
#include "database/byteorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/blockfile.h"
#include "foundation/bytes/bigendian.h"
#include "foundation/core/fail.h"
#include "schema/schema.h"
#include "platform/alert.h"
#include "blockfile_fixture.h"

namespace {

using qs_test::Block;
using qs_test::BlockFileTest;
using qs_test::Document;
using qs_test::SealIntact;
using qs_test::Slurp;
using qs_test::Spit;

// A block file used only for its block size and record schema.
class ByteOrderTest : public BlockFileTest {
 protected:
  CBlockFile* Sized(uint32_t blockSize) { return Open(Path("sized" + std::to_string(blockSize)), blockSize, 0, false); }
};

void PutBig(std::string& b, uint32_t at, uint64_t value, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i) b[at + i] = char(value >> (8 * (width - 1 - i)));
}

void PutLittle(std::string& b, uint32_t at, uint64_t value, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i) b[at + i] = char(value >> (8 * i));
}

// Bytes that differ from offset to offset.
std::string Filler(size_t length, char first, int step) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = char(first + i * step);
  return bytes;
}

// A pair of blocks, the legacy one and the one it must become, written field by field.
struct Pair {
  explicit Pair(uint32_t size) : big(size, '\0'), little(size, '\0') {}
  void Put(uint32_t at, uint64_t value, uint32_t width) {
    PutBig(big, at, value, width);
    PutLittle(little, at, value, width);
  }
  void Same(uint32_t at, const std::string& bytes) {
    big.replace(at, bytes.size(), bytes);
    little.replace(at, bytes.size(), bytes);
  }
  void Header(uint16_t signature, uint16_t word, uint32_t number, uint32_t checksum = 0x0A0B0C0D) {
    Put(0, signature, 2);
    Put(2, word, 2);
    Put(4, number, 4);
    Put(8, checksum, 4);
  }
  std::string big;
  std::string little;
};

TEST_F(ByteOrderTest, LittleEndianBlocksAndUnknownKindsAreLeftAlone) {
  CBlockFile* file = Sized(4096);
  for (uint16_t signature = kSuperBlockSig; signature <= kPackedDataBlockSig; ++signature) {
    std::string block = Block(4096, signature, 3, 4);
    block.replace(12, 4096 - 12, Filler(4096 - 12, 12 * 7, 7));
    std::string before = block;
    EXPECT_FALSE(ByteSwapBlockIn(file, block.data())) << std::hex << signature;
    EXPECT_EQ(block, before);
  }
  // PACKED_DATA was never written big-endian: its big-endian signature is no kind at all.
  for (uint16_t unknown : {uint16_t(0xC6AB), uint16_t(0x0000), uint16_t(0x1234)}) {
    std::string block = Block(4096, unknown, 3, 4);
    std::string before = block;
    EXPECT_FALSE(ByteSwapBlockIn(file, block.data())) << std::hex << unknown;
    EXPECT_EQ(block, before);
  }
}

TEST_F(ByteOrderTest, SupportModeRelabelsAnUnknownKindAsIndexAfterTellingTheUser) {
  CBlockFile* file = Sized(4096);
  platform::HeadlessAlerts::Instance().Reset();
  gGodMode = true;
  std::string block = Block(4096, 0xC6AB, 3, 4);
  bool changed = ByteSwapBlockIn(file, block.data());
  gGodMode = false;
  EXPECT_TRUE(changed);
  EXPECT_EQ(LoadLittleEndian16(block.data()), kIndexBlockSig);
  EXPECT_EQ(block.substr(2), Block(4096, 0xC6AB, 3, 4).substr(2));
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].messageText, "Bad block type");
  EXPECT_EQ(shown[0].informativeText, "Block will be marked as index");
}

TEST_F(ByteOrderTest, BlobAndAuxApplBlocksChangeOnlyInTheirHeader) {
  CBlockFile* file = Sized(8192);
  for (uint16_t signature : {kBlobBlockSig, kAuxApplBlockSig}) {
    Pair pair(8192);
    pair.Header(signature, 300, 0x00010203);
    pair.Same(12, Filler(8192 - 12, 5, 31));
    EXPECT_TRUE(ByteSwapBlockIn(file, pair.big.data()));
    EXPECT_EQ(pair.big, pair.little);
  }
}

TEST_F(ByteOrderTest, SuperBlockConvertsItsFieldsAndHeadersButNotTheSchemaChecksum) {
  CBlockFile* file = Sized(4096);
  Pair pair(4096);
  pair.Header(kSuperBlockSig, 0, 0);
  pair.Same(12, std::string{2, 0});  // version and block-size code, single bytes
  pair.Put(14, 0x11223344, 4);
  pair.Put(18, 0x55667788, 4);
  pair.Put(22, 2, 2);
  pair.Put(24, 3, 2);
  pair.Put(26, 0x99AABBCC, 4);
  pair.Put(30, 0x0000012C, 4);
  uint32_t at = 34;
  for (int f = 0; f < 2; ++f, at += 22) {
    pair.Put(at, uint16_t(f + 5), 2);
    for (uint32_t field = 2; field < 22; field += 4) pair.Put(at + field, 0x01020300 + field + f, 4);
  }
  for (int k = 0; k < 3; ++k, at += 10) {
    pair.Put(at, uint16_t(k), 2);
    pair.Put(at + 2, uint16_t(k + 40), 2);
    pair.Put(at + 4, 0x0A000000 + k, 4);
    pair.Put(at + 8, uint16_t(-k), 2);
  }
  pair.Same(at, "\xB4\xCB\x04\xB9");  // the schema checksum stays as stored
  pair.Same(at + 4, "not a header");
  std::string legacy = pair.big;

  EXPECT_TRUE(ByteSwapBlockIn(file, pair.big.data()));
  EXPECT_EQ(pair.big, pair.little);
  // The other direction reads its counts before converting them.
  ByteSwapSuperBlock(pair.big.data(), true, 4096);
  EXPECT_EQ(pair.big, legacy);
}

// Every table of both schemas: each field by its type, text left alone, money in its two
// parts.
TEST_F(ByteOrderTest, DataBlockRecordsConvertByTheFileSchemaFieldTypes) {
  constexpr uint32_t kSize = 32768;
  CBlockFile* file = Sized(kSize);
  for (tSchema* schema : {&gSchema8, &gSchema7}) {
    file->SetRecordSchema(schema);
    for (int16_t t = 0; t < schema->tableCount; ++t) {
      const tFileSchema& table = schema->tables[t];
      uint32_t length = 0;
      for (int16_t j = 0; j < table.fieldCount; ++j) length += table.fields[j].length;
      ASSERT_GT(length, 0u);
      Pair pair(kSize);
      pair.Header(kDataBlockSig, uint16_t(t), 77);
      uint32_t records = (kSize - 12) / length;
      for (uint32_t r = 0; r < records; ++r) {
        uint32_t at = 12 + r * length;
        for (int16_t j = 0; j < table.fieldCount; ++j) {
          const tFieldSchema& field = table.fields[j];
          uint64_t value = 0x0102030405060708ull * (r + 1) + uint64_t(j) * 0x1111;
          std::string filler(field.length, '\0');
          for (size_t i = 0; i < filler.size(); ++i) filler[i] = char('a' + (i + j + r) % 26);
          pair.Same(at, filler);
          uint32_t width = 0;
          switch (field.type) {
            case kLong: case kDate: case kTime: case kCharLong: case kFloat: width = 4; break;
            case kShort: case kCharShort: case kBoolean: width = 2; break;
            case kDouble: width = 8; break;
            default: break;
          }
          if (field.type == kDecimal) {
            pair.Put(at, value & 0xFFFF, 2);
            pair.Put(at + 2, value >> 16 & 0xFFFFFFFF, 4);
          } else if (width > 0) {
            pair.Put(at, value, width);
          }
          at += field.length;
        }
      }
      EXPECT_TRUE(ByteSwapBlockIn(file, pair.big.data()));
      EXPECT_EQ(pair.big, pair.little) << "table " << t << " of schema " << (schema == &gSchema8 ? 8 : 7);
    }
  }
  file->SetRecordSchema(nullptr);
}

TEST_F(ByteOrderTest, DataBlockOfAnUnknownTableHasOnlyItsHeaderConverted) {
  CBlockFile* file = Sized(4096);
  Pair pair(4096);
  pair.Header(kDataBlockSig, 200, 1);
  pair.Same(12, std::string(4084, '\x5A'));
  EXPECT_TRUE(ByteSwapBlockIn(file, pair.big.data()));
  EXPECT_EQ(pair.big, pair.little);
  EXPECT_TRUE(Logged("legacy data block of unknown table 200"));
}

// A page in use with the entries of its kind; the page is at offset 0 of the pair.
void IndexPage(Pair& pair, uint32_t page, uint8_t kind, uint8_t count) {
  uint32_t entry = 8 + ((kind >> 3) & 30);
  // Big-endian, the kind comes first and the count second.
  pair.big[page] = char(kind);
  pair.big[page + 1] = char(count);
  pair.little[page] = char(count);
  pair.little[page + 1] = char(kind);
  pair.Put(page + 2, 0x20000000 + page, 4);
  pair.Put(page + 6, 0x30000000 + page, 4);
  pair.Put(page + 10, 0x40000000 + page, 4);
  for (uint32_t e = 0, at = page + 14; e < count; ++e, at += entry) {
    pair.Put(at, 0x50000000 + e, 4);
    pair.Put(at + 4, 0x60000000 + e, 4);
    switch (kind & 15) {
      case kLong: case kDate: case kTime: case kCharLong: case kFloat: pair.Put(at + 8, 0x70000000 + e, 4); break;
      case kShort: case kCharShort: case kBoolean: pair.Put(at + 8, 0x7000 + e, 2); break;
      default: pair.Same(at + 8, std::string(entry - 8, char('k' + e % 10))); break;
    }
  }
}

TEST_F(ByteOrderTest, IndexBlockConvertsEachPageByItsKind) {
  CBlockFile* file = Sized(4096);
  Pair pair(4096);
  pair.Header(kIndexBlockSig, 0xFFFF, 3);
  IndexPage(pair, 12, 0x20 | kLong, 3);        // 12-byte entries, 32-bit keys
  // A free page: only its link changes.
  uint32_t free = 12 + 1020;
  pair.Same(free, std::string(1020, '\x33'));
  pair.Put(free, 0x00000410, 4);
  pair.Same(free + 6, "\xFF\xFF\xFF\xFF");
  IndexPage(pair, 12 + 2 * 1020, 0x10 | kShort, 5);     // 10-byte entries, 16-bit keys
  IndexPage(pair, 12 + 3 * 1020, 0xF0 | kString, 26);   // 38-byte entries, text keys
  pair.Same(4092, "tail");  // a 4096-byte block leaves 4 bytes after its 4 pages
  EXPECT_TRUE(ByteSwapBlockIn(file, pair.big.data()));
  EXPECT_EQ(pair.big, pair.little);
}

TEST_F(ByteOrderTest, ApplBlockConvertsTheRunsItsDirectoryNames) {
  CBlockFile* file = Sized(4096);
  Pair pair(4096);
  pair.Header(kApplBlockSig, 0, 0);
  pair.Same(12, Filler(4096 - 12, 'A', 3));
  const uint16_t directory[10] = {20, 28, 34, 50, 60, 60, 60, 100, 2000, 2000};
  for (uint32_t i = 0; i < 10; ++i) pair.Put(12 + 2 * i, directory[i], 2);
  auto areaPut = [&pair](uint32_t offset, uint64_t value, uint32_t width) { pair.Put(12 + offset, value, width); };
  areaPut(20, 0x01020304, 4);
  areaPut(24, 0x05060708, 4);
  areaPut(28, 0x0A0B, 2);
  areaPut(30, 0x0C0D, 2);
  areaPut(32, 0x0E0F, 2);
  areaPut(34, 0x1112131415161718ull, 8);
  areaPut(42, 0x2122232425262728ull, 8);
  // 50 to 100 is text no run names: left alone.
  areaPut(100, 0x3132, 2);
  areaPut(102, 0x3334, 2);
  for (uint32_t w = 0; w < 368; ++w) areaPut(100 + 82 + 4 * w, 0x40000000 + w, 4);
  EXPECT_TRUE(ByteSwapBlockIn(file, pair.big.data()));
  EXPECT_EQ(pair.big, pair.little);
}

// Exactly sized buffers, so that the sanitizer sees any byte reached outside them.
TEST_F(ByteOrderTest, CountsAndOffsetsThatLieStayInsideTheBlock) {
  std::vector<unsigned char> page(kIndexPageSize, 0);
  for (size_t i = 14; i < page.size(); ++i) page[i] = uint8_t(i);
  page[0] = 0xF0 | kLong;  // 38-byte entries
  page[1] = 255;
  ByteSwapIndexPage(page.data(), false);
  EXPECT_EQ(page[0], 255);
  // 26 whole entries fit from 14; the 18 bytes after them are no entry.
  EXPECT_EQ(page[1002], uint8_t(1002));
  EXPECT_EQ(page[kIndexPageSize - 1], uint8_t(kIndexPageSize - 1));

  std::vector<unsigned char> super(4096, 0);
  StoreBigEndian16(super.data(), kSuperBlockSig);
  StoreBigEndian16(super.data() + 22, 0xFFFF);
  StoreBigEndian16(super.data() + 24, 0xFFFF);
  for (size_t i = 34; i < super.size(); ++i) super[i] = uint8_t(i);
  ByteSwapSuperBlock(super.data(), false, 4096);
  EXPECT_EQ(LoadLittleEndian16(super.data() + 22), 0xFFFF);
  // 184 whole file headers and one key header fit from 34; the 4 bytes after them are left.
  for (size_t i = 4092; i < 4096; ++i) EXPECT_EQ(super[i], uint8_t(i));

  std::vector<unsigned char> appl(4096, 0);
  StoreBigEndian16(appl.data(), kApplBlockSig);
  const uint16_t lies[10] = {4002, 60000, 60000, 65535, 0, 0, 0, 4083, 0, 0};
  for (uint32_t i = 0; i < 10; ++i) StoreBigEndian16(appl.data() + 12 + 2 * i, lies[i]);
  for (size_t i = 32; i < appl.size(); ++i) appl[i] = uint8_t(i);
  ByteSwapApplBlock(appl.data(), false, 4096);
  // Words that would cross the end stay as they are.
  EXPECT_EQ(appl[4094], uint8_t(4094));
  EXPECT_EQ(appl[4095], uint8_t(4095));
  EXPECT_EQ(LoadLittleEndian16(appl.data() + 12 + 2 * 7), 4083);
}

TEST_F(ByteOrderTest, LegacyBlockIsReadConvertedAndWrittenBackLittleEndian) {
  std::string path = Path();
  Pair data(4096);
  data.Header(kDataBlockSig, kAccountFile, 1);
  const tFieldSchema& first = gSchema8.tables[kAccountFile].fields[0];
  ASSERT_EQ(first.type, kLong);
  data.Put(12, 0x12345678, 4);
  Pair index(4096);
  index.Header(kIndexBlockSig, 0xFFFF, 1);
  IndexPage(index, 12, 0x20 | kLong, 2);
  // Legacy blocks were sealed over their big-endian bytes.
  Spit(path, Document({Block(4096, kSuperBlockSig), data.big, index.big}));
  CBlockFile* file = Open(path, 4096, 1);

  // Loaded without checks (as the slot allocators do), a legacy block is converted too.
  bool was = file->SetNoCheck(true);
  tBlockHdr hdr;
  ASSERT_EQ(file->ReadHdr(1, &hdr), noErr);
  file->SetNoCheck(was);
  EXPECT_EQ(hdr.signature, kDataBlockSig);
  EXPECT_EQ(hdr.word, kAccountFile);
  unsigned char bytes[4];
  ASSERT_EQ(file->ReadSomeCached(4096 + 12, bytes, 4), noErr);
  EXPECT_EQ(LoadLittleEndian32(bytes), 0x12345678u);
  ASSERT_EQ(file->ReadHdr(2, &hdr), noErr);
  EXPECT_EQ(hdr.signature, kIndexBlockSig);
  EXPECT_EQ(hdr.number, 1u);

  // Converted in memory only; written back, sealed and little-endian, once changed.
  std::string before = Slurp(path);
  ASSERT_EQ(file->FlushCache(), noErr);
  EXPECT_EQ(Slurp(path), before);
  ASSERT_EQ(file->WriteSomeCached(4096 + 4000, "x", 1), noErr);
  ASSERT_EQ(file->FlushCache(), noErr);
  std::string written = Slurp(path).substr(4096, 4096);
  EXPECT_TRUE(SealIntact(written, 4096));
  std::string expected = data.little;
  expected[4000] = 'x';
  EXPECT_EQ(written.substr(12), expected.substr(12));
  EXPECT_EQ(written.substr(0, 8), expected.substr(0, 8));
}

}  // namespace
