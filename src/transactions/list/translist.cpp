// The transactions list window: its making, sidebar, tabs, saved view, refresh and keys.
// The record commands, posting, the bank transfer and the menus live in
// translist_commands.cpp.
#include "transactions/list/translist.h"

#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/windows/reportstree.h"
#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/core/waitcursor.h"
#include "framework/forms/xedittext.h"
#include "framework/views/appimages.h"
#include "framework/views/hierlist.h"
#include "framework/views/picture.h"
#include "framework/views/sidebarstatus.h"
#include "framework/views/window.h"
#include "lists/panes/tabpane.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/selectionorder.h"
#include "lists/toolbar/toolbar.h"
#include "model/ledgers/periods.h"
#include "platform/memory.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "transactions/list/transpane.h"
#include "transactions/list/transsettings.h"
#include "transactions/list/transtabs.h"

// Runs the window that lists transactions by tab, where a tab's command chooses the search, the
// columns and the type given to new transactions. Setup builds the pane and sidebar first and runs
// a starting command last; sidebar clicks, scripts and keys go through InitialCmd, which marks the
// row and passes the command to DoCommand. SwitchTab then saves the view being left, makes the
// command current, searches with TabSearch and redraws through CommonRebuild. Refresh brings in
// newly entered records, by inserting a few at their sorted places or else by searching and
// sorting again. These steps share currentCommand, listId, savedView and the selection, so their
// order matters.
CTransList* gTransactionList = nullptr;

namespace {

constexpr int kEscapeKey = 27;
constexpr int kTabKey = 9;
constexpr int16_t kSequenceField = 1;
constexpr int16_t kSlotField = 0;
constexpr uint32_t kHighlightTicks = 300;

void SearchText(CSelection* sel, int16_t mode, int16_t field, tRelop relation, const std::string& text) {
  Str255 pattern;
  StdToP(text, pattern);
  sel->Search(mode, field, relation, pattern);
}

}  // namespace

CRecList* MakeTransListPane(CForm* form, int16_t listId, CSelection* selection, CRecord* record) {
  auto* pane = new CTrnRecList;
  pane->IRecList(form, listId, selection, CTransList::kPaneItem, false, false, true, record);
  if (pane->list) pane->list->joinAllowed = 1;
  return pane;
}

// The item numbers are set here so that they are in place before Setup installs the sidebar and
// places the strip.
CTransList::CTransList() {
  sidebarItem = kTreeItem;
  stripItem = kStripItem;
}

// ---- making ----

void CTransList::Setup(CObject* data) {
  auto* record = dynamic_cast<CRecord*>(data);
  colourField = kTransColour;
  // The remembered command is read before the pane is made, because the pane needs the column list
  // of the tab it will open on.
  int32_t last = ReadTransSetting(tTransSettingId::kLastListCommand);
  listId = GetColsIDForTab(last);
  // A column id of 999 makes the window start from the payments tab instead of the remembered
  // command.
  if (listId == 999) last = kPaymentsTab;
  pane = MakeTransListPane(this, listId, selection, record);
  // Calls CForm's Setup directly, passing over that of the list classes in between, with the pane
  // already made.
  CForm::Setup(data);
  if (pane && pane->list) pane->list->BecomeGopher();
  if (window) {
    Str255 name;
    GetCurrentDocumentName(name, true);
    std::string title = PToStd(name);
    // Drops only the last extension: "Shop.2.books" becomes "Shop.2". A name whose only dot comes
    // first, such as ".books", stays whole.
    if (const size_t dot = title.rfind('.'); dot != std::string::npos && dot > 0) title.erase(dot);
    window->SetTitleString(("Transactions for " + title).c_str());
  }
  InstallSidebar(new CHierNavList);
  BuildSidebar();
  typePicture = dynamic_cast<CPicture*>(GetPane(kPictureItem, 0));
  if (typePicture) typePicture->SetCentred(true);
  const int32_t start = StartingTransCommand(last);
  // Marks the row and sets tabSet and currentTab without searching; the search waits for DoCommand
  // at the end, when the toolbar, the strip and gTransactionList are in place.
  InitialCmd(start, false);
  InsertToolbar();
  // The window may have grown while it was made: the strip keeps to the sidebar's foot and
  // to the window's bottom from now on.
  if (CPane* scroll = GetPane(kTreeItem, 0); scroll && strip) {
    strip->Place(strip->hLocation, scroll->vLocation + scroll->height, true);
    strip->vSizing = sizeFIXEDBOTTOM;
  }
  gTransactionList = this;
  DoCommand(start);
}

void CTransList::BuildSidebar() {
  if (!sidebar || !sidebar->list) return;
  auto* tree = static_cast<CHierNavList*>(sidebar->list);
  // A set bit means a closed folder, so a setting of zero shows each folder open.
  const uint32_t closed = FolderBits();
  for (const tTransSidebarRow& row : TransFixedSidebarRows()) {
    CHierNavListNode* node = tree->AddNode(row.level, row.name, row.tabSet, row.tab, row.command);
    if (!node) continue;
    // Command 0 marks a heading. Clicks and InitialCmd pass over such rows because they have no
    // tab to run.
    if (row.command == 0) {
      node->folder = true;
      node->expanded = (closed & TransFolderBit(row.name)) == 0;
    }
  }
  AddPeriodsAndReportsToSidebar();
}

uint32_t CTransList::FolderBits() { return uint32_t(ReadTransSetting(tTransSettingId::kListFolderBits)); }

// Appends to the end of the tree. Refresh relies on this: when the current period changes it
// removes everything from the first period row onwards and calls this again.
void CTransList::AddPeriodsAndReportsToSidebar() {
  if (!sidebar || !sidebar->list) return;
  auto* tree = static_cast<CHierNavList*>(sidebar->list);
  const tPeriod current = gPeriods.CurrentPeriod();
  // Noted so that Refresh can tell when the period rows no longer match the current period.
  builtForPeriod = current;
  for (int16_t k = 0; k < kRecentPeriodRows; ++k) {
    Str255 name;
    // Row k stands for the period k before the current one: k = 0 is the current period, k = 2 two
    // periods back. TabSearch and RecordBelongsInView get k back by subtracting kFirstPeriodTab
    // from the command.
    gPeriods.LongName(gPeriods.Offset(current, int16_t(-k)), name);
    tree->AddNode(3, PToStd(name).c_str(), kByPeriod, k, kFirstPeriodTab + k);
  }
  gPeriods.ReadYearNames();
  const int16_t years = TransYearRowCount(gPeriods.NumYears());
  for (int16_t k = 0; k < years; ++k) {
    Str255 name;
    // Steps back whole years: with 12 periods in a year, k = 2 goes back 24 periods, into the year
    // before last.
    const tPeriod back = gPeriods.Offset(current, int16_t(-k * gPeriods.NumPeriods()));
    gPeriods.YearName(CPeriods::PYearOf(back), name);
    // Year rows share the kByPeriod set with the period rows, so their tab numbers start after
    // those of the periods.
    tree->AddNode(2, PToStd(name).c_str(), kByPeriod, int16_t(kRecentPeriodRows + k), kFirstYearTab + k);
  }
  AddReportsForFileList(kTransactionFile, tree);
  sidebar->Reload();
  sidebar->Refresh();
}

void CTransList::Dispose() {
  // Runs before the base class's Dispose, while the sidebar's tree can still be read. Nodes are
  // numbered from 1.
  if (sidebar && sidebar->list) {
    uint32_t closed = 0;
    CHierList& tree = *sidebar->list;
    for (int32_t i = 1; i <= tree.CountNodes(); ++i) {
      const CHierListNode* node = tree.GetNode(i);
      // The bit comes from the folder's name, as in BuildSidebar, so a renamed folder does not
      // keep its saved state.
      if (node->folder && !node->expanded) closed |= TransFolderBit(node->name.c_str());
    }
    WriteTransSetting(tTransSettingId::kListFolderBits, int32_t(closed));
  }
  if (savedView) savedView->Dispose();
  savedView = nullptr;
  if (gTransactionList == this) gTransactionList = nullptr;
  CTabbedFileList::Dispose();
}

// ---- tabs ----

void CTransList::InitialCmd(int32_t command, bool run) {
  // Without a sidebar nothing happens, not even the command when run is true.
  if (command == 0 || !sidebar) return;
  int32_t line = RowOfCommand(command);
  // A command without a row falls back to the first line for the highlight and tab numbers; the
  // command run is still the one asked for, and SwitchTab takes the highlight away again.
  if (line < 0) line = 0;
  sidebar->HighlightLine(line);
  if (auto* node = dynamic_cast<CHierNavListNode*>(sidebar->PrepareNode(line)); node && node->command) {
    tabSet = node->tabSet;
    currentTab = node->tab;
  }
  sidebar->Refresh();
  if (run) DoCommand(command);
}

void CTransList::SelectTabByCmd(int32_t command) {
  CTabbedFileList::SelectTabByCmd(command);  // a row, revealed when inside a closed folder
  // If the base class's step did not make the command current, as may happen for a view without a
  // row, it is run here. FindTransTab keeps out commands that are not tabs.
  if (currentCommand != command && FindTransTab(command)) InitialCmd(command, true);
}

void CTransList::SelectTabByName(ConstStringPtr name) {
  if (!name) return;
  if (const int32_t command = TransTabCommandForName(PToStd(name))) InitialCmd(command, true);
}

void CTransList::SelectTabNamed(const std::string& name) {
  Str255 text;
  StdToP(name, text);
  SelectTabByName(text);
}

std::string CTransList::ScriptGetWindowMoreContext() { return TransTypeText(newType); }

int16_t CTransList::GetFilterTabSet() { return TransFilterTabSet(tabSet); }
int16_t CTransList::GetFilterTab() { return TransFilterTab(tabSet, currentTab); }

// Fills sel with the tab's records, replacing what it held. A command that is no tab gives all
// records. RecordBelongsInView must agree with these searches, so change the two together.
void CTransList::TabSearch(int32_t command, CSelection* sel) {
  const tTransTab* tab = FindTransTab(command);
  if (CTransaction::defaultNewType == 0) CTransaction::defaultNewType = TransTypeCode('C', 'R');
  if (!tab) {
    sel->AllRecords();
  } else {
    switch (tab->search) {
      case tTransTabSearch::kType:
        // The trailing @ lets the pattern match longer types that begin with the tab's text, in
        // line with RecordBelongsInView, which compares the first two letters only.
        SearchText(sel, kSearchNew, kTransType, kRelEqual, std::string(tab->text) + "@");
        break;
      case tTransTabSearch::kStatus:
        SearchText(sel, kSearchNew, kTransStatus, kRelEqual, std::string(tab->text) + "@");
        break;
      case tTransTabSearch::kTypeStatus:
        // Without the @ the type must equal the text exactly, so a completed transaction, whose
        // type has C as its third letter, stays out. The second search then keeps the posted ones.
        SearchText(sel, kSearchNew, kTransType, kRelEqual, tab->text);
        SearchText(sel, kSearchNarrow, kTransStatus, kRelEqual, "P@");
        break;
      case tTransTabSearch::kFullType:
        SearchText(sel, kSearchNew, kTransType, kRelEqual, tab->text);
        // An order kept with its two letters only has not been completed.
        if (tab->text[2] == 'I') SearchText(sel, kSearchExtend, kTransType, kRelEqual, std::string(tab->text, 2));
        break;
      case tTransTabSearch::kEnteredToday:
        sel->Search(kSearchNew, kTransEnterDate, kRelEqual, int32_t(CurrentDate()));
        break;
      case tTransTabSearch::kAll:
        sel->AllRecords();
        break;
      case tTransTabSearch::kPeriod: {
        // The command holds the distance back: kFirstPeriodTab + 3 gives the third period before
        // the current one.
        const tPeriod p = gPeriods.Offset(gPeriods.CurrentPeriod(), int16_t(-(command - kFirstPeriodTab)));
        sel->Search(kSearchNew, kTransPeriod, kRelEqual, int(p));
        break;
      }
      case tTransTabSearch::kYear: {
        const int16_t back = int16_t(command - kFirstYearTab);
        const tPeriod inYear = gPeriods.Offset(gPeriods.CurrentPeriod(), int16_t(-back * gPeriods.NumPeriods()));
        const tPeriod first = CPeriods::FirstPerOfYear(inYear);
        // Periods are numbered as year times 100 plus the period, so year 24 ends at 2499, a bound
        // above any period number in that year. The two searches together keep first to last
        // inclusive.
        const tPeriod last = tPeriod(CPeriods::PYearOf(inYear) * 100 + 99);
        sel->Search(kSearchNew, kTransPeriod, kRelGreaterEqual, int(first));
        sel->Search(kSearchNarrow, kTransPeriod, kRelLessEqual, int(last));
        break;
      }
    }
  }
  // Privileges and the filter narrow the result, so they must follow the searches above, whose
  // first step starts a new selection.
  FilterTransactionsForCurrentPrivileges(sel, false);
  ApplyCurrentFilter(sel);
}

void CTransList::PerformTabSearch(CSelection* sel) { TabSearch(currentCommand, sel); }

// Tests a single record against the tab without searching. A chosen filter, an unknown tab or a
// year is left to the base class. Privileges are not tested here, which is why MergeNewRecords
// uses the tab's search instead.
bool CTransList::RecordBelongsInView(int32_t slot, CRecord* record) {
  const tTransTab* tab = FindTransTab(currentCommand);
  if (!record || FilterChosen() || !tab || tab->search == tTransTabSearch::kYear)
    return CTabbedFileList::RecordBelongsInView(slot, record);
  Str255 text;
  record->GetText(kTransType, text);
  // Byte 0 of the text is its length and the letters start at 1. A type shorter than two letters
  // gets code 0.
  const uint16_t type = text[0] >= 2 ? TransTypeCode(char(text[1]), char(text[2])) : 0;
  const bool complete = text[0] >= 3 && text[3] == 'C';
  record->GetText(kTransStatus, text);
  const bool posted = text[0] >= 1 && text[1] == 'P';
  switch (tab->search) {
    case tTransTabSearch::kType: return type == tab->newType;
    // A tab text beginning with P takes posted records; any other status tab takes all the rest.
    case tTransTabSearch::kStatus: return tab->text[0] == 'P' ? posted : !posted;
    case tTransTabSearch::kTypeStatus: return type == tab->newType && posted && !complete;
    case tTransTabSearch::kEnteredToday: return record->GetDate(kTransEnterDate) == CurrentDate();
    case tTransTabSearch::kAll: return true;
    case tTransTabSearch::kPeriod:
      return record->GetShort(kTransPeriod) ==
             gPeriods.Offset(gPeriods.CurrentPeriod(), int16_t(-(currentCommand - kFirstPeriodTab)));
    case tTransTabSearch::kFullType:
      // With no third letter in the tab's text, completed or not makes no difference. With C the
      // record must be completed; with another letter, such as I, it must not be, so both "xxI"
      // and a bare "xx" belong, as in TabSearch.
      return type == tab->newType && (tab->text[2] == 0 || (tab->text[2] == 'C') == complete);
    case tTransTabSearch::kYear: break;
  }
  return CTabbedFileList::RecordBelongsInView(slot, record);
}

void CTransList::SaveView() {
  // Without highlighted rows nothing is saved and an earlier saved view stays, so Escape still
  // leads back to that one.
  if (!pane || !pane->list || !selection || pane->list->Highlight().PopCount() == 0) return;
  LongPoint scroll{};
  if (pane->listScroll && pane->listScroll->panorama) pane->listScroll->panorama->GetPosition(scroll);
  auto* view = new CTabView;
  view->ITabView(selection, &pane->list->Highlight(), currentCommand, notedSortField, scroll);
  if (savedView) savedView->Dispose();
  savedView = view;
}

void CTransList::ShowTypePicture() {
  if (!typePicture) return;
  Str255 key;
  StdToP(newFromStatus ? std::string("??") : TransTypeText(newType), key);
  const AppImage* image = FindAppImage(GetPNGResName(key));
  Handle data = nullptr;
  // The picture needs a handle, so the image's bytes are copied into one. A missing image or a
  // failed copy leaves null, which replaces the previous tab's picture.
  if (image && PtrToHand(image->data, &data, Size(image->size)) != noErr) data = nullptr;
  typePicture->SetMacPicture(data);
  typePicture->Refresh();
}

void CTransList::SwitchTab(int32_t command) {
  const tTransTab* tab = FindTransTab(command);
  if (!tab) return;
  const int16_t oldListId = listId;
  // Worked out before currentCommand is overwritten below; running the same tab again neither
  // saves a view nor scrolls home.
  const bool tabChanged = command != currentCommand;
  // A command from a script or the navigator moves the sidebar with it; a view without a
  // row (the orders and quotes) leaves no row highlighted.
  if (const int32_t line = RowOfCommand(command); line >= 0 && sidebar) {
    if (auto* node = dynamic_cast<CHierNavListNode*>(sidebar->PrepareNode(line))) {
      tabSet = node->tabSet;
      currentTab = node->tab;
      sidebar->HighlightLine(line);
    }
  } else if (sidebar) {
    sidebar->HighlightLine(-1);
  }
  listId = tab->listId;
  newType = tab->newType;
  CTransaction::defaultNewType = tab->newType;
  CancelSearch();
  // Must come before currentCommand changes and TabSearch refills the selection, since the saved
  // view records both.
  if (tabChanged) SaveView();
  ShowTypePicture();
  currentCommand = command;
  // Setup reads this back to choose the tab the next window opens on.
  WriteTransSetting(tTransSettingId::kLastListCommand, command);
  BuildFilterPopup();
  if (selection) TabSearch(command, selection);
  // The old list id goes along so that the column layout being left is stored under its own id.
  CommonRebuild(oldListId, tabChanged);
}

void CTransList::CommonRebuild(int16_t oldListId, bool tabChanged, bool resort) {
  if (!pane || !pane->list) return;
  if (oldListId != listId) {
    // The pane still shows the old columns, so it gets the old id back while its sort column and
    // layout are stored. Otherwise they would be saved against the new tab's columns.
    pane->listId = oldListId;
    pane->StoreSortColumn();
    pane->StoreColsOverride();
    pane->listId = listId;
    if (!pane->ApplyColumnOverride()) pane->ReloadColDef();
    if (bar) bar->LoadToolbar(listId, commonTools != 0, filters != 0);
    pane->GetStoredSortColumn();
  }
  // Without a sort the cached rows must still be dropped, because inserted records have moved the
  // rows below them.
  if (resort)
    pane->Resort();
  else
    pane->list->ClearRowCache();
  BuildFilterPopup();
  RebuildRows(false);
  ContentsChanged();
  // Also goes home when the list has become too short for its scroll position, for instance 25
  // rows with row 40 at the top.
  if (tabChanged || pane->list->FirstVisibleRow() >= pane->list->rows) ScrollHome();
}

// ---- refresh ----

int32_t gTransListMerges = 0;

bool MergeNewRecords(CRecList* pane, CSelection* fresh, CSelection* tabRecords, std::vector<int32_t>* rows) {
  CSelection* selection = pane ? pane->selection : nullptr;
  tSelectionOrder order;
  if (!selection || !fresh || !tabRecords || fresh->RecordsInSelection() > CTransList::kMergeLimit ||
      !pane->SortOrder(order))
    return false;
  // A member that left the tab (changed or deleted meanwhile) needs the tab searched anew.
  selection->FirstRecord();  // in step with its table
  // Takes the tab's records away from a copy of the list's; anything left over no longer belongs,
  // and inserting alone could not remove it.
  CSet* left = selection->CopySet();
  left->Difference(tabRecords->Set());
  const bool stayed = left->PopCount() == 0;
  left->Dispose();
  if (!stayed) return false;
  // The new records the tab's search found are those that belong in the view (a record's
  // own test would miss the tab's privilege filter).
  std::vector<int32_t> placed;
  for (fresh->FirstRecord(); !fresh->EndSelection(); fresh->NextRecord()) {
    const int32_t slot = fresh->RecordNumber();
    // Skips new records outside the tab and those already listed, so that none is inserted twice.
    if (!tabRecords->Test(slot) || selection->Test(slot)) continue;
    // Those placed so far are in the tab: the full rebuild starts from them as well.
    const int32_t at = InsertInOrder(selection, order, slot);
    if (at < 0) return false;
    // An insertion pushes down the rows noted at or after it: with 4 and 9 noted, placing another
    // at 4 makes them 5 and 10, and then 4 is added.
    for (int32_t& row : placed) row += row >= at;
    placed.push_back(at);
  }
  if (rows) *rows = std::move(placed);
  return true;
}

void CTransList::Refresh() {
  if (!selection || !pane || !pane->list) return;
  CancelSearch();
  CSelection* fresh = CSelection::New(kTransactionFile, "new");
  // The comparison includes notedSequence itself, so it has to hold the first new number, not the
  // last old one.
  fresh->Search(kSearchNew, kSequenceField, kRelGreaterEqual, int32_t(notedSequence));
  // The tab is searched into a selection of its own, leaving the list's sorted selection intact
  // for a merge.
  CSelection* tabRecords = CSelection::New(kTransactionFile, "tab");
  TabSearch(currentCommand, tabRecords);
  const bool periodsChanged = gPeriods.CurrentPeriod() != builtForPeriod && sidebar && sidebar->list;
  // A few new records are put in their sorted places; otherwise the new records join the
  // list, which then keeps only those of the tab and is sorted by the rebuild.
  std::vector<int32_t> rows;
  // A change of period rules out a merge, since period and year tabs count back from the current
  // period and now stand for others.
  const bool merged = !periodsChanged && MergeNewRecords(pane, fresh, tabRecords, &rows);
  gTransListMerges += merged;
  if (!merged) {
    // Union first, then intersect: a list of 1 and 2 with new records 3 and 4, in a tab holding 1
    // and 3, becomes 1 to 4 and then 1 and 3. Records placed by an abandoned merge do no harm,
    // being in the tab already.
    selection->Union(fresh);
    selection->Intersect(tabRecords);
  }
  tabRecords->Dispose();
  if (periodsChanged) {
    CHierList& tree = *sidebar->list;
    int32_t first = 0;
    for (int32_t i = 1; i <= tree.CountNodes(); ++i)
      if (tree.GetNode(i)->Command() == kFirstPeriodTab) first = i;
    // Removes from the end backwards so that the numbers of the nodes still to go do not shift.
    if (first > 0)
      for (int32_t i = tree.CountNodes(); i >= first; --i) tree.RemoveNode(i);
    AddPeriodsAndReportsToSidebar();
    // Highlights the row again in the rebuilt tree without running the command, as the selection
    // has just been brought up to date.
    InitialCmd(currentCommand, false);
  }
  CommonRebuild(listId, false, !merged);
  pane->list->SelectNone();
  const uint32_t start = GetCurrentTicks();
  if (!merged) {
    // The new records' rows, found together in the order made explicit.
    std::vector<int32_t> slots;
    for (fresh->FirstRecord(); !fresh->EndSelection(); fresh->NextRecord()) slots.push_back(fresh->RecordNumber());
    // Rows start at -1, which the highlighting loop passes over, so a new record outside the tab
    // is not highlighted.
    rows.assign(slots.size(), -1);
    selection->Tabularise();
    if (!slots.empty()) selection->IndexesFromSlots(slots.data(), int32_t(slots.size()), rows.data());
  }
  fresh->Dispose();
  for (const int32_t row : rows) {
    if (row >= 0 && row < pane->list->rows) pane->list->Highlight().Select(row);
    // Checked after each row, so at least one is tried. Past the limit the beep tells the user
    // that highlighting stopped early; the remaining new records are still in the list.
    if (GetCurrentTicks() - start > kHighlightTicks) {
      SysBeep();
      break;
    }
  }
  pane->list->Refresh();
  if (pane->list->Highlight().PopCount() > 0) pane->list->ScrollToSelectionCentred();
  SendSelectionChanged();
}

// ---- finding records ----

void CTransList::SelectBySlot(int32_t slot) {
  if (!selection || !pane || !pane->list) return;
  // Looks in a separate selection, so a slot without a transaction leaves the list and its tab as
  // they were.
  CSelection* probe = CSelection::New(kTransactionFile, "slot");
  probe->Search(kSearchNew, kSlotField, kRelEqual, slot);
  const bool exists = probe->RecordsInSelection() > 0;
  bool posted = false;
  if (exists) {
    auto* record = new CTransaction;
    record->IRecord(probe);
    probe->FirstRecord();
    record->Read();
    Str255 status;
    record->GetText(kTransStatus, status);
    posted = status[0] >= 1 && status[1] == 'P';
    record->Dispose();
  }
  probe->Dispose();
  // A script may name any slot: one without a transaction changes nothing.
  if (!exists) {
    ConsoleOutput("transactions list: no transaction in slot %d", int(slot));
    return;
  }
  // Switches to a tab that can hold the record before the base class looks for its row: the posted
  // tab for a posted one, otherwise the tab of all transactions.
  InitialCmd(posted ? kPostedTab : kAllTab, true);
  BuildFilterPopup();
  CTabbedFileList::SelectBySlot(slot);
}

void CTransList::SelectNew(uint32_t sequenceNumber) {
  InitialCmd(kEnteredTodayTab, true);
  BuildFilterPopup();
  CTabbedFileList::SelectNew(sequenceNumber);
}

// The tab runs once: the tabbed list's own step would choose it again.
void CTransList::SelectMatchingRecords(int32_t command, CSelection* other) {
  InitialCmd(command, true);
  CFileList::SelectMatchingRecords(command, other);
}

void CTransList::FindMatchingRecords(int32_t command, CSelection* other) {
  // Command 0 searches without changing the tab.
  if (command) InitialCmd(command, true);
  CFileList::FindMatchingRecords(command, other);
}

// ---- keys and clicks ----

void CTransList::EscapeToSavedView() {
  // Takes the view out of savedView before switching. SaveView, called on the way, disposes of
  // whatever savedView holds and would free the view still needed here. From here on this method
  // owns it and disposes of it on each way out. The caller must have checked that savedView is
  // set.
  CTabView* back = savedView;
  savedView = nullptr;
  // Switching saves the view left in its place, when it has highlighted rows.
  InitialCmd(back->value, true);
  if (!selection || !pane || !pane->list) {
    back->Dispose();
    return;
  }
  // Keeps the records that are both in the tab now and in the saved view, so those that have since
  // left the tab do not come back.
  if (back->selection) selection->Intersect(back->selection);
  // -999 stands for no sort column. The field is turned back into a column of the present layout,
  // and the current sort stays if that gives none.
  const int16_t column = back->shortValue == -999 ? int16_t(-999) : pane->FieldToColumn(back->shortValue);
  if (column >= 0) {
    pane->sortColumn = column;
    pane->Resort();
  }
  RebuildRows(false);
  // The highlight is kept by row number, so it is restored only when the number of rows is
  // unchanged; otherwise it would mark other transactions. The scroll position depends on the same
  // condition.
  if (back->highlight && back->highlight->Extent() == pane->list->Highlight().Extent()) {
    for (int32_t row = 0; row < back->highlight->Extent(); ++row)
      pane->list->Highlight().SetState(row, back->highlight->Test(row));
    if (back->scroll.v >= 0 && back->scroll.v < pane->list->rows && pane->listScroll && pane->listScroll->panorama)
      pane->listScroll->panorama->SetPosition(back->scroll);
  }
  pane->list->Refresh();
  ContentsChanged();
  SendSelectionChanged();
  back->Dispose();
  if (bar) bar->Refresh();
}

void CTransList::CycleFolder(bool back) {
  if (!sidebar || !sidebar->list) return;
  const int16_t folders = 3;
  CHierList& tree = *sidebar->list;
  for (int16_t step = 1; step < folders; ++step) {
    // Tries the other two sets in turn and wraps round: from set 0, forwards gives 1 then 2,
    // backwards 2 then 1. The first with a row of the same tab number is taken; if neither has
    // one, nothing changes.
    const int16_t next = int16_t((tabSet + (back ? folders - step : step)) % folders);
    for (int32_t i = 1; i <= tree.CountNodes(); ++i) {
      auto* node = dynamic_cast<CHierNavListNode*>(tree.GetNode(i));
      if (!node || !node->command || node->tabSet != next || node->tab != currentTab) continue;
      // Reveal counts nodes from 0 while GetNode counts from 1. Opening folders moves the lines,
      // so the sidebar is reloaded before the node's line is looked up.
      tree.Reveal(i - 1);
      sidebar->Reload();
      sidebar->HighlightLine(tree.IndexToLine(i));
      ItemHit(kTreeItem);
      return;
    }
  }
}

void CTransList::DoKeyDown(int key, CMachineEvent* event) {
  // While the user types in the search field, Escape and Tab go to the base class and do not
  // switch views.
  if (bar && bar->searchField && GetGopher() == static_cast<CBureaucrat*>(bar->searchField)) {
    CTabbedFileList::DoKeyDown(key, event);
    return;
  }
  if (key == kEscapeKey && savedView) {
    EscapeToSavedView();
    return;
  }
  if (key == kTabKey) {
    CycleFolder(CListPane::KeyHeld(event, shiftKey));
    return;
  }
  CTabbedFileList::DoKeyDown(key, event);
}

void CTransList::ItemHit(int16_t item) {
  // Noted before the click is acted on, because SaveView stores it for the view being left. A
  // field is kept rather than a column, as column positions differ between tabs.
  if (pane) notedSortField = pane->sortColumn == -999 ? int16_t(-999) : pane->ColumnToField(pane->sortColumn);
  if (item == kTreeItem && sidebar) {
    const int32_t line = sidebar->HighlightedLine();
    auto* node = line >= 0 ? dynamic_cast<CHierNavListNode*>(sidebar->PrepareNode(line)) : nullptr;
    // A click on a folder heading, whose command is 0, leaves the current tab alone.
    if (node && node->command) {
      tabSet = node->tabSet;
      InitialCmd(node->command, true);
    }
    return;
  }
  CTabbedFileList::ItemHit(item);
}

// ---- opening ----

CTransList* OpenTransList() {
  // One list window at a time: an open one is brought forward with its tab and selection
  // unchanged.
  if (gTransactionList) {
    if (gTransactionList->window) gTransactionList->window->Select();
    return gTransactionList;
  }
  CSelection* transactions = CSelection::New(kTransactionFile, "transactions");
  if (!transactions) return nullptr;
  // The list starts empty, since the starting tab's search fills the selection.
  transactions->ClearSelection();
  auto* record = new CTransaction;
  record->IRecord(transactions);
  auto* window = new CTransList;
  if (!window->IFileList(CTransList::kForm, 999, transactions, CTransList::kEntryForm, CTransList::kEntryClass,
                         record))
    return nullptr;
  if (window->window) window->window->Select();
  return window;
}
