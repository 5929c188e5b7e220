// The creditor overpayment suspense account dialog.
#include "receivables/payrun/opsuspense.h"

#include "app/document/globals.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autofill.h"
#include "model/ledgers/accounts.h"
#include "posting/corrections/writeoffform.h"

namespace {

// Section 6 of the document globals: the suspense account of creditor overpayments.
constexpr tGlobalText kCreditorOPSuspense{1280, 14};
// The stored field is 14 bytes wide: the length byte and these 13 characters.
constexpr uint8_t kSuspenseLength = 13;
constexpr tFilterID kSuspenseFilter = 24;

}  // namespace

void ReadCreditorOPSuspense(StringPtr code) {
  gGlobals.Text(6, kCreditorOPSuspense, code);
  // Only the length byte is lowered: a stored length of 20 becomes 13.
  if (code[0] > kSuspenseLength) code[0] = kSuspenseLength;
}

void WriteCreditorOPSuspense(ConstStringPtr code) {
  Str255 cut;
  // The limit counts the length byte too, hence 13 + 1.
  CopyPStringLL(code, cut, kSuspenseLength + 1);
  gGlobals.SetText(6, kCreditorOPSuspense, cut);
}

bool UsableCreditorOPSuspense(ConstStringPtr code) { return UsableWriteOffAccount(code); }

void CGetCreditorOPSuspense::Before(CObject* data) {
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kAccount))) {
    field->SetMode(20);
    field->SetLengthLimit(kSuspenseLength);
  }
  Str255 code;
  ReadCreditorOPSuspense(code);
  SetTextString(kAccount, code);
  DisableItem(kAccount);
  // The excess the entry window set as ^0.
  Str255 p0, p1, p2, p3;
  GetParamText(p0, p1, p2, p3);
  std::string prompt = GetFieldString(kPrompt);
  // The prompt is filled in by hand, at the first ^0 alone; a prompt without ^0 is shown as it is.
  if (const size_t at = prompt.find("^0"); at != std::string::npos) prompt.replace(at, 2, PToStd(p0));
  SetFieldString(kPrompt, prompt);
  CForm::Before(data);
  // Runs the completion on the stored code and ends in ValidityCheck, so OK starts in the right
  // state.
  ItemHit(kAccount);
}

void CGetCreditorOPSuspense::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (item == kAgree) {
    SetItemEnable(kAccount, IsSet(kAgree));
    if (IsSet(kAgree)) GoToField(kAccount);
    // Re-enters for the account, which completes the code and sets OK; the return keeps the check
    // from running again here.
    ItemHit(kAccount);
    return;
  }
  if (item == kAccount) CompleteAccountField(*this, kAccount, kAccountName, kSuspenseLength, kSuspenseFilter, &checking);
  ValidityCheck();
}

bool CGetCreditorOPSuspense::ExitTextField(int16_t item) {
  if (item != kAccount) return CForm::ExitTextField(item);
  auto* field = dynamic_cast<CXEditText*>(GetPane(item));
  bool accepted = true;
  if (field && field->IsChanged()) accepted = CheckAccount(field, 1, 1, kSuspenseFilter);
  // Runs even for a refused code, so that the name and OK follow what is in the field.
  ItemHit(item);
  return accepted && CForm::ExitTextField(item);
}

void CGetCreditorOPSuspense::ValidityCheck() {
  Str255 code;
  GetTextString(kAccount, code, kSuspenseLength);
  // Agreement alone is not enough: a usable code without the tick, or the tick without one, leaves
  // OK dim.
  valid = IsSet(kAgree) && UsableCreditorOPSuspense(code);
  SetItemEnable(kOK, valid != 0);
}

void CGetCreditorOPSuspense::After() {
  ValidityCheck();
  if (!valid) return;
  Str255 code;
  GetTextString(kAccount, code, kSuspenseLength);
  WriteCreditorOPSuspense(code);
  CForm::After();
}

// The dialog hands its account over through the document setting, which is read back here. On
// Cancel the caller's string is left as it was.
bool ConfirmCreditorOverpayment(CTrnForm* /*form*/, std::string& account) {
  if (!ModalForm(new CGetCreditorOPSuspense, CGetCreditorOPSuspense::kForm, nullptr, nullptr)) return false;
  Str255 code;
  ReadCreditorOPSuspense(code);
  account = PToStd(code);
  return !account.empty();
}
