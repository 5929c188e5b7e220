// The bank account a transaction made by the program itself (a contra, a correction)
// stands against.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

// For CR: the document's bank for receipts, for CP: its bank for payments, when that
// account exists in the home currency (for CR also not carrying flag bit 2). Otherwise the
// first home-currency bank account (System BK, code not beginning with "~") without flag
// bit 2, which then becomes the document's bank for payments (journalled with the
// globals). out is empty when the document has no such account.
void AnyBankAccount(uint16_t type, StringPtr out);
