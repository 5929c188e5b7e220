// Tagged values: reading one tag, setting tags (sorted, one entry per tag, separators
// blanked, empty values removed), what malformed text reads as, and round trips.
#include "parser/intrinsics/taggedvalues.h"

#include <gtest/gtest.h>

#include <string>

#include "expression_support.h"
#include "parser/intrinsics/registry.h"

namespace {

using qs_test::Error;
using qs_test::Outcome;
using qs_test::Text;

// Each test gets a fresh parser scope with the intrinsics inserted. Eval turns the result or the
// parser's error into an Outcome, so one comparison covers texts, numbers and errors alike.
class TaggedValuesTest : public testing::Test {
 protected:
  void SetUp() override { InsertIntrinsics(scope.root); }
  Outcome Eval(const std::string& text) {
    qs_test::OwnedValue result;
    bool ok = scope.parser->Parse(text.c_str(), result.get(), scope.table);
    return qs_test::ReadOutcome(*scope.parser, result.get(), ok);
  }
  qs_test::ParserScope scope;
};

TEST_F(TaggedValuesTest, GetAndSetFollowTheFormat) {
  // Tags match whatever their case, and setting "_A" over "_a" also takes the new spelling. An
  // entry counts only once closed by its semicolon, so the unfinished "_b: 2" reads as empty.
  // Colons, semicolons and underscores in a value become blanks. A tag without a leading
  // underscore is not stored, yet the text still comes back sorted and evenly spaced.
  const struct {
    const char* expression;
    Outcome expected;
  } cases[] = {
      {R"(GetTaggedValue("_colour: red; _size: 3; ", "_Colour"))", Text("red")},
      {R"(GetTaggedValue("_colour: red; ", "_weight"))", Text("")},
      {R"(GetTaggedValue("junk before _a: 1; ", "_a"))", Text("1")},
      {R"(GetTaggedValue("_a: 1; _b: 2", "_b"))", Text("")},
      {R"(GetTaggedValue("_a:; _b: 2; ", "_a"))", Text("")},
      {R"(GetTaggedValue("_a:x; _b: 2; ", "_b"))", Text("2")},
      {R"(SetTaggedValue("_c: 3; _a: 1; ", "_b", "2"))", Text("_a: 1; _b: 2; _c: 3; ")},
      {R"(SetTaggedValue("_a: 1; ", "_A", "9"))", Text("_A: 9; ")},
      {R"(SetTaggedValue("", "_note", "a:b;c_d"))", Text("_note: a b c d; ")},
      {R"(SetTaggedValue("_a: 1; _b: 2; ", "_a", ""))", Text("_b: 2; ")},
      {R"(SetTaggedValue("_b: 2;    _a: 1; ", "plain", "x"))", Text("_a: 1; _b: 2; ")},
      {R"(SetTaggedValue("_a: 1; ", "_b"))", Error(kErrWrongArgumentCount)},
      {R"(GetTaggedValue("_a: 1; "))", Error(kErrWrongArgumentCount)},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(TaggedValuesTest, ValuesRoundTrip) {
  std::string text;
  const std::pair<const char*, const char*> entries[] = {
      {"_zeta", "last"}, {"_alpha", "first one"}, {"_Mid", "Ünïcode"}, {"_num", "12.50"}};
  for (const auto& [tag, value] : entries) {
    // The pieces are pasted between double quotes without escaping, so no entry may contain one.
    Outcome set = Eval("SetTaggedValue(\"" + text + "\", \"" + tag + "\", \"" + value + "\")");
    // Stop here on an error, since every later step builds on this text.
    ASSERT_EQ(set.error, 0);
    text = set.text;
  }
  // "_Mid" falls between "_alpha" and "_num" because sorting ignores case; by bytes the capital M
  // would come first.
  EXPECT_EQ(text, "_alpha: first one; _Mid: Ünïcode; _num: 12.50; _zeta: last; ");
  for (const auto& [tag, value] : entries) {
    EXPECT_EQ(Eval("GetTaggedValue(\"" + text + "\", \"" + tag + "\")"), Text(value)) << tag;
  }
  // Writing what was read gives the same text.
  CNameTable* table = qs_test::NewNameTable();
  ParseTaggedValuesFromTaggedTextField(text, table, nullptr, nullptr);
  EXPECT_EQ(TaggedValuesToString(table), text);
  // The test created this name table itself, so it also has to dispose of it.
  table->DisposeAll();
}

TEST_F(TaggedValuesTest, EntriesTooLongForTheFieldAreLeftOut) {
  // With its tag, colon, blanks and semicolon the entry would take 4 + 250 + 2 = 256 bytes.
  // Leaving it out is not an error: the call returns the other entries as text.
  std::string longValue(250, 'v');
  EXPECT_EQ(Eval(R"(SetTaggedValue("_a: 1; ", "_b", ")" + longValue + "\")"), Text("_a: 1; "));
}

}  // namespace
