// Runs one settling command in a document and ends itself with SIGKILL at a chosen point,
// so that the tests can check what reopening the document restores.
//
//   test_helper_correctionscrash <document> <point> <command>
//
// The command is "writeoff" (the invoices W1 to W5 written off on 6900) or "contra" (the
// EUR credit note EC1 against the EUR invoice EI1). The point is a posting batch point
// ("ledger", "mark", "flush", "end") or "store" (a record about to be stored), with the
// occurrence to die at: "store:7"; "none" never kills. Exits 0 when the command was made,
// 1 when the document could not be opened or the command was refused, 2 for bad arguments.
#include <unistd.h>

#include <set>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "helpers/killpoint.h"
#include "model/transactions/transaction.h"
#include "posting/corrections/contra.h"
#include "posting/engine/posting.h"
#include "posting/corrections/writeoff.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gKillPoint;

void Point(const char* where) { gKillPoint.Reached(where); }

// The transactions with these references, in the table's order.
CSelection* ByReferences(const std::set<std::string>& references) {
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  CSelection* chosen = CSelection::New(kTransactionFile, "");
  chosen->ClearSelection();
  auto* trans = new CTransaction;
  trans->IRecord(all);
  for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) {
    trans->Read();
    Str255 ref;
    if (references.count(PToStd(trans->ROurRef(ref)))) chosen->AddToSelection(all->RecordNumber());
  }
  trans->Dispose();
  all->Dispose();
  return chosen;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  if (!gKillPoint.Parse(argv[2])) return 2;
  const std::string command = argv[3];
  if (command != "writeoff" && command != "contra") return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gPostingCrashPoint = Point;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    Point("store");
    return noErr;
  };
  bool made = false;
  if (command == "writeoff") {
    CSelection* selection = ByReferences({"W1", "W2", "W3", "W4", "W5"});
    tWriteOffConfPB block = DefaultWriteOffBlock();
    StdToP("6900", block.debtorWriteOffAccount);
    made = WriteOffInvoices(selection, &block);
    selection->Dispose();
  } else {
    CSelection* selection = ByReferences({"EC1", "EI1"});
    made = ContraTransactions(selection, true);
    selection->Dispose();
  }
  _exit(made ? 0 : 1);
}
