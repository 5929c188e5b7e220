// The machine's physical memory from sysconf: pages times the page size.
#include "platform/sysinfo.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include <atomic>

namespace platform {

namespace {
std::atomic<uint64_t> gTestMemory{0};
}  // namespace

unsigned ProcessorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? unsigned(online) : 1;
}

uint64_t PhysicalMemoryBytes() {
  if (uint64_t bytes = gTestMemory.load()) return bytes;
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return uint64_t(pages) * uint64_t(pageSize);
}

void SetPhysicalMemoryForTesting(uint64_t bytes) { gTestMemory.store(bytes); }

void* AllocateLargeMemory(size_t bytes) {
  constexpr size_t kHugePage = 2097152;
  void* memory = std::aligned_alloc(kHugePage, bytes);
#ifdef MADV_HUGEPAGE
  // Only advice: without huge pages the memory is ordinary pages.
  if (memory != nullptr) madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return memory;
}

}  // namespace platform
