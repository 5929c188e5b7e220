// What the machine offers the program: its physical memory, which sizes the document's
// block cache, and large memory for that cache. Tests install a memory figure of their own
// so that cache sizing can be pinned.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The machine's physical memory in bytes; 0 when the system cannot tell.
uint64_t PhysicalMemoryBytes();

// The processors this process may run on (its affinity), at least 1.
unsigned ProcessorsAvailable();

// Answers that figure instead of the system's until called again with 0.
void SetPhysicalMemoryForTesting(uint64_t bytes);

// Bytes (a multiple of 2 MB) aligned to 2 MB and backed by huge pages where the system
// offers them, so that filling a large cache takes few page faults; null when memory is
// short. Freed with std::free.
void* AllocateLargeMemory(size_t bytes);

}  // namespace platform
