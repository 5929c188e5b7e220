// The document's file system object: making the caches, opening and closing the document,
// the saves, and the full re-index.
//
// Durability: Flush writes only the dirty blocks; VClose and Close(true) first write the blob
// list into its chain, the super block into block 0 and the changed index pages into their
// blocks, so that only after them is the file whole on disk.
//
// The re-index trusts nothing in the block headers: every block's kind and table is checked
// before the first header is reset, so that a damaged document is refused unchanged.
#include "database/filesys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "database/blockcheck.h"
#include "database/btree.h"
#include "database/byteorder.h"
#include "database/packedrecord.h"
#include "database/pagecache.h"
#include "database/slotstorage.h"
#include "database/superblock.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/core/error.h"
#include "foundation/core/fail.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/xdatafile.h"
#include "schema/schema.h"
#include "platform/files.h"
#include "platform/sysinfo.h"

namespace {

constexpr uint32_t kMinCacheLines = 16;
constexpr uint32_t kUnknownMemoryCache = 100000;
constexpr uint64_t kMegabyte = 1048576;
// The least a document's caches can grow into while it is open.
constexpr uint64_t kRoomToGrow = 64 * kMegabyte;
constexpr uint32_t kPackedBlockSize = 8192;
constexpr int16_t kFreeingIndexPagesMessage = 4;  // items of string list 136
constexpr int16_t kReindexingMessage = 5;
constexpr OSErr kOutOfMemory = memFullErr;

OSErr FileSystemDamaged(const char* what, uint32_t block) {
  ConsoleOutput("[ERROR] Damaged document: %s (block %u)", what, block);
  return kBlockStructureErr;
}

}  // namespace

// ---- Making and disposing ---------------------------------------------------------------

void CFileSys::IFileSys(const tSchema* layout, bool isPacked, uint32_t cacheSize) {
  schema = layout;
  packed = isPacked;
  file = new CBlockFile;
  file->IBlockFile(this);
  if (cacheSize >= kLengthTrackingCacheSize) file->SetLengthTracking(true);
  if (packed) file->SetBlockSize(kPackedBlockSize);
  super = new CSuperBlock;
  super->ISuperBlock(file, schema);
  numTables = schema->tableCount;
  numKeys = schema->keyTotal;
  pageCache = new CPageCache;

  uint64_t memory = platform::PhysicalMemoryBytes();
  if (memory == 0) CError::SevereMacError(kOutOfMemory);
  // Half the machine's memory, counted in whole megabytes as the system reports them.
  uint64_t half = memory / kMegabyte / 2 * kMegabyte;
  if (half == 0) half = kUnknownMemoryCache;
  // The whole document: the open's shape checks of the indexes walk every index block,
  // which a smaller cache would read from the file again. Room too for what the session
  // adds, or a document that grows evicts and reads back its own index pages on every
  // write; the caches touch no memory before they hold something.
  uint64_t bytes = std::min<uint64_t>(half, std::max<uint64_t>(uint64_t(std::max(cacheSize, kMinCacheBytes)) * 2,
                                                                kRoomToGrow));
  uint64_t lines = bytes / file->BlockSize();
  if (lines < kMinCacheLines) {
    error = kOutOfMemory;
    return;
  }
  file->CacheInit(uint32_t(lines));
  error = pageCache->IPageCache(int32_t(lines / 4), file);
  cachesMade = true;
}

void CFileSys::Dispose() {
  if (open) Close(false);
  // The page cache and the super block still refer to the block file: they go first.
  if (file != nullptr) file->CacheDispose();
  if (pageCache != nullptr) pageCache->Dispose();
  pageCache = nullptr;
  if (super != nullptr) super->Dispose();
  super = nullptr;
  if (file != nullptr) file->Dispose();
  file = nullptr;
  CObject::Dispose();
}

void CFileSys::Specify(const CFileSpec* spec) { file->Specify(spec); }

OSErr CFileSys::New(const CFileSpec* spec) {
  file->Specify(spec);
  error = file->CreateNewReplaceExisting(gSignature, gFileType);
  return error;
}

// ---- Opening and closing ----------------------------------------------------------------

void CFileSys::Open(bool checking) {
  if (open) {
    error = opWrErr;  // the document in hand stays open as it is
    return;
  }
  if (!cachesMade) {
    error = kOutOfMemory;
    return;
  }
  error = file->Open(readOnly ? fsRdPerm : fsRdWrPerm);
  if (error != noErr) {
    char line[64];
    std::snprintf(line, sizeof line, "Could not open the file (%d)", int(error));
    ConsoleOutput("[ERROR] %s", line);
    return;
  }
  if (checking && file->GetCRC() == nullptr) {
    crc = new CCRC;
    crc->ICRC(file);
    file->SetCRC(crc);
  }
  error = super->ReadHeaders();
  if (error != noErr) {
    char line[64];
    std::snprintf(line, sizeof line, "Error reading superblock %d", int(error));
    ConsoleOutput("[ERROR] %s", line);
    file->Close();
    DisposeCRC();
    // What was read of a file refused must not be served to the next one opened.
    file->CacheForget();
    return;
  }
  open = true;
  file->ReadBlobList(gFileType);
  tables.assign(size_t(numTables), tTableEntry{});
  for (int16_t t = 0; t < numTables; ++t) {
    const tFileSchema* table = &schema->tables[t];
    auto* object = new CLFile;
    tables[size_t(t)].file = object;
    OSErr made = object->ILFile(table, t, file, super, pageCache, packed, &indexPages);
    if (made != noErr && error == noErr) error = made;
    if (made == noErr && table->keyCount > 0) tables[size_t(t)].key = object->Key(0);
  }
}

void CFileSys::DisposeCRC() {
  if (crc == nullptr) return;
  if (file->GetCRC() == crc) file->SetCRC(nullptr);
  crc->Dispose();
  crc = nullptr;
}

void CFileSys::DisposeTables() {
  for (tTableEntry& entry : tables)
    if (entry.file != nullptr) entry.file->Dispose();
  tables.clear();
  if (indexPages != nullptr) indexPages->Dispose();
  indexPages = nullptr;
}

OSErr CFileSys::Close(bool save) {
  OSErr result = noErr;
  if (!open) return result;
  if (save && DamagedReadOnly()) result = RefuseSave();
  if (save && !IsReadOnly()) {
    if (file->blobList != nullptr) {
      result = file->WriteBlobList(gFileType);
      file->blobList->DisposeAll();
      file->blobList = nullptr;
    }
    OSErr step = super->WriteHeaders();
    if (result == noErr) result = step;
    step = pageCache->Flush();
    if (result == noErr) result = step;
    step = file->FlushCache();
    if (result == noErr) result = step;
  }
  DisposeTables();
  DisposeCRC();
  file->Close();
  // A closed document is reopened by its name only, never followed to where it moved.
  file->DropAlias();
  open = false;
  // Unsaved blocks and pages are dropped, never written to this file or served to another.
  pageCache->Initialise();
  file->CacheForget();
  file->ClearUnsavedChanges();
  if (result != noErr) error = result;
  return result;
}

// Nothing of a damaged session reaches the file, the document on disk staying as last saved.
OSErr CFileSys::RefuseSave() {
  ConsoleOutput("[ERROR] The document is damaged and open read-only: it was not saved");
  return error = wrPermErr;
}

OSErr CFileSys::VClose() {
  if (DamagedReadOnly()) return RefuseSave();
  if (readOnly || !open) return noErr;
  OSErr result = noErr;
  if (file->blobList != nullptr) result = file->WriteBlobList(gFileType);
  OSErr step = super->WriteHeaders();
  if (result == noErr) result = step;
  step = pageCache->Flush();
  if (result == noErr) result = step;
  // Durability point: the cache's blocks are written and the file flushed to disk.
  step = file->FlushCache();
  if (result == noErr) result = step;
  if (result != noErr) error = result;
  return result;
}

OSErr CFileSys::Flush() {
  if (DamagedReadOnly()) return RefuseSave();
  error = file->FlushCache();
  return error;
}

OSErr CFileSys::CheckError() {
  OSErr kept = error;
  CError::CheckOSError(kept);
  error = noErr;
  return kept;
}

OSErr CFileSys::ReadAppl(void* bytes, uint32_t offset, uint32_t length) {
  return super->ReadAppl(bytes, offset, length);
}

OSErr CFileSys::WriteAppl(const void* bytes, uint32_t offset, uint32_t length) {
  if (DamagedReadOnly()) return wrPermErr;
  return super->WriteAppl(bytes, offset, length);
}

CLFile* CFileSys::File(int16_t table) const {
  if (table < 0 || size_t(table) >= tables.size()) return nullptr;
  return tables[size_t(table)].file;
}

CKey* CFileSys::FirstKey(int16_t table) const {
  if (table < 0 || size_t(table) >= tables.size()) return nullptr;
  return tables[size_t(table)].key;
}

// The working copy has just registered every packed record of the file, so the blocks say
// how many records each table holds: a super block whose counts disagree (stale after a lost
// write, or damaged), or an index whose pages do not make a tree, must not be trusted and
// written back as it is. The document is then re-indexed from its records, and the user told.
void CFileSys::CalculateFreeSlots(const std::vector<uint32_t>* counted, const IndexPageHeads* heads) {
  if (CountFreeSlotsAndCheck(counted, heads)) AskForReindex();
}

bool CFileSys::CountFreeSlotsAndCheck(const std::vector<uint32_t>* counted, const IndexPageHeads* heads) {
  uint32_t total = file->TotalBlocks();
  bool stale = super->GetNumBlocks() != total;
  if (stale)
    ConsoleOutput("[ERROR] Damaged document: the super block counts %u blocks, the file holds %u",
                  super->GetNumBlocks(), total);
  // The data blocks of each table, by the table number in their headers.
  std::vector<uint32_t> dataBlocks;
  if (counted != nullptr && counted->size() == tables.size()) {
    dataBlocks = *counted;
  } else {
    dataBlocks.assign(tables.size(), 0);
    for (uint32_t b = 2; b < total; ++b) {
      tBlockHdr hdr;
      if (file->ReadHdr(b, &hdr) != noErr) continue;
      if ((hdr.signature == kDataBlockSig || hdr.signature == kPackedDataBlockSig) && hdr.word < dataBlocks.size())
        ++dataBlocks[hdr.word];
    }
  }
  for (int16_t t = 0; t < int16_t(tables.size()); ++t) {
    CLFile* table = tables[size_t(t)].file;
    if (table == nullptr || table->Storage() == nullptr) continue;
    table->Storage()->CountFreeSlots();
    for (int16_t k = 0; k < table->Schema()->keyCount; ++k) {
      CKey* key = table->Key(k);
      if (key == nullptr) continue;
      // Every record has one entry in each of its table's indexes.
      uint64_t items = 0;
      if (key->CheckShape(heads, &items) == noErr) {
        if (items == table->FileSize()) continue;
        ConsoleOutput("[ERROR] Damaged document: index %d of table %d holds %llu entries for %u records", int(k),
                      int(t), (unsigned long long)items, table->FileSize());
      } else {
        ConsoleOutput("[ERROR] Damaged document: index %d of table %d", int(k), int(t));
      }
      stale = true;
    }
    if (table->BlockCount() != dataBlocks[size_t(t)]) {
      ConsoleOutput("[ERROR] Damaged document: table %d holds %u blocks, its header counts %u", int(t),
                    dataBlocks[size_t(t)], table->BlockCount());
      stale = true;
    }
    if (!table->IsPacked()) continue;
    auto* storage = static_cast<CPackMan*>(table->Storage());
    int64_t held = int64_t(table->FileExtent()) - storage->NumFreeSlots();
    if (held == int64_t(table->FileSize())) continue;
    ConsoleOutput("[ERROR] Damaged document: table %d holds %lld records, its header counts %u", int(t),
                  (long long)held, table->FileSize());
    stale = true;
  }
  return stale;
}

namespace {

uint64_t Mixed(uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

// One index entry (or the entry a record should have) as a digest: its record address and
// number and the value as an index holds it (a text cut to its first piece).
uint64_t EntryDigest(tPRec address, uint32_t number, const tFieldSchema& field, const unsigned char* value) {
  uint64_t h = 0xCBF29CE484222325ull;
  auto take = [&h](unsigned char byte) { h = (h ^ byte) * 0x100000001B3ull; };
  if (field.type == kString) {
    const unsigned char count = uint8_t(std::min<int>(value[0], std::min<int>(field.length, 256) - 1));
    take(count);
    for (int i = 1; i <= count; ++i) take(value[i]);
  } else {
    for (int i = 0; i < field.length; ++i) take(value[i]);
  }
  return Mixed(h ^ Mixed((uint64_t(address) << 32) | number));
}

// The digests of a table's records against those of its indexes' entries, one pair per key.
struct KeyDigests {
  uint64_t records = 0, entries = 0;
  uint64_t recordCount = 0, entryCount = 0;
};

}  // namespace

bool CFileSys::IndexesMatchRecords() {
  if (!open) return true;
  std::vector<std::vector<KeyDigests>> digests(tables.size());
  for (size_t t = 0; t < tables.size(); ++t)
    if (CLFile* table = tables[t].file) digests[t].resize(size_t(table->Schema()->keyCount));
  auto note = [&](CLFile* table, const unsigned char* record, tPRec address, uint32_t number) {
    const tFileSchema* schema = table->Schema();
    std::vector<KeyDigests>& keys = digests[size_t(table->TableNumber())];
    for (int16_t f = 0; f < schema->fieldCount; ++f) {
      const tFieldSchema& field = schema->fields[f];
      if (!(field.flags & kFieldIndexed) || field.keyNumber >= keys.size()) continue;
      keys[field.keyNumber].records += EntryDigest(address, number, field, record + field.offset);
      ++keys[field.keyNumber].recordCount;
    }
  };
  bool sound = true;
  const uint32_t size = file->BlockSize();
  const uint32_t total = file->TotalBlocks();
  std::vector<unsigned char> block(size), record;
  for (uint32_t b = 1; b < total; ++b) {
    tBlockHdr hdr;
    if (file->ReadBlockForCheck(b, block.data()) != noErr) {
      sound = false;
      continue;
    }
    LoadBlockHdr(block.data(), &hdr);
    if (hdr.signature != kDataBlockSig && hdr.signature != kPackedDataBlockSig) continue;
    CLFile* table = TableOfBlock(this, hdr);
    if (table == nullptr || digests[size_t(table->TableNumber())].empty()) continue;
    const uint32_t length = uint32_t(table->RecordLength());
    if (hdr.signature == kPackedDataBlockSig) {
      bool damaged = false;
      record.assign(length, 0);
      for (const PackedEntry& e : PackedEntries(block.data(), size, &damaged)) {
        const unsigned char* image = block.data() + e.offset;
        const uint32_t slot = LoadLittleEndian32(image + kPackedSlotAt);
        tRec header{};
        if (table->UnpackRecord(image, &header, record.data() + kRecordHeaderSize) != noErr) {
          ConsoleOutput("[ERROR] Damaged document: record %u of table %d cannot be read", slot,
                        int(table->TableNumber()));
          sound = false;
          continue;
        }
        // The header's fields (the sequence number) may be indexed too.
        header.FREE = kRecordInUse;
        std::memcpy(record.data(), &header, kRecordHeaderSize);
        note(table, record.data(), slot | kPackedAddressBit, slot);
      }
    } else {
      const uint32_t perBlock = length > 0 ? (size - kBlockHdrSize) / length : 0;
      for (uint32_t s = 0; s < perBlock; ++s) {
        const unsigned char* slot = block.data() + kBlockHdrSize + s * length;
        if (LoadLittleEndian32(slot + 12) == kRecordInUse)
          note(table, slot, tPRec(b * size + kBlockHdrSize + s * length), LoadLittleEndian32(slot));
      }
    }
  }
  struct Walk {
    const tFieldSchema* field;
    KeyDigests* digests;
  };
  for (size_t t = 0; t < tables.size(); ++t) {
    CLFile* table = tables[t].file;
    if (table == nullptr) continue;
    const tFileSchema* schema = table->Schema();
    for (int16_t f = 0; f < schema->fieldCount; ++f) {
      const tFieldSchema& field = schema->fields[f];
      if (!(field.flags & kFieldIndexed) || field.keyNumber >= digests[t].size()) continue;
      KeyDigests& key = digests[t][field.keyNumber];
      Walk walk{&field, &key};
      CKey* tree = table->Key(field.keyNumber);
      OSErr walked = tree == nullptr ? OSErr(noErr) : tree->WalkTree(
          [](tPRec address, uint32_t number, const void* value, void* reference) {
            auto* w = static_cast<Walk*>(reference);
            w->digests->entries += EntryDigest(address, number, *w->field, static_cast<const unsigned char*>(value));
            ++w->digests->entryCount;
          },
          &walk);
      if (walked == noErr && key.entries == key.records && key.entryCount == key.recordCount) continue;
      ConsoleOutput("[ERROR] Damaged document: index %d of table %d does not match its %llu records",
                    int(field.keyNumber), int(t), (unsigned long long)key.recordCount);
      sound = false;
    }
  }
  return sound;
}

void CFileSys::AskForReindex() {
  gForceReindex = true;
  SimpleAlert("The document needs to be reindexed",
              "Its indexes or record counts do not agree with the records it holds. Its indexes will be "
              "rebuilt from the records.");
}

// ---- Packed records registered by the block file ----------------------------------------

CLFile* CFileSys::PackedTable(int16_t table) const {
  CLFile* object = File(table);
  return object != nullptr && object->IsPacked() && object->Storage() != nullptr ? object : nullptr;
}

OSErr CFileSys::SetBlockAddrForSlot(int16_t table, uint32_t slot, tFilepos block) {
  CLFile* object = PackedTable(table);
  if (object == nullptr) return FileSystemDamaged("a packed block of no packed table", block / file->BlockSize());
  return static_cast<CPackMan*>(object->Storage())->SetBlockAddrForSlot(slot, block);
}

size_t CFileSys::PlaceUnchecked(int16_t table, tFilepos block, const uint32_t* slots, size_t count) {
  CLFile* object = PackedTable(table);
  return object == nullptr ? 0 : static_cast<CPackMan*>(object->Storage())->PlaceUnchecked(block, slots, count);
}

OSErr CFileSys::SetFreeCountForBlock(int16_t table, tFilepos block, uint16_t count) {
  CLFile* object = PackedTable(table);
  if (object == nullptr) return FileSystemDamaged("a packed block of no packed table", block / file->BlockSize());
  return static_cast<CPackMan*>(object->Storage())->SetFreeCountForBlock(block, count);
}

// ---- The full re-index ------------------------------------------------------------------

// Every block's kind, and every data block's table, must be one the passes can handle.
OSErr CFileSys::CheckBlocksForReIndex(uint32_t total) {
  for (uint32_t b = 1; b < total; ++b) {
    tBlockHdr hdr;
    if (OSErr failed = file->ReadHdr(b, &hdr)) return failed;
    switch (hdr.signature) {
      case kBlobBlockSig:
      case kApplBlockSig:
      case kAuxApplBlockSig:
        break;
      case kIndexBlockSig:
        if (indexPages == nullptr) return FileSystemDamaged("an index block in a document without indexes", b);
        break;
      case kDataBlockSig:
      case kPackedDataBlockSig: {
        CLFile* object = File(int16_t(hdr.word));
        if (hdr.word >= uint16_t(numTables) || object == nullptr) return FileSystemDamaged("bad block hdr", b);
        if (object->IsPacked() != (hdr.signature == kPackedDataBlockSig))
          return FileSystemDamaged("a data block of the other storage kind", b);
        break;
      }
      default:
        return FileSystemDamaged("bad block type", b);
    }
  }
  return noErr;
}

OSErr CFileSys::FreeIndexPagesAndSlots(uint32_t total, bool renumber) {
  ForgetIndexHints();
  // 32 bits: a table of more than 65,535 blocks must not get duplicate numbers.
  std::vector<uint32_t> counters(size_t(numTables), 0);
  ProgressScope progress(kFreeingIndexPagesMessage, int32_t(total - 1), false);
  for (uint32_t b = 1; b < total; ++b) {
    tBlockHdr hdr;
    if (OSErr failed = file->ReadHdr(b, &hdr)) return failed;
    if (hdr.signature == kIndexBlockSig) {
      if (OSErr failed = indexPages->RethreadSlots(b, true)) return failed;
    } else if (hdr.signature == kDataBlockSig) {
      CLFile* object = File(int16_t(hdr.word));
      if (renumber) {
        hdr.number = counters[hdr.word]++;
        if (OSErr failed = file->WriteHdr(b, hdr)) return failed;
        if (OSErr failed = object->RewriteSlotHeaders(b, hdr.number)) return failed;
      }
      if (OSErr failed = object->Storage()->RethreadSlots(b, false)) return failed;
    }
    progress.Step();
  }
  return noErr;
}

OSErr CFileSys::RebuildIndexes(uint32_t total) {
  ProgressScope progress(kReindexingMessage, int32_t(total - 1), false);
  for (uint32_t b = 1; b < total; ++b) {
    tBlockHdr hdr;
    if (OSErr failed = file->ReadHdr(b, &hdr)) return failed;
    if (hdr.signature == kPackedDataBlockSig) {
      if (OSErr failed = File(int16_t(hdr.word))->ReBuildPackedBlock(b)) return failed;
    } else if (hdr.signature == kDataBlockSig) {
      if (OSErr failed = File(int16_t(hdr.word))->ReBuildBlock(b)) return failed;
    }
    progress.Step();
  }
  return noErr;
}

OSErr CFileSys::ReIndex(bool renumber) {
  if (!open) QS_FAIL("ReIndex of a closed document");
  if (IsReadOnly()) return wrPermErr;
  uint32_t total = file->TotalBlocks();
  if (OSErr failed = CheckBlocksForReIndex(total)) return failed;

  if (OSErr failed = pageCache->Flush()) return failed;
  pageCache->Initialise();
  super->Reset();
  for (int16_t t = 0; t < numTables; ++t) {
    super->GetFileHdr(t)->Reset();
    const tFileSchema& table = schema->tables[t];
    for (int16_t f = 0; f < table.fieldCount; ++f)
      if (table.fields[f].flags & kFieldIndexed) super->GetKeyHdr(t, f)->Reset();
  }
  super->DropUnindexedKeyHdrs();
  for (int16_t t = 0; t < numTables; ++t) File(t)->NoteKeysReordered();
  if (total < 2) return noErr;

  OSErr result = FreeIndexPagesAndSlots(total, renumber);
  if (result == noErr) result = RebuildIndexes(total);
  // Whatever a failure left half done is rebuilt at the next open.
  if (result != noErr) gForceReindex = true;
  return result;
}
