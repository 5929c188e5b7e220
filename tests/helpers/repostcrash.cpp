// Rebuilds the ledgers of a document (RepostAll or TryRepostAll) and ends itself with
// SIGKILL as the n-th record is about to be stored, so that the tests can check what
// reopening the document restores.
//
//   test_helper_repostcrash <document> <all|try> <n>
//
// n of 0 never kills. Exits 0 when the rebuild was done, 3 when it stopped, 1 when the
// document could not be opened, 2 for bad arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/tablefile.h"
#include "posting/engine/posting.h"
#include "posting/engine/repost.h"
#include "schema/schema.h"

namespace {
int gLeft = 0;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string path = argv[1], which = argv[2];
  if (which != "all" && which != "try") return 2;
  gLeft = std::atoi(argv[3]);
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(path) != noErr) return 1;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    if (gLeft > 0 && --gLeft == 0) kill(getpid(), SIGKILL);
    return noErr;
  };
  const bool done = which == "all" ? RepostAll(nullptr) : TryRepostAll();
  _exit(done ? 0 : 3);
}
