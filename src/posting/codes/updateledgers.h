// The one road by which a change of the chart of accounts reaches every record that carries
// a code: ledgers made and deleted for new and deleted accounts, new account, category,
// department, group and classification codes carried through ledgers, detail lines,
// transactions, names, products, jobs, currencies, tax rates, bank reconciliations and
// auto-allocation rules, accounts moving into and out of department groups, and an account
// merged into another.
//
// Each call runs in a nested abortable database transaction inside its caller's: a refusal
// or a failure takes back its own writes and answers false with the text, so the caller can
// take back its master record too. A refused record lock or a failed write is caught the
// same way.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mactypes.h"

// What changed; the values are the interface.
enum chgSelector : uint8_t {
  chgNewAccount = 0,       // from ignored, to: the new account's code
  chgDeleteAccount = 1,    // from: the deleted account's code
  chgAccountCode = 2,      // from: old code, to: new code (the account already has it)
  chgMergeAccounts = 3,    // from: account merged away, to: target account or account-department
  chgDeptCode = 4,         // from: old department code, to: new
  chgGroupCode = 5,        // from: old group code, to: new
  chgCategoryCode = 6,     // from: old category code, to: new
  chgClassCode = 7,        // from: old classification code, to: new
  chgGroupDepts = 8,       // from: group whose departments changed, to: receiving department
  chgDeptGroups = 9,       // from: department linked into groups
  chgAccountGroup = 10,    // from: account whose group changed, to: receiving department
  chgAccountCategory = 11, // from: account code, to: its new category
  chgDeptClass = 12,       // from: department code, to: its new classification
};

// Carries one change through the document. A kind above 12 does nothing and answers true.
// On false, why (when given) holds the text the user is told; nothing of the change is
// left written.
bool UpdateLedgers(uint8_t kind, ConstStringPtr from, ConstStringPtr to, std::string* why = nullptr);

// Importers switch the progress window off around bulk work: with it off each record
// instead lets the event loop run once.
void UpdateLedger_Messages(uint8_t on);
bool UpdateLedgerMessagesOn();
// With the messages off, the longest an engine step that walks no records of its own (an
// index search, the tabulation of a large selection) keeps the event loop waiting, in
// milliseconds; tests shorten it.
extern uint32_t gCodeChangeYieldInterval;

// Binds the start-up's hook (the ledgers of control accounts made at open).
void InstallCodeChangeHooks();
