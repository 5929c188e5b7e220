// The supplier payment run as a wizard: marking, processing into cheques, the preview that
// makes the payments and, for an electronic run, the bank payment file, one modal window a
// step over one parameter block. Back goes to the step before; a cancelled step ends the
// run, and the step that numbered cheques has handed its numbers back.
#include "receivables/payrun/chequerun.h"

#include "app/shell/changenotify.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/periods.h"
#include "receivables/payrun/paymentfilehook.h"
#include "schema/schema.h"

PaymentFileHook gPaymentFileHook = nullptr;

namespace {

void DisposeChequeList(CList*& cheques) {
  if (!cheques) return;
  cheques->DisposeItems();
  cheques->Dispose();
  cheques = nullptr;
}

}  // namespace

void DoChequeRunWizard() {
  tChequeRunPB run;
  run.date = gPeriods.ClampedCurrentDate();
  run.period = gPeriods.FindPeriod(run.date, true);
  const int lastStep = 4;
  int step = 1;
  while (step >= 1 && step <= lastStep) {
    run.back = false;
    bool accepted = false;
    switch (step) {
      case 1:
        accepted = RunMarkForPaymentStep(run);
        break;
      case 2:
        DisposeChequeList(run.cheques);
        run.cheques = new CList;
        run.cheques->IList();
        accepted = RunProcessPayStep(run);
        break;
      case 3:
        {
          // The processing step left the bank and date in ^0 to ^2 for the preview.
          Str255 p0, p1, p2, p3;
          GetParamText(p0, p1, p2, p3);
          SetAlertParams(PToStd(p0), PToStd(p1), PToStd(p2), run.electronic ? "Next" : "Finish");
        }
        accepted = RunChequePreviewStep(run);
        NotifyFilesChanged({kTransactionFile, kNameFile});
        break;
      case 4:
        accepted = gPaymentFileHook && run.payments && gPaymentFileHook(run);
        break;
      default:
        break;
    }
    const bool last = step == lastStep || (step == 3 && !run.electronic);
    if (run.back)
      --step;
    else if (accepted && !last)
      ++step;
    else
      break;
  }
  if (run.payments) run.payments->Dispose();
  run.payments = nullptr;
  DisposeChequeList(run.cheques);
  if (run.invoices) run.invoices->Dispose();
  run.invoices = nullptr;
}
