// The index page cache over a real document: hits, evictions in recency order that write
// changed pages back into their blocks, locked pages kept, flushing, dropping on
// Initialise, and positions that are no index page refused.
#include "database/pagecache.h"

#include <gtest/gtest.h>

#include <vector>

#include "database/byteorder.h"
#include "database/slotstorage.h"
#include "database/superblock.h"
#include "support/fail_capture.h"
#include "blockfile_fixture.h"

namespace {

using qs_test::BlockFileTest;

class PageCacheTest : public BlockFileTest {
 protected:
  void SetUp() override {
    BlockFileTest::SetUp();
    file = Open(Path(), 4096, 64);
    super = NewSuperBlock(file);
    ASSERT_EQ(super->ReadHeaders(), noErr);
    pager = new CStorMan;
    tBlockHdr hdr;
    hdr.signature = kIndexBlockSig;
    hdr.word = 0xFFFF;
    pager->IStorMan(1020, 0, super, file, hdr);
    pager->SetMarkOffset(6);
    for (int i = 0; i < 12; ++i) {
      tFilepos page = 0;
      ASSERT_EQ(pager->Alloc(&page, nullptr), noErr);
      positions.push_back(page);
    }
    cache = new CPageCache;
    ASSERT_EQ(cache->IPageCache(4, file), noErr);
  }
  void TearDown() override {
    cache->Dispose();
    pager->Dispose();
    BlockFileTest::TearDown();
  }
  unsigned char* Get(int k) {
    unsigned char* page = nullptr;
    EXPECT_EQ(cache->Get(positions[size_t(k)], &page), noErr);
    return page;
  }
  unsigned char InBlock(int k) {
    unsigned char byte = 0;
    EXPECT_EQ(file->ReadSomeCached(positions[size_t(k)] + 100, &byte, 1), noErr);
    return byte;
  }

  CBlockFile* file = nullptr;
  CSuperBlock* super = nullptr;
  CStorMan* pager = nullptr;
  CPageCache* cache = nullptr;
  std::vector<tFilepos> positions;
};

TEST_F(PageCacheTest, HashSizeIsThePowerOfTwoAbovePages) {
  for (auto [pages, hash] : {std::pair{30u, 32u}, {32u, 64u}, {4u, 8u}}) {
    auto* other = new CPageCache;
    ASSERT_EQ(other->IPageCache(int32_t(pages), file), noErr);
    EXPECT_EQ(other->HashSize(), hash);
    other->Dispose();
  }
  auto* tiny = new CPageCache;
  EXPECT_THROW(tiny->IPageCache(3, file), qs_test::FailCalled);
  tiny->Dispose();
}

TEST_F(PageCacheTest, RepeatedGetIsAHitOnTheSamePage) {
  unsigned char* first = Get(0);
  EXPECT_EQ(Get(0), first);
  Get(1);
  EXPECT_EQ(Get(0), first);
}

TEST_F(PageCacheTest, EvictionWritesTheChangedPageIntoItsBlockFirst) {
  unsigned char* page = Get(0);
  page[100] = 0x5A;
  cache->Written(page);
  for (int k = 1; k <= 3; ++k) Get(k);
  EXPECT_NE(InBlock(0), 0x5A);  // still only in the page cache
  Get(4);                       // page 0 is the least recently used
  EXPECT_EQ(InBlock(0), 0x5A);
  EXPECT_EQ(Get(0)[100], 0x5A);  // read back from the block
}

TEST_F(PageCacheTest, LockedPagesAreNeverEvicted) {
  unsigned char* kept = Get(0);
  kept[100] = 7;
  cache->Lock(kept);
  for (int k = 1; k <= 8; ++k) Get(k);
  EXPECT_EQ(Get(0), kept);
  EXPECT_EQ(kept[100], 7);
  for (int k = 1; k <= 3; ++k) cache->Lock(Get(k));
  unsigned char* page = nullptr;
  EXPECT_THROW(cache->Get(positions[9], &page), qs_test::FailCalled);
}

TEST_F(PageCacheTest, InitialiseKeepsFlushedChangesAndDropsOthers) {
  unsigned char* page = Get(0);
  page[100] = 1;
  cache->Written(page);
  ASSERT_EQ(cache->Flush(), noErr);
  EXPECT_EQ(InBlock(0), 1);
  page = Get(1);
  page[100] = 2;
  cache->Written(page);
  cache->Initialise();
  EXPECT_EQ(Get(0)[100], 1);
  EXPECT_NE(Get(1)[100], 2);
}

TEST_F(PageCacheTest, ClearedLineIsNotWrittenBack) {
  unsigned char* page = Get(0);
  page[100] = 9;
  cache->Written(page);
  cache->ClearLine(page);
  ASSERT_EQ(cache->Flush(), noErr);
  EXPECT_NE(InBlock(0), 9);
}

TEST_F(PageCacheTest, PositionThatIsNoIndexPageIsRefused) {
  tFilepos page0 = positions[0];
  for (tFilepos bad : {tFilepos(0), tFilepos(12), page0 + 1, page0 + 4 * 1020,
                       file->TotalBlocks() * 4096 + 12, tFilepos(4096 + 12)}) {
    unsigned char* page = nullptr;
    EXPECT_EQ(cache->Get(bad, &page), kBlockStructureErr) << bad;
    EXPECT_EQ(page, nullptr);
  }
  EXPECT_NE(Get(0), nullptr);
}

// A block taken again (a later pass over a changed file) replaces what was kept of it: an
// upper page that became a leaf is no longer found whole, and a changed one is found anew.
TEST(IndexPageHeadsTest, ABlockTakenAgainReplacesItsUpperPages) {
  const uint32_t blockSize = kBlockHdrSize + 3 * kPageSize;
  std::vector<unsigned char> block(blockSize, 0);
  const uint32_t upper = kBlockHdrSize, leaf = kBlockHdrSize + kPageSize;
  auto child = [&](uint32_t page, uint32_t first) { StoreLittleEndian32(block.data() + page + 2, first); };
  child(upper, 12345);
  child(leaf, 0);
  IndexPageHeads heads;
  heads.Take(7, block.data(), blockSize);
  const tPPtr at = 7 * blockSize + upper;
  ASSERT_NE(heads.FindUpper(at, blockSize), nullptr);
  EXPECT_EQ(LoadLittleEndian32(heads.FindUpper(at, blockSize) + 2), 12345u);
  EXPECT_EQ(heads.FindUpper(7 * blockSize + leaf, blockSize), nullptr);
  block[upper + kPageSize - 1] = 9;  // the page's last byte is kept too
  child(upper, 777);
  heads.Take(7, block.data(), blockSize);
  ASSERT_NE(heads.FindUpper(at, blockSize), nullptr);
  EXPECT_EQ(LoadLittleEndian32(heads.FindUpper(at, blockSize) + 2), 777u);
  EXPECT_EQ(heads.FindUpper(at, blockSize)[kPageSize - 1], 9);
  child(upper, 0);
  heads.Take(7, block.data(), blockSize);
  EXPECT_EQ(heads.FindUpper(at, blockSize), nullptr);
  EXPECT_NE(heads.Find(at, blockSize), nullptr);
}

}  // namespace
