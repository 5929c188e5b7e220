// The cell texts the two reconciliation lists share: the transaction's fields of a bank
// line by column code (a negative code -n is field n of the line's transaction).
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

class CDetail;
class CTransaction;

inline constexpr int16_t kReconTickColumn = -1;
inline constexpr int16_t kReconDescriptionColumn = -13;
inline constexpr int16_t kReconAmountColumn = -14;
inline constexpr int16_t kReconCalculatedColumn = -128;

// The amount in the money format.
void PutReconMoney(double amount, StringPtr text);
// The cell of a transaction column (-4, -5, -9, -13, -14, -15, -18 and the other
// transaction fields); false for a code that is not one (a line's own field, the tick,
// the running balance or a calculation).
bool ReconCellText(CTransaction& transaction, CDetail& line, int16_t code, int16_t width, StringPtr text);
