// The questions the account window asks of the rest of the document before it lets an
// account become a header account: each check's refusal is the coach tip the window shows.
#pragma once

#include <functional>
#include <string>

#include "platform/mactypes.h"

class CLedger;

// The first reason the account (its code and system type) cannot become a header
// (non-posting) account, as the tip the user is shown; empty when it can.
std::string HeaderAccountRefusal(ConstStringPtr code, uint16_t system);

// The refusals, in the order the checks make them.
inline constexpr const char* kInUseControlTip = "In-use controls accounts can't be header-only accounts";
inline constexpr const char* kTooFewOfTypeTip =
    "You can only make a system account a header-only account if you have a number of accounts of this type.";
inline constexpr const char* kBalanceTip = "Account balance must be zero to set this option.";
inline constexpr const char* kControlOrDefaultTip =
    "Can't set an account as a header account when it is in use as a control or default account.";

// Whether each ledger of the account (every department) closed every past year end still
// held within ±0.0001 of zero: what a change between the two classes of types needs.
bool LedgersClosedAtZero(ConstStringPtr code);

// Visits each ledger whose Concat matches the pattern ("code-@" every department, "code-"
// the plain one), read, with its lock when asked; visit answers false to stop.
void EachLedgerMatching(ConstStringPtr pattern, bool lock, const std::function<bool(CLedger&)>& visit);

// Records of the table whose text field matches the pattern ("@" ends a pattern, letter
// case ignored), counted.
int32_t CountMatching(int16_t table, int16_t field, ConstStringPtr pattern);
// Whether any record matches; through the field's index, without a selection, when it has one.
bool AnyMatching(int16_t table, int16_t field, ConstStringPtr pattern);
// Whether a record's field holds the account's code, alone or followed by "-" and a
// department.
bool AnyAccountUse(int16_t table, int16_t field, ConstStringPtr code);
