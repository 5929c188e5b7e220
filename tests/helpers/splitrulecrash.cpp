// Saves auto-allocation rules through the headless rule window: each rule of the document
// is changed and saved by Next in turn (the last by OK), then a new rule is typed and saved;
// the process ends itself with SIGKILL as the n-th record is about to be stored, so that the
// tests can check what reopening the document restores.
//
//   test_helper_splitrulecrash <document> <point>
//
// Rule i becomes: memo containing "new i" and amount over i, to 6100, priority 5. The new
// rule: payee starting with "NEW RULE", to 6200. The point is "store:n"; "none" never kills
// and prints how many records the saves stored. Exits 0 when every save was kept, 1 when the
// document or a window did not open or a save was refused, 2 for bad arguments.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "banking/rules/splitform5.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "framework/forms/formtemplate.h"
#include "helpers/headlessapp.h"
#include "helpers/killpoint.h"
#include "model/records/record.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gKillPoint;
int gStores = 0;

CSplitForm5* OpenRules(bool existing) {
  CSelection* selection = CSelection::New(kAutoSplitFile, "rules");
  if (existing) {
    selection->AllRecords();
    selection->Tabularise();
    selection->FirstRecord();
  }
  auto* form = new CSplitForm5;
  form->selection = selection;
  form->record = MakeNativeRecord(kAutoSplitFile);
  form->record->IRecord(selection);
  DetectDisposal(form);
  return form->IForm(CSplitForm5::kForm, selection, nullptr) ? form : nullptr;
}

void Set(CSplitForm5* form, int16_t item, const std::string& text) {
  form->SetFieldString(item, text);
  form->ItemHit(item);
}
void Tick(CSplitForm5* form, int16_t item, bool on) {
  form->SetCheck(item, on);
  form->ItemHit(item);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (!gKillPoint.Parse(argv[2])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gFormTemplateTable = kBuiltInFormTemplates;
  qs_test::StartHeadlessApplication();
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    ++gStores;
    gKillPoint.Reached("store");
    return noErr;
  };

  using F = CSplitForm5;
  CSplitForm5* form = OpenRules(true);
  if (!form) return 1;
  for (int rule = 0;; ++rule) {
    Tick(form, F::kNameOrMemoCheck, false);
    Tick(form, F::kMemoCheck, true);
    form->SelectMenuItem(F::kMemoRelation, kContains);
    Set(form, F::kMemoText, "new " + std::to_string(rule));
    Tick(form, F::kAmountCheck, true);
    form->SelectMenuItem(F::kAmountRelation, 5);
    Set(form, F::kAmountText, std::to_string(rule));
    Set(form, F::kAccount1Item, "6100");
    form->SelectMenuItem(F::kPriorityItem, 6);
    form->ItemHit(F::kPriorityItem);
    if (!form->GetPane(F::kNextItem)->IsEnabled()) break;
    form->ItemHit(F::kNextItem);
    if (Disposed(form)) return 1;
  }
  form->ItemHit(F::kOKItem);
  if (!Disposed(form)) return 1;

  form = OpenRules(false);
  if (!form) return 1;
  Tick(form, F::kNameOrMemoCheck, false);
  Tick(form, F::kNameCheck, true);
  form->SelectMenuItem(F::kNameRelation, kStartsWith);
  Set(form, F::kNameText, "NEW RULE");
  Set(form, F::kAccount1Item, "6200");
  form->ItemHit(F::kOKItem);
  const bool saved = Disposed(form);
  std::printf("%d\n", gStores);
  std::fflush(stdout);
  _exit(saved ? 0 : 1);
}
