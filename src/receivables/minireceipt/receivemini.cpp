// The mini receipt window and the statement receipt made through it.
#include "receivables/minireceipt/receivemini.h"

#include <cmath>

#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/text/moneytext.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/modal.h"
#include "framework/views/window.h"
#include "lists/grid/editclist.h"
#include "lists/grid/edlist.h"
#include "lists/checks/checksupport.h"
#include "app/windows/windowfactory.h"
#include "framework/core/machineevent.h"
#include "framework/forms/rform.h"
#include "model/business/servicerecords.h"
#include "database/fssearch.h"
#include "model/business/names.h"
#include "model/ledgers/currency.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/allocation/distribute.h"
#include "receivables/allocation/entrypane.h"
#include "receivables/minireceipt/overpayments.h"
#include "receivables/minireceipt/statementreceipts.h"
#include "schema/schema.h"
#include "transactions/entry/invoicerows.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transsettings.h"

// Asks for the accounts the marks need. Bit 1 stands for write-offs and bit 2 for discounts, so 3
// asks for both; false means the user cancelled. While it is empty, an overpayment's window shows
// no mark columns.
std::function<bool(int16_t flags)> gReceiveConfSimple;
// Handed to the grid as its batch sum in statement mode only; null when there is none.
MBatchSumProvider* gBatchPassingHack = nullptr;

namespace {

// Two margins with different jobs: this one compares the allocated total with the receipt's
// amount, and the smaller one below decides whether a single amount counts as nothing.
constexpr double kMiniTolerance = 0.001;
constexpr double kMiniZero = 0.0001;
constexpr int32_t kMiniWriteOffFlag = fTrans_WrittenOff;
constexpr int32_t kMiniDiscountFlag = fTrans_PromptDiscountTaken;
constexpr int16_t kFooterGross = 4, kFooterOutstanding = 7, kFooterPay = 8;
constexpr int kDownArrowKey = 31;
constexpr int16_t kAlertOverAllocated = 51;

// The box stays as the user last left it, for the session.
bool gMiniAutoDistribute = false;

// ModalForm passes a CObject to the window, and this carries the plain block through it. The block
// belongs to the caller of RunMiniReceipt and is not disposed of here.
struct tMiniReceiptData : public CObject {
  MiniReceiptBlock* block = nullptr;
};

// The list counts from 1 and the callers from 0, so row 0 is item 1. The same n also addresses the
// invoice's row in the block's handle.
CTransaction* InvoiceAt(CXList* invoices, int32_t n) {
  return invoices ? dynamic_cast<CTransaction*>(invoices->NthItem(n + 1)) : nullptr;
}

int32_t InvoiceCount(CXList* invoices) { return invoices ? invoices->GetNumItems() : 0; }

// The allocation grid of the window. An earlier overpayment's allocation offers the marks
// only while the accounts they need can be asked for.
class CMiniEntryPane : public CEntryPane {
 public:
  void DoClick(const LongPoint& point, CMachineEvent* event) override {
    LongPoint cell;
    // A click on a mark column that is not offered is swallowed, since the base class would
    // otherwise handle it in a cell drawn blank.
    if (!marksOffered && PointToCell(point, cell) && (cell.h == kWriteOffColumn || cell.h == kDiscountColumn)) return;
    CEntryPane::DoClick(point, event);
  }
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char alignment) override {
    if (!marksOffered && (column == kWriteOffColumn || column == kDiscountColumn)) return;
    CEntryPane::DrawCell(row, column, rect, alignment);
  }
  // The list and its rows are the caller's: the grid lets go of them before it goes.
  void LetGo() {
    ReleaseReceiptingTransactionLocks();
    ClearAllocations();
    lines = nullptr;
    rows = 0;
  }

  bool marksOffered = true;
};

std::string MoneyText(double amount) { return FormatAmountText(amount, 1); }

}  // namespace

// Compares the total with the amount and names the outcome; the caller shows the alerts. For a
// receipt of 100.00, 100.0005 is accepted and 100.01 is over-allocated. A total of 60.00 is
// refused for a payment and for a foreign name, and otherwise the user is asked. The payment test
// comes first, so a foreign creditor gets the payment's answer.
MiniAcceptance CheckMiniAllocation(double amount, double allocated, uint16_t kind, bool foreignName) {
  if (amount <= 0) return MiniAcceptance::kNoAmount;
  if (allocated > amount + kMiniTolerance) return MiniAcceptance::kOverAllocated;
  if (allocated < amount - kMiniTolerance) {
    if (kind == kCP) return MiniAcceptance::kPaymentShort;
    if (foreignName) return MiniAcceptance::kForeignShort;
    return MiniAcceptance::kAskPartial;
  }
  return MiniAcceptance::kAccept;
}

// ---- the window ----

CPane* CReceiveMini::MakeListPane(int16_t item, int16_t flags) {
  if (item != kGrid) return CForm::MakeListPane(item, flags);
  // Setup reaches the grid again through gridPane, so the pointer is kept here as well as
  // returned.
  gridPane = new CMiniEntryPane;
  return gridPane;
}

void CReceiveMini::Setup(CObject* data) {
  auto* given = dynamic_cast<tMiniReceiptData*>(data);
  block = given ? given->block : nullptr;
  if (!block) {
    ConsoleOutput("[ERROR] the mini receipt window was opened without its block");
    return;
  }
  // A head office's invoices come with its branches': their codes are shown.
  const bool headOffice = block->nameCode[0] > 0 && block->nameCode[block->nameCode[0]] == '.';
  grid = new CEdList;
  if (!grid->IEdList(this, headOffice ? CEntryPane::kColumnListWithCode : kColumnList, kGrid, false, 0)) {
    grid->Dispose();
    grid = nullptr;
  }
  if (auto* pane = dynamic_cast<CMiniEntryPane*>(gridPane)) {
    pane->SetList(block->invoices);
    pane->SetAllocations(block->rows);
    pane->SetDateItem(kDate);
    // Statement mode always offers the marks, since nothing is posted from this window then. An
    // overpayment is posted at once and needs the means to ask for accounts.
    pane->marksOffered = block->statementMode || gReceiveConfSimple != nullptr;
    if (block->statementMode) pane->batchSum = gBatchPassingHack;
  }
  entry = new CTempChqInfo;
  entry->ITempChqInfo();
  // OK stays off until Before has filled the window and EnableOK has looked at the amounts.
  DisableItem(kOK);
  HideItem(kWrittenOffLabel);
  HideItem(kWrittenOff);
  SetCheck(kAutoDistribute, gMiniAutoDistribute);
  if (block->statementMode && window)
    window->SetTitleString(block->kind == kCR ? "Allocate Receipt to Invoices" : "Allocate Payment to Invoices");
  if (block->kind == kCP) {
    SetFieldString(kNameLabel, "Creditor:");
    SetFieldString(kReferenceLabel, "Cheque #:");
  }
}

// Fills the fields from the block and then settles the starting amounts. Setup has returned early
// when there is no block and left entry null, so this stops there too.
void CReceiveMini::Before(CObject* data) {
  CForm::Before(data);
  if (!block) return;
  SetFieldString(kNameCode, PToStd(block->nameCode));
  SetFieldString(kAmount, MoneyText(block->amount));
  SetDate(kDate, int32_t(block->date));
  SetFieldString(kReference, PToStd(block->reference));
  CopyPStringLL(block->reference, entry->reference, sizeof entry->reference);
  CopyPStringLL(block->nameCode, entry->nameCode, sizeof entry->nameCode);
  entry->WGross(block->amount);
  entry->date = block->date;
  entry->overpaymentSlot = block->paymentSlot;
  std::string shown, entered;
  if (block->paymentSlot >= 0) {
    // The receipt that overpaid, when it is still there.
    Held<CTransaction> cash(kTransactionFile);
    // The lookup goes from the slot to the overpayment and from there to the receipt's number. A
    // receipt that is gone leaves the name empty, and the name record supplies it below.
    if (cash.Find(OverpaymentReceipt(block->paymentSlot))) {
      Str255 text;
      shown = PToStd(cash->RToFor(text));
      if (!block->statementMode) {
        NumberFormatter().FmtDtoP(0, cash->REnterDate(), text);
        entered = "This receipt was originally entered on " + PToStd(text);
      }
    }
  }
  // A statement line, or a receipt that named no payer: the name's own name.
  if (shown.empty()) {
    Str255 name = {0};
    Records().ReadName(block->nameCode, [&](CName& n) { n.RName(name); });
    shown = PToStd(name);
  }
  SetFieldString(kName, shown);
  SetFieldString(kEntered, entered);
  bool anyPaid = false;
  for (int32_t n = 0; n < InvoiceCount(block->invoices); ++n)
    anyPaid = anyPaid || std::fabs(PayOf(n)) >= kMiniZero;
  // Amounts already present, such as those carried over from an earlier pass over the same
  // statement line, are not overwritten by the automatic distribution.
  if (IsSet(kAutoDistribute) && !anyPaid) Distribute();
  SumColumns();
  EnableOK();
}

CXList* CReceiveMini::Invoices() const { return block ? block->invoices : nullptr; }

CEntryPane* CReceiveMini::Grid() const { return dynamic_cast<CEntryPane*>(gridPane); }

double CReceiveMini::PayOf(int32_t n) const {
  CTransaction* invoice = InvoiceAt(block ? block->invoices : nullptr, n);
  return invoice ? invoice->RPayAmount() : 0;
}

// A statement line may be accepted with nothing allocated. An overpayment needs at least one
// invoice with an amount, and a negative one counts as well; a mark without an amount does not
// enable OK.
void CReceiveMini::EnableOK() {
  bool any = block && block->statementMode;
  for (int32_t n = 0; !any && block && n < InvoiceCount(block->invoices); ++n) any = std::fabs(PayOf(n)) >= kMiniZero;
  SetItemEnable(kOK, any);
}

// Adds everything up afresh from the invoices, so it can be called after each change without
// keeping differences. What is outstanding depends on the date in the window, which is why a new
// date calls this again.
void CReceiveMini::SumColumns() {
  grossTotal = outstandingTotal = payTotal = writtenOffTotal = 0;
  if (!block) return;
  const tDate date = tDate(GetDate(kDate));
  for (int32_t n = 0; n < InvoiceCount(block->invoices); ++n) {
    CTransaction* invoice = InvoiceAt(block->invoices, n);
    if (!invoice) continue;
    auto* pane = dynamic_cast<CEntryPane*>(gridPane);
    // Without a grid the outstanding amount falls back to gross less paid, which takes no account
    // of the date.
    const double outstanding = pane ? pane->OutStandingAtDate(invoice, date) : invoice->RGross() - invoice->RAmtPaid();
    grossTotal += invoice->RGross();
    outstandingTotal += outstanding;
    payTotal += invoice->RPayAmount();
    // A marked invoice writes off what its payment leaves open: with 120.00 outstanding and 100.00
    // paid, 20.00 is added. Unmarked invoices leave their rest owing and add nothing.
    if (invoice->RFlags() & kMiniWriteOffFlag) writtenOffTotal += outstanding - invoice->RPayAmount();
  }
  if (grid && grid->grid) {
    grid->grid->SetFooterFloat(kFooterGross, 0, grossTotal);
    grid->grid->SetFooterFloat(kFooterOutstanding, 0, outstandingTotal);
    grid->grid->SetFooterFloat(kFooterPay, 0, payTotal);
  }
  const bool shown = std::fabs(writtenOffTotal) >= kMiniZero;
  SetFieldString(kWrittenOff, MoneyText(writtenOffTotal));
  SetItemVisibility(kWrittenOffLabel, shown);
  SetItemVisibility(kWrittenOff, shown);
}

void CReceiveMini::Distribute() {
  if (!block) return;
  // Menu items count from 1 and the distribution methods from 0, so the first item gives method 0.
  const int16_t method = int16_t(SelectedMenuItem(kMethod) - 1);
  DistributeToInvoices(method, block->amount, dynamic_cast<CEntryPane*>(gridPane), block->invoices,
                       tDate(GetDate(kDate)));
  SumColumns();
  EnableOK();
}

void CReceiveMini::ItemHit(int16_t item) {
  switch (item) {
    case kDistribute:
      Distribute();
      break;
    case kAutoDistribute:
      // With the box off nothing is distributed and the amounts stay as they stand.
      if (IsSet(kAutoDistribute)) Distribute();
      break;
    case kGrid:
      SumColumns();
      EnableOK();
      break;
    case kNameButton:
      OpenName();
      break;
    default:
      break;
  }
  CForm::ItemHit(item);
}

bool CReceiveMini::ExitTextField(int16_t item) {
  if (!CForm::ExitTextField(item)) return false;
  // The date decides what was outstanding, so the grid checks its amounts against the new date
  // first, and the totals and the OK button follow from the result.
  if (item == kDate && block) {
    if (auto* pane = dynamic_cast<CEntryPane*>(gridPane)) pane->ValidateForDate(tDate(GetDate(kDate)));
    SumColumns();
    EnableOK();
  }
  return true;
}

bool CReceiveMini::ShiftTabbedOutOfFirstField(int16_t focusClass) {
  if (CEntryPane* pane = Grid(); pane && block && InvoiceCount(block->invoices) > 0) {
    // Going backwards out of the first field enters the grid at its end, the discount column of
    // the last row. The test for invoices keeps the row from becoming -1.
    pane->GoToCell(LongPoint{int32_t(pane->rows - 1), CEntryPane::kDiscountColumn});
    return true;
  }
  return CForm::ShiftTabbedOutOfFirstField(focusClass);
}

void CReceiveMini::DoKeyDown(int key, CMachineEvent* event) {
  // Command with the down arrow does the same as the Distribute command and is not passed on as an
  // ordinary key.
  if (key == kDownArrowKey && event && event->ModifierKeyWasDown(cmdKey)) {
    Distribute();
    return;
  }
  CForm::DoKeyDown(key, event);
}

void CReceiveMini::DoCommand(int32_t command) {
  if (command == kDistributeCommand) {
    Distribute();
    return;
  }
  CForm::DoCommand(command);
}

void CReceiveMini::UpdateMenus() {
  CForm::UpdateMenus();
  if (gBartender) gBartender->EnableCmd(kDistributeCommand);
}

void CReceiveMini::OpenName() {
  CSelection* names = CSelection::New(kNameFile, "mininame");
  names->Search(kSearchNew, CName::kCode, kRelEqual, block->nameCode);
  // The form is made only when exactly one name has the code and its class is available; the tests
  // stand in this order so that no form is created and then left over.
  auto* form = names->RecordsInSelection() == 1 && codecheck::CanMakeRecordForm(codecheck::kNameFormClass)
                   ? dynamic_cast<CForm*>(new_by_enum(codecheck::kNameFormClass))
                   : nullptr;
  // With no form to take it over, the selection is disposed of here. Otherwise it is handed to the
  // form and must not be disposed of by this method.
  if (!form) {
    names->Dispose();
    platform::Beep();
    return;
  }
  names->FirstRecord();
  if (auto* recordForm = dynamic_cast<CRForm*>(form)) {
    auto* name = new CName;
    name->IRecord(names);
    name->Read();
    recordForm->selection = names;
    recordForm->record = name;
  }
  ModalForm(form, codecheck::kNameForm, names, nullptr);
}

// Carries the amounts and marks from the grid's invoices into the block's rows, and then judges
// the total. After and DoReceiveMiniForQIF read the rows, not the invoices, so this has to come
// before either of them. The rows are updated even when the answer is no.
bool CReceiveMini::AcceptCheque() {
  if (!block) return false;
  double allocated = 0;
  for (int32_t n = 0; n < InvoiceCount(block->invoices); ++n) {
    CTransaction* invoice = InvoiceAt(block->invoices, n);
    tInvoiceRow* row = InvoiceRowAt(block->rows, n);
    if (!invoice || !row) continue;
    SetInvoiceRowAmount(*row, invoice->RPayAmount());
    row->writtenOff = (invoice->RFlags() & kMiniWriteOffFlag) != 0;
    row->discountTaken = (invoice->RFlags() & kMiniDiscountFlag) != 0;
    allocated += invoice->RPayAmount();
  }
  entry->WGross(block->amount);
  switch (CheckMiniAllocation(block->amount, allocated, block->kind, NameInForeignCurrency(block->nameCode))) {
    case MiniAcceptance::kAccept:
      return true;
    case MiniAcceptance::kNoAmount:
      platform::Beep();
      return false;
    case MiniAcceptance::kOverAllocated:
      StdAlert(3, kAlertOverAllocated);
      return false;
    case MiniAcceptance::kPaymentShort:
      SimpleAlert("The amount allocated to invoices is less than the payment amount",
                  "You may need a debit note (and a credit note if desired) for this supplier", 2);
      return false;
    case MiniAcceptance::kForeignShort:
      SimpleAlert("Overpayments in foreign currencies are not allowed",
                  "You must issue a debit note (and a credit note if desired) for this customer", 2);
      return false;
    case MiniAcceptance::kAskPartial:
      // The alert names the rest: with 100.00 received and 60.00 allocated it shows 40.00. Only
      // the first button, Continue, accepts.
      SetAlertParams(MoneyText(block->amount - allocated));
      return SimpleAlert("Continue with partial allocation?",
                         "^0 has not been allocated to an invoice. The overpaid amount will be credited to the "
                         "debtor's account.",
                         3, nullptr, "Continue", "Cancel") == 1;
  }
  return false;
}

void CReceiveMini::After() {
  // Remembered before the checks, so the box's state is kept even when the allocation is refused.
  gMiniAutoDistribute = IsSet(kAutoDistribute);
  if (!AcceptCheque()) {
    valid = 0;
    return;
  }
  // A statement receipt is not posted here. The rows now hold the result, and DoReceiveMiniForQIF
  // makes its temporary receipt from them.
  if (block->statementMode) {
    CForm::After();
    return;
  }
  OverpaymentAllocation allocation;
  allocation.paymentSlot = block->paymentSlot;
  allocation.nameCode = PToStd(block->nameCode);
  allocation.reference = PToStd(block->reference);
  allocation.date = tDate(GetDate(kDate));
  int16_t marks = 0;
  for (int32_t n = 0; n < InvoiceRowCount(block->rows); ++n) {
    const tInvoiceRow* row = InvoiceRowAt(block->rows, n);
    const double amount = InvoiceRowAmount(*row);
    // A row with no amount is passed over unless it is marked: an invoice can be written off or
    // discounted without receiving money.
    if (std::fabs(amount) < kMiniZero && !row->writtenOff && !row->discountTaken) continue;
    tChqAllocation one;
    one.invoice = int32_t(row->sequence);
    Num2Fi48(amount, one.amount);
    one.writeOff = row->writtenOff;
    one.discount = row->discountTaken;
    allocation.allocations.push_back(one);
    // Gathers over the rows which accounts are needed: 1 for a write-off, 2 for a discount, 3 when
    // both occur.
    marks = int16_t(marks | (row->writtenOff ? 1 : 0) | (row->discountTaken ? 2 : 0));
  }
  // The accounts of the marks are asked for; cancelling keeps the window. Without the
  // question the document's remembered accounts take them.
  if (marks && gReceiveConfSimple && !gReceiveConfSimple(marks)) {
    valid = 0;
    return;
  }
  // Read after the question has been answered, and read even when no row is marked.
  Str255 text;
  ReadTransText(tTransSettingId::kDIWriteOff, text);
  allocation.writeOffAccount = PToStd(text);
  ReadTransText(tTransSettingId::kDIDiscountWriteOff, text);
  allocation.discountAccount = PToStd(text);
  std::string why;
  // A refusal has posted nothing, so the window stays open with its amounts and the user can
  // change them and try again.
  if (!AllocateOverpayment(allocation, &why)) {
    SimpleAlert("The overpayment was not allocated", why.c_str(), 2);
    valid = 0;
    return;
  }
  CForm::After();
}

void CReceiveMini::Dispose() {
  // The temporary receipt is the window's own. It is null when Setup was given no block.
  if (entry) entry->Dispose();
  entry = nullptr;
  // The invoice list is the caller's: the grid lets go of it before it goes.
  if (auto* pane = dynamic_cast<CMiniEntryPane*>(gridPane)) pane->LetGo();
  gridPane = nullptr;
  grid = nullptr;
  CForm::Dispose();
}

// The answer is only yes or no; the amounts and marks come back through the block's invoices and
// rows. The block must stay alive until the window has closed.
bool RunMiniReceipt(MiniReceiptBlock& block) {
  auto* data = new tMiniReceiptData;
  AutoDispose dataGuard(&data);
  data->block = &block;
  return ModalForm(new CReceiveMini, CReceiveMini::kForm, data, nullptr);
}

// False means that the transaction is held elsewhere or, on the way without a grid, that exactly
// one with this number was not found.
bool LockForReceipting(CTrnForm* form, int32_t sequence) {
  // Through the entry window's grid, which releases it with its other locks.
  if (auto* grid = form ? dynamic_cast<CEntryPane*>(form->invoicePane) : nullptr)
    return grid->TryLockTransactionForReceipting(sequence);
  Held<CTransaction> trans(kTransactionFile);
  if (trans.Select(sequence) != 1) return false;
  trans.Selection()->FirstRecord();
  // Without a grid there is nobody to keep the lock, so it is tried and given back at once. This
  // tells whether the transaction can be written now and does not hold it afterwards.
  if (!trans->TryReadWithLock()) return false;
  trans.Selection()->UnlockCurrentRecord();
  return true;
}

// ---- statement receipts through the window ----

CTempChqInfo* DoReceiveMiniForQIF(CTempChqInfo* previous, ConstStringPtr nameCode, double amount, tDate date,
                                  ConstStringPtr reference, bool disposePrevious, uint16_t kind) {
  MiniReceiptBlock block;
  block.date = date;
  block.amount = amount;
  CopyPStringLL(reference, block.reference, sizeof block.reference);
  CopyPStringLL(nameCode, block.nameCode, sizeof block.nameCode);
  block.statementMode = true;
  block.kind = kind;
  block.paymentSlot = -1;

  auto* invoices = new CXList;
  invoices->IList();
  block.invoices = invoices;
  block.rows = NewHandle(0);
  CSelection* found = SelectOutstandingInvoices(nameCode, kind == kCR);
  auto* invoice = new CTransaction;
  invoice->IRecord(found);
  // MatchPStrings gives 0 for equal codes. Allocations from a previous receipt are taken over only
  // when it was for the same name.
  const bool samePrevious = previous && MatchPStrings(previous->nameCode, nameCode) == 0;
  int32_t kept = 0;
  found->FirstRecord();
  for (int32_t n = 0, count = found->RecordsInSelection(); n < count; ++n, found->NextRecord()) {
    invoice->Read();
    if (invoice->ReadError() != 0) continue;
    // Rows are counted by kept and not by n, so that list and rows keep the same numbering. If the
    // second of three records cannot be read, the third becomes row 1 in both.
    SetInvoiceRowCount(block.rows, kept + 1);
    // The pointer is fetched after the resize, because growing a handle can move its contents and
    // an older pointer would be left behind.
    tInvoiceRow* row = InvoiceRowAt(block.rows, kept);
    *row = tInvoiceRow{};
    row->sequence = found->SequenceNumber();
    // The one reading record is overwritten by the next Read, so each invoice in the list needs a
    // copy of its own.
    auto* copy = static_cast<CTransaction*>(invoice->Copy());
    // Marks stored with the invoice from earlier are cleared in the copy, so that those shown come
    // from the previous receipt alone. The other flags are kept.
    int32_t flags = copy->RFlags() & ~(kMiniWriteOffFlag | kMiniDiscountFlag);
    double pay = 0;
    if (samePrevious)
      for (const tChqAllocation& was : previous->Allocations())
        if (uint32_t(was.invoice) == row->sequence) {
          pay = CTempChqInfo::AmountOf(was);
          if (was.writeOff) flags |= kMiniWriteOffFlag;
          if (was.discount) flags |= kMiniDiscountFlag;
          row->writtenOff = was.writeOff;
          row->discountTaken = was.discount;
        }
    SetInvoiceRowAmount(*row, pay);
    // Amount and marks are written to both the row and the copy: the grid works on the copy, and
    // the row is what is read at the end.
    copy->WPayAmount(pay);
    copy->WFlags(flags);
    invoices->Append(copy);
    ++kept;
  }
  invoice->Dispose();
  found->Dispose();

  const bool accepted = RunMiniReceipt(block);
  // Must wait until the loop above has read the previous allocations.
  if (previous && disposePrevious) previous->Dispose();
  CTempChqInfo* made = nullptr;
  if (accepted) {
    made = new CTempChqInfo;
    made->ITempChqInfo();
    // The gross is the full amount of the statement line, even when the user agreed to leave part
    // of it unallocated.
    made->WGross(amount);
    CopyPStringLL(reference, made->reference, sizeof made->reference);
    CopyPStringLL(nameCode, made->nameCode, sizeof made->nameCode);
    made->date = date;
    for (int32_t n = 0; n < InvoiceRowCount(block.rows); ++n) {
      const tInvoiceRow* row = InvoiceRowAt(block.rows, n);
      made->AddAllocation(int32_t(row->sequence), InvoiceRowAmount(*row), row->writtenOff, row->discountTaken);
    }
    // The currency is taken from the name's record, and only when more than one currency is in
    // use; otherwise the field stays as ITempChqInfo left it.
    if (MultiCurrencyEnabled())
      Records().ReadName(nameCode, [&](CName& name) {
        Str255 currency;
        name.RCurrency(currency);
        CopyPStringLL(currency, made->currency, sizeof made->currency);
      });
  }
  // The copies were made here, so they are disposed of before the list that holds them. The window
  // has let go of list and rows when it closed.
  invoices->DisposeItems();
  invoices->Dispose();
  DisposeHandle(block.rows);
  return made;
}
