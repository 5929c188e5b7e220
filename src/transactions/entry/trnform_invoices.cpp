// The invoices a receipt or payment pays: a new one offers the name's unpaid posted invoices
// (a head office's with its branches'), oldest first; an existing one shows what it paid;
// switching the window between its lines and the invoice list; and the pay-invoice request
// the transactions list leaves for a receipt or payment of one invoice.
#include <cmath>
#include <cstring>
#include <vector>

#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formicon.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xtabs.h"
#include "framework/views/control.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/editclist.h"
#include "lists/grid/edlist.h"
#include "model/business/names.h"
#include "model/transactions/payments.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "schema/schema.h"
#include "transactions/entry/invoicerows.h"
#include "transactions/entry/payrequest.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"

namespace {

using namespace trnitem;

constexpr char kCashTabs[] = "By Account;By Item";
constexpr char kPaymentTabs[] = "By Account;By Item;Payment on Invoice";
// Counted from one, the place of "Payment on Invoice" in kPaymentTabs. kCashTabs has no third tab,
// so the three names must be installed before this tab is selected.
constexpr int16_t kPaymentTab = 3;
// Column layouts of the invoice list. SwitchToInvoicePayment takes kPaidColumns for an existing
// transaction, otherwise one of the other two by type.
constexpr int16_t kReceiptColumns = 215, kPaymentColumns = 214, kPaidColumns = 210;
constexpr int16_t kDistribute = 60, kAutoDistribute = 61, kWriteOffLabel = 62, kWriteOffAmount = 69;
// Item numbers this code passes to ItemHit itself once it has changed what the window shows,
// without waiting for a click.
constexpr int16_t kMarginsHit = 47, kButtonsHit = 999, kToolsHit = 994;
constexpr int16_t kPayColumn = 8;
constexpr int16_t kDistributeByAge = 2;
// Any of these flag bits keeps the recurrence items hidden. 0xDF is the low byte without 0x20, so
// a transaction with 0x20 alone can still show them.
constexpr int32_t kFlagsHidingRecurrence = 0xDF;
constexpr int32_t kDiscountTakenFlag = fTrans_PromptDiscountTaken;
constexpr int32_t kSequenceField = 1;

// A missing pane, or one that is not a control, counts as off, so callers need no check of their
// own.
bool ControlOn(CForm* form, int16_t item) {
  auto* control = dynamic_cast<CControl*>(form->GetPane(item));
  return control && control->GetValue() != 0;
}

void SetIconState(CForm* form, int16_t item, int16_t state) {
  if (auto* icon = dynamic_cast<MFormIcon*>(form->GetPane(item))) icon->SetIconState(state);
}

// A missing icon reads as 0, the same as an icon in state 0; the caller tests for 1, which a
// missing icon cannot give.
int16_t IconState(CForm* form, int16_t item) {
  auto* icon = dynamic_cast<MFormIcon*>(form->GetPane(item));
  return icon ? icon->IconState() : 0;
}

// The field being edited agrees to be left; true when none is.
bool EditorLets(CEdList* list) {
  if (!list || !list->grid) return true;
  CAdHocText* editor = list->grid->CurrentEditor();
  return !editor || editor->Exit();
}

// What the name's outstanding overpayments amount to, and how many there are: an offer that
// allocates one changes it.
struct OverpaymentState {
  size_t count = 0;
  double total = 0;
  // Compares count and total together, so one overpayment replaced by another of the same amount
  // reads as no change.
  bool operator==(const OverpaymentState&) const = default;
};
// A name's overpayments are payment links filed under an invoice ID derived from its sequence
// number, so one lookup by invoice gathers them. A name with no such links gives a count and total
// of 0.
OverpaymentState Overpayments(uint32_t nameSequence) {
  OverpaymentState state;
  for (const tPaymentLink& link : PaymentsByInvoice(OverpaymentInvoiceID(nameSequence))) {
    ++state.count;
    state.total += link.amount;
  }
  return state;
}

}  // namespace

// ---- invoice rows ----

int32_t InvoiceRowCount(Handle rows) { return int32_t(GetHandleSize(rows) / Size(sizeof(tInvoiceRow))); }

// A negative count empties the block. Resizing may move it, so pointers from InvoiceRowAt must be
// fetched again afterwards.
void SetInvoiceRowCount(Handle rows, int32_t count) {
  if (rows) SetHandleSize(rows, Size(std::max<int32_t>(count, 0)) * Size(sizeof(tInvoiceRow)));
}

// Rows count from zero, and the bound comes from the handle's real size, so a resize that did not
// take effect gives null here instead of a pointer past the end. The pointer must not be kept over
// a resize.
tInvoiceRow* InvoiceRowAt(Handle rows, int32_t n) {
  if (!rows || n < 0 || n >= InvoiceRowCount(rows)) return nullptr;
  return reinterpret_cast<tInvoiceRow*>(*rows) + n;
}

double InvoiceRowAmount(const tInvoiceRow& row) {
  double amount = 0;
  Fi482Num(row.amount, amount);
  return amount;
}

// An amount that will not convert leaves the row's old amount in place.
void SetInvoiceRowAmount(tInvoiceRow& row, double amount) {
  int48 stored{};
  if (Num2Fi48(amount, stored)) row.amount = stored;
}

// ---- the invoice list ----

void CTrnForm::CheckForInvoices(int16_t customerType, int16_t supplierType) {
  CTransaction* trans = Trans();
  if (!trans || !invoiceList) return;
  Str255 storedType;
  trans->RType(storedType);
  const std::string stored = PToStd(storedType);
  const bool receipt = customerType == 2 && transType == kCR;
  const bool offering = mode != kExistingMode && (receipt || (supplierType == 2 && transType == kCP));
  // Matters when nothing is offered, as offering is tested first. CPC counts in whatever mode the
  // window is in, CRD in an existing transaction alone.
  const bool showing = stored == "CPC" || (mode == kExistingMode && stored == "CRD");
  // Called once the rows have their final count, so the pane and the hook see the finished list.
  auto tellPane = [&] {
    if (auto* list = dynamic_cast<CEditCList*>(invoicePane)) list->SetList(invoiceList);
    if (gTrnEntryHooks.setUpInvoicePane && invoicePane) gTrnEntryHooks.setUpInvoicePane(this, invoicePane);
  };
  auto setTabs = [&](const char* names) {
    if (tabSet == names) return;
    tabSet = names;
    if (auto* tabs = dynamic_cast<CTabControl*>(GetPane(kTabs))) tabs->ReplaceTabsMenu(names);
  };

  if (offering) {
    Str255 code, pattern, currency;
    StdToP(GetFieldString(kName).substr(0, 11), code);
    currency[0] = 0;
    auto* name = new CName;
    name->IRecord(nameSel);
    // A successful load leaves nameSel on the name, which is where its sequence number is read
    // from. Without a name the currency stays empty, and an invoice that has a currency then
    // counts as a different one.
    const bool named = code[0] && nameSel && nameSel->LoadRecordByCode(code, nullptr, 0, CName::kCode, name);
    const uint32_t nameSequence = named ? nameSel->SequenceNumber() : 0;
    if (named) name->RCurrency(currency);
    name->Dispose();
    // A code ending in a full stop is taken as a head office: "ACME." becomes "ACME.@", while
    // "ACME" is searched for as it stands. The length test keeps the longer pattern within its
    // length byte.
    CopyPStringLL(code, pattern, sizeof pattern);
    // A head office takes its branches' invoices too.
    if (pattern[0] && pattern[pattern[0]] == '.' && pattern[0] < 255) pattern[++pattern[0]] = '@';
    Str255 wanted;
    StdToP(transType == kCR ? "DII" : "CII", wanted);

    // A selection of its own, so the searches do not move the form's selection off the transaction
    // being entered.
    CSelection* found = CSelection::New(kTransactionFile, "payable");
    auto* invoice = new CTransaction;
    invoice->IRecord(found);
    // Payments, and receipts with nothing to pay, leave after one pass. A receipt goes round again
    // when an overpayment was allocated, since that can change which invoices are still open.
    for (;;) {
      found->Search(kSearchNew, kTransType, kRelEqual, wanted);
      found->Search(kSearchNarrow, kTransNameCode, kRelEqual, pattern);
      // Counted before held invoices are dropped, so the two counts tell how many are on hold: 7
      // found and 5 left calls the warning with 5 and 7.
      const int32_t total = found->RecordsInSelection();
      found->Search(kSearchNarrow, kTransHold, kRelEqual, 0);
      const int32_t shown = found->RecordsInSelection();
      if (shown < total && gTrnEntryHooks.postHoldWarning) gTrnEntryHooks.postHoldWarning(shown, total);
      // The sequence number settles the order of invoices with the same date.
      found->SortByField(2, int(kTransTransDate), int(kAscending), int(kSequenceField), int(kAscending));

      invoiceCount = int16_t(std::min<int32_t>(shown, INT16_MAX));
      // Sized for the most rows that can be kept and cut down to the real number after the loop.
      SetInvoiceRowCount(invoiceInfo, shown);
      invoiceList->DisposeItems();
      invoiceTotals.AllRowsChanged();
      // Counts the rows written, not the records read. A skipped invoice does not advance it, so
      // rows and list items stay paired without gaps.
      int32_t kept = 0, otherCurrency = 0;
      found->FirstRecord();
      for (int32_t n = 0; n < shown; ++n, found->NextRecord()) {
        invoice->Read();
        if (invoice->ReadError() != 0) continue;
        Str255 theirs;
        invoice->RCurrency(theirs);
        if (PToStd(theirs) != PToStd(currency)) {
          ++otherCurrency;
          continue;
        }
        if (!invoice->IsPosted()) continue;
        tInvoiceRow* row = InvoiceRowAt(invoiceInfo, kept);
        // Reached if the block is smaller than asked for; the invoices already listed are kept.
        if (!row) break;
        *row = tInvoiceRow{};
        row->sequence = found->SequenceNumber();
        // The record object is read over on the next turn, so the list needs a copy for each
        // invoice.
        auto* copy = static_cast<CTransaction*>(invoice->Copy());
        // The copy outlives the search; the form's own selection is of the same table.
        copy->StuffSelection(selection);
        // With a request pending, pay amounts start at zero and the row of the wanted invoice is
        // noted. If that invoice was filtered out, invoiceRow keeps the -1 from
        // TakePayInvoiceRequest.
        if (gPayInvoiceRequest.active) {
          copy->WPayAmount(0);
          if (row->sequence == gPayInvoiceRequest.sequence) gPayInvoiceRequest.invoiceRow = int16_t(kept);
        }
        invoiceList->Append(copy);
        ++kept;
      }
      if (otherCurrency > 0)
        SimpleAlert("Some branch currencies differ from head office currency",
                    "You need to fix the head office currency before those invoices can be processed", 2);
      SetInvoiceRowCount(invoiceInfo, kept);
      tellPane();
      if (!receipt || kept == 0) break;
      if (auto* field = dynamic_cast<CXEditText*>(gEditText)) field->SetChanged(false);
      const OverpaymentState before = Overpayments(nameSequence);
      // A name with overpayments cancels the pending request, and ApplyPayInvoiceRequest then
      // stops without a message.
      if (named && before.count > 0) gPayInvoiceRequest.active = 0;
      const bool allocated = gTrnEntryHooks.offerOverpayment &&
                             gTrnEntryHooks.offerOverpayment(this, code, invoiceList, invoiceInfo);
      // An allocation that left the overpayments as they were would be offered forever.
      if (allocated && !(Overpayments(nameSequence) == before)) continue;
      nameProcessed = true;
      if (auto* field = dynamic_cast<CXEditText*>(GetPane(kName))) field->SetChanged(false);
      break;
    }
    invoice->Dispose();
    found->Dispose();
  } else if (showing) {
    const std::vector<tPaymentLink> links = PaymentsByCash(seqNum);
    SetInvoiceRowCount(invoiceInfo, int32_t(links.size()));
    invoiceList->DisposeItems();
    invoiceTotals.AllRowsChanged();
    CSelection* found = CSelection::New(kTransactionFile, "paid");
    auto* invoice = new CTransaction;
    invoice->IRecord(found);
    // Advances once a row has its list item. When a link's invoice is gone, the next link reuses
    // the same slot: links A, B, C with B deleted end as rows 0 and 1.
    int32_t n = 0;
    for (const tPaymentLink& link : links) {
      tInvoiceRow* row = InvoiceRowAt(invoiceInfo, n);
      if (!row) break;
      *row = tInvoiceRow{};
      SetInvoiceRowAmount(*row, link.amount);
      CTransaction* copy = nullptr;
      // A link without a positive invoice number is money that paid no invoice. It is shown
      // through a transaction made up here, whose row keeps sequence 0.
      if (link.invoice > 0) {
        found->Search(kSearchNew, kSequenceField, kRelEqual, link.invoice);
        if (found->RecordsInSelection() != 1) continue;  // an invoice since deleted
        found->FirstRecord();
        invoice->Read();
        row->sequence = uint32_t(link.invoice);
        row->writtenOff = (invoice->RFlags() & fTrans_WrittenOff) != 0;
        row->discountTaken = (invoice->RFlags() & kDiscountTakenFlag) != 0;
        // Set before the copy is made, so the copy carries what this link paid and not the amount
        // stored with the invoice.
        invoice->WPayAmount(link.amount);
        copy = static_cast<CTransaction*>(invoice->Copy());
        copy->StuffSelection(selection);
      } else {
        copy = new CTransaction;
        copy->IRecord(selection);
        copy->New();
        Str255 text;
        StdToP("Overpayment", text);
        copy->WDescription(text);
        copy->WPayAmount(link.amount);
        copy->WGross(link.amount);
        copy->WTransDate(link.date);
      }
      invoiceList->Append(copy);
      ++n;
    }
    SetInvoiceRowCount(invoiceInfo, n);
    invoiceCount = int16_t(std::min<int32_t>(n, INT16_MAX));
    invoice->Dispose();
    found->Dispose();
  } else {
    // Leaves before invoiceListReadOnly and the pane are touched, as there is no invoice list to
    // present.
    if (payingInvoices) SwitchToInvoicePayment(false);
    setTabs(kCashTabs);
    return;
  }
  // Paid invoices are shown as they were paid; offered ones take amounts.
  invoiceListReadOnly = !offering;
  tellPane();
  // Without the invoice list the window keeps its lines and its two tabs.
  if (!invoicePane || !invoiceEdList) return;
  auto* tabs = dynamic_cast<CTabControl*>(GetPane(kTabs));
  // When the third tab already exists and the user is on another one, a refill of the list must
  // not pull them back to it.
  if (tabSet == kPaymentTabs && tabs && tabs->GetValue() != kPaymentTab) return;
  // Already on the invoices, so a redraw and new totals are enough; switching again would repeat
  // the whole changeover.
  if (payingInvoices) {
    invoicePane->Refresh();
    SumColumns();
    ItemHit(kMarginsHit);
  } else {
    SwitchToInvoicePayment(true);
  }
  // The names go in first, because tab 3 exists only in the longer set.
  setTabs(kPaymentTabs);
  SelectTab(kTabs, kPaymentTab);
}

// Swaps the detail list and the invoice list, with the items that belong to each. Either way the
// field being edited must agree to be left first; if it refuses, the window beeps and stays as it
// was. The steps of the two halves mirror each other, so an item hidden or disabled on entry
// usually needs its counterpart on leaving.
void CTrnForm::SwitchToInvoicePayment(bool on) {
  // Without the invoice list there is no invoice-payment mode to enter or leave.
  if (!invoicePane || !invoiceEdList) return;
  // The privilege is asked for when entering a payment's invoices; receipts, and leaving the mode,
  // do not depend on it.
  if (on && transType == kCP && !Allowed(tPrivilege(54))) return;
  CTransaction* trans = Trans();
  const bool posted = trans && trans->IsPosted();
  if (!on) {
    if (payingInvoices && !EditorLets(invoiceEdList)) {
      platform::Beep();
      return;
    }
    invoiceEdList->Hide();
    for (int16_t item : {kWriteOffLabel, kWriteOffAmount, kDistribute, kAutoDistribute}) HideItem(item);
    // Undoes the Post state forced on entry, before Post is enabled again below.
    if (IconState(this, kPost) == 1) {
      SetIconState(this, kPost, 0);
      ItemHit(kButtonsHit);
    }
    if (detailEdList) detailEdList->Show();
    payingInvoices = false;
    if (detailEdList && detailEdList->grid) detailEdList->grid->bottomMargin = 2;
    if (invoiceEdList->grid) invoiceEdList->grid->bottomMargin = 2;
    if (transType != kJN && !posted) EnableItem(kHold);
    Str255 storedType;
    if (trans) trans->RType(storedType);
    // Byte 0 of a Pascal string is its length, so a stored type of three letters, such as CPC,
    // hides the recurrence items on a receipt or payment.
    const bool stateLetter = (transType == kCP || transType == kCR) && trans && storedType[0] == 3;
    const bool recurrence = trans && !(trans->RFlags() & kFlagsHidingRecurrence) && !stateLetter && !isOrder;
    SetItemVisibility(kRecurring, recurrence);
    SetItemVisibility(kRecurrence, recurrence);
    SetItemEnable(kPost, !posted && !readOnly && !ControlOn(this, kHold));
    ItemHit(kButtonsHit);
    ShowItem(kInsertLine);
    ShowItem(kDeleteLine);
    SumColumns();
    ItemHit(kMarginsHit);
    ItemHit(kToolsHit);
    return;
  }
  if (!payingInvoices && !EditorLets(detailEdList)) {
    platform::Beep();
    return;
  }
  payingInvoices = true;
  const bool existing = mode == kExistingMode;
  // An existing transaction takes 210 whatever its type; otherwise a receipt takes 215 and a
  // payment 214.
  const int16_t columns = existing ? kPaidColumns : transType == kCR ? kReceiptColumns : kPaymentColumns;
  if (invoiceEdList->listId != columns) invoiceEdList->ChangeListDef(columns, 0);
  SetItemVisibility(kDistribute, !existing);
  SetItemVisibility(kAutoDistribute, !existing);
  // Narrower than the distribute buttons above: those show in any mode but the existing one, the
  // write-off items in kNewRecordMode alone.
  SetItemVisibility(kWriteOffLabel, mode == kNewRecordMode);
  SetItemVisibility(kWriteOffAmount, mode == kNewRecordMode);
  if (invoiceEdList->grid) invoiceEdList->grid->bottomMargin = 2;
  if (detailEdList && detailEdList->grid) detailEdList->grid->bottomMargin = 2;
  invoiceEdList->Show();
  if (invoiceEdList->grid) invoiceEdList->grid->Activate();
  DisableItem(kHold);
  if (detailEdList) detailEdList->Hide();
  // A receipt or payment that pays invoices is posted when accepted.
  SetIconState(this, kPost, 1);
  // Disabled with its state at 1, so the user cannot turn posting off while invoices are being
  // paid.
  DisableItem(kPost);
  if (processModeItem && GetPane(processModeItem)) {
    SelectMenuItem(processModeItem, 1);
    DisableItem(processModeItem);
  }
  // Cleared as well as hidden, so a tick made earlier does not stay on unseen.
  SetCheck(kRecurring, false);
  for (int16_t item : {kRecurring, kRecurrence, kInsertLine, kDeleteLine}) HideItem(item);
  ItemHit(kButtonsHit);
  SumColumns();
  ItemHit(kMarginsHit);
  ItemHit(kToolsHit);
}

// ---- the pay-invoice request ----

void CTrnForm::TakePayInvoiceRequest() {
  PayInvoiceRequest& request = gPayInvoiceRequest;
  CTransaction* trans = Trans();
  if (!request.active || !trans) return;
  trans->WDebtorCreditor(request.nameCode);
  Str255 type;
  // Any type other than kCR is treated as a payment, here and for transType below.
  StdToP(request.type == kCR ? "CRD" : "CPC", type);
  trans->WType(type);
  transType = request.type == kCR ? kCR : kCP;
  trans->WGross(request.amount);
  // Means not found; CheckForInvoices replaces it when the requested invoice turns up among the
  // rows.
  request.invoiceRow = -1;
}

// The second half of the request, run once the transaction has its type and name. Each way out
// leaves the request inactive, so it is applied at most once.
void CTrnForm::ApplyPayInvoiceRequest() {
  PayInvoiceRequest& request = gPayInvoiceRequest;
  if (!request.active) return;
  // Until the name's exit lists the invoices as the window opens, they are listed here.
  if (invoiceList && invoiceList->GetNumItems() == 0 && (transType == kCR || transType == kCP)) {
    // Without a name record both types are 0, which offers nothing, and the request ends in the
    // message below.
    CName* name = NameRecord();
    CheckForInvoices(name ? name->RCustType() : 0, name ? name->RSuppType() : 0);
  }
  if (!request.active) return;  // dropped for the name's earlier overpayments
  const int32_t count = invoiceList ? invoiceList->GetNumItems() : 0;
  if (request.invoiceRow < 0 || request.invoiceRow >= count) {
    if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync("Invoice is on hold or already paid", 0);
    request = {};
    return;
  }
  if (CXEditText* field = dynamic_cast<CXEditText*>(GetPane(kName))) field->SetChanged(true);
  if (invoiceEdList && invoiceEdList->grid && payingInvoices)
    invoiceEdList->grid->activeCell = LongPoint{request.invoiceRow, kPayColumn};
  // The gross is set before the same amount is spread over the invoices, and the totals and
  // validity check follow once the rows hold their amounts.
  SetFloat(kGross, request.amount);
  if (gTrnEntryHooks.distributeToInvoices)
    gTrnEntryHooks.distributeToInvoices(request.amount, kDistributeByAge, invoicePane, invoiceList,
                                        tDate(GetDate(trnitem::kDate)));
  SumColumns();
  ValidityCheck();
  ShowBaseAmount();
  request = {};
}
