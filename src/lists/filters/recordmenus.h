// Pop-up menus built from records, for the windows that offer a choice of them: a field of
// every record of a selection, the bank accounts a receipt or payment may use (with their
// balances), the receivables and payables control accounts of a currency, the stock
// locations and the document's contact roles. Also the small helpers between selections
// and string lists, and the company's address on one line for cheques and statements.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mactypes.h"

class CList;
class CPopup;
class CRecord;
class CSet;
class CStringList;
namespace platform {
class Menu;
}

// --- Selections as menus and lists ---

// One item per record of the record's selection, in its order: the field as text, taken as
// it stands (no character of it is menu syntax).
void SelectionToMenu(CRecord* record, int16_t field, CPopup* popup);
// The field of every record joined with ";", as a menu definition.
std::string SelectionToMenuString(CRecord* record, int16_t field);
// A new string list of the field of every record (the caller disposes of it).
CStringList* SelectionToList(CRecord* record, int16_t field);
void AppendSelToList(CStringList* list, CRecord* record, int16_t field);
// Removes from the list, and disposes of, every item whose position (from 0) the set lacks.
void UseSelectedStrings(CList* list, CSet* set);
// Empties the set, then selects the position (from 0) in `all` of every string of `used`
// that `all` holds (letter case ignored).
void SelectUsedStrings(CStringList* all, CStringList* used, CSet* set);

// --- Bank accounts ---

// The bank menu's state, shared with the windows that use it: the account OneBank_Proc
// accepts, the currency Currency_Proc looks for, and the item of the last account listed
// in that currency (0 for none).
extern Str255 one_bank;
extern Str255 sBank_Currency;
extern int16_t sBank_Currency_Index;

// Which accounts a bank menu lists; each is handed an account record and tests its Flags
// values 1 and 2 and its currency.
using tBankPredicate = bool (*)(CRecord* account);
bool OneBank_Proc(CRecord* account);              // the code one_bank (letter case ignored)
bool UnBanked_Proc(CRecord* account);             // Flags 2 set, no currency of its own
bool RealBank_Proc(CRecord* account);             // Flags 2 clear, no currency of its own
bool AllCurrencies_Proc(CRecord* account);        // Flags 2 clear
bool AllCurrenciesAndUnbanked_Proc(CRecord* account);  // every account
bool Reconcile_Proc(CRecord* account);            // Flags 1 clear
bool Currency_Proc(CRecord* account);             // Currency sBank_Currency
bool Currency_RealBank_Proc(CRecord* account);    // that, and Flags 2 clear

// One item per account of the record's selection: "code: description", then ": " and the
// balance of its ledger this period in its currency when the user may see balances. An
// account in sBank_Currency sets sBank_Currency_Index to its item.
void BankSelectionToMenu(CRecord* account, CPopup* popup);
// Fills the pop-up with the bank accounts (System BK) the predicate accepts (null: those
// without a currency of their own), leaving out header accounts and codes starting "~"
// unless that leaves none; by code. Selects the document's default bank. Answers the codes
// in menu order (the caller disposes of the list).
CStringList* MakeBankMenuList(CPopup* popup, tBankPredicate predicate);

// --- Control accounts ---

// The ";"-joined codes of the control accounts of a system type ("AR" or "AP", two letters
// packed) in a currency (empty: the local one): header accounts and codes starting "~" left
// out unless that leaves none in the currency; by code.
std::string Serverside_ARAP_Menu(ConstStringPtr currency, uint16_t systemType);
// Appends the currency's receivables control accounts to one pop-up and its payables ones
// to the other.
void Build_ARAP_Menus(ConstStringPtr currency, CPopup* receivables, CPopup* payables);

// --- Stock locations ---

// Appends the non-empty members of the list "Stock Locations", by item.
void BuildLocationMenu(platform::Menu* menu);

// --- Contact roles ---

// The pop-up of the document's roles, ticked for the mask: when empty it is given
// "None Specified", a separator line and the roles; item 1 then names the mask's roles
// ("None Specified" for none) and item 3 + n is ticked for role n.
void BuildCheckedContactRolesPopup(CPopup* popup, int16_t mask);
// Appends the document's role names.
void BuildContactRolesPopup(CPopup* popup);

// --- The company ---

// The company's name and its first two address lines, each line after the separator, then
// ". Ph. " and its phone number; into a P-string of 256 bytes.
void AddressString(StringPtr out, ConstStringPtr separator);
