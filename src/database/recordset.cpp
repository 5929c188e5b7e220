// Record sets. The representation follows the population: no storage for an empty or full
// set, the members inline for up to 20 of them, and beyond that a bitmap of one bit per
// index. Bitmap layout: index i is bit 0x80 >> (i & 7) of byte i >> 3, bits past the extent
// are always 0, and the bitmap has ((extent - 1) >> 5) + 1 32-bit words (at least one).
// Word-wide operations (and, or, popcount) do not care how the bytes sit in a word; the
// ordered scans read each word big-endian so that index 32j + k is bit 31 - k.
//
// Bitmaps of 100,000 bytes or more are recycled through a cache of 10 handles, and an
// emptied set keeps its bitmap as a spare for the next time it grows one.
#include "database/recordset.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <vector>

#include "database/byteorder.h"
#include "foundation/core/error.h"
#include "foundation/core/fail.h"
#include "platform/memory.h"

namespace {

constexpr Size kCachedHandleSize = 100000;
constexpr size_t kHandleCacheEntries = 10;
constexpr Size kCacheSlack = 4;
// Above any table's extent: a stored text naming more is damaged, not a set to build.
constexpr int64_t kMaxUnflattenExtent = kMaxSetExtent;

enum { kAnd, kOr, kAndNot, kXor };

struct CachedHandle {
  Handle handle;
  Size size;
};
// The handles still cached are freed when the process ends.
struct HandleCacheEntries : std::vector<CachedHandle> {
  ~HandleCacheEntries() {
    for (CachedHandle& entry : *this) DisposeHandle(entry.handle);
  }
};
// The static has the derived type, so the entries' destructor runs at exit although callers see a
// plain vector.
std::vector<CachedHandle>& HandleCache() {
  static HandleCacheEntries cache;
  return cache;
}

// On a little-endian host, index 0 (0x80 of byte 0) loads as 0x00000080; swapped it is 0x80000000,
// so a count of leading zeros gives the lowest index.
uint32_t OrderedWord(const uint32_t* words, int32_t j) {
  uint32_t w = words[j];
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap32(w);
  return w;
}

void ResizeOrDie(Handle h, Size size) {
  SetHandleSize(h, size);
  if (MemError() != noErr) CError::SevereMacError(MemError());
}

Handle NewOrDie(Size size) {
  Handle h = NewHandle(size);
  CheckAllocation(h);
  return h;
}

// The index of the n-th set bit (n from 1) of an ordered word that has at least n.
int32_t NthInWord(uint32_t ordered, int32_t n) {
  // Each pass drops the leading set bit until the n-th is in front: for 0xA0000000 and n = 2, bit
  // 0 is cleared and 2 is returned.
  for (;;) {
    int32_t k = std::countl_zero(ordered);
    if (--n == 0) return k;
    ordered &= ~(0x80000000u >> k);
  }
}

bool ParseHex(std::string_view digits, uint32_t* value) {
  if (digits.empty()) return false;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *value, 16);
  return error == std::errc() && end == digits.data() + digits.size();
}

// The whole text must be digits, but a leading minus is accepted, so the caller has to reject
// negative numbers itself.
bool ParseDecimal(std::string_view digits, int64_t* value) {
  if (digits.empty()) return false;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *value, 10);
  return error == std::errc() && end == digits.data() + digits.size();
}

}  // namespace

CSet::~CSet() {
  ReleaseHandle(bitmap);
  ReleaseHandle(spare);
  DisposeHandle(sparseList);
}

// Starts the set afresh whatever it held. In sparse mode the members go to a growing list in the
// order they come, and state stays kSetEmpty until NormaliseSparse turns the list into an ordinary
// set.
void CSet::ISet(int32_t n, bool sparseMode, int32_t capacity) {
  ReleaseMaps();
  DisposeHandle(sparseList);
  sparseList = nullptr;
  state = kSetEmpty;
  extent = n < 0 ? 0 : n;
  count = 0;
  sparse = sparseMode;
  if (sparse) sparseList = NewOrDie(Size(capacity < 0 ? 0 : capacity) * 4);
}

CSet* CSet::Copy() {
  auto* copy = new CSet;
  // A thin bitmap is copied member by member, so the copy becomes an inline list: 5 members in an
  // extent of 1000 qualify, since 1000 > 500. ISet gives the copy the same extent first.
  if (state == kSetBitmap && !sparse && int64_t(extent) > int64_t(count) * 100 && count < kListLimit) {
    copy->ISet(extent);
    for (int32_t i = NextMember(0); i >= 0; i = NextMember(i + 1)) copy->Select(i);
    return copy;
  }
  copy->state = state;
  copy->extent = extent;
  copy->count = count;
  copy->sparse = sparse;
  std::memcpy(copy->members, members, sizeof members);
  if (bitmap != nullptr) {
    Size bytes = Size(WordsFor(extent)) * 4;
    copy->bitmap = AllocateHandle(bytes);
    // A recycled handle can be a word longer than asked and still hold old bits, so the copy goes
    // by the extent's words and not by the handle's size.
    std::memcpy(*copy->bitmap, *bitmap, size_t(bytes));
    copy->groups = groups;
  }
  if (sparseList != nullptr) {
    Size bytes = GetHandleSize(sparseList);
    copy->sparseList = NewOrDie(bytes);
    std::memcpy(*copy->sparseList, *sparseList, size_t(bytes));
  }
  return copy;
}

// ---- Handles ----------------------------------------------------------------------------

Handle CSet::AllocateHandle(Size size) {
  std::vector<CachedHandle>& cache = HandleCache();
  if (size < kCachedHandleSize || cache.empty()) return NewOrDie(size);
  size_t best = cache.size();
  for (size_t k = 0; k < cache.size(); ++k) {
    Size s = cache[k].size;
    if (s >= size && s <= size + kCacheSlack && (best == cache.size() || s < cache[best].size)) best = k;
  }
  if (best != cache.size()) {
    Handle h = cache[best].handle;
    cache.erase(cache.begin() + std::ptrdiff_t(best));
    return h;
  }
  // ReleaseHandle adds nothing to a full cache, so the oldest entry goes here. Otherwise ten sizes
  // that fit no request would block the cache for good.
  if (cache.size() >= kHandleCacheEntries) {
    DisposeHandle(cache.front().handle);
    cache.erase(cache.begin());
  }
  return NewOrDie(size);
}

void CSet::ReleaseHandle(Handle h) {
  if (h == nullptr) return;
  std::vector<CachedHandle>& cache = HandleCache();
  Size size = GetHandleSize(h);
  if (cache.size() < kHandleCacheEntries && size >= kCachedHandleSize) {
    cache.push_back({h, size});
    return;
  }
  DisposeHandle(h);
}

std::string CSet::NetworkHexEncodeLongs(const uint32_t* words, int32_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(size_t(n < 0 ? 0 : n) * 8, '0');
  for (int32_t j = 0; j < n; ++j) {
    uint32_t w = words[j];
    // Digits are filled from the right, lowest four bits first, so 0x1f becomes 0000001f whatever
    // the host's byte order.
    for (int d = 7; d >= 0; --d, w >>= 4) text[size_t(j) * 8 + size_t(d)] = kDigits[w & 15];
  }
  return text;
}

// ---- Representation helpers -------------------------------------------------------------

int32_t CSet::WordsFor(int32_t n) {
  // 32 indices need one word and 33 need two; n = 0 works out as 0 words and is raised to 1, so a
  // bitmap is never without storage.
  int32_t words = ((n - 1) >> 5) + 1;
  return words < 1 ? 1 : words;
}

uint32_t* CSet::Words() const { return reinterpret_cast<uint32_t*>(*bitmap); }

void CSet::CheckNotSparse() const {
  if (sparse) QS_FAIL("sparse set");
}

// Neither SetBit nor ClearBit touches count: the caller adjusts it, or runs Recount afterwards.
// The group mark must be set with the bit, because NextMember skips unmarked runs and would miss
// the member.
void CSet::SetBit(int32_t i) {
  DropRanksAfter(i);
  reinterpret_cast<unsigned char*>(*bitmap)[i >> 3] |= uint8_t(0x80 >> (i & 7));
  MarkGroup(i >> 5);
}

void CSet::ClearBit(int32_t i) {
  DropRanksAfter(i);
  reinterpret_cast<unsigned char*>(*bitmap)[i >> 3] &= uint8_t(~(0x80 >> (i & 7)));
  const uint32_t* words = Words();
  if (words[i >> 5] != 0) return;
  // The word is now empty, but the mark covers kGroupWords words and may go only when all of them
  // are empty.
  const int32_t first = (i >> 5) / kGroupWords * kGroupWords, end = std::min(first + kGroupWords, WordsFor(extent));
  for (int32_t j = first; j < end; ++j)
    if (words[j] != 0) return;
  groups[size_t(first / kGroupWords) >> 6] &= ~(uint64_t(1) << ((first / kGroupWords) & 63));
}

// Room for the groups of the present extent's words, all marked or all clear.
void CSet::SizeGroups(bool filled) {
  const int32_t runs = (WordsFor(extent) + kGroupWords - 1) / kGroupWords;
  // A filled table also marks runs past the last word. NextMember looks at the words behind a
  // mark, so a mark over empty words costs it time but gives no false member.
  groups.assign(size_t(runs + 63) / 64, filled ? ~uint64_t(0) : 0);
}

bool CSet::BitAt(int32_t i) const {
  return (reinterpret_cast<const unsigned char*>(*bitmap)[i >> 3] & (0x80 >> (i & 7))) != 0;
}

// Rebuilds count and the group marks from the bits and discards the ranks. It must follow any
// change that writes whole bytes or words, and the tail must already be clear or its bits would be
// counted as members.
void CSet::Recount() {
  DropRanks();
  SizeGroups(false);
  const uint32_t* words = Words();
  int32_t n = WordsFor(extent);
  int64_t total = 0;
  // Empty and full words are the common ones: a search leaves a few records or many.
  for (int32_t j = 0; j < n; ++j) {
    if (words[j] == 0) continue;
    total += words[j] == 0xFFFFFFFFu ? 32 : std::popcount(words[j]);
    MarkGroup(j);
  }
  count = int32_t(total);
}

// Clears the bits from the extent to the end of the last word.
void CSet::ClearTail() {
  // With an extent of 70 there are three words, so bits 70 to 95 are cleared. The index is 64 bits
  // wide so that rounding up to a whole word cannot overflow it.
  int32_t n = WordsFor(extent);
  for (int64_t i = extent; i < int64_t(n) * 32; ++i) ClearBit(int32_t(i));
}

void CSet::ReleaseMaps() {
  ReleaseHandle(bitmap);
  bitmap = nullptr;
  ReleaseHandle(spare);
  spare = nullptr;
}

// The extent stays as it was, and so does sparse mode. The bitmap moves to spare, where AllocMap
// picks it up, and an older spare is released first because there is room for one.
void CSet::MakeEmpty() {
  DropRanks();
  if (bitmap != nullptr) {
    ReleaseHandle(spare);
    spare = bitmap;
    bitmap = nullptr;
  }
  DisposeHandle(sparseList);
  sparseList = nullptr;
  state = kSetEmpty;
  count = 0;
}

// Full means every index below the present extent, so with an extent of 0 this state has a count
// of 0.
void CSet::MakeAll() {
  DropRanks();
  ReleaseHandle(bitmap);
  bitmap = nullptr;
  DisposeHandle(sparseList);
  sparseList = nullptr;
  state = kSetAll;
  count = extent;
}

bool CSet::ListHas(int32_t i) const {
  for (int32_t k = 0; k < count; ++k)
    if (members[k] == i) return true;
  return false;
}

void CSet::ListRemove(int32_t i) {
  for (int32_t k = 0; k < count; ++k) {
    if (members[k] != i) continue;
    std::memmove(members + k, members + k + 1, size_t(count - k - 1) * sizeof(int32_t));
    --count;
    // The state has to follow the count, because the other methods read members by state: kSetOne
    // looks at members[0] without checking count.
    state = count == 0 ? kSetEmpty : count == 1 ? kSetOne : kSetList;
    return;
  }
}

// Changes the representation alone: members, count and extent stay the same. A set that is already
// a bitmap is left untouched, so callers use this freely before working on bits.
void CSet::AllocMap() {
  CheckNotSparse();
  if (state == kSetBitmap) return;
  DropRanks();
  Size bytes = Size(WordsFor(extent)) * 4;
  if (spare != nullptr) {
    bitmap = spare;
    spare = nullptr;
    // The spare may date from another extent, so it is resized; its old bits are overwritten by
    // one of the fills below.
    ResizeOrDie(bitmap, bytes);
  } else {
    bitmap = AllocateHandle(bytes);
  }
  uint32_t* words = Words();
  int32_t n = WordsFor(extent);
  // The marks must have their size before ClearTail or SetBit runs, since both work on groups.
  SizeGroups(state == kSetAll);
  if (state == kSetAll) {
    std::fill(words, words + n, 0xFFFFFFFFu);
    ClearTail();
  } else {
    std::fill(words, words + n, 0u);
    if (state == kSetOne || state == kSetList)
      for (int32_t k = 0; k < count; ++k) SetBit(members[k]);
  }
  state = kSetBitmap;
}

void CSet::GrowTo(int32_t n) {
  if (n > extent) ChangeExtent(n);
}

// What happens depends on the state: a bitmap grows but ignores a smaller n, while an inline list
// loses the members at or above n.
void CSet::ChangeExtent(int32_t n) {
  CheckNotSparse();
  if (n < 0) n = 0;
  switch (state) {
    case kSetBitmap: {
      if (extent >= n) return;
      int32_t oldWords = WordsFor(extent), newWords = WordsFor(n);
      ResizeOrDie(bitmap, Size(newWords) * 4);
      // Words() is called again after the resize because the block may have moved. The new words
      // hold leftover memory until they are zeroed here.
      std::fill(Words() + oldWords, Words() + newWords, 0u);
      extent = n;
      groups.resize(size_t((newWords + kGroupWords - 1) / kGroupWords + 63) / 64, 0);
      // The words added are empty: the count stands (a recount would walk the whole map each
      // time a walk's table grows by a record).
      return;
    }
    case kSetAll:
      // The added indices are not members, so the set can no longer count as full. It becomes a
      // bitmap at the old extent first: growing from 10 to 12 leaves 0 to 9 set and 10 and 11
      // clear.
      if (n > extent) {
        AllocMap();
        ChangeExtent(n);
        return;
      }
      count = n;
      break;
    case kSetOne:
    case kSetList: {
      int32_t kept = 0;
      for (int32_t k = 0; k < count; ++k)
        if (members[k] < n) members[kept++] = members[k];
      count = kept;
      state = count == 0 ? kSetEmpty : count == 1 ? kSetOne : kSetList;
      break;
    }
    case kSetEmpty:
      break;
  }
  extent = n;
}

// ---- Members ----------------------------------------------------------------------------

void CSet::Select(int32_t i) {
  if (sparse) {
    // MakeEmpty drops the list but leaves sparse mode on, so the list may have to be started again
    // here, with room for 16 members. Sparse members are appended unchecked: duplicates, disorder
    // and bad indices are dealt with in NormaliseSparse.
    if (sparseList == nullptr) sparseList = NewOrDie(64);
    Size room = GetHandleSize(sparseList) / 4;
    if (count >= room) ResizeOrDie(sparseList, Size(count) * 4 + 64);
    reinterpret_cast<int32_t*>(*sparseList)[count++] = i;
    return;
  }
  if (i < 0 || i >= kMaxSetExtent) QS_FAIL("Bad set index");
  switch (state) {
    case kSetEmpty:
      if (i >= extent) extent = i + 1;
      state = kSetOne;
      members[0] = i;
      count = 1;
      return;
    case kSetOne:
    case kSetList: {
      GrowTo(i + 1);
      if (ListHas(i)) return;
      if (count < kListLimit) {
        int32_t k = count++;
        // Keeps the list ascending, which NthSetBit, BitIndex and NextMember rely on. Adding 5 to
        // 3, 9 moves 9 up one place and puts 5 between them. A list already holding kListLimit
        // members breaks out to become a bitmap instead.
        for (; k > 0 && members[k - 1] > i; --k) members[k] = members[k - 1];
        members[k] = i;
        state = kSetList;
        return;
      }
      break;
    }
    case kSetAll:
      // An index past the extent of a full set goes on to the bitmap code, since it would leave a
      // gap or at least enlarge the extent.
      if (i < extent) return;
      break;
    case kSetBitmap:
      break;
  }
  AllocMap();
  GrowTo(i + 1);
  if (!BitAt(i)) {
    SetBit(i);
    ++count;
  }
}

void CSet::Clear(int32_t i) {
  CheckNotSparse();
  if (state == kSetOne || state == kSetList) {
    ListRemove(i);
    return;
  }
  if (i < 0) QS_FAIL("Bad set index");
  if (i >= kMaxSetExtent) return;  // never a member
  AllocMap();
  // BitAt must stay inside the map, so clearing an index past the extent enlarges the extent to i
  // + 1 even though no member changes.
  GrowTo(i + 1);
  if (BitAt(i)) {
    ClearBit(i);
    --count;
  }
}

void CSet::Invert(int32_t i) {
  CheckNotSparse();
  if (state == kSetEmpty) {
    Select(i);
    return;
  }
  // Unlike Select, this does not grow a set that has members: the index must lie below the extent.
  // Combine makes the extents equal before it calls this for kXor.
  if (i < 0 || i >= extent) QS_FAIL("Bad set index");
  AllocMap();
  if (BitAt(i)) {
    ClearBit(i);
    --count;
  } else {
    SetBit(i);
    ++count;
  }
}

void CSet::SelectRange(int32_t a, int32_t b, bool emptyFirst) {
  CheckNotSparse();
  if (emptyFirst) SelectNone();
  int32_t lo = std::min(a, b), hi = std::max(a, b);
  if (lo < 0 || hi >= kMaxSetExtent) QS_FAIL("Bad set index");
  // Both ends are included, so a difference below kListLimit means at most kListLimit members, and
  // a set that was empty can keep them inline.
  if (hi - lo < kListLimit) {
    for (int32_t i = lo; i <= hi; ++i) Select(i);
    return;
  }
  SetRangeState(lo, hi, true);
}

void CSet::SetRangeState(int32_t a, int32_t b, bool on) {
  CheckNotSparse();
  int32_t lo = std::min(a, b), hi = std::max(a, b);
  if (lo < 0 || hi >= kMaxSetExtent) QS_FAIL("Bad set index");
  AllocMap();
  GrowTo(hi + 1);
  auto* bytes = reinterpret_cast<unsigned char*>(*bitmap);
  int32_t i = lo;
  for (; i <= hi && (i & 7) != 0; ++i) on ? SetBit(i) : ClearBit(i);
  // Whole bytes are written directly, past the group marks and ranks, which is why Recount ends
  // the method. For 5 to 20, bits 5 to 7 go singly, byte 1 covers 8 to 15, and 16 to 20 go singly
  // again.
  for (; i + 7 <= hi; i += 8) bytes[i >> 3] = on ? 0xFF : 0x00;
  for (; i <= hi; ++i) on ? SetBit(i) : ClearBit(i);
  Recount();
}

void CSet::SelectAll() {
  CheckNotSparse();
  MakeAll();
}

void CSet::SelectNone() {
  MakeEmpty();
}

bool CSet::Test(int32_t i) const {
  CheckNotSparse();
  switch (state) {
    case kSetEmpty:
      return false;
    case kSetAll:
      return i >= 0 && i < extent;
    case kSetOne:
      return members[0] == i;
    case kSetList:
      return ListHas(i);
    case kSetBitmap:
      return i >= 0 && i < extent && BitAt(i);
  }
  return false;
}

int32_t CSet::NthSetBit(int32_t n) const {
  CheckNotSparse();
  if (n < 1 || n > count) return -1;
  switch (state) {
    case kSetEmpty:
      return -1;
    case kSetAll:
      return n - 1;
    case kSetOne:
    case kSetList:
      return members[n - 1];
    case kSetBitmap:
      break;
  }
  const uint32_t* words = Words();
  int32_t total = WordsFor(extent);
  for (int32_t j = 0; j < total; ++j) {
    int32_t bits = words[j] == 0xFFFFFFFFu ? 32 : std::popcount(words[j]);
    if (bits < n) {
      n -= bits;
      continue;
    }
    int32_t i = j * 32 + NthInWord(OrderedWord(words, j), n);
    if (i < extent) return i;
    break;
  }
  // Reached only when count promises more members than the map holds below the extent, so the two
  // have fallen out of step.
  QS_FAIL("bit search failed");
}

// The number of members below i, whether or not i is one: for members 3, 7 and 9, BitIndex(9) is
// 2. It undoes NthSetBit, which gives 9 for n = 3.
int32_t CSet::BitIndex(int32_t i) const {
  CheckNotSparse();
  if (i <= 0) return 0;
  switch (state) {
    case kSetEmpty:
      return 0;
    case kSetAll:
      return std::min(i, count);
    case kSetOne:
      return members[0] < i ? 1 : 0;
    case kSetList: {
      int32_t k = 0;
      while (k < count && members[k] < i) ++k;
      return k;
    }
    case kSetBitmap:
      break;
  }
  if (i >= extent) return count;
  const uint32_t* words = Words();
  int32_t whole = i >> 5;
  int32_t run = whole / kRankWords;
  // rank[r] holds the number of members before word r * kRankWords, and the first rankValid
  // entries are usable. They are filled only as far as a call needs, each from the one before, so
  // later calls count less than one run of words.
  if (rank.size() <= size_t(run)) rank.resize(size_t(WordsFor(extent) / kRankWords) + 1);
  if (rankValid == 0) {
    rank[0] = 0;
    rankValid = 1;
  }
  for (; rankValid <= run; ++rankValid) {
    int32_t members = rank[size_t(rankValid - 1)];
    for (int32_t j = (rankValid - 1) * kRankWords; j < rankValid * kRankWords; ++j) members += std::popcount(words[j]);
    rank[size_t(rankValid)] = members;
  }
  int32_t total = rank[size_t(run)];
  for (int32_t j = run * kRankWords; j < whole; ++j) total += std::popcount(words[j]);
  // The top part bits of the ordered word are the indices below i: when i & 31 is 5, the shift by
  // 27 leaves indices 0 to 4 of the word. The test also avoids a shift by 32, which is undefined.
  if (int32_t part = i & 31) total += std::popcount(OrderedWord(words, whole) >> (32 - part));
  return total;
}

// The first member at or after i, or -1. Passing the last result plus 1 walks the set in ascending
// order, as Copy does.
int32_t CSet::NextMember(int32_t i) const {
  CheckNotSparse();
  if (i < 0) i = 0;
  switch (state) {
    case kSetEmpty:
      return -1;
    case kSetAll:
      return i < extent ? i : -1;
    case kSetOne:
    case kSetList:
      for (int32_t k = 0; k < count; ++k)
        if (members[k] >= i) return members[k];
      return -1;
    case kSetBitmap:
      break;
  }
  if (i >= extent) return -1;
  const uint32_t* words = Words();
  int32_t total = WordsFor(extent);
  int32_t j = i >> 5;
  // Masks off the indices before i in its own word: for i = 37 the mask is 0x07FFFFFF, which drops
  // 32 to 36.
  uint32_t w = OrderedWord(words, j) & (0xFFFFFFFFu >> (i & 31));
  for (;;) {
    if (w != 0) {
      int32_t found = j * 32 + std::countl_zero(w);
      return found < extent ? found : -1;
    }
    // The rest of this run of words, then the next marked run: a few members in a large
    // table leave long runs of empty words.
    ++j;
    if (j % kGroupWords == 0) {
      size_t g = size_t(j / kGroupWords), at = g >> 6;
      if (at >= groups.size()) return -1;
      // Marks of runs already passed are masked off. Marks are numbered from the low bit, so the
      // next run is the count of trailing zeros: bit 3 of groups[1] is run 67, and the search goes
      // on at its first word.
      uint64_t marks = groups[at] & (~uint64_t(0) << (g & 63));
      while (marks == 0) {
        if (++at >= groups.size()) return -1;
        marks = groups[at];
      }
      j = int32_t((at << 6) + size_t(std::countr_zero(marks))) * kGroupWords;
    }
    if (j >= total) return -1;
    w = OrderedWord(words, j);
  }
}

// ---- Set algebra ------------------------------------------------------------------------

void CSet::Combine(CSet* other, int op) {
  CheckNotSparse();
  other->CheckNotSparse();
  DropRanks();
  if (extent < other->extent) ChangeExtent(other->extent);
  // A full set that grows here becomes a bitmap, so kSetAll below means full over the common
  // extent, and both bitmaps have the same number of words.
  if (other->extent < extent) other->ChangeExtent(extent);

  switch (other->state) {
    case kSetEmpty:
      if (op == kAnd) MakeEmpty();
      return;
    case kSetAll:
      if (op == kOr) {
        MakeAll();
      } else if (op == kAndNot) {
        MakeEmpty();
      } else if (op == kXor) {
        AllocMap();
        uint32_t* words = Words();
        // Inverting whole words also sets the bits past the extent, so the tail must be cleared
        // before the recount.
        for (int32_t j = 0, n = WordsFor(extent); j < n; ++j) words[j] = ~words[j];
        ClearTail();
        Recount();
      }
      return;
    case kSetOne:
    case kSetList:
      if (op == kAnd && other->state == kSetOne) {
        int32_t only = other->members[0];
        // The membership has to be read before MakeEmpty discards it.
        bool held = Test(only);
        MakeEmpty();
        if (held) Select(only);
        return;
      }
      if (op != kAnd) {
        for (int32_t k = 0; k < other->count; ++k) {
          int32_t m = other->members[k];
          if (op == kOr) Select(m);
          // Clear turns an empty set into a bitmap; testing first avoids that when there is
          // nothing to remove.
          if (op == kAndNot && Test(m)) Clear(m);
          if (op == kXor) Invert(m);
        }
        return;
      }
      break;
    case kSetBitmap:
      break;
  }

  if (op == kAnd && state == kSetOne) {
    if (!other->Test(members[0])) MakeEmpty();
    return;
  }
  if (op == kAnd && state == kSetEmpty) return;
  AllocMap();
  other->AllocMap();
  uint32_t* a = Words();
  const uint32_t* b = other->Words();
  int32_t n = WordsFor(extent);
  switch (op) {
    case kAnd:
      for (int32_t j = 0; j < n; ++j) a[j] &= b[j];
      break;
    case kOr:
      for (int32_t j = 0; j < n; ++j) a[j] |= b[j];
      break;
    case kAndNot:
      for (int32_t j = 0; j < n; ++j) a[j] &= ~b[j];
      break;
    case kXor:
      for (int32_t j = 0; j < n; ++j) a[j] ^= b[j];
      break;
  }
  // The set stays a bitmap even when few or no members are left, so code after a Combine must go
  // by count and not by state.
  Recount();
}

void CSet::Intersect(CSet* other) { Combine(other, kAnd); }
void CSet::Union(CSet* other) { Combine(other, kOr); }
void CSet::Difference(CSet* other) { Combine(other, kAndNot); }
void CSet::Xor(CSet* other) { Combine(other, kXor); }

// ---- Text form --------------------------------------------------------------------------

std::string CSet::Flatten() const {
  if (sparse) {
    const auto* list = sparseList ? reinterpret_cast<const uint32_t*>(*sparseList) : nullptr;
    return "sparse " + NetworkHexEncodeLongs(list, count);
  }
  switch (state) {
    case kSetEmpty:
      return "empty";
    case kSetAll:
      return "all " + std::to_string(extent);
    case kSetOne:
      return "one " + std::to_string(members[0]);
    case kSetList: {
      uint32_t listed[kListLimit];
      for (int32_t k = 0; k < count; ++k) listed[k] = uint32_t(members[k]);
      // An inline list is written in the same form as a sparse set, with eight digits for each
      // member. The extent is not part of this text, nor of the empty and one forms.
      return "sparse " + NetworkHexEncodeLongs(listed, count);
    }
    case kSetBitmap:
      break;
  }
  int32_t n = WordsFor(extent);
  std::vector<uint32_t> words(static_cast<size_t>(n));
  const auto* bytes = reinterpret_cast<const unsigned char*>(*bitmap);
  // The bytes are read in a fixed order, so the text is the same on every host: a set bit for
  // index 0 alone gives a first word of 00000080.
  for (int32_t j = 0; j < n; ++j) words[size_t(j)] = LoadLittleEndian32(bytes + j * 4);
  return NetworkHexEncodeLongs(words.data(), n);
}

// Emptied first, and each form is fully parsed before a member is set, so a return of false leaves
// an empty set.
bool CSet::Unflatten(std::string_view text) {
  CheckNotSparse();
  SelectNone();
  if (text.starts_with("sparse")) {
    std::string_view rest = text.size() > 7 ? text.substr(7) : std::string_view();
    std::vector<int32_t> listed;
    for (size_t at = 0; at + 8 <= rest.size(); at += 8) {
      uint32_t value = 0;
      if (!ParseHex(rest.substr(at, 8), &value) || value >= kMaxUnflattenExtent) return false;
      listed.push_back(int32_t(value));
    }
    for (int32_t m : listed) Select(m);
    return true;
  }
  if (text == "empty") return true;
  if (text.starts_with("all") || text.starts_with("one")) {
    int64_t number = 0;
    if (text.size() < 5 || !ParseDecimal(text.substr(4), &number) || number < 0 || number >= kMaxUnflattenExtent)
      return false;
    if (text[0] == 'a') {
      extent = int32_t(number);
      MakeAll();
    } else {
      // A single member's text names no extent, so the smallest one that holds it is used.
      extent = int32_t(number) + 1;
      Select(int32_t(number));
    }
    return true;
  }
  if (text.empty() || int64_t(text.size()) * 4 > kMaxUnflattenExtent) return false;
  std::vector<uint32_t> words;
  for (size_t at = 0; at < text.size(); at += 8) {
    uint32_t value = 0;
    if (!ParseHex(text.substr(at, 8), &value)) return false;
    words.push_back(value);
  }
  // Each hex digit stands for four indices, so 8 digits make an extent of 32. It has to be set
  // before AllocMap, which sizes the map by it.
  extent = int32_t(text.size() * 4);
  AllocMap();
  auto* bytes = reinterpret_cast<unsigned char*>(*bitmap);
  for (size_t j = 0; j < words.size(); ++j) StoreLittleEndian32(bytes + j * 4, words[j]);
  // A last group shorter than eight digits can set bits past the extent. The words were also
  // stored without SetBit, so count and the group marks are still those of an empty set until
  // Recount.
  ClearTail();
  Recount();
  return true;
}

void CSet::NormaliseSparse() {
  if (!sparse) return;
  Handle list = sparseList;
  int32_t n = count;
  // The list is detached and sparse mode ended first, so that Select now builds an ordinary set,
  // with its range check. Duplicates collapse and order is restored: 9, 4, 9 becomes 4, 9 with a
  // count of 2.
  sparseList = nullptr;
  sparse = false;
  state = kSetEmpty;
  count = 0;
  for (int32_t k = 0; k < n; ++k) Select(reinterpret_cast<int32_t*>(*list)[k]);
  DisposeHandle(list);
}
