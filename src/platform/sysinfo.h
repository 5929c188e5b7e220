// What the machine offers the program: its physical memory, which sizes the document's
// block cache. Tests install a figure of their own so that cache sizing can be pinned.
#pragma once

#include <cstdint>

namespace platform {

// The machine's physical memory in bytes; 0 when the system cannot tell.
uint64_t PhysicalMemoryBytes();

// Answers that figure instead of the system's until called again with 0.
void SetPhysicalMemoryForTesting(uint64_t bytes);

}  // namespace platform
