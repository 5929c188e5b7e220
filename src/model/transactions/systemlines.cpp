// The system lines of a transaction and the helpers over a transaction's lines.
#include "model/transactions/systemlines.h"

#include <algorithm>
#include <cmath>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/records/record.h"

double DollarRound(double amount) {
  int48 stored{};
  // The round trip through the stored money format does the rounding; the sign comes off first so
  // that an amount and its negative round to the same size.
  Num2Fi48(std::fabs(amount), stored);
  double rounded = 0;
  Fi482Num(stored, rounded);
  return amount < 0 ? -rounded : rounded;
}

tDate CalcDueDate(tDate date, int16_t days) {
  if (days >= 0) return date + tDate(days) * 86400u;
  DateTimeRec parts;
  SecondsToDate64(date, parts);
  // With days at -20, a date of 15 March becomes 20 April. Widening before the negation keeps
  // -32768 from overflowing, and the cap then holds it at 32767.
  parts.day = int16_t(std::min<int32_t>(-int32_t(days), INT16_MAX));
  // A December date gives month 13 here, so the parts must pass through FixDateRec before they
  // become seconds again.
  parts.month = int16_t(parts.month + 1);
  FixDateRec(parts);
  int64_t seconds = 0;
  DateToSeconds64(parts, seconds);
  return tDate(seconds);
}

void GetAccountTaxCode(ConstStringPtr code, StringPtr taxCode) {
  // Cleared before code is read, so the two must not share a buffer.
  taxCode[0] = 0;
  Str255 account;
  ExtractAccount(code, account);
  LookupAccountTaxRate(account, taxCode);
}

void TransTypeName(uint16_t shortType, StringPtr text, int16_t width) {
  struct Names {
    uint16_t type;
    const char* wide;    // 91 points or more
    const char* medium;  // 71 to 90
    const char* narrow;  // 41 to 70; null: the code
  };
  static const Names kNames[] = {
      {TwoLetterCode("CI"), "Purchase Invoice", "Purch Inv", nullptr},
      {TwoLetterCode("DI"), "Sales Invoice", "Sales Inv", nullptr},
      {TwoLetterCode("PO"), "Purchase Order", "PO", "PO"},
      {TwoLetterCode("SO"), "Sales Order", "SO", "SO"},
      {TwoLetterCode("CP"), "Payment", "Payment", "Pmt"},
      {TwoLetterCode("CR"), "Receipt", "Receipt", "Rcpt"},
      {TwoLetterCode("JN"), "Journal", "Journal", "Jnl"},
      {TwoLetterCode("QU"), "Quote", "Quote", "Quo"},
  };
  // The code goes in first as the fallback for narrow widths, unlisted types and null names: at 60
  // points CI stays as its code while JN becomes "Jnl".
  Type2Str(shortType, text);
  if (width < 41) return;
  for (const Names& names : kNames) {
    if (names.type != shortType) continue;
    const char* name = width >= 91 ? names.wide : width >= 71 ? names.medium : names.narrow;
    if (name) StdToP(name, text);
    return;
  }
}
