// The statement list: the window's statement items in tick order. Its row-swap never
// reorders them, and each row's running balance is the opening balance plus the items up
// to it, kept for the rows until the items change.
#include "banking/bankrec/statementlist.h"

#include "banking/bankrec/bankrec5.h"
#include "banking/bankrec/bankrecitem.h"
#include "banking/bankrec/reccells.h"
#include "banking/bankrec/reclist.h"
#include "framework/core/bartender.h"
#include "framework/core/contextmenu.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "app/windows/windowfactory.h"
#include "lists/filters/xreclist.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "receivables/banking/bankrecs.h"

// ---- the pane ----

CBankRec5* CStatementFacsimile::Window() const { return CBankRec5::Current(); }

CList* CStatementFacsimile::Items() const { return Window() ? Window()->StatementItems() : nullptr; }

// Drops everything tied to the old items: the prepared row's pointer, the cached balances, and the
// highlight, which is replaced by an empty set because a row number may now name another item.
void CStatementFacsimile::ChangedListSize() {
  shown = nullptr;
  balances.clear();
  CList* items = Items();
  rows = items ? items->GetNumItems() : 0;
  auto* none = new CSet;
  none->ISet(rows);
  if (highlight) highlight->Dispose();
  highlight = none;
  FitToRows();
  NotifyHighlight();
  Refresh();
}

// Builds the balances for all rows in one pass, then answers from the vector. With an opening
// balance of 100, a debit of 50 and then a credit of 30, the vector holds 150 and 120, so row 1
// gives 120. A row outside the list gives 0.
double CStatementFacsimile::RunningBalance(int32_t row) {
  CList* items = Items();
  if (!items || row < 0 || row >= items->GetNumItems()) return 0;
  // Only a changed count is noticed here; a change that keeps the count relies on ChangedListSize
  // having emptied the vector.
  if (int32_t(balances.size()) != items->GetNumItems()) {
    balances.clear();
    double balance = Window()->Block()->opening;
    for (int32_t n = 1; n <= items->GetNumItems(); ++n) {
      if (const auto* item = dynamic_cast<const CBankRecItem*>(items->NthItem(n)))
        balance += item->RDebit() - item->RCredit();
      // Pushed even when the item was of another class and added nothing, so that index and row
      // stay in step.
      balances.push_back(balance);
    }
  }
  return balances[size_t(row)];
}

// Rows count from 0 and list items from 1. GetText depends on this having run for the same row;
// when the transaction cannot be loaded, shown is null and the row's cells stay blank.
void CStatementFacsimile::PrepareLine(int32_t row) {
  CList* items = Items();
  shown = items ? dynamic_cast<CBankRecItem*>(items->NthItem(row + 1)) : nullptr;
  if (shown && !Window()->LoadTransactionOf(*shown)) shown = nullptr;
}

void CStatementFacsimile::GetText(int32_t row, int16_t column, StringPtr text) {
  text[0] = 0;
  if (!shown || column < 0 || column >= columns) return;
  const tColumns& set = cols[size_t(column)];
  if (set.field == kReconTickColumn) return;
  if (set.field == kRunningBalance) {
    PutReconMoney(RunningBalance(row), text);
    return;
  }
  if (ReconCellText(*Window()->LookupRecord(), *shown, set.field, set.width, text)) return;
  // The line's own fields (deposit, withdrawal) as a list of lines shows them.
  CRecord* wasRecord = record;
  // The inherited GetText is lent the prepared line through record for this one call, and the
  // list's own record is put back afterwards.
  record = shown;
  CRecordList::GetText(row, column, text);
  record = wasRecord;
}

void CStatementFacsimile::AddContextualCommands(CContextMenu* menu) {
  menu->AddMenuBarCommand(kClearCommand);
  CCListPane::AddContextualCommands(menu);
}

void CStatementFacsimile::UpdateMenus() {
  // Stops the recursion if the inherited UpdateMenus leads back here.
  if (inMenus) return;
  inMenus = 1;
  CCListPane::UpdateMenus();
  inMenus = 0;
  if (gBartender && Highlight().PopCount() == 1) gBartender->EnableCmd(kClearCommand);
}

void CStatementFacsimile::DoCommand(int32_t command) {
  CBankRec5* window = Window();
  if (command != kClearCommand || !window) {
    if (supervisor) supervisor->DoCommand(command);
    return;
  }
  const int32_t row = GetSelect(1);
  CList* items = Items();
  const auto* item = items ? dynamic_cast<const CBankRecItem*>(items->NthItem(row + 1)) : nullptr;
  if (!item) return;
  // Copied before TickLine, which changes the list the item belongs to; the item is not touched
  // after that call.
  const int32_t recordNumber = item->recordNumber;
  // The window's tick keeps the items, the change counter and the totals.
  window->TickLine(uint32_t(recordNumber), false);
  CXRecList* reconList = window->ReconList();
  if (!reconList || !reconList->list) return;
  CRecordList& pane = *reconList->list;
  pane.Refresh();
  // Negative when the line is not among the candidates; the reconciliation list then keeps its
  // selection.
  const int32_t index = window->Candidates()->IndexFromSlot(recordNumber);
  if (index >= 0) {
    pane.SetSelect(index, false, true);
    pane.focusRow = index;
  }
}

void RegisterReconListPanes() {
  RegisterClassMaker(CReconListPane5::kClass, [] { return static_cast<CObject*>(new CReconListPane5); });
  RegisterClassMaker(CStatementFacsimile::kClass, [] { return static_cast<CObject*>(new CStatementFacsimile); });
}
