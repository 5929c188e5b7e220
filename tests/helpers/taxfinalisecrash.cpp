// Runs the current tax cycle's report over a document and finalises it with its journal,
// ending itself with SIGKILL as the n-th record is about to be stored or as posting reaches
// a crash point, so that the tests can check what reopening the document restores.
//
//   test_helper_taxfinalisecrash <document> <point>
//
// The point is "store:n", "<posting crash point>:n", "finalised:1" (once the finalise has
// returned, before the program ends) or "none"; "none" prints how many records the
// finalise stored. Exits 0 when finalised, 1 when the document did not open or
// the finalise was refused, 2 for bad arguments.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "helpers/killpoint.h"
#include "lists/reports/device/report.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "setup/tax/gsttab.h"
#include "setup/tax/taxreturn.h"

namespace {

qs_test::KillPoint gTaxKillPoint;
int gTaxStores = 0;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (!gTaxKillPoint.Parse(argv[2])) return 2;
  gNoGUI = true;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  const tGSTCycle cycle = ReadGSTCycle();
  const tGSTCandidates candidates = GSTCandidates(cycle.end);
  CGSTTab table;
  double total = 0;
  bool marked = false;
  CReport report;
  if (!Internal_RunGSTReport(&report, {0, 0}, false, &table, &total, candidates, cycle.number, &marked))
    return 1;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    ++gTaxStores;
    gTaxKillPoint.Reached("store");
    return noErr;
  };
  gPostingCrashPoint = [](const char* where) { gTaxKillPoint.Reached(where); };
  const bool finalised = Internal_FinaliseGST(candidates, true, cycle.number, total, table);
  if (finalised) gTaxKillPoint.Reached("finalised");
  std::printf("%d\n", gTaxStores);
  std::fflush(stdout);
  _exit(finalised ? 0 : 1);
}
