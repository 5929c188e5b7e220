// A bounded random-mutation loop over the block reader: a small document holding every block
// kind (legacy big-endian ones too, a blob chain and packed records) is damaged at random,
// half the time resealed so that the damage gets past the checksums, and read every way a
// document is read. Every answer must be success or one of the damaged-document errors; the
// sanitizers catch any read or write outside a buffer. The seed is fixed, so a failure
// repeats.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "database/blockfile.h"
#include "database/byteorder.h"
#include "foundation/bytes/adler32crc.h"
#include "foundation/bytes/bigendian.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/files/filespec.h"
#include "platform/files.h"
#include "schema/schema.h"
#include "platform/memory.h"
#include "blockfile_fixture.h"

namespace blockfile_fuzz_test {
namespace {

using qs_test::Block;
using qs_test::BlockFileTest;
using qs_test::Document;
using qs_test::Spit;

constexpr uint32_t kSize = 4096;
constexpr int kIterations = 2000;
constexpr OSType kDocumentType = MakeFourCC("QSD8");

std::string FlattenedList() {
  auto* list = new CBlobList;
  list->IBlobList();
  std::string data(6000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 17);
  list->PutObjectPtr(data.data(), int32_t(data.size()), MakeFourCC("DATA"), 1);
  list->PutObjectPtr("text", 4, MakeFourCC("TEXT"), 2);
  Handle flat = list->FlattenToHandle(kDocumentType);
  std::string bytes(*flat, size_t(GetHandleSize(flat)));
  DisposeHandle(flat);
  list->DisposeAll();
  return bytes;
}

// Blocks 0 to 7: a legacy super block, the application block, a two-block blob chain (head
// 3), packed records, a legacy DATA block, a legacy INDEX block and a plain DATA block.
std::vector<std::string> SeedBlocks() {
  std::vector<std::string> blocks;
  std::string super(kSize, '\0');
  StoreBigEndian16(super.data(), kSuperBlockSig);
  super[12] = 2;
  StoreBigEndian16(super.data() + 22, 2);
  StoreBigEndian16(super.data() + 24, 3);
  StoreBigEndian32(super.data() + 26, 3);
  StoreBigEndian32(super.data() + 30, 8);
  blocks.push_back(super);

  std::string appl = Block(kSize, kApplBlockSig);
  const uint16_t directory[10] = {20, 60, 80, 120, 200, 200, 200, 300, 2000, 2000};
  for (uint32_t i = 0; i < 10; ++i) StoreLittleEndian16(appl.data() + 12 + 2 * i, directory[i]);
  blocks.push_back(appl);

  std::string flat = FlattenedList();
  uint32_t room = kSize - kBlockHdrSize;
  std::string tail = Block(kSize, kBlobBlockSig, uint16_t(flat.size() - room), 0);
  tail.replace(kBlockHdrSize, flat.size() - room, flat.substr(room));
  std::string head = Block(kSize, kBlobBlockSig, uint16_t(room), 2);
  head.replace(kBlockHdrSize, room, flat.substr(0, room));
  blocks.push_back(tail);
  blocks.push_back(head);

  std::string packed = Block(kSize, kPackedDataBlockSig, 13, 1);
  for (uint32_t r = 0, at = kBlockHdrSize; r < 3; ++r, at += 40) {
    StoreLittleEndian16(packed.data() + at, 0x4040);
    StoreLittleEndian16(packed.data() + at + 2, 40);
    StoreLittleEndian32(packed.data() + at + 4, r * 3);
  }
  blocks.push_back(packed);

  std::string data(kSize, '\x11');
  StoreBigEndian16(data.data(), kDataBlockSig);
  StoreBigEndian16(data.data() + 2, kTaxRateFile);
  StoreBigEndian32(data.data() + 4, 1);
  blocks.push_back(data);

  std::string index(kSize, '\0');
  StoreBigEndian16(index.data(), kIndexBlockSig);
  StoreBigEndian16(index.data() + 2, 0xFFFF);
  for (uint32_t page = 0; page < 4; ++page) {
    unsigned char* p = reinterpret_cast<unsigned char*>(index.data()) + 12 + page * kIndexPageSize;
    p[0] = uint8_t(0x20 | kLong);
    p[1] = uint8_t(10 + page);
    for (uint32_t i = 14; i < kIndexPageSize; ++i) p[i] = uint8_t(i);
  }
  blocks.push_back(index);

  blocks.push_back(Block(kSize, kDataBlockSig, 2, 1));
  return blocks;
}

// Values that tend to sit on a limit.
uint32_t Interesting(std::mt19937& random) {
  static const uint32_t kValues[] = {0,      1,      2,      3,          7,          8,
                                     12,     0x7F,   0x80,   0xFF,       0x100,      0x4040,
                                     0x7FFF, 0x8000, 0xFFFF, 0x10000,    0x7FFFFFFF, 0x80000000,
                                     0xFFFFFFFF, kSize - 12, kSize - 11, kSize,  0xABC3, 0xC3AB};
  return kValues[random() % std::size(kValues)];
}

void Mutate(std::string& document, std::mt19937& random) {
  uint32_t blocks = uint32_t(document.size() / kSize);
  if (blocks == 0) {
    document.clear();
    return;
  }
  switch (random() % 6) {
    case 0:  // a byte anywhere
      document[random() % document.size()] ^= char(1 + random() % 255);
      break;
    case 1: {  // a header field
      uint32_t at = (random() % blocks) * kSize;
      uint32_t field = random() % 3;
      if (field == 0) StoreLittleEndian16(document.data() + at, uint16_t(Interesting(random)));
      if (field == 1) StoreLittleEndian16(document.data() + at + 2, uint16_t(Interesting(random)));
      if (field == 2) StoreLittleEndian32(document.data() + at + 4, Interesting(random));
      break;
    }
    case 2: {  // a count or offset the conversions and walks steer by
      static const uint32_t kSteering[] = {22, 24, kSize + 12, kSize + 14, kSize + 26, 4 * kSize + 14,
                                           4 * kSize + 54, 6 * kSize + 12, 6 * kSize + 13};
      uint32_t at = kSteering[random() % std::size(kSteering)];
      if (at + 2 <= document.size()) StoreBigEndian16(document.data() + at, uint16_t(Interesting(random)));
      break;
    }
    case 3:  // cut short
      document.resize(random() % document.size());
      break;
    case 4:  // a block swapped for another: right bytes in the wrong place
      if (blocks >= 2) {
        uint32_t a = random() % blocks, b = random() % blocks;
        std::string copy = document.substr(size_t(a) * kSize, kSize);
        document.replace(size_t(b) * kSize, kSize, copy);
      }
      break;
    default:  // a run of random bytes
      for (uint32_t i = 0, at = random() % document.size(); i < 64 && at < document.size(); ++i, ++at)
        document[at] = char(random());
      break;
  }
}

// Seals every whole block in place at its own position.
void Reseal(std::string& document) {
  for (size_t at = 0; at + kSize <= document.size(); at += kSize) {
    char* block = document.data() + at;
    unsigned char home[4];
    StoreBigEndian32(home, tFilepos(at));
    std::memcpy(block + 8, home, 4);
    StoreBigEndian32(block + 8, adler32crc(adler32crc(0, block, kSize), home, 4));
  }
}

void Write(const std::string& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
  std::fclose(out);
}

TEST_F(BlockFileTest, MutatedDocumentsAreReadWithoutCrashingOrUnexpectedAnswers) {
  const std::set<OSErr> allowed = {noErr, kBlockStructureErr, kBlockCheckErr, kBlobCountErr,
                                    kBlobTooLargeErr, kBlobVersionErr};
  const std::string seed = Document(SeedBlocks());
  std::mt19937 random(20240917);
  std::string path = Path();
  Spit(path, "");
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* file = new CBlockFile;
  file->IBlockFile(&owner);
  file->Specify(&spec);
  file->SetSuperBlock(&super);
  auto* layer = new CCRC;
  layer->ICRC(file);
  file->SetCRC(layer);
  std::string document, buffer;
  int sound = 0;

  for (int iteration = 0; iteration < kIterations; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    document.assign(seed);
    for (uint32_t n = 1 + random() % 4; n > 0 && !document.empty(); --n) Mutate(document, random);
    if (random() % 2 == 0) Reseal(document);
    Write(path, document);
    errors.clear();
    owner.slots.clear();
    owner.freeCounts.clear();
    super.blobHead = random() % 4 == 0 ? Interesting(random) : 3;
    // A cache is a 4 MB chunk, slow to make under the sanitizers: one document in eight.
    file->CacheInit(random() % 8 == 0 ? 1 : 0);
    ASSERT_EQ(file->Open(fsRdWrPerm), noErr);

    buffer.assign(document);
    if (file->CheckBufferCRCs(0, buffer.data(), uint32_t(buffer.size()))) ++sound;
    uint32_t blocks = uint32_t(document.size() / kSize);
    for (uint32_t block = 0; block < blocks + 2; ++block) {
      tBlockHdr hdr;
      EXPECT_TRUE(allowed.count(file->ReadHdr(block, &hdr))) << block;
    }
    for (int read = 0; read < 8; ++read) {
      unsigned char bytes[64];
      tFilepos at = random() % (document.size() + kSize);
      EXPECT_TRUE(allowed.count(file->ReadSomeCached(at, bytes, 1 + random() % 64)));
    }
    OSErr listRead = file->ReadBlobList(kDocumentType);
    EXPECT_TRUE(allowed.count(listRead)) << listRead;
    // Writing back (and the flush to disk) only now and then: the reading is what is fuzzed.
    if (listRead == noErr && file->CacheLines() > 0 && random() % 8 == 0) {
      file->blobList->PutObjectPtr("more", 4, MakeFourCC("MORE"), 9);
      EXPECT_TRUE(allowed.count(file->WriteBlobList(kDocumentType)));
      // A block that failed its checksum has made the file read-only: nothing is written.
      OSErr flushed = file->FlushCache();
      EXPECT_TRUE(flushed == noErr || (file->DamageFound() && flushed == wrPermErr)) << flushed;
    }
    file->Close();
  }
  file->Dispose();
  layer->Dispose();
  // The loop must reach past the checksums into the structures.
  EXPECT_GT(sound, kIterations / 10);
}

}  // namespace

}  // namespace blockfile_fuzz_test
