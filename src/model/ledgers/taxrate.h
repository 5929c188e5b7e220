// CTaxRate: one tax code, a record of the TaxRate table. The code carries its rates
// before and after a changeover date, the control accounts its tax posts to, its type
// and, for a combined code, the formula that builds it from other codes. The rest of the
// program asks the tax table (taxtable.h) about codes; a record resolves the sub-codes of
// its formula through that table.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"
#include "model/records/record.h"
#include "platform/mactypes.h"

class CTaxTab;

enum tTaxType : int16_t {
  kTaxUntyped = 0,     // an older document's code, typed when the table is read
  kTaxValueAdded = 1,  // GST, VAT, HST, QST
  kTaxSales = 2,       // PST and the U.S. state, county, city and use taxes
  kTaxCombined = 3,    // built from other codes by its formula
};

// Field numbers of the TaxRate table.
enum : int16_t {
  kTaxRateTaxCode = 4,
  kTaxRatePaidAccount = 5,
  kTaxRateRecAccount = 6,
  kTaxRateRate1 = 7,
  kTaxRateDate = 8,
  kTaxRateRate2 = 9,
  kTaxRateCombine = 10,
  kTaxRateCombineRate1 = 11,
  kTaxRateCombineRate2 = 12,
  kTaxRateGSTReceived = 13,
  kTaxRateNetReceived = 14,
  kTaxRateGSTPaid = 15,
  kTaxRateNetPaid = 16,
  kTaxRateRateName = 17,
  kTaxRateReportCycleStart = 18,
  kTaxRateReportCycleEnd = 19,
  kTaxRateReportDate = 20,
  kTaxRatePSTReceived = 21,
  kTaxRatePSTPaid = 22,
  kTaxRateType = 23,
  kTaxRateCombination = 24,
  kTaxRateUserNum = 25,
  kTaxRateUserText = 26,
  kTaxRateTaggedText = 27,
};

// Bits of Combine: the second-tier rate of that period compounds instead of adding.
inline constexpr int16_t kCombineCompound1 = 1;
inline constexpr int16_t kCombineCompound2 = 2;

// Bytes of a TaxRate record image: fields 4 to 27.
inline constexpr int kTaxRateImageSize = 718;

class CTaxRate : public CRecord {
 public:
  CTaxRate();

  // A copy starts with no return history.
  void Duplicate() override;
  // The code is no longer used by detail lines, accounts or combined codes.
  bool IsDeletable() override;
  // An entry window has the code open.
  bool IsBusy() override;

  // Texts are copied into the caller's buffer, which is returned.
  StringPtr RCode(StringPtr out) const;
  void WCode(ConstStringPtr code);  // not cut: callers pass at most 5 characters
  StringPtr RAccountEx(StringPtr out) const;
  void WAccountEx(ConstStringPtr account);  // cut to 7 characters
  StringPtr RAccountIn(StringPtr out) const;
  void WAccountIn(ConstStringPtr account);
  double RRate1() const;
  void WRate1(double rate);
  double RRate2() const;
  void WRate2(double rate);
  double RCombRate1() const;
  void WCombRate1(double rate);
  double RCombRate2() const;
  void WCombRate2(double rate);
  tDate RDate() const;
  void WDate(tDate date);
  StringPtr RName(StringPtr out) const;  // cut to 59 characters
  void WName(ConstStringPtr name);
  tTaxType RType() const;
  void WType(tTaxType type);
  StringPtr RCombination(StringPtr out) const;
  void WCombination(ConstStringPtr formula);  // cut to 31 characters
  bool TestFlags(int16_t mask) const;
  void WFlags(int16_t flags);
  void WReceivedAmount(double tax, double net, double secondTierTax);
  void WPaidAmount(double tax, double net, double secondTierTax);
  void WReportCycle(int16_t start, int16_t end, tDate date);

  // The formula's next sub-code from a 1-based position (1 at the start, else the
  // position of an operator); returns where reading stopped, 0 when nothing was read.
  int16_t GetNextSubTax(int16_t position, StringPtr subCode, char& op) const;

  // Rates are fractions (0.15 for 15 %); the table resolves sub-codes.
  double EffectiveTaxRate(tDate date, const CTaxTab& table) const;
  double EffectiveTaxPrimaryRate(tDate date, const CTaxTab& table) const;
  double EffectiveTaxCombRate(tDate date, const CTaxTab& table) const;
  double SubrateForType(tDate date, const CTaxTab& table, tTaxType type, int16_t count) const;
  double EffectiveTaxRate1(const CTaxTab& table) const;
  double EffectiveTaxRate2(const CTaxTab& table) const;
  // Rate1 or Rate2 in percent by the changeover date, without the second-tier rate.
  double DatedRate(tDate date) const;
  double DatedCombRate(tDate date) const;

  // The tax table's running total for this code; never stored.
  double scratchpad = 0;
  // The SequenceNumber of the TaxRate record it was read from; 0 for a code not yet stored.
  uint32_t storedSequence = 0;
};

// The general-search predicate of IsDeletable: a combined code naming the code under
// deletion.
bool Composite_Contains(const CTaxRate& record, ConstStringPtr code);
