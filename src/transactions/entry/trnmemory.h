// What the entry windows remember while the program runs, shared by all of them: the last
// transaction date and the last order date entered (new ones start on them) and the last
// payment method chosen in a receipt or payment. Forgotten when the document closes, so
// that one company's date never starts another's first transaction.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"

struct TrnEntryMemory {
  tDate lastTransDate = 0;
  tDate lastOrderDate = 0;
  int16_t lastPayMethod = 0;
};
extern TrnEntryMemory gTrnEntryMemory;

void ForgetTrnEntryMemory();
