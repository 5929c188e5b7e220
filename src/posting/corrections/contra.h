// Contra: an incomplete credit note settled against an incomplete invoice or debit note of
// the same debtor or creditor without money moving. Each side's AmtPaid moves by the amount
// they have in common, a pair of Payments records links them, and when their taxes do not
// cancel or they are in a foreign currency a zero-value receipt or payment carries the link
// and the exchange difference. One database transaction: all of it, or nothing.
#pragma once

#include <cstdint>

class CSelection;

// Checks the selection's first two records and settles them against each other after the
// confirmation (already given when confirmed). Refusals are shown. True when the contra was
// made.
bool ContraTransactions(CSelection* selection, bool confirmed = false);

// Shows the confirmation form; true when accepted (always in the command-line mode).
bool ConfirmContra();

inline constexpr int16_t kContraConfirmForm = 19742;
