// Commits a statement of bank 1000 to a document holding the receipt tests' book and the
// posted invoices "I<n>" of ACME and "B<n>" of SUPP, ending itself with SIGKILL at a chosen
// point, so that the tests can check what reopening the document restores. Per invoice
// pair the statement holds a cash receipt taxed at 15 %, a reconciled payment split over
// two accounts, a skipped line, a receipt paying I<n> and a payment paying B<n>.
//
//   test_helper_statementcrash <document> <point>
//
// The point is "store" (a record about to be stored), a posting point ("ledger", "mark",
// "flush", "end") or a receipt point ("payment", "invoice", "lines"), with the occurrence to
// die at: "store:7"; "committed:1" once the commit returned, before the document is saved.
// "none" never kills. Exits 0 when the statement was committed, 1 when
// the document could not be opened or the commit refused, 2 for bad arguments.
#include <unistd.h>

#include <cmath>
#include <map>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "banking/commitstatement_fixture.h"
#include "banking/statement/commit.h"
#include "banking/statement/statementline.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "helpers/headlessapp.h"
#include "helpers/killpoint.h"
#include "model/transactions/transaction.h"
#include "posting/engine/posting.h"
#include "posting/engine/receiptcreation.h"
#include "posting/engine/tempchqinfo.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gStatementKillPoint;

void StatementPoint(const char* where) {
  gStatementKillPoint.Reached(where);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || !gStatementKillPoint.Parse(argv[2])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  qs_test::StartHeadlessApplication();

  // The invoices by reference, with their outstanding amounts.
  std::map<std::string, std::pair<uint32_t, double>> invoices;
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  auto* trans = new CTransaction;
  trans->IRecord(all);
  for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) {
    trans->Read();
    Str255 ref;
    invoices[PToStd(trans->ROurRef(ref))] = {all->SequenceNumber(),
                                             trans->RGross() - trans->RAmtPaid()};
  }
  trans->Dispose();
  all->Dispose();

  auto* lines = new CList;
  lines->IList();
  for (int n = 0;
       invoices.count("I" + std::to_string(n)) && invoices.count("B" + std::to_string(n)); ++n) {
    const std::string k = std::to_string(n);
    const auto& [sale, owed] = invoices["I" + k];
    const auto& [bill, due] = invoices["B" + k];
    qs_test::AppendCommitPair(lines, k, n, {sale, owed}, {bill, due});
  }
  const StatementCommitSettings settings = qs_test::CommitPairSettings();

  gPostingCrashPoint = StatementPoint;
  gReceiptCrashPoint = StatementPoint;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    StatementPoint("store");
    return noErr;
  };
  const int16_t result = CommitTransactions(lines, settings);
  gRecordStoreFault = nullptr;
  gPostingCrashPoint = nullptr;
  gReceiptCrashPoint = nullptr;
  lines->DisposeItems();
  lines->Dispose();
  if (result != 0) return 1;
  StatementPoint("committed");  // before the document is saved: the journal alone holds it
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return 1;
  _exit(0);
}
