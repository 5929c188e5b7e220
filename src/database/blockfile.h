// CBlockFile: the document file seen as an array of equal-size blocks, read and written
// through a block cache in memory that normally holds the whole document. It appends blocks
// at the end of the file (a block is never given back), keeps a checksum in every block
// through its checksum layer (CCRC), turns legacy big-endian blocks little-endian as they
// are loaded, and keeps the document's blob list in a chain of BLOB blocks. Without a cache
// it is a plain data file, which is what the working copy of a document is made as.
//
// A document is untrusted input: a block number, length or chain read from the file that
// cannot be right, a block past the end of the file and a checksum mismatch are refused
// with an error (kBlockStructureErr, kBlockCheckErr) and change nothing; only a broken
// invariant of the program itself is a fatal failure. Every result is a 16-bit platform
// error code, 0 for success.
//
// Durability: writes land in the cache. FlushCache writes every dirty block and then flushes
// the file to disk; only once it answers 0 is everything written before it durable. A dirty
// block evicted earlier reaches the file at once but the disk only at that flush. A working
// copy's flushes stop at the file (SetFlushesToDisk): the save that renames it flushes it.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/files/xdatafile.h"

struct tSchema;  // schema/schema.h
class CCRC;
class BlockCheck;  // database/blockcheck.h
class IndexPageHeads;  // database/pagecache.h

// A byte position in the document file; a document cannot grow past 4,294,967,295 bytes.
using tFilepos = uint32_t;

// Block kinds, by the signature at the start of every block.
enum : uint16_t {
  kSuperBlockSig = 0xABC0,       // block 0: the super block
  kDataBlockSig = 0xABC1,        // fixed-size record slots of one table
  kIndexBlockSig = 0xABC2,       // index pages
  kBlobBlockSig = 0xABC3,        // a piece of the flattened blob list
  kApplBlockSig = 0xABC4,        // block 1: the application area
  kAuxApplBlockSig = 0xABC5,     // the application area continued
  kPackedDataBlockSig = 0xABC6,  // variable-length packed records of one table
};

inline constexpr uint32_t kBlockHdrSize = 12;
inline constexpr uint32_t kMinBlockSize = 4096;
inline constexpr uint32_t kMaxBlockSize = 32768;

// A block number, length or chain in the file that cannot be right, or a block past the end
// of the file: the document is damaged (the same code as a damaged blob list). A block that
// fails its checksum gives kBlockCheckErr (foundation/xdatafile.h).
constexpr OSErr kBlockStructureErr = 1003;

// The 12-byte header of every block, as it is in memory; LoadBlockHdr and StoreBlockHdr
// convert it from and to the file's layout.
struct tBlockHdr {
  uint16_t signature = 0;  // the block's kind
  // DATA, PACKED_DATA: the table number; BLOB: `used`, the data bytes in the block
  // (signed); INDEX: 0xFFFF; other kinds 0.
  uint16_t word = 0;
  // DATA, PACKED_DATA: the logical block number among the table's blocks; BLOB: `next`, the
  // next block of the chain (0 ends it); INDEX: the INDEX blocks made since the open.
  uint32_t number = 0;
  uint32_t checksum = 0;
};

// Little-endian fields at 0, 2 and 4; the checksum at 8 big-endian.
void LoadBlockHdr(const void* bytes, tBlockHdr* hdr);
void StoreBlockHdr(void* bytes, const tBlockHdr& hdr);

// What the block file keeps in its file's super block, which implements this and registers
// itself (SetSuperBlock): the block count and the head of the blob chain.
class CBlockFileHeaders {
 public:
  virtual void SetNumBlocks(uint32_t count) = 0;
  virtual uint32_t GetBlobChainHead() = 0;  // a block number, 0 for no chain
  virtual void SetBlobChainHead(uint32_t block) = 0;

 protected:
  ~CBlockFileHeaders() = default;
};

// The owning file system object's share: the packed records of a PACKED_DATA block
// installed in the cache are registered with the packed storage of the block's table. The
// owner checks the table number, which comes from the file.
class CBlockFileOwner {
 public:
  // Each answers an error when the registration is impossible for the file (a damaged
  // block), which then refuses the block.
  virtual OSErr SetBlockAddrForSlot(int16_t table, uint32_t slot, tFilepos block) = 0;
  virtual OSErr SetFreeCountForBlock(int16_t table, tFilepos block, uint16_t count) = 0;
  // An owner that answers true can tell a block that does not fit its tables
  // (PlaceUnchecked), so that the open leaves each data block's checksum to its first read;
  // otherwise every block is checked as the open reads it. Called on any thread.
  virtual bool ChecksLazily() const { return false; }
  // SetBlockAddrForSlot for the records of a block whose checksum has not been checked, in
  // order: how many were placed before one that does not fit (no such packed table, a slot
  // not issued or placed in another block), which is left, nothing logged, so that the
  // block is checked first.
  virtual size_t PlaceUnchecked(int16_t, tFilepos, const uint32_t*, size_t) { return 0; }

 protected:
  ~CBlockFileOwner() = default;
};

// A cache line: its links in a hash chain and in the recency list, its flags and the
// position of the block it holds (kFreeLine when none).
struct tBlockBuf {
  tBlockBuf* hashNext;
  tBlockBuf* hashPrev;
  tBlockBuf* lruNext;
  tBlockBuf* lruPrev;
  uint16_t flags;  // kLineDirty
  tFilepos position;
  // Taken afresh, from a count no two lines share, whenever the line's bytes may change.
  uint64_t stamp;
};

class CBlockFile : public CXDataFile {
 public:
  // The data file, an empty blob list and blocks of 4096 bytes. Without an owner the file is
  // a plain data file.
  void IBlockFile(CBlockFileOwner* owner);
  void Dispose() override;  // closes the file, frees the cache and the scratch buffer
  CObject* Copy() override;  // the copy has no cache
  // fsRdPerm sets the read-only flag. With length tracking on, both lengths become the
  // file's length.
  OSErr Open(int8_t permission) override;
  OSErr Close() override;  // with length tracking on, cuts the file to its logical length
  // For the open of a document whose working copy the kernel is still making (copy, begun
  // by the open document, which this process holds for writing): the next Open opens the
  // document itself, read-only and without taking its lock, and the file reads it while the
  // copy goes on. Whatever would first change the file (a block or length written, a cut, a
  // flush) waits for the copy and moves onto it first; what was read (the cache, the blocks
  // registered) holds for the copy, which has the same bytes. A copy that failed is logged
  // and told once and its error answered there and after; the file then stays on the
  // document, read-only, which it never wrote. The file takes the copy; closing or disposing
  // of it meanwhile stops the copy and removes it.
  void ReadWhileCopying(CXDataFile* document, CXDataFile::WorkingCopyInProgress* copy);
  // Waits for the copy now and moves onto it; noErr when the file is no longer on the
  // document, else the copy's error (logged), the file staying on the document, read-only.
  OSErr JoinCopy();
  // Stops a copy still being made and removes it; the file stays where it is.
  void AbandonCopy();
  // With length tracking on, SetLength records the logical length and extends the file 8 MB
  // beyond it only when the file is shorter; GetLength answers the logical length; WriteSome
  // raises it to the end of the write.
  OSErr SetLength(uint32_t length) override;
  OSErr GetLength(uint32_t* length) override;
  OSErr GetLength(int64_t* length) override;
  OSErr WriteSome(const void* bytes, uint32_t count) override;
  // Checks the whole blocks at offset read from the file for the working copy; true when
  // all are sound. With an owner that checks lazily, in a file of SetLazyChecksFrom's length
  // or longer, a data block in the file's byte order
  // whose records fit the tables has its checksum checked at its first load instead, where a
  // mismatch gives kBlockCheckErr and turns the document read-only. Only when all are sound
  // is each converted to little-endian (with a fresh checksum) in the caller's buffer, which
  // the copy writes on, and installed in the cache.
  bool CheckBufferCRCs(uint32_t offset, void* bytes, uint32_t count) override;
  // Without a destination and with checks, and with helper threads, the file is read
  // through by helpers that check the blocks' checksums and packed records ahead, while
  // this thread takes each piece in order as CheckBufferCRCs does: the same answers, errors,
  // messages and state as the pass on one thread.
  OSErr CopyFork(CXDataFile* destination, int16_t progressMessage, bool checkBlocks) override;
  // The helper threads of that pass: two by default where the process has four processors
  // or more, else none; set for measurements and tests.
  static void SetReadingHelpers(unsigned helpers);
  static unsigned ReadingHelpersNow();
  // The length from which a file's data blocks have their checksums checked at their first
  // load rather than by the pass (64 MB: below it the pass costs milliseconds, and damage is
  // better told at the open); set for tests.
  static void SetLazyChecksFrom(uint64_t bytes);
  static uint64_t LazyChecksFromNow();
  // Reads the blob chain into the blob list. A damaged chain or list gives its error and
  // leaves the list empty, and WriteBlobList then refuses to write over the chain until a
  // read succeeds or InstantiateBlobList starts anew.
  OSErr ReadBlobList(OSType kind) override;
  // Writes the blob list into the chain, making or lengthening it as needed; a chain never
  // shrinks (surplus blocks keep `used` 0). A damaged chain is refused, nothing written.
  OSErr WriteBlobList(OSType kind) override;
  void InstantiateBlobList() override;

  // Appends a block with the header and answers its number. dskFulErr when the disk is full,
  // fsDataTooBigErr when the file would pass 4 GB; the block count then stays.
  OSErr Alloc(const tBlockHdr& hdr, uint32_t* block);
  // Null hdr only loads the block into the cache.
  OSErr ReadHdr(uint32_t block, tBlockHdr* hdr);
  OSErr WriteHdr(uint32_t block, const tBlockHdr& hdr);
  // A range must lie inside one block; one that crosses a block's end is refused. A null
  // destination or a count of 0 only loads the block. With the cache off these go straight
  // to the file.
  OSErr ReadSomeCached(tFilepos position, void* bytes, uint32_t count);
  OSErr WriteSomeCached(tFilepos position, const void* bytes, uint32_t count);
  // The start of the cached block holding the position, marked dirty when asked; valid
  // until the next cache operation. Fatal with the cache off.
  OSErr GetCacheBufferPtr(tFilepos position, bool dirty, unsigned char** block);
  // A number the cached block's line takes afresh whenever its bytes may change (filled,
  // handed out dirty, written, freed), never the same twice in the process; 0 when the
  // block is not cached. What a reader found in the block's bytes holds while it stays.
  uint64_t LineStamp(tFilepos position) const;
  // The last stamp any line of the process took.
  static uint64_t LatestLineStamp();
  // The cache's one entry point. With install, *block holds a block read from the file
  // which is taken in (a block already cached keeps its cached copy); *block becomes the
  // cached block.
  OSErr LoadBlockCached(tFilepos position, unsigned char** block, bool dirty, bool install);
  // Every dirty block, then the file flushed to disk unless its flushes were turned off.
  OSErr FlushCache();
  // Off for a working copy, which nothing reads after a crash (the document and its journal
  // are reopened instead): its one flush to disk is the one before the rename that saves it.
  void SetFlushesToDisk(bool on) { flushesToDisk = on; }
  // While set, CheckBufferCRCs hands every block it reads to the check, so that reading a
  // document through once both registers and checks it.
  void SetCheckWhileReading(BlockCheck* check) { checkWhileReading = check; }
  // While set, CheckBufferCRCs keeps the leading bytes of every index page it reads there.
  void SetPageHeadsWhileReading(IndexPageHeads* heads) { pageHeadsWhileReading = heads; }
  // The blocks written to the file since ForgetWrittenBlocks, by number (shorter than the
  // file when its last blocks were not written).
  const std::vector<bool>& WrittenBlocks() const { return written; }
  void ForgetWrittenBlocks() { written.clear(); }
  // Every byte range written to the file, and the shortest length it was set to, since
  // StartChangeLog: once the file was a copy of its document, a copy of that document is
  // brought level with the file by the blocks changed alone. Kept through Close and Open.
  void StartChangeLog();
  const std::vector<bool>& ChangedBlocks() const { return changed; }
  uint32_t ShortestLengthSinceLog() const { return shortestLength; }
  // For the integrity checks, which must see damage without acting on it: the block as the
  // engine sees it (its cached copy, else the file's bytes, made little-endian) copied into
  // bytes (one block). A block read from the file that fails its checksum still has its
  // bytes delivered, with kBlockCheckErr; kBlockStructureErr past the end of the file. Nothing
  // is installed, and the document neither turns read-only nor alerts.
  OSErr ReadBlockForCheck(uint32_t block, unsigned char* bytes);
  // Makes the cache for at least that many blocks of the current size, rounded up to whole
  // 4 MB chunks (fewer when memory is short); 0 leaves it off.
  void CacheInit(uint32_t lines);
  void CacheDispose();  // dirty blocks are dropped: flush first
  // Every line becomes free, dirty ones dropped unwritten: the blocks of a file closed
  // without saving must not be served to the next file opened.
  void CacheForget();
  uint32_t TotalBlocks();
  unsigned char* GetScratchBuffer();  // one block, kept until Dispose

  uint32_t BlockSize() const { return blockSize; }
  // 4096, 8192, 16384 or 32768. A cache already made is made again for the new size with
  // the same memory; it must hold no dirty block.
  void SetBlockSize(uint32_t size);
  void SetSuperBlock(CBlockFileHeaders* headers) { superBlock = headers; }
  CBlockFileHeaders* GetSuperBlock() const { return superBlock; }
  void SetCRC(CCRC* layer) { crc = layer; }  // the owner keeps the layer
  CCRC* GetCRC() const { return crc; }
  // While on, the file grows in large steps and is cut back to its blocks when it goes off.
  void SetLengthTracking(bool on);
  bool LengthTracking() const { return lengthTracking; }
  // While set (Alloc, CheckBufferCRCs and the slot allocators), a block loaded is not tested
  // against its checksum. Answers the previous value, for the caller to put back.
  bool SetNoCheck(bool on);
  // The schema whose layouts convert legacy DATA blocks; null for the current one.
  void SetRecordSchema(const tSchema* schema) { recordSchema = schema; }
  const tSchema* RecordSchema() const { return recordSchema; }
  // Opened read-only, or turned so by damage met since the open: the file is then never
  // written (wrPermErr), and the engine refuses every change before it begins.
  bool IsReadOnly() const { return readOnly; }
  uint32_t CacheLines() const { return numLines; }  // 0: the cache is off
  uint32_t HashSize() const { return hashSize; }
  // The document's changes since it was last saved or closed; the document lifecycle reads
  // it to tell whether the document is modified and clears it at a save.
  uint64_t UnsavedChanges() const { return unsavedChanges; }
  void NoteChange() { ++unsavedChanges; }
  void ClearUnsavedChanges() { unsavedChanges = 0; }
  // Damage met while the document is open (a block failing its checksum, a record that cannot
  // be read or placed, a damaged slot map) reaches the caller as an error; the user is told
  // once per open, with the detail of the last checksum failure when there is one. Damage is
  // never a reason to end the process. A document so damaged can no longer be trusted to
  // write: it stays open read-only until it is closed, its reads going on.
  void AlertDamage();
  bool DamageFound() const { return damageFound; }

  // Hints for a reader about to visit scattered blocks, so that the memory misses of several
  // overlap, each to be given once what the one before asked for has come: the block's
  // hash bucket, the first line of its chain, then the line's recency links and the
  // block's bytes, which the last answers (null when the block is not cached). None of
  // them changes the cache.
  void PrefetchBucket(tFilepos position) const;
  void PrefetchChain(tFilepos position) const;
  const unsigned char* PrefetchCached(tFilepos position) const;

 protected:
  CXDataFile* NewWorkingCopyObject() override;  // a block file without a cache

 private:
  friend class CCRC;

  unsigned char* LineBuffer(const tBlockBuf* line) const;
  tBlockBuf* CachedLine(tFilepos at) const;  // the line holding the block at, or null
  tBlockBuf* Bucket(tFilepos position) const;
  void CheckLink(const tBlockBuf* link) const;
  void MoveInRecency(tBlockBuf* line, bool last);
  void MakeLineFree(tBlockBuf* line);
  OSErr WriteLine(tBlockBuf* line);
  OSErr FillLine(tBlockBuf* line, tFilepos position, const unsigned char* source, bool install);
  // unchecked: the block's checksum waits for its first read, unless a record does not fit.
  OSErr RegisterPackedRecords(tFilepos position, const unsigned char* block, bool* unchecked = nullptr);
  // The checksum of a block the open left unchecked, checked now; its error logged as the
  // open's pass logs it.
  bool CheckNow(tFilepos position, unsigned char* block);
  bool Unchecked(uint32_t number) const { return number < unchecked.size() && unchecked[number]; }
  // What can be known of a piece's blocks without shared state, one verdict a block; safe
  // on any thread.
  void CheckPieceAhead(uint32_t offset, unsigned char* bytes, uint32_t count, uint8_t* verdicts) const;
  // The rest of CheckBufferCRCs over a piece checked ahead, in order, on the pass's thread.
  bool TakeCheckedPiece(uint32_t offset, unsigned char* bytes, uint32_t count, const uint8_t* verdicts);
  OSErr ReadThrough(CXDataFile* destination, int16_t progressMessage, bool checkBlocks);
  OSErr ReadThroughWithHelpers(uint32_t length, int16_t progressMessage, unsigned helpers);
  OSErr TrackFileLength();
  void TurnReadOnly();
  void NoteWritten(tFilepos position, uint32_t count);
  void NoteChanged(int64_t position, uint32_t count);
  // Before anything changes the file: off the document and onto its working copy; a copy
  // that failed is told here, the first time.
  OSErr BeforeChange() { return onDocument ? JoinCopyToChange() : OSErr(noErr); }
  OSErr JoinCopyToChange();
  OSErr Cut(uint32_t length);

  bool readOnly = false;
  uint32_t numLines = 0;  // 0: the cache is off
  uint32_t hashSize = 0;
  tBlockBuf lruHead{};  // least recently used first
  tBlockBuf lruTail{};
  tBlockBuf* lines = nullptr;
  // The line the last look-up found: a record's read and its write, and the records after
  // it, mostly ask for the same block again. Trusted only while it still holds that block.
  mutable tBlockBuf* lastFound = nullptr;
  tBlockBuf* hashTable = nullptr;  // bucket heads of circular chains
  unsigned char** chunks = nullptr;
  uint32_t numChunks = 0;
  uint32_t linesPerChunkShift = 0;
  uint32_t requestedLines = 0;  // what CacheInit was asked for, to remake it for a new size
  CCRC* crc = nullptr;
  uint8_t noCheck = 0;
  uint8_t zeroFill = 0;
  CBlockFileOwner* owner = nullptr;
  CBlockFileHeaders* superBlock = nullptr;
  uint32_t blockSize = kMinBlockSize;
  unsigned char* scratch = nullptr;
  uint32_t scratchSize = 0;
  bool lengthTracking = false;
  uint32_t logicalLength = 0;
  uint32_t allocatedLength = 0;
  const tSchema* recordSchema = nullptr;
  OSErr blobReadError = 0;
  uint64_t unsavedChanges = 0;
  bool flushesToDisk = true;
  BlockCheck* checkWhileReading = nullptr;
  IndexPageHeads* pageHeadsWhileReading = nullptr;
  std::vector<uint8_t> pieceVerdicts;  // CheckBufferCRCs' own
  std::vector<uint32_t> blockSlots;    // RegisterPackedRecords' own
  bool lazyPass = false;  // this pass leaves data blocks' checksums to their first load
  std::vector<bool> written;
  // The data blocks whose checksum the open's pass left to their first read, by number:
  // checked when loaded even while checks are off.
  std::vector<bool> unchecked;
  std::vector<bool> changed;  // by block number, since StartChangeLog
  uint32_t shortestLength = UINT32_MAX;
  bool damageFound = false;    // since the file was opened
  bool damageAlerted = false;  // the user has been told since the file was opened
  char damageDetail[256] = {};
  CXDataFile* copySource = nullptr;  // while a working copy is still being made
  CXDataFile::WorkingCopyInProgress* pendingCopy = nullptr;
  bool onDocument = false;  // the fork is the document's own, opened read-only
  OSErr copyError = noErr;  // why the file stays on the document
  // The open file's length as this object last learnt or set it (-1: ask the system): the
  // engine asks for the block count at every slot and page it checks. This object is the
  // file's only writer while it is open.
  int64_t knownLength = -1;
};

// The checksum layer: stores and checks the checksum in every block of its file. A block's
// checksum folds in its position, so a block copied elsewhere fails its check.
class CCRC : public CObject {
 public:
  void ICRC(CBlockFile* file);
  // Stores the checksum in a cached block; false (after the alert) when the position is not
  // the line's own.
  bool StoreCRC(tFilepos position, tBlockBuf* line);
  bool CheckCRC(tFilepos position, tBlockBuf* line);  // true when it matches
  void StoreCRCRaw(tFilepos position, void* block);
  // The block's stored bytes are put back: nothing changes.
  bool CheckCRCRaw(tFilepos position, void* block);

 private:
  // The checksum of the block at the position, the stored field counted as the position.
  uint32_t Compute(tFilepos position, unsigned char* block) const;

  CBlockFile* file = nullptr;
};

// The end for an operating-system error the engine cannot recover from: a fatal failure
// with "Sorry. Unrecoverable error %d".
[[noreturn]] void Abort(OSErr error);
