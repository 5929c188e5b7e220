// CPageCache: copies of recently used index pages (1020-byte slots of INDEX blocks), found by
// their file position. The keys hold several pages at once, change them in place, lock the
// ones they still need while fetching others, and mark the changed ones written. Pages come
// from and go back to their blocks only through the block cache; a changed page reaches the
// disk once this cache has been flushed into the block cache and that cache to the file.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/objects.h"
#include "platform/mactypes.h"

class CBlockFile;
struct tPageLine;

// The file position of an index page: block × B + 12 + k × 1020; 0 is no page.
using tPPtr = uint32_t;
inline constexpr uint32_t kPageSize = 1020;

// The leading bytes (count and links) of every page of the INDEX blocks a reading pass met,
// as it met them, and the whole of each page with a first child (the trees' upper levels):
// the index shape check that follows the open's pass reads the trees from here instead of
// loading every index block into the caches again.
class IndexPageHeads {
 public:
  static constexpr uint32_t kBytes = 14;
  void Take(uint32_t block, const unsigned char* bytes, uint32_t blockSize);
  // The page's leading bytes, or null when the position is no page of a block taken.
  const unsigned char* Find(tPPtr position, uint32_t blockSize) const;
  // The whole page when it has a first child, else null.
  const unsigned char* FindWhole(tPPtr position, uint32_t blockSize) const;

 private:
  // The index of the position's page among those taken, or -1.
  int64_t PageIndex(tPPtr position, uint32_t blockSize) const;

  std::vector<uint32_t> firstHead;  // by block: 1 + the index of its first page, or 0
  std::vector<unsigned char> heads;  // kBytes a page
  std::vector<uint32_t> wholeOf;     // by page: 1 + its index in wholes, or 0
  std::vector<unsigned char> wholes;  // kPageSize a page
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
