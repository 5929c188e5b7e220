// CRC-32C, reflected, polynomial 0x82F63B78: through the processor's CRC32 instruction where
// it has one (every journal entry is checksummed, so a record write pays for it), else a
// byte at a time from a table made once. Both give the same checksum.
#include "foundation/bytes/crc32c.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t TableCrc(uint32_t crc, const unsigned char* p, size_t count) {
  while (count-- > 0) crc = kTable[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("sse4.2")]] uint32_t InstructionCrc(uint32_t crc, const unsigned char* p, size_t count) {
  uint64_t wide = crc;
  for (; count >= 8; count -= 8, p += 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    wide = __builtin_ia32_crc32di(wide, word);
  }
  crc = uint32_t(wide);
  for (; count > 0; --count) crc = __builtin_ia32_crc32qi(crc, *p++);
  return crc;
}

// Read once; a checksum taken before this is set (another file's start-up) uses the table.
const bool kHaveInstruction = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.2") != 0;
}();
#endif

}  // namespace

uint32_t Crc32c(uint32_t crc, const void* bytes, size_t count) {
  const auto* p = static_cast<const unsigned char*>(bytes);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (kHaveInstruction) return ~InstructionCrc(~crc, p, count);
#endif
  return ~TableCrc(~crc, p, count);
}
