// Indexes on real documents: many keys inserted and removed in random order through a
// small page cache (splits, borrows and merges, locked pages), checked against a model
// after every phase; ordering by field type; duplicates refused in unique indexes
// wherever they would land, also for codes holding "@"; wildcard search; missing entries
// on removal; damaged pages refused.
#include "database/btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <random>
#include <unordered_set>
#include <set>
#include <string>
#include <vector>

#include "database/pagecache.h"
#include "database/slotstorage.h"
#include "database/superblock.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "schema/schema.h"
#include "support/fail_capture.h"
#include "blockfile_fixture.h"
#include "structure_check.h"

namespace {

using qs_test::BlockFileTest;

const unsigned char kName[] = "\x04" "Code";

struct Entry {
  std::vector<unsigned char> key;
  tPRec address;
  uint32_t number;
};

class BTreeTest : public BlockFileTest {
 protected:
  void SetUp() override {
    BlockFileTest::SetUp();
    gForceReindex = false;
    file = Open(Path(), 4096, 512);
    super = NewSuperBlock(file);
    ASSERT_EQ(super->ReadHeaders(), noErr);
    cache = new CPageCache;
    ASSERT_EQ(cache->IPageCache(8, file), noErr);
  }
  void TearDown() override {
    for (CKey* key : keys) key->Dispose();
    if (pages) pages->Dispose();
    cache->Dispose();
    gGodMode = false;
    gForceReindex = false;
    BlockFileTest::TearDown();
  }

  CKey* MakeKey(tType type, uint16_t length, uint16_t flags = kFieldIndexed) {
    fields.emplace_back(kName, type, length, flags, 0);
    auto* key = new CKey;
    EXPECT_EQ(key->IKey(&fields.back(), 0, int16_t(60 + keys.size()), super, cache, file, &pages), noErr);
    keys.push_back(key);
    return key;
  }

  // Every item walked forwards, and the same backwards.
  static std::vector<Entry> Walk(CKey* key, uint16_t length) {
    std::vector<Entry> items;
    struct Ref {
      std::vector<Entry>* items;
      uint16_t length;
    } ref{&items, length};
    EXPECT_EQ(key->WalkTree(
                  [](tPRec address, uint32_t number, const void* k, void* r) {
                    auto* ref = static_cast<Ref*>(r);
                    auto* bytes = static_cast<const unsigned char*>(k);
                    ref->items->push_back({{bytes, bytes + ref->length}, address, number});
                  },
                  &ref),
              noErr);
    std::vector<tPRec> backwards;
    tPRec address = 0;
    EXPECT_EQ(key->Last(&address), noErr);
    while (address != 0) {
      backwards.push_back(address);
      EXPECT_EQ(key->Prev(&address), noErr);
    }
    EXPECT_EQ(backwards.size(), items.size());
    for (size_t i = 0; i < std::min(backwards.size(), items.size()); ++i)
      EXPECT_EQ(backwards[i], items[items.size() - 1 - i].address);
    return items;
  }

  static std::vector<unsigned char> Long(int32_t value) {
    std::vector<unsigned char> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
  }
  static std::vector<unsigned char> Text(const std::string& text, uint16_t length) {
    std::vector<unsigned char> bytes(std::max<size_t>(length, text.size() + 1), 0);
    bytes[0] = uint8_t(text.size());
    std::memcpy(bytes.data() + 1, text.data(), text.size());
    return bytes;
  }
  static std::string AsText(const Entry& entry) {
    return std::string(entry.key.begin() + 1, entry.key.begin() + 1 + entry.key[0]);
  }

  // The index walked in order holds exactly the model's items; with halved, each item's
  // record number is half its address.
  static void ExpectItems(CKey* key, const std::multimap<int32_t, tPRec>& model, bool halved = false) {
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (auto [v, address] : model) expected.emplace_back(v, int32_t(address));
    std::sort(expected.begin(), expected.end());
    auto items = Walk(key, 4);
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
      int32_t stored;
      std::memcpy(&stored, items[i].key.data(), 4);
      ASSERT_EQ(stored, expected[i].first) << i;
      ASSERT_EQ(int32_t(items[i].address), expected[i].second) << i;
      if (halved) { ASSERT_EQ(items[i].number, items[i].address / 2) << i; }
    }
  }

  // The document's shape: every index page in one tree or on the free list, each tree
  // ordered with its leaves chained, holding that many items.
  void ExpectSoundIndex(size_t index, size_t items) {
    qs_test::StructureInput input;
    input.file = file;
    input.super = super;
    input.cache = cache;
    input.keys = {{0, int16_t(60 + index), &fields[index], items}};
    EXPECT_SOUND_STRUCTURE(input);
  }

  // The same for the first indexes made, each holding its count of items.
  void ExpectSoundIndexes(std::initializer_list<size_t> items) {
    qs_test::StructureInput input;
    input.file = file;
    input.super = super;
    input.cache = cache;
    size_t index = 0;
    for (size_t count : items) {
      input.keys.push_back({0, int16_t(60 + index), &fields[index], count});
      ++index;
    }
    EXPECT_SOUND_STRUCTURE(input);
  }

  // Takes the model's item of the value at the address out.
  static void EraseItem(std::multimap<int32_t, tPRec>& model, int32_t v, tPRec address) {
    auto [from, to] = model.equal_range(v);
    model.erase(std::find_if(from, to, [address](const auto& item) { return item.second == address; }));
  }
  // Removes one of the live items, picked at random, from the index and the model.
  static void RemoveAny(CKey* key, std::vector<std::pair<int32_t, tPRec>>& live, std::multimap<int32_t, tPRec>& model,
                        std::mt19937& random) {
    const size_t i = random() % live.size();
    auto [v, address] = live[i];
    live[i] = live.back();
    live.pop_back();
    auto value = Long(v);
    ASSERT_EQ(key->Remove(value.data(), address), noErr);
    EraseItem(model, v, address);
  }

  CBlockFile* file = nullptr;
  CSuperBlock* super = nullptr;
  CPageCache* cache = nullptr;
  CStorMan* pages = nullptr;
  std::vector<CKey*> keys;
  std::deque<tFieldSchema> fields;
};

TEST_F(BTreeTest, EmptyIndexFindsNothingAndRemovesNothing) {
  CKey* key = MakeKey(kLong, 4);
  tPRec address = 99;
  auto value = Long(5);
  EXPECT_EQ(key->Find(value.data(), &address), noErr);
  EXPECT_EQ(address, 0u);
  EXPECT_EQ(key->First(&address), noErr);
  EXPECT_EQ(address, 0u);
  EXPECT_EQ(key->Last(&address), noErr);
  EXPECT_EQ(address, 0u);
  EXPECT_TRUE(Walk(key, 4).empty());
  EXPECT_EQ(key->Remove(value.data(), 100), noErr);
  EXPECT_FALSE(gForceReindex);
  int32_t number = 0;
  EXPECT_EQ(key->Here(&address, &number), noErr);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(*static_cast<const int32_t*>(key->KeyPtr()), 0);
  CKey* text = MakeKey(kString, 32);
  EXPECT_THROW(text->KeyPtr(), qs_test::FailCalled);
  EXPECT_THROW(key->Insert(value.data(), 0, 1), qs_test::FailCalled);
}

TEST_F(BTreeTest, RootLeafSplitsIntoTwoLinkedLeavesUnderANewRoot) {
  CKey* key = MakeKey(kLong, 4);
  ASSERT_EQ(key->Capacity(), 83);
  CKeyHdr* hdr = super->GetKeyHdr(0, 60);
  for (int32_t v = 0; v < 83; ++v) {
    auto value = Long(v * 10);
    ASSERT_EQ(key->Insert(value.data(), tPRec(1000 + v), uint32_t(v)), noErr);
    if (v == 0) {
      EXPECT_EQ(hdr->GetHeight(), 1);
      unsigned char* root = nullptr;
      ASSERT_EQ(cache->Get(hdr->GetRoot(), &root), noErr);
      EXPECT_EQ(LoadLittleEndian32(root + 2), 0u);
    }
  }
  auto value = Long(415);
  ASSERT_EQ(key->Insert(value.data(), 5000, 7), noErr);
  ASSERT_EQ(hdr->GetHeight(), 2);
  unsigned char* root = nullptr;
  ASSERT_EQ(cache->Get(hdr->GetRoot(), &root), noErr);
  ASSERT_EQ(root[0], 1);
  tPPtr left = LoadLittleEndian32(root + 2), right = LoadLittleEndian32(root + 14);
  int32_t separator;
  std::memcpy(&separator, root + 14 + 8, 4);
  unsigned char* page = nullptr;
  ASSERT_EQ(cache->Get(left, &page), noErr);
  int leftCount = page[0];
  EXPECT_EQ(LoadLittleEndian32(page + 10), right);
  EXPECT_EQ(LoadLittleEndian32(page + 6), 0u);
  ASSERT_EQ(cache->Get(right, &page), noErr);
  int rightCount = page[0];
  EXPECT_EQ(LoadLittleEndian32(page + 6), left);
  EXPECT_EQ(LoadLittleEndian32(page + 10), 0u);
  int32_t rightFirst;
  std::memcpy(&rightFirst, page + 14 + 8, 4);
  EXPECT_EQ(separator, rightFirst);
  EXPECT_TRUE((leftCount == 41 && rightCount == 43) || (leftCount == 42 && rightCount == 42));
  EXPECT_EQ(Walk(key, 4).size(), 84u);
  ExpectSoundIndex(0, 84);
}

// Random inserts and removals against a model, through a cache of eight pages.
TEST_F(BTreeTest, ManyKeysStayOrderedThroughSplitsBorrowsAndMerges) {
  CKey* key = MakeKey(kLong, 4);
  std::mt19937 random(1234);
  std::set<std::pair<int32_t, int32_t>> model;  // value, address
  std::vector<std::pair<int32_t, int32_t>> inserted;
  for (int i = 0; i < 6000; ++i) {
    int32_t v = int32_t(random() % 1500) - 700;
    int32_t address = 100 + i;
    auto value = Long(v);
    ASSERT_EQ(key->Insert(value.data(), tPRec(address), uint32_t(i)), noErr);
    model.insert({v, address});
    inserted.push_back({v, address});
  }
  auto check = [&] {
    auto items = Walk(key, 4);
    ASSERT_EQ(items.size(), model.size());
    size_t i = 0;
    for (auto [v, address] : model) {
      int32_t stored;
      std::memcpy(&stored, items[i].key.data(), 4);
      EXPECT_EQ(stored, v);
      EXPECT_EQ(items[i].address, tPRec(address));
      EXPECT_EQ(items[i].number, uint32_t(address - 100));
      ++i;
    }
  };
  check();
  EXPECT_GE(super->GetKeyHdr(0, 60)->GetHeight(), 3);
  std::shuffle(inserted.begin(), inserted.end(), random);
  for (size_t i = 0; i < inserted.size(); ++i) {
    auto [v, address] = inserted[i];
    auto value = Long(v);
    tPRec found = 0;
    ASSERT_EQ(key->FindUniqueAndGetAddr(value.data(), tPRec(address), &found), noErr);
    ASSERT_EQ(found, tPRec(address));
    ASSERT_EQ(key->Remove(value.data(), tPRec(address)), noErr);
    model.erase({v, address});
    if (i == inserted.size() / 2) check();
  }
  EXPECT_FALSE(gForceReindex);
  EXPECT_EQ(super->GetKeyHdr(0, 60)->GetRoot(), 0u);
  EXPECT_EQ(super->GetKeyHdr(0, 60)->GetHeight(), 0);
  // Freed pages went back to the free list and are used again.
  uint32_t blocks = file->TotalBlocks();
  for (int i = 0; i < 3000; ++i) {
    auto value = Long(i);
    ASSERT_EQ(key->Insert(value.data(), tPRec(100 + i), 0), noErr);
  }
  EXPECT_EQ(file->TotalBlocks(), blocks);
  // Everything changed reaches the blocks on a flush; the cache can then start afresh.
  ASSERT_EQ(cache->Flush(), noErr);
  cache->Initialise();
  auto items = Walk(key, 4);
  ASSERT_EQ(items.size(), 3000u);
  for (int32_t i = 0; i < 3000; ++i) EXPECT_EQ(items[size_t(i)].address, tPRec(100 + i));
  ExpectSoundIndex(0, 3000);
}

// A hundred thousand inserts and removals of heavily repeated values against a model, the
// document's structure checked after every phase: items in value order and, among equal
// values, in address order; Find at the greatest address of a value with Prev walking back
// through the others across leaves; the emptied tree back to no root.
TEST_F(BTreeTest, HundredThousandMixedChangesMatchAMultimap) {
  CKey* key = MakeKey(kLong, 4);
  std::mt19937 random(20261213);
  std::multimap<int32_t, tPRec> model;
  std::unordered_set<tPRec> used;
  std::vector<std::pair<int32_t, tPRec>> live;  // the model's items, for picking one at random
  auto freshAddress = [&] {
    tPRec address;
    do address = tPRec(1 + random() % 0x7FFFFFFE); while (!used.insert(address).second);
    return address;
  };
  auto insert = [&](int32_t v) {
    tPRec address = freshAddress();
    auto value = Long(v);
    ASSERT_EQ(key->Insert(value.data(), address, address / 2), noErr);
    model.emplace(v, address);
    live.emplace_back(v, address);
  };
  auto removeAny = [&] { RemoveAny(key, live, model, random); };
  auto check = [&](const char* phase) {
    SCOPED_TRACE(phase);
    ExpectItems(key, model, true);
    ExpectSoundIndex(0, model.size());
    EXPECT_FALSE(gForceReindex);
  };

  // One value held by enough records to span several leaves.
  constexpr int32_t kHot = 500;
  for (int i = 0; i < 400; ++i) insert(kHot);
  for (int i = 0; i < 59600; ++i) insert(int32_t(random() % 2000));
  check("inserted");

  auto [first, last] = model.equal_range(kHot);
  std::vector<tPRec> hot;
  for (auto it = first; it != last; ++it) hot.push_back(it->second);
  std::sort(hot.begin(), hot.end(), [](tPRec a, tPRec b) { return int32_t(a) > int32_t(b); });
  auto hotValue = Long(kHot);
  tPRec found = 0;
  ASSERT_EQ(key->Find(hotValue.data(), &found), noErr);
  EXPECT_EQ(found, hot.front());
  for (size_t i = 1; i < hot.size(); ++i) {
    ASSERT_EQ(key->Prev(&found), noErr);
    ASSERT_EQ(found, hot[i]) << i;
  }
  ASSERT_EQ(key->Prev(&found), noErr);
  int32_t before;
  std::memcpy(&before, key->KeyPtr(), 4);
  EXPECT_LT(before, kHot);

  for (int i = 0; i < 40000; ++i) {
    if (random() % 2 == 0 || model.empty())
      insert(int32_t(random() % 2000));
    else
      removeAny();
  }
  check("mixed");

  while (!model.empty()) removeAny();
  check("emptied");
  EXPECT_EQ(super->GetKeyHdr(0, 60)->GetRoot(), 0u);
  EXPECT_EQ(super->GetKeyHdr(0, 60)->GetHeight(), 0);
}

// Bulk writing as a long operation does it: keys that only grow, and runs of a few equal
// keys taking records of ever larger addresses in turn, with removals between, so that
// most inserts go straight into a leaf an earlier insert used.
// The estimate of where a value's items begin and end, from one descent, is near the share
// of the items that order before them, through a tree three levels deep; an empty index
// and values beyond either end give 0 and 1.
TEST_F(BTreeTest, PositionEstimatesFollowTheShareOfItemsBelow) {
  CKey* key = MakeKey(kLong, 4);
  auto probe = Long(5);
  EXPECT_EQ(key->EstimatePosition(probe.data(), false), 0);
  std::mt19937 random(77);
  std::vector<int32_t> values;
  for (int i = 0; i < 8000; ++i) {
    const int32_t v = i % 10 == 9 ? 90 : int32_t(random() % 80);  // a tenth at 90, above the rest
    auto value = Long(v);
    ASSERT_EQ(key->Insert(value.data(), tPRec(100 + i), uint32_t(i)), noErr);
    values.push_back(v);
  }
  ASSERT_GE(super->GetKeyHdr(0, 60)->GetHeight(), 3);
  std::sort(values.begin(), values.end());
  auto share = [&](int32_t v, bool through) {
    auto end = through ? std::upper_bound(values.begin(), values.end(), v) : std::lower_bound(values.begin(), values.end(), v);
    return double(end - values.begin()) / double(values.size());
  };
  for (int32_t v : {-5, 0, 1, 17, 40, 79, 80, 90, 91}) {
    for (bool through : {false, true}) {
      auto value = Long(v);
      EXPECT_NEAR(key->EstimatePosition(value.data(), through), share(v, through), 0.1) << v << " " << through;
    }
  }
  auto low = Long(-5), high = Long(1000);
  EXPECT_EQ(key->EstimatePosition(low.data(), true), 0);
  EXPECT_EQ(key->EstimatePosition(high.data(), false), 1);
  auto ninety = Long(90);
  EXPECT_NEAR(key->EstimatePosition(ninety.data(), true) - key->EstimatePosition(ninety.data(), false), 0.1, 0.05);
}

TEST_F(BTreeTest, AppendsAndInterleavedRunsStayOrderedThroughHintedInserts) {
  CKey* growing = MakeKey(kLong, 4, kFieldIndexed | kFieldPrimary);
  CKey* runs = MakeKey(kLong, 4);
  std::mt19937 random(75);
  std::multimap<int32_t, tPRec> grown, ran;
  std::vector<std::pair<int32_t, tPRec>> live;
  for (int32_t n = 1; n <= 30000; ++n) {
    const tPRec address = tPRec(100 + n);
    auto value = Long(n);
    ASSERT_EQ(growing->Insert(value.data(), address, 0), noErr);
    grown.emplace(n, address);
    auto run = Long(int32_t(n % 3) * 1000);
    ASSERT_EQ(runs->Insert(run.data(), address, 0), noErr);
    ran.emplace(int32_t(n % 3) * 1000, address);
    live.emplace_back(int32_t(n % 3) * 1000, address);
    if (n % 5000 == 0) {  // a removal keeps the hints; inserts go on
      auto [v, gone] = live[random() % live.size()];
      auto key = Long(v);
      ASSERT_EQ(runs->Remove(key.data(), gone), noErr);
      EraseItem(ran, v, gone);
    }
  }
  auto last = Long(30000), middle = Long(15000);
  EXPECT_EQ(growing->Insert(last.data(), 99999, 0), kDuplicateKeyErr) << "the rightmost leaf's last key";
  EXPECT_EQ(growing->Insert(middle.data(), 99998, 0), kDuplicateKeyErr) << "a key inside a leaf";
  ExpectItems(growing, grown);
  ExpectItems(runs, ran);
  ExpectSoundIndexes({grown.size(), ran.size()});
  EXPECT_FALSE(gForceReindex);
}

// Keys added in order fill each leaf before the next begins, values that only grow as much
// as one value taken by records of ever larger addresses; what is inserted among them
// afterwards, and removed again, splits, borrows and merges as before.
TEST_F(BTreeTest, KeysAddedInOrderLeaveEveryLeafButTheLastFull) {
  CKey* growing = MakeKey(kLong, 4);
  CKey* equal = MakeKey(kLong, 4);
  constexpr int32_t kAdded = 5000;
  std::multimap<int32_t, tPRec> grown, same;
  for (int32_t n = 0; n < kAdded; ++n) {
    auto value = Long(n * 4), zero = Long(0);
    ASSERT_EQ(growing->Insert(value.data(), tPRec(100 + n), 0), noErr);
    ASSERT_EQ(equal->Insert(zero.data(), tPRec(100 + n), 0), noErr);
    grown.emplace(n * 4, tPRec(100 + n));
    same.emplace(0, tPRec(100 + n));
  }
  // Counts of each leaf from the first.
  auto leaves = [](CKey* key) {
    std::vector<int> counts;
    tPRec first = 0;
    EXPECT_EQ(key->First(&first), noErr);
    const unsigned char* items = nullptr;
    int count = 0, index = 0;
    do {
      if (!key->CurrentLeaf(&items, &count, &index)) break;
      counts.push_back(count);
    } while (key->StepLeaf(true));
    return counts;
  };
  for (CKey* key : {growing, equal}) {
    const std::vector<int> counts = leaves(key);
    ASSERT_EQ(counts.size(), size_t((kAdded + key->Capacity() - 1) / key->Capacity()));
    for (size_t i = 0; i + 1 < counts.size(); ++i) EXPECT_EQ(counts[i], key->Capacity()) << i;
  }
  std::mt19937 random(1975);
  std::vector<std::pair<int32_t, tPRec>> live(grown.begin(), grown.end());
  for (int i = 0; i < 20000; ++i) {
    if (random() % 3 != 0) {
      const int32_t v = int32_t(random() % (kAdded * 4));
      const tPRec address = tPRec(100 + kAdded + i);
      auto value = Long(v);
      ASSERT_EQ(growing->Insert(value.data(), address, 0), noErr);
      grown.emplace(v, address);
      live.emplace_back(v, address);
    } else {
      RemoveAny(growing, live, grown, random);
    }
  }
  ExpectItems(growing, grown);
  ExpectItems(equal, same);
  ExpectSoundIndexes({grown.size(), same.size()});
  EXPECT_FALSE(gForceReindex);
}

// The key goes back to the record the latest insert placed without a search, and only to
// that record while its item has not moved.
TEST_F(BTreeTest, PositionOnTheRecentInsertHoldsOnlyWhileItsItemStays) {
  CKey* key = MakeKey(kLong, 4);
  int positioned = 0;
  for (int32_t v = 0; v < 500; ++v) {
    auto value = Long(v % 7);
    ASSERT_EQ(key->Insert(value.data(), tPRec(100 + v), uint32_t(v)), noErr);
    if (v % 50 != 49) continue;
    tPRec address = 0;
    int32_t number = -1;
    EXPECT_FALSE(key->PositionOnRecent(tPRec(99 + v))) << "an earlier record";
    if (!key->PositionOnRecent(tPRec(100 + v))) continue;
    ASSERT_EQ(key->Here(&address, &number), noErr);
    EXPECT_EQ(address, tPRec(100 + v));
    EXPECT_EQ(number, v);
    ++positioned;
  }
  EXPECT_GE(positioned, 4);  // an insert searched from the root names no place
  auto six = Long(6);
  ASSERT_EQ(key->Insert(six.data(), 1000, 900), noErr);
  ASSERT_TRUE(key->PositionOnRecent(1000));
  // A removal just before it in its leaf moves it: the place no longer holds it.
  ASSERT_EQ(key->Remove(six.data(), tPRec(100 + 496)), noErr);
  EXPECT_FALSE(key->PositionOnRecent(1000));
}

// Three items a page: every split and rebalance works at its smallest.
TEST_F(BTreeTest, SmallestPagesStayOrderedThroughInsertsAndRemovals) {
  CKey* key = MakeKey(kString, 320);
  ASSERT_EQ(key->Capacity(), 3);
  std::mt19937 random(77);
  std::vector<std::pair<std::string, tPRec>> inserted;
  for (int i = 0; i < 400; ++i) {
    std::string code = "C" + std::to_string(random() % 120);
    auto value = Text(code, 320);
    ASSERT_EQ(key->Insert(value.data(), tPRec(10 + i), 0), noErr);
    inserted.push_back({code, tPRec(10 + i)});
  }
  std::sort(inserted.begin(), inserted.end());  // codes, then addresses: the index order
  auto check = [&](const std::vector<std::pair<std::string, tPRec>>& expected) {
    auto items = Walk(key, 320);
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(AsText(items[i]), expected[i].first);
      EXPECT_EQ(items[i].address, expected[i].second);
    }
  };
  check(inserted);
  auto remaining = inserted;
  std::shuffle(inserted.begin(), inserted.end(), random);
  for (size_t i = 0; i < inserted.size(); ++i) {
    auto value = Text(inserted[i].first, 320);
    ASSERT_EQ(key->Remove(value.data(), inserted[i].second), noErr);
    remaining.erase(std::find(remaining.begin(), remaining.end(), inserted[i]));
    if (i % 50 == 0) check(remaining);
  }
  EXPECT_FALSE(gForceReindex);
  EXPECT_EQ(super->GetKeyHdr(0, 60)->GetRoot(), 0u);
  ExpectSoundIndex(0, 0);
}

TEST_F(BTreeTest, ItemsOrderByTheFieldType) {
  struct Case {
    tType type;
    uint16_t length;
    std::vector<std::vector<unsigned char>> ascending;
    uint16_t flags = kFieldIndexed;
  };
  auto bytesOf = [](auto v) {
    std::vector<unsigned char> bytes(sizeof v);
    std::memcpy(bytes.data(), &v, sizeof v);
    return bytes;
  };
  const uint16_t isUnsigned = kFieldIndexed | kFieldUnsigned;
  auto shortValue = [](int16_t v) {
    std::vector<unsigned char> bytes(2);
    std::memcpy(bytes.data(), &v, 2);
    return bytes;
  };
  auto doubleValue = [](double v) {
    std::vector<unsigned char> bytes(8);
    std::memcpy(bytes.data(), &v, 8);
    return bytes;
  };
  auto dateValue = [](uint32_t v) {
    std::vector<unsigned char> bytes(4);
    std::memcpy(bytes.data(), &v, 4);
    return bytes;
  };
  std::vector<Case> cases = {
      {kShort, 2, {shortValue(-300), shortValue(-2), shortValue(0), shortValue(7), shortValue(300)}},
      {kDouble, 8, {doubleValue(-1e9), doubleValue(-0.5), doubleValue(0.25), doubleValue(3), doubleValue(1e12)}},
      {kDate, 4, {dateValue(1), dateValue(0x7FFFFFFF), dateValue(0x80000000u), dateValue(0xFFFFFFF0u)}},
      {kString, 16, {Text("", 16), Text("apple", 16), Text("Banana", 16), Text("banana2", 16), Text("cherry", 16)}},
      {kLong, 4, {bytesOf(int32_t(-2000000000)), bytesOf(int32_t(-1)), bytesOf(int32_t(0)), bytesOf(int32_t(2000000000))}},
      {kLong, 4, {bytesOf(uint32_t(0)), bytesOf(uint32_t(0x7FFFFFFF)), bytesOf(uint32_t(0x80000000u)), bytesOf(uint32_t(~0u))},
       isUnsigned},
      {kShort, 2, {bytesOf(uint16_t(1)), bytesOf(uint16_t(0x7FFF)), bytesOf(uint16_t(0x8000)), bytesOf(uint16_t(0xFFFF))},
       isUnsigned},
      {kByte, 1, {bytesOf(int8_t(-128)), bytesOf(int8_t(-1)), bytesOf(int8_t(0)), bytesOf(int8_t(127))}},
      {kByte, 1, {bytesOf(uint8_t(0)), bytesOf(uint8_t(127)), bytesOf(uint8_t(128)), bytesOf(uint8_t(255))}, isUnsigned},
      {kTime, 4, {bytesOf(uint32_t(5)), bytesOf(uint32_t(0x80000000u)), bytesOf(uint32_t(0xFFFFFFFEu))}},
      {kCharShort, 2, {bytesOf(uint16_t(0x2020)), bytesOf(uint16_t(0x4142)), bytesOf(uint16_t(0x5A5A))}},
  };
  for (const Case& c : cases) {
    CKey* key = MakeKey(c.type, c.length, c.flags);
    for (size_t i = c.ascending.size(); i-- > 0;) {
      auto value = c.ascending[i];
      ASSERT_EQ(key->Insert(value.data(), tPRec(10 + i), 0), noErr);
    }
    auto items = Walk(key, c.length);
    ASSERT_EQ(items.size(), c.ascending.size()) << c.type;
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].address, tPRec(10 + i)) << c.type;
  }
}

// Text keys order as MatchPStrings orders texts (letters folded, a prefix first), equal
// texts by address, through splits, hinted and searched inserts and removals; a unique
// text index refuses a text that differs from a stored one only in case.
TEST_F(BTreeTest, TextKeysOrderAsMatchPStringsThroughEveryInsertRoad) {
  CKey* texts = MakeKey(kString, 12);
  CKey* codes = MakeKey(kString, 12, kFieldIndexed | kFieldPrimary);
  std::mt19937 random(91);
  const std::string letters = "aAbB~z\xe9";
  auto randomText = [&] {
    std::string text(random() % 12, ' ');
    for (char& c : text) c = letters[random() % letters.size()];
    return text;
  };
  struct Stored {
    std::string text;
    tPRec address;
  };
  std::vector<Stored> model;
  for (int n = 0; n < 6000; ++n) {
    // Runs of one text (as a transaction's type) among scattered ones.
    std::string text = n % 3 == 0 ? std::string("DII") : n % 3 == 1 ? "dIi" + std::to_string(n % 7) : randomText();
    const tPRec address = tPRec(random() % 2 ? 100 + n : 0x80000000u + tPRec(n));
    auto value = Text(text, 12);
    ASSERT_EQ(texts->Insert(value.data(), address, 0), noErr);
    model.push_back({text, address});
    if (n % 9 == 8) {  // a removal between, so that inserts also search from the root
      const size_t gone = random() % model.size();
      auto key = Text(model[gone].text, 12);
      ASSERT_EQ(texts->Remove(key.data(), model[gone].address), noErr);
      model.erase(model.begin() + ptrdiff_t(gone));
    }
  }
  auto order = [](const Stored& a, const Stored& b) {
    auto pa = Text(a.text, 12), pb = Text(b.text, 12);
    const int16_t c = MatchPStrings(pa.data(), pb.data());
    return c != 0 ? c < 0 : int32_t(a.address) < int32_t(b.address);
  };
  std::stable_sort(model.begin(), model.end(), order);
  auto items = Walk(texts, 12);
  ASSERT_EQ(items.size(), model.size());
  for (size_t i = 0; i < items.size(); ++i) {
    ASSERT_EQ(AsText(items[i]), model[i].text) << i;
    ASSERT_EQ(items[i].address, model[i].address) << i;
  }
  ExpectSoundIndex(0, model.size());
  // Find gives the last item of a text sought in any case, none for a text longer than the
  // field holds, whatever prefix of it is stored.
  std::vector<std::string> sought = {"DII", "dii", "DIi3", "dIi3 and more", "", "zz"};
  for (int n = 0; n < 200; ++n) sought.push_back(model[random() % model.size()].text);
  for (const Stored& item : model)
    if (item.text.size() == 11 && sought.size() < 220) sought.push_back(item.text + "xy");
  for (const std::string& text : sought) {
    auto value = Text(text, 12);
    tPRec expected = 0;
    for (const Stored& item : model) {
      auto stored = Text(item.text, 12);
      if (text.size() <= 11 && MatchPStrings(stored.data(), value.data()) == 0) expected = item.address;
    }
    tPRec found = 0;
    ASSERT_EQ(texts->Find(value.data(), &found), noErr);
    EXPECT_EQ(found, expected) << "'" << text << "'";
  }

  int stored = 0;
  for (int n = 0; n < 3000; ++n) {
    const std::string text = randomText();
    auto value = Text(text, 12);
    const OSErr result = codes->Insert(value.data(), tPRec(100 + n), 0);
    if (result != noErr) {
      ASSERT_EQ(result, kDuplicateKeyErr);
      continue;
    }
    ++stored;
    std::string other = text;
    for (char& c : other) c = c >= 'a' && c <= 'z' ? char(c - 32) : c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    auto twin = Text(other, 12);
    ASSERT_EQ(codes->Insert(twin.data(), tPRec(50000 + n), 0), kDuplicateKeyErr) << text;
  }
  EXPECT_EQ(Walk(codes, 12).size(), size_t(stored));
  EXPECT_FALSE(gForceReindex);
}

// Every existing value offered again, with an address before and after the stored one, so
// that the new item would land first in a page, last, or in a leaf being split.
TEST_F(BTreeTest, UniqueIndexRefusesEveryDuplicate) {
  CKey* key = MakeKey(kLong, 4, kFieldIndexed | kFieldPrimary);
  for (int32_t v = 0; v < 400; ++v) {
    auto value = Long(v);
    ASSERT_EQ(key->Insert(value.data(), tPRec(1000 + v), 0), noErr);
    if (v != 82) continue;
    // The root leaf is full: each of these would land in a split.
    for (int32_t dup : {0, 40, 41, 42, 82}) {
      auto again = Long(dup);
      EXPECT_EQ(key->Insert(again.data(), tPRec(999 + dup), 0), kDuplicateKeyErr);
      EXPECT_EQ(key->Insert(again.data(), tPRec(5000), 0), kDuplicateKeyErr);
    }
    EXPECT_EQ(super->GetKeyHdr(0, 60)->GetHeight(), 1);
  }
  for (int32_t v = 0; v < 400; ++v) {
    auto value = Long(v);
    EXPECT_EQ(key->Insert(value.data(), tPRec(999 + v), 0), kDuplicateKeyErr) << v;
    EXPECT_EQ(key->Insert(value.data(), tPRec(5000 + v), 0), kDuplicateKeyErr) << v;
  }
  EXPECT_TRUE(Logged("dup primary key: Account.Code='7'"));
  EXPECT_EQ(Walk(key, 4).size(), 400u);
  gGodMode = true;  // support mode logs the duplicate and keeps it
  auto value = Long(10);
  EXPECT_EQ(key->Insert(value.data(), 9999, 0), noErr);
  EXPECT_EQ(Walk(key, 4).size(), 401u);
}

TEST_F(BTreeTest, StoredCodesWithAtSignKeepLiteralOrderAndUniqueness) {
  CKey* key = MakeKey(kString, 16, kFieldIndexed | kFieldPrimary);
  std::vector<std::string> codes = {"AB", "A@", "A@1", "ABC", "@", "B", "A", "a@2"};
  for (size_t i = 0; i < codes.size(); ++i) {
    auto value = Text(codes[i], 16);
    ASSERT_EQ(key->Insert(value.data(), tPRec(10 + i), 0), noErr) << codes[i];
  }
  for (std::string code : {"A@", "a@1", "ab", "@"}) {
    auto value = Text(code, 16);
    EXPECT_EQ(key->Insert(value.data(), 500, 0), kDuplicateKeyErr) << code;
  }
  std::vector<std::string> walked;
  for (const Entry& entry : Walk(key, 16)) walked.push_back(AsText(entry));
  EXPECT_EQ(walked, (std::vector<std::string>{"@", "A", "A@", "A@1", "a@2", "AB", "ABC", "B"}));
  for (size_t i = 0; i < codes.size(); ++i) {
    auto value = Text(codes[i], 16);
    tPRec found = 0;
    ASSERT_EQ(key->FindUniqueAndGetAddr(value.data(), tPRec(10 + i), &found), noErr);
    EXPECT_EQ(found, tPRec(10 + i)) << codes[i];
    ASSERT_EQ(key->Remove(value.data(), tPRec(10 + i)), noErr);
  }
  EXPECT_FALSE(gForceReindex);
  EXPECT_TRUE(Walk(key, 16).empty());
}

TEST_F(BTreeTest, FindTakesAtSignAsWildcardAndDuplicatesByAddress) {
  CKey* key = MakeKey(kString, 16);
  std::vector<std::string> codes;
  for (int i = 0; i < 200; ++i) codes.push_back("K" + std::to_string(1000 + i));
  for (int i = 0; i < 150; ++i) codes.push_back("SAME");
  for (size_t i = 0; i < codes.size(); ++i) {
    auto value = Text(codes[i], 16);
    ASSERT_EQ(key->Insert(value.data(), tPRec(10 + i), 0), noErr);
  }
  tPRec found = 0;
  auto pattern = Text("K105@", 16);
  ASSERT_EQ(key->Find(pattern.data(), &found), noErr);
  EXPECT_EQ(found, tPRec(10 + 59));  // K1059, the last match
  auto same = Text("same", 16);
  ASSERT_EQ(key->Find(same.data(), &found), noErr);
  tPRec expected = tPRec(10 + codes.size() - 1);
  for (int i = 0; i < 150; ++i) {
    ASSERT_EQ(found, expected) << i;
    --expected;
    ASSERT_EQ(key->Prev(&found), noErr);
  }
  EXPECT_EQ(found, tPRec(10 + 199));  // K1199
  auto none = Text("Q@", 16);
  ASSERT_EQ(key->Find(none.data(), &found), noErr);
  EXPECT_EQ(found, 0u);
  int32_t number = 0;
  ASSERT_EQ(key->Here(&found, &number), noErr);
  EXPECT_EQ(found, 0u);
}

TEST_F(BTreeTest, LongStringIsCutInTheCallersBuffer) {
  CKey* key = MakeKey(kString, 8);
  auto value = Text("ABCDEFGHIJ", 8);
  ASSERT_EQ(key->Insert(value.data(), 10, 0), noErr);
  EXPECT_EQ(value[0], 7);
  auto items = Walk(key, 8);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(AsText(items[0]), "ABCDEFG");
}

TEST_F(BTreeTest, RemovingAMissingEntrySetsForceReindex) {
  CKey* key = MakeKey(kLong, 4);
  for (int32_t v = 0; v < 300; ++v) {
    auto value = Long(v);
    ASSERT_EQ(key->Insert(value.data(), tPRec(1000 + v), 0), noErr);
  }
  auto value = Long(42);
  ASSERT_EQ(key->Remove(value.data(), 7777), noErr);
  EXPECT_TRUE(gForceReindex);
  gForceReindex = false;
  auto absent = Long(5000);
  ASSERT_EQ(key->Remove(absent.data(), 1000), noErr);
  EXPECT_TRUE(gForceReindex);
  EXPECT_EQ(Walk(key, 4).size(), 300u);
}

TEST_F(BTreeTest, DamagedPagesAreRefusedAsErrors) {
  CKey* key = MakeKey(kLong, 4);
  for (int32_t v = 0; v < 300; ++v) {
    auto value = Long(v);
    ASSERT_EQ(key->Insert(value.data(), tPRec(1000 + v), 0), noErr);
  }
  CKeyHdr* hdr = super->GetKeyHdr(0, 60);
  unsigned char* root = nullptr;
  ASSERT_EQ(cache->Get(hdr->GetRoot(), &root), noErr);
  auto value = Long(5);
  tPRec found = 0;

  // A child link that leads into block 0, outside the file, or off a page boundary.
  tPPtr child = LoadLittleEndian32(root + 2);
  for (tPPtr bad : {tPPtr(12), tPPtr(1) << 30, child + 3}) {
    gForceReindex = false;
    StoreLittleEndian32(root + 2, bad);
    EXPECT_EQ(key->Find(value.data(), &found), kBlockStructureErr);
    EXPECT_EQ(key->Insert(value.data(), 1, 0), kBlockStructureErr);
    EXPECT_TRUE(gForceReindex);
    ASSERT_EQ(cache->Get(hdr->GetRoot(), &root), noErr);
  }
  StoreLittleEndian32(root + 2, child);

  // A count beyond the page's capacity.
  unsigned char saved = root[0];
  root[0] = 200;
  EXPECT_EQ(key->Find(value.data(), &found), kBlockStructureErr);
  EXPECT_EQ(key->Remove(value.data(), 1005), kBlockStructureErr);
  ASSERT_EQ(cache->Get(hdr->GetRoot(), &root), noErr);
  root[0] = saved;

  // A leaf chain that loops back on itself ends the walk.
  tPRec last = 0;
  ASSERT_EQ(key->Last(&last), noErr);
  unsigned char* leaf = nullptr;
  ASSERT_EQ(cache->Get(child, &leaf), noErr);
  for (tPPtr at = child; at != 0;) {
    ASSERT_EQ(cache->Get(at, &leaf), noErr);
    at = LoadLittleEndian32(leaf + 10);
  }
  StoreLittleEndian32(leaf + 10, child);
  EXPECT_EQ(key->WalkTree([](tPRec, uint32_t, const void*, void*) {}, nullptr), kBlockStructureErr);
}

}  // namespace

namespace {

// Every indexed field of both schemas makes an index whose pages split soundly.
TEST(BTreeSchemaTest, EveryIndexedFieldFitsThreeItemsAPage) {
  for (const tSchema* schema : {&gSchema8, &gSchema7}) {
    for (int16_t t = 0; t < schema->tableCount; ++t) {
      const tFileSchema& table = schema->tables[t];
      for (int16_t f = 0; f < table.fieldCount; ++f) {
        const tFieldSchema& field = table.fields[f];
        if (field.flags & kFieldIndexed) {
          EXPECT_GE(1002 / (field.length + 8), 3) << t << "." << f;
        }
      }
    }
  }
}

}  // namespace
