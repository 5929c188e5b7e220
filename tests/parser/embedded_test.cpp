// Embedded expressions in texts: each replaced by its value in its place, the text around
// them unchanged, results not searched again, and unclosed or overlong expressions left as
// typed together with the rest of the text.
#include "parser/embedded.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expression_support.h"
#include "platform/memory.h"
#include "support/pstr.h"

namespace embedded_test {

using qs_test::AddVariable;
using qs_test::TextValue;

class EmbeddedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = qs_test::NewNameTable();
    AddVariable(table, "name", TextValue("Acme Ltd"));
    AddVariable(table, "ref", TextValue("INV-7"));
    AddVariable(table, "tricky", TextValue("\xC2\xABname\xC2\xBB"));
    AddVariable(table, "long", TextValue(std::string(300, 'x')));
  }
  void TearDown() override { table->DisposeAll(); }

  std::string Chevrons(const std::string& text) {
    return EvalEmbeddedExprs(text, "\xC2\xAB", "\xC2\xBB", table);
  }
  std::string InString(const std::string& text) {
    Str255 s;
    StdToP(text, s);
    EvalEmeddedExpressionsInString(s, table);
    return PToStd(s);
  }

  CNameTable* table = nullptr;
};

TEST_F(EmbeddedTest, EachExpressionIsReplacedByItsValueAndTheTextBetweenStays) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Dear \xC2\xABname\xC2\xBB, invoice \xC2\xABref\xC2\xBB is due.",
       "Dear Acme Ltd, invoice INV-7 is due."},
      {"\xC2\xAB"
       "1+2\xC2\xBB",
       "3"},
      {"no expressions", "no expressions"},
      // A result holding a delimiter is not evaluated again.
      {"[\xC2\xABtricky\xC2\xBB]", "[\xC2\xABname\xC2\xBB]"},
      // Without a closing delimiter the rest stays as typed.
      {"\xC2\xABname\xC2\xBB and \xC2\xABname", "Acme Ltd and \xC2\xABname"},
  };
  for (const Case& c : cases) EXPECT_EQ(Chevrons(c.text), c.expected) << c.text;
}

TEST_F(EmbeddedTest, AnExpressionLongerThan253BytesStopsTheSearchThere) {
  std::string fits = "name" + std::string(249, ' ');  // 253 bytes between the delimiters
  EXPECT_EQ(Chevrons("\xC2\xAB" + fits + "\xC2\xBB!"), "Acme Ltd!");
  std::string tooLong =
      "\xC2\xAB"
      "name" +
      std::string(250, ' ') + "\xC2\xBB \xC2\xABref\xC2\xBB";
  EXPECT_EQ(Chevrons(tooLong), tooLong);
}

TEST_F(EmbeddedTest, DoubledAngleBracketsDoForChevronsInAPString) {
  EXPECT_EQ(InString("Statement for <<name>> (<<ref>>)"), "Statement for Acme Ltd (INV-7)");
  EXPECT_EQ(InString("\xC2\xABname\xC2\xBB"), "Acme Ltd");
  EXPECT_EQ(InString("plain << text"), "plain << text");
  EXPECT_EQ(InString("<<long>>"), std::string(255, 'x'));  // cut to 255 bytes
}

TEST_F(EmbeddedTest, TheHandleFormMakesANewHandle) {
  const char text[] = "Hello <<name>>";
  Handle source = NewHandle(Size(std::strlen(text)));
  std::memcpy(*source, text, std::strlen(text));
  Handle result = nullptr;
  EvalEmbeddedExprs(source, &result, "<<", ">>", table);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(std::string(*result, size_t(GetHandleSize(result))), "Hello Acme Ltd");
  DisposeHandle(result);
  DisposeHandle(source);
  EvalEmbeddedExprs(nullptr, &result, "<<", ">>", table);
  EXPECT_EQ(result, nullptr);
}

}  // namespace embedded_test
