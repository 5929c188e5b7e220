// What the block-file tests share: documents made byte by byte in a temporary folder, the
// real super block or a stand-in for it, a stand-in for the owning file system object, and
// block files over the documents that are disposed of when the test ends. Checksums are computed here
// independently of the checksum layer, straight from the rule.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "database/blockfile.h"
#include "database/byteorder.h"
#include "database/pagecache.h"
#include "database/slotstorage.h"
#include "database/superblock.h"
#include "database/tablefile.h"
#include "foundation/bytes/adler32crc.h"
#include "foundation/bytes/bigendian.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "schema/schema.h"
#include "structure_check.h"
#include "support/tempfolder.h"

namespace qs_test {

class FakeSuperBlock : public CBlockFileHeaders {
 public:
  void SetNumBlocks(uint32_t count) override { numBlocks = count; }
  uint32_t GetBlobChainHead() override { return blobHead; }
  void SetBlobChainHead(uint32_t block) override { blobHead = block; }
  uint32_t numBlocks = 0;
  uint32_t blobHead = 0;
};

class FakeOwner : public CBlockFileOwner {
 public:
  OSErr SetBlockAddrForSlot(int16_t table, uint32_t slot, tFilepos block) override {
    slots.emplace_back(table, slot, block);
    return noErr;
  }
  OSErr SetFreeCountForBlock(int16_t table, tFilepos block, uint16_t count) override {
    freeCounts.emplace_back(table, block, count);
    return noErr;
  }
  std::vector<std::tuple<int16_t, uint32_t, tFilepos>> slots;
  std::vector<std::tuple<int16_t, tFilepos, uint16_t>> freeCounts;
};

// A block of the size holding only a little-endian header.
inline std::string Block(uint32_t size, uint16_t signature, uint16_t word = 0, uint32_t number = 0) {
  std::string block(size, '\0');
  StoreLittleEndian16(block.data(), signature);
  StoreLittleEndian16(block.data() + 2, word);
  StoreLittleEndian32(block.data() + 4, number);
  return block;
}

// The checksum of the block at the position: the position, most significant byte first,
// stands in bytes 8 to 11 during the sum and is folded in once more after it.
inline uint32_t ChecksumOf(std::string block, tFilepos position) {
  unsigned char home[4];
  StoreBigEndian32(home, position);
  std::memcpy(block.data() + 8, home, 4);
  return adler32crc(adler32crc(0, block.data(), uint16_t(block.size())), home, 4);
}

inline std::string Sealed(std::string block, tFilepos position) {
  StoreBigEndian32(block.data() + 8, ChecksumOf(block, position));
  return block;
}

inline bool SealIntact(const std::string& block, tFilepos position) {
  return LoadBigEndian32(block.data() + 8) == ChecksumOf(block, position);
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Blocks laid end to end, each sealed at its own position.
inline std::string Document(const std::vector<std::string>& blocks) {
  std::string file;
  for (const std::string& block : blocks) file += Sealed(block, tFilepos(file.size()));
  return file;
}

class BlockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    errors.clear();
    gErrorHook = [](const char* message) { errors.emplace_back(message); };
  }
  void TearDown() override {
    gErrorHook = nullptr;
    for (CSuperBlock* block : supers_) block->Dispose();
    for (CBlockFile* file : files_) file->Dispose();
    for (CCRC* layer : layers_) layer->Dispose();
  }

  std::string Path(const std::string& name = "Books.qsd") const { return folder_.Path(name); }

  // A block file over the path (made empty when missing), opened for reading and writing,
  // with the stand-in super block and owner, a cache of that many lines (0: none) and,
  // when asked, a checksum layer.
  CBlockFile* Open(const std::string& path, uint32_t blockSize, uint32_t lines, bool checked = true) {
    if (!std::filesystem::exists(path)) Spit(path, "");
    CFileSpec spec;
    spec.Specify(path.c_str());
    auto* file = new CBlockFile;
    file->IBlockFile(&owner);
    file->Specify(&spec);
    file->SetBlockSize(blockSize);
    file->SetSuperBlock(&super);
    file->CacheInit(lines);
    if (checked) {
      auto* layer = new CCRC;
      layer->ICRC(file);
      file->SetCRC(layer);
      layers_.push_back(layer);
    }
    files_.push_back(file);
    EXPECT_EQ(file->Open(fsRdWrPerm), noErr);
    return file;
  }

  // The real super block of the current schema over the file, in place of the stand-in.
  CSuperBlock* NewSuperBlock(CBlockFile* file) {
    auto* block = new CSuperBlock;
    block->ISuperBlock(file, &gSchema8);
    supers_.push_back(block);
    return block;
  }

  // One table file over a fresh document of the given schema, with its super block, page
  // cache and (once the first key makes it) index-page storage.
  struct OneTable {
    CBlockFile* file = nullptr;
    CSuperBlock* super = nullptr;
    CPageCache* cache = nullptr;
    CStorMan* pages = nullptr;
    CLFile* table = nullptr;
  };
  void OpenTable(OneTable& t, const tFileSchema* schema, int16_t number, bool packed) {
    gForceReindex = false;
    t.file = Open(Path(), 4096, 512);
    t.super = NewSuperBlock(t.file);
    ASSERT_EQ(t.super->ReadHeaders(), noErr);
    t.cache = new CPageCache;
    ASSERT_EQ(t.cache->IPageCache(16, t.file), noErr);
    t.table = new CLFile;
    ASSERT_EQ(t.table->ILFile(schema, number, t.file, t.super, t.cache, packed, &t.pages), noErr);
  }
  // Checks the document's structure (unless it was damaged on purpose) and ends the table.
  void CloseTable(OneTable& t, const tFileSchema* schema, int16_t number, bool packed, bool check) {
    if (check) {
      StructureInput input;
      input.file = t.file;
      input.super = t.super;
      input.cache = t.cache;
      input.packed = packed;
      input.tables = {{number, schema, t.table}};
      EXPECT_SOUND_STRUCTURE(input);
    }
    t.table->Dispose();
    if (t.pages) t.pages->Dispose();
    t.cache->Dispose();
    gForceReindex = false;
  }

  // Whether an error line containing the text was logged.
  static bool Logged(const std::string& text) {
    for (const std::string& line : errors)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  static inline std::vector<std::string> errors;
  FakeSuperBlock super;
  FakeOwner owner;

 private:
  TempFolder folder_;
  std::vector<CSuperBlock*> supers_;
  std::vector<CBlockFile*> files_;
  std::vector<CCRC*> layers_;
};

}  // namespace qs_test
