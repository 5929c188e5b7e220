// Two small dialogs that edit a few values of their opener in place: the payer's bank or
// card details of a receipt (CReceiptDetails), and a transaction's own prompt-payment
// terms (CTermsForm).
#pragma once

#include <cstdint>

#include "framework/forms/form.h"

class CTransaction;
class CTrnForm;
struct tReceiptDetails;
struct TrnReceiptDetails;

class CReceiptDetails : public CForm {
 public:
  static constexpr int16_t kForm = 28062;
  enum : int16_t {
    kOK = 1, kCancel = 2, kLabel1 = 3, kText1 = 4, kLabel2 = 5, kText2 = 6, kLabel3 = 7, kText3 = 8, kLabel4 = 9,
    kText4 = 10,
  };
  static constexpr int32_t kCreditCard = 4;

  // The block is the caller's; an accepted dialog has written it.
  explicit CReceiptDetails(tReceiptDetails* block) : block_(block) {}
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;

 private:
  tReceiptDetails* block_;
};

class CTermsForm : public CForm {
 public:
  static constexpr int16_t kForm = 4995;
  enum : int16_t {
    kOK = 1, kCancel = 2, kOwnTerms = 3, kKind = 4, kDays = 5, kDaysLabel = 6, kDiscount = 7, kDiscountLabel = 8,
  };
  // Items of the kind pop-up.
  enum : int16_t { kNone = 1, kDayOfMonth = 2, kDaysFollowing = 3 };
  static constexpr int32_t kOwnTermsFlag = 4194304;

  // The transaction is the opener's.
  explicit CTermsForm(CTransaction* trans) : trans_(trans) {}
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;

 private:
  // The pop-up, days, discount and their labels follow the box and the pop-up.
  void Enabling();
  CTransaction* trans_;
};

// Runs the payer details dialog over the block; whether it was accepted.
bool RunReceiptDetails(tReceiptDetails& block);
// The entry window's payer details: the method is a pop-up item of the transaction's
// payment methods; empty details are filled from the name's own for that method.
bool EditTrnReceiptDetails(TrnReceiptDetails& details);
// Runs the terms dialog over the transaction; whether it was accepted.
bool RunTermsForm(CTransaction* trans);
bool EditTrnTerms(CTrnForm* form);
