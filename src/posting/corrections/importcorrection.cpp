// Correcting transactions that arrive by import.
#include "posting/corrections/importcorrection.h"

#include <cmath>
#include <vector>

#include "app/shell/changenotify.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/transactions/payments.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/corrections/cancel.h"
#include "posting/corrections/heldrecord.h"
#include "schema/schema.h"

namespace importcorrection {
namespace {

// Takes back an earlier transaction for an import by deleting or cancelling it, or answers why
// that cannot be done. PostProcessCorrectingTrans calls ProcessCorrectingTrans, which opens an
// abortable transaction around Correct and commits or aborts on its answer; an empty optional
// means success throughout. Correct may give a reason after it has begun writing, so it has to run
// inside that transaction.
constexpr tDBTransaction kCorrectionKind = 15;
constexpr double kZero = 0.0001;

std::optional<std::string> Correct(int32_t target, const char* description) {
  Held<CTransaction> trans(kTransactionFile);
  if (!trans.Find(target)) return "Transaction does not exist";
  const uint16_t type = trans->RShortType();
  // The order tests come before the posted test, so an unposted order with a deposit or a shipment
  // is refused rather than deleted.
  if (type == kSO || type == kPO || type == kQU) {
    if (trans->ROrderDeposit() != 0) return "Order has deposit";
    if (trans->ROrderShipped() != 0) return "Order is partially shipped";
  } else if (type != kDI && type != kCI) {
    return "Not an invoice";
  }
  if (!trans->IsPosted()) {
    Records().DeleteTransaction(uint32_t(target));
    return std::nullopt;
  }
  if (trans->RFlags() & (fTrans_Cancelled | fTrans_Cancellation)) return "Transaction already cancelled";
  Str255 nameCode;
  trans->RDebtorCreditor(nameCode);
  if (std::fabs(trans->RAmtPaid()) >= kZero) {
    if (type == kCI) return "Creditor invoice has been paid";
    // The receipts and then the name are checked before the first link is rewritten. A link whose
    // cash transaction cannot be found does not block the correction.
    std::vector<tPaymentLink> links = PaymentsByInvoice(target);
    for (const tPaymentLink& link : links) {
      Held<CTransaction> cash(kTransactionFile);
      if (cash.Find(link.cash) && cash->RGSTCycle() != 0) return "Payment has been processed for GST";
    }
    const uint32_t name = UniqueNameSequence(nameCode);
    // An overpayment of no name would be lost from every balance.
    if (name == 0) return "Debtor does not exist";
    for (tPaymentLink& link : links) {
      link.invoice = OverpaymentInvoiceID(name);
      if (!RewritePaymentLink(link)) return "Payment does not exist";
    }
    // With the links moved, the invoice is read again under lock and its paid amount cleared
    // before the cancellation below.
    trans.Find(target);
    trans->ReadWithLock();
    Str255 dii;
    StdToP("DII", dii);
    trans->WType(dii);
    trans->WAmtPaid(0);
    trans->Write();
  }
  trans.Find(target);
  const tPeriod period = trans->RPeriod();
  // Period and date switch together: an invoice in a locked or unopened period is cancelled in the
  // current period with today's date, any other in its own period on its own date.
  const bool locked = gPeriods.PeriodIsLocked(period) || !gPeriods.PeriodIsOpen(period);
  tCanConfPB block;
  block.period = locked ? gPeriods.CurrentPeriod() : period;
  block.date = locked ? CurrentDate() : trans->RTransDate();
  Str255 analysis;
  trans->RAnalysis(analysis);
  // The first byte is the length, so lowering it cuts the text: a 12-character analysis keeps its
  // first nine.
  if (analysis[0] > 9) analysis[0] = 9;
  CopyPString(analysis, block.analysis);
  StdToP(description ? description : "", block.description);
  const CancelResult result = CancelTransactionBySequence(target, &block);
  // A refused cancellation takes the overpayments back with it: the answer is its reason.
  if (!result.cancelled) return result.refusal.empty() ? "Transaction could not be cancelled" : result.refusal;
  return std::nullopt;
}

}  // namespace
}  // namespace importcorrection

std::optional<std::string> ProcessCorrectingTrans(int32_t target, int32_t, const char* description) {
  const uint32_t failuresBefore = gRecordWriteFailures;
  StAbortableTransaction transaction(importcorrection::kCorrectionKind);
  std::optional<std::string> refusal = importcorrection::Correct(target, description);
  // A failed write need not show in Correct's answer, so the count is compared: 3 before and 4
  // after turns success into a refusal.
  if (!refusal && gRecordWriteFailures != failuresBefore) refusal = "A record could not be written";
  if (refusal) {
    transaction.Abort();
    ConsoleOutput("[ERROR] correction of transaction %d refused: %s", int(target), refusal->c_str());
  } else {
    transaction.Commit();
  }
  return refusal;
}

std::optional<std::string> PostProcessCorrectingTrans(int32_t target, int32_t imported, const char* description) {
  std::optional<std::string> refusal = ProcessCorrectingTrans(target, imported, description);
  if (refusal) {
    // The correction is already aborted here, so the deletion needs a transaction of its own to
    // last. An imported number of zero or less deletes nothing.
    StSessionTransaction operation(importcorrection::kCorrectionKind);
    if (imported > 0) Records().DeleteTransaction(uint32_t(imported));
  }
  NotifyFilesChanged({kTransactionFile});
  return refusal;
}
