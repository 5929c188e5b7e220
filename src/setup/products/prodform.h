// The product window: one product created, duplicated or changed. It keeps the product's
// identity and the two sides of trading it, each with its own account, price and unit:
// bought (the cost account) and sold (the sales account). A side that is not ticked needs
// no account. The save writes the record, then, for an existing product, its count and buy
// price through a privileged update, all in one database transaction taken back whole when
// any write fails.
#pragma once

#include <cstdint>

#include "framework/forms/rform.h"
#include "platform/mactypes.h"

class CProduct;

class CProdFormCash : public CRForm {
 public:
  static constexpr int16_t kForm = 17528, kSimpleForm = 19699;
  static constexpr int16_t kClass = 9;
  enum : int16_t {
    kCode = 3, kDescription = 4, kCategory1 = 5, kComment = 9, kSalesAcct = 10, kSellPrice = 11,
    kSellUnit = 12, kCOGAcct = 13, kBuyPrice = 14, kBuyUnit = 15, kOK = 19, kCancel = 20, kPrevious = 22,
    kNext = 23, kSalesName = 27, kCodeLabel = 28, kColour = 29, kBought = 31, kSold = 32, kCostName = 34,
    kTaxInclusive = 35, kNote = 37, kCounted = 39, kCount = 40,
  };
  // Flags bits the window's boxes set.
  enum : int32_t { kFlagBought = 2, kFlagSold = 4, kFlagTaxInclusive = 512, kFlagCounted = 0x800000 };

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Dispose() override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;
  void ButtonHighlighting(int16_t previous, int16_t next, int16_t ok) override;

  CProduct* Product() const;
  int16_t LastItem() const { return lastItem; }

 private:
  void SetBought(bool on);
  void SetSold(bool on);
  void ShowAccountName(int16_t field, int16_t nameItem);
  // Checks the account field as an account code of any type; its name item shows the name,
  // or nothing when the check failed. False when the focus must stay.
  bool CheckAccountField(int16_t field, int16_t nameItem, int16_t filterTab);
  // Whether an enabled account field names an account and a ledger of the typed code.
  bool AccountFieldValid(int16_t field);
  // The save's writes in one transaction; false, nothing written.
  bool WriteProduct(double count);

  Str255 loadedCode = {};
  double loadedCount = 0;
  int16_t lastItem = 0;
};

// Registers the window with the class makers.
void InstallProductForm();
