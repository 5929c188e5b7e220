// Ages the debtors of a document to a cut-off date and ends itself with SIGKILL at a
// chosen record store, so that the tests can check what reopening the document restores.
//
//   test_helper_ageingcrash <document> <point> <cut-off date as seconds>
//
// The point is "store:n" (the n-th record about to be stored) or "none". Exits 0 when
// done, 1 when the document could not be opened, 2 for bad arguments, 3 when the ageing
// was refused.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/tablefile.h"
#include "helpers/killpoint.h"
#include "model/business/names.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gAgeingKillPoint;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  if (!gAgeingKillPoint.Parse(argv[2])) return 2;
  char* end = nullptr;
  const unsigned long cutOff = std::strtoul(argv[3], &end, 10);
  if (end == argv[3] || *end != 0) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    gAgeingKillPoint.Reached("store");
    return noErr;
  };
  if (!AgeDebtors(tDate(cutOff))) _exit(3);
  // Closing writes nothing of its own: the run is durable once AgeDebtors answered.
  _exit(0);
}
