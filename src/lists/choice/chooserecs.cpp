// The base choice window: a list window run modally over the caller's selection. The
// window shows the caller's selection itself, so that accepting narrows it to the
// highlighted rows and cancelling empties it; a copy of it as it came (the starting set)
// is what finds and filters start from, since both narrow the shown selection.
#include "lists/choice/chooserecs.h"

#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "database/recordset.h"
#include "lists/toolbar/toolbar.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/xstatictext.h"
#include "framework/views/canvas.h"
#include "framework/views/window.h"
#include "lists/panes/menutoolicon.h"
#include "lists/reclist.h"
#include "lists/search/finddialogs.h"
#include "lists/checks/codechecks.h"
#include "model/ledgers/accounts.h"
#include "model/records/record.h"
#include "schema/schema.h"

namespace {

constexpr int32_t kSearchFieldCommand = 3007;
constexpr int32_t kSortCommand = 3012;
constexpr uint16_t kSingleChoiceMode = CListPane::kSelectable | CListPane::kSingleRow;
constexpr int16_t kFindCommandsDocType = 8;

}  // namespace

bool CChooseRecs::IForm(int16_t formID, CObject* data, CBureaucrat* supervisor) {
  request = dynamic_cast<tChoiceRequest*>(data);
  if (!request || !request->selection || !request->record) {
    ConsoleOutput("[ERROR] a choice list was opened without its request");
    Dispose();
    return false;
  }
  selection = request->selection;
  listId = request->columnSet;
  filterTab = request->filterTab;
  filters = filterTab != kNoToolbarTab;
  commonTools = 0;
  entryClass = -1;
  if (!CForm::IForm(formID, request, supervisor)) return false;
  if (pane && pane->list) listPane = pane->list;
  return true;
}

void CChooseRecs::Setup(CObject* /*data*/) {
  // The list owns its record: it gets a copy of the caller's, on the caller's selection.
  auto* shown = static_cast<CRecord*>(request->record->Copy());
  pane = new CRecList;
  pane->IRecList(this, request->columnSet, selection, kListItem, false, false, true, shown);
  if (pane->list) {
    if (request->singleChoice) pane->list->SetSelectionMode(kSingleChoiceMode);
    pane->list->DoubleClickAccept(true);
  }
  SaveStartingSet();
}

void CChooseRecs::SaveStartingSet() {
  if (startingSet) startingSet->Dispose();
  startingSet = static_cast<CSelection*>(selection->Copy());
}

void CChooseRecs::ToolbarAndDefaultFilter() {
  toolbarWanted = 1;
  countBeforeFilter = -1;
  const int16_t table = TableNumber();
  if (window && table >= 0 && table < gSchema8.tableCount && gSchema8.tables[table].name)
    window->SetTitle(gSchema8.tables[table].name);
  if (filterTab == kNoToolbarTab) return;
  InsertToolbar();
  // A saved filter chosen as the view's default applies as the list opens.
  if (filterPopup && filterPopup->PGetDfltItem() != 1) DoCommand(kFindAllCommand);
}

void CChooseRecs::Before(CObject* data) {
  if (request->typed && request->typed[0] != 0) HighlightByText(PToStd(request->typed));
  CForm::Before(data);
}

void CChooseRecs::After() {
  if (pane && pane->list) {
    CSet* rows = pane->list->Highlight().Copy();
    request->selection->UseSubset(rows);
    rows->Dispose();
  } else {
    request->selection->ClearSelection();
  }
  CForm::After();
}

void CChooseRecs::ValidityCheck() {
  const bool any = HighlightedCount() >= 1;
  SetItemEnable(kAcceptItem, any);
  valid = any;
}

void CChooseRecs::CancelForm() {
  request->selection->ClearSelection();
  CForm::CancelForm();
}

void CChooseRecs::Dispose() {
  // The caller's selection and record outlive the window.
  selection = nullptr;
  if (startingSet) startingSet->Dispose();
  startingSet = nullptr;
  CFileList::Dispose();
}

void CChooseRecs::Refresh() {
  if (!selection) return;
  countBeforeFilter = selection->RecordsInSelection();
  ApplyCurrentFilter(selection);
  ScrollHome();
  RebuildRows(false);
  ContentsChanged();
}

void CChooseRecs::DoCommand(int32_t command) {
  switch (command) {
    case kNewCommand:
    case kDuplicateCommand:
      return;
    case kModifyCommand:
      if (HighlightedCount() == 1) HitDefault();
      return;
    case kFindCommand: {
      StopSearching();
      CancelSearch();
      // The find looks at the starting set, not at what an earlier find left.
      selection->UseSelection(startingSet, false);
      if (Find(selection, this)) Refresh();
      else RebuildRows(false);
      return;
    }
    case kFindAllCommand:
      StopSearching();
      CancelSearch();
      selection->UseSelection(startingSet, false);
      Refresh();
      return;
    default:
      break;
  }
  // Delete, sort and the rest of the list commands are the list window's.
  CFileList::DoCommand(command);
}

bool CChooseRecs::TookNewRequest(int32_t command) {
  if (command != kNewCommand) return false;
  // The caller makes the record: the window closes as cancelled, telling it so.
  if (request->allowNew) {
    request->newRequested = 1;
    HitCancel();
  }
  return true;
}

void CChooseRecs::UpdateMenus() {
  CForm::UpdateMenus();
  if (pane && pane->list) pane->list->UpdateMenus();
  if (!gBartender) return;
  if (bar && bar->searchField) gBartender->EnableCmd(kSearchFieldCommand);
  if (kDocumentType & kFindCommandsDocType) gBartender->EnableCmd(kFindCommand);
  gBartender->EnableCmd(kFindAllCommand);
  gBartender->EnableCmd(kSortCommand);
}

void CChooseRecs::PerformTabSearch(CSelection* sel) {
  if (startingSet) sel->UseSelection(startingSet, false);
  ApplyCurrentFilter(sel);
}

// ---- panes ----

void CFocusRecordList::IListPane(CView* enclosure, CBureaucrat* supervisor, CForm* owner, ColumnSet columns,
                                 int16_t columnCount, int16_t stretch, int16_t lineHeight, int32_t count,
                                 int16_t paneItem) {
  focusBorderWanted = 1;
  CRecordList::IListPane(enclosure, supervisor, owner, std::move(columns), columnCount, stretch, lineHeight, count,
                         paneItem);
}

RGBColor PaleHeaderColour(RGBColor colour) {
  auto pale = [](uint16_t component) {
    const int c = component >> 8;
    const int paled = 255 - (255 - c) / 3;
    return uint16_t(paled << 8 | paled);
  };
  return RGBColor{pale(colour.red), pale(colour.green), pale(colour.blue)};
}

namespace {

constexpr int16_t kAccountTypeField = 5;
constexpr int16_t kAccountDescriptionField = 8;
constexpr int16_t kHeaderFlag = int16_t(0x8000);
constexpr uint16_t kNoSystem = 0x2020;
const RGBColor kBlackText{0, 0, 0};

// The small mark of an account with a department group: a 16-point square with two rows.
void DrawGroupMark(MCanvas& canvas, int32_t left, int32_t top) {
  static const RGBColor kMark{0x5555, 0x5555, 0x5555};
  canvas.SetForeColor(&kMark, 1);
  const LongRect box{top + 3, left + 2, top + 13, left + 14};
  canvas.FrameRect(&box);
  canvas.DrawLine({top + 6, left + 4}, {top + 6, left + 11});
  canvas.DrawLine({top + 9, left + 4}, {top + 9, left + 11});
}

}  // namespace

void CAccEscPane::DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) {
  MCanvas* canvas = GetCanvas();
  auto* account = record;
  const int16_t field = column >= 0 && size_t(column) < cols.size() ? cols[size_t(column)].field : int16_t(-1);
  if (!canvas || !account || account->FileNum() != kAccountFile) {
    CRecordList::DrawCell(row, column, rect, align);
    return;
  }
  const int16_t colour = GetRowColour(row);
  RGBColor text = colour > 0 && colour < 10 ? userColours[colour] : RGBColor{0, 0, 0};
  const bool header = (account->GetShort(CAccount::kFlags) & kHeaderFlag) != 0;
  if (header) text = PaleHeaderColour(text);
  if (IsEnabled()) canvas->SetForeColor(&text, 1);
  const bool system = account->GetTwoLetter(CAccount::kSystem) != kNoSystem &&
                      account->GetTwoLetter(CAccount::kSystem) != 0;
  if (field == kAccountTypeField && system) {
    // System accounts' types stand out in the list font's italic.
    canvas->CanvasCreateFont(fontName.c_str(), fontSize > 0 ? fontSize : 11, 2);
    CListPane::DrawCell(row, column, rect, align);
    SelectFont();
  } else if (field == kAccountDescriptionField) {
    LongRect narrowed = rect;
    narrowed.right -= 10;
    CListPane::DrawCell(row, column, narrowed, align);
    const bool deptsOffered = !(gPopDepartment[0] == 1 && gPopDepartment[1] == ' ');
    if (deptsOffered && account->TextAt(CAccount::kGroup)[0] != 0) DrawGroupMark(*canvas, rect.right - 8, rect.top + 2);
  } else {
    CListPane::DrawCell(row, column, rect, align);
  }
  canvas->SetForeColor(&kBlackText, 1);
}

std::string CAccEscPane::BuildSelectString() {
  return CFocusRecordList::BuildSelectString() + "\tGroup\tSystem\tFlags";
}


void InstallChoiceLists() {
  RegisterClassMaker(15, [] { return new CAccEscPane; });
  RegisterClassMaker(25, [] { return new CFocusRecordList; });
}
