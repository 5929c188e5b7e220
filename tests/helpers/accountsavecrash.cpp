// Saves an account through the headless account window (a new code and a department
// group, the department that takes its balances chosen in the window's list) and ends
// itself with SIGKILL as the n-th record is about to be stored, so that the tests can check
// what reopening the document restores.
//
//   test_helper_accountsavecrash <document> <account> <new code> <group> <department> <point>
//
// The point is "store:n"; "none" never kills and prints how many records the save stored.
// Exits 0 when the save was kept, 1 when the document or the window did not open or the
// save was refused, 2 for bad arguments.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/scripted_runloop.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "helpers/headlessapp.h"
#include "helpers/killpoint.h"
#include "lists/choice/chooserecs.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "model/document/docglobals.h"
#include "model/ledgers/accounts.h"
#include "platform/application.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "setup/accountform.h"

namespace {

qs_test::KillPoint gKillPoint;
int gStores = 0;
qs_test::ScriptedRunLoop gChoices;

// Highlights the department in the choice list that is up and accepts it.
void ChooseDepartment(const std::string& dept) {
  for (int n = kModalStackSize - 1; n >= 0; --n) {
    auto* list = dynamic_cast<CChooseRecs*>(ModalStackForm(n));
    if (!list) continue;
    CSelection* rows = list->selection;
    for (int32_t row = 0; row < list->RowCount(); ++row) {
      rows->SeekToIndex(row);
      Str255 code;
      rows->FetchField(CDeptSetLink::kDept, code, sizeof code);
      if (PToStd(code) != dept) continue;
      list->pane->list->SetSelect(row, false, true);
      list->ItemHit(CFileList::kListItem);
      list->HitDefault();
      return;
    }
    list->HitCancel();
    return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) return 2;
  const std::string account = argv[2], code = argv[3], group = argv[4], dept = argv[5];
  if (!gKillPoint.Parse(argv[6])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gFormTemplateTable = kBuiltInFormTemplates;
  qs_test::StartHeadlessApplication();
  InstallChoiceLists();
  InstallAccountForm();
  gDocGlobals->kindFlags = 0;
  platform::QSApplication::Shared().SetRunLoopBackend(&gChoices);
  gChoices.steps.push_back([dept] { ChooseDepartment(dept); });

  CSelection* selection = CSelection::New(kAccountFile, "account");
  Str255 p;
  StdToP(account, p);
  selection->Search(kSearchNew, CAccount::kCode, kRelEqual, p);
  if (selection->RecordsInSelection() != 1) return 1;
  selection->FirstRecord();
  auto* form = new CAccountForm;
  form->selection = selection;
  auto* record = new CAccount;
  record->IRecord(selection);
  form->record = record;
  DetectDisposal(form);
  if (!form->IForm(CAccountForm::kForm, selection, nullptr)) return 1;
  form->SetFieldString(CAccountForm::kCode, code);
  form->ItemHit(CAccountForm::kCode);
  form->SelectMenuItemStr(CAccountForm::kGroup, group);
  form->ItemHit(CAccountForm::kGroup);

  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    ++gStores;
    gKillPoint.Reached("store");
    return noErr;
  };
  form->ItemHit(CAccountForm::kOK);
  const bool saved = Disposed(form);
  std::printf("%d\n", gStores);
  std::fflush(stdout);
  _exit(saved ? 0 : 1);
}
