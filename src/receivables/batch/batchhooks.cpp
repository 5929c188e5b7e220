// What the batch receipts window and its dialogs give the rest of the program.
#include "receivables/batch/batchhooks.h"

#include "app/shell/appcommands.h"
#include "receivables/batch/payerforms.h"
#include "receivables/batch/receive.h"
#include "receivables/batch/receiveconf.h"
#include "receivables/batch/receiveform.h"
#include "receivables/batch/batchrecord.h"
#include "receivables/minireceipt/receivemini.h"
#include "transactions/entry/trnentryhooks.h"

// Connects the batch receipts code to the command table and the transaction entry window through
// shared hook variables. No window opens here; that happens when the command's maker is called.
// The two wrapping lambdas drop the form argument, which the functions behind them do not take.
void InstallBatchReceiptHooks() {
  RegisterCommandMaker(CReceive::kCommand, {nullptr, [](int32_t) { return OpenBatchReceipts(nullptr); }});
  gTrnEntryHooks.postHoldWarning = PostHoldWarning;
  gTrnEntryHooks.confirmReceipt = [](CTrnForm*, TrnReceiptConfirmation& confirmation) {
    return ConfirmReceiptSimple(confirmation);
  };
  gTrnEntryHooks.editReceiptDetails = [](CTrnForm*, TrnReceiptDetails& details) {
    return EditTrnReceiptDetails(details);
  };
  gTrnEntryHooks.editTerms = EditTrnTerms;
  gReceiveConfSimple = RunReceiveConfSimple;
}
