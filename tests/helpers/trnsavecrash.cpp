// Saves a transaction through the headless entry window and ends itself with SIGKILL at a
// chosen point, so that the tests can check what reopening the document restores.
//
//   test_helper_trnsavecrash <document> <pictures folder> <scenario> <point>
//
// Scenarios: "new" (a five-line invoice to ACME typed as CRASH1, post on, with a PNG
// attached), "existing" (the unposted invoice OLD1 given three new lines and a JPEG in
// place of its PNG), "posted" (the posted invoice POSTED1 with a new description),
// "journal" (a stock journal JCRASH1 making a FRAME of five BOLTs) and "order" (a sales
// order SCRASH1 of 100 to ACME processed with a deposit of 40 lodged through the deposit
// window) and "receipt" (a receipt RCRASH1 from ACME paying its invoice PAYME of 50 in
// full). Points: a record store ("store:n"), the save's points ("record", "lines",
// "series", "end", "saved", and the order's "deposit" and "linked"), posting's
// ("post-ledger", "post-mark", "post-flush", "post-end"), the receipt routine's
// ("receipt-payment", "receipt-invoice", "receipt-lines") and the picture's ("rename"),
// each with the occurrence to die at; "none" never kills. Exits 0 when done, 1 when the
// document or the window did not open or the save was refused, 2 for bad arguments.
#include <unistd.h>

#include <cstdio>

#include <string>

#include "app/document/document.h"
#include "app/scripted_runloop.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/windows/windowfactory.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/files/filespec.h"
#include "foundation/files/imagefiles.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "framework/views/desktop.h"
#include "framework/views/picture.h"
#include "helpers/headlessapp.h"
#include "helpers/killpoint.h"
#include "helpers/trnsavefill.h"
#include "lists/grid/editclist.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "posting/engine/posting.h"
#include "posting/engine/receiptcreation.h"
#include "schema/schema.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"

namespace {

qs_test::KillPoint gKillPoint;
qs_test::ScriptedRunLoop depositLoop;  // answers the deposit window of the "order" scenario


CTrnForm* Open(CSelection* selection) {
  auto* form = dynamic_cast<CTrnForm*>(new_by_enum(CTrnForm::kClass));
  if (!form || !form->IForm(CTrnForm::kForm, selection, nullptr)) return nullptr;
  return form;
}

CTrnForm* OpenExisting(const std::string& reference) {
  const uint32_t sequence = qs_test::FindByReference(reference);
  if (!sequence) return nullptr;
  CSelection* selection = CSelection::New(kTransactionFile, "existing");
  selection->AllRecords();
  selection->Search(kSearchNarrow, 1, kRelEqual, int32_t(sequence));
  selection->FirstRecord();
  return Open(selection);
}

CTrnForm* OpenNew(uint16_t type) {
  CTransaction::defaultNewType = type;
  CSelection* none = CSelection::New(kTransactionFile, "new");
  none->ClearSelection();
  return Open(none);
}

void Attach(CTrnForm* form, const std::string& bytes) {
  auto* picture = dynamic_cast<CQTPicture*>(form->GetPane(trnitem::kAttachment));
  if (!picture) return;
  Handle data = nullptr;
  PtrToHand(bytes.data(), &data, Size(bytes.size()));
  picture->Specify(data);
  DisposeHandle(data);
  form->Transaction()->WFlags(form->Transaction()->RFlags() | fTrans_HasScan);
  form->attachmentChanged = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string scenario = argv[3];
  if (!gKillPoint.Parse(argv[4])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gTransactionImagesFolderSpec.SpecifyExistingFolder(argv[2]);

  gFormTemplateTable = kBuiltInFormTemplates;
  qs_test::StartHeadlessApplication();
  InstallTransactionEntry();

  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    gKillPoint.Reached("store");
    return noErr;
  };
  gTrnSaveCrashPoint = [](const char* where) { gKillPoint.Reached(where); };
  gPostingCrashPoint = [](const char* where) { gKillPoint.Reached(std::string("post-") + where); };
  gReceiptCrashPoint = [](const char* where) { gKillPoint.Reached(std::string("receipt-") + where); };
  // The invoices a receipt pays, listed in a plain list as receivables' pane would list them.
  gTrnEntryHooks.makeInvoicePane = [](CTrnForm*) -> CPane* { return new CEditCList; };
  gImageStoreCrashPoint = [](const char* where) { gKillPoint.Reached(where); };

  CTrnForm* form = nullptr;
  if (scenario == "new") {
    form = OpenNew(kDI);
    if (!form) return 1;
    qs_test::TypeInvoice(form, "ACME", "CRASH1");
    form->SetFieldString(trnitem::kAnalysis, "AN1");
    qs_test::SetToggle(form, trnitem::kPost, true);
    Attach(form, qs_test::kNewPicture);
  } else if (scenario == "existing") {
    form = OpenExisting("OLD1");
    if (!form) return 1;
    qs_test::TypeLines(form, {{"4000", 11}, {"4000", 12}, {"4000", 13}});
    Attach(form, qs_test::kJpegPicture);
  } else if (scenario == "posted") {
    form = OpenExisting("POSTED1");
    if (!form) return 1;
    form->SetFieldString(trnitem::kDescription, "Changed after posting");
    form->fieldTouched[0] = true;
    platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Save changes
  } else if (scenario == "journal") {
    form = OpenNew(kJN);
    if (!form) return 1;
    qs_test::TypeStockJournal(form, "FRAME", 1, {{"BOLT", "1300", 5, 25}});
    form->SetFieldString(trnitem::kOurRef, "JCRASH1");
  } else if (scenario == "order") {
    form = OpenNew(kSO);
    if (!form) return 1;
    qs_test::TypeOrderWithDeposit(form, "ACME", 100);
    form->SetFieldString(trnitem::kOurRef, "SCRASH1");
    depositLoop.steps.push_back([] { qs_test::AnswerDepositWindow(40); });
    platform::QSApplication::Shared().SetRunLoopBackend(&depositLoop);
  } else if (scenario == "receipt") {
    form = OpenNew(kCR);
    if (!form) return 1;
    form->SetCheck(trnitem::kWithName, true);
    form->ItemHit(trnitem::kWithName);
    auto* name = dynamic_cast<CXEditText*>(form->GetPane(trnitem::kName));
    if (!name) return 1;
    form->GoToField(trnitem::kName);
    name->SetTextPtr("ACME", 4);
    name->SetChanged(true);
    form->GoToField(trnitem::kDescription);
    if (!form->payingInvoices) return 1;
    for (int32_t n = 1; n <= form->invoiceList->GetNumItems(); ++n) {
      auto* invoice = static_cast<CTransaction*>(form->invoiceList->NthItem(n));
      Str255 reference;
      if (PToStd(invoice->ROurRef(reference)) == "PAYME") invoice->WPayAmount(50);
    }
    form->SetFloat(trnitem::kGross, 50);
    form->SetFieldString(trnitem::kOurRef, "RCRASH1");
  } else {
    return 2;
  }
  if (!qs_test::Accept(form)) {
    for (const auto& shown : platform::HeadlessAlerts::Instance().Shown())
      fprintf(stderr, "refused: %s | %s\n", shown.messageText.c_str(), shown.informativeText.c_str());
    form->Dispose();  // refused, the window stays open: closed here so that only the refusal is reported
    return 1;
  }
  form->Dispose();
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return 1;
  _exit(0);
}
