// CFileSys: the open document as a database. It owns the block file and its cache, the super
// block, the index page cache, the storage manager of the index pages and one table object
// per table of the schema; everything that reads or writes records reaches a table through
// File. It opens and closes the document, writes it out at a save, and rebuilds every index
// from the records when the document asks for it.
//
// Results are 16-bit platform error codes, 0 for success; the last one that an operation
// reports is kept (Error, CheckError). A damaged document is refused with an error, never
// followed outside the file or the table array.
#pragma once

#include <cstdint>
#include <vector>

#include "database/blockfile.h"
#include "foundation/core/objects.h"

class CCRC;
class CFileSpec;
class IndexPageHeads;
class CKey;
class CLFile;
class CPageCache;
class CStorMan;
class CSuperBlock;
struct tSchema;

// Cache sizes from this many bytes on turn on the block file's length tracking.
inline constexpr uint32_t kLengthTrackingCacheSize = 600000001;
// The least cache a document gets, and the size a new document asks for.
inline constexpr uint32_t kMinCacheBytes = 1000000;

class CFileSys : public CObject, public CBlockFileOwner {
 public:
  // A cache of fewer than 16 blocks leaves error -108 and no caches: such an object must
  // not be opened. Packed documents have blocks of 8192 bytes, fixed-slot ones 4096.
  void IFileSys(const tSchema* schema, bool packed, uint32_t cacheSize);
  void Dispose() override;  // closes the document first when it is open, without saving

  void Specify(const CFileSpec* spec);
  // Creates the file, replacing any, with the creator gSignature and the type gFileType;
  // it is not opened. The error is kept and answered.
  OSErr New(const CFileSpec* spec);
  // Opens the named document and makes its tables; the result is left in Error. A failure
  // leaves the object closed and ready for another attempt (read-only, say). An object
  // already open stays as it is, with opWrErr.
  void Open(bool checking);
  // With save (and not read-only) the blob list, the super block, the index pages and the
  // dirty blocks are written first; answers the first failure of those writes. Without
  // save nothing reaches the file. A save of a document turned read-only by damage writes
  // nothing and answers wrPermErr.
  OSErr Close(bool save);
  // Writes everything out and leaves the document open; nothing for a document opened
  // read-only, wrPermErr for one turned read-only by damage. Answers (and keeps) the first
  // failure.
  OSErr VClose();
  // Only the dirty blocks and the file's flush: the super block and the index pages stay
  // in memory.
  OSErr Flush();
  OSErr Error() const { return error; }
  // The kept error goes to the error object (an alert for a failure) and is cleared.
  OSErr CheckError();
  OSErr ReadAppl(void* bytes, uint32_t offset, uint32_t length);
  OSErr WriteAppl(const void* bytes, uint32_t offset, uint32_t length);
  // The table object; null for a number outside the schema's tables or when not open.
  CLFile* File(int16_t table) const;
  CKey* FirstKey(int16_t table) const;
  // After the working copy has registered every packed block, before the first write. Block
  // and record counts of the super block that disagree with the blocks (a stale or damaged
  // super block), or an index that is no sound tree, raise gForceReindex; the user is told.
  // The data blocks of each table are counted from the block headers, unless the pass that
  // read the file counted them already (dataBlocks, by table number); the index leaves are
  // read from the heads that pass kept, where given.
  void CalculateFreeSlots(const std::vector<uint32_t>* dataBlocks = nullptr, const IndexPageHeads* heads = nullptr);
  // CalculateFreeSlots in two halves, for an open that checks the document while its working
  // copy is still being made: the slots counted and the counts and trees checked (damage
  // logged), true when they are not to be trusted; then, once the copy is there to be
  // re-indexed, gForceReindex raised and the user told.
  bool CountFreeSlotsAndCheck(const std::vector<uint32_t>* dataBlocks, const IndexPageHeads* heads);
  void AskForReindex();
  // Whether every index holds each record of its table once, under the record's own value
  // and record number, and nothing else (the entries and the records compared as sets, by a
  // digest of each). Reads every record and every index entry, so it costs a read of the
  // whole document; damage is logged.
  bool IndexesMatchRecords();
  // Rebuilds the free lists and every index from the records of an open, writable
  // document; with renumber the fixed-slot blocks of each table are numbered afresh. A
  // damaged block (unknown kind, a table the schema lacks) is refused before anything
  // changes; kBlockStructureErr.
  OSErr ReIndex(bool renumber);

  // Asks for the next Open to be read-only.
  void SetReadOnly(bool on) { readOnly = on; }
  // Opened read-only, or turned read-only by damage met since the open (the block file's
  // state): every change is then refused with wrPermErr, reads go on.
  bool IsReadOnly() const { return readOnly || (open && file->IsReadOnly()); }
  // Turned read-only by damage: a save is refused rather than skipped.
  bool DamagedReadOnly() const { return open && !readOnly && file->IsReadOnly(); }
  bool IsOpen() const { return open; }
  bool IsPacked() const { return packed; }
  int16_t NumTables() const { return numTables; }
  int16_t NumKeys() const { return numKeys; }
  const tSchema* Schema() const { return schema; }
  CBlockFile* BlockFile() const { return file; }
  CSuperBlock* SuperBlock() const { return super; }
  CPageCache* PageCache() const { return pageCache; }
  CStorMan* IndexPages() const { return indexPages; }

  // The block file's registrations of packed records, refused for a table the schema
  // lacks or a document without packed tables.
  OSErr SetBlockAddrForSlot(int16_t table, uint32_t slot, tFilepos block) override;
  OSErr SetFreeCountForBlock(int16_t table, tFilepos block, uint16_t count) override;
  bool ChecksLazily() const override { return true; }
  size_t PlaceUnchecked(int16_t table, tFilepos block, const uint32_t* slots, size_t count) override;

 private:
  struct tTableEntry {
    CLFile* file = nullptr;
    CKey* key = nullptr;
  };

  void DisposeTables();
  void DisposeCRC();
  CLFile* PackedTable(int16_t table) const;
  OSErr CheckBlocksForReIndex(uint32_t total);
  OSErr FreeIndexPagesAndSlots(uint32_t total, bool renumber);
  OSErr RebuildIndexes(uint32_t total);
  OSErr RefuseSave();

  CBlockFile* file = nullptr;
  OSErr error = 0;
  bool readOnly = false;
  bool packed = false;
  int16_t numTables = 0;
  int16_t numKeys = 0;
  const tSchema* schema = nullptr;
  bool open = false;
  CSuperBlock* super = nullptr;
  CPageCache* pageCache = nullptr;
  bool cachesMade = false;
  CStorMan* indexPages = nullptr;
  CCRC* crc = nullptr;
  std::vector<tTableEntry> tables;
};
