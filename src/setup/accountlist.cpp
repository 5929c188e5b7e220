// The accounts list: its views, its pane and its deletion. Each account goes in its own
// database transaction, so a run stopped part-way leaves those already deleted or merged
// as they are and the rest untouched.
#include "setup/accountlist.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/changenotify.h"
#include "app/shell/shellhelpers.h"
#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/views/hierlist.h"
#include "framework/views/sidebarstatus.h"
#include "framework/views/window.h"
#include "lists/listpane.h"
#include "lists/toolbar/toolbar.h"
#include "model/document/docglobals.h"
#include "model/ledgers/accounts.h"
#include "posting/codes/coderecords.h"
#include "posting/codes/mergewindows.h"
#include "posting/codes/updateledgers.h"
#include "schema/schema.h"

// Shows the chart of accounts beside a sidebar of views and deletes the accounts highlighted in
// it. A view command reaches SwitchView, which makes it the current command and stores its index
// in the document; PerformTabSearch and RecordBelongsInView then both work from that current
// command, one by searching the table, the other by testing a record in memory. Deletion turns the
// highlighted rows into sequence numbers first, and DeleteAccounts reads each account afresh from
// its number. This pointer is the open list: Setup sets it at its end, Dispose clears it, and
// OpenAccountsList relies on it to keep to one window.
CAccountList* gAccountsList = nullptr;

namespace {

constexpr int16_t kAccountSequenceField = 1;
constexpr int16_t kItalicStyle = 2;
// The array of three takes a literal of two letters and its terminator, so a code of another
// length does not compile.
constexpr uint16_t T(const char (&two)[3]) { return TwoLetterCode(two); }

using By = tAccountView::tBy;

// A blank System is stored as zeros or as two spaces.
bool HasSystemType(uint16_t system) { return (system >> 8) > ' '; }

}  // namespace

// ---- the views ----

const std::vector<tAccountView>& AccountViews() {
  // A parent view does not gather the codes of the views under it: Balance Sheet repeats those of
  // Assets, Liabilities and Shareholders' Funds, and Profit and Loss those of its two. A type code
  // added to one of them must be added to its parent as well.
  static const std::vector<tAccountView> views = {
      {1, "All", 125301, By::kAll, {}},
      {2, "Balance Sheet", 125309, By::kType, {T("CA"), T("TA"), T("FA"), T("CL"), T("TL"), T("SF")}},
      {3, "Assets", 125302, By::kType, {T("CA"), T("TA"), T("FA")}},
      {3, "Liabilities", 125303, By::kType, {T("CL"), T("TL")}},
      {3, "Shareholders' Funds", 125306, By::kType, {T("SF")}},
      {2, "Profit and Loss", 125310, By::kType, {T("IN"), T("SA"), T("EX"), T("CS")}},
      {3, "Sales and Income", 125304, By::kType, {T("IN"), T("SA")}},
      {3, "Cost of Sales and Expenses", 125305, By::kType, {T("EX"), T("CS")}},
      {2, "Bank Accounts", 125308, By::kSystem, {T("BK")}},
      {2, "System Accounts", 125307, By::kSystem, {}},
  };
  return views;
}

// The pointer leads into the static table, so it stays good for the whole run and is not to be
// disposed.
const tAccountView* FindAccountView(int32_t command) {
  for (const tAccountView& view : AccountViews())
    if (view.command == command) return &view;
  return nullptr;
}

// Index 8 gives 125309, Balance Sheet, although that is the second row of the sidebar; index 12
// falls back to 125301.
int32_t AccountViewCommandForIndex(int32_t index) {
  // The stored index counts the commands in their own order, not the sidebar's.
  return index >= 0 && index <= 9 ? CAccountList::kAllView + index : CAccountList::kAllView;
}

// The reverse of AccountViewCommandForIndex: 125309 gives 8. The "All" command and anything
// outside the ten views give 0.
int32_t AccountViewIndexForCommand(int32_t command) {
  return command > CAccountList::kAllView && command <= CAccountList::kAllView + 9 ? command - CAccountList::kAllView
                                                                                   : 0;
}

uint8_t StoredAccountsListView() { return gGlobals.Byte(5, kAccountsListViewAt); }

void StoreAccountsListView(uint8_t index) { gGlobals.SetByte(5, kAccountsListViewAt, index); }

namespace {

// The sidebar icon of each view, drawn by the image tool.
int16_t ViewIcon(int32_t command) { return int16_t(command - 125301 + 12581); }

// Answers for one record what ViewSearch asks of the table, so a change to either has to be made
// in both.
bool AccountInView(const tAccountView& view, uint16_t type, uint16_t system) {
  switch (view.by) {
    case By::kAll: return true;
    case By::kType: return std::find(view.codes.begin(), view.codes.end(), type) != view.codes.end();
    case By::kSystem:
      // Codes compare as numbers, first letter in the high byte, which is alphabetical order. "BK"
      // lies between "AP" and "PL"; a blank system type lies below "AP" and stays out. A system
      // code outside these bounds would be missed here and in ViewSearch.
      if (view.codes.empty()) return system >= T("AP") && system <= T("PL");
      return std::find(view.codes.begin(), view.codes.end(), system) != view.codes.end();
  }
  return false;
}

// One account by its sequence number, read; null when it is gone.
CAccount* ReadAccount(uint32_t sequence) {
  // The account returned keeps this selection, so the two must be given up together through
  // DisposeAccount. The failing paths dispose of what they made themselves.
  CSelection* one = CSelection::New(kAccountFile, "account");
  one->Search(kSearchNew, kAccountSequenceField, kRelEqual, int32_t(sequence));
  // None is found when the account has gone since its number was noted, for instance earlier in
  // the same deletion run.
  if (one->RecordsInSelection() != 1) {
    one->Dispose();
    return nullptr;
  }
  auto* account = new CAccount;
  account->IRecord(one);
  one->FirstRecord();
  account->Read();
  if (account->ReadError() != noErr) {
    account->Dispose();
    one->Dispose();
    return nullptr;
  }
  return account;
}

void DisposeAccount(CAccount* account) {
  if (!account) return;
  // The selection is fetched while the account still exists, since it can't be asked for it after
  // Dispose.
  CSelection* selection = account->Selection();
  account->Dispose();
  if (selection) selection->Dispose();
}

// Counts over the whole table, whatever view is showing. The account being deleted counts itself,
// so 1 means there is no other.
int32_t AccountsOfSystemType(uint16_t system) {
  CSelection* same = CSelection::New(kAccountFile, "system");
  same->Search(kSearchNew, CAccount::kSystem, kRelEqual, int(system));
  const int32_t count = same->RecordsInSelection();
  same->Dispose();
  return count;
}

// The account and its ledgers, gone in one database transaction; false with the text when
// anything was refused, nothing then written.
bool DeleteUnusedAccount(CAccount* account, std::string* why) {
  // The code is copied out before the record is deleted, because UpdateLedgers still needs it
  // afterwards to find the ledgers.
  Str255 code, none = {0};
  account->RCode(code);
  return RunAbortable(kTransDeleteRecord, [&](std::string& text) {
    if (!account->Selection()->TryDeleteSelection()) {
      text = "The account " + PToStd(code) + " could not be deleted.";
      return false;
    }
    return UpdateLedgers(chgDeleteAccount, code, none, &text);
  }, why);
}

}  // namespace

// ---- the pane ----

std::string CAcctListPane::BuildSelectString() { return CRecordList::BuildSelectString() + "\tSystem"; }

int16_t CAcctListPane::TypeCellStyle(int32_t row) {
  if (!record || row < 0 || row >= rows) return 0;
  // The record is shared by all rows, so the row has to be read into it before its system type is
  // asked for.
  PrepareLineForDrawing(row);
  return HasSystemType(static_cast<CAccount*>(record)->RSystem()) ? kItalicStyle : 0;
}

void CAcctListPane::DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) {
  // The column is known by its field and not its position, so the italics follow Type wherever a
  // column set puts it. The bounds are tested before cols is indexed.
  const bool typeColumn = column >= 0 && column < columns && cols[size_t(column)].field == CAccount::kType;
  if (typeColumn && record && UsingHQ() && HasSystemType(static_cast<CAccount*>(record)->RSystem())) {
    // Italic is in force around this one cell; SelectFont follows so that it does not carry over
    // to the next.
    CanvasCreateFont(GetFontName(), GetFontSize(), kItalicStyle);
    CRecordList::DrawCell(row, column, rect, align);
    SelectFont();
    return;
  }
  CRecordList::DrawCell(row, column, rect, align);
}

CRecordList* CAcctRecList::MakeRecordList() { return new CAcctListPane; }

// ---- the window ----

CAccountList::CAccountList() {
  sidebarItem = kSidebarItem;
  stripItem = kStripItem;
}

// Without document globals the ordinary set, 998, applies. The method is static because
// OpenAccountsList needs the answer before a window exists.
int16_t CAccountList::ColumnSetForDocument() {
  return gDocGlobals && gDocGlobals->gstProcessingSuppressed ? kNoTaxColumnSet : kColumnSet;
}

void CAccountList::Setup(CObject* data) {
  auto* record = dynamic_cast<CRecord*>(data);
  colourField = CAccount::kColour;
  // Set before IRecList, which builds the pane from it.
  listId = ColumnSetForDocument();
  auto* recList = new CAcctRecList;
  recList->IRecList(this, listId, selection, kListItem, false, false, true, record);
  pane = recList;
  CForm::Setup(data);
  if (pane && pane->list) pane->list->BecomeGopher();
  InstallSidebar(new CHierNavList);
  if (sidebar && sidebar->list) {
    // The cast holds because the sidebar was given a CHierNavList just above.
    auto* tree = static_cast<CHierNavList*>(sidebar->list);
    int16_t tab = 0;
    for (const tAccountView& view : AccountViews())
      if (CHierNavListNode* node = tree->AddNode(view.level, view.title, 0, tab++, view.command))
        node->iconId = ViewIcon(view.command);
    sidebar->Reload();
  }
  // The stored byte is unchecked, so one beyond 9 is put back to 0 in the document too, not just
  // for this window.
  uint8_t index = StoredAccountsListView();
  if (index > 9) {
    index = 0;
    StoreAccountsListView(0);
  }
  const int32_t start = AccountViewCommandForIndex(index);
  HighlightViewRow(start);
  // The current command must stand before the closing DoCommand, whose first search would
  // otherwise have no view to go by.
  currentCommand = start;
  InsertToolbar();
  // The strip goes directly under the sidebar: a sidebar at 40 and 300 high puts it at 340.
  if (CPane* scroll = GetPane(kSidebarItem, 0); scroll && strip) {
    strip->Place(strip->hLocation, scroll->vLocation + scroll->height, true);
    strip->vSizing = sizeFIXEDBOTTOM;
  }
  gAccountsList = this;
  DoCommand(kFindAllCommand);
}

void CAccountList::Dispose() {
  // Compared first, so that closing a list that is not the registered one leaves the pointer
  // alone.
  if (gAccountsList == this) gAccountsList = nullptr;
  CTabbedFileList::Dispose();
}

void CAccountList::ViewSearch(int32_t command, CSelection* sel) {
  const tAccountView* view = FindAccountView(command);
  if (!view || view->by == By::kAll) {
    sel->AllRecords();
  } else if (view->by == By::kSystem && view->codes.empty()) {
    // A new search from "AP" up, then narrowed to "PL" and below, leaves the range between them,
    // both ends included.
    sel->Search(kSearchNew, CAccount::kSystem, kRelGreaterEqual, int(T("AP")));
    sel->Search(kSearchNarrow, CAccount::kSystem, kRelLessEqual, int(T("PL")));
  } else {
    const int16_t field = view->by == By::kSystem ? CAccount::kSystem : CAccount::kType;
    // The first code starts a new selection and the later ones extend it: Liabilities searches for
    // CL, then adds TL.
    int16_t mode = kSearchNew;
    for (uint16_t code : view->codes) {
      sel->Search(mode, field, kRelEqual, int(code));
      mode = kSearchExtend;
    }
  }
  // The level narrows after the codes are gathered; done earlier, a later extending search would
  // bring hidden accounts back. A user of level 3 sees accounts of levels 0 to 3, and one of level
  // 5 or more sees every level.
  const int16_t level = GetLoggedInUserSecurityLevel();
  if (level < 5) sel->Search(kSearchNarrow, CAccount::kSecurityLevel, kRelLessEqual, int(level));
  ApplyCurrentFilter(sel);
}

void CAccountList::PerformTabSearch(CSelection* sel) { ViewSearch(currentCommand, sel); }

bool CAccountList::RecordBelongsInView(int32_t slot, CRecord* record) {
  auto* account = dynamic_cast<CAccount*>(record);
  const tAccountView* view = FindAccountView(currentCommand);
  // A chosen filter is not tested here, so the inherited method decides then, as it does for a
  // record that is no account.
  if (!account || !view || FilterChosen()) return CTabbedFileList::RecordBelongsInView(slot, record);
  const int16_t level = GetLoggedInUserSecurityLevel();
  if (level < 5 && int16_t(account->GetShort(CAccount::kSecurityLevel)) > level) return false;
  return AccountInView(*view, account->RType(), account->RSystem());
}

void CAccountList::SwitchView(int32_t command) {
  CancelSearch();
  HighlightViewRow(command);
  // Set before RunView, because PerformTabSearch takes the view from it.
  currentCommand = command;
  StoreAccountsListView(uint8_t(AccountViewIndexForCommand(command)));
  BuildFilterPopup();
  RunView();
}

void CAccountList::ReloadColumns() {
  const int16_t wanted = ColumnSetForDocument();
  if (wanted == listId || !pane || !pane->list) return;
  // Sort column and column overrides are stored while both ids still name the old set; after the
  // ids change they would be filed under the new one.
  pane->StoreSortColumn();
  pane->StoreColsOverride();
  listId = wanted;
  pane->listId = wanted;
  // The new set's own definition is loaded when there is no override to apply.
  if (!pane->ApplyColumnOverride()) pane->ReloadColDef();
  if (bar) bar->LoadToolbar(listId, commonTools != 0, filters != 0);
  pane->GetStoredSortColumn();
}

void CAccountList::DoCommand(int32_t command) {
  // View commands are tried first, as their numbers come from the table and have no case below.
  if (FindAccountView(command)) {
    SwitchView(command);
    return;
  }
  switch (command) {
    case kFindAllCommand:
      RunView();
      return;
    case kTableChanged:
      // Columns come before rows, since a change in the document's tax setting may call for the
      // other column set.
      ReloadColumns();
      RunView();
      return;
    case kExportCommand:
    case kEnquiryCommand:
      // The chart's export and the account enquiry are not there yet: their commands stay dim.
      return;
    case kDeleteCommand:
      DeleteHighlight(kDeleteKind);
      return;
    default:
      break;
  }
  SetAlertParams("Account...");
  CTabbedFileList::DoCommand(command);
}

void CAccountList::UpdateMenus() {
  CTabbedFileList::UpdateMenus();
  const int32_t highlighted = pane && pane->list ? pane->list->Highlight().PopCount() : 0;
  Str255 noun;
  StdToP("Account", noun);
  AdjustEditMenu(noun, highlighted != 1);
  if (!gBartender) return;
  // Dimmed after the inherited update, which could otherwise leave them enabled.
  gBartender->DisableCmd(kExportCommand);
  gBartender->DisableCmd(kEnquiryCommand);
}

void CAccountList::SelectBySlot(int32_t slot) {
  // The account may lie outside the present view, so "All" is shown first; that also becomes the
  // remembered view.
  if (currentCommand != kAllView) SwitchView(kAllView);
  CTabbedFileList::SelectBySlot(slot);
}

void CAccountList::DeleteHighlight(int16_t) {
  if (!selection || !pane || !pane->list) return;
  SingleUser single;
  CRecordList* list = pane->list;
  list->Disable();
  // The highlighted accounts in the list's order, less those open in entry windows.
  auto* doomed = static_cast<CSelection*>(selection->Copy());
  CSet* rows = list->Highlight().Copy();
  doomed->UseSubset(rows);
  rows->Dispose();
  RemoveOpenRecordsFromSelection(doomed);
  std::set<uint32_t> free;
  for (doomed->FirstRecord(); !doomed->EndSelection(); doomed->NextRecord()) free.insert(doomed->SequenceNumber());
  doomed->Dispose();
  std::vector<uint32_t> chosen;
  // The set is ordered by sequence number, so the rows are walked again to get the order on
  // screen. Numbers are gathered before anything is deleted, because row positions shift as
  // accounts go.
  for (int32_t row = 0; row < list->rows; ++row) {
    if (!list->Highlight().Test(row)) continue;
    selection->SeekToIndex(row);
    if (free.count(selection->SequenceNumber())) chosen.push_back(selection->SequenceNumber());
  }
  DeleteAccounts(chosen, MergeAccountFromList);
  // Sent whatever DeleteAccounts answers: a run that was stopped may already have deleted some
  // accounts.
  NotifyFilesChanged({kAccountFile, kLedgerFile});
  // The highlight is by row, and after the search the same rows could hold other accounts.
  list->SelectNone();
  DoCommand(kTableChanged);
  list->Enable();
}

bool DeleteAccounts(const std::vector<uint32_t>& sequences, const std::function<bool(ConstStringPtr code)>& merge) {
  // A first pass just counts, so that one question covers the run. With nothing deletable no
  // question is asked; a refusal ends it with nothing changed.
  int32_t deletable = 0;
  for (uint32_t sequence : sequences)
    if (CAccount* account = ReadAccount(sequence)) {
      if (account->IsDeletable()) ++deletable;
      DisposeAccount(account);
    }
  if (deletable > 0 && !ConfirmDelete(CAccountList::kDeleteKind, 0, deletable)) return false;
  for (uint32_t sequence : sequences) {
    CAccount* account = ReadAccount(sequence);
    // An account gone in the meantime is passed over and does not stop the run.
    if (!account) continue;
    Str255 code;
    account->RCode(code);
    const uint16_t system = account->RSystem();
    // Exactly one of four courses follows: busy, unused, only one of its type, or in use.
    // IsDeletable is not asked of a busy account.
    const bool busy = account->IsBusy(), unused = !busy && account->IsDeletable();
    // The sole AP account, when in use, gets the Stop or Skip question and no merge; with two AR
    // accounts, one in use goes to the merge.
    const bool onlyOfType = !busy && !unused && HasSystemType(system) && AccountsOfSystemType(system) == 1;
    std::string why;
    bool go = true;
    if (busy) {
      // A busy account is reported and left, and the run goes on to the next.
      SimpleAlert("Record cannot be deleted", "Code is in use on an open entry screen");
    } else if (unused) {
      go = DeleteUnusedAccount(account, &why);
      if (!go) SimpleAlert("Account cannot be deleted", why.c_str());
    } else if (onlyOfType) {
      SetAlertParams(PToStd(code));
      // Answer 1 is Stop and ends the run; Skip leaves this account and carries on.
      go = SimpleAlert("Account cannot be deleted",
                       "The account \"^0\" is the only system account of its type. It cannot be deleted.", 3, nullptr,
                       "Stop", "Skip") != 1;
    }
    // Given up before the merge, which may delete the same record; the code was copied out above.
    DisposeAccount(account);
    // In use: it can only go by merging it into another; a merge not made ends the run.
    if (!busy && !unused && !onlyOfType) go = merge(code);
    if (!go) return false;
  }
  return true;
}

CAccountList* OpenAccountsList() {
  if (gAccountsList) {
    if (gAccountsList->window) gAccountsList->window->Select();
    return gAccountsList;
  }
  CSelection* accounts = CSelection::New(kAccountFile, "accounts");
  accounts->AllRecords();
  auto* record = new CAccount;
  record->IRecord(accounts);
  auto* made = new CAccountList;
  if (!made->IFileList(CAccountList::kForm, CAccountList::ColumnSetForDocument(), accounts, CAccountList::kEntryForm,
                       CAccountList::kEntryClass, record))
    return nullptr;
  if (made->window) made->window->Select();
  return made;
}
