// The statement grid: what each cell shows and takes, the clicks on the status, reconcile
// and allocation cells, the keys and commands, and the checks of the name and account
// cells. The rules' side of the grid (ApplySplit) is in hotsplit.cpp.
#include "banking/statement/qiflist.h"

#include <algorithm>
#include <cmath>

#include "app/document/docfile.h"
#include "app/document/sessionstate.h"
#include "app/shell/commandstrings.h"
#include "app/shell/shellhelpers.h"
#include "banking/statement/statementline.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/core/waitcursor.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "lists/checks/checksupport.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autofill.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/parseonecol.h"
#include "model/business/names.h"
#include "model/ledgers/accounts.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/minireceipt/receivemini.h"
#include "schema/schema.h"

namespace {

// Sums of money that differ by less than this count as equal, so rounding in real numbers neither
// marks a line as split nor adds a continuation.
constexpr double kGridZero = 0.0001;
constexpr double kShownAmount = 0.001;  // a deposit or withdrawal shows from here
constexpr int16_t kGridMoneyFormat = 1;
constexpr int16_t kRefLimit = 11, kNameLimit = 11, kAccountLimit = 13;
constexpr int16_t kCheckBoxSize = 10;
constexpr tPrivilege kViewNames = 101, kViewAccounts = 74;
constexpr int16_t kAccountFormClass = 0, kAccountForm = 3114, kNameForm = 19833;
constexpr int16_t kCodeField = 4;
// The choice lists' filters of customers and suppliers, and the accounts' filters of
// receipts and payments.
constexpr tFilterID kCustomerFilter = 30, kSupplierFilter = 31;

constexpr RGBColor kSkipRed{0xDDDD, 0, 0};
constexpr RGBColor kSkippedGrey{0x9999, 0x9999, 0x9999};
constexpr RGBColor kBoxBlack{0, 0, 0};
constexpr RGBColor kBoxWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kBoxPressed{0xAAAA, 0xAAAA, 0xAAAA};

// Writes with the same money format that ReadMoney reads, so an amount shown in a cell can be read
// back from its text.
void Money(double value, StringPtr text) { NumberFormatter().FmtFtoP(kGridMoneyFormat, value, text); }

double ReadMoney(const std::string& text) {
  Str255 p;
  StdToP(text, p);
  return NumberFormatter().FmtPtoF(kGridMoneyFormat, p);
}

bool Allocated(const CStatementLine* line) { return line && line->allocation; }

// The colour (0 to 7) of the account or name coded so; 0 for none.
int16_t AccountColour(const std::string& code) {
  // The colour belongs to the account, so what follows a dash is cut off first: "4000-20" is
  // looked up as "4000". Without a dash, find gives npos and the whole code is kept.
  Str255 p;
  StdToP(code.substr(0, code.find('-')), p);
  int16_t colour = 0;
  // An empty code is never looked up. The colour stays 0 unless a record is read, and the mask
  // keeps it within 0 to 7.
  if (p[0]) Records().ReadAccount(p, [&](CAccount& account) { colour = int16_t(account.RColour() & 7); });
  return colour;
}
int16_t NameColour(const std::string& code) {
  Str255 p;
  StdToP(code, p);
  int16_t colour = 0;
  if (p[0]) Records().ReadName(p, [&](CName& name) { colour = int16_t(name.RColour() & 7); });
  return colour;
}

// A 10 by 10 box centred in the cell, ticked or not, pressed or not.
void DrawCheckBox(CEditList& grid, const LongRect& cell, bool ticked, bool isPressed) {
  // In a cell from 100 to 130 the left edge is (100 + 130 - 10) / 2 = 110, so the box runs from
  // 110 to 120.
  const int32_t left = (cell.left + cell.right - kCheckBoxSize) / 2;
  const int32_t top = (cell.top + cell.bottom - kCheckBoxSize) / 2;
  const LongRect box{top, left, top + kCheckBoxSize, left + kCheckBoxSize};
  grid.SetForeColor(isPressed ? &kBoxPressed : &kBoxWhite, 1);
  grid.FillSolidRect(&box);
  grid.SetForeColor(&kBoxBlack, 1);
  grid.PenWidth(1);
  grid.FrameRect(&box);
  if (!ticked) return;
  grid.PenWidth(1.5f);
  grid.DrawLine({top + 5, left + 2}, {top + 8, left + 4});
  grid.DrawLine({top + 8, left + 4}, {top + 2, left + 8});
  // The pen goes back to 1 so that the thicker tick does not carry over into what is drawn next.
  grid.PenWidth(1);
}

}  // namespace

// Adds up what the allocations in the list pay against one invoice. A null list gives 0, and lines
// without an allocation add nothing.
double SumPaymentsInBatchListAgainstInvoice(CList* lines, int32_t invoice, const CTempChqInfo* excluded) {
  double sum = 0;
  for (int32_t n = 1; lines && n <= lines->GetNumItems(); ++n) {
    auto* line = dynamic_cast<CStatementLine*>(lines->NthItem(n));
    // The excluded allocation is the one being edited. Counting it would set its own payments
    // against the invoice a second time.
    if (!line || !line->allocation || line->allocation == excluded) continue;
    for (const tChqAllocation& entry : line->allocation->Allocations()) {
      if (entry.invoice != invoice) continue;
      if (entry.writeOff || entry.discount) {
        // The mark settles the invoice: all that it still owes counts as paid here.
        Held<CTransaction> paid(kTransactionFile);
        // With a gross of 110 and 40 already paid, this adds 70, whatever amount the entry itself
        // holds. An invoice that is not found adds nothing.
        if (paid.Find(invoice)) sum += paid->RGross() - paid->RAmtPaid();
      } else {
        sum += CTempChqInfo::AmountOf(entry);
      }
    }
  }
  return sum;
}

// ---- the lines ----

void CQIFList::IEditList(CView* enclosure, CBureaucrat* supervisor, CForm* form, std::vector<tColumn> columns,
                         int16_t stretchColumn, int16_t rowHeight, int32_t rowCount, int16_t itemNumber) {
  CEditCList::IEditList(enclosure, supervisor, form, std::move(columns), stretchColumn, rowHeight, rowCount,
                        itemNumber);
  // Lines come from the statement, never from Return or Add.
  addOnReturn = 0;
  // An owner set beforehand is kept. Otherwise the form serves if it implements QIFGridOwner; if
  // not, the owner stays null, which is why its users test it first.
  if (!owner) owner = dynamic_cast<QIFGridOwner*>(form);
}

// Grid rows count from 0 and list items from 1, so row 0 is item 1. A negative row gives null
// quietly, while a missing line at a valid row is logged as well.
CStatementLine* CQIFList::Line(int32_t row) const {
  auto* line = lines && row >= 0 ? dynamic_cast<CStatementLine*>(lines->NthItem(row + 1)) : nullptr;
  if (!line && row >= 0) ConsoleOutput("[ERROR] no qif line");
  return line;
}

// A statement line and the continuations below it form a group. The walk goes up until it meets a
// first line, row 0 or a missing line.
int32_t CQIFList::GroupFirst(int32_t row) const {
  while (row > 0) {
    const CStatementLine* line = Line(row);
    if (!line || line->IsFirst()) break;
    --row;
  }
  return row;
}

// Stops before the next first line, so a statement line that is not split is its own last row.
int32_t CQIFList::GroupLast(int32_t row) const {
  while (row + 1 < rows) {
    const CStatementLine* next = Line(row + 1);
    if (!next || next->IsFirst()) break;
    ++row;
  }
  return row;
}

// Puts a new part of the same statement line directly below the row. The copy keeps the
// statement's own data, such as date and payee, and takes its own account and amount. The row's
// own amount is not reduced, so the caller must pass an amount that makes the group add up.
void CQIFList::AddContinuation(int32_t row, const std::string& account, double amount) {
  CStatementLine* line = Line(row);
  if (!line) return;
  auto* copy = static_cast<CStatementLine*>(line->Copy());
  // The allocation stays with the original line; the new part starts with an account only.
  copy->SetAllocation(nullptr);
  copy->splitIndex = int16_t(line->splitIndex + 1);
  StoreFieldText(account, copy->account, sizeof copy->account);
  copy->name[0] = 0;
  copy->lineAmount = amount;
  copy->autoAllocated = copy->skip = copy->error = 0;
  // Row 3 is item 4, so its continuation becomes item 5, which is row 4.
  lines->InsertAt(copy, row + 2);
  // The group's later continuations follow the new one.
  for (int32_t r = row + 2; r < lines->GetNumItems(); ++r) {
    CStatementLine* later = Line(r);
    if (!later || later->IsFirst()) break;
    // Splitting the first line of a group numbered 0, 1 gives 0, 1, 1 at first. This step turns
    // the last one into 2, so the numbers stay in order without repeats.
    later->splitIndex = int16_t(later->splitIndex + 1);
  }
  // The row count must follow the list before the grid is told that its size changed, here and
  // wherever lines are added or removed.
  rows = lines->GetNumItems();
  ChangedListSize();
  RedrawFrom(row + 1);
}

// Expects the group's first row and returns how many rows went, so that a caller can move a
// remembered row. Amounts of the removed rows are not added back: the caller must set the first
// line to the whole amount when it needs it.
int32_t CQIFList::RemoveContinuations(int32_t first) {
  const int32_t last = GroupLast(first);
  // Going from the bottom up keeps the positions of the rows still to be removed unchanged.
  for (int32_t r = last; r > first; --r) {
    CObject* line = lines->NthItem(r + 1);
    lines->Remove(line);
    line->Dispose();
  }
  if (last == first) return 0;
  rows = lines->GetNumItems();
  ChangedListSize();
  RedrawFrom(first);
  return last - first;
}

void CQIFList::RedrawFrom(int32_t row) {
  LongRect rect;
  CellToRect(LongPoint{std::max(row, 0), 0}, rect);
  Prepare();
  // The area reaches at least the bottom of the frame, so the space left by removed rows is
  // redrawn too.
  RefreshRect(LongRect{rect.top, frame.left, std::max(frame.bottom, rect.top + (rows + 1) * rowHeight), frame.right});
}

// The list holds the line itself, not a copy, so the caller must not dispose of it. The list is
// created with the first line, and the new line is afterwards at rows - 1, which
// AddStatementTransaction relies on to select it.
void CQIFList::AppendLine(CStatementLine* line) {
  if (!line) return;
  if (!lines) {
    auto* list = new CXList;
    list->IList();
    lines = list;
  }
  lines->Append(line);
  rows = lines->GetNumItems();
  ChangedListSize();
  RedrawLine(rows - 1);
}

void CQIFList::TellOwner() {
  if (owner) owner->GridItemHit(itemNumber);
}

void CQIFList::SetReconcileColumn(bool on) {
  // Only display and clicks depend on this switch, through DrawCell and DoClick. The reconcile
  // marks on the lines stay as they are.
  reconcileColumn = on;
  Refresh();
}

// ---- what the cells show ----

std::string CQIFList::StatusText(int32_t row) const {
  // The order of the tests decides: Skip wins over Auto, and Auto over the rest. Continuations
  // show no status, because it belongs to the whole statement line.
  const CStatementLine* line = Line(row);
  if (!line || !line->IsFirst()) return {};
  if (line->skip) return "Skip";
  if (line->autoAllocated) return "Auto";
  // An allocation or a split is handwork whatever the account is. A line of 100.00 whose first row
  // holds only 60.00 is split, so it shows Manual.
  if (line->allocation || std::fabs(line->lineAmount - line->AbsoluteAmount()) >= kGridZero) return "Manual";
  const std::string account = PToStd(line->account);
  // Default means that the account is still exactly one of the owner's two default accounts.
  // Without an owner this cannot be told, and the line shows Manual.
  if (owner && (account == owner->DefaultReceiptAccount() || account == owner->DefaultPaymentAccount()))
    return "Default";
  return "Manual";
}

void CQIFList::GetText(int32_t row, int16_t column, StringPtr text) {
  // Emptied first, so each early return and each case without a value leaves a blank cell.
  text[0] = 0;
  CStatementLine* line = Line(row);
  if (!line) return;
  // The statement's own data appears once, on the first line; a continuation shows only the
  // columns from the account onwards.
  if (!line->IsFirst() && column < kAccountColumn) return;
  switch (column) {
    case kStatusColumn: StdToP(StatusText(row), text); return;
    case kRefColumn: CopyPStringLL(line->reference, text, 255); return;
    case kDateColumn: ShortDate(line->date, text); return;
    case kPayeeColumn: CopyPStringLL(line->payee, text, 255); return;
    case kMemoColumn: CopyPStringLL(line->memo, text, 255); return;
    case kDepositColumn:
      if (line->amount > kShownAmount) Money(line->amount, text);
      return;
    case kWithdrawalColumn:
      // Withdrawals are stored as negative amounts and shown without the sign: -25.50 appears as
      // 25.50. An amount within 0.001 of zero leaves both this column and the deposit column
      // blank.
      if (line->amount < -kShownAmount) Money(-line->amount, text);
      return;
    case kNameColumn:
      // The name is hidden, not erased, while the line is skipped, so it shows again when the skip
      // is undone.
      if (!line->skip) CopyPStringLL(line->name, text, 255);
      return;
    case kAccountColumn:
      // An allocated line shows the invoices it settles in place of an account.
      if (line->allocation)
        line->allocation->GetInvoiceListString(text);
      else if (!line->skip)
        CopyPStringLL(line->account, text, 255);
      return;
    case kAccountNameColumn:
      if (!line->skip && !line->allocation && line->account[0]) FullAccountName(line->account, text);
      return;
    case kAmountColumn:
      if (!line->skip) Money(line->lineAmount, text);
      return;
    default: return;
  }
}

// Stores the text without checking codes or group totals; ExitTextField and PrepareToExitCell do
// that. Columns not named here, such as deposit and withdrawal, ignore the text.
void CQIFList::SetText(int32_t row, int16_t column, const std::string& text) {
  CStatementLine* line = Line(row);
  if (!line) return;
  switch (column) {
    case kRefColumn: StoreFieldText(text, line->reference, sizeof line->reference); return;
    case kDateColumn: {
      Str255 p;
      StdToP(text, p);
      line->date = NumberFormatter().PtoD(p);
      return;
    }
    case kPayeeColumn: StoreFieldText(text, line->payee, sizeof line->payee); return;
    case kMemoColumn: StoreFieldText(text, line->memo, sizeof line->memo); return;
    case kNameColumn: StoreFieldText(text, line->name, sizeof line->name); return;
    case kAccountColumn: StoreFieldText(text, line->account, sizeof line->account); return;
    case kAmountColumn: line->lineAmount = ReadMoney(text); return;
    default: return;
  }
}

int16_t CQIFList::Type(const LongPoint& cell) {
  // Amounts are read as real numbers: the integer kind would drop the cents.
  if (cell.h == kDepositColumn || cell.h == kWithdrawalColumn || cell.h == kAmountColumn) return kCellPercent;
  return kCellText;
}

int16_t CQIFList::Format(const LongPoint& cell) {
  return cell.h == kDepositColumn || cell.h == kWithdrawalColumn || cell.h == kAmountColumn ? kGridMoneyFormat : -1;
}

int16_t CQIFList::Length_(const LongPoint& cell) {
  switch (cell.h) {
    case kRefColumn:
    case kNameColumn: return kRefLimit;
    case kAccountColumn: return kAccountLimit;
    // 255 is the longest text that a Pascal string's length byte can count.
    case kPayeeColumn:
    case kMemoColumn:
    case kAccountNameColumn: return 255;
    default: return 16;
  }
}

bool CQIFList::IsEditable(const LongPoint& cell) {
  if (cell.h == kReconcileColumn || cell.v < 0 || cell.v >= rows) return false;
  const CStatementLine* line = Line(cell.v);
  // A skipped line takes no edits until its skip is undone through the status cell.
  if (!line || line->skip) return false;
  // A continuation has only an account and an amount of its own; the rest belongs to the first
  // line.
  if (!line->IsFirst() && cell.h != kAccountColumn && cell.h != kAmountColumn) return false;
  // The allocation covers the whole line, so its account and amount cells are locked. A click on
  // the account cell opens the allocation form instead, and emptying the name unlocks them.
  if (Allocated(line) && cell.h >= kAccountColumn && cell.h <= kAmountColumn) return false;
  if (cell.h == kRefColumn || cell.h == kDateColumn || cell.h == kAccountNameColumn) return false;
  return CEditList::IsEditable(cell);
}

void CQIFList::DrawCell(int32_t row, int16_t column, const LongRect& rect, char alignment) {
  const CStatementLine* line = Line(row);
  if (!line) return;
  if (column == kReconcileColumn) {
    // The box is drawn here and not by the base class, so the cell is cleared first.
    // Continuations, and every row while the column is off, stay blank.
    EraseRect(&rect);
    if (line->IsFirst() && reconcileColumn)
      DrawCheckBox(*this, rect, pressed && pressedRow == row ? pressedState : line->reconcile != 0,
                   pressed && pressedRow == row && pressedColumn == column);
    return;
  }
  const RGBColor* pen = nullptr;
  if (line->skip) pen = column == kStatusColumn ? &kSkipRed : &kSkippedGrey;
  // Tested after the skip colours, so an error in the account cell wins over the grey of a skipped
  // line.
  if (column == kAccountColumn && line->error) pen = &kSkipRed;
  if (pen) SetForeColor(pen, 1);
  CEditCList::DrawCell(row, column, rect, alignment);
  // The colour would otherwise stay set for the cells drawn after this one.
  if (pen) SetForeColor(&kBoxBlack, 1);
}

// ---- moving between cells ----

void CQIFList::GoToCell(const LongPoint& cell, uint8_t flag) {
  // A negative cell names no place in the grid, so the base class gets it unchanged.
  if (cell.v < 0 || cell.h < 0) {
    CEditCList::GoToCell(cell, flag);
    return;
  }
  LongPoint target = cell;
  // A row past the end wraps to the first one, which is how EndOfList returns to the top.
  if (target.v >= rows) target.v = 0;
  while (target.h < kAccountColumn && !IsEditable(target)) ++target.h;
  if (!IsEditable(target)) {
    // When the search reaches a locked account cell, as on an allocated line, the name cell of the
    // row below is tried. If that cannot be edited either, the current cell stays where it is.
    // From row 2 this leads to the name of row 3; below the last row there is no wrap.
    if (target.h != kAccountColumn) return;
    const LongPoint name{target.v + 1, kNameColumn};
    if (!IsEditable(name)) return;
    target = name;
  }
  CEditCList::GoToCell(target, flag);
}

// Tries in turn the rest of the row, the rest of the row once an emptied name has released it, the
// account cell of a later row, and last the base class.
void CQIFList::GoToNextCell() {
  if (rows <= 0) return;
  const int32_t row = activeCell.v >= 0 ? activeCell.v : 0;
  // With no active cell the search starts at column -1 of row 0, so that column 0 is included.
  const int32_t column = activeCell.v >= 0 ? activeCell.h : -1;
  if (NextEditable(LongPoint{row, column}) >= 0) {
    CEditCList::GoToNextCell();
    return;
  }
  CAdHocText* editor = CurrentEditor();
  if (column == kNameColumn && editor && editor->GetString().empty()) {
    // An emptied name gives the line back to its account.
    if (CStatementLine* line = Line(row)) {
      line->name[0] = 0;
      // Dropping the allocation makes the account and amount cells editable again, so the second
      // search of the same row can succeed where the first failed.
      line->SetAllocation(nullptr);
    }
    RefreshCell(row, kAccountColumn);
    if (NextEditable(LongPoint{row, column}) >= 0) {
      CEditCList::GoToNextCell();
      return;
    }
  }
  CForm* form = gridForm;
  for (int32_t next = row + 1; next < rows; ++next) {
    // Skipped and allocated lines have no editable account cell and are passed over.
    if (!IsEditable(LongPoint{next, kAccountColumn})) continue;
    if (form) DetectDisposal(form);
    GoToCell(LongPoint{next, kAccountColumn});
    // Leaving a cell can run checks and open windows, during which this form may be closed. The
    // grid goes with it, so nothing in it may be touched once the form is gone. The same test
    // follows the other calls that can do this.
    if (form && Disposed(form)) return;
    ScrollToSelection();
    return;
  }
  CEditCList::GoToNextCell();
}

void CQIFList::EndOfList() {
  if (activeCell.v < 0) return;
  // From the last row this asks for a row past the end, which GoToCell turns into the first row,
  // same column.
  GoToCell(LongPoint{activeCell.v + 1, activeCell.h});
}

void CQIFList::DoKeyDown(int key, CMachineEvent* event) {
  if (rows <= 0) return;
  // Return moves down the column; the other keys go to the base class.
  if (key != kReturnChar) {
    CEditCList::DoKeyDown(key, event);
    return;
  }
  CForm* form = gridForm;
  if (form) DetectDisposal(form);
  // Called before the next row is worked out, because it may add a continuation. With five rows
  // and 60 typed over 100 in row 4, the new row 5 is where Return goes, instead of back to the
  // top. Running it again adds nothing, since the group then sums to the whole.
  PrepareToExitCell(activeCell);
  if (form && Disposed(form)) return;
  if (activeCell.v < 0 || activeCell.h < 0) return;
  const LongPoint next{activeCell.v + 1, activeCell.h};
  // Prefers the same column of the next row, then the next editable cell in that row. A value of
  // -1 leaves the choice to EndOfList.
  const int16_t first = next.v >= rows ? -1 : IsEditable(next) ? int16_t(next.h) : NextEditable(next);
  if (first >= 0)
    GoToCell(LongPoint{next.v, first});
  else
    EndOfList();
  if (form && Disposed(form)) return;
  ScrollToSelection();
}

// ---- leaving and entering cells ----

void CQIFList::PrepareToExitCell(const LongPoint& cell) {
  // Only amounts are balanced here; leaving other columns changes nothing.
  if (cell.h != kAmountColumn || cell.v < 0 || cell.v >= rows) return;
  CStatementLine* line = Line(cell.v);
  if (!line) return;
  CAdHocText* editor = CurrentEditor();
  const bool editing = editor && activeCell.v == cell.v && activeCell.h == cell.h;
  const int32_t first = GroupFirst(cell.v), last = GroupLast(cell.v);
  // What has been typed may not be stored in the line yet, so the open editor's text counts before
  // the line's amount.
  double total = editing ? ReadMoney(editor->GetString()) : line->lineAmount;
  for (int32_t r = first; r <= last; ++r)
    if (r != cell.v)
      if (const CStatementLine* other = Line(r)) total += other->lineAmount;
  const double whole = line->AbsoluteAmount();
  // The missing part goes to a new row with no account. For a line of 100, typing 60 adds a row of
  // 40, and typing 120 adds one of -20. This happens only on the group's last row; a difference
  // left on an earlier row adds nothing.
  if (std::fabs(total - whole) >= kGridZero && cell.v == last) AddContinuation(cell.v, "", whole - total);
  if (CStatementLine* head = Line(first)) {
    // Once the user has been in an amount cell the line no longer counts as filled by a rule, even
    // if the amount is the same.
    head->autoAllocated = 0;
    RefreshCell(first, kStatusColumn);
  }
}

// Checks the name or account being left and returns whether it is accepted. An accepted name leads
// to the allocation form, and an accepted account removes the name and allocation.
bool CQIFList::ExitTextField(const LongPoint& cell) {
  CAdHocText* editor = CurrentEditor();
  CStatementLine* line = Line(cell.v);
  if (!editor || !line) return true;
  const bool changed = editor->IsChanged();
  const std::string text = editor->GetString();
  CStatementLine* head = Line(GroupFirst(cell.v));
  CForm* form = gridForm;
  if (cell.h == kNameColumn && line->IsFirst()) {
    if (changed && text.empty()) {
      // Emptying the name needs no check: the line falls back to the account it still holds.
      line->name[0] = 0;
      line->SetAllocation(nullptr);
      RefreshCell(cell.v, kAccountColumn);
      RefreshCell(cell.v, kAccountNameColumn);
      return true;
    }
    if (!changed) return true;
    // The sign chooses between customers and suppliers; an amount of zero counts as a receipt, as
    // it does in RunAllocation.
    const bool receipt = line->amount >= 0;
    line->autoAllocated = 0;
    CAdHocText* detached = ProtectCurrentCellFromDestruction();
    if (form) DetectDisposal(form);
    const bool valid = CheckName(detached, nullptr, receipt ? 1 : 0, receipt ? 0 : 1, 0, nullptr, 0,
                                 receipt ? kCustomerFilter : kSupplierFilter, nullptr);
    if (form && Disposed(form)) return false;
    UnprotectCurrentCell(detached);
    if (!valid) return false;
    // The check may have changed the text, for example through a choice list, so the editor is
    // fetched again and its text stored, not the text read at the start.
    editor = CurrentEditor();
    StoreFieldText(editor ? editor->GetString() : text, line->name, sizeof line->name);
    line->error = 0;
    detached = ProtectCurrentCellFromDestruction();
    CTempChqInfo* made = RunAllocation(cell.v, true);
    if (form && Disposed(form)) {
      // No line can take the result any more, so it is disposed of here.
      if (made) made->Dispose();
      return false;
    }
    UnprotectCurrentCell(detached);
    editor = CurrentEditor();
    // Without an allocation the name is not accepted: the cell is emptied and the exit refused.
    if (!made) {
      if (editor) editor->SetTextPtr("", 0);
      return false;
    }
    line->SetAllocation(made);
    // The allocation pays the whole statement amount, so a split no longer applies. A line of 100
    // split into 60 and 40 goes back to 100, and the row of 40 is removed.
    line->lineAmount = line->AbsoluteAmount();
    RemoveContinuations(cell.v);
    RefreshCell(cell.v, kAccountColumn);
    RefreshCell(cell.v, kAccountNameColumn);
    TellOwner();
    return true;
  }
  // An empty cell is checked even when unchanged if it is left with gTabbed set. OpenCodeRecord
  // uses this to bring up the choice of accounts.
  if (cell.h == kAccountColumn && (changed || (text.empty() && gTabbed))) {
    CAdHocText* detached = ProtectCurrentCellFromDestruction();
    if (form) DetectDisposal(form);
    const bool valid = CheckAccount(detached, 1, 0, line->type == CStatementLine::kReceipt ? 1 : 2);
    if (form && Disposed(form)) return false;
    UnprotectCurrentCell(detached);
    if (head) head->autoAllocated = 0;
    line->error = 0;
    RefreshCell(cell.v, kAccountNameColumn);
    editor = CurrentEditor();
    if (valid && editor && !editor->GetString().empty()) {
      // A line is booked either to an account or through a name with its allocation, so an
      // accepted account clears the other two. An empty account leaves them alone.
      if (line->name[0]) {
        line->name[0] = 0;
        RefreshCell(cell.v, kNameColumn);
      }
      line->SetAllocation(nullptr);
    }
    return valid;
  }
  return true;
}

void CQIFList::EnterTextField(const LongPoint& cell) {
  if (CAdHocText* editor = CurrentEditor(); editor && (cell.h == kNameColumn || cell.h == kAccountColumn)) {
    editor->SetMode(kCodeCellMode);
    const std::string code = editor->GetString();
    editor->SetArrowColour(cell.h == kNameColumn ? NameColour(code) : AccountColour(code));
  }
  TellOwner();
}

void CQIFList::ItemHit(const LongPoint& cell) {
  CAdHocText* editor = CurrentEditor();
  // Code is completed only after typing; merely selecting a cell must not alter it.
  if (editor && editor->IsChanged()) {
    if (cell.h == kAccountColumn) {
      AutoFillAcctOrAccDept(editor, 0);
      editor->SetArrowColour(AccountColour(editor->GetString()));
    } else if (cell.h == kNameColumn) {
      const CStatementLine* line = Line(cell.v);
      // The filter follows the direction of the money: S=Y for a withdrawal, C=Y for a deposit, a
      // zero amount or a missing line.
      if (gNames) AutoFill(editor, gNames, 0, line && line->amount < 0 ? "S=Y" : "C=Y");
      editor->SetArrowColour(NameColour(editor->GetString()));
    }
  }
  TellOwner();
}

// ---- the allocation form ----

CTempChqInfo* CQIFList::RunAllocation(int32_t row, bool isNew) {
  // Runs the allocation form for the row and returns its result, or null when there is none. The
  // line itself is not changed: the caller must hand the result to SetAllocation or dispose of it.
  CStatementLine* line = Line(row);
  if (!line) return nullptr;
  const uint16_t kind = line->amount >= 0 ? kCR : kCP;
  // An existing allocation is reopened under the name it was made for. A new one uses the name
  // just stored in the line.
  ConstStringPtr code = !isNew && line->allocation ? line->allocation->nameCode : line->name;
  Str255 name;
  CopyPStringLL(code, name, 255);
  // The form asks this grid what the other lines pay; the line's own allocation is the one
  // being edited and is left out.
  MBatchSumProvider* previousBatch = gBatchPassingHack;
  CTempChqInfo* previousEdited = editedAllocation;
  gBatchPassingHack = this;
  editedAllocation = line->allocation;
  CTempChqInfo* made =
      DoReceiveMiniForQIF(line->allocation, name, line->AbsoluteAmount(), line->date, line->reference, false, kind);
  // Both values are put back as they were, not cleared, so a form already running for another
  // batch keeps its own provider.
  gBatchPassingHack = previousBatch;
  editedAllocation = previousEdited;
  return made;
}

double CQIFList::SumPaymentsInBatchAgainstInvoice(int32_t invoice) {
  // editedAllocation is set only while RunAllocation has the form open, so the line being edited
  // does not count against itself.
  return ::SumPaymentsInBatchListAgainstInvoice(lines, invoice, editedAllocation);
}

// ---- clicks ----

bool CQIFList::TrackInside(const LongRect& rect, int32_t row, int16_t column, CMachineEvent* event) {
  const auto inside = [&](const LongPoint& p) {
    // The right and bottom edges lie outside, so a point on the border of two cells belongs to
    // just one of them.
    return p.h >= rect.left && p.h < rect.right && p.v >= rect.top && p.v < rect.bottom;
  };
  bool in = inside(lastMouse);
  pressedRow = row;
  pressedColumn = column;
  pressed = in;
  RefreshCell(row, column);
  while (StillDown(event)) {
    const bool now = inside(lastMouse);
    // The cell is redrawn only when the pointer crosses its edge, not on each pass of the loop.
    if (now == in) continue;
    in = now;
    pressed = in;
    RefreshCell(row, column);
  }
  // The release's own place decides.
  in = inside(lastMouse);
  // Cleared before the last redraw so that the cell shows its stored state again. The caller makes
  // the change, and only if the result is true.
  pressed = false;
  pressedRow = -1;
  pressedColumn = -1;
  RefreshCell(row, column);
  return in;
}

void CQIFList::DoClick(const LongPoint& point, CMachineEvent* event) {
  LongPoint cell;
  // Clicks outside the rows, or on a disabled grid, get the base class's handling.
  if (!IsEnabled() || !PointToCell(point, cell) || cell.v < 0 || cell.v >= rows) {
    CEditCList::DoClick(point, event);
    return;
  }
  CStatementLine* line = Line(cell.v);
  if (!line) return;
  LongRect rect;
  CellToRect(cell, rect);
  // TrackInside reads lastMouse before it first calls StillDown, so the place of the click must be
  // set here.
  lastMouse = point;
  if (cell.h == kStatusColumn) {
    if (!line->IsFirst()) return;
    pressedState = !line->skip;
    if (TrackInside(rect, cell.v, kStatusColumn, event)) ToggleSkip(cell.v);
    return;
  }
  // The account cell of an allocated line cannot be edited, so a click reopens its allocation.
  if (cell.h == kAccountColumn && line->allocation) {
    line->error = 0;
    CForm* form = gridForm;
    if (form) DetectDisposal(form);
    // An edit still open elsewhere must be accepted first; if it is refused, the click has no
    // further effect.
    if (!EndCellEdit() || (form && Disposed(form))) return;
    CTempChqInfo* made = RunAllocation(cell.v, false);
    if (form && Disposed(form)) {
      if (made) made->Dispose();
      return;
    }
    // A null result keeps the allocation the line already had.
    if (made) line->SetAllocation(made);
    RefreshCell(cell.v, kAccountColumn);
    RefreshCell(cell.v, kStatusColumn);
    TellOwner();
    return;
  }
  if (cell.h == kReconcileColumn && line->IsFirst() && reconcileColumn) {
    // A skipped line writes nothing, so unless it matched an existing bank line there is nothing
    // to mark as reconciled.
    if (line->skip && !line->HasExistingBankLine()) {
      line->reconcile = 0;
      SysBeep(1);
      return;
    }
    pressedState = line->reconcile == 0;
    if (TrackInside(rect, cell.v, kReconcileColumn, event)) ToggleReconcile(cell.v);
    return;
  }
  CEditCList::DoClick(point, event);
}

void CQIFList::ToggleSkip(int32_t row) {
  CStatementLine* line = Line(row);
  if (!line) return;
  CForm* form = gridForm;
  if (line->skip) {
    line->skip = 0;
    // Skipping removed the continuations, so the first line must carry the whole amount again.
    line->lineAmount = line->AbsoluteAmount();
    RedrawLine(row);
    if (form) DetectDisposal(form);
    GoToCell(LongPoint{row, kAmountColumn});
    if (form && Disposed(form)) return;
    TellOwner();
    return;
  }
  const int32_t last = GroupLast(row);
  LongPoint was = activeCell;
  if (was.v >= row && was.v <= last) {
    // The line's edit is dropped with its continuations.
    DropCellEditor();
    activeCell = kNoCell;
    // If the active cell was in a continuation, that row is about to go, so the place to return to
    // is the group's first row.
    was.v = row;
  } else if (CurrentEditor()) {
    if (form) DetectDisposal(form);
    // An edit in another group is finished normally, and if it is refused the line is not skipped.
    if (!EndCellEdit() || (form && Disposed(form))) return;
  }
  line->skip = 1;
  line->autoAllocated = 0;
  // A line that matched an existing bank line keeps its mark, because that entry can be reconciled
  // without importing the line.
  if (!line->HasExistingBankLine()) line->reconcile = 0;
  const int32_t removed = RemoveContinuations(row);
  // Skipping row 2 with continuations in rows 3 and 4 removes two rows, so an active cell in row 7
  // moves to row 5.
  if (was.v > last) was.v -= removed;
  RedrawLine(row);
  if (was.v >= 0 && was.h >= 0) {
    if (form) DetectDisposal(form);
    GoToCell(was);
    if (form && Disposed(form)) return;
  }
  TellOwner();
}

void CQIFList::ToggleReconcile(int32_t row) {
  CStatementLine* line = Line(row);
  if (!line) return;
  line->reconcile = line->reconcile ? 0 : 1;
  RefreshCell(row, kReconcileColumn);
  TellOwner();
}

// ---- commands ----

void CQIFList::DeleteSplitLine() {
  const int32_t row = CurrentRow();
  CStatementLine* line = row >= 0 ? Line(row) : nullptr;
  // The first line stands for the statement entry itself and cannot be deleted, only skipped.
  if (!line || line->IsFirst()) {
    SysBeep(10);
    return;
  }
  CStatementLine* above = Line(row - 1);
  if (!above) return;
  // The row above takes over the amount, so the group still sums to the whole: deleting 25 from
  // 60, 25, 15 leaves 85, 15.
  above->lineAmount += line->lineAmount;
  // The editor belongs to the row about to be disposed of, so it is dropped without checks and the
  // active cell forgotten before the list changes.
  DropCellEditor();
  activeCell = kNoCell;
  for (int32_t r = row + 1; r < rows; ++r) {
    CStatementLine* later = Line(r);
    if (!later || later->IsFirst()) break;
    // Closes the gap in the numbering: 0, 1, 2 without its middle row becomes 0, 1.
    later->splitIndex = int16_t(later->splitIndex - 1);
  }
  lines->Remove(line);
  line->Dispose();
  rows = lines->GetNumItems();
  ChangedListSize();
  RedrawFrom(row - 1);
  CForm* form = gridForm;
  if (form) DetectDisposal(form);
  GoToCell(LongPoint{row - 1, kAmountColumn});
  if (form && Disposed(form)) return;
  TellOwner();
}

void CQIFList::OpenCodeRecord() {
  CAdHocText* editor = CurrentEditor();
  // With no active cell the command is passed to the form.
  if (activeCell.h < 0) {
    if (gridForm) gridForm->DoCommand(kOpenCellRecordCommand);
    return;
  }
  if (!editor || (activeCell.h != kNameColumn && activeCell.h != kAccountColumn)) {
    CEditCList::DoCommand(kOpenCellRecordCommand);
    return;
  }
  const LongPoint cell = activeCell;
  const std::string text = editor->GetString();
  CForm* form = gridForm;
  if (text.empty()) {
    // As if tabbed into: leaving runs the cell's check and its choice list.
    editor->SetChanged(true);
    gTabbed = true;
    GoToCell(cell);
    gTabbed = false;
    return;
  }
  const bool names = cell.h == kNameColumn;
  if (!Allowed(names ? kViewNames : kViewAccounts, true)) return;
  // Accounts are searched without what follows the dash: "4000-20" finds account "4000".
  const std::string code = names ? text : text.substr(0, text.find('-'));
  CSelection* found = CSelection::New(names ? kNameFile : kAccountFile, "statement grid code");
  Str255 p;
  StdToP(code, p);
  found->Search(kSearchNew, kCodeField, kRelEqual, p);
  if (form) DetectDisposal(form);
  // The edit has to end before another form opens. If it cannot, the selection made above is
  // disposed of here.
  if (!EndCellEdit() || (form && Disposed(form))) {
    found->Dispose();
    return;
  }
  // A form opens only for exactly one match. None or several give a beep, and the selection is
  // disposed of.
  if (found->RecordsInSelection() == 1)
    DoDrillDown(form, nullptr, names ? codecheck::kNameFormClass : kAccountFormClass, names ? kNameForm : kAccountForm, found,
                "");
  else {
    found->Dispose();
    SysBeep(10);
  }
  if (form && Disposed(form)) return;
  GoToCell(cell);
  if (CAdHocText* back = CurrentEditor()) {
    back->SelectAll();
    // Marked as changed so that leaving the cell checks the code again after the record has been
    // open.
    back->SetChanged(true);
  }
}

void CQIFList::DoCommand(int32_t command) {
  switch (command) {
    case kDeleteSplitCommand: DeleteSplitLine(); return;
    case kOpenCellRecordCommand: OpenCodeRecord(); return;
    case kAddLineCommand: return;  // lines come from the statement only
    default: CEditCList::DoCommand(command);
  }
}

void CQIFList::UpdateMenus() {
  CEditList::UpdateMenus();
  Str255 noun;
  StdToP("Split Line", noun);
  AdjustEditMenu(noun, false);
  const int32_t row = CurrentRow();
  if (row < 0 || !gBartender || !IsEnabled()) return;
  gBartender->EnableCmd(kApplyRuleCommand);
  gBartender->EnableCmd(kNewRuleCommand);
  // Enabled under the same condition that DeleteSplitLine tests, so the command is offered only on
  // a continuation.
  if (const CStatementLine* line = Line(row); line && !line->IsFirst()) gBartender->EnableCmd(kDeleteSplitCommand);
}

// ---- the current line ----

void CQIFList::GetTransactionText(StringPtr out, int16_t which) {
  // The values of which are 0 for the memo, 1 for the payee and 2 for the reference. Any other
  // value, or no current line, gives an empty text.
  out[0] = 0;
  const int32_t row = CurrentRow();
  const CStatementLine* line = row >= 0 ? Line(row) : nullptr;
  if (!line) return;
  if (which == 0) CopyPStringLL(line->memo, out, 255);
  if (which == 1) CopyPStringLL(line->payee, out, 255);
  if (which == 2) CopyPStringLL(line->reference, out, 255);
}

double CQIFList::GetTransactionTotal() {
  const int32_t row = CurrentRow();
  const CStatementLine* line = row >= 0 ? Line(row) : nullptr;
  // Gives the whole statement amount without its sign, even on a continuation: in a line of 100
  // split into 60 and 40, both rows answer 100.
  return line ? line->AbsoluteAmount() : 0;
}

uint16_t CQIFList::GetTransactionType() {
  const int32_t row = CurrentRow();
  const CStatementLine* line = row >= 0 ? Line(row) : nullptr;
  return line ? line->type : kNoTransactionType;
}
