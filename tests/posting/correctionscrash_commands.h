// The corrections the abort, crash and rollback tests run, as a user would make them
// today in the current period; shared by the tests and the crash child.
#pragma once

#include <optional>
#include <string>

#include "database/selection.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "posting/corrections/cancel.h"
#include "posting/corrections/importcorrection.h"
#include "posting/corrections/refunds.h"
#include "schema/schema.h"

namespace qs_test {

// The invoices L1 to L300 of the long write-off.
inline constexpr int kLongWriteOff = 300;

// The SequenceNumber of the one transaction with the reference; 0 unless exactly one has it.
inline int32_t TransactionByReference(const std::string& reference) {
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  auto* trans = new CTransaction;
  trans->IRecord(all);
  int32_t sequence = 0, found = 0;
  for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) {
    trans->Read();
    Str255 ref;
    if (PToStd(trans->ROurRef(ref)) == reference) sequence = int32_t(all->SequenceNumber()), ++found;
  }
  trans->Dispose();
  all->Dispose();
  return found == 1 ? sequence : 0;
}

// Cancels the transaction today, the reversal described "Cancel " and the target's text.
inline CancelResult CancelToday(int32_t target) {
  tCanConfPB block;
  block.period = gPeriods.CurrentPeriod();
  block.date = CurrentDate();
  StdToP("*", block.description);
  return CancelTransactionBySequence(target, &block);
}

// RCR's credits paid back by cheque CQ77 from 1000: the refund, or 0 with the refusal.
inline uint32_t RefundRCR(std::string* refusal) {
  tRefundEntry entry;
  entry.nameCode = "RCR";
  entry.bank = "1000";
  entry.reference = "CQ77";
  entry.description = "Return Overpayment";
  entry.date = CurrentDate();
  entry.period = int16_t(gPeriods.CurrentPeriod());
  return MakeRefund(entry, GatherCredits(tRefundKind::kToDebtor, "RCR"), refusal);
}

// Invoice F corrected on behalf of the imported IMP: nothing, or the refusal.
inline std::optional<std::string> CorrectImportedF() {
  const int32_t target = TransactionByReference("F"), imported = TransactionByReference("IMP");
  if (target == 0 || imported == 0) return "no invoice F or no import IMP";
  return PostProcessCorrectingTrans(target, imported, "Deleted Invoice");
}

}  // namespace qs_test
