// The invoice allocation grid: its cells, the pay amount typed and left, the clicks in the
// write-off and discount boxes and on the outstanding amount, and the drawing of both.
#include "receivables/allocation/entrypane.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/smallwidgets.h"
#include "framework/views/canvas.h"
#include "lists/grid/adhoctext.h"
#include "model/transactions/transaction.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "posting/engine/tempchqinfo.h"
#include "schema/schema.h"
#include "transactions/entry/invoicetotals.h"

namespace {

// Lets the user spread an amount over invoices by changing the pay amount and two mark bits on
// each row's copy of the invoice, while the outstanding amount is worked out anew whenever it is
// needed. Typed amounts arrive through SetText and are checked against the balance in
// ExitTextField. Clicks go from DoClick to a handler that locks the invoice, refreshes the copy,
// tracks the mouse and ends in AfterClick. The row number ties together the listed copy, the
// owner's allocation entry and the noted totals, so these must stay in the same order. Amounts are
// compared with a small tolerance because they are doubles.
constexpr double kPanePayEpsilon = 0.0001;
constexpr int16_t kPaneMoneyFormat = 1;
constexpr int16_t kPaneLastColumn = CEntryPane::kDiscountColumn;
constexpr int32_t kPaneWriteOffMark = fTrans_WrittenOff;
constexpr int32_t kPaneDiscountMark = fTrans_PromptDiscountTaken;
constexpr int32_t kEntrySequenceField = 1;  // SequenceNumber
constexpr int16_t kPaneBoxSide = 10;
constexpr RGBColor kOutstandingRed{0xFFFF, 0, 0};
constexpr size_t kPaneEntrySize = 12;
// 1 January 2040: late enough that no prompt-payment discount applies.
tDate NoDiscountDate() {
  static const tDate date = MakeDate(1, 1, 2040);
  return date;
}

// Uses the same money format as PaneReadMoney, so that an amount put into the editor reads back as
// the amount shown.
std::string PaneMoneyText(double value) {
  Str255 text;
  NumberFormatter().FmtFtoP(kPaneMoneyFormat, value, text);
  return PToStd(text);
}

double PaneReadMoney(const std::string& text) {
  Str255 p;
  // A Str255 keeps its length in one byte, so longer text is cut to 255 characters first.
  StdToP(text.substr(0, 255), p);
  return NumberFormatter().FmtPtoF(kPaneMoneyFormat, p);
}

void SetPaneEditorAmount(CAdHocText* editor, double amount) {
  if (!editor) return;
  const std::string text = PaneMoneyText(amount);
  editor->SetTextPtr(text.data(), text.size());
}

// The box of a box column's cell: kPaneBoxSide square, centred.
LongPoint PaneBoxOrigin(const LongRect& cell) {
  // The box sits one pixel below the exact middle. In a cell 16 high and 40 wide it starts (16 -
  // 10) / 2 + 1 = 4 down and (40 - 10) / 2 = 15 across.
  return LongPoint{cell.top + (cell.bottom - cell.top - kPaneBoxSide) / 2 + 1, cell.left + (cell.right - cell.left - kPaneBoxSide) / 2};
}

}  // namespace

CEntryPane::CEntryPane() { rowsMovable = 0; }

void CEntryPane::Dispose() {
  // The entries belong to the owner, so they and the swap procedure pointing at them are let go
  // before the base class is torn down.
  DropLockSelection();
  ClearAllocations();
  CEditCList::Dispose();
}

void CEntryPane::DoKeyDown(int key, CMachineEvent* event) { CEditCList::DoKeyDown(key, event); }

void CEntryPane::UpdateMenus() { CEditCList::UpdateMenus(); }

// ---- allocations, date, rows ----

void CEntryPane::SetAllocations(Handle entries) {
  allocationHandle = entries;
  allocationVector = nullptr;
  // The procedure must match the kind of entries, because it casts its untyped context back
  // without a check. Setting one kind clears the other, and null entries leave the grid with no
  // swap procedure.
  SetSwapProc(entries ? SwapInvInfoProc : nullptr, entries);
}

void CEntryPane::SetAllocations(std::vector<tChqAllocation>* entries) {
  allocationVector = entries;
  allocationHandle = nullptr;
  SetSwapProc(entries ? SwapChqAllocationsProc : nullptr, entries);
}

void CEntryPane::ClearAllocations() {
  allocationHandle = nullptr;
  allocationVector = nullptr;
  SetSwapProc(nullptr, nullptr);
}

int32_t CEntryPane::AllocationSequence(int32_t row) const {
  if (row < 0) return 0;
  if (allocationVector) return size_t(row) < allocationVector->size() ? (*allocationVector)[size_t(row)].invoice : 0;
  if (!allocationHandle || !*allocationHandle) return 0;
  // The entry count comes from the handle's size: 36 bytes hold rows 0 to 2, and row 3 gives 0,
  // meaning no invoice.
  if (size_t(row) >= size_t(GetHandleSize(allocationHandle)) / kPaneEntrySize) return 0;
  int32_t sequence = 0;
  // Copied byte by byte, since the block is raw memory and need not be aligned for an int32_t. The
  // handle is dereferenced anew on each call because its block may move.
  std::memcpy(&sequence, *allocationHandle + size_t(row) * kPaneEntrySize, sizeof sequence);
  return sequence;
}

tDate CEntryPane::Date() {
  // The form's field is read each time, so a date the user has just changed counts at once.
  // Without a form, item or pane the fixed date is used.
  if (gridForm && dateItem > 0 && gridForm->GetPane(dateItem)) return tDate(gridForm->GetDate(dateItem));
  return fixedDate;
}

void CEntryPane::SetReadOnly(bool on) {
  readOnly = on;
  Refresh();
}

CTransaction* CEntryPane::Invoice(int32_t row) {
  if (!lines || row < 0 || row >= lines->GetNumItems()) return nullptr;
  // Rows count from 0 but the list counts from 1.
  return dynamic_cast<CTransaction*>(lines->NthItem(row + 1));
}

CStructure* CEntryPane::MakeItem() {
  auto* invoice = new CTransaction;
  invoice->IRecord(CSelection::New(kTransactionFile, "entrypane"));
  return invoice;
}

double CEntryPane::BatchApplied(int32_t row) {
  if (!batchSum) return 0;
  // A row without an allocation entry has sequence 0 and counts as having nothing applied by the
  // batch.
  const int32_t sequence = AllocationSequence(row);
  return sequence ? batchSum->SumPaymentsInBatchListAgainstInvoice(sequence) : 0;
}

bool CEntryPane::DiscountOpen(CTransaction* invoice, tDate date) {
  const tDate expires = invoice->RPromptDiscountDueDate();
  const double discounted = invoice->RPromptPaymentGross();
  // The expiry day itself still counts. An invoice already paid beyond its discounted amount is
  // closed to the discount: with 95 discounted and 96 paid, there is nothing left to take it on.
  return expires != 0 && discounted > 0 && discounted >= invoice->RAmtPaid() && date <= expires;
}

double CEntryPane::OutStandingAtDate(CTransaction* invoice, tDate date) {
  if (!invoice) return 0;
  const double gross = invoice->RGross(), discounted = invoice->RPromptPaymentGross();
  const tDate expires = invoice->RPromptDiscountDueDate();
  // With gross 100, discounted 95, 20 paid and 10 applied by the batch, the result is 65 up to and
  // including the expiry day and 70 after it. A negative gross is used as it is.
  const double base = discounted > 0 && gross > 0 && expires != 0 && expires >= date ? discounted : gross;
  double provided = 0;
  // The batch sum is looked up by row, so the invoice must be the listed object itself. An index
  // of 0 becomes row -1, for which AllocationSequence gives 0 and nothing is subtracted.
  if (batchSum && lines) provided = BatchApplied(lines->FindIndex(invoice) - 1);
  return base - invoice->RAmtPaid() - provided;
}

// ---- locks ----

bool CEntryPane::TryLockInvoiceAtIndex(int32_t row) {
  if (!HasAllocations()) return false;
  const int32_t sequence = AllocationSequence(row);
  return sequence > 0 && TryLockTransactionForReceipting(sequence);
}

bool CEntryPane::LockOrTell(int32_t row) {
  if (TryLockInvoiceAtIndex(row)) return true;
  // Shown, not swallowed: the amount the user typed or clicked does not go on the invoice.
  SimpleAlert("Invoice is locked", "That invoice can't be paid because another user has it locked.", 2);
  return false;
}

// Brings in payments stored since the row was copied. Only the paid amount and the type are taken
// over, so the pay amount and marks set in this grid survive. The click handlers and SetText call
// it after locking, so that the figures they go on to use are those of the locked invoice.
void CEntryPane::RefreshFromStored(int32_t row) {
  CTransaction* copy = Invoice(row);
  const int32_t sequence = AllocationSequence(row);
  if (!copy || sequence <= 0) return;
  CSelection* found = CSelection::New(kTransactionFile, "entrypanestored");
  if (!found) return;
  found->Search(kSearchNew, kEntrySequenceField, kRelEqual, sequence);
  // Unless exactly one record has the sequence number and reads without error, the copy stays as
  // it was.
  if (found->RecordsInSelection() == 1) {
    found->FirstRecord();
    auto* stored = new CTransaction;
    stored->IRecord(found);
    stored->Read();
    if (stored->ReadError() == 0) {
      Str255 type;
      copy->WAmtPaid(stored->RAmtPaid());
      copy->WType(stored->RType(type));
      NoteRowChanged(row);
    }
    stored->Dispose();
  }
  found->Dispose();
}

// ---- cells ----

void CEntryPane::GetText(int32_t row, int16_t column, StringPtr text) {
  // Emptied first because some paths write nothing: a bad row, an unknown column, or the two
  // discount columns of an invoice without an expiry date.
  text[0] = 0;
  CTransaction* invoice = Invoice(row);
  if (!invoice) {
    ConsoleOutput("[ERROR] bad cell");
    return;
  }
  Str255 type;
  switch (column) {
    case kInvoiceColumn:
      invoice->RType(type);
      // Character 0 of the Pascal string is its length, so the letters start at 1. Types beginning
      // with CI show the other party's reference, and the rest show our own.
      if (type[0] >= 2 && type[1] == 'C' && type[2] == 'I')
        invoice->RTheirRef(text);
      else
        invoice->ROurRef(text);
      return;
    case kCodeColumn:
      invoice->RDebtorCreditor(text);
      return;
    case kDescriptionColumn:
      invoice->RDescription(text);
      return;
    case kDateColumn:
      NumberFormatter().DtoP(invoice->RTransDate(), text);
      return;
    case kGrossColumn:
      NumberFormatter().FmtFtoP(kPaneMoneyFormat, invoice->RGross(), text);
      return;
    case kDiscountedColumn:
      if (invoice->RPromptDiscountDueDate() != 0)
        NumberFormatter().FmtFtoP(kPaneMoneyFormat, invoice->RPromptPaymentGross(), text);
      return;
    case kExpiresColumn:
      if (invoice->RPromptDiscountDueDate() != 0) NumberFormatter().DtoP(invoice->RPromptDiscountDueDate(), text);
      return;
    case kOutstandingColumn:
      NumberFormatter().FmtFtoP(kPaneMoneyFormat, OutStandingAtDate(invoice, Date()), text);
      return;
    case kPayColumn:
      NumberFormatter().FmtFtoP(kPaneMoneyFormat, invoice->RPayAmount(), text);
      return;
    case kWriteOffColumn:
      StdToP(invoice->RFlags() & kPaneWriteOffMark ? "1" : "0", text);
      return;
    case kDiscountColumn:
      StdToP(invoice->RFlags() & kPaneDiscountMark ? "1" : "0", text);
      return;
    default:
      ConsoleOutput("[ERROR] CEntryPane::GetText");
  }
}

int16_t CEntryPane::Type(const LongPoint& cell) {
  if (cell.h > kPaneLastColumn) QS_FAIL("column out of range");
  // Amounts are read as real numbers (the integer kind would drop the cents).
  if (cell.h >= kGrossColumn && cell.h <= kPayColumn) return kCellPercent;
  return kCellText;
}

int16_t CEntryPane::Format(const LongPoint& cell) {
  if (cell.h > kPaneLastColumn) QS_FAIL("column out of range");
  return cell.h >= kGrossColumn && cell.h <= kPayColumn ? kPaneMoneyFormat : -1;
}

int16_t CEntryPane::Length_(const LongPoint& cell) {
  if (cell.h > kPaneLastColumn) QS_FAIL("column out of range");
  return cell.h >= kGrossColumn && cell.h <= kPayColumn ? 16 : 255;
}

void CEntryPane::Range(const LongPoint& cell, double* low, double* high) {
  CTransaction* invoice = Invoice(cell.v);
  if (!invoice) {
    CEditCList::Range(cell, low, high);
    return;
  }
  // The limit ignores a running discount, so that the full balance can be paid even while a lower
  // amount would do. With gross 100, discounted 95 and 20 paid, the range is 0 to 80, and a
  // write-off mark lifts the upper end.
  const double outstanding = OutStandingAtDate(invoice, NoDiscountDate());
  // A credit runs the other way: -50 outstanding allows -50 to 0.
  if (outstanding < 0) {
    *low = outstanding;
    *high = 0;
    return;
  }
  *low = 0;
  *high = invoice->RFlags() & kPaneWriteOffMark ? 99999999999.99 : outstanding;
}

bool CEntryPane::IsEditable(const LongPoint& cell) { return !readOnly && CEditCList::IsEditable(cell); }

void CEntryPane::ItemHit(const LongPoint& cell) {
  CEditCList::ItemHit(cell);
  TellOwner();
}

// Every change the grid makes to a row is noted as it is made, so while the owner hears of
// it, its totals need read only those rows again.
void CEntryPane::TellOwner() {
  CForm* owner = gridForm;
  if (!owner) return;
  // Lives until the end of this method, so it spans the owner's whole reaction to the hit.
  CInvoiceTotals::StNotedRowsOnly noted(rowTotals);
  DetectDisposal(owner);
  owner->ItemHit(itemNumber);
  // Handling the hit may dispose of the owner, and the totals can go with it, so the scope must
  // not finish its work on them. Callers tell the owner as their last step and touch no row
  // afterwards.
  if (Disposed(owner)) noted.Abandon();
}

void CEntryPane::NoteRowChanged(int32_t row) {
  if (rowTotals) rowTotals->RowChanged(row);
}

void CEntryPane::NoteAllRowsChanged() {
  if (rowTotals) rowTotals->AllRowsChanged();
}

// ---- typing ----

void CEntryPane::SetText(int32_t row, int16_t column, const std::string& text) {
  if (column != kPayColumn || readOnly) return;
  CTransaction* invoice = Invoice(row);
  if (!invoice) {
    ConsoleOutput("[ERROR] bad cell");
    return;
  }
  const double typed = PaneReadMoney(text);
  // An unchanged amount ends here, so merely passing through a cell takes no lock and alters no
  // totals.
  if (std::fabs(typed - invoice->RPayAmount()) < kPanePayEpsilon) return;
  // Noted before the lock is tried, because the pay amount is written whether the lock succeeds or
  // not.
  NoteRowChanged(row);
  if (!HasAllocations() || !LockOrTell(row)) {
    // Without the lock nothing may be paid on the invoice, so the row and an editor open on it
    // both go to zero.
    invoice->WPayAmount(0);
    if (row == activeCell.v && activeCell.h == kPayColumn) SetPaneEditorAmount(CurrentEditor(), 0);
    return;
  }
  RefreshFromStored(row);
  invoice->WPayAmount(typed);
}

// Entering a cell changes no row: the owner hears of it as of any change of the grid's own.
void CEntryPane::EnterTextField(const LongPoint&) { TellOwner(); }

bool CEntryPane::ExitTextField(const LongPoint& cell) {
  CTransaction* invoice = Invoice(cell.v);
  if (cell.h != kPayColumn || !invoice) return true;
  // Refreshed again so that the check below uses the paid amount now stored.
  if (HasAllocations()) RefreshFromStored(cell.v);
  CAdHocText* editor = CurrentEditor();
  const double typed = editor ? PaneReadMoney(editor->GetString()) : invoice->RPayAmount();
  // The limit is the full balance without discount, whereas a refused amount is replaced by what
  // is outstanding at the date.
  const double balance = invoice->RGross() - invoice->RAmtPaid() - BatchApplied(cell.v);
  const bool writeOff = invoice->RFlags() & kPaneWriteOffMark;
  bool refused = false;
  // With a balance of 80, typing 90 is refused unless the write-off mark is set. With a balance of
  // -50, both 10 and -60 are refused, while -30 passes.
  if (balance > -kPanePayEpsilon)
    refused = typed - balance > kPanePayEpsilon && !(typed >= 0 && writeOff);
  else
    refused = typed > kPanePayEpsilon || balance - typed > kPanePayEpsilon;
  if (refused) {
    platform::Beep();
    // For gross 100 and a running discounted amount of 95, typing 120 puts 95 in the cell.
    const double owed = OutStandingAtDate(invoice, Date());
    SetPaneEditorAmount(editor, owed);
    // The typed amount already reached the row: it takes what the cell now shows, and the
    // window's totals follow.
    if (std::fabs(invoice->RPayAmount()) >= kPanePayEpsilon && std::fabs(invoice->RPayAmount() - owed) >= kPanePayEpsilon) {
      invoice->WPayAmount(owed);
      NoteRowChanged(cell.v);
      TellOwner();
    }
    return false;
  }
  if (invoice->RFlags() & kPaneDiscountMark) {
    // The mark holds only for the exact discounted remainder. With 95 discounted and 20 paid, 75
    // keeps it and 70 clears it.
    const double discounted = invoice->RPromptPaymentGross() - invoice->RAmtPaid();
    if (std::fabs(typed - discounted) >= kPanePayEpsilon || typed < 0) {
      invoice->WFlags(invoice->RFlags() & ~kPaneDiscountMark);
      NoteRowChanged(cell.v);
      RefreshCell(cell.v, kDiscountColumn);
    }
  }
  RefreshCell(cell.v, kOutstandingColumn);
  return true;
}

// ---- the date ----

void CEntryPane::ValidateForDate(tDate date) {
  NoteAllRowsChanged();
  for (int32_t row = 0; row < rows; ++row) {
    CTransaction* invoice = Invoice(row);
    if (!invoice) continue;
    const double outstanding = OutStandingAtDate(invoice, date);
    const double pay = invoice->RPayAmount();
    int32_t flags = invoice->RFlags();
    // With nothing left owing there is no rest to write off.
    if (outstanding <= 0) flags &= ~kPaneWriteOffMark;
    if (outstanding >= 0 && pay > outstanding) {
      // When a date moves back into the discount period, a pay amount of 100 on an invoice with
      // gross 100 and discounted 95 is cut to 95 and the discount is marked.
      invoice->WPayAmount(outstanding);
      const tDate expires = invoice->RPromptDiscountDueDate();
      if (expires > date && invoice->RGross() - invoice->RAmtPaid() > outstanding) flags |= kPaneDiscountMark;
    } else if (outstanding < 0 || outstanding > pay) {
      // When the date moves past the expiry, that invoice owes 100 again. The pay amount stays 95
      // but no longer settles it, so the mark goes. A pay amount equal to the outstanding amount
      // leaves the mark alone.
      flags &= ~kPaneDiscountMark;
    }
    invoice->WFlags(flags);
  }
  if (gridForm && itemNumber > 0) gridForm->DoCommand(kItemMessage | itemNumber);
  Refresh();
}

// ---- clicks ----

bool CEntryPane::TrackCell(const LongPoint& cell, const LongPoint& point, CMachineEvent* event, int16_t value) {
  LongRect rect;
  CellToRect(cell, rect);
  trackRow = cell.v;
  trackColumn = int16_t(cell.h);
  // The value is what the box shows while pressed. DrawCell reads it with the other tracking
  // fields, so they must be set before the first redraw.
  trackValue = value;
  tracking = true;
  lastMouse = point;
  RefreshCell(cell);
  bool inside = true;
  while (StillDown(event)) {
    const bool now = PtInRect(lastMouse, rect);
    // Redrawn only when the mouse crosses the cell's edge, not on every pass.
    if (now == inside) continue;
    inside = now;
    tracking = inside;
    RefreshCell(cell);
  }
  // Tracking ends before the last redraw, so that the cell shows its stored state again.
  tracking = false;
  trackRow = -1;
  trackColumn = -1;
  RefreshCell(cell);
  return PtInRect(lastMouse, rect);
}

void CEntryPane::AfterClick(int32_t row) {
  CTransaction* invoice = Invoice(row);
  if (!invoice) return;
  NoteRowChanged(row);
  // An open editor keeps its own text and limits, so both are renewed. Marking a write-off, for
  // example, raises the maximum far above the balance.
  if (activeCell.v == row && activeCell.h == kPayColumn) {
    if (CAdHocText* editor = CurrentEditor()) {
      SetPaneEditorAmount(editor, invoice->RPayAmount());
      double low = 0, high = 0;
      Range(LongPoint{row, kPayColumn}, &low, &high);
      editor->minimum = low;
      editor->maximum = high;
    }
  }
  // One click can change both marks and the amount, so all the cells that depend on them are
  // redrawn.
  for (int16_t column : {kOutstandingColumn, kPayColumn, kWriteOffColumn, kDiscountColumn}) RefreshCell(row, column);
  TellOwner();
}

void CEntryPane::ClickWriteOff(int32_t row, const LongPoint& point, CMachineEvent* event) {
  CTransaction* invoice = Invoice(row);
  if (OutStandingAtDate(invoice, Date()) <= 0) return;
  if (!LockOrTell(row)) return;
  RefreshFromStored(row);
  const bool on = invoice->RFlags() & kPaneWriteOffMark;
  // Releasing outside the cell changes nothing on the row, but the lock taken above stays until
  // the owner releases its locks.
  if (!TrackCell(LongPoint{row, kWriteOffColumn}, point, event, on ? 0 : 1)) return;
  int32_t flags = invoice->RFlags();
  if (!on) {
    // The two marks exclude each other, so setting one clears the other.
    flags = (flags | kPaneWriteOffMark) & ~kPaneDiscountMark;
  } else {
    flags &= ~kPaneWriteOffMark;
    const double outstanding = OutStandingAtDate(invoice, Date()), pay = invoice->RPayAmount();
    // Without the write-off mark an overpayment may not stand: with 80 outstanding, 100 drops to
    // 80. For a credit of -50, -60 becomes -50.
    if ((pay > 0 && pay > outstanding) || (pay < 0 && pay < outstanding)) {
      invoice->WPayAmount(outstanding);
      platform::Beep();
    }
  }
  invoice->WFlags(flags);
  AfterClick(row);
}

void CEntryPane::ClickDiscount(int32_t row, const LongPoint& point, CMachineEvent* event) {
  CTransaction* invoice = Invoice(row);
  const tDate expires = invoice->RPromptDiscountDueDate();
  const double discounted = invoice->RPromptPaymentGross();
  // No box applies without an expiry date and a discounted amount, or once more than that amount
  // has been paid.
  if (expires == 0 || discounted <= 0 || invoice->RAmtPaid() > discounted) return;
  const tDate date = Date();
  if (date > expires) {
    SimpleAlert("Prompt payment discount expired", "You may still write off the balance", 2);
    return;
  }
  if (OutStandingAtDate(invoice, date) < 0) return;
  if (!LockOrTell(row)) return;
  RefreshFromStored(row);
  const bool on = invoice->RFlags() & kPaneDiscountMark;
  if (!TrackCell(LongPoint{row, kDiscountColumn}, point, event, on ? 0 : 1)) return;
  int32_t flags = invoice->RFlags();
  if (!on) {
    flags = (flags | kPaneDiscountMark) & ~kPaneWriteOffMark;
    // Worked out after the refresh, since the paid amount may have changed: 95 discounted less 20
    // paid gives 75. Clearing the mark leaves the pay amount as it is.
    invoice->WPayAmount(invoice->RPromptPaymentGross() - invoice->RAmtPaid());
  } else {
    flags &= ~kPaneDiscountMark;
  }
  invoice->WFlags(flags);
  AfterClick(row);
}

void CEntryPane::ClickOutstanding(int32_t row, const LongPoint& point, CMachineEvent* event) {
  CTransaction* invoice = Invoice(row);
  if (!LockOrTell(row)) return;
  RefreshFromStored(row);
  if (!TrackCell(LongPoint{row, kOutstandingColumn}, point, event, 1)) return;
  const tDate date = Date();
  const double outstanding = OutStandingAtDate(invoice, date);
  const double pay = invoice->RPayAmount();
  int32_t flags = invoice->RFlags();
  if (flags & kPaneWriteOffMark) {
    // With the write-off mark set, the click keeps the pay amount, because the rest is already
    // dealt with.
    flags &= ~kPaneDiscountMark;
  } else if (DiscountOpen(invoice, date) && std::fabs(pay - outstanding) >= kPanePayEpsilon) {
    flags = (flags | kPaneDiscountMark) & ~kPaneWriteOffMark;
    // With gross 100, discounted 95 and nothing paid, the first click in the discount period pays
    // 95 and sets the mark. The second finds the amount equal to what is outstanding and takes the
    // branch below, back to 0 without the mark.
    invoice->WPayAmount(invoice->RPromptPaymentGross() - invoice->RAmtPaid());
  } else {
    // Clicking again undoes the payment: after the expiry, an invoice of 100 goes from 0 to 100
    // and back to 0.
    invoice->WPayAmount(std::fabs(pay - outstanding) < kPanePayEpsilon ? 0 : outstanding);
    flags &= ~kPaneDiscountMark;
  }
  invoice->WFlags(flags);
  AfterClick(row);
}

void CEntryPane::DoClick(const LongPoint& point, CMachineEvent* event) {
  if (readOnly) return;
  LongPoint cell{};
  // The handlers below rely on this test, as they use the row's invoice without checking it for
  // null.
  if (!PointToCell(point, cell) || !Invoice(cell.v)) {
    CEditCList::DoClick(point, event);
    return;
  }
  switch (cell.h) {
    case kWriteOffColumn:
      ClickWriteOff(cell.v, point, event);
      return;
    case kDiscountColumn:
      ClickDiscount(cell.v, point, event);
      return;
    case kOutstandingColumn:
      ClickOutstanding(cell.v, point, event);
      return;
    default:
      CEditCList::DoClick(point, event);
  }
}

// ---- drawing ----

void CEntryPane::DrawCell(int32_t row, int16_t column, const LongRect& rect, char alignment) {
  CTransaction* invoice = Invoice(row);
  if (!invoice || (column != kWriteOffColumn && column != kDiscountColumn && column != kOutstandingColumn)) {
    CEditCList::DrawCell(row, column, rect, alignment);
    return;
  }
  const double outstanding = OutStandingAtDate(invoice, Date());
  if (column == kOutstandingColumn) {
    const double pay = invoice->RPayAmount();
    // A row paid at its discounted amount with the mark set counts as settled, even when the
    // outstanding amount at the date differs.
    const bool discountPaid = (invoice->RFlags() & kPaneDiscountMark) &&
                              std::fabs(pay - (invoice->RPromptPaymentGross() - invoice->RAmtPaid())) < kPanePayEpsilon;
    // Only a part payment is drawn in red: 40 paid of 100 is, while 0 or 100 is left to the base
    // class.
    const bool partly = std::fabs(pay) >= kPanePayEpsilon && std::fabs(pay - outstanding) >= kPanePayEpsilon && !discountPaid;
    const bool pressed = tracking && trackRow == row && trackColumn == column;
    if (pressed) {
      constexpr RGBColor kPressed{0xC8C8, 0xD8D8, 0xF0F0};
      SetBackColor(&kPressed);
    }
    EraseRect(&rect);
    if (!partly) {
      CEditCList::DrawCell(row, column, rect, alignment);
      return;
    }
    RGBColor pen{};
    GetForeColor(&pen);
    SetForeColor(&kOutstandingRed, 1);
    CanvasCreateFont(gSystemFontName, 11, 4);
    const std::string text = PaneMoneyText(outstanding);
    LongRect inner{rect.top, rect.left + 2, rect.bottom, rect.right - 2};
    WriteText(text.data(), int16_t(text.size()), &inner, alignment == 'D' ? 'R' : alignment);
    SmallFont();
    // The saved colour is put back, or whatever is drawn next would come out red as well.
    SetForeColor(&pen, 1);
    return;
  }
  EraseRect(&rect);
  if (readOnly || outstanding < 0) return;
  const bool box = column == kWriteOffColumn
                       ? outstanding > 0
                       : invoice->RPromptDiscountDueDate() != 0 && invoice->RPromptPaymentGross() > 0;
  if (!box) return;
  const bool pressed = tracking && trackRow == row && trackColumn == column;
  const int32_t mark = column == kWriteOffColumn ? kPaneWriteOffMark : kPaneDiscountMark;
  // The mark is written only after the release, so a pressed box shows the state it would take,
  // and its real state again once the mouse leaves it.
  const int16_t value = pressed ? trackValue : int16_t((invoice->RFlags() & mark) ? 1 : 0);
  DrawSmallCheckBox(this, value, PaneBoxOrigin(rect), pressed);
}

// ---- moving the allocation entries with the rows ----

void Swap_InvInfo(Handle entries, int32_t i, int32_t j) {
  if (!entries || !*entries || i == j || i < 0 || j < 0) return;
  const size_t count = size_t(GetHandleSize(entries)) / kPaneEntrySize;
  // There may be fewer entries than rows, so a swap reaching past the end leaves the block
  // untouched.
  if (size_t(i) >= count || size_t(j) >= count) return;
  unsigned char swap[kPaneEntrySize];
  unsigned char* base = reinterpret_cast<unsigned char*>(*entries);
  std::memcpy(swap, base + size_t(i) * kPaneEntrySize, kPaneEntrySize);
  std::memcpy(base + size_t(i) * kPaneEntrySize, base + size_t(j) * kPaneEntrySize, kPaneEntrySize);
  std::memcpy(base + size_t(j) * kPaneEntrySize, swap, kPaneEntrySize);
}

void SwapInvInfoProc(void* entries, int32_t a, int32_t b) { Swap_InvInfo(static_cast<Handle>(entries), a, b); }

void SwapChqAllocationsProc(void* entries, int32_t a, int32_t b) {
  auto* allocations = static_cast<std::vector<tChqAllocation>*>(entries);
  // The same bounds rule as for the handle: an index outside the vector, or no vector, swaps
  // nothing.
  if (!allocations || a < 0 || b < 0 || size_t(a) >= allocations->size() || size_t(b) >= allocations->size()) return;
  std::swap((*allocations)[size_t(a)], (*allocations)[size_t(b)]);
}
