// Runs one settling command in a document and ends itself with SIGKILL at a chosen point,
// so that the tests can check what reopening the document restores.
//
//   test_helper_correctionscrash <document> <point> <command>
//
// The command is "writeoff" (the invoices W1 to W5 written off on 6900), "contra" (the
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
#include "foundation/dates.h"
#include "model/periods.h"
#include "database/tablefile.h"
#include "foundation/pstring.h"
#include "helpers/killpoint.h"
#include "model/transaction.h"
#include "posting/corrections/cancel.h"
#include "posting/corrections/contra.h"
#include "posting/corrections/importcorrection.h"
#include "posting/corrections/refunds.h"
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

// The SequenceNumber of the transaction with the reference; 0 when there is none.
int32_t SequenceOf(const std::string& reference) {
  CSelection* chosen = ByReferences({reference});
  int32_t sequence = 0;
  if (chosen->RecordsInSelection() == 1) {
    chosen->FirstRecord();
    sequence = int32_t(chosen->SequenceNumber());
  }
  chosen->Dispose();
  return sequence;
}

bool Cancel(const std::string& reference) {
  const int32_t target = SequenceOf(reference);
  if (target == 0) return false;
  tCanConfPB block;
  block.period = gPeriods.CurrentPeriod();
  block.date = CurrentDate();
  StdToP("*", block.description);
  return CancelTransactionBySequence(target, &block).cancelled;
}

bool Refund() {
  tRefundEntry entry;
  entry.nameCode = "RCR";
  entry.bank = "1000";
  entry.reference = "CQ77";
  entry.description = "Return Overpayment";
  entry.date = CurrentDate();
  entry.period = int16_t(gPeriods.CurrentPeriod());
  std::string refusal;
  return MakeRefund(entry, GatherCredits(tRefundKind::kToDebtor, "RCR"), &refusal) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  if (!gKillPoint.Parse(argv[2])) return 2;
  const std::string command = argv[3];
  const std::set<std::string> commands = {"writeoff", "contra", "cancel-receipt", "cancel-banking", "refund", "import"};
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
  if (command == "writeoff") {
    CSelection* selection = ByReferences({"W1", "W2", "W3", "W4", "W5"});
    tWriteOffConfPB block = DefaultWriteOffBlock();
    StdToP("6900", block.debtorWriteOffAccount);
    made = WriteOffInvoices(selection, &block);
    selection->Dispose();
  } else if (command == "contra") {
    CSelection* selection = ByReferences({"EC1", "EI1"});
    made = ContraTransactions(selection, true);
    selection->Dispose();
  } else if (command == "cancel-receipt") {
    made = Cancel("R1");
  } else if (command == "cancel-banking") {
    made = Cancel("BJ1");
  } else if (command == "refund") {
    made = Refund();
  } else {
    const int32_t target = SequenceOf("F"), imported = SequenceOf("IMP");
    made = target != 0 && imported != 0 && !PostProcessCorrectingTrans(target, imported, "Deleted Invoice");
  }
  _exit(made ? 0 : 1);
}
