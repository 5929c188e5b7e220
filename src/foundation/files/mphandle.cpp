// Pointer blocks, master pointers and the live-block guard.
//
// A pointer block is one malloc of size + 8 bytes: the signed 64-bit size word, then the
// data. Freeing writes 0xDEADBEEF into the size word first. Whether a block may still be
// freed is decided by the live-block set (raw pointers) or by the master pointer (handle
// data, 0 once disposed of), never by reading the block, which may already be gone.
//
// Master pointer blocks hold 1,000 slots each, newest first in a linked list; a slot
// holding 0 is free. The search for a free slot goes from the newest block to the oldest,
// lowest slot first, so freed slots are reused before a new block is made.
#include "foundation/files/mphandle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/core/critical.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"

thread_local OSErr gMemError = noErr;

namespace {

constexpr uint64_t kLargestRequest = 4000000000ULL;  // compared unsigned: negatives too
constexpr int64_t kLargestResize = 4294967296LL;
constexpr int64_t kFreedMark = 0xDEADBEEF;
constexpr int32_t kSlotsPerBlock = 1000;

struct MasterBlock {
  int64_t sizeWord;  // 8,008: the slots and the link, as a pointer block would record it
  Ptr slots[kSlotsPerBlock];
  MasterBlock* next;  // the block made before this one
  int32_t firstFree;  // no free slot lies below this index
};

MasterBlock* masterHead = nullptr;
int32_t masterBlockCount = 0;

// Never destroyed: a worker thread may still allocate while static objects are torn down.
CriticalSection& MasterPointerLinkedListCritical() {
  static CriticalSection* lock = new CriticalSection;
  return *lock;
}

class MasterPointersLocked {
 public:
  MasterPointersLocked() { MasterPointerLinkedListCritical().Enter(); }
  ~MasterPointersLocked() { MasterPointerLinkedListCritical().Leave(); }
  MasterPointersLocked(const MasterPointersLocked&) = delete;
  MasterPointersLocked& operator=(const MasterPointersLocked&) = delete;
};

// The live blocks' addresses in one open-addressed table, probed linearly: a block made and
// freed costs no allocation of its own (objects are made and freed by the hundred thousand).
// A slot holds 0 when it was never used and 1 when its block was freed; neither is a block.
class LiveBlockSet {
 public:
  void Insert(const void* block) {
    const uintptr_t key = uintptr_t(block);
    if (key <= kFreed) return;  // never a block
    if ((count + freed + 1) * 2 > slots.size()) Rehash();
    size_t i = Home(key);
    size_t reuse = SIZE_MAX;
    for (;; i = (i + 1) & mask) {
      if (slots[i] == key) return;
      if (slots[i] == kFreed && reuse == SIZE_MAX) reuse = i;
      if (slots[i] == kNever) break;
    }
    if (reuse != SIZE_MAX) {
      i = reuse;
      --freed;
    }
    slots[i] = key;
    ++count;
  }
  bool Erase(const void* block) {
    const size_t i = Find(uintptr_t(block));
    if (i == SIZE_MAX) return false;
    slots[i] = kFreed;
    --count;
    ++freed;
    return true;
  }
  bool Contains(const void* block) const { return Find(uintptr_t(block)) != SIZE_MAX; }

 private:
  static constexpr uintptr_t kNever = 0, kFreed = 1;
  size_t Home(uintptr_t key) const { return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> shift); }
  size_t Find(uintptr_t key) const {
    if (slots.empty() || key <= kFreed) return SIZE_MAX;
    for (size_t i = Home(key);; i = (i + 1) & mask) {
      if (slots[i] == key) return i;
      if (slots[i] == kNever) return SIZE_MAX;
    }
  }
  // Room for four times the live blocks, at least 1,024 slots; freed slots are dropped.
  void Rehash() {
    size_t size = 1024;
    while (size < (count + 1) * 4) size *= 2;
    std::vector<uintptr_t> old(size, kNever);
    old.swap(slots);
    mask = size - 1;
    shift = 64;
    for (size_t n = size; n > 1; n >>= 1) --shift;
    count = freed = 0;
    for (uintptr_t key : old)
      if (key > kFreed) Insert(reinterpret_cast<const void*>(key));
  }

  std::vector<uintptr_t> slots;
  size_t mask = 0;
  int shift = 64;
  size_t count = 0;  // live blocks
  size_t freed = 0;  // slots holding kFreed
};

struct LiveBlocks {
  std::mutex mutex;
  LiveBlockSet blocks;
};

LiveBlocks& Live() {
  static LiveBlocks* live = new LiveBlocks;
  return *live;
}

int64_t* SizeWord(Ptr data) {
  return reinterpret_cast<int64_t*>(data) - 1;
}

Ptr NewPointerBlock(int64_t size) {
  if (static_cast<uint64_t>(size) > kLargestRequest) QS_FAIL("bad mem request");
  auto* word = static_cast<int64_t*>(std::malloc(size_t(size) + sizeof(int64_t)));
  if (!word) {
    gMemError = memFullErr;
    return nullptr;
  }
  *word = size;
  gMemError = noErr;
  return reinterpret_cast<Ptr>(word + 1);
}

void FreePointerBlock(Ptr data) {
  int64_t* word = SizeWord(data);
  *word = kFreedMark;
  std::free(word);
}

// Called with the lock held. Fails the program when no new block can be had.
Ptr* NewMasterPointer() {
  for (;;) {
    for (MasterBlock* block = masterHead; block; block = block->next) {
      for (int32_t i = block->firstFree; i < kSlotsPerBlock; ++i) {
        if (!block->slots[i]) {
          block->firstFree = i;
          return &block->slots[i];
        }
      }
      block->firstFree = kSlotsPerBlock;
    }
    auto* block = static_cast<MasterBlock*>(std::calloc(1, sizeof(MasterBlock)));
    if (!block) {
      gMemError = memFullErr;
      QS_FAIL("no masters");
    }
    block->sizeWord = int64_t(sizeof block->slots + sizeof block->next);
    block->next = masterHead;
    masterHead = block;
    ++masterBlockCount;
    gMemError = noErr;
  }
}

// Called with the lock held: the block whose slot the handle is, or null for a foreign one.
MasterBlock* BlockHolding(Handle h, int32_t* index) {
  auto address = reinterpret_cast<uintptr_t>(h);
  for (MasterBlock* block = masterHead; block; block = block->next) {
    auto first = reinterpret_cast<uintptr_t>(&block->slots[0]);
    if (address < first || address >= first + sizeof block->slots) continue;
    if ((address - first) % sizeof(Ptr) != 0) return nullptr;
    *index = int32_t((address - first) / sizeof(Ptr));
    return block;
  }
  return nullptr;
}

// A new handle of the given size, its data not yet filled; null when memory fails.
Handle NewHandleUninitialised(int64_t size) {
  MasterPointersLocked lock;
  Ptr* master = NewMasterPointer();
  Ptr data = NewPointerBlock(size);
  if (!data) return nullptr;
  *master = data;
  return master;
}

}  // namespace

void RegisterLiveBlock(const void* block) {
  LiveBlocks& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  live.blocks.Insert(block);
}

bool UnregisterLiveBlock(const void* block) {
  LiveBlocks& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  return live.blocks.Erase(block);
}

bool IsLiveBlock(const void* block) {
  LiveBlocks& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  return live.blocks.Contains(block);
}

Ptr MPNewPtr(int64_t size) {
  Ptr data = NewPointerBlock(size);
  if (data) RegisterLiveBlock(data);
  return data;
}

Ptr MPNewPtrClear(int64_t size) {
  Ptr data = MPNewPtr(size);
  if (data && size > 0) std::memset(data, 0, size_t(size));
  return data;
}

void MPDisposePtr(Ptr p) {
  if (!p || !UnregisterLiveBlock(p)) return;
  FreePointerBlock(p);
  gMemError = noErr;
}

Handle MPNewHandle(int64_t size) {
  return NewHandleUninitialised(size);
}

Handle MPNewHandleClear(int64_t size) {
  Handle h = NewHandleUninitialised(size);
  if (h && size > 0) std::memset(*h, 0, size_t(size));
  return h;
}

void MPDisposeHandle(Handle h) {
  if (!h) return;
  MasterPointersLocked lock;
  int32_t index = 0;
  MasterBlock* block = BlockHolding(h, &index);
  if (!block || !*h) return;
  FreePointerBlock(*h);
  *h = nullptr;
  block->firstFree = std::min(block->firstFree, index);
  gMemError = noErr;
}

void MPSetHandleSize(Handle h, int64_t size) {
  if (size > kLargestResize) {
    char text[64];
    std::snprintf(text, sizeof text, "bad size %ld", long(size));
    ConsoleOutput("[ERROR] %s ", text);
  }
  if (!h || !*h) {
    gMemError = nilHandleErr;
    return;
  }
  MasterPointersLocked lock;
  int64_t oldSize = *SizeWord(*h);
  if (oldSize == size) {
    gMemError = noErr;
    return;
  }
  Ptr data = NewPointerBlock(size);
  if (!data) QS_FAIL("out of memory (SHS)");
  std::memcpy(data, *h, size_t(std::min(oldSize, size)));
  FreePointerBlock(*h);
  *h = data;
  gMemError = noErr;
}

int64_t MPGetHandleSize(Handle h) {
  if (!h || !*h) return 0;
  return *SizeWord(*h);
}

OSErr MPHandToHand(Handle* h) {
  if (!h || !*h) return noErr;
  Handle old = *h;
  int64_t size = MPGetHandleSize(old);
  Handle copy = NewHandleUninitialised(size);
  if (!copy) {
    *h = nullptr;
    gMemError = memFullErr;
    return memFullErr;
  }
  if (size > 0) std::memcpy(*copy, *old, size_t(size));
  *h = copy;
  gMemError = noErr;
  return noErr;
}

int32_t MPMasterBlockCount() {
  MasterPointersLocked lock;
  return masterBlockCount;
}
