// Opens a window with an embedded edit list on a document, widens a column as the user
// would, closes the window (which stores the widths in the document's user settings) and
// ends itself with SIGKILL at the chosen point, so that the tests can check what reopening
// restores.
//
//   test_helper_gridwidthscrash <document> <fixture form file> <point>
//
// The point is "closed:1" (right after the window closed) or "none" (the document is then
// closed normally). Exits 0 when done, 1 when the document or the window did not open,
// 2 for bad arguments.
#include <unistd.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "formc/formsource.h"
#include "framework/core/application.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/desktop.h"
#include "helpers/headlessapp.h"
#include "helpers/killpoint.h"
#include "lists/grid/lines_fixture.h"
#include "schema/schema.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  qs_test::KillPoint killPoint;
  if (!killPoint.Parse(argv[3])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;

  std::vector<CompiledForm> forms;
  FormSourceError error;
  if (!CompileFormFiles({argv[2]}, &forms, &error) || forms.empty()) return 1;
  std::vector<BuiltInFormTemplate> table;
  for (const CompiledForm& compiled : forms)
    table.push_back({compiled.number, compiled.bytes.data(), compiled.bytes.size(), compiled.file.c_str()});
  table.push_back({0, nullptr, 0, nullptr});
  gFormTemplateTable = table.data();

  qs_test::StartHeadlessApplication();

  auto* form = new qs_test::LinesForm(qs_test::kSalesLines);
  if (!form->IForm(qs_test::kLinesForm, nullptr, nullptr) || !form->built) return 1;
  CEdList* list = form->edList;
  list->grid->colList[0].width = int16_t(list->grid->colList[0].width + 15);
  list->header->widthsChanged = 1;
  form->Close(false);
  killPoint.Reached("closed");
  if (CloseOpenDocument() != noErr) return 1;
  _exit(0);
}
