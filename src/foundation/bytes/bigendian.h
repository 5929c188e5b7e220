// Big-endian numbers in byte buffers, read and written a byte at a time so that the
// layout never depends on the host's byte order or on struct packing. Blob lists and
// the records inside blobs are stored this way.
#pragma once

#include <cstdint>

inline uint16_t LoadBigEndian16(const void* at) {
  const auto* b = static_cast<const unsigned char*>(at);
  return uint16_t((b[0] << 8) | b[1]);
}

inline uint32_t LoadBigEndian32(const void* at) {
  const auto* b = static_cast<const unsigned char*>(at);
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

inline void StoreBigEndian16(void* at, uint16_t value) {
  auto* b = static_cast<unsigned char*>(at);
  b[0] = uint8_t(value >> 8);
  b[1] = uint8_t(value);
}

inline void StoreBigEndian32(void* at, uint32_t value) {
  auto* b = static_cast<unsigned char*>(at);
  b[0] = uint8_t(value >> 24);
  b[1] = uint8_t(value >> 16);
  b[2] = uint8_t(value >> 8);
  b[3] = uint8_t(value);
}
