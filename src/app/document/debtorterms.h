// Applying the document's default debtor terms to every debtor in the Names file, as the
// document's Preferences window offers: all of them in one operation, or none.
#pragma once

#include <cstdint>

enum class DebtorTermsResult {
  kApplied,     // every debtor has the terms
  kLocked,      // a debtor's lock was refused: no name changed
  kUnreadable,  // a debtor could not be read or written: no name changed
};

// Sets DebtorTerms of every name whose CustomerType is 2; `applied` gets how many names
// took them (0 unless kApplied).
DebtorTermsResult ApplyTermsToAllDebtors(int16_t terms, int32_t* applied = nullptr);
