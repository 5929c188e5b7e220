// Money moved between two bank accounts: one bank payment out of the first account whose
// line pays into the second, written and posted as one database transaction. Between
// currencies it carries the rate, the delta lines that keep each account's base-currency
// value right, and the realised exchange gain or loss.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "model/document/perdata.h"
#include "platform/mactypes.h"

// Why a transfer was not made: the text, and whether the user has been told already (a
// currency without a rate alerts for itself).
struct FundsTransferRefusal {
  std::string text;
  bool shown = false;
};

// Writes and posts the transfer of amountFrom (in the from account's currency), arriving as
// amountTo (in the to account's), with the given flags and bit 16 (a funds transfer). The
// new transaction's SequenceNumber; 0 when it was refused, nothing of it written: an amount
// below 0.01, a currency without a rate, or posting refused it. A refused record lock is
// passed on, the transfer taken back first.
int32_t FundsTransferPayment(ConstStringPtr fromAccount, ConstStringPtr toAccount, tDate date, tPeriod period,
                             ConstStringPtr ourRef, ConstStringPtr analysis, ConstStringPtr description,
                             double amountFrom, double amountTo, int32_t flags,
                             FundsTransferRefusal* refusal = nullptr);
