// Creates and posts the payments of a supplier payment run on a document, and ends itself
// with SIGKILL at a chosen point, so that the tests can check what reopening the document
// restores.
//
//   test_helper_paymentpostcrash <document> <point>
//
// The point is one of the creation routine's ("payment", "invoice", "creditnote",
// "lines"), a posting batch's ("ledger", "mark", "flush", "end") or "store" (a record about
// to be stored), with the occurrence to die at: "store:3". "none" never kills. Exits 0
// when done, 1 when the document could not be opened, 2 for bad arguments, 3 when the run
// was refused.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/tablefile.h"
#include "helpers/killpoint.h"
#include "helpers/payrun_script.h"
#include "posting/engine/posting.h"
#include "posting/engine/receiptcreation.h"
#include "receivables/payrun/chqpreview.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gPaymentPostKillPoint;

void PayRunPoint(const char* where) { gPaymentPostKillPoint.Reached(where); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (!gPaymentPostKillPoint.Parse(argv[2])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  tChequeRunPB run;
  qs_test::MakeScriptRun(run);
  gPostingCrashPoint = PayRunPoint;
  gReceiptCrashPoint = PayRunPoint;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    PayRunPoint("store");
    return noErr;
  };
  ChequeRunRefusal refusal;
  if (!CreateChequeRunPayments(run, &refusal)) {
    std::fprintf(stderr, "refused: %s %s\n", refusal.reference.c_str(), refusal.reason.c_str());
    _exit(3);
  }
  _exit(0);
}
