// Ledgers with unposted transactions included, over real documents: the temporary ledgers
// built before posting hold, through the ledgers' own balance and movement answers, what
// the ledgers hold after posting (all transactions, or all but invoices); lines posting
// would refuse are left out and logged; the table goes away with ForgetUnpostedTable.
#include "posting/engine/unposted.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "database/selection.h"
#include "model/transactions/detail.h"
#include "model/document/documentqueries.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/posting.h"
#include "posting/repost_fixture.h"
#include "schema/keyedtables.h"

namespace qs_test {
namespace {

class UnpostedTest : public RepostFixture {
 protected:
  void TearDown() override {
    ForgetUnpostedTable();
    RepostFixture::TearDown();
  }

  // Every ledger's balance and movement in every open period, as the ledger answers.
  static std::map<std::string, std::vector<double>> Figures() {
    std::map<std::string, std::vector<double>> figures;
    ForEachLedger([&](CLedger& ledger) {
      Str255 concat;
      ledger.RConcat(concat);
      std::vector<double>& row = figures[PToStd(concat)];
      for (tPeriod p = gPeriods.FirstOpen();; p = gPeriods.Offset(p, 1)) {
        row.push_back(std::round(ledger.RBalance(p) * 100) / 100);
        row.push_back(std::round(ledger.RActual(p) * 100) / 100);
        row.push_back(std::round(ledger.RActualYTD(p) * 100) / 100);
        if (p >= gPeriods.CurrentPeriod()) break;
      }
    });
    return figures;
  }
  static std::string Differences(const std::map<std::string, std::vector<double>>& a,
                                 const std::map<std::string, std::vector<double>>& b) {
    std::string text;
    for (const auto& [key, row] : a) {
      const auto other = b.find(key);
      if (other == b.end() || other->second != row) text += " " + key;
    }
    return text;
  }
  static bool IsInvoice(const BookTransaction& t) { return t.type == "DI" || t.type == "CI"; }

  // Each temporary ledger's balance slots as they stand, exactly.
  static std::map<std::string, std::vector<double>> TempBalances(const Book& book) {
    std::map<std::string, std::vector<double>> balances;
    for (const auto& [concat, type] : book.ledgers) {
      CPostingTempLedger* temp = CurrentUnpostedTable()->Lookup(concat);
      if (temp == nullptr) continue;
      for (int16_t slot = 0; slot < kBalanceSlots; ++slot)
        balances[concat].push_back(temp->RBalance(gPeriods.BalIndexToPer(slot)));
    }
    return balances;
  }
};

TEST_F(UnpostedTest, TemporaryLedgersBeforePostingEqualTheLedgersAfter) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    for (bool excludeInvoices : {false, true}) {
      const std::string what =
          "seed " + std::to_string(seed) + (excludeInvoices ? " without invoices" : "");
      FreshDocument();
      BookOptions options;
      options.seed = seed;
      options.transactions = 50;
      options.linesPerTransaction = 2 + int32_t(seed % 3);
      options.closeIntoPL = true;  // the P&L ledger's year-end carry-in is no movement
      const Book book = GenerateBook(options);
      const auto unposted = Figures();
      ASSERT_TRUE(TemporaryPostAll(nullptr, false, nullptr, excludeInvoices)) << what;
      ASSERT_NE(gIncludeUnpostedTable, nullptr);
      const auto included = Figures();
      ASSERT_NE(Differences(included, unposted), "") << what;
      ForgetUnpostedTable();
      EXPECT_EQ(gIncludeUnpostedTable, nullptr);
      EXPECT_EQ(Differences(Figures(), unposted), "") << what << ": the document was written";
      std::vector<uint32_t> post;
      for (const BookTransaction& t : book.transactions)
        if (!excludeInvoices || !IsInvoice(t)) post.push_back(t.sequence);
      CSelection* selection = SelectTransactions(post);
      ASSERT_TRUE(PostTransactions(selection, 0, -1)) << what;
      selection->Dispose();
      EXPECT_EQ(Differences(included, Figures()), "") << what;
    }
  }
}

// The temporary ledgers come from one pass over the detail table: they hold, to the last
// bit, what posting each unposted line through the parent index gives, the order of the
// additions, the lines left out and the year-end rolls all the same.
TEST_F(UnpostedTest, OnePassOverTheLinesPostsWhatTheParentIndexOrderPosts) {
  for (uint32_t seed : {4u, 5u}) {
    FreshDocument();
    BookOptions options;
    options.seed = seed;
    options.transactions = 60;
    options.faultyEvery = 4;  // among them lines of no ledger
    options.closeIntoPL = true;
    const Book book = GenerateBook(options);
    const tPeriod lastYear = gPeriods.Offset(gPeriods.FirstPerOfYear(current), -1);
    ASSERT_GE(gPeriods.PerToBalIndex(lastYear), 0);
    AddTransaction("Y1", "JN", lastYear, "", "", 12.34, {{"1000-", lastYear, 12.34, 0}, {"4000-", lastYear, 0, 12.34}});
    AddTransaction("Y2", "JN", current, "", "", 1.5, {{"6000-", 0, 1.5, 0}, {"1000-", current, 0, 1.5}});
    CSelection* kept = nullptr;
    ASSERT_TRUE(TemporaryPostAll(nullptr, true, &kept, false));
    const auto scanned = TempBalances(book);
    const size_t count = CurrentUnpostedTable()->Count();

    NewUnpostedTable();
    CSelection* lines = CSelection::New(kDetailFile, "");
    lines->JoinFrom(kept, true, -1, -1);
    lines->SortByKey(1, kAscending);  // the parent index
    auto* line = new CDetail;
    line->IRecord(lines);
    CSelection* ledgerSelection = CSelection::New(kLedgerFile, "");
    auto* ledger = new CLedger;
    ledger->IRecord(ledgerSelection);
    CStringTable* plTable = NewPLTable();
    for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) {
      line->Read();
      ASSERT_EQ(line->ReadError(), 0);
      PseudoPostLine(*line, line->RPeriod(), 1, ledgerSelection, ledger, plTable);
    }
    plTable->Dispose();
    ledger->Dispose();
    ledgerSelection->Dispose();
    line->Dispose();
    lines->Dispose();
    kept->Dispose();
    EXPECT_EQ(CurrentUnpostedTable()->Count(), count) << "seed " << seed;
    EXPECT_EQ(TempBalances(book), scanned) << "seed " << seed;
    ASSERT_NE(scanned.find("3000-"), scanned.end()) << "last year's sale rolls into the P&L account";
  }
}

// Last year's posted profit rolls into the P&L account 3000 at the year's start; one
// unposted line on 3000 moves it by its own amount only, as after posting.
TEST_F(UnpostedTest, ThePLAccountMovesByItsUnpostedLineNotByLastYearsProfit) {
  BookOptions options;
  options.transactions = 0;
  options.closeIntoPL = true;
  GenerateBook(options);
  const tPeriod first = gPeriods.FirstPerOfYear(current), lastYear = gPeriods.Offset(first, -1);
  ASSERT_GE(gPeriods.PerToBalIndex(lastYear), 0);
  const uint32_t sale =
      AddTransaction("S1", "JN", lastYear, "", "", 100, {{"1000-", lastYear, 100, 0}, {"4000-", lastYear, 0, 100}});
  CSelection* selection = SelectTransactions({sale});
  ASSERT_TRUE(PostTransactions(selection, 0, -1));
  selection->Dispose();
  const uint32_t line =
      AddTransaction("U1", "JN", first, "", "", 10, {{"1000-", first, 10, 0}, {"3000-", first, 0, 10}});
  ASSERT_TRUE(TemporaryPostAll(nullptr, false, nullptr, false));
  const auto included = Figures();
  ForgetUnpostedTable();
  const std::vector<double>& pl = included.at("3000-");
  const size_t at = 3 * size_t(gPeriods.PerToBalIndex(first) - gPeriods.PerToBalIndex(gPeriods.FirstOpen()));
  EXPECT_EQ(pl[at], -110);     // the balance holds last year's profit too
  EXPECT_EQ(pl[at + 1], -10);  // the movement does not
  EXPECT_EQ(pl[at + 2], -10);
  selection = SelectTransactions({line});
  ASSERT_TRUE(PostTransactions(selection, 0, -1));
  selection->Dispose();
  EXPECT_EQ(Differences(included, Figures()), "");
}

// Orders and quotes are never posted, so balances that include unposted transactions leave
// them out, also where a movement is read from the detail lines.
TEST_F(UnpostedTest, OrdersAndQuotesLeaveTheBalancesAsTheyAre) {
  BookOptions options;
  options.transactions = 0;
  GenerateBook(options);
  AddTransaction("O1", "SO", current, "D0", "1100", 500, {{"1100-", current, 500, 0}, {"4000-", current, 0, 500}});
  AddTransaction("Q1", "QU", current, "D0", "1100", 70, {{"1100-", current, 70, 0}, {"4000-", current, 0, 70}});
  AddTransaction("P1", "PO", current, "C0", "2100", 9, {{"6000-", current, 9, 0}, {"2100-", current, 0, 9}});
  AddTransaction("U1", "JN", current, "", "", 5, {{"1000-", current, 5, 0}, {"4000-", current, 0, 5}});
  CSelection* kept = nullptr;
  ASSERT_TRUE(TemporaryPostAll(nullptr, true, &kept, false));
  EXPECT_EQ(kept->RecordsInSelection(), 1);
  kept->Dispose();
  EXPECT_EQ(LedgerBalance("4000-", current), -5);
  EXPECT_EQ(LedgerBalance("1100-", current), 0);
  EXPECT_EQ(LedgerBalance("6000-", current), 0);
  Str255 sales;
  CopyCtoPstr("4000-", sales, 255);
  EXPECT_EQ(Queries().PostedMovement(sales, current, true), -5);
  EXPECT_EQ(Queries().PostedMovement(sales, current, false), 0);
}

TEST_F(UnpostedTest, EdgeCases) {
  BookOptions options;
  options.transactions = 0;
  GenerateBook(options);
  // None unposted: an empty table.
  CSelection* kept = nullptr;
  ASSERT_TRUE(TemporaryPostAll(nullptr, true, &kept, false));
  ASSERT_NE(CurrentUnpostedTable(), nullptr);
  EXPECT_EQ(CurrentUnpostedTable()->Count(), 0u);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->RecordsInSelection(), 0);
  kept->Dispose();

  // Two lines on one ledger: one temporary ledger holding both. A line of period 0 and a
  // line of no ledger are left out; the rest of their transactions still counts.
  AddTransaction("U1", "JN", current, "", "", 30,
                 {{"6000-", current, 10, 0}, {"6000-", current, 20, 0}, {"1000-", current, 0, 30}});
  AddTransaction("U2", "JN", current, "", "", 5, {{"6000-", 0, 5, 0}, {"1000-", current, 0, 5}});
  AddTransaction("U3", "JN", current, "", "", 7,
                 {{"9999-", current, 7, 0}, {"1000-", current, 0, 7}});
  const uint32_t posted = AddTransaction("P1", "JN", current, "", "", 100,
                                         {{"6000-", current, 100, 0}, {"1000-", current, 0, 100}});
  SetStatus(posted, "P");
  ASSERT_TRUE(TemporaryPostAll(nullptr, true, &kept, false));
  EXPECT_EQ(kept->RecordsInSelection(), 3);
  kept->Dispose();
  EXPECT_EQ(CurrentUnpostedTable()->Count(), 2u);
  EXPECT_EQ(LedgerBalance("6000-", current), 30);
  EXPECT_EQ(LedgerBalance("1000-", current), -42);
  EXPECT_EQ(LedgerBalance("4000-", current), 0);  // not in the table: the ledger itself

  ForgetUnpostedTable();
  EXPECT_EQ(CurrentUnpostedTable(), nullptr);
  ForgetUnpostedTable();
  EXPECT_EQ(LedgerBalance("6000-", current), 0);
}

}  // namespace
}  // namespace qs_test
