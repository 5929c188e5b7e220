// The entry points of the find dialogs: Find and FindPseudo open the simple dialog or the
// formula one (as the user prefers, switching on request), Replace the simple dialog in
// replace mode on a record list's highlighted records.
#include "lists/search/finddialogs.h"

#include <string>

#include "app/document/globals.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/modal.h"
#include "lists/listwindows.h"
#include "lists/recordlist.h"
#include "lists/search/dosearch.h"
#include "lists/search/findform.h"
#include "schema/schema.h"

namespace {

void SetFindPrompt(int16_t table, bool pseudo) {
  std::string name;
  if (table >= 0 && table < gSchema8.tableCount) name = PToStd(gSchema8.tables[table].name);
  SetAlertParams(pseudo ? name : "Find " + name + "s whose...");
}

// The simple dialog modally on `sel`; true when it was accepted.
bool RunFindForm(CFindForm* form, CSelection* sel, ListWindow* list) {
  form->listWindow = list;
  return ModalForm(form, CFindForm::kForm, sel, nullptr);
}

// Runs one dialog after the other while the user asks to switch.
void RunFindDialogs(CSelection* sel, ListWindow* list, bool pseudo) {
  for (;;) {
    gSwitchFind = false;
    if (gGlobals.app.preferFindByFormula) {
      RunFindAdvanced(sel, list, pseudo);
    } else {
      CFindForm* form = pseudo ? new CFindPseudo : new CFindForm;
      RunFindForm(form, sel, list);
    }
    if (!gSwitchFind) return;
    gGlobals.app.preferFindByFormula = !gGlobals.app.preferFindByFormula;
  }
}

}  // namespace

bool Find(CSelection* sel, ListWindow* list) {
  SetFindPrompt(sel->FileNum(), false);
  CFindForm::virgin = true;
  RunFindDialogs(sel, list, false);
  gSwitchFind = false;
  return !CFindForm::virgin;
}

bool FindPseudo(int16_t table, bool, bool, StringPtr text) {
  Str255 callers;
  CopyPString(previous_search, callers);
  CopyPString(text, previous_search);
  SetFindPrompt(table, true);
  CSelection* sel = CSelection::New(table, "");
  if (sel == nullptr) return false;
  CFindForm::virgin = true;
  RunFindDialogs(sel, nullptr, true);
  gSwitchFind = false;
  sel->Dispose();
  const bool accepted = gAccepted;
  if (accepted) CopyPString(previous_search, text);
  CopyPString(callers, previous_search);
  return accepted;
}

void Replace(CRecordList* list, bool) {
  CSelection* shown = list->Selection();
  if (shown == nullptr) return;
  auto* chosen = static_cast<CSelection*>(shown->Copy());
  if (list->highlight != nullptr && list->highlight->PopCount() > 0) {
    CSet* rows = list->highlight->Copy();
    chosen->UseSubset(rows);
    rows->Dispose();
  }
  SetAlertParams("Replace a field in selected records...");
  auto* form = new CFindForm;
  if (ModalForm(form, CFindForm::kForm, chosen, CFindForm::ReplaceMarker())) list->Refresh();
  chosen->Dispose();
}

