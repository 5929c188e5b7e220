// Products: the record of an item the business buys, sells, stocks or builds, and the
// answers the rest of the program asks of one: the selling price for a price code and a
// quantity (levels A to F, quantity breaks, tiered bands, markups and discounts), the unit
// cost and average value, the stock at a location or of a batch, stocktake counts, and
// the stock left once open orders and unposted journals are counted. Also the build
// record, one component of a product built from others.
#pragma once

#include <cstdint>
#include <string>

#include "model/records/record.h"
#include "platform/mactypes.h"

// How RUnitPrice reads a price level.
enum tPrice : int16_t {
  kPriceCharged = 0,  // as charged on a line: a discount level gives price A
  kPriceNet = 1,      // discounts applied, tax taken out of a tax-inclusive price
  kPriceStored = 2,   // the value stored in the level's field
};

class CProduct : public CRecord {
 public:
  enum : int16_t {
    kCode = 4,
    kSuppliersCode = 5,
    kSupplier = 6,
    kDescription = 7,
    kComment = 8,
    kCategory1 = 9,
    kSalesAcct = 13,
    kCOGAcct = 14,
    kStockAcct = 15,
    kSellUnit = 17,
    kSellPrice = 18,
    kPlussage = 19,
    kBuyWeight = 20,
    kBuyUnit = 21,
    kCostPrice = 22,
    kConversionFactor = 23,
    kSellDiscount = 25,
    kSellDiscountMode = 26,
    kStockOnHand = 28,
    kStockValue = 29,
    kMinBuildQty = 30,
    kNormalBuildQty = 31,
    kReorderLevel = 32,
    kJobPricingMode = 33,
    kFlags = 34,
    kColour = 35,
    kUseMultiplePrices = 36,
    kSellPriceB = 37,
    kSellPriceC = 38,
    kSellPriceD = 39,
    kSellPriceE = 40,
    kSellPriceF = 41,
    kQtyBreak1 = 42,
    kQtyBrkSellPriceA1 = 46,
    kQtyBrkSellPriceB1 = 50,
    kQtyBrkSellPriceB4 = 53,
    kType = 54,
    kCount = 55,
    kStockTakeStartQty = 57,
    kStockTakeValue = 58,
    kStockTakeNewQty = 59,
    kBuyPriceCurrency = 61,
    kBuyPrice = 62,
    kHash = 70,
    kSellWeight = 71,
  };

  // Flags bits.
  enum : int32_t {
    kPriceBIncludesTax = 0x1,
    kStocked = 0x8,
    kPriceCIncludesTax = 0x80,
    kPriceAIncludesTax = 0x200,
    kClearedWhenTracked = 0x800,
    kPriceDIncludesTax = 0x1000,
    kTieredBreaks = 0x8000,
    kMarkupD = 0x10000,
    kDiscountD = 0x80000,
    kClearedWhenStocked = 0x800000,
    kSerialTracked = 0x1000000,
    kBatchTracked = 0x2000000,
    kTracked = kSerialTracked | kBatchTracked,
    kHashBits = 0xE,
    // The bits a Replace may change; the stocked and tracking bits are not among them.
    kReplaceableBits = 0xFFF381,
  };

  // The type letter of a new product.
  static char defaultNewType;

  CProduct();

  void IRecord(CSelection* selection) override;
  // Units "ea", conversion 1, discount mode 1, build quantities 1, job pricing 1, type "P".
  void New() override;
  // Hash follows Flags; a tracked product loses 0x800, a stocked one 0x800000.
  void Write() override;
  // No stock and no stocktake; the stocktake value is the unit cost.
  void Duplicate() override;
  void Fetch(int16_t field, StringPtr text) override;
  bool TestMutability(int16_t field, StringPtr proposed) override;
  void ReplacingField(int16_t field) override;
  void ReplacedField(int16_t field) override;
  bool IsDeletable() override;
  bool IsBusy() override;
  int16_t RColour() override;

  void RCode(StringPtr code) const { GetText(kCode, code); }
  void WCode(ConstStringPtr code) { SetText(kCode, code); }
  void RSuppCode(StringPtr code) const { GetText(kSuppliersCode, code); }
  void RSupplier(StringPtr code) const { GetText(kSupplier, code); }
  void WSupplier(ConstStringPtr code) { SetText(kSupplier, code); }
  // With a previous-format overflow; at most 255 characters.
  void RLongDesc(StringPtr text);
  std::string RLongDesc();
  void WLongDesc(ConstStringPtr text) { SetText(kDescription, text); }
  std::string RLongComment() { return RLongFieldString(kComment); }
  void WLongComment(std::string_view text) { WLongFieldString(kComment, text); }
  // n from 1 to 4; any other n leaves the text as it was, or the record unchanged.
  void RCategory(int16_t n, StringPtr text) const;
  void WCategory(int16_t n, ConstStringPtr text);
  void RSalesAcct(StringPtr code) const { GetText(kSalesAcct, code); }
  void WSalesAcct(ConstStringPtr code) { SetText(kSalesAcct, code); }
  void RCOGSAcct(StringPtr code) const { GetText(kCOGAcct, code); }
  void WCOGSAcct(ConstStringPtr code) { SetText(kCOGAcct, code); }
  void RStockAcct(StringPtr code) const { GetText(kStockAcct, code); }
  void WStockAcct(ConstStringPtr code) { SetText(kStockAcct, code); }
  void RSellUnit(StringPtr unit) const { GetText(kSellUnit, unit); }
  void WSellUnit(ConstStringPtr unit) { SetText(kSellUnit, unit); }
  void RBuyUnit(StringPtr unit) const { GetText(kBuyUnit, unit); }
  void WBuyUnit(ConstStringPtr unit) { SetText(kBuyUnit, unit); }
  void WUnitPrice(double price) { SetDouble(kSellPrice, price); }
  void WCostPrice(double cost) { SetDouble(kCostPrice, cost); }
  void RBuyCurrency(StringPtr code) const { GetText(kBuyPriceCurrency, code); }
  void WBuyCurrency(ConstStringPtr code) { SetText(kBuyPriceCurrency, code); }
  double RBuyPrice() const { return GetDouble(kBuyPrice); }
  void WBuyPrice(double price) { SetDouble(kBuyPrice, price); }
  // 1 for a serial-tracked product, whatever the factor says.
  double RUConversion() const;
  void WUConversion(double factor) { SetDouble(kConversionFactor, factor); }
  double RDiscount() const { return GetDouble(kSellDiscount); }
  // Always 2, the customer's discount, whatever SellDiscountMode holds.
  int16_t RDiscountMode() const;
  double RSOHCurrent() const { return GetDouble(kStockOnHand); }
  // A value within 1e-8 of 0 is stored as 0.
  void WSOHCurrent(double quantity);
  double RStockValue() const { return GetDouble(kStockValue); }
  void WStockValue(double value) { SetDouble(kStockValue, value); }
  double RReorderLevel() const { return GetDouble(kReorderLevel); }
  double RMinBuildQty() const { return GetDouble(kMinBuildQty); }
  void WMinBuildQty(double quantity) { SetDouble(kMinBuildQty, quantity); }
  double RNormalBuildQty() const { return GetDouble(kNormalBuildQty); }
  void WNormalBuildQty(double quantity) { SetDouble(kNormalBuildQty, quantity); }
  int16_t RJobPricingMode() const { return GetShort(kJobPricingMode); }
  void WJobPricingMode(int16_t mode) { SetShort(kJobPricingMode, mode); }
  double RCount() const { return GetDouble(kCount); }
  void WCount(double count) { SetDouble(kCount, count); }
  void WColour(int16_t colour) { SetShort(kColour, colour); }
  void RType(StringPtr type) const { GetText(kType, type); }
  void WType(ConstStringPtr type) { SetText(kType, type); }
  void WStocktakeNewQty(double quantity) { SetDouble(kStockTakeNewQty, quantity); }
  int32_t TestFlags(int32_t mask) const { return GetLong(kFlags) & mask; }
  // The masked bits take the values' bits.
  void SetFlags(int32_t mask, int32_t values);
  bool HasPriceBreaks() const { return GetFloat(kQtyBreak1) != 0; }

  // The unit price at price code 'A' to 'F' for a quantity. includesTax, when given, tells
  // whether the price as charged includes tax. Tiered bands apply only when allowed.
  double RUnitPrice(char priceCode, tPrice mode, double quantity, bool* includesTax,
                    bool tieredAllowed);
  // The buy price converted to the base currency while there is no stock; else CostPrice.
  double RCostPrice() const;
  // StockValue / StockOnHand for a stocked product of type P with stock; else RCostPrice.
  double RAverageValue() const;

  // Stock by location and batch; each reads the product's own field while the document
  // does not track stock by location. An empty location is the stock held at none; an
  // identifier starting with '@' sums every batch of the location.
  double GetSOHForLocation(ConstStringPtr location);
  double GetLocStartQty(ConstStringPtr location, ConstStringPtr identifier);
  double GetLocNewQty(ConstStringPtr location, ConstStringPtr identifier);
  // Records a counted quantity in the Inventory records and the product's own count (the
  // product itself is not written). False, changing nothing, when the identifier does
  // not suit the product's tracking.
  bool PutLocNewQty(double quantity, ConstStringPtr location, ConstStringPtr identifier);

  uint32_t SequenceNumber();

 private:
  double LocationQuantity(ConstStringPtr location, ConstStringPtr identifier, int which,
                          int16_t productField);
  double BreakLadder(double base, int16_t firstBreakPrice, double quantity, bool tiered) const;

  int32_t flagsBeforeReplace = 0;
};

// The quantity rounded to 5 places, halves away from zero.
double StockRound(double quantity);

// The quantity of a batch at a location not yet promised to incomplete sales orders,
// leaving out one transaction (0: none); 0 without exactly one Inventory record.
double GetAvailStockForBatch(uint32_t productSeq, ConstStringPtr productCode,
                             ConstStringPtr identifier, ConstStringPtr location,
                             uint32_t leaveOutTransaction);
// Stock on hand less what open sales orders reserve, plus what open purchase orders bring
// and unposted stock journals adjust. Null releases what is kept between calls; 0.
double GetEffectiveStock(CProduct* product);

// The effective stock of any number of products from one reading of the document's
// unposted lines, each figure the one GetEffectiveStock finds: for walks over many
// products, where asking product by product reads the lines' index once a product. What
// was read stands until destroyed; lines written meanwhile are told to it by Count.
class EffectiveStockTotals {
 public:
  EffectiveStockTotals();
  ~EffectiveStockTotals();
  EffectiveStockTotals(const EffectiveStockTotals&) = delete;
  EffectiveStockTotals& operator=(const EffectiveStockTotals&) = delete;

  double Of(CProduct& product) const;
  // A line written since, carrying the code, on an unposted transaction of the type.
  void Count(ConstStringPtr code, const char* transactionType, double stockQty);

 private:
  struct tTotals;
  tTotals* totals;  // null: the document answers product by product
};

// One component of a product built from others.
class CBuildRec : public CRecord {
 public:
  enum : int16_t { kProductSeq = 4, kOrder = 5, kQty = 6, kPartCode = 7 };

  CBuildRec();
  double RQty() const { return GetDouble(kQty); }
  void RPartCode(StringPtr code) const { GetText(kPartCode, code); }
  void WParentSeq(uint32_t seq) { SetLong(kProductSeq, int32_t(seq)); }
  void WOrder(int16_t order) { SetShort(kOrder, order); }
};
