// Runs one step of a supplier payment run on a document and ends itself with SIGKILL at a
// chosen point, so that the tests can check what reopening the document restores.
//
//   test_helper_payruncrash <document> <step> <point>
//
// The step is "mark" (every posted creditor invoice paid in full at once) or "number" (the
// marked invoices grouped into cheques numbered from 700001 on bank 1000, the series moved
// past them). The point is "store" (a record about to be stored) with the occurrence to die
// at: "store:3"; "none" never kills. Exits 0 when done, 1 when the document could not be
// opened, 2 for bad arguments, 3 when the step was refused.
#include <unistd.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "helpers/killpoint.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "posting/engine/posting.h"
#include "receivables/payrun/chequebuild.h"
#include "receivables/payrun/chequerun.h"
#include "receivables/payrun/markpay.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gKillPoint;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string step = argv[2];
  if ((step != "mark" && step != "number") || !gKillPoint.Parse(argv[3])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gNoGUI = true;
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    gKillPoint.Reached("store");
    return noErr;
  };
  bool done = false;
  if (step == "mark") {
    CSelection* invoices = CSelection::New(kTransactionFile, "crashmark");
    Str255 type;
    StdToP("CII", type);
    invoices->Search(kSearchNew, kTransType, kRelEqual, type);
    done = PayCreditors(invoices, true, CurrentDate()) == 0;
    invoices->Dispose();
  } else {
    tChequeRunPB run;
    run.date = CurrentDate();
    run.period = gPeriods.CurrentPeriod();
    run.cheques = new CList;
    run.cheques->IList();
    run.invoices = SelectInvoicesToPay(run);
    StdToP("1000", run.bankAccount);
    StdToP("700001", run.firstNumber);
    run.numberWidth = ChequeWidthCode(run.bankAccount);
    done = BuildRunCheques(run, CountPayRun(run.invoices, 0, run.date).cheques);
  }
  _exit(done ? 0 : 3);
}
