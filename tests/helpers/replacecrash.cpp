// Replaces one field of every Name record of a document (DoReplace, quiet) and ends itself
// with SIGKILL at a chosen point, so that the tests can check what reopening restores.
//
//   test_helper_replacecrash <document> <batches file> <point>
//
// The point is "write" (a record written), "batch" (before a batch's operation ends) or
// "between" (after it ended), with the occurrence to die at: "write:7"; "none" never
// kills. After each batch's operation ends the records changed so far are appended to the
// batches file, one count a line. Exits 0 when done, 1 when the document could not be
// opened, 2 for bad arguments, 3 when the replacement failed.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "helpers/killpoint.h"
#include "lists/search/replace.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gKillPoint;
std::ofstream gBatches;
int32_t gWritten = 0;

void Point(const char* where) {
  const std::string at = where;
  // Batches end on time: a pause every thousand records keeps the run past five batches
  // however fast the build, so that every kill point is reached.
  if (at == "write" && ++gWritten % 1000 == 0) usleep(10'000);
  if (at == "between") gBatches << gWritten << std::endl;
  gKillPoint.Reached(at);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string path = argv[1];
  gBatches.open(argv[2], std::ios::trunc);
  if (!gKillPoint.Parse(argv[3])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(path) != noErr) return 1;
  gReplaceCrashPoint = Point;
  CSelection* names = CSelection::New(kNameFile, "");
  names->AllRecords();
  Str255 formula;
  StdToP("Concat(\"new-\", Code)", formula);
  int32_t count = 0;
  const int32_t result = DoReplace(8, formula, names, false, true, &count);
  names->Dispose();
  _exit(result == kReplaceDone ? 0 : 3);
}
