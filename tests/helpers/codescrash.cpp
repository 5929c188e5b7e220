// Runs changes of the chart's codes on a document as one operation of the session journal
// and ends itself with SIGKILL as the n-th record is about to be stored, so that the tests
// can check what reopening the document restores.
//
//   test_helper_codescrash <document> <n> <kind> <from> <to> [<kind> <from> <to>]...
//
// For kind 2 the account is given its new code first, as the account window saves it; for
// kind 10, <to> is "group/receiving" and the account is given the group first ("" leaves it).
// n of 0 never kills. Exits 0 when every change was kept, 3 when one was refused, 1 when
// the document could not be opened, 2 for bad arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "posting/codes/updateledgers.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace {
int gLeft = 0;

// Rewrites the account as its window saves it, before the change that follows it.
void RewriteAccount(ConstStringPtr code, const std::function<void(CAccount&)>& change) {
  CSelection* selection = CSelection::New(kAccountFile, "");
  auto* account = new CAccount;
  account->IRecord(selection);
  selection->Search(kSearchNew, CAccount::kCode, kRelEqual, code);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    account->ReadWithLock();
    change(*account);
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
      if (kind == chgAccountCode) RewriteAccount(from, [&](CAccount& a) { a.WCode(to); });
      if (kind == chgAccountGroup) {
        const std::string target = argv[i + 2];
        const size_t slash = target.find('/');
        Str255 group;
        StdToP(target.substr(0, slash), group);
        RewriteAccount(from, [&](CAccount& a) { a.WSet(group); });
        StdToP(slash == std::string::npos ? std::string() : target.substr(slash + 1), to);
      }
      kept = UpdateLedgers(uint8_t(kind), from, to);
    }
    kept ? changes.Commit() : (void)changes.Abort();
  }
  _exit(kept ? 0 : 3);
}
