// The tax code record: its fields in the record image, the walk over a combined code's
// formula, the rate of one code at a date, and whether a code may go.
#include "model/ledgers/taxrate.h"

#include <cmath>
#include <cstring>

#include "foundation/core/fail.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "schema/schema.h"
#include "model/ledgers/taxtable.h"

namespace {

// (1 + r)(1 + c) - 1 when compounding, else r + c; rates in percent, result a fraction.
double CombineRates(double rate, double second, bool compound) {
  // With 5 and 10 percent, compounding gives 1.05 × 1.10 - 1 = 0.155; adding gives 0.15.
  if (compound) return (1.0 + rate / 100.0) * (1.0 + second / 100.0) - 1.0;
  return (rate + second) / 100.0;
}

}  // namespace

CTaxRate::CTaxRate() : CRecord(kTaxRateFile) {}

StringPtr CTaxRate::RCode(StringPtr out) const {
  return TextOf(kTaxRateTaxCode, out);
}

void CTaxRate::WCode(ConstStringPtr code) {
  SetText(kTaxRateTaxCode, code);
}

// The Ex pair works on the paid account field, the In pair on kTaxRateRecAccount.
StringPtr CTaxRate::RAccountEx(StringPtr out) const {
  return TextOf(kTaxRatePaidAccount, out);
}

void CTaxRate::WAccountEx(ConstStringPtr account) {
  SetText(kTaxRatePaidAccount, account);
}

StringPtr CTaxRate::RAccountIn(StringPtr out) const {
  return TextOf(kTaxRateRecAccount, out);
}

void CTaxRate::WAccountIn(ConstStringPtr account) {
  SetText(kTaxRateRecAccount, account);
}

// Rate 1 holds before the changeover date and rate 2 from that date on; both are percentages.
// DatedRate chooses between them.
double CTaxRate::RRate1() const {
  return GetDouble(kTaxRateRate1);
}
void CTaxRate::WRate1(double rate) {
  SetDouble(kTaxRateRate1, rate);
}
double CTaxRate::RRate2() const {
  return GetDouble(kTaxRateRate2);
}
void CTaxRate::WRate2(double rate) {
  SetDouble(kTaxRateRate2, rate);
}
// The second rate that goes with rate 1, in percent. EffectiveTaxRate adds or compounds the two
// according to the record's flags.
double CTaxRate::RCombRate1() const {
  return GetDouble(kTaxRateCombineRate1);
}
void CTaxRate::WCombRate1(double rate) {
  SetDouble(kTaxRateCombineRate1, rate);
}
double CTaxRate::RCombRate2() const {
  return GetDouble(kTaxRateCombineRate2);
}
void CTaxRate::WCombRate2(double rate) {
  SetDouble(kTaxRateCombineRate2, rate);
}
tDate CTaxRate::RDate() const {
  return GetDate(kTaxRateDate);
}
void CTaxRate::WDate(tDate date) {
  SetDate(kTaxRateDate, date);
}

StringPtr CTaxRate::RName(StringPtr out) const {
  return TextOf(kTaxRateRateName, out);
}

void CTaxRate::WName(ConstStringPtr name) {
  SetText(kTaxRateRateName, name);
}

// The stored number is cast without a range check, so a value outside the enumeration comes
// through as it is.
tTaxType CTaxRate::RType() const {
  return tTaxType(GetShort(kTaxRateType));
}
void CTaxRate::WType(tTaxType type) {
  SetShort(kTaxRateType, int16_t(type));
}

StringPtr CTaxRate::RCombination(StringPtr out) const {
  return TextOf(kTaxRateCombination, out);
}

void CTaxRate::WCombination(ConstStringPtr formula) {
  SetText(kTaxRateCombination, formula);
}

// True when at least one bit of the mask is set, not only when all are.
bool CTaxRate::TestFlags(int16_t mask) const {
  return (GetShort(kTaxRateCombine) & mask) != 0;
}
// Replaces the whole flag field; a caller changing one flag must pass the others too.
void CTaxRate::WFlags(int16_t flags) {
  SetShort(kTaxRateCombine, flags);
}

void CTaxRate::WReceivedAmount(double tax, double net, double secondTierTax) {
  SetMoney(kTaxRateGSTReceived, tax);
  SetMoney(kTaxRateNetReceived, net);
  SetMoney(kTaxRatePSTReceived, secondTierTax);
}

void CTaxRate::WPaidAmount(double tax, double net, double secondTierTax) {
  SetMoney(kTaxRateGSTPaid, tax);
  SetMoney(kTaxRateNetPaid, net);
  SetMoney(kTaxRatePSTPaid, secondTierTax);
}

void CTaxRate::WReportCycle(int16_t start, int16_t end, tDate date) {
  SetShort(kTaxRateReportCycleStart, start);
  SetShort(kTaxRateReportCycleEnd, end);
  SetDate(kTaxRateReportDate, date);
}

// Start at 1 and pass each result back in until it is 0. For "A+B*C", position 1 gives "A" and
// returns 2, the place of the '+'; 2 gives "B" with '+' and returns 4; 4 gives "C" with '*' and
// returns 6; 6 is past the end and returns 0. subCode needs room for a whole formula.
int16_t CTaxRate::GetNextSubTax(int16_t position, StringPtr subCode, char& op) const {
  ConstStringPtr formula = TextAt(kTaxRateCombination);
  int16_t length = formula[0];
  // Set before the early return, so a caller that ignores the result, as EffectiveTaxPrimaryRate
  // does, still gets an empty code and '+'.
  subCode[0] = 0;
  op = '+';
  if (position < 1 || position > length) return 0;
  int16_t at = position;
  // Past position 1, position stands on the operator that ended the previous code, so the code
  // itself starts one further on.
  if (position != 1) {
    op = char(formula[position]);
    ++at;
  }
  int16_t read = 0;
  while (at <= length && formula[at] != '+' && formula[at] != '*') subCode[++read] = formula[at++];
  subCode[0] = static_cast<unsigned char>(read);
  // An empty code ends the walk: "A++B" gives "A" and then 0, and "B" is not reached.
  return read == 0 ? 0 : at;
}

// The changeover date itself already takes rate 2. The result is in percent, while the Effective
// methods give fractions.
double CTaxRate::DatedRate(tDate date) const {
  return date >= RDate() ? RRate2() : RRate1();
}

double CTaxRate::DatedCombRate(tDate date) const {
  return date >= RDate() ? RCombRate2() : RCombRate1();
}

double CTaxRate::EffectiveTaxRate(tDate date, const CTaxTab& table) const {
  if (RType() == kTaxCombined) return table.CombinedRate(*this, date);
  // The same test as in DatedRate and DatedCombRate, so the compound flag belongs to the same side
  // of the changeover as the rates.
  bool after = date >= RDate();
  return CombineRates(DatedRate(date), DatedCombRate(date),
                      TestFlags(after ? kCombineCompound2 : kCombineCompound1));
}

// For a combined code this is the rate of the first code in its formula. A plain code gives its
// dated rate without the second one.
double CTaxRate::EffectiveTaxPrimaryRate(tDate date, const CTaxTab& table) const {
  if (RType() != kTaxCombined) return DatedRate(date) / 100.0;
  Str255 sub;
  char op;
  GetNextSubTax(1, sub, op);
  return table.GetTaxRate(sub, date);
}

double CTaxRate::EffectiveTaxCombRate(tDate date, const CTaxTab& table) const {
  if (RType() != kTaxCombined) return 0;
  return EffectiveTaxRate(date, table) - EffectiveTaxPrimaryRate(date, table);
}

// Combines the rates of the first count codes of the given type in the formula, as a fraction; 0
// when none match. A plain code ignores count and its second rate.
double CTaxRate::SubrateForType(tDate date, const CTaxTab& table, tTaxType type,
                                int16_t count) const {
  if (RType() != kTaxCombined) return RType() == type ? DatedRate(date) / 100.0 : 0;
  // Starts at 1 so that both operators work on a growth factor, and the 1 is taken off at the end.
  // Matching rates of 0.05 and then 0.10 give 1.05 × 1.10 = 1.155 with '*' before the second, so
  // 0.155; with '+' they give 1.15, so 0.15.
  double accumulator = 1.0;
  int16_t counter = 1;
  Str255 sub;
  char op;
  for (int16_t at = GetNextSubTax(1, sub, op); at != 0; at = GetNextSubTax(at, sub, op)) {
    const CTaxRate* record = table.GetTaxRateRec(sub);
    // A sub-code the table does not know has no type, so it never matches.
    if (!record || record->RType() != type) continue;
    double rate = table.GetTaxRate(sub, date);
    accumulator = op == '*' ? accumulator * (1.0 + rate) : accumulator + rate;
    // Tested after the rate is taken in, so a count of 0 or less still includes the first match.
    if (counter++ >= count) break;
  }
  return accumulator - 1.0;
}

// A combined code has no before and after rates here: both this and EffectiveTaxRate2 give its
// rate at the current date.
double CTaxRate::EffectiveTaxRate1(const CTaxTab& table) const {
  if (RType() == kTaxCombined) return EffectiveTaxRate2(table);
  return CombineRates(RRate1(), RCombRate1(), TestFlags(kCombineCompound1));
}

double CTaxRate::EffectiveTaxRate2(const CTaxTab& table) const {
  if (RType() == kTaxCombined) return table.CombinedRate(*this, CurrentDate());
  return CombineRates(RRate2(), RCombRate2(), TestFlags(kCombineCompound2));
}

void CTaxRate::Duplicate() {
  CRecord::Duplicate();
  // RewriteTaxRecords takes sequence 0 as a rate without a record, so the copy must not keep the
  // original's number, which names the original's record.
  storedSequence = 0;
  // The received and paid amounts and the report cycle belong to the original; the copy starts
  // from zero.
  WReceivedAmount(0, 0, 0);
  WPaidAmount(0, 0, 0);
  WReportCycle(0, 0, 0);
}

bool CTaxRate::IsBusy() {
  Str255 code;
  // The hook may be unset, in which case no code counts as busy.
  return gCodeUsedInOpenRecord && gCodeUsedInOpenRecord(kTaxRateFile, RCode(code));
}

// Compares whole codes of the formula, so "A" is not found in "AB+C". A record that is not
// combined answers false whatever its formula field holds.
bool Composite_Contains(const CTaxRate& record, ConstStringPtr code) {
  if (record.RType() != kTaxCombined) return false;
  Str255 sub;
  char op;
  for (int16_t at = record.GetNextSubTax(1, sub, op); at != 0;
       at = record.GetNextSubTax(at, sub, op))
    if (MatchPStrings(sub, code) == 0) return true;
  return false;
}

bool CTaxRate::IsDeletable() {
  Str255 code;
  RCode(code);
  // Leaves before TaxCodeInUse, where an empty code would match records that carry no tax code.
  if (code[0] == 0) return true;
  if (code[0] == 1 && code[1] == '*') return false;
  TaxDocument& document = TaxDocumentOpen();
  // The walk over details and accounts is skipped when the table in memory does not know the code.
  // With no table at all the document is asked.
  if ((!gTaxTab || gTaxTab->Exists(code)) && document.TaxCodeInUse(code)) return false;
  // The stored codes, not the table in memory, decide whether a formula still names it.
  CTaxRate* stored = new CTaxRate;
  // Disposes of the record on each way out, including the early return from the loop.
  AutoDispose guard(&stored);
  stored->IRecord(nullptr);
  for (const auto& image : document.ReadTaxRecords()) {
    // Copies the smaller of the two sizes, so neither the stored image nor the record's buffer is
    // overrun.
    std::memcpy(stored->ImageBuffer(), image.data(),
                std::min<size_t>(image.size(), size_t(ImageSize())));
    if (Composite_Contains(*stored, code)) return false;
  }
  return true;
}
