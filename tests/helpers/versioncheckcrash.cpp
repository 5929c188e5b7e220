// Opens a document as the program does, its version check and profit-and-loss repair
// included, and ends itself with SIGKILL as the n-th record is about to be stored, so that
// the tests can check what reopening the document restores.
//
//   test_helper_versioncheckcrash <document> <n>
//
// With n 0 it never kills: it prints how many records were stored and exits 0. Exits 1
// when the document could not be opened, 2 for bad arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/tablefile.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace {

int gStores = 0;
int gKillAt = 0;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string path = argv[1];
  gKillAt = std::atoi(argv[2]);
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    if (++gStores == gKillAt) kill(getpid(), SIGKILL);
    return noErr;
  };
  if (OpenDocumentFile(path) != noErr) return 1;
  std::printf("%d\n", gStores);
  std::fflush(stdout);
  _exit(0);
}
