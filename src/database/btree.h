// CKey: one index of a table, a B+ tree of 1020-byte pages inside INDEX blocks, mapping a
// field value and a record address to the record. Items live in the leaves, which are
// linked both ways for walking; interior pages hold separator copies. Equal values are
// ordered by record address; a field flagged unique refuses a second record of a value.
//
// Pages come from the file and are checked as they are used: a page count beyond the
// page's capacity, a link that is no index page, a tree deeper than its height or a leaf
// chain longer than the file can hold is a damaged index (kBlockStructureErr), and the
// document is then marked for re-indexing.
#pragma once

#include <cstdint>
#include <vector>

#include "database/pagecache.h"
#include "foundation/core/objects.h"

class CBlockFile;
class CKeyHdr;
class CStorMan;
class CSuperBlock;
struct tFieldSchema;

// A record address: a slot's file position, or for packed tables the slot number with
// bit 31 set; 0 is no record.
using tPRec = uint32_t;

// A second record of a value in a unique index.
constexpr OSErr kDuplicateKeyErr = 1004;

class CKey : public CObject {
 public:
  using WalkFunc = void (*)(tPRec address, uint32_t recordNumber, const void* key, void* reference);

  // Makes the shared storage manager of index pages when *pages is still null. paramErr
  // for a field too long for three items to fit a page.
  OSErr IKey(const tFieldSchema* field, int16_t table, int16_t fieldNumber, CSuperBlock* super,
             CPageCache* cache, CBlockFile* file, CStorMan** pages);

  // A string key longer than the field allows is cut, in the caller's buffer.
  // kDuplicateKeyErr (nothing inserted) for a second record of a value in a unique index;
  // in support mode that is logged and inserted.
  OSErr Insert(void* key, tPRec address, uint32_t recordNumber);
  // A missing item changes nothing and marks the document for re-indexing.
  OSErr Remove(const void* key, tPRec address);
  // Changes whenever an item already in the index may have left its place (a removal, the
  // index made or rebuilt); inserts leave it. Two keys never share a value.
  uint64_t OrderStamp() const { return orderStamp; }
  void NoteReordered() { orderStamp = ++orderClock; }
  // Stored keys are compared literally, except by Find, where "@" in the sought string is
  // a wildcard. Each positions on what it finds or clears the position.
  OSErr Find(const void* key, tPRec* address);  // the last equal item
  OSErr FindUnique(const void* key, tPRec address);
  OSErr FindUniqueAndGetAddr(const void* key, tPRec address, tPRec* found);
  // Where the items ordering below the key (at or below it, with through) end, as a
  // fraction of the index from 0 to 1: one descent, each page's children taken as equal
  // shares, so an estimate for choosing how to search. The position is left as it was.
  double EstimatePosition(const void* key, bool through);
  OSErr First(tPRec* address);
  OSErr Last(tPRec* address);
  OSErr Next(tPRec* address);  // 0 at the end, position unchanged when not positioned
  OSErr Prev(tPRec* address);
  OSErr Here(tPRec* address, int32_t* recordNumber);  // 0 and -1 when not positioned
  // Positions on the record's item when the latest insert placed it and it still lies where
  // that insert put it (the record just written); false leaves the position as it was.
  bool PositionOnRecent(tPRec address);
  // The current item's key in the cached page, valid until the page cache is used again.
  const void* KeyPtr();
  // A leaf at a time, for walks over many items: the current leaf's items (*count of
  // them, ItemSize() bytes apart, each read through ItemRecordNumber and ItemKey) and the
  // position's index among them, from 0. Valid until the page cache is used again; false
  // when not positioned or the page is damaged.
  bool CurrentLeaf(const unsigned char** items, int* count, int* index);
  // To the first item of the next leaf or the last of the previous one; false at the end
  // of the chain (the position cleared) or on damage.
  bool StepLeaf(bool forward);
  static constexpr int kItemKeyOffset = 8;
  static uint32_t ItemRecordNumber(const unsigned char* item) {
    return uint32_t(item[0]) | uint32_t(item[1]) << 8 | uint32_t(item[2]) << 16 | uint32_t(item[3]) << 24;
  }
  static const unsigned char* ItemKey(const unsigned char* item) { return item + kItemKeyOffset; }
  OSErr WalkTree(WalkFunc callback, void* reference);
  // The tree's shape as the walks rely on it; kBlockStructureErr (and the reindex flag) for
  // a damaged one. Nothing changes. Pages the page cache does not hold are read from heads
  // where it has them (taken from the file's blocks as they are, by a pass just made). items,
  // when given, is set to the number of items its leaves hold.
  OSErr CheckShape(const IndexPageHeads* heads = nullptr, uint64_t* items = nullptr);

  int16_t Capacity() const { return capacity; }
  int16_t ItemSize() const { return itemSize; }

 private:
  OSErr Edge(tPRec* address, bool last);
  struct Fetched;

  OSErr Fetch(tPPtr position, unsigned char** page);
  OSErr FetchPage(tPPtr position, const IndexPageHeads* heads, bool whole, const unsigned char** page);
  unsigned char* Item(unsigned char* page, int index) const;
  const unsigned char* Item(const unsigned char* page, int index) const;
  // The kind byte of this index's pages: the key's length and type.
  uint8_t PageKind() const;
  int16_t CompareKeys(const void* stored, const void* wanted) const;
  int16_t CompareItems(const unsigned char* stored, const unsigned char* wanted) const;
  int BSearch(unsigned char* page, const unsigned char* wanted) const;
  // The searches with the comparison of the index's key kind inlined: WithKeyOrder calls
  // visit with the comparison that the field's type (and a Find's wildcards) call for.
  template <class Visit>
  decltype(auto) WithKeyOrder(Visit&& visit) const;
  template <class KeyOrder>
  int BSearchBy(const KeyOrder& compare, const unsigned char* page, const unsigned char* wanted) const;
  template <class KeyOrder>
  bool InsertHintedBy(const KeyOrder& compare, const unsigned char* item, bool unique);
  int16_t GeneralCompare(const void* stored, const void* wanted) const;
  void BuildWanted(const void* key, tPRec address, uint32_t child, bool wholeString);
  OSErr Search(const unsigned char* wanted, tPRec* result, tPPtr* leaf, int* index);
  OSErr Locate(const unsigned char* wanted, tPRec* result);
  OSErr XInsert(unsigned char* item, tPPtr position, int level, bool* carry);
  bool InsItem(unsigned char* page, const unsigned char* item);
  OSErr Split(unsigned char* pageA, tPPtr positionA, unsigned char* item, bool leaf);
  OSErr Alloc(tPPtr* position, unsigned char** page);
  OSErr Free(tPPtr position, unsigned char* page);
  OSErr XRemove(const unsigned char* wanted, tPPtr position, int level, bool* underflow);
  OSErr Underflow(unsigned char* pageC, int s, int level, bool* underflow);
  OSErr Damaged();
  OSErr ReportDuplicate(const void* key);
  // The leaves the latest inserts went into: an item that falls inside one of them (or
  // after the rightmost leaf's first item) goes straight there, with no search from the
  // root, as long as the leaf has room. Any removal forgets them, since only a removal
  // frees a leaf.
  bool InsertHinted(const unsigned char* item, bool unique);
  void NoteHint(tPPtr leaf);
  void ForgetHints();
  void ClearPosition() { curPage = 0, curIndex = 0; }
  uint64_t MostItems() const;

  CPageCache* cache = nullptr;
  CSuperBlock* super = nullptr;
  CBlockFile* file = nullptr;
  const tFieldSchema* field = nullptr;
  CStorMan* pages = nullptr;
  int16_t fieldNumber = 0;
  CKeyHdr* keyHdr = nullptr;
  int16_t capacity = 0;
  int16_t itemSize = 0;
  tPPtr curPage = 0;
  uint16_t curIndex = 0;
  bool wildcards = false;  // Find only
  bool plainSought = false;  // Find only: the text sought holds no wildcard (nor grep mode is on)
  // How two stored keys compare: a whole-number field's read straight from their bytes, a
  // text's as MatchPStrings orders texts; kGeneral leaves it to the field's own comparison.
  enum class Order : uint8_t { kGeneral, kSigned32, kUnsigned32, kSigned16, kUnsigned16, kSigned8, kUnsigned8, kText };
  Order order = Order::kGeneral;
  uint64_t orderStamp = 0;
  static inline uint64_t orderClock = 0;
  std::vector<unsigned char> wanted;
  static constexpr int kHints = 4;
  tPPtr hints[kHints] = {};  // most recent first
  uint64_t hintEpoch = 0;
  tPPtr splitNew = 0;  // the page the last split made
  tPPtr recentPage = 0;  // the leaf and place of the latest hinted insert, 0 for none
  uint16_t recentIndex = 0;
};

// Every index forgets its insert hints: for whatever changes index pages other than
// through their keys (freeing them all to rebuild the indexes).
void ForgetIndexHints();
