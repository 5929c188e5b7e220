// The tax return over generated tax books: its table (primary, net, secondary and count per
// code and side) against a recomputation from the generator's own lines and payments on
// every combination of bases, in a Quebec document with a combined code too; finalising
// cycle after cycle until nothing is left reports every line once in total on either
// basis; and each cycle's reprint gives back what its finalise stored.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "posting/checks/doclog.h"
#include "setup/tax_fixture.h"

namespace qs_test {
namespace {

struct TaxSums {
  double primary = 0, net = 0, secondary = 0;
  int32_t count = 0;
};
using TaxExpectation = std::map<std::pair<std::string, int16_t>, TaxSums>;  // code, side

double Cents(double amount) { return std::nearbyint(amount * 100) / 100; }

class TaxPropertyTest : public TaxReturnFixture {
 protected:
  Book MakeTaxBook(uint32_t seed, bool secondary = false) {
    BookOptions options;
    options.transactions = 0;
    options.seed = seed;
    options.tax = true;
    options.taxSecondary = secondary;
    options.taxTransactions = 64;
    options.taxCycleEnd = end;
    Book made;
    AddTaxBook(options, &made);
    gTaxTab->ReadTaxRates();
    return made;
  }

  // What the first cycle's report must count, from the book alone. In a Quebec document the
  // combined code's primary tax is its first code's rate (15 %) of the net, the rest
  // secondary; elsewhere all of a line's tax is primary.
  static TaxExpectation Expected(const Book& b, tDate cycleEnd, bool incomeInvoice, bool expensesInvoice,
                                 bool quebec) {
    std::map<uint32_t, const BookTransaction*> bySequence;
    for (const BookTransaction& t : b.transactions) bySequence[t.sequence] = &t;
    auto gross = [](const BookTransaction& t) {
      double g = 0;
      for (const auto& l : t.taxLines) g += l.net + l.tax;
      return g;
    };
    TaxExpectation expected;
    auto count = [&](const BookTransaction& owner, double f, int16_t side) {
      for (const BookTaxLine& l : owner.taxLines) {
        TaxSums& s = expected[{l.code, side}];
        const double primary = quebec && l.code == "GQ" ? 0.15 * l.net : l.tax;
        s.primary += Cents(primary * f);
        s.net += Cents((l.net + l.tax) * f - l.tax * f);
        s.secondary += l.tax * f - primary * f;
        s.count += 1;
      }
    };
    for (int16_t side : {kTaxReceived, kTaxPaid}) {
      const bool received = side == kTaxReceived;
      const bool invoiceBasis = received ? incomeInvoice : expensesInvoice;
      for (const BookTransaction& t : b.transactions) {
        if (t.date > cycleEnd || t.storedType.empty()) continue;
        const std::string cash = received ? "CR" : "CP", invoice = received ? "DI" : "CI";
        if (t.storedType.rfind(cash, 0) == 0) {
          if (t.payments.empty()) {
            count(t, 1, side);
          } else if (!invoiceBasis) {
            for (const auto& [paid, amount] : t.payments) {
              const BookTransaction& inv = *bySequence.at(paid);
              count(inv, amount / gross(inv), side);
            }
          }
        } else if (invoiceBasis && t.storedType.rfind(invoice, 0) == 0) {
          count(t, 1, side);
        }
      }
    }
    return expected;
  }

  static std::string Compare(const TaxExpectation& expected, const CGSTTab& table) {
    std::string differences;
    TaxExpectation found;
    for (const CGSTTabEntry& e : table.Entries()) {
      if (e.receivedCount)
        found[{e.key, kTaxReceived}] = {e.receivedPrimary, e.receivedNet, e.receivedSecondary, e.receivedCount};
      if (e.paidCount) found[{e.key, kTaxPaid}] = {e.paidPrimary, e.paidNet, e.paidSecondary, e.paidCount};
    }
    auto describe = [](const std::pair<std::string, int16_t>& k, const TaxSums& s) {
      return " [" + k.first + " side " + std::to_string(k.second) + ": " + std::to_string(s.primary) + " " +
             std::to_string(s.net) + " " + std::to_string(s.secondary) + " x" + std::to_string(s.count) + "]";
    };
    for (const auto& [key, want] : expected) {
      auto got = found.find(key);
      if (got == found.end() || std::fabs(got->second.primary - want.primary) > 1e-6 ||
          std::fabs(got->second.net - want.net) > 1e-6 ||
          std::fabs(got->second.secondary - want.secondary) > 1e-6 || got->second.count != want.count)
        differences += " want" + describe(key, want) + (got == found.end() ? " none" : " got" + describe(key, got->second));
    }
    for (const auto& [key, got] : found)
      if (!expected.count(key)) differences += " unexpected" + describe(key, got);
    return differences;
  }
};

TEST_F(TaxPropertyTest, ReportEqualsTheRecomputationOnEveryBasis) {
  ASSERT_NE(gDocCountrySettings, nullptr);
  const tCountrySettings kept = *gDocCountrySettings;
  struct Case {
    uint32_t seed;
    bool secondary, quebec;
  };
  for (const Case& k : {Case{1, false, false}, Case{2, false, false}, Case{3, false, false}, Case{4, true, true},
                        Case{5, true, false}}) {
    const uint32_t seed = k.seed;
    *gDocCountrySettings = kept;
    if (k.quebec) {
      gDocCountrySettings->letter = 'C';
      StdToP("QC", gDocCountrySettings->subLocale);
    }
    const Book b = MakeTaxBook(seed, k.secondary);
    if (k.secondary) {
      int combined = 0;
      for (const BookTransaction& t : b.transactions)
        for (const BookTaxLine& l : t.taxLines) combined += l.code == "GQ";
      ASSERT_GT(combined, 5) << seed;
    }
    for (bool income : {false, true})
      for (bool expenses : {false, true}) {
        SetCycle(0, end, 3, income, expenses);
        CGSTTab table;
        double total = 0;
        CReport report;
        ASSERT_TRUE(Run(table, total, report, kGSTListTransactions | kGSTListDetailLines));
        EXPECT_EQ(Compare(Expected(b, end, income, expenses, k.quebec), table), "")
            << "seed " << seed << " income invoice " << income << " expenses invoice " << expenses;
        // Without a listing the report reads only the fields it counts, and takes the
        // transactions in table order rather than by date: the same figures (summed in
        // another order), counts and marks.
        CGSTTab unlisted;
        double unlistedTotal = 0;
        CReport plain;
        ASSERT_TRUE(Run(unlisted, unlistedTotal, plain, 0));
        ASSERT_EQ(unlisted.Entries().size(), table.Entries().size());
        for (const CGSTTabEntry& a : table.Entries()) {
          const CGSTTabEntry* u = Entry(unlisted, a.key);
          ASSERT_NE(u, nullptr) << a.key;
          auto near = [](double x, double y) { return std::fabs(x - y) < 1e-6; };
          EXPECT_TRUE(near(a.receivedPrimary, u->receivedPrimary) && near(a.receivedNet, u->receivedNet) &&
                      near(a.receivedSecondary, u->receivedSecondary) && a.receivedCount == u->receivedCount &&
                      near(a.paidPrimary, u->paidPrimary) && near(a.paidNet, u->paidNet) &&
                      near(a.paidSecondary, u->paidSecondary) && a.paidCount == u->paidCount &&
                      a.marked == u->marked)
              << "code " << a.key << " seed " << seed;
        }
        EXPECT_NEAR(unlistedTotal, total, 1e-6);
      }
    // The next seed's book in a fresh table set: its transactions join this one's.
    CSelection* all = CSelection::New(kTransactionFile, "");
    all->AllRecords();
    {
      StSessionTransaction operation(25);
      all->DeleteSelection();
      CSelection* payments = CSelection::New(kPaymentsFile, "");
      payments->AllRecords();
      payments->DeleteSelection();
      payments->Dispose();
    }
    all->Dispose();
  }
  *gDocCountrySettings = kept;
}

// Finalises cycle after cycle with the received side on one basis and the paid side on the
// other, until no candidate is left.
class TaxCyclesTest : public TaxPropertyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TaxCyclesTest, FinalisingUntilNothingIsLeftReportsEveryLineOnceAndReprintsAgree) {
  {
    const bool income = GetParam(), expenses = !income;
    const Book b = MakeTaxBook(income ? 5 : 6);
    SetCycle(0, end, 1, income, expenses);
    std::map<std::pair<std::string, int16_t>, double> reported;
    int cycles = 0;
    for (; cycles < 6; ++cycles) {
      const tGSTCycle c = ReadGSTCycle();
      const tGSTCandidates candidates = GSTCandidates(c.end);
      CGSTTab table;
      double total = 0;
      CReport report;
      bool marked = false;
      ASSERT_TRUE(Internal_RunGSTReport(&report, {0, 0}, false, &table, &total, candidates, c.number, &marked));
      for (const CGSTTabEntry& e : table.Entries()) {
        reported[{e.key, kTaxReceived}] += e.receivedPrimary;
        reported[{e.key, kTaxPaid}] += e.paidPrimary;
      }
      ASSERT_TRUE(Internal_FinaliseGST(candidates, cycles == 0, c.number, total, table));
      // The reprint of the cycle just finalised gives its figures back.
      const tGSTLogValues logged = LastFinalisedCycle();
      CReport reprint;
      ASSERT_TRUE(reprint.OpenReport(0, 0));
      CGSTTab again;
      ASSERT_TRUE(ReprintGSTReport(&reprint, {0, 0}, logged, &again, true));
      ExpectSameFigures(table, again, " cycle " + std::to_string(logged.cycle));
      if (candidates.empty()) break;
    }
    EXPECT_LT(cycles, 6) << "candidates never ran out";
    // Every invoice is paid in the end, so on either basis each line's tax is reported once.
    std::map<std::pair<std::string, int16_t>, double> lines;
    int paymentLines = 0;
    for (const BookTransaction& t : b.transactions) {
      const bool sale = t.storedType.rfind("DI", 0) == 0 || t.storedType == "CR";
      const bool purchase = t.storedType.rfind("CI", 0) == 0 || t.storedType == "CP";
      for (const BookTaxLine& l : t.taxLines) {
        if (sale) lines[{l.code, kTaxReceived}] += l.tax;
        if (purchase) lines[{l.code, kTaxPaid}] += l.tax;
      }
      paymentLines += int(t.payments.size()) * 3;
    }
    for (const auto& [key, tax] : lines)
      EXPECT_NEAR(reported[key], tax, 0.005 * paymentLines + 1e-6) << key.first << " side " << key.second;
  }
}

INSTANTIATE_TEST_SUITE_P(Bases, TaxCyclesTest, ::testing::Bool());

}  // namespace
}  // namespace qs_test
