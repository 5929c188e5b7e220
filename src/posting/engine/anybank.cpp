/*
 * Picks a bank account in two stages: the document's own default for the transaction type, then a
 * scan of the account file. A default is copied out first and kept only if its account passes the
 * check; types other than CR and CP go straight to the scan. An account found by scanning is saved
 * in the globals, so a call can change the document.
 */
#include "posting/engine/anybank.h"

#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/document/docglobals.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transactiontypes.h"
#include "schema/schema.h"

namespace {

constexpr int16_t kAccountFlagBit2 = 0x0004;

// The stored code of a globals text field as a P-string, its length checked.
void GlobalCode(const unsigned char* stored, StringPtr out) {
  // Caps the length byte so that the copy stays inside the stored field.
  const uint8_t length = stored[0] < kBankAccountBytes ? stored[0] : uint8_t(kBankAccountBytes - 1);
  out[0] = length;
  for (int i = 1; i <= length; ++i) out[i] = stored[i];
}

// Whether the account exists in the home currency (and, when asked, lacks flag bit 2).
bool Usable(ConstStringPtr code, bool checkFlag) {
  // An empty currency code marks the home currency. The answer stays false unless the account is
  // read.
  if (code[0] == 0) return false;
  bool usable = false;
  Records().ReadAccount(code, [&](CAccount& account) {
    Str255 currency;
    account.RCurrency(currency);
    usable = currency[0] == 0 && !(checkFlag && account.TestFlags(kAccountFlagBit2));
  });
  return usable;
}

}  // namespace

void AnyBankAccount(uint16_t type, StringPtr out) {
  out[0] = 0;
  if (gDocGlobals == nullptr) return;
  if (type == kCR) {
    GlobalCode(gDocGlobals->receiptsBankAccount, out);
    if (Usable(out, true)) return;
  } else if (type == kCP) {
    GlobalCode(gDocGlobals->paymentsBankAccount, out);
    if (Usable(out, false)) return;
  }
  // Clears a rejected default, so that out is empty if the scan finds nothing.
  out[0] = 0;
  CSelection* selection = CSelection::New(kAccountFile, "");
  auto* account = new CAccount;
  account->IRecord(selection);
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    account->Read();
    if (account->ReadError() != noErr || account->RSystem() != TwoLetterCode("BK")) continue;
    Str255 code, currency;
    account->RCode(code);
    account->RCurrency(currency);
    if (code[0] == 0 || code[1] == '~' || currency[0] != 0 || account->TestFlags(kAccountFlagBit2)) continue;
    if (code[0] >= kBankAccountBytes) continue;  // would not fit the document's default
    CopyPString(code, out);
    break;
  }
  account->Dispose();
  selection->Dispose();
  if (out[0] == 0) return;
  // The text is set first, then carried into the model, then written out; a scan without a result
  // returns before this and leaves the globals alone.
  gGlobals.SetText(6, gtext::kPreferredBank, out);
  gGlobals.SectionsToModel();
  CSession::WriteGlobals(0);
}
