// The names list: its sidebar rows, its pane, its sums and its deletion. Each name goes in
// its own database transaction, so a run stopped part-way leaves the names already deleted
// or merged as they are and the rest untouched.
#include "receivables/nameslist/namelist.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/shell/changenotify.h"
#include "app/shell/shellhelpers.h"
#include "app/windows/windowfactory.h"
#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/core/contextmenu.h"
#include "framework/views/hierlist.h"
#include "framework/views/sidebarstatus.h"
#include "framework/views/window.h"
#include "lists/heading.h"
#include "lists/listpane.h"
#include "lists/listwindows.h"
#include "lists/search/sumwindow.h"
#include "lists/sortbox.h"
#include "lists/columnsoverride.h"
#include "lists/toolbar/toolbar.h"
#include "model/business/names.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/currency.h"
#include "model/transactions/payments.h"
#include "posting/codes/coderecords.h"
#include "posting/codes/mergewindows.h"
#include "posting/corrections/refundform.h"
#include "receivables/history/history.h"
#include "schema/schema.h"

// Shows names in a list window whose sidebar rows sort them by customer and supplier type, and
// sums, deletes or merges the highlighted ones. One table of rows drives it: a row's command leads
// to its index, and the index to its search, membership test, column set and mask. DoCommand
// passes a row command to SwitchRow, which swaps the columns if they differ and runs the view
// again, while PerformTabSearch supplies the row's search. Two columns, the balance and the
// overpayment marker, are computed, so they have their own text, expression and sort key here.
// gNamesList points at the open window, so that opening the list again brings that window forward.
CNameList* gNamesList = nullptr;
// An index into NameListRows, not a command. RememberedRowCommand puts it back to 0 when it lies
// beyond the table.
uint8_t gNamesListRow = 0;
// SwitchRow sets this from the row's typeMask; the starting 2048 is the mask of the "All" row.
int16_t gNamesTypeMask = 2048;
// The hooks may be unset, so each is tested before it is called, and UpdateMenus dims the commands
// whose hook is missing.
NameListHooks gNameListHooks;

namespace {

using By = tNameListRow::tBy;

constexpr int16_t kNameSequenceField = 1;
constexpr int16_t kOverpaymentAlertNumber = 169;
// The bullet's code in the single-byte ordering the marker's key keeps.
constexpr uint8_t kMarkerKey = 0xA5;
constexpr const char* kBullet = "\xE2\x80\xA2";

// One name by its sequence number, read; null when it is gone.
CName* ReadNameBySequence(uint32_t sequence) {
  // On success this selection lives on as the name's own, so the caller must release both through
  // DisposeName. On either failure it is disposed here and the caller gets null.
  CSelection* one = CSelection::New(kNameFile, "name");
  one->Search(kSearchNew, kNameSequenceField, kRelEqual, int32_t(sequence));
  if (one->RecordsInSelection() != 1) {
    one->Dispose();
    return nullptr;
  }
  auto* name = new CName;
  name->IRecord(one);
  one->FirstRecord();
  name->Read();
  if (name->ReadError() != noErr) {
    name->Dispose();
    one->Dispose();
    return nullptr;
  }
  return name;
}

void DisposeName(CName* name) {
  if (!name) return;
  // The selection is fetched first because the name can't be asked for it once disposed, and it
  // goes last because the name refers to it.
  CSelection* selection = name->Selection();
  name->Dispose();
  if (selection) selection->Dispose();
}

}  // namespace

// ---- the rows ----

const std::vector<tNameListRow>& NameListRows() {
  // The order matters: a row's index is what gNamesListRow remembers and what numbers the sidebar
  // nodes, so a row inserted in the middle shifts the remembered one. Commands don't follow this
  // order, so go from one to the other through NameListRowOfCommand.
  static const std::vector<tNameListRow> rows = {
      {1, "All", 125206, By::kAll, 0, 983, 2048},
      {2, "Suppliers", 125201, By::kSupplierAtLeast, 1, 957, 1},
      {3, "Cash-only Suppliers", 125208, By::kSupplierIs, 1, 957, 1},
      {3, "Creditors (Credit Suppliers)", 125203, By::kSupplierIs, 2, 967, 2},
      {2, "Customers", 125202, By::kCustomerAtLeast, 1, 956, 256},
      {3, "Cash-only Customers", 125207, By::kCustomerIs, 1, 956, 256},
      {3, "Debtors (Credit Customers)", 125204, By::kCustomerIs, 2, 968, 512},
      {2, "Others", 125205, By::kNeither, 0, 983, 0},
  };
  return rows;
}

// Gives -1 for a command that is no row; DoCommand relies on that to tell sidebar rows from other
// commands.
int32_t NameListRowOfCommand(int32_t command) {
  const auto& rows = NameListRows();
  for (size_t row = 0; row < rows.size(); ++row)
    if (rows[row].command == command) return int32_t(row);
  return -1;
}

// The number is the command's distance from kFirstRowCommand, not the row's index; SelectTabByNum
// adds the same base back. A row outside the table gives 0.
int16_t NameListFilterNumber(int32_t row) {
  if (row < 0 || row >= int32_t(NameListRows().size())) return 0;
  return int16_t(NameListRows()[size_t(row)].command - CNameList::kFirstRowCommand);
}

// Tests in memory what NameRowSearch asks of the database, so a change to one needs the same
// change in the other. A name with customer type 2, supplier type 0 and kind 1 belongs under
// "All", "Customers" (2 >= 1) and "Debtors" (2 == 2), but not under "Cash-only Customers" (2 is
// not 1).
bool NameInRow(int32_t row, int16_t customerType, int16_t supplierType, int16_t kind) {
  if (row < 0 || row >= int32_t(NameListRows().size())) return false;
  const tNameListRow& view = NameListRows()[size_t(row)];
  if (view.by == By::kAll) return true;
  if (kind <= 0) return false;  // templates show under "All" alone
  switch (view.by) {
    case By::kSupplierAtLeast: return supplierType >= view.type;
    case By::kSupplierIs: return supplierType == view.type;
    case By::kCustomerAtLeast: return customerType >= view.type;
    case By::kCustomerIs: return customerType == view.type;
    case By::kNeither: return customerType == 0 && supplierType == 0;
    case By::kAll: break;
  }
  return true;
}

void NameRowSearch(int32_t row, CSelection* sel) {
  // A row outside the table is searched as row 0, "All", so the selection is filled in that case
  // too.
  if (row < 0 || row >= int32_t(NameListRows().size())) row = 0;
  const tNameListRow& view = NameListRows()[size_t(row)];
  switch (view.by) {
    case By::kAll:
      sel->AllRecords();
      return;
    case By::kSupplierAtLeast:
      sel->Search(kSearchNew, CName::kSupplierType, kRelGreaterEqual, int(view.type));
      break;
    case By::kSupplierIs:
      sel->Search(kSearchNew, CName::kSupplierType, kRelEqual, int(view.type));
      break;
    case By::kCustomerAtLeast:
      sel->Search(kSearchNew, CName::kCustomerType, kRelGreaterEqual, int(view.type));
      break;
    case By::kCustomerIs:
      sel->Search(kSearchNew, CName::kCustomerType, kRelEqual, int(view.type));
      break;
    case By::kNeither:
      sel->Search(kSearchNew, CName::kCustomerType, kRelEqual, 0);
      // "Others" takes two searches: the second narrows the first, leaving names whose customer
      // and supplier types are both 0.
      sel->Search(kSearchNarrow, CName::kSupplierType, kRelEqual, 0);
      break;
  }
  // Drops templates, whose kind is 0 or less, from the typed rows. "All" has returned before this
  // and keeps them.
  sel->Search(kSearchNarrow, CName::kKind, kRelGreater, 0);
}

// A name that is both customer and supplier counts by its debtor side alone: with customer type 1,
// a debtor total of 150 and a creditor balance of 40, it gives 150, not a net 110. Only a customer
// type of 0 or less gives the creditor balance.
double NameOwing(const CName& name) { return name.RCustType() > 0 ? name.RDTotalBal() : name.RCCurrent(); }

void Owing_fn(CRecord* record, void* key) {
  auto* name = dynamic_cast<CName*>(record);
  const double owing = name ? NameOwing(*name) : 0;
  // The key buffer is the double that SelectColumn describes to SortGeneral. Copying bytes makes
  // no demand on how the buffer is aligned.
  std::memcpy(key, &owing, sizeof owing);
}

bool NameHasOverpayment(uint32_t nameSequence) {
  // Overpayments are payments filed under a special invoice ID made from the name's sequence
  // number, so one payment under that ID is enough. This costs a search for each call.
  return !PaymentsByInvoice(OverpaymentInvoiceID(nameSequence)).empty();
}

namespace {

// While a sort by the marker runs: the names that hold an overpayment, found by one search
// of the Payments table (InvoiceIDs below zero) rather than a search for each name.
const std::unordered_set<uint32_t>* gNamesHoldingOverpayments = nullptr;

std::unordered_set<uint32_t> NamesHoldingOverpayments() {
  std::unordered_set<uint32_t> names;
  CSelection* held = CSelection::New(kPaymentsFile, "overpayments held");
  // Being below zero only narrows the candidates; IsOverpaymentID decides on each link. Clearing
  // the top bit then gives back the name: an invoice ID of -2147483643, in bits 0x80000005,
  // belongs to name 5.
  held->Search(kSearchNew, CPayment::kInvoiceID, kRelLess, int32_t(0));
  for (const tPaymentLink& link : PaymentsIn(held))
    if (IsOverpaymentID(link.invoice)) names.insert(uint32_t(link.invoice) & 0x7FFFFFFFu);
  held->Dispose();
  return names;
}

}  // namespace

void OP_fn(CRecord* record, void* key) {
  auto* place = static_cast<uint8_t*>(key);
  // The key is a Pascal string of one character, a length byte of 1 and then a space or the
  // marker, which fills exactly the 2 bytes SelectColumn declares. A record without a selection
  // keeps the space.
  place[0] = 1;
  place[1] = ' ';
  if (!record || !record->Selection()) return;
  const uint32_t sequence = record->Selection()->SequenceNumber();
  // While a marker sort runs, the set found beforehand answers; at other times the pointer is null
  // and the name gets its own search.
  if (gNamesHoldingOverpayments ? gNamesHoldingOverpayments->count(sequence) != 0 : NameHasOverpayment(sequence))
    place[1] = kMarkerKey;
}

// ---- sums ----

tNameSums SumNames(CSelection* names) {
  tNameSums sums;
  if (!names) return sums;
  auto* name = new CName;
  name->IRecord(names);
  const int32_t count = names->RecordsInSelection();
  ProgressScope progress(kSummingMessage, count, true);
  int32_t i = 0;
  for (names->FirstRecord(); !names->EndSelection(); names->NextRecord(), ++i) {
    // One CName serves the whole run, each record being loaded over the last in its image buffer.
    // Both totals are gathered whatever the name's types are; NameSumLines and Sum pick the one to
    // show.
    names->LoadRecord(name->ImageBuffer());
    sums.creditors += name->RCCurrent();
    sums.debtors += name->GetMoney(CName::kDBalance);
    ++sums.count;
    // A stop seen on the last name doesn't count, since the totals are then complete: with 3
    // names, a stop at i = 2 fails 3 < 3, while one at i = 1 ends the run as stopped.
    if (progress.Step() && i + 1 < count) {
      sums.stopped = true;
      break;
    }
  }
  name->Dispose();
  return sums;
}

std::vector<std::pair<std::string, std::string>> NameSumLines(int32_t row, const tNameSums& sums) {
  std::vector<std::pair<std::string, std::string>> lines;
  lines.emplace_back("Number of selected names:", std::to_string(sums.count));
  // The count line always comes first, and a second line follows only for the debtors and
  // creditors rows. Sum relies on this when it reads lastSum[0] and tests for a size above 1.
  const int32_t command = row >= 0 && row < int32_t(NameListRows().size()) ? NameListRows()[size_t(row)].command : 0;
  Str255 none = {0};
  if (command == CNameList::kDebtorsRow)
    lines.emplace_back("Total Owing from Debtors:", FormatCurrency(sums.debtors, none, 1));
  else if (command == CNameList::kCreditorsRow)
    lines.emplace_back("Total Owed to Creditors:", FormatCurrency(sums.creditors, none, 1));
  return lines;
}

// ---- the pane ----

std::string CNameListPane::PseudoFieldExpr(int16_t field) {
  switch (field) {
    // The same rule as NameOwing, written as an expression; the two must agree, or the column's
    // text and its sort order would differ.
    case kBalanceField: return "If(CustomerType > 0, DBalance, CCurrent)";
    // Subtracting hex 80000000 from the sequence number gives the overpayment invoice ID, the
    // reverse of the masking in NamesHoldingOverpayments: name 5 looks up -2147483643.
    case kMarkerField: return "Lookup(SequenceNumber - #80000000, `Payments.CashTrans`)";
    default: return CRecordList::PseudoFieldExpr(field);
  }
}

// Currency is added after the columns' own items, so their positions stay as the base class built
// them.
std::string CNameListPane::BuildSelectString() { return CRecordList::BuildSelectString() + "\tCurrency"; }

void CNameListPane::GetText(int32_t row, int16_t column, StringPtr text) {
  text[0] = 0;
  auto* name = dynamic_cast<CName*>(record);
  // A column out of range, or a record that isn't a CName, is left to the base class.
  if (column < 0 || column >= columns || !name) return CRecordList::GetText(row, column, text);
  Str255 currency;
  switch (cols[size_t(column)].field) {
    case kBalanceField:
      name->RCurrency(currency);
      FormatCurrency(NameOwing(*name), currency, 1, text);
      return;
    case kMarkerField:
      StdToP(name->Selection() && NameHasOverpayment(name->Selection()->SequenceNumber()) ? kBullet : "", text);
      return;
    case CName::kCCurrent:
      name->RCurrency(currency);
      FormatCurrency(name->RCCurrent(), currency, 1, text);
      return;
    case CName::kHold:
      StdToP(name->RHold() ? "Yes" : "", text);
      return;
    default:
      CRecordList::GetText(row, column, text);
  }
}

void CNameListPane::ReformatColumnText(int32_t, int16_t column, StringPtr text) {
  if (column < 0 || column >= columns) return;
  // Copied before text is overwritten. Raw values become display text here: for the hold column
  // "0", "F" and empty show nothing and anything else shows "Yes"; for the marker, anything but
  // empty or "0" shows the bullet.
  const std::string shown = PToStd(text);
  switch (cols[size_t(column)].field) {
    case kMarkerField:
      StdToP(!shown.empty() && shown != "0" ? kBullet : "", text);
      return;
    case CName::kHold:
      StdToP(!shown.empty() && shown != "0" && shown != "F" ? "Yes" : "", text);
      return;
    default:
      return;
  }
}

void CNameListPane::DoCommand(int32_t command) {
  switch (command) {
    case kHistoryCommand: {
      if (!highlight || highlight->PopCount() < 1 || !record) return;
      const int32_t row = highlight->NextMember(0);
      // The record is shared by the rows, so the highlighted row is made current before its code
      // is read.
      PrepareLine(row);
      Str255 code;
      record->GetText(CName::kCode, code);
      OpenPaymentHistory(PToStd(code));
      return;
    }
    case kEnquiryCommand: {
      CSelection* shown = Selection();
      if (!gNameListHooks.enquiry || !shown || !highlight) return;
      // The hook works on a copy cut down to the highlighted rows, so the list's own selection
      // stays whole. The copy is disposed as soon as the hook returns.
      auto* chosen = static_cast<CSelection*>(shown->Copy());
      CSet* rows = highlight->Copy();
      chosen->UseSubset(rows);
      rows->Dispose();
      const int32_t row = gNamesList ? gNamesList->Row() : 0;
      const int32_t tab = row >= 0 ? NameListRows()[size_t(row)].command : 0;
      // The flag tells the hook which side to show: true on the row of command 125201 and on
      // kCreditorsRow, false on the others.
      gNameListHooks.enquiry(chosen, tab == 125201 || tab == CNameList::kCreditorsRow);
      chosen->Dispose();
      return;
    }
    default:
      CRecordList::DoCommand(command);
  }
}

void CNameListPane::UpdateMenus() {
  CRecordList::UpdateMenus();
  if (!gBartender) return;
  const int32_t highlighted = highlight ? highlight->PopCount() : 0;
  if (highlighted == 1) gBartender->EnableCmd(kHistoryCommand);
  if (gNameListHooks.enquiry) gBartender->EnableCmd(kEnquiryCommand);
  else gBartender->DisableCmd(kEnquiryCommand);
}

void CNameListPane::AddContextualCommands(CContextMenu* menu) {
  CRecordList::AddContextualCommands(menu);
  if (highlight && highlight->PopCount() > 0 && gNameListHooks.statements) menu->AddCommands({kStatementsCommand});
}

// ---- the record list pane ----

CRecordList* CNamReclist::MakeRecordList() { return new CNameListPane; }

int16_t CNamReclist::SelectColumn(int16_t column) {
  // The field is 0 when there is no list or the column is out of range. That matches neither
  // computed column, so the base class deals with it, as it does with stored fields.
  const int16_t field = selection && list && column >= 0 && column < ColumnCount() ? ColumnToField(column) : 0;
  if (field != CNameListPane::kBalanceField && field != CNameListPane::kMarkerField)
    return CRecList::SelectColumn(column);
  // A newly chosen column drops the secondary sort; choosing the same column again keeps it.
  if (column != sortColumn) {
    secondColumn = -1;
    secondDirection = 0;
  }
  if (sortBox) sortBox->SetAscending(sortDirection != kSortDescending);
  if (heading) heading->ChangeSelColumn(column);
  sortColumn = column;
  const auto direction = tDirection(sortDirection);
  static const unsigned char kKeyName[] = "\004_key";
  // Describes the key the callback writes, so type and length must match it: a double for
  // Owing_fn, 2 bytes of Pascal string for OP_fn.
  tFieldSchema key;
  key.name = kKeyName;
  bool sorted;
  if (field == CNameListPane::kBalanceField) {
    key.type = kDouble;
    key.length = sizeof(double);
    sorted = selection->SortGeneral(list->Record(), Owing_fn, &key, direction, nullptr);
  } else {
    key.type = kString;
    key.length = 2;
    const std::unordered_set<uint32_t> holding = NamesHoldingOverpayments();
    // Points at a local set, so it must go back to null straight after the sort; otherwise a later
    // OP_fn call would read a set that no longer exists.
    gNamesHoldingOverpayments = &holding;
    sorted = selection->SortGeneral(list->Record(), OP_fn, &key, direction, nullptr);
    gNamesHoldingOverpayments = nullptr;
  }
  if (!sorted) {
    // A failed sort falls back to the unsorted view, and -1 tells the caller that no field is
    // sorted on.
    SelectColumn(kShowUnsorted);
    return -1;
  }
  list->Refresh();
  if (supervisor) supervisor->DoCommand(kSortChanged);
  list->ClearRowCache();
  DoCommand(SelectionNotice());
  // The balance column is reported as kDBalance, the stored debtor balance, though the sort itself
  // used NameOwing; the marker is reported as itself.
  return field == CNameListPane::kBalanceField ? CName::kDBalance : field;
}

// ---- the window ----

CNameList::CNameList() {
  sidebarItem = kSidebarItem;
  stripItem = kStripItem;
}

namespace {

int32_t RememberedRowCommand() {
  // Checked before it is used as an index: with 8 rows, a value of 8 or more falls back to "All".
  if (gNamesListRow >= NameListRows().size()) gNamesListRow = 0;
  return NameListRows()[gNamesListRow].command;
}

// The sidebar icon of each row, drawn by the image tool.
int16_t RowIcon(int32_t command) { return int16_t(command - 125201 + 12591); }

}  // namespace

void CNameList::Setup(CObject* data) {
  auto* record = dynamic_cast<CRecord*>(data);
  colourField = CName::kColour;
  const int32_t start = RememberedRowCommand();
  // The column set of the starting row must be known here, because the record list is built with
  // it on the lines below.
  listId = NameListRows()[size_t(NameListRowOfCommand(start))].columnSet;
  auto* recList = new CNamReclist;
  recList->IRecList(this, listId, selection, kListItem, false, false, true, record);
  pane = recList;
  CForm::Setup(data);
  if (pane && pane->list) pane->list->BecomeGopher();
  InstallSidebar(new CHierNavList);
  if (sidebar && sidebar->list) {
    auto* tree = static_cast<CHierNavList*>(sidebar->list);
    // Numbers the nodes from 0 in table order, so a node's number is its row index.
    int16_t tab = 0;
    for (const tNameListRow& row : NameListRows())
      if (CHierNavListNode* node = tree->AddNode(row.level, row.title, 0, tab++, row.command))
        node->iconId = RowIcon(row.command);
    sidebar->Reload();
  }
  // The starting row is set directly rather than through SwitchRow: its columns are already
  // loaded, and the search should run once, at the end of Setup.
  HighlightViewRow(start);
  currentCommand = start;
  InsertToolbar();
  if (CPane* scroll = GetPane(kSidebarItem, 0); scroll && strip) {
    // Puts the strip directly under the sidebar's scroll pane, its top being that pane's top plus
    // its height.
    strip->Place(strip->hLocation, scroll->vLocation + scroll->height, true);
    strip->vSizing = sizeFIXEDBOTTOM;
  }
  gNamesList = this;
  DoCommand(kFindAllCommand);
}

void CNameList::Dispose() {
  // Cleared only when it points at this window; OpenNamesList would otherwise try to select a
  // window that is gone.
  if (gNamesList == this) gNamesList = nullptr;
  CTabbedFileList::Dispose();
}

int16_t CNameList::GetFilterTab() { return NameListFilterNumber(Row()); }

void CNameList::PerformTabSearch(CSelection* sel) {
  // The row's search starts afresh and the filter is applied to what it found; the other way
  // round, the row search would discard the filter's work.
  NameRowSearch(Row(), sel);
  ApplyCurrentFilter(sel);
}

bool CNameList::RecordBelongsInView(int32_t slot, CRecord* record) {
  auto* name = dynamic_cast<CName*>(record);
  // With a filter chosen the row's types no longer settle the matter, so the base class decides.
  if (!name || FilterChosen()) return CTabbedFileList::RecordBelongsInView(slot, record);
  return NameInRow(Row(), name->RCustType(), name->RSuppType(), name->RKind());
}

void CNameList::SwitchRow(int32_t command) {
  const int32_t row = NameListRowOfCommand(command);
  if (row < 0) return;
  const tNameListRow& view = NameListRows()[size_t(row)];
  gNamesTypeMask = view.typeMask;
  CancelSearch();
  HighlightViewRow(command);
  currentCommand = command;
  gNamesListRow = uint8_t(row);
  // Columns are reloaded only when the set changes: "Suppliers" to "Cash-only Suppliers" stays on
  // 957, while going on to "Creditors" moves to 967. The sort column and column changes are stored
  // first, while the pane's listId still names the set they belong to.
  if (view.columnSet != listId && pane && pane->list) {
    pane->StoreSortColumn();
    pane->StoreColsOverride();
    listId = view.columnSet;
    pane->listId = view.columnSet;
    if (!pane->ApplyColumnOverride()) pane->ReloadColDef();
    pane->GetStoredSortColumn();
    if (bar) bar->LoadToolbar(listId, commonTools != 0, filters != 0);
  }
  BuildFilterPopup();
  RunView();
}

void CNameList::SelectTabByNum(int16_t number) {
  const int32_t command = kFirstRowCommand + number;
  if (NameListRowOfCommand(command) < 0) return;
  SelectTabByCmd(command);
  // Switches here only if selecting the tab hasn't already done so, which avoids a second run of
  // the view.
  if (currentCommand != command) SwitchRow(command);
  ClearFilter();
  DoCommand(kFindAllCommand);
}

// Returns a new selection that the caller must dispose, or null when nothing is highlighted.
// Callers use that null to tell "no names chosen" from a choice.
CSelection* CNameList::HighlightedNames() {
  if (!selection || !pane || !pane->list || pane->list->Highlight().PopCount() == 0) return nullptr;
  auto* chosen = static_cast<CSelection*>(selection->Copy());
  CSet* rows = pane->list->Highlight().Copy();
  chosen->UseSubset(rows);
  rows->Dispose();
  return chosen;
}

void CNameList::Sum() {
  CSelection* chosen = HighlightedNames();
  if (!chosen) return;
  const tNameSums sums = SumNames(chosen);
  chosen->Dispose();
  // A stopped sum would be a partial figure, so nothing is shown and lastSum keeps its earlier
  // lines.
  if (sums.stopped) return;
  lastSum = NameSumLines(Row(), sums);
  CSumResultForm* form = ShowSumResultForm(true);
  if (!form) return;
  Str255 label;
  StdToP(lastSum[0].first, label);
  form->SetRecordCount(label, sums.count);
  if (lastSum.size() > 1) {
    StdToP(lastSum[1].first, label);
    // A second line exists only on the debtors and creditors rows, so a row that isn't debtors
    // must be creditors here.
    form->SetSum(0, label, Row() == NameListRowOfCommand(kDebtorsRow) ? sums.debtors : sums.creditors, 1);
  }
  WaitIfSumResultModal(form);
}

void CNameList::DoCommand(int32_t command) {
  // Row commands are taken first, before the switch, so a sidebar choice never reaches the base
  // class.
  if (NameListRowOfCommand(command) >= 0) {
    SwitchRow(command);
    return;
  }
  switch (command) {
    case kFindAllCommand:
    case kTableChanged:
      RunView();
      return;
    case kDeleteCommand:
      StopSearching();
      DeleteHighlight(kDeleteKind);
      return;
    case kSumCommand:
      Sum();
      return;
    case kExportCommand:
    case kStatementsCommand:
      // The names exporter and the statements dialog come with their own windows: dim here.
      if (command == kStatementsCommand && gNameListHooks.statements) {
        CSelection* chosen = HighlightedNames();
        gNameListHooks.statements(chosen);
        if (chosen) chosen->Dispose();
      }
      return;
    case kReceiptsCommand: {
      if (!gNameListHooks.receipts) return;
      CSelection* chosen = HighlightedNames();
      // With nothing highlighted the hook gets null, so it must accept that; UpdateMenus offers
      // the command without a highlight too.
      gNameListHooks.receipts(chosen);
      if (chosen) chosen->Dispose();
      NotifyFilesChanged({kTransactionFile, kNameFile});
      return;
    }
    case kRefundDebtor:
    case kRefundCreditor: {
      CSelection* chosen = HighlightedNames();
      // Highlighted names go to the refund directly; without them the refund window opens with no
      // name given.
      if (chosen)
        command == kRefundDebtor ? ReturnChequeToDebtor(chosen) : ReceiveChequeFromCreditor(chosen);
      else
        command == kRefundDebtor ? ModalReturnCheque(nullptr) : ModalReimbursement(nullptr);
      if (chosen) chosen->Dispose();
      return;
    }
    case kNewCommand:
    case kDuplicateCommand:
      StopSearching();
      break;
    default:
      break;
  }
  SetAlertParams("Name...");
  CTabbedFileList::DoCommand(command);
}

void CNameList::UpdateMenus() {
  CTabbedFileList::UpdateMenus();
  const int32_t highlighted = pane && pane->list ? pane->list->Highlight().PopCount() : 0;
  Str255 noun;
  StdToP("Name", noun);
  AdjustEditMenu(noun, highlighted != 1);
  if (!gBartender) return;
  // Stays dimmed whatever is highlighted, matching DoCommand, which does nothing for it.
  gBartender->DisableCmd(kExportCommand);
  if (highlighted > 0) gBartender->EnableCmd(kSumCommand);
  else gBartender->DisableCmd(kSumCommand);
  if (gNameListHooks.receipts) gBartender->EnableCmd(kReceiptsCommand);
  else gBartender->DisableCmd(kReceiptsCommand);
  if (gNameListHooks.statements && highlighted > 0) gBartender->EnableCmd(kStatementsCommand);
  else gBartender->DisableCmd(kStatementsCommand);
  gBartender->EnableCmd(kRefundDebtor);
  gBartender->EnableCmd(kRefundCreditor);
}

void CNameList::SelectBySlot(int32_t slot) {
  // The record may not belong to the current row, so the list moves to "All", whose search takes
  // in every name, before looking for it.
  if (currentCommand != kAllRow) SwitchRow(kAllRow);
  CTabbedFileList::SelectBySlot(slot);
}

void CNameList::SelectNew(uint32_t sequenceNumber) {
  if (currentCommand != kAllRow) SwitchRow(kAllRow);
  CTabbedFileList::SelectNew(sequenceNumber);
}

void CNameList::AddRecord() {
  StopSearching();
  CTabbedFileList::AddRecord();
}

void CNameList::ModifyHighlight() {
  CTabbedFileList::ModifyHighlight();
  // The window may have changed a name's types: its row may no longer hold it.
  DoCommand(kTableChanged);
}

void CNameList::DeleteHighlight(int16_t) {
  if (!selection || !pane || !pane->list) return;
  SingleUser single;
  CRecordList* list = pane->list;
  // The list stays disabled while names are being removed, so each way out from here must enable
  // it again, as the empty case below does.
  list->Disable();
  // The highlighted names in the list's order, less those open in entry windows.
  CSelection* doomed = HighlightedNames();
  if (!doomed) {
    list->Enable();
    return;
  }
  RemoveOpenRecordsFromSelection(doomed);
  // Names still allowed after the open ones are removed. The loop over the list's rows then picks
  // from this set, which gives the order on screen. Sequence numbers are kept rather than rows
  // because they still identify a name after others have gone.
  std::set<uint32_t> free;
  for (doomed->FirstRecord(); !doomed->EndSelection(); doomed->NextRecord()) free.insert(doomed->SequenceNumber());
  doomed->Dispose();
  std::vector<uint32_t> chosen;
  for (int32_t row = 0; row < list->rows; ++row) {
    if (!list->Highlight().Test(row)) continue;
    selection->SeekToIndex(row);
    if (free.count(selection->SequenceNumber())) chosen.push_back(selection->SequenceNumber());
  }
  DeleteNames(chosen, MergeNameFromList);
  // Sent whatever DeleteNames returned, since a run that ended early may already have removed some
  // names.
  NotifyFilesChanged({kNameFile});
  // The highlight is kept by row, so it is cleared before the view runs again; the same rows could
  // then hold other names.
  list->SelectNone();
  DoCommand(kTableChanged);
  list->Enable();
}

bool DeleteNames(const std::vector<uint32_t>& sequences, const std::function<bool(ConstStringPtr code)>& merge) {
  // A first pass counts the names that can simply be deleted, so one question covers the run: of 5
  // chosen with 3 deletable, ConfirmDelete gets 2 and 3. Names already gone fall among the 2. With
  // none deletable nothing is asked, and the run goes on to the merges.
  int32_t deletable = 0;
  for (uint32_t sequence : sequences)
    if (CName* name = ReadNameBySequence(sequence)) {
      if (name->IsDeletable()) ++deletable;
      DisposeName(name);
    }
  if (deletable > 0 && !ConfirmDelete(CNameList::kDeleteKind, int32_t(sequences.size()) - deletable, deletable))
    return false;
  for (uint32_t sequence : sequences) {
    // Read again rather than kept from the count, since an earlier delete or merge in this run may
    // have changed or removed the name. One that is gone is passed over.
    CName* name = ReadNameBySequence(sequence);
    if (!name) continue;
    Str255 code;
    name->RCode(code);
    if (name->IsBusy()) {
      DisposeName(name);
      SimpleAlert("Record cannot be deleted", "Code is in use on an open entry screen");
      continue;
    }
    if (name->IsDeletable()) {
      std::string why;
      // This selection belongs to the name, so the name is disposed only after the transaction has
      // finished with it.
      CSelection* one = name->Selection();
      const bool gone = RunAbortable(kTransDeleteRecord, [&](std::string& text) {
        if (one->TryDeleteSelection()) return true;
        text = "The name " + PToStd(code) + " could not be deleted.";
        return false;
      }, &why);
      DisposeName(name);
      // A failed delete ends the run with false, unlike a busy name or one with an overpayment,
      // which is reported and skipped. True therefore means the run reached its end, not that each
      // name went.
      if (!gone) {
        SimpleAlert("Name cannot be deleted", why.c_str());
        return false;
      }
      continue;
    }
    DisposeName(name);
    // Tested before the merge: a name holding an overpayment is neither deleted nor merged.
    if (NameHasOverpayment(sequence)) {
      StdAlert(3, kOverpaymentAlertNumber);
      continue;
    }
    // It has transactions: it can only go by merging it into another; a merge not made ends the run.
    if (!merge(code)) return false;
  }
  return true;
}

CNameList* OpenNamesList() {
  // A second request brings the open window forward instead of making another.
  if (gNamesList) {
    if (gNamesList->window) gNamesList->window->Select();
    return gNamesList;
  }
  CSelection* names = CSelection::New(kNameFile, "names");
  names->AllRecords();
  auto* record = new CName;
  record->IRecord(names);
  auto* made = new CNameList;
  // Always a valid index, because RememberedRowCommand returns a command from the table itself.
  // The window is created with the same column set that Setup works out again from this row.
  const int32_t row = NameListRowOfCommand(RememberedRowCommand());
  if (!made->IFileList(CNameList::kForm, NameListRows()[size_t(row)].columnSet, names, CNameList::kEntryForm,
                       CNameList::kEntryClass, record))
    return nullptr;
  if (made->window) made->window->Select();
  return made;
}

void InstallNamesList() {
  RegisterClassMaker(CNamReclist::kClass, [] { return static_cast<CObject*>(new CNamReclist); });
  RegisterClassMaker(CNamReclist::kChoiceClass, [] { return static_cast<CObject*>(new CNameListPane); });
  // The receivables' hooks may be installed again over a registry that kept the list.
  if (!ListWindowRegistered(CNameList::kCommand))
    RegisterListWindow(CNameList::kCommand, tListWindow::kNames, [](int32_t) -> ListWindow* { return OpenNamesList(); });
}
