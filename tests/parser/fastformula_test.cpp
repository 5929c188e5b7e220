// The compiled forms of a formula give what the tree evaluator gives, text for text, over
// records whose fields take every kind of value; what they do not take they leave to it.
#include "parser/fastformula.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "expression_support.h"
#include "model/document/docglobals.h"
#include "model/transactions/transaction.h"
#include "parser/evaluator.h"
#include "parser/parser.h"
#include "parser/recordformula.h"

namespace fastformula_test {
using namespace qs_test;
namespace {

struct FastCase {
  const char* formula;
  bool compiled;  // the forms are all taken
  bool answered;  // for every record below; false: left to the evaluator for some
};

void PrintTo(const FastCase& c, std::ostream* out) { *out << c.formula; }

const FastCase kFastCases[] = {
    {"TheirRef", true, true},
    {"\"lit\"", true, true},
    {"12.5", true, true},
    {"Concat(\"new-\", TheirRef)", true, true},
    {"Concat(TheirRef, \"/\", NameCode, Description)", true, true},
    {"Concat()", true, true},
    {"\"a\" + TheirRef + \"b\"", true, true},
    {"Gross", true, true},
    {"Gross * 2 - 1 / 3", true, true},
    {"(Gross + 0.005) / 0", true, true},
    {"Gross - Gross", true, true},
    {"Concat(\"t\", ToFrom)", true, true},  // a field made by the record, not stored
    {"Concat(User1, \"-\", Colour)", true, true},  // a colour's name
    {"Concat(\"x\", Gross)", true, false},    // a number made text by Concat's own rule
    {"TheirRef + Gross", true, false},        // text and number: the evaluator's rule
    {"TheirRef * 2", true, false},            // repetition
    {"TheirRef - 1", true, false},            // text read as a number
    {"TransDate", true, false},               // a date
    {"Concat(\"d\", TransDate)", true, false},
    {"Left(TheirRef, 2)", false, false},
    {"-Gross", false, false},
    {"Gross > 5", false, false},
    {"If(Gross > 5, \"big\", \"small\")", false, false},
};

constexpr int kRecords = 6;

class FastFormulaTest : public testing::Test {
 protected:
  void SetUp() override {
    transaction = new CTransaction;
    transaction->IRecord(nullptr);
  }
  void TearDown() override { transaction->Dispose(); }
  // The formula over the transaction compiled; false when it did not parse or compile.
  bool Compile(RecordFormula& formula, FastFormula& fast, const char* text) {
    formula.Parse(text);
    return fast.Compile(formula);
  }
  // Each record of the run: texts empty, plain, holding quotes and non-ASCII, in the older
  // encoding, long; amounts that print with and without cents; colours.
  void Fill(int which) {
    static const char* const kRefs[] = {"", "INV-7", "say \"hi\"", "caf\xC3\xA9", "R", "caf\x8E"};
    static const double kAmounts[] = {0, 12.34, -1000000.01, 0.1, 99.995, 5};
    transaction->SetText(kTransTheirRef, P(kRefs[which]));
    transaction->SetText(kTransNameCode, P(which % 2 ? "SMITH" : ""));
    transaction->SetMoney(kTransGross, kAmounts[which]);
    transaction->SetText(kTransToFrom, P(kRefs[5 - which]));
    transaction->SetText(kTransUser1, P(kRefs[which]));
    transaction->SetShort(kTransColour, int16_t(which));
    std::string description(size_t(which) * 97, char('a' + which));
    transaction->WLongDescription(description.data(), int16_t(description.size()));
  }

  tDocGlobals globals;
  ScopedSetting<tDocGlobals*> documentGlobals{gDocGlobals, &globals};
  CTransaction* transaction = nullptr;
};

class FastFormulaForms : public FastFormulaTest, public testing::WithParamInterface<FastCase> {};

TEST_P(FastFormulaForms, GivesTheEvaluatorsTextOrLeavesIt) {
  const FastCase& c = GetParam();
  RecordFormula formula(transaction);
  ASSERT_TRUE(formula.Parse(c.formula)) << c.formula;
  FastFormula fast;
  EXPECT_EQ(fast.Compile(formula), c.compiled) << c.formula;
  bool allAnswered = true;
  for (int which = 0; which < kRecords; ++which) {
    Fill(which);
    tValue value;
    formula.Evaluate(&value);
    formula.Parser().ForceText(&value, kFmtDefault);
    const std::string general = value.kind == VTEXT ? std::string(TextOf(&value)) : "(kind " + std::to_string(value.kind) + ")";
    KillOperand(&value);
    std::string_view text;
    if (fast.EvaluateText(&text))
      EXPECT_EQ(std::string(text), general) << c.formula << ", record " << which;
    else
      allAnswered = false;
  }
  EXPECT_EQ(allAnswered, c.answered) << c.formula;
}

INSTANTIATE_TEST_SUITE_P(Table, FastFormulaForms, testing::ValuesIn(kFastCases));

// A formula compiled against the names as they are reads each record's own value.
TEST_F(FastFormulaTest, ReadsTheRecordNowInTheImage) {
  RecordFormula formula(transaction);
  FastFormula fast;
  ASSERT_TRUE(Compile(formula, fast, "Concat(TheirRef, \"-\", TheirRef)"));
  std::string_view text;
  Fill(1);
  ASSERT_TRUE(fast.EvaluateText(&text));
  EXPECT_EQ(text, "INV-7-INV-7");
  Fill(4);
  ASSERT_TRUE(fast.EvaluateText(&text));
  EXPECT_EQ(text, "R-R");
}

// A formula that did not parse compiles to nothing and answers nothing.
TEST_F(FastFormulaTest, AnUnparsedFormulaIsLeftAlone) {
  RecordFormula formula(transaction);
  FastFormula fast;
  EXPECT_FALSE(Compile(formula, fast, "Concat(TheirRef"));
  EXPECT_FALSE(formula.Parsed());
  EXPECT_FALSE(fast.Compiled());
  std::string_view text;
  EXPECT_FALSE(fast.EvaluateText(&text));
}

}  // namespace
}  // namespace fastformula_test
