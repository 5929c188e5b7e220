// The array functions of scripts: the keys CreateArray files its values under, the copies
// it keeps, the element tests that create nothing, and removal through any value that
// shares the array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "parser/expression_support.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"

namespace {

using qs_test::AddVariable;
using qs_test::NumberValue;
using qs_test::OwnedValue;
using qs_test::P;
using qs_test::TextValue;

// Evaluates script text against a table of variables, with the three array functions registered in
// the root table. Tests look at results both through scripts and directly in the
// CAssociativeArray.
class ArraysTest : public testing::Test {
 protected:
  void SetUp() override {
    // The functions go into root while variables go into table. Expressions are evaluated against
    // table, so a name has to be found in root from there.
    root->Insert(MakeFunction("CreateArray", Fn_CreateArray));
    root->Insert(MakeFunction("DeleteElement", Fn_DeleteElement));
    root->Insert(MakeFunction("ElementExists", Fn_ElementExists));
  }

  // Evaluates at once into `result`; answers the error raised, 0 when none.
  int16_t Evaluate(const std::string& text, tValue* result) {
    parser->Parse(text.c_str(), result, table);
    // An error can arrive as the result value or be left in the parser, so both are looked at, the
    // value first.
    return result->kind == VERROR ? result->error : parser->error;
  }
  double NumberOf(const std::string& text) {
    OwnedValue result;
    EXPECT_EQ(Evaluate(text, result.get()), 0) << text;
    // -1 marks a result that is not a number; no test here expects -1 as a real answer.
    return result->kind == VNUMBER ? result->number : -1;
  }
  int16_t ErrorOf(const std::string& text) {
    OwnedValue result;
    return Evaluate(text, result.get());
  }

  // A variable `name` holding the array the text makes.
  CVariable* ArrayVariable(const std::string& name, const std::string& text) {
    OwnedValue result;
    EXPECT_EQ(Evaluate(text, result.get()), 0) << text;
    EXPECT_EQ(result->kind, VARRAY);
    // Made as a number first, then SetValue turns it into the array. Once result is gone the
    // variable holds the one reference left, which the tests that check References() depend on.
    CVariable* variable = MakeVariable(P(name), VNUMBER, 0.0);
    variable->SetValue(result.get());
    table->Insert(variable);
    return variable;
  }

  static std::vector<std::string> Keys(const CAssociativeArray* array) {
    std::vector<std::string> keys;
    // Items are numbered from 1, so the last index is GetNumItems() itself. The keys come in the
    // array's own order, not that of the CreateArray arguments.
    for (int32_t i = 1; i <= array->GetNumItems(); ++i) {
      keys.push_back(PToStd(array->IdentifierAt(i)->GetName()));
    }
    return keys;
  }
  static CVariable* Element(CAssociativeArray* array, const std::string& key) {
    // Callers use the pointer without a check, so the key must be present and written as the array
    // stores it, for example "00000000000005" for 5.
    return dynamic_cast<CVariable*>(array->Lookup(P(key)));
  }

  qs_test::PinnedLocale locale{"en_US"};
  // Must stay ahead of the three pointers below: members are initialised in order of declaration,
  // and the pointers are taken from scope.
  qs_test::ParserScope scope;
  CNameTable* root = scope.root;
  CNameTable* table = scope.table;
  CParser* parser = scope.parser;
};

TEST_F(ArraysTest, ElementsAreNamedByTheArrayKeysOfTheirKeys) {
  CAssociativeArray* array =
      ArrayVariable("a", "CreateArray(5, \"five\", -5, \"minus\", \"Name\", 1, 2.9, \"two\")")
          ->value.array;
  // Number keys become text filled with leading zeros, the sign in front, and 2.9 is cut to 2. The
  // zeros make text order agree with number order for positive keys; without them "10" would sort
  // before "5".
  EXPECT_EQ(Keys(array), (std::vector<std::string>{"-0000000000005", "00000000000002",
                                                   "00000000000005", "Name"}));
  EXPECT_EQ(Element(array, "00000000000005")->GetString(), "five");
  // The stored key is "Name", so finding it as "NAME" shows that case does not matter.
  EXPECT_EQ(NumberOf("a[\"NAME\"]"), 1);
  EXPECT_EQ(ArrayVariable("empty", "CreateArray()")->value.array->GetNumItems(), 0);
}

TEST_F(ArraysTest, ALaterPairWithTheSameKeyReplacesTheEarlier) {
  CAssociativeArray* array = ArrayVariable("a", "CreateArray(\"a\", 1, \"A\", 2)")->value.array;
  // "a" and "A" are one key, so the second pair overwrites the value 1 with 2 and adds no item.
  ASSERT_EQ(array->GetNumItems(), 1);
  EXPECT_EQ(NumberOf("a[\"a\"]"), 2);
}

TEST_F(ArraysTest, ALastKeyWithoutItsValueHoldsZero) {
  CAssociativeArray* array = ArrayVariable("a", "CreateArray(\"x\", 7, \"y\")")->value.array;
  EXPECT_EQ(Keys(array), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(Element(array, "y")->value.kind, VNUMBER);
  EXPECT_EQ(Element(array, "y")->value.number, 0);
}

TEST_F(ArraysTest, ValuesAreCopiesAndNestedArraysShareTheirArray) {
  CVariable* source = AddVariable(table, "source", TextValue("before"));
  CVariable* inner = ArrayVariable("inner", "CreateArray(\"k\", 1)");
  CAssociativeArray* outer =
      ArrayVariable("outer", "CreateArray(\"text\", source, \"nested\", inner)")->value.array;
  // Changed after the array was made: the text element has its own copy and still reads "before".
  source->SetStringValue("after");
  EXPECT_EQ(Element(outer, "text")->GetString(), "before");
  EXPECT_EQ(Element(outer, "nested")->value.array, inner->value.array);
  // One reference from the variable inner and one from the element "nested" of outer.
  EXPECT_EQ(inner->value.array->References(), 2u);
}

TEST_F(ArraysTest, ElementExistsCreatesNothingWhileReadingAnElementCreatesIt) {
  CAssociativeArray* array = ArrayVariable("a", "CreateArray(\"x\", 1)")->value.array;
  EXPECT_EQ(NumberOf("ElementExists(a, \"X\")"), 1);
  EXPECT_EQ(NumberOf("ElementExists(a, \"never\")"), 0);
  EXPECT_EQ(array->GetNumItems(), 1);
  // Reading with brackets adds the missing element with value 0. That is why the same
  // ElementExists call answers 0 before this line and 1 after it, and the count goes from 1 to 2.
  EXPECT_EQ(NumberOf("a[\"never\"]"), 0);
  EXPECT_EQ(NumberOf("ElementExists(a, \"never\")"), 1);
  EXPECT_EQ(array->GetNumItems(), 2);
}

TEST_F(ArraysTest, DeletingThroughAnArgumentRemovesTheElementFromTheSharedArray) {
  CVariable* a = ArrayVariable("a", "CreateArray(\"x\", 1, \"y\", 2)");
  CAssociativeArray* array = a->value.array;
  // Answers 1 when an element was removed and 0 when there was none, as the repeated call below
  // shows. The function gets a copy of the variable's value, but the copy refers to the same
  // array, so the variable sees the change.
  EXPECT_EQ(NumberOf("DeleteElement(a, \"X\")"), 1);
  EXPECT_EQ(Keys(array), std::vector<std::string>{"y"});
  EXPECT_EQ(NumberOf("DeleteElement(a, \"x\")"), 0);
  EXPECT_EQ(NumberOf("ElementExists(a, \"x\")"), 0);
  // The argument copies held a reference only while the calls ran.
  EXPECT_EQ(array->References(), 1u);
}

TEST_F(ArraysTest, TheElementFunctionsWorkInCompiledTreesToo) {
  ArrayVariable("a", "CreateArray(3, \"three\")");
  OwnedValue tree, result;
  ASSERT_TRUE(
      parser->BuildParseTree("ElementExists(a, 3) + DeleteElement(a, 3)", tree.get(), table));
  ASSERT_TRUE(parser->Evaluate(tree.get(), result.get()));
  // 1 from ElementExists plus 1 from DeleteElement. It also fixes the order: were the right side
  // run first, the element would already be gone and the sum would be 1.
  EXPECT_EQ(result->number, 2);
  EXPECT_EQ(NumberOf("ElementExists(a, 3)"), 0);
}

TEST_F(ArraysTest, BadArgumentsRaiseTheirErrors) {
  ArrayVariable("a", "CreateArray(\"x\", 1)");
  AddVariable(table, "n", NumberValue(4));
  // A variable holding error 8. Using it as an argument must give that same error back, not one
  // about the argument's kind.
  AddVariable(table, "broken", [] {
    tValue value;
    MakeErrorValue(&value, 8);
    return value;
  }());
  struct {
    const char* text;
    int16_t error;
  } cases[] = {
      {"DeleteElement(a, \"x\", \"y\")", kErrWrongArgumentCount},
      {"DeleteElement(a)", kErrWrongArgumentCount},
      {"ElementExists(a, \"x\", 1)", kErrWrongArgumentCount},
      {"ElementExists()", kErrWrongArgumentCount},
      {"DeleteElement(n, \"x\")", kErrExpectedArray},
      {"ElementExists(\"a\", \"x\")", kErrExpectedArray},
      {"ElementExists(broken, \"x\")", 8},
      {"DeleteElement(a, broken)", 8},
      {"CreateArray(\"k\", broken)", 8},
  };
  for (auto& c : cases) EXPECT_EQ(ErrorOf(c.text), c.error) << c.text;
  // The refused DeleteElement calls, including the one with "x" and an argument too many, must
  // have left the element in place.
  EXPECT_EQ(NumberOf("ElementExists(a, \"x\")"), 1);
}

}  // namespace
