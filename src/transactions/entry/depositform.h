// The deposit window: lodges a deposit against a sales order, pays one on a purchase order,
// or receipts a deposit against a sales invoice posted for it. The entry window opens it
// while saving and commits or aborts the database transaction it begins.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"
#include "platform/mactypes.h"

class CStringList;
class CTransaction;

class CDepositForm : public CForm {
 public:
  static constexpr int16_t kForm = 29925;

  // The token of the abortable database transaction the window began, 0 for none; and the
  // order deposit it made and posted, 0 for none. Cleared by Setup, read by the entry
  // window's save.
  static int32_t atomic;
  static int32_t outDepositSeq;

  void Setup(CObject* transaction) override;
  void ValidityCheck() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void After() override;
  void CancelForm() override;
  void Dispose() override;
  // The payer's bank details from the name into bankDetails and item 13.
  void SetBankTextString();

  struct BankDetails {
    int32_t method = 0;
    unsigned char bank[8] = {0};  // a P-string of up to 7 characters
    Str31 branch = {0};
    Str31 account = {0};
    Str31 reference = {0};
  };

  CStringList* bankList = nullptr;
  CTransaction* sourceTrans = nullptr;
  BankDetails bankDetails;
};
