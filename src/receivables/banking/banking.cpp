// The banking window and its confirmation. The window keeps the receipts of the chosen
// holding account in a record list, all highlighted at first; its totals follow the
// highlight. Bank asks for the journal's date, period, reference and text, then hands
// everything to BankReceipts: a journal that posting refuses keeps the window open with
// the reason, nothing banked.
#include "receivables/banking/banking.h"

#include <cmath>
#include <memory>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autofill.h"
#include "lists/filters/recordmenus.h"
#include "lists/listpane.h"
#include "lists/listreport.h"
#include "lists/reclist.h"
#include "lists/stringlist.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/records/enumfields.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "framework/core/bartender.h"
#include "receivables/banking/bankingjournal.h"
#include "schema/schema.h"

namespace {

// Amounts are doubles, so they are not compared exactly: less than this counts as zero, and the
// cash kept may exceed the cash received by this much. A single penny, 0.01, is well above it.
constexpr double kBankingTolerance = 0.0001;
constexpr double kLargestBankingAmount = 99999999999.99;
constexpr int16_t kBankingReferenceLength = 9;
constexpr int16_t kFeeAccountLength = 13;
constexpr uint16_t kReceiptsSelectionMode = CListPane::kSelectable | CListPane::kNotifyWhileTracking;
// The document's remembered banking choices: holding, deposit and cash accounts sit in the
// bank codes of section 6, the fee account in the cheque fees account.
constexpr tGlobalText kRememberedHolding{222, 8}, kRememberedDeposit{230, 8}, kRememberedCash{238, 8},
    kRememberedFee{334, 14};
// The two check boxes are remembered while the program runs.
bool gRememberTransferCash = false, gRememberFees = false;

std::string Remembered(tGlobalText field) {
  Str255 text;
  gGlobals.Text(6, field, text);
  return PToStd(text);
}

// Selects the pop-up's item whose account code is `code`; false when none is.
bool SelectAccountItem(CForm& form, int16_t popup, CStringList* codes, const std::string& code) {
  // An empty code or a missing list returns before the search and leaves the pop-up on its present
  // item. The list counts from 1 in step with the pop-up, so the index found is used as the item
  // number.
  if (!codes || code.empty()) return false;
  for (int32_t n = 1; n <= codes->Count(); ++n)
    if (codes->Text(n) == code) {
      form.SelectMenuItem(popup, int16_t(n));
      return true;
    }
  return false;
}

// The search is for an exact key in which a dash follows the account, so a bare account gets one
// added: "4000" is looked up as "4000-", while "4000-10" is looked up as it stands.
bool LedgerExists(const std::string& key) {
  Str255 concat;
  StdToP(key.find('-') == std::string::npos ? key + "-" : key, concat);
  CSelection* found = CSelection::New(kLedgerFile, "");
  found->Search(kSearchNew, CLedger::kConcat, kRelEqual, concat);
  const bool exists = found->RecordsInSelection() > 0;
  found->Dispose();
  return exists;
}

// Only the part before the first dash is read, so "4000-10" gives the description of account
// "4000". A key without a dash is used whole. The name starts empty, so a code for which no
// description is filled in comes back as itself.
std::string AccountFullName(const std::string& key) {
  Str255 code, name = {0};
  StdToP(key.substr(0, key.find('-')), code);
  Records().ReadAccount(code, [&](CAccount& account) { account.RDescription(name); });
  // An account without a description is named by its code.
  return name[0] ? PToStd(name) : PToStd(code);
}

}  // namespace

// ---- the window ----

bool CBanking::IForm(int16_t number, CObject* data, CBureaucrat* owner) {
  // Without a holding account there is nothing to bank.
  const bool any = AnyBankAccountWhere(UnBanked_Proc);
  if (!any) {
    // The window disposes of itself here, so a caller that gets false must not use it again.
    StdAlert(3, 152);
    Dispose();
    return false;
  }
  return CForm::IForm(number, data, owner);
}

// The order matters: the account lists must exist before a remembered code can be looked up in
// them, and the record list must exist before LoadReceipts, which returns at once without it.
// LoadReceipts reads the chosen holding account, so that pop-up is set before it too.
void CBanking::Setup(CObject* data) {
  CForm::Setup(data);
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kHolding))) holdingList = MakeBankMenuList(popup, UnBanked_Proc);
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kDeposit))) depositList = MakeBankMenuList(popup, RealBank_Proc);
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kCashAccount))) cashList = MakeBankMenuList(popup, RealBank_Proc);
  for (int16_t item : {kCashAmount, kFeeAmount}) {
    SetFloat(item, 0);
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) field->SetNumBounds(0, kLargestBankingAmount);
  }
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kFeeAccount))) field->SetLengthLimit(kFeeAccountLength);

  // A remembered account that is no longer in its pop-up changes nothing: the pop-up stays as the
  // filling left it.
  SelectAccountItem(*this, kHolding, holdingList, Remembered(kRememberedHolding));
  SelectAccountItem(*this, kDeposit, depositList, Remembered(kRememberedDeposit));
  SelectAccountItem(*this, kCashAccount, cashList, Remembered(kRememberedCash));
  SetFieldString(kFeeAccount, Remembered(kRememberedFee));
  SetCheck(kTransferCash, gRememberTransferCash);
  SetCheck(kFees, gRememberFees);

  // One selection serves for the life of the window: the record and the list are both built on it,
  // and LoadReceipts refills it instead of replacing it. Dispose releases it.
  receipts = CSelection::New(kTransactionFile, "banking");
  auto* record = new CTransaction;
  record->IRecord(receipts);
  pane = new CRecList;
  pane->IRecList(this, kColumnSet, receipts, kList, false, false, true, record);
  if (pane->list) {
    pane->list->SetSelectionMode(kReceiptsSelectionMode);
    listPane = pane->list;
  }
  // Setting a check box does not touch the fields that depend on it; ItemHit does that from the
  // box's state. LoadReceipts comes afterwards because its totals may untick either box again.
  ItemHit(kTransferCash);
  ItemHit(kFees);
  LoadReceipts();
  // Nothing printed until the report engine can print.
  SetItemEnable(kSlip, ListPrintingAvailable() || gDepositSlipHooks.runCustomSlip != nullptr);
}

// An item other than the holding or deposit pop-up is answered from the cash list. Without a list
// the answer is an empty code, which ValidityCheck takes as no account chosen.
std::string CBanking::SelectedAccount(int16_t popup) const {
  CStringList* list = popup == kHolding ? holdingList : popup == kDeposit ? depositList : cashList;
  if (!list) return {};
  return list->Text(const_cast<CBanking*>(this)->SelectedMenuItem(popup));
}

std::string CBanking::FeeAccount() { return GetFieldString(kFeeAccount); }

// Refills the shared selection from the chosen holding account. The list must learn its new size
// before SelectAll, so that the highlight covers the new rows. A highlight the user made earlier
// is lost, and the totals are worked out again at the end.
void CBanking::LoadReceipts() {
  if (!receipts || !pane || !pane->list) return;
  CSelection* held = SelectHeldReceipts(SelectedAccount(kHolding));
  receipts->UseSelection(held, false);
  held->Dispose();
  pane->list->ChangedListSize();
  pane->DoCommand(CRecList::kContentsChanged);
  pane->list->SelectAll();
  pane->list->Refresh();
  HighlightChanged();
}

// Turns highlighted rows, counted from 0, into record numbers, which can be added to another
// selection as HighlightChanged and Summary do. Seeking moves the current record of the shared
// selection, so callers must not count on its position afterwards.
std::vector<int32_t> CBanking::HighlightedReceipts() const {
  std::vector<int32_t> slots;
  if (!receipts || !pane || !pane->list) return slots;
  const CSet& rows = pane->list->Highlight();
  for (int32_t row = 0; row < receipts->RecordsInSelection(); ++row)
    if (rows.Test(row)) {
      receipts->SeekToIndex(row);
      slots.push_back(receipts->RecordNumber());
    }
  return slots;
}

void CBanking::HighlightChanged() {
  total = cash = 0;
  {
    // The receipts are read through a selection and a record made for this sum, so the record the
    // list draws with is not overwritten. A cash receipt of 100 and a cheque of 250 give a total
    // of 350 and cash of 100.
    CSelection* highlighted = CSelection::New(kTransactionFile, "");
    auto* receipt = new CTransaction;
    receipt->IRecord(highlighted);
    highlighted->ClearSelection();
    for (int32_t slot : HighlightedReceipts()) highlighted->AddToSelection(slot);
    for (highlighted->FirstRecord(); !highlighted->EndSelection(); highlighted->NextRecord()) {
      receipt->Read();
      if (receipt->ReadError() != 0) continue;
      total += receipt->RGross();
      if (receipt->RPaymentMethod() == PayMethCash) cash += receipt->RGross();
    }
    receipt->Dispose();
    highlighted->Dispose();
  }
  SetFieldString(kTotal, BankingMoney(total));
  // Below half a penny the note would read 0.00, so it is left blank.
  if (cash > 0.005) {
    char text[128];
    my_snprintf(text, sizeof text, "(%s%0.2f in cash)", PToStd(NumberFormatter().CurrencySymbol()).c_str(), cash);
    SetFieldString(kCashNote, text);
  } else {
    SetFieldString(kCashNote, "");
  }
  // With no cash there is nothing to hold back. The box is unticked before ItemHit because ItemHit
  // reads it to decide whether to grey the fields. When cash is present the box becomes available
  // but is not ticked. ItemHit does not call back here for this item, so there is no loop.
  if (std::fabs(cash) < kBankingTolerance) {
    SetFloat(kCashAmount, 0);
    SetCheck(kTransferCash, false);
    DisableItem(kTransferCash);
    ItemHit(kTransferCash);
  } else {
    EnableItem(kTransferCash);
  }
  if (std::fabs(total) < kBankingTolerance) {
    SetCheck(kFees, false);
    DisableItem(kFees);
    ItemHit(kFees);
  } else {
    EnableItem(kFees);
  }
  // Needed even though ItemHit shows the net as well: when both boxes stay available, ItemHit has
  // not been called.
  ShowNet();
}

// A total of 350 with 50 kept in cash and a fee of 2 shows 298. The boxes need not be tested,
// since unticking one through ItemHit sets its amount to 0.
void CBanking::ShowNet() { SetFieldString(kNet, BankingMoney(total - GetFloat(kCashAmount) - GetFloat(kFeeAmount))); }

// With fees off the name is blanked but the account code stays in its field, ready for the box to
// be ticked again.
void CBanking::FeeAccountChanged() {
  SetFieldString(kFeeAccountName, IsSet(kFees) ? AccountFullName(FeeAccount()) : "");
}

// Also called from Setup and HighlightChanged to apply a box they have set, so a case must work
// from the present state of the controls and not assume a click. ValidityCheck ends each call,
// because accounts, amounts and highlight all decide whether Bank is enabled.
void CBanking::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kHolding:
      LoadReceipts();
      break;
    case kList:
      HighlightChanged();
      break;
    case kTransferCash: {
      const bool on = IsSet(kTransferCash);
      for (int16_t each : {kCashAccount, kCashAmount, kCashLabel}) SetItemEnable(each, on);
      if (on) GoToField(kCashAmount);
      else SetFloat(kCashAmount, 0);
      ShowNet();
      break;
    }
    case kFees: {
      const bool on = IsSet(kFees);
      for (int16_t each : {kFeeAccountLabel, kFeeAmount, kFeeAccount}) SetItemEnable(each, on);
      if (on) GoToField(kFeeAmount);
      else SetFloat(kFeeAmount, 0);
      FeeAccountChanged();
      ShowNet();
      break;
    }
    case kFeeAccount:
      FeeAccountChanged();
      break;
    case kCashAmount:
    case kFeeAmount:
      ShowNet();
      break;
    case kSlip:
      Summary();
      break;
    default:
      break;
  }
  ValidityCheck();
}

bool CBanking::ExitTextField(int16_t item) {
  if (item == kFeeAccount) {
    auto* field = dynamic_cast<CXEditText*>(GetPane(kFeeAccount));
    // The typed code is completed first and the completed one is checked; returning false keeps
    // the user in the field. An empty account may be left, but ValidityCheck then keeps Bank
    // disabled while fees are ticked.
    if (field && field->IsChanged() && !GetFieldString(kFeeAccount).empty()) {
      AutoFillAcctOrAccDept(field, 0);
      if (!CheckAccount(field, 1, 1, 0)) return false;
    }
    FeeAccountChanged();
  }
  if (item == kCashAmount || item == kFeeAmount) ShowNet();
  const bool left = CForm::ExitTextField(item);
  ValidityCheck();
  return left;
}

void CBanking::ValidityCheck() {
  const bool feesOK = !IsSet(kFees) || (!FeeAccount().empty() && LedgerExists(FeeAccount()));
  const bool any = pane && pane->list && pane->list->Highlight().PopCount() > 0;
  // The tolerance absorbs rounding in the sum: receipts of 0.70 and 0.10 can add up to just under
  // 0.80, and keeping 0.80 must still be allowed.
  const bool cashOK = GetFloat(kCashAmount) <= cash + kBankingTolerance;
  const bool deposit = !SelectedAccount(kDeposit).empty();
  // A cash account is required only when cash is really kept back: a ticked box with an amount of
  // 0 passes, and Remember then unticks it.
  const bool cashAccount = !IsSet(kTransferCash) || GetFloat(kCashAmount) < kBankingTolerance ||
                           !SelectedAccount(kCashAccount).empty();
  valid = feesOK && any && cashOK && deposit && cashAccount && !UserIsReadOnly();
  SetItemEnable(kBank, valid != 0);
}

// Unticks a box whose amount is zero before storing it, so After must call this before it reads
// the boxes. An empty cash or fee account does not replace the one remembered earlier. The choices
// are stored before the confirmation, so they survive a cancel or a refusal.
void CBanking::Remember() {
  if (std::fabs(GetFloat(kCashAmount)) < kBankingTolerance) SetCheck(kTransferCash, false);
  if (std::fabs(GetFloat(kFeeAmount)) < kBankingTolerance) SetCheck(kFees, false);
  gRememberTransferCash = IsSet(kTransferCash);
  gRememberFees = IsSet(kFees);
  StSessionTransaction remember(35);
  gGlobals.SetText(6, kRememberedHolding, SelectedAccount(kHolding).c_str());
  gGlobals.SetText(6, kRememberedDeposit, SelectedAccount(kDeposit).c_str());
  if (!SelectedAccount(kCashAccount).empty())
    gGlobals.SetText(6, kRememberedCash, SelectedAccount(kCashAccount).c_str());
  if (!FeeAccount().empty()) gGlobals.SetText(6, kRememberedFee, FeeAccount().c_str());
  gGlobals.SectionsToModel();
  CSession::WriteGlobals(kDocGlobalsArea);
}

// Setting valid to 0 and returning without CForm::After is how the window stays open. The record
// numbers are gathered before the confirmation, so the receipts counted for it are the ones
// banked.
void CBanking::After() {
  refusal.clear();
  ValidityCheck();
  if (!valid) return;
  Remember();
  const double kept = IsSet(kTransferCash) ? GetFloat(kCashAmount) : 0;
  const double fee = IsSet(kFees) ? GetFloat(kFeeAmount) : 0;

  tBankingConfPB block;
  block.total = total;
  block.cash = kept;
  block.fees = fee;
  std::string description = "Banking";
  if (IsSet(kTransferCash) || IsSet(kFees)) {
    char text[128];
    my_snprintf(text, sizeof text, "Banking: Net amount banked = %s%1.2f",
                PToStd(NumberFormatter().CurrencySymbol()).c_str(), total - kept - fee);
    description = text;
  }
  StdToP(description, block.description);
  const std::vector<int32_t> slots = HighlightedReceipts();
  SetAlertParams(std::to_string(slots.size()), AccountFullName(SelectedAccount(kCashAccount)),
                 AccountFullName(FeeAccount()), AccountFullName(SelectedAccount(kDeposit)));
  auto* conf = new CBankingConf;
  // The confirmation fills in the block that lives on this stack frame. Accounts and amounts of
  // the plan come from this window; date, period, reference and description come back in the
  // block, as the user may have changed them.
  if (!ModalForm(conf, CBankingConf::kForm, &block, this)) {
    valid = 0;  // Cancel keeps the window open
    return;
  }

  BankingPlan plan;
  plan.holding = SelectedAccount(kHolding);
  plan.deposit = SelectedAccount(kDeposit);
  plan.cashAccount = SelectedAccount(kCashAccount);
  plan.feeAccount = FeeAccount();
  plan.cashKept = kept;
  plan.fee = fee;
  plan.date = block.date;
  plan.period = block.period;
  plan.reference = PToStd(block.reference);
  plan.description = PToStd(block.description);
  const BankingOutcome outcome = BankReceipts(plan, slots);
  if (outcome.result == BankingResult::kRefused) {
    refusal = outcome.message;
    _SimpleAlert("The receipts were not banked.", refusal.c_str(), 2, nullptr, nullptr, nullptr, nullptr, 0);
    valid = 0;
    return;
  }
  // Banked, or given up: either way the window closes.
  CForm::After();
}

// A custom slip, when there is one, replaces the built-in report entirely. It gets the account
// without its department, and its selection is disposed of as soon as the hook returns, so the
// hook must not keep it.
void CBanking::Summary() {
  const std::vector<int32_t> slots = HighlightedReceipts();
  const std::string deposit = SelectedAccount(kDeposit);
  if (gDepositSlipHooks.customSlipExists && gDepositSlipHooks.runCustomSlip && gDepositSlipHooks.customSlipExists()) {
    CSelection* chosen = CSelection::New(kTransactionFile, "");
    chosen->ClearSelection();
    for (int32_t slot : slots) chosen->AddToSelection(slot);
    gDepositSlipHooks.runCustomSlip(chosen, deposit.substr(0, deposit.find('-')));
    chosen->Dispose();
    return;
  }
  if (!ListPrintingAvailable() || !gListPrintHooks.openReport) return;
  ListPrintOptions options;
  if (gListPrintHooks.readOptions) gListPrintHooks.readOptions(kDepositSlipOptions, options);
  options.jobName = "Deposit Slip";
  // Cancelling the dialog returns before the options are written, so the stored ones stay as they
  // were.
  if (gListPrintHooks.printDialog && !gListPrintHooks.printDialog(options, "<")) return;
  if (gListPrintHooks.writeOptions) gListPrintHooks.writeOptions(kDepositSlipOptions, options);
  std::unique_ptr<ListReportDevice> report = gListPrintHooks.openReport(options, DepositSlipRuler());
  if (!report) return;
  report->CompanyHeader();
  report->RunningHeader("Ref\tBank\tBranch\tAccount Name\tRef\tAmount\n", kListHeadingAttribute);
  const double kept = IsSet(kTransferCash) ? GetFloat(kCashAmount) : 0;
  const double fee = IsSet(kFees) ? GetFloat(kFeeAmount) : 0;
  for (const DepositSlipLine& line : DepositSlipLines(deposit, slots, kept, fee)) {
    if (line.kind == DepositSlipLine::kCentred) report->CentredHeader(line.text);
    else if (line.kind == DepositSlipLine::kBlank) report->BlankLine();
    else report->Line(line.text + "\n", line.attribute ? kListTotalAttribute : 0, 0);
    // An error stops the printing of lines, but the report is still closed, and Close is told
    // whether it succeeded.
    if (report->Error()) break;
  }
  report->Close(!report->Error(), false);
}

void CBanking::DoCommand(int32_t command) {
  if (command == kPageSetupCommand) {
    if (!ListPrintingAvailable() || !gListPrintHooks.pageSetup) return;
    ListPrintOptions options;
    // These are the same stored options that Summary reads, so a page setup made here applies to
    // the next slip.
    if (gListPrintHooks.readOptions) gListPrintHooks.readOptions(kDepositSlipOptions, options);
    if (gListPrintHooks.pageSetup(options) && gListPrintHooks.writeOptions)
      gListPrintHooks.writeOptions(kDepositSlipOptions, options);
    return;
  }
  CForm::DoCommand(command);
}

void CBanking::UpdateMenus() {
  CForm::UpdateMenus();
  if (gBartender && ListPrintingAvailable()) gBartender->EnableCmd(kPageSetupCommand);
}

void CBanking::Dispose() {
  for (CStringList** list : {&holdingList, &depositList, &cashList}) {
    if (*list) (*list)->Dispose();
    *list = nullptr;
  }
  // The members are cleared before the form is torn down, so methods called meanwhile find null
  // and do nothing with the list. The selection is held in a local and released last, since the
  // panes and record use it until then and the members must not be touched once the form is
  // disposed of.
  CSelection* shown = receipts;
  receipts = nullptr;
  pane = nullptr;
  CForm::Dispose();
  if (shown) shown->Dispose();
}

// ---- the confirmation ----

void CBankingConf::Before(CObject* data) {
  block = dynamic_cast<tBankingConfPB*>(data);
  if (auto* periods = dynamic_cast<CPopup*>(GetPane(kPeriod))) {
    AppendUnlockedPerNames(*periods, false, false);
    const tDate today = gPeriods.ClampedCurrentDate();
    // The pop-up lists unlocked periods, so an item number is not a period number.
    // UnlockedPerEncode turns a period into an item, and After uses UnlockedPerDecode to turn it
    // back.
    const int16_t item = UnlockedPerEncode(gPeriods.FindPeriod(today, true));
    periods->PSetDfltItem(item);
    SelectMenuItem(kPeriod, item);
    SetDate(kDate, int32_t(today));
  }
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kReference))) field->SetLengthLimit(kBankingReferenceLength);
  if (block) {
    SetFieldString(kDescription, PToStd(block->description));
    SetFieldString(kTotal, BankingMoney(block->total));
    SetFieldString(kCash, BankingMoney(block->cash));
    SetFieldString(kFee, BankingMoney(block->fees));
    SetFieldString(kNet, BankingMoney(block->total - block->cash - block->fees));
    const bool cashShown = std::fabs(block->cash) >= kBankingTolerance;
    const bool feeShown = std::fabs(block->fees) >= kBankingTolerance;
    SetItemVisibility(kCashLabel, cashShown);
    SetItemVisibility(kCash, cashShown);
    SetItemVisibility(kFeeLabel, feeShown);
    SetItemVisibility(kFee, feeShown);
  }
  CForm::Before(data);
}

bool CBankingConf::ExitTextField(int16_t item) {
  if (item == kDate) {
    auto* field = dynamic_cast<CXEditText*>(GetPane(kDate));
    tDate date = tDate(GetDate(kDate));
    if (date == 0) {
      _SimpleAlert("The date is missing.", "Please type the date of the banking.", 2, nullptr, nullptr, nullptr,
                   nullptr, 0);
      return false;
    }
    // An unchanged date is left alone, so a period the user picked by hand is not overwritten when
    // the field is left.
    if (field && field->IsChanged()) {
      tPeriod period = gPeriods.FindPeriod(date, true);
      // A date past the open periods becomes the end of the current period.
      if (date > gPeriods.REndDate(gPeriods.CurrentPeriod())) {
        // The period moves together with the date, because the one found above belongs to the
        // later date; the check below then judges the corrected pair.
        date = gPeriods.REndDate(gPeriods.CurrentPeriod());
        period = gPeriods.CurrentPeriod();
        SetDate(kDate, int32_t(date));
      }
      if (!CheckDateVsPeriod(date, period, false)) return false;
      SelectMenuItem(kPeriod, UnlockedPerEncode(period));
    }
  }
  return CForm::ExitTextField(item);
}

void CBankingConf::After() {
  if (block) {
    block->period = UnlockedPerDecode(SelectedMenuItem(kPeriod));
    block->date = tDate(GetDate(kDate));
    // A date of 0 means none was entered. The confirmation stays open, and the caller does not go
    // on to bank.
    if (block->date == 0) {
      valid = 0;
      return;
    }
    GetTextString(kReference, block->reference, kBankingReferenceLength);
    GetTextString(kDescription, block->description, 255);
  }
  CForm::After();
}

bool RunBanking() { return ModalForm(new CBanking, CBanking::kForm, nullptr, nullptr); }
