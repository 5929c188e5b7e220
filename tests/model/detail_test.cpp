// Detail lines without a document: the account-department code, the net by type, the
// reversal, discounts, pricing from a product and the extension.
#include "model/transactions/detail.h"

#include <gtest/gtest.h>

#include <string>

#include "model/business/product.h"
#include "model/records/record.h"
#include "support/fail_capture.h"
#include "support/pstr.h"

namespace detail_test {
namespace {

using qs_test::P;

constexpr uint16_t kCI = TwoLetterCode("CI");
constexpr uint16_t kDI = TwoLetterCode("DI");
constexpr uint16_t kJN = TwoLetterCode("JN");
constexpr uint16_t kPO = TwoLetterCode("PO");
constexpr uint16_t kSO = TwoLetterCode("SO");

// A new detached record, disposed of with the test.
template <class Record>
struct Detached {
  // The null selection keeps the record apart from any document, so what these tests write stays
  // in the record's own image.
  Detached() : record(new Record) { record->IRecord(nullptr); }
  ~Detached() { record->Dispose(); }
  // A copy would hold the same record and dispose of it a second time.
  Detached(const Detached&) = delete;
  Detached& operator=(const Detached&) = delete;
  Record* operator->() const { return record; }
  Record& operator*() const { return *record; }
  Record* record;
};
using Line = Detached<CDetail>;

std::string Text(const CRecord& record, int16_t field) {
  Str255 text;
  record.GetText(field, text);
  return PToStd(text);
}

TEST(DetailAccount, ANewLineHoldsADashAndNoStockEffect) {
  Line line;
  EXPECT_EQ(Text(*line, CDetail::kAccount), "-");
  // The mask covers all 16 low flags, so equality also shows that no other one of them is set on a
  // new line.
  EXPECT_EQ(line->TestFlags(0xFFFF), fDetail_no_stock_effect);
}

TEST(DetailAccount, WrittenCodesKeepTheirDashAndDepartment) {
  struct Case {
    const char* given;
    const char* stored;
    const char* dept;
    const char* account;
    // A missing dash is added on writing and left out again by RAccDept, so "4000" is stored as
    // "4000-" and read as "4000". The field holds 13 characters: a code of 16 is cut to 12 to
    // leave room for the dash. A null department means that the department field is not checked
    // for that row.
    const char* accDept;
  } cases[] = {
      {"4000", "4000-", "", "4000", "4000"},
      {"4000-SAL", "4000-SAL", "SAL", "4000", "4000-SAL"},
      {"1234567-ABCDE", "1234567-ABCDE", "ABCDE", "1234567", "1234567-ABCDE"},
      {"1234567890-AB", "1234567890-AB", nullptr, "", "1234567890-AB"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL-", nullptr, "", "ABCDEFGHIJKL"},
  };
  for (const Case& c : cases) {
    Line line;
    line->WAccount(P(c.given));
    EXPECT_EQ(Text(*line, CDetail::kAccount), c.stored) << c.given;
    if (c.dept) {
      EXPECT_EQ(Text(*line, CDetail::kDept), c.dept) << c.given;
    }
    P text;
    line->RAccount(text);
    EXPECT_EQ(text.str(), c.account) << c.given;
    line->RAccDept(text);
    EXPECT_EQ(text.str(), c.accDept) << c.given;
  }
}

TEST(DetailAccount, TheAccountPartEndsAtADashAmongTheFirstEightCharacters) {
  Line line;
  P account;
  // SetText stores the text as it stands, without the dash handling of WAccount. In "1234567-D"
  // the dash is the eighth character and ends the account; in "12345678-D" it is the ninth, and
  // the account reads as empty rather than cut.
  line->SetText(CDetail::kAccount, std::string_view("1234567-D"));
  line->RAccount(account);
  EXPECT_EQ(account.str(), "1234567");
  line->SetText(CDetail::kAccount, std::string_view("12345678-D"));
  line->RAccount(account);
  EXPECT_EQ(account.str(), "");
}

TEST(DetailAccount, ADepartmentReplacesTheOldOneInBothFields) {
  Line line;
  line->WAccount(P("4000-A"));
  // The account field has room for BRANCH, while the department field keeps five characters and
  // holds BRANC. RDept gives the full BRANCH, so it reads from the account field.
  line->WDept(P("BRANCH"));
  EXPECT_EQ(Text(*line, CDetail::kAccount), "4000-BRANCH");
  EXPECT_EQ(Text(*line, CDetail::kDept), "BRANC");
  P dept;
  line->RDept(dept);
  EXPECT_EQ(dept.str(), "BRANCH");
  // Stash applies the same rule as WAccount and adds the dash, unlike SetText.
  line->Stash(CDetail::kAccount, P("5000"));
  EXPECT_EQ(Text(*line, CDetail::kAccount), "5000-");
}

TEST(DetailAccount, ACodeWithoutADashHasNoDepartmentToRead) {
  Line line;
  // This breaks the rule that a stored code has a dash. RDept depends on it and fails instead of
  // returning an empty department.
  line->SetText(CDetail::kAccount, std::string_view("4000"));
  P dept;
  EXPECT_THROW(line->RDept(dept), qs_test::FailCalled);
}

TEST(DetailNet, LivesInDebitOrCreditByType) {
  Line line;
  // The two sides get different amounts, so each result tells which side it was read from: 40 for
  // purchases and payments, 25 for sales and receipts.
  line->WDebit(40);
  line->WCredit(25);
  for (const char* type : {"CI", "CP", "PO"}) EXPECT_EQ(line->RNet(Str2Type(P(type))), 40) << type;
  for (const char* type : {"CR", "DI", "QU", "SO"}) EXPECT_EQ(line->RNet(Str2Type(P(type))), 25) << type;
  // A journal line has no side of its own, so its net is the difference, 40 - 25. With the debit
  // at 0 it reads 25 and not -25.
  EXPECT_EQ(line->RNet(kJN), 15);
  line->WDebit(0);
  EXPECT_EQ(line->RNet(kJN), 25);
  EXPECT_THROW(line->RNet(TwoLetterCode("XX")), qs_test::FailCalled);
  // Writing a net needs one side to put it in, which a journal line does not have, so its sides
  // must be written with WDebit and WCredit.
  EXPECT_THROW(line->WNet(1, kJN), qs_test::FailCalled);
}

TEST(DetailReverse, NegatesTheAmountsOrSwapsAJournalsSides) {
  Line line;
  line->WNet(100, kDI);
  line->WTax(15);
  line->WGross(115);
  line->WStockQty(2);
  line->Reverse(kDI);
  EXPECT_EQ(line->RNet(kDI), -100);
  EXPECT_EQ(line->RTax(), -15);
  EXPECT_EQ(line->RGross(), -115);
  EXPECT_EQ(line->RStockQty(), -2);

  Line journal;
  journal->WDebit(30);
  journal->WStockQty(1);
  // Negating a journal line would leave a negative debit. The amount moves to the other side
  // instead and stays positive, while the quantity still changes sign.
  journal->Reverse(kJN);
  EXPECT_EQ(journal->RDebit(), 0);
  EXPECT_EQ(journal->RCredit(), 30);
  EXPECT_EQ(journal->RStockQty(), -1);

  // An unknown type changes nothing and does not fail, unlike RNet with the same code.
  journal->Reverse(TwoLetterCode("XX"));
  EXPECT_EQ(journal->RCredit(), 30);
  EXPECT_EQ(journal->RStockQty(), -1);
}

TEST(DetailDiscount, ByTheProductsModeAndItsDiscountLevels) {
  Detached<CProduct> product;
  product->New();
  // Three different numbers tell the sources apart: 5 is the product's own discount, 12 the value
  // of level E, and 10 the discount passed in.
  product->SetDouble(CProduct::kSellDiscount, 5);
  product->SetDouble(CProduct::kSellPriceE, 12);
  struct Case {
    const char* type;
    int16_t mode;
    char code;
    bool eIsDiscount;
    bool withoutLevel;
    // Purchase types get no discount. For sales the 10 passed in comes back under every mode, and
    // the product's 5 never does. When level E is marked as a discount its 12 replaces the 10 and
    // is not added to it. With the level left out, in the last row, the result is 0 and not 10.
    double discount;
  } cases[] = {
      {"CI", 4, 'A', false, false, 0},  {"PO", 3, 'E', true, false, 0},
      {"DI", 1, 'A', false, false, 10}, {"DI", 2, 'A', false, false, 10},
      {"DI", 3, 'A', false, false, 10}, {"SO", 4, 'A', false, false, 10},
      {"DI", 2, 'E', false, false, 10}, {"DI", 2, 'E', true, false, 12},
      {"DI", 4, 'E', true, true, 0},
  };
  for (const Case& c : cases) {
    product->SetShort(CProduct::kSellDiscountMode, c.mode);
    // The flag decides whether the number stored for level E is read as a discount. The row with E
    // and no flag still gives 10.
    product->SetFlags(0x100000, c.eIsDiscount ? 0x100000 : 0);
    EXPECT_DOUBLE_EQ(CalcDiscount(Str2Type(P(c.type)), *product, 10, c.code, c.withoutLevel), c.discount)
        << c.type << " mode " << c.mode << " " << c.code;
  }
}

TEST(DetailDiscount, TheLineTakesTheDiscountAndTheProductsKind) {
  Detached<CProduct> product;
  product->New();
  product->WType(P("T"));
  Line line;
  // The freight flag is set beforehand to show that a time product clears it. Each call writes
  // both flags, so changing the product on a line leaves no mark of the old one.
  line->SetFlags(fDetail_is_freight_prod, fDetail_is_freight_prod);
  line->CalcDiscount(kDI, *product, 7.5, 'A');
  EXPECT_DOUBLE_EQ(line->RDiscount(), 7.5);
  EXPECT_TRUE(line->TestFlags(fDetail_is_time_prod));
  EXPECT_FALSE(line->TestFlags(fDetail_is_freight_prod));
  product->WType(P("S"));
  line->CalcDiscount(kDI, *product, 7.5, 'A');
  EXPECT_FALSE(line->TestFlags(fDetail_is_time_prod));
  EXPECT_TRUE(line->TestFlags(fDetail_is_freight_prod));
}

TEST(DetailPricing, SalesTakeTheLevelPurchasesTheBuyPriceOthersTheAverageValue) {
  Detached<CProduct> product;
  product->New();
  product->WUnitPrice(20);
  product->WCostPrice(8);
  product->WBuyPrice(9);
  product->WBuyUnit(P("box"));
  product->SetFlags(CProduct::kPriceAIncludesTax, CProduct::kPriceAIncludesTax);
  Line line;
  line->CalcPricing(kSO, *product, 'A', true, 1);
  EXPECT_DOUBLE_EQ(line->RStockPrice(), 20);
  EXPECT_DOUBLE_EQ(line->RCostPrice(), 8);
  EXPECT_EQ(Text(*line, CDetail::kSaleUnit), "ea");
  EXPECT_TRUE(line->TestFlags(fDetail_uprice_inclusive));
  // The same line is priced again on purpose. The tax-inclusive flag set by the sale has to be
  // cleared, because it describes price A and not the buy price.
  line->CalcPricing(kPO, *product, 'A', true, 1);
  EXPECT_DOUBLE_EQ(line->RStockPrice(), 9);
  EXPECT_DOUBLE_EQ(line->RCostPrice(), 9);
  EXPECT_EQ(Text(*line, CDetail::kSaleUnit), "box");
  EXPECT_FALSE(line->TestFlags(fDetail_uprice_inclusive));
  // Other types take the cost price of 8 for both prices, and neither the selling price of 20 nor
  // the buy price of 9 plays a part.
  line->CalcPricing(kJN, *product, 'A', true, 1);
  EXPECT_DOUBLE_EQ(line->RStockPrice(), 8);
  EXPECT_DOUBLE_EQ(line->RCostPrice(), 8);
}

TEST(DetailExtension, QuantityTimesPriceLessDiscountToNetOrGross) {
  struct Case {
    uint16_t type;
    bool inclusive;
    double quantity, unitPrice, costPrice, discount;
    double net, gross;
  } cases[] = {
      {kSO, true, 2, 10, 4, 10, 0, 18},
      {kSO, false, 2, 10, 4, 10, 18, 0},
      {kDI, false, 3, 2.5, 1, 0, 7.5, 0},
      {kCI, true, 3, 2.5, 1, 0, 3, 0},
      {kPO, false, 4, 9, 1.25, 20, 4, 0},
      {kDI, false, 1e6, 1e6, 0, 0, 0, 0},  // out of range
  };
  for (const Case& c : cases) {
    // A new line for each row, since the extension fills only one of the two amounts and the other
    // has to be seen still at 0.
    Line line;
    line->WGross(0);
    line->SetFlags(fDetail_uprice_inclusive, c.inclusive ? fDetail_uprice_inclusive : 0);
    line->WStockQty(c.quantity);
    line->WStockPrice(c.unitPrice);
    line->WCostPrice(c.costPrice);
    line->WDiscount(c.discount);
    line->CalcExtension(c.type);
    EXPECT_DOUBLE_EQ(line->RNet(c.type), c.net) << c.quantity << " x " << c.unitPrice;
    EXPECT_DOUBLE_EQ(line->RGross(), c.gross) << c.quantity << " x " << c.unitPrice;
  }
}

// Whatever discount mode a product stores, a sale line takes the customer's discount
// only: 3 at 20.00 less the customer's 12.5% is 52.50, and the product's own 5% never
// counts.
TEST(DetailDiscount, LineAmountsTakeTheCustomersDiscountWhateverTheProductsMode) {
  struct Case {
    int16_t mode;
    double customerDiscount;
    double net;
  } cases[] = {
      {1, 0, 60}, {2, 0, 60}, {3, 0, 60}, {4, 0, 60},
      {1, 12.5, 52.5}, {2, 12.5, 52.5}, {3, 12.5, 52.5}, {4, 12.5, 52.5},
  };
  for (const Case& c : cases) {
    Detached<CProduct> product;
    product->New();
    product->WUnitPrice(20);
    product->SetDouble(CProduct::kSellDiscount, 5);
    product->SetShort(CProduct::kSellDiscountMode, c.mode);
    Line line;
    line->WStockQty(3);
    // The order of these three calls matters. The extension multiplies the price and takes off the
    // discount already on the line, so it has to come last.
    line->CalcPricing(kDI, *product, 'A', true, 3);
    line->CalcDiscount(kDI, *product, c.customerDiscount, 'A');
    line->CalcExtension(kDI);
    EXPECT_DOUBLE_EQ(line->RDiscount(), c.customerDiscount) << "mode " << c.mode;
    EXPECT_DOUBLE_EQ(line->RNet(kDI), c.net) << "mode " << c.mode << " customer "
                                             << c.customerDiscount;
  }
}

TEST(DetailLine, ShippedToWithinFivePlacesIsFullyShipped) {
  Line line;
  line->WOrderQty(10);
  // Short by 0.00004 counts as shipped in full, and short by 0.0001 below does not. The margin
  // absorbs rounding left by adding up part shipments.
  line->WPrevShipQty(9.99996);
  EXPECT_TRUE(line->FullyShipped());
  line->WPrevShipQty(9.9999);
  EXPECT_FALSE(line->FullyShipped());
}

TEST(DetailLine, ACopyHasItsOwnImageAndKeepsTheParentLinks) {
  Line line;
  line->WParentLinks(42, 3);
  line->SetReceivedQty(2);
  line->SetDouble(CDetail::kNonInvRcvdNotInvoicedQty, 1.5);
  // The sum of the two quantities written just above, 2 + 1.5.
  EXPECT_DOUBLE_EQ(line->RReceivedAndNotInvoicedQty(), 3.5);
  auto* copy = static_cast<CDetail*>(line->Copy());
  EXPECT_EQ(copy->GetLong(CDetail::kParentSeq), 42);
  EXPECT_EQ(copy->GetShort(CDetail::kSort), 3);
  // Writing to the copy must not reach the original, whose debit is still 0. The copy is a record
  // of its own and needs its own Dispose.
  copy->WDebit(5);
  EXPECT_EQ(line->RDebit(), 0);
  copy->Dispose();
}

}  // namespace

}  // namespace detail_test
