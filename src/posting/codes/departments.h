// Product, job and currency references to an account moved onto one of its departments
// (or off every department) as the account's ledgers are reshaped.
#pragma once

#include <string>

#include "platform/mactypes.h"

struct tCodeChange;

// Points every product, job and currency reference to source at the account part of
// source, "-" and dept, or at the account part alone when dept is empty. A bare account
// code stands for every reference to the account, with or without department; an
// account-department code for that department's only. Announces Job, OffLedger and
// Product through the change.
void FixDeptAccountReferences(const std::string& source, const std::string& dept, tCodeChange& change);
