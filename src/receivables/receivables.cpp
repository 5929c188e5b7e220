// The receivables subsystem's start.
#include "receivables/receivables.h"

#include "app/shell/appcommands.h"
#include "app/windows/windowfactory.h"
#include "receivables/ageing/aging.h"
#include "receivables/allocation/entryhooks.h"
#include "receivables/banking/banking.h"
#include "receivables/banking/bankprerec.h"
#include "receivables/batch/batchhooks.h"
#include "receivables/batch/receive.h"
#include "receivables/fundsxfer.h"
#include "receivables/headoffice.h"
#include "receivables/history/history.h"
#include "receivables/minireceipt/overpayments.h"
#include "receivables/names/nameform.h"
#include "receivables/nameslist/namelist.h"
#include "receivables/payrun/chequerun.h"
#include "receivables/payrun/chqpreview.h"
#include "receivables/payrun/opsuspense.h"
#include "receivables/splitwindows.h"
#include "render/formfields.h"
#include "transactions/entry/trnentryhooks.h"

// Connects receivables to the rest of the program by filling the hook structures of transaction
// entry, form printing and the name list with its own functions, and by registering makers for its
// commands and the overpayment pane's class. The command makers leave the window maker null and
// supply a function that ignores its argument; the cheque run's returns true however the wizard
// ends. Larger features install their own hooks through the Install calls made here. One order
// matters: the cheque form printer is installed only if gChequeRunPrintHooks.printForm is already
// set, so that hook must be filled before this runs.
void InstallReceivablesHooks() {
  RegisterCommandMaker(CFundsXfer::kCommand, {nullptr, [](int32_t) { return RunFundsTransfer(); }});
  gTrnEntryHooks.getHeadOffice = GetHeadOffice;
  gFormPrintingHooks.getHeadOffice = GetHeadOffice;
  InstallEntryWindowAllocationHooks();
  RegisterClassMaker(CChooseOPPane::kClass, [] { return new CChooseOPPane; });
  gTrnEntryHooks.offerOverpayment = CheckForAndProcessOutstandingOverPayment;
  InstallAutoSplitHooks();
  InstallNameForm();
  RegisterCommandMaker(CAging::kCommand, {nullptr, [](int32_t) { return RunAging(); }});
  InstallBatchReceiptHooks();
  InstallNamesList();
  InstallPaymentHistory();
  gNameListHooks.receipts = OpenBatchReceipts;
  RegisterCommandMaker(kChequeRunCommand, {nullptr, [](int32_t) {
                         DoChequeRunWizard();
                         return true;
                       }});
  gTrnEntryHooks.confirmCreditorOverpayment = ConfirmCreditorOverpayment;
  if (gChequeRunPrintHooks.printForm) InstallChequeFormPrinter(gChequeRunPrintHooks.printForm);
  RegisterCommandMaker(CBanking::kCommand, {nullptr, [](int32_t) { return RunBanking(); }});
  RegisterCommandMaker(CBankPreRec::kCommand, {nullptr, [](int32_t) { return RunBankPreRec(); }});
}
