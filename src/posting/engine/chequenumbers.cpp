// The cheque number allocator: one number held at a time, for the bank account it was
// drawn for, handed back to that account's series whenever the window will not use it.
#include "posting/engine/chequenumbers.h"

#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "lists/stringlist.h"
#include "model/transactions/refnumbers.h"

void MChequeNumberAllocator::IChequeNumberAllocator(CForm* owner, uint16_t kind) {
  form = owner;
  series = kind;
  bankAccount[0] = 0;
  heldNumber[0] = 0;
}

void MChequeNumberAllocator::ObtainChequeNumber(int16_t field, int16_t bankPopup, CStringList* bankList) {
  if (!form || !bankList || series == kNoSeries) return;
  Str255 bank = {0};
  bankList->GetString(form->SelectedMenuItem(bankPopup), bank);
  CopyPStringLL(bank, bankAccount, sizeof bankAccount);
  Str255 next = {0};
  if (!NumberService::GetNextReferenceNumberAndIncrementIfShared(series, next, bankAccount)) next[0] = 0;
  CopyPStringLL(next, heldNumber, sizeof heldNumber);
  form->SetTextString(field, heldNumber);
}

bool MChequeNumberAllocator::FieldShowsHeld(int16_t field) const {
  // Read as a reference: at most 11 bytes.
  Str255 shown;
  form->GetTextString(field, shown, kMaxReferenceLength);
  return MatchPStrings(shown, heldNumber) == 0;
}

void MChequeNumberAllocator::GiveBack() {
  NumberService::PutBackReferenceNumberIfShared(series, heldNumber, bankAccount);
  heldNumber[0] = 0;
}

void MChequeNumberAllocator::RelinquishChequeNumber(int16_t field, int16_t, CStringList*) {
  if (!form || series == kNoSeries || heldNumber[0] == 0) return;
  if (FieldShowsHeld(field)) GiveBack();
}

void MChequeNumberAllocator::BankPopupChanged(int16_t field, int16_t bankPopup, CStringList* bankList) {
  if (!form) return;
  // A number typed over the held one, the field not yet left, sends the held one back too.
  UserExittedReferenceField(field);
  RelinquishChequeNumber(field, bankPopup, bankList);
  ObtainChequeNumber(field, bankPopup, bankList);
}

void MChequeNumberAllocator::UserExittedReferenceField(int16_t field) {
  if (!form || series == kNoSeries || heldNumber[0] == 0) return;
  if (!FieldShowsHeld(field)) GiveBack();
}
