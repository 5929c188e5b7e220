// Writing off the outstanding balance of posted debtor and creditor invoices: for each, a
// credit note of its kind for the outstanding amount (with that amount's share of the tax)
// on the write-off account the user chose, posted; the invoice marked paid, written off and
// complete; a pair of Payments records settling one against the other. One database
// transaction: all of it, or nothing.
#pragma once

#include <cstdint>

#include "model/document/docglobals.h"
#include "model/document/perdata.h"

class CSelection;

// What the confirmation dialog asks and the write-off uses.
struct tWriteOffConfPB {
  bool hasDebtorInvoices = false;
  bool hasCreditorInvoices = false;
  tPeriod period = 0;
  tDate date = 0;
  unsigned char analysis[10] = {};
  unsigned char description[256] = {};
  unsigned char debtorWriteOffAccount[kAccountDeptBytes] = {};
  unsigned char creditorWriteOffAccount[kAccountDeptBytes] = {};
};

// Checks the selection, asks with the dialog (given: already answered, the dialog not
// shown) and writes off. Refusals are shown. True when anything was written off.
bool WriteOffInvoices(CSelection* selection, const tWriteOffConfPB* given = nullptr);

// The dialog's starting values: today (no later than the current period's end) and its
// period, "Write-off", the document's last write-off accounts.
tWriteOffConfPB DefaultWriteOffBlock();

inline constexpr int16_t kWriteOffConfForm = 28041;

// For tests: set, each invoice's lines are read whole and each note made from a new record
// as the invoice is written off: the roads that the run's one visit of the lines beforehand
// and its copied note images stand in for. The program sets none.
extern bool gWriteOffEachAfresh;
