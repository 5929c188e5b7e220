// The storage managers.
//
// Fixed slots: block b's slot k is at b × B + 12 + k × slot size, (B − 12) ÷ slot size slots
// a block. A free slot holds, at the link offset, the position of the next free slot (0 ends
// the list); the list's head is kept in a header of the super block (the table's file header
// for records, the super block itself for index pages). A record slot in use holds
// 0xFFFFFFFF in its link field (its FREE field); a free index page holds 0xFFFFFFFF at its
// mark offset. Slots are taken from the front and given back at the front.
//
// Packed records: slot numbers from 0 up to the table's slot count in its file header; the
// slot map gives each the block of its record, the freemap each block's free bytes (0 for
// blocks of other tables or kinds). A new packed block has B − 14 bytes free: its header and
// the zero word that ends its records.
#include "database/slotstorage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "database/byteorder.h"
#include "database/superblock.h"
#include "foundation/core/error.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "platform/files.h"

namespace {

constexpr uint32_t kInUse = 0xFFFFFFFF;
constexpr uint32_t kSlotMapGrowth = 1000;
constexpr uint64_t kMostPagesPerRun = 256;
constexpr uint32_t kFreemapSlack = 20;
constexpr uint16_t kSlotPackedOverhead = 14;

OSErr SlotsDamaged(const char* what, tFilepos position) {
  ConsoleOutput("[ERROR] Damaged document: %s (position %u)", what, position);
  return kBlockStructureErr;
}

// Sets the block file's no-check flag for a scope: the slots' blocks may be dirty, their
// stored checksums stale.
class NoCheckScope {
 public:
  explicit NoCheckScope(CBlockFile* file) : file(file), was(file->SetNoCheck(true)) {}
  ~NoCheckScope() { file->SetNoCheck(was); }

 private:
  CBlockFile* file;
  bool was;
};

OSErr Write32(CBlockFile* file, tFilepos at, uint32_t value) {
  unsigned char bytes[4];
  StoreLittleEndian32(bytes, value);
  return file->WriteSomeCached(at, bytes, 4);
}

OSErr Read32(CBlockFile* file, tFilepos at, uint32_t* value) {
  unsigned char bytes[4];
  OSErr error = file->ReadSomeCached(at, bytes, 4);
  *value = error == noErr ? LoadLittleEndian32(bytes) : 0;
  return error;
}

}  // namespace

// --- Fixed slots ---

void CStorMan::IStorMan(int16_t size, uint16_t link, CHdr* freeHeader, CBlockFile* blockFile,
                        const tBlockHdr& hdr) {
  slotSize = size;
  linkOffset = link;
  header = freeHeader;
  file = blockFile;
  blockTemplate = hdr;
  soundHead = 0;
}

CFileHdr* CStorMan::TableHdr() const {
  bool table = blockTemplate.signature == kDataBlockSig || blockTemplate.signature == kPackedDataBlockSig;
  return table ? static_cast<CFileHdr*>(header) : nullptr;
}

OSErr CStorMan::AppendBlock(uint32_t* block) {
  tBlockHdr hdr = blockTemplate;
  ++hdr.number;
  if (hdr.number == 0 && TableHdr() != nullptr && TableHdr()->GetNumSlots() >= 4)
    ConsoleOutput("[ERROR] %s", "logical block number has been reset");
  // Counted only once the block is in the file.
  if (OSErr error = file->Alloc(hdr, block)) return error;
  blockTemplate.number = hdr.number;
  if (blockTemplate.signature != kIndexBlockSig && TableHdr() != nullptr) TableHdr()->IncrNumBlocks();
  return noErr;
}

int16_t CStorMan::SlotsPerBlock() {
  return slotSize > 0 ? int16_t((file->BlockSize() - kBlockHdrSize) / uint32_t(slotSize)) : 0;
}

tFilepos CStorMan::GetSlotAddr(uint32_t block, uint16_t slot) {
  return block * file->BlockSize() + uint32_t(slot) * uint32_t(slotSize) + kBlockHdrSize;
}

// A slot of one of this manager's blocks inside the file.
bool CStorMan::IsSlot(tFilepos position) {
  uint32_t size = file->BlockSize();
  uint32_t block = position / size, within = position % size;
  if (block < 2 || block >= file->TotalBlocks() || within < kBlockHdrSize) return false;
  if ((within - kBlockHdrSize) % uint32_t(slotSize) != 0) return false;
  if ((within - kBlockHdrSize) / uint32_t(slotSize) >= uint32_t(SlotsPerBlock())) return false;
  tBlockHdr hdr;
  if (file->ReadHdr(block, &hdr) != noErr) return false;
  return hdr.signature == blockTemplate.signature && hdr.word == blockTemplate.word;
}

// Walks the list from the head, no further than the file has slots of this size.
OSErr CStorMan::CheckFreeList() {
  tFilepos head = header->GetFreeHead();
  uint64_t most = uint64_t(file->TotalBlocks()) * uint32_t(SlotsPerBlock());
  uint64_t steps = 0;
  for (tFilepos at = head; at != 0; ++steps) {
    if (steps >= most) return SlotsDamaged("free list runs in a circle", head);
    if (!IsSlot(at)) return SlotsDamaged("free list leads outside its blocks", at);
    if (OSErr error = Read32(file, at + linkOffset, &at)) return error;
  }
  soundHead = head;
  return noErr;
}

OSErr CStorMan::Alloc(tFilepos* position, uint32_t* recordNumber) {
  NoCheckScope scope(file);
  int16_t n = SlotsPerBlock();
  if (n <= 0) return paramErr;
  tFilepos head = header->GetFreeHead();
  if (head != 0 && head != soundHead) {
    if (OSErr error = CheckFreeList()) return error;
  }
  if (head == 0) {
    uint32_t block = 0;
    if (OSErr error = AppendBlock(&block)) return error;
    tFilepos first = GetSlotAddr(block, 0);
    for (int16_t k = 0; k < n; ++k) {
      tFilepos slot = first + uint32_t(k) * uint32_t(slotSize);
      OSErr error = Write32(file, slot + linkOffset, k + 1 < n ? slot + uint32_t(slotSize) : 0);
      if (error == noErr && markOffset != 0) error = Write32(file, slot + markOffset, kInUse);
      if (error != noErr) return error;
    }
    head = soundHead = first;
    header->SetFreeHead(head);
  }
  if (recordNumber != nullptr) {
    tBlockHdr hdr;
    if (OSErr error = file->ReadHdr(head / file->BlockSize(), &hdr)) return error;
    *recordNumber = uint32_t(n) * hdr.number + (head % file->BlockSize()) / uint32_t(slotSize);
  }
  tFilepos next = 0;
  if (OSErr error = Read32(file, head + linkOffset, &next)) return error;
  *position = head;
  header->SetFreeHead(next);
  soundHead = next;
  return noErr;
}

OSErr CStorMan::Dealloc(tFilepos position) {
  if (!IsSlot(position)) return SlotsDamaged("a slot given back that is none", position);
  tFilepos head = header->GetFreeHead();
  OSErr error = Write32(file, position + linkOffset, head);
  if (error == noErr && markOffset != 0) error = Write32(file, position + markOffset, kInUse);
  if (error != noErr) return error;
  // A slot put in front of a sound list leaves it sound.
  if (head == 0 || head == soundHead) soundHead = position;
  header->SetFreeHead(position);
  return noErr;
}

OSErr CStorMan::RethreadSlots(uint32_t block, bool all) {
  int16_t n = SlotsPerBlock();
  if (n <= 0) return paramErr;
  if (!IsSlot(GetSlotAddr(block, 0))) return SlotsDamaged("rethreading a block of another kind", block * file->BlockSize());
  for (int16_t k = 0; k < n; ++k) {
    tFilepos slot = GetSlotAddr(block, uint16_t(k));
    if (!all) {
      uint32_t link = 0;
      if (OSErr error = Read32(file, slot + linkOffset, &link)) return error;
      if (link == kInUse) continue;
    }
    if (OSErr error = Dealloc(slot)) return error;
  }
  return noErr;
}

// --- The slot map ---

void CSlotMap::Dispose() {
  for (uint32_t* run : runs) std::free(run);
  runs.clear();
  pages.clear();
  capacity = 0;
  CObject::Dispose();
}

void CSlotMap::Grow(uint64_t entries) {
  if (entries <= capacity) return;
  if (entries > UINT32_MAX) QS_FAIL("slot map too large");
  while (uint64_t(pages.size()) * kEntriesPerPage < entries) {
    // Pages come in runs as long as the map so far, up to a megabyte: the open registers
    // every record slot by slot, and a page at a time made the map dear (an allocation each
    // 1020 slots, among the pass's own small ones); large runs come zeroed from the system.
    const uint64_t needed = (entries + kEntriesPerPage - 1) / kEntriesPerPage - pages.size();
    const size_t run = size_t(std::min<uint64_t>(std::max<uint64_t>(needed, pages.size()), kMostPagesPerRun));
    auto* first = static_cast<uint32_t*>(std::calloc(run * kEntriesPerPage, sizeof(uint32_t)));
    CheckAllocation(first);
    runs.push_back(first);
    for (size_t p = 0; p < run; ++p) pages.push_back(first + p * kEntriesPerPage);
  }
  capacity = uint32_t(entries);
}

// --- Packed records ---

void CPackMan::IStorMan(int16_t size, uint16_t link, CHdr* freeHeader, CBlockFile* blockFile,
                        const tBlockHdr& hdr) {
  CStorMan::IStorMan(size, link, freeHeader, blockFile, hdr);
}

void CPackMan::Dispose() {
  if (slotMap != nullptr) slotMap->Dispose();
  slotMap = nullptr;
  freemap.clear();
  runMost.clear();
  hasFreemap = false;
  CStorMan::Dispose();
}

tFilepos CPackMan::GetSlotAddr(uint32_t, uint16_t) { QS_FAIL("CPackMan::GetSlotAddr"); }
OSErr CPackMan::RethreadSlots(uint32_t, bool) { QS_FAIL("CPackMan::RethreadSlots"); }
int16_t CPackMan::SlotsPerBlock() { QS_FAIL("CPackMan::SlotsPerBlock"); }

OSErr CPackMan::Alloc(tFilepos* position, uint32_t* slot, uint16_t length) {
  NoCheckScope scope(file);
  uint32_t number = GetFreeSlot();
  tFilepos block = 0;
  if (OSErr error = GetBlockWithFreeBytes(length, &block)) return error;
  if (OSErr error = SetBlockAddrForSlot(number, block)) return error;
  if (slot != nullptr) *slot = number;
  *position = block;
  return noErr;
}

OSErr CPackMan::Dealloc(tFilepos address) {
  return SetBlockAddrForSlot(address & 0x7FFFFFFF, 0);
}

OSErr CPackMan::DeallocAndGiveBack(tFilepos address) {
  if (OSErr error = Dealloc(address)) return error;
  GiveBackSlot(address & 0x7FFFFFFF);
  return noErr;
}

void CPackMan::GiveBackSlot(uint32_t slot) {
  CFileHdr* hdr = TableHdr();
  if (slot + 1 != hdr->GetNumSlots() || GetBlockAddrForSlot(slot) != 0) return;
  hdr->DecrNumSlots();
  --numFreeSlots;
}

uint32_t CPackMan::GetFreeSlot() {
  CFileHdr* hdr = TableHdr();
  uint32_t issued = hdr->GetNumSlots();
  if (slotMap == nullptr) {
    slotMap = new CSlotMap;
    slotMap->Grow(uint64_t(issued) + kSlotMapGrowth);
  }
  if (preferredSlot < issued && preferredSlot < slotMap->Capacity() && slotMap->Entry(preferredSlot) == 0)
    return preferredSlot;
  if (preferredSlot != UINT32_MAX && preferredSlot >= issued) {
    // An abort puts a deleted record back in its slot, which the undoing of a later add in
    // that slot may have given back: the slot is issued again, any before it free.
    while (hdr->GetNumSlots() < preferredSlot) {
      hdr->IncrNumSlots();
      ++numFreeSlots;
    }
    ++numFreeSlots;
    return hdr->IncrNumSlots();
  }
  if (numFreeSlots > 0) {
    for (uint32_t s = issued; s-- > 0;)
      if (s >= slotMap->Capacity() || slotMap->Entry(s) == 0) return s;
  }
  if (numFreeSlots != 0) {
    ConsoleOutput("[ERROR] %s", "no free slots found but numFreeSlots nonzero");
    ++numFreeSlots;
  } else {
    numFreeSlots = 1;
  }
  return hdr->IncrNumSlots();
}

OSErr CPackMan::GetBlockWithFreeBytes(uint16_t length, tFilepos* position) {
  uint32_t size = file->BlockSize();
  // A request of 0 bytes would match blocks of no table at all.
  uint16_t wanted = length > 0 ? length : 1;
  // The last block with room, as the map's order makes it: a run whose bound promises room
  // is searched, and its bound made exact when it holds none.
  for (size_t run = runMost.size(); run-- > 0;) {
    if (runMost[run] < wanted) continue;
    const size_t first = std::max<size_t>(run * kFreemapRun, 1);
    uint16_t most = 0;
    for (size_t b = std::min(freemap.size(), (run + 1) * kFreemapRun); b-- > first;) {
      if (freemap[b] >= wanted) {
        *position = tFilepos(b * size);
        return noErr;
      }
      most = std::max(most, freemap[b]);
    }
    runMost[run] = most;
  }
  uint32_t block = 0;
  if (OSErr error = AppendBlock(&block)) return error;
  GrowFreemap(block);
  SetFree(block, uint16_t(size - kSlotPackedOverhead));
  *position = block * size;
  return noErr;
}

bool CPackMan::FindFreeCountForBlock(tFilepos position, uint16_t* count) const {
  uint32_t block = position / file->BlockSize();
  if (!hasFreemap || block >= freemap.size()) return false;
  *count = freemap[block];
  return true;
}

void CPackMan::GrowFreemap(uint32_t block) {
  hasFreemap = true;
  if (block >= freemap.size()) {
    freemap.resize(size_t(block) + kFreemapSlack, 0);
    runMost.resize((freemap.size() + kFreemapRun - 1) / kFreemapRun, 0);
  }
}

void CPackMan::SetFree(uint32_t block, uint16_t count) {
  freemap[block] = count;
  uint16_t& most = runMost[block / kFreemapRun];
  most = std::max(most, count);
}

OSErr CPackMan::SetBlockAddrForSlot(uint32_t slot, tFilepos position) {
  uint32_t size = file->BlockSize();
  uint32_t total = file->TotalBlocks();
  if (uint64_t(slot) + 2 > MostSlotNumbers(total, size)) return SlotsDamaged("a packed record's slot number is impossible", position);
  if (position != 0 && (position % size != 0 || position / size < 2 || position / size >= total))
    return SlotsDamaged("a packed record's block is outside the file", position);
  CFileHdr* hdr = TableHdr();
  while (hdr->GetNumSlots() <= slot) {
    ConsoleOutput("[ERROR] %s", "used unallocated slot");
    hdr->IncrNumSlots();
    ++numFreeSlots;
  }
  uint32_t& entry = MapEntry(slot);
  if (position != 0 && entry == 0) --numFreeSlots;
  if (position == 0 && entry != 0) ++numFreeSlots;
  entry = position;
  return noErr;
}

uint32_t& CPackMan::MapEntry(uint32_t slot) {
  const uint32_t issued = TableHdr()->GetNumSlots();
  if (slotMap == nullptr) {
    slotMap = new CSlotMap;
    slotMap->Grow(uint64_t(issued) + 10);
  }
  while (slotMap->Capacity() <= issued) slotMap->Grow(uint64_t(slotMap->Capacity()) + kSlotMapGrowth);
  return slotMap->Entry(slot);
}

size_t CPackMan::PlaceUnchecked(tFilepos position, const uint32_t* slots, size_t count) {
  const uint32_t size = file->BlockSize();
  const uint32_t total = file->TotalBlocks();
  if (count == 0 || position == 0 || position % size != 0 || position / size < 2 || position / size >= total) return 0;
  const uint64_t most = MostSlotNumbers(total, size);
  const uint32_t issued = TableHdr()->GetNumSlots();
  size_t placed = 0;
  for (; placed < count; ++placed) {
    const uint32_t slot = slots[placed];
    if (uint64_t(slot) + 2 > most || slot >= issued) break;
    uint32_t& entry = MapEntry(slot);
    if (entry != 0) break;
    entry = position;
    --numFreeSlots;
  }
  return placed;
}

void CPackMan::CountFreeSlots() {
  uint32_t issued = TableHdr()->GetNumSlots();
  if (slotMap == nullptr) {
    numFreeSlots = int32_t(issued);
    return;
  }
  int32_t count = 0;
  for (uint32_t s = 0; s < issued; ++s)
    if (s >= slotMap->Capacity() || slotMap->Entry(s) == 0) ++count;
  numFreeSlots = count;
}

OSErr CPackMan::SetFreeCountForBlock(tFilepos position, uint16_t count) {
  uint32_t block = position / file->BlockSize();
  if (block >= file->TotalBlocks()) return SlotsDamaged("a packed block outside the file", position);
  GrowFreemap(block);
  SetFree(block, count);
  return noErr;
}

uint16_t CPackMan::GetFreeCountForBlock(tFilepos position) {
  if (!hasFreemap) QS_FAIL("no freemap");
  uint32_t block = position / file->BlockSize();
  if (block >= freemap.size()) QS_FAIL("block not in freemap");
  return freemap[block];
}
