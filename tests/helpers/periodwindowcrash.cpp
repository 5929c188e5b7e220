// Opens the period maintenance window over a document with its session journal, as the
// program does, closes the oldest open period with the window's Close button (its question
// answered yes) and ends itself with SIGKILL at the chosen point while the window is still
// open, so that the tests can check that reopening the document keeps the close.
//
//   test_helper_periodwindowcrash <document> <point>
//
// The point is "closed:1" (the period closed, the window still open) or "none" (the window
// is then closed and the document saved and closed). Exits 0 when done, 1 when the
// document or the window did not open or nothing closed, 2 for bad arguments.
#include <unistd.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "framework/forms/formtemplate.h"
#include "helpers/headlessapp.h"
#include "helpers/killpoint.h"
#include "model/ledgers/periods.h"
#include "posting/periods/periodwindow.h"
#include "schema/schema.h"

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
  auto* window = new CPeriodMaintForm;
  if (!window->IForm(CPeriodMaintForm::kForm, nullptr, nullptr) || !window->pane) return 1;
  const tPeriod first = gPeriods.FirstOpen();
  const LongRect box = window->pane->BoxOf(first);
  window->pane->DoClick(LongPoint{(box.top + box.bottom) / 2, (box.left + box.right) / 2}, nullptr);
  window->DoCommand(kItemMessage | CPeriodMaintForm::kCloseItem);
  if (gPeriods.FirstOpen() == first) return 1;
  killPoint.Reached("closed");
  window->Close(false);
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return 1;
  _exit(0);
}
