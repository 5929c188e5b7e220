// The creditor overpayment suspense account: a supplier payment larger than the invoices it
// pays cannot stay on the supplier, so its excess goes to this account. The dialog asks the
// user to agree and to confirm or change the account, a document setting kept between
// uses.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"
#include "platform/mactypes.h"

class CTrnForm;

class CGetCreditorOPSuspense : public CForm {
 public:
  static constexpr int16_t kForm = 25592;
  enum : int16_t { kPrompt = 1, kAgree = 3, kAccountLabel = 5, kAccount = 6, kCancel = 9, kOK = 10, kAccountName = 11 };

  void Before(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;

 private:
  bool checking = false;  // the account choice list is open
};

// The stored account (at most 13 characters) and its change.
void ReadCreditorOPSuspense(StringPtr code);
void WriteCreditorOPSuspense(ConstStringPtr code);

// Whether the code names a ledger (a "-" added as Receivables completes codes) of an
// account that is not of a system type.
bool UsableCreditorOPSuspense(ConstStringPtr code);

// The entry window's question, with ^0 the excess: whether the user agreed, and the
// account agreed to.
bool ConfirmCreditorOverpayment(CTrnForm* form, std::string& account);
