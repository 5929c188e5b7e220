// The allocation behind LargeArray and the journal's held chunks: small blocks from malloc,
// large ones mapped straight from the system in 2 MB multiples, aligned for huge pages. Not
// from the allocator: once a large book has passed through the heap, an aligned request
// there sorts its free lists first, tens of milliseconds in one call.
#include "database/largearray.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kHugePage = kRunMemoryZeroedFrom;

void* MapLarge(std::size_t bytes) {
  // Mapped a huge page longer, then trimmed to an aligned start and whole pages.
  void* mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<unsigned char*>(mapped);
  const std::size_t head = (kHugePage - reinterpret_cast<uintptr_t>(start) % kHugePage) % kHugePage;
  if (head != 0) munmap(start, head);
  munmap(start + head + bytes, kHugePage - head);
  start += head;
#ifdef MADV_HUGEPAGE
  madvise(start, bytes, MADV_HUGEPAGE);  // advice only: without huge pages, ordinary ones
#endif
  return start;
}

}  // namespace

void* AllocateRunMemory(std::size_t bytes, std::size_t* room) {
  void* block = nullptr;
  if (bytes >= kHugePage) {
    bytes = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    block = MapLarge(bytes);
  } else {
    block = std::malloc(bytes == 0 ? 1 : bytes);
  }
  if (block == nullptr) throw std::bad_alloc();
  *room = bytes;
  return block;
}

void FreeRunMemory(void* block, std::size_t room) {
  if (block == nullptr) return;
  if (room >= kHugePage)
    munmap(block, room);
  else
    std::free(block);
}

namespace large_array_detail {

void* Regrow(void* old, std::size_t oldRoom, std::size_t keep, std::size_t wanted, std::size_t* room) {
  void* block = AllocateRunMemory(wanted, room);
  if (keep != 0) std::memcpy(block, old, keep);
  FreeRunMemory(old, oldRoom);
  return block;
}

void Free(void* block, std::size_t room) { FreeRunMemory(block, room); }

}  // namespace large_array_detail
