// Money amounts as text for the printf family's money conversions, in the number
// formatter gFormat's format of that index. Before gFormat is made (early start-up)
// amounts are written in one fixed, locale-independent way: "," between thousands, "."
// before two decimals, a leading "-" for negatives and "$" in front for a format index
// with the currency-symbol flag.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mactypes.h"

std::string FormatAmountText(double amount, int16_t formatIndex);

// The code, a blank and the amount in format index 1 when the code is not empty;
// otherwise the amount in format index 129. Returns dest.
StringPtr FormatCurrencySymbolic(double amount, ConstStringPtr code, StringPtr dest);
