// The batch receipts window.
#include "receivables/batch/receiveform.h"

#include <cmath>

#include "app/document/docfile.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/text/moneytext.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/core/machineevent.h"
#include "framework/forms/completion.h"
#include "framework/forms/modal.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/progress.h"
#include "framework/forms/rform.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "lists/checks/checksupport.h"
#include "lists/checks/codechecks.h"
#include "lists/clistpane.h"
#include "lists/complete/autofill.h"
#include "lists/grid/edlist.h"
#include "lists/grid/editclist.h"
#include "lists/listreport.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/records/enumfields.h"
#include "model/records/recordqueries.h"
#include "model/transactions/payments.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "model/document/docsettings.h"
#include "platform/alert.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/allocation/distribute.h"
#include "receivables/allocation/entrypane.h"
#include "receivables/batch/batchrecord.h"
#include "receivables/batch/payerforms.h"
#include "receivables/batch/receive.h"
#include "receivables/batch/receiveconf.h"
#include "receivables/headoffice.h"
#include "receivables/minireceipt/overpayments.h"
#include "receivables/minireceipt/statementreceipts.h"
#include "schema/schema.h"
#include "transactions/list/transsettings.h"

namespace {

// Two limits: the first is for the receipt amount, below which Accept beeps; the second for single
// pay amounts and the written-off total, below which they count as nothing.
constexpr double kReceiveTolerance = 0.001;
constexpr double kReceiveZero = 0.0001;
// On the grid's invoice copies these two bits stand for the ticks of the receipt being entered,
// not for the state stored in the file.
constexpr int32_t kReceiveWriteOffFlag = fTrans_WrittenOff;
constexpr int32_t kReceiveDiscountFlag = fTrans_PromptDiscountTaken;
constexpr int16_t kReceiveFooterGross = 4, kReceiveFooterOutstanding = 7, kReceiveFooterPay = 8;
constexpr int kReceiveEnterKey = 3;
constexpr int kReceiveDownArrow = 31;
// "Processing Receipts…" of the progress window's messages.
constexpr int16_t kProcessingReceiptsMessage = 20;
constexpr int16_t kCodeModeEntry = 20, kInvoiceModeEntry = 132;
constexpr tFilterID kReceiveNameFilter = 0;
constexpr int16_t kPaymentSummaryOptions = 203;

// The check box and method stay as the user last left them, for the session.
bool gReceiveAutoDistribute = false;
// A menu item, counted from 1; Distribute subtracts 1 to get the method.
int16_t gReceiveMethodItem = 1;

// Carries the names into the window and the result out. OpenBatchReceipts owns it and reads
// recorded after the modal loop.
struct tReceiveData : public CObject {
  CSelection* names = nullptr;
  bool recorded = false;
};

// Rows count from 0 as in the grid, while NthItem counts from 1. A missing list, or an item that
// is no transaction, gives null, which callers test.
CTransaction* RowInvoice(CXList* rows, int32_t n) {
  return rows ? dynamic_cast<CTransaction*>(rows->NthItem(n + 1)) : nullptr;
}
int32_t RowCount(CXList* rows) { return rows ? rows->GetNumItems() : 0; }

// Unlike RowInvoice, the position counts from 1; callers holding a row of the batch pane add 1.
CTempChqInfo* EntryAt(CList* batch, int32_t position) {
  return batch ? dynamic_cast<CTempChqInfo*>(batch->NthItem(position)) : nullptr;
}

std::string AmountText(double amount) { return FormatAmountText(amount, 1); }

void PutP(const std::string& text, unsigned char* to, int16_t size) {
  Str255 p;
  StdToP(text, p);
  CopyPStringLL(p, to, size);
}

// Whether another batch entry than `except` has the code.
bool BatchHasCode(CList* batch, const std::string& code, const CTempChqInfo* except) {
  for (int32_t n = 1; batch && n <= batch->GetNumItems(); ++n) {
    CTempChqInfo* entry = EntryAt(batch, n);
    if (entry && entry != except && PToStd(entry->nameCode) == code) return true;
  }
  return false;
}

// What the batch's other entries apply to an invoice: the grid's outstanding amounts and
// distribution leave it out. A write-off or a discount there settles the whole rest.
class CReceiveBatchSum : public MBatchSumProvider {
 public:
  // Holds references to the window's own pointers, not copies: current moves between entries and
  // batch is cleared in Dispose, and the sum has to follow both without being told.
  CReceiveBatchSum(CList*& batch, CTempChqInfo*& current) : batch_(batch), current_(current) {}
  double SumPaymentsInBatchListAgainstInvoice(int32_t sequence) override {
    double sum = 0;
    bool settled = false;
    for (int32_t n = 1; batch_ && n <= batch_->GetNumItems(); ++n) {
      CTempChqInfo* entry = EntryAt(batch_, n);
      // The entry being worked on is left out, because its amounts already stand in the grid's
      // rows and would count twice.
      if (!entry || entry == current_) continue;
      for (const tChqAllocation& one : entry->Allocations())
        if (one.invoice == sequence) {
          // Plain amounts add up: entries paying 30 and 20 on the same invoice make 50. A
          // write-off or discount in one of them replaces the sum by the whole rest below.
          sum += CTempChqInfo::AmountOf(one);
          settled = settled || one.writeOff || one.discount;
        }
    }
    if (settled) {
      // Leave nothing outstanding, on the base the grid reckons with at this receipt's date.
      Held<CTransaction> invoice(kTransactionFile);
      // If the invoice can no longer be read, the plain sum is returned.
      if (invoice.Find(sequence)) {
        const double gross = invoice->RGross(), discounted = invoice->RPromptPaymentGross();
        const tDate expires = invoice->RPromptDiscountDueDate();
        const tDate date = current_ ? current_->date : 0;
        // The discounted amount counts up to and including its due date. With gross 100,
        // discounted 95 and 10 already paid, the answer is 85 while the discount is open and 90
        // afterwards.
        const bool discountOpen = discounted > 0 && gross > 0 && expires != 0 && expires >= date;
        return (discountOpen ? discounted : gross) - invoice->RAmtPaid();
      }
    }
    return sum;
  }

 private:
  CList*& batch_;
  CTempChqInfo*& current_;
};

}  // namespace

// ---- opening ----

CPane* CReceive::MakeListPane(int16_t item, int16_t flags) {
  // Makes the window's own kind of grid pane for kGrid and remembers it, since Grid() and the
  // script access look for it in gridPane.
  if (item != kGrid) return CForm::MakeListPane(item, flags);
  gridPane = new CEntryPane;
  return gridPane;
}

CEntryPane* CReceive::Grid() const { return dynamic_cast<CEntryPane*>(gridPane); }

CPane* CReceive::ScriptGetListHandle(const std::string& name) {
  CPane* answer = CForm::ScriptGetListHandle(name);
  // A list name the form does not know falls back to the invoice grid.
  return answer ? answer : gridPane;
}

// Builds the invoice grid, or rebuilds it when a customer needs other columns; the same columns
// leave it alone. A failed build leaves grid null, so the next call tries again even with the same
// column list.
void CReceive::MakeGrid(int16_t columnList) {
  if (grid && gridColumns == columnList) return;
  if (grid) {
    // The rows belong to the window: the old grid lets go of them first. A placeholder in
    // the old grid's place is what the new one is built over.
    if (CEntryPane* old = Grid()) {
      // Locks and allocations are let go while the pane still exists. Clearing lines and rows then
      // cuts it off from invoiceRows, which the window goes on using.
      old->ReleaseReceiptingTransactionLocks();
      old->ClearAllocations();
      old->lines = nullptr;
      old->rows = 0;
    }
    auto* holder = new CPane;
    // The placeholder copies the old grid's place, size and sizing rules, so the new grid lands in
    // the same spot.
    holder->IPane(grid->enclosure, this, int16_t(grid->width), int16_t(grid->height), grid->hLocation,
                  grid->vLocation, grid->hSizing, grid->vSizing);
    InstallNewListPane(kGrid, holder);
    listPane = nullptr;
    grid->Dispose();
    grid = nullptr;
    gridPane = nullptr;
  }
  gridColumns = columnList;
  grid = new CEdList;
  if (!grid->IEdList(this, columnList, kGrid, false, 0)) {
    grid->Dispose();
    grid = nullptr;
    return;
  }
  if (CEntryPane* pane = Grid()) {
    // A new pane knows nothing of the window, so list, date item and batch sum are handed over at
    // each build. The sum object is made once and serves later grids too, as it refers to the
    // window and not to a pane.
    pane->SetList(invoiceRows);
    pane->SetDateItem(kDate);
    if (!batchSum) batchSum = std::make_unique<CReceiveBatchSum>(batch, current);
    pane->batchSum = batchSum.get();
  }
}

void CReceive::Setup(CObject* data) {
  auto* given = dynamic_cast<tReceiveData*>(data);
  opening = given;
  names = given ? given->names : nullptr;
  // The caller's selection is placed on its first record; InsertNextName then moves it on by one
  // for each receipt.
  if (names && names->RecordsInSelection() > 0) {
    names->Tabularise();
    names->FirstRecord();
  }
  HideItem(kEarlierNote);
  HideItem(kEarlierMark);
  batch = new CList;
  batch->IList();
  invoiceRows = new CXList;
  invoiceRows->IList();
  // The list pane takes the place of the kBatch item and shows batch itself, so it has to be told
  // when entries are added (see AcceptReceipt).
  if (CPane* old = GetPane(kBatch, 0)) {
    batchPane = new CCListPane;
    batchPane->ICListPane(old, this, kBatchColumnSet, batch, kBatch);
    batchPane->SetSelectionMode(uint16_t(-16384));
  }
  MakeGrid(CEntryPane::kColumnList);
  if (auto* code = dynamic_cast<CXEditText*>(GetPane(kCode))) {
    code->SetMode(kCodeModeEntry);
    code->SetLengthLimit(12);
  }
  if (auto* amount = dynamic_cast<CXEditText*>(GetPane(kAmount))) {
    amount->SetMode(2);
    amount->SetNumBounds(0, 99999999999.99);
  }
  if (auto* reference = dynamic_cast<CXEditText*>(GetPane(kReference))) {
    // The field takes 12 characters, but AcceptReceipt keeps the first 11.
    reference->SetLengthLimit(12);
    // Receipt references come from the RT series unless the document lets users edit them.
    if (!TransOption(TransSettingForType(tTransSettingId::kEditReferenceDI, kCR))) reference->SetMode(kEditDisabled);
  }
  if (auto* methods = dynamic_cast<CPopup*>(GetPane(kReceiptMethod))) AppendCustomPaymeths(*methods);
  // working is the receipt not yet in the batch and lives as long as the window. current points
  // either to it or to a batch entry being edited; "current != working" is the test for editing
  // throughout this class.
  working = new CTempChqInfo;
  working->ITempChqInfo();
  current = working;
  for (int16_t item : {kAccept, kFinish, kDistribute}) DisableItem(item);
  HideItem(kWrittenOffLabel);
  HideItem(kWrittenOff);
  SetRadio(kCodeMode);
  // Method and check box come back as they were last left in this session.
  SelectMenuItem(kDistributionMethod, gReceiveMethodItem);
  lastDate = CurrentDate();
  SetDate(kDate, int32_t(lastDate));
  SetCheck(kAutoDistribute, gReceiveAutoDistribute);
  SelectMenuItem(kReceiptMethod, 1);
  // Cancelling gives the series back the numbers this window drew.
  savedRT = PToStd(DocSettings().nextRT);
  // Both numbers have to be read here, since Before draws the first RT number right after.
  savedCR = PToStd(DocSettings().nextCR);
  // Collects the records of overpayments chosen in this window; it starts empty.
  overpaymentsUsed = CSelection::New(kPaymentsFile, "overpaymentsused");
  overpaymentsUsed->ClearSelection();
}

void CReceive::Before(CObject* data) {
  CForm::Before(data);
  // Reset leaves the reference alone, so the number is drawn and shown after it. The first name
  // comes last, when the window is otherwise ready for a receipt.
  Reset();
  Str255 reference = {0};
  NumberService::GetNextReferenceNumberAndIncrementIfShared(kRT, reference, nullptr);
  SetTextString(kReference, reference);
  if (names) InsertNextName();
}

// Brings the window back to an empty receipt: current returns to working, the rows are disposed
// and the date goes back to the last one used. It does not undo a batch entry being edited;
// RestoreEdited has to run first for that.
void CReceive::Reset() {
  current = working;
  SetFieldString(kCode, "");
  SetFieldString(kName, "");
  SetFieldString(kBankText, "");
  GoToField(kCode);
  invoiceRows->DisposeItems();
  if (CEntryPane* pane = Grid()) {
    pane->ClearAllocations();
    pane->SetList(invoiceRows);
  }
  SetFieldString(kAmount, AmountText(0));
  SetDate(kDate, int32_t(lastDate));
  // Finish depends on the batch alone here; callers that fill in a next name switch it off again.
  SetItemEnable(kFinish, batch->GetNumItems() > 0);
  EnableItem(kDate);
  // An overpayment entry disables the reference and the date; the next receipt needs them back.
  EnableItem(kReference);
  overpaymentEntry = false;
  SumColumns();
}

void CReceive::InsertNextName() {
  // At the end of the selection the window simply stays ready for typing.
  if (!names || names->EndSelection()) return;
  auto* name = new CName;
  name->IRecord(names);
  name->Read();
  Str255 code;
  name->RCode(code);
  // Only type 2 names are taken as debtors. Another type uses up its turn and leaves the code
  // empty.
  const bool debtor = name->RCustType() == 2;
  name->Dispose();
  names->NextRecord();
  SetFieldString(kCode, debtor ? PToStd(code) : "");
  // LeaveCode returns early for an unchanged field, so a code filled in by the program has to be
  // marked as changed to be looked up.
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kCode))) field->SetChanged(true);
  GoToField(kAmount);
}

void CReceive::SetRadio(int16_t item) {
  CForm::SetRadio(item);
  auto* field = dynamic_cast<CXEditText*>(GetPane(kCode));
  if (!field) return;
  if (item == kInvoiceMode) {
    field->SetMode(kInvoiceModeEntry);
    std::string text = GetFieldString(kCode);
    // In invoice mode only the part before "@" is kept: "1001@ABC" becomes "1001".
    const size_t at = text.find('@');
    if (at != std::string::npos) SetFieldString(kCode, text.substr(0, at));
  } else {
    field->SetMode(kCodeModeEntry);
  }
}

bool CReceive::NameExists(const std::string& code) const {
  // The lambda does nothing: the answer is whether a record was read at all.
  if (code.empty()) return false;
  Str255 p;
  StdToP(code, p);
  return Records().ReadName(p, [](CName&) {});
}

// ---- the code field ----

bool CReceive::LeaveCode() {
  // Decides what the typed text is, then starts the receipt. Text that is only a customer code or
  // only a transaction reference is taken as such in either mode and the mode follows; if it is
  // both, the chosen mode decides. Text that is neither goes through the customer check.
  const std::string text = GetFieldString(kCode);
  Str255 p;
  StdToP(text, p);
  const bool name = NameExists(text);
  bool invoice = false;
  if (!text.empty()) {
    CSelection* found = CSelection::New(kTransactionFile, "receiveinvoice");
    found->Search(kSearchNew, kTransOurRef, kRelEqual, p);
    invoice = found->RecordsInSelection() > 0;
    found->Dispose();
  }
  bool lookUpInvoice = false;
  if (name || invoice) {
    if (IsSet(kInvoiceMode) && name && !invoice) SetRadio(kCodeMode);
    if (!IsSet(kInvoiceMode) || (name && !invoice)) {
      if (invoice && !name) {
        SetRadio(kInvoiceMode);
        lookUpInvoice = true;
      }
    } else {
      lookUpInvoice = true;
    }
  }
  auto* field = dynamic_cast<CXEditText*>(GetPane(kCode));
  if (lookUpInvoice) {
    if (text.empty()) {
      DisableItem(kDistribute);
      DisableItem(kAccept);
      return true;
    }
    CSelection* found = CSelection::New(kTransactionFile, "receiveinvoice");
    Str255 type;
    StdToP("DII", type);
    found->Search(kSearchNew, kTransOurRef, kRelEqual, p);
    // The first search accepted any transaction with this reference; from here on only type DII
    // counts.
    found->Search(kSearchNarrow, kTransType, kRelEqual, type);
    const int32_t all = found->RecordsInSelection();
    // Counted before and after the narrowing to invoices not on hold, so that PostHoldWarning can
    // compare the two numbers.
    found->Search(kSearchNarrow, kTransHold, kRelEqual, int32_t(0));
    const int32_t shown = found->RecordsInSelection();
    PostHoldWarning(shown, all);
    // The field is about to hold a customer code, so the mode goes back before the text is
    // replaced. If no invoice is left, the text stays and is tried as a code below.
    SetRadio(kCodeMode);
    if (shown > 0) {
      found->FirstRecord();
      auto* trans = new CTransaction;
      trans->IRecord(found);
      trans->Read();
      Str255 code;
      trans->Fetch(kTransNameCode, code);
      trans->Dispose();
      // The invoice's name code passes through GetHeadOffice, so the code shown can differ from
      // the one on the invoice.
      GetHeadOffice(code, CName::kCustomerType);
      SetTextString(kCode, code);
      if (field) field->SetChanged(true);
    }
    found->Dispose();
  } else if (text.empty()) {
    // An empty code may be left; there is just nothing to distribute or accept.
    DisableItem(kDistribute);
    DisableItem(kAccept);
    return true;
  } else if (field && !field->IsChanged()) {
    // Passing through an unchanged code must not restart the receipt, which would dispose of the
    // rows and the amounts typed in them.
    return true;
  }
  // Validated and completed as a customer code.
  Str255 nameText = {0};
  bool started = false;
  if (field && CheckName(field, nameText, 2, 0, 0, nullptr, 0, kReceiveNameFilter, nullptr)) {
    SetTextString(kName, nameText);
    const int32_t row = SelectedBatchRow();
    const std::string code = GetFieldString(kCode);
    // Another customer's code over a selected batch entry begins a new receipt: the entry goes
    // back to its former state and is deselected, rather than changing its customer.
    if (row >= 0 && EntryAt(batch, row + 1) && PToStd(EntryAt(batch, row + 1)->nameCode) != code) {
      RestoreEdited();
      if (batchPane) batchPane->SelectNone();
      current = working;
    }
    started = StartReceipt(current != working);
    // Leaving the field again does not start the receipt afresh over its amounts.
    if (field) field->SetChanged(!started);
  } else {
    SetFieldString(kName, "");
  }
  ShowBankText(false);
  SetItemEnable(kNameButton, started);
  if (!started) {
    DisableItem(kDistribute);
    DisableItem(kAccept);
    // False keeps the user in the code field until the code is put right or emptied.
    return false;
  }
  return true;
}

bool CReceive::ExitTextField(int16_t item) {
  if (item == kCode && !LeaveCode()) return false;
  if (!CForm::ExitTextField(item)) return false;
  if (item == kDate) {
    tDate date = tDate(GetDate(kDate));
    // The grid hears of the new date before the totals are summed, since outstanding amounts
    // depend on it.
    if (CEntryPane* pane = Grid()) pane->ValidateForDate(date);
    if (!CheckDateVsPeriod(date, gPeriods.FindPeriod(date, false), true))
      DisplayCoachTipAsync("Warning: This date is not in an open period", 0);
    SumColumns();
  }
  // A reference left empty is replaced by the first 11 characters of the customer code.
  if (GetFieldString(kReference).empty()) SetFieldString(kReference, GetFieldString(kCode).substr(0, 11));
  return true;
}

// ---- starting a receipt ----

bool CReceive::StartReceipt(bool editing) {
  // Loads the customer's open invoices into the grid and makes current ready for them. When
  // editing, the entry's earlier amounts and ticks are laid over the fresh rows. False means the
  // receipt cannot go on; LeaveCode then holds the user in the code field.
  overpaymentEntry = false;
  invoiceRows->DisposeItems();
  CEntryPane* pane = Grid();
  if (pane) {
    pane->ClearAllocations();
    pane->SetList(invoiceRows);
  }
  if (!editing) {
    // A new receipt must not inherit the last payer's bank details; an edited one keeps its own.
    current->details = tReceiptDetails{};
  }
  std::string code = GetFieldString(kCode);
  Str255 codeP;
  StdToP(code, codeP);
  uint32_t nameSequence = 0;
  int16_t receiptMethod = 0;
  Records().ReadName(codeP, [&](CName& name) {
    receiptMethod = name.GetShort(CName::kReceiptMethod);
    if (name.Selection()) nameSequence = name.Selection()->SequenceNumber();
  });
  // A batch has one currency. The new customer's is compared with every other entry, leaving out
  // current, before invoices are loaded.
  if (!code.empty() && MultiCurrencyEnabled()) {
    Str255 currency = {0};
    Records().ReadName(codeP, [&](CName& name) { name.RCurrency(currency); });
    CopyPStringLL(currency, current->currency, sizeof current->currency);
    for (int32_t n = 1; n <= batch->GetNumItems(); ++n) {
      CTempChqInfo* other = EntryAt(batch, n);
      if (other && other != current && MatchPStrings(other->currency, current->currency) != 0) {
        SimpleAlert("Wrong currency", "All receipts in a batch must be of the same currency", 2);
        return false;
      }
    }
  }
  // A code ending in "." is a head office, whose grid gets the column list with the code column.
  const bool headOffice = !code.empty() && code.back() == '.';
  MakeGrid(headOffice ? CEntryPane::kColumnListWithCode : CEntryPane::kColumnList);
  // MakeGrid may have replaced the pane, so the pointer fetched above must not be used any longer.
  pane = Grid();

  CSelection* found = SelectOutstandingInvoices(codeP, true);
  const int32_t all = found->RecordsInSelection();
  // Held invoices are left out of the grid; the two counts go to PostHoldWarning.
  found->Search(kSearchNarrow, kTransHold, kRelEqual, int32_t(0));
  const int32_t shown = found->RecordsInSelection();
  PostHoldWarning(shown, all);
  found->SortByField(2, int(kTransTransDate), int(kAscending), 1, int(kAscending));
  // Copied out first, because the entry's list is emptied and built again from the invoices found
  // now. An invoice that is no longer among them drops out together with its allocation.
  const std::vector<tChqAllocation> previous = editing ? current->Allocations() : std::vector<tChqAllocation>{};
  current->Allocations().clear();
  auto* invoice = new CTransaction;
  invoice->IRecord(found);
  int32_t mismatches = 0;
  for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) {
    invoice->Read();
    if (invoice->ReadError() != 0) continue;
    Str255 currency;
    invoice->RCurrency(currency);
    // Two different codes matter only if at least one is foreign, so two ways of writing the home
    // currency do not count.
    if (MatchPStrings(currency, current->currency) != 0 &&
        (IsForeignBatchCurrency(currency) || IsForeignBatchCurrency(current->currency)))
      ++mismatches;
    const int32_t sequence = int32_t(found->SequenceNumber());
    // One record object reads through the selection, so each row needs its own copy. The pay
    // amount and ticks below are set on that copy.
    auto* copy = static_cast<CTransaction*>(invoice->Copy());
    // Bits stored with the invoice would look like ticks of this receipt, so they are cleared and
    // then set from the earlier allocation alone.
    int32_t flags = copy->RFlags() & ~(kReceiveWriteOffFlag | kReceiveDiscountFlag);
    double pay = 0;
    bool writeOff = false, discount = false;
    for (const tChqAllocation& was : previous)
      if (was.invoice == sequence) {
        pay = CTempChqInfo::AmountOf(was);
        writeOff = was.writeOff;
        discount = was.discount;
      }
    if (writeOff) flags |= kReceiveWriteOffFlag;
    if (discount) flags |= kReceiveDiscountFlag;
    copy->WPayAmount(pay);
    copy->WFlags(flags);
    // Added in the same order as the rows: allocation n belongs to row n. AcceptReceipt writes
    // amounts back by position and relies on it.
    current->AddAllocation(sequence, pay, writeOff, discount);
    invoiceRows->Append(copy);
  }
  invoice->Dispose();
  found->Dispose();
  if (pane) {
    pane->SetAllocations(&current->Allocations());
    // When the grid reorders its rows, this procedure is given the allocations to swap along, so
    // that the two lists stay in step.
    pane->SetSwapProc(SwapChqAllocationsProc, &current->Allocations());
    pane->SetList(invoiceRows);
  }
  if (editing) {
    if (editCopy) editCopy->Dispose();
    // The snapshot RestoreEdited falls back on. One from an earlier start is disposed of first.
    editCopy = static_cast<CTempChqInfo*>(current->Copy());
    SumColumns();
  } else {
    SumColumns();
    // A customer may stand in the batch once; a second receipt has to be made by editing the
    // first.
    if (BatchHasCode(batch, code, current)) {
      SetAlertParams(code);
      StdAlert(2, 50);
      GoToField(kCode);
      return false;
    }
  }
  // Checked only after the loop, so that the whole set of branches is looked at and one message
  // covers them.
  if (mismatches > 0) {
    SimpleAlert("Some branch currencies differ from head office currency",
                "You need to fix the head office currency before you can receipt against head office", 2);
    return false;
  }
  EnableItem(kReference);
  EnableItem(kDate);
  // The customer's usual method is preset on a new receipt; an edited one keeps the method it was
  // entered with.
  if (!editing && !code.empty()) SelectMenuItem(kReceiptMethod, EnumerationToMenuItem(kNameFile, CName::kReceiptMethod, receiptMethod));

  // Earlier overpayments of the customer.
  const bool option = gModalHooks.optionKeyWasDown && gModalHooks.optionKeyWasDown();
  // A new receipt offers the customer's earlier overpayments. For an entry being edited the choice
  // comes up again only with the Option key down.
  if (!editing || option) {
    CSelection* overpayments = SelectOverpayments(nameSequence);
    AutoDispose guard(&overpayments);
    if (overpayments->RecordsInSelection() == 0) {
      // -1 marks a receipt of new money; any other value is the record number of the overpayment
      // being allocated.
      current->overpaymentSlot = -1;
    } else {
      SetAlertParams(AmountText(OverpaymentsTotal(overpayments)));
      auto* request = new tChooseOPRequest;
      AutoDispose requestGuard(&request);
      request->overpayments = overpayments;
      ModalForm(new CChooseOP, CChooseOP::kForm, request, nullptr);
      // Allocate needs a chosen record, New Receipt goes on with new money, and every other way of
      // closing gives up the start. The guards dispose of the request and the selection on each
      // path.
      if (request->closedBy == CChooseOP::kAllocate && request->chosenSlot >= 0) {
        if (!TakeOverpayment(request->chosenSlot, true)) return false;
      } else if (request->closedBy == CChooseOP::kNewReceipt) {
        current->overpaymentSlot = -1;
      } else {
        return false;
      }
    }
  } else if (current->overpaymentSlot != -1) {
    // The record this entry allocates, while it still exists; its first one otherwise.
    if (OverpaymentReceipt(current->overpaymentSlot) != 0) {
      // false, because an overpayment being taken up again is not a new choice to note in
      // overpaymentsUsed.
      TakeOverpayment(current->overpaymentSlot, false);
    } else {
      CSelection* overpayments = SelectOverpayments(nameSequence);
      overpayments->FirstRecord();
      const int32_t slot = overpayments->RecordsInSelection() > 0 ? overpayments->RecordNumber() : -1;
      overpayments->Dispose();
      if (slot < 0 || !TakeOverpayment(slot, false)) return false;
    }
  }
  if (current->overpaymentSlot == -1)
    if (auto* amount = dynamic_cast<CXEditText*>(GetPane(kAmount))) amount->SetMode(2);
  SetItemEnable(kDistribute, RowCount(invoiceRows) > 0);
  if (pane) pane->SetList(invoiceRows);
  return true;
}

// Turns the receipt into the allocation of money already received: amount, date and reference come
// from the stored payment and its receipt. If the record cannot be read, nothing in the window has
// changed yet.
bool CReceive::TakeOverpayment(int32_t slot, bool chosen) {
  CSelection* held = CSelection::New(kPaymentsFile, "receiveoverpayment");
  held->ClearSelection();
  if (slot >= 0) held->AddToSelection(slot);
  auto* payment = new CPayment;
  payment->IRecord(held);
  bool found = false;
  double amount = 0;
  int32_t cash = 0;
  tDate date = 0;
  if (held->RecordsInSelection() == 1) {
    held->FirstRecord();
    payment->Read();
    found = payment->ReadError() == 0;
    // The values are copied out here, as both the record and its selection are disposed of before
    // they are used.
    amount = payment->RGross();
    cash = payment->RCash();
    date = payment->RDate();
  }
  payment->Dispose();
  held->Dispose();
  if (found && chosen && overpaymentsUsed) overpaymentsUsed->AddToSelection(slot);
  if (!found) return false;
  SetFieldString(kAmount, AmountText(amount));
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kAmount))) field->SetMode(16384);
  // Saved once only: a second overpayment would otherwise save the first one's reference in place
  // of the number drawn for this window.
  if (!hasSavedReference) {
    savedReference = GetFieldString(kReference);
    hasSavedReference = true;
  }
  std::string reference = "???";
  Held<CTransaction> receipt(kTransactionFile);
  if (cash > 0 && receipt.Select(cash) == 1 && receipt.Find(cash)) {
    Str255 text;
    reference = PToStd(receipt->ROurRef(text));
    date = receipt->RTransDate();
  }
  SetFieldString(kReference, reference);
  SetDate(kDate, int32_t(date));
  // Both belong to a receipt already recorded, so they cannot be typed over.
  DisableItem(kReference);
  DisableItem(kDate);
  overpaymentEntry = true;
  current->overpaymentSlot = slot;
  return true;
}

// ---- totals and distribution ----

void CReceive::SumColumns() {
  // Totals are worked out afresh from the rows, so it can be called at any time. payTotal is also
  // what the footer command puts into the amount field.
  grossTotal = outstandingTotal = payTotal = writtenOffTotal = 0;
  const tDate date = tDate(GetDate(kDate));
  CEntryPane* pane = Grid();
  for (int32_t n = 0; n < RowCount(invoiceRows); ++n) {
    CTransaction* invoice = RowInvoice(invoiceRows, n);
    if (!invoice) continue;
    grossTotal += invoice->RGross();
    // With a grid pane the amount comes from its rule for the receipt's date; without one it is
    // simply gross less paid.
    outstandingTotal += pane ? pane->OutStandingAtDate(invoice, date) : invoice->RGross() - invoice->RAmtPaid();
    payTotal += invoice->RPayAmount();
    // A written-off row gives up what is left after this payment: gross 100, 20 paid before and 75
    // paid now make 5.
    if (invoice->RFlags() & kReceiveWriteOffFlag)
      writtenOffTotal += invoice->RGross() - invoice->RAmtPaid() - invoice->RPayAmount();
  }
  if (grid && grid->grid) {
    grid->grid->SetFooterFloat(kReceiveFooterGross, 0, grossTotal);
    grid->grid->SetFooterFloat(kReceiveFooterOutstanding, 0, outstandingTotal);
    grid->grid->SetFooterFloat(kReceiveFooterPay, 0, payTotal);
  }
  // Amounts below the zero limit are rounding, so the label and figure stay hidden.
  const bool shown = std::fabs(writtenOffTotal) >= kReceiveZero;
  SetFieldString(kWrittenOff, AmountText(writtenOffTotal));
  SetItemVisibility(kWrittenOffLabel, shown);
  SetItemVisibility(kWrittenOff, shown);
}

void CReceive::EnableAccept() {
  bool any = false;
  // The size of the amount counts, not its sign, so a negative pay amount also makes the receipt
  // acceptable.
  for (int32_t n = 0; n < RowCount(invoiceRows) && !any; ++n)
    if (CTransaction* invoice = RowInvoice(invoiceRows, n)) any = std::fabs(invoice->RPayAmount()) >= kReceiveZero;
  SetItemEnable(kAccept, any && !GetFieldString(kCode).empty());
}

void CReceive::Distribute() {
  if (RowCount(invoiceRows) == 0) return;
  gReceiveMethodItem = SelectedMenuItem(kDistributionMethod);
  // Menu items count from 1 and methods from 0, so the first item is method 0. The pay amounts are
  // set in the rows, hence the new totals and the fresh look at Accept.
  DistributeToInvoices(tDistribMeth(gReceiveMethodItem - 1), GetFloat(kAmount), Grid(), invoiceRows,
                       tDate(GetDate(kDate)));
  SumColumns();
  EnableAccept();
}

// ---- items ----

void CReceive::ItemHit(int16_t item) {
  // setsAccept marks the cases that have settled the Accept button themselves. For the others,
  // except typing in the code, the last line enables it if the code is an existing name.
  CForm::ItemHit(item);
  bool setsAccept = false;
  switch (item) {
    case kCode: {
      auto* field = dynamic_cast<CXEditText*>(GetPane(kCode));
      if (field && field->IsChanged()) {
        // Invoice mode completes from the transactions, code mode from the names.
        CSelection* source = IsSet(kInvoiceMode) ? gTransactions : gNames;
        if (source) AutoFill(field, source, 4, "");
      }
      DisableItem(kDistribute);
      SetItemEnable(kNameButton, NameExists(GetFieldString(kCode)));
      // Finish is off while a code is being typed, so that a half-entered receipt is not passed
      // over.
      SetItemEnable(kFinish, GetFieldString(kCode).empty() && batch->GetNumItems() > 0);
      overpaymentEntry = false;
      if (auto* amount = dynamic_cast<CXEditText*>(GetPane(kAmount))) amount->SetMode(2);
      // Typing in the code ends the edit of a batch entry: the entry gets its old values back and
      // the window turns to a new receipt, with the reference it had before the edit.
      if (current != working) {
        RestoreEdited();
        if (batchPane) batchPane->SelectNone();
        current = working;
        invoiceRows->DisposeItems();
        if (CEntryPane* pane = Grid()) {
          pane->ClearAllocations();
          pane->SetList(invoiceRows);
        }
        SetFieldString(kAmount, AmountText(0));
        if (hasSavedReference) {
          SetFieldString(kReference, savedReference);
          hasSavedReference = false;
        }
      }
      break;
    }
    case kCodeMode:
    case kInvoiceMode:
      SetRadio(item);
      break;
    case kAmount:
      // An overpayment's amount is fixed by its record, so the user gets an alert and no
      // distribution.
      if (overpaymentEntry) {
        StdAlert(4, 67);
      } else if (IsSet(kAutoDistribute)) {
        Distribute();
        setsAccept = true;
      }
      break;
    case kDistribute:
      Distribute();
      setsAccept = true;
      break;
    case kAutoDistribute:
      gReceiveAutoDistribute = IsSet(kAutoDistribute);
      if (gReceiveAutoDistribute) {
        Distribute();
        setsAccept = true;
      }
      break;
    case kDistributionMethod:
      gReceiveMethodItem = SelectedMenuItem(kDistributionMethod);
      break;
    case kGrid:
      SumColumns();
      // Enabled with a code alone, even if the pay amounts are all zero; EnableAccept is the
      // stricter rule used after distributing.
      SetItemEnable(kAccept, !GetFieldString(kCode).empty());
      setsAccept = true;
      break;
    case kBatch:
      SelectBatchRow();
      setsAccept = true;
      break;
    case kAccept:
      AcceptReceipt();
      setsAccept = true;
      break;
    case kFinish:
      // RecordBatch sets recorded, and After tests it, so the batch is not recorded a second time
      // when the form closes.
      if (RecordBatch()) CForm::HitDefault();
      return;
    case kCancel:
      HitCancel();
      return;
    case kPrint:
      PrintPaymentSummary();
      break;
    case kNameButton: {
      CSelection* found = CSelection::New(kNameFile, "receivename");
      Str255 code;
      StdToP(GetFieldString(kCode), code);
      // The form opens only for exactly one matching name; otherwise a beep is the answer.
      found->Search(kSearchNew, CName::kCode, kRelEqual, code);
      auto* form = found->RecordsInSelection() == 1 && codecheck::CanMakeRecordForm(codecheck::kNameFormClass)
                       ? dynamic_cast<CForm*>(new_by_enum(codecheck::kNameFormClass))
                       : nullptr;
      if (!form) {
        found->Dispose();
        platform::Beep();
        break;
      }
      found->FirstRecord();
      if (auto* recordForm = dynamic_cast<CRForm*>(form)) {
        auto* name = new CName;
        name->IRecord(found);
        name->Read();
        // The selection and the record go over to the form; only the path without a form disposes
        // of the selection here.
        recordForm->selection = found;
        recordForm->record = name;
      }
      ModalForm(form, codecheck::kNameForm, found, nullptr);
      GoToField(kCode);
      ShowBankText(false);
      break;
    }
    case kReceiptMethod:
      // Details of the old method are emptied so that ShowBankText fills in the name's details for
      // the new one.
      current->details.bank[0] = current->details.branch[0] = current->details.accountName[0] = 0;
      ShowBankText(false);
      break;
    case kDetails:
      // The pop-up item is turned into the stored method first, as the dialog chooses its labels
      // by it.
      current->details.kind = MenuItemToEnumeration(kNameFile, CName::kReceiptMethod, SelectedMenuItem(kReceiptMethod));
      if (RunReceiptDetails(current->details)) {
        ShowBankText(true);
        // Makes Cancel ask before throwing the window's work away.
        changed = 1;
      }
      break;
    default:
      break;
  }
  if (!setsAccept && item != kCode) SetItemEnable(kAccept, NameExists(GetFieldString(kCode)));
}

void CReceive::ShowBankText(bool showEntry) {
  // Empty details are filled from the name's own for the chosen method, and those are shown. If
  // the entry has details, showEntry decides between them and the name's. Because of the filling,
  // this is more than a display routine.
  tReceiptDetails& details = current->details;
  details.kind = MenuItemToEnumeration(kNameFile, CName::kReceiptMethod, SelectedMenuItem(kReceiptMethod));
  Str255 code, bank = {0}, branch = {0}, account = {0};
  StdToP(GetFieldString(kCode), code);
  Records().ReadName(code, [&](CName& name) { name.RBankDetails(int16_t(details.kind), bank, branch, account); });
  if (details.bank[0] == 0 && details.branch[0] == 0 && details.accountName[0] == 0) {
    PutP(PToStd(bank).substr(0, 7), details.bank, 33);
    PutP(PToStd(branch).substr(0, 21), details.branch, 33);
    PutP(PToStd(account).substr(0, 31), details.accountName, 33);
    SetFieldString(kBankText, JoinBankDetails(PToStd(bank), PToStd(branch), PToStd(account)));
  } else if (showEntry) {
    SetFieldString(kBankText, JoinBankDetails(PToStd(details.bank), PToStd(details.branch),
                                              PToStd(details.accountName)));
  } else {
    SetFieldString(kBankText, JoinBankDetails(PToStd(bank), PToStd(branch), PToStd(account)));
  }
}

// ---- accepting ----

bool CReceive::AcceptReceipt() {
  // Carries the typed receipt into current, checks its amount, and adds it to the batch or
  // completes an edit. On false the window stays on this receipt for the user to correct.
  for (int32_t n = 1; n <= batch->GetNumItems(); ++n) {
    CTempChqInfo* other = EntryAt(batch, n);
    if (other && MatchPStrings(other->currency, current->currency) != 0) {
      SimpleAlert("Wrong currency", "All receipts in a batch must be of the same currency", 2);
      return false;
    }
  }
  // Typing still waiting has to reach its field before the fields are read.
  FinishPendingTyping();
  const int16_t focus = FindActiveItemID();
  // Accept can be hit with the cursor still in a field, so that field's exit checks are run here.
  if (focus >= 1 && focus <= itemCount && EditText(focus) && !ExitTextField(focus)) return false;
  changed = 1;
  for (int16_t item : {kFinish, kReference, kDate}) EnableItem(item);
  const bool editing = current != working;
  const std::string code = GetFieldString(kCode).substr(0, 11);
  // New receipts were checked for a repeated code in StartReceipt; an edited one is checked here
  // if its code differs from the stored one.
  if (editing && PToStd(current->nameCode) != code && BatchHasCode(batch, code, current)) {
    SetAlertParams(code);
    StdAlert(2, 50);
    GoToField(kCode);
    return false;
  }
  // From here on current is overwritten, although the amount checks can still refuse. For a batch
  // entry the former values remain in editCopy until the edit is accepted.
  PutP(code, current->nameCode, sizeof current->nameCode);
  PutP(GetFieldString(kReference).substr(0, 11), current->reference, sizeof current->reference);
  current->date = tDate(GetDate(kDate));
  current->receiptMethodItem = SelectedMenuItem(kReceiptMethod);
  double allocated = 0;
  auto& allocations = current->Allocations();
  // One allocation per row, by position; the invoice numbers are already in place from
  // StartReceipt.
  allocations.resize(size_t(RowCount(invoiceRows)));
  for (int32_t n = 0; n < RowCount(invoiceRows); ++n) {
    CTransaction* invoice = RowInvoice(invoiceRows, n);
    if (!invoice) continue;
    tChqAllocation& one = allocations[size_t(n)];
    // Amounts are stored in the allocation's own form and read back through
    // CTempChqInfo::AmountOf.
    Num2Fi48(invoice->RPayAmount(), one.amount);
    one.writeOff = (invoice->RFlags() & kReceiveWriteOffFlag) != 0;
    one.discount = (invoice->RFlags() & kReceiveDiscountFlag) != 0;
    allocated += invoice->RPayAmount();
  }
  const double gross = GetFloat(kAmount);
  current->WGross(gross);
  // Only a signal: a zero receipt goes on to the checks below.
  if (gross <= kReceiveTolerance) platform::Beep();
  const bool foreign = IsForeignBatchCurrency(current->currency);
  const std::string note = SmallDifferenceNote(gross, allocated);
  // An exact amount and a confirmed credit go on. Too much allocated, an unallocated foreign rest,
  // or Go Back all return to the window.
  switch (CheckReceiptAmount(gross, allocated, foreign)) {
    case ReceiptAmountCheck::kExact:
      break;
    case ReceiptAmountCheck::kOverAllocated:
      SimpleAlert("The amount allocated to invoices is more than the receipt amount", note.c_str(), 2,
                  "batch debtor write off option");
      GoToField(kAmount);
      return false;
    case ReceiptAmountCheck::kForeignUnallocated:
      SimpleAlert("Overpayments in foreign currencies are not allowed",
                  "You must issue a debit note (and a credit note if desired) for this customer", 2);
      return false;
    case ReceiptAmountCheck::kAskCredit: {
      // The part not allocated: 100 received with 80 allocated asks about 20. A rest under 1.0
      // uses a different option name than a larger one.
      const double d = gross - allocated;
      Str255 shown;
      const std::string amount = foreign ? PToStd(FormatCurrency(d, current->currency, 1, shown)) : AmountText(d);
      SetAlertParams(amount, note);
      if (SimpleAlert("Credit customer's account with unallocated amount?",
                      "^0 has not been allocated to an invoice. Do you want to credit the overpaid amount to the "
                      "customer's account? ^1",
                      3, d < 1.0 ? "batch debtor write off option" : "batch debtor Overpayment", "Credit Account",
                      "Go Back") != 1) {
        GoToField(kAmount);
        return false;
      }
      break;
    }
  }
  if (!editing) {
    // The batch gets a copy; working stays the window's own and is used again.
    batch->Append(current->Copy());
    // An overpayment carries the date of its old receipt, which should not become the preset for
    // the next one.
    if (current->overpaymentSlot == -1) lastDate = current->date;
  } else if (editCopy) {
    // The edit is accepted, so there is nothing left to go back to.
    editCopy->Dispose();
    editCopy = nullptr;
  }
  if (batchPane) {
    batchPane->SelectNone();
    batchPane->ChangedListSize();
    batchPane->Refresh();
  }
  double total = 0;
  bool earlier = false;
  for (int32_t n = 1; n <= batch->GetNumItems(); ++n)
    if (CTempChqInfo* entry = EntryAt(batch, n)) {
      total += entry->RGross();
      earlier = earlier || entry->overpaymentSlot != -1;
    }
  SetFieldString(kBatchTotal, AmountText(total));
  // The working entry starts afresh for the next receipt.
  working->Allocations().clear();
  // Without this the next receipt would pass as an allocation of the same overpayment.
  working->overpaymentSlot = -1;
  working->details = tReceiptDetails{};
  // Also turns current back to working, after which it no longer points to the entry just edited.
  Reset();
  if (names) InsertNextName();
  // The number drawn earlier was set aside unused during an edit or an overpayment, so it comes
  // back; only a receipt that used its number draws another.
  if (hasSavedReference) {
    SetFieldString(kReference, savedReference);
    hasSavedReference = false;
  } else {
    Str255 reference = {0};
    NumberService::GetNextReferenceNumberAndIncrementIfShared(kRT, reference, nullptr);
    SetTextString(kReference, reference);
  }
  SetItemVisibility(kEarlierNote, earlier);
  SetItemVisibility(kEarlierMark, earlier);
  SumColumns();
  // Set again after Reset, because a next name may have filled the code meanwhile, and Finish is
  // meant for an empty one.
  SetItemEnable(kFinish, GetFieldString(kCode).empty() && batch->GetNumItems() > 0);
  SetItemEnable(kAccept, !GetFieldString(kCode).empty());
  return true;
}

// The selected row, from 0; a negative answer means none.
int32_t CReceive::SelectedBatchRow() const { return batchPane ? batchPane->GetSelect(1) : -1; }

// Undoes the edit of a batch entry by putting a copy of the snapshot in its place. The old entry
// is disposed of, so pointers to it are dead afterwards; current goes back to working.
void CReceive::RestoreEdited() {
  if (current == working || !editCopy) return;
  // The batch entry goes back to what it was before this edit.
  std::vector<tChqAllocation> kept = editCopy->Allocations();
  const int32_t position = batch->FindIndex(current);
  auto* restored = static_cast<CTempChqInfo*>(editCopy->Copy());
  restored->Allocations() = kept;
  if (position > 0) {
    // Removed before being disposed of, and the copy inserted at the same position, so the order
    // of the batch and its row numbers hold.
    batch->Remove(current);
    current->Dispose();
    batch->InsertAt(restored, position);
  } else {
    restored->Dispose();
  }
  editCopy->Dispose();
  editCopy = nullptr;
  current = working;
}

void CReceive::SelectBatchRow() {
  const int32_t row = SelectedBatchRow();
  CTempChqInfo* chosen = row >= 0 ? EntryAt(batch, row + 1) : nullptr;
  // Moving to another row gives up the edit in progress; only Accept keeps it. The chosen entry is
  // then looked up again by its row, as the batch has been altered.
  if (current != working && current != chosen) {
    const int32_t keep = row;
    RestoreEdited();
    chosen = keep >= 0 ? EntryAt(batch, keep + 1) : nullptr;
  }
  if (chosen) {
    // The reference shown belongs to the next new receipt and is set aside while an entry's own is
    // displayed.
    if (!hasSavedReference) {
      savedReference = GetFieldString(kReference);
      hasSavedReference = true;
    }
    current = chosen;
    // The fields are filled before StartReceipt, which takes the customer from the code field and
    // not from the entry.
    SetFieldString(kCode, PToStd(chosen->nameCode));
    SetFieldString(kReference, PToStd(chosen->reference));
    SetDate(kDate, int32_t(chosen->date));
    SelectMenuItem(kReceiptMethod, chosen->receiptMethodItem);
    SetFieldString(kAmount, AmountText(chosen->RGross()));
    GoToField(kAmount);
    Str255 code, name = {0};
    CopyPString(chosen->nameCode, code);
    Records().ReadName(code, [&](CName& found) { found.RName(name); });
    SetTextString(kName, name);
    // true keeps the entry's allocations and details and takes the snapshot for undoing.
    StartReceipt(true);
    ShowBankText(true);
    SumColumns();
    EnableItem(kAccept);
  } else {
    Reset();
    if (hasSavedReference) {
      SetFieldString(kReference, savedReference);
      hasSavedReference = false;
    }
    SumColumns();
    DisableItem(kAccept);
  }
}

// ---- recording ----

bool CReceive::RecordBatch() {
  // An empty batch counts as done but leaves recorded false, so the opener learns that nothing was
  // recorded.
  if (batch->GetNumItems() == 0) return true;
  tRecConfPB conf;
  const double total = SummariseReceiptBatch(batch, conf);
  // Asked only if the summary calls for it; a refused confirmation returns to the window with the
  // batch untouched.
  if (BatchNeedsConfirmation(conf)) {
    SetAlertParams(std::to_string(conf.receiptCount), FormatAmountText(total, 1),
                   ConfirmationAdvice(conf.hasWriteOffs, conf.hasDiscounts));
    FinishPendingTyping();
    if (!RunReceiveConf(conf)) {
      gReceiveAutoDistribute = IsSet(kAutoDistribute);
      return false;
    }
  }
  // The number in the field was drawn for a receipt that was never entered, so it is given back.
  // An edited entry or an overpayment shows a number that is in use.
  if (working->overpaymentSlot == -1 && current == working) {
    Str255 shown;
    StdToP(GetFieldString(kReference), shown);
    NumberService::PutBackReferenceNumberIfShared(kRT, shown, nullptr);
  }
  BatchRefusal refusal;
  bool made = false;
  {
    ProgressOpen(kProcessingReceiptsMessage, batch->GetNumItems(), false);
    // The destructor closes the progress window however the block is left, and in any case before
    // the alert below appears.
    struct ProgressCloser {
      ~ProgressCloser() { ProgressClose(); }
    } closer;
    made = RecordReceiptBatch(batch, conf, &refusal, [](int32_t, void*) { ProgressUpdate(); }, nullptr);
  }
  if (!made) {
    // Nothing of the batch was kept; the window keeps it for the user to put right.
    SetAlertParams(refusal.reference, refusal.nameCode, refusal.reason);
    SimpleAlert("The receipts were not recorded",
                "The receipt ^0 from ^1 could not be recorded: ^2 None of the batch's receipts were recorded.", 2);
    return false;
  }
  gReceiveAutoDistribute = IsSet(kAutoDistribute);
  // Tells After not to record again and is what the opener gets as its answer.
  recorded = true;
  return true;
}

void CReceive::After() {
  // The default button (Return) records the batch.
  if (!recorded && !RecordBatch()) {
    // Clearing valid keeps the window open with its batch.
    valid = 0;
    return;
  }
  // If the opener's data has been let go, the cast gives null and nothing is reported.
  if (auto* data = dynamic_cast<tReceiveData*>(opening)) data->recorded = recorded;
  CForm::After();
}

// ---- cancelling ----

void CReceive::WriteBackSavedNumbers() {
  // RT goes back through the number service and CR straight into the document settings; the shared
  // globals are written once both are in place.
  tDocSettings& settings = DocSettings();
  Str255 text;
  StdToP(savedRT, text);
  NumberService::Int_StoreNumber(kRT, text, nullptr);
  StdToP(savedCR, text);
  CopyPStringLL(text, settings.nextCR, sizeof settings.nextCR);
  PutSharedGlobals(nullptr);
}

void CReceive::HitCancel() {
  // Asked only if something was accepted or details were changed; otherwise the window closes at
  // once.
  if (changed && SimpleAlert("Discard these receipts?", "Are you sure you want to discard the receipts that you have entered?",
                             2, nullptr, "Discard", "Keep") != 1)
    return;
  WriteBackSavedNumbers();
  CForm::HitCancel();
}

// ---- keys, tabs and menus ----

void CReceive::DoKeyDown(int key, CMachineEvent* event) {
  if (key == kReceiveEnterKey) {
    // Enter accepts the receipt. With Accept disabled the key is swallowed and does not reach the
    // form.
    if (CPane* accept = GetPane(kAccept); accept && accept->IsEnabled()) ItemHit(kAccept);
    return;
  }
  // Return finishes the batch while no receipt is being typed (the code empty) and Finish is
  // available; the form's own rule would make it a Tab, as in any window of several fields.
  // With a code (typed, or the next of the names the window was opened with) Return moves on
  // as Tab does.
  if (key == kReturnChar && !(gAutoComplete && gAutoComplete->IsShowing()) && GetFieldString(kCode).empty()) {
    if (CPane* finish = GetPane(kFinish); finish && finish->IsEnabled() && finish->IsVisible()) {
      HitButton(kFinish, event && event->IsKeyEvent(), true);
      return;
    }
  }
  if (key == kReceiveDownArrow && event && event->ModifierKeyWasDown(cmdKey)) {
    // Command-Down opens the payer details while the method has the focus, and distributes from
    // anywhere else.
    ItemHit(FindActiveItemID() == kReceiptMethod ? kDetails : kDistribute);
    return;
  }
  CForm::DoKeyDown(key, event);
}

bool CReceive::TabbedOutOfLastField(int16_t focusClass) {
  if (CEntryPane* pane = Grid(); pane && RowCount(invoiceRows) > 0) {
    // Tab leads from the fields to the pay column of the first row; Shift-Tab leads back in at the
    // last row's discount column. Without invoices both follow the form's own rule.
    pane->GoToCell(LongPoint{0, CEntryPane::kPayColumn});
    return true;
  }
  return CForm::TabbedOutOfLastField(focusClass);
}

bool CReceive::ShiftTabbedOutOfFirstField(int16_t focusClass) {
  if (CEntryPane* pane = Grid(); pane && RowCount(invoiceRows) > 0) {
    pane->GoToCell(LongPoint{int32_t(pane->rows - 1), CEntryPane::kDiscountColumn});
    return true;
  }
  return CForm::ShiftTabbedOutOfFirstField(focusClass);
}

void CReceive::DoCommand(int32_t command) {
  if (command == kDistributeCommand) {
    Distribute();
    return;
  }
  if (command == kFooterPayCommand) {
    // Takes the sum of the pay column as the receipt amount, except for an overpayment, whose
    // amount is fixed.
    if (!overpaymentEntry) SetFieldString(kAmount, AmountText(payTotal));
    return;
  }
  if (command == 9) {
    PrintPaymentSummary();
    return;
  }
  if (command == 8) {
    // Page setup of the payment summary, kept under its own number.
    if (!ListPrintingAvailable() || !gListPrintHooks.pageSetup) return;
    ListPrintOptions options;
    if (gListPrintHooks.readOptions) gListPrintHooks.readOptions(kPaymentSummaryOptions, options);
    // The options are stored only if page setup was accepted and there is a hook to store them.
    if (gListPrintHooks.pageSetup(options) && gListPrintHooks.writeOptions)
      gListPrintHooks.writeOptions(kPaymentSummaryOptions, options);
    return;
  }
  CForm::DoCommand(command);
}

void CReceive::UpdateMenus() {
  CForm::UpdateMenus();
  if (!gBartender) return;
  if (ListPrintingAvailable()) {
    gBartender->EnableCmd(8);
    gBartender->EnableCmd(9);
  }
  if (FindActiveItemID() == kCode) gBartender->EnableCmd(kDistributeCommand);
}

void CReceive::PrintPaymentSummary() {
  if (!ListPrintingAvailable() || !gListPrintHooks.openReport) return;
  ListPrintOptions options;
  if (gListPrintHooks.readOptions) gListPrintHooks.readOptions(kPaymentSummaryOptions, options);
  // Set after the stored options are read, so that a job name among them does not win.
  options.jobName = "Payment Summary";
  if (gListPrintHooks.printDialog && !gListPrintHooks.printDialog(options, "<")) return;
  const std::vector<ListReportTab> ruler = {{80, -1, 'L'}, {99, -1, 'L'}, {70, -1, 'L'}, {60, -1, 'L'}, {70, 1, 'R'},
                                            {70, 1, 'R'},  {10, -1, 'L'}, {70, -1, 'L'}, {70, 1, 'R'}};
  std::unique_ptr<ListReportDevice> report = gListPrintHooks.openReport(options, ruler);
  if (!report) return;
  report->CompanyHeader();
  report->RunningHeader(PaymentSummaryHeader(), kListHeadingAttribute);
  for (const PaymentSummaryLine& line : PaymentSummaryLines(batch)) {
    report->Line(line.text, line.style, 0);
    // The first device error stops the lines; Close is then told that the report did not succeed.
    if (report->Error()) break;
  }
  report->Close(!report->Error(), false);
}

// ---- closing ----

void CReceive::Dispose() {
  // The grid lets go of its locks and allocations before the entries that hold the allocations are
  // disposed of. current is cleared along with working, as it may point to it or into the batch.
  if (editCopy) editCopy->Dispose();
  editCopy = nullptr;
  if (CEntryPane* pane = Grid()) {
    pane->ReleaseReceiptingTransactionLocks();
    pane->ClearAllocations();
  }
  if (working) working->Dispose();
  working = nullptr;
  current = nullptr;
  if (overpaymentsUsed) overpaymentsUsed->Dispose();
  overpaymentsUsed = nullptr;
  // The batch pane shows the batch until the form's panes go; the form itself goes too.
  CList* entries = batch;
  // The batch sum refers to this pointer, so once it is null a late question from the grid finds
  // no entries.
  batch = nullptr;
  CForm::Dispose();
  // The entries go after the form's panes, then the list itself.
  if (entries) {
    entries->DisposeItems();
    entries->Dispose();
  }
}

bool OpenBatchReceipts(CSelection* names) {
  auto* data = new tReceiveData;
  // Disposes of the data on return, after the answer has been read from it.
  AutoDispose guard(&data);
  data->names = names;
  auto* form = new CReceive;
  // ModalForm may dispose of the form, so its pointer is registered first and tested before it is
  // used again.
  DetectDisposal(form);
  ModalForm(form, CReceive::kForm, data, nullptr);
  // A window still open (no modal loop of its own to keep it) no longer reports here.
  if (!Disposed(form)) form->ForgetOpening();
  return data->recorded;
}
