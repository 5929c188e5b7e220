// The movements of a set of ledgers over a range of periods, with their tax, debit and credit
// between opening and closing balances: what the account enquiry prints.
#pragma once

#include <cstdint>
#include <string>

#include "setup/tax/taxreturn.h"

class CReport;
class CSelection;

struct tTransRepArg {
  tRGParams params;
  int16_t firstPeriod = 0, lastPeriod = 0;
  std::string firstAccount, lastAccount;  // an empty first account: no range
};
// Options of the listing.
inline constexpr int32_t kLedgerSkipEmptyPeriods = 0x01;
inline constexpr int32_t kLedgerPerPeriod = 0x04;
inline constexpr int32_t kLedgerPlainOnly = 0x08;

// Opens the report in the parameters' mode, writes the listing of the ledgers (the given
// selection of the Ledger table, or all of them) and closes it; true when it ran to its end.
bool PrintLedger(CReport* report, const tTransRepArg& arg, CSelection* ledgers);
