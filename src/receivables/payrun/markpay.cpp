// Marking supplier invoices for payment. The list holds the posted creditor invoices that
// are not on hold, narrowed to the suppliers of the chosen payment method (a relational
// search kept until the method changes) and, with several currencies, to the chosen
// currency; its total of pay amounts enables Next. Every change of marks by the buttons is
// one operation of the session journal.
#include "receivables/payrun/markpay.h"

#include <cmath>
#include <string>

#include "app/shell/changenotify.h"
#include "app/shell/commandstrings.h"
#include "app/shell/shellhelpers.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/moneytext.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/modal.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/progress.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "lists/filters/xreclist.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/search/hotjoin.h"
#include "model/business/names.h"
#include "model/ledgers/currency.h"
#include "model/transactions/transaction.h"
#include "receivables/batch/batchrecord.h"
#include "receivables/payrun/chequebuild.h"
#include "receivables/payrun/chequerun.h"
#include "receivables/payrun/paymentfilehook.h"
#include "schema/schema.h"
#include "transactions/list/transsum.h"

namespace {

constexpr tDBTransaction kMarkForPaymentTransaction = 12;
// A pay amount may pass what is outstanding by this much.
constexpr double kPayTolerance = 0.001;
// A listed total enables Next above this.
constexpr double kNextThreshold = 0.005;
constexpr int32_t kMarkNewCommand = 3008, kMarkDeleteCommand = 3010, kMarkDuplicateCommand = 3011;
constexpr int32_t kFirstListCommand = kFirstScriptToolCommand, kLastListCommand = kLastScriptToolCommand;
// "Marking for Payment…" of the progress window's messages.
constexpr int16_t kMarkingMessage = 21;
constexpr int32_t kRecordChangingCommands[] = {3007, 3030, 3099};

// Pop-up item n stands for method n - 2; items 1 and 2 both for none.
int16_t MethodOfItem(int16_t item) { return item > 2 ? int16_t(item - 2) : 0; }
int16_t ItemOfMethod(int16_t method) { return method > 0 ? int16_t(method + 2) : 1; }

}  // namespace

bool PayAmountAllowed(double gross, double paid, double pay) {
  if (!std::isfinite(pay)) return false;
  if (gross > 0) return pay >= 0 && pay <= gross - paid + kPayTolerance;
  return pay <= 0 && pay >= gross - paid - kPayTolerance;
}

int32_t PayCreditors(CSelection* invoices, bool full, tDate today) {
  if (!invoices) return 0;
  int32_t locked = 0;
  ProgressOpen(kMarkingMessage, invoices->RecordsInSelection(), false);
  struct MarkingProgressCloser {
    ~MarkingProgressCloser() { ProgressClose(); }
  } closer;
  StAbortableTransaction operation(kMarkForPaymentTransaction);
  auto* invoice = new CTransaction;
  invoice->IRecord(invoices);
  for (invoices->FirstRecord(); !invoices->EndSelection(); invoices->NextRecord()) {
    ProgressUpdate();
    if (!invoice->TryReadWithLock()) {
      ++locked;
      continue;
    }
    if (invoice->ReadError() == 0) {
      invoice->WPayAmount(full ? CreditorAmountDue(*invoice, today) - invoice->RAmtPaid() : 0);
      invoice->Write();
    }
    invoices->UnlockCurrentRecord();
  }
  invoice->Dispose();
  operation.Commit();
  return locked;
}

// ---- the marking window ----

bool CMarkForPayment::IForm(int16_t formID, CObject* data, CBureaucrat* supervisor) {
  run = dynamic_cast<tChequeRunPB*>(data);
  if (!run) {
    ConsoleOutput("[ERROR] the marking window was opened without its payment run");
    Dispose();
    return false;
  }
  selection = CSelection::New(kTransactionFile, "markforpayment");
  listId = run->paymentMethod == kElectronicMethod ? kElectronicColumnSet : kColumnSet;
  filters = 1;
  commonTools = 1;
  entryClass = -1;
  return CForm::IForm(formID, data, supervisor);
}

void CMarkForPayment::Setup(CObject* /*data*/) {
  auto* invoice = new CTransaction;
  invoice->IRecord(selection);
  auto* list = new CXRecList;
  pane = list;
  list->IRecList(this, listId, selection, kList, false, false, true, invoice);
  if (pane->list) {
    pane->list->joinAllowed = 1;
    listPane = pane->list;
  }
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kMethod))) AppendCustomPaymeths(*popup);
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kCurrency))) {
    BuildCurrencyPopup(*popup, true);
    SetCurrencyPopup(*popup, run->currency);
  }
  SelectMenuItem(kMethod, ItemOfMethod(run->paymentMethod));
  SetCheck(kElectronic, run->electronic);
  // Without the bank payment file window an electronic run cannot be finished: the box
  // then stays off, and Electronic only chooses the suppliers.
  SetItemEnable(kElectronic, gPaymentFileHook != nullptr);
  if (!MultiCurrencyEnabled()) {
    HideItem(kCurrency);
    HideItem(kCurrency - 10);
  }
  InsertToolbar();
  PerformTabSearch(selection);
}

void CMarkForPayment::Before(CObject* data) {
  CForm::Before(data);
  // The rows were counted before the search filled the selection.
  RebuildRows(false);
  ContentsChanged();
  ShowTotal();
}

void CMarkForPayment::Dispose() {
  markable.Forget();
  CFileList::Dispose();
}

void MarkableInvoices::Search(CSelection* sel, int16_t method, ConstStringPtr currency) {
  if (!sel) return;
  Str255 text;
  StdToP("CII", text);
  sel->Search(kSearchNew, kTransType, kRelEqual, text);
  StdToP("P@", text);
  sel->Search(kSearchNarrow | kSearchScanFlag, kTransStatus, kRelEqual, text);
  all = sel->RecordsInSelection();
  sel->Search(kSearchNarrow, kTransHold, kRelEqual, int32_t(0));
  unheld = sel->RecordsInSelection();
  if (method != 0) {
    if (!byMethod || methodBuilt != method) {
      if (byMethod) byMethod->Dispose();
      StdToP("[Name:PaymentMethod = " + std::to_string(method) + "][Transaction]", text);
      byMethod = HotJoin(text, nullptr, nullptr);
      methodBuilt = method;
    }
    if (byMethod)
      sel->Intersect(byMethod);
    else
      sel->ClearSelection();
  }
  if (MultiCurrencyEnabled()) {
    // The base currency is stored as an empty code or spelled out.
    Str255 base;
    BaseCurrency(base);
    if (currency[0] == 0 || MatchPStrings(currency, base) == 0) {
      CSelection* spelled = CSelection::New(kTransactionFile, "basecurrency");
      spelled->UseSelection(sel, false);
      spelled->Search(kSearchNarrow, kTransCurrency, kRelEqual, base);
      const unsigned char empty[1] = {0};
      sel->Search(kSearchNarrow, kTransCurrency, kRelEqual, empty);
      sel->Union(spelled);
      spelled->Dispose();
    } else {
      sel->Search(kSearchNarrow, kTransCurrency, kRelEqual, currency);
    }
  }
}

void MarkableInvoices::Forget() {
  if (byMethod) byMethod->Dispose();
  byMethod = nullptr;
  methodBuilt = 0;
}

MarkableInvoices::~MarkableInvoices() { Forget(); }

void CMarkForPayment::PerformTabSearch(CSelection* sel) {
  if (!sel || !run) return;
  markable.Search(sel, run->paymentMethod, run->currency);
  PostHoldWarning(markable.unheld, markable.all);
  ApplyCurrentFilter(sel);
}

void CMarkForPayment::Refresh() {
  PerformTabSearch(selection);
  RebuildRows(true);
  ContentsChanged();
  Redraw();
  ShowTotal();
}

void CMarkForPayment::ShowTotal() {
  total = 0;
  if (selection) {
    auto* invoice = new CTransaction;
    invoice->IRecord(selection);
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      invoice->Read();
      if (invoice->ReadError() == 0) total += invoice->RPayAmount();
    }
    invoice->Dispose();
  }
  SetFieldString(kTotal, FormatAmountText(total, 1));
  ValidityCheck();
}

void CMarkForPayment::ValidityCheck() {
  const bool any = HighlightedCount() > 0;
  for (int16_t item : {kPayInFull, kClear, kEdit}) SetItemEnable(item, any);
  valid = total > kNextThreshold;
  SetItemEnable(kNext, valid != 0);
}

void CMarkForPayment::FollowMethod() {
  const int16_t wanted = run->paymentMethod == kElectronicMethod ? kElectronicColumnSet : kColumnSet;
  if (!pane || pane->listId == wanted) return;
  listId = wanted;
  pane->listId = wanted;
  pane->ReloadColDef();
}

void CMarkForPayment::PayCreditors(bool full) {
  CSelection* highlighted = CSelection::New(kTransactionFile, "markhighlighted");
  CopyHighlighted(highlighted);
  const int32_t locked = ::PayCreditors(highlighted, full, CurrentDate());
  highlighted->Dispose();
  if (locked > 0)
    SimpleAlert("Some of the records were locked",
                "The Pay Amount for records locked by another user could not be changed", 2);
  if (pane) pane->Resort();
  Redraw();
  ShowTotal();
  NotifyFilesChanged({kTransactionFile});
}

void CMarkForPayment::EditHighlighted() {
  CSelection* highlighted = CSelection::New(kTransactionFile, "payone");
  CopyHighlighted(highlighted);
  if (highlighted->RecordsInSelection() == 0) {
    highlighted->Dispose();
    return;
  }
  highlighted->FirstRecord();
  auto* editor = new CPayCred;
  editor->selection = highlighted;
  auto* invoice = new CTransaction;
  invoice->IRecord(highlighted);
  editor->record = invoice;
  ModalForm(editor, CPayCred::kForm, nullptr, this);
  if (pane && pane->list) pane->list->ChangedListSize();
  Refresh();
  NotifyFilesChanged({kTransactionFile});
}

void CMarkForPayment::ItemHit(int16_t item) {
  switch (item) {
    case kMethod:
      run->paymentMethod = MethodOfItem(SelectedMenuItem(kMethod));
      FollowMethod();
      Refresh();
      return;
    case kCurrency:
      if (auto* popup = dynamic_cast<CPopup*>(GetPane(kCurrency))) GetCurrencyPopup(*popup, run->currency);
      Refresh();
      return;
    case kElectronic:
      run->electronic = IsSet(kElectronic);
      break;
    case kPayInFull:
    case kClear:
      PayCreditors(item == kPayInFull);
      return;
    case kEdit:
      EditHighlighted();
      return;
    default:
      break;
  }
  CFileList::ItemHit(item);
  ValidityCheck();
}

void CMarkForPayment::DoCommand(int32_t command) {
  if (command == kMarkNewCommand || command == kMarkDuplicateCommand || command == kMarkDeleteCommand) return;
  if (command == kSumCommand) {
    if (pane && pane->list && HighlightedCount() > 0) SumSelectedTrans(pane->list, false, 0);
    return;
  }
  if (command == kDetailsReportCommand) {
    if (gNavHooks.printNamedReport) PrintNamedReport("Details");
    return;
  }
  if (command >= kFirstListCommand && command <= kLastListCommand) {
    PassScriptToolCommand(command);
    return;
  }
  CFileList::DoCommand(command);
  for (int32_t changing : kRecordChangingCommands)
    if (command == changing) Refresh();
}

void CMarkForPayment::PassScriptToolCommand(int32_t command) {
  CRecordList* list = pane ? pane->list : nullptr;
  if (list && !passingToList) {
    // The list answers what it knows and hands the rest back up, to come here again.
    passingToList = true;
    list->DoCommand(command);
    passingToList = false;
    return;
  }
  const int16_t index = int16_t(command - kFirstListCommand);
  if (index < scriptToolCount && gFormScriptHooks.toolChosen)
    gFormScriptHooks.toolChosen(this, index, scriptToolNames[index]);
}

void CMarkForPayment::UpdateMenus() {
  CFileList::UpdateMenus();
  Str255 noun;
  StdToP("Purchase Invoice", noun);
  AdjustEditMenu(noun, HighlightedCount() > 1);
  if (!gBartender) return;
  for (int32_t command : {kMarkNewCommand, kMarkDuplicateCommand, kMarkDeleteCommand}) gBartender->DisableCmd(command);
  if (HighlightedCount() > 0) gBartender->EnableCmd(kSumCommand);
  // Without a report engine nothing could print the report.
  if (gNavHooks.printNamedReport)
    gBartender->EnableCmd(kDetailsReportCommand);
  else
    gBartender->DisableCmd(kDetailsReportCommand);
  for (int32_t command = kFirstListCommand; command <= kLastListCommand; ++command)
    if (HighlightedCount() == 0) gBartender->DisableCmd(command);
}

// ---- one invoice ----

bool CPayCred::IForm(int16_t formID, CObject* data, CBureaucrat* supervisor) {
  previousItem = kPrevious;
  nextItem = kNextInvoice;
  okItem = kOK;
  return CRForm::IForm(formID, data, supervisor);
}

void CPayCred::Before(CObject* data) {
  LoadRec();
  auto* invoice = dynamic_cast<CTransaction*>(record);
  if (invoice) {
    Str255 code, text;
    invoice->Fetch(kTransNameCode, code);
    std::string shown = PToStd(code);
    Records().ReadName(code, [&](CName& name) {
      name.RName(text);
      shown += " : " + PToStd(text);
    });
    SetFieldString(kName, shown);
    SetTextString(kTheirRef, invoice->RTheirRef(text));
    invoice->Fetch(kTransDescription, text);
    SetTextString(kDescription, text);
    SetDate(kDate, int32_t(invoice->RTransDate()));
    SetDate(kDueDate, int32_t(invoice->RDueDate()));
    SetFloat(kGross, invoice->RGross());
    SetFloat(kPaid, invoice->RAmtPaid());
    SetFloat(kOutstanding, invoice->RGross() - invoice->RAmtPaid());
    SetFloat(kPayAmount, invoice->RPayAmount());
  }
  CRForm::Before(data);
  GoToField(kPayAmount);
  ValidityCheck();
}

void CPayCred::ValidityCheck() {
  auto* invoice = dynamic_cast<CTransaction*>(record);
  valid = invoice && PayAmountAllowed(invoice->RGross(), invoice->RAmtPaid(), GetFloat(kPayAmount));
  ButtonHighlighting(kPrevious, kNextInvoice, kOK);
}

void CPayCred::ItemHit(int16_t item) {
  switch (item) {
    case kOK: OKRecord(); return;
    case kPrevious: PreviousRecord(); return;
    case kNextInvoice: NextRecord(); return;
    case kPayAmount: changed = 1; break;
    default: break;
  }
  ValidityCheck();
  CRForm::ItemHit(item);
}

void CPayCred::After() {
  auto* invoice = dynamic_cast<CTransaction*>(record);
  if (invoice) {
    StAbortableTransaction operation(kMarkForPaymentTransaction);
    invoice->WPayAmount(GetFloat(kPayAmount));
    invoice->Write();
    operation.Commit();
  }
  CForm::After();
}

bool RunMarkForPaymentStep(tChequeRunPB& run) {
  return ModalForm(new CMarkForPayment, CMarkForPayment::kForm, &run, nullptr);
}
