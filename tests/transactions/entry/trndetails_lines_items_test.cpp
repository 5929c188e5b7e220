// Leaving the cells of item layouts over the sample company: sales orders ship what is
// available and backorder the rest, quantities are clamped to what may be shipped or
// invoiced, price breaks re-price, an extension gives the discount, a revaluation journal
// takes its amounts from the stock held, and the refusals of unknown and unsuitable items.
#include <gtest/gtest.h>

#include <utility>

#include "model/ledgers/currency.h"
#include "framework/forms/xedittext.h"
#include "model/document/docglobals.h"
#include "transactions/entry/trndetails_lines_fixture.h"

namespace qs_test {
namespace {

// Sales orders (212) and purchase orders (213): Item, Order, Avail, Ship, B/O, Done, ...
constexpr int16_t kOrderCol = 1, kShipCol = 3;
// Invoices (198): Item, Qty, Description, Unit Price, per, Disc.%, Extension, TC.
constexpr int16_t kItemCol = 0, kQtyCol = 1, kExtensionCol = 6;
// Revaluation journals (194): Code, -, Description, Curr Unit Val, New Unit Val, Net Change.
constexpr int16_t kNewValueCol = 4;

// The tests differ in layout and item but share one account, 7750, because AddProduct points the
// sales, stock and cost accounts of a new item at it. A test that needs another account adds that
// account and its ledgers itself.
class TrnItemLines : public TrnLinesTest {
 protected:
  // The base SetUp runs first because AddTaxCode asserts that the tax table exists and then
  // rereads it. The code Q15 comes before the account that names it.
  void SetUp() override {
    TrnLinesTest::SetUp();
    AddTaxCode("Q15", 15);
    AddAccount("7750", "Q15");
  }
  // The code goes straight into the record, so none of the work of leaving the item cell happens:
  // no lookup, no price, no split of the quantity. With an empty code the line is ready for Type
  // to enter the item as a user would.
  CDetail* ItemLine(const std::string& code) {
    CDetail* line = Line();
    Str255 p;
    StdToP(code, p);
    line->WStockCode(p);
    return line;
  }
  // Both arguments of SetFlags matter: the first picks the bits to change and the second gives
  // their values. AddProduct calls its fill last, so this adds to the bought and sold flags
  // already set.
  static void Stocked(CProduct& product, double onHand) {
    product.SetFlags(CProduct::kStocked, CProduct::kStocked);
    product.WSOHCurrent(onHand);
  }
  // An open sales order of another customer holding the quantities of the item.
  static void OtherOrder(const std::string& code, double ship, double backorder) {
    // The order's header is written first because its lines are stored under the sequence number
    // that this returns.
    const uint32_t sequence = AddRecord<CTransaction>(kTransactionFile, [](CTransaction& trans) {
      trans.WType(reinterpret_cast<ConstStringPtr>("\3SOI"));
      trans.WOurRef(reinterpret_cast<ConstStringPtr>("\5SO900"));
    });
    StSessionTransaction operation(25);
    CSelection* details = CSelection::New(kDetailFile, "");
    auto* lines = new CSubFile;
    lines->ISubFile(details, kDetailFile);
    auto* line = static_cast<CDetail*>(lines->MakeSubRecord());
    Str255 p;
    StdToP(code, p);
    line->WStockCode(p);
    line->WStockQty(ship);
    line->WBOQty(backorder);
    lines->Append(line);
    lines->WriteSubRecords(sequence);
    // The lines were built over the selection, so they are disposed of before it.
    lines->DisposeAll();
    details->Dispose();
  }
};

TEST_F(TrnItemLines, ASalesOrderShipsWhatIsAvailableAndBackordersTheRest) {
  AddProduct("TW-A", [](CProduct& p) { Stocked(p, 7); });
  Open(kSO, 212, true);
  CDetail* line = ItemLine("");
  // The ordered quantity is in place before the item is typed, as it is the item's entry that
  // splits it: 7 on hand against 10 ordered ships 7 and backorders 3.
  line->WOrderQty(10);
  ASSERT_TRUE(Type(0, kItemCol, "TW-A"));
  EXPECT_DOUBLE_EQ(line->RStockQty(), 7);
  EXPECT_DOUBLE_EQ(line->RBOQty(), 3);

  // Net of what other open orders hold: 7 less 2 shipping and 1 backordered.
  OtherOrder("TW-A", 2, 1);
  // The first line of this same document already ships 7, yet the second still finds 4. The
  // document's own lines are therefore not taken off, and 10 ordered leaves 6 to backorder.
  owner.options.availabilityNetOfOrders = true;
  CDetail* second = ItemLine("");
  second->WOrderQty(10);
  ASSERT_TRUE(Type(1, kItemCol, "TW-A"));
  EXPECT_DOUBLE_EQ(second->RStockQty(), 4);
  EXPECT_DOUBLE_EQ(second->RBOQty(), 6);
  Str255 code;
  StdToP("TW-A", code);
  // Asked directly, the grid gives the same 4, so the quantity shipped above is the availability
  // itself.
  EXPECT_DOUBLE_EQ(grid->AvailableStock(code, nullptr, reinterpret_cast<ConstStringPtr>("\0")), 4);
}

TEST_F(TrnItemLines, ShippingMoreThanIsLeftToShipIsClampedWithABeep) {
  // With 50 on hand the stock is not the limit; what is left of the order is.
  AddProduct("TW-A", [](CProduct& p) { Stocked(p, 50); });
  Open(kSO, 212, true);
  CDetail* line = ItemLine("TW-A");
  line->WOrderQty(10);
  line->WPrevShipQty(4);
  const int beeps = Beeps();
  // Of 10 ordered, 4 have gone, so 8 comes down to 6 and nothing remains to backorder. The cell
  // must show the clamped 6 as well as the record.
  ASSERT_TRUE(Type(0, kShipCol, "8"));
  EXPECT_DOUBLE_EQ(line->RStockQty(), 6);
  EXPECT_DOUBLE_EQ(line->RBOQty(), 0);
  EXPECT_EQ(Beeps(), beeps + 1);
  EXPECT_EQ(Cell(0, kShipCol), "6");

  // A quantity within the limit stands: 10 less 4 less 5 leaves 1 on backorder, and no second beep
  // comes.
  ASSERT_TRUE(Type(0, kShipCol, "5"));
  EXPECT_DOUBLE_EQ(line->RBOQty(), 1);
  EXPECT_EQ(Beeps(), beeps + 1);
}

TEST_F(TrnItemLines, InvoicingReceivedGoodsIsCappedAtWhatWasReceived) {
  AddProduct("TW-A", [](CProduct& p) { Stocked(p, 0); });
  Open(kPO, 213, true);
  owner.processItem = GetMenuItemForProcessMode(kPO, 5);
  CDetail* line = ItemLine("TW-A");
  line->WOrderQty(10);
  // Received but not yet invoiced is the limit in this process mode. The 10 ordered would have let
  // 8 stand, and the 0 on hand plays no part, so the result of 5 can come only from here.
  line->SetDouble(CDetail::kNonInvRcvdNotInvoicedQty, 5);
  ASSERT_TRUE(Type(0, kShipCol, "8"));
  EXPECT_DOUBLE_EQ(line->RStockQty(), 5);
  EXPECT_EQ(gToolTipText, "Invoiced qty cannot exceed received qty; enter invoice for unreceived stock separately");
}

TEST_F(TrnItemLines, AQuantityReachingAPriceBreakRePricesOnlyItemsWithBreaks) {
  // The break starts at 10 units with a price of 8, and the test types exactly 10 to show that
  // reaching the break is enough.
  AddProduct("TW-B", [](CProduct& p) {
    p.WUnitPrice(10);
    p.SetFloat(CProduct::kQtyBreak1, 10);
    p.SetDouble(CProduct::kQtyBrkSellPriceA1, 8);
  });
  AddProduct("TW-C", [](CProduct& p) { p.WUnitPrice(10); });
  Open(kDI, 198, true);
  CDetail* broken = ItemLine("TW-B");
  // ItemLine prices nothing, so the line is given the price it would have had before the break.
  // Afterwards 10 at 8 gives 80.
  broken->WStockPrice(10);
  CDetail* plain = ItemLine("TW-C");
  plain->WStockPrice(12);  // a price given by hand
  ASSERT_TRUE(Type(0, kQtyCol, "10"));
  EXPECT_DOUBLE_EQ(broken->RStockPrice(), 8);
  EXPECT_DOUBLE_EQ(broken->RNet(kDI), 80);
  // Without breaks the same quantity leaves the price of 12 alone, for 120. Falling back to the
  // product's own 10 would lose what the user had agreed.
  ASSERT_TRUE(Type(1, kQtyCol, "10"));
  EXPECT_DOUBLE_EQ(plain->RStockPrice(), 12);
  EXPECT_DOUBLE_EQ(plain->RNet(kDI), 120);
}

TEST_F(TrnItemLines, AnExtensionTypedGivesTheDiscountRoundedToNothingNearZero) {
  AddProduct("TW-C", [](CProduct& p) { p.WUnitPrice(10); });
  Open(kDI, 198, true);
  CDetail* line = ItemLine("TW-C");
  line->WStockQty(10);
  line->WStockPrice(10);
  // Ten at 10 make 100, so 90 means a discount of 10 percent. The comparison allows for the
  // division not being exact in floating point.
  ASSERT_TRUE(Type(0, kExtensionCol, "90"));
  EXPECT_NEAR(line->RDiscount(), 10, 1e-9);
  // The discount is worked out from the full 100 again, not from the 90 just typed. The 0.004
  // short of it would be 0.004 percent, which is taken as no discount.
  ASSERT_TRUE(Type(0, kExtensionCol, "99.996"));
  EXPECT_DOUBLE_EQ(line->RDiscount(), 0);
}

TEST_F(TrnItemLines, ARevaluationCreditsTheFallInTheStockHeld) {
  AddProduct("TW-D", [](CProduct& p) { Stocked(p, 20); });
  Open(kJN, 194, true, 7);
  CDetail* line = ItemLine("TW-D");
  line->WStockPrice(5);
  // The value falls from 5 to 4.50 on 20 held, so 20 times 0.50 gives a credit of 10. The gross is
  // the same amount without a sign.
  ASSERT_TRUE(Type(0, kNewValueCol, "4.50"));
  EXPECT_DOUBLE_EQ(line->RCostPrice(), 4.5);
  EXPECT_DOUBLE_EQ(line->RCredit(), 10);
  EXPECT_DOUBLE_EQ(line->RDebit(), 0);
  EXPECT_DOUBLE_EQ(line->RGross(), 10);
}

TEST_F(TrnItemLines, ALineOfAnItemThatIsGoneIsClearedWithItsMessage) {
  Open(kDI, 198, true);
  // No product of this code is added, and writing it directly skips the check that typing it would
  // meet. The missing item is found only when the quantity is left.
  CDetail* line = ItemLine("TW-GONE");
  line->WCredit(30);
  line->WGross(30);
  line->SetFlags(fDetail_is_time_prod, fDetail_is_time_prod);
  // The cell lets go although the lookup failed: the line is emptied of its code, amounts and time
  // flag rather than holding the user there.
  ASSERT_TRUE(Type(0, kQtyCol, "3"));
  ASSERT_EQ(Shown().size(), 1u);
  // The two parts of the alert are joined so that the test does not depend on which of them names
  // the code.
  EXPECT_NE((Shown()[0].messageText + Shown()[0].informativeText).find("TW-GONE"), std::string::npos);
  EXPECT_EQ(TextOf(line, CDetail::kStockCode), "");
  EXPECT_DOUBLE_EQ(line->RCredit(), 0);
  EXPECT_DOUBLE_EQ(line->RGross(), 0);
  EXPECT_FALSE(line->TestFlags(fDetail_is_time_prod));
}

TEST_F(TrnItemLines, AnItemThatIsNotSoldIsRefusedOnASale) {
  // The mask 0x4 with the value 0 clears only the sold flag and leaves the item bought, so the
  // refusal is due to this being a sale.
  AddProduct("TW-E", [](CProduct& p) { p.SetFlags(0x4, 0); });
  Open(kDI, 198, true);
  ItemLine("");
  EXPECT_FALSE(Type(0, kItemCol, "TW-E"));
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].messageText + Shown()[0].informativeText, "You don\u2019t sell this product.");
}

TEST_F(TrnItemLines, AnotherItemAsksBeforeReplacingATypedDescriptionUnlessAScriptSetsIt) {
  // The description is copied into the lambda under its own name because a plain capture of a
  // structured binding is not standard before C++20.
  for (const auto& [code, description] : {std::pair{"TW-F", "Fine widget"}, std::pair{"TW-G", "Grand widget"}})
    AddProduct(code, [description = description](CProduct& p) {
      Str255 text;
      StdToP(description, text);
      p.WLongDesc(text);
    });
  owner.options.askBeforeReplacingDescription = true;
  Open(kDI, 198, true);
  ItemLine("");
  grid->StoreDescription(0, "typed by hand");
  // The answer is queued before the cell is left, since the alert comes up while Tab is being
  // handled.
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // "Don't Replace"
  ASSERT_TRUE(Type(0, kItemCol, "TW-F"));
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].messageText, "Replace product description?");
  EXPECT_EQ(grid->Description(0), "typed by hand");

  // A script's value is not the user's to confirm: the item's description comes unasked.
  EXPECT_EQ(grid->ScriptSetFieldValue(0, kItemCol, "TW-G"), kScriptCellOK);
  EXPECT_EQ(Shown().size(), 1u);
  EXPECT_EQ(grid->Description(0), "Grand widget");
  // The global count of script settings under way must be back at zero, or later typing could be
  // taken for a script's.
  EXPECT_EQ(gInSetListField, 0);
}

TEST_F(TrnItemLines, AForeignBuyPriceIsConvertedUnlessARateIsMissing) {
  AddCurrency("TWA", 2);
  AddCurrency("TWU", 4);
  AddCurrency("TWZ", 0);
  AddProduct("TW-F", [](CProduct& p) {
    p.WBuyPrice(10);
    p.WBuyCurrency(reinterpret_cast<ConstStringPtr>("\3TWA"));
  });
  ASSERT_NE(gDocGlobals, nullptr);
  gDocGlobals->multiCurrencyEnabled = true;
  Open(kCI, 198, true);
  // The transaction's currency is set before the item is typed, as the conversion happens on
  // leaving the cell. From a rate of 2 to a rate of 4 the price of 10 becomes 10 times 4 / 2, or
  // 20.
  transaction->WCurrency(reinterpret_cast<ConstStringPtr>("\3TWU"));
  CDetail* line = ItemLine("");
  ASSERT_TRUE(Type(0, kItemCol, "TW-F"));
  EXPECT_DOUBLE_EQ(line->RCostPrice(), 20);
  EXPECT_EQ(gToolTipText, "Converted previous buy price for this product to this transaction's currency");

  // No rate for the order's currency: the price stays as bought rather than infinite.
  gToolTipText.clear();
  transaction->WCurrency(reinterpret_cast<ConstStringPtr>("\3TWZ"));
  CDetail* other = ItemLine("");
  ASSERT_TRUE(Type(1, kItemCol, "TW-F"));
  EXPECT_DOUBLE_EQ(other->RCostPrice(), 10);
  EXPECT_TRUE(gToolTipText.empty());
  gDocGlobals->multiCurrencyEnabled = false;
}

TEST_F(TrnItemLines, ANewItemTakesItsDepartmentFromTheSalespersonField) {
  AddRecord<CAccount>(kAccountFile, [](CAccount& account) {
    // The length is written with three octal digits because an octal escape takes up to three: the
    // 7s after a shorter one would be read as part of it.
    account.WCode(reinterpret_cast<ConstStringPtr>("\0047760"));
    account.WType(TwoLetterCode("SA"));
    account.WSet(reinterpret_cast<ConstStringPtr>("\2S1"));
    account.WGstType(reinterpret_cast<ConstStringPtr>("\3Q15"));
  });
  AddLedger("7760", "");
  // NTH gets a ledger under 7760 and STH gets none; that is the whole difference between the
  // accepted line and the refused one below.
  AddLedger("7760", "NTH");
  AddProduct("TW-G", [](CProduct& p) {
    p.WSalesAcct(reinterpret_cast<ConstStringPtr>("\0047760"));
    p.SetFlags(0x40, 0x40);
  });
  Open(kDI, 198, true);
  // The fixture window's memo field stands for the entry window's salesperson field.
  auto* field = dynamic_cast<CXEditText*>(form->GetPane(2));
  ASSERT_NE(field, nullptr);
  field->SetString("NTH");
  grid->SetSalesPersonField(field);
  CDetail* line = ItemLine("");
  ASSERT_TRUE(Type(0, kItemCol, "TW-G"));
  EXPECT_EQ(TextOf(line, CDetail::kAccount), "7760-NTH");
  EXPECT_TRUE(line->TestFlags(fDetail_salesperson_dept));
  EXPECT_EQ(TextOf(line, CDetail::kTaxCode), "Q15");
  EXPECT_TRUE(Shown().empty());

  // A department without a ledger of the account asks; "Try Again" leaves the item refused.
  field->SetString("STH");
  CDetail* other = ItemLine("");
  platform::HeadlessAlerts::Instance().QueueAnswer(1);
  EXPECT_FALSE(Type(1, kItemCol, "TW-G"));
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].buttons.at(0).title, "Choose...");
  EXPECT_EQ(gToolTipText, "&Item lacks appropriate control account");
  // The refused line keeps the account with an empty department, so the one without a ledger is
  // not stored.
  EXPECT_EQ(TextOf(other, CDetail::kAccount), "7760-");
}

}  // namespace
}  // namespace qs_test
