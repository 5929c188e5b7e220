// A detail line's tax: from its gross or its net, and the part of a combined code's tax
// that belongs to the primary tax (GST where a provincial or wine tax rides with it).
#include <cmath>

#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"

namespace {

char DocumentCountry() {
  return gDocCountrySettings ? gDocCountrySettings->letter : 0;
}

// The sub-codes of a combined code's formula, up to the first two; the count of all.
int SubCodes(const CTaxRate& rate, StringPtr first, StringPtr second) {
  first[0] = second[0] = 0;
  int count = 0;
  int16_t position = 1;
  Str255 sub;
  char op = 0;
  while ((position = rate.GetNextSubTax(position, sub, op)) != 0) {
    if (count == 0) CopyPString(sub, first);
    if (count == 1) CopyPString(sub, second);
    ++count;
  }
  return count;
}

// Canadian documents of the provinces whose sales tax rides on GST.
bool ProvincialSalesTax() {
  if (DocumentCountry() != 'C') return false;
  for (const char* province : {"BC", "MB", "QC", "SK"})
    if (MatchPCStrings(gDocCountrySettings->subLocale, province) == 0) return true;
  return false;
}

}  // namespace

double CDetail::Rate(tDate date) const {
  return gTaxTab ? gTaxTab->GetTaxRate(TextAt(kTaxCode), date) : 0;
}

void CDetail::CalcTaxFromNet(uint16_t shortType, tDate date, const CTransaction* transaction,
                             double promptDiscount) {
  double taxable = RNet(shortType);
  if (transaction && TestFlags(fDetail_discountable) && (shortType == kDI || shortType == kCI) &&
      gDocGlobals && gDocGlobals->promptPaymentTaxMode == 2 && transaction->RPromptDiscountDueDate() != 0)
    taxable *= 1 - promptDiscount / 100;
  WTax(Rate(date) * taxable);
  WGross(RNet(shortType) + RTax());
}

double CDetail::RTax1(uint16_t shortType, tDate date, bool force) const {
  double tax = RTax();
  if (!ProvincialSalesTax() || gTaxTab == nullptr) return tax;
  ConstStringPtr code = TextAt(kTaxCode);
  double rate1 = gTaxTab->GetTax1Rate(code, date);
  double rate2 = gTaxTab->GetTax2Rate(code, date);
  auto primaryPart = [&] {
    return std::fabs(rate2) < 0.0001 ? tax : rate1 * (RNet(shortType) - RExpensedTax());
  };
  if (gTaxTab->HasSecondaryGST(code)) {
    double part = primaryPart();
    CTaxRate* rate = gTaxTab->GetTaxRateRec(code);
    if (DocumentCountry() == 'A' && rate) {
      Str255 first, second;
      if (SubCodes(*rate, first, second) == 2 && MatchPCStrings(first, "WET") == 0) {
        CTaxRate* secondRate = gTaxTab->GetTaxRateRec(second);
        if (secondRate && secondRate->RType() == kTaxValueAdded) return tax - part;
      }
    }
    return part;
  }
  if (DocumentCountry() == 'C' && gTaxTab->IsSecondaryGST(code)) return 0;
  if ((shortType == kCI || shortType == kCP || shortType == kPO) && !force) return tax;
  if (CTaxRate* rate = gTaxTab->GetTaxRateRec(code)) {
    if (rate->RType() == kTaxSales) return 0;
    if (rate->RType() == kTaxValueAdded) return tax;
  }
  return primaryPart();
}
