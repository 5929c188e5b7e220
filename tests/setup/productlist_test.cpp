// The products list: its cells by field and Flags, the calculated columns' formulas, the
// filter tabs, the views' searches; reordering (quantities, orders per supplier, the
// report, a store fault taking the whole run back); counting stock in place (keys, the
// product a count lands on, closing the window).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "framework/forms/xedittext.h"
#include "lists/checks/checks_fixture.h"
#include "model/business/product.h"
#include "model/records/subfile.h"
#include "model/transactions/detail.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "setup/productlist/productlist.h"
#include "setup/productlist/reorder.h"
#include "setup/products/prodform.h"
#include "support/pstr.h"
#include "transactions/transhooks.h"
#include "model/document/docglobals.h"
#include "platform/alert.h"

// Tests add products to the fixture's document, drive the products list or the reorder and count
// functions, then read the tables back to see what was stored. The first fixture supplies the
// accounts and suppliers that the products name, with helpers that select products by code and
// gather the purchase orders written. The second builds on it: it opens the list in its stocktake
// view over three kept products and works the pane's count field. Both lean on global state (the
// open list, the store-fault hook, some global bytes) that has to be put back before the next
// test.
uint8_t DarkenedCountComponent(uint8_t c);

namespace productlist_test {

using qs_test::P;

// Filled by position in the tests' tables, so a field added or moved here silently shifts the
// figures in each of them.
struct ProductSpec {
  const char* code;
  const char* supplier;
  int32_t flags;
  double reorderLevel, onHand, normalQty, conversion;
};

// Each test starts with two accounts and three suppliers in place; products are left to the test,
// since their stock figures are what it varies.
class ProductsList : public qs_test::ChecksFixture {
 protected:
  void SetUp() override {
    ChecksFixture::SetUp();
    InstallProductForm();
    InstallProductList();
    // AddProduct names these two codes as a product's stock and cost accounts, so they have to
    // exist before a product is added.
    AddAccount("1497", "CA", 0, "");
    AddAccount("5997", "CS", 0, "");
    for (const char* code : {"SUPA", "SUPB", "SUPC"}) AddName(code, CName::kOrdinary, 0, 2);
  }
  // Runs after a failed ASSERT too, so a test that stops halfway cannot leave its store fault or
  // the stocktake byte to the next one. The window goes first, while the document under it is
  // still open.
  void TearDown() override {
    if (gProductsList) gProductsList->Dispose();
    gRecordStoreFault = nullptr;
    gGlobals.SetByte(4, 159, 0);
    ChecksFixture::TearDown();
  }
  // Returns the new record's sequence number, which the stocktake tests use to find the product
  // again whatever row or slot it stands in.
  static uint32_t AddProduct(const ProductSpec& spec) {
    return qs_test::AddRecord<CProduct>(kProductFile, [&](CProduct& p) {
      p.WCode(P(spec.code).data());
      p.WSupplier(P(spec.supplier).data());
      // The first argument is the mask of bits to change: -1 takes them all, so the flags end up
      // exactly as the spec has them.
      p.SetFlags(-1, spec.flags);
      p.SetDouble(CProduct::kReorderLevel, spec.reorderLevel);
      p.WSOHCurrent(spec.onHand);
      p.WNormalBuildQty(spec.normalQty);
      p.WUConversion(spec.conversion);
      // The price is not zero so that an ordered line has a net amount; PurchaseOrders reports a
      // line whose base net is zero.
      p.WBuyPrice(2.5);
      p.WStockAcct(P("1497").data());
      p.WCOGSAcct(P("5997").data());
      p.SetText(CProduct::kDescription, std::string_view(std::string(spec.code) + " thing"));
    });
  }
  // Gathers the products with these codes into a new selection by one extending search per code.
  // The caller disposes of it.
  static CSelection* ProductsNamed(const std::vector<std::string>& codes) {
    CSelection* sel = CSelection::New(kProductFile, "chosen");
    // The searches below add to what is already selected, so the selection must start empty to
    // hold these codes and no others.
    sel->ClearSelection();
    for (const std::string& code : codes) sel->Search(kSearchExtend, CProduct::kCode, kRelEqual, P(code).data());
    return sel;
  }
  // A purchase order copied out of its records, so it can still be compared after the records and
  // selections behind it are disposed of.
  struct Order {
    std::string supplier, ref;
    double gross = 0, tax = 0, orderTotal = 0;
    std::vector<std::pair<std::string, double>> lines;
    std::string missing;  // what a line lacks of its type, period and base net
  };
  // Keeps the purchase orders whose supplier code starts with SUP, in the order the walk meets
  // them. Tests that look at orders[0] or orders[1] depend on that order.
  static std::vector<Order> PurchaseOrders() {
    std::vector<Order> orders;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
      if (t.RShortType() != kPO) return;
      Order order;
      Str255 text;
      t.GetText(kTransNameCode, text);
      order.supplier = PToStd(text);
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      if (order.supplier.rfind("SUP", 0) != 0) return;  // the sample company's own orders
      t.GetText(kTransOurRef, text);
      order.ref = PToStd(text);
      order.gross = t.GetMoney(kTransGross);
      order.orderTotal = t.GetMoney(kTransOrderTotal);
      order.tax = t.GetMoney(kTransTaxAmount);
      CSelection* details = CSelection::New(kDetailFile, "po lines");
      auto* lines = new CSubFile;
      lines->ISubFile(details, kDetailFile);
      // The lines are found through their parent's sequence number, so this must be read while the
      // walk still stands on the transaction.
      lines->ReadSubRecords(s.SequenceNumber());
      for (int32_t n = 1; n <= lines->GetNumItems(); ++n) {
        auto* line = static_cast<CDetail*>(lines->NthRecord(n));
        line->RStockCode(text);
        order.lines.emplace_back(PToStd(text), line->ROrderQty());
        // The words pile up over the lines of the order; an empty string at the end means that no
        // line lacked anything.
        if (line->RType() != kPO) order.missing += "type ";
        if (line->RPeriod() == 0) order.missing += "period ";
        if (line->GetMoney(CDetail::kBaseCurrencyNet) == 0) order.missing += "net ";
      }
      lines->DisposeAll();
      details->Dispose();
      orders.push_back(order);
    });
    return orders;
  }
  // Asks for the next purchase order number without using it up: a test can ask first and then
  // expect the first order written to carry that same number.
  static std::string NextPO() {
    Str255 ref = {};
    NumberService::Int_GetNextReferenceNumber(kPO, ref, nullptr);
    return PToStd(ref);
  }
};

// Stock on hand and counts show whatever the product's flags: the record's figures.
TEST_F(ProductsList, CellTextsFollowTheRecordsFields) {
  AddProduct({"KEPT", "SUPA", CProduct::kStocked, 0, 12.5, 0, 1});
  AddProduct({"COUNTED", "SUPA", CProduct::kClearedWhenStocked, 0, 12.5, 0, 1});
  AddProduct({"LOOSE", "SUPA", 0, 0, 12.5, 0, 1});
  // The three products differ only in their flags and all have 12.5 on hand, so a text that came
  // out empty would be due to the flags.
  struct Case {
    const char* code;
    int16_t field;
    bool empty;
  } cases[] = {
      {"KEPT", CProduct::kStockOnHand, false}, {"LOOSE", CProduct::kStockOnHand, false},
      {"COUNTED", CProduct::kCount, false},    {"LOOSE", CProduct::kCount, false},
      {"KEPT", CProduct::kCount, false},
      {"LOOSE", CProduct::kSellPrice, false},  {"LOOSE", CProduct::kSellPriceD, false},
      {"LOOSE", CProduct::kStockTakeNewQty, false},
  };
  for (const Case& c : cases) {
    CSelection* one = ProductsNamed({c.code});
    one->FirstRecord();
    auto* product = new CProduct;
    product->IRecord(one);
    product->Read();
    Str255 text;
    // A Pascal string of length 0, that is, no location. In the check below text[0] is likewise
    // the length byte.
    const unsigned char noLocation[1] = {0};
    EXPECT_TRUE(ProductSpecialText(product, c.field, noLocation, text));
    EXPECT_EQ(text[0] == 0, c.empty) << c.code << " field " << c.field << " gave '" << PToStd(text) << "'";
    product->Dispose();
    one->Dispose();
  }
  // A field of no text of its own is the list's.
  Str255 text;
  auto* product = new CProduct;
  CSelection* any = ProductsNamed({"KEPT"});
  product->IRecord(any);
  any->FirstRecord();
  product->Read();
  EXPECT_FALSE(ProductSpecialText(product, CProduct::kCode, text, text));
  product->Dispose();
  any->Dispose();
}

TEST_F(ProductsList, FormulasTabsAndDarkening) {
  CProductList* list = OpenProductsList();
  ASSERT_NE(list, nullptr);
  CProdListPane* pane = list->Pane();
  ASSERT_NE(pane, nullptr);
  // The letter that ends the field's name becomes the formula's quoted price code: B for one
  // field, F for the other.
  EXPECT_EQ(pane->PseudoFieldExpr(CProduct::kSellPriceB), "SellPriceForPriceCode(\"B\")");
  EXPECT_EQ(pane->PseudoFieldExpr(CProduct::kSellPriceF), "SellPriceForPriceCode(\"F\")");
  EXPECT_EQ(pane->PseudoFieldExpr(CProduct::kStockTakeNewQty), "StocktakeNewQtyForLocation(\"\")");
  // The formula is built from the location at the time of the call, so the same pane gives ""
  // before this line and "Shed" after it.
  StdToP("Shed", pane->location);
  EXPECT_EQ(pane->PseudoFieldExpr(CProduct::kStockTakeStartQty), "StocktakeStartQtyForLocation(\"Shed\")");
  // Indexes 1 to 4 give the tab one lower, 0 gives 4 and 5 gives 5. The entries 6 and -1 lie
  // outside that range and must fall back to tab 0 instead of being passed through.
  const std::map<int32_t, int16_t> tabs = {{0, 4}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 5}, {6, 0}, {-1, 0}};
  for (const auto& [index, tab] : tabs) EXPECT_EQ(ProductFilterTab(index), tab) << index;
  EXPECT_EQ(DarkenedCountComponent(255), 236);
  // Darkening lowers 255 to 236, but 0 must stay 0: a component that went below it would wrap
  // round to a bright value in a uint8_t.
  EXPECT_EQ(DarkenedCountComponent(0), 0);
}

TEST_F(ProductsList, ViewsSearchByTypeAndTheStocktakeViewByKeptStock) {
  AddProduct({"KEPT", "SUPA", CProduct::kStocked, 0, 1, 0, 1});
  AddProduct({"LOOSE", "SUPA", 0, 0, 1, 0, 1});
  // Only the code and type are set, so this product has no kept-stock flag and must stay out of
  // the stocktake view as well as the items view.
  qs_test::AddRecord<CProduct>(kProductFile, [](CProduct& p) {
    p.WCode(P("SERV").data());
    p.WType(P("S").data());
  });
  CProductList* list = OpenProductsList();
  ASSERT_NE(list, nullptr);
  // Runs a view's command and then reads the list's selection as that command left it. Codes other
  // than the three added here are passed over, because the document has products of its own, and
  // sorting makes the view's row order irrelevant.
  auto codes = [&](int32_t view) {
    list->DoCommand(view);
    std::vector<std::string> found;
    CSelection* sel = list->Selection();
    for (sel->FirstRecord(); !sel->EndSelection(); sel->NextRecord()) {
      Str255 code;
      sel->FetchField(CProduct::kCode, code, sizeof code);
      const std::string text = PToStd(code);
      if (text == "KEPT" || text == "LOOSE" || text == "SERV") found.push_back(text);
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  EXPECT_EQ(codes(CProductList::kItemsView), (std::vector<std::string>{"KEPT", "LOOSE"}));
  EXPECT_EQ(codes(CProductList::kServicesView), (std::vector<std::string>{"SERV"}));
  EXPECT_EQ(codes(CProductList::kStocktakeView), (std::vector<std::string>{"KEPT"}));
  // The navigator's views without a sidebar row run as the window's commands.
  list->SelectTab(CProductList::kServicesView);
  EXPECT_EQ(list->currentCommand, CProductList::kServicesView);
  // This counts the whole view, not just the codes added above, so it also relies on the document
  // having no other service.
  EXPECT_EQ(list->RowCount(), 1);
}

TEST_F(ProductsList, ReorderQuantities) {
  // With level 10 and 4 on hand the shortfall is 6: R6 orders 6, but R20 orders its normal
  // quantity of 20. RCTN is 2 short with a conversion of 12 and orders 2 x 12 = 24. REQ stands
  // exactly at its level and orders nothing. RNEG has level 0 and -3 on hand, so it orders 3 even
  // without the kept-stock flag. RNOTB is 10 short but lacks flag 2.
  struct Case {
    ProductSpec spec;
    double ordered;  // 0: not ordered
  } cases[] = {
      {{"R20", "SUPA", 2 | CProduct::kStocked, 10, 4, 20, 1}, 20},
      {{"R6", "SUPA", 2 | CProduct::kStocked, 10, 4, 0, 1}, 6},
      {{"REQ", "SUPA", 2 | CProduct::kStocked, 10, 10, 0, 1}, 0},
      {{"RCTN", "SUPA", 2 | CProduct::kStocked, 10, 8, 0, 12}, 24},
      {{"RNEG", "SUPA", 2, 0, -3, 0, 1}, 3},
      {{"RNOTB", "SUPA", CProduct::kStocked, 10, 0, 0, 1}, 0},  // not bought
  };
  std::vector<std::string> codes;
  for (const Case& c : cases) {
    AddProduct(c.spec);
    codes.push_back(c.spec.code);
  }
  // The products go in together, so the four that need ordering must share one order to SUPA;
  // separate calls could not show that.
  CSelection* chosen = ProductsNamed(codes);
  const ReorderOutcome outcome = ReorderProducts(chosen, true, "restock", 0);
  chosen->Dispose();
  EXPECT_FALSE(outcome.failed) << outcome.report;
  const std::vector<Order> orders = PurchaseOrders();
  ASSERT_EQ(orders.size(), 1u);
  std::map<std::string, double> lines(orders[0].lines.begin(), orders[0].lines.end());
  for (const Case& c : cases) {
    // The product is looked up with count because lines[...] would insert a missing code with
    // quantity 0.
    if (c.ordered == 0) EXPECT_EQ(lines.count(c.spec.code), 0u) << c.spec.code;
    else EXPECT_DOUBLE_EQ(lines[c.spec.code], c.ordered) << c.spec.code;
  }
  EXPECT_EQ(outcome.report, "4 product(s) ordered from 1 supplier(s).");
}

TEST_F(ProductsList, AnOrderPerSupplierInSupplierOrderEachFinishedAlike) {
  // The products come in with SUPC first, so the sorted result cannot be an accident of input
  // order. A2 spells its supplier in lower case and must still join A1 on the SUPA order. X1 names
  // a supplier that has no record.
  for (const ProductSpec& spec : std::vector<ProductSpec>{
           {"C1", "SUPC", 2 | CProduct::kStocked, 5, 0, 0, 1},
           {"A1", "SUPA", 2 | CProduct::kStocked, 5, 0, 0, 1},
           {"B1", "SUPB", 2 | CProduct::kStocked, 5, 0, 0, 1},
           {"A2", "supa", 2 | CProduct::kStocked, 5, 1, 0, 1},
           {"X1", "NOBODY", 2 | CProduct::kStocked, 5, 0, 0, 1},
       })
    AddProduct(spec);
  // Has to be asked before the reorder, which moves the numbering on.
  const std::string firstPO = NextPO();
  CSelection* chosen = ProductsNamed({"C1", "A1", "B1", "A2", "X1"});
  const ReorderOutcome outcome = ReorderProducts(chosen, true, "restock", 0);
  chosen->Dispose();
  const std::vector<Order> orders = PurchaseOrders();
  ASSERT_EQ(orders.size(), 3u);
  EXPECT_EQ(orders[0].supplier, "SUPA");
  EXPECT_EQ(orders[0].lines.size(), 2u);
  EXPECT_EQ(orders[1].supplier, "SUPB");
  EXPECT_EQ(orders[2].supplier, "SUPC");
  EXPECT_EQ(orders[0].ref, firstPO);
  for (const Order& order : orders) {
    EXPECT_EQ(order.missing, "") << order.supplier;
    EXPECT_DOUBLE_EQ(order.gross, order.orderTotal) << order.supplier;
  }
  // X1 does have a supplier code, but one that finds no name, and it is reported in the same words
  // as a product with none. The report's lines are parted by a carriage return.
  EXPECT_EQ(outcome.report,
            "4 product(s) ordered from 3 supplier(s).\r1 product(s) not ordered because no Usual Supplier specified.");
  // Nothing left to order: the stock-in message.
  CSelection* again = ProductsNamed({"A1"});
  // A1 still has 0 on hand against a level of 5. It counts as covered because the first run put 5
  // on order, so this also checks that quantities on order are taken into account.
  EXPECT_EQ(ReorderProducts(again, true, "", 0).report, "All selected products are in stock or already on order.");
  again->Dispose();
}

TEST_F(ProductsList, AStoreFaultOnTheThirdOrderKeepsNothing) {
  // One product for each supplier makes three orders. The temporary string behind c_str() lives
  // until the end of the full statement, so AddProduct can still read it.
  for (const char* supplier : {"SUPA", "SUPB", "SUPC"})
    AddProduct({(std::string("P") + supplier).c_str(), supplier, 2 | CProduct::kStocked, 5, 0, 0, 1});
  const std::string before = qs_test::TablesDigest({kTransactionFile, kDetailFile, kProductFile});
  const std::string nextPO = NextPO();
  // Static because the hook is a plain function pointer and its lambda can capture nothing. It is
  // set to 0 separately, since a static keeps its value if the test is repeated in one process.
  static int transactionWrites;
  transactionWrites = 0;
  // Only transaction writes are counted. The first two succeed and the third and later ones fail,
  // so there is stored work to take back when the run stops.
  gRecordStoreFault = [](int16_t table, tPRec) {
    return table == kTransactionFile && ++transactionWrites >= 3 ? OSErr(-36) : OSErr(noErr);
  };
  CSelection* chosen = ProductsNamed({"PSUPA", "PSUPB", "PSUPC"});
  const ReorderOutcome outcome = ReorderProducts(chosen, true, "", 0);
  gRecordStoreFault = nullptr;
  chosen->Dispose();
  EXPECT_TRUE(outcome.failed);
  // The digests cover the products too, so a quantity on order left behind by the undone run would
  // show. The number below must be free again as well.
  EXPECT_EQ(qs_test::TablesDigest({kTransactionFile, kDetailFile, kProductFile}), before);
  EXPECT_EQ(NextPO(), nextPO);
}

// The list is open on the stocktake view with S1, S2 and S3 in it, each with 5 on hand and nothing
// counted yet.
class Stocktake : public ProductsList {
 protected:
  void SetUp() override {
    ProductsList::SetUp();
    // Set before the list is opened; the base fixture's TearDown clears it again.
    gGlobals.SetByte(4, 159, 1);
    for (const char* code : {"S1", "S2", "S3"}) sequences.push_back(AddProduct({code, "SUPA", CProduct::kStocked, 0, 5, 0, 1}));
    list = OpenProductsList(CProductList::kStocktakeView);
    ASSERT_NE(list, nullptr);
    pane = list->Pane();
    ASSERT_NE(pane, nullptr);
    // The Counted column is looked up by its field, so the tests do not depend on where the layout
    // puts it. If it is absent, column stays -1 and the setup fails.
    for (int16_t c = 0; c < pane->ColumnCount(); ++c)
      if (pane->Columns()[size_t(c)].field == CProduct::kStockTakeNewQty) column = c;
    ASSERT_GE(column, 0);
  }
  // Walks the product table for the stored count, so a figure still sitting in the edit field does
  // not show. Gives 0 for a product not counted and -1 if there is no such product.
  double Counted(uint32_t sequence) {
    double count = -1;
    qs_test::Walk<CProduct>(kProductFile, [&](CProduct& p, CSelection& s) {
      if (s.SequenceNumber() == sequence) count = p.GetDouble(CProduct::kStockTakeNewQty);
    });
    return count;
  }
  // The row the product stands on.
  int32_t RowOf(uint32_t sequence) {
    // Rows count from 0, and -1 means the product is not in the view. The search moves the list's
    // own selection, leaving it on the product found.
    CSelection* sel = list->Selection();
    int32_t row = 0;
    for (sel->FirstRecord(); !sel->EndSelection(); sel->NextRecord(), ++row)
      if (sel->SequenceNumber() == sequence) return row;
    return -1;
  }
  // Puts a value in the open edit field and stores nothing; a key, a commit or closing the window
  // does that.
  void Type(double value) { pane->StockField()->SetFloat(value); }

  std::vector<uint32_t> sequences;
  CProductList* list = nullptr;
  CProdListPane* pane = nullptr;
  int16_t column = -1;
};

TEST_F(Stocktake, KeysStoreMoveDiscardAndEnd) {
  // The test climbs from the last row to the one two above it, hence the need for at least three
  // rows.
  const int32_t last = list->RowCount() - 1;
  ASSERT_GE(last, 2);
  ASSERT_TRUE(pane->StartStockEdit(last - 1, column));
  // Starting an edit leaves the list's selection on the edited row, which is how the test learns
  // which product it is counting.
  const uint32_t firstSeq = list->Selection()->SequenceNumber();
  Type(7);
  EXPECT_TRUE(pane->StockEditKey(CProdListPane::kReturnKey, false));  // stores, moves down
  EXPECT_DOUBLE_EQ(Counted(firstSeq), 7);
  ASSERT_TRUE(pane->StockEditOpen());
  const uint32_t lastSeq = list->Selection()->SequenceNumber();
  Type(5);
  EXPECT_TRUE(pane->StockEditKey(CProdListPane::kEscapeKey, false));  // leaves it
  EXPECT_FALSE(pane->StockEditOpen());
  // The 5 was discarded, so the count is still the 0 it began with, not merely the previous entry.
  EXPECT_DOUBLE_EQ(Counted(lastSeq), 0);
  ASSERT_TRUE(pane->StartStockEdit(last, column));
  Type(3);
  pane->StockEditKey(CProdListPane::kUpKey, false);  // stores, goes up
  EXPECT_DOUBLE_EQ(Counted(lastSeq), 3);
  ASSERT_TRUE(pane->StockEditOpen());
  Type(8);
  pane->StockEditKey(CProdListPane::kReturnKey, true);  // Shift: up again
  EXPECT_DOUBLE_EQ(Counted(firstSeq), 8);
  EXPECT_TRUE(pane->StockEditOpen());
  // The field now stands at last - 2, after going up from last and then from last - 1. It is
  // dropped here so the next edit can start at the bottom row.
  pane->KillStockEdit();
  ASSERT_TRUE(pane->StartStockEdit(last, column));
  Type(4);
  pane->StockEditKey(CProdListPane::kReturnKey, false);  // the last row: stores and ends
  EXPECT_DOUBLE_EQ(Counted(lastSeq), 4);
  EXPECT_FALSE(pane->StockEditOpen());
}

TEST_F(Stocktake, ACountLandsOnItsProductAfterARefreshAndClosingKeepsIt) {
  const int32_t row = RowOf(sequences[1]);
  ASSERT_GE(row, 0);
  ASSERT_TRUE(pane->StartStockEdit(row, column));
  // The value stays uncommitted while the rows shift beneath it.
  Type(11);
  // A product added meanwhile sorts before it: the row now holds another product.
  AddProduct({"A0", "SUPA", CProduct::kStocked, 0, 5, 0, 1});
  list->DoCommand(CProductList::kRefreshCommand);
  // The commit must go by the product the edit began on. Going by row number would give the 11 to
  // whichever product now stands there.
  pane->CommitStockEdit();
  EXPECT_DOUBLE_EQ(Counted(sequences[1]), 11);
  // A count typed and the window closed: kept.
  ASSERT_TRUE(pane->StartStockEdit(RowOf(sequences[2]), column));
  Type(9);
  list->Close(false);
  EXPECT_DOUBLE_EQ(Counted(sequences[2]), 9);
}

// A count the product refuses (it became serial-tracked while the field was open) or whose
// product cannot be stored writes nothing: neither the product nor, at a location, its
// Inventory record.
TEST_F(Stocktake, ARefusedOrFailedCountWritesNothing) {
  // The first two cases are refusals, with and without a location. The third lets the count
  // through and has the store fail, at a location so that an Inventory record is involved.
  struct Case {
    const char* what;
    bool becomesTracked;
    const char* location;
    bool productStoreFails;
    size_t product;  // S1, S2, S3 from 0
  };
  const Case cases[] = {
      {"tracked meanwhile", true, "", false, 1},
      {"tracked meanwhile, at a location", true, "SHED", false, 1},
      {"the product's store fails at a location", false, "SHED", true, 2},
  };
  static int productWrites, inventoryWrites;
  static bool failProduct;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool tracking = c.location[0] != 0;
    // The global byte and the document's own flag are set together so that they agree on whether
    // locations are tracked.
    gGlobals.SetByte(4, 162, tracking ? 1 : 0);
    if (gDocGlobals) gDocGlobals->stockLocationTracking = tracking;
    if (c.becomesTracked) {
      CSelection* one = ProductsNamed({"S" + std::to_string(c.product + 1)});
      one->FirstRecord();
      auto* product = new CProduct;
      product->IRecord(one);
      product->Read();
      // The transaction object lives to the end of this block, so the change of flag is finished
      // before the digest below is taken.
      StSessionTransaction operation(4);
      product->SetFlags(CProduct::kSerialTracked, CProduct::kSerialTracked);
      product->Write();
      product->Dispose();
      one->Dispose();
    }
    // Taken after the product became tracked; otherwise that change itself would look like
    // something the count had written.
    const std::string before = qs_test::TablesDigest({kProductFile, kInventoryFile});
    productWrites = inventoryWrites = 0;
    failProduct = c.productStoreFails;
    // Counts the attempts on both tables, but fails only product writes, and those only in the
    // third case.
    gRecordStoreFault = [](int16_t table, tPRec) {
      if (table == kProductFile) ++productWrites;
      if (table == kInventoryFile) ++inventoryWrites;
      return table == kProductFile && failProduct ? OSErr(-36) : OSErr(noErr);
    };
    EXPECT_FALSE(StoreStocktakeCount(sequences[c.product], 12, P(c.location).data()));
    gRecordStoreFault = nullptr;
    // A refusal must come before any store is tried. In the failing case a product write has to be
    // attempted, so there only the digests can show that nothing stayed.
    if (!c.productStoreFails) EXPECT_EQ(productWrites + inventoryWrites, 0);
    EXPECT_EQ(qs_test::TablesDigest({kProductFile, kInventoryFile}), before);
    EXPECT_DOUBLE_EQ(Counted(sequences[c.product]), 0);
  }
  gGlobals.SetByte(4, 162, 0);
  if (gDocGlobals) gDocGlobals->stockLocationTracking = false;
  // The next count is stored as usual.
  EXPECT_TRUE(StoreStocktakeCount(sequences[0], 6, P("").data()));
  EXPECT_DOUBLE_EQ(Counted(sequences[0]), 6);
}

// The slot a count is stored through is trusted only while it holds the counted product.
TEST_F(Stocktake, ASlotHoldingAnotherProductIsNotTrusted) {
  CSelection* sel = list->Selection();
  int32_t slotOfSecond = -1;
  for (sel->FirstRecord(); !sel->EndSelection(); sel->NextRecord())
    if (sel->SequenceNumber() == sequences[1]) slotOfSecond = sel->RecordNumber();
  ASSERT_GE(slotOfSecond, 0);
  // S1's sequence comes with S2's slot. The call must still succeed and reach S1, leaving S2 at 0;
  // the later call passes S2 with its own slot.
  EXPECT_TRUE(StoreStocktakeCount(sequences[0], 4, P("").data(), slotOfSecond));
  EXPECT_DOUBLE_EQ(Counted(sequences[0]), 4);
  EXPECT_DOUBLE_EQ(Counted(sequences[1]), 0);
  EXPECT_TRUE(StoreStocktakeCount(sequences[1], 2, P("").data(), slotOfSecond));
  EXPECT_DOUBLE_EQ(Counted(sequences[1]), 2);
}

TEST_F(Stocktake, ATrackedProductOpensItsWindowInstead) {
  const uint32_t tracked = AddProduct({"T1", "SUPA", CProduct::kStocked | CProduct::kSerialTracked, 0, 5, 0, 1});
  // The product was added after the window opened, so without a refresh it would have no row to
  // edit.
  list->DoCommand(CProductList::kRefreshCommand);
  EXPECT_FALSE(pane->StartStockEdit(RowOf(tracked), column));
  EXPECT_EQ(list->coachTip,
            "For serial- and batch-tracked inventory, set stocktake values in the Inventory tab of the item");
}

}  // namespace productlist_test

namespace productlist_test {

TEST_F(ProductsList, TheTransactionsListsReorderOrdersTheProductsOnItsOrdersAndReports) {
  // All three are equally short, at 0 against a level of 10, so only their presence on an order
  // can decide which are reordered.
  AddProduct({"ON1", "SUPA", 2 | CProduct::kStocked, 10, 0, 0, 1});
  AddProduct({"ON2", "SUPA", 2 | CProduct::kStocked, 10, 0, 0, 1});
  AddProduct({"OFF", "SUPA", 2 | CProduct::kStocked, 10, 0, 0, 1});  // on no order
  std::vector<uint32_t> orders;
  for (const char* code : {"ON1", "ON2"}) {
    const uint32_t order = qs_test::AddRecord<CTransaction>(kTransactionFile, [&](CTransaction& t) {
      t.WType(P("SO").data());
      t.WOurRef(P(std::string("S-") + code).data());
      // Neither the type SO nor this name passes the filter in PurchaseOrders, so these orders are
      // not counted among the ones written.
      t.SetText(kTransNameCode, P("SUND").data());
    });
    qs_test::AddRecord<CDetail>(kDetailFile, [&](CDetail& d) {
      // Ties the line to its order; the product to reorder is reached through this link and the
      // line's stock code.
      d.SetLong(CDetail::kParentSeq, int32_t(order));
      d.WStockCode(P(code).data());
      d.WOrderQty(1);
    });
    orders.push_back(order);
  }
  CSelection* highlighted = CSelection::New(kTransactionFile, "orders");
  highlighted->ClearSelection();
  for (uint32_t order : orders) highlighted->Search(kSearchExtend, 1, kRelEqual, int32_t(order));
  // Clears earlier alerts so that the last one shown below comes from this reorder.
  platform::HeadlessAlerts::Instance().Reset();
  gTransListHooks.reorder(highlighted, "S-ON1, S-ON2", 0);
  highlighted->Dispose();
  const std::vector<Order> written = PurchaseOrders();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].lines.size(), 2u);
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().messageText, "2 product(s) ordered from 1 supplier(s).");
  // The products list shows the orders' products.
  ASSERT_NE(gProductsList, nullptr);
  EXPECT_EQ(gProductsList->RowCount(), 2);
}

TEST_F(ProductsList, TheCountedHeadingNamesTheLocationOnlyWhileLocationsAreTracked) {
  // Tells a missing column, "(none)", from a column without a title, which gives an empty string.
  auto heading = [](CProdListPane* pane) {
    for (const tColumns& column : pane->Columns())
      if (column.field == CProduct::kStockTakeNewQty) return column.title.value_or("");
    return std::string("(none)");
  };
  CProductList* list = OpenProductsList();
  ASSERT_NE(list, nullptr);
  CProdListPane* pane = list->Pane();
  // Read before a location is set, as the heading that must survive while tracking is off.
  const std::string plain = heading(pane);
  gDocGlobals->stockLocationTracking = false;
  StdToP("Shed", pane->location);
  list->SetStocktakeLocationHeader();
  EXPECT_EQ(heading(pane), plain);
  if (plain == "(none)") return;  // a document kind without the Counted column
  gDocGlobals->stockLocationTracking = true;
  list->SetStocktakeLocationHeader();
  EXPECT_EQ(heading(pane), "Counted @ Shed");
  // An empty location has to appear as "Default" instead of leaving the heading ending in "@".
  pane->location[0] = 0;
  list->SetStocktakeLocationHeader();
  EXPECT_EQ(heading(pane), "Counted @ Default");
  // The fixture's own TearDown does not reset this flag, so the test does.
  gDocGlobals->stockLocationTracking = false;
}

}  // namespace productlist_test
