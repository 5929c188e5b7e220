// The refund commands and their forms: "Send Refund to Debtor" (13301) and "Receive Refund
// from Creditor" (13302) choose a name in the record chooser, check it, and open the refund
// form over its credits (form 30830 for a debtor, 21717 for a creditor). The form lists the
// credits, every one chosen at first; OK writes the refund (refunds.h).
#pragma once

#include <cstdint>

class CSelection;

// The commands; the caller's selection (may be null) gives the name highlighted at first.
bool ModalReturnCheque(CSelection* current);
bool ModalReimbursement(CSelection* current);
// The refund of the first name of the Name selection; true when a refund was written.
bool ReturnChequeToDebtor(CSelection* names);
bool ReceiveChequeFromCreditor(CSelection* names);

// Registers commands 13301 and 13302.
void InstallRefundCommands();
