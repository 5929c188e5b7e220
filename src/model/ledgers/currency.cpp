// Currencies. Each question searches the currency records afresh; the document keeps
// no currency state of its own beyond its base currency and the multi-currency flag.
#include "model/ledgers/currency.h"

#include <cmath>

#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/moneytext.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "model/document/docglobals.h"
#include "model/document/documentqueries.h"
#include "model/ledgers/offledger.h"
#include "model/ledgers/periods.h"
#include "model/records/record.h"

namespace {

// Compared by magnitude in CurrencyRateOrZero: a stored rate of 0.000004 is answered as exactly 0,
// while 0.00002 passes unchanged.
constexpr double kSmallestRate = 0.00001;
// Counted in characters, without the length byte of a P-string; buffers holding such a code need
// one byte more.
constexpr int16_t kBankCodeLength = 7;

bool IsEmpty(ConstStringPtr code) { return code == nullptr || code[0] == 0; }

// MatchPStrings answers 0 for a match. With no document open the base reads as empty, so a
// non-empty code then counts as foreign.
bool IsBaseCurrency(ConstStringPtr code) {
  Str255 base;
  BaseCurrency(base);
  return MatchPStrings(code, base) == 0;
}

// A code given that names a currency other than the base one.
bool IsForeignCode(ConstStringPtr code) { return !IsEmpty(code) && !IsBaseCurrency(code); }

// Counts every record of the code instead of stopping at the first, so that IsGoodForeignCurrency
// can tell a single record from duplicates as well as from none.
int32_t CountCurrencyRecords(ConstStringPtr code) {
  int32_t count = 0;
  Queries().ForEachCurrency(code, [&](COffLedger&) { ++count; });
  return count;
}

// Visits the first currency record of the code only; false when there is none.
template <typename Visit>
bool WithFirstCurrencyRecord(ConstStringPtr code, Visit visit) {
  // The visitor has no way to end the walk, so the flag makes it pass over later records. It is
  // set after the visit, which is why only the first record reaches the caller's function.
  bool found = false;
  Queries().ForEachCurrency(code, [&](COffLedger& record) {
    if (!found) visit(record);
    found = true;
  });
  return found;
}

// Logs, then shows the alert, then throws. It never returns, and GetCurrencyRateForPeriod depends
// on that to keep a zero rate from reaching its callers.
[[noreturn]] void RefuseZeroRate(ConstStringPtr code, tPeriod p) {
  Str255 period;
  gPeriods.LongName(p, period);
  std::string currency = PToStd(code);
  ConsoleOutput("[ERROR] zero rate! %s has no exchange rate for period %s", currency.c_str(),
                PToStd(period).c_str());
  std::string text = "The exchange rate of " + currency + " for period " + PToStd(period) +
                     " is zero or has never been set. Set the currency's rate for that period "
                     "and try again.";
  SimpleAlert("Exchange rate missing", text.c_str(), 0);
  throw Exception(kZeroRateError, "zero rate!");
}

std::string AmountText(double amount, tFmtIndex format) { return FormatAmountText(amount, format); }

}  // namespace

void BaseCurrency(StringPtr code) {
  if (gDocGlobals) {
    // The limit is the size of the stored field, not of the destination, so the caller's buffer
    // must be at least that large; the callers here pass a Str255.
    CopyPStringLL(gDocGlobals->baseCurrency, code, sizeof gDocGlobals->baseCurrency);
  } else {
    code[0] = 0;
  }
}

bool MultiCurrencyEnabled() { return gDocGlobals && gDocGlobals->multiCurrencyEnabled; }

bool IsGoodForeignCurrency(ConstStringPtr code) {
  return !IsEmpty(code) && CountCurrencyRecords(code) == 1;
}

bool IsGoodCurrency(ConstStringPtr code) {
  return IsEmpty(code) || IsBaseCurrency(code) || IsGoodForeignCurrency(code);
}

// Reads the rate and counts the records in one walk. Two records holding 1.5 and 1.6 give 1, not
// 1.5, because a duplicated code has no single rate.
double CurrencyRateOrZero(ConstStringPtr code, tPeriod p) {
  if (!IsForeignCode(code)) return 1.0;
  // Must come before the walk: COffLedger::RBalance turns p straight into a slot and does not
  // treat 0 as the current period.
  if (p == 0) p = gPeriods.CurrentPeriod();
  int32_t count = 0;
  double rate = 1.0;
  Queries().ForEachCurrency(code, [&](COffLedger& record) {
    if (++count == 1) rate = record.RBalance(p);
  });
  if (count != 1) return 1.0;
  return std::fabs(rate) >= kSmallestRate ? rate : 0.0;
}

double GetCurrencyRateForPeriod(ConstStringPtr code, tPeriod p) {
  const double rate = CurrencyRateOrZero(code, p);
  // The exact comparison with 0.0 is sound because CurrencyRateOrZero has already turned every
  // rate below the threshold into exactly 0. The period is worked out again so that the message
  // names a real period, not 0.
  if (rate == 0.0) RefuseZeroRate(code, p == 0 ? gPeriods.CurrentPeriod() : p);
  return rate;
}

// Divides, since a rate counts foreign units per base unit: at rate 2, 100 foreign becomes 50
// base. A zero rate throws before the division takes place.
double ToBaseCurrency(double amount, ConstStringPtr code) {
  return amount / GetCurrencyRateForPeriod(code, gPeriods.CurrentPeriodByDate());
}

double FromBaseCurrency(double amount, ConstStringPtr code) {
  return GetCurrencyRateForPeriod(code, gPeriods.CurrentPeriodByDate()) * amount;
}

// Rounds by converting to the stored fixed-point form and back, so the result is exactly what a
// money field would hold. The code is ignored: every currency rounds alike.
double CurrencyRound(double amount, ConstStringPtr) {
  int48 stored;
  Num2Fi48(amount, stored);
  double rounded;
  Fi482Num(stored, rounded);
  return rounded;
}

// With n = 4 the tolerance is 0.00001, applied to the difference of the base-10 logarithms. 1 and
// 1.00002 differ by about 0.0000087 and agree; 1 and 1.00003 differ by about 0.000013 and do not.
bool Equal(double x, double y, int16_t n) {
  double tolerance = std::pow(10.0, -(n + 1));
  // Zero has no finite logarithm, so it must be handled before the relative comparison.
  if (x == 0 || y == 0) return std::fabs(x - y) < tolerance;
  // Rates compare relatively; amounts of opposite sign never agree.
  if ((x < 0) != (y < 0)) return false;
  return std::fabs(std::log10(std::fabs(x)) - std::log10(std::fabs(y))) <= tolerance;
}

void GetDeltaAccount(ConstStringPtr account, StringPtr out) {
  psprintf(out, "%#s-~~DEL", account);
}

void GetUnrealisedAccount(ConstStringPtr code, StringPtr out) {
  // Cleared first, so that a code without a record leaves an empty account instead of whatever the
  // buffer held.
  out[0] = 0;
  WithFirstCurrencyRecord(code, [&](COffLedger& record) { record.RLinkedU(out); });
}

void GetRealisedAccount(ConstStringPtr code, StringPtr out) {
  out[0] = 0;
  WithFirstCurrencyRecord(code, [&](COffLedger& record) { record.RLinkedR(out); });
}

void GetCurrencyForAccount(ConstStringPtr account, StringPtr out) {
  out[0] = 0;
  if (!MultiCurrencyEnabled()) return;
  // A department suffix goes: cut from the end while a "-" remains.
  Str255 code;
  // Works on a copy because the loop shortens the string through its length byte. "1200-10" loses
  // "0", "1" and "-" and stops at "1200"; a code with two hyphens is cut back to the part before
  // the first.
  CopyPString(account, code);
  while (code[0] > 0 && Position(code, '-', 1) != 0) --code[0];
  Queries().AccountCurrency(code, out);
}

void SetPreferredBankForCurrency(ConstStringPtr code, uint16_t kind, ConstStringPtr bank) {
  // Seven characters plus the length byte; the bounded copy keeps a longer bank code from
  // overrunning the buffer.
  unsigned char cut[kBankCodeLength + 1];
  CopyPStringLL(bank, cut, sizeof cut);
  // A kind other than CP or CR changes neither field, yet still counts as found because the record
  // exists.
  bool found = Queries().UpdateCurrency(code, [&](COffLedger& record) {
    if (kind == TwoLetterCode("CP")) record.SetText(COffLedger::kPreferredBankCP, cut);
    if (kind == TwoLetterCode("CR")) record.SetText(COffLedger::kPreferredBankCR, cut);
  });
  if (!found) ConsoleOutput("[ERROR] currency missing");
}

void GetPreferredBankForCurrency(ConstStringPtr code, uint16_t kind, StringPtr out) {
  out[0] = 0;
  bool found = WithFirstCurrencyRecord(code, [&](COffLedger& record) {
    if (kind == TwoLetterCode("CP")) record.GetText(COffLedger::kPreferredBankCP, out);
    if (kind == TwoLetterCode("CR")) record.GetText(COffLedger::kPreferredBankCR, out);
  });
  if (!found) ConsoleOutput("[ERROR] currency missing");
  // Reached whenever nothing was filled in: the preferred field is empty, the kind is neither CP
  // nor CR, or the currency has no record. In the last case the error has already been logged.
  if (out[0] == 0) Queries().FirstBankAccountIn(code, out);
}

// Formatting.

StringPtr FormatCurrency(double amount, ConstStringPtr code, tFmtIndex format, StringPtr dest) {
  Str255 amountText;
  StdToP(AmountText(amount, format), amountText);
  // Tests only for an empty code, not for the base currency, unlike the standard-string form
  // below.
  if (IsEmpty(code)) {
    CopyPString(amountText, dest);
  } else {
    psprintf(dest, "%#s %#s", code, amountText);
  }
  return dest;
}

std::string FormatCurrency(double amount, ConstStringPtr code, tFmtIndex format) {
  std::string text = AmountText(amount, format);
  return IsForeignCode(code) ? PToStd(code) + " " + text : text;
}

std::string FormatCurrencySymbolic(double amount, ConstStringPtr code) {
  if (IsForeignCode(code)) return PToStd(code) + " " + AmountText(amount, 1);
  return AmountText(amount, 129);
}

std::string FormatCurrencyAlways(double amount, ConstStringPtr code) {
  Str255 shown;
  if (!MultiCurrencyEnabled()) {
    shown[0] = 0;
  } else if (IsForeignCode(code)) {
    CopyPString(code, shown);
  } else {
    BaseCurrency(shown);
  }
  return PToStd(shown) + " " + AmountText(amount, 1);
}
