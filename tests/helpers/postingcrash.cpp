// Posts every transaction of a document in batches and ends itself with SIGKILL at a
// chosen point, so that the tests can check what reopening the document restores.
//
//   test_helper_postingcrash <document> <time limit> <point>
//
// The point is a batch point ("ledger", "mark", "flush", "end"), "store" (a record about to be
// stored) or "batch" (between batches), with the occurrence to die at: "ledger:7". "none"
// never kills. Exits 0 when done, 1 when the document could not be opened, 2 for bad
// arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "helpers/killpoint.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gKillPoint;

void Point(const char* where) { gKillPoint.Reached(where); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string path = argv[1];
  const int32_t timeLimit = std::atoi(argv[2]);
  if (!gKillPoint.Parse(argv[3])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(path) != noErr) return 1;
  gPostingCrashPoint = Point;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    Point("store");
    return noErr;
  };
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->AllRecords();
  int32_t index = 0, held = 0, locked = 0;
  while (index < selection->RecordsInSelection()) {
    PostingReport message;
    PostTransactions_Progressive(selection, &index, &held, &locked, -1, timeLimit, &message);
    Point("batch");
  }
  selection->Dispose();
  _exit(0);
}
