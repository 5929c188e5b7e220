// The processing window of the payment run. The marked invoices are gathered once when it
// opens (too many, of mixed currencies, locked, or making no cheque: it says so and does
// not open); the first number is held by the cheque number allocator for the chosen bank
// until OK numbers the cheques or Cancel hands it back. Every move of a series the window
// makes is one "Cheque number update" operation of the session journal.
#include "receivables/payrun/processpay.h"

#include <string>

#include "app/document/globals.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autofill.h"
#include "lists/filters/recordmenus.h"
#include "lists/stringlist.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"
#include "model/records/recordqueries.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "posting/corrections/writeoffform.h"
#include "receivables/payrun/chequerun.h"
#include "transactions/list/transsettings.h"

namespace {

constexpr int16_t kReferenceLength = 9;
constexpr int16_t kAccountLength = 14;
constexpr tFmtIndex kRateFormat = 9;

// A Pascal string comparison: the tax code must be exactly one character long and be '*', so a
// longer code that starts with '*' does not count.
bool StarRatedAccount(ConstStringPtr code) {
  Str255 account, taxCode;
  ExtractAccount(code, account);
  LookupAccountTaxRate(account, taxCode);
  return taxCode[0] == 1 && taxCode[1] == '*';
}

}  // namespace

// Checks run from cheap to final: the run, the number of invoices, the lock, the currencies, then
// the cheques. The base form is set up only when all of them pass.
bool CProcessPay::IForm(int16_t formID, CObject* data, CBureaucrat* supervisor) {
  run = dynamic_cast<tChequeRunPB*>(data);
  // Disposes the window itself, so each refusal must return at once and touch no member
  // afterwards.
  auto refuse = [&] {
    Dispose();
    return false;
  };
  if (!run) {
    ConsoleOutput("[ERROR] the processing window was opened without its payment run");
    return refuse();
  }
  CSelection* found = SelectInvoicesToPay(*run);
  if (found->RecordsInSelection() > kMostInvoicesInRun) {
    // Until it is stored in the run the selection belongs to this method, which has to dispose of
    // it. Later refusals leave it to the run.
    found->Dispose();
    SimpleAlert("Too many invoices marked", "A payment run pays at most 32767 invoices. Please mark fewer.", 2);
    return refuse();
  }
  // A run that comes here a second time, as after Back, still holds its earlier selection; it is
  // replaced, not added to.
  if (run->invoices) run->invoices->Dispose();
  run->invoices = found;
  if (!found->TryLock()) {
    LockFailedAlert("Records are locked",
                    "Some of the invoices to pay are locked by another user. They can't be paid at this time.");
    return refuse();
  }
  // A limit of 0 counts every cheque the invoices make; LastChanged passes a real limit instead.
  counts = CountPayRun(found, 0, CurrentDate());
  if (counts.mixedCurrencies) {
    SimpleAlert("Invoices are not the same currency", "Please pay invoices in one currency at a time", 2);
    return refuse();
  }
  run->discountDate = counts.discountDate;
  // possible stays at this total, while wanted shrinks and grows with the range the user chooses.
  possible = wanted = counts.cheques;
  if (possible == 0) {
    SimpleAlert("No cheques to produce",
                "The invoices marked for payment make no payment: each supplier's credit notes take up what "
                "its invoices are marked with.",
                2);
    return refuse();
  }
  return CForm::IForm(formID, data, supervisor);
}

void CProcessPay::Setup(CObject* data) {
  CForm::Setup(data);
  // Must come before Before, BankPopupChanged or any other call that asks the allocator for a
  // number.
  allocator.IChequeNumberAllocator(this, RunSeries(*run));
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kBank))) {
    Str255 base;
    BaseCurrency(base);
    // MatchPStrings gives 0 for equal strings, so this is true for a currency that is set and
    // differs from the base one.
    const bool foreign = run->currency[0] != 0 && MatchPStrings(run->currency, base) != 0;
    // Set before the menu is built, because the filter procedure named in the next line is given
    // no currency of its own.
    if (foreign) CopyPString(run->currency, sBank_Currency);
    banks = MakeBankMenuList(popup, foreign ? Currency_RealBank_Proc : RealBank_Proc);
    // The run's own bank, when it has one, is chosen again (after Back).
    if (banks && run->bankAccount[0] != 0)
      for (int16_t n = 1; n <= int16_t(banks->Count()); ++n) {
        Str255 code;
        banks->GetString(n, code);
        // Zero means a match. The menu item has the same number as the code's place in the list,
        // counted from 1.
        if (MatchPStrings(code, run->bankAccount) == 0) SelectMenuItem(kBank, n);
      }
  }
  if (auto* periods = dynamic_cast<CPopup*>(GetPane(kPeriod))) {
    AppendUnlockedPerNames(*periods, false, false);
    // Menu items and periods are numbered differently: UnlockedPerEncode turns a period into its
    // item, and UnlockedPerDecode turns it back when the run is filled in.
    SelectMenuItem(kPeriod, UnlockedPerEncode(run->period));
  }
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kReference))) field->SetLengthLimit(kReferenceLength);
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kDiscountAccount))) field->SetLengthLimit(kAccountLength);
  for (int16_t item : {kFirst, kLast})
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) field->SetLengthLimit(kMaxReferenceLength);
  Str255 text;
  // Offers the account used last, which After stores under the same setting.
  ReadTransText(tTransSettingId::kCIDiscountWriteOff, text);
  SetTextString(kDiscountAccount, text);
  if (text[0] != 0) {
    Str255 name;
    FullAccountName(text, name);
    SetTextString(kDiscountName, name);
  }
  // The run's reference is what the user types; none is made up for it.
  SetTextString(kReference, run->reference);
  SetDate(kDate, int32_t(run->date));
}

void CProcessPay::Before(CObject* data) {
  SetMessage(counts);
  {
    // The inner block ends the journal operation as soon as the number is obtained, before the
    // fields are read.
    StNumberUpdate update;
    allocator.ObtainChequeNumber(kFirst, kBank, banks);
  }
  GetTextString(kFirst, firstGiven, kMaxReferenceLength);
  Str255 bank;
  SelectedBank(bank);
  // Electronic numbers take their width from the number itself, cheque numbers from the bank
  // account. ShowLast needs it, so it is set first.
  width = run->electronic ? ElectronicWidthCode(firstGiven) : ChequeWidthCode(bank);
  ShowLast();
  DisableItem(kLast);
  SetItemEnable(kDiscountAccount, run->discountDate != 0);
  SetCurrencyPrompts(run->currency);
  // With no discount date (0) a payment is never late. Otherwise the day itself still counts as in
  // time: a discount date of the 10th is late from the 11th.
  const bool late = run->discountDate != 0 && tDate(GetDate(kDate)) > run->discountDate;
  SetItemVisibility(kLateNote1, late);
  SetItemVisibility(kLateNote2, late);
  CForm::Before(data);
  ValidityCheck();
}

void CProcessPay::SetMessage(const PayRunCounts& shown) {
  SetFieldString(kSummary, PayRunSummary(shown, run->currency));
}

void CProcessPay::SetCurrencyPrompts(ConstStringPtr currency) {
  Str255 base;
  BaseCurrency(base);
  // Payments in the base currency, or with none set, need no rate, so the item is hidden.
  if (currency[0] == 0 || MatchPStrings(currency, base) == 0) {
    HideItem(kCurrencyRate);
    return;
  }
  double rate = run->exchangeRate;
  // A rate already in the run wins; 0 means none was set, and the rate of the period chosen in the
  // pop-up is looked up.
  if (rate == 0) rate = CurrencyRateOrZero(currency, UnlockedPerDecode(SelectedMenuItem(kPeriod)));
  Str255 rateText;
  NumberFormatter().FmtFtoP(kRateFormat, rate, rateText);
  SetFieldString(kCurrencyRate, PToStd(currency) + " @ " + PToStd(rateText));
  ShowItem(kCurrencyRate);
  DisableItem(kCurrencyRate);
}

// Gives an empty code when there is no list or no item is chosen, which ValidityCheck takes as no
// bank. The cast is needed because SelectedMenuItem is not const.
void CProcessPay::SelectedBank(StringPtr code) const {
  code[0] = 0;
  const int16_t item = const_cast<CProcessPay*>(this)->SelectedMenuItem(kBank);
  if (banks && item >= 1 && item <= int16_t(banks->Count())) banks->GetString(item, code);
}

int32_t CProcessPay::BankCount() const { return banks ? int32_t(banks->Count()) : 0; }

void CProcessPay::ShowLast() {
  Str255 first, last;
  GetTextString(kFirst, first, kMaxReferenceLength);
  // The first number is itself one of the cheques, hence less one: first 101 with 5 wanted gives
  // 105.
  AdvancedNumber(first, width, wanted - 1, last);
  SetTextString(kLast, last);
}

// Works the other way round from ShowLast: the range typed decides how many cheques are wanted.
void CProcessPay::LastChanged() {
  Str255 first, last;
  GetTextString(kFirst, first, kMaxReferenceLength);
  GetTextString(kLast, last, kMaxReferenceLength);
  const int64_t from = TrailingNumber(first), to = TrailingNumber(last);
  // A negative value means a field without a usable number. An unfinished or reversed range leaves
  // the count and the summary as they were.
  if (from < 0 || to < from) return;
  // Both ends count: 101 to 110 asks for 10. The cap is applied in 64 bits, before the narrowing.
  // At least 1 is asked for, so the 0 that means "all" is never passed on.
  const int32_t asked = int32_t(std::min<int64_t>(to - from + 1, kMostInvoicesInRun));
  const PayRunCounts walked = CountPayRun(run->invoices, asked, CurrentDate());
  wanted = asked;
  // The invoices cannot fill the range, so it is shortened: 10 asked from 101 but only 7 made puts
  // the last number back to 107.
  if (walked.cheques < asked) {
    platform::Beep();
    wanted = walked.cheques;
    ShowLast();
  }
  SetMessage(walked);
}

void CProcessPay::RewritePadded(int16_t item) {
  Str255 number;
  GetTextString(item, number, kMaxReferenceLength);
  if (number[0] == 0) return;
  // The width code is two less than the digits asked for: code 4 pads to 6, while code 0 passes 0.
  FormatReferenceNumber(number, width > 0 ? int16_t(width + 2) : 0);
  SetTextString(item, number);
}

bool CProcessPay::DiscountAccountUsable() const {
  Str255 code;
  const_cast<CProcessPay*>(this)->GetTextString(kDiscountAccount, code, kAccountLength);
  return UsableWriteOffAccount(code);
}

void CProcessPay::ItemHit(int16_t item) {
  switch (item) {
    case kBank: {
      {
        StNumberUpdate update;
        // The allocator goes first, since it may put another number in the first field; the width
        // and the last number are then worked out from what it left there.
        allocator.BankPopupChanged(kFirst, kBank, banks);
      }
      Str255 bank, first;
      SelectedBank(bank);
      GetTextString(kFirst, first, kMaxReferenceLength);
      width = run->electronic ? ElectronicWidthCode(first) : ChequeWidthCode(bank);
      ShowLast();
      break;
    }
    case kDiscountAccount:
      CompleteAccountField(*this, kDiscountAccount, kDiscountName, kAccountLength, 0, &checkingAccount);
      break;
    case kFirst: {
      // A cheque's width belongs to its bank and does not change with the number typed.
      if (run->electronic) {
        Str255 first;
        GetTextString(kFirst, first, kMaxReferenceLength);
        width = ElectronicWidthCode(first);
      }
      ShowLast();
      break;
    }
    case kLast:
      LastChanged();
      break;
    case kChooseLast:
      if (IsSet(kChooseLast)) {
        EnableItem(kLast);
        GoToField(kLast);
      } else {
        DisableItem(kLast);
        // Giving up the chosen range goes back to all the cheques, so the count, the last number
        // and the summary are restored together.
        wanted = possible;
        ShowLast();
        SetMessage(counts);
      }
      break;
    case kBack:
      // Set before cancelling, so that the caller can tell Back from a plain Cancel. The return
      // skips the base call, as the form is already being cancelled.
      run->back = true;
      HitCancel();
      return;
    default:
      break;
  }
  CForm::ItemHit(item);
}

bool CProcessPay::ExitTextField(int16_t item) {
  switch (item) {
    case kDate: {
      tDate date = tDate(GetDate(kDate));
      if (date == 0) {
        platform::Beep();
        return false;
      }
      const tPeriod current = gPeriods.CurrentPeriod();
      // A date past the current period is pulled back to that period's last day instead of being
      // refused: 5 July with a period ending 30 June becomes 30 June.
      if (date > gPeriods.REndDate(current)) {
        date = gPeriods.REndDate(current);
        SetDate(kDate, int32_t(date));
      }
      const tPeriod period = gPeriods.FindPeriod(date, true);
      if (!CheckDateVsPeriod(date, period, false)) return false;
      // The period pop-up follows the date, and After takes the run's period from it.
      SelectMenuItem(kPeriod, UnlockedPerEncode(period));
      const bool late = run->discountDate != 0 && date > run->discountDate;
      SetItemVisibility(kLateNote1, late);
      SetItemVisibility(kLateNote2, late);
      break;
    }
    case kDiscountAccount: {
      auto* field = dynamic_cast<CXEditText*>(GetPane(kDiscountAccount));
      // An unchanged or empty account may be left without a check; ValidityCheck still keeps OK
      // dim if a discount needs one.
      if (field && field->IsChanged() && !GetFieldString(kDiscountAccount).empty() && !CheckAccount(field, 1, 1, 0))
        return false;
      // The name starts empty, so clearing the code clears the name beside it.
      Str255 code, name = {0};
      GetTextString(kDiscountAccount, code, kAccountLength);
      if (code[0] != 0) FullAccountName(code, name);
      SetTextString(kDiscountName, name);
      break;
    }
    case kFirst: {
      {
        StNumberUpdate update;
        // The allocator sees the number as typed, before it is padded below.
        allocator.UserExittedReferenceField(kFirst);
      }
      if (run->electronic) {
        Str255 first;
        GetTextString(kFirst, first, kMaxReferenceLength);
        width = ElectronicWidthCode(first);
      }
      RewritePadded(kFirst);
      // With a last number chosen, that end stays and the count changes: moving the first from 101
      // to 103 with 110 last leaves 8. Otherwise the count stays and the last number moves: 10
      // cheques from 103 end at 112.
      if (IsSet(kChooseLast))
        LastChanged();
      else
        ShowLast();
      break;
    }
    case kLast:
      RewritePadded(kLast);
      break;
    default:
      break;
  }
  ValidityCheck();
  return CForm::ExitTextField(item);
}

void CProcessPay::ValidityCheck() {
  Str255 first, last, bank;
  GetTextString(kFirst, first, kMaxReferenceLength);
  GetTextString(kLast, last, kMaxReferenceLength);
  SelectedBank(bank);
  const int64_t from = TrailingNumber(first), to = TrailingNumber(last);
  // The payments need a bank line: without a bank account there is nothing to draw on.
  bool ok = from >= 0 && to >= from && GetDate(kDate) != 0 && bank[0] != 0 && wanted > 0;
  // The discount account matters only when the run has a discount date; without one its field is
  // dim and its content is ignored.
  if (ok && run->discountDate != 0) ok = DiscountAccountUsable();
  valid = ok;
  SetItemEnable(kOK, ok);
}

// Each refusal sets valid to 0 and returns before the base After. The questions come before the
// cheques are built, so declining one leaves the run without new cheques.
void CProcessPay::After() {
  ValidityCheck();
  if (!valid) return;
  Str255 discount;
  GetTextString(kDiscountAccount, discount, kAccountLength);
  // Stored before the question below, so the account is remembered even when the user then
  // declines it.
  WriteTransText(tTransSettingId::kCIDiscountWriteOff, discount);
  if (run->discountDate != 0 && StarRatedAccount(discount) &&
      SimpleAlert("Are you sure you want to use a '*'-rated account for discount?", "There will be no GST on the discount",
                  2, nullptr, "Use Acct", "Cancel") != 1) {
    valid = 0;
    return;
  }
  Str255 bank, description = {0};
  SelectedBank(bank);
  CopyPStringLL(bank, run->bankAccount, sizeof run->bankAccount);
  WriteTransText(tTransSettingId::kPreferredBank, bank);
  // The description stays empty if the account's record is not read; the question then shows empty
  // brackets.
  Records().ReadAccount(bank, [&](CAccount& account) { account.RDescription(description); });
  // With a single bank there is nothing to mix up, so the question needs both a choice of banks
  // and the document's preference.
  if (BankCount() > 1 && gGlobals.app.confirmBankSelection) {
    SetAlertParams(PToStd(bank), PToStd(description), "from which to write these cheques");
    if (SimpleAlert("You have selected bank account:\r\r^0 (^1)\r\r^2. Is this correct?", "", 3, nullptr,
                    "Use this bank account", "Cancel") != 1) {
      valid = 0;
      return;
    }
  }
  // BuildRunCheques is given only the run and the count, so the date, period, first number and
  // width must be in the run before it is called.
  run->date = tDate(GetDate(kDate));
  GetTextString(kReference, run->reference, kReferenceLength);
  run->period = UnlockedPerDecode(SelectedMenuItem(kPeriod));
  GetTextString(kFirst, run->firstNumber, kMaxReferenceLength);
  run->numberWidth = width;
  if (!CreateCheques()) {
    // The range is refused as typed: the user chooses another first number.
    valid = 0;
    return;
  }
  Str255 date;
  ShortDate(run->date, date);
  // Replaces the parameters of the bank question: the third is now the date instead of the phrase
  // about the cheques.
  SetAlertParams(PToStd(bank), PToStd(description), PToStd(date));
  CForm::After();
}

bool CProcessPay::CreateCheques() { return BuildRunCheques(*run, wanted); }

void CProcessPay::CancelForm() {
  {
    StNumberUpdate update;
    // Comes before the base cancel, while the first field and the bank pop-up can still be read.
    allocator.RelinquishChequeNumber(kFirst, kBank, banks);
  }
  CForm::CancelForm();
}

void CProcessPay::Dispose() {
  if (banks) banks->Dispose();
  // Cleared so that a second Dispose finds nothing to free. The run and its invoices are not owned
  // here and are left alone.
  banks = nullptr;
  CForm::Dispose();
}

bool RunProcessPayStep(tChequeRunPB& run) {
  return ModalForm(new CProcessPay, CProcessPay::kForm, &run, nullptr);
}
