// The block check of a document file: every block read through the block file's checking
// read, which hands a block over as the engine sees it (or, failing its checksum, as the file
// holds it) without turning the document read-only or alerting. Every count, offset and
// number read from a block is checked before it steers anything; damage is a line in the
// report and a fault counted, never the end of the program. The open runs it before a
// document may be written; the Diagnostics window runs it with its log.
#include "database/blockcheck.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "database/blockfile.h"
#include "database/btree.h"
#include "database/byteorder.h"
#include "database/filesys.h"
#include "database/packedrecord.h"
#include "database/slotstorage.h"
#include "database/superblock.h"
#include "database/tablefile.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/core/waitcursor.h"
#include "schema/schema.h"

namespace {

const char kCancelled[] = "### Diagnostic cancelled ###";
// Offsets of the counts in the super block (see byteorder.cpp).
constexpr uint32_t kSuperNumFilesAt = 22;
constexpr uint32_t kSuperNumKeysAt = 24;
// A free index page holds its mark here and the next free page's position at 0.
constexpr uint32_t kFreePageMarkAt = 6;
constexpr uint32_t kFreePageMark = 0xFFFFFFFF;
// The verbose dump of a record is cut to leave room for the rest of its line.
constexpr size_t kDumpTextLimit = 160;

}  // namespace

void CheckLog::Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Emit(true, format, args);
  va_end(args);
}

void CheckLog::Info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Emit(false, format, args);
  va_end(args);
}

// A bad block sounds only for someone watching the check.
void CheckLog::Beep() {
  if (report) MySysBeep();
}

void CheckLog::Emit(bool error, const char* format, va_list args) {
  char text[256];
  my_vsnprintf(text, sizeof text, format, args);
  if (report == nullptr)
    ConsoleOutput(error ? "[ERROR] %s" : "%s", text);
  else
    report->Line(error, text);
}

CLFile* TableOfBlock(CFileSys* fs, const tBlockHdr& hdr) {
  int16_t table = int16_t(hdr.word);
  if (table < 0 || table >= fs->NumTables()) return nullptr;
  CLFile* file = fs->File(table);
  if (file == nullptr) return nullptr;
  bool packedBlock = hdr.signature == kPackedDataBlockSig;
  return file->IsPacked() == packedBlock ? file : nullptr;
}

std::vector<PackedEntry> PackedEntries(const unsigned char* block, uint32_t blockSize, bool* damaged) {
  std::vector<PackedEntry> entries;
  PackedEntries(block, blockSize, damaged, entries);
  return entries;
}

void PackedEntries(const unsigned char* block, uint32_t blockSize, bool* damaged, std::vector<PackedEntry>& entries) {
  entries.clear();
  *damaged = false;
  for (uint32_t offset = kBlockHdrSize; offset + kPackedHeaderLength <= blockSize;) {
    uint16_t word = LoadLittleEndian16(block + offset + kPackedFormatAt);
    if (word == 0) break;  // the end word
    // Anything else that is not an entry's mark is damage, not an end: the records behind it
    // would be lost from view.
    if ((word & kPackedRecordMarkMask) != kPackedRecordMark) {
      *damaged = true;
      break;
    }
    uint16_t size = LoadLittleEndian16(block + offset + kPackedLengthAt);
    if (size < kPackedHeaderLength || size > blockSize - offset) {
      *damaged = true;
      break;
    }
    entries.push_back({offset, size});
    offset += size;
  }
}

BlockCheck::BlockCheck(CFileSys* fs, MCheckReport* report) : fs(fs), out(report) {
  if (fs != nullptr && fs->IsOpen()) size = fs->BlockFile()->BlockSize();
}

BlockCheck::~BlockCheck() = default;

namespace {

// A value's text for a message, its bytes outside printable ASCII shown as '?'.
std::string Printable(ConstStringPtr text) {
  std::string shown(reinterpret_cast<const char*>(text + 1), text[0]);
  for (char& c : shown)
    if (c < ' ' || c > '~') c = '?';
  return shown;
}

}  // namespace

// A packed record's money values that are no amount a save writes (IsStoredMoneyText).
uint32_t BlockCheck::PackedMoneyFaults(const tFileSchema& schema, int16_t table, const unsigned char* image,
                                       uint32_t imageSize) {
  CTaggedValueWalker walker(LoadLittleEndian16(image + kPackedFormatAt), image + kPackedHeaderLength,
                            imageSize - kPackedHeaderLength);
  uint32_t faults = 0;
  tTaggedValue value;
  while (walker.Next(value)) {
    if (value.field >= schema.fieldCount || schema.fields[value.field].type != kDecimal) continue;
    if (IsStoredMoneyText(value.text)) continue;
    out.Error("Money field %#s of record %u of file %d holds no money value: \"%s\"", schema.fields[value.field].name,
              LoadLittleEndian32(image + kPackedSlotAt), int(table), Printable(value.text).c_str());
    ++faults;
  }
  return faults;
}

// A fixed-slot record's money fields holding -2^47 hundredths: the one 48-bit pattern no
// conversion stores (Num2Fi48 clamps to 2^47 - 1 either way) and the one that does not come
// back as itself through Fi482Num and Num2Fi48. Every other pattern is an amount.
uint32_t BlockCheck::PlainMoneyFaults(const tFileSchema& schema, int16_t table, const unsigned char* record,
                                      uint32_t length) {
  uint32_t faults = 0;
  for (int16_t f = 0; f < schema.fieldCount; ++f) {
    const tFieldSchema& field = schema.fields[f];
    if (field.type != kDecimal || uint64_t(field.offset) + sizeof(int48) > length) continue;
    int48 amount;
    std::memcpy(&amount, record + field.offset, sizeof amount);
    if (amount.high != INT16_MIN || amount.low != 0) continue;
    out.Error("Money field %#s of record %u of file %d holds no money value: -2^47 hundredths", field.name,
              LoadLittleEndian32(record), int(table));
    ++faults;
  }
  return faults;
}

uint32_t BlockCheck::Take(uint32_t b, const unsigned char* bytes, OSErr readError) {
  if (b >= seen.size()) {
    // The open's pass takes every block in order: room for the whole file at once, fresh
    // memory being dear.
    if (seen.capacity() == 0 && fs != nullptr && fs->IsOpen()) seen.reserve(fs->BlockFile()->TotalBlocks());
    seen.resize(size_t(b) + 1);
  }
  Seen& kept = seen[b];
  kept = Seen{};
  kept.taken = true;
  std::vector<unsigned char> zeros;
  if (readError == kBlockCheckErr) {
    out.Error("CRC error in block %d (0x%x), sig = 0x%x", int(b), b, unsigned(LoadLittleEndian16(bytes)));
    ++kept.faults;
  } else if (readError != noErr) {
    out.Error("Block %d cannot be read (error %d)", int(b), int(readError));
    ++kept.faults;
    zeros.assign(size, 0);
    bytes = zeros.data();
  }
  tBlockHdr hdr;
  LoadBlockHdr(bytes, &hdr);
  kept.signature = hdr.signature;
  kept.word = hdr.word;
  const uint32_t pagesPerBlock = (size - kBlockHdrSize) / kIndexPageSize;
  switch (hdr.signature) {
    case kSuperBlockSig:
      if (out.Verbose())
        out.Info("Block: %d, SUPER, numFiles: %d, numKeys: %d", int(b),
                 int(LoadLittleEndian16(bytes + kSuperNumFilesAt)), int(LoadLittleEndian16(bytes + kSuperNumKeysAt)));
      break;
    case kIndexBlockSig: {
      ++indexBlocks;
      if (!out.Verbose()) break;
      std::string pages;
      for (uint32_t k = 0; k < pagesPerBlock; ++k)
        pages += LoadLittleEndian32(bytes + kBlockHdrSize + k * kIndexPageSize + kFreePageMarkAt) == kFreePageMark
                     ? 'X'
                     : '.';
      out.Info("Block: %d, INDEX, pages: %s", int(b), pages.c_str());
      break;
    }
    case kBlobBlockSig:
      ++blobBlocks;
      if (out.Verbose()) out.Info("Block: %d, BLOB, used: %d, next: %d", int(b), int(int16_t(hdr.word)), int(hdr.number));
      break;
    case kApplBlockSig:
    case kAuxApplBlockSig:
      ++auxBlocks;
      if (out.Verbose()) out.Info(hdr.signature == kApplBlockSig ? "Block: %d, APPL" : "Block: %d, AUXAPPL", int(b));
      break;
    case kDataBlockSig:
    case kPackedDataBlockSig: {
      CLFile* table = TableOfBlock(fs, hdr);
      if (table == nullptr) {
        // A table number outside the document's tables (or a block of the other storage
        // kind) indexes nothing: the block is bad.
        out.Beep();
        out.Error("Bad block type at block # %d", int(b));
        ++kept.faults;
        break;
      }
      const int16_t t = table->TableNumber();
      kept.table = t;
      kept.number = hdr.number;
      const tFileSchema* schema = table->Schema();
      ConstStringPtr tableName = schema->name;
      if (hdr.signature == kPackedDataBlockSig) {
        if (out.Verbose()) out.Info("Block: %d, PACKED_DATA, table: %#s, LBN = %d", int(b), tableName, int(hdr.number));
        bool damaged = false;
        PackedEntries(bytes, size, &damaged, entries);
        uint32_t end = kBlockHdrSize;
        for (const PackedEntry& e : entries) {
          end = e.offset + e.size;
          kept.sequence = std::max(kept.sequence, LoadLittleEndian32(bytes + e.offset + kPackedSequenceAt));
          if (checksMoney) kept.faults += PackedMoneyFaults(*schema, t, bytes + e.offset, e.size);
          if (!out.Verbose()) continue;
          const unsigned char* image = bytes + e.offset;
          std::string rec = GetStringsFromPackedRecord(*schema, image, e.size - kPackedHeaderLength);
          if (rec.size() > kDumpTextLimit) rec.resize(kDumpTextLimit);
          out.Info("%#s slot: %d seq: %d size: %d rec: %s", tableName, int(LoadLittleEndian32(image + kPackedSlotAt)),
                   int(LoadLittleEndian32(image + kPackedSequenceAt)), int(e.size), rec.c_str());
        }
        if (damaged) {
          out.Error("Damaged packed record in block %d at offset %u", int(b), end);
          ++kept.faults;
        }
        int32_t free = int32_t(size) - int32_t(end) - 2;
        if (out.Verbose()) out.Info("%#s records: %d, free bytes: %d", tableName, int(entries.size()), int(free));
        uint16_t counted = 0;
        auto* packMan = static_cast<CPackMan*>(table->Storage());
        if (!damaged && packMan->FindFreeCountForBlock(b * size, &counted) && int32_t(counted) != free)
          out.Info("free bytes disagrees %d free vs %d in table", int(free), int(counted));
        if (free > 0) unused += uint32_t(free);
      } else {
        const uint32_t recordLength = uint32_t(table->RecordLength());
        const uint32_t perBlock = recordLength > 0 ? (size - kBlockHdrSize) / recordLength : 0;
        for (uint32_t s = 0; s < perBlock; ++s) {
          const unsigned char* slot = bytes + kBlockHdrSize + s * recordLength;
          if (LoadLittleEndian32(slot + 12) != kRecordInUse) {
            unused += size / perBlock;
            continue;
          }
          kept.sequence = std::max(kept.sequence, LoadLittleEndian32(slot + 4));
          if (checksMoney) kept.faults += PlainMoneyFaults(*schema, t, slot, recordLength);
          uint32_t stored = LoadLittleEndian32(slot);
          uint32_t expected = uint32_t(hdr.number * uint64_t(perBlock) + s);
          if (stored != expected) {
            out.Error("Incorrect slot number in file %d, LBN %d, %d != %d", int(t), int(hdr.number), int(stored),
                      int(expected));
            ++kept.faults;
          }
        }
      }
      ++dataBlocks;
      break;
    }
    default:
      out.Beep();
      out.Error("Bad block type at block # %d", int(b));
      ++kept.faults;
      break;
  }
  return kept.faults;
}

int BlockCheck::Finish() {
  CBlockFile* file = fs->BlockFile();
  uint32_t length = 0;
  if (file->GetLength(&length) != noErr) length = 0;
  const uint32_t total = length / size;
  int errors = 0;
  // A file that does not end on a block boundary, or holds fewer blocks than its super block
  // counts, was cut.
  if (length % size != 0) {
    out.Error("The file ends inside block %u: %u bytes are not a whole block", total, length % size);
    ++errors;
  }
  if (fs->SuperBlock()->GetNumBlocks() > total) {
    out.Error("The file holds %u blocks, its super block counts %u", total, fs->SuperBlock()->GetNumBlocks());
    ++errors;
  }
  // Each table's blocks carry its logical numbers 0, 1, 2, … in file order.
  std::vector<int64_t> lastLBN(size_t(std::max<int16_t>(fs->NumTables(), 0)), -1);
  std::vector<uint32_t> highest(lastLBN.size(), 0);
  for (uint32_t b = 0; b < total; ++b) {
    if (b >= seen.size() || !seen[b].taken) {
      out.Error("Block %d was not checked", int(b));
      ++errors;
      continue;
    }
    const Seen& kept = seen[b];
    errors += kept.faults;
    if (kept.table < 0) continue;
    if (int64_t(kept.number) != lastLBN[size_t(kept.table)] + 1) {
      out.Beep();
      out.Error("Missing Logical Block number in sequence for file %d", int(kept.table));
      ++errors;
    }
    lastLBN[size_t(kept.table)] = int64_t(kept.number);
    highest[size_t(kept.table)] = std::max(highest[size_t(kept.table)], kept.sequence);
  }
  // The next record of a table takes the number after its counter.
  for (int16_t t = 0; t < int16_t(highest.size()); ++t) {
    const uint32_t counter = fs->SuperBlock()->GetFileHdr(t)->GetSeqNum();
    if (counter >= highest[size_t(t)]) continue;
    out.Error("The sequence counter of file %d is %u, below its records' highest sequence number %u", int(t),
              counter, highest[size_t(t)]);
    ++errors;
  }
  if (out.Verbose()) {
    out.Info("%d data blocks", dataBlocks);
    out.Info("%d index blocks", indexBlocks);
    out.Info("%d blob blocks", blobBlocks);
    out.Info("%d aux blocks", auxBlocks);
    out.Info("%u unused bytes in data blocks", unused);
  }

  // The free index pages: each link must be a page of an INDEX block, and no chain can hold
  // more pages than the file does, so one that goes on is a loop.
  const uint32_t pagesPerBlock = (size - kBlockHdrSize) / kIndexPageSize;
  std::vector<unsigned char> block(size);
  const uint64_t mostPages = uint64_t(total) * pagesPerBlock;
  uint64_t links = 0;
  uint32_t loaded = UINT32_MAX;
  for (tFilepos at = fs->SuperBlock()->GetFreeHead(); at != 0;) {
    uint32_t b = at / size, within = at % size;
    bool isPage = b < total && within >= kBlockHdrSize && (within - kBlockHdrSize) % kIndexPageSize == 0 &&
                  within - kBlockHdrSize < pagesPerBlock * kIndexPageSize;
    if (isPage && b != loaded) {
      isPage = file->ReadBlockForCheck(b, block.data()) == noErr && LoadLittleEndian16(block.data()) == kIndexBlockSig;
      loaded = isPage ? b : UINT32_MAX;
    }
    if (!isPage) {
      out.Error("The free page list leads to %u, which is no index page", at);
      ++errors;
      break;
    }
    if (++links > mostPages) {
      out.Error("The free page list runs in a circle");
      ++errors;
      break;
    }
    at = LoadLittleEndian32(block.data() + within);
  }

  if (errors > 0)
    out.Error("Serious problems found - bad blocks. Please call technical support.");
  else
    out.Info("Blocks OK, %d blocks checked", int(total) - 1);
  return errors;
}

int BlockCheck::Recheck(const std::vector<bool>& written) {
  CBlockFile* file = fs->BlockFile();
  const uint32_t total = file->TotalBlocks();
  std::vector<unsigned char> block(size);
  for (uint32_t b = 0; b < total; ++b) {
    const bool again = b >= seen.size() || !seen[b].taken || (b < written.size() && written[b]);
    if (!again) continue;
    Take(b, block.data(), file->ReadBlockForCheck(b, block.data()));
  }
  if (seen.size() > total) seen.resize(total);
  return Finish();
}

std::vector<uint32_t> BlockCheck::DataBlocksByTable() const {
  const uint32_t total = fs->BlockFile()->TotalBlocks();
  if (seen.size() < total || fs->NumTables() < 0) return {};
  std::vector<uint32_t> counts(size_t(fs->NumTables()), 0);
  // Counted as the header walk counts them: any data block naming a table, from block 2.
  for (uint32_t b = 0; b < total; ++b) {
    const Seen& kept = seen[b];
    if (!kept.taken) return {};
    if (b >= 2 && (kept.signature == kDataBlockSig || kept.signature == kPackedDataBlockSig) &&
        kept.word < counts.size())
      ++counts[kept.word];
  }
  return counts;
}

int CheckBlocks(CFileSys* fs, MCheckReport* report) {
  if (fs == nullptr || !fs->IsOpen()) {
    CheckLog(report).Error("No document is open");
    return 1;
  }
  BlockCheck check(fs, report);
  check.CheckMoney();
  CheckLog out(report);
  CBlockFile* file = fs->BlockFile();
  const uint32_t total = file->TotalBlocks();
  out.Steps(int32_t(std::max<int64_t>(int64_t(total) - 1, 0)));
  if (out.Verbose()) out.Info("block size is: %d", int(file->BlockSize()));
  out.Hold(true);
  std::vector<unsigned char> block(file->BlockSize());
  for (uint32_t b = 0; b < total; ++b) {
    check.Take(b, block.data(), file->ReadBlockForCheck(b, block.data()));
    out.Progress(int32_t(b));
    if (out.Stopped()) {
      out.Hold(false);
      out.Error(kCancelled);
      return -1;
    }
  }
  out.Hold(false);
  return check.Finish();
}
