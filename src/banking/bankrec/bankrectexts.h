// The reconciliation window's own alert texts, authored in their string list
// (resources/strings/162.txt): one name for each item, in the list's order.
#pragma once

#include <cstdint>
#include <string>

enum class tBankRecText : int16_t {
  kNotSaved = 1,
  kNotFinalised,
  kHoldNotChanged,
  kHoldLockedElsewhere,
};

std::string BankRecText(tBankRecText item);
