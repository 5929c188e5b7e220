// The banking window (form 18260, command 2024): the posted receipts waiting in a
// "Receipts-for Banking" holding account, of which the user highlights those going to the
// bank, keeps back cash and deducts fees, prints the deposit slip and banks them into a
// real bank account after confirming the journal's date, period, reference and text
// (CBankingConf, form 17955).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/form.h"

class CRecList;
class CSelection;
class CStringList;
struct tBankingConfPB;

class CBanking : public CForm {
 public:
  static constexpr int16_t kForm = 18260;
  static constexpr int32_t kCommand = 2024;
  static constexpr int16_t kColumnSet = 962;
  enum : int16_t {
    kCancel = 2, kBank = 4, kList = 6, kDeposit = 7, kTransferCash = 8, kCashAccount = 9, kCashAmount = 10,
    kCashLabel = 11, kTotal = 12, kNet = 14, kHolding = 15, kFees = 17, kFeeAccountLabel = 18, kFeeAmount = 19,
    kFeeAccount = 20, kSlip = 21, kFeeAccountName = 22, kCashNote = 23,
  };
  static constexpr int32_t kPageSetupCommand = 8;

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void Setup(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;
  // Prints the deposit slip of the highlighted receipts.
  void Summary();

  double Total() const { return total; }
  double CashReceived() const { return cash; }
  // The record numbers of the highlighted receipts, in the list's order.
  std::vector<int32_t> HighlightedReceipts() const;
  CRecList* Pane() const { return pane; }
  // Why the last Bank press did not bank (empty when it did, or nothing was pressed).
  const std::string& Refusal() const { return refusal; }

 private:
  std::string SelectedAccount(int16_t popup) const;
  std::string FeeAccount();
  void LoadReceipts();
  void HighlightChanged();
  void ShowNet();
  void FeeAccountChanged();
  void Remember();

  CSelection* receipts = nullptr;  // owned, shown in the list
  CRecList* pane = nullptr;
  CStringList* holdingList = nullptr;
  CStringList* depositList = nullptr;
  CStringList* cashList = nullptr;
  double total = 0, cash = 0;
  std::string refusal;
};

class CBankingConf : public CForm {
 public:
  static constexpr int16_t kForm = 17955;
  enum : int16_t {
    kPeriod = 1, kOK = 2, kDate = 7, kDescription = 8, kCashLabel = 10, kFeeLabel = 11, kCash = 13, kFee = 15,
    kTotal = 16, kNet = 17, kReference = 19,
  };

  void Before(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;

 private:
  tBankingConfPB* block = nullptr;
};

// Opens the banking window modally; whether receipts were banked. Without a holding account
// it tells the user so and opens nothing.
bool RunBanking();
