// The tax code list and its record list.
#include "setup/tax/taxlist.h"

#include <cmath>

#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "app/windows/windowfactory.h"
#include "app/shell/shellhelpers.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/fail.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/modal.h"
#include "lists/filters/xreclist.h"
#include "lists/toolbar/toolbar.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "schema/schema.h"
#include "setup/tax/taxwindow.h"

// ---- the record list ----

const CTaxTab* CTaxRecList::RateTable() const { return table ? table : gTaxTab; }

void CTaxRecList::GetText(int32_t row, int16_t column, StringPtr text) {
  text[0] = 0;
  if (column < 0 || column >= columns) return;
  auto* rate = dynamic_cast<CTaxRate*>(record);
  if (!rate) QS_FAIL("no line item");
  const int16_t field = cols[size_t(column)].field;
  // Only the date and the three effective rates are worked out here; other fields are left to the
  // base list.
  if (field != kTaxRateDate && field != kEffectiveRate1 && field != kEffectiveRate2 && field != kEffectiveRateNow) {
    CRecordList::GetText(row, column, text);
    return;
  }
  // The list shows its rows through one record, so the row has to be brought into it before the
  // rate is asked for anything.
  PrepareLine(row);
  if (field == kTaxRateDate) {
    // A combined code keeps the text cleared above and so shows no date.
    if (rate->RType() != kTaxCombined) CRecordList::GetText(row, column, text);
    return;
  }
  const CTaxTab* rates = RateTable();
  if (!rates) return;
  double effective = 0;
  if (field == kEffectiveRateNow)
    effective = rate->EffectiveTaxRate(gPeriods.ClampedCurrentDate(), *rates);
  else if (field == kEffectiveRate2)
    effective = rate->EffectiveTaxRate2(*rates);
  else
    effective = rate->EffectiveTaxRate1(*rates);
  NumberFormatter().FmtFtoP(kRateFormat, effective * 100, text);
}

// ---- the window ----

bool CTaxForm::Run() {
  CSelection* codes = CSelection::New(kTaxRateFile, "tax codes");
  if (!codes) return false;
  codes->AllRecords();
  CRecord* record = MakeNativeRecord(kTaxRateFile);
  record->IRecord(codes);
  auto* form = new CTaxForm;
  // These fields are filled before the form is run, because Setup reads the selection and the list
  // id from them.
  form->selection = codes;
  form->listId = kColumnSet;
  form->entryFormId = CTaxRateEntry6::kForm;
  form->entryClass = CTaxRateEntry6::kClass;
  form->filters = 0;
  form->commonTools = 0;
  // The list takes the record and the selection.
  return ModalForm(form, kForm, record, nullptr);
}

void CTaxForm::Setup(CObject* data) {
  // The result is remembered, so that Dispose leaves single-user mode only if this window entered
  // it. Without that mode the cancel item is disabled.
  singleUser = TryEnterSingleUserMode(false, true);
  if (!singleUser) DisableItem(kCancelItem);
  table = new CTaxTab;
  table->IList();
  table->ReadTaxRates();
  auto* shown = dynamic_cast<CRecord*>(data);
  auto* list = new CXRecList;
  pane = list;
  list->IXRecList(this, listId, selection, kCodesItem, CTaxRecList::kClass, shown);
  if (pane->list) {
    pane->list->SetSelectionMode(kSelectionMode);
    pane->list->joinAllowed = 1;
    pane->list->BecomeGopher();
    // The list borrows the window's own table, which it then uses in place of the global one. The
    // form keeps ownership.
    if (auto* codes = dynamic_cast<CTaxRecList*>(pane->list)) codes->table = table;
    listPane = pane->list;
  }
  CForm::Setup(data);
  InsertToolbar();
}

void CTaxForm::InsertToolbar() {
  CFileList::InsertToolbar();
  if (!bar) return;
  bar->LoadToolbar(kToolbar, false, false);
  if (pane) pane->Refresh();
}

void CTaxForm::ItemHit(int16_t item) {
  switch (item) {
    case kOKItem: HitDefault(); return;
    case kCancelItem: HitCancel(); return;
    case kCodesItem:
      // Handling the click may dispose of this form, so that is checked before the toolbar is
      // touched.
      DetectDisposal(this);
      CForm::ItemHit(item);
      if (Disposed(this)) return;
      if (bar) bar->SetIconEnabling();
      return;
    default: CFileList::ItemHit(item);
  }
}

void CTaxForm::DoCommand(int32_t command) {
  if (command == kRereadCommand) {
    // The table is read again before the list, so that redrawn rows take their effective rates
    // from the new figures.
    if (table) table->ReadTaxRates();
    CFileList::DoCommand(command);
    return;
  }
  if (command == kDeleteCommand) {
    DeleteHighlight(kDeleteKind);
    // Other codes' effective rates may have been worked out with a deleted code, so the table is
    // read again. The command ends here and doesn't reach the base class.
    if (table) table->ReadTaxRates();
    return;
  }
  CFileList::DoCommand(command);
}

void CTaxForm::UpdateMenus() {
  CFileList::UpdateMenus();
  const int32_t highlighted = pane && pane->list ? pane->list->Highlight().PopCount() : 0;
  Str255 noun;
  StdToP("Tax Code", noun);
  // The flag is true unless exactly one code is highlighted; without a list the count is 0.
  AdjustEditMenu(noun, highlighted != 1);
}

void CTaxForm::Dispose() {
  if (singleUser) DoneSingleUserOperation(true);
  singleUser = false;
  // The pointer is moved to a local because the form may no longer exist after the base Dispose.
  // The list is detached first and the table disposed last, so the list can't read a table that is
  // gone.
  CTaxTab* owned = table;
  table = nullptr;
  if (pane && pane->list)
    if (auto* codes = dynamic_cast<CTaxRecList*>(pane->list)) codes->table = nullptr;
  CFileList::Dispose();
  if (owned) owned->DisposeAll();
}

void InstallTaxList() {
  // Setup names the list's class by this id, so the maker has to be registered before the command
  // can open the window.
  RegisterClassMaker(CTaxRecList::kClass, [] { return static_cast<CObject*>(new CTaxRecList); });
  InstallTaxWindow();
  RegisterCommandMaker(CTaxForm::kCommand, {nullptr, [](int32_t) { return CTaxForm::Run(); }});
}
