// The amount a statement prints for a transaction, and the field variable of statement
// printing (CStmtField) that answers it under the pseudo field number 0xFFFF.
#pragma once

#include "parser/recordfields.h"
#include "platform/mactypes.h"

class CRecord;
class CTransaction;

// Gross for a debtor invoice (DI with any state letter) and for a payment that pays
// debtors (CPD); minus gross for a receipt that pays debtors (CRD); 0 for any other type.
double StatementAmount(ConstStringPtr transactionType, double gross);

// The statement amount of a transaction, as a field of statement printing over the
// transaction and the name the statement is for.
class CStmtField : public CField {
 public:
  static constexpr int16_t kStatementField = -1;  // the pseudo field 0xFFFF

  // Neither the transaction nor the name record is owned.
  void IStmtField(ConstStringPtr name, CTransaction* transaction, CRecord* nameRecord);
  // The statement amount; any field number but the statement field's is a program fault.
  void GetValue(tValue* result) override;

  CRecord* NameRecord() const { return nameRecord; }

 private:
  CTransaction* transaction = nullptr;
  CRecord* nameRecord = nullptr;
};
