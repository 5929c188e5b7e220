// The statement field of statement printing: a formula reads the amount of the transaction
// being printed through it.
#include <gtest/gtest.h>

#include "expression_support.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/stmtamount.h"
#include "schema/schema.h"
#include "support/fail_capture.h"
#include "support/pstr.h"

namespace qs_test {
namespace {

// A statement's formula reads the amount of the transaction being printed through the
// statement field; a statement field of any other number is a program fault.
TEST(StatementField, FormulaReadsTheAmountOfTheTransactionPrinted) {
  auto* transaction = new CTransaction;
  transaction->IRecord(nullptr);
  auto* name = MakeNativeRecord(kNameFile);
  name->IRecord(nullptr);
  ParserScope scope;
  auto* field = new CStmtField;
  field->IStmtField(P("StmtAmount"), transaction, name);
  scope.table->Insert(field);
  EXPECT_EQ(field->NameRecord(), name);
  EXPECT_EQ(field->FieldNumber(), -1);
  struct {
    const char* type;
    double doubled;
  } cases[] = {{"DI", 250}, {"CPD", 250}, {"CRD", -250}, {"CPC", 0}, {"JN", 0}};
  for (auto& c : cases) {
    transaction->WType(P(c.type));
    transaction->WGross(125);
    OwnedValue result;
    EXPECT_TRUE(scope.parser->Parse("StmtAmount * 2", result.get(), scope.table));
    EXPECT_EQ(ReadOutcome(*scope.parser, result.get(), true), Number(c.doubled)) << c.type;
  }
  field->value.fieldNumber = 3;
  OwnedValue read;
  EXPECT_THROW(field->GetValue(read.get()), FailCalled);
  field->value.fieldNumber = CStmtField::kStatementField;
  name->Dispose();
  transaction->Dispose();
}

}  // namespace
}  // namespace qs_test
