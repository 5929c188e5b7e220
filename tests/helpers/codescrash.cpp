// Runs changes of the chart's codes on a document as one operation of the session journal
// and ends itself with SIGKILL as the n-th record is about to be stored, so that the tests
// can check what reopening the document restores.
//
//   test_helper_codescrash <document> <n> <kind> <from> <to> [<kind> <from> <to>]...
//
// For kind 2 the account is given its new code first, as the account window saves it.
// n of 0 never kills. Exits 0 when every change was kept, 3 when one was refused, 1 when
// the document could not be opened, 2 for bad arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/pstring.h"
#include "model/accounts.h"
#include "posting/codes/updateledgers.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace {
int gLeft = 0;

void Renamed(ConstStringPtr from, ConstStringPtr to) {
  CSelection* selection = CSelection::New(kAccountFile, "");
  auto* account = new CAccount;
  account->IRecord(selection);
  selection->Search(kSearchNew, CAccount::kCode, kRelEqual, from);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    account->ReadWithLock();
    account->WCode(to);
    account->Write();
  }
  account->Dispose();
  selection->Dispose();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || (argc - 3) % 3 != 0) return 2;
  const std::string path = argv[1];
  gLeft = std::atoi(argv[2]);
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(path) != noErr) return 1;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    if (gLeft > 0 && --gLeft == 0) kill(getpid(), SIGKILL);
    return noErr;
  };
  bool kept = true;
  {
    StSessionTransaction operation(8);
    StAbortableTransaction changes(8);
    for (int i = 3; i + 2 < argc && kept; i += 3) {
      const int kind = std::atoi(argv[i]);
      Str255 from, to;
      StdToP(argv[i + 1], from);
      StdToP(argv[i + 2], to);
      if (kind == chgAccountCode) Renamed(from, to);
      kept = UpdateLedgers(uint8_t(kind), from, to);
    }
    kept ? changes.Commit() : (void)changes.Abort();
  }
  _exit(kept ? 0 : 3);
}
