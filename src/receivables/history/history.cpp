// The payment history window and its lists. The rows come from historyrows.cpp; the list
// reads each row's transaction by its record number through a selection of its own.
#include "receivables/history/history.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell/appcommands.h"
#include "app/windows/windowfactory.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/pstring.h"
#include "framework/core/appdelegate.h"
#include "framework/core/bartender.h"
#include "framework/core/contextmenu.h"
#include "framework/forms/modal.h"
#include "framework/forms/rform.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autofill.h"
#include "lists/heading.h"
#include "lists/listreport.h"
#include "lists/related/showrelated.h"
#include "lists/search/sumwindow.h"
#include "model/ledgers/currency.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "transactions/list/getinfo.h"

// Runs a window that finds a name, invoice or payment and lists the transactions that belong to it
// on three tabs. A lookup, a tab change and the unpaid box end in Rebuild, which makes a fresh
// vector of rows, moves it into the list's table and lets ChangedListSize reset what depends on
// its size. Rows carry record numbers, not transactions: PrepareLine loads a row's record into one
// shared CTransaction and GetText reads the cells from it, so a row has to be prepared before its
// texts are asked for. Printing and summing work from the same table and highlight.
CHistory* gHistory = nullptr;
// A code waiting for a window that is still being built: OpenPaymentHistory sets it, Setup takes
// it, and a failed opening clears it so that the next window does not look it up.
std::string gPendingHistoryHint;

namespace {

// The key under which PrintList reads the saved print options and writes them back.
constexpr int16_t kHistoryPrintOptions = 199;
constexpr int16_t kTransFormClass = 3;
constexpr int16_t kTransEntryForm = 20745;
constexpr int16_t kBoldStyle = 1;
const RGBColor kHeadRule = {0xD0D0, 0xD0D0, 0xD0D0};
const RGBColor kBlackInk = {0, 0, 0};

}  // namespace

// ---- the history list ----

void CHistoryList::ChangedListSize() {
  // The cache holds texts of the old rows, so it goes before the new count is taken from the
  // table.
  ClearRowCache();
  rows = int32_t(table.size());
  // The highlight is a set of row numbers. After a rebuild the same numbers stand for other
  // transactions, so an empty set of the new size replaces it.
  auto* none = new CSet;
  none->ISet(rows);
  if (highlight != nullptr) highlight->Dispose();
  highlight = none;
  FitToRows();
  NotifyHighlight();
  Refresh();
}

void CHistoryList::PrepareLine(int32_t row) {
  if (row < 0 || row >= int32_t(table.size()) || !record) return;
  // A negative record marks a row without a transaction. Nothing is loaded for it, and the shared
  // record still holds the row read before.
  if (table[size_t(row)].record >= 0) ReadTransactionAt(table[size_t(row)].record, static_cast<CTransaction*>(record));
}

// Currency joins the tab-separated fields whichever columns the set shows.
std::string CHistoryList::BuildSelectString() { return CRecordList::BuildSelectString() + "\tCurrency"; }

// The outstanding amount is worked out from two fields: a gross of 100 with 30 paid gives 70.
std::string CHistoryList::PseudoFieldExpr(int16_t field) {
  return field == kHistoryOutstandingField ? "Gross - AmtPaid" : CRecordList::PseudoFieldExpr(field);
}

void CHistoryList::GetText(int32_t row, int16_t column, StringPtr text) {
  // Emptied first, so that a row or column out of range answers an empty text.
  text[0] = 0;
  if (row < 0 || row >= int32_t(table.size()) || column < 0 || column >= columns) return;
  const tHistoryRow& shown = table[size_t(row)];
  auto* transaction = dynamic_cast<CTransaction*>(record);
  // A row without a transaction passes null; otherwise its cells would show the values of the row
  // loaded last.
  StdToP(HistoryCellText(shown, cols[size_t(column)].field, shown.record >= 0 ? transaction : nullptr), text);
}

void CHistoryList::ReformatColumnText(int32_t, int16_t column, StringPtr text) {
  // Cached row texts: the type cut to two letters, a printed mark as "P".
  if (column < 0 || column >= columns) return;
  std::string shown = PToStd(text);
  switch (cols[size_t(column)].field) {
    case kTransType:
      // Types of two letters or fewer need no change, since the text already holds them.
      if (shown.size() > 2) StdToP(shown.substr(0, 2), text);
      return;
    case kTransPrinted:
      StdToP(shown.empty() || shown == "0" ? "" : "P", text);
      return;
    default:
      return;
  }
}

void CHistoryList::DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) {
  // The range is tested before the table is read, so a row outside it is drawn as an ordinary one.
  const bool head = row >= 0 && row < int32_t(table.size()) && table[size_t(row)].head;
  if (!head) return CRecordList::DrawCell(row, column, rect, align);
  // Group heads: bold, under a light grey rule.
  SetForeColor(&kHeadRule, 1);
  MoveTo(rect.left, rect.top);
  LineTo(rect.right, rect.top);
  // Back to black before the text is drawn, or the head's words would come out in the grey of the
  // rule.
  SetForeColor(&kBlackInk, 1);
  CanvasCreateFont(GetFontName(), GetFontSize(), kBoldStyle);
  CRecordList::DrawCell(row, column, rect, align);
  // Puts the list's own font back, so that the bold does not run on into the next cells.
  SelectFont();
}

bool CHistoryList::ConcurrentRenderingSafe() { return CRecordList::ConcurrentRenderingSafe(); }

// Answers the lowest highlighted row, or -1 when there is no highlight. NextMember includes the
// row it starts from, hence the 0 here and the row + 1 where SumSelected goes on.
int32_t CHistoryList::FirstHighlighted() {
  if (!highlight || highlight->PopCount() == 0) return -1;
  return highlight->NextMember(0);
}

// Lists the record numbers from one row to the other in the order asked, each followed by a tab,
// the last one too. Both ends are clamped to the table: with four rows, 2 to 9 gives rows 2 and 3,
// and 3 to 1 gives rows 3, 2 and 1.
std::string CHistoryList::GetRowSlotsString(int32_t from, int32_t to) const {
  std::string slots;
  if (table.empty()) return slots;
  const int32_t last = int32_t(table.size()) - 1;
  from = std::clamp(from, 0, last);
  to = std::clamp(to, 0, last);
  const int32_t step = from <= to ? 1 : -1;
  // The end is tested after the row is added, which lets one loop run up or down and still give
  // one row when both ends are equal.
  for (int32_t row = from;; row += step) {
    slots += std::to_string(table[size_t(row)].record) + "\t";
    if (row == to) break;
  }
  return slots;
}

void CHistoryList::DoCommand(int32_t command) {
  switch (command) {
    case kInfoCommand:
    case kJoinCommand:
    case kModifyCommand: {
      const int32_t row = FirstHighlighted();
      // With several rows highlighted only the first one counts; none, or a row without a
      // transaction, just beeps.
      if (row < 0 || table[size_t(row)].record < 0) {
        SysBeep();
        return;
      }
      if (command == kModifyCommand) {
        // The window finds the highlighted row again for itself, so this leaves before a selection
        // is made.
        if (auto* window = dynamic_cast<CHistory*>(form)) window->DoCommand(CHistory::kModifyCommand);
        return;
      }
      CSelection* one = CSelection::New(kTransactionFile, "history row");
      one->ClearSelection();
      one->AddToSelection(table[size_t(row)].record);
      one->FirstRecord();
      if (command == kInfoCommand) {
        auto* info = new CGetInfo;
        info->IForm(CGetInfo::kForm, one, this);
        // The two branches differ in ownership: this one disposes of the selection itself, while
        // the join keeps it.
        one->Dispose();
      } else {
        JoinList(this, kJoinByTransactionType, one, nullptr);  // takes the selection
      }
      return;
    }
    default:
      CRecordList::DoCommand(command);
  }
}

void CHistoryList::UpdateMenus() {
  CRecordList::UpdateMenus();
  if (!gBartender) return;
  // These commands act on a single transaction, so they need exactly one highlighted row. The base
  // class goes first because its settings are overridden here.
  const bool one = highlight && highlight->PopCount() == 1;
  for (int32_t command : {kJoinCommand, kModifyCommand, kInfoCommand})
    one ? gBartender->EnableCmd(command) : gBartender->DisableCmd(command);
  if (!ListPrintingAvailable()) {
    gBartender->DisableCmd(CHistory::kPageSetup);
    gBartender->DisableCmd(CHistory::kPrint);
  }
}

void CHistoryList::AddContextualCommands(CContextMenu* menu) {
  CRecordList::AddContextualCommands(menu);
  menu->AddMenuBarCommand(0);
  menu->AddMenuBarCommand(kInfoCommand);
}

void CHistoryList::PrintList(const ListPrintOptions&, bool highlightedOnly, bool) {
  auto* window = dynamic_cast<CHistory*>(form);
  if (!window || !ListPrintingAvailable()) return;
  // The options passed in are not used; the window's own saved ones are read instead, and written
  // back only once the dialog is accepted.
  ListPrintOptions options;
  gListPrintHooks.readOptions(kHistoryPrintOptions, options);
  if (gListPrintHooks.setHighlightedOnly) gListPrintHooks.setHighlightedOnly(options, highlightedOnly);
  if (!gListPrintHooks.printDialog(options, "<")) return;
  gListPrintHooks.writeOptions(kHistoryPrintOptions, options);
  // Starts from the caller's wish, which the choices made in the dialog may replace when that hook
  // is installed.
  bool onlyHighlighted = highlightedOnly, subtotal = false;
  if (gListPrintHooks.listChoices) gListPrintHooks.listChoices(options, onlyHighlighted, subtotal);
  std::vector<ListReportTab> ruler;
  for (int16_t c = 0; c < columns; ++c)
    ruler.push_back({cols[size_t(c)].width, int16_t(cols[size_t(c)].align == 'D' ? 1 : -1), cols[size_t(c)].align});
  std::unique_ptr<ListReportDevice> report = gListPrintHooks.openReport(options, ruler);
  if (!report) return;
  report->CompanyHeader();
  bool first = true;
  for (const tHistoryPrintLine& line : window->ReportLines(onlyHighlighted)) {
    // ReportLines puts the title first, and it becomes the centred header; the column titles and
    // the rows follow as ordinary lines.
    if (first) {
      report->CentredHeader(line.text);
      first = false;
      continue;
    }
    if (line.ruleBefore) report->BlankLine();
    report->Line(line.text, line.style, 0);
    // An error ends the report at once and closes it with false, where a complete one closes with
    // true.
    if (report->Error()) {
      report->Close(false, false);
      return;
    }
  }
  report->Close(true, false);
}

// ---- the holder ----

void CHistRecList::IHistRecList(CForm* owner, int16_t columnSet, CSelection* shown, int16_t item, CRecord* rec) {
  IRecList(owner, columnSet, shown, item, false, false, true, rec);
}

// The window casts the pane's list to CHistoryList without a check, which holds because the list
// is made here.
CRecordList* CHistRecList::MakeRecordList() { return new CHistoryList; }

void CHistRecList::ShowColumnSet(int16_t columnSet) {
  if (columnSet == listId) return;
  // The user's column changes are stored while listId still names the old set; after the next line
  // they would go to the new one. The new set then takes its stored columns, or its definition
  // when there are none.
  StoreColsOverride();
  listId = columnSet;
  if (!ApplyColumnOverride()) ReloadColDef();
  if (list) list->Refresh();
}

int16_t CHistRecList::SelectColumn(int16_t) {
  // The rows keep their groups (and the All tab its date order): a heading does not sort them.
  sortColumn = -999;
  if (heading) {
    heading->ChangeSelColumn(-1);
    heading->Refresh();
  }
  if (list) list->Refresh();
  return -1;
}

// ---- the window ----

void CHistory::Setup(CObject* data) {
  historySelection = CSelection::New(kTransactionFile, "history rows");
  historySelection->ClearSelection();
  auto* reader = new CTransaction;
  reader->IRecord(historySelection);
  historyPane = new CHistRecList;
  historyPane->IHistRecList(this, kHistoryColumnSet, historySelection, kListItem, reader);
  allSelection = CSelection::New(kTransactionFile, "history all");
  allSelection->ClearSelection();
  CForm::Setup(data);
  if (auto* code = dynamic_cast<CXEditText*>(GetPane(kCodeItem, kItemEditText))) code->SetLengthLimit(30);
  // Chosen before the tab is shown, because the rebuild reads the pop-up. The code is still empty
  // then, so the first list has no rows.
  SelectMenuItem(kLookupPopup, kHistoryLookupDebtor);
  gHistory = this;
  ShowTab(tHistoryTab::kInvoices);
  SetVis(true);
  if (!gPendingHistoryHint.empty()) {
    // Copied and cleared before use, so the hint serves one window only. It comes last because
    // Lookup needs the pop-up, the tab and the list in place.
    const std::string hint = gPendingHistoryHint;
    gPendingHistoryHint.clear();
    TakeHint(hint);
  }
}

void CHistory::Dispose() {
  // Another history window may have taken the global since, and then it stays.
  if (gHistory == this) gHistory = nullptr;
  ForgetCommandWindow(this);
  // The embedded lists go with the form; their selections are the form's.
  CSelection* rows = historySelection;
  CSelection* all = allSelection;
  // The members are cleared before the form goes, so a rebuild during the teardown finds nothing
  // to fill. The selections themselves are disposed of only after the lists that read through
  // them.
  historySelection = allSelection = nullptr;
  historyPane = nullptr;
  CForm::Dispose();
  if (rows) rows->Dispose();
  if (all) all->Dispose();
}

tHistoryQuery CHistory::Query() {
  tHistoryQuery query;
  query.code = GetFieldString(kCodeItem);
  query.lookup = SelectedMenuItem(kLookupPopup);
  query.tab = tab;
  // The box counts for the two name lookups only, the same ones for which Rebuild enables it; a
  // tick left over is ignored for an invoice or payment.
  query.unpaidOnly = (query.lookup == kHistoryLookupDebtor || query.lookup == kHistoryLookupCreditor) &&
                     IsSet(kUnpaidItem);
  return query;
}

void CHistory::SetVis(bool debtor) {
  for (int16_t item : {kD90Item, kD60Item, kD30Item, kCurrentItem, kTotalItem, kDebtorGroup})
    SetItemVisibility(item, debtor);
  for (int16_t item : {kCreditorItem, kCreditorGroup}) SetItemVisibility(item, !debtor);
}

void CHistory::ShowTab(tHistoryTab shown) {
  // Set before Rebuild, whose query reads it. The tabs are numbered 1 payments, 2 invoices, 3 all.
  tab = shown;
  SelectTab(kTabsItem, shown == tHistoryTab::kPayments ? 1 : shown == tHistoryTab::kInvoices ? 2 : 3);
  if (historyPane) historyPane->ShowColumnSet(shown == tHistoryTab::kAll ? kAllColumnSet : kHistoryColumnSet);
  Rebuild();
}

void CHistory::CacheSets() { Rebuild(); }

void CHistory::Rebuild() {
  const tHistoryQuery query = Query();
  const int16_t lookup = query.lookup;
  SetItemEnable(kUnpaidItem, lookup == kHistoryLookupDebtor || lookup == kHistoryLookupCreditor);
  std::vector<tHistoryRow> rows;
  const bool known = lookup == kHistoryLookupDebtor || lookup == kHistoryLookupCreditor ||
                     lookup == kHistoryLookupInvoice || lookup == kHistoryLookupPayment;
  // An empty code or a lookup of none gives no rows, and the list is emptied rather than left as
  // it was.
  if (known && !query.code.empty()) rows = BuildHistoryRows(query);
  if (allSelection) {
    // Emptied on every tab but filled only on the All tab, so it does not keep rows from an
    // earlier view.
    allSelection->ClearSelection();
    if (tab == tHistoryTab::kAll)
      for (const tHistoryRow& row : rows) allSelection->AddToSelection(row.record);
  }
  if (historyPane && historyPane->list) {
    auto* list = static_cast<CHistoryList*>(historyPane->list);
    // The table has to be in place before ChangedListSize, which takes the row count from it.
    list->table = std::move(rows);
    list->ChangedListSize();
    list->ScrollToSelection();
  }
  // The balances, over the branches for a head office code.
  const bool byName = lookup == kHistoryLookupDebtor || lookup == kHistoryLookupCreditor;
  tHistoryBalances sums;
  // Balances belong to a name, so an invoice or payment lookup does not ask for them.
  if (byName && !query.code.empty()) sums = HistoryBalances(query.code);
  Str255 none = {0};
  auto money = [&](double value) { return FormatCurrency(value, none, 1); };
  SetFieldString(kD90Item, money(sums.d90));
  SetFieldString(kD60Item, money(sums.d60));
  SetFieldString(kD30Item, money(sums.d30));
  SetFieldString(kCurrentItem, money(sums.current));
  SetFieldString(kTotalItem, money(sums.total));
  SetFieldString(kCreditorItem, money(sums.creditor));
}

void CHistory::Lookup() {
  std::string text = GetFieldString(kCodeItem);
  int16_t lookup = SelectedMenuItem(kLookupPopup);
  if (text.empty() || text.find('@') != std::string::npos) {
    // A wildcard: the names to choose from.
    auto* field = dynamic_cast<CXEditText*>(GetPane(kCodeItem, kItemEditText));
    const bool creditors = lookup == kHistoryLookupCreditor;
    if (!field || !CheckName(field, nullptr, creditors ? 0 : -1, creditors ? -1 : 0, 0, nullptr, 0,
                             creditors ? 31 : 30, nullptr))
      return;
    // Read again because the name was chosen into the field, while the text here is still the
    // wildcard. Giving up the choice leaves the window as it was.
    text = GetFieldString(kCodeItem);
  }
  tHistoryQuery query;
  query.code = text;
  // Everything but creditor, invoice and payment is looked up as a debtor, including a pop-up set
  // to none.
  query.lookup = lookup == kHistoryLookupCreditor ? kHistoryLookupCreditor
                 : lookup == kHistoryLookupInvoice || lookup == kHistoryLookupPayment ? lookup
                                                                                       : kHistoryLookupDebtor;
  query.tab = tab;
  shownName.clear();
  // The lookup may change the query's lookup and tab, which is why the pop-up and the tab are set
  // from the query afterwards and not from what was chosen.
  if (!ResolveHistoryLookup(query, &shownName)) {
    shownName.clear();
    SetFieldString(kNameItem, "");
    // A failed lookup keeps the user's own choice in the pop-up, clears the name and rebuilds for
    // the code as typed.
    SelectMenuItem(kLookupPopup, lookup);
    Rebuild();
    return;
  }
  SelectMenuItem(kLookupPopup, query.lookup);
  SetFieldString(kNameItem, shownName);
  if (query.lookup == kHistoryLookupDebtor || query.lookup == kHistoryLookupCreditor)
    SetVis(query.lookup == kHistoryLookupDebtor);
  // A payment found from the Invoices tab, for example, moves the window to the query's tab. The
  // All tab is not left. ShowTab rebuilds by itself, hence the return.
  if (query.tab != tab && tab != tHistoryTab::kAll) {
    ShowTab(query.tab);
    return;
  }
  Rebuild();
}

// The code is looked up by whatever the pop-up says at the time, which is debtor in a new window.
void CHistory::TakeHint(const std::string& code) {
  SetFieldString(kCodeItem, code);
  if (window) window->Select();
  Lookup();
}

void CHistory::ItemHit(int16_t item) {
  switch (item) {
    case kLookupButton:
      Lookup();
      return;
    case kLookupPopup:
      if (SelectedMenuItem(kLookupPopup) == kHistoryLookupNone) {
        // Clearing the code as well makes the rebuild show an empty list.
        SetFieldString(kCodeItem, "");
        SetFieldString(kNameItem, "");
      }
      Rebuild();
      return;
    case kUnpaidItem:
      Rebuild();
      return;
    case kTabsItem: {
      const int32_t chosen = SelectedTab(kTabsItem);
      // Clicks go through the same commands as the menu; a tab number other than 1 or 3 means
      // Invoices.
      DoCommand(chosen == 1 ? kPaymentsTab : chosen == 3 ? kAllTab : kInvoicesTab);
      return;
    }
    case kCodeItem:
      if (auto* field = dynamic_cast<CXEditText*>(GetPane(kCodeItem, kItemEditText))) {
        // Only names can be completed, so an invoice or payment number is left as typed. The list
        // does not follow the typing; it waits for a lookup.
        const int16_t lookup = SelectedMenuItem(kLookupPopup);
        if (lookup == kHistoryLookupDebtor || lookup == kHistoryLookupCreditor) {
          CSelection* names = CSelection::New(kNameFile, "history fill");
          AutoFill(field, names, 0, lookup == kHistoryLookupDebtor ? "C=YY" : "S=YY");
          names->Dispose();
        }
      }
      return;
    default:
      CForm::ItemHit(item);
  }
}

void CHistory::OpenTransaction(int32_t record) {
  if (record < 0) {
    SysBeep();
    return;
  }
  CSelection* one = CSelection::New(kTransactionFile, "history modify");
  one->ClearSelection();
  one->AddToSelection(record);
  one->Tabularise();
  // A transaction already open is brought forward instead of opened twice, except while a modal
  // window is up, when a new form is made.
  if (CForm* open = FindAlreadyOpen(one); open && !gModal) {
    one->Dispose();
    if (open->window) open->window->Select();
    return;
  }
  auto* form = dynamic_cast<CRForm*>(new_by_enum(kTransFormClass));
  if (!form) {
    one->Dispose();
    return;
  }
  // The form gets its selection and record before IForm runs. From here on this method no longer
  // disposes of the selection.
  form->selection = one;
  CRecord* rec = MakeNativeRecord(kTransactionFile);
  rec->IRecord(one);
  form->record = rec;
  form->IForm(kTransEntryForm, one, this);
}

// Adds up the highlighted rows of the All tab. False means another tab, no highlight or a stopped
// sum; true is answered even when the result form cannot be made.
bool CHistory::SumSelected() {
  auto* list = historyPane ? static_cast<CHistoryList*>(historyPane->list) : nullptr;
  if (tab != tHistoryTab::kAll || !list || !allSelection) return false;
  if (!list->highlight || list->highlight->PopCount() == 0) return false;
  // The copy serves as an empty selection to collect in, which leaves allSelection as it is.
  auto* chosen = static_cast<CSelection*>(allSelection->Copy());
  chosen->ClearSelection();
  for (int32_t row = list->highlight->NextMember(0); row >= 0; row = list->highlight->NextMember(row + 1))
    if (row < int32_t(list->table.size()) && list->table[size_t(row)].record >= 0)
      chosen->AddToSelection(list->table[size_t(row)].record);
  auto* transaction = new CTransaction;
  transaction->IRecord(chosen);
  double invoices = 0, payments = 0;
  int32_t count = 0;
  const int32_t total = chosen->RecordsInSelection();
  bool stopped = false;
  {
    ProgressScope progress(kSummingMessage, total, true);
    for (chosen->FirstRecord(); !chosen->EndSelection(); chosen->NextRecord()) {
      chosen->LoadRecord(transaction->ImageBuffer());
      Str255 type;
      transaction->RType(type);
      // The first two letters decide the side: DI and CI add to the invoices, every other type to
      // the payments. A DI of 100 and a payment of 30 leave a balance of 70.
      const std::string two = PToStd(type).substr(0, 2);
      (two == "DI" || two == "CI" ? invoices : payments) += transaction->RGross();
      ++count;
      // A stop on the last record is ignored, since the sum is complete by then: of three records,
      // stopping after the second drops the result, after the third keeps it.
      if (progress.Step() && count < total) {
        stopped = true;
        break;
      }
    }
  }
  transaction->Dispose();
  chosen->Dispose();
  if (stopped) return false;
  Str255 none = {0};
  // Written only after a full run, so a stopped one leaves the earlier sum. The labels are used
  // again for the form: entry 0 for the count, entries 1 to 3 for the sums.
  lastSum = {{"Number of selected lines:", std::to_string(count)},
             {"Total Invoices:", FormatCurrency(invoices, none, 1)},
             {"Total Payments:", FormatCurrency(payments, none, 1)},
             {"Balance:", FormatCurrency(invoices - payments, none, 1)}};
  CSumResultForm* form = ShowSumResultForm(true);
  if (!form) return true;
  Str255 label;
  StdToP(lastSum[0].first, label);
  form->SetRecordCount(label, count);
  const double values[3] = {invoices, payments, invoices - payments};
  for (int16_t n = 0; n < 3; ++n) {
    StdToP(lastSum[size_t(n + 1)].first, label);
    form->SetSum(n, label, values[n], 1);
  }
  WaitIfSumResultModal(form);
  return true;
}

void CHistory::DoCommand(int32_t command) {
  switch (command) {
    case kPaymentsTab:
      ShowTab(tHistoryTab::kPayments);
      return;
    case kInvoicesTab:
      ShowTab(tHistoryTab::kInvoices);
      return;
    case kAllTab:
      ShowTab(tHistoryTab::kAll);
      return;
    case kTableChanged:
      CacheSets();
      return;
    case kSumCommand:
      if (tab == tHistoryTab::kAll) SumSelected();
      return;
    case kModifyCommand: {
      auto* list = historyPane ? static_cast<CHistoryList*>(historyPane->list) : nullptr;
      const int32_t row = list ? list->FirstHighlighted() : -1;
      if (row < 0) return;
      // A row without a transaction passes its negative record on, and OpenTransaction answers
      // with a beep.
      OpenTransaction(list->table[size_t(row)].record);
      return;
    }
    default:
      CForm::DoCommand(command);
  }
}

void CHistory::UpdateMenus() {
  CForm::UpdateMenus();
  if (!gBartender) return;
  const bool all = tab == tHistoryTab::kAll;
  CRecordList* list = historyPane ? historyPane->list : nullptr;
  // Counted as none outside the All tab. There, several rows are enough for the sum, and also for
  // modify, which opens the first; info needs exactly one.
  const int32_t highlighted = all && list && list->highlight ? list->highlight->PopCount() : 0;
  if (all) {
    for (int32_t command : {int32_t(kSumCommand), int32_t(kModifyCommand), int32_t(CHistoryList::kJoinCommand)})
      highlighted > 0 ? gBartender->EnableCmd(command) : gBartender->DisableCmd(command);
    highlighted == 1 ? gBartender->EnableCmd(CHistoryList::kInfoCommand)
                     : gBartender->DisableCmd(CHistoryList::kInfoCommand);
  } else {
    gBartender->DisableCmd(kSumCommand);
    gBartender->DisableCmd(kCloseCommand);
  }
  if (!ListPrintingAvailable()) {
    gBartender->DisableCmd(kPageSetup);
    gBartender->DisableCmd(kPrint);
  }
}

std::vector<tHistoryPrintLine> CHistory::ReportLines(bool highlightedOnly) {
  std::vector<tHistoryPrintLine> lines;
  // The title has to stay the first line, because PrintList takes that one for the header.
  lines.push_back({"Payments History for " + shownName + "\n", 0, false});
  CRecordList* list = historyPane ? historyPane->list : nullptr;
  if (!list) return lines;
  std::string ruler;
  for (int16_t c = 0; c < list->columns; ++c) {
    ruler += list->cols[size_t(c)].title.value_or("");
    ruler += c + 1 < list->columns ? "\t" : "";
  }
  lines.push_back({ruler, 2, false});
  auto* history = dynamic_cast<CHistoryList*>(list);
  const bool grouped = tab != tHistoryTab::kAll;
  for (int32_t row = 0; row < list->rows; ++row) {
    // Asking for highlighted rows when there is no highlight gives the title and the column titles
    // alone.
    if (highlightedOnly && (!list->highlight || !list->highlight->Test(row))) continue;
    // Loads the row's transaction, from which the GetText calls below fill the cells.
    list->PrepareLine(row);
    std::string text;
    for (int16_t c = 0; c < list->columns; ++c) {
      Str255 cell;
      list->GetText(row, c, cell);
      text += PToStd(cell);
      text += c + 1 < list->columns ? "\t" : "";
    }
    // Heads are bold with a blank line before them on the grouped tabs; the All tab prints all its
    // rows alike.
    const bool head = grouped && history && history->table[size_t(row)].head;
    lines.push_back({text, int16_t(head ? 2 : 0), head});
  }
  return lines;
}

CHistory* OpenPaymentHistory(const std::string& hintName, bool another) {
  // An open window is used again unless another is asked for; an empty hint only brings it forward
  // and keeps what it shows.
  if (gHistory && !another) {
    if (gHistory->window) gHistory->window->Select();
    if (!hintName.empty()) gHistory->TakeHint(hintName);
    return gHistory;
  }
  // Set before IForm, so that Setup finds it. An empty hint is stored too, which wipes out an
  // older one.
  gPendingHistoryHint = hintName;
  auto* made = new CHistory;
  if (!made->IForm(CHistory::kForm, nullptr, nullptr)) {
    gPendingHistoryHint.clear();
    return nullptr;
  }
  return made;
}

void InstallPaymentHistory() {
  RegisterCommandMaker(CHistory::kCommand, {[](int32_t) -> CDirector* {
                                              // A copy is passed on because OpenPaymentHistory
                                              // writes the global again. The command opens a
                                              // further window even when one is open.
                                              const std::string hint = gPendingHistoryHint;
                                              gPendingHistoryHint.clear();
                                              return OpenPaymentHistory(hint, true);
                                            },
                                            nullptr});
}
