// The keyed tables: the string table's arrival and name orders, pattern look-ups and
// running totals; the sorted table's bisection, refusal of equal keys and typed order;
// growth, removal, release and the index checks of both.
#include "schema/keyedtables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "support/fail_capture.h"

namespace keyedtables_test {
namespace {

// Wraps text as a P-string for one call. The pointer it converts to lies inside the object, so
// with a temporary such as P("A") it is good only until the end of that statement.
struct P {
  explicit P(const std::string& text) { StdToP(text, bytes); }
  operator ConstStringPtr() const { return bytes; }
  Str255 bytes;
};

// A table made the framework's way and disposed of when the test ends.
template <class T>
struct Made {
  // Members are set up in the order they are declared and destroyed in reverse, so table must stay
  // above guard: the guard takes its address, and goes first at the end, while the pointer is
  // still there.
  Made() : table(new T), guard(&table) {}
  T* operator->() const { return table; }
  T* table;
  AutoDispose guard;
};

// Tables are given sizeof(Entry) as their data size, so a whole Entry goes in and out by address.
struct Entry {
  int32_t number;
  double amount;
};

// The keys of a table in its order.
template <class Table>
std::vector<std::string> Keys(const Table& table) {
  std::vector<std::string> keys;
  for (int32_t i = 0; i < table.Count(); ++i) {
    Str255 key;
    table.FetchString(i, key);
    keys.push_back(PToStd(key));
  }
  return keys;
}

// --- CStringTable ---

TEST(StringTable, InsertKeepsNameOrderWithEqualKeysAfterThoseThere) {
  Made<CStringTable> table;
  table->IStringTable(14, sizeof(Entry));
  int32_t n = 0;
  // Each entry carries its arrival number: B is 1, A is 2, C is 3 and a is 4. Finding 4 at index 1
  // proves that "a" went behind the equal "A" and brought its own data along.
  for (const char* key : {"B", "A", "C", "a"}) {
    Entry e{++n, 0};
    table->Insert(P(key), &e);
  }
  EXPECT_EQ(Keys(*table.table), (std::vector<std::string>{"A", "a", "B", "C"}));
  Entry e;
  table->FetchData(1, &e);
  EXPECT_EQ(e.number, 4);
}

TEST(StringTable, AddKeepsArrivalOrderAndLookupMatchesPatterns) {
  Made<CStringTable> table;
  table->IStringTable(14, sizeof(Entry));
  for (const char* key : {"B", "A", "C", "Apple"}) table->Add(P(key), nullptr);
  EXPECT_EQ(Keys(*table.table), (std::vector<std::string>{"B", "A", "C", "Apple"}));
  // Letter case is ignored but the whole key must match, so "a" finds "A" and not "Apple". A
  // closing @ accepts whatever follows, and where several keys match, as with "@" alone, the first
  // in table order is given.
  EXPECT_EQ(table->Lookup(P("a")), 1);
  EXPECT_EQ(table->Lookup(P("ap@")), 3);
  EXPECT_EQ(table->Lookup(P("@")), 0);
  EXPECT_EQ(table->Lookup(P("D")), -1);
  // A null key is a nameless entry; null data is zeros.
  table->Add(nullptr, nullptr);
  Str255 key;
  table->FetchString(4, key);
  EXPECT_EQ(key[0], 0);
  // The nines make sure that the zeros seen afterwards came out of the table and were not there
  // before the fetch.
  Entry e{9, 9};
  table->FetchData(4, &e);
  EXPECT_EQ(e.number, 0);
  EXPECT_EQ(e.amount, 0.0);
}

TEST(StringTable, AccumulateDoubleKeepsOneRunningTotalPerName) {
  Made<CStringTable> table;
  table->IStringTable(8, 16);  // a debit then a credit
  table->AccumulateDouble(P("1-1100a"), 10);
  // This equals the earlier name but for letter case, so 5 is added to its 10 and no entry is
  // made. The spelling that arrived first stays as the key.
  table->AccumulateDouble(P("1-1100A"), 5);
  table->AccumulateDouble(P("1-1000"), 2.5);
  EXPECT_EQ(table->Count(), 2);
  EXPECT_EQ(table->FetchDouble(P("1-1100a")), 15);
  EXPECT_EQ(table->FetchDouble(P("1-1000")), 2.5);
  // An unknown name reads as 0 and is not added by the asking: the keys listed next are still two.
  EXPECT_EQ(table->FetchDouble(P("2-0000")), 0);
  // New names go in name order; the rest of the data stays as it was.
  EXPECT_EQ(Keys(*table.table), (std::vector<std::string>{"1-1000", "1-1100a"}));
  // Index 1 is "1-1100a", since "1-1000" sorts before it. Adding 1 makes the first double 2, while
  // the second must keep its 40.
  double both[2] = {1, 40};
  table->ChangeData(1, both);
  table->AccumulateDouble(P("1-1100A"), 1);
  table->FetchData(1, both);
  EXPECT_EQ(both[0], 2);
  EXPECT_EQ(both[1], 40);
}

TEST(StringTable, LongNamesAreCutToTheKeySizeAndStillFindTheirTotal) {
  Made<CStringTable> table;
  // Four bytes of key are a length byte and three characters, so "ABCDEFG" is stored as "ABC". The
  // name looked for has to be cut in the same way, or the second call would start another entry
  // instead of reaching 1 + 2 = 3.
  table->IStringTable(4, sizeof(double));
  table->AccumulateDouble(P("ABCDEFG"), 1);
  table->AccumulateDouble(P("ABCDEFG"), 2);
  EXPECT_EQ(Keys(*table.table), std::vector<std::string>{"ABC"});
  EXPECT_EQ(table->FetchDouble(P("ABCDEFG")), 3);
}

TEST(StringTable, GrowsRemovesAndReleases) {
  Made<CStringTable> table;
  table->IStringTable(32, sizeof(int32_t));
  for (int32_t i = 0; i < 100; ++i) table->Add(P("k" + std::to_string(i)), &i);
  ASSERT_EQ(table->Count(), 100);
  table->RemoveByIndex(0);
  // Indexes close up after each removal. With k0 gone, index 50 holds k51; once that goes too,
  // index 50 holds 52 and the last entry, 99, is at 97.
  table->RemoveByIndex(50);
  EXPECT_EQ(table->Count(), 98);
  int32_t value;
  table->FetchData(0, &value);
  EXPECT_EQ(value, 1);
  table->FetchData(50, &value);
  EXPECT_EQ(value, 52);
  table->FetchData(97, &value);
  EXPECT_EQ(value, 99);

  // Release empties the table but keeps its key and data sizes, so the Insert below works without
  // another IStringTable.
  table->Release();
  EXPECT_EQ(table->Count(), 0);
  EXPECT_EQ(table->Lookup(P("k1")), -1);
  table->Insert(P("again"), &value);
  EXPECT_EQ(table->Lookup(P("AGAIN")), 0);
}

TEST(StringTable, IndexOutsideTheTableIsAnInternalFailure) {
  Made<CStringTable> table;
  table->IStringTable(8, sizeof(double));
  table->AccumulateDouble(P("x"), 1);
  double d;
  Str255 key;
  // With one entry, index 1 is the first one past the end. A failure reaches the test as a thrown
  // FailCalled, and the refused removal must leave the count at 1.
  EXPECT_THROW(table->FetchData(1, &d), qs_test::FailCalled);
  EXPECT_THROW(table->FetchData(-1, &d), qs_test::FailCalled);
  EXPECT_THROW(table->ChangeData(1, &d), qs_test::FailCalled);
  EXPECT_THROW(table->FetchString(1, key), qs_test::FailCalled);
  EXPECT_THROW(table->RemoveByIndex(1), qs_test::FailCalled);
  EXPECT_EQ(table->Count(), 1);
}

// --- CBTable ---

TEST(BTable, StringKeysSortAndASecondEqualCodeIsRefused) {
  Made<CBTable> table;
  table->IBTable(kString, 14, sizeof(double));
  EXPECT_EQ(table->Lookup(P("A")), -1);
  double amount = 1;
  // Insert returns the index where the key landed. M takes 0, C goes before it at 0, X ends up at
  // 2 and E fits between C and M at 1. Add sorts here too, unlike in the string table.
  EXPECT_EQ(table->Insert(P("M"), &amount), 0);
  EXPECT_EQ(table->Insert(P("C"), &amount), 0);
  EXPECT_EQ(table->Add(P("X"), &amount), 2);
  EXPECT_EQ(table->Insert(P("E"), &amount), 1);
  // A different amount shows whether the refused "e" touched the entry of "E": index 1 must still
  // hold 1.
  amount = 2;
  EXPECT_EQ(table->Insert(P("e"), &amount), -1);
  EXPECT_EQ(table->Count(), 4);
  EXPECT_EQ(Keys(*table.table), (std::vector<std::string>{"C", "E", "M", "X"}));
  ASSERT_EQ(table->Lookup(P("e")), 1);
  table->FetchData(1, &amount);
  EXPECT_EQ(amount, 1);
  EXPECT_EQ(table->Lookup(P("D")), -1);
  // Keys longer than the key size are cut as they are stored.
  EXPECT_EQ(table->Insert(P("ABCDEFGHIJKLMNOP"), nullptr), 0);
  EXPECT_EQ(table->Lookup(P("ABCDEFGHIJKLMNOP")), 0);
  // A key size of 14 leaves 13 characters, so both long keys are stored as "ABCDEFGHIJKLM" and the
  // second counts as equal.
  EXPECT_EQ(table->Insert(P("ABCDEFGHIJKLMxx"), nullptr), -1);
}

TEST(BTable, IntegerKeysCompareSignedAndMatchASetUnderRandomInserts) {
  Made<CBTable> table;
  table->IBTable(kLong, 4, sizeof(int32_t));
  // The fixed seed gives the same keys on each run, so a failure can be repeated.
  std::mt19937 random(42);
  std::uniform_int_distribution<int32_t> pick(-3000, 3000);
  std::set<int32_t> expected;
  for (int i = 0; i < 4000; ++i) {
    int32_t key = pick(random);
    int32_t data = key * 2;
    int32_t index = table->Insert(&key, &data);
    // The set's insert reports false for a key it already holds, so the table must return a
    // negative index in exactly those cases.
    EXPECT_EQ(index < 0, !expected.insert(key).second) << key;
  }
  ASSERT_EQ(table->Count(), int32_t(expected.size()));
  // The set walks its keys in ascending signed order, so its i-th key must stand at index i, with
  // negative keys first.
  int32_t i = 0;
  for (int32_t key : expected) {
    int32_t stored, data;
    table->FetchKey(i, &stored);
    table->FetchData(i, &data);
    EXPECT_EQ(stored, key);
    EXPECT_EQ(data, key * 2);
    EXPECT_EQ(table->Lookup(&key), i);
    ++i;
  }
  // Keys are drawn from -3000 to 3000, so 5000 cannot be present.
  int32_t absent = 5000;
  EXPECT_EQ(table->Lookup(&absent), -1);
}

TEST(BTable, ChangeReleaseAndBadIndexes) {
  Made<CBTable> table;
  table->IBTable(kShort, 2, sizeof(double));
  int16_t key = 7;
  double amount = 1.5;
  EXPECT_EQ(table->Insert(&key, &amount), 0);
  amount = 4;
  table->ChangeData(0, &amount);
  table->FetchData(0, &amount);
  EXPECT_EQ(amount, 4);
  EXPECT_THROW(table->FetchData(-1, &amount), qs_test::FailCalled);
  EXPECT_THROW(table->ChangeData(-1, &amount), qs_test::FailCalled);
  EXPECT_THROW(table->FetchData(1, &amount), qs_test::FailCalled);
  EXPECT_THROW(table->FetchKey(1, &key), qs_test::FailCalled);

  table->Release();
  EXPECT_EQ(table->Count(), 0);
  EXPECT_EQ(table->Lookup(&key), -1);
  // The key type and sizes outlive Release, and null data is stored as zeros: amount held 4 until
  // the fetch below.
  EXPECT_EQ(table->Insert(&key, nullptr), 0);
  table->FetchData(0, &amount);
  EXPECT_EQ(amount, 0);
}

TEST(BTable, KeySizeMustHoldTheKeyType) {
  Made<CBTable> table;
  // A double key needs 8 bytes and gets 4; a string key of size 0 has no room even for its length
  // byte.
  EXPECT_THROW(table->IBTable(kDouble, 4, 8), qs_test::FailCalled);
  EXPECT_THROW(table->IBTable(kString, 0, 8), qs_test::FailCalled);
}

}  // namespace

}  // namespace keyedtables_test
