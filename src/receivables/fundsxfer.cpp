// The funds transfer window. The reference is a bank payment ("CP") number of the account
// paid from, held by the cheque number allocator while the window is open and handed back
// when it is cancelled, overtyped or the account changes. The amount received follows the
// rate (the period rates of the two currencies) and the rate follows a typed amount
// received; Transfer hands everything to FundsTransferPayment, and a refusal keeps the
// window open as typed, its number still held.
#include "receivables/fundsxfer.h"

#include <cmath>
#include <string>

#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "lists/filters/recordmenus.h"
#include "lists/stringlist.h"
#include "model/ledgers/currency.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "posting/engine/fundstransfer.h"

namespace {

// The items shown only while the two currencies differ, ended by 0.
constexpr int16_t kCurrencyLayer[] = {16, 17, 19, 20, 21, 22, 23, 25, 0};
constexpr double kLargestAmount = 99999999999.99;
constexpr double kSmallestAmount = 0.01, kSmallestRate = 0.0000001;
constexpr int16_t kAnalysisLength = 9;
constexpr tFmtIndex kMoneyFormat = 1;

bool AtLeastACent(double amount) { return std::isfinite(amount) && amount >= kSmallestAmount - 1e-9; }

}  // namespace

void CFundsXfer::SelectedAccount(int16_t popup, StringPtr code) const {
  code[0] = 0;
  CStringList* list = popup == kFrom ? fromList : toList;
  if (list) list->GetString(const_cast<CFundsXfer*>(this)->SelectedMenuItem(popup), code);
}

void CFundsXfer::ShownCurrency(int16_t popup, StringPtr code) const {
  Str255 account;
  SelectedAccount(popup, account);
  GetCurrencyForAccount(account, code);
  if (code[0] == 0) BaseCurrency(code);
}

void CFundsXfer::Setup(CObject* data) {
  CForm::Setup(data);
  allocator.IChequeNumberAllocator(this, kCP);
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kFrom))) fromList = MakeBankMenuList(popup, AllCurrencies_Proc);
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kTo))) toList = MakeBankMenuList(popup, AllCurrencies_Proc);
  // Values before bounds: setting bounds checks the value the field holds.
  for (int16_t item : {kAmount, kAmountIn, kRate}) SetFloat(item, 1);
  for (int16_t item : {kAmount, kAmountIn})
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) field->SetNumBounds(kSmallestAmount, kLargestAmount);
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kRate))) field->SetNumBounds(kSmallestRate, kLargestAmount);
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kReference))) field->SetLengthLimit(kMaxReferenceLength);
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kAnalysis))) field->SetLengthLimit(kAnalysisLength);
  const tDate today = gPeriods.ClampedCurrentDate();
  SetDate(kDate, int32_t(today));
  if (auto* periods = dynamic_cast<CPopup*>(GetPane(kPeriod))) {
    AppendUnlockedPerNames(*periods, false, false);
    const int16_t item = UnlockedPerEncode(gPeriods.FindPeriod(today, true));
    periods->PSetDfltItem(item);
    SelectMenuItem(kPeriod, item);
  }
  // Takes the first account's next number, and sizes the window for its currencies.
  BankChanged(kFrom);
}

void CFundsXfer::Before(CObject* data) {
  // The account paid from takes the keyboard first; given it before the form looks for a
  // first field, no text field takes it (and selects its text) on the way.
  GoToField(kFrom);
  CForm::Before(data);
  if (FindActiveItemID() != kFrom) GoToField(kFrom);
}

void CFundsXfer::BankChanged(int16_t popup) {
  // The number belongs to the account paid from: choosing where the money goes keeps it.
  if (popup == kFrom) allocator.BankPopupChanged(kReference, kFrom, fromList);

  Str255 fromAccount, toAccount, fromCurrency, toCurrency;
  SelectedAccount(kFrom, fromAccount);
  SelectedAccount(kTo, toAccount);
  GetCurrencyForAccount(fromAccount, fromCurrency);
  GetCurrencyForAccount(toAccount, toCurrency);
  const tPeriod period = UnlockedPerDecode(SelectedMenuItem(kPeriod));
  const double fromRate = CurrencyRateOrZero(fromCurrency, period);
  const double toRate = CurrencyRateOrZero(toCurrency, period);
  if (fromRate == 0 || toRate == 0)
    ConsoleOutput("[ERROR] funds transfer: no exchange rate for %s or %s in period %d; the rate is left as it was",
                  PToStd(fromCurrency).c_str(), PToStd(toCurrency).c_str(), int(period));
  else
    SetFloat(kRate, toRate / fromRate);

  ShownCurrency(kFrom, fromCurrency);
  ShownCurrency(kTo, toCurrency);
  const bool nowDiffer = MatchPStrings(fromCurrency, toCurrency) != 0;
  if (window) {
    LongRect interior;
    window->GetInterior(interior);
    const int32_t width = interior.right - interior.left;
    if (grownHeight == 0) grownHeight = interior.bottom - interior.top;
    window->ChangeSize(width, nowDiffer ? grownHeight : kShrunkHeight);
  }
  SetLayerVisibility(kCurrencyLayer, nowDiffer);
  differ = nowDiffer;
  if (differ) {
    SetTextString(kFromCode, fromCurrency);
    SetTextString(kToCode, toCurrency);
    SetFieldString(kRateUnits, PToStd(toCurrency) + " for each " + PToStd(fromCurrency));
  } else {
    SetFieldString(kFromCode, "");
  }
  SetFloat(kAmountIn, CurrencyRound(GetFloat(kRate) * GetFloat(kAmount), toCurrency));
}

void CFundsXfer::ItemHit(int16_t item) {
  switch (item) {
    case kFrom:
    case kTo:
      BankChanged(item);
      break;
    case kAmount:
    case kRate: {
      Str255 toCurrency;
      ShownCurrency(kTo, toCurrency);
      SetFloat(kAmountIn, CurrencyRound(GetFloat(kRate) * GetFloat(kAmount), toCurrency));
      break;
    }
    case kAmountIn: {
      const double amount = GetFloat(kAmount);
      if (std::fabs(amount) >= 0.0001) SetFloat(kRate, GetFloat(kAmountIn) / amount);
      break;
    }
    default:
      break;
  }
  CForm::ItemHit(item);
}

bool CFundsXfer::ExitTextField(int16_t item) {
  if (item == kReference) allocator.UserExittedReferenceField(kReference);
  if (item == kDate) {
    auto* field = dynamic_cast<CXEditText*>(GetPane(kDate));
    tDate date = tDate(GetDate(kDate));
    if (date == 0) {
      platform::Beep();
      return false;
    }
    if (field && field->IsChanged()) {
      const tPeriod period = gPeriods.FindPeriod(date, true);
      if (!CheckDateVsPeriod(date, period, false)) return false;
      SelectMenuItem(kPeriod, UnlockedPerEncode(period));
    }
  }
  return CForm::ExitTextField(item);
}

void CFundsXfer::ValidityCheck() {
  Str255 from, to;
  SelectedAccount(kFrom, from);
  SelectedAccount(kTo, to);
  valid = from[0] != 0 && to[0] != 0 && MatchPStrings(from, to) != 0 && AtLeastACent(GetFloat(kAmount)) &&
          (!differ || AtLeastACent(GetFloat(kAmountIn)));
  SetItemEnable(kTransfer, valid != 0);
}

void CFundsXfer::After() {
  Str255 from, to, fromCurrency, toCurrency;
  SelectedAccount(kFrom, from);
  SelectedAccount(kTo, to);
  GetCurrencyForAccount(from, fromCurrency);
  GetCurrencyForAccount(to, toCurrency);
  const double amount = GetFloat(kAmount);
  const double amountIn = differ ? GetFloat(kAmountIn) : amount;
  Str255 reference, analysis, description;
  GetTextString(kReference, reference, kMaxReferenceLength);
  GetTextString(kAnalysis, analysis, kAnalysisLength);
  GetTextString(kDescription, description, 255);
  if (description[0] == 0) {
    std::string text;
    if (MultiCurrencyEnabled())
      text = "Transfer " + FormatCurrencyAlways(amount, fromCurrency) + " to " +
             FormatCurrencyAlways(amountIn, toCurrency);
    else
      text = "Transfer " + FormatCurrency(amount, fromCurrency, kMoneyFormat);
    StdToP(text, description);
  }
  const tDate date = tDate(GetDate(kDate));
  const tPeriod period = UnlockedPerDecode(SelectedMenuItem(kPeriod));
  FundsTransferRefusal refusal;
  if (FundsTransferPayment(from, to, date, period, reference, analysis, description, amount, amountIn, 0,
                           &refusal) == 0) {
    // The window stays as typed, its number still held; the reason is told once.
    if (!refusal.shown)
      _SimpleAlert("The transfer was not made.", refusal.text.c_str(), 2, nullptr, nullptr, nullptr, nullptr, 0);
    valid = 0;
    return;
  }
  CForm::After();
}

void CFundsXfer::CancelForm() {
  allocator.RelinquishChequeNumber(kReference, kFrom, fromList);
  CForm::CancelForm();
}

void CFundsXfer::Dispose() {
  if (fromList) fromList->Dispose();
  if (toList) toList->Dispose();
  fromList = toList = nullptr;
  CForm::Dispose();
}

bool RunFundsTransfer() { return ModalForm(new CFundsXfer, CFundsXfer::kForm, nullptr, nullptr); }
