// SumDetail over a small document of three transactions and their lines: an expression
// added over the lines a detail formula finds, among all lines or among the lines of the
// transactions a second formula finds; the line's tax amounts and the caller's names
// within the expression; its errors, the short cut while a list sorts by a calculated
// column, and "no context" without a document.
#include <gtest/gtest.h>

#include <string>

#include "expression_support.h"
#include "model/transactions/transaction.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/queryfns.h"
#include "parser/intrinsics/registry.h"
#include "support/querydocument.h"

namespace {

using qs_test::Error;
using qs_test::Number;
using qs_test::Outcome;
using qs_test::Text;

Outcome EvalIn(qs_test::ParserScope& scope, const std::string& text) {
  qs_test::OwnedValue result;
  bool ok = scope.parser->Parse(text.c_str(), result.get(), scope.table);
  return qs_test::ReadOutcome(*scope.parser, result.get(), ok);
}

class SumDetailTest : public testing::Test {
 protected:
  void SetUp() override {
    InsertIntrinsics(scope.root);
    ASSERT_TRUE(doc.ready);
    const uint32_t invoice = AddTransaction("DII", "INV1", "P");
    AddLine(invoice, "W", "100", "15");
    AddLine(invoice, "X", "50", "7.5");
    AddLine(AddTransaction("DII", "INV2", "U"), "W", "20", "3");
    AddLine(AddTransaction("CII", "PUR1", "P"), "W", "30", "4.5");
  }
  void TearDown() override { gShortCircuitSumSelection = false; }

  Outcome Eval(const std::string& text) { return EvalIn(scope, text); }

  // Answers the transaction's sequence number, the parent of its lines.
  static uint32_t AddTransaction(const char* type, const char* reference, const char* status) {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    auto* transaction = new CTransaction;
    transaction->IRecord(selection);
    transaction->SetText(kTransType, qs_test::P(type));
    transaction->SetText(kTransOurRef, qs_test::P(reference));
    transaction->SetText(kTransStatus, qs_test::P(status));
    selection->CreateAndWrite(transaction->ImageBuffer());
    uint32_t sequence = selection->SequenceNumber();
    transaction->Dispose();
    selection->Dispose();
    return sequence;
  }
  void AddLine(uint32_t parent, const char* product, const char* gross, const char* tax) {
    doc.AddRecord(kDetailFile, {{"Detail.ParentSeq", std::to_string(parent)},
                                {"Detail.StockCode", product},
                                {"Detail.Account", "4000"},
                                {"Detail.Gross", gross},
                                {"Detail.Tax", tax}});
  }

  qs_test::PinnedLocale locale{"en_AU"};
  qs_test::ParserScope scope;
  qs_test::QueryDocument doc;
};

struct Case {
  const char* expression;
  Outcome expected;
};

TEST_F(SumDetailTest, AddsTheExpressionOverTheLinesFound) {
  qs_test::AddVariable(scope.table, "Rate", qs_test::NumberValue(2));
  const Case cases[] = {
      {R"(SumDetail("Detail.Gross", "Detail.StockCode = \"W\""))", Number(150)},
      {R"(SumDetail("Detail.Gross", "1"))", Number(200)},
      {R"(SumDetail("Detail.Gross", "Detail.Gross > 25"))", Number(180)},
      {R"(SumDetail("Detail.Gross - Detail.Tax", "Detail.StockCode = \"W\""))", Number(127.5)},
      // The caller's names are seen after the line's fields.
      {R"(SumDetail("Detail.Gross * Rate", "Detail.StockCode = \"X\""))", Number(100)},
      // Without a second tax the first is the line's whole tax.
      {R"(SumDetail("Detail.Tax1Amt", "Detail.StockCode = \"W\""))", Number(22.5)},
      {R"(SumDetail("Detail.Tax2Amt", "1"))", Number(0)},
      {R"(SumDetail("Detail.Gross", "Detail.StockCode = \"NONE\""))", Number(0)},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(SumDetailTest, ATransactionFormulaLimitsTheLinesToThoseOfTheTransactionsFound) {
  const Case cases[] = {
      {R"(SumDetail("Detail.Gross", "Detail.StockCode = \"W\"", "Type = \"DII\""))", Number(120)},
      {R"(SumDetail("Detail.Gross", "1", "OurRef = \"INV1\""))", Number(150)},
      {R"(SumDetail("Detail.Gross", "Detail.Gross < 60", "Status = \"P\""))", Number(80)},
      // A general formula over the transactions, and one that finds none.
      {R"(SumDetail("Detail.Gross", "1", "Type = \"DII\" and Status <> \"P\""))", Number(20)},
      {R"(SumDetail("Detail.Gross", "1", "OurRef = \"NONE\""))", Number(0)},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(SumDetailTest, ErrorsOfArgumentsFormulasAndTheExpression) {
  const Case cases[] = {
      {R"(SumDetail("Detail.Gross"))", Error(kErrWrongArgumentCount)},
      {R"(SumDetail("Detail.Gross", "Detail.Gross >"))", Error(kErrBadSearch)},
      {R"(SumDetail("Detail.Gross", "1", "Gross >"))", Error(kErrBadSearch)},
      {R"(SumDetail("Detail.Gross", "Detail.Gross >", "Type = \"DII\""))", Error(kErrBadSearch)},
      {R"(SumDetail("Detail.Gross +", "1"))", Error(kErrBadEmbeddedExpression)},
      {R"(SumDetail("Nosuch * 2", "1"))", Error(kErrBadEmbeddedExpression)},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;

  // While a list sorts by a calculated column nothing is searched or checked.
  gShortCircuitSumSelection = true;
  EXPECT_EQ(Eval(R"(SumDetail("Detail.Gross"))"), Number(0));
}

TEST(SumDetailWithoutDocument, AnswersNoContextAndIsNeverFolded) {
  qs_test::PinnedLocale locale{"en_AU"};
  qs_test::ParserScope scope;
  InsertIntrinsics(scope.root);
  EXPECT_EQ(EvalIn(scope, R"(SumDetail("Detail.Gross", "1"))"), Text("no context"));
  EXPECT_TRUE(IsVolatileFunction(Fn_SumDetail));
}

}  // namespace
