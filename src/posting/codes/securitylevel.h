// An account's security level spread to its postings: every detail line of the account
// takes the level, and each transaction of those lines the lowest level of its own lines.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mactypes.h"

// Gives every line of the account (any department) the level, then recomputes the level of
// each transaction the lines belong to: the lowest (signed) level among its lines that are
// not system lines, 32767 when it has none. Transactions whose level stays are not
// written. Runs nested in the caller's database transaction; on false (an empty code, a
// refused lock or write) nothing is left written and why (when given) says why.
bool UpdateSecurityLevel(ConstStringPtr account, int16_t level, std::string* why = nullptr);
