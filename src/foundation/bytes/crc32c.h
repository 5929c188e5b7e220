// CRC-32C (Castagnoli): the checksum that guards each session journal entry. Chosen over
// zlib's CRC-32 for its better detection of the short bursts a damaged sector leaves.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues a checksum over count more bytes; start from 0.
uint32_t Crc32c(uint32_t crc, const void* bytes, size_t count);
