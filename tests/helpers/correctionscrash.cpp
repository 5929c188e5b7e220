// Runs one settling command in a document and ends itself with SIGKILL at a chosen point,
// so that the tests can check what reopening the document restores.
//
//   test_helper_correctionscrash <document> <point> <command>
//
// The command is "writeoff" (the invoices W1 to W5 written off on 6900), "writeoff-long"
// (the invoices L1 to L300 likewise, long enough for the journal to write part of the
// operation to its file before it ends), "contra" (the
// EUR credit note EC1 against the EUR invoice EI1), "cancel-receipt" (receipt R1 with its
// discount credit note), "cancel-banking" (the banking journal BJ1), "refund" (RCR's
// credits paid back by cheque CQ77) or "import" (invoice F corrected by the imported IMP).
// The point is a posting batch point ("ledger", "mark", "flush", "end"), a cancellation's
// ("reversal", "relinked", "marked", "linked") or "store" (a record about to be stored),
// with the occurrence to die at: "store:7"; "none" never kills. Exits 0 when the command was made,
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
#include "posting/correctionscrash_commands.h"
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
  const std::set<std::string> commands = {"writeoff", "writeoff-long", "contra", "cancel-receipt", "cancel-banking", "refund", "import"};
  if (commands.count(command) == 0) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gPostingCrashPoint = Point;
  gCancelCrashPoint = Point;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    Point("store");
    return noErr;
  };
  bool made = false;
  if (command == "writeoff" || command == "writeoff-long") {
    std::set<std::string> references = {"W1", "W2", "W3", "W4", "W5"};
    if (command == "writeoff-long") {
      references.clear();
      for (int n = 1; n <= qs_test::kLongWriteOff; ++n) references.insert("L" + std::to_string(n));
    }
    CSelection* selection = ByReferences(references);
    tWriteOffConfPB block = DefaultWriteOffBlock();
    StdToP("6900", block.debtorWriteOffAccount);
    made = WriteOffInvoices(selection, &block);
    selection->Dispose();
  } else if (command == "contra") {
    CSelection* selection = ByReferences({"EC1", "EI1"});
    made = ContraTransactions(selection, true);
    selection->Dispose();
  } else if (command == "cancel-receipt" || command == "cancel-banking") {
    const int32_t target = qs_test::TransactionByReference(command == "cancel-receipt" ? "R1" : "BJ1");
    made = target != 0 && qs_test::CancelToday(target).cancelled;
  } else if (command == "refund") {
    std::string refusal;
    made = qs_test::RefundRCR(&refusal) != 0;
  } else {
    made = !qs_test::CorrectImportedF().has_value();
  }
  _exit(made ? 0 : 1);
}
