// The payment run's preview: the cheques listed, printed and confirmed, then created as
// payments and posted whole or not at all.
#include "receivables/payrun/chqpreview.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/shell/shellhelpers.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/objects.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/progress.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "lists/listreport.h"
#include "model/business/names.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/records/recordqueries.h"
#include "model/transactions/payments.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/receiptcreation.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/batch/batchrecord.h"
#include "receivables/payrun/chequebuild.h"
#include "receivables/payrun/chequerun.h"
#include "receivables/payrun/remittance.h"
#include "schema/schema.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/list/transsettings.h"

namespace {

// The session journal files the whole creation of a run's payments under this one operation
// number, however many cheques there are.
constexpr tDBTransaction kChequeRunTransaction = 11;
// The payment method stored on electronic payments. `PrintPaymentAsCheque` reads it back to tell
// whether an existing payment belonged to an electronic run.
constexpr int16_t kElectronicPayment = 3;
// "Recording Payments…" of the progress window's messages.
constexpr int16_t kRecordingPaymentsMessage = 22;

// A run without a list counts as empty, so loops from 1 to the count simply do nothing.
int32_t RunChequeCount(const tChequeRunPB& run) { return run.cheques ? run.cheques->GetNumItems() : 0; }

// Places count from 1. The answer is null when the run has no list or the item is not a
// `CTempChqInfo`.
CTempChqInfo* RunChequeAt(const tChequeRunPB& run, int32_t n) {
  return run.cheques ? dynamic_cast<CTempChqInfo*>(run.cheques->NthItem(n)) : nullptr;
}

// The number at the end of a cheque reference.
int64_t ChequeNumberOf(ConstStringPtr reference) {
  // `IncrRef` rewrites the text it is given, so it works on a copy. A step of 0 leaves the number
  // as it is and only its value is wanted.
  Str255 copy;
  CopyPString(reference, copy);
  return IncrRef(copy, 0, false, 0);
}

// The payment's header as the creation routines expect it: unposted, without lines. Answers
// its SequenceNumber, and its record number in `record`.
int32_t WritePaymentHeader(const tChequeRunPB& run, CTempChqInfo& cheque, ConstStringPtr supplierName,
                           int32_t& record) {
  // The run supplies what all payments share (date, period, bank account, analysis); the cheque
  // supplies its reference, supplier, currency and gross.
  Held<CTransaction> trans(kTransactionFile);
  trans->New();
  Str255 text;
  trans->WOurRef(cheque.reference);
  trans->WTransDate(run.date);
  trans->WDueDate(run.date);
  trans->WAnalysis(run.reference);
  trans->WCurrency(cheque.currency);
  trans->WExchangeRate(run.exchangeRate);
  trans->WDebtorCreditor(cheque.nameCode);
  trans->WPeriod(int16_t(run.period));
  StdToP("CPC", text);
  trans->WType(text);
  trans->WGross(cheque.RGross());
  trans->WContra(run.bankAccount);
  trans->WToFor(supplierName);
  // The description lists the suppliers' own references of the invoices this cheque pays.
  cheque.Fetch(CTempChqInfo::kTheirRefList, text);
  trans->WDescription(text);
  // Electronic payments carry their method, so that the AP series can be recovered from them.
  if (run.electronic) trans->WPaymentMethod(kElectronicPayment);
  trans->Write();
  // Both numbers are read after the write. The record number later puts the payment in a
  // selection, while the sequence number is what the detail routines take to find the header.
  record = trans.Selection()->RecordNumber();
  return int32_t(trans.Selection()->SequenceNumber());
}

// Gathers what the detail routines need besides the cheque: the bank account, period and date of
// the run, the cheque's currency, and the write-off and discount accounts from the transaction
// settings. Each text is copied within the size of its field.
tRecConfPB PaymentConf(const tChequeRunPB& run, const CTempChqInfo& cheque) {
  tRecConfPB conf;
  CopyPStringLL(run.bankAccount, conf.bankAccount, sizeof conf.bankAccount);
  conf.period = run.period;
  conf.date = run.date;
  Str255 text;
  ReadTransText(tTransSettingId::kCIWriteOff, text);
  CopyPStringLL(text, conf.writeOffAccount, sizeof conf.writeOffAccount);
  ReadTransText(tTransSettingId::kCIDiscountWriteOff, text);
  CopyPStringLL(text, conf.discountAccount, sizeof conf.discountAccount);
  CopyPStringLL(cheque.currency, conf.currency, sizeof conf.currency);
  return conf;
}

}  // namespace

// ---- creating the payments ----

bool CreateChequeRunPayments(tChequeRunPB& run, ChequeRunRefusal* refusal, CSelection* created,
                             void (*progress)()) {
  // One operation spans all the cheques, so a refusal at the fifth also takes back the four
  // payments already written.
  StAbortableTransaction operation(kChequeRunTransaction);
  const bool multiCurrency = MultiCurrencyEnabled();
  // Record numbers wait here until the commit. A refused run therefore leaves the caller's
  // selection untouched, without records that were taken back.
  std::vector<int32_t> made;
  for (int32_t n = 1; n <= RunChequeCount(run); ++n) {
    CTempChqInfo* cheque = RunChequeAt(run, n);
    if (!cheque) continue;
    std::string why;
    bool done = false;
    // Exceptions are caught for each cheque, so that a failure thrown by the database or posting
    // code ends like an ordinary refusal and can still name the cheque it happened on.
    try {
      Str255 supplierName = {0};
      // The name is read afresh for each payment because the supplier may have been deleted since
      // the invoices were marked.
      if (!Records().ReadName(cheque->nameCode, [&](CName& name) { name.RName(supplierName); })) {
        why = "The supplier " + PToStd(cheque->nameCode) + " no longer exists.";
      } else {
        cheque->date = run.date;
        // A rate already set on the cheque is kept; only 0 takes the run's rate.
        if (cheque->exchangeRate == 0) cheque->exchangeRate = run.exchangeRate;
        int32_t record = 0;
        // The header has to exist first: the detail routines get its sequence number and add the
        // allocations to it.
        const int32_t payment = WritePaymentHeader(run, *cheque, supplierName, record);
        const tRecConfPB conf = PaymentConf(run, *cheque);
        // The multi-currency routine is used only when the feature is on and the cheque's currency
        // is foreign. All other cheques take the plain routine.
        done = multiCurrency && IsForeignBatchCurrency(cheque->currency)
                   ? CreateInvoicePaymentDetailsMultiCurrency(payment, *cheque, conf, false, &why)
                   : CreateInvoicePaymentDetails(payment, *cheque, conf, false, &why);
        if (done) made.push_back(record);
      }
    } catch (const std::exception& failure) {
      why = failure.what();
      done = false;
    }
    // The first failure ends the run. The refusal gets the cheque's place, counted from 1, its
    // reference and supplier, and a general reason when the failing routine gave none.
    if (!done) {
      operation.Abort();
      if (refusal) {
        refusal->position = n;
        refusal->reference = PToStd(cheque->reference);
        refusal->nameCode = PToStd(cheque->nameCode);
        refusal->reason = why.empty() ? "The payment could not be posted." : why;
      }
      return false;
    }
    if (progress) progress();
  }
  // Only after this commit are the payments handed to the caller, in the order of the cheques.
  operation.Commit();
  if (created)
    for (int32_t record : made) created->AddToSelection(record);
  return true;
}

// Gives back the numbers of the cheques after the first `spent` and sets the series to continue
// after the spent ones. With cheques 101 to 105 and `spent` 2, numbers 105, 104 and 103 are put
// back and 103 becomes the next number; with `spent` 0 it is 101. The references are read from the
// cheques, so this must run before the list is emptied.
void HandBackChequeNumbers(tChequeRunPB& run, int32_t spent) {
  const int32_t count = RunChequeCount(run);
  if (count == 0) return;
  // Keeps the places used below inside the list, whatever count the caller passes.
  spent = std::clamp<int32_t>(spent, 0, count);
  const uint16_t series = RunSeries(run);
  // Groups the number changes below into one journal operation, or joins the one already under
  // way.
  StNumberUpdate operation;
  Str255 next = {0};
  if (spent > 0) {
    // Cheques confirmed printed are spent: the series goes on after the last of them.
    CopyPString(RunChequeAt(run, spent)->reference, next);
    IncrRef(next, run.numberWidth, false, 1);
  } else {
    // Nothing was spent, so the series returns to the run's first number.
    CopyPString(RunChequeAt(run, 1)->reference, next);
  }
  for (int32_t n = count; n > spent; --n)
    NumberService::PutBackReferenceNumberIfShared(series, RunChequeAt(run, n)->reference, run.bankAccount);
  NumberService::ChangeSequence(series, next, run.bankAccount);
  // The list object stays with the run and only its cheques go. A second call finds a count of 0
  // and returns without touching the series.
  run.cheques->DisposeItems();
}

// ---- the cheque list ----

void CChequePane::UpdateMenus() {
  CRecordList::UpdateMenus();
  Str255 noun;
  StdToP("Cheque", noun);
  AdjustEditMenu(noun, false);
}

void CChequePane::DoCommand(int32_t command) {
  // The list takes no menu commands; its changes still reach the form.
  if (command > 0 && (command & kItemMessage)) CCListPane::DoCommand(command);
}

// Called after the pane has moved a row, with the old and new places. Numbers belong to places
// rather than to suppliers, so the affected range is renumbered upwards. Moving the first of 101,
// 102, 103 to the end leaves the list reading 102, 103, 101; place 3 holds the lowest number, and
// the range becomes 101, 102, 103 again.
void Swap_Chqs_Proc(void* context, int32_t from, int32_t to) {
  auto* run = static_cast<tChequeRunPB*>(context);
  const int32_t count = run ? RunChequeCount(*run) : 0;
  // A drop on the same place or outside the list changes no number.
  if (from == to || from < 1 || to < 1 || from > count || to > count) return;
  // The first number of the range is the one the lower place had before the move.
  CTempChqInfo* source = RunChequeAt(*run, from < to ? to : to + 1);
  Str255 number;
  CopyPString(source->reference, number);
  for (int32_t n = std::min(from, to); n <= std::max(from, to); ++n) {
    CTempChqInfo* cheque = RunChequeAt(*run, n);
    CopyPStringLL(number, cheque->reference, sizeof cheque->reference);
    // Pads with the width the run was numbered with, so renumbered references look like those
    // first given out.
    IncrRef(number, run->numberWidth, false, 1);
  }
}

// ---- the print confirmation ----

void CChqPrtConfirm::Before(CObject* data) {
  // The limit matches the length `GetTextString` reads back below, so a typed reference is not cut
  // when it is checked.
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kUpTo))) field->SetLengthLimit(kMaxReferenceLength);
  // The field starts at the last cheque, which is also the upper end of what may be typed.
  SetTextString(kUpTo, block_->last);
  SetRadio(kAllPrinted);
  DisableItem(kUpTo);
  CForm::Before(data);
  ValidityCheck();
}

void CChqPrtConfirm::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  // The number field is open only while "printed up to" is chosen; the other two answers need no
  // number.
  if (item == kAllPrinted || item == kNotPrinted) DisableItem(kUpTo);
  if (item == kPrintedUpTo) {
    EnableItem(kUpTo);
    GoToField(kUpTo);
  }
  ValidityCheck();
}

// Brings a typed number back into range with a beep. For cheques 101 to 110, typing 115 gives 110
// and typing 99 gives 101, but 100 stays: one below the first says that no cheque came out right.
void CChqPrtConfirm::ClampTyped() {
  Str255 typed;
  GetTextString(kUpTo, typed, kMaxReferenceLength);
  const int64_t number = ChequeNumberOf(typed);
  if (number > ChequeNumberOf(block_->last)) {
    platform::Beep();
    SetTextString(kUpTo, block_->last);
  } else if (number < ChequeNumberOf(block_->first) - 1) {
    platform::Beep();
    SetTextString(kUpTo, block_->first);
  }
}

// Clamping comes before the check, so that OK reflects the corrected number and not the one just
// typed.
bool CChqPrtConfirm::ExitTextField(int16_t item) {
  if (item == kUpTo) ClampTyped();
  ValidityCheck();
  return CForm::ExitTextField(item);
}

// OK is available unless "printed up to" is chosen with an unusable number. The text must hold
// digits and lie between one below the first cheque and the last one.
void CChqPrtConfirm::ValidityCheck() {
  bool ok = true;
  if (IsSet(kPrintedUpTo)) {
    Str255 typed;
    GetTextString(kUpTo, typed, kMaxReferenceLength);
    const int64_t number = ChequeNumberOf(typed);
    ok = CountRefNumDigits(typed) > 0 && number >= ChequeNumberOf(block_->first) - 1 &&
         number <= ChequeNumberOf(block_->last);
  }
  valid = ok;
  SetItemEnable(kOK, ok);
}

void CChqPrtConfirm::After() {
  // Checked again because the window can be accepted while the number field still has unchecked
  // text. An invalid number returns before the base class finishes the form.
  ValidityCheck();
  if (!valid) return;
  // The answers are 1 for all printed, 2 for not printed and 3 for printed up to a number.
  block_->answer = IsSet(kPrintedUpTo) ? 3 : IsSet(kNotPrinted) ? 2 : 1;
  // `last` works both ways: it came in as the run's last reference and goes out as the last one
  // printed correctly. Only answer 3 changes it.
  if (block_->answer == 3) GetTextString(kUpTo, block_->last, kMaxReferenceLength);
  CForm::After();
}

bool RunChqPrtConfirm(tChqPrtConfirmPB& block) {
  return ModalForm(new CChqPrtConfirm(&block), CChqPrtConfirm::kForm, nullptr, nullptr);
}

// ---- the preview ----

namespace {

// The preview keeps its three print option sets in the local settings.
constexpr int16_t kPreviewOptionsNumbers[3] = {200, 201, 202};  // forms, remittance, summary
constexpr OSType kPreviewOptionsType = MakeFourCC("POpt");

// The options stored under the number: through the report engine when it is there, else
// the flattened bytes as they were last kept.
void ReadPreviewOptions(int16_t number, ListPrintOptions& options) {
  // When the report engine has a reader, the stored bytes are left to it entirely and the settings
  // file below is not looked at.
  if (gListPrintHooks.readOptions) {
    gListPrintHooks.readOptions(number, options);
    return;
  }
  if (CXDataFile* store = LocalSettingsBlobStorage()) {
    const std::string bytes = store->GetStringObject(kPreviewOptionsType, number);
    options.bytes.assign(bytes.begin(), bytes.end());
  }
}

void WritePreviewOptions(int16_t number, const ListPrintOptions& options) {
  if (gListPrintHooks.writeOptions) {
    gListPrintHooks.writeOptions(number, options);
    return;
  }
  CXDataFile* store = LocalSettingsBlobStorage();
  // An empty set is not written, so it cannot replace options stored earlier.
  if (!store || options.bytes.empty()) return;
  store->GetObject(kPreviewOptionsType, number);  // a text is only put into a held list
  store->PutStringObject(kPreviewOptionsType, number, std::string(options.bytes.begin(), options.bytes.end()));
}

// Remittances and the summary need both a working list printer and a way to open a report.
bool BuiltInOutputAvailable() { return ListPrintingAvailable() && gListPrintHooks.openReport; }
// Form documents print only through the hook set by `InstallChequeFormPrinter`.
bool FormPrintingAvailable() { return bool(gChequeRunPrintHooks.printForm); }

}  // namespace

void CChqPreview::Dispose() {
  // The pointer is only cleared here; the pane itself is not deleted.
  pane_ = nullptr;
  CForm::Dispose();
}

void CChqPreview::Before(CObject* data) {
  if (CPane* placeholder = GetPane(kCheques, 0)) {
    pane_ = new CChequePane;
    pane_->ICListPane(placeholder, this, CChequePane::kColumnSet, run_->cheques, kCheques);
    pane_->SetSelectionMode(CListPane::kSingleRow);
    pane_->SetDeletable(false);
    // Dragging a row renumbers cheques, which must not happen to a payment that already exists.
    if (!run_->viewOnly) pane_->SetReorderProc(Swap_Chqs_Proc, run_);
  }
  // The form documents join the menu before the remembered entry is looked up, because that entry
  // is checked against the final number of items.
  if (auto* what = dynamic_cast<CPopup*>(GetPane(kWhat))) {
    if (gChequeRunPrintHooks.formDocuments)
      for (const std::string& form : gChequeRunPrintHooks.formDocuments()) what->PAppendMenu(form.c_str());
  }
  for (int set = 0; set < 3; ++set) ReadPreviewOptions(kPreviewOptionsNumbers[set], optionSets_[set]);
  // `output_.options` is the working copy the dialogs change. `UseOptionsFor` and
  // `KeepPrintChoices` copy it back to its set.
  output_.options = optionSets_[optionsInUse_];
  // The remembered entry is the user's; a form document since removed gives the first.
  int16_t entry = kRemittanceEntry;
  if (CXDataFile* store = UserSettingsBlobStorage())
    entry = store->GetShortObject(kChoiceType, kChoiceNumber, kRemittanceEntry);
  MFormPopup* what = GetPopup(kWhat);
  if (!what || entry < kRemittanceEntry || entry > what->MenuItemCount()) entry = kRemittanceEntry;
  SelectMenuItem(kWhat, entry);
  if (!BuiltInOutputAvailable() && !FormPrintingAvailable()) {
    for (int16_t item : {kWhat, kPrint, kLayout, kKeepChoice}) DisableItem(item);
  }
  if (!BuiltInOutputAvailable()) DisableItem(kPageSetup);
  // The form layout dialog belongs to custom forms, which are not built here.
  DisableItem(kLayout);
  // An electronic run still has the payment file step to come after this window.
  if (run_->electronic) SetTextCString(kCreate, "Next");
  if (UserIsReadOnly()) DisableItem(kCreate);
  if (run_->viewOnly) {
    HideItem(kBack);
    HideItem(kCreate);
  }
  Str255 description = {0}, date;
  Records().ReadAccount(run_->bankAccount, [&](CAccount& account) { account.RDescription(description); });
  ShortDate(run_->date, date);
  // The description is added in brackets only when the account was found and has one.
  const std::string named = description[0] ? " (" + PToStd(description) + ")" : "";
  SetFieldString(kBankText, "Bank account " + PToStd(run_->bankAccount) + named + ", dated " + PToStd(date));
  ShowTotal();
  CForm::Before(data);
  // Acts as if the entry had just been picked, which loads its option set and sets the Print and
  // Layout items to suit it.
  ItemHit(kWhat);
}

// Adds up the cheques still in the list, so it has to be called again whenever cheques are
// dropped. The amounts are summed as they stand, without conversion between currencies.
void CChqPreview::ShowTotal() {
  double total = 0;
  const int32_t count = RunChequeCount(*run_);
  for (int32_t n = 1; n <= count; ++n)
    if (CTempChqInfo* cheque = RunChequeAt(*run_, n)) total += cheque->RGross();
  char text[96];
  my_snprintf(text, sizeof text, "%d payment%s, total %$", int(count), count == 1 ? "" : "s", total);
  SetFieldString(kTotal, text);
}

void CChqPreview::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kPageSetup:
      // In the view-only window this item closes the form. It goes straight to the base class, as
      // there are no payments to discard.
      if (run_->viewOnly) {
        CForm::HitCancel();
        return;
      }
      if (gListPrintHooks.pageSetup) gListPrintHooks.pageSetup(output_.options);
      break;
    case kPrint: {
      const int16_t entry = SelectedMenuItem(kWhat);
      // The output dialog hook comes first if installed. Otherwise the report engine's dialog
      // serves the built-in entries, and a form document prints without a dialog. Cancelling
      // either dialog prints nothing.
      if (gChequeRunPrintHooks.outputDialog) {
        if (!gChequeRunPrintHooks.outputDialog(output_, entry != kSummaryEntry)) return;
      } else if (gListPrintHooks.printDialog && entry < kFirstFormEntry) {
        if (!gListPrintHooks.printDialog(output_.options, "<")) return;
      }
      PrintForm(entry, false);
      // The base class is called directly, since this class's own `HitDefault` would come back to
      // `ItemHit(kPrint)` while Print is the default button.
      if (run_->viewOnly) CForm::HitDefault();
      return;
    }
    case kCreate:
      HitDefault();
      return;
    case kWhat: {
      const int16_t entry = SelectedMenuItem(kWhat);
      // Swaps the print options before anything is printed, so that each kind of output keeps its
      // own.
      UseOptionsFor(entry);
      SetItemVisibility(kLayout, entry >= kFirstFormEntry);
      // Form documents and built-in reports depend on different hooks, so Print is enabled for the
      // entry chosen.
      const bool available = entry >= kFirstFormEntry ? FormPrintingAvailable() : BuiltInOutputAvailable();
      SetItemEnable(kPrint, available);
      break;
    }
    case kLayout:
      platform::Beep();
      break;
    case kBack:
      // Set before `HitCancel`, which then skips the discard question, and read by the wizard to
      // return to the processing step.
      run_->back = true;
      HitCancel();
      return;
    default:
      break;
  }
}

// Answers true only for the first button. An electronic run with nothing printed gets a stronger
// warning, since its next step goes on to the bank payment file.
bool CChqPreview::ConfirmCreate() {
  if (run_->electronic && !printed_)
    return SimpleAlert("Create and post payments?",
                       "Are you sure you want to create and post the payment records and proceed to Electronic "
                       "Payments now? You have not printed anything.",
                       3, nullptr, "Post", "Cancel") == 1;
  return SimpleAlert("Create and post payments?",
                     "Are you sure you are ready to create and post these payment transactions?", 3, nullptr,
                     "Create and Post", "Cancel") == 1;
}

void CChqPreview::HitDefault() {
  if (defaultItem == kPrint) {
    ItemHit(kPrint);
    return;
  }
  // A second guard besides the hidden or disabled Create item, as the default action can also be
  // reached without it.
  if (run_->viewOnly || UserIsReadOnly()) return;
  if (!ConfirmCreate()) return;
  CForm::HitDefault();
}

// Leaving without creating the payments returns the run's cheque numbers, whether the user
// discards the run or goes back. A view-only run took no numbers and just closes.
void CChqPreview::HitCancel() {
  if (run_->viewOnly) {
    CForm::HitCancel();
    return;
  }
  if (!run_->back &&
      SimpleAlert("Discard payments?", "Are you sure you want to discard these payments?", 3, nullptr, "Discard",
                  "Go Back") != 1)
    return;
  HandBackChequeNumbers(*run_, spent_);
  // Handing back the numbers has emptied the list, so the pane must learn its new size before the
  // form goes on.
  if (pane_) pane_->ChangedListSize();
  CForm::HitCancel();
}

// Gives the index into `optionSets_` and `kPreviewOptionsNumbers`: the remittance uses set 1,
// stored as 201, the summary set 2, stored as 202, and all form documents share set 0, stored as
// 200.
int CChqPreview::OptionsSetFor(int16_t entry) {
  return entry == kRemittanceEntry ? 1 : entry == kSummaryEntry ? 2 : 0;
}

void CChqPreview::UseOptionsFor(int16_t entry) {
  // The working options go back to the old set before the index changes; the other way round they
  // would overwrite the new entry's set.
  optionSets_[optionsInUse_] = output_.options;
  optionsInUse_ = OptionsSetFor(entry);
  output_.options = optionSets_[optionsInUse_];
}

void CChqPreview::KeepPrintChoices() {
  // The set in use may have changed since the last swap, so it is brought up to date before all
  // three are written.
  optionSets_[optionsInUse_] = output_.options;
  for (int set = 0; set < 3; ++set) WritePreviewOptions(kPreviewOptionsNumbers[set], optionSets_[set]);
  // The option sets are kept regardless; only the chosen menu entry depends on this box.
  if (!IsSet(kKeepChoice)) return;
  if (CXDataFile* store = UserSettingsBlobStorage())
    store->PutShortObject(kChoiceType, kChoiceNumber, SelectedMenuItem(kWhat));
}

void CChqPreview::After() {
  // Done before the payments are made, so the print choices survive even when the creation is
  // refused.
  KeepPrintChoices();
  if (run_->viewOnly) {
    CForm::After();
    return;
  }
  CSelection* created = CSelection::New(kTransactionFile, "payrun");
  created->ClearSelection();
  ChequeRunRefusal refusal;
  bool made = false;
  {
    ProgressOpen(kRecordingPaymentsMessage, RunChequeCount(*run_), false);
    // A destructor closes the progress window, so it also goes away when an exception passes
    // through, and the inner block ends before any alert is shown.
    struct PaymentsProgressCloser {
      ~PaymentsProgressCloser() { ProgressClose(); }
    } closer;
    made = CreateChequeRunPayments(*run_, &refusal, created, ProgressUpdate);
  }
  // On a refusal the cheques keep their places and numbers, and the base class's `After` is not
  // run.
  if (!made) {
    created->Dispose();
    refusal_ = refusal.reason;
    SetAlertParams(refusal.reference, refusal.nameCode, refusal.reason);
    SimpleAlert("The payments were not created",
                "The payment ^0 to ^1 could not be posted: ^2 None of the run's payments were kept.", 2);
    valid = 0;
    return;
  }
  refusal_.clear();
  if (run_->electronic) {
    // The run holds one selection of payments, so an earlier one is released before the new one
    // takes its place. A run of printed cheques has no payment file step and needs none.
    if (run_->payments) run_->payments->Dispose();
    run_->payments = created;
  } else {
    created->Dispose();
  }
  CForm::After();
}

bool CChqPreview::PrintForm(int16_t entry, bool /*flag*/) {
  bool done = false;
  if (entry == kRemittanceEntry) {
    done = BuiltInOutputAvailable() && PrintRemittances(*run_, output_);
  } else if (entry == kSummaryEntry) {
    done = BuiltInOutputAvailable() && PrintPaymentSummary(*run_, output_);
  } else {
    if (!FormPrintingAvailable()) {
      platform::Beep();
      return false;
    }
    const ChequeFormPrinted result = gChequeRunPrintHooks.printForm(SelectedMenuItemStr(kWhat), *run_, output_);
    done = result.printed;
    if (done) printed_ = true;
    // Only a form that is a cheque uses up numbered stationery, so only then is the user asked
    // which cheques came out right.
    if (done && result.chequeForm && !run_->viewOnly) ConfirmPrinting();
    return done;
  }
  // `ConfirmCreate` reads this flag to decide whether to warn that nothing was printed.
  if (done) printed_ = true;
  return done;
}

void CChqPreview::ConfirmPrinting() {
  const int32_t count = RunChequeCount(*run_);
  if (count == 0) return;
  tChqPrtConfirmPB block;
  CopyPStringLL(RunChequeAt(*run_, 1)->reference, block.first, sizeof block.first);
  CopyPStringLL(RunChequeAt(*run_, count)->reference, block.last, sizeof block.last);
  // Closing the question or answering that nothing was printed leaves the run open: the cheques
  // can still be reordered, printed again or handed back.
  if (!RunChqPrtConfirm(block) || block.answer == 2) return;
  // From here the numbers are on paper, so rows may no longer move to other numbers.
  Freeze();
  if (block.answer == 3) {
    // Cheques after the last one printed correctly are dropped from the run; their
    // stationery is spoilt, so their numbers are not used again.
    const int64_t upTo = ChequeNumberOf(block.last);
    while (CTempChqInfo* last = RunChequeAt(*run_, RunChequeCount(*run_))) {
      // References rise with the place in the list, so removal from the end can stop at the first
      // number that was printed. With cheques 101 to 105 and 103 typed, 105 and 104 go and three
      // remain.
      if (ChequeNumberOf(last->reference) <= upTo) break;
      // Taken out of the list before it is disposed, so the list does not keep a pointer to a dead
      // cheque.
      run_->cheques->Remove(last);
      last->Dispose();
    }
    if (pane_) pane_->ChangedListSize();
    ShowTotal();
  }
  // Counted after the dropping, so it covers the cheques that remain. `HitCancel` passes it on to
  // `HandBackChequeNumbers`.
  spent_ = RunChequeCount(*run_);
}

// Fixes the run once its cheques are printed: no cancelling, no going back and no reordering, with
// Create as the default button.
void CChqPreview::Freeze() {
  frozen_ = true;
  DisableItem(kCancel);
  DisableItem(kBack);
  ChangeDefaultButton(kCreate);
  if (pane_) pane_->SetReorderProc(nullptr, nullptr);
}

bool RunChequePreviewStep(tChequeRunPB& run) {
  return ModalForm(new CChqPreview(&run), run.viewOnly ? CChqPreview::kViewOnlyForm : CChqPreview::kForm, nullptr,
                   nullptr);
}

// ---- one existing payment, view-only ----

void PrintPaymentAsCheque(CTrnForm* /*form*/, uint32_t payment) {
  Held<CTransaction> trans(kTransactionFile);
  if (!trans.Find(int32_t(payment))) return;
  auto* cheques = new CList;
  cheques->IList();
  auto* cheque = new CTempChqInfo;
  cheque->ITempChqInfo();
  Str255 text;
  CopyPStringLL(trans->ROurRef(text), cheque->reference, sizeof cheque->reference);
  CopyPStringLL(trans->RDebtorCreditor(text), cheque->nameCode, sizeof cheque->nameCode);
  trans->RCurrency(text);
  CopyPStringLL(text, cheque->currency, sizeof cheque->currency);
  cheque->WGross(trans->RGross());
  cheque->date = trans->RTransDate();
  // The cheque's invoices are rebuilt from the payment's links. Overpayment links are left out
  // because they point to no invoice.
  for (const tPaymentLink& link : PaymentsByCash(int32_t(payment)))
    if (!IsOverpaymentID(link.invoice)) cheque->AddAllocation(link.invoice, link.amount);
  cheques->Append(cheque);
  tChequeRunPB run;
  run.cheques = cheques;
  // Keeps the preview from creating payments or handing numbers back, which would disturb the
  // series of a payment already made.
  run.viewOnly = true;
  run.period = trans->RPeriod();
  CopyPStringLL(trans->RContra(text), run.bankAccount, sizeof run.bankAccount);
  run.date = trans->RTransDate();
  Str255 analysis;
  trans->RAnalysis(analysis);
  CopyPStringLL(analysis, run.reference, sizeof run.reference);
  run.paymentMethod = trans->RPaymentMethod();
  // The series is not stored on the payment as such, so the payment method decides.
  run.electronic = run.paymentMethod == kElectronicPayment;
  RunChequePreviewStep(run);
  // The list was made here and no wizard cleans up after this run, so it is released here once the
  // window has closed.
  cheques->DisposeItems();
  cheques->Dispose();
}

void InstallChequeFormPrinter(
    std::function<ChequeFormPrinted(const std::string&, const tChequeRunPB&, const PayRunOutput&)> printer) {
  gChequeRunPrintHooks.printForm = std::move(printer);
  // The hook is tested and not `printer`, which has been moved from. Passing an empty function
  // removes both the form printing and the payment window's print command.
  if (gChequeRunPrintHooks.printForm)
    gTrnEntryHooks.printPaymentAsCheque = PrintPaymentAsCheque;
  else
    gTrnEntryHooks.printPaymentAsCheque = nullptr;
}
