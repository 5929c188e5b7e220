// Currencies: which codes are known, their exchange rates period by period, converting
// amounts to and from the base currency, the accounts that take exchange differences,
// the preferred bank accounts, and amounts shown with their currency. A rate is how many
// units of the currency one unit of the base currency buys. The base currency has no
// record and converts at 1.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/text/numformat.h"
#include "model/document/perdata.h"
#include "platform/mactypes.h"

// The error code of the Exception thrown for a currency without a usable rate.
inline constexpr int32_t kZeroRateError = int32_t(MakeFourCC("rate"));

// A foreign currency: a code with exactly one currency record.
bool IsGoodForeignCurrency(ConstStringPtr code);
// The empty code and the base currency (letter case ignored) are good too.
bool IsGoodCurrency(ConstStringPtr code);

// The rate of the currency for period p (0: the current period); 1 for the empty code,
// the base currency and a code without exactly one record. A rate of (nearly) zero, as
// a rate never set or one older than the periods kept reads, is refused: it is logged
// and shown, and Exception(kZeroRateError) ends the operation that asked.
double GetCurrencyRateForPeriod(ConstStringPtr code, tPeriod p);
// The same rate, quietly 0 where GetCurrencyRateForPeriod would refuse it.
double CurrencyRateOrZero(ConstStringPtr code, tPeriod p);
// At the rate of the period that holds today; both refuse a zero rate as above.
double ToBaseCurrency(double amount, ConstStringPtr code);
double FromBaseCurrency(double amount, ConstStringPtr code);
// To the cent, as stored.
double CurrencyRound(double amount, ConstStringPtr code);
// Whether x and y agree to n + 1 places: absolutely when either is 0, else relatively.
bool Equal(double x, double y, int16_t n);

// "account-~~DEL": the ledger that takes an account's currency differences.
void GetDeltaAccount(ConstStringPtr account, StringPtr out);
// The currency's linked accounts for unrealised and realised differences.
void GetUnrealisedAccount(ConstStringPtr code, StringPtr out);
void GetRealisedAccount(ConstStringPtr code, StringPtr out);
// The currency of an account or "account-dept" code; empty in a single-currency document.
void GetCurrencyForAccount(ConstStringPtr account, StringPtr out);
// kind: CP for payments, CR for receipts (two-letter codes).
void SetPreferredBankForCurrency(ConstStringPtr code, uint16_t kind, ConstStringPtr bank);
// Without a preferred one, the first bank account in the currency.
void GetPreferredBankForCurrency(ConstStringPtr code, uint16_t kind, StringPtr out);

// An amount in a number format with its currency code. The P-string form shows any
// code given; the standard-string form leaves out the base currency's.
StringPtr FormatCurrency(double amount, ConstStringPtr code, tFmtIndex format, StringPtr dest);
std::string FormatCurrency(double amount, ConstStringPtr code, tFmtIndex format);
// A foreign amount with its code in format 1, else the amount with the currency symbol
// (format 129). The P-string form is in foundation/moneytext.h.
std::string FormatCurrencySymbolic(double amount, ConstStringPtr code);
// Always "code amount" in format 1: the foreign code given or else the base currency;
// no code at all (a leading blank) in a single-currency document.
std::string FormatCurrencyAlways(double amount, ConstStringPtr code);

// The document's base currency (empty with no document open) and multi-currency flag.
void BaseCurrency(StringPtr code);
bool MultiCurrencyEnabled();
