// The amount a statement prints for a transaction: what the statement field of pseudo
// field number 0xFFFF answers once the record-field variables exist.
#pragma once

#include "platform/mactypes.h"

// Gross for a debtor invoice (DI with any state letter) and for a payment that pays
// debtors (CPD); minus gross for a receipt that pays debtors (CRD); 0 for any other type.
double StatementAmount(ConstStringPtr transactionType, double gross);
