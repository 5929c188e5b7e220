// A product's stock figures over a real document: the effective stock the reorder command
// works from (open sales orders reserve, open purchase orders bring, unposted stock
// journals adjust; posted transactions and other products' lines do not count), found
// again once a transaction is posted; the quantity of a batch not yet promised to sales
// orders; and counted quantities stored by location in the Inventory table, which leave
// a sound document that reads back the same after reopening.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "document_fixture.h"
#include "foundation/text/pstring.h"
#include "model/transactions/detail.h"
#include "model/document/documentservices.h"
#include "model/business/product.h"
#include "model/business/stock.h"
#include "model/transactions/transaction.h"
#include "support/pstr.h"

namespace {

using qs_test::P;

class ProductDocumentTest : public qs_test::DocumentFixture {
 protected:
  void SetUp() override {
    DocumentFixture::SetUp();
    BindDocumentServices(fs);
  }
  void TearDown() override {
    Forget();
    GetEffectiveStock(nullptr);
    UnbindDocumentServices();
    DocumentFixture::TearDown();
  }

  // A stocked product; answers its sequence number.
  static uint32_t AddProduct(const char* code, double onHand, double conversion = 1,
                             int32_t tracking = 0) {
    CSelection* selection = CSelection::New(kProductFile, "");
    auto* product = new CProduct;
    product->IRecord(selection);
    product->New();
    product->WCode(P(code));
    product->SetFlags(CProduct::kStocked | CProduct::kTracked, CProduct::kStocked | tracking);
    product->WSOHCurrent(onHand);
    product->WUConversion(conversion);
    EXPECT_EQ(selection->CreateAndWrite(product->ImageBuffer()), noErr);
    uint32_t sequence = selection->SequenceNumber();
    product->Dispose();
    selection->Dispose();
    return sequence;
  }
  // The product with the code, read through a selection of its own that stays on it (a
  // record standing alone has no sequence number); ended by Forget.
  CProduct* Product(const char* code) {
    CSelection* selection = CSelection::New(kProductFile, "");
    auto* product = new CProduct;
    product->IRecord(selection);
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      product->Read();
      Str255 stored;
      product->RCode(stored);
      if (PToStd(stored) == code) break;
    }
    EXPECT_FALSE(selection->EndSelection()) << code;
    products.push_back(product);
    return product;
  }
  void Forget() {
    for (CProduct* product : products) {
      CSelection* selection = product->Selection();
      product->Dispose();
      selection->Dispose();
    }
    products.clear();
  }

  // A transaction of the type and status; answers its sequence number.
  static uint32_t AddTransaction(const char* type, const char* status, int16_t journalKind = 0) {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    auto* transaction = new CTransaction;
    transaction->IRecord(selection);
    transaction->SetText(kTransType, P(type));
    transaction->SetText(kTransStatus, P(status));
    transaction->WJournalType(journalKind);
    EXPECT_EQ(selection->CreateAndWrite(transaction->ImageBuffer()), noErr);
    uint32_t sequence = selection->SequenceNumber();
    transaction->Dispose();
    selection->Dispose();
    return sequence;
  }
  static void Post(uint32_t sequence) {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    auto* transaction = new CTransaction;
    transaction->IRecord(selection);
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      if (selection->SequenceNumber() != sequence) continue;
      ASSERT_TRUE(selection->LoadRecordWithLock(transaction->ImageBuffer()));
      transaction->SetText(kTransStatus, P("P"));
      EXPECT_EQ(selection->WriteRecord(transaction->ImageBuffer()), noErr);
      selection->UnlockCurrentRecord();
    }
    transaction->Dispose();
    selection->Dispose();
  }

  struct Line {
    const char* product;
    double stockQty;
    double backorderQty = 0;
    const char* location = "";
    const char* serial = "";
  };
  static void AddLine(uint32_t parent, const Line& line) {
    CSelection* selection = CSelection::New(kDetailFile, "");
    auto* detail = new CDetail;
    detail->IRecord(selection);
    detail->SetLong(CDetail::kParentSeq, int32_t(parent));
    detail->SetText(CDetail::kStockCode, P(line.product));
    detail->WStockQty(line.stockQty);
    detail->SetDouble(CDetail::kBackorderQty, line.backorderQty);
    detail->WLocation(P(line.location));
    detail->SetText(CDetail::kSerialNumber, P(line.serial));
    EXPECT_EQ(selection->CreateAndWrite(detail->ImageBuffer()), noErr);
    detail->Dispose();
    selection->Dispose();
  }

  std::vector<CProduct*> products;
};

}  // namespace

TEST_F(ProductDocumentTest, EffectiveStockCountsOnlyUnpostedOrdersAndStockJournals) {
  AddProduct("WIDGET", 100, 2);
  AddProduct("OTHER", 0);
  AddLine(AddTransaction("SOI", "U"), {"WIDGET", 5, 2});     // reserves 7
  AddLine(AddTransaction("SOI", "P"), {"WIDGET", 50, 50});   // posted: nothing
  const uint32_t purchase = AddTransaction("POI", "U");
  AddLine(purchase, {"WIDGET", 10});                          // brings 10 / 2
  AddLine(purchase, {"OTHER", 40});
  const uint32_t journal = AddTransaction("JN", "", 1);      // no status is not posted
  AddLine(journal, {"WIDGET", 3});                            // adjusts by 3
  AddLine(AddTransaction("JN", "U", 3), {"WIDGET", 4});       // a journal kind that moves no stock
  AddLine(AddTransaction("DII", "U"), {"WIDGET", 8});         // an invoice: not counted here
  AddLine(AddTransaction("SOI", "U"), {"", 9});               // a line without a product

  CProduct* widget = Product("WIDGET");
  CProduct* other = Product("OTHER");
  EXPECT_DOUBLE_EQ(GetEffectiveStock(widget), 100 - 7 + 5 + 3);
  EXPECT_DOUBLE_EQ(GetEffectiveStock(other), 40);
  EXPECT_TRUE(ProductDocument().UnpostedLines(P("")).empty());
  EXPECT_TRUE(ProductDocument().SalesOrderLines(P("")).empty());

  // What is kept between calls follows the document: a posted purchase brings nothing more
  // and a new order reserves at once.
  Post(purchase);
  AddLine(journal, {"WIDGET", -1});
  EXPECT_DOUBLE_EQ(GetEffectiveStock(widget), 100 - 7 + 3 - 1);
  EXPECT_DOUBLE_EQ(GetEffectiveStock(other), 0);
  EXPECT_DOUBLE_EQ(GetEffectiveStock(nullptr), 0);
  EXPECT_DOUBLE_EQ(GetEffectiveStock(widget), 95);
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_F(ProductDocumentTest, ABatchIsAvailableLessWhatIncompleteSalesOrdersPromise) {
  globals.stockLocationTracking = true;
  const uint32_t widget = AddProduct("WIDGET", 30, 1, CProduct::kBatchTracked);
  tInventoryEntry batch;
  batch.productSeq = widget;
  batch.location = "NORTH";
  batch.identifier = "B-1";
  batch.qty = 20;
  ProductDocument().WriteInventory(batch);

  const uint32_t first = AddTransaction("SOI", "U");
  AddLine(first, {"WIDGET", 4, 1, "NORTH", "B-1"});
  AddLine(first, {"WIDGET", 7, 0, "SOUTH", "B-1"});   // another location
  AddLine(first, {"WIDGET", 6, 0, "NORTH", "B-2"});   // another batch
  const uint32_t second = AddTransaction("SOI", "U");
  AddLine(second, {"WIDGET", 3, 0, "north", "b-1"});  // letter case does not matter
  AddLine(AddTransaction("SOC", "U"), {"WIDGET", 2, 0, "NORTH", "B-1"});  // a completed order
  AddLine(AddTransaction("DII", "U"), {"WIDGET", 2, 0, "NORTH", "B-1"});

  auto available = [&](uint32_t leaveOut) {
    return GetAvailStockForBatch(widget, P("WIDGET"), P("B-1"), P("NORTH"), leaveOut);
  };
  EXPECT_DOUBLE_EQ(available(0), 20 - 5 - 3);
  EXPECT_DOUBLE_EQ(available(second), 20 - 5);
  EXPECT_DOUBLE_EQ(available(first), 20 - 3);
  EXPECT_DOUBLE_EQ(GetAvailStockForBatch(widget, P("WIDGET"), P("B-9"), P("NORTH"), 0), 0);
  EXPECT_EQ(ProductDocument().SalesOrderLines(P("WIDGET")).size(), 4u);

  // What is kept between calls follows the document: a new order promises at once.
  AddLine(AddTransaction("SOI", "U"), {"WIDGET", 2, 0, "NORTH", "B-1"});
  EXPECT_DOUBLE_EQ(available(0), 20 - 5 - 3 - 2);
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_F(ProductDocumentTest, CountsByLocationFollowTheDocumentsTrackingSetting) {
  AddProduct("BOLT", 50);
  CProduct* bolt = Product("BOLT");
  EXPECT_FALSE(ProductDocument().StockLocationTracking());
  EXPECT_DOUBLE_EQ(bolt->GetSOHForLocation(P("NORTH")), 50);  // the product's own figure

  globals.stockLocationTracking = true;
  EXPECT_TRUE(ProductDocument().StockLocationTracking());
  tInventoryEntry north;
  north.productSeq = bolt->SequenceNumber();
  north.location = "NORTH";
  north.qty = 35;
  ProductDocument().WriteInventory(north);
  EXPECT_DOUBLE_EQ(bolt->GetSOHForLocation(P("NORTH")), 35);
  EXPECT_DOUBLE_EQ(bolt->GetSOHForLocation(P("")), 15);  // held at no location

  ASSERT_TRUE(bolt->PutLocNewQty(5, P("SOUTH"), P("")));   // a new Inventory record
  ASSERT_TRUE(bolt->PutLocNewQty(33, P("NORTH"), P("")));
  ASSERT_TRUE(bolt->PutLocNewQty(3, P("SOUTH"), P("")));   // written over, not beside
  EXPECT_DOUBLE_EQ(bolt->GetDouble(CProduct::kStockTakeNewQty), 36);
  EXPECT_SOUND_STRUCTURE(*fs);
  const uint32_t sequence = bolt->SequenceNumber();
  Forget();
  Reopen();
  std::vector<tInventoryEntry> stock = ProductDocument().InventoryOf(sequence);
  ASSERT_EQ(stock.size(), 2u);
  double counted = 0;
  for (const tInventoryEntry& entry : stock) counted += entry.stockTakeNewQty;
  EXPECT_DOUBLE_EQ(counted, 36);
  EXPECT_SOUND_STRUCTURE(*fs);
}

// The reorder walk's totals from one pass over the unposted lines against the product by
// product answer, over a generated book with every kind of line: sales and purchase orders,
// quotes, invoices, stock journals of each kind, posted and unposted, lines at several
// locations, codes in either case, lines without a product, and a product whose code holds
// a wildcard. Each figure must be the very same number, not merely close.
TEST_F(ProductDocumentTest, EffectiveStockTotalsMatchTheProductByProductAnswer) {
  const char* codes[] = {"WIDGET", "GADGET", "BOLT-10", "nut", "W@", "SPARE"};
  const double conversions[] = {1, 3, 0.7, 12, 1, 1};
  for (size_t p = 0; p < std::size(codes); ++p) AddProduct(codes[p], 100.0 + double(p) * 13.1, conversions[p]);
  const char* lineCodes[] = {"WIDGET", "widget", "Gadget", "GADGET", "BOLT-10", "NUT", "nut", "", "WIDGET2", "W"};
  const char* types[] = {"SOI", "SOC", "POI", "POC", "QUI", "DII", "CRI", "JN", "jn"};
  const char* statuses[] = {"", "U", "P", "p"};
  const char* locations[] = {"", "NORTH", "SOUTH"};
  uint32_t state = 12345;
  auto next = [&](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  for (int t = 0; t < 60; ++t) {
    const uint32_t transaction =
        AddTransaction(types[next(std::size(types))], statuses[next(std::size(statuses))], int16_t(next(7)));
    for (uint32_t l = 0, lines = 1 + next(4); l < lines; ++l)
      AddLine(transaction, {lineCodes[next(std::size(lineCodes))], double(next(40)) / 3 - 2, double(next(5)) * 0.1,
                            locations[next(std::size(locations))]});
  }

  GetEffectiveStock(nullptr);
  EffectiveStockTotals totals;
  bool anyMoved = false;
  for (const char* code : codes) {
    CProduct* product = Product(code);
    const double alone = GetEffectiveStock(product);
    EXPECT_EQ(totals.Of(*product), alone) << code;
    anyMoved = anyMoved || alone != product->RSOHCurrent();
  }
  EXPECT_TRUE(anyMoved);

  // A purchase order written after the totals were read is told to them, as reorder does.
  const uint32_t order = AddTransaction("POI", "");
  AddLine(order, {"gadget", 9});
  totals.Count(P("gadget"), "POI", 9);
  CProduct* gadget = Product("GADGET");
  EXPECT_EQ(totals.Of(*gadget), GetEffectiveStock(gadget));
}
