// The allocation behind LargeArray and the journal's held chunks: small blocks from malloc,
// large ones in 2 MB multiples from the platform's huge-page memory.
#include "database/largearray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/sysinfo.h"

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

}  // namespace

void* AllocateRunMemory(std::size_t bytes, std::size_t* room) {
  void* block = nullptr;
  if (bytes >= kHugePage) {
    bytes = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    block = platform::AllocateLargeMemory(bytes);
  } else {
    block = std::malloc(bytes == 0 ? 1 : bytes);
  }
  if (block == nullptr) throw std::bad_alloc();
  *room = bytes;
  return block;
}

namespace large_array_detail {

void* Regrow(void* old, std::size_t keep, std::size_t wanted, std::size_t* room) {
  void* block = AllocateRunMemory(wanted, room);
  if (keep != 0) std::memcpy(block, old, keep);
  std::free(old);
  return block;
}

void Free(void* block) { std::free(block); }

}  // namespace large_array_detail
