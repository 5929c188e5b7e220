// CSet: a set of non-negative integers below an extent, such as the record numbers a
// selection holds or the highlighted rows of a list. Empty, full, single-member and small
// sets (up to 20 members) live inside the object; only larger sets pay for a bitmap, and
// big bitmaps are recycled through a small process-wide cache of handles.
//
// A set can also be built in sparse mode, as a plain list appended to without checks, for
// callers that gather members fast and normalise once (NormaliseSparse).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include "foundation/core/objects.h"
#include "platform/mactypes.h"

// Members lie below this, far above any table's extent, so that no member + 1 and no bitmap
// size overflows. Record numbers read from a document are checked against their table before
// they reach a set; a member beyond this is a program fault.
inline constexpr int32_t kMaxSetExtent = int32_t(1) << 28;

enum tSetState : int16_t {
  kSetBitmap = 0,
  kSetEmpty = 1,
  kSetAll = 2,
  kSetOne = 3,
  kSetList = 4,
};

class CSet : public CObject {
 public:
  static constexpr int32_t kListLimit = 20;

  CSet() = default;
  ~CSet() override;
  CSet(const CSet&) = delete;
  CSet& operator=(const CSet&) = delete;

  // capacity: room for that many members in the sparse list.
  void ISet(int32_t extent, bool sparse = false, int32_t capacity = 0);
  CSet* Copy() override;

  void Select(int32_t i);
  void Clear(int32_t i);
  void SetState(int32_t i, bool on) { on ? Select(i) : Clear(i); }
  void Invert(int32_t i);
  void SelectRange(int32_t a, int32_t b, bool emptyFirst);
  void SetRangeState(int32_t a, int32_t b, bool on);
  void SelectAll();
  void SelectNone();

  bool Test(int32_t i) const;
  int32_t Extent() const { return extent; }
  int32_t PopCount() const { return count; }
  tSetState State() const { return state; }
  bool Sparse() const { return sparse; }

  // A bitmap never shrinks; the other representations drop members at or above n. Growing
  // a full set keeps exactly its members: the new indices are not members.
  void ChangeExtent(int32_t n);
  // The n-th member in ascending order, n from 1; -1 when there are fewer members.
  int32_t NthSetBit(int32_t n) const;
  // The number of members below i.
  int32_t BitIndex(int32_t i) const;
  // The first member at or above i; -1 when none.
  int32_t NextMember(int32_t i) const;

  // Each replaces this set by the result. The other set keeps its members, though its
  // extent may grow and it may become a bitmap.
  void Intersect(CSet* other);
  void Union(CSet* other);
  void Difference(CSet* other);
  void Xor(CSet* other);

  void AllocMap();

  // "empty", "all %d", "one %d", "sparse " and 8 hex digits per member, or the bitmap's
  // words as 8 hex digits each (each word the little-endian value of 4 bitmap bytes).
  std::string Flatten() const;
  // Text that is none of these forms (bad digits, a member beyond what a table can hold)
  // leaves the set empty and answers false.
  bool Unflatten(std::string_view text);

  void NormaliseSparse();

  // A handle of at least the size, from the cache of large handles when one fits.
  static Handle AllocateHandle(Size size);
  // A handle for the cache when it qualifies; freed otherwise.
  static void ReleaseHandle(Handle h);
  static std::string NetworkHexEncodeLongs(const uint32_t* words, int32_t count);

 private:
  static int32_t WordsFor(int32_t extent);
  uint32_t* Words() const;
  void CheckNotSparse() const;
  void GrowTo(int32_t n);
  void SetBit(int32_t i);
  void ClearBit(int32_t i);
  bool BitAt(int32_t i) const;
  void Recount();
  void ClearTail();
  void MakeEmpty();
  void MakeAll();
  void ReleaseMaps();
  bool ListHas(int32_t i) const;
  void ListRemove(int32_t i);
  void Combine(CSet* other, int op);
  void MarkGroup(int32_t word) { groups[size_t(word / kGroupWords) >> 6] |= uint64_t(1) << ((word / kGroupWords) & 63); }
  void SizeGroups(bool filled);
  void DropRanks() const { rankValid = 0; }
  void DropRanksAfter(int32_t i) const { rankValid = std::min(rankValid, ((i >> 5) / kRankWords) + 1); }

  // Members before each run of kRankWords bitmap words, the first rankValid entries known:
  // BitIndex extends them from there and a changed bit drops those after its run, so that
  // numbering members added in ascending order costs a constant each.
  static constexpr int32_t kRankWords = 16;
  mutable std::vector<int32_t> rank;
  mutable int32_t rankValid = 0;
  // One bit per run of kGroupWords bitmap words, set for every run that holds a member (and
  // cleared once a run is emptied by Clear), so that a walk over a few members of a large
  // bitmap passes its empty runs 256 indices a bit rather than reading every word.
  static constexpr int32_t kGroupWords = 8;
  std::vector<uint64_t> groups;

  tSetState state = kSetEmpty;
  Handle bitmap = nullptr;
  Handle spare = nullptr;
  int32_t extent = 0;
  int32_t count = 0;
  int32_t members[kListLimit] = {};
  Handle sparseList = nullptr;
  bool sparse = false;
};
