// The index page cache: P lines, each holding one 1020-byte page, in hash chains of H
// buckets (H the smallest power of two above P) and in one recency list. Only lines that
// hold a page are chained, so a chain stays about one line long however large the cache;
// a bucket is one pointer, so the table stays small enough to keep in the processor cache.
// All memory is taken once, at initialisation. The last position found answers a key's
// repeated requests for the same page without a hash probe.
#include "database/pagecache.h"

#include <cstring>
#include <new>

#include "database/blockfile.h"
#include "database/byteorder.h"
#include "foundation/core/fail.h"

struct tPageLine {
  tPageLine* hashNext;    // null at a chain's end
  tPageLine** hashLink;  // what points here: a bucket or the line before; null when free
  tPageLine* lruNext;
  tPageLine* lruPrev;
  uint16_t flags;
  tPPtr position;
};

namespace {

constexpr uint16_t kWritten = 1;
constexpr uint16_t kLocked = 2;
constexpr tPPtr kNoPosition = 0xDEADBEEF;  // never a page position
// Page i belongs to line i, one stride apart (8-byte aligned); none is touched before it is
// used, so that a large cache costs nothing until it fills.
constexpr size_t kPageStride = 1024 + 8;

}  // namespace

OSErr CPageCache::IPageCache(int32_t count, CBlockFile* blockFile, bool) {
  if (count < 4) QS_FAIL("page cache too small");
  file = blockFile;
  for (;;) {
    numPages = uint32_t(count);
    hashSize = 1;
    while (hashSize <= numPages) hashSize <<= 1;
    pages = new (std::nothrow) unsigned char[numPages * kPageStride];
    if (!pages) {
      count = int32_t(count * 0.75);
      if (count < 4) QS_FAIL("page cache too small");
      continue;
    }
    // Two more lines are the head and tail markers of the recency list.
    lines = new (std::nothrow) tPageLine[numPages + 2];
    if (!lines) {
      delete[] pages;
      pages = nullptr;
      if (--count < 4) QS_FAIL("page cache too small");
      continue;
    }
    break;
  }
  hashTable = new (std::nothrow) tPageLine*[hashSize];
  if (!hashTable) {
    delete[] lines;
    lines = nullptr;
    QS_FAIL("no cache mem");
  }
  hashShift = 32;
  for (uint32_t size = hashSize; size > 1; size >>= 1) --hashShift;
  lruHead = &lines[numPages];
  lruTail = &lines[numPages + 1];
  Initialise();
  return noErr;
}

void CPageCache::Dispose() {
  delete[] lines;
  delete[] hashTable;
  delete[] pages;
  lines = nullptr;
  hashTable = nullptr;
  pages = nullptr;
  CObject::Dispose();
}

void CPageCache::Initialise() {
  for (uint32_t b = 0; b < hashSize; ++b) hashTable[b] = nullptr;
  *lruHead = {nullptr, nullptr, lruTail, nullptr, 0, 0};
  *lruTail = {nullptr, nullptr, nullptr, lruHead, 0, 0};
  for (uint32_t i = 0; i < numPages; ++i) {
    lines[i] = {nullptr, nullptr, nullptr, nullptr, 0, 0};
    Append(&lines[i]);
  }
  lastPosition = kNoPosition;
  lastLine = nullptr;
}

tPageLine* CPageCache::LineOf(const unsigned char* page) const {
  size_t offset = size_t(page - pages);
  if (page < pages || offset % kPageStride != 0 || offset / kPageStride >= numPages)
    QS_FAIL("not a cached page");
  return &lines[offset / kPageStride];
}

unsigned char* CPageCache::PageOf(const tPageLine* line) const {
  return pages + size_t(line - lines) * kPageStride;
}

void CPageCache::CheckLink(const tPageLine* link) const {
  if (link < lines || link >= lines + numPages) QS_FAIL("bad pagecache hashtable : 'can not happen'");
}

// Unchaining a free line changes nothing.
void CPageCache::Unchain(tPageLine* line) {
  if (!line->hashLink) return;
  *line->hashLink = line->hashNext;
  if (line->hashNext) line->hashNext->hashLink = line->hashLink;
  line->hashNext = nullptr;
  line->hashLink = nullptr;
}

void CPageCache::Chain(tPageLine* line, uint32_t bucket) {
  tPageLine* first = hashTable[bucket];
  line->hashNext = first;
  if (first) first->hashLink = &line->hashNext;
  hashTable[bucket] = line;
  line->hashLink = &hashTable[bucket];
}

// Page positions step by 1020 within a block and by the block size between blocks: a
// multiplicative hash spreads both over every bucket.
uint32_t CPageCache::Bucket(tPPtr position) const {
  return hashShift >= 32 ? 0 : uint32_t(position * 0x9E3779B1u) >> hashShift;
}

void CPageCache::PrefetchBucket(tPPtr position) const {
  if (hashTable != nullptr) __builtin_prefetch(&hashTable[Bucket(position)]);
}

void CPageCache::Unlist(tPageLine* line) {
  line->lruPrev->lruNext = line->lruNext;
  line->lruNext->lruPrev = line->lruPrev;
}

void CPageCache::Append(tPageLine* line) {
  line->lruPrev = lruTail->lruPrev;
  line->lruNext = lruTail;
  lruTail->lruPrev->lruNext = line;
  lruTail->lruPrev = line;
}

OSErr CPageCache::WriteBack(tPageLine* line) {
  if (line->position == 0) QS_FAIL("");
  OSErr error = file->WriteSomeCached(line->position, PageOf(line), kPageSize);
  if (error == noErr) line->flags &= uint16_t(~kWritten);
  return error;
}

// Page positions come from the file (roots, children, leaf links): one that is not a whole
// page inside an INDEX block of the file is a damaged index.
OSErr CPageCache::CheckPosition(tPPtr position) {
  uint32_t size = file->BlockSize();
  uint32_t block = position / size;
  uint32_t offset = position % size;
  if (block == 0 || offset < kBlockHdrSize || (offset - kBlockHdrSize) % kPageSize != 0 ||
      offset + kPageSize > size || block >= file->TotalBlocks())
    return kBlockStructureErr;
  tBlockHdr hdr;
  OSErr error = file->ReadHdr(block, &hdr);
  if (error != noErr) return error;
  if (hdr.signature != kIndexBlockSig) return kBlockStructureErr;
  return noErr;
}

bool CPageCache::Holds(tPPtr position) const {
  if (position == 0 || hashTable == nullptr) return false;
  uint32_t steps = 0;
  for (tPageLine* at = hashTable[Bucket(position)]; at; at = at->hashNext) {
    CheckLink(at);
    if (++steps > numPages) QS_FAIL("bad pagecache hashtable : 'can not happen'");
    if (at->position == position) return true;
  }
  return false;
}

namespace {
constexpr size_t kHeadsPerChunk = (size_t(1) << 20) / IndexPageHeads::kBytes;
constexpr size_t kUpperPerChunk = (size_t(1) << 20) / kPageSize;
}  // namespace

unsigned char* IndexPageHeads::Upper(size_t i) const {
  return upperChunks[i / kUpperPerChunk].get() + i % kUpperPerChunk * kPageSize;
}

IndexPageHeads::~IndexPageHeads() {
  for (Head* chunk : chunks) delete[] chunk;
}

IndexPageHeads::Head& IndexPageHeads::At(size_t i) const {
  return chunks[i / kHeadsPerChunk][i % kHeadsPerChunk];
}

void IndexPageHeads::Expect(uint32_t blocks) {
  if (firstHead.size() < blocks) firstHead.resize(blocks, 0);
}

bool IndexPageHeads::IsUpper(const unsigned char* head) {
  return LoadLittleEndian32(head + 2) != 0 && LoadLittleEndian32(head + 6) != 0xFFFFFFFF;
}

void IndexPageHeads::Take(uint32_t block, const unsigned char* bytes, uint32_t blockSize) {
  const uint32_t pages = (blockSize - kBlockHdrSize) / kPageSize;
  if (firstHead.size() <= block) firstHead.resize(size_t(block) + 1, 0);
  const bool again = firstHead[block] != 0;
  if (!again) {
    firstHead[block] = uint32_t(count) + 1;
    count += pages;
    while (chunks.size() * kHeadsPerChunk < count) chunks.push_back(new Head[kHeadsPerChunk]);
  }
  const size_t first = firstHead[block] - 1;
  for (uint32_t k = 0; k < pages; ++k) {
    const unsigned char* page = bytes + kBlockHdrSize + k * kPageSize;
    Head& head = At(first + k);
    std::memcpy(head.bytes, page, kBytes);
    const bool upper = IsUpper(page);
    head.kept = ~uint32_t(0);
    if (!upper && !sizes.empty() && LoadLittleEndian32(page + 6) != 0xFFFFFFFF)
      for (size_t i = 0; i < sizes.size(); ++i)
        if (!RecordNumbersKept(page, sizes[i])) head.kept &= ~(uint32_t(1) << i);
    if (!upper && !again) continue;
    // A block taken again may have made an upper page a leaf or a free one.
    auto kept = upperAt.find(first + k);
    if (!upper) {
      if (kept != upperAt.end()) upperAt.erase(kept);
      continue;
    }
    if (kept == upperAt.end()) {
      if (upperCount == upperChunks.size() * kUpperPerChunk)
        upperChunks.emplace_back(new unsigned char[kUpperPerChunk * kPageSize]);
      kept = upperAt.emplace(first + k, upperCount++).first;
    }
    std::memcpy(Upper(kept->second), page, kPageSize);
  }
}

void IndexPageHeads::CheckRecordNumbers(const std::vector<uint16_t>& itemSizes) {
  sizes.clear();
  if (itemSizes.size() <= 32) sizes = itemSizes;
}

bool IndexPageHeads::RecordNumbersKept(const unsigned char* leaf, uint16_t itemSize) {
  constexpr uint32_t kItemsAt = 14, kMark = 0x80000000;
  const uint32_t count = leaf[0];
  if (itemSize < 8 || kItemsAt + uint64_t(count) * itemSize > kPageSize) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* item = leaf + kItemsAt + i * itemSize;
    const uint32_t address = LoadLittleEndian32(item + 4);
    if (!(address & kMark) || LoadLittleEndian32(item) != (address & ~kMark)) return false;
  }
  return true;
}

bool IndexPageHeads::RecordNumbersKept(tPPtr position, uint32_t blockSize, uint16_t itemSize) const {
  const int64_t page = PageIndex(position, blockSize);
  if (page < 0) return true;
  for (size_t i = 0; i < sizes.size(); ++i)
    if (sizes[i] == itemSize) return (At(size_t(page)).kept >> i) & 1;
  return true;
}

int64_t IndexPageHeads::PageIndex(tPPtr position, uint32_t blockSize) const {
  const uint32_t block = position / blockSize;
  const uint32_t offset = position % blockSize;
  if (block >= firstHead.size() || firstHead[block] == 0 || offset < kBlockHdrSize ||
      (offset - kBlockHdrSize) % kPageSize != 0 || offset + kPageSize > blockSize)
    return -1;
  return int64_t(firstHead[block] - 1) + (offset - kBlockHdrSize) / kPageSize;
}

const unsigned char* IndexPageHeads::Find(tPPtr position, uint32_t blockSize) const {
  const int64_t page = PageIndex(position, blockSize);
  return page < 0 ? nullptr : At(size_t(page)).bytes;
}

const unsigned char* IndexPageHeads::FindUpper(tPPtr position, uint32_t blockSize) const {
  const int64_t page = PageIndex(position, blockSize);
  if (page < 0) return nullptr;
  auto kept = upperAt.find(size_t(page));
  return kept == upperAt.end() ? nullptr : Upper(kept->second);
}

OSErr CPageCache::Get(tPPtr position, unsigned char** page) {
  *page = nullptr;
  if (position == lastPosition && lastLine) {
    *page = PageOf(lastLine);
    return noErr;
  }
  uint32_t bucket = Bucket(position);
  tPageLine* line = nullptr;
  // A chain holds at most every line once; a longer walk is a broken chain.
  uint32_t steps = 0;
  for (tPageLine* at = hashTable[bucket]; at; at = at->hashNext) {
    CheckLink(at);
    if (++steps > numPages) QS_FAIL("bad pagecache hashtable : 'can not happen'");
    if (at->position == position && position != 0) {
      line = at;
      break;
    }
  }
  if (!line) {
    OSErr error = CheckPosition(position);
    if (error != noErr) return error;
    line = lruHead->lruNext;
    while (line != lruTail && (line->flags & kLocked)) line = line->lruNext;
    if (line == lruTail) QS_FAIL("no avail");
    if (line->flags & kWritten) {
      error = WriteBack(line);
      if (error != noErr) return error;
    }
    if (line == lastLine) lastPosition = kNoPosition, lastLine = nullptr;
    // Free until the read succeeds: a failed read leaves no page behind.
    Unchain(line);
    line->flags = 0;
    line->position = 0;
    error = file->ReadSomeCached(position, PageOf(line), kPageSize);
    if (error != noErr) return error;
    Chain(line, bucket);
    line->position = position;
  }
  Unlist(line);
  Append(line);
  lastPosition = position;
  lastLine = line;
  *page = PageOf(line);
  return noErr;
}

void CPageCache::Lock(unsigned char* page) { LineOf(page)->flags |= kLocked; }

void CPageCache::Unlock(unsigned char* page) { LineOf(page)->flags &= uint16_t(~kLocked); }

void CPageCache::Written(unsigned char* page) { LineOf(page)->flags |= kWritten; }

void CPageCache::ClearLine(unsigned char* page) {
  tPageLine* line = LineOf(page);
  Unchain(line);
  line->flags = 0;
  line->position = 0;
  lastPosition = kNoPosition;
  lastLine = nullptr;
}

OSErr CPageCache::Flush() {
  for (uint32_t i = 0; i < numPages; ++i) {
    if (!(lines[i].flags & kWritten)) continue;
    OSErr error = WriteBack(&lines[i]);
    if (error != noErr) return error;
  }
  return noErr;
}
