// The banking settings the document keeps in its globals: the places no other part of the
// program claims, named once here so that the windows of banking read and write them alike.
// The payment file export remembers its last format, the originator name and the two user
// IDs (the Australian one, and every other country's online-banking ID).
#pragma once

#include <cstdint>
#include <string>

#include "app/document/globals.h"

namespace banking_settings {
// Section 6 texts (the length byte included in the width).
inline constexpr tGlobalText kOurName{726, 32};         // the originator name, at most 31
inline constexpr tGlobalText kAustralianUserID{758, 8};  // at most 7
inline constexpr tGlobalText kOnlineBankingID{1326, 32};  // at most 31
// Section 6, a 16-bit item of the payment file format menu, after the statement import
// window's last importer title (1080-1109).
inline constexpr uint32_t kPaymentFormatItemAt = 1110;
}  // namespace banking_settings

// The originator's user ID for the document's country: the Australian user ID in
// Australia, the online-banking ID elsewhere.
std::string BankingUserID(int country);
std::string BankingOurName();
int16_t BankingPaymentFormatItem();

// What the payment file dialog remembers after an export, written as one journalled change
// of the globals.
struct tBankingRemembered {
  int16_t formatItem = 0;
  std::string ourName;
};
void RememberBankingChoices(const tBankingRemembered& remembered);
// The user ID typed for the country, stored where BankingUserID reads it.
void RememberBankingUserID(int country, const std::string& id);
