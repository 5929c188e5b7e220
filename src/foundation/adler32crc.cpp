// The document file's checksum function (see adler32crc.h).
#include "foundation/adler32crc.h"

namespace {
// a and b are reduced after every run of this many bytes; where the reductions fall
// changes the result, so the run length is part of the format.
constexpr uint16_t kRun = 5552;
constexpr uint32_t kBase = 65521;
}  // namespace

uint32_t adler32crc(uint32_t start, const void* buffer, uint16_t length) {
  if (buffer == nullptr) return 1;
  if (length == 0) return start;
  uint32_t a = start & 0xFFFF;
  uint32_t b = start >> 16;
  const auto* bytes = static_cast<const int8_t*>(buffer);
  while (length > 0) {
    uint16_t run = length < kRun ? length : kRun;
    length = uint16_t(length - run);
    for (; run > 0; --run) {
      // A negative byte wraps round 2^32, not round the modulus.
      a += uint32_t(int32_t(*bytes++));
      b += a;
    }
    a %= kBase;
    b %= kBase;
  }
  return (b << 16) | a;
}
