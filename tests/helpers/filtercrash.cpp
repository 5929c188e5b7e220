// Writes saved filters in a document and ends itself with SIGKILL at a chosen point, so that
// the tests can check what reopening restores.
//
//   test_helper_filtercrash <document> defaults|save <point>
//
// "defaults" asks for a view's filter names, which writes the built-in filters into the
// empty table; "save" changes the name and formula of the document's first filter as the
// editor does. The point is "default:N" (after the Nth built-in filter is written), "saved:1"
// (after the changed filter is written) or "none". Exits 0 when done, 1 when the document
// could not be opened, 2 for bad arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "helpers/killpoint.h"
#include "lists/filters/filters.h"
#include "lists/search/dosearch.h"
#include "model/records/record.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gKillPoint;

void Point(const char* where) { gKillPoint.Reached(where); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string action = argv[2];
  if (!gKillPoint.Parse(argv[3])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallSearchEngine();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gFilterCrashPoint = Point;
  if (action == "defaults") {
    GetFilterMenuString(5, 0, 0);
  } else if (action == "save") {
    CSelection* all = CSelection::New(kFilterFile, "");
    all->AllRecords();
    CRecord* filter = MakeNativeRecord(kFilterFile);
    filter->IRecord(all);
    all->FirstRecord();
    if (!filter->TryReadWithLock()) return 3;
    Str255 name, function;
    StdToP("Changed name", name);
    StdToP("Code = `CHANGED@`", function);
    WriteFilterDefinition(filter, kNameFile, kAnyTab, kAnyTab, name, function);
    filter->Unlock();
    filter->Dispose();
  } else {
    return 2;
  }
  _exit(0);
}
