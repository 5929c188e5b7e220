// The products list in the real program over the sample company, in stocktake mode set by
// the test: Lists > Products opened; in the Counted column a double-click, 7 and Return
// (stored, the next row's field opens), 5 and Escape (left as it was), Up. Quit saves; the
// document read back holds the one count. Pictures of each step land in the build folder.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "gui/lists/debuglist_program.h"
#include "foundation/core/dates.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "support/pstr.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "transactions/list/transsettings.h"

namespace qs_program {
namespace products_program {

// The products list (31442): its rows start under the toolbar and the heading; the
// Counted column is the last, at the list's right edge.
constexpr int kListHeight = 480, kFirstRowY = 88, kRowHeight = 18, kCountedX = 870, kListX = 500;
constexpr int kNewToolX = 265, kNewToolY = 28, kCodeX = 300;
// The list's rows as drawn, and the small widget's among the sample's four in code order.
constexpr int kShownRowHeight = 15, kWidgetRow = 3;
// The product window (17528).
constexpr char kProductWindow[] = "^\\*?(New Product|Product [^ ]+)$";
constexpr int kProductHeight = 470;

struct Counts {
  std::vector<uint32_t> sequences;  // the Items view's products, in code order
  std::vector<double> counted;
};

class ProductsProgram : public DebugListProgram {
 protected:
  void SetUp() override {
    DebugListProgram::SetUp();
    SteadyCaret();
    InstallSessionHooks();
    InstallPostingHooks();
    ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
    {
      // Stocktake mode, in a document whose kind shows the stock columns.
      StSessionTransaction operation(46);
      gGlobals.SetByte(4, 159, 1);
      gGlobals.SetByte(2, 62, uint8_t(gGlobals.Byte(2, 62) | 2));
    }
    before = ReadCounts();
    AddSalesOrders();
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
    ASSERT_GE(before.sequences.size(), 2u);
  }

  // Two sales orders, each of a bought widget whose usual supplier is a name of the books.
  static void AddSalesOrders() {
    std::string supplier;
    qs_test::Walk<CName>(kNameFile, [&](CName& n, CSelection&) {
      Str255 code;
      n.RCode(code);
      if (supplier.empty() && n.RSuppType() != 0) supplier = PToStd(code);
    });
    if (supplier.empty()) supplier = "SUND";
    for (const char* code : {"WID-S", "WID-L"}) {
      CSelection* one = CSelection::New(kProductFile, "widget");
      one->Search(kSearchNew, CProduct::kCode, kRelEqual, qs_test::P(code).data());
      if (one->RecordsInSelection() == 1) {
        one->FirstRecord();
        auto* product = new CProduct;
        product->IRecord(one);
        product->Read();
        StSessionTransaction operation(25);
        product->WSupplier(qs_test::P(supplier).data());
        product->SetFlags(2 | CProduct::kStocked, 2 | CProduct::kStocked);
        product->SetDouble(CProduct::kReorderLevel, 10);
        product->Write();
        product->Dispose();
      }
      one->Dispose();
      const uint32_t order = qs_test::AddRecord<CTransaction>(kTransactionFile, [&](CTransaction& t) {
        t.WType(qs_test::P("SO").data());
        t.WOurRef(qs_test::P(std::string("SO-") + code).data());
        t.SetText(kTransNameCode, qs_test::P("SUND").data());
        t.WTransDate(CurrentDate());
      });
      qs_test::AddRecord<CDetail>(kDetailFile, [&](CDetail& d) {
        d.SetLong(CDetail::kParentSeq, int32_t(order));
        d.WStockCode(qs_test::P(code).data());
        d.WOrderQty(2);
      });
    }
  }
  static int PurchaseOrderCount() {
    int count = 0;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      if (t.RShortType() == kPO) ++count;
    });
    return count;
  }

  static Counts ReadCounts() {
    Counts counts;
    CSelection* items = CSelection::New(kProductFile, "items");
    Str255 type;
    StdToP("P", type);
    items->Search(kSearchNew, CProduct::kType, kRelEqual, type);
    items->SortByField(1, int(CProduct::kCode), int(kAscending));
    for (items->FirstRecord(); !items->EndSelection(); items->NextRecord()) {
      double count = 0;
      items->FetchField(CProduct::kStockTakeNewQty, &count, sizeof count);
      counts.sequences.push_back(items->SequenceNumber());
      counts.counted.push_back(count);
    }
    items->Dispose();
    return counts;
  }
  static void ClickContent(const std::string& window, int atX, int atY, int clicks = 1,
                           int formHeight = kListHeight) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    y += height - formHeight;
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + atX), std::to_string(y + atY)});
    RunProgram({"xdotool", "click", "--repeat", std::to_string(clicks), "--delay", "60", "1"});
  }
  static void Keys(const std::string& window, const std::string& keys) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "key", "--delay", "80", keys});
  }
  std::string OpenList(Program& program, const std::string& front) {
    std::string opened;
    for (int attempt = 0; attempt < 10 && opened.empty(); ++attempt) {
      RunProgram({"xdotool", "windowfocus", "--sync", front});
      auto command = Start({"--command", "12520"});
      opened = WindowOf(program, "^Products$", 10);
      command->Wait(30);
    }
    return opened;
  }
  void Settled(const std::string& window, const std::string& name) {
    qs_gui::SpinFor(0.8);
    Shot(window, name);
  }

  Counts before;
};

TEST_F(ProductsProgram, CountsTypedInTheCountedColumnStandAfterReopening) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  const std::string items = OpenList(*program, books);
  ASSERT_FALSE(items.empty()) << "the products list did not open";
  Settled(items, "setup-products-list");
  // The first row's Counted cell: a double-click opens its field.
  ClickContent(items, kListX, kFirstRowY);
  qs_gui::SpinFor(0.5);
  ClickContent(items, kCountedX, kFirstRowY, 2);
  qs_gui::SpinFor(0.8);
  RunProgram({"xdotool", "type", "--delay", "80", "7"});
  Settled(items, "setup-products-count-typed");
  Keys(items, "Return");  // stored; the second row's field opens
  qs_gui::SpinFor(0.5);
  RunProgram({"xdotool", "type", "--delay", "80", "5"});
  Keys(items, "Escape");  // left as it was
  qs_gui::SpinFor(0.5);
  Keys(items, "Up");
  Settled(items, "setup-products-counted");
  Quit(program);

  ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
  const Counts after = ReadCounts();
  ASSERT_EQ(after.sequences, before.sequences);
  EXPECT_DOUBLE_EQ(after.counted[0], 7) << "the count typed on the first row did not stand";
  EXPECT_DOUBLE_EQ(after.counted[1], before.counted[1]) << "the escaped count was stored";
  EXPECT_EQ(CloseOpenDocument(), noErr);
}

// The product window (17528) from the list's New: a code typed, "I buy this product" ticked
// fills the cost account the last new product took, "I sell this product" likewise the sales
// account (the sell unit is open only then), a sell unit typed, OK; after reopening the
// product stands with them.
TEST_F(ProductsProgram, ANewBoughtProductFromTheListStandsWithItsCostAccountAndSellUnit) {
  ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
  {
    StSessionTransaction operation(46);
    WriteTransText(tTransSettingId::kDefaultProductCOGS, qs_test::P("5000").data());
    WriteTransText(tTransSettingId::kDefaultProductSales, qs_test::P("4000").data());
  }
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  const std::string items = OpenList(*program, books);
  ASSERT_FALSE(items.empty()) << "the products list did not open";
  ClickContent(items, kListX, kFirstRowY);
  qs_gui::SpinFor(0.5);
  std::string product;
  for (int attempt = 0; attempt < 5 && product.empty(); ++attempt) {
    ClickContent(items, kNewToolX, kNewToolY);
    product = WindowOf(*program, kProductWindow, 10);
  }
  ASSERT_FALSE(product.empty()) << "New opened no product window";
  ClickContent(product, 200, 23, 1, kProductHeight);
  RunProgram({"xdotool", "type", "--delay", "80", "GADGET"});
  Settled(product, "setup-product-code");
  ClickContent(product, 30, 210, 1, kProductHeight);  // I buy this product
  Settled(product, "setup-product-bought");
  ClickContent(product, 30, 116, 1, kProductHeight);  // I sell this product
  qs_gui::SpinFor(0.5);
  ClickContent(product, 350, 175, 1, kProductHeight);  // sell unit
  RunProgram({"xdotool", "type", "--delay", "80", "box"});
  Keys(product, "Tab");
  Settled(product, "setup-product-new");
  ClickContent(product, 585, 445, 1, kProductHeight);
  EXPECT_TRUE(Closes(*program, kProductWindow)) << "OK left the product window up";
  Settled(items, "setup-products-after-new");
  Quit(program);

  ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
  CSelection* found = CSelection::New(kProductFile, "");
  found->Search(kSearchNew, CProduct::kCode, kRelEqual, qs_test::P("GADGET").data());
  ASSERT_EQ(found->RecordsInSelection(), 1) << "the new product did not stand";
  found->FirstRecord();
  Str255 cost, sales, unit;
  found->FetchField(CProduct::kCOGAcct, cost, sizeof cost);
  found->FetchField(CProduct::kSalesAcct, sales, sizeof sales);
  found->FetchField(CProduct::kSellUnit, unit, sizeof unit);
  EXPECT_EQ(PToStd(cost), "5000") << "ticking bought did not fill the cost account";
  EXPECT_EQ(PToStd(sales), "4000");
  EXPECT_EQ(PToStd(unit), "box");
  found->Dispose();
  EXPECT_EQ(CloseOpenDocument(), noErr);
}

// The small widget opened from the list, only its buy price changed, OK: reopened, the
// document keeps its unit whole ("each", not cut to the window's older length).
TEST_F(ProductsProgram, ChangingOnlyTheBuyPriceKeepsTheUnitWhole) {
  struct Stored {
    std::string sellUnit, buyUnit;
    double buyPrice = 0;
  };
  auto widget = [] {
    Stored stored;
    qs_test::Walk<CProduct>(kProductFile, [&](CProduct& p, CSelection&) {
      Str255 code, sell, buy;
      p.RCode(code);
      if (PToStd(code) != "WID-S") return;
      p.RSellUnit(sell);
      p.RBuyUnit(buy);
      stored.sellUnit = PToStd(sell);
      stored.buyUnit = PToStd(buy);
      stored.buyPrice = p.RBuyPrice();
    });
    return stored;
  };
  ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
  const Stored was = widget();
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(was.sellUnit, "each");

  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  const std::string items = OpenList(*program, books);
  ASSERT_FALSE(items.empty()) << "the products list did not open";
  std::string product;
  for (int attempt = 0; attempt < 2 && product.empty(); ++attempt) {
    ClickContent(items, kCodeX, kFirstRowY + kWidgetRow * kShownRowHeight, 2);
    product = WindowOf(*program, kProductWindow, 10);
  }
  ASSERT_FALSE(product.empty()) << "a double click on the small widget's row opened no window on it";
  ClickContent(product, 216, 269, 1, kProductHeight);  // the buy price
  Keys(product, "ctrl+a");
  RunProgram({"xdotool", "type", "--delay", "80", "3.25"});
  Keys(product, "Tab");
  Settled(product, "setup-product-buy-price");
  ClickContent(product, 585, 445, 1, kProductHeight);
  EXPECT_TRUE(Closes(*program, kProductWindow)) << "OK left the product window up";
  Quit(program);

  ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
  const Stored now = widget();
  EXPECT_DOUBLE_EQ(now.buyPrice, 3.25);
  EXPECT_EQ(now.sellUnit, "each");
  EXPECT_EQ(now.buyUnit, was.buyUnit);
  EXPECT_EQ(CloseOpenDocument(), noErr);
}

// The transactions list (2007) on its Sales Orders view (command 5926: the view has no
// sidebar row), the two orders highlighted, then Reorder; the report, the list moved to its
// Purchase Orders view, and the new order stands after reopening.
TEST_F(ProductsProgram, ReorderFromTheTransactionsListWritesAPurchaseOrderAndReports) {
  ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
  const int ordersBefore = PurchaseOrderCount();
  ASSERT_EQ(CloseOpenDocument(), noErr);
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  std::string transactions;
  for (int attempt = 0; attempt < 5 && transactions.empty(); ++attempt) {
    RunProgram({"xdotool", "windowfocus", "--sync", books});
    auto command = Start({"--command", "2007"});
    transactions = WindowOf(*program, "^Transactions", 10);
    command->Wait(30);
  }
  ASSERT_FALSE(transactions.empty()) << "the transactions list did not open";
  RunProgram({"xdotool", "windowfocus", "--sync", transactions});
  EXPECT_EQ(Start({"--command", "5926"})->Wait(30), 0) << "the Sales Orders view was not available";
  qs_gui::SpinFor(1.0);
  Keys(transactions, "ctrl+a");
  Settled(transactions, "setup-reorder-orders");
  RunProgram({"xdotool", "windowfocus", "--sync", transactions});
  auto reorder = Start({"--command", "2033"});
  const std::string report = WaitForAlert(*program);
  ASSERT_FALSE(report.empty()) << "Reorder showed no report";
  Settled(report, "setup-reorder-report");
  Keys(report, "Return");
  EXPECT_EQ(reorder->Wait(30), 0) << "Reorder was not available";
  qs_gui::SpinFor(1.0);
  RunProgram({"xdotool", "windowraise", transactions});
  Settled(transactions, "setup-reorder-purchase-orders");
  const std::string items = WindowOf(*program, "^Products$", 5);
  if (!items.empty()) Settled(items, "setup-reorder-products");
  Quit(program);
  ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
  EXPECT_EQ(PurchaseOrderCount(), ordersBefore + 1) << "the purchase order did not stand";
  EXPECT_EQ(CloseOpenDocument(), noErr);
}

}  // namespace products_program
}  // namespace qs_program
