// Conversion of legacy big-endian blocks, kind by kind. Each layout is stated here only as
// far as the conversion needs it:
//   header    u16 at 0 and 2, u32 at 4 and 8
//   SUPER     u32 at 14, 18; u16 at 22 (file headers F), 24 (key headers K); u32 at 26, 30;
//             from 34, F file headers of 22 bytes (u16, five u32), then K key headers of
//             10 bytes (u16, u16, u32, u16); the schema checksum after them stays as stored
//   DATA      (B − 12) ÷ R records of the table's R bytes, each field by its type
//   INDEX     (B − 12) ÷ 1020 pages from offset 12
//   BLOB, AUXAPPL  header only
//   APPL      from 12 a directory of ten u16 offsets D0 to D9 (relative to 12): u32 words
//             from D0 to D1, u16 from D1 to D2, u64 from D2 to D3; at D7 two u16 and, from
//             D7 + 82 to D7 + 1554, 368 u32
// An index page: a free page (0xFFFFFFFF at 6) has only its link at 0; otherwise bytes 0
// and 1 (entry count and kind byte) are exchanged, u32 at 2, 6 and 10, and from 14 the
// entries of 8 + ((kind >> 3) & 30) bytes: u32 at 0 and 4, then the key at 8 by key type
// (kind & 15).
// Counts and offsets come from the block itself; whatever they say, only whole fields inside
// the block (or page, or entry) are reversed.
#include "database/byteorder.h"

#include <algorithm>

#include "database/blockfile.h"
#include "foundation/core/alerts.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "schema/schema.h"

namespace {

// Reverses the width bytes at offset when they lie wholly below limit.
void Reverse(unsigned char* base, uint32_t offset, uint32_t width, uint32_t limit) {
  if (offset > limit || width > limit - offset) return;
  std::reverse(base + offset, base + offset + width);
}

void SwapHeader(unsigned char* block) {
  Reverse(block, 0, 2, kBlockHdrSize);
  Reverse(block, 2, 2, kBlockHdrSize);
  Reverse(block, 4, 4, kBlockHdrSize);
  Reverse(block, 8, 4, kBlockHdrSize);
}

// Every word of the width from offset from up to offset to, both relative to base; a run
// shorter than a word converts nothing.
void SwapRun(unsigned char* base, uint32_t from, uint32_t to, uint32_t width, uint32_t limit) {
  to = std::min(to, limit);
  for (uint32_t at = from; at < to && width <= to - at; at += width) Reverse(base, at, width, limit);
}

// The bytes a key or field of the type takes in byte reversal; 0 when it is left alone.
uint32_t SwapWidth(uint16_t type) {
  switch (type) {
    case kLong:
    case kDate:
    case kTime:
    case kCharLong:
    case kFloat: return 4;
    case kShort:
    case kCharShort:
    case kBoolean: return 2;
    case kDouble: return 8;
    default: return 0;
  }
}

void SwapIndexBlock(unsigned char* block, uint32_t blockSize) {
  SwapHeader(block);
  uint32_t pages = (blockSize - kBlockHdrSize) / kIndexPageSize;
  for (uint32_t k = 0; k < pages; ++k) ByteSwapIndexPage(block + kBlockHdrSize + k * kIndexPageSize, false);
}

}  // namespace

bool IsBigEndianBlock(const void* block) {
  uint16_t signature = LoadLittleEndian16(block);
  uint8_t high = uint8_t(signature >> 8);
  return (signature & 0xFF) == 0xAB && high >= 0xC0 && high <= 0xC5;
}

bool ByteSwapBlockIn(CBlockFile* file, void* block) {
  auto* bytes = static_cast<unsigned char*>(block);
  uint16_t signature = LoadLittleEndian16(bytes);
  if (signature >= kSuperBlockSig && signature <= kPackedDataBlockSig) return false;
  uint32_t blockSize = file->BlockSize();
  switch (signature) {
    case 0xC0AB: ByteSwapSuperBlock(bytes, false, blockSize); return true;
    case 0xC1AB: ByteSwapDataBlock(file, bytes); return true;
    case 0xC2AB: SwapIndexBlock(bytes, blockSize); return true;
    case 0xC3AB:
    case 0xC5AB: SwapHeader(bytes); return true;
    case 0xC4AB: ByteSwapApplBlock(bytes, false, blockSize); return true;
    default:
      if (!gGodMode) return false;
      SimpleAlert("Bad block type", "Block will be marked as index");
      StoreLittleEndian16(bytes, kIndexBlockSig);
      return true;
  }
}

void ByteSwapSuperBlock(void* block, bool toBigEndian, uint32_t blockSize) {
  auto* bytes = static_cast<unsigned char*>(block);
  uint16_t files = 0, keys = 0;
  auto readCounts = [&] {
    files = LoadLittleEndian16(bytes + 22);
    keys = LoadLittleEndian16(bytes + 24);
  };
  if (toBigEndian) readCounts();
  SwapHeader(bytes);
  Reverse(bytes, 14, 4, blockSize);
  Reverse(bytes, 18, 4, blockSize);
  Reverse(bytes, 22, 2, blockSize);
  Reverse(bytes, 24, 2, blockSize);
  Reverse(bytes, 26, 4, blockSize);
  Reverse(bytes, 30, 4, blockSize);
  if (!toBigEndian) readCounts();

  constexpr uint32_t kFileHdr = 22, kKeyHdr = 10;
  uint32_t at = 34;
  for (uint32_t f = 0; f < files && kFileHdr <= blockSize - at; ++f, at += kFileHdr) {
    Reverse(bytes, at, 2, blockSize);
    for (uint32_t field = 2; field < kFileHdr; field += 4) Reverse(bytes, at + field, 4, blockSize);
  }
  for (uint32_t k = 0; k < keys && kKeyHdr <= blockSize - at; ++k, at += kKeyHdr) {
    Reverse(bytes, at, 2, blockSize);
    Reverse(bytes, at + 2, 2, blockSize);
    Reverse(bytes, at + 4, 4, blockSize);
    Reverse(bytes, at + 8, 2, blockSize);
  }
}

void ByteSwapDataBlock(CBlockFile* file, void* block) {
  auto* bytes = static_cast<unsigned char*>(block);
  uint32_t blockSize = file->BlockSize();
  SwapHeader(bytes);
  // The table number is read converted: taken as stored it would be the wrong table.
  uint16_t table = LoadLittleEndian16(bytes + 2);
  const tSchema& schema = file->RecordSchema() != nullptr ? *file->RecordSchema() : gSchema8;
  if (schema.tables == nullptr || table >= uint16_t(schema.tableCount) ||
      schema.tables[table].fields == nullptr) {
    ConsoleOutput("[ERROR] Damaged document: legacy data block of unknown table %u", unsigned(table));
    return;
  }
  const tFileSchema& layout = schema.tables[table];
  uint32_t recordLength = 0;
  for (int16_t j = 0; j < layout.fieldCount; ++j) recordLength += layout.fields[j].length;
  if (recordLength == 0) return;
  uint32_t records = (blockSize - kBlockHdrSize) / recordLength;
  for (uint32_t r = 0; r < records; ++r) {
    uint32_t at = kBlockHdrSize + r * recordLength;
    for (int16_t j = 0; j < layout.fieldCount; ++j) {
      const tFieldSchema& field = layout.fields[j];
      uint32_t end = at + field.length;
      if (field.type == kDecimal) {
        // Money: the 16-bit high part and the 32-bit low part each on its own.
        Reverse(bytes, at, 2, end);
        Reverse(bytes, at + 2, 4, end);
      } else if (uint32_t width = SwapWidth(field.type)) {
        Reverse(bytes, at, width, end);
      }
      at = end;
    }
  }
}

void ByteSwapApplBlock(void* block, bool toBigEndian, uint32_t blockSize) {
  auto* bytes = static_cast<unsigned char*>(block);
  constexpr uint32_t kArea = kBlockHdrSize;
  uint32_t d[10];
  auto swapDirectory = [&] {
    for (uint32_t i = 0; i < 10; ++i) Reverse(bytes, kArea + 2 * i, 2, blockSize);
  };
  SwapHeader(bytes);
  if (!toBigEndian) swapDirectory();
  for (uint32_t i = 0; i < 10; ++i) d[i] = LoadLittleEndian16(bytes + kArea + 2 * i);
  // The runs and fields are relative to the area, which ends with the block.
  unsigned char* area = bytes + kArea;
  uint32_t areaSize = blockSize - kArea;
  SwapRun(area, d[0], d[1], 4, areaSize);
  SwapRun(area, d[1], d[2], 2, areaSize);
  SwapRun(area, d[2], d[3], 8, areaSize);
  Reverse(area, d[7], 2, areaSize);
  Reverse(area, d[7] + 2, 2, areaSize);
  SwapRun(area, d[7] + 82, d[7] + 1554, 4, areaSize);
  if (toBigEndian) swapDirectory();
}

void ByteSwapIndexPage(void* page, bool toBigEndian) {
  auto* bytes = static_cast<unsigned char*>(page);
  if (LoadLittleEndian32(bytes + 6) == 0xFFFFFFFF) {
    Reverse(bytes, 0, 4, kIndexPageSize);
    return;
  }
  // In little-endian order byte 0 is the entry count and byte 1 the kind.
  uint8_t count = 0, kind = 0;
  if (toBigEndian) count = bytes[0], kind = bytes[1];
  std::swap(bytes[0], bytes[1]);
  if (!toBigEndian) count = bytes[0], kind = bytes[1];
  Reverse(bytes, 2, 4, kIndexPageSize);
  Reverse(bytes, 6, 4, kIndexPageSize);
  Reverse(bytes, 10, 4, kIndexPageSize);

  uint32_t entryLength = 8 + ((kind >> 3) & 30);
  uint32_t keyWidth = SwapWidth(kind & 15);
  uint32_t at = 14;
  for (uint32_t e = 0; e < count && entryLength <= kIndexPageSize - at; ++e, at += entryLength) {
    uint32_t end = at + entryLength;
    Reverse(bytes, at, 4, end);
    Reverse(bytes, at + 4, 4, end);
    // Key types 8 (double) and 7 (money) are not converted in index pages.
    if (keyWidth == 2 || keyWidth == 4) Reverse(bytes, at + 8, keyWidth, end);
  }
}
