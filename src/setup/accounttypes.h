// The account type menu of the account window as data: what each entry stores in the
// account's Type and System, the entry an account loads into, the bank layer's base types,
// the two classes a type belongs to, and the account Flags bits the window edits.
#pragma once

#include <cstdint>

// The System of an account that is not a system account: two blanks.
inline constexpr uint16_t kBlankSystemType = 0x2020;

struct tTypeEntry {
  uint16_t type;
  uint16_t system;  // two blanks: not a system account
};

// Entries 1 to 10 and 12 to 16; null for the separator, the bank entry and any other.
const tTypeEntry* TypeEntryStores(int16_t entry);
// The entry an account shows: from its system type when it has one, else from its type;
// 0 when no entry stands for it.
int16_t TypeEntryOf(uint16_t type, uint16_t system);
// The bank layer's base type menu: 1 CA, 2 TA, 3 CL, 4 TL.
uint16_t BankBaseType(int16_t entry);
int16_t BankTypeEntry(uint16_t type);
// The base type of a type: a system code stored as a Type (older documents keep "BK",
// "AR" and the like there) counts as the type it stands for.
uint16_t BaseTypeOf(uint16_t type);
// CA, CL, FA, SF, TA and TL (a system code as its base type); every other type is of the income and expense class.
bool IsBalanceSheetType(uint16_t type);

// Account Flags bits.
inline constexpr int16_t kFlagNotReconciled = 1;
inline constexpr int16_t kFlagUnbanked = 2;
inline constexpr int16_t kFlagJobRequired = 4;
inline constexpr int16_t kFlagSharedCheques = 16;
inline constexpr int16_t kFlagNotDiscountable = 0x20;
inline constexpr int16_t kFlagHeader = int16_t(0x8000);
