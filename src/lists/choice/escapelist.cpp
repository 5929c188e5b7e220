// The plain choice list of every table (form 13223, whose Choose and count items are the
// log window's) and the account chooser with the departments of the highlighted account's
// group beneath it (form 13224).
#include "app/document/docfile.h"
#include "app/document/sessionstate.h"
#include "app/windows/windowfactory.h"
#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/views/window.h"
#include "lists/checks/codechecks.h"
#include "lists/choice/chooserecs.h"
#include "lists/filters/xreclist.h"
#include "lists/reclist.h"
#include "model/ledgers/accounts.h"
#include "model/records/record.h"
#include "schema/schema.h"

namespace {

// Runs two windows in which the user picks records for a waiting request. Setup builds the panes
// from the request's column set, selection and record; after that every item hit passes through
// ItemHit, which ends by recomputing whether the accept button is enabled. The chosen department
// travels in the global gPopDepartment, a Pascal string whose length byte is 0 when there is none.
// Setup looks at it once to decide whether a department is still required, and a click in the
// department list rewrites it.
constexpr int16_t kCountItem = 3;
constexpr int16_t kChooseItem = 4;
constexpr uint16_t kEscapeSingleMode = 0xD000;
constexpr uint16_t kMultipleChoiceMode = 0x9000;
constexpr int16_t kAccountColumnSet = 990;
// This is the top bit of a 16-bit field, so the constant is negative. Sign extension in the &
// still works: flags 0x0001 give zero, while 0x8001 give a nonzero result.
constexpr int16_t kEscapeHeaderFlag = int16_t(0x8000);

// The record list class of a table's choice list; the plain one until its subsystem's
// class is there.
int16_t PaneClassOfTable(int16_t table) {
  int16_t wanted = kPlainRecordListClass;
  switch (table) {
    case kAccountFile: wanted = 15; break;
    case kTaxRateFile: wanted = 31; break;
    case kProductFile: wanted = 16; break;
    case kJobFile: wanted = 18; break;
    case kNameFile: wanted = 22; break;
    default: break;
  }
  return HasClassMaker(wanted) ? wanted : kPlainRecordListClass;
}

// A department string holding exactly one space (bytes 1, ' ') turns the department list off. An
// empty string does not: it only means that none is chosen yet.
bool DepartmentsOffered() { return !(gPopDepartment[0] == 1 && gPopDepartment[1] == ' '); }

// The highlighted (first) account of the list into the record; false when none.
bool ReadFirstHighlighted(CXRecList* list, CRecord* into) {
  if (!list || !list->list || !list->selection) return false;
  // GetSelect takes the ordinal of a highlighted row, counted from 1, and answers a row counted
  // from 0, negative when there is none. The read below replaces whatever the record held.
  const int32_t row = list->list->GetSelect(1);
  if (row < 0) return false;
  return into->ReadAtIndex(row);
}

}  // namespace

// ---- CEscapeList ----

void CEscapeList::Setup(CObject* /*data*/) {
  const int16_t table = selection->FileNum();
  auto* list = new CXRecList;
  pane = list;
  // The list is given a copy of the request's record rather than the record itself, because
  // EnableAccept later reads accounts into the list's record.
  list->IXRecList(this, request->columnSet, selection, kListItem, PaneClassOfTable(table),
                  static_cast<CRecord*>(request->record->Copy()));
  if (pane->list) {
    pane->list->SetSelectionMode(request->singleChoice ? kEscapeSingleMode : kMultipleChoiceMode);
    pane->list->BecomeGopher();
    target = pane->list;
  }
  // The window is shared with the log: its New and accept buttons are retitled here.
  SetTextCString(kNewItem, "New…");
  SetTextCString(kAcceptItem, "OK");
  HideItem(kCountItem);
  HideItem(kChooseItem);
  SetItemVisibility(kNewItem, request->allowNew != 0);
  ShowItem(kAcceptItem);
  ShowItem(kCancelItem);
  EnableAccept();
  // The cast fails when PaneClassOfTable fell back to the plain class, and EnableAccept then skips
  // its department test.
  if (auto* accounts = pane->list ? dynamic_cast<CAccEscPane*>(pane->list) : nullptr)
    accounts->deptRequired = gPopDepartment[0] == 0;
  SaveStartingSet();
  ToolbarAndDefaultFilter();
}

void CEscapeList::Before(CObject* data) {
  CChooseRecs::Before(data);
  // Setup's own call came before deptRequired was set, so the button is worked out again here.
  EnableAccept();
}

void CEscapeList::EnableAccept() {
  const int32_t highlighted = HighlightedCount();
  // With three rows highlighted, a single choice turns the button off and a multiple choice leaves
  // it on. Accounts are stricter: the next test demands exactly one, whatever the request says.
  bool on = request->singleChoice ? highlighted == 1 : highlighted >= 1;
  if (selection && selection->FileNum() == kAccountFile) {
    on = highlighted == 1;
    auto* accounts = pane && pane->list ? dynamic_cast<CAccEscPane*>(pane->list) : nullptr;
    if (on && accounts && accounts->deptRequired && pane->list->Record()) {
      // This window offers no departments: an account with a group cannot be taken here.
      CRecord* account = pane->list->Record();
      if (account->ReadAtIndex(pane->list->GetSelect(1)) && account->TextAt(CAccount::kGroup)[0] != 0)
        on = gPopDepartment[0] != 0;
    }
  }
  SetItemEnable(kAcceptItem, on);
}

void CEscapeList::ItemHit(int16_t item) {
  CFileList::ItemHit(item);
  EnableAccept();
  // The button is sent on as the menu command, so both ways of asking for a new record end in
  // TookNewRequest.
  if (item == kNewItem) DoCommand(kNewCommand);
}

void CEscapeList::DoCommand(int32_t command) {
  if (!TookNewRequest(command)) CChooseRecs::DoCommand(command);
}

void CEscapeList::UpdateMenus() {
  CChooseRecs::UpdateMenus();
  if (gBartender && request->allowNew && !UserIsReadOnly()) {
    gBartender->EnableCmd(kNewCommand);
    Str255 title;
    StdToP("New Record...", title);
    gBartender->SetCmdText(kNewCommand, title);
  }
}

// ---- CEscapeAccDeptList ----

void CEscapeAccDeptList::Setup(CObject* /*data*/) {
  // This must be taken before any click in the department list, since ItemHit overwrites
  // gPopDepartment.
  deptRequired = gPopDepartment[0] == 0;
  // The departments: every one, narrowed to the highlighted account's group on each click.
  deptSelection = CSelection::New(kDepartmentFile, "chooser departments");
  deptSelection->AllRecords();
  CRecord* department = MakeNativeRecord(kDepartmentFile);
  department->IRecord(deptSelection);
  departments = new CXRecList;
  departments->IXRecList(this, kDeptColumnSet, deptSelection, kDeptItem, kPlainRecordListClass, department);
  departments->noWindowShrinkLimit = 1;
  if (departments->list) {
    departments->list->focusBorderWanted = 1;
    departments->list->SetSelectionMode(kEscapeSingleMode);
  }
  accounts = new CXRecList;
  pane = accounts;
  accounts->IXRecList(this, kAccountColumnSet, selection, kListItem, HasClassMaker(15) ? 15 : kPlainRecordListClass,
                      static_cast<CRecord*>(request->record->Copy()));
  if (accounts->list) {
    // Accounts are picked singly here, whatever request->singleChoice says.
    accounts->list->SetSelectionMode(kEscapeSingleMode);
    accounts->list->BecomeGopher();
    target = accounts->list;
    if (auto* escape = dynamic_cast<CAccEscPane*>(accounts->list)) escape->deptRequired = deptRequired;
  }
  SetItemVisibility(kNewItem, request->allowNew != 0);
  SaveStartingSet();
  listId = kAccountColumnSet;
  if (filterTab == kNoToolbarTab) filterTab = 0;  // this window always has its toolbar
  filters = 1;
  ToolbarAndDefaultFilter();
}

void CEscapeAccDeptList::Before(CObject* data) {
  if (request->typed && request->typed[0] != 0) HighlightByText(PToStd(request->typed));
  // Acts as if the highlighted account had been clicked, so its departments and the accept button
  // match the typed text. It must follow HighlightByText.
  ItemHit(kListItem);
  CForm::Before(data);
}

void CEscapeAccDeptList::After() {
  CChooseRecs::After();  // the chosen department stays in gPopDepartment for the caller
}

void CEscapeAccDeptList::ShowDepartmentsOfHighlight() {
  if (!departments || !departments->list || !deptSelection) return;
  CRecord* account = accounts && accounts->list ? accounts->list->Record() : nullptr;
  Str31 group = {};
  if (account && ReadFirstHighlighted(accounts, account)) account->GetText(CAccount::kGroup, group);
  if (group[0] != 0 && DepartmentsOffered()) {
    // Union below only adds, so the previous account's departments have to go first.
    deptSelection->ClearSelection();
    CSelection* links = CSelection::New(kLinkFile, "chooser links");
    links->Search(kSearchNew, CDeptSetLink::kGroup, kRelEqual, group);
    CSelection* one = CSelection::New(kDepartmentFile, "chooser department");
    for (int32_t n = 0; n < links->RecordsInSelection(); ++n) {
      links->SeekToIndex(n);
      Str31 dept = {};
      links->FetchField(CDeptSetLink::kDept, dept, sizeof dept);
      // Byte 0 is the length, so dept[1] is the code's first character; links with an empty code
      // or one starting with '~' add nothing. Links to 10, 20 and ~X leave departments 10 and 20.
      if (dept[0] == 0 || dept[1] == '~') continue;
      // kSearchNew starts this selection afresh for each link, while deptSelection gathers the
      // results.
      one->Search(kSearchNew, CDepartment::kCode, kRelEqual, dept);
      deptSelection->Union(one);
    }
    one->Dispose();
    links->Dispose();
    departments->list->ChangedListSize();
    departments->Resort();
    departments->list->Refresh();
  } else if (deptSelection->RecordsInSelection() > 0) {
    // Reached with no account, no group or departments turned off. It also empties the full set
    // that Setup loaded; an already empty list is not redrawn.
    deptSelection->ClearSelection();
    departments->list->ChangedListSize();
    departments->list->Refresh();
  }
}

void CEscapeAccDeptList::EnableAccept(bool accountClicked) {
  CRecord* account = accounts && accounts->list ? accounts->list->Record() : nullptr;
  const int32_t highlighted = accounts && accounts->list ? accounts->list->Highlight().PopCount() : 0;
  bool on = highlighted == 1;
  if (on && account && ReadFirstHighlighted(accounts, account)) {
    // An account with this flag cannot be taken, whatever its department.
    if (account->GetShort(CAccount::kFlags) & kEscapeHeaderFlag) on = false;
    else if (accountClicked && deptRequired && account->TextAt(CAccount::kGroup)[0] != 0 && gPopDepartment[0] == 0)
      on = false;
  }
  // The one-character strings " " and "-" skip the posting test; any other nonempty department
  // must pass it.
  if (on && gPopDepartment[0] != 0 && !(gPopDepartment[0] == 1 && (gPopDepartment[1] == ' ' || gPopDepartment[1] == '-')) &&
      NonPostingDept(gPopDepartment))
    on = false;
  SetItemEnable(kAcceptItem, on);
}

void CEscapeAccDeptList::ItemHit(int16_t item) {
  if (item == kListItem) {
    ShowDepartmentsOfHighlight();
  } else if (item == kDeptItem) {
    // Cleared first, so a hit with no row highlighted leaves no department chosen.
    gPopDepartment[0] = 0;
    const int32_t row = departments && departments->list ? departments->list->GetSelect(1) : -1;
    if (row >= 0 && deptSelection) {
      deptSelection->SeekToIndex(row);
      deptSelection->FetchField(CDepartment::kCode, gPopDepartment, sizeof gPopDepartment);
    }
  } else {
    CFileList::ItemHit(item);
  }
  EnableAccept(item == kListItem);
  if (item == kNewItem) DoCommand(kNewCommand);
}

void CEscapeAccDeptList::DoCommand(int32_t command) {
  if (!TookNewRequest(command)) CChooseRecs::DoCommand(command);
}

void CEscapeAccDeptList::UpdateMenus() {
  CChooseRecs::UpdateMenus();
  if (gBartender && request->allowNew) gBartender->EnableCmd(kNewCommand);
}

void CEscapeAccDeptList::CancelSearch() {
  CFileList::CancelSearch();
  if (accounts && accounts->list) {
    // The keyboard focus moves only in an active window, but the target is set either way. The hit
    // below then refreshes the departments for the present highlight.
    if (window && window->active) accounts->list->BecomeGopher();
    target = accounts->list;
  }
  ItemHit(kListItem);
}

void CEscapeAccDeptList::Dispose() {
  // The departments' selection is the window's; its record goes with its list.
  CSelection* owned = deptSelection;
  // Cleared before the base teardown, so ShowDepartmentsOfHighlight returns early if it is reached
  // meanwhile. The selection itself is disposed of last, after the list showing it, through the
  // local pointer.
  deptSelection = nullptr;
  CChooseRecs::Dispose();
  if (owned) owned->Dispose();
}
