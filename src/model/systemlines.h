// The lines the system adds to a transaction before it is written for posting: empty
// lines go, every line is stamped with the transaction's period and type, the other side
// of the entry is added (contra, bank or stock balancing line), tax that cannot be
// claimed moves into the cost of a purchase, and one tax control line is added per tax
// rate. Added lines carry fDetail_system so that an edit, a cancellation or a duplicate
// can take them out again. Also the helpers that work on the same lines: reconciliation
// and shipping state, due dates, an account's tax code, money rounding, a plain line
// maker, the pair of offsetting invoices of an overpayment and the names of the types.
#pragma once

#include <cstdint>

#include "foundation/dates.h"
#include "platform/mactypes.h"

// The amount to the hundredth, halves to the even hundredth, symmetric about 0.
double DollarRound(double amount);

// days of 0 or more: the date plus that many days, the time of day kept; -d: day d of the
// month after the date's.
tDate CalcDueDate(tDate date, int16_t days);

// The name of a transaction type for a column or title of the given width in points:
// the longest that fits, down to the two-letter code.
void TransTypeName(uint16_t shortType, StringPtr text, int16_t width);
