// The list window of a table: its making, the registry's questions, the commands and the
// menus. Typing, searching and the filter pop-up live in their own files beside this one,
// as do the record commands (forms, delete, colours) and pastes and drops.
#include "lists/windows/filelist.h"

#include "lists/listreport.h"

#include "app/document/sessionstate.h"
#include "app/shell/shellhelpers.h"
#include "app/shell/smallhelpers.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/rform.h"
#include "framework/forms/xedittext.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "lists/panes/menutoolicon.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/related/joindialog.h"
#include "lists/search/finddialogs.h"
#include "lists/search/progressive.h"
#include "lists/sortform.h"
#include "lists/toolbar/toolbar.h"
#include "model/records/record.h"
#include "platform/pasteboard.h"
#include "schema/schema.h"

namespace {

// The eight colour commands must stay consecutive: DoCommand subtracts cmdFirstColour to get the
// colour, so 6901 gives 0 and 6908 gives 7. The colour menu's number is only used to enable or
// disable that menu.
enum : int32_t {
  cmdPageSetup = 8,
  cmdPrint = 9,
  cmdCopy = 19,
  cmdPaste = 20,
  cmdSelectAll = 3006,
  cmdFind = 3007,
  cmdNew = 3008,
  cmdModify = 3009,
  cmdDelete = 3010,
  cmdDuplicate = 3011,
  cmdSort = 3012,
  cmdSpeak = 3016,
  cmdSpeakAgain = 3017,
  cmdFindSelected = 3028,
  cmdFindDialog = 3030,
  cmdInvert = 3033,
  cmdReplace = 3034,
  cmdReplaceAll = 3035,
  cmdJoin = 3098,
  cmdFindAll = 3099,
  cmdFirstColour = 6901,
  cmdLastColour = 6908,
  cmdColourMenu = 2069,
};
constexpr uint8_t kFindCommandsDocType = 8;
// Every document this program makes or opens is of type 4: the gated find command stays dim.
constexpr uint8_t kDocumentType = 4;

bool ClipboardHasText() {
  return platform::Pasteboard::General().HasType(platform::kPasteboardTypeString);
}

// The pasteboard's bytes as they are, or an empty string when it holds no text; ImportText does
// the UTF-8 repair.
std::string ClipboardText() {
  auto bytes = platform::Pasteboard::General().DataForType(platform::kPasteboardTypeString);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Walks the desktop's windows from the last item to the first, numbered from 1, and skips windows
// whose supervisor is not a form. The visitor returns false to stop the walk.
template <typename Visit>
void EachFormFromLast(Visit visit) {
  if (!gDesktop || !gDesktop->windows) return;
  for (int32_t i = gDesktop->windows->GetNumItems(); i >= 1; --i) {
    auto* window = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(i));
    auto* form = window ? dynamic_cast<CForm*>(window->supervisor) : nullptr;
    if (form && !visit(form)) return;
  }
}

// The pointer is borrowed from the form, which may also hold null; a form of neither kind gives
// null.
CSelection* SelectionOfForm(CForm* form) {
  if (auto* record = dynamic_cast<CRForm*>(form)) return record->selection;
  if (auto* list = dynamic_cast<CFileList*>(form)) return list->selection;
  return nullptr;
}

}  // namespace

FileListFilterHooks gFileListFilterHooks;

// Null both when the table has no list window and when the one it has is not a CFileList.
CFileList* FileListForFile(int16_t table) {
  return dynamic_cast<CFileList*>(ListWindowOfTable(table));
}

bool AnyOpenTransactions() {
  bool any = false;
  EachFormFromLast([&](CForm* form) {
    // The walk has to stop at the first match, because each visit overwrites the answer and a
    // later form would set it back to false.
    any = form->formNumber == 20745;
    return !any;
  });
  return any;
}

void RemoveOpenRecordsFromSelection(CSelection* selection) {
  if (!selection) return;
  const int16_t entryForm = EntryFormOfTable(selection->FileNum());
  if (!entryForm) return;
  EachFormFromLast([&](CForm* form) {
    CSelection* shown = form->formNumber == entryForm ? SelectionOfForm(form) : nullptr;
    // The selection passed in may itself belong to an open form; taking it away from itself would
    // empty it, so it is skipped.
    if (shown && shown != selection && shown->FileNum() == selection->FileNum()) selection->Difference(shown);
    return true;
  });
}

// ---- making the window ----

CFileList::CFileList() = default;
// Defined here and not in the header because the header only declares FindState, and the
// unique_ptr that holds the search needs the full type to delete it.
CFileList::~CFileList() = default;

bool CFileList::IFileList(int16_t formID, int16_t listID, CSelection* sel, int16_t entryFormID, int16_t klass,
                          CRecord* record) {
  // These fields are set before IForm because building the window reads them: Setup takes listId
  // and selection for the pane, and the toolbar takes filters and commonTools.
  selection = sel;
  listId = listID;
  entryFormId = entryFormID;
  entryClass = klass;
  filters = 1;
  commonTools = 1;
  if (!CForm::IForm(formID, record, nullptr)) return false;
  // Show Related follows the highlighted rows wherever the table leads somewhere.
  if (pane && pane->list) pane->list->joinAllowed = !ListedJoinDestinations(TableNumber(), 0, true).empty();
  // The list takes the keyboard only when no edit field is active, so typing under way elsewhere
  // is not cut off.
  if (!gEditText && pane && pane->list) pane->list->BecomeGopher();
  if (pane && pane->status && pane->list) pane->SetStatus(pane->list->Highlight().PopCount(), pane->list->rows);
  return true;
}

void CFileList::Setup(CObject* data) {
  auto* record = dynamic_cast<CRecord*>(data);
  // The pane must exist before InsertToolbar runs, since that method gives up without a pane and
  // its list.
  pane = new CRecList;
  // With a toolbar the counts show under its search field; without one, under the rows.
  pane->IRecList(this, listId, selection, kListItem, !gFormHooks.makeToolbar, false, true, record);
  CForm::Setup(data);
  InsertToolbar();
  const int16_t table = TableNumber();
  // TableNumber is -1 without a selection, so the range is checked before the schema is indexed.
  if (window && table >= 0 && table < gSchema8.tableCount && gSchema8.tables[table].name)
    window->SetTitle(gSchema8.tables[table].name);
}

void CFileList::Dispose() {
  search.reset();
  // The record list pane goes with the window's panes; the selection it shows is ours.
  CSelection* owned = selection;
  CForm::Dispose();  // this object is gone from here on
  // Released last, when the panes that showed it have gone with the form.
  if (owned) owned->Dispose();
}

// These pointers are borrowed from the window's views. Setting them to null makes the null checks
// throughout the class turn later calls into no-ops. The selection is left alone because it is
// owned, not a pane.
void CFileList::ForgetPanes() {
  pane = nullptr;
  bar = nullptr;
  toolbar = nullptr;
  filterPopup = nullptr;
  listPane = nullptr;
}

// Gives -1 when there is no selection; callers must test for that before using the number as an
// index.
int16_t CFileList::TableNumber() const { return selection ? selection->FileNum() : int16_t(-1); }

void CFileList::InsertToolbar() {
  if (!window || !gFormHooks.makeToolbar || !pane || !pane->list) return;
  // At least 1, because the next line divides by it.
  const int16_t line = std::max<int16_t>(ListLineHeight(), 1);
  // A whole number of list lines that always comes to more than 55: lines of 16 give 55 / 16 + 1 =
  // 4 lines, so 64, and lines of 20 give 3 lines, so 60. The toolbar itself is made one less than
  // this.
  const int16_t height = int16_t((55 / line + 1) * line);
  InsertSpace(LongRect{0, 0, height, 0});
  LongRect interior;
  window->GetInterior(interior);
  bar = dynamic_cast<CToolbar*>(gFormHooks.makeToolbar(this, int16_t(interior.right - interior.left), height - 1, 0));
  toolbar = bar;
  if (!bar) return;
  AttachToolbar(false);
  pane->Refresh();
}

void CFileList::AttachToolbar(bool statusAlways) {
  if (!bar) return;
  bar->excludedFromSpace = 1;
  bar->compact = 1;
  bar->spacing = 51;
  bar->AddSearch(120);
  if (statusAlways || filters) bar->AddStatusText();
  bar->separator = 1;
  // Set before LoadToolbar so that a load finishing at once still reaches NotifyToolbarLoaded.
  bar->loaded = [this] { NotifyToolbarLoaded(); };
  bar->LoadToolbar(listId, commonTools != 0, filters != 0);
  // The pop-up is adopted only when filters are on. BuildFilterPopup then fills it and checks the
  // item stored for this view.
  if (filters && bar->filterPopup) {
    filterPopup = bar->filterPopup;
    BuildFilterPopup();
  }
  // The counts go under the search field from now on.
  if (pane && bar->status) {
    pane->status = bar->status;
    if (pane->list) pane->SetStatus(pane->list->Highlight().PopCount(), pane->list->rows);
  }
  bar->Refresh();
}

int16_t CFileList::ListLineHeight() { return pane && pane->list ? pane->list->LineHeight() : 16; }

int16_t CFileList::StretchColumnWidth() {
  if (!pane || !pane->list) return 0;
  const int16_t column = pane->list->StretchColumn();
  const ColumnSet& columns = pane->list->Columns();
  // The stretch column may be out of range, as when there is none; the width is then 0.
  return column >= 0 && size_t(column) < columns.size() ? columns[size_t(column)].width : 0;
}

void CFileList::NotifyToolbarLoaded() {
  if (bar) bar->pendingLayout = 0;
}

void CFileList::GetHelpKeywords(StringPtr out) {
  std::string text = "Working with Lists ";
  const int16_t table = TableNumber();
  if (table >= 0 && table < gSchema8.tableCount && gSchema8.tables[table].name)
    text += PToStd(gSchema8.tables[table].name);
  StdToP(text, out);
}

bool CFileList::ExitTextField(int16_t item) {
  // The search field is not one of the template's fields, so leaving it is always allowed and the
  // form's own check is skipped.
  if (item == kSearchItem) return true;
  return CForm::ExitTextField(item);
}

// ---- the registry's questions ----

int32_t CFileList::HighlightedCount() {
  return pane && pane->list ? pane->list->Highlight().PopCount() : 0;
}

int32_t CFileList::RowCount() { return pane && pane->list ? pane->list->rows : 0; }

void CFileList::HighlightRecord(int32_t recordNumber) {
  if (!pane || !pane->list || !selection) return;
  // Added to the highlight: a verb that names several records highlights them all.
  const int32_t row = selection->IndexFromSlot(recordNumber);
  // A record outside the selection, or one whose row the list does not yet count, is ignored.
  if (row < 0 || row >= pane->list->rows) return;
  // This changes the highlight set directly, so the redraw, the scroll and the selection message
  // must follow by hand.
  pane->list->Highlight().Select(row);
  pane->list->Refresh();
  pane->list->ScrollToSelectionCentred();
  SendSelectionChanged();
}

void CFileList::Redraw() {
  if (pane && pane->list) pane->list->Refresh();
}

void CFileList::PaneCommand(int32_t command) {
  // Goes straight to the list, past this window's DoCommand, so no search is stopped and no rows
  // are rebuilt here.
  if (pane && pane->list) pane->list->DoCommand(command);
}

void CFileList::CopyHighlighted(CSelection* into) {
  if (!selection || !pane || !pane->list) {
    into->ClearSelection();
    return;
  }
  // The highlight holds row numbers, which mean something only against this window's selection.
  // The whole selection is therefore copied first and then cut down: with slots 40, 52 and 61 in
  // rows 0 to 2, highlighting rows 0 and 2 leaves 40 and 61.
  into->UseSelection(selection, false);
  CSet* rows = pane->list->Highlight().Copy();
  into->UseSubset(rows);
  rows->Dispose();
}

void CFileList::PerformTabSearch(CSelection* sel) {
  // Starts from the whole table each time, so a new filter is not applied on top of the last one's
  // result. ApplyCurrentFilter also takes its count before filtering from here. The selection need
  // not be the window's own.
  sel->AllRecords();
  ApplyCurrentFilter(sel);
}

// ---- rows ----

void CFileList::RebuildRows(bool keepHighlight) {
  if (!pane || !pane->list) return;
  if (keepHighlight)
    pane->list->ChangedListSize_RetainHighlight();
  else
    pane->list->ChangedListSize();
  // Counted after the list has resized, because the resize can change both the highlight and the
  // row count.
  pane->SetStatus(pane->list->Highlight().PopCount(), pane->list->rows);
}

void CFileList::ContentsChanged() {
  if (pane) pane->DoCommand(CRecList::kContentsChanged);
}

void CFileList::ScrollHome() {
  if (pane && pane->list) pane->list->ScrollTo(LongPoint{0, 0}, true);
}

void CFileList::SendSelectionChanged() {
  // Builds the same kind of item message that DoCommand takes apart, with the item number in the
  // low 16 bits.
  if (pane && pane->list) pane->DoCommand(kItemMessage | pane->list->item);
}

void CFileList::HighlightRowAlone(int32_t row) {
  if (!pane || !pane->list || row < 0 || row >= pane->list->rows) return;
  // Replaces the highlight, where HighlightRecord adds to it.
  pane->list->SetSelect(row, false, true);
  if (window) window->Update();
  pane->list->ScrollToSelectionCentred();
}

// ---- commands ----

void CFileList::DoCommand(int32_t command) {
  // The search bar's items are the window's own, outside the template's.
  if (command > 0 && (command & kItemMessage)) {
    const int16_t item = int16_t(command & 0xFFFF);
    if (item == kSearchItem || item == kClearItem || item == kSearchReturnItem || item == kFilterItem) {
      // Entering and leaving messages for these items stop here, so ItemHit sees only real hits.
      if (command & (kItemLeaving | kItemEntering)) return;
      ItemHit(item);
      return;
    }
  }
  CRecordList* list = pane ? pane->list : nullptr;
  bool rebuild = false;
  switch (command) {
    case cmdPageSetup:
    case cmdPrint:
    case cmdCopy:
    case cmdSelectAll:
    case cmdSpeak:
    case cmdSpeakAgain:
    case cmdInvert:
    case cmdReplace:
    case cmdReplaceAll:
    case cmdJoin:
      if (list) list->DoCommand(command);
      return;
    case cmdPaste:
      if (AcceptsImports() && ClipboardHasText()) ImportText(ClipboardText());
      return;
    case cmdFind:
      // With a toolbar, Find moves to the search field and selects its text so that typing
      // replaces it. Without one, it falls through to the find dialog.
      if (bar && bar->searchField) {
        bar->searchField->Enter();
        bar->searchField->SelectAll();
        return;
      }
      [[fallthrough]];
    case cmdFindDialog:
      CancelSearch();
      if (selection && Find(selection, this)) ScrollHome();
      // The rows are rebuilt whatever Find returns, but only a true result scrolls home.
      rebuild = true;
      break;
    case cmdNew:
      StopSearching();
      AddRecord();
      return;
    case cmdModify:
      StopSearching();
      if (selection && selection->RecordsInSelection() > 0) ModifyHighlight();
      return;
    case cmdDelete:
      StopSearching();
      DeleteHighlight(0);
      return;
    case cmdDuplicate:
      StopSearching();
      DuplicateRec();
      return;
    case cmdSort: {
      if (!selection || !list) return;
      const int16_t table = TableNumber();
      SetAlertParams(table >= 0 && gSchema8.tables[table].name ? PToStd(gSchema8.tables[table].name) : "");
      // A sort leaves the number of rows as it was, so a redraw is enough and nothing is rebuilt.
      if (RunSortForm(selection, list)) list->Refresh();
      return;
    }
    case cmdFindSelected:
      CancelSearch();
      if (selection && list) {
        CSet* rows = list->Highlight().Copy();
        // Row numbers refer to the selection as it was before this call. The rebuild below
        // therefore does not keep the highlight, whose rows would now stand for other records.
        selection->UseSubset(rows);
        rows->Dispose();
      }
      ScrollHome();
      rebuild = true;
      break;
    // Unlike Find All, this does not cancel a search first.
    case kTabSearch:
      if (selection) PerformTabSearch(selection);
      rebuild = true;
      break;
    case kFilterChanged:
      if (bar && !bar->SearchText().empty()) {
        // Cleared so that the remembered text cannot match the field's, and the standing search
        // runs again under the new filter.
        lastSearch.clear();
        ItemHit(kSearchReturnItem);
      } else {
        DoCommand(kTabSearch);
      }
      // Built again afterwards because applying the filter may have found it gone and cleared it;
      // the pop-up must show what is stored now.
      BuildFilterPopup();
      return;
    case cmdFindAll:
      CancelSearch();
      if (selection) PerformTabSearch(selection);
      rebuild = true;
      break;
    case kTableChanged:
      CancelSearch();
      if (selection) PerformTabSearch(selection);
      rebuild = true;
      break;
    case CRecList::kSortChanged: {
      // The value -999 means no sort column, and is passed on as the field without asking the
      // pane.
      const int16_t column = pane ? pane->sortColumn : -999;
      const int16_t field = column == -999 || !pane ? int16_t(-999) : pane->ColumnToField(column);
      const int16_t table = TableNumber();
      if (column == -999) {
        sortColumnTypeAhead = 0;
      } else if (table >= 0 && field >= 5 && field < gSchema8.tables[table].fieldCount &&
                 gSchema8.tables[table].fields[field].type == kString) {
        // Type-ahead follows the sort column only for a string field numbered 5 or higher. A sort
        // on any other field turns it off and also drops the search state, while having no sort
        // column turns it off but keeps that state.
        sortColumnTypeAhead = 1;
      } else {
        search.reset();
        sortColumnTypeAhead = 0;
      }
      return;
    }
    default:
      if (command >= cmdFirstColour && command <= cmdLastColour) {
        SetColour(int16_t(command - cmdFirstColour));
        return;
      }
      CForm::DoCommand(command);
      return;
  }
  if (rebuild) {
    // Every case that sets rebuild has changed which records are shown, so the rows are counted
    // afresh before the pane is told of its new contents.
    RebuildRows(false);
    ContentsChanged();
  }
}

void CFileList::UpdateMenus() {
  // The inherited method runs first, so that the choices below have the last word.
  CForm::UpdateMenus();
  if (!gBartender) return;
  CRecordList* list = pane ? pane->list : nullptr;
  const int32_t highlighted = list ? list->Highlight().PopCount() : 0;
  if (HaveGodMode()) {
    Str255 name;
    StdToP("Record", name);
    AdjustEditMenu(name, highlighted != 1);
  }
  SetColourMenuColourNames(TableNumber());
  for (int32_t command : {cmdFind, cmdFindAll, cmdSort, cmdFindSelected}) gBartender->EnableCmd(command);
  // The list prints through the report engine: without it Print would do nothing.
  if (ListPrintingAvailable())
    for (int32_t command : {cmdPageSetup, cmdPrint}) gBartender->EnableCmd(command);
  gBartender->SetCmdString(cmdFindSelected, "Find Selected");
  // 4 & 8 is 0, so the item is not enabled here. DoCommand still handles the command, which the
  // filter pop-up sends for its two find items.
  if (kDocumentType & kFindCommandsDocType) gBartender->EnableCmd(cmdFindDialog);
  const bool readOnly = UserIsReadOnly();
  // Paste becomes an import only while the list has the keyboard; in the search field it keeps its
  // ordinary meaning.
  if (AcceptsImports() && !readOnly && list && GetGopher() == list && ClipboardHasText()) {
    gBartender->EnableCmd(cmdPaste);
    gBartender->SetCmdString(cmdPaste, "Paste Records...");
  }
  if (!entryFormId) {
    // No entry form: the record commands stay dim whatever the list's panes offered.
    for (int32_t command : {cmdNew, cmdModify, cmdDelete, cmdDuplicate}) gBartender->DisableCmd(command);
    gBartender->DisableMenu(cmdColourMenu);
    return;
  }
  if (highlighted > 0) {
    // Duplicate needs exactly one highlighted row. Modify takes any number and stays available to
    // read-only users, while Delete and the colour menu do not.
    if (highlighted == 1 && !readOnly) gBartender->EnableCmd(cmdDuplicate);
    gBartender->EnableCmd(cmdModify);
    if (!readOnly) {
      gBartender->EnableCmd(cmdDelete);
      if (colourField) gBartender->EnableMenu(cmdColourMenu);
    }
  }
  // New depends on no highlight, so it is available even in an empty list.
  if (!readOnly) gBartender->EnableCmd(cmdNew);
}
