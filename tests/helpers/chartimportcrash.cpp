// Replaces an open document's chart of accounts by its country's minimal chart, with the
// document's journal on, and ends itself with SIGKILL as the n-th record is about to be
// stored, so that the tests can check what reopening the document restores.
//
//   test_helper_chartimportcrash <document> <point>
//
// The point is "store:n"; "none" never kills and prints how many records the replacement
// stored. Exits 0 when the chart was replaced, 1 when the document did not open or the
// replacement failed, 2 for bad arguments.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/tablefile.h"
#include "helpers/killpoint.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "setup/charts/builtincharts.h"

namespace {

qs_test::KillPoint gChartKillPoint;
int gChartStores = 0;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || !gChartKillPoint.Parse(argv[2])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    ++gChartStores;
    gChartKillPoint.Reached("store");
    return noErr;
  };
  const bool replaced = CreateDefaultAccounts();
  std::printf("%d\n", gChartStores);
  std::fflush(stdout);
  _exit(replaced ? 0 : 1);
}
