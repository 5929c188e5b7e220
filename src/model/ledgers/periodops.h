// The changes of state of the financial periods: opening the next period (which scrolls
// every ledger and off-ledger record one slot and, at the start of a financial year,
// names the new year and rolls profit and loss into the profit-and-loss accounts);
// closing, reopening and locking periods; and purging closed periods, which deletes
// their finished transactions. Each change is one session transaction of the journal.
#pragma once

#include <cstdint>

#include "model/document/perdata.h"

// How OpenPeriod asks the user: always, never, or only when a new financial year begins.
enum tOpenMode : int16_t { kOpenAsk = 0, kOpenQuietly = 1, kOpenAskAtYearEnd = 2 };

// At most 91 periods can be open, and never by a read-only user.
bool CanOpenNewPeriod();
// Opens the period after the current one; false when the user cancels the dialog.
bool OpenPeriod(tOpenMode mode);
// Rolls the year's profit and loss into the profit-and-loss ledgers in period p, the first
// period of the new year: the income and expense ledgers' balances for p are zeroed and
// their total debited once to the profit-and-loss account. False, with the user told and
// nothing changed, when a profit-and-loss ledger could not hold its new balance; opening
// a new year checks the same before it changes anything.
bool DoPAndL(tPeriod p);
// p is the first open period; the oldest open period becomes closed. False, changing
// nothing, when no period is open or p has no slot.
bool ClosePeriod(tPeriod p);
// The newest closed period opens again; false when none is closed.
bool ReopenPeriod(tPeriod p);
// Locks n more periods, never more than are open.
void AdvanceLockedPeriodCount(int16_t n);
// Purges the closed periods up to p and deletes their finished transactions.
void PurgePeriod(tPeriod p);
// Deletes the transactions of periods up to p that a purge removes; with seconds above
// 0, false once that time has run out (the rest are left for later).
bool Purge_Delete_Trans(tPeriod p, int32_t seconds);

// Set by the document layer: whether the user may not change the document.
extern bool (*gUserIsReadOnly)();
