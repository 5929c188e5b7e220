// Makes the planned receipts of a document, each a batch of its own, and ends itself with
// SIGKILL at a chosen point, so that the tests can check what reopening the document
// restores.
//
//   test_helper_receiptcrash <document> <point>
//
// The point is one of the creation routines' ("payment", "invoice", "creditnote",
// "lines"), a posting batch's ("ledger", "mark", "flush", "end"), "store" (a record about to
// be stored) or "receipt" (after a receipt's batch ended), with the occurrence to die at:
// "invoice:3". A point followed by "@EUR" counts only inside receipts in that currency
// ("payment@EUR:1"). "none" never kills. Exits 0 when done, 1 when the document could not
// be opened, 2 for bad arguments, 3 when a receipt was refused.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/tablefile.h"
#include "helpers/killpoint.h"
#include "helpers/receipt_script.h"
#include "posting/engine/posting.h"
#include "posting/engine/receiptcreation.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gKillPoint;
std::string gCurrency;

void Point(const char* where) {
  gKillPoint.Reached(where);
  if (!gCurrency.empty()) gKillPoint.Reached(std::string(where) + "@" + gCurrency);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (!gKillPoint.Parse(argv[2])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gPostingCrashPoint = Point;
  gReceiptCrashPoint = Point;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    Point("store");
    return noErr;
  };
  for (const qs_test::PlannedReceipt& planned : qs_test::PlanReceipts()) {
    gCurrency = planned.currency;
    std::string refusal;
    if (!qs_test::MakePlannedReceipt(planned, &refusal)) {
      std::fprintf(stderr, "%s refused: %s\n", planned.reference.c_str(), refusal.c_str());
      _exit(3);
    }
    Point("receipt");
  }
  _exit(0);
}
