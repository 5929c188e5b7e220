// The BankRecs record's accessors.
#include "model/business/bankrec.h"

#include <cmath>

#include "schema/schema.h"

CBankRecInfo::CBankRecInfo() : CRecord(kBankRecsFile) {}

// Infinities become 0 as well as NaN; finite amounts, negatives included, pass unchanged.
double CBankRecInfo::Storable(double amount) { return std::isfinite(amount) ? amount : 0; }
