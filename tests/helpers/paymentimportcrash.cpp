// Imports a payments file into a document holding the receipt tests' book and the posted
// invoices "I<n>" of ACME and "B<n>" of SUPP, ending itself with SIGKILL at a chosen point of
// the import pass, so that the tests can check what reopening the document restores. The file
// pays each I<n> by a receipt and each B<n> by a supplier payment, one line each.
//
//   test_helper_paymentimportcrash <document> <file> <point>
//
// The point is "store" (a record about to be stored), a posting point ("ledger", "mark",
// "flush", "end"), a receipt point ("payment", "invoice", "lines") or "written" (after a
// transaction of the import), with the occurrence to die at: "store:7"; "imported:1" once the
// import returned, before the document is saved. "none" never kills. Exits 0 when the file
// was imported, 1 when the document could not be opened or the import refused, 2 for bad
// arguments.
#include <unistd.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "banking/import/textscanner.h"
#include "banking/payimport/paymentimport.h"
#include "banking/textimport/importmap.h"
#include "database/tablefile.h"
#include "foundation/files/filespec.h"
#include "foundation/files/textfile.h"
#include "helpers/headlessapp.h"
#include "helpers/killpoint.h"
#include "model/transactions/transaction.h"
#include "posting/engine/posting.h"
#include "posting/engine/receiptcreation.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gPaymentKillPoint;

void PaymentPoint(const char* where) { gPaymentKillPoint.Reached(where); }

// Name, invoice, amount, gross, type, bank, reference.
CMapList CrashMap() {
  CMapList map;
  map.file = kPaymentsFile;
  map.format = kFormatTabs;
  map.options = kPayByOurRef | kPayByTheirRef;
  const int16_t fields[][3] = {{kTransactionFile, kTransNameCode, 0}, {kPaymentsFile, 4, 1},
                               {kPaymentsFile, 8, 1},                 {kTransactionFile, kTransGross, 0},
                               {kTransactionFile, kTransType, 0},     {kTransactionFile, kTransContra, 0},
                               {kTransactionFile, kTransOurRef, 0}};
  for (const auto& f : fields) map.entries.push_back({f[0], f[1], f[2], kMapColumn, 0, false, ""});
  map.entries.push_back({kTransactionFile, kTransTransDate, 0, kMapWorkItOut, 0, false, ""});
  return map;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || !gPaymentKillPoint.Parse(argv[3])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  qs_test::StartHeadlessApplication();

  CFileSpec spec;
  spec.Specify(argv[2]);
  auto* file = new CTextFile;
  file->IDataFile();
  file->Specify(&spec);
  if (file->Open(fsRdPerm) != noErr) return 1;
  auto* importer = new CImportPayment;
  importer->IImportWithMap(file, nullptr, CrashMap());
  tImportControlBlock block;
  block.importAfterCheck = 1;
  gPostingCrashPoint = PaymentPoint;
  gReceiptCrashPoint = PaymentPoint;
  CImportPayment::afterWrite = [](int32_t) { PaymentPoint("written"); };
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    PaymentPoint("store");
    return noErr;
  };
  const bool imported = importer->Import(&block);
  gRecordStoreFault = nullptr;
  gPostingCrashPoint = nullptr;
  gReceiptCrashPoint = nullptr;
  importer->Dispose();
  file->Close();
  file->Dispose();
  if (!imported) _exit(1);  // refused: nothing to save
  PaymentPoint("imported");  // before the document is saved: the journal alone holds it
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return 1;
  _exit(0);
}
