// Earlier overpayments: the chooser, the offer the entry window makes, and the allocation
// the mini receipt window makes of the chosen one.
#include "receivables/minireceipt/overpayments.h"

#include <cmath>

#include "app/shell/changenotify.h"
#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/moneytext.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/views/window.h"
#include "lists/filters/xreclist.h"
#include "lists/reclist.h"
#include "model/transactions/transactiontypes.h"
#include "model/business/names.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/payments.h"
#include "model/transactions/transaction.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/receiptcreation.h"
#include "receivables/minireceipt/receivemini.h"
#include "receivables/minireceipt/statementreceipts.h"
#include "schema/schema.h"

namespace {

// The receipt batch's kind of database transaction.
constexpr tDBTransaction kOverpaymentTransaction = 22;
constexpr int32_t kOverpaymentSequenceField = 1;
constexpr uint16_t kChooserSelectionMode = CListPane::kSelectable | CListPane::kSingleRow;

// The Payments record with that record number, read into the record (bound to a selection
// of its own); false when there is none or it is no overpayment.
bool ReadOverpayment(int32_t slot, CSelection* selection, CPayment* payment) {
  // A slot of -1 stands for no choice, so it is turned away before it reaches the selection.
  if (slot < 0) return false;
  selection->ClearSelection();
  selection->AddToSelection(slot);
  if (selection->RecordsInSelection() != 1) return false;
  selection->FirstRecord();
  payment->Read();
  // The record number alone is not enough: a Payments record that settles a real invoice also
  // reads without error, so its invoice ID must be an overpayment's too. A caller that gets false
  // must not use the record's fields.
  return payment->ReadError() == 0 && IsOverpaymentID(payment->RInvoice());
}

// The name with exactly this code: its SequenceNumber, 0 when not exactly one has it.
uint32_t NameSequenceOf(ConstStringPtr code) {
  if (code[0] == 0) return 0;
  CSelection* names = CSelection::New(kNameFile, "overpaid");
  names->Search(kSearchNew, CName::kCode, kRelEqual, code);
  uint32_t sequence = 0;
  // Two names sharing a code count as none, so the caller offers nothing rather than another
  // name's money.
  if (names->RecordsInSelection() == 1) {
    names->FirstRecord();
    sequence = names->SequenceNumber();
  }
  names->Dispose();
  return sequence;
}

}  // namespace

int32_t OverpaymentReceipt(int32_t slot) {
  CSelection* selection = CSelection::New(kPaymentsFile, "overpaidby");
  auto* payment = new CPayment;
  payment->IRecord(selection);
  // The receipt's sequence number is copied out before the record goes. The record is bound to the
  // selection, so it is disposed of first and the selection after it.
  const int32_t cash = ReadOverpayment(slot, selection, payment) ? payment->RCash() : 0;
  payment->Dispose();
  selection->Dispose();
  return cash;
}

// ---- the allocation ----

bool AllocateOverpayment(const OverpaymentAllocation& allocation, std::string* refusal) {
  auto refuse = [&](const std::string& text) {
    if (refusal) *refusal = text;
    return false;
  };
  Str255 code;
  // The code is cut to 11 characters before it becomes a Pascal string; both the currency check
  // and the temporary receipt use the cut form.
  StdToP(allocation.nameCode.substr(0, 11), code);
  if (NameInForeignCurrency(code)) return refuse("Overpayments in foreign currencies are not allowed");

  StAbortableTransaction operation(kOverpaymentTransaction);
  CSelection* selection = CSelection::New(kPaymentsFile, "overpayment");
  auto* payment = new CPayment;
  payment->IRecord(selection);
  // The overpayment is read again inside the transaction, because the window may have stood open
  // since it was chosen. The amount held comes from this read and not from the caller.
  const bool found = ReadOverpayment(allocation.paymentSlot, selection, payment);
  const int32_t cash = found ? payment->RCash() : 0;
  const double held = found ? payment->RGross() : 0;
  payment->Dispose();
  selection->Dispose();
  if (!found) {
    operation.Abort();
    return refuse("The overpayment being allocated no longer exists.");
  }
  double total = 0;
  for (const tChqAllocation& one : allocation.allocations) total += CTempChqInfo::AmountOf(one);
  // The margin absorbs rounding in the sum of doubles. With 100.00 held, 60.00 and 40.00 pass,
  // while a total of 100.01 is above 100.001 and is refused. Allocating less than is held is not
  // refused here.
  if (total > held + 0.001) {
    operation.Abort();
    return refuse("The amount allocated to invoices is more than the cheque amount.");
  }

  auto* entry = new CTempChqInfo;
  entry->ITempChqInfo();
  AutoDispose entryGuard(&entry);
  entry->overpaymentSlot = allocation.paymentSlot;
  // The gross is the whole amount held, not the sum allocated. With 100.00 held and 60.00
  // allocated the entry still says 100.00, and its slot tells which Payments record the money
  // comes from.
  entry->WGross(held);
  entry->date = allocation.date;
  Str255 text;
  StdToP(allocation.reference, text);
  CopyPStringLL(text, entry->reference, sizeof entry->reference);
  CopyPStringLL(code, entry->nameCode, sizeof entry->nameCode);
  bool writeOffs = false, discounts = false;
  for (const tChqAllocation& one : allocation.allocations) {
    // The marks travel with each allocation, and the two flags gathered beside them tell the
    // configuration whether at least one invoice carries that mark.
    entry->AddAllocation(one.invoice, CTempChqInfo::AmountOf(one), one.writeOff != 0, one.discount != 0);
    writeOffs = writeOffs || one.writeOff;
    discounts = discounts || one.discount;
  }
  tRecConfPB conf;
  // Two dates are in play: the entry keeps the date given by the caller, while the configuration
  // takes the current period and the current date clamped by gPeriods.
  conf.period = gPeriods.CurrentPeriod();
  conf.date = gPeriods.ClampedCurrentDate();
  conf.hasWriteOffs = writeOffs;
  conf.hasDiscounts = discounts;
  StdToP(allocation.writeOffAccount, text);
  CopyPStringLL(text, conf.writeOffAccount, sizeof conf.writeOffAccount);
  StdToP(allocation.discountAccount, text);
  CopyPStringLL(text, conf.discountAccount, sizeof conf.discountAccount);

  std::string why;
  bool made = false;
  // An exception must not escape past this point as a crash of the window: it becomes the refusal
  // text, and the shared failure path below then aborts the transaction.
  try {
    made = CreateInvoicePaymentDetails(cash, *entry, conf, true, &why);
  } catch (const std::exception& failure) {
    // A lock refused or a rate missing: its own writes are taken back already.
    why = failure.what();
  }
  if (!made) {
    operation.Abort();
    return refuse(why.empty() ? "The overpayment could not be allocated." : why);
  }
  operation.Commit();
  return true;
}

// ---- the chooser's rows ----

void CChooseOPPane::Dispose() {
  // The receipt reader goes before the list's own parts; resetting it when no row was ever
  // prepared does nothing.
  cash.reset();
  CRecordList::Dispose();
}

// Loads the row's Payments record through the base class first, then looks up the receipt by that
// record's RCash. GetText relies on both, so it gives the right texts only for the row prepared
// last. The receipt reader is made at the first row and reused for later ones.
void CChooseOPPane::PrepareLine(int32_t row) {
  CRecordList::PrepareLine(row);
  auto* payment = dynamic_cast<CPayment*>(record);
  if (!payment) return;
  if (!cash) cash = std::make_unique<Held<CTransaction>>(kTransactionFile);
  cashFound = cash->Find(payment->RCash());
}

void CChooseOPPane::GetText(int32_t row, int16_t column, StringPtr text) {
  text[0] = 0;
  if (column < 0 || column >= columns) return;
  const int16_t field = cols[size_t(column)].field;
  // kCalculatedField is let through with the ordinary fields so that it is not mistaken for a
  // negated receipt field.
  if (field >= 0 || field == kCalculatedField) {
    CRecordList::GetText(row, column, text);
    return;
  }
  // Turns the column's number into the receipt's field number: -5 asks for field 5 of the receipt.
  const int16_t own = int16_t(-field);
  auto* payment = dynamic_cast<CPayment*>(record);
  if (!cashFound || !cash) {
    // The receipt was purged: its overpayment is still offered, under its own date.
    if (own == kTransOurRef) StdToP(kPurgedReference, text);
    else if (own == kTransTransDate && payment) NumberFormatter().FmtDtoP(0, payment->RDate(), text);
    return;
  }
  CTransaction& receipt = **cash;
  // A column set may name a field the receipt does not have; the cell then stays empty instead of
  // the schema being read past its end.
  if (own >= receipt.NumFields()) return;
  const tFieldSchema& schema = receipt.FieldSchema(own);
  if (schema.type == kDate) NumberFormatter().FmtDtoP(0, receipt.GetDate(own), text);
  else receipt.TryFetch(own, text);
}

// ---- the chooser ----

bool CChooseOP::IForm(int16_t formID, CObject* data, CBureaucrat* supervisor) {
  request = dynamic_cast<tChooseOPRequest*>(data);
  // Without a request the window has nothing to show and nowhere to answer, so it disposes of
  // itself. After a false return the caller must not touch it.
  if (!request || !request->overpayments) {
    ConsoleOutput("[ERROR] the overpayment chooser was opened without its overpayments");
    Dispose();
    return false;
  }
  // Two copies are made: the list works on one, which searching may change, and the other stays
  // whole so that PerformTabSearch can fill the list from it again. The caller's selection stays
  // the caller's.
  given = static_cast<CSelection*>(request->overpayments->Copy());
  selection = static_cast<CSelection*>(request->overpayments->Copy());
  listId = kColumnSet;
  filters = 0;
  commonTools = 0;
  entryClass = -1;
  return CForm::IForm(formID, data, supervisor);
}

void CChooseOP::Setup(CObject* /*data*/) {
  auto* payment = new CPayment;
  payment->IRecord(selection);
  auto* list = new CXRecList;
  pane = list;
  list->paneClass = CChooseOPPane::kClass;
  list->IRecList(this, kColumnSet, selection, kList, false, false, true, payment);
  if (pane->list) {
    pane->list->SetSelectionMode(kChooserSelectionMode);
    pane->list->DoubleClickAccept(true);
    listPane = pane->list;
  }
}

void CChooseOP::Before(CObject* data) {
  CForm::Before(data);
  // The first row is highlighted on opening, so that ValidityCheck finds one row and Allocate can
  // be used straight away.
  HighlightRowAlone(0);
  ValidityCheck();
}

void CChooseOP::ValidityCheck() {
  const bool any = HighlightedCount() == 1;
  SetItemEnable(kAllocate, any);
  valid = any;
}

void CChooseOP::ItemHit(int16_t item) {
  if (item == kNewReceipt) {
    // Set before the cancel, because CancelForm writes kCancel only while closedBy is still 0. In
    // the other order New Receipt would look like a plain cancel.
    request->closedBy = kNewReceipt;
    HitCancel();
    return;
  }
  if (item == kList) {
    CForm::ItemHit(item);
    return;
  }
  CFileList::ItemHit(item);
}

void CChooseOP::After() {
  request->closedBy = kAllocate;
  request->chosenSlot = -1;
  if (pane && pane->list && HighlightedCount() == 1) {
    // Turns the single highlighted row into a record number: the row is a position in the sorted
    // selection, and the selection gives the record standing there. The slot stays -1 when no
    // single row is highlighted, and the lock test below then fails.
    const int32_t row = pane->list->Highlight().NthSetBit(1);
    selection->SeekToIndex(row);
    request->chosenSlot = selection->RecordNumber();
  }
  // The chosen overpayment is held while it is allocated; another holder keeps it.
  CSelection* held = CSelection::New(kPaymentsFile, "chosenop");
  auto* payment = new CPayment;
  payment->IRecord(held);
  held->ClearSelection();
  if (request->chosenSlot >= 0) held->AddToSelection(request->chosenSlot);
  bool locked = false;
  if (held->RecordsInSelection() == 1) {
    held->FirstRecord();
    // The lock is tried and given back at once, so it tells whether another user holds the record
    // at this moment. A refusal clears valid and skips the base class.
    locked = payment->TryReadWithLock();
    if (locked) held->UnlockCurrentRecord();
  }
  payment->Dispose();
  held->Dispose();
  if (!locked) {
    SimpleAlert("That payment is locked", "Another user has exclusive write access to that payment - try again later",
                2);
    valid = 0;
    return;
  }
  CFileList::After();
}

void CChooseOP::CancelForm() {
  if (request && request->closedBy == 0) request->closedBy = kCancel;
  CFileList::CancelForm();
}

void CChooseOP::Dispose() {
  if (given) given->Dispose();
  given = nullptr;
  CFileList::Dispose();
}

void CChooseOP::PerformTabSearch(CSelection* sel) {
  // The list shows exactly the overpayments it was given.
  if (given && sel) sel->UseSelection(given, false);
}

// ---- the offer ----

CSelection* SelectOverpayments(uint32_t nameSequence) {
  CSelection* found = CSelection::New(kPaymentsFile, "overpayments");
  found->Search(kSearchNew, CPayment::kInvoiceID, kRelEqual, OverpaymentInvoiceID(nameSequence));
  found->SortByField(2, int(CPayment::kDate), int(kAscending), int(kOverpaymentSequenceField), int(kAscending));
  return found;
}

// Walks the caller's own selection, so its current record has moved when this returns. Records
// that cannot be read are left out of the sum, and an empty selection gives 0.
double OverpaymentsTotal(CSelection* overpayments) {
  double total = 0;
  auto* payment = new CPayment;
  payment->IRecord(overpayments);
  for (overpayments->FirstRecord(); !overpayments->EndSelection(); overpayments->NextRecord()) {
    payment->Read();
    if (payment->ReadError() == 0) total += payment->RGross();
  }
  payment->Dispose();
  return total;
}

// Leads from the name to its overpayments, the chooser, a fresh read of the chosen record, the
// receipt's lock and the mini receipt window. Each step that fails or is cancelled returns false,
// which tells the caller that nothing was allocated.
bool CheckForAndProcessOutstandingOverPayment(CTrnForm* form, ConstStringPtr nameCode, CXList* invoices,
                                              Handle rows) {
  const uint32_t nameSequence = NameSequenceOf(nameCode);
  if (nameSequence == 0) return false;
  CSelection* overpayments = SelectOverpayments(nameSequence);
  AutoDispose overpaymentsGuard(&overpayments);
  if (overpayments->RecordsInSelection() == 0) return false;

  SetAlertParams(FormatAmountText(OverpaymentsTotal(overpayments), 1));

  // The chooser writes its answer into the request, which therefore has to outlive the window; the
  // guard disposes of it on each way out.
  auto* request = new tChooseOPRequest;
  AutoDispose requestGuard(&request);
  request->overpayments = overpayments;
  const bool chosen = ModalForm(new CChooseOP, CChooseOP::kForm, request, nullptr);
  if (!chosen || request->closedBy != CChooseOP::kAllocate || request->chosenSlot < 0) return false;

  // The chosen overpayment and the receipt that made it.
  MiniReceiptBlock block;
  CSelection* held = CSelection::New(kPaymentsFile, "allocating");
  auto* payment = new CPayment;
  payment->IRecord(held);
  const bool found = ReadOverpayment(request->chosenSlot, held, payment);
  const int32_t cashSequence = found ? payment->RCash() : 0;
  block.amount = found ? payment->RGross() : 0;
  block.date = found ? payment->RDate() : 0;
  payment->Dispose();
  held->Dispose();
  if (!found) return false;

  // Starts as true because a receipt that no longer exists leaves nothing to lock; the overpayment
  // can then still be allocated, under the substitute reference and its own date.
  bool locked = true;
  Held<CTransaction> cash(kTransactionFile);
  if (cash.Find(cashSequence)) {
    cash->ROurRef(block.reference);
    block.date = cash->RTransDate();
    locked = LockForReceipting(form, cashSequence);
  } else {
    StdToP(CChooseOPPane::kPurgedReference, block.reference);
  }
  if (!locked) {
    SimpleAlert("Transaction is locked", "You can't allocate from the overpayment because it is locked/in-use", 2);
    return false;
  }

  CopyPStringLL(nameCode, block.nameCode, sizeof block.nameCode);
  block.invoices = invoices;
  block.rows = rows;
  // The slot together with statementMode false makes the window post the allocation itself when it
  // is accepted.
  block.paymentSlot = request->chosenSlot;
  block.statementMode = false;
  block.kind = kCR;
  if (!RunMiniReceipt(block)) return false;
  NotifyFilesChanged({kTransactionFile, -1});
  return true;
}
