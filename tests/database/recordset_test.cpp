// Record sets: the representation following the population, the set algebra and ranks
// against std::set on random sets of every representation, the text form and its reading
// back, recycled bitmaps, and sparse mode.
#include "database/recordset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/fail_capture.h"

namespace {

// A set made on the heap as the program makes them, disposed when the test ends.
struct SetPtr {
  // Construction takes two steps, new and then ISet with the extent; a set built by hand needs the
  // same ISet call, as Build does.
  explicit SetPtr(int32_t extent) : set(new CSet) { set->ISet(extent); }
  // Takes ownership of a set already made, such as the result of Copy or Build. The destructor
  // disposes it, so no second SetPtr may hold the same pointer.
  explicit SetPtr(CSet* made) : set(made) {}
  ~SetPtr() { set->Dispose(); }
  CSet* operator->() const { return set; }
  CSet* get() const { return set; }
  // Open to the tests so that two holders can swap their sets; whichever set a holder has at the
  // end is the one it disposes.
  CSet* set;
};

// Collects members by rank. NthSetBit counts from 1, so the loop runs from 1 to PopCount
// inclusive. A repeated answer would shrink the result and a -1 would appear as a member, so
// either shows up against the model.
std::set<int32_t> Members(CSet* s) {
  std::set<int32_t> out;
  for (int32_t n = 1; n <= s->PopCount(); ++n) out.insert(s->NthSetBit(n));
  return out;
}

// The members as an ascending walk finds them.
std::vector<int32_t> Walk(CSet* s) {
  std::vector<int32_t> out;
  // NextMember answers the first member at or after its argument and -1 when none is left, so the
  // walk resumes at i + 1; resuming at i would find the same member for ever. The vector keeps
  // order and repeats, which a std::set would hide.
  for (int32_t i = s->NextMember(0); i >= 0; i = s->NextMember(i + 1)) out.push_back(i);
  return out;
}

// Checks a set against its model through separate routes: count, ranks, ascending walk, membership
// and positions. The count comes first and is fatal because Members relies on it as its loop
// bound.
void ExpectSame(CSet* s, const std::set<int32_t>& model, int32_t extent) {
  ASSERT_EQ(s->PopCount(), int32_t(model.size()));
  EXPECT_EQ(Members(s), model);
  EXPECT_EQ(Walk(s), std::vector<int32_t>(model.begin(), model.end()));
  // The indexes -1, extent and extent + 1 lie outside the set and must simply answer false.
  for (int32_t i = -1; i <= extent + 1; ++i) ASSERT_EQ(s->Test(i), model.count(i) == 1) << i;
  for (int32_t i : {0, 1, extent / 3, extent / 2, extent - 1, extent}) {
    // BitIndex(i) is the number of members strictly below i, whether or not i is a member. That is
    // the distance to lower_bound, and at the extent it equals the whole population.
    auto below = std::distance(model.begin(), model.lower_bound(i));
    ASSERT_EQ(s->BitIndex(i), int32_t(below)) << i;
  }
}

TEST(RecordSet, RepresentationFollowsThePopulation) {
  SetPtr s(100);
  EXPECT_EQ(s->State(), kSetEmpty);
  for (int32_t i = 0; i < 21; ++i) {
    // Selects 60, 58 and so on down to 20, so each new member belongs in front of those present.
    // The list holds up to 20 members (i = 19), and the 21st turns it into a bitmap.
    s->Select(60 - i * 2);
    if (i == 0)
      EXPECT_EQ(s->State(), kSetOne);
    else if (i < 20)
      EXPECT_EQ(s->State(), kSetList) << i;
    else
      EXPECT_EQ(s->State(), kSetBitmap);
    EXPECT_EQ(s->PopCount(), i + 1);
  }
  EXPECT_EQ(s->NthSetBit(1), 20);
  EXPECT_EQ(s->NthSetBit(21), 60);
}

TEST(RecordSet, ListStaysAscendingAndIgnoresRepeats) {
  SetPtr s(50);
  // The second 3 and the second 9 must change nothing, leaving three members from five calls.
  for (int32_t i : {9, 3, 40, 3, 9}) s->Select(i);
  EXPECT_EQ(s->State(), kSetList);
  EXPECT_EQ(s->PopCount(), 3);
  EXPECT_EQ(s->NthSetBit(1), 3);
  EXPECT_EQ(s->NthSetBit(2), 9);
  EXPECT_EQ(s->NthSetBit(3), 40);
  // A rank beyond the population answers -1 and is not fatal.
  EXPECT_EQ(s->NthSetBit(4), -1);
  // 10 is not a member; 3 and 9 lie below it, hence 2.
  EXPECT_EQ(s->BitIndex(10), 2);
  // Removing members from a list steps back down through the representations, from list to one to
  // empty. A bitmap does not shrink this way.
  s->Clear(9);
  s->Clear(40);
  EXPECT_EQ(s->State(), kSetOne);
  s->Clear(3);
  EXPECT_EQ(s->State(), kSetEmpty);
}

TEST(RecordSet, SelectBeyondTheExtentGrowsIt) {
  SetPtr s(10);
  // The extent becomes the index plus one, 1001, while a lone member still needs no bitmap however
  // high it is.
  s->Select(1000);
  EXPECT_EQ(s->State(), kSetOne);
  EXPECT_EQ(s->Extent(), 1001);
  EXPECT_TRUE(s->Test(1000));
}

TEST(RecordSet, ClearOfAnEmptySetMakesAZeroBitmapAndGrowsTheExtent) {
  SetPtr s(10);
  // The state alone does not tell whether a set has members: here it is a bitmap with a population
  // of 0. Code that asks for emptiness has to look at PopCount.
  s->Clear(50);
  EXPECT_EQ(s->State(), kSetBitmap);
  EXPECT_EQ(s->Extent(), 51);
  EXPECT_EQ(s->PopCount(), 0);
}

TEST(RecordSet, BadIndexesAreFatal) {
  SetPtr s(10);
  EXPECT_THROW(s->Select(-1), qs_test::FailCalled);
  s->Select(2);
  s->Select(3);
  // Index 10 is one past the last index of an extent of 10. Select would grow the set there, but
  // Invert on this list treats it as fatal.
  EXPECT_THROW(s->Invert(10), qs_test::FailCalled);
  SetPtr bitmap(10);
  EXPECT_THROW(bitmap->Clear(-4), qs_test::FailCalled);
}

TEST(RecordSet, GrowingAFullSetKeepsExactlyItsMembers) {
  SetPtr s(10);
  s->SelectAll();
  EXPECT_EQ(s->State(), kSetAll);
  // A full set means every index below its extent, so growing it must first pin down the old
  // members. Otherwise 10 to 39 would join without being selected.
  s->ChangeExtent(40);
  EXPECT_EQ(s->PopCount(), 10);
  EXPECT_TRUE(s->Test(9));
  EXPECT_FALSE(s->Test(10));
  EXPECT_EQ(s->NthSetBit(10), 9);
  SetPtr other(20);
  other->Select(15);
  SetPtr all(10);
  all->SelectAll();
  // The same rule inside an operation: the other set's larger extent must not bring 10 to 14 or 16
  // to 19 into the full one.
  all->Union(other.get());
  EXPECT_EQ(Members(all.get()), (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15}));
}

TEST(RecordSet, RangesCoverBothEndsInEitherOrder) {
  SetPtr s(10);
  // The ends may come reversed and both are included: 70 - 5 + 1 gives 66 members, and the extent
  // grows to 71.
  s->SelectRange(70, 5, false);
  EXPECT_EQ(s->PopCount(), 66);
  EXPECT_EQ(s->NthSetBit(1), 5);
  EXPECT_EQ(s->NthSetBit(66), 70);
  EXPECT_EQ(s->Extent(), 71);
  // Clears 55 indexes, 10 to 64, leaving 5 to 9 and 65 to 70, which makes 11.
  s->SetRangeState(10, 64, false);
  EXPECT_EQ(s->PopCount(), 11);
  EXPECT_EQ(s->NextMember(6), 6);
  EXPECT_EQ(s->NextMember(10), 65);
  // With true as the last argument the former members are dropped before the range is selected.
  s->SelectRange(3, 4, true);
  EXPECT_EQ(Members(s.get()), (std::set<int32_t>{3, 4}));
}

// The kind chooses a population that leads to a given representation. Kinds 4 and 5 both take the
// default branch; callers treat 5 as a full set and replace the members drawn here.
std::set<int32_t> RandomMembers(std::mt19937& random, int32_t extent, int kind) {
  std::set<int32_t> m;
  std::uniform_int_distribution<int32_t> index(0, extent - 1);
  switch (kind) {
    case 0:  // empty
      break;
    case 1:  // one
      m.insert(index(random));
      break;
    // The target is capped at the extent, since a set of 3 indexes can never yield 7 distinct
    // members and the loop would not end. The sparse bitmap below needs the same cap.
    case 2:  // a short list
      while (m.size() < std::min<size_t>(7, size_t(extent))) m.insert(index(random));
      break;
    case 3:  // a bitmap, sparse
      while (m.size() < std::min<size_t>(40, size_t(extent))) m.insert(index(random));
      break;
    default:  // a bitmap, dense
      for (int32_t i = 0; i < extent; ++i)
        if (random() % 3 == 0) m.insert(i);
      break;
  }
  return m;
}

// The caller owns the result and hands it to a SetPtr. When all is true m is ignored, so the
// caller's model must itself hold 0 to extent - 1.
CSet* Build(const std::set<int32_t>& m, int32_t extent, bool all) {
  auto* s = new CSet;
  s->ISet(extent);
  if (all)
    s->SelectAll();
  else
    for (int32_t i : m) s->Select(i);
  return s;
}

TEST(RecordSet, AlgebraAgreesWithStdSetOnRandomSets) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 400; ++round) {
    // The two extents are drawn separately, so sets of unequal length meet in the operations.
    int32_t extentA = 1 + int32_t(random() % 300), extentB = 1 + int32_t(random() % 300);
    int kindA = int(random() % 6), kindB = int(random() % 6);
    std::set<int32_t> a = RandomMembers(random, extentA, kindA);
    std::set<int32_t> b = RandomMembers(random, extentB, kindB);
    bool allA = kindA == 5, allB = kindB == 5;
    if (allA) { a.clear(); for (int32_t i = 0; i < extentA; ++i) a.insert(i); }
    if (allB) { b.clear(); for (int32_t i = 0; i < extentB; ++i) b.insert(i); }
    int32_t extent = std::max(extentA, extentB);
    for (int op = 0; op < 4; ++op) {
      // Both sets are built anew for each operation because the result replaces the contents of
      // sa.
      SetPtr sa(Build(a, extentA, allA));
      SetPtr sb(Build(b, extentB, allB));
      std::set<int32_t> want;
      switch (op) {
        case 0:
          sa->Intersect(sb.get());
          std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(want, want.end()));
          break;
        case 1:
          sa->Union(sb.get());
          std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::inserter(want, want.end()));
          break;
        case 2:
          sa->Difference(sb.get());
          std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(want, want.end()));
          break;
        case 3:
          sa->Xor(sb.get());
          std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(),
                                        std::inserter(want, want.end()));
          break;
      }
      SCOPED_TRACE(testing::Message() << "round " << round << " op " << op << " kinds " << kindA << "," << kindB);
      ExpectSame(sa.get(), want, extent);
      // When extentB is the smaller, this also asks sb about indexes beyond its own extent.
      ExpectSame(sb.get(), b, extent);  // the other set keeps its members
      // The result takes the larger extent even for an intersection, whose members all lie below
      // the smaller one.
      EXPECT_EQ(sa->Extent(), extent);
    }
  }
}

TEST(RecordSet, ToggledMembersAgreeWithStdSet) {
  std::mt19937 random(7);
  SetPtr s(500);
  std::set<int32_t> model;
  for (int step = 0; step < 4000; ++step) {
    int32_t i = int32_t(random() % 500);
    switch (random() % 4) {
      case 0: s->Select(i); model.insert(i); break;
      case 1: s->Clear(i); model.erase(i); break;
      // erase returns 0 when i was absent, and then it is inserted; this is the model's form of a
      // toggle.
      case 2: s->Invert(i); if (!model.erase(i)) model.insert(i); break;
      default:
        // Reached in about one step of 200, so the set climbs again and again from empty through
        // the list to a bitmap.
        if (random() % 50 == 0) { s->SelectNone(); model.clear(); }
        break;
    }
    ASSERT_EQ(s->PopCount(), int32_t(model.size()));
  }
  ExpectSame(s.get(), model, 500);
}

// A table's selection grows its set a record at a time while members come and go: the
// count kept across each growth is the members' own, whatever operation came before it.
TEST(RecordSet, GrowingABitmapKeepsItsCountThroughEveryOperation) {
  std::mt19937 random(11);
  SetPtr s(33);
  std::set<int32_t> model;
  for (int step = 0; step < 3000; ++step) {
    const int32_t extent = s->Extent();
    const int32_t i = int32_t(random() % uint32_t(extent));
    switch (random() % 6) {
      case 0: s->Select(i); model.insert(i); break;
      case 1: s->Clear(i); model.erase(i); break;
      case 2: s->Invert(i); if (!model.erase(i)) model.insert(i); break;
      case 3: {
        // Clipped to the last index so that the range itself does not grow the set; growth is left
        // to ChangeExtent.
        const int32_t hi = std::min(extent - 1, i + int32_t(random() % 300));
        s->SetRangeState(i, hi, true);
        for (int32_t k = i; k <= hi; ++k) model.insert(k);
        break;
      }
      case 4: {
        SetPtr all(extent);
        all->SelectAll();
        // Xor with a full set of the same extent complements the set. Bits past the extent must
        // stay clear, or a later growth would turn them into members.
        s->Xor(all.get());
        std::set<int32_t> flipped;
        for (int32_t k = 0; k < extent; ++k)
          if (!model.count(k)) flipped.insert(k);
        model = flipped;
        break;
      }
      default: s->ChangeExtent(extent + 1 + int32_t(random() % 40)); break;
    }
    if (s->State() != kSetBitmap) continue;
    // Growing by one right after the operation brings the next index into range, where the model
    // has no member, and shows whether the count carried over is still right.
    s->ChangeExtent(s->Extent() + 1);
    ASSERT_EQ(s->PopCount(), int32_t(model.size())) << "step " << step;
  }
  ExpectSame(s.get(), model, s->Extent());
}

TEST(RecordSet, IntersectingAListWithABitmapLeavesBothBitmaps) {
  SetPtr list(100);
  list->Select(4);
  list->Select(8);
  SetPtr map(100);
  // Gives 2, 5, 8 and so on to 89: 30 members, enough for a bitmap. It shares 8 with the list but
  // not 4.
  for (int32_t i = 0; i < 30; ++i) map->Select(i * 3 + 2);
  list->Intersect(map.get());
  // One member is left, yet the result stays a bitmap; an operation does not pick the smallest
  // form afterwards.
  EXPECT_EQ(list->State(), kSetBitmap);
  EXPECT_EQ(map->State(), kSetBitmap);
  EXPECT_EQ(Members(list.get()), (std::set<int32_t>{8}));
  EXPECT_EQ(map->PopCount(), 30);
}

TEST(RecordSet, CopyOfAFewMembersOfALargeBitmapIsCompact) {
  SetPtr s(10000);
  for (int32_t i = 0; i < 25; ++i) s->Select(i * 100);
  // Leaves 0, 100, 200, 300 and 400. The set remains a bitmap after falling below the list limit,
  // and it is Copy that chooses the compact form while keeping the extent.
  for (int32_t i = 5; i < 25; ++i) s->Clear(i * 100);
  ASSERT_EQ(s->State(), kSetBitmap);
  SetPtr copy(s->Copy());
  EXPECT_EQ(copy->State(), kSetList);
  EXPECT_EQ(copy->Extent(), 10000);
  EXPECT_EQ(Members(copy.get()), Members(s.get()));
  s->Select(1);
  EXPECT_FALSE(copy->Test(1));  // a copy of its own
}

struct FlattenCase {
  std::vector<int32_t> members;
  int32_t extent;
  bool all;
  // Tested just for being nonzero: AllocMap then runs before the first Select, so even a single
  // member is written as bitmap hex and not as "one".
  int32_t bitmapFrom;  // members selected as a bitmap from the start (Clear first)
  const char* text;
};

TEST(RecordSet, FlattenGivesTheStoredTextForms) {
  // List entries are eight hex digits each, so 300 becomes 0000012c. Bitmap text goes word by
  // word: member 0 is the 0x80 bit of a word's low byte, which prints last, and member 31 the 0x01
  // bit of its high byte. Members 0, 31 and 32 therefore give 01000080 and then 00000080.
  const FlattenCase cases[] = {
      {{}, 10, false, 0, "empty"},
      {{}, 7, true, 0, "all 7"},
      {{5}, 10, false, 0, "one 5"},
      {{1, 300}, 10, false, 0, "sparse 000000010000012c"},
      {{0}, 32, false, 1, "00000080"},
      {{8}, 32, false, 1, "00008000"},
      {{0, 31, 32}, 40, false, 1, "0100008000000080"},
  };
  for (const FlattenCase& c : cases) {
    SetPtr s(c.extent);
    if (c.all) s->SelectAll();
    if (c.bitmapFrom) s->AllocMap();
    for (int32_t i : c.members) s->Select(i);
    EXPECT_EQ(s->Flatten(), c.text);
  }
}

TEST(RecordSet, UnflattenReadsEveryFormBack) {
  std::mt19937 random(3);
  for (int kind = 0; kind < 6; ++kind) {
    std::set<int32_t> m = RandomMembers(random, 200, kind);
    SetPtr s(Build(m, 200, kind == 5));
    if (kind == 5) { m.clear(); for (int32_t i = 0; i < 200; ++i) m.insert(i); }
    // Starts with extent 0, so whatever extent the set ends with comes from the text.
    SetPtr back(0);
    ASSERT_TRUE(back->Unflatten(s->Flatten()));
    EXPECT_EQ(Members(back.get()), m) << kind;
    EXPECT_EQ(back->Flatten(), s->Flatten());
  }
  SetPtr forty(40);
  forty->AllocMap();
  forty->Select(39);
  SetPtr back(0);
  ASSERT_TRUE(back->Unflatten(forty->Flatten()));
  // Bitmap text records whole 32-bit words and not the extent, so 40 indexes take two words and
  // read back as 64.
  EXPECT_EQ(back->Extent(), 64);
  EXPECT_EQ(Members(back.get()), (std::set<int32_t>{39}));
}

TEST(RecordSet, UnflattenRefusesDamagedText) {
  for (const char* text : {"", "sparse 0000001g", "sparse ffffffff", "one x", "all -3", "one",
                           "0000zz00", "all 99999999999"}) {
    SetPtr s(10);
    // A member is present beforehand, so the count of 0 below shows that a refused text empties
    // the set and does not leave the old contents.
    s->Select(3);
    EXPECT_FALSE(s->Unflatten(text)) << text;
    EXPECT_EQ(s->PopCount(), 0) << text;
  }
}

TEST(RecordSet, SparseModeGathersAListAndNormalisesIt) {
  auto* raw = new CSet;
  raw->ISet(10, true, 2);
  SetPtr s(raw);
  // Sparse mode keeps entries in order of arrival, repeats included: four calls count as 4
  // although 300 came twice. Membership cannot be asked until NormaliseSparse has run.
  for (int32_t i : {300, 1, 300, 5}) s->Select(i);
  EXPECT_EQ(s->PopCount(), 4);
  EXPECT_EQ(s->Flatten(), "sparse 0000012c000000010000012c00000005");
  EXPECT_THROW(s->Test(1), qs_test::FailCalled);
  SetPtr copy(s->Copy());
  EXPECT_EQ(copy->Flatten(), s->Flatten());
  // Reduces the entries to distinct members and sets the extent to the highest plus one, 301.
  s->NormaliseSparse();
  EXPECT_EQ(Members(s.get()), (std::set<int32_t>{1, 5, 300}));
  EXPECT_EQ(s->Extent(), 301);
}

TEST(RecordSet, LargeBitmapsAreRecycled) {
  constexpr int32_t kExtent = 2000000;  // 250,000 bytes of bitmap
  {
    SetPtr s(kExtent);
    s->AllocMap();
    // Sets the last bit so that a reused bitmap that was not cleared would betray itself. The
    // inner scope disposes this set before the next one allocates.
    s->Select(kExtent - 1);
  }
  SetPtr again(kExtent);
  again->AllocMap();  // takes the cached bitmap, whatever it held, and clears it
  EXPECT_EQ(again->PopCount(), 0);
  EXPECT_FALSE(again->Test(kExtent - 1));
  again->SelectAll();
  // Clearing one index of a full set has to write out the other 1,999,999 as real bits.
  again->Clear(0);
  EXPECT_EQ(again->PopCount(), kExtent - 1);
  EXPECT_EQ(again->NthSetBit(1), 1);
}

TEST(RecordSet, NetworkHexEncodesEachWordAsEightDigits) {
  const uint32_t words[] = {0x80, 0xdeadbeef, 0};
  EXPECT_EQ(CSet::NetworkHexEncodeLongs(words, 3), "00000080deadbeef00000000");
}

}  // namespace

// Ranks stay right while the set changes between them: members added in ascending order
// (the way a selection grows), bits set and cleared below and above ranks already asked
// for, the extent grown, and the set combined with another, each rank checked against the
// model straight after the change.
TEST(RecordSet, RanksFollowEveryChangeBetweenThem) {
  std::mt19937 random(5);
  constexpr int32_t kExtent = 20000;
  SetPtr s(kExtent);
  std::set<int32_t> model;
  auto rankOf = [&](int32_t i) { return int32_t(std::distance(model.begin(), model.lower_bound(i))); };
  auto expectRanks = [&](const char* what) {
    // The probes sit on both sides of index 32 and around 512, and end at the extent, where the
    // rank is the whole population.
    for (int32_t i : {0, 1, 31, 32, 511, 512, 513, kExtent / 2, s->Extent() - 1, s->Extent()})
      ASSERT_EQ(s->BitIndex(i), rankOf(i)) << what << " at " << i;
  };
  for (int32_t i = 0; i < kExtent; i += 1 + int32_t(random() % 7)) {
    s->Select(i);
    model.insert(i);
    // The newest member is the highest, so the members below it are all the others. Asking after
    // each add catches a rank remembered from before it.
    ASSERT_EQ(s->BitIndex(i), int32_t(model.size()) - 1) << i;
  }
  expectRanks("ascending adds");
  for (int round = 0; round < 400; ++round) {
    const auto i = int32_t(random() % kExtent);
    const int32_t probe = int32_t(random() % kExtent);
    switch (random() % 3) {
      case 0: s->Select(i), model.insert(i); break;
      case 1: s->Clear(i), model.erase(i); break;
      default:
        s->Invert(i);
        if (!model.erase(i)) model.insert(i);
        break;
    }
    ASSERT_EQ(s->BitIndex(probe), rankOf(probe)) << "round " << round;
    // The rank just above i counts i itself, so it moves by one whenever the change altered i.
    ASSERT_EQ(s->BitIndex(i + 1), rankOf(i + 1)) << "round " << round;
  }
  expectRanks("random changes");
  s->ChangeExtent(kExtent + 5000);
  s->Select(kExtent + 4000);
  model.insert(kExtent + 4000);
  expectRanks("grown");
  SetPtr other(kExtent);
  other->SetRangeState(1000, 9000, true);
  s->Intersect(other.get());
  std::erase_if(model, [](int32_t m) { return m < 1000 || m > 9000; });
  expectRanks("intersected");
  s->SetRangeState(100, 700, true);
  for (int32_t i = 100; i <= 700; ++i) model.insert(i);
  expectRanks("range set");
  // Ranks worked out for the old population must not outlive the emptying. The refill makes 32
  // members, passing through the list form into a bitmap again.
  s->SelectNone();
  model.clear();
  s->Select(3);
  s->Select(kExtent - 3);
  for (int32_t i = 40; i < 70; ++i) s->Select(i), model.insert(i);
  model.insert({3, kExtent - 3});
  expectRanks("emptied and refilled");
}

// A walk over a few members of a large bitmap passes its empty runs by a summary of them:
// whatever changed the bitmap, the walk finds every member and nothing else.
TEST(RecordSet, WalksOfAFewMembersOfALargeBitmapFollowEveryChange) {
  std::mt19937 random(17);
  constexpr int32_t kExtent = 300000;
  SetPtr s(kExtent);
  std::set<int32_t> model;
  auto expectWalk = [&](const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(Walk(s.get()), std::vector<int32_t>(model.begin(), model.end()));
    for (int probe = 0; probe < 50; ++probe) {
      // Starting points run up to nine past the extent, where the answer must be -1.
      const auto i = int32_t(random() % uint32_t(s->Extent() + 10));
      const auto next = model.lower_bound(i);
      ASSERT_EQ(s->NextMember(i), next == model.end() ? -1 : *next) << i;
    }
  };
  for (int k = 0; k < 200; ++k) {
    const auto i = int32_t(random() % kExtent);
    s->Select(i);
    model.insert(i);
  }
  expectWalk("scattered adds");
  // Emptying whole runs, members at both ends of a run and of the map among them.
  for (int32_t i : {0, 255, 256, 511, 8191, kExtent - 1}) s->Select(i), model.insert(i);
  expectWalk("run edges");
  // The members to remove are gathered first, because erasing from model while looping over it
  // would invalidate the loop's iterator.
  std::vector<int32_t> gone;
  for (int32_t m : model)
    if (random() % 2) gone.push_back(m);
  for (int32_t m : gone) s->Clear(m), model.erase(m);
  expectWalk("half cleared");
  for (int k = 0; k < 100; ++k) {
    const auto i = int32_t(random() % kExtent);
    s->Invert(i);
    if (!model.erase(i)) model.insert(i);
  }
  expectWalk("inverted");
  s->ChangeExtent(kExtent + 70000);
  s->Select(kExtent + 65000);
  model.insert(kExtent + 65000);
  expectWalk("grown");
  SetPtr copy(s->Copy());
  // Changes the copy alone; the walk that follows is over s, whose model stays as it was.
  copy->Select(kExtent + 1);
  expectWalk("copied");  // the copy has its own summary
  SetPtr other(kExtent + 70000);
  for (int k = 0; k < 300; ++k) other->Select(int32_t(random() % (kExtent + 70000)));
  other->SetRangeState(1000, 90000, true);
  std::set<int32_t> others(Members(other.get()));
  s->Union(other.get());
  model.insert(others.begin(), others.end());
  expectWalk("union");
  s->Difference(other.get());
  for (int32_t m : others) model.erase(m);
  expectWalk("difference");
  s->SetRangeState(200000, 200700, true);
  for (int32_t i = 200000; i <= 200700; ++i) model.insert(i);
  // Leaves 200000 to 200099 and 200691 to 200700 from the range just set.
  s->SetRangeState(200100, 200690, false);
  for (int32_t i = 200100; i <= 200690; ++i) model.erase(i);
  expectWalk("ranges");
  SetPtr back(kExtent);
  ASSERT_TRUE(back->Unflatten(s->Flatten()));
  // expectWalk refers to s, so swapping the pointers makes it walk the set read back from text.
  // The second swap restores s for the steps below.
  std::swap(s.set, back.set);
  expectWalk("read back");
  std::swap(s.set, back.set);
  SetPtr full(s->Extent());
  full->SelectAll();
  s->Xor(full.get());
  std::set<int32_t> flipped;
  for (int32_t i = 0; i < s->Extent(); ++i)
    if (!model.count(i)) flipped.insert(i);
  model.swap(flipped);
  // Keeps at most one member in 4096, so a nearly full map becomes nearly empty one Clear at a
  // time, and the summary must follow runs down to nothing.
  for (int32_t i = 0; i < s->Extent(); ++i)
    if (i % 4096 != 7) s->Clear(i), model.erase(i);
  expectWalk("inverted whole, then cleared to a few");
  s->SelectAll();
  s->Clear(12345);
  model.clear();
  for (int32_t i = 0; i < s->Extent(); ++i)
    if (i != 12345) model.insert(i);
  // The opposite extreme, a full map with one hole: the walk steps over 12345, still finds the
  // last index, and answers -1 from the extent on.
  ASSERT_EQ(s->NextMember(12345), 12346);
  ASSERT_EQ(s->NextMember(s->Extent() - 1), s->Extent() - 1);
  ASSERT_EQ(s->NextMember(s->Extent()), -1);
}
