// CPageCache: copies of recently used index pages (1020-byte slots of INDEX blocks), found by
// their file position. The keys hold several pages at once, change them in place, lock the
// ones they still need while fetching others, and mark the changed ones written. Pages come
// from and go back to their blocks only through the block cache; a changed page reaches the
// disk once this cache has been flushed into the block cache and that cache to the file.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/core/objects.h"
#include "platform/mactypes.h"

class CBlockFile;
struct tPageLine;

// The file position of an index page: block × B + 12 + k × 1020; 0 is no page.
using tPPtr = uint32_t;
inline constexpr uint32_t kPageSize = 1020;

// The leading bytes (count and links) of every page of the INDEX blocks a reading pass met,
// as it met them, and the upper levels' pages whole: the index shape check that follows the
// open's pass reads the trees from here instead of loading every index block into the caches
// or reading the upper levels' blocks again (a gigabyte's trees have some fifteen thousand).
class IndexPageHeads {
 public:
  static constexpr uint32_t kBytes = 14;
  IndexPageHeads() = default;
  IndexPageHeads(const IndexPageHeads&) = delete;
  IndexPageHeads& operator=(const IndexPageHeads&) = delete;
  ~IndexPageHeads();
  // Room for a file of that many blocks, taken once; blocks past it are still taken.
  void Expect(uint32_t blocks);
  void Take(uint32_t block, const unsigned char* bytes, uint32_t blockSize);
  // The page's leading bytes, or null when the position is no page of a block taken.
  const unsigned char* Find(tPPtr position, uint32_t blockSize) const;
  // The whole page, or null when the position is no upper page of a block taken.
  const unsigned char* FindUpper(tPPtr position, uint32_t blockSize) const;
  // Whether the leading bytes are those of a page of a tree's upper levels: it has a first
  // child and is not free (a free page's leaf link is all ones).
  static bool IsUpper(const unsigned char* head);
  // In a document of packed records every index entry's record number is its record's slot,
  // the address without its mark: with the item sizes of the document's indexes given before
  // the pass (at most 32), each leaf taken is tried against each size, so that the shape
  // check can tell a leaf whose entries break that rule without the leaf's bytes.
  void CheckRecordNumbers(const std::vector<uint16_t>& itemSizes);
  bool ChecksRecordNumbers() const { return !sizes.empty(); }
  // Whether the leaf at the position, taken as items of that size, keeps the rule; true when
  // nothing was tried.
  bool RecordNumbersKept(tPPtr position, uint32_t blockSize, uint16_t itemSize) const;
  // The same over a whole leaf page.
  static bool RecordNumbersKept(const unsigned char* leaf, uint16_t itemSize);

 private:
  struct Head {
    unsigned char bytes[kBytes];
    uint32_t kept;  // a leaf's: bit i set when it keeps the rule as items of sizes[i]
  };
  std::vector<uint16_t> sizes;
  // Heads in large chunks that never move, so that growing copies nothing: fresh memory is
  // dear here, and a gigabyte's index has half a million pages.
  std::vector<Head*> chunks;
  size_t count = 0;
  Head& At(size_t i) const;

  // The index of the position's page among those taken, or -1.
  int64_t PageIndex(tPPtr position, uint32_t blockSize) const;

  std::vector<uint32_t> firstHead;  // by block: 1 + the index of its first page, or 0

  // Upper pages whole, in chunks that never move, found by their page's index; few enough
  // (one page in fifty or so) to be kept whole.
  std::vector<std::unique_ptr<unsigned char[]>> upperChunks;
  std::unordered_map<size_t, size_t> upperAt;
  size_t upperCount = 0;
  unsigned char* Upper(size_t i) const;
};

class CPageCache : public CObject {
 public:
  // Fewer than 4 pages is a fatal failure; fewer pages are made when memory is short.
  OSErr IPageCache(int32_t pages, CBlockFile* file, bool unused = false);
  void Dispose() override;
  // Every line becomes free; changed pages are dropped, not written.
  void Initialise();
  // The cached copy of the page at the position, loaded when missing (the least recently
  // used unlocked page making room, written back first when changed). A position that is
  // not a page of an INDEX block of the file gives kBlockStructureErr.
  OSErr Get(tPPtr position, unsigned char** page);
  bool Holds(tPPtr position) const;  // whether the page is cached, nothing loaded
  // A hint that the page is wanted soon: its hash bucket is asked for; nothing changes.
  void PrefetchBucket(tPPtr position) const;
  void Lock(unsigned char* page);  // a locked page is never evicted
  void Unlock(unsigned char* page);
  void Written(unsigned char* page);
  // The page no longer exists (freed): its line forgets it without writing it.
  void ClearLine(unsigned char* page);
  OSErr Flush();  // every changed page into its block; pages stay cached

  uint32_t NumPages() const { return numPages; }
  uint32_t HashSize() const { return hashSize; }

 private:
  tPageLine* LineOf(const unsigned char* page) const;
  unsigned char* PageOf(const tPageLine* line) const;
  void CheckLink(const tPageLine* link) const;
  uint32_t Bucket(tPPtr position) const;
  void Unchain(tPageLine* line);
  void Chain(tPageLine* line, uint32_t bucket);
  void Unlist(tPageLine* line);
  void Append(tPageLine* line);
  OSErr WriteBack(tPageLine* line);
  OSErr CheckPosition(tPPtr position);

  CBlockFile* file = nullptr;
  uint32_t numPages = 0;
  uint32_t hashSize = 0;
  uint32_t hashShift = 32;  // 32 - log2(hashSize)
  tPageLine* lruHead = nullptr;  // least recently used first; head and tail are markers
  tPageLine* lruTail = nullptr;
  tPageLine* lines = nullptr;
  tPageLine** hashTable = nullptr;  // each bucket's first line, null when empty
  unsigned char* pages = nullptr;
  tPPtr lastPosition = 0;
  tPageLine* lastLine = nullptr;
};
