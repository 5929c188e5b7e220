// The auto-fill entry points entry windows call while the user types: completion of a
// field from a table's cache, of an account or account-department code, and of an e-mail
// address from the address book.
#pragma once

#include <cstdint>
#include <string>

class CSelection;
class CXEditText;

// Completion from the table of the selection, with a filter of the cache lines' tags. The
// field becomes a completing one: an '@' typed at its end moves on, to the choice list.
void AutoFill(CXEditText* field, CSelection* selection, int16_t unused, std::string filter);
// An account code: from the accounts until a "-" is typed, then from the ledgers; with
// minusContinues the floater takes the account on '-'.
void AutoFillAcctOrAccDept(CXEditText* field, unsigned char minusContinues);
// The address being typed completed from the address book.
void AutoFillEmail(CXEditText* field);

// The tag filter that hides accounts above the logged-in user's security level.
const char* CompletionSecurityFilter();

// Where the address book comes from: the names' e-mail fields here, and the system's book
// through the e-mail output's hook (none: the names' alone). Carriage-return separated.
struct AddressBookHooks {
  std::string (*systemAddresses)() = nullptr;
};
extern AddressBookHooks gAddressBookHooks;
std::string GetAddressBook();
// Forgets the address book built for this run (tests; a document change).
void ForgetAddressBook();
