// The receipt confirmation dialogs. CReceiveConf confirms a whole batch of receipts: the
// bank account the money goes into, the period, the analysis, and the accounts that take
// written-off rests and prompt-payment discounts; it fills the batch's tRecConfPB.
// CReceiveConfSimple asks only for the write-off and discount accounts (of receipts or of
// payments) and, for money that clears through a bank in another currency, that bank and
// the amount. Both remember the accounts chosen in the document.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"

class CStringList;
struct tRecConfPB;
struct TrnReceiptConfirmation;

class CReceiveConf : public CForm {
 public:
  static constexpr int16_t kForm = 3584;
  enum : int16_t {
    kBank = 1, kPeriod = 2, kPrompt = 3, kBankLabel = 4, kOK = 5, kCancel = 6, kAnalysis = 7, kWriteOffLabel = 8,
    kWriteOffAccount = 9, kWriteOffName = 10, kDiscountLabel = 11, kDiscountAccount = 12, kDiscountName = 13,
    kCurrencyRate = 14,
  };

  // The block is the caller's; an accepted dialog has written it.
  explicit CReceiveConf(tRecConfPB* block) : block_(block) {}
  void Dispose() override;
  void Before(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;
  // Item 14: the currency and its rate for a foreign batch, hidden otherwise.
  void SetCurrencyPrompts(ConstStringPtr currency);
  // The bank accounts the pop-up lists, in menu order.
  int32_t BankCount() const;

 private:
  tRecConfPB* block_;
  CStringList* bankList = nullptr;  // owned
};

class CReceiveConfSimple : public CForm {
 public:
  static constexpr int16_t kForm = 10979;
  enum : int16_t {
    kWriteOffSection = 1, kPrompt = 2, kOK = 3, kWriteOffLabel = 4, kWriteOffAccount = 5, kWriteOffName = 6,
    kDiscountLabel = 7, kDiscountAccount = 8, kDiscountName = 9, kClearingBank = 10, kClearedAmount = 11,
    kAmountLabel = 12, kDestinationCurrency = 13, kDiscountSection = 14, kClearingSection = 15, kCancel = 16,
  };
  // The flags the dialog is asked with.
  enum : int16_t { kWriteOffs = 1, kDiscounts = 2, kPayments = 4, kClearing = 8 };

  // What the clearing section shows and answers.
  static std::string clearingCurrency, destinationCurrency, clearingBank;
  static double clearedAmount;
  // Empties the four above.
  static void ClearStatics();

  explicit CReceiveConfSimple(int16_t flags) : flags_(flags) {}
  void Dispose() override;
  void Before(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;
  int16_t Flags() const { return flags_; }

 private:
  int16_t flags_;
  bool checking = false;  // the account choice list is open
  CStringList* bankList = nullptr;  // owned
};

// Runs the batch confirmation over the block; whether it was accepted.
bool RunReceiveConf(tRecConfPB& block);
// Runs the simple confirmation with the flags; whether it was accepted.
bool RunReceiveConfSimple(int16_t flags);
// The entry window's confirmation through the simple dialog: the clearing values go in
// and come back through the class variables.
bool ConfirmReceiptSimple(TrnReceiptConfirmation& confirmation);
