// Products without a document: the price levels, breaks and tiers, markups and discounts,
// the life of the record, the tests of Replace, and stock by location and batch over an
// inventory kept in memory.
#include "model/business/product.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "model/document/docglobals.h"
#include "model/business/stock.h"
#include "support/fail_capture.h"
#include "support/pstr.h"

namespace {

using qs_test::P;

// A new detached product, disposed of with the test.
struct Product {
  // The record is tied to no document before New fills in the defaults, so the tests start from
  // the values of a new product.
  Product() : record(new CProduct) {
    record->IRecord(nullptr);
    record->New();
  }
  ~Product() { record->Dispose(); }
  // A copy would hold the same record and dispose of it a second time.
  Product(const Product&) = delete;
  Product& operator=(const Product&) = delete;
  CProduct* operator->() const { return record; }
  CProduct& operator*() const { return *record; }
  CProduct* record;
};

// Breaks 10 and 50 with A1 = 9 and A2 = 8 on a price A of 10.
void LadderOfTwoBreaks(CProduct& product) {
  // The breaks and their prices are consecutive fields, so adding 1 to the first field reaches the
  // second break and its price.
  product.WUnitPrice(10);
  product.SetFloat(CProduct::kQtyBreak1, 10);
  product.SetFloat(CProduct::kQtyBreak1 + 1, 50);
  product.SetDouble(CProduct::kQtyBrkSellPriceA1, 9);
  product.SetDouble(CProduct::kQtyBrkSellPriceA1 + 1, 8);
}

TEST(ProductPrice, QuantityBreaksGiveThePriceOfTheHighestBreakReached) {
  Product product;
  LadderOfTwoBreaks(*product);
  struct Case {
    double quantity;
    double price;
  } cases[] = {{1, 10}, {9.9999, 10}, {9.99996, 9}, {10, 9}, {49, 9}, {50, 8}, {1000, 8}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(product->RUnitPrice('A', kPriceCharged, c.quantity, nullptr, true), c.price) << c.quantity;
}

TEST(ProductPrice, TieredBreaksChargeEachBandAtItsOwnPrice) {
  Product product;
  LadderOfTwoBreaks(*product);
  product->SetFlags(CProduct::kTieredBreaks, CProduct::kTieredBreaks);
  // The result is the average price of a unit: 10 at 10, 40 at 9 and 10 at 8 make 540, and 540 /
  // 60 is 9. For 20 it is 10 at 10 and 10 at 9, which is 9.5.
  EXPECT_DOUBLE_EQ(product->RUnitPrice('A', kPriceCharged, 60, nullptr, true), 9.0);
  EXPECT_DOUBLE_EQ(product->RUnitPrice('A', kPriceCharged, 20, nullptr, true), (100 + 90) / 20.0);
  // Tiers only where the caller allows them.
  EXPECT_DOUBLE_EQ(product->RUnitPrice('A', kPriceCharged, 60, nullptr, false), 8.0);
}

TEST(ProductPrice, NoFirstBreakMeansNoBreaks) {
  Product product;
  LadderOfTwoBreaks(*product);
  // The second break at 50 and its price are still stored, but without the first one the ladder is
  // not used at all, even for 500.
  product->SetFloat(CProduct::kQtyBreak1, 0);
  EXPECT_FALSE(product->HasPriceBreaks());
  EXPECT_DOUBLE_EQ(product->RUnitPrice('A', kPriceCharged, 500, nullptr, true), 10.0);
}

TEST(ProductPrice, LevelsBToFAreReadOnlyWithMultiplePrices) {
  Product product;
  product->WUnitPrice(10);
  product->SetDouble(CProduct::kSellPriceC, 7);
  // Without multiple prices level C falls back to price A, although a price of 7 is stored for it.
  // An unknown code such as Z falls back to A in the same way.
  EXPECT_DOUBLE_EQ(product->RUnitPrice('C', kPriceCharged, 1, nullptr, true), 10.0);
  product->SetBool(CProduct::kUseMultiplePrices, true);
  EXPECT_DOUBLE_EQ(product->RUnitPrice('C', kPriceCharged, 1, nullptr, true), 7.0);
  EXPECT_DOUBLE_EQ(product->RUnitPrice('Z', kPriceCharged, 1, nullptr, true), 10.0);
  // Level B has a break ladder of its own.
  product->SetDouble(CProduct::kSellPriceB, 9);
  // The break quantity is shared by the levels, but the prices are not: at 5 units A goes to 8 and
  // B to 7. Level C has no ladder and keeps its own 7.
  product->SetFloat(CProduct::kQtyBreak1, 5);
  product->SetDouble(CProduct::kQtyBrkSellPriceB1, 7);
  product->SetDouble(CProduct::kQtyBrkSellPriceA1, 8);
  EXPECT_DOUBLE_EQ(product->RUnitPrice('B', kPriceCharged, 4, nullptr, true), 9.0);
  EXPECT_DOUBLE_EQ(product->RUnitPrice('B', kPriceCharged, 5, nullptr, true), 7.0);
  EXPECT_DOUBLE_EQ(product->RUnitPrice('A', kPriceCharged, 5, nullptr, true), 8.0);
  EXPECT_DOUBLE_EQ(product->RUnitPrice('C', kPriceCharged, 5, nullptr, true), 7.0);
}

TEST(ProductPrice, MarkupAndDiscountLevelsByMode) {
  Product product;
  product->SetBool(CProduct::kUseMultiplePrices, true);
  product->WCostPrice(50);
  product->WUnitPrice(100);
  product->SetDouble(CProduct::kSellPriceD, 20);
  product->SetDouble(CProduct::kSellPriceE, 10);
  product->SetDouble(CProduct::kSellPriceF, 55);
  product->SetFlags(0x10000 | 0x100000, 0x10000 | 0x100000);  // D a markup, E a discount
  struct Case {
    char code;
    tPrice mode;
    double price;
  } cases[] = {
      {'D', kPriceCharged, 60}, {'D', kPriceNet, 60}, {'D', kPriceStored, 20},
      {'E', kPriceCharged, 100}, {'E', kPriceNet, 90}, {'E', kPriceStored, 10},
      {'F', kPriceCharged, 55}, {'F', kPriceNet, 55}, {'F', kPriceStored, 55},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(product->RUnitPrice(c.code, c.mode, 1, nullptr, true), c.price)
        << c.code << " mode " << c.mode;
}

TEST(ProductPrice, ATaxInclusiveLevelSaysSoOnlyAsCharged) {
  Product product;
  product->WUnitPrice(115);
  product->SetFlags(CProduct::kPriceAIncludesTax, CProduct::kPriceAIncludesTax);
  bool includesTax = false;
  EXPECT_DOUBLE_EQ(product->RUnitPrice('A', kPriceCharged, 1, &includesTax, true), 115.0);
  EXPECT_TRUE(includesTax);
  // The variable is still true from the call above, so false afterwards shows that the call writes
  // it and does not leave it alone.
  EXPECT_DOUBLE_EQ(product->RUnitPrice('A', kPriceStored, 1, &includesTax, true), 115.0);
  EXPECT_FALSE(includesTax);
}

TEST(ProductCost, TheBuyPriceInTheBaseCurrencyLeavesTheCostAsStored) {
  tDocGlobals globals;
  StdToP("NZD", globals.baseCurrency);
  gDocGlobals = &globals;
  Product product;
  product->WCostPrice(7.5);
  product->WBuyPrice(3);
  // An empty currency and the base currency in either case all mean the base currency. The buy
  // price of 3 must then not replace the cost of 7.5.
  for (const char* currency : {"", "NZD", "nzd"}) {
    product->WBuyCurrency(P(currency));
    EXPECT_DOUBLE_EQ(product->RCostPrice(), 7.5) << currency;
    // With no stock on hand there is nothing to average over, and the value is the cost.
    EXPECT_DOUBLE_EQ(product->RAverageValue(), 7.5) << currency;
  }
  // The globals are local to this test, so the pointer must not outlive them.
  gDocGlobals = nullptr;
}

TEST(ProductRecord, NewProductDefaults) {
  Product product;
  Str255 text;
  product->RSellUnit(text);
  EXPECT_EQ(PToStd(text), "ea");
  product->RBuyUnit(text);
  EXPECT_EQ(PToStd(text), "ea");
  product->RType(text);
  EXPECT_EQ(PToStd(text), "P");
  EXPECT_DOUBLE_EQ(product->RUConversion(), 1.0);
  EXPECT_EQ(product->RJobPricingMode(), 1);
  EXPECT_DOUBLE_EQ(product->RMinBuildQty(), 1.0);
  EXPECT_DOUBLE_EQ(product->RNormalBuildQty(), 1.0);
  EXPECT_EQ(product->GetShort(CProduct::kSellDiscountMode), 1);
}

TEST(ProductRecord, DiscountModeIsTheCustomersWhateverIsStored) {
  Product product;
  // The reader answers 2 for all of these values, and the stored field is left as it was written.
  for (int16_t stored : {0, 1, 2, 3, 4, 5}) {
    product->SetShort(CProduct::kSellDiscountMode, stored);
    EXPECT_EQ(product->RDiscountMode(), 2) << stored;
    EXPECT_EQ(product->GetShort(CProduct::kSellDiscountMode), stored);
  }
}

TEST(ProductRecord, DuplicateHasNoStockAndValuesTheStocktakeAtCost) {
  Product product;
  product->SetFlags(CProduct::kStocked, CProduct::kStocked);
  product->WCostPrice(4);
  product->WSOHCurrent(10);
  product->WStockValue(50);
  product->SetDouble(CProduct::kStockTakeNewQty, 3);
  // The average is the stock value over the quantity, 50 / 10 = 5. It differs from the cost of 4
  // on purpose, so that the stocktake value after duplicating shows which of the two was used.
  EXPECT_DOUBLE_EQ(product->RAverageValue(), 5.0);
  product->Duplicate();
  EXPECT_DOUBLE_EQ(product->RSOHCurrent(), 0);
  EXPECT_DOUBLE_EQ(product->RStockValue(), 0);
  EXPECT_DOUBLE_EQ(product->GetDouble(CProduct::kStockTakeNewQty), 0);
  EXPECT_DOUBLE_EQ(product->GetDouble(CProduct::kStockTakeValue), 4.0);
}

TEST(ProductRecord, StockOnHandNearZeroIsStoredAsZeroAndStockRoundsToFivePlaces) {
  Product product;
  // A quantity this small is stored as exactly zero, while one of 0.00000002 is kept, sign
  // included. The checks are exact, since a tolerant comparison could hide the difference.
  product->WSOHCurrent(0.000000005);
  EXPECT_EQ(product->RSOHCurrent(), 0.0);
  product->WSOHCurrent(-0.00000002);
  EXPECT_EQ(product->RSOHCurrent(), -0.00000002);
  EXPECT_DOUBLE_EQ(StockRound(3.1415926), 3.14159);
  // Negative values round by size as well: -3.1415966 goes to -3.14160.
  EXPECT_DOUBLE_EQ(StockRound(-3.1415966), -3.1416);
}

TEST(ProductRecord, ReplaceChangesOnlyTheReplaceableFlagBits) {
  Product product;
  product->SetFlags(-1, CProduct::kStocked | CProduct::kSerialTracked);
  // Calls come in the order of a real replace: ReplacingField before the new value is written,
  // ReplacedField after it. The write in between wipes the stocked and serial bits, and they must
  // be back at the end beside the two new ones.
  product->ReplacingField(CProduct::kFlags);
  product->SetFlags(-1, CProduct::kTieredBreaks | CProduct::kPriceAIncludesTax);
  product->ReplacedField(CProduct::kFlags);
  EXPECT_EQ(product->TestFlags(-1),
            CProduct::kStocked | CProduct::kSerialTracked | CProduct::kTieredBreaks | CProduct::kPriceAIncludesTax);
}

TEST(ProductRecord, MutabilityOfTypePricesAndModes) {
  Product product;
  struct Case {
    int16_t field;
    const char* text;
    bool stocked;
    bool accepted;
  } cases[] = {
      {CProduct::kType, "P", true, true},     {CProduct::kType, "S", true, false},
      {CProduct::kType, "S", false, true},    {CProduct::kType, "X", false, false},
      {CProduct::kType, "PP", false, false},  {CProduct::kSellPrice, "12.50", false, true},
      {CProduct::kSellPrice, "-1", false, false}, {CProduct::kSellPrice, "abc", false, false},
      {CProduct::kSellDiscount, "100", false, true}, {CProduct::kSellDiscount, "101", false, false},
      {CProduct::kSellDiscountMode, "4", false, true}, {CProduct::kSellDiscountMode, "5", false, false},
      {CProduct::kJobPricingMode, "2.5", false, false}, {CProduct::kJobPricingMode, "3", false, true},
      {CProduct::kConversionFactor, "0.00001", false, false}, {CProduct::kCount, "-7", false, true},
      {CProduct::kSellPriceB + 5, "1000000000", false, false},
  };
  for (const Case& c : cases) {
    // One product serves all the cases, so the stocked bit is set or cleared each time.
    product->SetFlags(CProduct::kStocked, c.stocked ? CProduct::kStocked : 0);
    P text(c.text);
    EXPECT_EQ(product->TestMutability(c.field, text), c.accepted) << c.field << " " << c.text;
  }
}

TEST(ProductRecord, WritingKeepsHashAndClearsFlagsThatCannotApply) {
  struct Case {
    int32_t flags;
    // Bit 0x800 is dropped once the product is tracked by serial or batch, and 0x800000 once it is
    // stocked. Without those they stay.
    int32_t written;
  } cases[] = {
      {0x800 | CProduct::kSerialTracked, CProduct::kSerialTracked},
      {0x800 | CProduct::kBatchTracked | 0x2, CProduct::kBatchTracked | 0x2},
      {0x800, 0x800},
      {0x800000 | CProduct::kStocked | 0x4, CProduct::kStocked | 0x4},
      {0x800000 | 0x1, 0x800000 | 0x1},
  };
  for (const Case& c : cases) {
    Product product;
    product->SetFlags(-1, c.flags);
    // A detached record stops at storing; the flags are settled before that.
    EXPECT_THROW(product->Write(), qs_test::FailCalled);
    EXPECT_EQ(product->TestFlags(-1), c.written) << std::hex << c.flags;
    // The field takes bits 0xE of the flags after they are settled. In the last case 0x1 lies
    // outside that mask, so 0 is stored.
    EXPECT_EQ(product->GetShort(CProduct::kHash), c.written & 0xE) << std::hex << c.flags;
  }
}

TEST(ProductRecord, CategoriesOutsideOneToFourAreIgnored) {
  Product product;
  product->WCategory(2, P("Tools"));
  product->WCategory(5, P("Nope"));
  // The buffer starts with a known text, so the check shows that an invalid number leaves it
  // untouched and does not clear it.
  P text("kept");
  product->RCategory(0, text);
  EXPECT_EQ(text.str(), "kept");
  product->RCategory(2, text);
  EXPECT_EQ(text.str(), "Tools");
}

// An inventory kept in memory, tracking stock by location.
struct MemoryInventory : ProductQueries {
  bool StockLocationTracking() override { return true; }
  std::vector<tInventoryEntry> InventoryOf(uint32_t productSeq) override {
    std::vector<tInventoryEntry> of;
    for (const tInventoryEntry& entry : entries)
      if (entry.productSeq == productSeq) of.push_back(entry);
    return of;
  }
  // A sequence of 0 marks a new entry, which is added and numbered. Any other replaces the stored
  // entry with that sequence, and if none matches nothing is written.
  void WriteInventory(const tInventoryEntry& entry) override {
    if (entry.sequence != 0) {
      for (tInventoryEntry& stored : entries)
        if (stored.sequence == entry.sequence) stored = entry;
      return;
    }
    entries.push_back(entry);
    // Counting up before assigning makes the first sequence 1, so a stored entry is not taken for
    // a new one.
    entries.back().sequence = ++lastSequence;
  }
  // The product code is ignored here and below: a test fills the list with the lines it wants
  // returned.
  std::vector<tStockDemand> SalesOrderLines(ConstStringPtr) override { return orders; }
  std::vector<tStockDemand> UnpostedLines(ConstStringPtr) override { return unposted; }

  // The product sequence is left at the entry's default, so a test with several products would
  // have to set it itself.
  void Add(const char* location, const char* identifier, double qty) {
    tInventoryEntry entry;
    entry.location = location;
    entry.identifier = identifier;
    entry.qty = qty;
    WriteInventory(entry);
  }

  std::vector<tInventoryEntry> entries;
  std::vector<tStockDemand> orders;
  std::vector<tStockDemand> unposted;
  uint32_t lastSequence = 0;
};

struct InventoryTest : ::testing::Test {
  void SetUp() override { SetProductQueries(&inventory); }
  // The queries are global while the inventory belongs to the fixture, so they are taken away
  // before it is destroyed.
  void TearDown() override { SetProductQueries(nullptr); }
  MemoryInventory inventory;
  Product product;
};

TEST_F(InventoryTest, StockOnHandByLocationSumsItsBatchesAndNoLocationIsTheRest) {
  product->WSOHCurrent(100);
  inventory.Add("Shop", "B1", 10);
  inventory.Add("shop", "B2", 5);
  inventory.Add("Store", "", 30);
  // Location names match in any case, so both batches count: 10 + 5. An empty name means stock at
  // no location, 100 - 45 = 55, and a null pointer asks for the whole 100.
  EXPECT_DOUBLE_EQ(product->GetSOHForLocation(P("SHOP")), 15);
  EXPECT_DOUBLE_EQ(product->GetSOHForLocation(P("Store")), 30);
  EXPECT_DOUBLE_EQ(product->GetSOHForLocation(P("Attic")), 0);
  EXPECT_DOUBLE_EQ(product->GetSOHForLocation(P("")), 55);
  EXPECT_DOUBLE_EQ(product->GetSOHForLocation(nullptr), 100);
}

TEST_F(InventoryTest, CountsOfABatchAddAndRemoveFromTheProductsCount) {
  product->SetFlags(CProduct::kBatchTracked, CProduct::kBatchTracked);
  product->WStocktakeNewQty(7);
  // The first count of a batch creates its entry and adds to the product's count: 7 + 5 = 12.
  EXPECT_TRUE(product->PutLocNewQty(5, P("Shop"), P("B1")));
  EXPECT_DOUBLE_EQ(product->GetDouble(CProduct::kStockTakeNewQty), 12);
  ASSERT_EQ(inventory.entries.size(), 1u);
  EXPECT_DOUBLE_EQ(inventory.entries[0].stockTakeNewQty, 5);
  // A new count of the same batch replaces the old one, so the product's count moves by the
  // difference: 12 - 5 + 3 = 10. The entry is reused and not doubled.
  EXPECT_TRUE(product->PutLocNewQty(3, P("Shop"), P("B1")));
  EXPECT_DOUBLE_EQ(product->GetDouble(CProduct::kStockTakeNewQty), 10);
  ASSERT_EQ(inventory.entries.size(), 1u);
  EXPECT_DOUBLE_EQ(product->GetLocNewQty(P("Shop"), P("B1")), 3);
  EXPECT_TRUE(product->PutLocNewQty(4, P("Shop"), P("B2")));
  // "@" asks for all batches at the location, 3 + 4 = 7. The empty location gives what is left of
  // the product's 14.
  EXPECT_DOUBLE_EQ(product->GetLocNewQty(P("Shop"), P("@")), 7);
  EXPECT_DOUBLE_EQ(product->GetLocNewQty(P(""), P("")), 14 - 7);
}

TEST_F(InventoryTest, IdentifiersThatDoNotSuitTheTrackingChangeNothing) {
  product->WStocktakeNewQty(7);
  // A refused count must leave both the inventory and the product's count alone. The product has
  // no tracking flags yet, so a batch is refused; once it is serial tracked, a missing serial is.
  EXPECT_FALSE(product->PutLocNewQty(5, P("Shop"), P("B1")));
  EXPECT_EQ(GetLastErrorFromLog(), "batch# supplied for non-batch-tracked product");
  product->SetFlags(CProduct::kSerialTracked, CProduct::kSerialTracked);
  EXPECT_FALSE(product->PutLocNewQty(5, P("Shop"), P("")));
  EXPECT_EQ(GetLastErrorFromLog(), "serial not supplied for stocktake quantity");
  EXPECT_TRUE(inventory.entries.empty());
  EXPECT_DOUBLE_EQ(product->GetDouble(CProduct::kStockTakeNewQty), 7);
}

TEST_F(InventoryTest, TheCountAtNoLocationAddsWhatTheLocationsHold) {
  tInventoryEntry counted;
  counted.location = "Shop";
  counted.stockTakeNewQty = 4;
  inventory.WriteInventory(counted);
  // The 6 counted at no location and the 4 already counted in the shop make the product's count of
  // 10.
  EXPECT_TRUE(product->PutLocNewQty(6, P(""), P("")));
  EXPECT_DOUBLE_EQ(product->GetDouble(CProduct::kStockTakeNewQty), 10);
}

TEST_F(InventoryTest, AvailableBatchStockLeavesOutWhatSalesOrdersPromise) {
  inventory.Add("Shop", "B1", 20);
  tStockDemand order;
  order.transactionSeq = 8;
  order.transactionType = "SOI";
  order.location = "Shop";
  order.serial = "B1";
  order.stockQty = 3;
  order.backorderQty = 2;
  inventory.orders = {order};
  // The list holds its own copy of the first order, so changing this one to batch B2 does not
  // alter it.
  order.transactionSeq = 9;
  order.serial = "B2";
  inventory.orders.push_back(order);
  // The order holds back its quantity and its backorder: 20 - (3 + 2) = 15. The order for B2 does
  // not count against B1.
  EXPECT_DOUBLE_EQ(GetAvailStockForBatch(0, P("W1"), P("B1"), P("Shop"), 0), 15);
  // The last argument names a transaction to leave out, so that an order does not compete with
  // itself.
  EXPECT_DOUBLE_EQ(GetAvailStockForBatch(0, P("W1"), P("B1"), P("Shop"), 8), 20);
  EXPECT_DOUBLE_EQ(GetAvailStockForBatch(0, P("W1"), P("B3"), P("Shop"), 0), 0);
  // A second entry for the same batch and location gives 0, not the sum of the two less the
  // orders.
  inventory.Add("Shop", "B1", 1);
  EXPECT_DOUBLE_EQ(GetAvailStockForBatch(0, P("W1"), P("B1"), P("Shop"), 0), 0);
}

TEST_F(InventoryTest, EffectiveStockCountsOrdersAndStockJournals) {
  product->WSOHCurrent(50);
  product->WUConversion(12);
  auto line = [](const char* type, int16_t kind, double qty, double backorder) {
    tStockDemand demand;
    demand.transactionType = type;
    demand.journalKind = kind;
    demand.stockQty = qty;
    demand.backorderQty = backorder;
    return demand;
  };
  inventory.unposted = {line("SOI", 0, 5, 1), line("POI", 0, 24, 0), line("JN", 1, 3, 0),
                        line("JNC", 3, 100, 0), line("DII", 0, 9, 0), line("JN", 5, -1, 0)};
  // Sales orders take off quantity and backorder, 5 + 1. The purchase order's 24 are divided by
  // the conversion of 12 and add 2. The journals of kinds 1 and 5 count with their sign, and the
  // JNC and DII lines do not count.
  EXPECT_DOUBLE_EQ(GetEffectiveStock(product.record), 50 - 6 + 2 + 3 - 1);
  // Queries that answer only product by product: the totals ask them so.
  EXPECT_DOUBLE_EQ(EffectiveStockTotals().Of(*product.record), 50 - 6 + 2 + 3 - 1);
  EXPECT_EQ(GetEffectiveStock(nullptr), 0);
}

TEST_F(InventoryTest, AStockedProductGoesOnlyWithoutStockOrInventory) {
  EXPECT_TRUE(product->IsDeletable());
  product->SetFlags(CProduct::kStocked, CProduct::kStocked);
  // A remainder this small counts as no stock.
  product->WSOHCurrent(0.00004);
  EXPECT_TRUE(product->IsDeletable());
  product->WSOHCurrent(1);
  EXPECT_FALSE(product->IsDeletable());
  product->WSOHCurrent(0);
  // An inventory entry blocks deletion by being there, even with a quantity of 0.
  inventory.Add("Shop", "", 0);
  EXPECT_FALSE(product->IsDeletable());
}

}  // namespace
