// The account type menu's table.
#include "setup/accounttypes.h"

#include <iterator>

#include "model/ledgers/accounts.h"
#include "model/records/record.h"

namespace {

// Translates between menu entry numbers and the type and system codes an account stores, for the
// account type menu and the four-entry bank menu. Entries count from 1 and the arrays from 0, so
// lookups subtract one. The bank menu search and the balance sheet test first pass a type through
// BaseTypeOf, so a system code stored as a type is compared by its base type.
constexpr uint16_t kBlank = TwoLetterCode("  ");

// Entry n at n - 1; entry 11 is the separator and 17 the bank account.
constexpr tTypeEntry kTypeEntries[] = {
    {TwoLetterCode("IN"), kBlank}, {TwoLetterCode("SA"), kBlank}, {TwoLetterCode("EX"), kBlank},
    {TwoLetterCode("CS"), kBlank}, {TwoLetterCode("CL"), kBlank}, {TwoLetterCode("CA"), kBlank},
    {TwoLetterCode("TL"), kBlank}, {TwoLetterCode("TA"), kBlank}, {TwoLetterCode("FA"), kBlank},
    {TwoLetterCode("SF"), kBlank}, {0, 0},
    {TwoLetterCode("SF"), TwoLetterCode("PL")}, {TwoLetterCode("CL"), TwoLetterCode("GR")},
    {TwoLetterCode("CA"), TwoLetterCode("GP")}, {TwoLetterCode("CL"), TwoLetterCode("AP")},
    {TwoLetterCode("CA"), TwoLetterCode("AR")},
};
constexpr int16_t kSeparatorEntry = 11, kBankEntry = 17;
constexpr uint16_t kBankTypes[] = {TwoLetterCode("CA"), TwoLetterCode("TA"), TwoLetterCode("CL"),
                                   TwoLetterCode("TL")};

}  // namespace

const tTypeEntry* TypeEntryStores(int16_t entry) {
  // The bank entry, 17, is one past the 16 array slots, so the size test refuses it along with
  // larger numbers.
  if (entry < 1 || entry == kSeparatorEntry || entry > int16_t(std::size(kTypeEntries))) return nullptr;
  return &kTypeEntries[entry - 1];
}

int16_t TypeEntryOf(uint16_t type, uint16_t system) {
  // A system code outranks the type: CL with GR gives 13, where CL alone gives 5. Codes not listed
  // here fall to 12, the PL entry.
  if (system != kBlank && system != 0) {
    if (system == TwoLetterCode("AP")) return 15;
    if (system == TwoLetterCode("AR")) return 16;
    if (system == TwoLetterCode("BK")) return kBankEntry;
    if (system == TwoLetterCode("GP")) return 14;
    if (system == TwoLetterCode("GR")) return 13;
    return 12;
  }
  for (int16_t entry = 1; entry < kSeparatorEntry; ++entry)
    if (kTypeEntries[entry - 1].type == type) return entry;
  return 0;
}

uint16_t BankBaseType(int16_t entry) {
  return entry >= 2 && entry <= 4 ? kBankTypes[entry - 1] : kBankTypes[0];
}

uint16_t BaseTypeOf(uint16_t type) {
  const uint16_t base = SystemAccountType(type);
  return base != 0 ? base : type;
}

int16_t BankTypeEntry(uint16_t type) {
  type = BaseTypeOf(type);
  for (int16_t entry = 1; entry <= 4; ++entry)
    if (kBankTypes[entry - 1] == type) return entry;
  // An unmatched type falls back to CA, as BankBaseType does for entries outside 1 to 4.
  return 1;
}

bool IsBalanceSheetType(uint16_t type) {
  type = BaseTypeOf(type);
  for (uint16_t t : {TwoLetterCode("CA"), TwoLetterCode("CL"), TwoLetterCode("FA"), TwoLetterCode("SF"),
                     TwoLetterCode("TA"), TwoLetterCode("TL")})
    if (t == type) return true;
  return false;
}
