// The validation editor and EditValidationSpec, which runs it.
#include "lists/validation/customvalidate.h"

#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "lists/filters/xreclist.h"
#include "lists/recordlist.h"
#include "lists/validation/validation.h"
#include "model/records/record.h"
#include "schema/schema.h"

// Lets the user build a validation spec, a text starting with "Expr:" or "List:", by typing an
// expression, picking an existing list or creating a new one. EditValidationSpec puts the caller's
// spec into a request and OpenValidationEditor opens the form over the list names. Before picks
// the starting mode from the spec, ItemHit switches modes, and UpdateOK keeps the OK button in
// step. After writes the result into the request, and EditValidationSpec hands it back if the form
// was accepted. The static reapply carries the recheck option in and out.
unsigned char CCustomValidate::reapply = 0;

namespace {
constexpr size_t kMaxItemsText = 10000;
constexpr std::initializer_list<int16_t> kChoosingGroup = {5, 6};
constexpr std::initializer_list<int16_t> kNamingGroup = {7, 8, 9, 10, 11, 12};
constexpr std::initializer_list<int16_t> kExpressionGroup = {1, 13};

// Ignores case, so "list:" counts as "List:". The length test keeps the loop inside a short spec,
// and the casts are needed because tolower is undefined for negative char values.
bool StartsWith(const std::string& spec, const char* prefix) {
  const std::string p(prefix);
  if (spec.size() < p.size()) return false;
  for (size_t i = 0; i < p.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(spec[i])) != std::tolower(static_cast<unsigned char>(p[i]))) return false;
  return true;
}
}  // namespace

CCustomValidate::CCustomValidate() { filters = 0; }

void CCustomValidate::ShowGroup(std::initializer_list<int16_t> items, bool on) {
  for (int16_t item : items) {
    SetItemVisibility(item, on);
    SetItemEnable(item, on);
    // The list's heading and scroll bar go with its rows.
    if (item == kListsItem && pane) on ? pane->Show() : pane->Hide();
  }
}

void CCustomValidate::Setup(CObject* data) {
  auto* record = dynamic_cast<CRecord*>(data);
  auto* names = new CXRecList;
  names->IXRecList(this, kColumnSet, selection, kListsItem, kPlainRecordListClass, record);
  if (names->list) names->list->SetSelectionMode(0xC000);
  pane = names;
  CForm::Setup(nullptr);
  if (window) window->SetTitleString("Custom Validation");
}

void CCustomValidate::HighlightList(const std::string& name) {
  if (!pane || !pane->list || !selection) return;
  CRecord* record = MakeNativeRecord(kListsFile);
  record->IRecord(selection);
  int32_t row = 0;
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord(), ++row) {
    record->Read();
    Str255 item;
    record->GetText(kListItemField, item);
    const std::string text = PToStd(item);
    // Equal lengths turn the prefix test into a whole-name match that ignores case: "Col" does not
    // select "Colours".
    if (text.size() == name.size() && StartsWith(text, name.c_str())) {
      pane->list->SetSelect(row, false, true);
      break;
    }
  }
  record->Dispose();
}

// Narrows a copy of the selection to the highlighted rows and reads its first record, so the
// selection behind the pane is not narrowed itself. The result is empty when nothing is
// highlighted or the record cannot be read.
std::string CCustomValidate::HighlightedList() {
  if (!pane || !pane->list || !selection || pane->list->Highlight().PopCount() == 0) return {};
  auto* chosen = static_cast<CSelection*>(selection->Copy());
  CSet* rows = pane->list->Highlight().Copy();
  chosen->UseSubset(rows);
  rows->Dispose();
  CRecord* record = MakeNativeRecord(kListsFile);
  record->IRecord(chosen);
  chosen->FirstRecord();
  Str255 name = {0};
  record->Read();
  if (!record->ReadError()) record->GetText(kListItemField, name);
  record->Dispose();
  chosen->Dispose();
  return PToStd(name);
}

void CCustomValidate::Before(CObject* data) {
  // A request already set by OpenValidationEditor takes precedence; data is used only when there
  // is none.
  if (!request) request = dynamic_cast<tRequest*>(data);
  if (auto* name = dynamic_cast<CXEditText*>(GetPane(kNewNameItem, kItemEditText)))
    name->SetLengthLimit(int32_t(kListNameChars));
  if (auto* items = dynamic_cast<CXEditText*>(GetPane(kNewItemsItem, kItemEditText)))
    items->SetLengthLimit(int32_t(kMaxItemsText));
  ShowGroup(kNamingGroup, false);
  const std::string spec = request ? request->spec : std::string();
  if (StartsWith(spec, "Expr:")) {
    SelectMenuItem(kKindItem, kKindExpression);
    ItemHit(kKindItem);
  } else {
    SelectMenuItem(kKindItem, kKindList);
    ShowGroup(kExpressionGroup, false);
  }
  const bool show = request && request->showOption;
  SetItemVisibility(kRecheckItem, show);
  if (show) SetCheck(kRecheckItem, reapply != 0);
  CFileList::Before(data);
  // Has to come before UpdateOK, which in list mode enables OK only if a row is highlighted.
  if (StartsWith(spec, "List:")) HighlightList(spec.substr(5));
  UpdateOK();
}

void CCustomValidate::UpdateOK() {
  // Only the mode in use is tested: an expression must not be empty, a new list needs both a name
  // and items, and otherwise a list must be highlighted.
  bool ok;
  if (SelectedMenuItem(kKindItem) == kKindExpression)
    ok = !GetFieldString(kExpressionItem).empty();
  else if (naming)
    ok = !GetFieldString(kNewNameItem).empty() && !GetFieldString(kNewItemsItem).empty();
  else
    ok = !HighlightedList().empty();
  valid = ok;
  SetItemEnable(kOKItem, ok);
}

void CCustomValidate::ItemHit(int16_t item) {
  CFileList::ItemHit(item);
  switch (item) {
    case kExpressionItem:
    case kListsItem:
    case kNewNameItem:
    case kNewItemsItem:
      UpdateOK();
      break;
    case kKindItem:
      if (SelectedMenuItem(kKindItem) == kKindList) {
        // Choosing the list kind is the same change as going back from naming, so that case does
        // the work, including clearing typing and naming.
        ItemHit(kBackItem);
      } else {
        ShowGroup(kChoosingGroup, false);
        ShowGroup(kNamingGroup, false);
        ShowGroup(kExpressionGroup, true);
        const std::string spec = request ? request->spec : std::string();
        // Dropping the five-character prefix turns "Expr:x > 0" into "x > 0"; a list spec starts
        // the field empty.
        SetFieldString(kExpressionItem, StartsWith(spec, "Expr:") ? spec.substr(5) : std::string());
        GoToField(kExpressionItem);
        typing = 1;
        naming = 0;
        UpdateOK();
      }
      break;
    case kNewListButton:
      ShowGroup(kChoosingGroup, false);
      ShowGroup(kNamingGroup, true);
      ShowGroup(kExpressionGroup, false);
      // With the kind pop-up hidden, the mode cannot be changed from it during naming; the Back
      // item shows it again.
      SetItemVisibility(kKindItem, false);
      GoToField(kNewNameItem);
      typing = naming = 1;
      UpdateOK();
      break;
    case kBackItem:
      ShowGroup(kChoosingGroup, true);
      SetItemVisibility(kKindItem, true);
      ShowGroup(kNamingGroup, false);
      ShowGroup(kExpressionGroup, false);
      typing = naming = 0;
      UpdateOK();
      break;
    default:
      break;
  }
}

void CCustomValidate::After() {
  // Stored ahead of the checks below, so the static changes even if the new list is then refused;
  // the caller's option is set only on acceptance.
  if (request && request->showOption) reapply = IsSet(kRecheckItem) ? 1 : 0;
  std::string spec;
  if (SelectedMenuItem(kKindItem) == kKindExpression) {
    spec = "Expr:" + GetFieldString(kExpressionItem);
  } else if (naming) {
    // The cleaned name serves the check, the creation and the spec alike, so the spec names the
    // list as it was created.
    const std::string name = CleanListName(GetFieldString(kNewNameItem));
    if (CheckNewListName(name) != tListRefusal::kNone) {
      SimpleAlert("List name already used", "There is already a list with that name. Please choose another name");
      // Clearing valid and returning early skips CFileList::After and leaves the request's spec as
      // it was.
      valid = 0;
      return;
    }
    std::string items = GetFieldString(kNewItemsItem);
    if (items.size() > kMaxItemsText) items.resize(kMaxItemsText);
    if (!CreateList(name, SplitListItems(items))) {
      valid = 0;
      return;
    }
    spec = "List:" + name;
  } else {
    spec = "List:" + HighlightedList();
  }
  // The spec goes back to the caller as a Pascal string, whose length byte ends at 255. The prefix
  // takes five of these, leaving 250 characters for the expression or name.
  if (spec.size() > 255) spec.resize(255);
  if (request) request->spec = spec;
  CFileList::After();
}

CCustomValidate* OpenValidationEditor(CCustomValidate::tRequest* request, bool modal) {
  CSelection* names = CSelection::New(kListsFile, "validation lists");
  Str255 lists;
  StdToP(kListOfLists, lists);
  names->Search(kSearchNew, kListIDField, kRelEqual, lists);
  CRecord* record = MakeNativeRecord(kListsFile);
  record->IRecord(names);
  auto* editor = new CCustomValidate;
  editor->request = request;
  // Entered before the form opens, so a failed IFileList must be followed by the exit below; on
  // success the state is still in force on return.
  if (modal) _EnterModalState(editor);
  if (editor->IFileList(CCustomValidate::kForm, CCustomValidate::kColumnSet, names, 0, -1, record)) return editor;
  if (modal) _ExitModalState();
  return nullptr;
}

// The spec is both input and output, and its buffer needs room for 256 bytes: the length byte and
// up to 255 characters. If the form is not accepted, spec and option keep their values.
bool EditValidationSpec(unsigned char* spec, unsigned char showOption, unsigned char& option) {
  if (!spec) return false;
  auto* request = new CCustomValidate::tRequest;
  request->spec = PToStd(spec);
  request->showOption = showOption != 0;
  CCustomValidate::reapply = option;
  CCustomValidate* editor = OpenValidationEditor(request, true);
  const bool accepted = editor && ModalForm(editor, 0, request, nullptr);
  if (accepted) {
    StdToP(request->spec, spec);
    option = CCustomValidate::reapply;
  }
  // Released only after the result has been read from it, and also when no editor could be opened.
  request->Dispose();
  return accepted;
}
