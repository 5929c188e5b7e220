// The second step of the supplier payment run (form 29132): what the marked invoices make,
// the bank account, date, period, batch reference, discount account and the range of
// cheque (or electronic payment) numbers; OK groups the invoices into the run's cheques.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"
#include "posting/engine/chequenumbers.h"
#include "receivables/payrun/chequebuild.h"

class CStringList;
struct tChequeRunPB;

class CProcessPay : public CForm {
 public:
  static constexpr int16_t kForm = 29132;
  enum : int16_t {
    kOK = 1, kCancel = 2, kBank = 3, kPeriod = 4, kDate = 5, kReference = 6, kDiscountAccount = 7, kFirst = 8,
    kLast = 10, kSummary = 11, kChooseLast = 16, kBack = 18, kLateNote1 = 20, kLateNote2 = 21,
    kDiscountName = 23, kCurrencyRate = 24,
  };

  // run: the wizard's tChequeRunPB, not owned. The window does not open (false) when the
  // invoices are too many, not of one currency, locked, or make no cheque.
  bool IForm(int16_t formID, CObject* run, CBureaucrat* supervisor) override;
  void Dispose() override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;
  void CancelForm() override;

  // Item 11 from the counts; item 6 follows the total until the user types a reference.
  void SetMessage(const PayRunCounts& counts);
  void SetCurrencyPrompts(ConstStringPtr currency);
  // Groups the invoices into the run's cheques; false, with the reason shown, when not.
  bool CreateCheques();

  const PayRunCounts& Counts() const { return counts; }
  int32_t ChequesWanted() const { return wanted; }
  int16_t WidthCode() const { return width; }

 private:
  void SelectedBank(StringPtr code) const;
  int32_t BankCount() const;
  // Item 10: the first number advanced by the cheques wanted less one.
  void ShowLast();
  void LastChanged();
  void RewritePadded(int16_t item);
  bool DiscountAccountUsable() const;

  MChequeNumberAllocator allocator;
  CStringList* banks = nullptr;  // owned: the codes behind pop-up 3
  tChequeRunPB* run = nullptr;
  PayRunCounts counts;     // of all the marked invoices
  int32_t possible = 0;    // cheques the invoices make
  int32_t wanted = 0;      // cheques the range asks for
  int16_t width = 0;       // width code of the numbers
  unsigned char firstGiven[12] = {0};  // the allocator's first number
  bool checkingAccount = false;
};
