// The product record: its life (new, written, duplicated, replaced), the tests a change
// or a deletion must pass, and its prices and costs. Stock by location and batch is in
// productstock.cpp.
//
// Price levels. A is SellPrice with quantity breaks A1 to A4, B is SellPriceB with breaks
// B1 to B4, C is a plain price, and D, E and F are each a plain price, a markup on the cost
// or a discount off price A, as the product's flags say. Levels B to F are read only while
// UseMultiplePrices is set; otherwise every code gives level A.
#include "model/business/product.h"

#include <cmath>
#include <limits>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/records/enumfields.h"
#include "schema/schema.h"
#include "model/business/stock.h"
#include "model/ledgers/taxtable.h"

char CProduct::defaultNewType = 'P';

namespace {

// Quantities closer than this count as equal when breaks are compared.
constexpr double kBreakSlack = 0.00005;
constexpr double kHighestPrice = 999999999.99;

struct tPriceLevel {
  int16_t field;       // where the level's price is stored
  int32_t taxBit;      // set when that price includes tax
  int32_t markupBit;   // D to F: the price is a markup percentage on the cost
  int32_t discountBit; // D to F: the price is a discount percentage off price A
};

tPriceLevel LevelOf(char code) {
  switch (code) {
    case 'B': return {CProduct::kSellPriceB, CProduct::kPriceBIncludesTax, 0, 0};
    case 'C': return {CProduct::kSellPriceC, CProduct::kPriceCIncludesTax, 0, 0};
    case 'D':
    case 'E':
    case 'F': {
      int shift = code - 'D';
      return {int16_t(CProduct::kSellPriceD + shift), CProduct::kPriceDIncludesTax << shift,
              CProduct::kMarkupD << shift, CProduct::kDiscountD << shift};
    }
    default: return {CProduct::kSellPrice, CProduct::kPriceAIncludesTax, 0, 0};
  }
}

// A break of 0 means there are no further breaks.
double BreakAt(float stored) {
  return stored == 0 ? std::numeric_limits<double>::infinity() : double(stored);
}

// A number a user typed; false when the text holds no digit.
bool ReadNumber(ConstStringPtr text, double& value) {
  bool digit = false;
  for (int i = 1; i <= text[0]; ++i)
    if (text[i] >= '0' && text[i] <= '9') digit = true;
  if (!digit) return false;
  value = NumberFormatter().PtoF(text);
  return std::isfinite(value);
}

bool NumberWithin(ConstStringPtr text, double low, double high) {
  double value = 0;
  return ReadNumber(text, value) && value >= low && value <= high;
}

double TaxRateToday(ConstStringPtr code) {
  return gTaxTab ? gTaxTab->GetTaxRate(code, CurrentDate()) : 0;
}

// A currency named and not the base currency.
bool IsForeignCurrency(ConstStringPtr code) {
  if (code[0] == 0) return false;
  Str15 base;
  BaseCurrency(base);
  return MatchPStrings(code, base) != 0;
}

}  // namespace

CProduct::CProduct() : CRecord(kProductFile) {}

void CProduct::IRecord(CSelection* boundTo) {
  CRecord::IRecord(boundTo);
  if (useStringspace && boundTo)
    AttachStringSpaceSelection(NewStringSpaceSelection(GetStringSpaceFile(kProductFile)));
}

void CProduct::New() {
  CRecord::New();
  static const unsigned char kEach[] = {2, 'e', 'a'};
  WSellUnit(kEach);
  WBuyUnit(kEach);
  WUConversion(1.0);
  SetShort(kSellDiscountMode, 1);
  SetLong(kFlags, 0);
  const unsigned char type[] = {1, uint8_t(defaultNewType)};
  WType(type);
  WJobPricingMode(1);
  WMinBuildQty(1.0);
  WNormalBuildQty(1.0);
}

void CProduct::Write() {
  int32_t flags = GetLong(kFlags);
  if ((flags & kClearedWhenTracked) && (flags & kTracked)) flags &= ~kClearedWhenTracked;
  if ((flags & kClearedWhenStocked) && (flags & kStocked)) flags &= ~kClearedWhenStocked;
  SetLong(kFlags, flags);
  SetShort(kHash, int16_t(flags & kHashBits));
  CRecord::Write();
}

void CProduct::Duplicate() {
  CRecord::Duplicate();
  SetDouble(kStockTakeStartQty, 0);
  SetDouble(kStockTakeNewQty, 0);
  WSOHCurrent(0);
  WStockValue(0);
  SetDouble(kStockTakeValue, RAverageValue());
}

void CProduct::Fetch(int16_t field, StringPtr text) {
  if ((field >= kSellPriceB && field <= kSellPriceF) ||
      (field >= kQtyBrkSellPriceA1 && field <= kQtyBrkSellPriceB4)) {
    NumberFormatter().FmtFtoP(12, GetDouble(field), text);
    return;
  }
  CRecord::Fetch(field, text);
}

bool CProduct::TestMutability(int16_t field, StringPtr proposed) {
  if (HaveGodMode()) return true;
  switch (field) {
    case kSupplier:
      return ProductDocument().IsSupplier(proposed);
    case kSellPrice:
    case kPlussage:
    case kBuyWeight:
    case kCostPrice:
    case kBuyPrice:
    case kSellWeight:
      return NumberWithin(proposed, 0, kHighestPrice);
    case kConversionFactor: {
      double value = 0;
      return ReadNumber(proposed, value) && value > 0.00005;
    }
    case kSellDiscount:
      return NumberWithin(proposed, 0, 100);
    case kSellDiscountMode:
      return NumberWithin(proposed, 1, 4);
    case kReorderLevel:
    case kCount: {
      double value = 0;
      return ReadNumber(proposed, value);
    }
    case kJobPricingMode: {
      double value = 0;
      return ReadNumber(proposed, value) && value == std::floor(value) && value >= 1 && value <= 3;
    }
    case kColour:
      return IsGoodColourName(proposed, kProductFile);
    case kType: {
      if (proposed[0] != 1) return false;
      char letter = char(proposed[1]);
      if (letter == 'P') return true;
      return (letter == 'R' || letter == 'S' || letter == 'T') && TestFlags(kStocked) == 0;
    }
    default:
      if (field >= kSellPriceB && field <= kQtyBrkSellPriceB4) return NumberWithin(proposed, 0, kHighestPrice);
      return CRecord::TestMutability(field, proposed);
  }
}

void CProduct::ReplacingField(int16_t) {
  flagsBeforeReplace = GetLong(kFlags);
}

void CProduct::ReplacedField(int16_t) {
  int32_t replaced = GetLong(kFlags);
  SetLong(kFlags, (replaced & kReplaceableBits) | (flagsBeforeReplace & ~kReplaceableBits));
}

bool CProduct::IsBusy() {
  Str255 code;
  RCode(code);
  return gCodeUsedInOpenRecord != nullptr && gCodeUsedInOpenRecord(kProductFile, code);
}

bool CProduct::IsDeletable() {
  if (TestFlags(kStocked) == 0) return true;
  double onHand = RSOHCurrent();
  if (!(onHand > -0.00005 && onHand < 0.00005)) return false;
  if (TestFlags(kTracked) != 0 || ProductDocument().StockLocationTracking())
    return ProductDocument().InventoryOf(SequenceNumber()).empty();
  return true;
}

int16_t CProduct::RColour() {
  return GetShort(kColour);
}

void CProduct::RLongDesc(StringPtr text) {
  RLongPField(ImageView(), kDescription, 255, text);
}

std::string CProduct::RLongDesc() {
  Str255 text;
  RLongDesc(text);
  return PToStd(text);
}

void CProduct::RCategory(int16_t n, StringPtr text) const {
  if (n >= 1 && n <= 4) GetText(int16_t(kCategory1 + n - 1), text);
}

void CProduct::WCategory(int16_t n, ConstStringPtr text) {
  if (n >= 1 && n <= 4) SetText(int16_t(kCategory1 + n - 1), text);
}

double CProduct::RUConversion() const {
  return TestFlags(kSerialTracked) ? 1.0 : GetDouble(kConversionFactor);
}

// SellDiscountMode is kept as the user chose it, but a sale line takes the customer's
// discount alone.
int16_t CProduct::RDiscountMode() const {
  return 2;
}

void CProduct::WSOHCurrent(double quantity) {
  SetDouble(kStockOnHand, quantity > -0.00000001 && quantity < 0.00000001 ? 0.0 : quantity);
}

void CProduct::SetFlags(int32_t mask, int32_t values) {
  SetLong(kFlags, (GetLong(kFlags) & ~mask) | (values & mask));
}

uint32_t CProduct::SequenceNumber() {
  uint32_t seq = 0;
  GetField(1, &seq);
  return seq;
}

// --- Prices ---

double CProduct::BreakLadder(double base, int16_t firstBreakPrice, double quantity, bool tiered) const {
  double breaks[5];
  for (int k = 0; k < 4; ++k) breaks[k] = BreakAt(GetFloat(int16_t(kQtyBreak1 + k)));
  breaks[4] = std::numeric_limits<double>::infinity();
  auto priceAt = [&](int k) { return GetDouble(int16_t(firstBreakPrice + k)); };

  if (std::fabs(double(GetFloat(kQtyBreak1))) < 0.0001 || quantity < breaks[0] - kBreakSlack) return base;
  if (!tiered) {
    int k = 0;
    while (k < 3 && !(quantity < breaks[k + 1] - kBreakSlack)) ++k;
    return priceAt(k);
  }
  // Each band from one break to the next is charged at its own price.
  double total = base * breaks[0];
  for (int k = 0; k < 4; ++k) {
    double into = quantity - breaks[k];
    if (k < 3 ? into < kBreakSlack : into <= kBreakSlack) continue;
    double band = quantity < breaks[k + 1] - kBreakSlack ? into : breaks[k + 1] - breaks[k];
    total += band * priceAt(k);
  }
  return total / quantity;
}

double CProduct::RUnitPrice(char priceCode, tPrice mode, double quantity, bool* includesTax,
                            bool tieredAllowed) {
  bool tiered = tieredAllowed && TestFlags(kTieredBreaks) && (priceCode == 'A' || priceCode == 'B');
  tPriceLevel level = LevelOf('A');
  double price = 0;
  if (GetBool(kUseMultiplePrices)) {
    if (includesTax) *includesTax = false;
    level = LevelOf(priceCode);
    double stored = GetDouble(level.field);
    if (level.markupBit != 0 && TestFlags(level.markupBit))
      return mode == kPriceStored ? stored : (stored / 100 + 1) * GetDouble(kCostPrice);
    if (level.discountBit != 0 && TestFlags(level.discountBit)) {
      if (mode == kPriceStored) return stored;
      if (mode == kPriceNet) return (1 - stored / 100) * GetDouble(kSellPrice);
      return GetDouble(kSellPrice);
    }
    if (level.field == kSellPrice)
      price = BreakLadder(stored, kQtyBrkSellPriceA1, quantity, tiered);
    else if (level.field == kSellPriceB)
      price = BreakLadder(stored, kQtyBrkSellPriceB1, quantity, tiered);
    else
      price = stored;
  } else {
    price = BreakLadder(GetDouble(kSellPrice), kQtyBrkSellPriceA1, quantity, tiered);
  }

  bool taxIncluded = TestFlags(level.taxBit) != 0;
  if (includesTax) *includesTax = mode == kPriceCharged && taxIncluded;
  if (mode != kPriceCharged && taxIncluded) {
    if (mode == kPriceStored) return GetDouble(level.field);
    Str255 account, taxCode;
    Str255 salesAccount;
    RSalesAcct(salesAccount);
    ExtractAccount(salesAccount, account);
    LookupAccountTaxRate(account, taxCode);
    return price / (1 + TaxRateToday(taxCode));
  }
  return price;
}

double CProduct::RCostPrice() const {
  Str255 currency;
  RBuyCurrency(currency);
  double onHand = RSOHCurrent();
  if (onHand > -0.00001 && onHand < 0.00001 && IsForeignCurrency(currency))
    return ToBaseCurrency(RBuyPrice() * RUConversion(), currency);
  return GetDouble(kCostPrice);
}

double CProduct::RAverageValue() const {
  double onHand = RSOHCurrent();
  Str255 type;
  RType(type);
  if (TestFlags(kStocked) && type[0] == 1 && type[1] == 'P' && (onHand > 0.00001 || onHand < -0.00001))
    return RStockValue() / onHand;
  return RCostPrice();
}

double StockRound(double quantity) {
  return std::round(quantity * 100000.0) / 100000.0;
}

// --- CBuildRec ---

CBuildRec::CBuildRec() : CRecord(kBuildFile) {}
