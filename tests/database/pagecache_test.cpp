// The index page cache over a real document: hits, evictions in recency order that write
// changed pages back into their blocks, locked pages kept, flushing, dropping on
// Initialise, and positions that are no index page refused.
#include "database/pagecache.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
