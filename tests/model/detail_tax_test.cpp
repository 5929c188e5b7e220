// Detail lines over a tax table in memory: tax from the gross or the net, the order gross
// and order tax, the primary part of a combined code, and the long descriptions of a
// transaction's lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/transactions/detail.h"
#include "schema/schema.h"
#include "model/records/subfile.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "support/pstr.h"
#include "model/taxtable_support.h"

namespace detail_tax_test {
namespace {

using qs_test::P;

constexpr uint16_t kCI = TwoLetterCode("CI");
constexpr uint16_t kDI = TwoLetterCode("DI");
constexpr uint16_t kPO = TwoLetterCode("PO");
constexpr uint16_t kSO = TwoLetterCode("SO");
// One fixed day is used for every tax lookup, so the results do not depend on when the tests run.
constexpr tDate kDay = 3'800'000'000u;

class DetailTax : public qs_test::TaxTableTest {
 protected:
  // The base fixture has to come first because it provides the table that Add fills. Each test
  // then starts with the single code G at 15% and a detached line that uses it.
  void SetUp() override {
    TaxTableTest::SetUp();
    Add("G", 15, kTaxValueAdded);
    line = new CDetail;
    line->IRecord(nullptr);
    line->WTaxRate(P("G"));
  }
  void TearDown() override {
    line->Dispose();
    TaxTableTest::TearDown();
  }
  CDetail* line = nullptr;
};

TEST_F(DetailTax, TaxFromTheGrossOrTheNet) {
  struct Case {
    uint16_t type;
    bool fromGross;
    double given;
    // From a gross of 100 the tax is 100 x 15 / 115 = 13.04, which leaves 86.96. From a net of
    // 33.33 it is 4.9995, rounded to 5.00. Negative amounts keep their sign throughout.
    double net, tax, gross;
  } cases[] = {
      {kDI, true, 115, 100, 15, 115},     {kCI, true, 100, 86.96, 13.04, 100},
      {kDI, false, 100, 100, 15, 115},    {kPO, false, 33.33, 33.33, 5.00, 38.33},
      {kSO, false, -20, -20, -3, -23},
  };
  // The same line goes through all the cases, so each calculation has to replace the amounts left
  // by the one before.
  for (const Case& c : cases) {
    if (c.fromGross) {
      line->WGross(c.given);
      line->CalcTaxFromGross(c.type, kDay);
    } else {
      line->WNet(c.given, c.type);
      line->CalcTaxFromNet(c.type, kDay, nullptr, 0);
    }
    EXPECT_DOUBLE_EQ(line->RNet(c.type), c.net) << c.given;
    EXPECT_DOUBLE_EQ(line->RTax(), c.tax) << c.given;
    EXPECT_DOUBLE_EQ(line->RGross(), c.gross) << c.given;
  }
}

TEST_F(DetailTax, APromptPaymentDiscountLowersTheTaxOfADiscountableInvoiceLine) {
  auto* transaction = new CTransaction;
  transaction->IRecord(nullptr);
  transaction->WPromptDiscountDueDate(kDay);
  // Four things must hold together for the lower tax: the line is discountable, the tax mode is 2,
  // the transaction has a discount due date and the type is an invoice. The steps below take away
  // one at a time.
  line->SetFlags(fDetail_discountable, fDetail_discountable);
  line->WNet(100, kDI);
  line->CalcTaxFromNet(kDI, kDay, transaction, 10);
  EXPECT_DOUBLE_EQ(line->RTax(), 15);  // only in prompt-payment tax mode 2
  globals.promptPaymentTaxMode = 2;
  line->CalcTaxFromNet(kDI, kDay, transaction, 10);
  // The tax is worked out on 100 less 10%, so 90 x 0.15 = 13.5. The net itself stays at 100, which
  // makes the gross 113.5 and not 103.5.
  EXPECT_DOUBLE_EQ(line->RTax(), 13.5);
  EXPECT_DOUBLE_EQ(line->RGross(), 113.5);
  // An order gets the full 15 although everything else still allows the discount.
  line->CalcTaxFromNet(kSO, kDay, transaction, 10);
  EXPECT_DOUBLE_EQ(line->RTax(), 15);
  // A due date of 0 means that there is no prompt payment discount, so the 10% passed in is
  // ignored.
  transaction->WPromptDiscountDueDate(0);
  line->CalcTaxFromNet(kDI, kDay, transaction, 10);
  EXPECT_DOUBLE_EQ(line->RTax(), 15);
  transaction->Dispose();
}

TEST_F(DetailTax, OrderGrossAndOrderTaxOfTheOrderedQuantity) {
  struct Case {
    uint16_t type;
    bool inclusive;
    double orderQty, unitPrice, costPrice, discount;
    // A purchase order is priced from the cost price and a sales order from the unit price. An
    // inclusive price of 11.50 already holds the tax, so 2 x 11.50 = 23 has 23 x 15 / 115 = 3 in
    // it. A discount of 50 halves 20 to 10 before the tax of 1.50 is added.
    double gross, tax;
  } cases[] = {
      {kPO, false, 3, 0, 3.33, 0, 11.49, 1.50},       // 9.99 + 1.4985
      {kSO, false, 3, 3.335, 0, 0, 11.50, 1.50},     // 10.005 rounds to 10.00 (even)
      {kSO, true, 2, 11.5, 0, 0, 23, 3},
      {kSO, false, 2, 10, 0, 50, 11.5, 1.5},
  };
  for (const Case& c : cases) {
    // The flag is written for every row, cleared as well as set, because the line is shared and
    // would otherwise keep the setting of the row before.
    line->SetFlags(fDetail_uprice_inclusive, c.inclusive ? fDetail_uprice_inclusive : 0);
    line->WOrderQty(c.orderQty);
    line->WStockPrice(c.unitPrice);
    line->WCostPrice(c.costPrice);
    line->WDiscount(c.discount);
    line->CalcOrderGross(c.type, kDay);
    // The gross is a sum of doubles, so a tiny difference in the last digits is allowed.
    EXPECT_NEAR(line->ROrderGross(), c.gross, 1e-9) << c.orderQty << " x " << c.unitPrice;
    EXPECT_DOUBLE_EQ(line->ROrderLineTax(c.type, kDay), c.tax) << c.orderQty << " x " << c.unitPrice;
  }
}

TEST_F(DetailTax, ThePrimaryPartOfACombinedCodeOnlyWhereProvincialTaxRides) {
  Add("P", 7, kTaxSales);
  table->NthRate(1)->WRate2(5);
  Add("T", 0, kTaxCombined, "G+P");
  line->WTaxRate(P("T"));
  line->WNet(100, kDI);
  // The tax of 12 is written by hand and does not follow from the rates. A result of 12 below
  // therefore means that the stored tax was returned whole, and 5 that the part was worked out
  // from the net.
  line->WTax(12);
  EXPECT_DOUBLE_EQ(line->RTax1(kDI, kDay, false), 12);  // no provincial tax here
  SetLocale('C', "BC");
  // In this locale the combined code is split: the primary part is 5% of the net of 100, at the
  // second rate written above.
  EXPECT_DOUBLE_EQ(line->RTax1(kDI, kDay, false), 5);
  line->WNet(100, kCI);
  // On a CI line the split is made only when the last argument asks for it, while the DI line
  // above was split without it.
  EXPECT_DOUBLE_EQ(line->RTax1(kCI, kDay, false), 12);
  EXPECT_DOUBLE_EQ(line->RTax1(kCI, kDay, true), 5);
  line->WTaxRate(P("P"));
  // The provincial code used alone has no primary part, so none of the 12 is returned.
  EXPECT_DOUBLE_EQ(line->RTax1(kDI, kDay, false), 0);
  line->WTaxRate(P("G"));
  EXPECT_DOUBLE_EQ(line->RTax1(kDI, kDay, false), 12);
  // Adding this code changes the answer for a line that still uses G: the whole 12 a moment ago,
  // now 0. What a code counts as depends on the other codes in the table.
  Add("S", 0, kTaxCombined, "P+G");  // G is now a secondary GST
  EXPECT_DOUBLE_EQ(line->RTax1(kDI, kDay, false), 0);
  line->WTaxRate(P("S"));
  // In "P+G" the code named first is the primary one, so the part is now P's 7%.
  EXPECT_DOUBLE_EQ(line->RTax1(kDI, kDay, false), 0.07 * 100);
}

// A transaction and two empty detail lines, all detached. Lines are numbered from 1, so Line(1) is
// the first of them.
struct Descriptions : ::testing::Test {
  void SetUp() override {
    transaction = new CTransaction;
    transaction->IRecord(nullptr);
    lines = new CSubFile;
    lines->ISubFile(nullptr, kDetailFile);
    for (int i = 0; i < 2; ++i) lines->Append(lines->MakeSubRecord());
  }
  void TearDown() override {
    // This flag is global and one test leaves it on, so it is reset here, where a failed check
    // cannot skip it.
    gGeneratingReport = false;
    lines->DisposeAll();
    transaction->Dispose();
  }
  CDetail* Line(int n) { return static_cast<CDetail*>(lines->NthRecord(n)); }
  std::string General(bool withName) {
    P text;
    GetGeneralDetailDescription(*transaction, *Line(1), text, withName);
    return text.str();
  }
  CTransaction* transaction = nullptr;
  CSubFile* lines = nullptr;
};

TEST_F(Descriptions, ALinesLongDescriptionIsStoredAndReadBackWhole) {
  std::string text(700, 'x');
  // The accented letter takes two bytes, which makes the text 704 bytes long. Lengths are counted
  // in bytes, not in characters.
  text += "\xC3\xA9nd";
  StoreDetailDescription(*transaction, *lines, 2, text.data(), int32_t(text.size()));
  char buffer[1100];
  EXPECT_EQ(RetrieveDetailDescription(*transaction, *lines, 2, buffer, sizeof buffer), int32_t(text.size()));
  EXPECT_EQ(std::string(buffer), text);
  // A short buffer is filled to its last byte, and the result is the number of bytes copied, not
  // the full length. With no room left for an end mark, the check below builds its string from the
  // length.
  EXPECT_EQ(RetrieveDetailDescription(*transaction, *lines, 2, buffer, 10), 10);
  EXPECT_EQ(std::string(buffer, 10), text.substr(0, 10));
  EXPECT_EQ(RetrieveDetailDescription(*transaction, *lines, 3, buffer, sizeof buffer), 0);
  // Positions outside the two lines must be passed over quietly. Nothing is checked afterwards:
  // the test fails here only if a call does.
  StoreDetailDescription(*transaction, *lines, 0, "lost", 4);
  StoreDetailDescription(*transaction, *lines, 9, "lost", 4);
}

TEST_F(Descriptions, ASavedDescriptionFollowsItsLineToANewPosition) {
  StoreDetailDescription(*transaction, *lines, 1, "first line", 10);
  CDetail* first = Line(1);
  // The text is set aside before the move because the description is stored and read by position.
  // After the move the line has to write it again under its new number.
  first->SaveLongTextStandalone(*transaction, *lines, 1);
  lines->MoveToIndex(first, 2);
  // Position 2 is emptied first, so the text found there afterwards can only have come from the
  // restore.
  StoreDetailDescription(*transaction, *lines, 2, "", 0);
  first->RestoreLongTextStandalone(*transaction, *lines, 2);
  char buffer[64];
  int32_t length = RetrieveDetailDescription(*transaction, *lines, 2, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, std::size_t(length)), "first line");
  auto* copy = static_cast<CDetail*>(first->Copy());
  copy->RestoreLongTextStandalone(*transaction, *lines, 1);  // a copy keeps nothing aside
  length = RetrieveDetailDescription(*transaction, *lines, 1, buffer, sizeof buffer);
  EXPECT_EQ(length, 0);
  copy->Dispose();
}

TEST_F(Descriptions, TheListDescriptionIsOneLineUnlessAReportIsBeingMade) {
  transaction->WToFor(P("Acme Ltd\r12 High St"));
  transaction->WDescription(P("June work"));
  // With no long description on the line, the transaction's own description is used.
  EXPECT_EQ(General(false), "June work");
  StoreDetailDescription(*transaction, *lines, 1, "Labour\rand parts", 16);
  // In a list the text stops at the first return, and an ellipsis shows that more follows. The
  // name put in front of it is cut in the same way.
  EXPECT_EQ(General(false), "Labour\xE2\x80\xA6");
  EXPECT_EQ(General(true), "Acme Ltd\xE2\x80\xA6 \xE2\x80\x94 Labour\xE2\x80\xA6");
  gGeneratingReport = true;
  // For a report nothing is cut: the return becomes a space and the whole text is given.
  EXPECT_EQ(General(false), "Labour and parts");
}

}  // namespace

}  // namespace detail_tax_test
