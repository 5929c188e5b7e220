// The super block (block 0 of a document) in memory: format version, block size, block
// count, the heads of the free index-page list and of the blob chain, the application
// area's overflow block, one file header per table (counters and the free-slot list of its
// records) and one key header per index (root page and height). Block 1 holds the
// application area, where the document globals live.
#pragma once

#include <cstdint>

#include "database/blockfile.h"
#include "database/openerrors.h"
#include "foundation/core/objects.h"

struct tSchema;

// Set when the document's stored index layout no longer matches the schema: the document
// is re-indexed after it opens.
extern bool gForceReindex;
// Set when a check of the open document found its indexes bad and they were left as they
// are: a save records that the next open rebuilds them.
extern bool gIndexesFoundBad;

// Limits of the super block's tables, and the codes ReadHeaders answers for a document it
// refuses.
inline constexpr uint16_t kMaxFileHdrs = 35;
inline constexpr uint16_t kMaxKeyHdrs = 120;
constexpr OSErr kTooManyHeadersErr = 1001;
constexpr OSErr kNewerFormatErr = 1002;
constexpr OSErr kTooFewBlocksErr = 1003;  // also any other position that leads outside the file

// The most slot numbers a file of that many blocks can have issued: a packed record takes
// at least 8 bytes of a block.
inline uint64_t MostSlotNumbers(uint32_t totalBlocks, uint32_t blockSize) {
  return uint64_t(totalBlocks) * (blockSize / 8);
}

// The head of a free list: a file position, 0 when the list is empty.
class CHdr : public CObject {
 public:
  tFilepos GetFreeHead() const { return freeHead; }
  void SetFreeHead(tFilepos head) { freeHead = head; }
  void Reset() { freeHead = 0; }

 protected:
  tFilepos freeHead = 0;
};

// A table's counters; its free list holds the table's free fixed-size record slots.
class CFileHdr : public CHdr {
 public:
  void IFileHdr(int16_t table);
  void Reset();  // the slot count stays
  int16_t GetTable() const { return table; }
  uint32_t GetSeqNum() const { return seqNum; }
  uint32_t GetNumRecs() const { return numRecs; }
  uint32_t GetNumBlocks() const { return numBlocks; }
  uint32_t GetNumSlots() const { return numSlots; }
  uint32_t IncrSeqNum() { return ++seqNum; }
  void SetSeqNum(uint32_t value) { seqNum = value; }
  void IncrNumRecs() { ++numRecs; }
  void DecrNumRecs() { --numRecs; }
  void IncrNumBlocks() { ++numBlocks; }
  uint32_t IncrNumSlots() { return numSlots++; }
  void DecrNumSlots() { --numSlots; }

 private:
  friend class CSuperBlock;
  int16_t table = 0;
  uint32_t seqNum = 1;
  uint32_t numRecs = 0;
  uint32_t numBlocks = 0;
  uint32_t numSlots = 0;
};

// One index: its table and field, root page (0: empty) and height.
class CKeyHdr : public CObject {
 public:
  void IKeyHdr(int16_t table, int16_t field);
  void Reset() { root = 0, height = 0; }
  int16_t GetTable() const { return table; }
  int16_t GetField() const { return field; }
  tFilepos GetRoot() const { return root; }
  void SetRoot(tFilepos page) { root = page; }
  int16_t GetHeight() const { return height; }
  int16_t IncrHeight() { return ++height; }
  int16_t DecrHeight() { return --height; }

 private:
  friend class CSuperBlock;
  int16_t table = 0;
  int16_t field = 0;
  tFilepos root = 0;
  int16_t height = 0;
};

// Its own free list is that of the free index pages.
class CSuperBlock : public CHdr, public CBlockFileHeaders {
 public:
  // Version 2, everything 0; registers itself with the block file.
  void ISuperBlock(CBlockFile* file, const tSchema* schema);
  void Dispose() override;

  void SetNumBlocks(uint32_t count) override { numBlocks = count; }
  uint32_t GetBlobChainHead() override { return blobHead; }
  void SetBlobChainHead(uint32_t block) override { blobHead = block; }

  // Reads block 0, or makes blocks 0 and 1 of an empty file. 0, the OS error, or one of the
  // codes above; a refused document leaves no header in memory and nothing written.
  OSErr ReadHeaders();
  OSErr WriteHeaders();

  CFileHdr* GetFileHdr(int16_t table);  // made and appended when missing
  CKeyHdr* GetKeyHdr(int16_t table, int16_t field);
  // Disposes of the key headers whose field the schema no longer indexes (or no longer
  // has), the later ones moving up; answers how many went.
  uint16_t DropUnindexedKeyHdrs();

  // A range lies wholly below B − 12 or wholly from B to 2B − 13 (the overflow block);
  // paramErr otherwise. Reading the overflow before it exists gives zeros.
  OSErr ReadAppl(void* bytes, uint32_t offset, uint32_t length);
  OSErr WriteAppl(const void* bytes, uint32_t offset, uint32_t length);

  int16_t GetVersion() const { return version; }
  uint32_t GetNumBlocks() const { return numBlocks; }
  tFilepos GetAuxApplPos() const { return auxAppl; }
  uint16_t NumFileHdrs() const { return numFiles; }
  uint16_t NumKeyHdrs() const { return numKeys; }
  CFileHdr* NthFileHdr(uint16_t i) const { return i < numFiles ? fileHdrs[i] : nullptr; }
  CKeyHdr* NthKeyHdr(uint16_t i) const { return i < numKeys ? keyHdrs[i] : nullptr; }
  uint32_t GetSchemaChecksum() const { return checksum; }

 private:
  void DisposeHeaders();
  CFileHdr* FindFileHdr(int16_t table) const;
  CKeyHdr* FindKeyHdr(int16_t table, int16_t field) const;
  CFileHdr* AppendFileHdr(int16_t table);
  CKeyHdr* AppendKeyHdr(int16_t table, int16_t field);
  // Makes the headers the schema needs and folds its index layout into the checksum; false
  // when the tables would overflow.
  bool CompleteHeaders();
  OSErr ApplPosition(uint32_t offset, uint32_t length, tFilepos* position) const;
  OSErr MakeDocument();
  OSErr RefuseLayout(uint32_t totalBlocks) const;

  CBlockFile* file = nullptr;
  const tSchema* schema = nullptr;
  int16_t version = 2;
  tFilepos auxAppl = 0;
  uint16_t numFiles = 0;
  uint16_t numKeys = 0;
  uint32_t blobHead = 0;
  uint32_t numBlocks = 0;
  uint32_t checksum = 0;
  CFileHdr* fileHdrs[kMaxFileHdrs] = {};
  CKeyHdr* keyHdrs[kMaxKeyHdrs] = {};
};
