// Merges an account or a name in a document and ends itself with SIGKILL at a chosen
// record store, so that the tests can check what reopening the document restores.
//
//   test_helper_mergecrash <document> <accounts|names> <from> <to> <point>
//
// The point is "store:n" (the n-th record about to be stored) or "none". Exits 0 when the
// merge was made, 1 when the document could not be opened or the merge was refused, 2 for
// bad arguments.
#include <unistd.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "helpers/killpoint.h"
#include "posting/codes/mergewindows.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gKillPoint;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  const std::string what = argv[2];
  if ((what != "accounts" && what != "names") || !gKillPoint.Parse(argv[5])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    gKillPoint.Reached("store");
    return noErr;
  };
  Str255 from, to;
  StdToP(argv[3], from);
  StdToP(argv[4], to);
  const bool merged = what == "accounts" ? MergeAccountAway(from, to) : MergeNameAway(from, to);
  if (!merged) _exit(1);
  // The merge is committed to the journal; the document is not saved, as after a crash.
  _exit(0);
}
