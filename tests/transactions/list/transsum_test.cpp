// Summing highlighted transactions into the sum window: gross and outstanding, orders'
// ordered and backordered amounts from their lines (tax, discount, tax-inclusive prices,
// rounding to the cent per line), and a walk the user stops showing nothing.
#include <cmath>

#include "database/recordset.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "lists/search/sumwindow.h"
#include "transactions/list/transpane_fixture.h"
#include "transactions/list/transsum.h"

namespace qs_test {
namespace {

// Calls made to StopAtSecond so far. It outlives each test, so a test that uses the hook sets it
// back to 0 first.
int gSumSteps = 0;
// Answers no on the first call and yes from the second on. The count goes up before the
// comparison, so the call that stops the walk is counted too.
bool StopAtSecond() { return ++gSumSteps >= 2; }

class TransSumTest : public TransPaneTest {
 protected:
  // The sum window and the progress hooks are globals that would outlast the test. The window is
  // closed while the fixture's document is still there, and the hooks are emptied so that
  // StopAtSecond can't stop a later test's walk.
  void TearDown() override {
    if (gSumResultForm) gSumResultForm->Close(false);
    gProgressHooks = {};
    TransPaneTest::TearDown();
  }
  std::string Field(int16_t item) { return gSumResultForm ? gSumResultForm->GetFieldString(item) : "<none>"; }
  static std::string Money1(double amount) {
    Str255 text;
    NumberFormatter().FmtFtoP(1, amount, text);
    return PToStd(text);
  }
};

// Each highlighted order has 3 x 10.00 less 10% = 27.00, plus 15% tax = 31.05, and two make 62.10.
// On backorder is 1 x 10.00, which becomes 9.00 and then 10.35, so two make 20.70. The third order
// would add 5 to the first total if it were counted.
TEST_F(TransSumTest, TwoSalesOrdersTotalWhatWasOrderedAndWhatIsOnBackorder) {
  AddTaxCode("T15", 15);
  const NewOrderLine line{.ordered = 3, .backordered = 1, .price = 10.00, .discount = 10, .taxCode = "T15"};
  Add({.type = "SOI", .gross = 31.05}, {line});
  Add({.type = "SOI", .gross = 31.05}, {line});
  Add({.type = "SOI", .gross = 5}, {{.ordered = 1, .price = 5}});  // not highlighted
  Make({Column(80, kTransGross, 'D')});
  pane->SetSelect(0, false, true);
  pane->SetSelect(1, true, false);

  SumSelectedTrans(pane, false, kSalesOrdersSum);
  ASSERT_NE(gSumResultForm, nullptr);
  EXPECT_EQ(Field(CSumResultForm::kCountItem), "2");
  EXPECT_EQ(Field(CSumResultForm::kFirstValueItem), Money1(62.10));
  EXPECT_EQ(Field(CSumResultForm::kFirstValueItem + 1), Money1(20.70));
  Str255 label;
  gSumResultForm->GetTextString(CSumResultForm::kFirstLabelItem, label, 255);
  EXPECT_EQ(PToStd(label), "Total of Orders:");
}

TEST_F(TransSumTest, OrderLinesByKind) {
  AddTaxCode("T15", 15);
  struct Case {
    const char* type;
    NewOrderLine line;
    double ordered, backordered;
  } cases[] = {
      // A purchase order prices at cost and always adds the tax.
      {"POI", {.ordered = 2, .backordered = 1, .price = 10, .taxCode = "T15", .inclusive = true}, 23.00, 11.50},
      // A sales price that includes the tax adds none.
      {"SOI", {.ordered = 2, .backordered = 1, .price = 10, .taxCode = "T15", .inclusive = true}, 20.00, 10.00},
      // Each line is rounded to the cent before it is added: 1/3 of a cent goes.
      {"SOI", {.ordered = 1, .price = 0.333}, 0.33, 0},
  };
  for (const Case& c : cases) {
    // Empties the list so that each case totals only the transaction it adds.
    ours->ClearSelection();
    Add({.type = c.type}, {c.line, c.line});
    CSelection* copy = dynamic_cast<CSelection*>(ours->Copy());
    const TransTotals totals = TotalTransactions(copy, c.type[0] == 'P' ? kPurchaseOrdersSum : kSalesOrdersSum);
    copy->Dispose();
    // The line is added twice, hence the doubling. This also shows where rounding happens: 0.333
    // rounded per line gives 0.33 + 0.33 = 0.66, while rounding the sum 0.666 would give 0.67.
    EXPECT_NEAR(totals.first, 2 * c.ordered, 1e-9) << c.type;
    EXPECT_NEAR(totals.second, 2 * c.backordered, 1e-9) << c.type;
  }
}

// Gross is 100 + 50 = 150, and outstanding is (100 - 40) + (50 - 0) = 110.
TEST_F(TransSumTest, OtherTransactionsTotalGrossAndOutstandingWhenAsked) {
  Add({.type = "DII", .gross = 100, .paid = 40});
  Add({.type = "DII", .gross = 50, .paid = 0});
  Make({Column(80, kTransGross, 'D')});
  pane->SelectAll();
  SumSelectedTrans(pane, true, 0);
  ASSERT_NE(gSumResultForm, nullptr);
  EXPECT_EQ(Field(CSumResultForm::kCountItem), "2");
  EXPECT_EQ(Field(CSumResultForm::kFirstValueItem), Money1(150));
  EXPECT_EQ(Field(CSumResultForm::kFirstValueItem + 1), Money1(110));
  Str255 label;
  gSumResultForm->GetTextString(CSumResultForm::kFirstLabelItem + 1, label, 255);
  EXPECT_EQ(PToStd(label), "Total Outstanding:");

  // Without outstanding only the gross shows.
  SumSelectedTrans(pane, false, 0);
  EXPECT_FALSE(gSumResultForm->GetPane(CSumResultForm::kFirstValueItem + 1)->IsVisible());
}

TEST_F(TransSumTest, AmountsReadFromTheStoredRecordsSumAsTheRecordsDo) {
  const double amounts[][2] = {{0.1, 0}, {0.2, 0.05}, {1234.56, 1000.01}, {-17.35, 0}, {99999.99, 0.99},
                               {0.07, 0.07}, {333.33, 111.11}, {-0.01, 0}, {42, 41.99}};
  // Nine pairs in three rounds make 27 transactions. The gross is multiplied by 1, 2 and 3 while
  // the amount paid stays, so a step of 100 highlights the first row alone.
  for (int round = 0; round < 3; ++round)
    for (const auto& [gross, paid] : amounts) Add({.type = "DII", .gross = gross * (round + 1), .paid = paid});
  Make({Column(80, kTransGross, 'D')});
  // Every other row, then every row, then one.
  for (const int step : {2, 1, 100}) {
    SCOPED_TRACE(step);
    pane->SelectNone();
    for (int32_t row = 0; row < pane->rows; row += step) pane->Highlight().Select(row);
    TransTotals read;
    ASSERT_TRUE(TotalHighlightedAmounts(ours, pane->Highlight(), read));
    CSelection* chosen = dynamic_cast<CSelection*>(ours->Copy());
    CSet* rows = pane->Highlight().Copy();
    // Narrows the copied selection to the highlighted rows, so both ways of summing cover the same
    // transactions.
    chosen->UseSubset(rows);
    rows->Dispose();
    const TransTotals whole = TotalTransactions(chosen, 0);
    chosen->Dispose();
    EXPECT_EQ(read.count, whole.count);
    // Compared in whole cents, because adding doubles by two routes may differ in the last binary
    // digits.
    EXPECT_EQ(std::llround(read.first * 100), std::llround(whole.first * 100));
    EXPECT_EQ(std::llround(read.second * 100), std::llround(whole.second * 100));
  }
}

TEST_F(TransSumTest, AStoppedSumShowsNothing) {
  for (int i = 0; i < 4; ++i) Add({.type = "DII", .gross = 10});
  Make({Column(80, kTransGross, 'D')});
  pane->SelectAll();
  gSumSteps = 0;
  gProgressHooks.stopped = StopAtSecond;
  gProgressHooks.update = [] {};
  SumSelectedTrans(pane, true, 0);
  EXPECT_EQ(gSumResultForm, nullptr);
  // Four rows are highlighted, yet the hook is asked just twice: the walk ends at the first yes.
  EXPECT_EQ(gSumSteps, 2);
}

}  // namespace
}  // namespace qs_test
