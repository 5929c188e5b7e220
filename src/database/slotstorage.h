// The storage managers: where records and index pages go inside the document's blocks.
// CStorMan hands out fixed-size slots of one block kind and keeps their free list threaded
// through the free slots themselves (a table's record slots in DATA blocks, or the index
// pages of all keys in INDEX blocks). CPackMan serves a table of packed, variable-length
// records: it issues slot numbers, maps each to the block holding its record (CSlotMap) and
// keeps every block's free bytes. Neither map is stored: both are rebuilt at each open.
//
// A free list read from the file is checked, whole, before its first slot is handed out: a
// link that leads outside the file, into another kind of block or between slots, or a list
// longer than the file has slots (a cycle), is refused with kBlockStructureErr.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "database/blockfile.h"
#include "foundation/core/objects.h"

class CHdr;
class CFileHdr;

class CStorMan : public CObject {
 public:
  // The template is copied; its `number` is the logical number of the last block made.
  virtual void IStorMan(int16_t slotSize, uint16_t linkOffset, CHdr* header, CBlockFile* file,
                        const tBlockHdr& blockTemplate);
  // Takes the first free slot, appending and threading a new block when none is free. The
  // record number, when asked, counts slots across the manager's blocks.
  virtual OSErr Alloc(tFilepos* position, uint32_t* recordNumber);
  virtual OSErr Dealloc(tFilepos position);  // the slot goes to the front of the list
  virtual tFilepos GetSlotAddr(uint32_t block, uint16_t slot);
  // Puts every slot of the block (all), or only those whose link is not 0xFFFFFFFF (slots
  // not in use), back on the list in slot order.
  virtual OSErr RethreadSlots(uint32_t block, bool all);
  virtual int16_t SlotsPerBlock();
  virtual void CountFreeSlots() {}

  // Where a free slot holds 0xFFFFFFFF (free index pages: 6); 0 for none.
  void SetMarkOffset(uint16_t offset) { markOffset = offset; }
  uint32_t LastBlockNumber() const { return blockTemplate.number; }

 protected:
  // The table's file header when the template names DATA or PACKED_DATA blocks.
  CFileHdr* TableHdr() const;
  OSErr AppendBlock(uint32_t* block);
  bool IsSlot(tFilepos position);
  OSErr CheckFreeList();

  CBlockFile* file = nullptr;
  uint16_t linkOffset = 0;
  uint16_t markOffset = 0;
  CHdr* header = nullptr;
  tBlockHdr blockTemplate{};
  int16_t slotSize = 0;
  tFilepos soundHead = 0;  // the head of the list as last found sound (0 is always sound)
};

// Slot number → the position of the block holding that packed record, 0 for free; paged so
// that it grows without moving its entries.
class CSlotMap : public CObject {
 public:
  void Dispose() override;
  uint32_t Capacity() const { return capacity; }
  void Grow(uint64_t entries);  // covers at least that many slot numbers, new entries 0
  uint32_t& Entry(uint32_t slot) { return pages[slot / kEntriesPerPage][slot % kEntriesPerPage]; }
  const uint32_t& Entry(uint32_t slot) const { return pages[slot / kEntriesPerPage][slot % kEntriesPerPage]; }

  static constexpr uint32_t kEntriesPerPage = 1020;

 private:
  uint32_t capacity = 0;
  std::vector<uint32_t*> pages;  // within the runs
  std::vector<uint32_t*> runs;   // allocated, each several pages
};

class CPackMan : public CStorMan {
 public:
  void Dispose() override;
  void IStorMan(int16_t slotSize, uint16_t linkOffset, CHdr* header, CBlockFile* file,
                const tBlockHdr& blockTemplate) override;
  using CStorMan::Alloc;
  // A slot number and a block with room for length bytes; placing the record there is the
  // table file's business.
  OSErr Alloc(tFilepos* position, uint32_t* slot, uint16_t length);
  OSErr Dealloc(tFilepos address) override;  // a record address; bit 31 is ignored
  tFilepos GetSlotAddr(uint32_t block, uint16_t slot) override;
  OSErr RethreadSlots(uint32_t block, bool all) override;
  int16_t SlotsPerBlock() override;
  void CountFreeSlots() override;

  uint32_t GetFreeSlot();
  OSErr GetBlockWithFreeBytes(uint16_t length, tFilepos* position);
  // Refuses (kBlockStructureErr, nothing changed) a slot number no file of this size can
  // have issued, or a position that is not a block of the file: both come from the file.
  OSErr SetBlockAddrForSlot(uint32_t slot, tFilepos position);
  // The same for the records of a block not yet checked against its checksum, in order, each
  // placed only when it fits as a sound block's would: an issued slot, placed nowhere else,
  // in a block inside the file. Answers how many were placed; the first that does not fit
  // and those after it are left.
  size_t PlaceUnchecked(tFilepos position, const uint32_t* slots, size_t count);
  // A slot number read from an index entry may be anything: one never issued has no block,
  // and without a slot map (no block of the table registered any record) none has. Inline:
  // a scan asks for every slot.
  tFilepos GetBlockAddrForSlot(uint32_t slot) {
    if (slotMap == nullptr) return 0;
    return slot < slotMap->Capacity() ? slotMap->Entry(slot) : 0;
  }
  // A hint: the slot's entry of the map is about to be read.
  void PrefetchSlot(uint32_t slot) const {
    if (slotMap != nullptr && slot < slotMap->Capacity()) __builtin_prefetch(&slotMap->Entry(slot));
  }
  // The block positions of the slots from this one on, as far as they lie together in the
  // map: *count of them (0 when the map has none from there). Valid until the map changes;
  // a walk of every slot reads them in runs.
  const uint32_t* BlockAddrsFrom(uint32_t slot, uint32_t* count) const {
    *count = 0;
    if (slotMap == nullptr || slot >= slotMap->Capacity()) return nullptr;
    *count = std::min(slotMap->Capacity() - slot, CSlotMap::kEntriesPerPage - slot % CSlotMap::kEntriesPerPage);
    return &slotMap->Entry(slot);
  }
  OSErr SetFreeCountForBlock(tFilepos position, uint16_t count);
  uint16_t GetFreeCountForBlock(tFilepos position);
  // As GetFreeCountForBlock, for a check of a damaged file: false when the block has none.
  bool FindFreeCountForBlock(tFilepos position, uint16_t* count) const;
  int32_t NumFreeSlots() const { return numFreeSlots; }
  // The slot the next Alloc takes when it is free: a deleted record put back by an abort
  // returns to its own slot. UINT32_MAX: none.
  void PreferSlot(uint32_t slot) { preferredSlot = slot; }
  // Frees the slot; when it was the last issued, the number is given back as well, so that
  // slot numbers go on as though it had never been issued.
  OSErr DeallocAndGiveBack(tFilepos address);
  void GiveBackSlot(uint32_t slot);  // a free slot, when it is the last issued

 private:
  void GrowFreemap(uint32_t block);
  void SetFree(uint32_t block, uint16_t count);
  // The slot's entry in the map, made or grown to cover every issued slot; slot issued.
  uint32_t& MapEntry(uint32_t slot);

  CSlotMap* slotMap = nullptr;
  int32_t numFreeSlots = 0;
  std::vector<uint16_t> freemap;
  // For each run of kFreemapRun blocks, at least the most bytes free in any of them (exact
  // after a search that found none there): a search for room passes the runs of full blocks
  // without reading their entries, so that a table growing at its end does not read the
  // whole map for each block it adds.
  static constexpr uint32_t kFreemapRun = 256;
  std::vector<uint16_t> runMost;
  bool hasFreemap = false;
  uint32_t preferredSlot = UINT32_MAX;
};
