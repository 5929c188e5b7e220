// The saved filters editor. It lists every Filter record of the edited table that shows in
// the view (a filter shows where its tab set and tab are "any" or the view's), and edits one
// filter at a time in the expression editor's filter mode.
//
// A record is written only when it was read with its lock, or is new: a read-only user or
// document, or a lock another user holds, leaves it as it is however the dialog ends.
#include "lists/filters/editsavedfilters.h"

#include <string>

#include "app/document/docfile.h"
#include "app/document/sessionstate.h"
#include "app/windows/windowfactory.h"
#include "app/shell/shellhelpers.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/modal.h"
#include "framework/views/window.h"
#include "lists/fielddialog.h"
#include "lists/fieldlist.h"
#include "lists/filters/filters.h"
#include "lists/filters/xreclist.h"
#include "lists/recordlist.h"
#include "lists/toolbar/toolbar.h"
#include "lists/windows/filelist.h"
#include "model/records/record.h"
#include "parser/intrinsics/registry.h"
#include "parser/recordfields.h"
#include "schema/schema.h"

namespace {

// Runs the filter list as a loop of commands: buttons and menus end in DoCommand, which adds,
// edits, duplicates or deletes and then refreshes. The editing paths work on a separate selection,
// never on the shown one, and DoForm carries a record from reading through the dialog to writing.
// A refresh searches again, so the list shows what is stored rather than what was edited. The view
// must be set by IEditSavedFilters before Setup, which runs the first search. Changes also drop
// the cached filter menu, by asking for table -1.
constexpr char kNewFilterName[] = "My New Filter";
constexpr int16_t kToolbarMinimum = 55;
constexpr int16_t kToolbarLayout = 127;
constexpr int16_t kReplaceCommand = 3034;
constexpr int16_t kReplaceAgainCommand = 3035;

// The editor whose tab search runs: the search's test asks it for the view.
const CEditSavedFilters* gSearchingEditor = nullptr;

// With no search running the pointer is null and no record matches.
bool BelongsToSearchingEditor(CRecord* filter) {
  return gSearchingEditor && gSearchingEditor->FilterBelongsToTabAndTabSet(filter);
}

}  // namespace

void CEditSavedFilters::IEditSavedFilters(int16_t theTable, int16_t theTabSet, int16_t theTab, bool tabs,
                                          bool tabSets) {
  table = theTable;
  tabSet = theTabSet;
  tab = theTab;
  hasTabs = tabs;
  hasTabSets = tabSets;
}

CSelection* CEditSavedFilters::Shown() const { return pane ? pane->selection : nullptr; }

// The pane comes first because InsertToolbar and the find command both do nothing without it. The
// find command comes last and fills the list.
void CEditSavedFilters::Setup(CObject* data) {
  // The list owns the record, which owns the selection.
  CSelection* filters = CSelection::New(kFilterFile, "filters");
  CRecord* record = MakeNativeRecord(kFilterFile);
  record->IRecord(filters);
  pane = new CXRecList;
  pane->IXRecList(this, kColumnSet, filters, kListItem, kPlainRecordListClass, record);
  if (pane->list) pane->list->SetSelectionMode(CListPane::kSelectable);
  CForm::Setup(data);
  InsertToolbar();
  if (window) window->SetTitleString("Filter Functions");
  DoCommand(kFindAllCommand);
}

void CEditSavedFilters::Dispose() {
  pane = nullptr;  // the form disposes of its panes
  CForm::Dispose();
}

void CEditSavedFilters::InsertToolbar() {
  if (!pane || !pane->list) return;
  // As high as the smallest whole number of list lines above the toolbar's minimum.
  const int16_t line = pane->list->lineHeight > 0 ? pane->list->lineHeight : 16;
  CForm::InsertToolbar(0, int16_t(line * (kToolbarMinimum / line + 1)));
  if (auto* bar = dynamic_cast<CToolbar*>(toolbar)) bar->LoadToolbar(kToolbarLayout, false, false);
  pane->Refresh();
}

// Both halves must fit. A filter stored with any tab set and tab 4 shows on tab 4 of every tab
// set, but on no other tab.
bool CEditSavedFilters::FilterBelongsToTabAndTabSet(CRecord* filter) const {
  int16_t storedTabSet = 0, storedTab = 0;
  GetFilterDefinition(filter, nullptr, &storedTabSet, &storedTab, nullptr, nullptr);
  return (storedTab == kAnyTab || storedTab == tab) && (storedTabSet == kAnyTab || storedTabSet == tabSet);
}

void CEditSavedFilters::PerformTabSearch(CSelection* sel) {
  // The search below narrows what is already selected, so the selection has to start from all
  // records or an earlier result would limit it.
  sel->AllRecords();
  sel->SearchRaw(kSearchNarrow, kFilterFileField, kRelEqual, &table, nullptr);
  CRecord* reader = MakeNativeRecord(kFilterFile);
  reader->IRecord(nullptr);
  // The previous pointer is put back afterwards, so a search started inside another editor's
  // search does not leave that one without its view.
  const CEditSavedFilters* outer = gSearchingEditor;
  gSearchingEditor = this;
  sel->SearchGeneral(reader, BelongsToSearchingEditor, nullptr);
  gSearchingEditor = outer;
  reader->Dispose();
  // These are the keys the filter menu sorts by, so the list and the pop-up show filters in the
  // same order. The sequence field settles equal order values.
  const int16_t fields[] = {kFilterOrderField, kFilterSequenceField};
  const tDirection directions[] = {kAscending, kAscending};
  sel->VSortByField(2, fields, directions);
}

void CEditSavedFilters::ShowFound() {
  if (!pane || !pane->list) return;
  pane->list->rows = Shown()->RecordsInSelection();
  pane->list->ChangedListSize();
  pane->DoCommand(CRecList::kContentsChanged);
  pane->list->Refresh();
}

void CEditSavedFilters::SelectBySlot(int32_t slot) {
  // DoForm answers -1 when nothing was written, and the highlight then stays as it is.
  if (!pane || !pane->list || slot < 0) return;
  int32_t row = Shown()->IndexFromSlot(slot);
  if (row < 0) return;
  pane->list->SetSelect(row, false, true);
  pane->list->ScrollToSelection();
  pane->list->NotifyHighlight();
}

// The caller owns the copy and must dispose of it or hand it to DoForm, which takes it. Narrowing
// a copy leaves the shown list whole.
CSelection* CEditSavedFilters::HighlightedCopy() const {
  if (!pane || !pane->list || pane->list->Highlight().PopCount() == 0) return nullptr;
  auto* copy = static_cast<CSelection*>(Shown()->Copy());
  CSet* rows = pane->list->Highlight().Copy();
  copy->UseSubset(rows);
  rows->Dispose();
  copy->Tabularise();
  return copy;
}

int16_t CEditSavedFilters::ScopeOption() const {
  if (hasTabs && hasTabSets) return 3;
  if (hasTabs || hasTabSets) return kScopeCurrentView;
  return kScopeHidden;
}

int32_t CEditSavedFilters::DoForm(CSelection* sel) {
  CRecord* filter = MakeNativeRecord(kFilterFile);
  filter->IRecord(sel);  // disposed with the record
  const bool readOnly = DocIsReadOnly() || UserIsReadOnly();
  bool locked = false;
  const int32_t count = sel->RecordsInSelection();
  if (count == 0) {
    // A new filter starts in the current view with an empty formula. The definition is put into
    // the record so that the common read below fills the dialog's buffers in all three cases.
    filter->New();
    Str255 name, function;
    StdToP(kNewFilterName, name);
    function[0] = 0;
    PutFilterDefinition(filter, table, tabSet, tab, name, function);
  } else if (count == 1 && sel->BeforeSelection()) {
    // The original is only read, so no lock is needed: the duplicate is what gets written.
    sel->FirstRecord();
    filter->Read();
    filter->Duplicate();
  } else {
    sel->FirstRecord();
    // A failed lock falls back to a plain read, so the filter can still be viewed. The alert is
    // kept for that case and is not shown to a read-only user, for whom no lock was tried.
    if (!readOnly) locked = filter->TryReadWithLock();
    if (!locked) {
      filter->Read();
      if (!readOnly)
        SimpleAlert("Record is locked",
                    "Another user has the record locked for modification - you can only view it at this time", 2);
    }
  }
  const bool mayWrite = !readOnly && (filter->IsNew() || locked);

  int16_t storedTabSet = 0, storedTab = 0;
  Str255 name{}, function{};
  GetFilterDefinition(filter, nullptr, &storedTabSet, &storedTab, name, function);
  // The block points at the local buffers, so an accepted dialog leaves the new name and formula
  // in them for the write below. The sizes have one byte more than the limits, for the length
  // byte.
  FieldDialogParams block;
  block.mode = CFieldDialog::kFilterMode;
  block.provider = this;
  block.text = function;
  block.textSize = CFieldDialog::kShortExpressionLimit + 1;
  block.name = name;
  block.nameSize = kFilterNameLimit + 1;
  // The tab is tested first, as the narrower choice: tab set 2 with tab 41 gives scope 2, tab set
  // 2 with any tab gives 3, and any with any gives 1.
  block.scope = storedTab != kAnyTab ? 2 : storedTabSet != kAnyTab ? 3 : 1;
  block.scopeOption = ScopeOption();
  if (block.scopeOption == kScopeHidden) block.scope = 1;  // a list without views filters the whole table
  const bool accepted = ModalForm(new CFieldDialog, CFieldDialog::kForm, &block, this);

  int32_t written = -1;
  if (accepted && !mayWrite) {
    ReadOnlyCoachTip();
  } else if (accepted) {
    // Scope 1 keeps both as "any" and so covers the whole table. Scope 3 replaces only the tab
    // set, which leaves the filter on all its tabs.
    int16_t newTabSet = kAnyTab, newTab = kAnyTab;
    if (block.scope == 2) {
      newTabSet = tabSet;
      newTab = tab;
    } else if (block.scope == 3) {
      newTabSet = tabSet;
    }
    WriteFilterDefinition(filter, table, newTabSet, newTab, name, function);
    // The slot must be read before the record is disposed of, since the selection goes with it.
    written = sel->RecordNumber();
  }
  if (locked) filter->Unlock();
  filter->Dispose();
  GetFilterMenuString(-1, -1, -1);
  return written;
}

void CEditSavedFilters::ModifyHighlight() {
  CSelection* copy = HighlightedCopy();
  if (!copy) return;
  copy->FirstRecord();
  // DoForm disposes of the copy. With several rows highlighted it edits the first.
  DoForm(copy);
  DoCommand(kRefreshCommand);
}

void CEditSavedFilters::DuplicateRec() {
  CSelection* copy = HighlightedCopy();
  if (!copy) return;
  if (copy->RecordsInSelection() != 1) {
    // DoForm is not reached on this path, so the copy has to be disposed of here.
    copy->Dispose();
    return;
  }
  copy->SeekToIndex(-1);  // before its first record: a duplicate is asked for
  const int32_t slot = DoForm(copy);
  DoCommand(kRefreshCommand);
  SelectBySlot(slot);
}

void CEditSavedFilters::AddRecord() {
  // An empty selection is what makes DoForm start a new filter.
  const int32_t slot = DoForm(CSelection::New(kFilterFile, ""));
  DoCommand(kRefreshCommand);
  SelectBySlot(slot);
}

void CEditSavedFilters::DeleteHighlight() {
  CSelection* doomed = HighlightedCopy();
  if (!doomed) return;
  if (DocIsReadOnly() || UserIsReadOnly()) {
    ReadOnlyCoachTip();
  } else if (ConfirmDelete(0, 0, doomed->RecordsInSelection())) {
    // The deletion is all or nothing: if the selection cannot be deleted, the abort undoes
    // whatever part had been done.
    StAbortableTransaction deleting{tDBTransaction(kTransDeleteRecord)};
    if (doomed->TryDeleteSelection()) {
      deleting.Commit();
    } else {
      deleting.Abort();
      SimpleAlert("Delete Failed", "Some of the records are being used by other users", 2);
    }
    GetFilterMenuString(-1, -1, -1);
  }
  // Unlike the editing paths, this one keeps ownership of the copy, whether the user confirms or
  // not.
  doomed->Dispose();
  DoCommand(kRefreshCommand);
}

void CEditSavedFilters::DoCommand(int32_t command) {
  switch (command) {
    case kNewCommand: AddRecord(); return;
    case kModifyCommand: ModifyHighlight(); return;
    case kDeleteCommand: DeleteHighlight(); return;
    case kDuplicateCommand: DuplicateRec(); return;
    case kFindAllCommand:
    case kRefreshCommand:
      if (Shown()) {
        // The highlight holds row numbers, which could point at other filters once the search has
        // changed the rows, so it is cleared first.
        pane->list->SelectNone();
        PerformTabSearch(Shown());
        ShowFound();
      }
      return;
    default: CForm::DoCommand(command); return;
  }
}

void CEditSavedFilters::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kNewItem: DoCommand(kNewCommand); break;
    case kEditItem: DoCommand(kModifyCommand); break;
    case kDuplicateItem: DoCommand(kDuplicateCommand); break;
    case kDeleteItem: DoCommand(kDeleteCommand); break;
    default: break;
  }
  // Counted after the command has run, because adding or deleting changes the highlight that the
  // buttons depend on.
  const int32_t highlighted = pane && pane->list ? pane->list->Highlight().PopCount() : 0;
  const bool writable = !DocIsReadOnly() && !UserIsReadOnly();
  SetItemEnable(kNewItem, writable);
  // Editing stays available to a read-only user, as a way to view the filter; DoForm refuses the
  // write.
  SetItemEnable(kEditItem, highlighted == 1);
  SetItemEnable(kDuplicateItem, writable && highlighted == 1);
  SetItemEnable(kDeleteItem, writable && highlighted > 0);
}

void CEditSavedFilters::UpdateMenus() {
  CForm::UpdateMenus();
  const int32_t highlighted = pane && pane->list ? pane->list->Highlight().PopCount() : 0;
  Str255 noun;
  StdToP("Filter", noun);
  AdjustEditMenu(noun, highlighted != 1);
  if (!gBartender) return;
  const bool writable = !DocIsReadOnly() && !UserIsReadOnly();
  // These conditions match the buttons' in ItemHit and must change together with them, or a menu
  // would offer what its button refuses.
  if (writable) gBartender->EnableCmd(kNewCommand);
  if (highlighted == 1) gBartender->EnableCmd(kModifyCommand);
  if (writable && highlighted == 1) gBartender->EnableCmd(kDuplicateCommand);
  if (writable && highlighted > 0) gBartender->EnableCmd(kDeleteCommand);
  gBartender->EnableCmd(kFindAllCommand);
  gBartender->EnableCmd(kReplaceCommand);
  gBartender->EnableCmd(kReplaceAgainCommand);
}

void CEditSavedFilters::AddNamesToNameTable(CNameTable* names, unsigned char) {
  // The real fields of the global product or name first, so that samples read them.
  if (table == kProductFile && gProdRec) AddFieldsToNT(names, gProdRec, 1, 0, nullptr);
  if (table == kNameFile && gNameRec) AddFieldsToNT(names, gNameRec, 1, 0, nullptr);
  InsertNamesWithDummyData(names, table, false);
}

// The table number carries no marking, so the fields keep their plain schema numbers.
void CEditSavedFilters::AddNamesToStringList(CFieldList* list) { list->GetSchemaFieldList(table); }

void EditSavedFilters(int16_t table, int16_t tabSet, int16_t tab, bool hasTabs, bool hasTabSets) {
  auto* editor = new CEditSavedFilters;
  // The view has to be set before the form opens, because Setup searches with it.
  editor->IEditSavedFilters(table, tabSet, tab, hasTabs, hasTabSets);
  ModalForm(editor, CEditSavedFilters::kForm, nullptr, nullptr);
  GetFilterMenuString(-1, -1, -1);
}

void InstallSavedFilters() {
  // Setup names its list by this class number, so the maker must be registered before an editor
  // opens.
  RegisterClassMaker(kPlainRecordListClass, [] { return static_cast<CObject*>(new CRecordList); });
  // The list windows' filter pop-ups offer, look up and edit these filters.
  gFileListFilterHooks.menuString = GetFilterMenuString;
  gFileListFilterHooks.lookup = [](int16_t table, int16_t tabSet, int16_t tab, const std::string& name,
                                   std::string* formula) {
    return LookupFilterFunction(table, tabSet, tab, std::string_view(name), formula);
  };
  // The hook passes the tab sets flag before the tabs flag, while EditSavedFilters takes them the
  // other way round, so the swap in the call is needed. The answer is true even when the user
  // changed nothing.
  gFileListFilterHooks.edit = [](int16_t table, int16_t tabSet, int16_t tab, bool hasTabSets, bool hasTabs) {
    EditSavedFilters(table, tabSet, tab, hasTabs, hasTabSets);
    return true;
  };
}
