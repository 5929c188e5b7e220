// The statement amount of a transaction by its type and state letter, and the statement
// field that reads it from the transaction being printed.
#include "parser/stmtamount.h"

#include "foundation/core/fail.h"
#include "model/transactions/transaction.h"
#include "parser/values.h"

double StatementAmount(ConstStringPtr type, double gross) {
  if (type == nullptr || type[0] < 2) return 0;
  unsigned char first = type[1], second = type[2];
  unsigned char state = type[0] >= 3 ? type[3] : 0;
  if (first == 'D' && second == 'I') return gross;
  if (first == 'C' && second == 'P' && state == 'D') return gross;
  if (first == 'C' && second == 'R' && state == 'D') return -gross;
  return 0;
}

void CStmtField::IStmtField(ConstStringPtr name, CTransaction* boundTransaction,
                            CRecord* boundName) {
  IField(name, boundTransaction, kStatementField);
  transaction = boundTransaction;
  nameRecord = boundName;
}

void CStmtField::GetValue(tValue* result) {
  if (FieldNumber() != kStatementField) QS_FAIL("statement field of another number");
  double amount = 0;
  if (transaction != nullptr) {
    Str255 type;
    amount = StatementAmount(transaction->RType(type), transaction->RGross());
  }
  KillOperand(result);
  MakeNumberValue(result, amount);
}
