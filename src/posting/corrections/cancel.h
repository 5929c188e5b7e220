// Cancelling a posted transaction: a reversing transaction is written and posted, the
// Payments records re-linked so that invoices, receipts and overpayments stay consistent,
// a banking journal's receipts unbanked, the target marked cancelled, and the transactions
// made with it (a currency clearing transfer, a receipt's discount and write-off credit
// notes) cancelled in turn.
//
// One cancellation is one abortable database transaction: it ends with the reversal posted
// and every link in place, or leaves the document as it was. A linked cancellation runs
// nested inside it and a refusal there takes back only its own share. An exception (a
// record lock refused) takes back the whole command; the outermost call shows its text.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "model/document/perdata.h"
#include "platform/mactypes.h"

class CSelection;
class CSubFile;
class CTransaction;

// What the confirmation dialog edits and what callers without a dialog pass in.
struct tCanConfPB {
  tPeriod period = 0;
  tDate date = 0;
  Str15 analysis = {0};      // at most 9 characters
  Str255 description = {0};  // "*": "Cancel " followed by the target's description
  CTransaction* transaction = nullptr;  // the target; read only by the dialog
  uint8_t hideFromStatement = 0;        // both transactions get fTrans_NotOnStatement
};

// How a cancellation ended.
struct CancelResult {
  bool cancelled = false;
  // The cancelling transaction (0 when none was kept).
  int32_t cancelling = 0;
  // Why it was refused (empty when cancelled, or when the user declined the dialog).
  std::string refusal;
};

// Cancels the first record of the selection, which is left as it was. With a null block
// the user confirms through the dialog; with one, its values are used as they stand.
// Refusals are shown as alerts and answered.
CancelResult CancelTransaction(CSelection* selection, const tCanConfPB* block);
// The same for a transaction given by its SequenceNumber.
CancelResult CancelTransactionBySequence(int32_t sequence, const tCanConfPB* block);

// The command: the chooser over the posted transactions that may be cancelled (the
// caller's first record highlighted), then the cancellation of the one chosen.
void ModalCancel(CSelection* current);

// The SequenceNumber of the one name with the code; 0 unless exactly one has it.
uint32_t UniqueNameSequence(ConstStringPtr code);

// The Account of the last line whose Flags hold the mask into out; false when none has it.
bool GetFlaggedDetailAcc(CSubFile& lines, uint16_t mask, StringPtr out);

// What a cancellation needs from the windows above posting; unset hooks answer as none.
struct CancelHooks {
  // The confirmation dialog over the block: true when the user accepts it.
  bool (*confirm)(tCanConfPB* block) = nullptr;
  // The record chooser: the SequenceNumber of the transaction chosen from the candidates
  // (highlight: the record number to highlight, -1 for none), or 0.
  int32_t (*choose)(CSelection* candidates, int32_t highlight) = nullptr;
};
extern CancelHooks gCancelHooks;
// Fills the confirmation hook with the program's dialog.
void InstallCancelDialog();

// For tests: called where a crash is worth trying ("reversal" after the reversing
// transaction is posted, "relinked" after the Payments records are re-linked, "marked"
// after the target is marked, "linked" between nested cancellations). The program sets none.
extern void (*gCancelCrashPoint)(const char* where);
