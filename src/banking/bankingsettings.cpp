// The banking settings of the document globals: read straight from the record, written
// inside a session transaction of their own so that the journal keeps each change.
#include "banking/bankingsettings.h"

#include "database/session.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "model/records/recordqueries.h"

namespace {

constexpr tDBTransaction kRememberSettingsKind = 35;

std::string GlobalText(tGlobalText field) {
  Str255 text;
  gGlobals.Text(6, field, text);
  return PToStd(text);
}

// Australia keeps its own user ID; every other country the online-banking ID.
tGlobalText UserIDField(int country) {
  return country == kCountryAustralia ? banking_settings::kAustralianUserID
                                      : banking_settings::kOnlineBankingID;
}

void StoreGlobals(const std::function<void()>& change) {
  StSessionTransaction remember(kRememberSettingsKind);
  change();
  gGlobals.SectionsToModel();
  CSession::WriteGlobals(kDocGlobalsArea);
}

}  // namespace

std::string BankingUserID(int country) { return GlobalText(UserIDField(country)); }

std::string BankingOurName() { return GlobalText(banking_settings::kOurName); }

int16_t BankingPaymentFormatItem() { return gGlobals.Short(6, banking_settings::kPaymentFormatItemAt); }

void RememberBankingChoices(const tBankingRemembered& remembered) {
  StoreGlobals([&] {
    gGlobals.SetShort(6, banking_settings::kPaymentFormatItemAt, remembered.formatItem);
    gGlobals.SetText(6, banking_settings::kOurName, remembered.ourName.c_str());
  });
}

void RememberBankingUserID(int country, const std::string& id) {
  if (id == BankingUserID(country)) return;
  StoreGlobals([&] { gGlobals.SetText(6, UserIDField(country), id.c_str()); });
}
