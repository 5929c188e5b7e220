// Opens a document, loads a script whose AllowPostTransactions handler makes the marker file
// and then never returns, and posts every transaction through the call the transactions
// list's Post makes, so that the test can kill it while the handler runs.
//
//   test_helper_postallowcrash <document> <data home> <marker>
//
// Exits 1 when the document could not be opened or the script did not load, 2 for bad
// arguments, 3 when posting came back (the handler should never let it).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/scripts.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "parser/compiler/compiler.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/values.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "scripthost/helperscript.h"

namespace {

std::string gMarker;

// The script's sign that its handler was reached.
void FnAsked(CParser*, tParamList*, tValue* result) {
  const int fd = open(gMarker.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) close(fd);
  SetNumber(result, 1);
}

constexpr const char* kScript =
    "property script_interrupt_disable = 1\n"
    "on AllowPostTransactions(s)\n"
    "  Asked()\n"
    "  let n = 0\n"
    "  while 1\n"
    "    let n = n + 1\n"
    "  endwhile\n"
    "  return 1\n"
    "end\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  gMarker = argv[3];
  setenv("XDG_DATA_HOME", argv[2], 1);
  LocateStandardFolders();
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  MakeParser();
  InstallScriptHost();
  gNameTable->Insert(MakeFunction("Asked", FnAsked));
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  Str255 name;
  StdToP("Posting", name);
  if (HelperScript()->LoadHelperScript(name, kScript, true, false, false, false) == nullptr) return 1;
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  PostTransactions(all, 1, -1);
  all->Dispose();
  _exit(3);
}
