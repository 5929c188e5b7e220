/*
 * Exercises the object base class and its containers: zeroed storage, byte copies, growth, order,
 * searching and disposal. The items are objects with a one-letter name, so the content of a
 * container can be compared with a short string such as "ABXCD". Each item adds its letter to one
 * static string when it is disposed of, and the fixture empties that string before each test. A
 * container is made with new and then set up by ICluster or IList before items go in. Dispose ends
 * a container alone, DisposeAll its items as well.
 */
#include "foundation/core/objects.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/fail_capture.h"

namespace objects_test {
namespace {

// A named item that records the order in which items are disposed of.
class Item : public CObject {
 public:
  static std::string disposed;
  void Dispose() override {
    // The letter is read before the base class ends the object; afterwards the member could no
    // longer be used.
    disposed += name;
    CObject::Dispose();
  }
  char name;
};
std::string Item::disposed;

Item* MakeItem(char name) {
  auto* item = new Item;
  item->name = name;
  return item;
}

// The walk takes a plain function with one untyped argument, so the string travels through its
// address. The const is cast away only to call DoForEach1, as the callback just reads. An empty
// slot would show as '-'.
std::string Names(const CCluster& cluster) {
  std::string names;
  const_cast<CCluster&>(cluster).DoForEach1(
      [](CObject* item, void* out) {
        *static_cast<std::string*>(out) += item ? static_cast<Item*>(item)->name : '-';
      },
      &names);
  return names;
}

// A list of the given items; each test disposes of it with DisposeAll.
template <class List>
List* MakeList(const char* names) {
  auto* list = new List;
  list->IList();
  for (const char* n = names; *n; ++n) list->Append(MakeItem(*n));
  return list;
}

// Null when no item has the letter. The search is over before the function returns, so passing the
// address of the parameter is sound.
Item* Named(const CList& list, char name) {
  return static_cast<Item*>(list.FirstSuccess1(
      [](CObject* item, void* wanted) {
        return static_cast<Item*>(item)->name == *static_cast<char*>(wanted);
      },
      &name));
}

class Objects : public testing::Test {
 protected:
  void SetUp() override { Item::disposed.clear(); }
};

class Mixin {
 public:
  virtual ~Mixin() = default;
  int32_t mixed = 0;
};

// With Mixin as the first base the CObject part does not start where the whole object does. Kind
// is virtual so that a call on a copy shows whether its class came along with the bytes.
class Record : public Mixin, public CObject {
 public:
  virtual int32_t Kind() const { return 7; }
  int64_t number;
  double amount;
  char text[20];
};

}  // namespace

TEST_F(Objects, NewObjectsStartZeroedAndCopiesKeepBytesAndClass) {
  // Without parentheses new leaves number, amount and text unset by the constructor, so the zeros
  // checked here come from CObject's operator new. The last byte of text shows that the clearing
  // reaches the end of the array.
  auto* record = new Record;
  EXPECT_EQ(record->number, 0);
  EXPECT_EQ(record->amount, 0.0);
  EXPECT_EQ(record->text[19], '\0');
  record->mixed = 3;
  record->number = -42;
  record->amount = 12.5;
  std::strcpy(record->text, "Acme Ltd");

  // CObject is not the first base here: the copy must still start at the whole object.
  CObject* base = record;
  auto* copy = dynamic_cast<Record*>(base->Copy());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, record);
  EXPECT_EQ(copy->Kind(), 7);
  EXPECT_EQ(copy->mixed, 3);
  EXPECT_EQ(copy->number, -42);
  EXPECT_EQ(copy->amount, 12.5);
  EXPECT_STREQ(copy->text, "Acme Ltd");
  copy->Dispose();
  record->Dispose();
}

TEST_F(Objects, HeaderHoldsNegatedSizeAndASecondDeleteIsIgnored) {
  void* block = CObject::operator new(24);
  // The eight bytes before the block hold the requested size negated: 24 bytes asked for, -24
  // stored.
  EXPECT_EQ(static_cast<int64_t*>(block)[-1], -24);
  CObject::operator delete(block);
#pragma GCC diagnostic push
#if !defined(__clang__)  // clang has no such warning, and warns of the unknown name
#pragma GCC diagnostic ignored "-Wuse-after-free"  // the second delete is the point here
#endif
  CObject::operator delete(block);  // must not touch the freed block
#pragma GCC diagnostic pop
  CObject::operator delete(nullptr);
}

TEST_F(Objects, CopyRefusesAnObjectNotMadeByNew) {
  // An object on the stack did not come from CObject's operator new and has no size in front of it
  // that Copy could go by.
  Item onStack;
  EXPECT_THROW(onStack.Copy(), qs_test::FailCalled);
}

TEST_F(Objects, CapacityMovesInStepsOfThree) {
  auto* cluster = new CCluster;
  cluster->ICluster();
  EXPECT_EQ(cluster->GetNumItems(), 0);
  EXPECT_EQ(cluster->GetCapacity(), 0);
  Item* items[4];
  // The fourth item needs a second step of three. On the way back three items still leave the
  // capacity at 6, and only with two, when more than a whole step is free, does it fall to 3.
  // Adding and removing around a border thus does not resize the table each time.
  const int32_t capacityAfterAdd[4] = {3, 3, 3, 6};
  for (int i = 0; i < 4; ++i) {
    cluster->Add(items[i] = MakeItem(char('A' + i)));
    EXPECT_EQ(cluster->GetCapacity(), capacityAfterAdd[i]) << "after add " << i + 1;
  }
  cluster->Remove(items[0]);
  EXPECT_EQ(cluster->GetNumItems(), 3);
  EXPECT_EQ(cluster->GetCapacity(), 6);
  cluster->Remove(items[1]);
  EXPECT_EQ(cluster->GetNumItems(), 2);
  EXPECT_EQ(cluster->GetCapacity(), 3);
  // Removing an item does not end it, so from then on the test has to dispose of these two itself.
  items[0]->Dispose();
  items[1]->Dispose();
  cluster->DisposeAll();
}

TEST_F(Objects, ClusterRemovalMovesTheLastItemInAndListRemovalKeepsOrder) {
  auto* cluster = new CCluster;
  cluster->ICluster();
  Item* a = MakeItem('A');
  cluster->Add(a);
  cluster->Add(MakeItem('B'));
  cluster->Add(MakeItem('C'));
  // The cluster fills the gap with its last item, which turns ABC into CB. Code that needs a
  // stable order has to use a list.
  cluster->Remove(a);
  EXPECT_EQ(Names(*cluster), "CB");

  CList* list = MakeList<CList>("ABC");
  list->Remove(list->FirstItem());
  EXPECT_EQ(Names(*list), "BC");
  list->Remove(a);  // absent: nothing happens
  EXPECT_EQ(Names(*list), "BC");

  a->Dispose();
  cluster->DisposeAll();
  list->DisposeAll();
}

TEST_F(Objects, ListPositionsCountFromOneAndClusterOffsetsFromZero) {
  CList* list = MakeList<CList>("ABC");
  Item* stranger = MakeItem('X');
  EXPECT_EQ(list->NthItem(0), nullptr);
  EXPECT_EQ(list->NthItem(4), nullptr);
  EXPECT_EQ(static_cast<Item*>(list->NthItem(2))->name, 'B');
  EXPECT_EQ(static_cast<Item*>(list->LastItem())->name, 'C');
  // FindIndex counts from 1 and answers 0 for an absent item; Offset counts from 0 and answers -1.
  // Mixing the two up would be off by one.
  EXPECT_EQ(list->FindIndex(Named(*list, 'C')), 3);
  EXPECT_EQ(list->Offset(Named(*list, 'C')), 2);
  EXPECT_EQ(list->FindIndex(stranger), 0);
  EXPECT_EQ(list->Offset(stranger), -1);
  EXPECT_FALSE(list->Includes(stranger));
  stranger->Dispose();
  list->DisposeAll();

  CList* empty = MakeList<CList>("");
  EXPECT_EQ(empty->FirstItem(), nullptr);
  EXPECT_EQ(empty->LastItem(), nullptr);
  empty->DisposeAll();
}

TEST_F(Objects, ListInsertionsAndMovesKeepTheOtherItemsInOrder) {
  struct Case {
    const char* name;
    std::function<void(CList&, Item* x)> change;
    const char* expected;
  };
  // The target of MoveToIndex is the place the item has afterwards: A moved to 3 in ABCD gives
  // BCAD. Positions out of range are clamped to the ends. InsertAfter an absent item puts the new
  // one in front, whereas moving an absent item changes nothing.
  const Case cases[] = {
      {"append", [](CList& l, Item* x) { l.Append(x); }, "ABCDX"},
      {"prepend", [](CList& l, Item* x) { l.Prepend(x); }, "XABCD"},
      {"insert after B", [](CList& l, Item* x) { l.InsertAfter(x, Named(l, 'B')); }, "ABXCD"},
      {"insert after last", [](CList& l, Item* x) { l.InsertAfter(x, Named(l, 'D')); }, "ABCDX"},
      {"insert after absent", [](CList& l, Item* x) { l.InsertAfter(x, x); }, "XABCD"},
      {"insert at 3", [](CList& l, Item* x) { l.InsertAt(x, 3); }, "ABXCD"},
      {"insert at count + 1", [](CList& l, Item* x) { l.InsertAt(x, 5); }, "ABCDX"},
      {"insert at 0 clamps", [](CList& l, Item* x) { l.InsertAt(x, 0); }, "XABCD"},
      {"insert at 99 clamps", [](CList& l, Item* x) { l.InsertAt(x, 99); }, "ABCDX"},
      {"bring C front", [](CList& l, Item*) { l.BringFront(Named(l, 'C')); }, "CABD"},
      {"send B back", [](CList& l, Item*) { l.SendBack(Named(l, 'B')); }, "ACDB"},
      {"move C up", [](CList& l, Item*) { l.MoveUp(Named(l, 'C')); }, "ACBD"},
      {"move first up", [](CList& l, Item*) { l.MoveUp(Named(l, 'A')); }, "ABCD"},
      {"move A down", [](CList& l, Item*) { l.MoveDown(Named(l, 'A')); }, "BACD"},
      {"move last down", [](CList& l, Item*) { l.MoveDown(Named(l, 'D')); }, "ABCD"},
      {"D to index 2", [](CList& l, Item*) { l.MoveToIndex(Named(l, 'D'), 2); }, "ADBC"},
      {"A to index 3", [](CList& l, Item*) { l.MoveToIndex(Named(l, 'A'), 3); }, "BCAD"},
      {"A to index 9 clamps", [](CList& l, Item*) { l.MoveToIndex(Named(l, 'A'), 9); }, "BCDA"},
      {"absent to front", [](CList& l, Item* x) { l.BringFront(x); }, "ABCD"},
      {"absent to back", [](CList& l, Item* x) { l.SendBack(x); }, "ABCD"},
      {"absent up", [](CList& l, Item* x) { l.MoveUp(x); }, "ABCD"},
      {"absent down", [](CList& l, Item* x) { l.MoveDown(x); }, "ABCD"},
      {"absent to index", [](CList& l, Item* x) { l.MoveToIndex(x, 1); }, "ABCD"},
  };
  for (const Case& c : cases) {
    CList* list = MakeList<CList>("ABCD");
    Item* x = MakeItem('X');
    c.change(*list, x);
    EXPECT_EQ(Names(*list), c.expected) << c.name;
    // Some changes put X into the list and others do not. Disposing of it only when the list lacks
    // it keeps it from being ended twice or left behind.
    if (!list->Includes(x)) x->Dispose();
    list->DisposeAll();
  }
}

TEST_F(Objects, SearchesGoInPositionOrder) {
  CList* list = MakeList<CList>("abCdE");
  auto isUpper = [](CObject* item) { return std::isupper(static_cast<Item*>(item)->name) != 0; };
  auto isAbove = [](CObject* item, void* limit) {
    return static_cast<Item*>(item)->name > *static_cast<char*>(limit);
  };
  // Upper-case letters come before lower-case ones in ASCII, so above 'Z' lie a, b and d: the
  // first hit is a, the last one d. Nothing in the list lies above 'z', which gives null.
  char limit = 'Z';
  EXPECT_EQ(static_cast<Item*>(list->FindItem(isUpper))->name, 'C');
  EXPECT_EQ(static_cast<Item*>(list->FirstSuccess(isUpper))->name, 'C');
  EXPECT_EQ(static_cast<Item*>(list->FindItem1(isAbove, &limit))->name, 'a');
  EXPECT_EQ(static_cast<Item*>(list->LastSuccess1(isAbove, &limit))->name, 'd');
  limit = 'z';
  EXPECT_EQ(list->FirstSuccess1(isAbove, &limit), nullptr);
  EXPECT_EQ(list->LastSuccess1(isAbove, &limit), nullptr);
  list->DisposeAll();
}

TEST_F(Objects, DoForEachSeesItemsAddedDuringTheWalk) {
  // The callback captures nothing and can reach the list and the string only because they are
  // static.
  static CList* walked;
  static std::string seen;
  walked = MakeList<CList>("AB");
  seen.clear();
  walked->DoForEach([](CObject* item) {
    char name = static_cast<Item*>(item)->name;
    seen += name;
    // The walk has to read the count anew at each step, or Z would be missed. Z takes the third
    // slot of the first step, so the table does not grow here.
    if (name == 'A') walked->Append(MakeItem('Z'));
  });
  EXPECT_EQ(seen, "ABZ");
  walked->DisposeAll();
}

TEST_F(Objects, ClusterCopiesShareItemsAndXListCopiesOwnTheirs) {
  CList* list = MakeList<CList>("ABCD");
  auto* shared = static_cast<CList*>(list->Copy());
  EXPECT_EQ(shared->GetCapacity(), list->GetCapacity());
  EXPECT_EQ(shared->NthItem(2), list->NthItem(2));
  shared->Remove(shared->NthItem(1));  // the original's table is its own
  EXPECT_EQ(Names(*list), "ABCD");
  // Ending the copy must leave the shared items alone, as the original list still holds them.
  shared->Dispose();
  EXPECT_EQ(Item::disposed, "");

  CXList* owning = MakeList<CXList>("AB");
  auto* copies = static_cast<CXList*>(owning->Copy());
  EXPECT_EQ(Names(*copies), "AB");
  EXPECT_NE(copies->NthItem(1), owning->NthItem(1));
  copies->DisposeAll();
  EXPECT_EQ(Item::disposed, "AB");
  EXPECT_EQ(Names(*owning), "AB");

  Item::disposed.clear();
  owning->DisposeAll();
  list->DisposeAll();
  // The owning list comes first with AB, then the plain list with ABCD.
  EXPECT_EQ(Item::disposed, "ABABCD");
}

TEST_F(Objects, DisposeItemsEmptiesTheClusterAndKeepsOneStep) {
  CList* list = MakeList<CList>("ABCDEFG");
  // Seven items need three steps of three; after DisposeItems one step stays and the list can be
  // used again at once.
  EXPECT_EQ(list->GetCapacity(), 9);
  list->DisposeItems();
  EXPECT_EQ(Item::disposed, "ABCDEFG");
  EXPECT_EQ(list->GetNumItems(), 0);
  EXPECT_EQ(list->GetCapacity(), 3);
  list->Append(MakeItem('H'));
  EXPECT_EQ(Names(*list), "H");
  list->DisposeAll();
  EXPECT_EQ(Item::disposed, "ABCDEFGH");

  CList* empty = MakeList<CList>("");
  empty->DisposeAll();
}

TEST_F(Objects, AutoDisposeEndsWhatTheVariableHoldsWhenTheScopeIsLeft) {
  Item* item = MakeItem('A');
  { AutoDispose guard(&item); }
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(Item::disposed, "A");

  item = MakeItem('B');
  try {
    // The guard keeps the address of the variable and not the object, so leaving by an exception
    // also ends the item and sets the variable to null.
    AutoDispose guard(&item);
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(Item::disposed, "AB");

  Item* kept = MakeItem('C');
  item = kept;
  {
    AutoDispose guard(&item);
    // What counts is the value at the end of the scope: with null in the variable the guard ends
    // nothing, and C lives on until it is disposed of below.
    item = nullptr;  // handed on
  }
  EXPECT_EQ(Item::disposed, "AB");
  kept->Dispose();
}

}  // namespace objects_test
