// The methods that name and product records give formulas: which contact a role mask
// finds and what of it comes back, the stock and stocktake figures by location, the price
// of a level, the unpromised stock of a batch, their argument errors, their names under a
// prefix, and that a parsed call keeps answering for the record's current image.
#include "parser/recordmethods.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expression_support.h"
#include "foundation/core/alerts.h"
#include "model/document/docsettings.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/recorddocument.h"
#include "schema/schema.h"
#include "model/business/stock.h"
#include "parser/intrinsics/registry.h"
#include "parser/recordfields.h"

using namespace qs_test;

namespace {

// A test function that answers an error value, for the arguments that must pass it on.
void FnBroken(CParser*, tParamList*, tValue* result) {
  // Releases what the result held before it is overwritten. The code 33 has to arrive unchanged in
  // the outcomes below, which shows that a method passes an argument's error on and does not
  // replace it with its own.
  KillOperand(result);
  MakeErrorValue(result, 33);
}

// Field names of one record under a prefix (or none), over the built-ins.
class RecordFormulas {
 public:
  // Built-ins go into the root, the record's names into the table over it. The record is borrowed:
  // it must outlive this object, and the caller disposes it.
  RecordFormulas(CRecord* record, const char* prefix = nullptr) {
    InsertIntrinsics(scope.root);
    AddFunction(scope.root, "Broken", FnBroken);
    Str255 p;
    StdToP(prefix != nullptr ? prefix : "", p);
    // Null, and not an empty prefix, gives the record's ordinary names.
    AddFieldsToNT(scope.table, record, 0, 1, prefix != nullptr ? p : nullptr);
  }
  Outcome Eval(const std::string& formula) {
    OwnedValue result;
    bool ok = scope.parser->Parse(formula.c_str(), result.get(), scope.table);
    return ReadOutcome(*scope.parser, result.get(), ok);
  }
  bool Has(const std::string& name) { return scope.table->Lookup(P(name)) != nullptr; }
  ParserScope scope;
};

struct FormulaCase {
  std::string formula;
  Outcome expected;
};

void ExpectEach(RecordFormulas& formulas, const std::vector<FormulaCase>& cases) {
  for (const FormulaCase& c : cases) EXPECT_EQ(formulas.Eval(c.formula), c.expected) << c.formula;
}

// --- Names ---

class NameMethods : public testing::Test {
 protected:
  void SetUp() override {
    gNoGUI = false;
    StdToP("Accounts", settings.roleNames[0]);
    gDocSettings = &settings;
    acme = &doc.AddName("ACME");
    acme->WContact(P("Ann First"));
    acme->WEmail(P("ann@acme.example"));
    // Each role is one bit. The two contacts on the name itself hold 1 and 2; the Contacts records
    // hold 4, 4 and 8, so mask 4 can be answered from those records alone.
    acme->SetShort(CName::kRole, 0x0001);
    acme->WContact2(P("Bob Second"));
    acme->WEmail2(P("bob@acme.example"));
    acme->SetShort(CName::kRole2, 0x0002);
    // Added before the record with Order 2, so taking the first one stored would give the wrong
    // contact.
    doc.AddContact("ACME", 5, 0x0004, "Late Delivery", "late@acme.example");
    doc.AddContact("ACME", 2, 0x0004, "Early Delivery", "a,b@acme.example");
    // A lower Order than both delivery contacts but another role: sorting without testing the mask
    // would pick it.
    doc.AddContact("ACME", 1, 0x0008, "Other", "other@acme.example");
    // The right role and the lowest Order of all, but under another name's code, so it must not
    // turn up for ACME.
    doc.AddContact("ELSE", 0, 0x0004, "Elsewhere", "x@else.example");
  }
  // The settings are a member of the fixture, so the global must stop pointing at them before they
  // are destroyed.
  void TearDown() override { gDocSettings = nullptr; }

  tDocSettings settings = {};
  RecordDocument doc;
  CName* acme = nullptr;
};

TEST_F(NameMethods, ARoleMaskFindsItsContactAndTheFieldAsked) {
  RecordFormulas names(acme);
  // In Order sequence, 2 before 5. An address normally follows its contact's name in angle
  // brackets; the one with a comma stands alone.
  const std::string emails = "a,b@acme.example, Late Delivery <late@acme.example>";
  // Masks above the low 16 bits name a contact directly: 65536 is the first and 131072 the second.
  // A fraction is cut off, so 2.9 works as 2. Nobody holds 64, which gives an empty text and not
  // an error. With "*" each contact is a line of tab-separated fields, empty ones included.
  ExpectEach(names, {
      {"GetContactForRole(0, \"Contact\")", Text("Ann First")},
      {"GetContactForRole(1, \"Email\")", Text("ann@acme.example")},
      {"GetContactForRole(65536, \"Contact\")", Text("Ann First")},
      {"GetContactForRole(131072, \"Contact\")", Text("Bob Second")},
      {"GetContactForRole(2.9, \"Contact\")", Text("Bob Second")},
      // Held only by Contacts records: the lowest Order.
      {"GetContactForRole(4, \"Contact\")", Text("Early Delivery")},
      {"GetContactForRole(4, \"Order\")", Text("2")},
      {"GetContactForRole(64, \"Contact\")", Text("")},
      // Not a number: mask 0.
      {"GetContactForRole(\"4\", \"Contact\")", Text("Ann First")},
      // No field, or a text that is no field: the e-mails, a comma-holding one bare.
      {"GetContactForRole(4)", Text(emails)},
      {"GetContactForRole(4, \"Nonsense\")", Text(emails)},
      {"GetContactForRole(4, \"" + std::string(300, 'x') + "\")", Text(emails)},
      {"GetContactForRole(64)", Text("")},
      {"GetContactForRole(4, \"*\")",
       Text("Early Delivery\t\t\ta,b@acme.example\t\t\t\t\n"
            "Late Delivery\t\t\tlate@acme.example\t\t\t\t\n")},
  });
}

TEST_F(NameMethods, MissingArgumentsAndErrorValuesAreErrors) {
  RecordFormulas names(acme);
  // The field may be left out but the mask may not. An error value in either place comes back as
  // it is.
  ExpectEach(names, {
      {"GetContactForRole()", Error(kErrWrongArgumentCount)},
      {"GetContactForRole(4, Broken())", Error(33)},
      {"GetContactForRole(Broken(), \"Contact\")", Error(33)},
  });
}

TEST_F(NameMethods, APrefixQualifiesTheMethod) {
  RecordFormulas names(acme, "Cust");
  EXPECT_EQ(names.Eval("Cust.GetContactForRole(2, \"Contact\")"), Text("Bob Second"));
  EXPECT_FALSE(names.Has("GetContactForRole"));
  RecordFormulas plain(acme);
  // Without a prefix the method has its bare name and, unlike the fields of a name, no qualified
  // one.
  EXPECT_FALSE(plain.Has("Name.GetContactForRole"));
}

TEST_F(NameMethods, AParsedCallAnswersForTheRecordNowLoaded) {
  RecordFormulas names(acme);
  OwnedValue tree, result;
  CParser& parser = *names.scope.parser;
  ASSERT_TRUE(parser.BuildParseTree("GetContactForRole(0, \"Contact\")", tree.get(),
                                    names.scope.table));
  // Both arguments are constants, so an optimiser could work the call out at this point. The
  // contact is changed between optimising and evaluating, and a folded call would still answer
  // "Ann First".
  parser.OptimiseParseTree(tree.get());
  acme->WContact(P("Zoe Later"));
  ASSERT_TRUE(parser.Evaluate(tree.get(), result.get()));
  EXPECT_EQ(ReadOutcome(parser, result.get(), true), Text("Zoe Later"));
}

TEST_F(NameMethods, AMethodOverARecordOfAnotherClassIsNotAvailable) {
  // A record of the name table that is not a CName. The method is still found by its name, but it
  // must check the record's class before using it, and answers with an error.
  CRecord* generic = new CGenericRecord(kNameFile);
  generic->IRecord(nullptr);
  {
    // The inner block ends the formulas before the record they refer to is disposed.
    RecordFormulas names(generic);
    EXPECT_EQ(names.Eval("GetContactForRole(0)"), Error(kErrFieldNotAvailable));
  }
  generic->Dispose();
}

// --- Products ---

// Inventory records in memory; stock by location only while tracking is on.
class MemoryStock : public ProductQueries {
 public:
  // Registers itself as the source of stock figures for as long as it lives, so a fixture needs
  // just to have one as a member.
  MemoryStock() { SetProductQueries(this); }
  ~MemoryStock() override { SetProductQueries(nullptr); }
  bool StockLocationTracking() override { return tracking; }
  std::vector<tInventoryEntry> InventoryOf(uint32_t productSeq) override {
    std::vector<tInventoryEntry> of;
    for (const tInventoryEntry& e : entries)
      if (e.productSeq == productSeq) of.push_back(e);
    return of;
  }
  std::vector<tStockDemand> SalesOrderLines(ConstStringPtr code) override {
    // Orders exist for the fixture's product code alone; any other code has none.
    return PToStd(code) == "W1" ? orders : std::vector<tStockDemand>{};
  }
  void Add(uint32_t product, const char* location, const char* batch, double qty,
           double startQty = 0, double newQty = 0) {
    tInventoryEntry e;
    e.productSeq = product;
    e.location = location;
    e.identifier = batch;
    e.qty = qty;
    e.stockTakeStartQty = startQty;
    e.stockTakeNewQty = newQty;
    entries.push_back(e);
  }
  bool tracking = true;
  std::vector<tInventoryEntry> entries;
  std::vector<tStockDemand> orders;
};

class ProductMethods : public testing::Test {
 protected:
  void SetUp() override {
    product->IRecord(nullptr);
    product->New();
    // A detached product has sequence number 0.
    product->WCode(P("W1"));
    // The product's own totals are deliberately larger than the sums of its inventory records, so
    // that a remainder without a location is left over.
    product->WSOHCurrent(100);
    product->SetDouble(CProduct::kStockTakeStartQty, 90);
    product->WStocktakeNewQty(80);
    // Two batches at one location written in different case, and one record with no batch.
    // Together they hold 45 in stock, 33 at the start of the stocktake and 21 newly counted.
    stock.Add(0, "Shop", "B1", 10, 9, 8);
    stock.Add(0, "shop", "B2", 5, 4, 3);
    stock.Add(0, "Store", "", 30, 20, 10);
    stock.Add(8, "Shop", "B1", 1000, 1000, 1000);  // another product's
  }
  void TearDown() override { product->Dispose(); }

  CProduct* product = new CProduct;
  MemoryStock stock;
};

TEST_F(ProductMethods, StockAndCountsByLocation) {
  RecordFormulas products(product);
  // Shop adds up both spellings: 10 + 5 = 15 in stock, 9 + 4 = 13 at the start, 8 + 3 = 11
  // counted. An empty location gives the product's total less what is at a location, 100 - 45 = 55
  // and 80 - 21 = 59. A location longer than a Pascal string matches nothing.
  ExpectEach(products, {
      {"SOHForLocation(\"SHOP\")", Number(15)},
      {"SOHForLocation(\"Store\")", Number(30)},
      {"SOHForLocation(\"Attic\")", Number(0)},
      // No location: what the product holds at none.
      {"SOHForLocation(\"\")", Number(100 - 45)},
      {"StocktakeStartQtyForLocation(\"Shop\")", Number(13)},
      {"StocktakeNewQtyForLocation(\"Shop\")", Number(11)},
      {"StocktakeNewQtyForLocation(\"\")", Number(80 - 21)},
      {"SOHForLocation(\"Shop" + std::string(300, ' ') + "\")", Number(0)},
  });
}

TEST_F(ProductMethods, WithoutLocationTrackingTheProductsOwnFiguresAnswer) {
  // The inventory records are still there, so the product's own figures below show that they are
  // passed over, along with the location asked for.
  stock.tracking = false;
  RecordFormulas products(product);
  ExpectEach(products, {
      {"SOHForLocation(\"Shop\")", Number(100)},
      {"SOHForLocation(\"\")", Number(100)},
      {"StocktakeStartQtyForLocation(\"Shop\")", Number(90)},
      {"StocktakeNewQtyForLocation(\"Shop\")", Number(80)},
  });
}

TEST_F(ProductMethods, APriceCodeOtherThanOneLetterAToFIsPriceA) {
  product->WUnitPrice(50);
  product->SetBool(CProduct::kUseMultiplePrices, true);
  product->SetDouble(CProduct::kSellPriceB, 40);
  // With the discount flag set on the next line, this 10 is a percentage and not a price: 50 less
  // 10 % is 45. Level B has no such flag, so its 40 is the price itself.
  product->SetDouble(CProduct::kSellPriceD, 10);
  product->SetFlags(CProduct::kDiscountD, CProduct::kDiscountD);
  RecordFormulas products(product);
  ExpectEach(products, {
      {"SellPriceForPriceCode(\"B\")", Number(40)},
      {"SellPriceForPriceCode(\"D\")", Number(45)},  // the net price: 10 % off price A
      {"SellPriceForPriceCode(\"BB\")", Number(50)},
      {"SellPriceForPriceCode(\"G\")", Number(50)},
      {"SellPriceForPriceCode(\"\")", Number(50)},
  });
}

TEST_F(ProductMethods, AvailableStockOfABatchLeavesOutWhatOtherOrdersPromise) {
  // The order promises 3 + 1 = 4 of the 10 in batch B1, leaving 6. The third argument names a
  // transaction whose own demand is not held against it, so for 12 the full 10 is available. -12
  // matches no order and gives 6 again.
  tStockDemand order;
  order.transactionSeq = 12;
  order.transactionType = "SOI";
  order.location = "Shop";
  order.serial = "B1";
  order.stockQty = 3;
  order.backorderQty = 1;
  stock.orders = {order};
  RecordFormulas products(product);
  ExpectEach(products, {
      {"AvailableStockForBatch(\"B1\", \"Shop\", 0)", Number(6)},
      {"AvailableStockForBatch(\"B1\", \"Shop\", 12)", Number(10)},
      {"AvailableStockForBatch(\"B1\", \"Shop\", -12)", Number(6)},
      {"AvailableStockForBatch(\"B9\", \"Shop\", 0)", Number(0)},
  });
}

TEST_F(ProductMethods, WrongArgumentCountsAndErrorValuesAreErrors) {
  RecordFormulas products(product);
  // A count is checked in both directions, too few and too many. The last case puts the error in
  // the third argument, so errors must be looked for beyond the texts.
  ExpectEach(products, {
      {"SOHForLocation()", Error(kErrWrongArgumentCount)},
      {"SOHForLocation(\"Shop\", \"B1\")", Error(kErrWrongArgumentCount)},
      {"StocktakeNewQtyForLocation()", Error(kErrWrongArgumentCount)},
      {"StocktakeStartQtyForLocation()", Error(kErrWrongArgumentCount)},
      {"SellPriceForPriceCode()", Error(kErrWrongArgumentCount)},
      {"AvailableStockForBatch(\"B1\", \"Shop\")", Error(kErrWrongArgumentCount)},
      {"SOHForLocation(Broken())", Error(33)},
      {"SellPriceForPriceCode(Broken())", Error(33)},
      {"AvailableStockForBatch(\"B1\", \"Shop\", Broken())", Error(33)},
  });
}

TEST_F(ProductMethods, APrefixQualifiesEveryMethod) {
  RecordFormulas products(product, "P");
  for (const char* method : {"StocktakeNewQtyForLocation", "StocktakeStartQtyForLocation",
                             "SOHForLocation", "SellPriceForPriceCode", "AvailableStockForBatch"}) {
    EXPECT_TRUE(products.Has(std::string("P.") + method)) << method;
    // Under a prefix the bare name must be gone, or two product records in one formula could not
    // be told apart.
    EXPECT_FALSE(products.Has(method)) << method;
  }
  EXPECT_EQ(products.Eval("P.SOHForLocation(\"Store\")"), Number(30));
}

TEST_F(ProductMethods, AParsedCallAnswersForTheRecordNowLoaded) {
  RecordFormulas products(product);
  OwnedValue tree, result;
  CParser& parser = *products.scope.parser;
  ASSERT_TRUE(parser.BuildParseTree("SOHForLocation(\"\")", tree.get(), products.scope.table));
  // The argument is a constant, as in the test for names, so folding here would freeze the answer
  // at 100 - 45 = 55. The stock is raised afterwards and the answer must follow it.
  parser.OptimiseParseTree(tree.get());
  product->WSOHCurrent(200);
  ASSERT_TRUE(parser.Evaluate(tree.get(), result.get()));
  EXPECT_EQ(ReadOutcome(parser, result.get(), true), Number(200 - 45));
}

TEST(RecordMethodFolding, EveryMethodIsNeverFolded) {
  // Checks the property itself, method by method. The evaluation tests above show its effect for
  // one method of each record class.
  for (tBuiltInFunction method :
       {FnGetContactForRole_Method, FnGetLocNewQty_Method, FnGetLocQty_Method,
        FnGetSOHForLocation_Method, FnSellPriceForPriceCode_Method, FnAvailForBatch_Method}) {
    EXPECT_TRUE(IsVolatileFunction(method));
  }
  // The opposite case: an ordinary function must not be taken for a record method, or the test
  // would also pass if everything were.
  EXPECT_FALSE(IsRecordMethod(FnBroken));
}

}  // namespace
