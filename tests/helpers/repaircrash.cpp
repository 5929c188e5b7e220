// Re-codes the products of a document and ends itself with SIGKILL as the n-th record is
// about to be stored, so that the tests can check that reopening restores all of the
// repair or none of it.
//
//   test_helper_repaircrash <document> <n>
//
// n of 0 never kills. Exits 0 when done, 1 when the document could not be opened or the
// repair failed, 2 for bad arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/tablefile.h"
#include "posting/engine/posting.h"
#include "posting/checks/repairs.h"
#include "schema/schema.h"

namespace {

int gLeft = 0;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  gLeft = std::atoi(argv[2]);
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    if (gLeft > 0 && --gLeft == 0) kill(getpid(), SIGKILL);
    return noErr;
  };
  OSErr error = ReCodeProducts(kReCodeProductField);
  _exit(error == noErr ? 0 : 1);
}
