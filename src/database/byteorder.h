// Byte order of the document's blocks. The engine stores every integer of its own structures
// little-endian (only a block's checksum field is big-endian); the helpers here read and
// write them a byte at a time, whatever the host. Older versions wrote whole blocks
// big-endian on big-endian machines: such a block is recognised by its signature and turned
// little-endian in memory, in place, as the block cache loads it. The conversion follows each
// block kind's layout and never touches a byte outside the block, whatever the counts and
// offsets inside it say.
#pragma once

#include <cstdint>

class CBlockFile;

inline uint16_t LoadLittleEndian16(const void* at) {
  const auto* b = static_cast<const unsigned char*>(at);
  return uint16_t(b[0] | (b[1] << 8));
}

inline uint32_t LoadLittleEndian32(const void* at) {
  const auto* b = static_cast<const unsigned char*>(at);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

inline void StoreLittleEndian16(void* at, uint16_t value) {
  auto* b = static_cast<unsigned char*>(at);
  b[0] = uint8_t(value);
  b[1] = uint8_t(value >> 8);
}

inline void StoreLittleEndian32(void* at, uint32_t value) {
  auto* b = static_cast<unsigned char*>(at);
  b[0] = uint8_t(value);
  b[1] = uint8_t(value >> 8);
  b[2] = uint8_t(value >> 16);
  b[3] = uint8_t(value >> 24);
}

// The bytes of an index page.
inline constexpr uint32_t kIndexPageSize = 1020;

// Whether the block begins with a kind signature stored big-endian (SUPER to AUXAPPL; a
// big-endian PACKED_DATA block was never written).
bool IsBigEndianBlock(const void* block);

// Converts a big-endian block of the file to little-endian; true when the block was changed.
// A little-endian block is left alone. A block of unknown kind is left alone too, except in
// support mode, where the user is told and it is relabelled an INDEX block.
bool ByteSwapBlockIn(CBlockFile* file, void* block);

// toBigEndian false converts a big-endian structure to little-endian, reading the counts and
// offsets that steer the conversion after converting them; true converts the other way.
void ByteSwapSuperBlock(void* block, bool toBigEndian, uint32_t blockSize);
void ByteSwapApplBlock(void* block, bool toBigEndian, uint32_t blockSize);
void ByteSwapIndexPage(void* page, bool toBigEndian);  // kIndexPageSize bytes
// Records are laid out by the file's record schema (the current one unless the file says
// otherwise); a block naming a table the schema lacks has only its header converted.
void ByteSwapDataBlock(CBlockFile* file, void* block);
