// Opens a document through a working copy with its session journal, as the shell does, makes
// three top-level changes to its globals (a company detail, a reference series through the
// model, a new period) and ends itself with SIGKILL, so that the shell's tests can check what
// reopening the document restores.
//
//   test_helper_appcrash <document>
//
// Writes "done" to the standard output before the kill; exits 1 when the document cannot
// be opened, 2 for bad arguments.
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/app_journal.h"
#include "database/fsselection.h"
#include "database/session.h"
#include "model/ledgers/periodops.h"
#include "model/records/recordqueries.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  qs_test::AppJournalDocument document(argv[1]);
  if (!document.Open()) return 1;
  if (gSession->SessionBegin() == false) return 1;

  {
    StSessionTransaction operation(25);
    gGlobals.SetText(7, gtext::kName, "Journalled Traders");
    CSession::WriteGlobals(kCompanyArea);
  }
  {
    // As an invoice takes its number: the series moves on and the globals are journalled.
    StSessionTransaction operation(25);
    Str255 ref;
    if (!NumberService::GetNextReferenceNumberAndIncrement(kDI, ref, reinterpret_cast<ConstStringPtr>("")))
      return 1;
    PutSharedGlobals(nullptr);
  }
  if (!OpenPeriod(kOpenQuietly)) return 1;

  if (write(1, "done\n", 5) != 5) return 3;
  kill(getpid(), SIGKILL);
  return 0;
}
