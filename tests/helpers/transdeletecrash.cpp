// Deletes every transaction of a document, as the transactions list's Delete does, and ends
// itself with SIGKILL at a chosen point, so that the tests can check what reopening the
// document restores.
//
//   test_helper_transdeletecrash <document> <point>
//
// The point is a deletion point ("messages", "deleted", "ended", "file") or "store" (a
// record about to be removed), with the occurrence to die at: "deleted:7". "none" never
// kills. Exits 0 when done, 1 when the document could not be opened or nothing was
// deleted, 2 for bad arguments.
#include <unistd.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "helpers/killpoint.h"
#include "schema/schema.h"
#include "transactions/list/transdelete.h"

namespace {

qs_test::KillPoint gKillPoint;

void Point(const char* where) { gKillPoint.Reached(where); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (!gKillPoint.Parse(argv[2])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gDeleteTransactionsPoint = Point;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    Point("store");
    return noErr;
  };
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  const bool ran = DeleteTransactions(all, 1);
  all->Dispose();
  _exit(ran ? 0 : 1);
}
