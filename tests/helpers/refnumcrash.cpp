// Opens a document through the shell, makes the reference-number operations of
// refnum_script.h and saves, ending itself with SIGKILL at a chosen point, so that the tests
// can check that reopening the document hands out no number twice.
//
//   test_helper_refnumcrash <document> <point>
//
// The point is "ops" (after the operations, before the save), or a step of the save's file
// replacement: "rename" (the new document written, not yet in place) or "renamed" (in
// place, the journal not yet ended); "none" saves and closes. Exits 0 when done, 1 when a
// step of the shell failed, 2 for bad arguments.
#include <signal.h>
#include <unistd.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "foundation/files/xdatafile.h"
#include "helpers/refnum_script.h"
#include "schema/schema.h"

namespace {

std::string gPoint;
bool gSaving = false;

void ReplaceWatch(ReplaceStep step, uint32_t) {
  if (!gSaving) return;
  if ((step == ReplaceStep::kBeforeRename && gPoint == "rename") ||
      (step == ReplaceStep::kAfterRename && gPoint == "renamed"))
    kill(getpid(), SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string path = argv[1];
  gPoint = argv[2];
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  SetReplaceWatcher(ReplaceWatch);
  if (OpenDocumentFile(path) != noErr) return 1;
  qs_test::RefnumOperations();
  if (gPoint == "ops") kill(getpid(), SIGKILL);
  gSaving = true;
  if (SaveOpenDocument() != noErr) return 1;
  gSaving = false;
  if (CloseOpenDocument() != noErr) return 1;
  _exit(0);
}
