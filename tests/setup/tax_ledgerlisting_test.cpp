// The ledger movements listing over a real document: headings, opening and closing lines,
// the tax column's signs, the options that leave ledgers and periods out, and ranges that
// hold no period.
#include <gtest/gtest.h>

#include "setup/tax/ledgerlisting.h"
#include "setup/tax_fixture.h"

namespace qs_test {
namespace {

class LedgerListingTest : public TaxReturnFixture {
 protected:
  tTransRepArg CurrentPeriodOnly(int32_t options = 0) {
    tTransRepArg arg;
    arg.params.flags = uint16_t(options);
    arg.firstPeriod = arg.lastPeriod = int16_t(gPeriods.CurrentPeriod());
    return arg;
  }
  // The lines of the listing that begin with the text, in order.
  static std::vector<const RepLine*> Starting(const CReport& report, const std::string& text) {
    std::vector<const RepLine*> found;
    for (const RepLine& l : report.Lines())
      if (!l.cells.empty() && l.cells[0].text.rfind(text, 0) == 0) found.push_back(&l);
    return found;
  }
  // The totals lines of the movements (ruler 167, attribute 0x88).
  static std::vector<const RepLine*> Totals(const CReport& report) {
    std::vector<const RepLine*> found;
    for (const RepLine& l : report.Lines())
      if (l.ruler == 167 && l.attribute == kRepSubtotalLines && l.kind == RepLine::kCells) found.push_back(&l);
    return found;
  }
};

TEST_F(LedgerListingTest, SaleAndPurchaseTaxSignsAndTheLedgerTotals) {
  Trans("DI", "S1", end, {{"G", 100, 15, "4000-"}});
  // A line with equal debit and credit: its tax takes the sign of the transaction's type.
  Trans("CI", "P1", end, {{"G", 0, 6, "6000-"}});
  CReport report;
  tTransRepArg arg = CurrentPeriodOnly();
  arg.firstAccount = "4000";
  arg.lastAccount = "6000";
  ASSERT_TRUE(PrintLedger(&report, arg, nullptr));
  EXPECT_FALSE(gShowingGSTInRepMovements);
  const auto totals = Totals(report);
  ASSERT_EQ(totals.size(), 2u);  // 4000 and 6000 moved; 4500 and 5000 did not
  EXPECT_DOUBLE_EQ(totals[0]->cells[6].amount, 15);  // a sale crediting an income ledger
  EXPECT_DOUBLE_EQ(totals[0]->cells[9].amount, 100);
  EXPECT_DOUBLE_EQ(totals[1]->cells[6].amount, 6);
  EXPECT_EQ(Starting(report, " 4000 : ").size(), 1u);
  EXPECT_EQ(Starting(report, " 4500 : ").size(), 1u);  // headed with its open line though still
  EXPECT_TRUE(report.Completed());
}

TEST_F(LedgerListingTest, OptionsLeaveOutEmptyPeriodsAndSystemLedgersAndSplitByPeriod) {
  Trans("DI", "S1", end, {{"G", 100, 15, "4000-"}});
  struct Case {
    int32_t options;
    bool listsBank;       // 1000 is a system (BK) ledger with no movement and a zero balance
    bool listsEmpty4500;  // 4500 has no movement and zero balances
  };
  for (const Case& c : {Case{0, true, true}, Case{kLedgerSkipEmptyPeriods, false, false},
                        Case{kLedgerPlainOnly, false, true}, Case{kLedgerPerPeriod, true, true}}) {
    SCOPED_TRACE(c.options);
    CReport report;
    ASSERT_TRUE(PrintLedger(&report, CurrentPeriodOnly(c.options), nullptr));
    EXPECT_EQ(Starting(report, " 1000 : ").size(), c.listsBank ? 1u : 0u);
    EXPECT_EQ(Starting(report, " 4500 : ").size(), c.listsEmpty4500 ? 1u : 0u);
    size_t perPeriodLines = 0;
    for (const RepLine& l : report.Lines())
      if (l.ruler == 151 && l.cells.size() == 4 && l.cells[2].label == "This Period: ") ++perPeriodLines;
    EXPECT_EQ(perPeriodLines > 0, (c.options & kLedgerPerPeriod) != 0);
  }
}

TEST_F(LedgerListingTest, RangesWithoutAPeriodPrintNoPeriods) {
  Trans("DI", "S1", end, {{"G", 100, 15, "4000-"}});
  const int16_t current = int16_t(gPeriods.CurrentPeriod());
  struct Case {
    int16_t first, last;
  };
  for (const Case& c : {Case{0, current}, Case{current, int16_t(current - 1)}}) {
    CReport report;
    tTransRepArg arg;
    arg.firstPeriod = c.first;
    arg.lastPeriod = c.last;
    ASSERT_TRUE(PrintLedger(&report, arg, nullptr)) << c.first << ".." << c.last;
    EXPECT_TRUE(Totals(report).empty());
    EXPECT_TRUE(Starting(report, " 4000 : ").empty());
  }
}

TEST_F(LedgerListingTest, OpeningAndClosingLinesComeFromThePostedBalances) {
  Book more;
  for (int i = 0; i < 5; ++i)
    more.transactions.push_back({AddTransaction("L" + std::to_string(i), "JN", gPeriods.CurrentPeriod(), "", "", 10,
                                                {{"6000-", gPeriods.CurrentPeriod(), 10, 0},
                                                 {"3100-", gPeriods.CurrentPeriod(), 0, 10}}),
                                 "", "JN"});
  CSelection* all = SelectBook(more);
  ASSERT_TRUE(PostTransactions(all, 0, -1));
  all->Dispose();
  CReport report;
  tTransRepArg arg = CurrentPeriodOnly();
  arg.firstAccount = arg.lastAccount = "6000";
  ASSERT_TRUE(PrintLedger(&report, arg, nullptr));
  const auto closing = Starting(report, "");
  const RepLine* close = nullptr;
  for (const RepLine* l : closing)
    if (l->ruler == 151 && l->cells.size() == 4 && l->cells[3].label == "Close: ") close = l;
  ASSERT_NE(close, nullptr);
  EXPECT_NEAR(close->cells[3].amount, LedgerBalance("6000-", gPeriods.CurrentPeriod()), 1e-9);
  EXPECT_NEAR(close->cells[2].amount, 50, 1e-9);  // the movement since the open line
}

}  // namespace
}  // namespace qs_test
