// Opens a new sales invoice in the transaction entry window over a document, so that the
// window draws the next invoice number, and ends itself with SIGKILL at the chosen point, so
// that the tests can check that reopening the document never issues that number twice.
//
//   test_helper_trnnumbercrash <document> <point>
//
// The point is "opened:1" (the window open with its number) or "none" (the window is then
// closed unsaved and the document saved and closed). Exits 0 when done, 1 when the document
// or the window did not open, 2 for bad arguments.
#include <unistd.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "framework/core/application.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/desktop.h"
#include "helpers/headlessapp.h"
#include "helpers/killpoint.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "schema/schema.h"
#include "transactions/entry/trnform.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  qs_test::KillPoint killPoint;
  if (!killPoint.Parse(argv[2])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;

  gFormTemplateTable = kBuiltInFormTemplates;
  qs_test::StartHeadlessApplication();
  InstallTransactionEntry();

  CTransaction::defaultNewType = kDI;
  CSelection* none = CSelection::New(kTransactionFile, "new");
  none->ClearSelection();
  auto* form = dynamic_cast<CTrnForm*>(new_by_enum(CTrnForm::kClass));
  if (!form || !form->IForm(CTrnForm::kForm, none, nullptr) || form->reservedRef[0] == 0) return 1;
  killPoint.Reached("opened");
  form->Close(false);
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return 1;
  _exit(0);
}
