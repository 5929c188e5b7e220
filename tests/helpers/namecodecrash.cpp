// Gives a name a new code through the names window, headless, and ends itself with SIGKILL
// as the n-th record is about to be stored, so that the tests can check that reopening the
// document restores the name and all its transactions under one code.
//
//   test_helper_namecodecrash <document> <n> <old code> <new code>
//
// n of 0 never kills. Exits 0 when the window saved and closed, 3 when it stayed open,
// 1 when the document could not be opened, 2 for bad arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "helpers/headlessapp.h"
#include "model/business/names.h"
#include "posting/engine/posting.h"
#include "receivables/names/nameform.h"
#include "schema/schema.h"

namespace {
int gStoresLeft = 0;
}  // namespace

// Fontconfig and pango keep their caches for the life of the process, as they should.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\nleak:libharfbuzz\nleak:libglib\n";
}

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  gStoresLeft = std::atoi(argv[2]);
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  qs_test::StartHeadlessApplication();
  gFormTemplateTable = kBuiltInFormTemplates;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  CSelection* names = CSelection::New(kNameFile, "renamed");
  Str255 code;
  StdToP(argv[3], code);
  names->Search(kSearchNew, CName::kCode, kRelEqual, code);
  if (names->RecordsInSelection() != 1) return 2;
  names->FirstRecord();
  auto* form = new CNameForm;
  DetectDisposal(form);
  if (!form->IForm(CNameForm::kForm, names, nullptr)) return 2;
  form->SetFieldString(CNameForm::kCode, argv[4]);
  if (auto* field = dynamic_cast<CXEditText*>(form->GetPane(CNameForm::kCode))) field->SetChanged(true);
  form->ItemHit(CNameForm::kCode);
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    if (gStoresLeft > 0 && --gStoresLeft == 0) kill(getpid(), SIGKILL);
    return noErr;
  };
  form->ItemHit(CNameForm::kOK);
  gRecordStoreFault = nullptr;
  const bool saved = Disposed(form);
  if (!saved) form->Dispose();
  ForgetDisposal(form);
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return 1;
  return saved ? 0 : 3;
}
