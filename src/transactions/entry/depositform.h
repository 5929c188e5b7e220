// The deposit window: lodges a deposit against a sales order, pays one on a purchase order,
// or receipts a deposit against a sales invoice posted for it. The entry window opens it
// while saving and commits or aborts the database transaction it begins.
//
// The entry window's side, for an order in process mode 3:
//   ParamText ^0 = the prompt; ModalForm(new CDepositForm, CDepositForm::kForm, order, form);
//   write the order (its OrderDeposit grown by the window when a deposit was made);
//   when atomic != 0: set the deposit's OriginatingOrderSeq (outDepositSeq) and
//   CommitAtomic(); on any failure AbortAtomic() instead. Either ends the mark.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"
#include "platform/mactypes.h"

class CStringList;
class CTransaction;

class CDepositForm : public CForm {
 public:
  static constexpr int16_t kForm = 29925;
  static constexpr int16_t kOK = 1, kPrompt = 3, kAmount = 4, kMethod = 5, kReference = 6, kBank = 7,
                           kAnalysis = 9, kReferenceLabel = 12, kBankText = 13, kBankDetails = 14,
                           kPeriod = 16, kDate = 17, kProduct = 18, kOrderFrame = 21;

  // The token of the abortable database transaction the window began, 0 for none; and the
  // order deposit it made and posted, 0 for none. Cleared by Setup, read by the entry
  // window's save.
  static int32_t atomic;
  static int32_t outDepositSeq;
  // End the abortable transaction behind atomic: kept, or taken back with the deposit it
  // wrote (and whatever the caller wrote since). Both clear atomic; nothing when it is 0.
  // Abort answers false when a change could not be put back.
  static void CommitAtomic();
  static bool AbortAtomic();

  void Setup(CObject* transaction) override;
  void ValidityCheck() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void After() override;
  void CancelForm() override;
  void Dispose() override;
  // The payer's bank details from the name into bankDetails and item 13.
  void SetBankTextString();
  // The bank details dialog on bankDetails; accepted, item 13 shows what it gave.
  void EditBankDetails();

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

 private:
  bool IsOrder() const;
  // The order deposit, written and posted inside the abortable transaction; false when
  // the window stays open.
  bool LodgeOrderDeposit(double amount, ConstStringPtr bank);
  // The receipt of an invoice's deposit, allocated to the invoice and posted; false when it
  // was refused (the user was told) and nothing of it kept.
  bool ReceiptInvoiceDeposit(double amount, ConstStringPtr bank);
  // The payer's reference, bank details (when not the name's own) and payment method.
  void StampPayer(CTransaction& deposit, ConstStringPtr nameCode);
  // The deposit record and its lines, posted; taken back when posting refuses it.
  void WriteDeposit(double amount, ConstStringPtr bank, ConstStringPtr productCode, ConstStringPtr lineAccount,
                    ConstStringPtr taxCode, double rate, int16_t period);
};

// Makes the window reachable by its form number.
void InstallDepositForm();
