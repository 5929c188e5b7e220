// The write-off dialog over its block: the period pop-up follows the date, each account
// field completes its code and shows the account's name, and OK needs every enabled account
// to name one ledger of an account that is not a system account.
#include "posting/corrections/writeoffform.h"

#include <cstring>

#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/xpopup.h"
#include "framework/forms/xedittext.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autofill.h"
#include "model/ledgers/accounts.h"
#include "model/document/docglobals.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "platform/alert.h"
#include "posting/corrections/writeoff.h"

namespace {

// One byte of the block's account fields holds the length, so a code may have one character fewer
// than the field has bytes. The same limit governs typing and copying back, which keeps After
// within the block's arrays.
constexpr int16_t kWriteOffAccountLength = kAccountDeptBytes - 1;
constexpr tFilterID kWriteOffFilter = 24;

// The code as a ledger's Concat: "-" appended when it holds none.
void WriteOffLedgerKey(ConstStringPtr code, StringPtr key) {
  CopyPString(code, key);
  const int16_t dash = Position(key, '-', 1);
  // "1200" becomes "1200-", while "1200-NY" stays as it is. At 255 characters nothing is appended,
  // since the length byte would wrap to 0.
  if (dash <= 0 && key[0] < 255) key[++key[0]] = '-';
}

}  // namespace

void CWriteOffConf::Setup(CObject* data) {
  CForm::Setup(data);
  SetDate(kDate, int32_t(block_->date));
  if (auto* periods = dynamic_cast<CPopup*>(GetPane(kPeriod))) {
    AppendUnlockedPerNames(*periods, false, false);
    // The menu lists only unlocked periods, so its item numbers are not period numbers:
    // UnlockedPerEncode translates here and UnlockedPerDecode turns the choice back in After.
    const int16_t item = UnlockedPerEncode(block_->period);
    periods->PSetDfltItem(item);
    SelectMenuItem(kPeriod, item);
  }
}

void CWriteOffConf::Before(CObject* data) {
  // Nine characters plus the length byte fill the block's ten-byte analysis.
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kAnalysis))) field->SetLengthLimit(9);
  SetTextString(kAnalysis, block_->analysis);
  SetTextString(kDescription, block_->description);
  for (int16_t item : {kDebtorAccount, kCreditorAccount})
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) field->SetLengthLimit(kWriteOffAccountLength);
  SetTextString(kDebtorAccount, block_->debtorWriteOffAccount);
  SetTextString(kCreditorAccount, block_->creditorWriteOffAccount);
  if (!block_->hasDebtorInvoices)
    for (int16_t item : {kDebtorLabel, kDebtorAccount}) DisableItem(item);
  if (!block_->hasCreditorInvoices)
    for (int16_t item : {kCreditorLabel, kCreditorAccount}) DisableItem(item);
  CForm::Before(data);
  // Called directly so that the starting codes show their account names and OK gets its state
  // before the user touches a field.
  ItemHit(kDebtorAccount);
  ItemHit(kCreditorAccount);
  GoToField(block_->hasDebtorInvoices ? kDebtorAccount : kCreditorAccount);
}

void CWriteOffConf::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (item == kDebtorAccount || item == kCreditorAccount) {
    auto* field = dynamic_cast<CXEditText*>(GetPane(item));
    // Completion runs only on an edited field, so the calls from Before and ExitTextField do not
    // rework a code that has not changed.
    if (field && field->IsChanged()) {
      AutoFillAcctOrAccDept(field, 1);
      Str255 code;
      GetTextString(item, code, kWriteOffAccountLength);
      if (HoldsWildcard(code)) {
        CheckAccount(field, 1, 1, kWriteOffFilter);
        GetTextString(item, code, kWriteOffAccountLength);
        while (code[0] > 0 && Position(code, '@', 1) > 0) --code[0];
        SetTextString(item, code);
      }
    }
    // The name starts empty, so clearing the code also clears the name shown beside it.
    Str255 code, name = {0};
    GetTextString(item, code, kWriteOffAccountLength);
    if (code[0] != 0) FullAccountName(code, name);
    SetTextString(item == kDebtorAccount ? kDebtorName : kCreditorName, name);
  }
  ValidityCheck();
}

bool CWriteOffConf::ExitTextField(int16_t item) {
  auto* field = dynamic_cast<CXEditText*>(GetPane(item));
  if (item == kDate) {
    tDate date = tDate(GetDate(kDate));
    if (date == 0) {
      platform::Beep();
      return false;
    }
    // The period follows only an edited date; a period picked by hand survives leaving an
    // untouched date field.
    if (field && field->IsChanged()) {
      const tPeriod period = gPeriods.FindPeriod(date, true);
      // Refusing here keeps the user in the date field and leaves the period menu as it was.
      if (!CheckDateVsPeriod(date, period, false)) return false;
      SelectMenuItem(kPeriod, UnlockedPerEncode(period));
    }
  }
  if ((item == kDebtorAccount || item == kCreditorAccount) && field) {
    if (field->IsChanged() && !CheckTypeAccount(field, kAnyAccountType, nullptr, 0, kWriteOffFilter, nullptr, nullptr))
      return false;
    // Repeated after the check so that the name and OK match the code the field now holds.
    ItemHit(item);
  }
  return CForm::ExitTextField(item);
}

// Reads the ledgers of the account part and counts those whose whole Concat equals the key. "1200"
// is looked up as "1200-", so a ledger "1200-NY" does not count for it. No match or several refuse
// the code, as does an account with a system type.
bool UsableWriteOffAccount(ConstStringPtr code) {
  if (!code || code[0] == 0) return false;
  Str255 key, account;
  WriteOffLedgerKey(code, key);
  ExtractAccount(key, account);
  int ledgers = 0;
  Records().ReadLedgersOf(account, [&](CLedger& ledger) {
    Str255 concat;
    ledger.RConcat(concat);
    if (MatchPStrings(concat, key) == 0) ++ledgers;
  });
  uint16_t system = 0;
  Records().ReadAccount(account, [&](CAccount& a) { system = a.RSystem(); });
  return ledgers == 1 && SystemAccountType(system) == 0;
}

bool CWriteOffConf::Usable(int16_t item) {
  Str255 code;
  GetTextString(item, code, kWriteOffAccountLength);
  return UsableWriteOffAccount(code);
}

void CWriteOffConf::ValidityCheck() {
  // A kind of invoice missing from the selection needs no account, so its disabled field may stay
  // empty without blocking OK.
  valid = (!block_->hasDebtorInvoices || Usable(kDebtorAccount)) &&
          (!block_->hasCreditorInvoices || Usable(kCreditorAccount));
  SetItemEnable(kOK, valid != 0);
}

// Checks the tax code of each account in use before anything is stored. A code of exactly "*"
// refuses the form, unless tax processing is suppressed for the document: the alert names the
// account, the cursor goes to its field, and clearing valid with an early return leaves the
// caller's block untouched.
void CWriteOffConf::After() {
  const bool suppressed = gDocGlobals && gDocGlobals->gstProcessingSuppressed;
  for (int16_t item : {kDebtorAccount, kCreditorAccount}) {
    if (item == kDebtorAccount ? !block_->hasDebtorInvoices : !block_->hasCreditorInvoices) continue;
    Str255 code, account, taxCode;
    GetTextString(item, code, kWriteOffAccountLength);
    ExtractAccount(code, account);
    LookupAccountTaxRate(account, taxCode);
    if (taxCode[0] == 1 && taxCode[1] == '*' && !suppressed) {
      SetAlertParams(PToStd(account));
      StdAlert(2, 134);
      GoToField(item);
      valid = 0;
      return;
    }
  }
  // From here on every check has passed, so the block is written as a whole.
  block_->date = tDate(GetDate(kDate));
  block_->period = UnlockedPerDecode(SelectedMenuItem(kPeriod));
  GetTextString(kAnalysis, block_->analysis, 9);
  GetTextString(kDescription, block_->description, 255);
  GetTextString(kDebtorAccount, block_->debtorWriteOffAccount, kWriteOffAccountLength);
  GetTextString(kCreditorAccount, block_->creditorWriteOffAccount, kWriteOffAccountLength);
  CForm::After();
}

bool AskWriteOff(tWriteOffConfPB& block) {
  if (gNoGUI) return true;
  return ModalForm(new CWriteOffConf(&block), CWriteOffConf::kForm, nullptr, nullptr);
}
