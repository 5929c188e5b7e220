// A name's new code carried into the records that name it: transactions, jobs (their
// client) and products (their supplier).
#pragma once

#include <string>

#include "platform/mactypes.h"

// Gives every transaction, job and product that carries the old name code the new one,
// posted transactions alike, touching no other field. Runs nested in the caller's database
// transaction, which announces the tables; a blank code is refused, and on false nothing
// is left written and why (when given) says why.
bool ConvertTransNames(ConstStringPtr oldCode, ConstStringPtr newCode, std::string* why = nullptr);
