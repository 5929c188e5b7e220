// The funds transfer window: the two bank accounts, the amount, its reference (a bank
// payment number of the account paid from, held while the window is open), date, period,
// analysis and description; between accounts of different currencies the window grows to
// show the amount received and the rate. Transfer writes and posts it.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"
#include "posting/engine/chequenumbers.h"

class CStringList;

class CFundsXfer : public CForm {
 public:
  static constexpr int16_t kForm = 12456;
  static constexpr int32_t kCommand = 2019;
  static constexpr int16_t kFrom = 1, kTo = 2, kAmount = 3, kReference = 4, kDate = 5, kPeriod = 6, kCancel = 7,
                           kTransfer = 9, kAnalysis = 12, kDescription = 13, kCurrencyFrame = 16, kFromCode = 18,
                           kAmountIn = 19, kToCode = 21, kRate = 22, kRateUnits = 23;
  // The content height without the currency layer.
  static constexpr int32_t kShrunkHeight = 260;

  void Dispose() override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;
  void CancelForm() override;

  // Whether the two accounts' currencies differ (the currency layer shows).
  bool CurrenciesDiffer() const { return differ; }

 private:
  // The account code of the pop-up's choice.
  void SelectedAccount(int16_t popup, StringPtr code) const;
  // The currency code of the pop-up's account as the window shows it: the base currency's
  // for an account without one.
  void ShownCurrency(int16_t popup, StringPtr code) const;
  // A bank pop-up changed: the number, the rate, the currency layer, the amount received.
  void BankChanged(int16_t popup);

  MChequeNumberAllocator allocator;
  CStringList* fromList = nullptr;
  CStringList* toList = nullptr;
  bool differ = false;
  int32_t grownHeight = 0;  // the template's content height, with the currency layer
};

// Opens the window modally; whether a transfer was made.
bool RunFundsTransfer();
