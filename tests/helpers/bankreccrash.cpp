// Reconciles the bank account 1000 of a document in the reconciliation window, unposted
// transactions included: ticks every third candidate line and every line of an unposted
// transaction, then finalises (the closing balance made to agree) or saves for later,
// ending itself with SIGKILL at a chosen point, so that the tests can check what reopening
// the document restores.
//
//   test_helper_bankreccrash <document> <finalise|later> <point>
//
// The point is "store" (a record about to be stored), "bankrec" (a statement stored),
// "bankrec line" (a line's mark written) or a posting point ("ledger", "mark", "flush",
// "end"), with the occurrence to die at: "store:7". "none" never kills. Exits 0 when all was
// done, 1 when the document could not be opened or the window did not finish, 2 for bad
// arguments. Every question the window asks takes its first button.
#include <unistd.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/windows/windowfactory.h"
#include "banking/bankrec/bankrec5.h"
#include "banking/bankrec/statementlist.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "helpers/headlessapp.h"
#include "helpers/killpoint.h"
#include "lists/filters/xreclist.h"
#include "lists/recordlist.h"
#include "model/ledgers/periods.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "posting/engine/posting.h"
#include "receivables/banking/bankrecs.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gBankRecKillPoint;

void BankRecPoint(const char* where) { gBankRecKillPoint.Reached(where); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[2];
  if ((mode != "finalise" && mode != "later") || !gBankRecKillPoint.Parse(argv[3])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gFormTemplateTable = kBuiltInFormTemplates;
  qs_test::StartHeadlessApplication();
  RegisterClassMaker(kPlainRecordListClass, [] { return static_cast<CObject*>(new CRecordList); });
  RegisterReconListPanes();

  auto* block = new tReconPB;
  StdToP("1000", block->account);
  // The current statement the test stored, as the start form loads it.
  LoadBankRecDetails(*block);

  gPostingCrashPoint = BankRecPoint;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    BankRecPoint("store");
    return noErr;
  };
  auto* window = new CBankRec5;
  window->SetIncludeUnposted(true);
  DetectDisposal(window);
  if (!window->IForm(CBankRec5::kForm, block, nullptr)) return 1;
  // Every third line in record order, and every line of an unposted transaction.
  CSelection* candidates = window->Candidates();
  auto* line = new CDetail;
  line->IRecord(nullptr);
  std::vector<int32_t> chosen;
  for (int32_t n = 0; n < candidates->RecordsInSelection(); ++n) {
    candidates->SeekToIndex(n);
    const int32_t recordNumber = candidates->RecordNumber();
    candidates->LoadRecord(line->ImageBuffer());
    const bool unposted = window->LoadTransactionOf(*line) && !window->LookupRecord()->IsPosted();
    if (unposted || recordNumber % 3 == 0) chosen.push_back(recordNumber);
  }
  line->Dispose();
  for (int32_t recordNumber : chosen) window->TickLine(uint32_t(recordNumber), true);
  if (mode == "later") {
    if (!window->SaveForLater()) return 1;
  } else {
    block->closing = block->opening + window->TickedSum();
    window->HitDefault();
    if (!Disposed(window)) return 1;
  }
  gRecordStoreFault = nullptr;
  gPostingCrashPoint = nullptr;
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return 1;
  _exit(0);
}
