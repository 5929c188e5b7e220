// The storage managers on real documents: index pages and record slots taken, given back
// and threaded again, packed records' slot numbers, slot map and free bytes, and free lists
// damaged in the file, each refused with nothing written.
#include "database/slotstorage.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "database/byteorder.h"
#include "database/superblock.h"
#include "platform/files.h"
#include "support/fail_capture.h"
#include "blockfile_fixture.h"

namespace slotstorage_test {
namespace {

using qs_test::BlockFileTest;
using qs_test::Slurp;

constexpr uint32_t kB = 8192;
constexpr tFilepos kBlock2 = 2 * kB;

class SlotStorageTest : public BlockFileTest {
 protected:
  void SetUp() override {
    BlockFileTest::SetUp();
    file = Open(Path(), kB, 64);
    super = NewSuperBlock(file);
    ASSERT_EQ(super->ReadHeaders(), noErr);
  }
  void TearDown() override {
    for (CStorMan* manager : managers) manager->Dispose();
    BlockFileTest::TearDown();
  }

  template <class Manager>
  Manager* Make(int16_t slotSize, uint16_t link, uint16_t mark, CHdr* header, uint16_t signature,
                uint16_t word, uint32_t number) {
    auto* manager = new Manager;
    tBlockHdr hdr;
    hdr.signature = signature;
    hdr.word = word;
    hdr.number = number;
    manager->IStorMan(slotSize, link, header, file, hdr);
    manager->SetMarkOffset(mark);
    managers.push_back(manager);
    return manager;
  }
  CStorMan* IndexPages() { return Make<CStorMan>(1020, 0, 6, super, kIndexBlockSig, 0xFFFF, 0); }
  CStorMan* Records(int16_t table, int16_t size) {
    CFileHdr* hdr = super->GetFileHdr(table);
    return Make<CStorMan>(size, 12, 0, hdr, kDataBlockSig, uint16_t(table), hdr->GetNumBlocks() - 1);
  }
  CPackMan* Packed(int16_t table) {
    CFileHdr* hdr = super->GetFileHdr(table);
    return Make<CPackMan>(0, 0, 0, hdr, kPackedDataBlockSig, uint16_t(table), hdr->GetNumBlocks() - 1);
  }
  uint32_t At(tFilepos position) {
    unsigned char bytes[4];
    EXPECT_EQ(file->ReadSomeCached(position, bytes, 4), noErr);
    return LoadLittleEndian32(bytes);
  }
  void Put(tFilepos position, uint32_t value) {
    unsigned char bytes[4];
    StoreLittleEndian32(bytes, value);
    ASSERT_EQ(file->WriteSomeCached(position, bytes, 4), noErr);
  }

  CBlockFile* file = nullptr;
  CSuperBlock* super = nullptr;
  std::vector<CStorMan*> managers;
};

TEST_F(SlotStorageTest, FirstIndexAllocationThreadsEightPages) {
  CStorMan* pages = IndexPages();
  EXPECT_EQ(pages->SlotsPerBlock(), 8);
  tFilepos first = 0, second = 0;
  ASSERT_EQ(pages->Alloc(&first, nullptr), noErr);
  ASSERT_EQ(pages->Alloc(&second, nullptr), noErr);
  EXPECT_EQ(first, kBlock2 + 12);
  EXPECT_EQ(second, kBlock2 + 12 + 1020);
  EXPECT_EQ(file->TotalBlocks(), 3u);
  tBlockHdr hdr;
  ASSERT_EQ(file->ReadHdr(2, &hdr), noErr);
  EXPECT_EQ(hdr.signature, kIndexBlockSig);
  EXPECT_EQ(hdr.word, 0xFFFF);
  EXPECT_EQ(hdr.number, 1u);
  EXPECT_EQ(super->GetFreeHead(), kBlock2 + 12 + 2 * 1020);
  for (uint32_t k = 2; k < 8; ++k) {
    tFilepos page = kBlock2 + 12 + k * 1020;
    EXPECT_EQ(At(page), k < 7 ? page + 1020 : 0u);
    EXPECT_EQ(At(page + 6), 0xFFFFFFFFu);
  }
  // Given back at the front and taken again first.
  ASSERT_EQ(pages->Dealloc(first), noErr);
  EXPECT_EQ(super->GetFreeHead(), first);
  EXPECT_EQ(At(first), kBlock2 + 12 + 2 * 1020);
  tFilepos again = 0;
  ASSERT_EQ(pages->Alloc(&again, nullptr), noErr);
  EXPECT_EQ(again, first);
  // All eight taken: the ninth makes INDEX block 2 of this session.
  tFilepos page = 0;
  for (int i = 0; i < 7; ++i) ASSERT_EQ(pages->Alloc(&page, nullptr), noErr);
  EXPECT_EQ(page, 3 * kB + 12);
  ASSERT_EQ(file->ReadHdr(3, &hdr), noErr);
  EXPECT_EQ(hdr.number, 2u);
}

TEST_F(SlotStorageTest, RecordSlotsCountRecordsAndRethreadOnlyFreeSlots) {
  CStorMan* records = Records(kNameFile, 100);
  CFileHdr* hdr = super->GetFileHdr(kNameFile);
  int16_t n = records->SlotsPerBlock();
  EXPECT_EQ(n, (8192 - 12) / 100);
  tFilepos slot = 0;
  uint32_t number = 99;
  ASSERT_EQ(records->Alloc(&slot, &number), noErr);
  EXPECT_EQ(slot, kBlock2 + 12);
  EXPECT_EQ(number, 0u);
  EXPECT_EQ(hdr->GetNumBlocks(), 1u);
  Put(slot + 12, 0xFFFFFFFF);  // the record is made: its FREE field marks it in use
  ASSERT_EQ(records->Alloc(&slot, &number), noErr);
  EXPECT_EQ(number, 1u);
  Put(slot + 12, 0xFFFFFFFF);
  EXPECT_EQ(records->GetSlotAddr(2, 1), slot);

  // The rebuild: the list starts empty and only the block's free slots go back on it.
  hdr->SetFreeHead(0);
  ASSERT_EQ(records->RethreadSlots(2, false), noErr);
  tFilepos last = records->GetSlotAddr(2, uint16_t(n - 1));
  EXPECT_EQ(hdr->GetFreeHead(), last);
  uint32_t count = 0;
  for (tFilepos at = hdr->GetFreeHead(); at != 0; at = At(at + 12)) {
    EXPECT_GE(at, records->GetSlotAddr(2, 2));
    ++count;
  }
  EXPECT_EQ(count, uint32_t(n - 2));
  // With all set every slot goes back, the last at the front.
  hdr->SetFreeHead(0);
  ASSERT_EQ(records->RethreadSlots(2, true), noErr);
  EXPECT_EQ(hdr->GetFreeHead(), last);
  EXPECT_EQ(records->RethreadSlots(1, true), kBlockStructureErr);  // the APPL block
}

// Each case damages the record free list of a block of 81 slots (slot k at 12 + 100k) and
// says where the list's head is left.
struct DamagedList {
  const char* name;
  std::function<void(SlotStorageTest&, tFilepos first)> damage;
};

TEST_F(SlotStorageTest, DamagedFreeListsAreRefusedWithNothingWritten) {
  CStorMan* records = Records(kNameFile, 100);
  CFileHdr* hdr = super->GetFileHdr(kNameFile);
  tFilepos first = 0;
  ASSERT_EQ(records->Alloc(&first, nullptr), noErr);  // threads block 2
  ASSERT_EQ(records->Dealloc(first), noErr);
  tFilepos head = hdr->GetFreeHead();
  ASSERT_EQ(super->WriteHeaders(), noErr);
  ASSERT_EQ(file->FlushCache(), noErr);

  auto link = [&](tFilepos slot, uint32_t to) { Put(slot + 12, to); };
  const DamagedList cases[] = {
      {"a cycle", [&](auto&, tFilepos f) { link(f + 300, f); }},
      {"a link past the end", [&](auto&, tFilepos f) { link(f + 100, 40 * kB + 12); }},
      {"a link into the super block", [&](auto&, tFilepos f) { link(f + 100, 12); }},
      {"a link between slots", [&](auto&, tFilepos f) { link(f + 100, f + 150); }},
      {"a link to a slot in use", [&](auto&, tFilepos f) { link(f + 100, 0xFFFFFFFF); }},
      {"a head in the APPL block", [&](auto&, tFilepos) { hdr->SetFreeHead(kB + 12); }},
  };
  for (const DamagedList& c : cases) {
    SCOPED_TRACE(c.name);
    auto* fresh = Records(kNameFile, 100);  // a manager that has not seen the list yet
    c.damage(*this, first);
    ASSERT_EQ(file->FlushCache(), noErr);
    std::string before = Slurp(Path());
    tFilepos taken = 0;
    EXPECT_EQ(fresh->Alloc(&taken, nullptr), kBlockStructureErr);
    ASSERT_EQ(file->FlushCache(), noErr);
    EXPECT_EQ(Slurp(Path()), before);
    EXPECT_EQ(taken, 0u);
    // Repaired for the next case: the list threaded anew.
    hdr->SetFreeHead(0);
    ASSERT_EQ(records->RethreadSlots(2, true), noErr);
    head = hdr->GetFreeHead();
  }
  EXPECT_EQ(records->Dealloc(40 * kB), kBlockStructureErr);
  EXPECT_EQ(records->Dealloc(head + 1), kBlockStructureErr);
}

TEST_F(SlotStorageTest, PackedRecordsGetSlotNumbersAndBlocksWithRoom) {
  CPackMan* packed = Packed(kMemoFile);
  CFileHdr* hdr = super->GetFileHdr(kMemoFile);
  tFilepos block = 0;
  uint32_t slot = 99;
  ASSERT_EQ(packed->Alloc(&block, &slot, 100), noErr);
  EXPECT_EQ(slot, 0u);
  EXPECT_EQ(block, kBlock2);
  EXPECT_EQ(packed->NumFreeSlots(), 0);
  EXPECT_EQ(hdr->GetNumSlots(), 1u);
  EXPECT_EQ(hdr->GetNumBlocks(), 1u);
  EXPECT_EQ(packed->GetFreeCountForBlock(block), kB - 14);
  EXPECT_EQ(packed->GetBlockAddrForSlot(0), kBlock2);
  tBlockHdr blockHdr;
  ASSERT_EQ(file->ReadHdr(2, &blockHdr), noErr);
  EXPECT_EQ(blockHdr.signature, kPackedDataBlockSig);
  EXPECT_EQ(blockHdr.word, kMemoFile);
  EXPECT_EQ(blockHdr.number, 0u);

  // Exactly the room asked for will do; a byte more needs a new block.
  ASSERT_EQ(packed->SetFreeCountForBlock(kBlock2, 100), noErr);
  ASSERT_EQ(packed->GetBlockWithFreeBytes(100, &block), noErr);
  EXPECT_EQ(block, kBlock2);
  ASSERT_EQ(packed->GetBlockWithFreeBytes(101, &block), noErr);
  EXPECT_EQ(block, 3 * kB);
  EXPECT_EQ(packed->GetFreeCountForBlock(block), kB - 14);

  ASSERT_EQ(packed->Alloc(&block, &slot, 50), noErr);
  EXPECT_EQ(slot, 1u);
  // Freed with or without the packed-address bit, and reused before a new number.
  ASSERT_EQ(packed->Dealloc(0x80000000u | 0), noErr);
  EXPECT_EQ(packed->GetBlockAddrForSlot(0), 0u);
  EXPECT_EQ(packed->NumFreeSlots(), 1);
  EXPECT_EQ(packed->GetFreeSlot(), 0u);
  packed->CountFreeSlots();
  EXPECT_EQ(packed->NumFreeSlots(), 1);
  ASSERT_EQ(packed->Dealloc(1), noErr);
  packed->CountFreeSlots();
  EXPECT_EQ(packed->NumFreeSlots(), 2);
  EXPECT_EQ(packed->GetFreeSlot(), 1u);  // the highest free number first
}

// Room is found in the last block that has it, among blocks of many runs whose free bytes
// rise and fall, and a new block is added only when none has it.
TEST_F(SlotStorageTest, RoomIsTheLastBlockWithEnoughFreeBytesAmongMany) {
  CPackMan* packed = Packed(kMemoFile);
  std::map<uint32_t, uint16_t> model;  // block number to free bytes
  tFilepos block = 0;
  for (int k = 0; k < 700; ++k) {
    ASSERT_EQ(packed->GetBlockWithFreeBytes(kB - 14, &block), noErr);
    ASSERT_EQ(model.count(block / kB), 0u) << "a block with no room was offered";
    ASSERT_EQ(packed->SetFreeCountForBlock(block, 0), noErr);
    model[block / kB] = 0;
  }
  std::mt19937 random(3);
  for (int step = 0; step < 3000; ++step) {
    auto it = std::next(model.begin(), std::ptrdiff_t(random() % model.size()));
    it->second = uint16_t(random() % 2 ? 0 : random() % kB);
    ASSERT_EQ(packed->SetFreeCountForBlock(tFilepos(it->first) * kB, it->second), noErr);
    const auto wanted = uint16_t(1 + random() % (kB - 14));
    uint32_t expected = 0;
    for (auto at = model.rbegin(); at != model.rend() && expected == 0; ++at)
      if (at->second >= wanted) expected = at->first;
    ASSERT_EQ(packed->GetBlockWithFreeBytes(wanted, &block), noErr);
    if (expected != 0) {
      ASSERT_EQ(block / kB, expected) << "step " << step << " wanted " << wanted;
    } else {
      ASSERT_EQ(model.count(block / kB), 0u) << "step " << step;
      ASSERT_EQ(packed->GetFreeCountForBlock(block), kB - 14);
      model[block / kB] = uint16_t(kB - 14);
    }
  }
}

TEST_F(SlotStorageTest, RegisteringASlotBeyondTheCountRaisesIt) {
  CPackMan* packed = Packed(kMemoFile);
  CFileHdr* hdr = super->GetFileHdr(kMemoFile);
  tFilepos block = 0;
  ASSERT_EQ(packed->GetBlockWithFreeBytes(10, &block), noErr);
  ASSERT_EQ(packed->SetBlockAddrForSlot(5, block), noErr);
  EXPECT_TRUE(Logged("used unallocated slot"));
  EXPECT_EQ(hdr->GetNumSlots(), 6u);
  EXPECT_EQ(packed->NumFreeSlots(), 5);  // 0 to 4 issued but holding nothing
  packed->CountFreeSlots();
  EXPECT_EQ(packed->NumFreeSlots(), 5);
}

TEST_F(SlotStorageTest, ImpossibleRegistrationsFromTheFileAreRefused) {
  CPackMan* packed = Packed(kMemoFile);
  CFileHdr* hdr = super->GetFileHdr(kMemoFile);
  EXPECT_EQ(packed->GetFreeSlot(), 0u);
  EXPECT_EQ(packed->SetBlockAddrForSlot(0xFFFFFFF0u, 2 * kB), kBlockStructureErr);
  EXPECT_EQ(packed->SetBlockAddrForSlot(0, 50 * kB), kBlockStructureErr);
  EXPECT_EQ(packed->SetBlockAddrForSlot(0, kB + 4), kBlockStructureErr);
  EXPECT_EQ(packed->SetFreeCountForBlock(50 * kB, 10), kBlockStructureErr);
  EXPECT_EQ(hdr->GetNumSlots(), 1u);
  EXPECT_EQ(packed->GetBlockAddrForSlot(0), 0u);
  EXPECT_EQ(packed->GetBlockAddrForSlot(123456), 0u);
}

TEST_F(SlotStorageTest, MisusedPackedManagerIsFatalButAnUnregisteredSlotHasNoBlock) {
  CPackMan* packed = Packed(kMemoFile);
  EXPECT_EQ(packed->GetBlockAddrForSlot(0), 0u);  // no record registered: a damaged index's slot
  EXPECT_THROW(packed->GetFreeCountForBlock(kBlock2), qs_test::FailCalled);
  EXPECT_THROW(packed->GetSlotAddr(2, 0), qs_test::FailCalled);
  EXPECT_THROW(packed->RethreadSlots(2, true), qs_test::FailCalled);
  EXPECT_THROW(packed->SlotsPerBlock(), qs_test::FailCalled);
  ASSERT_EQ(packed->SetFreeCountForBlock(kB, 0), noErr);
  EXPECT_THROW(packed->GetFreeCountForBlock(100 * kB), qs_test::FailCalled);
}

}  // namespace

}  // namespace slotstorage_test
