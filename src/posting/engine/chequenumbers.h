// The cheque number a paying window proposes, held for it: taken from the bank account's
// series when the window opens and given back when the user picks another bank account,
// types a number of their own or cancels, so that no number of a series is lost. Windows
// embed one and name their number field, their bank pop-up and the account codes behind it.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

class CForm;
class CStringList;

class MChequeNumberAllocator {
 public:
  // A series of "xx" makes every operation do nothing.
  static constexpr uint16_t kNoSeries = (uint16_t('x') << 8) | uint16_t('x');

  // The window whose fields it fills and the series ("CQ", "AP", "CP") it draws from; holds
  // no number yet.
  void IChequeNumberAllocator(CForm* form, uint16_t series);
  // Takes the next number of the series for the account the pop-up names (entry n of the
  // list for item n) and shows it in the field.
  void ObtainChequeNumber(int16_t field, int16_t bankPopup, CStringList* bankList);
  // The held number goes back to its account's series when the field still shows it.
  void RelinquishChequeNumber(int16_t field, int16_t bankPopup, CStringList* bankList);
  // The held number goes back to the old account's series, and the new account's next one
  // is taken.
  void BankPopupChanged(int16_t field, int16_t bankPopup, CStringList* bankList);
  // The user left the field: a number typed over the held one sends that back at once, and
  // from then on nothing is held.
  void UserExittedReferenceField(int16_t field);

  // What it holds, for the window and its tests.
  ConstStringPtr HeldNumber() const { return heldNumber; }
  ConstStringPtr HeldBank() const { return bankAccount; }

 private:
  // Whether the field shows exactly the held number, letter case ignored.
  bool FieldShowsHeld(int16_t field) const;
  void GiveBack();

  unsigned char bankAccount[8] = {0};  // P-string, up to 7 characters
  unsigned char heldNumber[12] = {0};  // P-string, up to 11 characters; empty: none held
  CForm* form = nullptr;
  uint16_t series = kNoSeries;
};
