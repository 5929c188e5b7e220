// A rule's condition as the rule window writes it and reads it back from the parse tree:
// each kind of condition beside the text it is stored as, read back the same; what cannot be
// read as terms (five terms, "and" and "or" mixed, a term that is no term, a syntax error) is
// shown as the formula it is; a text with a double quote is written as a literal the lexer
// reads back, and the rule matches it; the amount term reads only a plain number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banking/rules/condition.h"
#include "foundation/text/pstring.h"
#include "lists/fieldlist.h"
#include "model/business/servicerecords.h"
#include "parser/formularoot.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "parser/recordformula.h"
#include "parser/tokens.h"
#include "model/transactions/transactiontypes.h"
#include "receivables/autosplit.h"

namespace qs_test {
namespace splitform_condition {

tRuleCondition Terms(int16_t mode, std::vector<std::pair<int, tRuleTerm>> on, tRuleTerm contra = {}) {
  tRuleCondition c;
  c.mode = mode;
  for (auto& [term, shown] : on) c.terms[size_t(term)] = shown;
  c.contra = contra;
  return c;
}
tRuleTerm T(int16_t relation, const std::string& text) { return {true, relation, text}; }

TEST(SplitFormCondition, EachConditionIsStoredAsItsTextAndReadsBackTheSame) {
  struct Case {
    const char* what;
    tRuleCondition shown;
    std::string text;
    int32_t flags;  // of the bits the condition decides
  } cases[] = {
      {"plain, starts with", Terms(kAllTermsMode, {{kNameOrMemoTerm, T(kStartsWith, "POWER")}}), "POWER", 0},
      {"plain, contains", Terms(kAllTermsMode, {{kNameOrMemoTerm, T(kContains, "Rent")}}), "Rent", CSplit::kContains},
      {"only term is not: an expression",
       Terms(kAllTermsMode, {{kNameOrMemoTerm, T(kIsNot, "Rent")}}), "NameOrMemo <> \"Rent\"", CSplit::kFormula},
      {"only term is", Terms(kAllTermsMode, {{kNameOrMemoTerm, T(kIs, "Rent")}}), "NameOrMemo = \"Rent\"",
       CSplit::kFormula},
      {"all of the terms",
       Terms(kAllTermsMode, {{kMemoTerm, T(kContains, "power")}, {kAmountTerm, T(5, "100")}}),
       "Memo = \"@power@\" and Amount > 100", CSplit::kFormula},
      {"any of the terms",
       Terms(kAnyTermMode, {{kNameTerm, T(kStartsWith, "ACME")}, {kRefTerm, T(kIs, "77")},
                            {kAmountTerm, T(4, "-12.5")}}),
       "Name = \"ACME@\" or Ref = \"77\" or Amount <= -12.5", CSplit::kFormula},
      {"bank account term first",
       Terms(kAllTermsMode, {{kNameOrMemoTerm, T(kContains, "fee")}, {kAmountTerm, T(2, "0")}}, T(2, "1000")),
       "Contra <> \"1000\" and (NameOrMemo = \"@fee@\" and Amount <> 0)", CSplit::kFormula},
      {"a bank account and a plain text's term: an expression",
       Terms(kAllTermsMode, {{kNameOrMemoTerm, T(kStartsWith, "fee")}}, T(1, "1000")),
       "Contra = \"1000\" and (NameOrMemo = \"fee@\")", CSplit::kFormula},
      {"a double quote in a text",
       Terms(kAllTermsMode, {{kNameTerm, T(kContains, "Joe \"Q\"")}, {kMemoTerm, T(kIs, "a\\b")}}),
       "Memo = \"a\\\\b\" and Name = \"@Joe \\\"Q\\\"@\"", CSplit::kFormula},
      {"four terms", Terms(kAnyTermMode, {{kNameOrMemoTerm, T(kIs, "a")}, {kMemoTerm, T(kIsNot, "b")},
                                          {kNameTerm, T(kContains, "c")}, {kAmountTerm, T(6, "3")}}),
       "NameOrMemo = \"a\" or Memo <> \"b\" or Name = \"@c@\" or Amount >= 3", CSplit::kFormula},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tStoredCondition stored = WriteCondition(c.shown);
    EXPECT_EQ(stored.text, c.text);
    EXPECT_EQ(stored.flags & (CSplit::kFormula | CSplit::kContains | CSplit::kMatchInvoice), c.flags);
    tRuleCondition expected = c.shown;
    expected.formula = c.text;
    EXPECT_EQ(ReadCondition(stored.text, stored.flags), expected);
  }
}

TEST(SplitFormCondition, WhatIsNoSequenceOfTermsShowsAsItsFormula) {
  const char* formulas[] = {
      // five terms: four are read
      "NameOrMemo = \"a\" and Memo = \"b\" and Name = \"c\" and Ref = \"d\" and Amount = 1",
      // "and" and "or" mixed, which one pop-up cannot say
      "Memo = \"a\" and Name = \"b\" or Ref = \"c\"",
      // a right side that is no term is not dropped
      "Memo = \"a\" and (Name = \"b\" or Ref = \"c\")",
      "Memo = \"a\" and Length(Name) > 3",
      // a variable twice, the bank account on its own, a relation no pop-up has
      "Memo = \"a\" or Memo = \"b\"", "Contra = \"1000\"", "Memo < \"m\"", "Amount == 3",
      // a text compared with a number, an amount with a text
      "Memo = 5", "Amount = \"5\"",
      // a name no term has, a syntax error, and the Part's unescaped double quote
      "Payee = \"x\"", "Memo = ", "Name = \"Joe \"Q\"\"",
  };
  for (const char* formula : formulas) {
    SCOPED_TRACE(formula);
    const tRuleCondition read = ReadCondition(formula, CSplit::kFormula);
    EXPECT_EQ(read.mode, kFormulaMode);
    EXPECT_EQ(read.formula, formula);
  }
}

TEST(SplitFormCondition, PlainTextsAutoMatchAndNumbersReadAsStored) {
  // Without the expression bit a text is plain, a double quote and all, unless it reads as terms.
  tRuleCondition read = ReadCondition("Joe \"Q\"", CSplit::kContains);
  EXPECT_EQ(read.mode, kAllTermsMode);
  EXPECT_EQ(read.terms[kNameOrMemoTerm], T(kContains, "Joe \"Q\""));
  read = ReadCondition("\"quoted\"", 0);
  EXPECT_EQ(read.terms[kNameOrMemoTerm], T(kStartsWith, "\"quoted\""));
  read = ReadCondition("Memo = \"x@\"", 0);
  EXPECT_EQ(read.terms[kMemoTerm], T(kStartsWith, "x"));
  // An auto-match rule shows no formula; a formula that was one shows it.
  read = ReadCondition(kAutoMatchCondition, CSplit::kMatchInvoice | CSplit::kFormula);
  EXPECT_EQ(read.mode, kAutoMatchMode);
  EXPECT_EQ(read.formula, "");
  EXPECT_EQ(WriteCondition(read).text, kAutoMatchCondition);
  EXPECT_EQ(WriteCondition(read).flags, CSplit::kMatchInvoice);
  // The number of an amount term as the parser holds it.
  read = ReadCondition("Amount > 100.50 and Memo = \"@x@\"", CSplit::kFormula);
  EXPECT_EQ(read.terms[kAmountTerm], T(5, "100.5"));
  read = ReadCondition("Amount < -7", CSplit::kFormula);
  EXPECT_EQ(read.terms[kAmountTerm], T(3, "-7"));

  struct {
    const char* text;
    bool reads;
  } amounts[] = {{"100", true}, {" 12.50 ", true}, {"-3", true}, {"0.5", true}, {"", false},
                 {"1 or 1", false}, {"12.", false}, {".5", false}, {"1e3", false}, {"1,000", false},
                 {"--1", false}, {"Length(Memo)", false}};
  for (const auto& a : amounts) EXPECT_EQ(AmountTextReads(a.text), a.reads) << a.text;
}

// The parse tree of a formula over the condition variables.
class TermTree {
 public:
  explicit TermTree(const std::string& formula) : names(new CNameTable) {
    names->INameTable(FormulaRoot());
    CRuleNames provider;
    provider.AddNamesToNameTable(names, 0);
    tree.Build(formula.c_str(), names);
  }
  ~TermTree() { names->DisposeAll(); }
  const tValue* Root() const { return &tree.Tree(); }
  CParser* Parser() { return &tree.Parser(); }

 private:
  CNameTable* names;

 public:
  FormulaTree tree;
};

TEST(SplitFormCondition, IsTermAndIsTermSequenceReadTheTree) {
  {
    TermTree t("Memo <> \"a\\\"b\"");
    char name[33], value[256];
    tToken relation = 0;
    ASSERT_TRUE(IsTerm(t.Parser(), t.Root(), name, &relation, value));
    EXPECT_STREQ(name, "Memo");
    EXPECT_EQ(relation, TOK_NE);
    EXPECT_STREQ(value, "a\"b");
  }
  {
    // The value is cut at 255 bytes.
    TermTree t("Memo = \"" + std::string(300, 'x') + "\"");
    char name[33], value[256];
    tToken relation = 0;
    ASSERT_TRUE(IsTerm(t.Parser(), t.Root(), name, &relation, value));
    EXPECT_EQ(std::string(value), std::string(255, 'x'));
  }
  struct Case {
    const char* formula;
    int16_t count;
    std::vector<int16_t> joins;
  } cases[] = {
      {"Amount > 3", 1, {0}},
      {"Memo = \"a\" and Ref = \"1\"", 2, {0, 1}},
      {"Memo = \"a\" or Ref = \"1\" or Name = \"n\" or Amount < 2", 4, {0, 2, 2, 2}},
      {"Memo = \"a\" or Ref = \"1\" or Name = \"n\" or Amount < 2 or NameOrMemo = \"z\"", 0, {}},
      {"Memo = \"a\" and (Ref = \"1\" or Amount = 1)", 0, {}},
      {"Memo", 0, {}},
      {"3 = Amount", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    TermTree t(c.formula);
    ASSERT_TRUE(t.tree.Parsed());
    char names[4][33], values[4][256];
    tToken relations[4];
    int16_t joins[4] = {-1, -1, -1, -1};
    const int16_t count = IsTermSequence(t.Parser(), t.Root(), names, relations, values, joins, 4);
    ASSERT_EQ(count, c.count);
    for (int16_t n = 0; n < count; ++n) EXPECT_EQ(joins[n], c.joins[size_t(n)]) << n;
  }
}

TEST(SplitFormCondition, TheNameProviderOffersTheSixVariablesInOrder) {
  auto* list = new CFieldList;
  list->IFieldList();
  CRuleNames provider;
  provider.AddNamesToStringList(list);
  std::vector<std::string> offered;
  for (int32_t n = 1; n <= list->Count(); ++n) {
    Str255 text;
    list->GetString(n, text);
    offered.push_back(PToStd(text));
  }
  EXPECT_EQ(offered, (std::vector<std::string>{"NameOrMemo", "Memo", "Name", "Ref", "Contra", "Amount"}));
  list->Dispose();
}

// A rule of the condition as the window stores it, matched as the statement import matches.
bool Matches(const tRuleCondition& shown, const tSplitLine& line) {
  const tStoredCondition stored = WriteCondition(shown);
  auto* rule = new CSplit;
  rule->IRecord(nullptr);
  Str255 text;
  StdToP(stored.text, text);
  rule->WSplitMatch(text);
  rule->SetFlags(stored.mask, stored.flags);
  const bool matches = IsMatchFor(*rule, line);
  rule->Dispose();
  return matches;
}

TEST(SplitFormCondition, StoredTermsMatchTheLinesTheySay) {
  tSplitLine line;
  line.kind = TwoLetterCode("CP");
  line.name = "Joe \"Q\" Ltd";
  line.memo = "Invoice 77";
  line.ref = "1234";
  line.contra = "1000";
  line.amount = 150;
  // A double quote in a text matches the payee that holds it.
  EXPECT_TRUE(Matches(Terms(kAllTermsMode, {{kNameTerm, T(kContains, "Joe \"Q\"")}}), line));
  EXPECT_TRUE(Matches(Terms(kAllTermsMode, {{kNameTerm, T(kStartsWith, "joe \"q")}}), line));
  EXPECT_FALSE(Matches(Terms(kAllTermsMode, {{kNameTerm, T(kContains, "Joe Q")}}), line));
  // The amount compared as a number; the bank account term in front.
  EXPECT_TRUE(Matches(Terms(kAllTermsMode, {{kMemoTerm, T(kStartsWith, "Invoice")}, {kAmountTerm, T(5, "100")}}),
                      line));
  EXPECT_FALSE(Matches(Terms(kAllTermsMode, {{kMemoTerm, T(kStartsWith, "Invoice")}, {kAmountTerm, T(3, "100")}}),
                       line));
  EXPECT_TRUE(Matches(Terms(kAnyTermMode, {{kRefTerm, T(kIs, "99")}, {kAmountTerm, T(1, "150")}}), line));
  EXPECT_TRUE(Matches(Terms(kAllTermsMode, {{kRefTerm, T(kIs, "1234")}}, T(1, "1000")), line));
  EXPECT_FALSE(Matches(Terms(kAllTermsMode, {{kRefTerm, T(kIs, "1234")}}, T(2, "1000")), line));
  EXPECT_TRUE(Matches(Terms(kAllTermsMode, {{kNameOrMemoTerm, T(kIsNot, "Rent")}}), line));
}

}  // namespace splitform_condition
}  // namespace qs_test
