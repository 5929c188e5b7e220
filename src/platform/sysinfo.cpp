// The machine's physical memory from sysconf: pages times the page size.
#include "platform/sysinfo.h"

#include <unistd.h>

#include <atomic>

namespace platform {

namespace {
std::atomic<uint64_t> gTestMemory{0};
}  // namespace

uint64_t PhysicalMemoryBytes() {
  if (uint64_t bytes = gTestMemory.load()) return bytes;
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return uint64_t(pages) * uint64_t(pageSize);
}

void SetPhysicalMemoryForTesting(uint64_t bytes) { gTestMemory.store(bytes); }

}  // namespace platform
