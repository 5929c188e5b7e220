// The B+ tree of one index. A page, 1020 bytes, little-endian like its block:
//   0 u8 item count, 1 u8 kind (low byte of key length × 8, OR the field type),
//   2 u32 first child (interior; leaf 0), 6 u32 previous leaf, 10 u32 next leaf (leaves),
//   14 the items, packed in ascending order.
// An item is key length + 8 bytes: u32 child (interior: the subtree from this item on;
// leaf: the record number), u32 record address, then the key in its record form.
// A page holds floor(1002 / item size) items; one other than the root underflows below
// half of that. Items order by key, then by record address as signed 32-bit values, an
// address of 0 in the sought item matching any.
//
// Stored keys compare literally: "@" in a string key is a wildcard only when a caller
// searches with Find, so that a code holding "@" keeps its place and is not taken for a
// duplicate of another.
#include "database/btree.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "database/blockfile.h"
#include "database/byteorder.h"
#include "database/slotstorage.h"
#include "database/superblock.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/printf.h"
#include "platform/files.h"
#include "foundation/text/pstring.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"

namespace {

constexpr int kHeaderSize = 14;
constexpr int kItemArea = 1002;
constexpr int kKeyOffset = CKey::kItemKeyOffset;
constexpr int kMaxHeight = 64;  // far beyond what 4 GB of pages can make
constexpr int16_t kCompareLimit = 256;

int Count(const unsigned char* page) { return page[0]; }
void SetCount(unsigned char* page, int count) { page[0] = uint8_t(count); }
tPPtr FirstChild(const unsigned char* page) { return LoadLittleEndian32(page + 2); }
void SetFirstChild(unsigned char* page, tPPtr child) { StoreLittleEndian32(page + 2, child); }
tPPtr PrevLeaf(const unsigned char* page) { return LoadLittleEndian32(page + 6); }
void SetPrevLeaf(unsigned char* page, tPPtr leaf) { StoreLittleEndian32(page + 6, leaf); }
tPPtr NextLeaf(const unsigned char* page) { return LoadLittleEndian32(page + 10); }
void SetNextLeaf(unsigned char* page, tPPtr leaf) { StoreLittleEndian32(page + 10, leaf); }
uint32_t Child(const unsigned char* item) { return LoadLittleEndian32(item); }
void SetChild(unsigned char* item, uint32_t child) { StoreLittleEndian32(item, child); }
tPRec Addr(const unsigned char* item) { return LoadLittleEndian32(item + 4); }
void SetAddr(unsigned char* item, tPRec address) { StoreLittleEndian32(item + 4, address); }

// Keeps a page from eviction while others are fetched.
class PageLock {
 public:
  PageLock(CPageCache* cache, unsigned char* page) : cache_(cache), page_(page) { cache_->Lock(page_); }
  ~PageLock() { cache_->Unlock(page_); }
  PageLock(const PageLock&) = delete;
  PageLock& operator=(const PageLock&) = delete;

 private:
  CPageCache* cache_;
  unsigned char* page_;
};

// Raised whenever the index pages change other than through their keys.
uint64_t gIndexHintEpoch = 1;

}  // namespace

OSErr CKey::IKey(const tFieldSchema* fieldSchema, int16_t table, int16_t number, CSuperBlock* superBlock,
                 CPageCache* pageCache, CBlockFile* blockFile, CStorMan** shared) {
  field = fieldSchema;
  fieldNumber = number;
  NoteReordered();
  super = superBlock;
  cache = pageCache;
  file = blockFile;
  keyHdr = super->GetKeyHdr(table, number);
  const bool isUnsigned = (field->flags & kFieldUnsigned) != 0;
  switch (field->type) {
    case kLong:
    case kCharLong: order = isUnsigned ? Order::kUnsigned32 : Order::kSigned32; break;
    case kShort:
    case kCharShort: order = isUnsigned ? Order::kUnsigned16 : Order::kSigned16; break;
    case kByte:
    case kChar: order = isUnsigned ? Order::kUnsigned8 : Order::kSigned8; break;
    case kDate:
    case kTime: order = Order::kUnsigned32; break;
    case kString: order = Order::kText; break;
    default: order = Order::kGeneral; break;
  }
  itemSize = int16_t(field->length + kKeyOffset);
  capacity = int16_t(kItemArea / itemSize);
  // A split must leave an item on both sides after one moves up.
  if (!keyHdr || field->length == 0 || capacity < 3) return paramErr;
  if (!*shared) {
    auto* manager = new CStorMan;
    tBlockHdr hdr;
    hdr.signature = kIndexBlockSig;
    hdr.word = 0xFFFF;
    hdr.number = 0;
    manager->IStorMan(int16_t(kPageSize), 0, super, file, hdr);
    manager->SetMarkOffset(6);
    *shared = manager;
  }
  pages = *shared;
  wanted.assign(size_t(itemSize) + 256, 0);
  ClearPosition();
  return noErr;
}

OSErr CKey::Damaged() {
  gForceReindex = true;
  return kBlockStructureErr;
}

OSErr CKey::Fetch(tPPtr position, unsigned char** page) {
  OSErr error = cache->Get(position, page);
  if (error == kBlockStructureErr) return Damaged();
  if (error != noErr) return error;
  if (Count(*page) > capacity) return Damaged();
  return noErr;
}

unsigned char* CKey::Item(unsigned char* page, int index) const {
  return page + kHeaderSize + (index - 1) * itemSize;
}

const unsigned char* CKey::Item(const unsigned char* page, int index) const {
  return page + kHeaderSize + (index - 1) * itemSize;
}

uint8_t CKey::PageKind() const {
  return uint8_t((field->length * 8) | field->type);
}

namespace {

template <class T>
int16_t OrderOf(const void* a, const void* b) {
  T x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return int16_t((x > y) - (x < y));
}

// How two stored keys of one kind compare, made a type so that a page's search inlines it.
template <class T>
struct KeyIntegerOrder {
  int16_t operator()(const unsigned char* a, const unsigned char* b) const { return OrderOf<T>(a, b); }
};

// Texts as MatchPStrings orders them, a stored length byte beyond the room read as cut to
// it; the sought text is cut to its own room (a Find's, to none).
struct KeyTextOrder {
  int room;
  int soughtRoom;
  int16_t operator()(const unsigned char* stored, const unsigned char* sought) const {
    return MatchTexts(stored + 1, std::min<int>(stored[0], room), sought + 1, std::min<int>(sought[0], soughtRoom));
  }
};

// Equal keys order by record address, 0 in the sought item matching any.
template <class KeyOrder>
[[gnu::always_inline]] inline int16_t CompareItemsBy(const KeyOrder& compare, const unsigned char* stored,
                                                    const unsigned char* sought) {
  int16_t c = compare(stored + kKeyOffset, sought + kKeyOffset);
  int32_t a = int32_t(Addr(stored)), w = int32_t(Addr(sought));
  if (c == 0 && a != 0 && w != 0 && a != w) c = a > w ? 1 : -1;
  return c;
}

}  // namespace

int16_t CKey::GeneralCompare(const void* stored, const void* sought) const {
  return schm_cmp(*field, stored, sought, kCompareLimit);
}

template <class Visit>
decltype(auto) CKey::WithKeyOrder(Visit&& visit) const {
  switch (order) {
    case Order::kSigned32: return visit(KeyIntegerOrder<int32_t>{});
    case Order::kUnsigned32: return visit(KeyIntegerOrder<uint32_t>{});
    case Order::kSigned16: return visit(KeyIntegerOrder<int16_t>{});
    case Order::kUnsigned16: return visit(KeyIntegerOrder<uint16_t>{});
    case Order::kSigned8: return visit(KeyIntegerOrder<int8_t>{});
    case Order::kUnsigned8: return visit(KeyIntegerOrder<uint8_t>{});
    case Order::kText: {
      const int room = std::min<int>(field->length, kCompareLimit) - 1;
      if (!wildcards) return visit(KeyTextOrder{room, room});
      // With no "@" in it, a sought text compares as the field's general comparison has it:
      // the stored text cut to the room, the sought one whole.
      if (plainSought) return visit(KeyTextOrder{room, 255});
      break;
    }
    case Order::kGeneral: break;
  }
  return visit([this](const unsigned char* a, const unsigned char* b) { return GeneralCompare(a, b); });
}

int16_t CKey::CompareKeys(const void* stored, const void* sought) const {
  return WithKeyOrder([&](const auto& compare) {
    return compare(static_cast<const unsigned char*>(stored), static_cast<const unsigned char*>(sought));
  });
}

int16_t CKey::CompareItems(const unsigned char* stored, const unsigned char* sought) const {
  return WithKeyOrder([&](const auto& compare) { return CompareItemsBy(compare, stored, sought); });
}

int CKey::BSearch(unsigned char* page, const unsigned char* sought) const {
  return WithKeyOrder([&](const auto& compare) { return BSearchBy(compare, page, sought); });
}

// The last item not after the sought one, carried over the equal items that follow; 0
// when the sought item is before every item.
template <class KeyOrder>
int CKey::BSearchBy(const KeyOrder& compare, const unsigned char* page, const unsigned char* sought) const {
  int n = Count(page);
  if (n == 0) return 0;
  int lo = 1, found = 0;
  if (n >= 2) {
    int hi = n;
    for (;;) {
      int mid = (lo + hi) / 2;
      int16_t c = CompareItemsBy(compare, Item(page, mid), sought);
      if (c == 0) {
        found = mid;
        break;
      }
      if (c > 0)
        hi = mid;
      else
        lo = mid + 1;
      if (lo >= hi) break;
    }
  }
  if (found == 0) {
    const unsigned char* item = Item(page, lo);
    int16_t c = compare(item + kKeyOffset, sought + kKeyOffset);
    int32_t a = int32_t(Addr(item)), w = int32_t(Addr(sought));
    if ((c == 0 && a != 0 && w != 0 && a > w) || c > 0) {
      if (lo == 1) return 0;
      found = lo - 1;
    } else {
      found = lo;
    }
  }
  tPRec w = Addr(sought);
  while (found < n) {
    const unsigned char* next = Item(page, found + 1);
    tPRec a = Addr(next);
    if (compare(next + kKeyOffset, sought + kKeyOffset) != 0 || !(a == 0 || w == 0 || a == w)) break;
    ++found;
  }
  return found;
}

void CKey::BuildWanted(const void* key, tPRec address, uint32_t child, bool wholeString) {
  auto* bytes = static_cast<const unsigned char*>(key);
  size_t length = wholeString && field->type == kString ? size_t(bytes[0]) + 1 : field->length;
  // Zeros up to the end of the field as stored, wherever the key given stops short of it.
  std::fill_n(wanted.begin(), kKeyOffset + std::max<size_t>(length, field->length), 0);
  SetChild(wanted.data(), child);
  SetAddr(wanted.data(), address);
  std::memcpy(wanted.data() + kKeyOffset, bytes, length);
}

OSErr CKey::Search(const unsigned char* sought, tPRec* result, tPPtr* leaf, int* index) {
  *result = 0;
  tPPtr position = keyHdr->GetRoot();
  int height = keyHdr->GetHeight();
  if (position == 0) return noErr;
  if (height < 1 || height > kMaxHeight) return Damaged();
  unsigned char* page = nullptr;
  for (int level = 1; level < height; ++level) {
    if (OSErr error = Fetch(position, &page)) return error;
    int i = BSearch(page, sought);
    position = i ? Child(Item(page, i)) : FirstChild(page);
    if (position == 0) return Damaged();
  }
  if (OSErr error = Fetch(position, &page)) return error;
  int i = BSearch(page, sought);
  if (i == 0) {
    tPPtr prev = PrevLeaf(page);
    if (prev == 0) return noErr;
    if (OSErr error = Fetch(prev, &page)) return error;
    if (Count(page) == 0) return Damaged();
    position = prev;
    i = Count(page);
  }
  const unsigned char* item = Item(page, i);
  if (CompareKeys(item + kKeyOffset, sought + kKeyOffset) != 0) return noErr;
  tPRec r = Addr(item), w = Addr(sought);
  if (r != 0 && (w == 0 || r == w)) *result = r;
  *leaf = position;
  *index = i;
  return noErr;
}

OSErr CKey::Locate(const unsigned char* sought, tPRec* result) {
  *result = 0;
  tPPtr leaf = 0;
  int index = 0;
  OSErr error = Search(sought, result, &leaf, &index);
  if (error == noErr && *result != 0)
    curPage = leaf, curIndex = uint16_t(index);
  else
    ClearPosition(), *result = 0;
  return error;
}

OSErr CKey::Find(const void* key, tPRec* address) {
  BuildWanted(key, 0, 0, true);
  wildcards = true;
  const unsigned char* sought = wanted.data() + kKeyOffset;
  plainSought = order == Order::kText && !GrepModeEnabled() && std::memchr(sought + 1, '@', sought[0]) == nullptr;
  OSErr error = Locate(wanted.data(), address);
  wildcards = plainSought = false;
  return error;
}

OSErr CKey::FindUnique(const void* key, tPRec address) {
  tPRec found = 0;
  return FindUniqueAndGetAddr(key, address, &found);
}

OSErr CKey::FindUniqueAndGetAddr(const void* key, tPRec address, tPRec* found) {
  BuildWanted(key, address, 0, false);
  return Locate(wanted.data(), found);
}

OSErr CKey::ReportDuplicate(const void* key) {
  Str255 value;
  schm_print_safe(*field, value, key);
  int16_t table = keyHdr->GetTable();
  static const unsigned char kNoName[1] = {0};
  ConstStringPtr tableName = table >= 0 && table < gSchema8.tableCount ? gSchema8.tables[table].name : kNoName;
  char message[1024];
  my_snprintf(message, sizeof message, "dup primary key: %#s.%#s='%#s'", tableName, field->name, value);
  ConsoleOutput("[ERROR] %s ", message);
  if (gGodMode) return noErr;
  return kDuplicateKeyErr;
}

void ForgetIndexHints() {
  ++gIndexHintEpoch;
}

void CKey::ForgetHints() {
  std::fill(std::begin(hints), std::end(hints), 0);
  recentPage = 0;
  hintEpoch = gIndexHintEpoch;
}

void CKey::NoteHint(tPPtr leaf) {
  if (hintEpoch != gIndexHintEpoch) ForgetHints();
  tPPtr* end = std::find(std::begin(hints), std::end(hints) - 1, leaf);
  std::move_backward(std::begin(hints), end, end + 1);
  hints[0] = leaf;
}

// A leaf takes the item without a search from the root when the item lies after its first
// item and before its last (or anywhere after the first in the rightmost leaf): the
// separators above already send such an item there, and it changes neither. A unique
// index also needs the neighbours' keys to differ from the item's, or it searches for the
// duplicate as usual.
bool CKey::InsertHinted(const unsigned char* item, bool unique) {
  if (hintEpoch != gIndexHintEpoch) {
    ForgetHints();
    return false;
  }
  return WithKeyOrder([&](const auto& compare) { return InsertHintedBy(compare, item, unique); });
}

template <class KeyOrder>
bool CKey::InsertHintedBy(const KeyOrder& compare, const unsigned char* item, bool unique) {
  const uint8_t kind = PageKind();
  for (int h = 0; h < kHints && hints[h] != 0; ++h) {
    unsigned char* page = nullptr;
    if (cache->Get(hints[h], &page) != noErr) {
      ForgetHints();
      return false;
    }
    const int n = Count(page);
    if (page[1] != kind || n < 1 || n >= capacity) continue;
    // Most often the item goes last, after the rightmost leaf's last item.
    int after = n;
    if (CompareItemsBy(compare, Item(page, n), item) >= 0) {
      if (CompareItemsBy(compare, Item(page, 1), item) >= 0) continue;
      after = BSearchBy(compare, page, item);
    } else if (NextLeaf(page) != 0) {
      continue;
    }
    if (unique) {
      if (compare(Item(page, after) + kKeyOffset, item + kKeyOffset) == 0) return false;
      if (after < n && compare(Item(page, after + 1) + kKeyOffset, item + kKeyOffset) == 0) return false;
    }
    std::memmove(Item(page, after + 2), Item(page, after + 1), size_t((n - after) * itemSize));
    std::memcpy(Item(page, after + 1), item, size_t(itemSize));
    SetCount(page, n + 1);
    cache->Written(page);
    recentPage = hints[h];
    recentIndex = uint16_t(after + 1);
    NoteHint(hints[h]);
    return true;
  }
  return false;
}

OSErr CKey::Insert(void* key, tPRec address, uint32_t recordNumber) {
  if (address == 0) QS_FAIL("bad record address");
  recentPage = 0;
  auto* bytes = static_cast<unsigned char*>(key);
  if (field->type == kString && bytes[0] >= field->length) bytes[0] = uint8_t(field->length - 1);
  tPPtr root = keyHdr->GetRoot();
  if ((root == 0) != (keyHdr->GetHeight() == 0) || keyHdr->GetHeight() > kMaxHeight) return Damaged();
  if (root != 0) {
    BuildWanted(key, address, recordNumber, false);
    if (InsertHinted(wanted.data(), (field->flags & kFieldPrimary) != 0)) return noErr;
  }
  // Any record of the value, wherever the new item would land, is a duplicate.
  if (field->flags & kFieldPrimary) {
    BuildWanted(key, 0, 0, false);
    tPRec found = 0;
    tPPtr leaf = 0;
    int index = 0;
    if (OSErr error = Search(wanted.data(), &found, &leaf, &index)) return error;
    if (found != 0) {
      if (OSErr error = ReportDuplicate(key)) return error;
    }
  }
  BuildWanted(key, address, recordNumber, false);
  std::vector<unsigned char> item(wanted.begin(), wanted.begin() + itemSize);
  bool carry = false;
  if (OSErr error = XInsert(item.data(), root, 1, &carry)) return error;
  if (!carry) return noErr;
  tPPtr position = 0;
  unsigned char* page = nullptr;
  if (OSErr error = Alloc(&position, &page)) return error;
  SetFirstChild(page, root);
  std::memcpy(Item(page, 1), item.data(), size_t(itemSize));
  SetCount(page, 1);
  keyHdr->SetRoot(position);
  keyHdr->IncrHeight();
  cache->Written(page);
  return noErr;
}

OSErr CKey::XInsert(unsigned char* item, tPPtr position, int level, bool* carry) {
  *carry = false;
  int height = keyHdr->GetHeight();
  if (position == 0) {
    if (level != 1 || height != 0) return Damaged();
    *carry = true;
    return noErr;
  }
  unsigned char* page = nullptr;
  if (OSErr error = Fetch(position, &page)) return error;
  bool leaf = level >= height;
  if (!leaf) {
    int i = BSearch(page, item);
    tPPtr child = i ? Child(Item(page, i)) : FirstChild(page);
    bool up = false;
    if (OSErr error = XInsert(item, child, level + 1, &up)) return error;
    if (!up) return noErr;
    if (OSErr error = Fetch(position, &page)) return error;
  }
  if (InsItem(page, item)) {
    if (leaf) NoteHint(position);
    return noErr;
  }
  if (OSErr error = Split(page, position, item, leaf)) return error;
  if (leaf) {
    NoteHint(position);
    NoteHint(splitNew);
  }
  *carry = true;
  return noErr;
}

bool CKey::InsItem(unsigned char* page, const unsigned char* item) {
  int n = Count(page);
  if (n >= capacity) return false;
  int after = BSearch(page, item);
  std::memmove(Item(page, after + 2), Item(page, after + 1), size_t((n - after) * itemSize));
  std::memcpy(Item(page, after + 1), item, size_t(itemSize));
  SetCount(page, n + 1);
  cache->Written(page);
  return true;
}

// Splits the full page A around the item; the item becomes the separator to carry up.
OSErr CKey::Split(unsigned char* pageA, tPPtr positionA, unsigned char* item, bool leaf) {
  PageLock lockA(cache, pageA);
  tPPtr positionB = 0;
  unsigned char* pageB = nullptr;
  if (OSErr error = Alloc(&positionB, &pageB)) return error;
  splitNew = positionB;
  // Keys added in order (sequence numbers, dates, references) would leave every page they
  // fill half empty: an item after the last of the rightmost leaf starts a page of its own
  // and the full one stays full.
  const int n = Count(pageA);
  const bool appended = leaf && NextLeaf(pageA) == 0 && CompareItems(Item(pageA, n), item) < 0;
  int m = appended ? n : capacity / 2;
  if (!appended && CompareItems(Item(pageA, m), item) > 0) --m;
  int moved = n - m;
  std::memcpy(Item(pageB, 1), Item(pageA, m + 1), size_t(moved * itemSize));
  SetCount(pageB, moved);
  SetCount(pageA, m);
  InsItem(appended || CompareItems(Item(pageB, 1), item) <= 0 ? pageB : pageA, item);
  std::memcpy(item, Item(pageB, 1), size_t(itemSize));
  SetChild(item, positionB);
  if (!leaf) {
    SetFirstChild(pageB, Child(Item(pageB, 1)));
    std::memmove(Item(pageB, 1), Item(pageB, 2), size_t((Count(pageB) - 1) * itemSize));
    SetCount(pageB, Count(pageB) - 1);
  } else {
    tPPtr oldNext = NextLeaf(pageA);
    SetPrevLeaf(pageB, positionA);
    SetNextLeaf(pageB, oldNext);
    SetNextLeaf(pageA, positionB);
    if (oldNext != 0) {
      PageLock lockB(cache, pageB);
      unsigned char* next = nullptr;
      if (OSErr error = Fetch(oldNext, &next)) return error;
      SetPrevLeaf(next, positionB);
      cache->Written(next);
    }
  }
  cache->Written(pageA);
  cache->Written(pageB);
  if (Count(pageA) == 0 || Count(pageB) == 0) QS_FAIL("empty node");
  return noErr;
}

OSErr CKey::Alloc(tPPtr* position, unsigned char** page) {
  if (OSErr error = pages->Alloc(position, nullptr)) return error;
  // Not Fetch: a page fresh from the free list still holds its link where the count goes.
  if (OSErr error = cache->Get(*position, page)) return error;
  unsigned char* p = *page;
  SetCount(p, 0);
  p[1] = PageKind();
  SetFirstChild(p, 0);
  SetPrevLeaf(p, 0);
  SetNextLeaf(p, 0);
  cache->Written(p);
  return noErr;
}

// The cached copy goes first so that it never overwrites the free-list link.
OSErr CKey::Free(tPPtr position, unsigned char* page) {
  // A freed page may come back as any index's page: no hint may name it.
  ForgetHints();
  cache->ClearLine(page);
  return pages->Dealloc(position);
}

OSErr CKey::Remove(const void* key, tPRec address) {
  // The hinted leaves stay leaves of the tree, their items still within the separators
  // around them, unless the removal frees a page (Free forgets them then).
  NoteReordered();
  tPPtr root = keyHdr->GetRoot();
  if (root == 0) return noErr;
  if (keyHdr->GetHeight() < 1 || keyHdr->GetHeight() > kMaxHeight) return Damaged();
  BuildWanted(key, address, 0, false);
  std::vector<unsigned char> item(wanted.begin(), wanted.begin() + itemSize);
  bool underflow = false;
  if (OSErr error = XRemove(item.data(), root, 1, &underflow)) return error;
  unsigned char* page = nullptr;
  if (OSErr error = Fetch(root, &page)) return error;
  if (Count(page) != 0) return noErr;
  tPPtr newRoot = FirstChild(page);
  if (OSErr error = Free(root, page)) return error;
  keyHdr->SetRoot(newRoot);
  keyHdr->DecrHeight();
  return noErr;
}

OSErr CKey::XRemove(const unsigned char* sought, tPPtr position, int level, bool* underflow) {
  *underflow = false;
  if (position == 0) return Damaged();
  unsigned char* page = nullptr;
  if (OSErr error = Fetch(position, &page)) return error;
  int i = BSearch(page, sought);
  int half = capacity / 2;
  if (level < keyHdr->GetHeight()) {
    tPPtr child = i ? Child(Item(page, i)) : FirstChild(page);
    bool childUnder = false;
    if (OSErr error = XRemove(sought, child, level + 1, &childUnder)) return error;
    if (!childUnder) return noErr;
    if (OSErr error = Fetch(position, &page)) return error;
    PageLock lock(cache, page);
    return Underflow(page, i, level, underflow);
  }
  if (i != 0) {
    unsigned char* item = Item(page, i);
    tPRec a = Addr(item), w = Addr(sought);
    if (CompareKeys(item + kKeyOffset, sought + kKeyOffset) == 0 && !(a != 0 && w != 0 && a != w)) {
      int n = Count(page);
      std::memmove(item, Item(page, i + 1), size_t((n - i) * itemSize));
      SetCount(page, n - 1);
      cache->Written(page);
      *underflow = n - 1 < half || (level == 1 && n - 1 == 0);
      return noErr;
    }
  }
  gForceReindex = true;
  return noErr;
}

// Rebalances the child A of C (the child of item s, or C's first child for s = 0) that
// fell below half, with a neighbour B: borrowing when B can spare items, merging else.
OSErr CKey::Underflow(unsigned char* pageC, int s, int level, bool* underflow) {
  *underflow = false;
  int nc = Count(pageC);
  if (nc == 0 || s > nc) return Damaged();
  tPPtr a = s ? Child(Item(pageC, s)) : FirstChild(pageC);
  int t = 0;
  tPPtr b = 0;
  bool right = true;
  if (s == 0) {
    t = 1;
  } else if (s > 1) {
    t = s - 1, right = false;
  } else if (nc >= 2) {
    t = 2;
  } else {
    right = false;
  }
  b = t ? Child(Item(pageC, t)) : FirstChild(pageC);
  if (a == 0 || b == 0 || a == b) return Damaged();
  bool leaf = level + 1 == keyHdr->GetHeight();
  unsigned char* pageA = nullptr;
  unsigned char* pageB = nullptr;
  if (OSErr error = Fetch(a, &pageA)) return error;
  PageLock lockA(cache, pageA);
  if (OSErr error = Fetch(b, &pageB)) return error;
  PageLock lockB(cache, pageB);
  const size_t is = size_t(itemSize);
  int na = Count(pageA), nb = Count(pageB), half = capacity / 2;
  // Takes another item's key and record address, keeping its own child.
  auto take = [&](unsigned char* to, const unsigned char* from) {
    std::memcpy(to + 4, from + 4, is - 4);
  };
  if (nb > half) {
    int k = (nb - half + 1) / 2;
    if (leaf && right) {
      std::memcpy(Item(pageA, na + 1), Item(pageB, 1), k * is);
      std::memmove(Item(pageB, 1), Item(pageB, k + 1), (nb - k) * is);
    } else if (leaf) {
      std::memmove(Item(pageA, k + 1), Item(pageA, 1), na * is);
      std::memcpy(Item(pageA, 1), Item(pageB, nb - k + 1), k * is);
    } else if (right) {
      unsigned char* x = Item(pageA, na + 1);
      take(x, Item(pageC, t));
      SetChild(x, FirstChild(pageB));
      std::memcpy(Item(pageA, na + 2), Item(pageB, 1), (k - 1) * is);
      take(Item(pageC, t), Item(pageB, k));
      SetFirstChild(pageB, Child(Item(pageB, k)));
      std::memmove(Item(pageB, 1), Item(pageB, k + 1), (nb - k) * is);
    } else {
      std::memmove(Item(pageA, k + 1), Item(pageA, 1), na * is);
      unsigned char* x = Item(pageA, k);
      take(x, Item(pageC, s));
      SetChild(x, FirstChild(pageA));
      std::memcpy(Item(pageA, 1), Item(pageB, nb - k + 2), (k - 1) * is);
      SetFirstChild(pageA, Child(Item(pageB, nb - k + 1)));
      take(Item(pageC, s), Item(pageB, nb - k + 1));
    }
    SetCount(pageA, na + k);
    SetCount(pageB, nb - k);
    if (leaf) {
      if (s) take(Item(pageC, s), Item(pageA, 1));
      if (t) take(Item(pageC, t), Item(pageB, 1));
    }
    cache->Written(pageA);
    cache->Written(pageB);
    cache->Written(pageC);
    return noErr;
  }
  if (leaf) {
    tPPtr neighbour = 0;
    if (right) {
      std::memcpy(Item(pageA, na + 1), Item(pageB, 1), nb * is);
      neighbour = NextLeaf(pageB);
      SetNextLeaf(pageA, neighbour);
    } else {
      std::memmove(Item(pageA, nb + 1), Item(pageA, 1), na * is);
      std::memcpy(Item(pageA, 1), Item(pageB, 1), nb * is);
      take(Item(pageC, s), Item(pageA, 1));
      neighbour = PrevLeaf(pageB);
      SetPrevLeaf(pageA, neighbour);
    }
    SetCount(pageA, na + nb);
    if (neighbour != 0) {
      unsigned char* other = nullptr;
      if (OSErr error = Fetch(neighbour, &other)) return error;
      if (right)
        SetPrevLeaf(other, a);
      else
        SetNextLeaf(other, a);
      cache->Written(other);
    }
  } else {
    if (right) {
      unsigned char* x = Item(pageA, na + 1);
      take(x, Item(pageC, t));
      SetChild(x, FirstChild(pageB));
      std::memcpy(Item(pageA, na + 2), Item(pageB, 1), nb * is);
    } else {
      std::memmove(Item(pageA, nb + 2), Item(pageA, 1), na * is);
      std::memcpy(Item(pageA, 1), Item(pageB, 1), nb * is);
      unsigned char* x = Item(pageA, nb + 1);
      take(x, Item(pageC, s));
      SetChild(x, FirstChild(pageA));
      SetFirstChild(pageA, FirstChild(pageB));
      if (t) take(Item(pageC, s), Item(pageC, t));
    }
    SetCount(pageA, na + nb + 1);
  }
  cache->Written(pageA);
  if (OSErr error = Free(b, pageB)) return error;
  int gone = t;
  if (t == 0) {
    SetFirstChild(pageC, a);
    gone = s;
  }
  std::memmove(Item(pageC, gone), Item(pageC, gone + 1), size_t(nc - gone) * is);
  SetCount(pageC, nc - 1);
  cache->Written(pageC);
  *underflow = nc - 1 < half;
  return noErr;
}

uint64_t CKey::MostItems() const {
  uint64_t pagesPerBlock = (file->BlockSize() - kBlockHdrSize) / kPageSize;
  return uint64_t(file->TotalBlocks()) * pagesPerBlock * uint64_t(capacity);
}

double CKey::EstimatePosition(const void* key, bool through) {
  tPPtr position = keyHdr->GetRoot();
  const int height = keyHdr->GetHeight();
  if (position == 0 || height < 1 || height > kMaxHeight) return 0;
  BuildWanted(key, 0, 0, true);
  const unsigned char* sought = wanted.data() + kKeyOffset;
  double at = 0, share = 1;
  for (int level = 1; level <= height; ++level) {
    unsigned char* page = nullptr;
    if (Fetch(position, &page) != noErr) return at;
    // The page's items that order below the key (or at or below it).
    const int n = Count(page);
    int below = 0;
    for (int hi = n; below < hi;) {
      const int mid = (below + hi) / 2;
      const int16_t c = CompareKeys(Item(page, mid + 1) + kKeyOffset, sought);
      if (c < 0 || (through && c == 0))
        below = mid + 1;
      else
        hi = mid;
    }
    if (level == height) return n > 0 ? at + share * below / n : at;
    at += share * below / (n + 1);
    share /= n + 1;
    position = below ? Child(Item(page, below)) : FirstChild(page);
    if (position == 0) return at;
  }
  return at;
}

OSErr CKey::First(tPRec* address) { return Edge(address, false); }
OSErr CKey::Last(tPRec* address) { return Edge(address, true); }

// Down the outermost children to the first or last item of the index.
OSErr CKey::Edge(tPRec* address, bool last) {
  *address = 0;
  ClearPosition();
  tPPtr position = keyHdr->GetRoot();
  int height = keyHdr->GetHeight();
  if (position == 0) return noErr;
  if (height < 1 || height > kMaxHeight) return Damaged();
  unsigned char* page = nullptr;
  for (int level = 1; level < height; ++level) {
    if (OSErr error = Fetch(position, &page)) return error;
    if (!last) {
      position = FirstChild(page);
      continue;
    }
    if (Count(page) == 0) return Damaged();
    position = Child(Item(page, Count(page)));
  }
  if (OSErr error = Fetch(position, &page)) return error;
  if (Count(page) == 0) return noErr;
  curPage = position, curIndex = last ? uint16_t(Count(page)) : 1;
  *address = Addr(Item(page, curIndex));
  return noErr;
}

OSErr CKey::Next(tPRec* address) {
  *address = 0;
  if (curPage == 0 || keyHdr->GetRoot() == 0) return noErr;
  unsigned char* page = nullptr;
  if (OSErr error = Fetch(curPage, &page)) return error;
  if (curIndex < Count(page)) {
    ++curIndex;
    *address = Addr(Item(page, curIndex));
    return noErr;
  }
  PageLock lock(cache, page);
  tPPtr next = NextLeaf(page);
  if (next == 0) {
    ClearPosition();
    return noErr;
  }
  unsigned char* nextPage = nullptr;
  if (OSErr error = Fetch(next, &nextPage)) return error;
  if (Count(nextPage) == 0) return Damaged();
  curPage = next, curIndex = 1;
  *address = Addr(Item(nextPage, 1));
  return noErr;
}

OSErr CKey::Prev(tPRec* address) {
  *address = 0;
  if (curPage == 0 || keyHdr->GetRoot() == 0) return noErr;
  unsigned char* page = nullptr;
  if (OSErr error = Fetch(curPage, &page)) return error;
  int n = Count(page);
  if (curIndex >= 2 && curIndex <= n) {
    --curIndex;
    *address = Addr(Item(page, curIndex));
    return noErr;
  }
  tPPtr prev = PrevLeaf(page);
  if (curIndex != 1 || prev == 0) {
    ClearPosition();
    return noErr;
  }
  PageLock lock(cache, page);
  unsigned char* prevPage = nullptr;
  if (OSErr error = Fetch(prev, &prevPage)) return error;
  if (Count(prevPage) == 0) return Damaged();
  curPage = prev, curIndex = uint16_t(Count(prevPage));
  *address = Addr(Item(prevPage, curIndex));
  return noErr;
}

OSErr CKey::Here(tPRec* address, int32_t* recordNumber) {
  *address = 0;
  *recordNumber = -1;
  if (curPage == 0) return noErr;
  unsigned char* page = nullptr;
  if (OSErr error = Fetch(curPage, &page)) return error;
  if (curIndex < 1 || curIndex > Count(page)) return Damaged();
  *address = Addr(Item(page, curIndex));
  *recordNumber = int32_t(Child(Item(page, curIndex)));
  return noErr;
}

bool CKey::PositionOnRecent(tPRec address) {
  if (recentPage == 0 || hintEpoch != gIndexHintEpoch) return false;
  unsigned char* page = nullptr;
  if (cache->Get(recentPage, &page) != noErr) return false;
  if (page[1] != PageKind() || recentIndex < 1 || recentIndex > Count(page) || Count(page) > capacity) return false;
  if (Addr(Item(page, recentIndex)) != address) return false;
  curPage = recentPage;
  curIndex = recentIndex;
  return true;
}

bool CKey::CurrentLeaf(const unsigned char** items, int* count, int* index) {
  if (curPage == 0 || keyHdr->GetRoot() == 0) return false;
  unsigned char* page = nullptr;
  if (Fetch(curPage, &page) != noErr) return false;
  if (curIndex < 1 || curIndex > Count(page)) return Damaged(), false;
  // The walk reads the whole page and then goes on to a neighbour: both are asked for now.
  for (uint32_t offset = 0; offset < kPageSize; offset += 64) __builtin_prefetch(page + offset);
  if (tPPtr next = NextLeaf(page)) cache->PrefetchBucket(next);
  if (tPPtr prev = PrevLeaf(page)) cache->PrefetchBucket(prev);
  *items = Item(page, 1);
  *count = Count(page);
  *index = curIndex - 1;
  return true;
}

bool CKey::StepLeaf(bool forward) {
  if (curPage == 0 || keyHdr->GetRoot() == 0) return false;
  unsigned char* page = nullptr;
  if (Fetch(curPage, &page) != noErr) return false;
  tPPtr other = forward ? NextLeaf(page) : PrevLeaf(page);
  if (other == 0) {
    ClearPosition();
    return false;
  }
  if (Fetch(other, &page) != noErr) return false;
  if (Count(page) == 0) return Damaged(), false;
  curPage = other;
  curIndex = forward ? 1 : uint16_t(Count(page));
  return true;
}

const void* CKey::KeyPtr() {
  // Zero for a number, an empty string for text.
  static const unsigned char kZero[16] = {};
  if (curPage == 0) {
    switch (field->type) {
      case kLong:
      case kDate:
      case kShort:
      case kCharShort:
      case kDouble:
      case kByte:
      case kChar:
        return kZero;
      default:
        QS_FAIL("keyptr: unknown type");
    }
  }
  unsigned char* page = nullptr;
  if (Fetch(curPage, &page) != noErr || curIndex < 1 || curIndex > Count(page)) return kZero;
  return Item(page, curIndex) + kKeyOffset;
}

// A page for the shape check (whole, or its leading bytes for a leaf): from the heads when
// the page cache does not hold a newer copy, with Fetch's test of its count, else fetched.
OSErr CKey::FetchPage(tPPtr position, const IndexPageHeads* heads, bool whole, const unsigned char** page) {
  if (heads != nullptr && !cache->Holds(position)) {
    const uint32_t size = file->BlockSize();
    const unsigned char* kept = whole ? heads->FindUpper(position, size) : heads->Find(position, size);
    if (kept != nullptr) {
      if (Count(kept) > capacity) return Damaged();
      *page = kept;
      return noErr;
    }
  }
  unsigned char* fetched = nullptr;
  OSErr error = Fetch(position, &fetched);
  *page = fetched;
  return error;
}

// Level by level from the root, so that a page met twice (a cycle) cannot recurse without
// end: every page readable and not empty, internal pages down to the height, and the leaves
// childless and chained both ways in tree order, as Next and Prev walk them.
OSErr CKey::CheckShape(const IndexPageHeads* heads, uint64_t* items) {
  if (items != nullptr) *items = 0;
  tPPtr root = keyHdr->GetRoot();
  int height = keyHdr->GetHeight();
  if (root == 0) return height == 0 ? OSErr(noErr) : Damaged();
  if (height < 1 || height > kMaxHeight) return Damaged();
  std::vector<tPPtr> level{root};
  for (int depth = 1; depth < height; ++depth) {
    std::vector<tPPtr> below;
    for (tPPtr at : level) {
      const unsigned char* bytes = nullptr;
      if (OSErr error = FetchPage(at, heads, true, &bytes)) return error;
      const int count = Count(bytes);
      if (count == 0) return Damaged();
      below.push_back(FirstChild(bytes));
      for (int i = 1; i <= count; ++i) below.push_back(Child(Item(bytes, i)));
      if (below.size() > MostItems()) return Damaged();
    }
    level = std::move(below);
  }
  for (size_t i = 0; i < level.size(); ++i) {
    const unsigned char* page = nullptr;
    if (OSErr error = FetchPage(level[i], heads, false, &page)) return error;
    if ((Count(page) == 0 && level.size() > 1) || FirstChild(page) != 0 ||
        PrevLeaf(page) != (i == 0 ? 0 : level[i - 1]) || NextLeaf(page) != (i + 1 == level.size() ? 0 : level[i + 1]))
      return Damaged();
    // Entries naming a record number other than their record's slot.
    if (heads != nullptr && heads->ChecksRecordNumbers() &&
        !(cache->Holds(level[i]) ? IndexPageHeads::RecordNumbersKept(page, uint16_t(itemSize))
                                 : heads->RecordNumbersKept(level[i], file->BlockSize(), uint16_t(itemSize))))
      return Damaged();
    if (items != nullptr) *items += uint64_t(Count(page));
  }
  return noErr;
}

OSErr CKey::WalkTree(WalkFunc callback, void* reference) {
  tPRec address = 0;
  if (OSErr error = First(&address)) return error;
  // A leaf chain longer than the file can hold has a cycle.
  uint64_t most = MostItems(), steps = 0;
  while (address != 0) {
    if (++steps > most) return Damaged();
    int32_t recordNumber = -1;
    if (OSErr error = Here(&address, &recordNumber)) return error;
    callback(address, uint32_t(recordNumber), KeyPtr(), reference);
    if (OSErr error = Next(&address)) return error;
  }
  return noErr;
}
