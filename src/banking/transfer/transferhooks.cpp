// The two roads into the bank payment file dialog: the transactions list's Electronic
// Payments command, over the highlighted payments it has checked, and the last step of an
// electronic supplier payment run, over the payments the run made.
#include "app/shell/changenotify.h"
#include "banking/transfer/banktransfer.h"
#include "foundation/text/pstring.h"
#include "model/transactions/transaction.h"
#include "receivables/payrun/chequerun.h"
#include "receivables/payrun/paymentfilehook.h"
#include "schema/schema.h"
#include "transactions/transhooks.h"

namespace {

void ExportFromList(CRecord* payment, const std::string& bankAccount, tDate today) {
  tBankTransferPB block;
  block.payments = dynamic_cast<CTransaction*>(payment);
  if (!block.payments) return;
  StdToP(bankAccount.substr(0, sizeof block.bankAccount - 1), block.bankAccount);
  block.date = today;
  if (RunBankTransfer(block)) NotifyFilesChanged({kTransactionFile, kDetailFile});
}

bool ExportFromPaymentRun(tChequeRunPB& run) {
  if (!run.payments) return false;
  auto* payments = new CTransaction;
  payments->IRecord(run.payments);
  tBankTransferPB block;
  block.payments = payments;
  CopyPStringLL(run.bankAccount, block.bankAccount, int16_t(sizeof block.bankAccount));
  CopyPStringLL(run.reference, block.batch, int16_t(sizeof block.batch));
  block.date = run.date;
  block.fromPaymentRun = true;
  const bool accepted = RunBankTransfer(block);
  payments->Dispose();
  if (accepted) NotifyFilesChanged({kDetailFile});
  return accepted;
}

}  // namespace

void InstallBankTransferHooks() {
  gTransListHooks.bankTransfer = ExportFromList;
  gPaymentFileHook = ExportFromPaymentRun;
}
