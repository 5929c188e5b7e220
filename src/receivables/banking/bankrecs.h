// The bank statements of the BankRecs table that reconciliation works through: storing the
// account's current statement (and finalising it, which starts the next), loading it, and
// clearing every reconciliation from an old statement on. The reconciliation and
// opening-balance windows call these.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"
#include "foundation/core/objects.h"

// The reconciliation's parameter block.
struct tReconPB : public CObject {
  unsigned char account[14] = {0};  // P-string, at most 13
  tDate date = 0;
  double opening = 0, closing = 0;
  int16_t statement = 0;
  double discrepancy = 0;
  int32_t oldStatement = 0;  // SequenceNumber of a finalised statement being viewed; 0: the current one
};

// Stores the block in the account's current statement (made when there is none; a second
// one from an earlier fault is deleted, the latest kept), stamped when finalising, after
// which the account's next statement starts at the finalised closing balance. The
// finalised statement's SequenceNumber (0 when not finalising). One database transaction.
// Throws an Exception "busy" when the current statements cannot be locked.
uint32_t SaveBankRecDetails(const tReconPB& block, bool finalise);
// Fills the block from the account's current statement: statement 1, today and zero
// balances when it has none.
void LoadBankRecDetails(tReconPB& block);
// Undoes every reconciliation of the account from the statement block.oldStatement on: it
// becomes the current statement again, no detail line stays reconciled on it or a later
// one, and the later ones are deleted. Logged as 'clBR'. One database transaction.
void ClearBankRecs(const tReconPB& block);
