// Stock effects of posted lines on a real document: inventory by location and batch (a
// record that comes to nothing goes, or stays at 0 in stocktake mode), buying units, counted
// products, purchase costs and buy prices, a revaluation's value and cost (refused before
// anything is written when its product is gone), stock on hand left alone; and whether the
// parts on hand allow a build.
#include <gtest/gtest.h>

#include <cmath>

#include "effects_fixture.h"
#include "foundation/text/numformat.h"
#include "model/ledgers/offledger.h"
#include "model/business/stock.h"
#include "platform/locale.h"
#include "posting/engine/stockeffects.h"

namespace {

using qs_test::P;

// Posts small transactions against a real document and rereads the product and inventory records
// afterwards, so each check sees what was stored. A test first adds its products, then builds
// detail lines as functions that fill in a CDetail, and hands the sequence number from
// AddTransaction to Run; an empty refusal means the posting went through. Tests of failed postings
// compare a Snapshot taken just before Run with one taken after it. The build tests further down
// post nothing and ask CanBuildProduct directly.
class StockEffects : public qs_test::EffectsFixture {
 protected:
  static std::vector<tInventoryEntry> Inventory(uint32_t productSeq) {
    return ProductDocument().InventoryOf(productSeq);
  }
  struct ProductState {
    double onHand = 0, value = 0, cost = 0, buy = 0, count = 0;
    std::string buyCurrency;
  };
  // Copies the figures out while With has the record at hand, so a test can compare them
  // afterwards. The lookup is an EXPECT because the function returns a value: a missing product
  // fails the test and yields zeros.
  static ProductState ProductNow(const std::string& code) {
    ProductState state;
    EXPECT_TRUE(With<CProduct>(kProductFile, CProduct::kCode, code, [&](CProduct& p) {
      state.onHand = p.RSOHCurrent();
      state.value = p.RStockValue();
      state.cost = p.GetDouble(CProduct::kCostPrice);
      state.buy = p.RBuyPrice();
      state.count = p.RCount();
      Str255 currency;
      p.RBuyCurrency(currency);
      state.buyCurrency = PToStd(currency);
    }));
    return state;
  }
  static std::function<void(CDetail&)> StockLine(const std::string& code, double qty,
                                                 const std::string& location = "",
                                                 const std::string& serial = "") {
    // Captures by copy, because the function runs later, inside AddTransaction, when the strings
    // passed in may be gone.
    return [=](CDetail& line) {
      line.WAccount(P("4000-"));
      line.WStockCode(P(code));
      line.WStockQty(qty);
      line.WLocation(P(location));
      line.WSerial(P(serial));
      // Credit and debit get the same amount, 30 each for a quantity of 3, so these tests turn on
      // the quantity and not on a net amount.
      line.WCredit(10 * qty);
      line.WDebit(10 * qty);
    };
  }
};

TEST_F(StockEffects, ASaleFromALocationLowersItsRecordWhichGoesAtZeroUnlessStocktaking) {
  globals.stockLocationTracking = true;
  for (bool stocktake : {false, true}) {
    SCOPED_TRACE(stocktake);
    // Set on both passes, so neither relies on the mode left by the other. The second pass also
    // uses its own product code, which keeps the first pass's records out of its inventory.
    gGlobals.SetByte(4, kStocktakeByte, stocktake ? 1 : 0);
    const std::string code = stocktake ? "WIDGET2" : "WIDGET";
    const uint32_t product = AddProduct(code, [](CProduct& p) {
      p.SetFlags(CProduct::kStocked, CProduct::kStocked);
      p.WSOHCurrent(8);
    });
    tInventoryEntry atA;
    atA.productSeq = product;
    atA.location = "A";
    atA.qty = 3;
    // Copied after the product is set, so both records belong to the same product; together they
    // hold the 8 on hand.
    tInventoryEntry atB = atA;
    atB.location = "B";
    atB.qty = 5;
    ProductDocument().WriteInventory(atA);
    ProductDocument().WriteInventory(atB);

    // The line says "a" while the record says "A": the sale must still find that record and take
    // its 3 down to 0.
    ASSERT_EQ(Run(AddTransaction("DI", {}, {StockLine(code, 3, "a")})).refusal, "");
    const auto held = Inventory(product);
    ASSERT_EQ(held.size(), stocktake ? 2u : 1u);
    // B is last in either mode: it is the sole record when A has gone, and follows A when A stays
    // at 0.
    EXPECT_EQ(held.back().location, "B");
    EXPECT_EQ(held.back().qty, 5);
    if (stocktake) {
      EXPECT_EQ(held.front().qty, 0);
    }
    EXPECT_EQ(ProductNow(code).onHand, 8) << "posting leaves stock on hand alone";
  }
}

// The batch flag on the product is what calls for a record here: the line names no location, and
// the test does not turn location tracking on. The serial becomes the record's identifier.
TEST_F(StockEffects, ABatchPurchaseMakesItsRecordWithTheLinesDateAsExpiry) {
  const uint32_t product = AddProduct("SERUM", [](CProduct& p) {
    p.SetFlags(CProduct::kStocked | CProduct::kBatchTracked, CProduct::kStocked | CProduct::kBatchTracked);
  });
  const uint32_t purchase = AddTransaction("CI", {}, {[](CDetail& line) {
    line.WAccount(P("1300-"));
    line.WStockCode(P("SERUM"));
    line.WStockQty(5);
    line.WSerial(P("B7"));
    line.WDebit(50);
    line.WDate(MakeDate(1, 3, 2021));
  }});
  ASSERT_EQ(Run(purchase).refusal, "");
  const auto held = Inventory(product);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].identifier, "B7");
  EXPECT_EQ(held[0].location, "");
  EXPECT_EQ(held[0].qty, 5);
  EXPECT_EQ(held[0].expiry, MakeDate(1, 3, 2021));
}

TEST_F(StockEffects, PurchasesInBuyingUnitsAreConvertedAndLinesWithoutStockEffectLeaveInventory) {
  globals.stockLocationTracking = true;
  const uint32_t product = AddProduct("CASE", [](CProduct& p) {
    p.SetFlags(CProduct::kStocked, CProduct::kStocked);
    p.WUConversion(12);
  });
  ASSERT_EQ(Run(AddTransaction("CI", {}, {StockLine("CASE", 10, "MAIN")})).refusal, "");
  auto held = Inventory(product);
  ASSERT_EQ(held.size(), 1u);
  // The line's 10 are divided by the conversion of 12, giving about 0.833 in inventory.
  EXPECT_NEAR(held[0].qty, 10.0 / 12, 1e-12);

  auto noEffect = StockLine("CASE", 10, "MAIN");
  ASSERT_EQ(Run(AddTransaction("CI", {}, {[&](CDetail& line) {
              noEffect(line);
              // Applied after the shared line is filled in, so the two purchases differ in this
              // flag alone. Had the second one counted, the record would hold about 1.667.
              line.SetFlags(fDetail_no_stock_effect, fDetail_no_stock_effect);
            }})).refusal, "");
  held = Inventory(product);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_NEAR(held[0].qty, 10.0 / 12, 1e-12);
}

TEST_F(StockEffects, CountedProductsCountTheLinesQuantityAndKeepOutOfInventory) {
  globals.stockLocationTracking = true;
  const uint32_t product = AddProduct("COUNTED", [](CProduct& p) {
    p.SetFlags(CProduct::kClearedWhenStocked, CProduct::kClearedWhenStocked);
    p.WCount(10);
  });
  struct Case {
    const char* type;
    double qty, count;
  };
  // The cases run on one product and build on each other, so their order matters: 10 - 4 = 6 after
  // the sale, 6 + 2 = 8 after the purchase, 8 + (-3) = 5 after the journal, which adds its signed
  // quantity.
  const Case cases[] = {{"DI", 4, 6}, {"CI", 2, 8}, {"JN", -3, 5}};
  for (const Case& c : cases) {
    ASSERT_EQ(Run(AddTransaction(c.type, {}, {StockLine("COUNTED", c.qty, "MAIN")})).refusal, "");
    EXPECT_EQ(ProductNow("COUNTED").count, c.count) << c.type;
  }
  // The lines name the location MAIN and tracking is on, yet no inventory record may appear.
  EXPECT_TRUE(Inventory(product).empty());
}

TEST_F(StockEffects, PurchasesSetTheCostOfProductsNotStockedOrBoughtForAJob) {
  struct Case {
    const char* name;
    int32_t flags;
    const char* job;
    double cost, buy;  // expected
  };
  // A cost of 12.00 is the line's debit over its quantity, 120 / 10; a buy price of 13.50 is the
  // line's own cost price. Where 7.00 or 9.00 is expected, the product's starting figure must
  // survive.
  const Case cases[] = {
      {"not stocked", 0, "", 12.00, 13.50},
      {"fixed buy price", 0x400000, "", 12.00, 9.00},
      {"stocked, for a job", CProduct::kStocked, "J1", 12.00, 13.50},
      {"stocked, no job", CProduct::kStocked, "", 7.00, 9.00},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new code for each case, BOUGHT1 to BOUGHT4, so every case starts from a cost of 7 and a
    // buy price of 9.
    const std::string code = "BOUGHT" + std::to_string(++n);
    AddProduct(code, [&](CProduct& p) {
      p.SetFlags(c.flags, c.flags);
      p.WCostPrice(7);
      p.WBuyPrice(9);
    });
    ASSERT_EQ(Run(AddTransaction("CI", {}, {[&](CDetail& line) {
                line.WAccount(P("5000-"));
                line.WStockCode(P(code));
                line.WStockQty(10);
                line.WDebit(120);
                line.WCostPrice(13.50);
                line.WJobCode(P(c.job));
              }})).refusal, "");
    const auto now = ProductNow(code);
    EXPECT_NEAR(now.cost, c.cost, 1e-9);
    EXPECT_NEAR(now.buy, c.buy, 1e-9);
  }
}

TEST_F(StockEffects, ARevaluationSetsValueAndCostFromTheLine) {
  AddProduct("BOLT", [](CProduct& p) {
    p.SetFlags(CProduct::kStocked, CProduct::kStocked);
    p.WSOHCurrent(100);
    p.WStockValue(300);
  });
  // Journal type 7 is what makes this a revaluation. The debit of 150 is added to the value of
  // 300, giving 450, while the cost is taken from the line; 450 over the 100 on hand agrees with
  // that 4.50.
  const uint32_t journal = AddTransaction("JN", [](CTransaction& t) { t.WJournalType(7); },
                                          {[](CDetail& line) {
                                            line.WAccount(P("1300-"));
                                            line.WStockCode(P("BOLT"));
                                            line.WCostPrice(4.50);
                                            line.WDebit(150);
                                          }});
  ASSERT_EQ(Run(journal).refusal, "");
  const auto now = ProductNow("BOLT");
  EXPECT_NEAR(now.value, 450.00, 1e-9);
  EXPECT_NEAR(now.cost, 4.50, 1e-9);
  EXPECT_EQ(now.onHand, 100);
}

// The good line comes first on purpose: if products were looked up only as each line was written,
// NUT would already have changed when GONE was found missing. The refusal must name both the
// transaction's reference and the missing product.
TEST_F(StockEffects, ARevaluationOfAVanishedProductIsRefusedBeforeAnyWrite) {
  AddProduct("NUT", [](CProduct& p) { p.WCount(4); });
  const uint32_t journal = AddTransaction("JN", [](CTransaction& t) {
    t.WJournalType(7);
    t.WOurRef(P("REVAL9"));
  }, {[](CDetail& line) {
    line.WAccount(P("1300-"));
    line.WStockCode(P("NUT"));
    line.WCostPrice(1);
  }, [](CDetail& line) {
    line.WAccount(P("1300-"));
    line.WStockCode(P("GONE"));
    line.WCostPrice(2);
  }});
  const auto before = Snapshot();
  const auto run = Run(journal);
  EXPECT_NE(run.refusal.find("REVAL9"), std::string::npos) << run.refusal;
  EXPECT_NE(run.refusal.find("GONE"), std::string::npos) << run.refusal;
  EXPECT_TRUE(Snapshot() == before) << "nothing written";
}

// A purchase whose first line cannot be costed (its currency has no rate) ends with an
// exception after its later lines wrote inventory and a job-sheet entry: all of it goes.
TEST_F(StockEffects, AnEffectThatThrowsLeavesTheTransactionAsItWas) {
  globals.stockLocationTracking = true;
  globals.multiCurrencyEnabled = true;
  globals.settings.extendedJobCosting = true;
  AddJob("J1");
  // SHELF is stocked and PAINT is not, so the PAINT line takes the path where a purchase sets the
  // product's cost, which needs the currency's rate.
  const uint32_t stocked = AddProduct("SHELF", [](CProduct& p) { p.SetFlags(CProduct::kStocked, CProduct::kStocked); });
  AddProduct("PAINT");
  Add<COffLedger>(kOffLedgerFile, [](COffLedger& currency) {
    currency.SetText(COffLedger::kKind, kCurrencyKind);
    currency.SetText(COffLedger::kName, P("XXX"));
  });
  const uint32_t purchase = AddTransaction("CI", [](CTransaction& t) { t.WCurrency(P("XXX")); }, {
      [](CDetail& line) {
        line.WAccount(P("5000-"));
        line.WStockCode(P("PAINT"));
        line.WStockQty(2);
        line.WDebit(30);
      },
      [](CDetail& line) {
        line.WAccount(P("5000-"));
        line.WStockCode(P("SHELF"));
        line.WStockQty(4);
        line.WLocation(P("A"));
        line.WDebit(40);
        line.WJobCode(P("J1"));
      }});
  // Taken after all the setup, so any difference can come only from the posting.
  const auto before = Snapshot();
  const auto run = Run(purchase);
  // The refusal has to begin with "exception", which tells a throw during the effects from an
  // ordinary refusal made beforehand.
  EXPECT_EQ(run.refusal.rfind("exception", 0), 0u) << run.refusal;
  EXPECT_TRUE(Snapshot() == before) << "inventory, job sheet and products put back";
  EXPECT_TRUE(Inventory(stocked).empty());
  ExpectSound();
}

// --- Building ---

class BuildCheck : public StockEffects {
 protected:
  // The expected texts contain written-out quantities, as in "SOH = 7", so the locale is fixed and
  // a number formatter is supplied. The fixture owns the formatter; TearDown deletes it and clears
  // the global before the base class closes down.
  void SetUp() override {
    StockEffects::SetUp();
    platform::SetLocaleID("en_NZ");
    gFormat = new CNumFormatter;
  }
  void TearDown() override {
    delete gFormat;
    gFormat = nullptr;
    platform::SetLocaleID("");
    StockEffects::TearDown();
  }
  // Parts are numbered from 1 in list order and refer to their products by code alone, so a recipe
  // can name a product that does not exist. Each quantity is per kit, not per minimum build.
  uint32_t AddKit(double minBuild, const std::vector<std::pair<std::string, double>>& parts) {
    const uint32_t kit = AddProduct("KIT", [&](CProduct& p) { p.WMinBuildQty(minBuild); });
    int16_t order = 0;
    for (const auto& component : parts)
      Add<CBuildRec>(kBuildFile, [&](CBuildRec& part) {
        part.WParentSeq(kit);
        part.WOrder(++order);
        part.SetDouble(CBuildRec::kQty, component.second);
        part.SetText(CBuildRec::kPartCode, P(component.first));
      });
    return kit;
  }
  struct Answer {
    bool ok;
    double most;
    std::string text;
  };
  Answer Ask(double qty) {
    // Zeroed first, so a kit that is not found reads as false, 0 and an empty text.
    Answer answer{};
    With<CProduct>(kProductFile, CProduct::kCode, "KIT", [&](CProduct& kit) {
      Str255 text;
      answer.ok = posting::CanBuildProduct(kit, qty, answer.most, text);
      answer.text = PToStd(text);
    });
    return answer;
  }
  static void Stocked(const std::string& code, double onHand) {
    AddProduct(code, [&](CProduct& p) {
      p.SetFlags(CProduct::kStocked, CProduct::kStocked);
      p.WSOHCurrent(onHand);
    });
  }
};

TEST_F(BuildCheck, ABuildIsCheckedInWholeBuildsAndNamesItsLimitingPart) {
  Stocked("WHEEL", 7);
  Stocked("FRAME", 20);
  AddProduct("GLUE");  // not stocked: never limits
  AddKit(2, {{"WHEEL", 1}, {"FRAME", 2}, {"GLUE", 100}});
  // Asking for 5 rounds up to 6 kits. Seven wheels at 1 each allow three whole builds of two, so
  // 6; twenty frames at 2 each would allow 10, so the wheels are the limit.
  Answer five = Ask(5);  // three builds of two: parts for 6
  EXPECT_TRUE(five.ok);
  EXPECT_EQ(five.most, 6);
  EXPECT_EQ(five.text, "WHEEL (SOH = 7)");
  // 7.5 rounds up to 8 kits, one wheel more than the 7 on hand, while the most that can be built
  // stays 6.
  Answer eight = Ask(7.5);  // four builds: 8 wheels wanted
  EXPECT_FALSE(eight.ok);
  EXPECT_EQ(eight.most, 6);
}

TEST_F(BuildCheck, EdgesOfTheRecipe) {
  struct Case {
    const char* name;
    double minBuild;
    std::vector<std::pair<std::string, double>> parts;
    double qty;
    bool ok;
    double most;
    const char* text;
  };
  // With nothing to limit the build, the most is 99999999999.99 and the text is empty. A missing
  // part brings the most down to 0 and is the part named, yet the answer is still yes. In the last
  // case 4 axles at 2 each make 2 kits, short of the 3 asked for.
  const Case cases[] = {
      {"no recipe", 1, {}, 3, true, 99999999999.99, ""},
      {"missing part", 1, {{"NOPE", 1}, {"AXLE", 1}}, 1, true, 0, "NOPE (missing!)"},
      {"build quantity 0 counts as 1", 0, {{"AXLE", 1}}, 3, true, 4, "AXLE (SOH = 4)"},
      {"part quantity 0 does not limit", 1, {{"AXLE", 0}}, 9, true, 99999999999.99, ""},
      {"short", -2, {{"AXLE", 2}}, 3, false, 2, "AXLE (SOH = 4)"},
  };
  // Made once for all cases; the clearing in the loop removes only build records and the product
  // KIT, so the 4 axles remain.
  Stocked("AXLE", 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case its own kit: the previous one's parts go with it.
    CSelection* all = CSelection::New(kBuildFile, "");
    all->AllRecords();
    all->DeleteSelection();
    all->Dispose();
    CSelection* kits = CSelection::New(kProductFile, "");
    // Ask finds the kit by its code, so the old KIT has to go before the next is added. On the
    // first pass there is none to delete.
    kits->Search(kSearchNew, CProduct::kCode, kRelEqual, static_cast<ConstStringPtr>(P("KIT")));
    kits->DeleteSelection();
    kits->Dispose();
    AddKit(c.minBuild, c.parts);
    const Answer answer = Ask(c.qty);
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.most, c.most);
    EXPECT_EQ(answer.text, c.text);
  }
}

}  // namespace
