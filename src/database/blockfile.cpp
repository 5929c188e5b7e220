// The block file and its cache.
//
// On disk a document is a sequence of blocks of B bytes (4096, 8192, 16384 or 32768); block n
// starts at n × B. Block 0 is the super block, block 1 the application area; every other
// block is appended at the end as needed and never given back. Each block begins with a
// 12-byte header:
//   0  u16  signature: the block's kind (0xABC0 SUPER to 0xABC6 PACKED_DATA)
//   2  u16  DATA, PACKED_DATA: table number; BLOB: `used` (signed); INDEX: 0xFFFF; else 0
//   4  u32  DATA, PACKED_DATA: logical block number; BLOB: `next` (0 ends); INDEX: count
//   8  u32  checksum, big-endian
// Every other integer of the engine's structures is little-endian.
//
// The checksum of the block at position P is adler32crc(adler32crc(0, block, B), Q, 4) with
// Q, the four bytes of P most significant first, standing in bytes 8 to 11 during the sum.
// It is stored whenever a dirty block is written (flush or eviction) and tested whenever a
// block is read from the file; while a block is dirty its field in the cache is stale.
//
// The blob list is flattened into a chain of BLOB blocks whose head the super block keeps:
// block by block, the `used` bytes from offset 12 in chain order. A chain never shrinks.
//
// The cache: lines of one block each, their buffers carved from 4 MB chunks (so that a cache
// of any size needs at most 1024 large allocations); a hash table of H buckets, each a
// circular chain of lines behind a head in the table; a recency list, least recently used
// first. A free line holds the position 'FREE', which is a multiple of no block size and so
// matches no lookup. Steady-state reads and writes allocate nothing.
#include "database/blockfile.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "database/blockcheck.h"
#include "database/byteorder.h"
#include "database/pagecache.h"
#include "foundation/bytes/adler32crc.h"
#include "foundation/core/alerts.h"
#include "foundation/bytes/bigendian.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/core/error.h"
#include "foundation/core/fail.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/text/printf.h"
#include "foundation/core/waitcursor.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/readahead.h"
#include "platform/sysinfo.h"

namespace {

constexpr tFilepos kFreeLine = 0x46524545;  // 'FREE'
constexpr uint16_t kLineDirty = 1;
constexpr uint32_t kChunkBytes = 4194304;
constexpr uint32_t kMaxChunks = 1024;
// A tracked file grows this much beyond what it needs at a time.
constexpr uint32_t kLengthSlack = 8388608;
// A packed record begins with its status word, its length and its slot number.
constexpr uint32_t kPackedRecordMin = 8;
// The header and the zero word that ends a packed block's records.
constexpr uint32_t kPackedOverhead = 14;

// What the open's pass learns of a block before it takes it in.
// kPieceBlockUnchecked: a data block whose checksum waits for its first read.
enum : uint8_t { kPieceBlockSound, kPieceBlockBadCRC, kPieceBlockBadPacked, kPieceBlockUnchecked };

// The pieces of the pass with helpers: the single-thread pass's, small enough to be still in
// the processor's cache when the block is taken in.
constexpr uint32_t kReadingPieceBytes = 262144;
constexpr unsigned kMostReadingHelpers = 16;
// Two helpers where the pass, the working copy's kernel copy and the helpers each have a
// processor to run on, else none. Measured on an 8-core virtual machine on four of its
// cores, the open with two helpers took 0.89 of the time it took on one thread when the
// machine was quiet, and 0.39-0.79 in four runs under load from other work; the pass alone
// gains less or loses, reading from the page cache being bound by memory, which the
// threads share.
unsigned DefaultReadingHelpers() {
  return platform::ProcessorsAvailable() >= 4 ? 2 : 0;
}

std::atomic<unsigned> gReadingHelpers{DefaultReadingHelpers()};
std::atomic<uint64_t> gLazyChecksFrom{uint64_t(64) << 20};

unsigned ReadingHelpers(uint32_t length) {
  // A pass of fewer than two pieces has nothing to read ahead.
  return length >= 2 * kReadingPieceBytes ? gReadingHelpers.load() : 0;
}

const char kCorruptionAdvice[] =
    "Your data file has become corrupted. This is most likely due to a disk, network or "
    "memory error. You should revert to your latest backup.";

bool IsBlockSize(uint32_t size) {
  return size == 4096 || size == 8192 || size == 16384 || size == 32768;
}

uint32_t Log2(uint32_t value) {
  uint32_t shift = 0;
  while ((1u << (shift + 1)) <= value) ++shift;
  return shift;
}

// Logs what is wrong with the document and answers kBlockStructureErr.
OSErr Damaged(const char* what, uint32_t block) {
  ConsoleOutput("[ERROR] Damaged document: %s (block %u)", what, block);
  return kBlockStructureErr;
}

bool InsideOneBlock(tFilepos position, uint32_t count, uint32_t blockSize) {
  return count <= blockSize - position % blockSize;
}

// A packed record in use: its status word is not 0 and has the bits 0x4040 of 0x40FF.
bool LivePackedRecord(uint16_t word) {
  return word != 0 && (word & 0x40FF) == 0x4040;
}

// Walks the live records of a packed block from offset 12, calling visit (slot number) for
// each, and answers the bytes they take; the fault, null for none, when a record's length
// leads outside the block or leaves no room for the end word. It logs nothing, so that
// the open's helper threads may walk blocks.
template <class Visit>
const char* PackedRecordsFault(const unsigned char* block, uint32_t blockSize, uint32_t* used, Visit visit) {
  *used = 0;
  uint32_t offset = kBlockHdrSize;
  while (offset + 2 <= blockSize && LivePackedRecord(LoadLittleEndian16(block + offset))) {
    if (offset + kPackedRecordMin > blockSize) return "packed record cut off";
    int16_t length = int16_t(LoadLittleEndian16(block + offset + 2));
    if (length < int16_t(kPackedRecordMin) || uint32_t(length) > blockSize - offset)
      return "packed record of an impossible length";
    visit(LoadLittleEndian32(block + offset + 4));
    *used += uint32_t(length);
    offset += uint32_t(length);
  }
  if (*used > blockSize - kPackedOverhead) return "packed block overfull";
  return nullptr;
}

// The same, the fault logged and answered as kBlockStructureErr.
template <class Visit>
OSErr WalkPackedRecords(const unsigned char* block, uint32_t blockSize, uint32_t blockNumber,
                        uint32_t* used, Visit visit) {
  const char* fault = PackedRecordsFault(block, blockSize, used, visit);
  return fault == nullptr ? OSErr(noErr) : Damaged(fault, blockNumber);
}

// The blocks of the blob chain from head, in order, bounded by the file's block count (more
// links than blocks is a cycle). Every link must name a BLOB block inside the file whose
// `used` fits the block. The data, when asked for, are appended to *data.
OSErr WalkBlobChain(CBlockFile& file, uint32_t head, std::vector<uint32_t>& blocks,
                    std::vector<unsigned char>* data) {
  blocks.clear();
  uint32_t total = file.TotalBlocks();
  uint32_t size = file.BlockSize();
  for (uint32_t block = head; block != 0;) {
    if (block >= total) return Damaged("blob chain leads past the end of the file", block);
    if (blocks.size() >= total) return Damaged("blob chain runs in a circle", head);
    tBlockHdr hdr;
    if (OSErr error = file.ReadHdr(block, &hdr)) return error;
    if (hdr.signature != kBlobBlockSig) return Damaged("blob chain reaches another kind of block", block);
    int16_t used = int16_t(hdr.word);
    if (used < 0 || uint32_t(used) > size - kBlockHdrSize)
      return Damaged("blob block holds more than a block can", block);
    blocks.push_back(block);
    if (data != nullptr && used > 0) {
      size_t at = data->size();
      data->resize(at + size_t(used));
      if (OSErr error = file.ReadSomeCached(block * size + kBlockHdrSize, data->data() + at, uint32_t(used)))
        return error;
    }
    block = hdr.number;
  }
  return noErr;
}

// Puts size bytes into the blob chain, making the chain when there is none: ⌊size ÷ B⌋ + 1
// blocks, each new one the head and linked to the one made before, so that the chain runs
// from the highest block down. Each block holds up to B − 12 bytes; a chain too short is
// lengthened at its end, and its surplus blocks are left with `used` 0.
OSErr WriteBlobChain(CBlockFile& file, const unsigned char* bytes, uint32_t size) {
  CBlockFileHeaders* headers = file.GetSuperBlock();
  if (headers == nullptr) return paramErr;
  uint32_t head = headers->GetBlobChainHead();
  std::vector<uint32_t> chain;
  // A damaged chain is refused before anything is written over it.
  if (head != 0) {
    if (OSErr error = WalkBlobChain(file, head, chain, nullptr)) return error;
  } else {
    if (size == 0) return noErr;
    uint32_t count = size / file.BlockSize() + 1;
    for (uint32_t i = 0; i < count; ++i) {
      tBlockHdr hdr;
      hdr.signature = kBlobBlockSig;
      hdr.number = head;
      uint32_t block = 0;
      if (OSErr error = file.Alloc(hdr, &block)) return error;
      // Recorded at once, so that the blocks made so far are a chain even if the next fails.
      head = block;
      headers->SetBlobChainHead(head);
      chain.push_back(block);
    }
    std::reverse(chain.begin(), chain.end());
  }

  uint32_t room = file.BlockSize() - kBlockHdrSize;
  uint32_t offset = 0;
  for (size_t i = 0; i < chain.size(); ++i) {
    uint32_t block = chain[i];
    tBlockHdr hdr;
    if (OSErr error = file.ReadHdr(block, &hdr)) return error;
    uint32_t piece = std::min(size - offset, room);
    hdr.word = uint16_t(piece);
    if (offset + piece < size && hdr.number == 0) {
      tBlockHdr added;
      added.signature = kBlobBlockSig;
      uint32_t next = 0;
      if (OSErr error = file.Alloc(added, &next)) return error;
      hdr.number = next;
      chain.push_back(next);
    }
    if (OSErr error = file.WriteHdr(block, hdr)) return error;
    if (piece > 0) {
      tFilepos at = block * file.BlockSize() + kBlockHdrSize;
      if (OSErr error = file.WriteSomeCached(at, bytes + offset, piece)) return error;
    }
    offset += piece;
  }
  return noErr;
}

}  // namespace

// --- Block headers ---

void LoadBlockHdr(const void* bytes, tBlockHdr* hdr) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  hdr->signature = LoadLittleEndian16(b);
  hdr->word = LoadLittleEndian16(b + 2);
  hdr->number = LoadLittleEndian32(b + 4);
  hdr->checksum = LoadBigEndian32(b + 8);
}

void StoreBlockHdr(void* bytes, const tBlockHdr& hdr) {
  auto* b = static_cast<unsigned char*>(bytes);
  StoreLittleEndian16(b, hdr.signature);
  StoreLittleEndian16(b + 2, hdr.word);
  StoreLittleEndian32(b + 4, hdr.number);
  StoreBigEndian32(b + 8, hdr.checksum);
}

// --- The file ---

void CBlockFile::IBlockFile(CBlockFileOwner* owningObject) {
  IDataFile();
  CXDataFile::InstantiateBlobList();
  owner = owningObject;
  blockSize = kMinBlockSize;
}

void CBlockFile::Dispose() {
  // Closed here so that a tracked file is cut to its logical length.
  if (IsOpen()) Close();
  AbandonCopy();
  CacheDispose();
  unchecked.clear();
  std::free(scratch);
  scratch = nullptr;
  scratchSize = 0;
  CXDataFile::Dispose();
}

CObject* CBlockFile::Copy() {
  auto* copy = static_cast<CBlockFile*>(CXDataFile::Copy());
  // The cache and the scratch buffer stay with this file: the copy has none.
  copy->numLines = copy->hashSize = copy->numChunks = copy->requestedLines = 0;
  copy->lines = copy->hashTable = copy->lastFound = nullptr;
  copy->chunks = nullptr;
  copy->lruHead = copy->lruTail = tBlockBuf{};
  copy->scratch = nullptr;
  copy->scratchSize = 0;
  copy->knownLength = -1;
  // Nor the working copy in progress, nor the document's descriptor.
  copy->copySource = nullptr;
  copy->pendingCopy = nullptr;
  copy->onDocument = false;
  return copy;
}

CXDataFile* CBlockFile::NewWorkingCopyObject() {
  auto* file = new CBlockFile;
  file->IBlockFile(nullptr);
  file->SetBlockSize(blockSize);
  return file;
}

OSErr CBlockFile::Open(int8_t permission) {
  readOnly = permission == fsRdPerm;
  knownLength = -1;
  written.clear();
  damageFound = damageAlerted = false;
  damageDetail[0] = 0;
  copyError = noErr;
  OSErr error = noErr;
  if (pendingCopy != nullptr) {
    // Writable once on the copy; the lock stays with the opening that holds the document.
    readOnly = false;
    error = IsOpen() ? OSErr(opWrErr) : OpenNoWait(fsRdPerm, false);
    onDocument = error == noErr;
  } else {
    onDocument = false;
    error = CXDataFile::Open(permission);
  }
  if (error == noErr && lengthTracking && (error = TrackFileLength()) != noErr) CXDataFile::Close();
  if (error != noErr) onDocument = false;
  return error;
}

OSErr CBlockFile::Close() {
  AbandonCopy();
  OSErr cut = noErr;
  // The document itself is never cut.
  if (IsOpen() && lengthTracking && !onDocument) {
    cut = Cut(logicalLength);
    if (cut == noErr) allocatedLength = logicalLength;
  }
  OSErr error = CXDataFile::Close();
  knownLength = -1;
  onDocument = false;
  return cut != noErr ? cut : error;
}

void CBlockFile::ReadWhileCopying(CXDataFile* document, CXDataFile::WorkingCopyInProgress* copy) {
  AbandonCopy();
  copySource = document;
  pendingCopy = copy;
}

void CBlockFile::AbandonCopy() {
  if (pendingCopy == nullptr) return;
  int16_t ignored = noErr;
  copySource->FinishWorkingCopy(pendingCopy, true, &ignored);
  pendingCopy = nullptr;
  copySource = nullptr;
}

OSErr CBlockFile::JoinCopy() {
  if (!onDocument) return noErr;
  if (pendingCopy == nullptr) return copyError != noErr ? copyError : OSErr(wrPermErr);
  const std::string document = GetNativePathString();
  int16_t made = noErr;
  CXDataFile* working = copySource->FinishWorkingCopy(pendingCopy, false, &made);
  pendingCopy = nullptr;
  copySource = nullptr;
  OSErr error = made;
  std::string path;
  if (working != nullptr && working != kWorkingCopyStopped) {
    path = working->GetNativePathString();
    working->Dispose();
  } else if (error == noErr) {
    error = ioErr;
  }
  if (error == noErr) {
    const CFileSpec documentSpec = fileSpec;
    const int32_t documentFork = fork;
    fork = 0;
    DropAlias();
    CFileSpec copy;
    copy.Specify(path.c_str());
    Specify(&copy);
    error = OpenNoWait(fsRdWrPerm);
    if (error == noErr) {
      close(documentFork);
      onDocument = false;
      knownLength = -1;
      return noErr;
    }
    fork = documentFork;
    Specify(&documentSpec);
    unlink(path.c_str());
  }
  // Nothing was written yet, and nothing will be: the document stays as it was saved.
  copyError = error;
  readOnly = true;
  ConsoleOutput("[ERROR] the working copy of %s could not be made (%d): nothing was written to the document, "
                "which stays as last saved; it is open read-only from now on",
                document.c_str(), int(error));
  return error;
}

OSErr CBlockFile::JoinCopyToChange() {
  const bool first = pendingCopy != nullptr;
  const OSErr error = JoinCopy();
  if (error == noErr || !first) return error;
  char text[256];
  std::snprintf(text, sizeof text,
                "The document could not be copied for editing (error %d), so changes to it cannot be saved. The "
                "document itself is unchanged. Close it and open it again.",
                int(error));
  SimpleAlert("The document's working copy could not be made", text);
  return error;
}

OSErr CBlockFile::TrackFileLength() {
  int64_t length = 0;
  if (OSErr error = CDataFile::GetLength(&length)) return error;
  if (length > int64_t(UINT32_MAX)) return fsDataTooBigErr;
  logicalLength = allocatedLength = uint32_t(length);
  return noErr;
}

void CBlockFile::SetLengthTracking(bool on) {
  if (on == lengthTracking) return;
  knownLength = -1;
  if (IsOpen()) {
    if (on) {
      if (TrackFileLength() != noErr) return;
    } else {
      Cut(logicalLength);
    }
  }
  lengthTracking = on;
}

OSErr CBlockFile::SetLength(uint32_t length) {
  if (OSErr error = BeforeChange()) return error;
  if (!lengthTracking) {
    knownLength = -1;
    shortestLength = std::min(shortestLength, length);
    OSErr error = CXDataFile::SetLength(length);
    if (error == noErr && IsOpen()) knownLength = length;
    return error;
  }
  if (!IsOpen()) return fnOpnErr;
  if (allocatedLength < length) {
    uint32_t target = length > UINT32_MAX - kLengthSlack ? UINT32_MAX : length + kLengthSlack;
    if (OSErr error = CDataFile::SetLength(target)) return error;
    allocatedLength = target;
  }
  logicalLength = length;
  return noErr;
}

OSErr CBlockFile::GetLength(uint32_t* length) {
  if (!lengthTracking) {
    if (length != nullptr && IsOpen() && knownLength >= 0) {
      *length = uint32_t(knownLength);
      return noErr;
    }
    OSErr error = CXDataFile::GetLength(length);
    if (error == noErr && IsOpen()) knownLength = *length;
    return error;
  }
  if (length == nullptr) return paramErr;
  *length = logicalLength;
  return noErr;
}

OSErr CBlockFile::GetLength(int64_t* length) {
  if (!lengthTracking) {
    if (length != nullptr && IsOpen() && knownLength >= 0) {
      *length = knownLength;
      return noErr;
    }
    OSErr error = CXDataFile::GetLength(length);
    if (error == noErr && IsOpen() && *length <= int64_t(UINT32_MAX)) knownLength = *length;
    return error;
  }
  if (length == nullptr) return paramErr;
  *length = logicalLength;
  return noErr;
}

OSErr CBlockFile::Cut(uint32_t length) {
  if (OSErr error = BeforeChange()) return error;
  shortestLength = std::min(shortestLength, length);
  return CDataFile::SetLength(length);
}

void CBlockFile::StartChangeLog() {
  changed.clear();
  shortestLength = UINT32_MAX;
}

void CBlockFile::NoteChanged(int64_t position, uint32_t count) {
  if (count == 0 || position < 0) return;
  const uint64_t last = (uint64_t(position) + count - 1) / blockSize;
  if (changed.size() <= last) changed.resize(size_t(last) + 1);
  for (uint64_t b = uint64_t(position) / blockSize; b <= last; ++b) changed[size_t(b)] = true;
}

OSErr CBlockFile::WriteSome(const void* bytes, uint32_t count) {
  if (OSErr error = BeforeChange()) return error;
  // Every write is logged, even one that failed part way: its bytes may be in the file.
  int64_t mark = 0;
  OSErr error = GetMark(&mark);
  if (error != noErr) return error;
  NoteChanged(mark, count);
  if (!lengthTracking) {
    knownLength = -1;  // a write may lengthen the file
    return CXDataFile::WriteSome(bytes, count);
  }
  error = CXDataFile::WriteSome(bytes, count);
  if (error != noErr) return error;
  uint32_t end = uint32_t(std::min<int64_t>(mark + count, UINT32_MAX));
  logicalLength = std::max(logicalLength, end);
  allocatedLength = std::max(allocatedLength, end);
  return noErr;
}

uint32_t CBlockFile::TotalBlocks() {
  uint32_t length = 0;
  return GetLength(&length) == noErr ? length / blockSize : 0;
}

unsigned char* CBlockFile::GetScratchBuffer() {
  if (scratchSize < blockSize) {
    std::free(scratch);
    scratch = static_cast<unsigned char*>(std::malloc(blockSize));
    CheckAllocation(scratch);
    scratchSize = blockSize;
  }
  return scratch;
}

void CBlockFile::SetBlockSize(uint32_t size) {
  if (!IsBlockSize(size)) QS_FAIL("bad block size");
  if (size == blockSize) return;
  uint32_t oldSize = blockSize;
  blockSize = size;
  if (numLines == 0) return;
  // The lines are laid out for the old size; the cache is made again with the same memory.
  for (uint32_t i = 0; i < numLines; ++i)
    if (lines[i].flags & kLineDirty) QS_FAIL("block size changed under dirty blocks");
  uint64_t bytes = uint64_t(requestedLines) * oldSize;
  CacheDispose();
  CacheInit(uint32_t(std::max<uint64_t>(1, bytes / size)));
}

bool CBlockFile::SetNoCheck(bool on) {
  bool was = noCheck != 0;
  noCheck = on ? 1 : 0;
  return was;
}

// --- Allocation and headers ---

OSErr CBlockFile::Alloc(const tBlockHdr& hdr, uint32_t* block) {
  uint32_t length = 0;
  if (OSErr error = GetLength(&length)) return error;
  // A length that is not whole blocks (a damaged file) still gets its new block on a boundary.
  uint64_t number = (uint64_t(length) + blockSize - 1) / blockSize;
  uint64_t end = (number + 1) * blockSize;
  if (end > UINT32_MAX) {
    ConsoleOutput("[ERROR] %s", "Maximum database file size reached");
    return fsDataTooBigErr;
  }
  if (OSErr error = SetLength(uint32_t(end))) {
    ConsoleOutput("[ERROR] %s", "The disk is full!");
    return error;
  }
  // Counted only once the block is in the file, so that the super block never counts more
  // blocks than the file holds.
  if (superBlock != nullptr) superBlock->SetNumBlocks(uint32_t(number + 1));

  tFilepos at = tFilepos(number * blockSize);
  bool wasNoCheck = SetNoCheck(true);
  zeroFill = 1;
  OSErr error = noErr;
  if (numLines > 0) {
    unsigned char* buffer = nullptr;
    error = LoadBlockCached(at, &buffer, true, false);
    if (error == noErr) std::memset(buffer, 0, blockSize);
  } else {
    unsigned char* zeros = GetScratchBuffer();
    std::memset(zeros, 0, blockSize);
    NoteWritten(at, blockSize);
    error = SetMark(at, fsFromStart);
    if (error == noErr) error = WriteSome(zeros, blockSize);
  }
  zeroFill = 0;
  SetNoCheck(wasNoCheck);
  if (error == noErr) error = WriteHdr(uint32_t(number), hdr);
  if (error == noErr) *block = uint32_t(number);
  return error;
}

OSErr CBlockFile::ReadHdr(uint32_t block, tBlockHdr* hdr) {
  if (uint64_t(block) * blockSize > UINT32_MAX) return Damaged("block number past any file", block);
  unsigned char bytes[kBlockHdrSize];
  OSErr error = ReadSomeCached(block * blockSize, hdr != nullptr ? bytes : nullptr,
                               hdr != nullptr ? kBlockHdrSize : 0);
  if (error == noErr && hdr != nullptr) LoadBlockHdr(bytes, hdr);
  return error;
}

OSErr CBlockFile::WriteHdr(uint32_t block, const tBlockHdr& hdr) {
  if (uint64_t(block) * blockSize > UINT32_MAX) return Damaged("block number past any file", block);
  unsigned char bytes[kBlockHdrSize];
  StoreBlockHdr(bytes, hdr);
  return WriteSomeCached(block * blockSize, bytes, kBlockHdrSize);
}

// --- Byte ranges ---

OSErr CBlockFile::ReadSomeCached(tFilepos position, void* bytes, uint32_t count) {
  if (bytes == nullptr) count = 0;
  if (!InsideOneBlock(position, count, blockSize))
    return Damaged("a read crossing a block's end", position / blockSize);
  if (numLines == 0) {
    if (count == 0) return noErr;
    OSErr error = SetMark(position, fsFromStart);
    if (error == noErr) error = ReadSome(bytes, count);
    return error == eofErr ? Damaged("block past the end of the file", position / blockSize) : error;
  }
  unsigned char* block = nullptr;
  OSErr error = LoadBlockCached(position, &block, false, false);
  if (error == noErr && count > 0) std::memcpy(bytes, block + position % blockSize, count);
  return error;
}

OSErr CBlockFile::WriteSomeCached(tFilepos position, const void* bytes, uint32_t count) {
  if (bytes == nullptr || count == 0) return noErr;
  if (!InsideOneBlock(position, count, blockSize))
    return Damaged("a write crossing a block's end", position / blockSize);
  if (numLines == 0) {
    NoteWritten(position, count);
    OSErr error = SetMark(position, fsFromStart);
    return error == noErr ? WriteSome(bytes, count) : error;
  }
  unsigned char* block = nullptr;
  OSErr error = LoadBlockCached(position, &block, true, false);
  if (error == noErr) std::memcpy(block + position % blockSize, bytes, count);
  return error;
}

OSErr CBlockFile::GetCacheBufferPtr(tFilepos position, bool dirty, unsigned char** block) {
  if (numLines == 0) QS_FAIL("no cache");
  return LoadBlockCached(position, block, dirty, false);
}

namespace {
std::atomic<uint64_t> gLineStamps{0};
uint64_t NextLineStamp() {
  return gLineStamps.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

uint64_t CBlockFile::LatestLineStamp() { return gLineStamps.load(std::memory_order_relaxed); }

uint64_t CBlockFile::LineStamp(tFilepos position) const {
  const tBlockBuf* line = CachedLine(position - position % blockSize);
  return line != nullptr ? line->stamp : 0;
}

// --- The cache ---

void CBlockFile::CacheInit(uint32_t count) {
  if (numLines > 0) CacheDispose();
  lastFound = nullptr;
  requestedLines = count;
  if (count == 0) return;
  uint32_t perChunk = kChunkBytes / blockSize;
  chunks = new (std::nothrow) unsigned char*[kMaxChunks]();
  if (chunks == nullptr) QS_FAIL("insufficient memory");
  // Fewer lines while memory is short: by a thirty-second at a time, then one at a time.
  auto reduce = [&count] {
    if (count >= 33)
      count -= count / 32;
    else if (count >= 2)
      --count;
    else
      QS_FAIL("insufficient memory");
  };
  auto freeChunks = [this] {
    for (uint32_t i = 0; i < numChunks; ++i) std::free(chunks[i]);
    numChunks = 0;
  };
  for (;;) {
    uint64_t wanted = (uint64_t(count) * blockSize + kChunkBytes - 1) / kChunkBytes;
    uint32_t target = uint32_t(std::min<uint64_t>(wanted, kMaxChunks));
    bool short_ = false;
    while (numChunks < target) {
      void* chunk = platform::AllocateLargeMemory(kChunkBytes);
      if (chunk == nullptr) {
        char message[80];
        my_snprintf(message, sizeof message, "BlockFile cache: could not allocate %u",
                    unsigned(numChunks * kChunkBytes));
        ConsoleOutput("[ERROR] %s ", message);
        short_ = true;
        break;
      }
      chunks[numChunks++] = static_cast<unsigned char*>(chunk);
    }
    if (!short_) {
      lines = new (std::nothrow) tBlockBuf[size_t(numChunks) * perChunk];
      if (lines != nullptr) break;
    }
    freeChunks();
    reduce();
  }
  hashSize = count;
  hashTable = new (std::nothrow) tBlockBuf[hashSize];
  if (hashTable == nullptr) QS_FAIL("hashtable");
  numLines = numChunks * perChunk;
  linesPerChunkShift = Log2(perChunk);

  for (uint32_t b = 0; b < hashSize; ++b) {
    hashTable[b] = tBlockBuf{};
    hashTable[b].hashNext = hashTable[b].hashPrev = &hashTable[b];
  }
  // Every line free, in bucket 0's chain and on the recency list in array order.
  tBlockBuf* bucket = &hashTable[0];
  lruHead = tBlockBuf{};
  lruTail = tBlockBuf{};
  tBlockBuf* previous = &lruHead;
  for (uint32_t i = 0; i < numLines; ++i) {
    tBlockBuf* line = &lines[i];
    line->flags = 0;
    line->position = kFreeLine;
    line->stamp = NextLineStamp();
    line->hashPrev = bucket->hashPrev;
    line->hashNext = bucket;
    bucket->hashPrev->hashNext = line;
    bucket->hashPrev = line;
    line->lruPrev = previous;
    previous->lruNext = line;
    previous = line;
  }
  previous->lruNext = &lruTail;
  lruTail.lruPrev = previous;
}

void CBlockFile::CacheDispose() {
  if (chunks != nullptr) {
    for (uint32_t i = 0; i < numChunks; ++i) std::free(chunks[i]);
    delete[] chunks;
  }
  chunks = nullptr;
  numChunks = 0;
  delete[] lines;
  lines = nullptr;
  lastFound = nullptr;
  delete[] hashTable;
  hashTable = nullptr;
  numLines = 0;
  hashSize = 0;
  lruHead = tBlockBuf{};
  lruTail = tBlockBuf{};
}

unsigned char* CBlockFile::LineBuffer(const tBlockBuf* line) const {
  uint32_t index = uint32_t(line - lines);
  uint32_t chunk = index >> linesPerChunkShift;
  if (chunk >= numChunks) QS_FAIL("block buffer request out of range");
  uint32_t within = index & ((1u << linesPerChunkShift) - 1);
  return chunks[chunk] + size_t(within) * blockSize;
}

tBlockBuf* CBlockFile::Bucket(tFilepos position) const {
  return &hashTable[((position & 0x7FFFFFFF) / blockSize) % hashSize];
}

// A hash link leading anywhere but the table or the lines means the cache is broken.
void CBlockFile::CheckLink(const tBlockBuf* link) const {
  auto at = reinterpret_cast<uintptr_t>(link);
  auto table = reinterpret_cast<uintptr_t>(hashTable);
  auto first = reinterpret_cast<uintptr_t>(lines);
  bool inTable = at >= table && at < table + uintptr_t(hashSize) * sizeof(tBlockBuf);
  bool inLines = at >= first && at < first + uintptr_t(numLines) * sizeof(tBlockBuf);
  if (!inTable && !inLines) QS_FAIL("hash failure");
}

// Puts the line last in the recency list (just used) or first (to be taken next).
void CBlockFile::MoveInRecency(tBlockBuf* line, bool last) {
  line->lruPrev->lruNext = line->lruNext;
  line->lruNext->lruPrev = line->lruPrev;
  tBlockBuf* before = last ? lruTail.lruPrev : &lruHead;
  line->lruPrev = before;
  line->lruNext = before->lruNext;
  before->lruNext->lruPrev = line;
  before->lruNext = line;
}

// A line whose fill failed holds nothing and is the first to be taken again.
void CBlockFile::CacheForget() {
  for (uint32_t i = 0; i < numLines; ++i)
    if (lines[i].position != kFreeLine) MakeLineFree(&lines[i]);
}

void CBlockFile::MakeLineFree(tBlockBuf* line) {
  line->position = kFreeLine;
  line->flags = 0;
  line->stamp = NextLineStamp();
  MoveInRecency(line, false);
}

// Writes a dirty line to the file with a fresh checksum. The block reaches the disk only at
// the next FlushCache.
OSErr CBlockFile::WriteLine(tBlockBuf* line) {
  if (readOnly) return wrPermErr;
  if (OSErr error = BeforeChange()) return error;
  unsigned char* buffer = LineBuffer(line);
  line->stamp = NextLineStamp();  // its checksum is stored in it
  // The engine never writes a big-endian block.
  if (IsBigEndianBlock(buffer)) ByteSwapBlockIn(this, buffer);
  if (crc != nullptr && !crc->StoreCRC(line->position, line)) return kBlockStructureErr;
  NoteWritten(line->position, blockSize);
  OSErr error = SetMark(line->position, fsFromStart);
  if (error == noErr) error = WriteSome(buffer, blockSize);
  if (error != noErr) return error;
  line->flags &= uint16_t(~kLineDirty);
  return noErr;
}

// Fills a taken line with the block at the position: the given block (install), nothing
// (while Alloc clears a block) or the file's bytes, checked and made little-endian.
OSErr CBlockFile::FillLine(tBlockBuf* line, tFilepos position, const unsigned char* source, bool install) {
  unsigned char* buffer = LineBuffer(line);
  uint32_t number = position / blockSize;
  if (install) {
    std::memcpy(buffer, source, blockSize);
  } else if (zeroFill) {
    // Alloc clears the line itself, whether it was taken here or already held the block.
    if (Unchecked(number)) unchecked[number] = false;
    return noErr;
  } else {
    if (lengthTracking && position >= logicalLength)
      return Damaged("block past the end of the file", number);
    OSErr error = ReadAt(position, buffer, blockSize);
    if (error == eofErr) return Damaged("block past the end of the file", number);
    if (error != noErr) return error;
  }
  // A block the open left unchecked is checked at its first load, whatever the flag says:
  // the slot allocators' reads trust what the open checked.
  const bool firstLoad = Unchecked(number);
  if (crc != nullptr && (!noCheck || firstLoad) && !crc->CheckCRC(position, line)) {
    MySysBeep();
    my_snprintf(damageDetail, sizeof damageDetail, "CRC check failed on page %u signature = %x\n\n%s",
                number, unsigned(LoadLittleEndian16(buffer)), kCorruptionAdvice);
    ConsoleOutput("[ERROR] %s ", damageDetail);
    TurnReadOnly();
    return kBlockCheckErr;
  }
  if (firstLoad) unchecked[number] = false;
  // Without checks only a block known to be big-endian is converted: a block of unknown
  // kind met then is no reason to ask the user anything.
  if (!noCheck || IsBigEndianBlock(buffer)) ByteSwapBlockIn(this, buffer);
  return noErr;
}

tBlockBuf* CBlockFile::CachedLine(tFilepos at) const {
  if (numLines == 0) return nullptr;
  // A line holds one block at a time, named by its position; a free line names none.
  if (lastFound != nullptr && lastFound->position == at && at != kFreeLine) return lastFound;
  tBlockBuf* bucket = Bucket(at);
  for (tBlockBuf* link = bucket->hashNext; link != bucket; link = link->hashNext) {
    CheckLink(link);
    if (link->position == at) return lastFound = link;
  }
  return nullptr;
}

void CBlockFile::PrefetchBucket(tFilepos position) const {
  if (numLines > 0) __builtin_prefetch(Bucket(position - position % blockSize));
}

void CBlockFile::PrefetchChain(tFilepos position) const {
  if (numLines > 0) __builtin_prefetch(Bucket(position - position % blockSize)->hashNext);
}

const unsigned char* CBlockFile::PrefetchCached(tFilepos position) const {
  const tBlockBuf* line = CachedLine(position - position % blockSize);
  if (line == nullptr) return nullptr;
  // A hit moves the line to the end of the recency list, through its neighbours.
  __builtin_prefetch(line->lruPrev);
  __builtin_prefetch(line->lruNext);
  const unsigned char* buffer = LineBuffer(line);
  __builtin_prefetch(buffer);
  return buffer;
}

OSErr CBlockFile::LoadBlockCached(tFilepos position, unsigned char** block, bool dirty, bool install) {
  if (numLines == 0) QS_FAIL("no cache");
  tFilepos at = position - position % blockSize;
  tBlockBuf* line = CachedLine(at);
  bool filled = line == nullptr;
  if (filled) {
    tBlockBuf* bucket = Bucket(at);
    line = lruHead.lruNext;
    if (line == &lruTail) QS_FAIL("no avail");
    // A dirty line that cannot be written stays as it is, holding its block.
    if (line->flags & kLineDirty) {
      if (OSErr error = WriteLine(line)) return error;
    }
    line->hashPrev->hashNext = line->hashNext;
    line->hashNext->hashPrev = line->hashPrev;
    line->hashPrev = bucket->hashPrev;
    line->hashNext = bucket;
    bucket->hashPrev->hashNext = line;
    bucket->hashPrev = line;
    line->position = kFreeLine;
    line->flags = 0;
    line->stamp = NextLineStamp();
    if (OSErr error = FillLine(line, at, install ? *block : nullptr, install)) {
      MakeLineFree(line);
      return error;
    }
    line->position = at;
  }
  if (dirty) {
    line->flags |= kLineDirty;
    line->stamp = NextLineStamp();  // the caller may change the bytes
  }
  unsigned char* buffer = LineBuffer(line);
  if (install && owner != nullptr && LoadLittleEndian16(buffer) == kPackedDataBlockSig) {
    if (OSErr error = RegisterPackedRecords(at, buffer)) {
      if (filled) MakeLineFree(line);
      return error;
    }
  }
  MoveInRecency(line, true);
  *block = buffer;
  return noErr;
}

OSErr CBlockFile::ReadBlockForCheck(uint32_t block, unsigned char* bytes) {
  if (uint64_t(block) * blockSize > UINT32_MAX) return Damaged("block number past any file", block);
  tFilepos at = block * blockSize;
  if (const tBlockBuf* line = CachedLine(at)) {
    std::memcpy(bytes, LineBuffer(line), blockSize);
    return noErr;
  }
  if (lengthTracking && at >= logicalLength) return Damaged("block past the end of the file", block);
  OSErr error = ReadAt(at, bytes, blockSize);
  if (error == eofErr) return Damaged("block past the end of the file", block);
  if (error != noErr) return error;
  bool sound = crc == nullptr || crc->CheckCRCRaw(at, bytes);
  if (IsBigEndianBlock(bytes)) ByteSwapBlockIn(this, bytes);
  return sound ? OSErr(noErr) : OSErr(kBlockCheckErr);
}

void CBlockFile::AlertDamage() {
  TurnReadOnly();
  if (damageAlerted) return;
  damageAlerted = true;
  SimpleAlert("Unrecoverable file system error", damageDetail[0] ? damageDetail : kCorruptionAdvice);
}

// Whatever the session wrote before stays in the cache, for reads, but reaches neither this
// file nor the saved document: writing on damage could spread it.
void CBlockFile::TurnReadOnly() {
  damageFound = true;
  if (readOnly) return;
  readOnly = true;
  ConsoleOutput("[ERROR] Damaged document: open read-only from now on; changes and saves are refused");
}

// Tells the table's packed storage where each live record of the block is and how much room
// the block has left; nothing is registered from a damaged block.
OSErr CBlockFile::RegisterPackedRecords(tFilepos position, const unsigned char* block, bool* unchecked) {
  auto table = int16_t(LoadLittleEndian16(block + 2));
  uint32_t number = position / blockSize;
  uint32_t used = 0;
  if (OSErr error = WalkPackedRecords(block, blockSize, number, &used, [](uint32_t) {}))
    return error;
  OSErr refused = noErr;
  if (unchecked != nullptr && *unchecked) {
    blockSlots.clear();
    WalkPackedRecords(block, blockSize, number, &used, [&](uint32_t slot) { blockSlots.push_back(slot); });
    const size_t placed = owner->PlaceUnchecked(table, position, blockSlots.data(), blockSlots.size());
    if (placed < blockSlots.size()) {
      // A record that does not fit may be damage: the checksum tells, before anything more
      // is made of the block.
      if (!CheckNow(position, const_cast<unsigned char*>(block))) return kBlockCheckErr;
      *unchecked = false;
      for (size_t k = placed; k < blockSlots.size() && refused == noErr; ++k)
        refused = owner->SetBlockAddrForSlot(table, blockSlots[k], position);
    }
  } else {
    WalkPackedRecords(block, blockSize, number, &used, [&](uint32_t slot) {
      if (refused == noErr) refused = owner->SetBlockAddrForSlot(table, slot, position);
    });
  }
  if (refused != noErr) return refused;
  return owner->SetFreeCountForBlock(table, position, uint16_t(blockSize - used - kPackedOverhead));
}

OSErr CBlockFile::FlushCache() {
  // A flush asks for the file to be what the cache holds: the working copy, not the document.
  if (OSErr error = BeforeChange()) return error;
  for (uint32_t i = 0; i < numLines; ++i) {
    tBlockBuf* line = &lines[i];
    if (!(line->flags & kLineDirty)) continue;
    if (line->position == kFreeLine) QS_FAIL("bad cache line");
    // A failed write ends the flush: the line stays dirty and nothing is reported durable.
    if (OSErr error = WriteLine(line)) return error;
  }
  // Durability point: every block changed before this call is in the file; once the flush
  // answers 0 they are on the disk, and the journal may be ended. A working copy reaches
  // the disk at its save instead.
  return flushesToDisk ? FlushFork() : OSErr(noErr);
}

void CBlockFile::NoteWritten(tFilepos position, uint32_t count) {
  if (count == 0) return;
  const uint32_t last = uint32_t((uint64_t(position) + count - 1) / blockSize);
  if (written.size() <= last) written.resize(size_t(last) + 1);
  for (uint32_t b = position / blockSize; b <= last; ++b) written[b] = true;
}

// --- The working copy's checks ---

bool CBlockFile::CheckBufferCRCs(uint32_t offset, void* bytes, uint32_t count) {
  // The copy's own buffer, which it writes on after the check: converted blocks go out
  // little-endian with fresh checksums.
  auto* buffer = static_cast<unsigned char*>(bytes);
  if (offset % blockSize != 0 || count % blockSize != 0 || uint64_t(offset) + count > uint64_t(UINT32_MAX) + 1) {
    Damaged("the file does not end on a block boundary", (offset + count) / blockSize);
    return false;
  }
  pieceVerdicts.resize(count / blockSize);
  CheckPieceAhead(offset, buffer, count, pieceVerdicts.data());
  return TakeCheckedPiece(offset, buffer, count, pieceVerdicts.data());
}

void CBlockFile::CheckPieceAhead(uint32_t offset, unsigned char* bytes, uint32_t count, uint8_t* verdicts) const {
  // Only a cached file checks blocks as it loads them.
  const bool lazy = lazyPass && crc != nullptr && numLines > 0 && owner != nullptr && owner->ChecksLazily();
  for (uint32_t o = 0; o < count; o += blockSize) {
    unsigned char* block = bytes + o;
    uint8_t& verdict = verdicts[o / blockSize];
    verdict = kPieceBlockSound;
    uint32_t used = 0;
    const uint16_t signature = LoadLittleEndian16(block);
    const bool packedFault = owner != nullptr && signature == kPackedDataBlockSig &&
                             PackedRecordsFault(block, blockSize, &used, [](uint32_t) {}) != nullptr;
    // The data blocks are most of a document and the engine reads none without checking it:
    // their checksums wait. The other kinds, a legacy block and a faulty one are checked now.
    if (lazy && !packedFault && (signature == kDataBlockSig || signature == kPackedDataBlockSig))
      verdict = kPieceBlockUnchecked;
    else if (crc != nullptr && !crc->CheckCRCRaw(offset + o, block))
      verdict = kPieceBlockBadCRC;
    else if (packedFault)
      verdict = kPieceBlockBadPacked;
  }
}

namespace {

void LogBadChecksum(uint32_t number, const unsigned char* block) {
  uint16_t signature = LoadLittleEndian16(block);
  if (signature == kDataBlockSig || signature == 0xC1AB)
    ConsoleOutput("[ERROR] CRC error in block %d (0x%x), sig = DATA, file = %d", int(number), number,
                  int(int16_t(LoadLittleEndian16(block + 2))));
  else
    ConsoleOutput("[ERROR] CRC error in block %d (0x%x), sig = 0x%x", int(number), number, unsigned(signature));
}

}  // namespace

bool CBlockFile::CheckNow(tFilepos position, unsigned char* block) {
  if (crc == nullptr || crc->CheckCRCRaw(position, block)) return true;
  LogBadChecksum(position / blockSize, block);
  return false;
}

bool CBlockFile::TakeCheckedPiece(uint32_t offset, unsigned char* buffer, uint32_t count, const uint8_t* verdicts) {
  bool sound = true;
  for (uint32_t o = 0; o < count; o += blockSize) {
    const unsigned char* block = buffer + o;
    uint32_t number = (offset + o) / blockSize;
    if (verdicts[o / blockSize] == kPieceBlockBadCRC) {
      LogBadChecksum(number, block);
      sound = false;
    } else if (verdicts[o / blockSize] == kPieceBlockBadPacked) {
      // Walked again here for its message, in block order.
      uint32_t used = 0;
      WalkPackedRecords(block, blockSize, number, &used, [](uint32_t) {});
      sound = false;
    }
  }
  if (!sound) return false;

  // A new pass: what an earlier one left unchecked is no longer this file's.
  if (offset == 0) unchecked.clear();
  // A block in the file's own byte order is not copied into the cache: the cache fills as
  // the engine asks for blocks, from the same bytes. A converted block is taken in, so that
  // it is converted once, with the layouts of the open.
  bool wasNoCheck = SetNoCheck(true);
  for (uint32_t o = 0; o < count && sound; o += blockSize) {
    unsigned char* block = buffer + o;
    const tFilepos at = offset + o;
    bool uncheckedBlock = verdicts[o / blockSize] == kPieceBlockUnchecked;
    const bool converted = ByteSwapBlockIn(this, block);
    if (converted && crc != nullptr) crc->StoreCRCRaw(at, block);
    // The cache's copy, when it already held the block, is what the engine sees.
    unsigned char* cached = block;
    if (numLines > 0) {
      if (converted) {
        sound = LoadBlockCached(at, &cached, false, true) == noErr;
      } else if (tBlockBuf* line = CachedLine(at)) {
        // Loaded, and so checked, already.
        cached = LineBuffer(line);
        MoveInRecency(line, true);
        uncheckedBlock = false;
      }
      if (sound && !converted && owner != nullptr && LoadLittleEndian16(cached) == kPackedDataBlockSig)
        sound = RegisterPackedRecords(at, cached, &uncheckedBlock) == noErr;
    }
    // A block the structure check faults is checked now, so that damage is told as such.
    if (sound && checkWhileReading != nullptr && checkWhileReading->Take(at / blockSize, cached, noErr) > 0 &&
        uncheckedBlock) {
      sound = CheckNow(at, block);
      uncheckedBlock = false;
    }
    if (sound && uncheckedBlock) {
      if (unchecked.size() <= at / blockSize) unchecked.resize(size_t(at / blockSize) + 1);
      unchecked[at / blockSize] = true;
    }
    if (sound && pageHeadsWhileReading != nullptr && LoadLittleEndian16(cached) == kIndexBlockSig)
      pageHeadsWhileReading->Take(at / blockSize, cached, blockSize);
  }
  SetNoCheck(wasNoCheck);
  return sound;
}

void CBlockFile::SetReadingHelpers(unsigned helpers) {
  gReadingHelpers.store(std::min(helpers, kMostReadingHelpers));
}

unsigned CBlockFile::ReadingHelpersNow() {
  return gReadingHelpers.load();
}

void CBlockFile::SetLazyChecksFrom(uint64_t bytes) {
  gLazyChecksFrom.store(bytes);
}

uint64_t CBlockFile::LazyChecksFromNow() {
  return gLazyChecksFrom.load();
}

OSErr CBlockFile::CopyFork(CXDataFile* destination, int16_t progressMessage, bool checkBlocks) {
  uint32_t length = 0;
  lazyPass = checkBlocks && IsOpen() && GetLength(&length) == noErr && length >= gLazyChecksFrom.load();
  const OSErr error = ReadThrough(destination, progressMessage, checkBlocks);
  lazyPass = false;
  return error;
}

OSErr CBlockFile::ReadThrough(CXDataFile* destination, int16_t progressMessage, bool checkBlocks) {
  uint32_t length = 0;
  // The progress shown by the single-thread pass for these messages only: the open's.
  const bool ownProgress = progressMessage == 0 || progressMessage == kWorkingCopyProgress;
  if (destination != nullptr || !checkBlocks || !ownProgress || !IsOpen() || GetLength(&length) != noErr)
    return CXDataFile::CopyFork(destination, progressMessage, checkBlocks);
  const unsigned helpers = ReadingHelpers(length);
  if (helpers == 0) return CXDataFile::CopyFork(destination, progressMessage, checkBlocks);
  return ReadThroughWithHelpers(length, progressMessage, helpers);
}

// The single-thread pass's loop, step for step: its progress steps, its stops, its errors
// and support mode's going on past a failed check. Only the reading and the checks that
// touch nothing shared have moved to the helpers.
OSErr CBlockFile::ReadThroughWithHelpers(uint32_t length, int16_t progressMessage, unsigned helpers) {
  const uint32_t verdicts = kReadingPieceBytes / kMinBlockSize;
  const uint32_t size = blockSize;
  platform::ReadAhead ahead(fork, length, kReadingPieceBytes, verdicts, helpers,
                            [this, size](uint64_t offset, unsigned char* bytes, uint32_t count, unsigned char* notes) {
                              // A piece off the block boundary is refused in order, by the pass.
                              if (offset % size == 0 && count % size == 0)
                                CheckPieceAhead(uint32_t(offset), bytes, count, notes);
                            });
  const uint32_t chunks = length / kReadingPieceBytes;
  std::optional<ProgressScope> progress;
  if (progressMessage != 0) progress.emplace(progressMessage, int32_t(std::min<uint32_t>(chunks, INT32_MAX / 2 - 1)) * 2 + 1, true);
  auto stopped = [&] { return progress && progress->Step(); };
  stopped();

  bool checkFailed = false;
  OSErr error = noErr;
  for (platform::ReadAhead::Piece piece = ahead.Next(); piece.count > 0 && error == noErr; piece = ahead.Next()) {
    const auto offset = uint32_t(piece.offset);
    // A read that failed or came short is made again here, for its error.
    if (piece.unread && (error = ReadAt(offset, piece.bytes, piece.count)) != noErr) break;
    // The last piece short of a whole one takes one step, before its check, and no stop.
    const bool last = piece.count < kReadingPieceBytes;
    if (last) stopped();
    const bool checked = piece.unread || offset % size != 0 || piece.count % size != 0
                             ? CheckBufferCRCs(offset, piece.bytes, piece.count)
                             : TakeCheckedPiece(offset, piece.bytes, piece.count, piece.notes);
    if (!checked) checkFailed = true;
    if (!checked && !gGodMode)
      error = kBlockCheckErr;
    else if (!last && (stopped() || stopped()))
      error = kCopyStoppedErr;
  }
  if (error == noErr && checkFailed) error = kBlockCheckErr;
  if (error == kBlockCheckErr && gGodMode && ModifierKeyIsDown(shiftKey)) error = noErr;
  return error;
}

// --- The blob list ---

void CBlockFile::InstantiateBlobList() {
  blobReadError = noErr;
  CXDataFile::InstantiateBlobList();
}

OSErr CBlockFile::ReadBlobList(OSType) {
  CXDataFile::InstantiateBlobList();
  blobReadError = noErr;
  uint32_t head = superBlock != nullptr ? superBlock->GetBlobChainHead() : 0;
  if (head == 0) return noErr;
  std::vector<uint32_t> chain;
  std::vector<unsigned char> data;
  OSErr error = WalkBlobChain(*this, head, chain, &data);
  if (error == noErr && !data.empty()) {
    Handle flat = nullptr;
    error = PtrToHand(data.data(), &flat, Size(data.size()));
    if (error == noErr) error = blobList->UnflattenFromHandle(flat);
    DisposeHandle(flat);
  }
  // Held empty: what the chain holds must not be written over unread.
  if (error != noErr) {
    ConsoleOutput("[ERROR] Damaged document: the blob list cannot be read (%d)", int(error));
    CXDataFile::InstantiateBlobList();
  }
  blobReadError = error;
  return error;
}

OSErr CBlockFile::WriteBlobList(OSType kind) {
  if (blobList == nullptr) return noErr;
  if (blobReadError != noErr) return blobReadError;
  Handle flat = blobList->FlattenToHandle(kind);
  if (flat == nullptr) return blobList->error != noErr ? blobList->error : OSErr(memFullErr);
  Size size = GetHandleSize(flat);
  OSErr error = size > Size(UINT32_MAX)
                    ? OSErr(fsDataTooBigErr)
                    : WriteBlobChain(*this, reinterpret_cast<const unsigned char*>(*flat), uint32_t(size));
  DisposeHandle(flat);
  return error;
}

// --- The checksum layer ---

void CCRC::ICRC(CBlockFile* blockFile) {
  file = blockFile;
}

uint32_t CCRC::Compute(tFilepos position, unsigned char* block) const {
  unsigned char stored[4];
  unsigned char home[4];
  std::memcpy(stored, block + 8, 4);
  StoreBigEndian32(home, position);
  std::memcpy(block + 8, home, 4);
  uint32_t sum = adler32crc(adler32crc(0, block, uint16_t(file->BlockSize())), home, 4);
  std::memcpy(block + 8, stored, 4);
  return sum;
}

bool CCRC::StoreCRC(tFilepos position, tBlockBuf* line) {
  if (position != line->position) {
    MySysBeep();
    char text[256];
    my_snprintf(text, sizeof text, "Sanity check failure: Incorrect page home address\n%s",
                kCorruptionAdvice);
    FatalFilesystemAlert(text);
    return false;
  }
  StoreCRCRaw(position, file->LineBuffer(line));
  return true;
}

bool CCRC::CheckCRC(tFilepos position, tBlockBuf* line) {
  return CheckCRCRaw(position, file->LineBuffer(line));
}

void CCRC::StoreCRCRaw(tFilepos position, void* block) {
  auto* bytes = static_cast<unsigned char*>(block);
  StoreBigEndian32(bytes + 8, Compute(position, bytes));
}

bool CCRC::CheckCRCRaw(tFilepos position, void* block) {
  auto* bytes = static_cast<unsigned char*>(block);
  return Compute(position, bytes) == LoadBigEndian32(bytes + 8);
}

[[noreturn]] void Abort(OSErr error) {
  char text[64];
  my_snprintf(text, sizeof text, "Sorry. Unrecoverable error %d", int(error));
  QS_FAIL(text);
}
