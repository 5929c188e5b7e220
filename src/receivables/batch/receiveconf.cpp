// The receipt confirmation dialogs.
#include "receivables/batch/receiveconf.h"

#include <algorithm>

#include "app/document/globals.h"
#include "foundation/core/alerts.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autofill.h"
#include "lists/filters/recordmenus.h"
#include "lists/stringlist.h"
#include "model/document/docglobals.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "posting/corrections/writeoffform.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/batch/batchrecord.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/list/transsettings.h"

namespace {

// Used twice for the same fields: as the typing limit and as the bound when a code is read back
// into a Str255.
constexpr int16_t kMarkAccountLength = 14;
constexpr tFilterID kConfAccountFilter = 24;
// The strip taken out with a section reaches this far above and below its border pane.
constexpr int16_t kSectionMargin = 10;

// The tax code hangs on the account, so the account part is taken out of the typed code first.
// Only a code of exactly one character, "*", counts; a longer one that begins with "*" does not.
bool StarRated(ConstStringPtr code) {
  Str255 account, taxCode;
  ExtractAccount(code, account);
  LookupAccountTaxRate(account, taxCode);
  return taxCode[0] == 1 && taxCode[1] == '*';
}

// The "*"-rated question; whether the account may be used.
bool UseStarRated(bool writeOff) {
  // Button 1 is "Use Acct"; any other answer makes the caller's After refuse and keep the dialog
  // open.
  return SimpleAlert(writeOff ? "Are you sure you want to use a '*'-rated account for write-off?"
                              : "Are you sure you want to use a '*'-rated account for discount?",
                     writeOff ? "There will be no GST on the writeoff" : "There will be no GST on the discount", 2,
                     nullptr, "Use Acct", "Cancel") == 1;
}

// The account field's type-ahead, choice list and name, as both dialogs do it.
void CompleteMarkAccount(CForm& form, int16_t item, int16_t nameItem, bool* guard) {
  CompleteAccountField(form, item, nameItem, kMarkAccountLength, kConfAccountFilter, guard);
}

// Leaving an account field: the code is looked at unless it is unchanged and left without
// Tab, or left by Tab with text in it.
bool CodeToBeChecked(CForm& form, int16_t item) {
  // A changed field is checked however it is left. An unchanged one is checked only when it is
  // empty and left by Tab. A pane that is no edit field is not checked.
  auto* field = dynamic_cast<CXEditText*>(form.GetPane(item));
  if (!field) return false;
  if (!field->IsChanged() && !gTabbed) return false;
  if (gTabbed && !form.GetFieldString(item).empty() && !field->IsChanged()) return false;
  return true;
}

void LimitAccountField(CForm& form, int16_t item, uint32_t mode) {
  if (auto* field = dynamic_cast<CXEditText*>(form.GetPane(item))) {
    field->SetMode(mode);
    field->SetLengthLimit(kMarkAccountLength);
  }
}

}  // namespace

// ---- the batch confirmation ----

void CReceiveConf::Dispose() {
  // The pop-up's list belongs to the form, so it goes here; the pointer is cleared so that
  // BankCount answers 0 from then on.
  if (bankList) bankList->Dispose();
  bankList = nullptr;
  CForm::Dispose();
}

int32_t CReceiveConf::BankCount() const { return bankList ? bankList->Count() : 0; }

void CReceiveConf::Before(CObject* data) {
  // With multi-currency off the bank list is not narrowed, whatever currency the block names.
  const bool foreign = MultiCurrencyEnabled() && IsForeignBatchCurrency(block_->currency);
  if (auto* banks = dynamic_cast<CPopup*>(GetPane(kBank))) {
    // Currency_RealBank_Proc is handed over without a currency, so sBank_Currency has to be set
    // before the list is built.
    if (foreign) CopyPString(block_->currency, sBank_Currency);
    bankList = MakeBankMenuList(banks, foreign ? Currency_RealBank_Proc : nullptr);
    Str255 preferred;
    ReadTransText(tTransSettingId::kBankForReceipts, preferred);
    // List positions count from 1. With no remembered bank, or one that is not in this list, the
    // pop-up keeps its own first choice.
    const int32_t at = bankList && preferred[0] ? bankList->FindString(preferred) : -1;
    if (at > 0) SelectMenuItem(kBank, int16_t(at));
  }
  if (auto* periods = dynamic_cast<CPopup*>(GetPane(kPeriod))) {
    AppendUnlockedPerNames(*periods, false, false);
    // A batch without a date is placed by today's. The period number is turned into an item of the
    // unlocked-periods menu; After turns the item back with UnlockedPerDecode.
    const int16_t item = UnlockedPerEncode(gPeriods.FindPeriod(block_->date ? block_->date : CurrentDate(), true));
    periods->PSetDfltItem(item);
    SelectMenuItem(kPeriod, item);
  }
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kAnalysis))) field->SetLengthLimit(9);
  SetTextString(kAnalysis, block_->analysis);
  // With no new receipts in the batch there is no money to bank, so there is no account to choose.
  if (block_->receiptCount == 0) DisableItem(kBank);
  LimitAccountField(*this, kWriteOffAccount, 20);
  LimitAccountField(*this, kDiscountAccount, 20);
  Str255 text;
  ReadTransText(tTransSettingId::kDIWriteOff, text);
  SetTextString(kWriteOffAccount, text);
  ReadTransText(tTransSettingId::kDIDiscountWriteOff, text);
  SetTextString(kDiscountAccount, text);
  if (block_->hasWriteOffs)
    CompleteMarkAccount(*this, kWriteOffAccount, kWriteOffName, nullptr);
  else
    for (int16_t item : {kWriteOffLabel, kWriteOffAccount}) DisableItem(item);
  if (block_->hasDiscounts)
    CompleteMarkAccount(*this, kDiscountAccount, kDiscountName, nullptr);
  else
    for (int16_t item : {kDiscountLabel, kDiscountAccount}) DisableItem(item);
  // Comes after the period pop-up is set, because the rate shown may be looked up for the selected
  // period.
  SetCurrencyPrompts(block_->currency);
  CForm::Before(data);
  ValidityCheck();
}

void CReceiveConf::SetCurrencyPrompts(ConstStringPtr currency) {
  if (!IsForeignBatchCurrency(currency)) {
    HideItem(kCurrencyRate);
    return;
  }
  // The batch's own rate wins. Only when it is zero to four places is the currency's rate for the
  // selected period taken, which is why ItemHit calls this again after a change of period.
  double rate = block_->exchangeRate;
  if (Equal(rate, 0, 4)) rate = CurrencyRateOrZero(currency, UnlockedPerDecode(SelectedMenuItem(kPeriod)));
  Str255 rateText, shown;
  NumberFormatter().FmtFtoP(9, rate, rateText);
  psprintf(shown, "%#s @ %#s", currency, rateText);
  SetTextString(kCurrencyRate, shown);
  // Shown but disabled: the item reports the rate and takes no typing.
  ShowItem(kCurrencyRate);
  DisableItem(kCurrencyRate);
}

void CReceiveConf::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (item == kWriteOffAccount) CompleteMarkAccount(*this, item, kWriteOffName, nullptr);
  if (item == kDiscountAccount) CompleteMarkAccount(*this, item, kDiscountName, nullptr);
  if (item == kPeriod) SetCurrencyPrompts(block_->currency);
  ValidityCheck();
}

// Only the two account fields are checked here; the others leave by the form's rule.
bool CReceiveConf::ExitTextField(int16_t item) {
  if (item != kWriteOffAccount && item != kDiscountAccount) return CForm::ExitTextField(item);
  if (!CodeToBeChecked(*this, item)) return CForm::ExitTextField(item);
  auto* field = dynamic_cast<CXEditText*>(GetPane(item));
  const bool valid = field && CheckTypeAccount(field, kAnyAccountType, nullptr, 0, kConfAccountFilter, nullptr, nullptr);
  // Runs even when the code was refused, so that the account's name and the OK button follow the
  // text now in the field. The refusal itself is returned below and keeps the user in the field.
  ItemHit(item);
  return valid && CForm::ExitTextField(item);
}

// An account counts only if the batch has something to post to it, so an unusable code in a
// disabled field does not block OK.
void CReceiveConf::ValidityCheck() {
  Str255 code;
  bool ok = true;
  if (block_->hasWriteOffs) {
    GetTextString(kWriteOffAccount, code, kMarkAccountLength);
    ok = ok && UsableWriteOffAccount(code);
  }
  if (block_->hasDiscounts) {
    GetTextString(kDiscountAccount, code, kMarkAccountLength);
    ok = ok && UsableWriteOffAccount(code);
  }
  // New receipts need a bank line: an empty pop-up (no bank in the batch's currency)
  // cannot be accepted.
  if (block_->receiptCount > 0 && BankCount() == 0) ok = false;
  valid = ok;
  SetItemEnable(kOK, ok);
}

// Confirms in a fixed order: validity, the bank, the write-off account, the discount account. Each
// refusal clears valid and returns before the block is touched, so the caller's tRecConfPB is
// written whole or not at all.
void CReceiveConf::After() {
  ValidityCheck();
  if (!valid) return;
  const int16_t bankItem = SelectedMenuItem(kBank);
  Str255 bank = {0};
  if (bankList && bankItem >= 1 && bankItem <= bankList->Count()) bankList->GetString(bankItem, bank);
  const bool foreign = IsForeignBatchCurrency(block_->currency);
  // A foreign batch with a single bank in its currency has nothing to ask or remember, so the step
  // is passed over.
  if (block_->receiptCount > 0 && !(foreign && BankCount() < 2)) {
    // Only a home-currency bank is remembered; a foreign one would replace the default that
    // ordinary batches start from.
    if (!foreign) WriteTransText(tTransSettingId::kBankForReceipts, bank);
    if (BankCount() >= 2 && gGlobals.app.confirmBankSelection) {
      Str255 description = {0};
      Records().ReadAccount(bank, [&](CAccount& account) { account.RDescription(description); });
      // The three texts fill ^0, ^1 and ^2 of the question: the bank's code, its description and
      // the purpose.
      SetAlertParams(PToStd(bank), PToStd(description), "into which to deposit these cheques");
      if (SimpleAlert("You have selected bank account:\r\r^0 (^1)\r\r^2. Is this correct?", "", 3, nullptr,
                      "Use this bank account", "Cancel") != 1) {
        valid = 0;
        return;
      }
    }
  }
  // With GST processing suppressed in the document, the warning that no GST will be taken has no
  // point, so the question is left out.
  const bool suppressed = gDocGlobals && gDocGlobals->gstProcessingSuppressed;
  Str255 writeOff, discount;
  GetTextString(kWriteOffAccount, writeOff, kMarkAccountLength);
  GetTextString(kDiscountAccount, discount, kMarkAccountLength);
  if (block_->hasWriteOffs) {
    WriteTransText(tTransSettingId::kDIWriteOff, writeOff);
    if (StarRated(writeOff) && !suppressed && !UseStarRated(true)) {
      valid = 0;
      return;
    }
  }
  if (block_->hasDiscounts) {
    WriteTransText(tTransSettingId::kDIDiscountWriteOff, discount);
    if (StarRated(discount) && !suppressed && !UseStarRated(false)) {
      valid = 0;
      return;
    }
  }
  // All questions are answered by now, so from here on the results go into the caller's block.
  CopyPStringLL(bank, block_->bankAccount, sizeof block_->bankAccount);
  block_->period = UnlockedPerDecode(SelectedMenuItem(kPeriod));
  GetTextString(kAnalysis, block_->analysis, 9);
  CopyPStringLL(writeOff, block_->writeOffAccount, sizeof block_->writeOffAccount);
  CopyPStringLL(discount, block_->discountAccount, sizeof block_->discountAccount);
  CForm::After();
}

// Without a GUI the batch counts as confirmed with the block as it stands, so the caller's own
// values are used.
bool RunReceiveConf(tRecConfPB& block) {
  if (gNoGUI) return true;
  return ModalForm(new CReceiveConf(&block), CReceiveConf::kForm, nullptr, nullptr);
}

// ---- the simple confirmation ----

std::string CReceiveConfSimple::clearingCurrency, CReceiveConfSimple::destinationCurrency,
    CReceiveConfSimple::clearingBank;
double CReceiveConfSimple::clearedAmount = 0;

void CReceiveConfSimple::ClearStatics() {
  clearingCurrency.clear();
  destinationCurrency.clear();
  clearingBank.clear();
  clearedAmount = 0;
}

void CReceiveConfSimple::Dispose() {
  if (bankList) bankList->Dispose();
  bankList = nullptr;
  CForm::Dispose();
}

void CReceiveConfSimple::Before(CObject* data) {
  if (window) window->SetTitleString("Confirm additional information");
  // The sections not asked for go, from the bottom up, and the window shrinks with them.
  struct Section {
    int16_t border;
    bool wanted;
    std::vector<int16_t> items;
  } const sections[] = {
      {kClearingSection, (flags_ & kClearing) != 0,
       {kClearingSection, kClearingBank, kClearedAmount, kAmountLabel, kDestinationCurrency}},
      {kDiscountSection, (flags_ & kDiscounts) != 0,
       {kDiscountSection, kDiscountLabel, kDiscountAccount, kDiscountName}},
      {kWriteOffSection, (flags_ & kWriteOffs) != 0,
       {kWriteOffSection, kWriteOffLabel, kWriteOffAccount, kWriteOffName}},
  };
  // The sections run from the lowest up, so that taking out a strip leaves the borders still to be
  // handled where they were. A border at 200, 60 high, takes out 190 to 270, and the window loses
  // 80 in height.
  for (const Section& section : sections) {
    if (section.wanted) continue;
    CPane* border = GetPane(section.border);
    for (int16_t item : section.items) HideItem(item);
    // Without a border pane or a window the items are still hidden; only the closing up is left
    // out.
    if (!border || !window) continue;
    const int32_t top = std::max<int32_t>(0, border->vLocation - kSectionMargin);
    const int32_t bottom = border->vLocation + border->height + kSectionMargin;
    RemoveSpace(LongRect{top, 0, bottom, 0});
    LongRect interior;
    window->GetInterior(interior);
    // The width is passed on as it was; only the height gives up the strip.
    window->ChangeSize(interior.right - interior.left, interior.bottom - interior.top - (bottom - top));
  }
  if (flags_ & kClearing) {
    if (auto* banks = dynamic_cast<CPopup*>(GetPane(kClearingBank))) {
      Str255 currency;
      StdToP(clearingCurrency, currency);
      CopyPString(currency, sBank_Currency);
      bankList = MakeBankMenuList(banks, Currency_RealBank_Proc);
      Str255 chosen;
      StdToP(clearingBank, chosen);
      const int32_t at = bankList && chosen[0] ? bankList->FindString(chosen) : -1;
      if (at > 0) SelectMenuItem(kClearingBank, int16_t(at));
      // One bank leaves no choice to make, so the pop-up is disabled.
      if (bankList && bankList->Count() == 1) DisableItem(kClearingBank);
    }
    if (auto* amount = dynamic_cast<CXEditText*>(GetPane(kClearedAmount))) amount->SetNumBounds(0.01, 99999999999.99);
    SetFloat(kClearedAmount, clearedAmount);
    Str255 base;
    BaseCurrency(base);
    // No destination currency given means the base currency, and its code is shown instead.
    SetFieldString(kDestinationCurrency, destinationCurrency.empty() ? PToStd(base) : destinationCurrency);
    if (flags_ & kPayments) SetFieldString(kAmountLabel, "Amount Paid:");
  }
  const bool payments = (flags_ & kPayments) != 0;
  LimitAccountField(*this, kWriteOffAccount, 22);
  LimitAccountField(*this, kDiscountAccount, 22);
  Str255 text;
  // Payments and receipts remember their accounts under separate settings; After has to write to
  // the same pair as is read here.
  ReadTransText(payments ? tTransSettingId::kCIWriteOff : tTransSettingId::kDIWriteOff, text);
  SetTextString(kWriteOffAccount, text);
  ReadTransText(payments ? tTransSettingId::kCIDiscountWriteOff : tTransSettingId::kDIDiscountWriteOff, text);
  SetTextString(kDiscountAccount, text);
  if (!(flags_ & kWriteOffs))
    for (int16_t item : {kWriteOffLabel, kWriteOffAccount}) DisableItem(item);
  if (!(flags_ & kDiscounts))
    for (int16_t item : {kDiscountLabel, kDiscountAccount}) DisableItem(item);
  CompleteMarkAccount(*this, kWriteOffAccount, kWriteOffName, nullptr);
  CompleteMarkAccount(*this, kDiscountAccount, kDiscountName, nullptr);
  CForm::Before(data);
  ValidityCheck();
}

void CReceiveConfSimple::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (item == kWriteOffAccount) CompleteMarkAccount(*this, item, kWriteOffName, &checking);
  if (item == kDiscountAccount) CompleteMarkAccount(*this, item, kDiscountName, &checking);
  ValidityCheck();
}

bool CReceiveConfSimple::ExitTextField(int16_t item) {
  if (item != kWriteOffAccount && item != kDiscountAccount) return CForm::ExitTextField(item);
  // A field that needs no check is left at once, without the form's own exit rule; CReceiveConf
  // still asks that rule.
  if (!CodeToBeChecked(*this, item)) return true;
  auto* field = dynamic_cast<CXEditText*>(GetPane(item));
  const bool valid = field && CheckAccount(field, 1, 1, kConfAccountFilter);
  ItemHit(item);
  return valid && CForm::ExitTextField(item);
}

void CReceiveConfSimple::ValidityCheck() {
  Str255 code;
  bool ok = true;
  if (flags_ & kWriteOffs) {
    GetTextString(kWriteOffAccount, code, kMarkAccountLength);
    ok = ok && UsableWriteOffAccount(code);
  }
  if (flags_ & kDiscounts) {
    GetTextString(kDiscountAccount, code, kMarkAccountLength);
    ok = ok && UsableWriteOffAccount(code);
  }
  // Money that clears through a bank needs one to clear through: an empty list keeps OK off.
  if ((flags_ & kClearing) && (!bankList || bankList->Count() == 0)) ok = false;
  valid = ok;
  SetItemEnable(kOK, ok);
}

void CReceiveConfSimple::After() {
  ValidityCheck();
  if (!valid) return;
  const bool payments = (flags_ & kPayments) != 0;
  Str255 writeOff, discount;
  GetTextString(kWriteOffAccount, writeOff, kMarkAccountLength);
  GetTextString(kDiscountAccount, discount, kMarkAccountLength);
  WriteTransText(payments ? tTransSettingId::kCIWriteOff : tTransSettingId::kDIWriteOff, writeOff);
  WriteTransText(payments ? tTransSettingId::kCIDiscountWriteOff : tTransSettingId::kDIDiscountWriteOff, discount);
  // The questions are asked only for sections in use, and a refused write-off account ends the
  // test before the discount question.
  if (((flags_ & kWriteOffs) && StarRated(writeOff) && !UseStarRated(true)) ||
      ((flags_ & kDiscounts) && StarRated(discount) && !UseStarRated(false))) {
    valid = 0;
    return;
  }
  // The class variables are set only after both questions, so a refusal leaves the values the
  // dialog was opened with.
  if (flags_ & kClearing) {
    const int16_t item = SelectedMenuItem(kClearingBank);
    if (bankList && item >= 1 && item <= bankList->Count()) clearingBank = bankList->Text(item);
    clearedAmount = GetFloat(kClearedAmount);
  }
  CForm::After();
}

bool RunReceiveConfSimple(int16_t flags) {
  if (gNoGUI) return true;
  return ModalForm(new CReceiveConfSimple(flags), CReceiveConfSimple::kForm, nullptr, nullptr);
}

// The answers travel in class variables because they are read after the dialog has closed. They
// are copied back only on acceptance, and cleared either way so that no later dialog starts with
// this one's values.
bool ConfirmReceiptSimple(TrnReceiptConfirmation& confirmation) {
  CReceiveConfSimple::clearingCurrency = confirmation.clearingCurrency;
  CReceiveConfSimple::destinationCurrency = confirmation.destinationCurrency;
  CReceiveConfSimple::clearedAmount = confirmation.clearedAmount;
  CReceiveConfSimple::clearingBank = confirmation.clearingBank;
  const bool accepted = RunReceiveConfSimple(confirmation.modes);
  if (accepted) {
    confirmation.clearingBank = CReceiveConfSimple::clearingBank;
    confirmation.clearedAmount = CReceiveConfSimple::clearedAmount;
  }
  CReceiveConfSimple::ClearStatics();
  return accepted;
}
