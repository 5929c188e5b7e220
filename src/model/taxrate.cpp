// The tax code record: its fields in the record image, the walk over a combined code's
// formula, the rate of one code at a date, and whether a code may go.
#include "model/taxrate.h"

#include <array>
#include <cmath>
#include <cstring>

#include "foundation/fail.h"
#include "foundation/numformat.h"
#include "foundation/pstring.h"
#include "model/schema/schema.h"
#include "model/taxtable.h"

namespace {

constexpr int16_t kFirstField = 4;
constexpr int16_t kLastField = 27;

// Image offsets of the TaxRate fields, from the schema's lengths: each field follows the
// one before with nothing between.
struct Layout {
  // Indexed by the field number itself, so entries 0 to 3 stay zero and unused.
  std::array<uint16_t, kLastField + 1> offset{};
  std::array<uint16_t, kLastField + 1> length{};
};

const Layout& TaxRateLayout() {
  // Worked out once, on the first call, and shared by every record after that.
  static const Layout layout = [] {
    Layout made;
    const tFileSchema& table = gSchema8.tables[kTaxRateFile];
    if (table.fieldCount != kLastField + 1) QS_FAIL("TaxRate schema does not match");
    uint16_t at = 0;
    for (int16_t f = kFirstField; f <= kLastField; ++f) {
      made.offset[f] = at;
      made.length[f] = table.fields[f].length;
      at = uint16_t(at + table.fields[f].length);
    }
    // The lengths must fill the image exactly. With this check and the field count above, a field
    // from 4 to 27 lies wholly inside image_, which the accessors rely on.
    if (at != kTaxRateImageSize) QS_FAIL("TaxRate schema does not match");
    return made;
  }();
  return layout;
}

template <class T>
T Load(const unsigned char* at) {
  // The fields are packed without gaps, so a double or a date may be unaligned; memcpy reads it
  // where a cast pointer might not.
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <class T>
void Store(unsigned char* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

// (1 + r)(1 + c) - 1 when compounding, else r + c; rates in percent, result a fraction.
double CombineRates(double rate, double second, bool compound) {
  // 5 and 8 percent give 1.05 * 1.08 - 1 = 0.134 when compounding, and 0.13 when added.
  if (compound) return (1.0 + rate / 100.0) * (1.0 + second / 100.0) - 1.0;
  return (rate + second) / 100.0;
}

}  // namespace

void CTaxRate::IRecord(CSelection*) {
  // Called for its checks alone: a schema that does not match fails here, before a field is read
  // or written.
  TaxRateLayout();
  std::memset(image_, 0, sizeof image_);
  scratchpad = 0;
}

unsigned char* CTaxRate::FieldAt(int16_t field) {
  // The number is not checked here. GetField and SetField check theirs, and the other accessors
  // pass the named field constants.
  return image_ + TaxRateLayout().offset[field];
}

const unsigned char* CTaxRate::FieldAt(int16_t field) const {
  return image_ + TaxRateLayout().offset[field];
}

void CTaxRate::GetField(int16_t field, void* out) const {
  if (field < kFirstField || field > kLastField) QS_FAIL("");
  // Copies as many bytes as the schema gives the field, so the caller's buffer must have room for
  // that length.
  std::memcpy(out, FieldAt(field), TaxRateLayout().length[field]);
}

void CTaxRate::SetField(int16_t field, const void* in) {
  if (field < kFirstField || field > kLastField) QS_FAIL("");
  std::memcpy(FieldAt(field), in, TaxRateLayout().length[field]);
}

StringPtr CTaxRate::RCode(StringPtr out) const {
  CopyPString(FieldAt(kTaxRateTaxCode), out);
  return out;
}

void CTaxRate::WCode(ConstStringPtr code) {
  CopyPStringLL(code, FieldAt(kTaxRateTaxCode), int16_t(TaxRateLayout().length[kTaxRateTaxCode]));
}

StringPtr CTaxRate::RAccountEx(StringPtr out) const {
  CopyPString(FieldAt(kTaxRatePaidAccount), out);
  return out;
}

void CTaxRate::WAccountEx(ConstStringPtr account) {
  CopyPStringLL(account, FieldAt(kTaxRatePaidAccount), 8);
}

StringPtr CTaxRate::RAccountIn(StringPtr out) const {
  CopyPString(FieldAt(kTaxRateRecAccount), out);
  return out;
}

void CTaxRate::WAccountIn(ConstStringPtr account) {
  CopyPStringLL(account, FieldAt(kTaxRateRecAccount), 8);
}

double CTaxRate::RRate1() const {
  return Load<double>(FieldAt(kTaxRateRate1));
}
void CTaxRate::WRate1(double rate) {
  Store(FieldAt(kTaxRateRate1), rate);
}
double CTaxRate::RRate2() const {
  return Load<double>(FieldAt(kTaxRateRate2));
}
void CTaxRate::WRate2(double rate) {
  Store(FieldAt(kTaxRateRate2), rate);
}
double CTaxRate::RCombRate1() const {
  return Load<double>(FieldAt(kTaxRateCombineRate1));
}
void CTaxRate::WCombRate1(double rate) {
  Store(FieldAt(kTaxRateCombineRate1), rate);
}
double CTaxRate::RCombRate2() const {
  return Load<double>(FieldAt(kTaxRateCombineRate2));
}
void CTaxRate::WCombRate2(double rate) {
  Store(FieldAt(kTaxRateCombineRate2), rate);
}
tDate CTaxRate::RDate() const {
  return Load<tDate>(FieldAt(kTaxRateDate));
}
void CTaxRate::WDate(tDate date) {
  Store(FieldAt(kTaxRateDate), date);
}

StringPtr CTaxRate::RName(StringPtr out) const {
  CopyPStringLL(FieldAt(kTaxRateRateName), out, 60);
  return out;
}

void CTaxRate::WName(ConstStringPtr name) {
  CopyPStringLL(name, FieldAt(kTaxRateRateName), 60);
}

tTaxType CTaxRate::RType() const {
  return tTaxType(Load<int16_t>(FieldAt(kTaxRateType)));
}
void CTaxRate::WType(tTaxType type) {
  Store(FieldAt(kTaxRateType), int16_t(type));
}

StringPtr CTaxRate::RCombination(StringPtr out) const {
  CopyPString(FieldAt(kTaxRateCombination), out);
  return out;
}

void CTaxRate::WCombination(ConstStringPtr formula) {
  CopyPStringLL(formula, FieldAt(kTaxRateCombination), 32);
}

bool CTaxRate::TestFlags(int16_t mask) const {
  return (Load<int16_t>(FieldAt(kTaxRateCombine)) & mask) != 0;
}

void CTaxRate::WFlags(int16_t flags) {
  // Replaces the whole flag word, so a caller changing one bit must pass the others along with it.
  Store(FieldAt(kTaxRateCombine), flags);
}

void CTaxRate::WMoney(int16_t field, double amount) {
  int48 value;
  // Amounts are kept as int48, not as the double that the rates use, so the field must be one of
  // the money fields.
  Num2Fi48(amount, value);
  Store(FieldAt(field), value);
}

void CTaxRate::WReceivedAmount(double tax, double net, double secondTierTax) {
  WMoney(kTaxRateGSTReceived, tax);
  WMoney(kTaxRateNetReceived, net);
  WMoney(kTaxRatePSTReceived, secondTierTax);
}

void CTaxRate::WPaidAmount(double tax, double net, double secondTierTax) {
  WMoney(kTaxRateGSTPaid, tax);
  WMoney(kTaxRateNetPaid, net);
  WMoney(kTaxRatePSTPaid, secondTierTax);
}

void CTaxRate::WReportCycle(int16_t start, int16_t end, tDate date) {
  Store(FieldAt(kTaxRateReportCycleStart), start);
  Store(FieldAt(kTaxRateReportCycleEnd), end);
  Store(FieldAt(kTaxRateReportDate), date);
}

// Reads one sub-code and returns the position to pass next, or 0 when there is none. For "G+P*Q",
// position 1 gives G and returns 2, 2 gives P with '+' and returns 4, 4 gives Q with '*' and
// returns 6, and 6 is past the end, so it returns 0.
int16_t CTaxRate::GetNextSubTax(int16_t position, StringPtr subCode, char& op) const {
  const unsigned char* formula = FieldAt(kTaxRateCombination);
  int16_t length = formula[0];
  subCode[0] = 0;
  op = '+';
  if (position < 1 || position > length) return 0;
  int16_t at = position;
  if (position != 1) {
    // Past the first sub-code, a position points at the operator that joins the next one. The
    // first has no operator and counts as '+'.
    op = char(formula[position]);
    ++at;
  }
  int16_t read = 0;
  while (at <= length && formula[at] != '+' && formula[at] != '*') subCode[++read] = formula[at++];
  subCode[0] = static_cast<unsigned char>(read);
  // An empty sub-code ends the walk: in "G++P" the call at position 2 reads nothing and returns 0,
  // so P is not reached.
  return read == 0 ? 0 : at;
}

double CTaxRate::DatedRate(tDate date) const {
  // The new rate holds from the change date itself; the old one applies only before it.
  return date >= RDate() ? RRate2() : RRate1();
}

double CTaxRate::DatedCombRate(tDate date) const {
  return date >= RDate() ? RCombRate2() : RCombRate1();
}

double CTaxRate::EffectiveTaxRate(tDate date, const CTaxTab& table) const {
  if (RType() == kTaxCombined) return table.CombinedRate(*this, date);
  // The same date test picks the compound flag and both rates, so a rate is not combined by the
  // other period's rule.
  bool after = date >= RDate();
  return CombineRates(DatedRate(date), DatedCombRate(date),
                      TestFlags(after ? kCombineCompound2 : kCombineCompound1));
}

double CTaxRate::EffectiveTaxPrimaryRate(tDate date, const CTaxTab& table) const {
  if (RType() != kTaxCombined) return DatedRate(date) / 100.0;
  Str255 sub;
  char op;
  GetNextSubTax(1, sub, op);
  // The table's rate is a fraction already, so unlike the record's own percentage it is not
  // divided by 100. Only the first sub-code counts as primary.
  return table.GetTaxRate(sub, date);
}

double CTaxRate::EffectiveTaxCombRate(tDate date, const CTaxTab& table) const {
  if (RType() != kTaxCombined) return 0;
  // What the later sub-codes add, compounding included: 0.134 in all with a primary rate of 0.05
  // leaves 0.084.
  return EffectiveTaxRate(date, table) - EffectiveTaxPrimaryRate(date, table);
}

double CTaxRate::SubrateForType(tDate date, const CTaxTab& table, tTaxType type,
                                int16_t count) const {
  if (RType() != kTaxCombined) return RType() == type ? DatedRate(date) / 100.0 : 0;
  // Starts at 1 so that '+' and '*' work on the same running value: +0.05 gives 1.05, then *0.08
  // gives 1.134, and taking off the 1 returns 0.134. With no match the result is 0.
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
    // Only matching sub-codes are counted. The test comes after the rate is added, so a count of 1
    // or less takes the first match.
    if (counter++ >= count) break;
  }
  return accumulator - 1.0;
}

double CTaxRate::EffectiveTaxRate1(const CTaxTab& table) const {
  // A combined code has no earlier rate of its own here: both functions give its rate at the
  // current date.
  if (RType() == kTaxCombined) return EffectiveTaxRate2(table);
  return CombineRates(RRate1(), RCombRate1(), TestFlags(kCombineCompound1));
}

double CTaxRate::EffectiveTaxRate2(const CTaxTab& table) const {
  if (RType() == kTaxCombined) return table.CombinedRate(*this, CurrentDate());
  return CombineRates(RRate2(), RCombRate2(), TestFlags(kCombineCompound2));
}

void CTaxRate::Duplicate() {
  // Only the reported amounts and the report cycle are cleared. The code, rates, accounts and
  // formula stay as they were.
  for (int16_t field : {kTaxRateGSTReceived, kTaxRateNetReceived, kTaxRateGSTPaid, kTaxRateNetPaid,
                        kTaxRatePSTReceived, kTaxRatePSTPaid})
    WMoney(field, 0);
  WReportCycle(0, 0, 0);
}

// Compares whole sub-codes, so G is not found in "GX+P". Only this record's formula is read; a
// sub-code that is itself combined is not opened.
bool Composite_Contains(const CTaxRate& record, ConstStringPtr code) {
  if (record.RType() != kTaxCombined) return false;
  Str255 sub;
  char op;
  for (int16_t at = record.GetNextSubTax(1, sub, op); at != 0;
       at = record.GetNextSubTax(at, sub, op))
    if (MatchPStrings(sub, code) == 0) return true;
  return false;
}

bool CTaxRate::IsDeletable() const {
  Str255 code;
  RCode(code);
  if (code[0] == 0) return true;
  // The code "*" is kept whatever the document holds, so this comes before the test for a
  // document.
  if (code[0] == 1 && code[1] == '*') return false;
  if (!gTaxDocument) return true;
  if (gTaxTab && gTaxTab->Exists(code) && gTaxDocument->TaxCodeInUse(code)) return false;
  // The stored codes, not the table in memory, decide whether a formula still names it.
  CTaxRate* stored = new CTaxRate;
  // Disposes of the record on each way out, including the return from inside the loop.
  AutoDispose guard(&stored);
  stored->IRecord(nullptr);
  for (const auto& image : gTaxDocument->ReadTaxRecords()) {
    // The copy is limited to the image, so a longer stored record does not write past its end.
    std::memcpy(stored->ImageBuffer(), image.data(), std::min(image.size(), sizeof image_));
    if (Composite_Contains(*stored, code)) return false;
  }
  return true;
}
