/*
 * Checks a table that keeps identifiers sorted by name, its search through a parent table, and an
 * associative array used through the same calls. Variables that log their names when disposed show
 * who owns what: which of two holders of a name goes, and when an array lets its elements go. That
 * log is shared by all tests, so it must be cleared before a test relies on it. The last test
 * makes random changes to an array and compares finding by number with finding by name.
 */
#include "parser/nametable.h"

#include <gtest/gtest.h>

#include <random>
#include <typeinfo>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "parser/identifiers.h"
#include "parser/keys.h"

namespace nametable_test {
namespace {

// A variable that records its disposal by name.
class TracedVariable : public CVariable {
 public:
  static std::vector<std::string> disposed;
  // The name is read first, since the variable must not be used once the base class has disposed
  // of it.
  void Dispose() override {
    disposed.push_back(PToStd(GetName()));
    CVariable::Dispose();
  }
};
std::vector<std::string> TracedVariable::disposed;

struct PName {
  explicit PName(const std::string& text) { StdToP(text, bytes); }
  // The pointer leads into this object. A temporary PName lasts to the end of the full expression,
  // long enough for a call's argument but not for keeping the pointer.
  operator ConstStringPtr() const { return bytes; }
  Str255 bytes;
};

// The caller owns the new variable until Insert takes it over.
TracedVariable* Traced(const std::string& name, double number, bool permanent = false) {
  auto* variable = new TracedVariable;
  variable->IVariable(PName(name));
  MakeNumberValue(&variable->value, number);
  variable->permanent = permanent;
  return variable;
}

class NameTableTest : public ::testing::Test {
 protected:
  // The log is static and still holds the names disposed by the previous test's TearDown. root has
  // no parent, and table falls back on root.
  void SetUp() override {
    TracedVariable::disposed.clear();
    root = new CNameTable;
    root->INameTable(nullptr);
    table = new CNameTable;
    table->INameTable(root);
  }
  // The child goes first because it refers to root as its parent.
  void TearDown() override {
    table->DisposeAll();
    root->DisposeAll();
  }

  std::vector<std::string> Names(CNameTable* t) {
    std::vector<std::string> names;
    // Positions run from 1 to the number of items, not from 0.
    for (int32_t i = 1; i <= t->GetNumItems(); ++i)
      names.push_back(PToStd(t->IdentifierAt(i)->GetName()));
    return names;
  }

  double NumberOf(CIdentifier* identifier) {
    // The cast is unchecked, so the identifier must be a variable that was found and holds a
    // number.
    return static_cast<CVariable*>(identifier)->value.number;
  }

  CNameTable* root = nullptr;
  CNameTable* table = nullptr;
};

TEST_F(NameTableTest, KeepsNamesInFoldedOrder) {
  // Insert returns false while the name is still free, so all ten count as different names. "_x"
  // after "Total" shows that letters fold to capitals, as "_" lies between the capitals and the
  // small letters in ASCII.
  for (const char* name : {"b", "_x", "Total", "A1", "a", "Ab", "t", "é", "É", "1"}) {
    EXPECT_FALSE(table->Insert(Traced(name, 0)));
  }
  // Only ASCII letters fold; a prefix sorts first; bytes are unsigned.
  EXPECT_EQ(Names(table),
            (std::vector<std::string>{"1", "a", "A1", "Ab", "b", "t", "Total", "_x", "É", "é"}));
}

TEST_F(NameTableTest, NewcomerReplacesAnOrdinaryHolderOfTheSameName) {
  table->Insert(Traced("AMOUNT", 1));
  // True means the name was already taken. The spelling changes along with the value, because the
  // whole variable is replaced.
  EXPECT_TRUE(table->Insert(Traced("Amount", 2)));
  EXPECT_EQ(TracedVariable::disposed, std::vector<std::string>{"AMOUNT"});
  ASSERT_EQ(table->GetNumItems(), 1);
  EXPECT_EQ(PToStd(table->Lookup(PName("amount"))->GetName()), "Amount");
  EXPECT_EQ(NumberOf(table->Lookup(PName("amount"))), 2);
}

TEST_F(NameTableTest, PermanentHolderStaysAndTheNewcomerIsDisposed) {
  table->Insert(Traced("AMOUNT", 1, true));
  // The result is true here as well, so it does not tell which of the two survived; the newcomer's
  // pointer is dead after this call.
  EXPECT_TRUE(table->Insert(Traced("Amount", 2)));
  EXPECT_EQ(TracedVariable::disposed, std::vector<std::string>{"Amount"});
  EXPECT_EQ(NumberOf(table->Lookup(PName("Amount"))), 1);
}

TEST_F(NameTableTest, InsertingTheHolderAgainKeepsIt) {
  TracedVariable* variable = Traced("x", 1);
  table->Insert(variable);
  // Treating this as an ordinary replacement would dispose of the very variable being inserted.
  EXPECT_TRUE(table->Insert(variable));
  EXPECT_TRUE(TracedVariable::disposed.empty());
  EXPECT_EQ(table->Lookup(PName("x")), variable);
}

TEST_F(NameTableTest, LookupPrefersTheTableOverItsParentAndMarksWhereItFound) {
  root->Insert(Traced("Rate", 1));
  root->Insert(Traced("Tax", 2));
  table->Insert(Traced("rate", 3));

  EXPECT_EQ(NumberOf(table->Lookup(PName("RATE"))), 3);
  EXPECT_TRUE(table->referenced);
  EXPECT_FALSE(root->referenced);

  // Cleared by hand so that the next checks show only what the second search marks.
  table->referenced = false;
  EXPECT_EQ(NumberOf(table->Lookup(PName("tax"))), 2);
  EXPECT_FALSE(table->referenced);
  EXPECT_TRUE(root->referenced);

  EXPECT_EQ(table->Lookup(PName("missing")), nullptr);
  // The search goes up to the parent, never down: root finds its own "Rate" although table holds
  // one too.
  EXPECT_EQ(root->Lookup(PName("rate")), root->IdentifierAt(1));
}

TEST_F(NameTableTest, LookupIgnoringPassesTheIdentifierOverToTheParent) {
  root->Insert(Traced("Rate", 1));
  TracedVariable* own = Traced("Rate", 2);
  table->Insert(own);
  // Only that one identifier is skipped, so the search goes on to root's variable of the same
  // name.
  EXPECT_EQ(NumberOf(table->LookupIgnoring(PName("rate"), own)), 1);
  EXPECT_EQ(table->LookupIgnoring(PName("rate"), nullptr), own);
}

TEST_F(NameTableTest, IntegerItemsResolveThroughTheChain) {
  root->Insert(Traced("Limit", 12.9));
  table->Insert(MakeVariable(PName("Count"), VTEXT, PName("42").bytes));
  // The fraction is cut off, not rounded: 12.9 gives 12. A text is read as a number, and a missing
  // name gives 0, the same as a stored zero.
  EXPECT_EQ(table->GetIntegerItem("limit"), 12);
  EXPECT_EQ(table->GetIntegerItem("count"), 42);
  EXPECT_EQ(table->GetIntegerItem("none"), 0);
}

TEST_F(NameTableTest, NonVolatileForAndPersistentProperties) {
  table->Insert(Traced("a", 1));
  table->Insert(Traced("b", 2));
  table->SetNonVolatileFor(root);
  for (int32_t i = 1; i <= 2; ++i)
    EXPECT_EQ(static_cast<CVariable*>(table->IdentifierAt(i))->fixedFor, root);

  EXPECT_FALSE(table->HasPersistentProperties());
  auto* persistentOnly = static_cast<CVariable*>(table->IdentifierAt(1));
  persistentOnly->persistent = true;
  // Both flags must be set on the same variable; persistent alone is not enough.
  EXPECT_FALSE(table->HasPersistentProperties());
  persistentOnly->property = true;
  EXPECT_TRUE(table->HasPersistentProperties());
}

TEST_F(NameTableTest, CopyNamesFromCopiesOnlyWhatTheChainDoesNotResolve) {
  root->Insert(Traced("Shared", 1));
  CNameTable* other = new CNameTable;
  other->INameTable(nullptr);
  other->Insert(Traced("shared", 10));
  other->Insert(MakeVariable(PName("Note"), VTEXT, PName("copied text").bytes));

  table->CopyNamesFrom(other);
  // "shared" is left out because root already resolves it, ignoring case, and its value there
  // stays 1.
  EXPECT_EQ(Names(table), std::vector<std::string>{"Note"});
  other->DisposeAll();  // the copies own their values
  EXPECT_EQ(static_cast<CVariable*>(table->Lookup(PName("note")))->GetString(), "copied text");
  EXPECT_EQ(NumberOf(table->Lookup(PName("shared"))), 1);
}

TEST(AssociativeArrayCount, LastReleaseDisposesEveryElement) {
  TracedVariable::disposed.clear();
  auto* array = new CAssociativeArray;
  array->IAssociativeArray();
  EXPECT_EQ(array->References(), 1u);
  EXPECT_EQ(array->parent, nullptr);
  array->Insert(Traced("00000000000001", 1));
  array->Insert(Traced("00000000000002", 2));
  // The count goes from 1 to 2, then back to 1 with the first release, which must dispose of
  // nothing. The second brings it to 0, after which the array may not be used.
  array->Retain();
  array->Release();
  EXPECT_TRUE(TracedVariable::disposed.empty());
  array->Release();
  EXPECT_EQ(TracedVariable::disposed.size(), 2u);
}

// Elements found by number must be what a search by their key finds, whatever moved them
// since the last find: elements made before them, removed, renamed or replaced by a new
// one at the same place, and numbers that share a place in the array's memory of them;
// by number as a plain variable, only those of class CVariable itself.
TEST(AssociativeArrayNumbered, FindsWhatTheSearchFindsAfterEveryChange) {
  auto* array = new CAssociativeArray;
  array->IAssociativeArray();
  // The fixed seed makes each run repeat the same steps, so a reported round can be reached again.
  std::mt19937 random(9157);
  auto key = [](int32_t number) {
    PName made("");
    GetNumberKey(number, made.bytes);
    return made;
  };
  // Numbers 128 apart share a remembered place; the negative ones are never remembered.
  const int32_t numbers[] = {0, 1, 2, 7, 99, 127, 128, 129, 255, 256, 1000, 70000, -1, -128};
  int checked = 0;
  for (int round = 0; round < 4000; ++round) {
    int32_t number = numbers[random() % std::size(numbers)];
    PName name = key(number);
    // Three of the six outcomes change the array and the other three compare, so about 2000 of the
    // 4000 rounds are checks.
    switch (random() % 6) {
      case 0:
        // A variable of a class of its own, or a plain one.
        if (random() % 2 == 0) {
          array->Insert(Traced(PToStd(name), number));
        } else {
          array->Insert(MakeVariable(name, VNUMBER, double(number)));
        }
        break;
      case 1:
        if (CIdentifier* found = array->Lookup(name)) {
          // Remove only takes the element out of the array. Disposing of it first would leave the
          // array holding a dead pointer.
          array->Remove(found);
          found->Dispose();
        }
        break;
      case 2:
        // Another element renamed to this key's name, when the name is free.
        if (array->Lookup(name) == nullptr && array->GetNumItems() > 0) {
          auto* other = array->IdentifierAt(int32_t(random() % array->GetNumItems()) + 1);
          // The element is taken out before it is renamed, since a new name in its old place would
          // break the sorted order that the search relies on.
          array->Remove(other);
          other->SetName(name);
          array->Insert(other);
        }
        break;
      default: {
        CIdentifier* expected = array->Lookup(name);
        EXPECT_EQ(array->LookupNumbered(number), expected) << number << " " << round;
        // typeid asks for the exact class; a dynamic_cast would also accept a TracedVariable,
        // which derives from CVariable.
        bool plain = expected != nullptr && typeid(*expected) == typeid(CVariable);
        EXPECT_EQ(array->LookupNumberedVariable(number), plain ? expected : nullptr)
            << number << " " << round;
        ++checked;
        break;
      }
    }
  }
  // Guards against a run that passes because it hardly compared anything.
  EXPECT_GT(checked, 1000);
  array->Release();
}

}  // namespace

}  // namespace nametable_test
