// A generated book posted in one batch on a real document: sales, purchases, receipts with
// their Payments records and overpayments, supplier payments and stock journals over
// customers, suppliers, located, batch-tracked, counted and unstocked products and two jobs,
// while the ageing cycle moves on. Afterwards, and again after saving and reopening the file,
// the names' buckets and creditor balances, the inventory, the counts, the job sheet and the
// jobs' Billed equal what the test works out from the lines it wrote.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "effects_fixture.h"
#include "model/transactions/payments.h"
#include "model/business/stock.h"

namespace {

using qs_test::P;

// Generate writes the transactions and, in the same pass, adds what each should do to expected;
// the test then posts the collected postings in one batch and Compare reads the document back
// against those sums. Expected is fed from the drawn numbers and never from the document, so a
// posting error can't leak into both sides.
class GeneratedBook : public qs_test::EffectsFixture {
 protected:
  // What the test expects, worked out from the book as it is written.
  struct Expected {
    std::map<std::string, std::array<double, 4>> buckets;  // current, 30, 60, 90+
    std::map<std::string, double> creditor;
    std::map<std::tuple<std::string, std::string, std::string>, double> inventory;  // product, location, id
    double counted = 0;
    std::map<std::string, int> entries;    // per job
    std::map<std::string, double> costs;   // per job: the entries' CostPrice
    std::map<std::string, double> billed;  // per job

    // The bucket is picked by the age in cycles at the time of posting: 0, 1 and 2 index directly,
    // and an older or negative age falls into the last one. Nothing rolls amounts from bucket to
    // bucket here, so a later receipt reduces a different bucket from the one its invoice raised.
    void Debtor(const std::string& name, double amount, int16_t cycle, int16_t now) {
      const int age = now - cycle;
      buckets[name][age >= 0 && age <= 2 ? age : 3] += amount;
    }
  };

  struct Invoice {
    uint32_t sequence;
    std::string name;
    double gross;
    int16_t cycle;
    // Set once a receipt has taken the invoice, so that no later receipt pays it a second time.
    bool paid = false;
  };

  // The book depends on every draw and its order: adding, removing or moving a pick changes
  // everything generated after it for the same seed.
  void Generate(uint32_t seed) {
    std::mt19937 random(seed);
    // Gives 0 to n - 1. The standard fixes the output of mt19937 but not that of its
    // distributions, so the plain remainder yields the same book with every library.
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    const char* customers[] = {"ALPHA", "BRAVO", "CHARLIE"};
    const char* suppliers[] = {"SUPPA", "SUPPB"};
    const char* jobs[] = {"J1", "J2"};
    // Customers' sequences are kept because an overpayment is recorded against an id made from
    // them; suppliers need none.
    for (const char* c : customers) nameSeq[c] = AddName(c, [](CName& n) { n.WCustType(2); });
    for (const char* s : suppliers) AddName(s, [](CName& n) { n.WSuppType(2); });
    for (const char* j : jobs) AddJob(j, [](CJob& job) { job.WMarkup(10); });
    productSeq["LOC"] = AddProduct("LOC", [](CProduct& p) { p.SetFlags(CProduct::kStocked, CProduct::kStocked); });
    productSeq["BAT"] = AddProduct("BAT", [](CProduct& p) {
      p.SetFlags(CProduct::kStocked | CProduct::kBatchTracked, CProduct::kStocked | CProduct::kBatchTracked);
    });
    AddProduct("CNT", [](CProduct& p) { p.SetFlags(CProduct::kClearedWhenStocked, CProduct::kClearedWhenStocked); });
    AddProduct("SVC", [](CProduct& p) { p.WJobPricingMode(2); });

    for (int n = 0; n < 90; ++n) {
      // Thirty transactions to a cycle: n = 29 is still in kCycle, n = 30 opens the next, and the
      // last ones are in kCycle + 2.
      const int16_t cycle = int16_t(kCycle + n / 30);
      const int kind = pick(10);
      tPosting posting;
      posting.cycle = cycle;
      // Of the ten kinds, 0 to 3 are sales, 4 to 6 purchases, 7 a receipt, 8 a supplier payment
      // and 9 a journal.
      if (kind < 4 || kind == 9) {  // a sale (kind 9: a stock journal)
        const bool journal = kind == 9;
        const std::string name = journal ? "" : customers[pick(3)];
        double total = 0;
        std::vector<std::function<void(CDetail&)>> lines;
        const int count = 1 + pick(3);
        for (int l = 0; l < count; ++l) {
          const char* products[] = {"LOC", "BAT", "CNT", "SVC", ""};
          const std::string product = products[pick(5)];
          const double qty = 1 + pick(3);
          const double amount = 10.0 * (1 + pick(20));
          const std::string location = pick(2) ? "A" : "B";
          const std::string batch = pick(2) ? "B1" : "B2";
          // A CNT line on this side never gets a job, and the short circuit then skips both draws.
          const std::string job = product != "CNT" && pick(2) ? jobs[pick(2)] : "";
          total += amount;
          // The line carries a positive quantity either way; the transaction type decides the
          // direction. A quantity of 3 is expected to add 3 to stock in a journal and to take 3
          // out in a sale.
          const double q = journal ? qty : -qty;
          Expect(product, location, batch, q);
          // A journal may have drawn a job too, but it isn't written to the line, so nothing is
          // expected of it.
          if (!job.empty() && !journal) {
            expected.entries[job] += 1;
            // A sale enters the job sheet as negative cost and a purchase as positive: a sale of
            // 50 and a purchase of 20 leave costs at -30, while billed takes only the 50.
            expected.costs[job] -= amount;
            expected.billed[job] += amount;
          }
          // Captured by value, because the lambda runs after the loop, when this round's locals
          // are gone.
          lines.push_back([=](CDetail& line) {
            line.WAccount(P("4000-"));
            line.WCredit(amount);
            line.WStockCode(P(product));
            line.WStockQty(qty);
            line.WLocation(P(location));
            line.WSerial(P(batch));
            if (!journal) line.WJobCode(P(job));
          });
        }
        posting.sequence = AddTransaction(journal ? "JN" : "DI", [&](CTransaction& t) {
          t.WDebtorCreditor(P(name));
          t.WGross(total);
        }, lines);
        // A journal has no debtor, so it leaves receivables untouched and can't be picked up by a
        // receipt.
        if (!journal) {
          posting.receivables = total;
          expected.Debtor(name, total, cycle, cycle);
          invoices.push_back({posting.sequence, name, total, cycle});
        }
      } else if (kind < 7) {  // a purchase
        const std::string name = suppliers[pick(2)];
        double total = 0;
        std::vector<std::function<void(CDetail&)>> lines;
        const int count = 1 + pick(2);
        for (int l = 0; l < count; ++l) {
          const char* products[] = {"LOC", "BAT", "CNT", ""};
          const std::string product = products[pick(4)];
          const double qty = 1 + pick(5);
          const double amount = 5.0 * (1 + pick(20));
          const std::string location = pick(2) ? "A" : "B";
          const std::string batch = pick(2) ? "B1" : "B2";
          const std::string job = pick(3) == 0 ? jobs[pick(2)] : "";
          total += amount;
          Expect(product, location, batch, qty);
          if (!job.empty()) {
            expected.entries[job] += 1;
            expected.costs[job] += amount;
          }
          lines.push_back([=](CDetail& line) {
            line.WAccount(P("5000-"));
            line.WDebit(amount);
            line.WStockCode(P(product));
            line.WStockQty(qty);
            line.WLocation(P(location));
            line.WSerial(P(batch));
            line.WJobCode(P(job));
          });
        }
        posting.sequence = AddTransaction("CI", [&](CTransaction& t) {
          t.WDebtorCreditor(P(name));
          t.WGross(total);
        }, lines);
        posting.payables = total;
        expected.creditor[name] += total;
      } else if (kind == 7) {  // a receipt of a customer's unpaid invoices, maybe with more
        const std::string name = customers[pick(3)];
        // The receipt is written first because its Payments records need its sequence; its total
        // is known only after them and goes into the posting.
        posting.sequence = AddTransaction("CRD", [&](CTransaction& t) { t.WDebtorCreditor(P(name)); }, {});
        double total = 0;
        for (Invoice& invoice : invoices) {
          // The draw comes last, so it is made only for this customer's unpaid invoices, of which
          // about a third are left open.
          if (invoice.paid || invoice.name != name || pick(3) == 0) continue;
          invoice.paid = true;
          AddPayment(int32_t(invoice.sequence), int32_t(posting.sequence), invoice.gross);
          // An invoice of 100 from kCycle paid in kCycle + 1 has age 1, so buckets[1] drops by 100
          // while buckets[0] keeps its 100.
          expected.Debtor(name, -invoice.gross, invoice.cycle, cycle);
          total += invoice.gross;
        }
        if (pick(2)) {
          AddPayment(OverpaymentInvoiceID(nameSeq[name]), int32_t(posting.sequence), 7.50);
          // An overpayment belongs to no invoice, so it counts at age 0, in the receipt's own
          // cycle.
          expected.Debtor(name, -7.50, cycle, cycle);
          total += 7.50;
        }
        posting.receivables = -total;
      } else {  // a supplier payment of part of the balance
        const std::string name = suppliers[pick(2)];
        const double amount = 3.0 * (1 + pick(10));
        posting.sequence = AddTransaction("CPD", [&](CTransaction& t) { t.WDebtorCreditor(P(name)); }, {});
        posting.payables = -amount;
        expected.creditor[name] -= amount;
      }
      postings.push_back(posting);
    }
  }

  // Only BAT is told apart by batch; LOC is kept under a blank identifier and CNT as one figure
  // over all locations. SVC and a blank product expect nothing.
  void Expect(const std::string& product, const std::string& location, const std::string& batch, double q) {
    if (product == "LOC") expected.inventory[{product, location, ""}] += q;
    if (product == "BAT") expected.inventory[{product, location, batch}] += q;
    if (product == "CNT") expected.counted += q;
  }

  // Runs before and after reopening, so it must leave the expected sums as they are. A failed
  // ASSERT leaves only this function, not the test.
  void Compare() {
    // No structured bindings: the lambdas capture the names.
    for (const auto& debtor : expected.buckets) {
      const auto& name = debtor.first;
      const auto& buckets = debtor.second;
      SCOPED_TRACE(name);
      ASSERT_TRUE(With<CName>(kNameFile, CName::kCode, name, [&](CName& n) {
        EXPECT_NEAR(n.RDCurrent(), buckets[0], 0.001);
        EXPECT_NEAR(n.RDBal30(), buckets[1], 0.001);
        EXPECT_NEAR(n.RDBal60(), buckets[2], 0.001);
        EXPECT_NEAR(n.RDBal90(), buckets[3], 0.001);
      }));
    }
    for (const auto& creditor : expected.creditor) {
      const auto& name = creditor.first;
      const auto& balance = creditor.second;
      ASSERT_TRUE(With<CName>(kNameFile, CName::kCode, name,
                              [&](CName& n) { EXPECT_NEAR(n.RCCurrent(), balance, 0.001) << name; }));
    }
    std::map<std::tuple<std::string, std::string, std::string>, double> held;
    // Entries sharing product, location and identifier are added up first, so how the stock is
    // split into entries doesn't matter.
    for (const std::string product : {"LOC", "BAT"})
      for (const tInventoryEntry& e : ProductDocument().InventoryOf(productSeq[product]))
        held[{product, e.location, e.identifier}] += e.qty;
    // Places whose movements cancel out are dropped from a copy. held isn't filtered, so an entry
    // left behind with quantity zero fails the comparison.
    auto wanted = expected.inventory;
    for (auto it = wanted.begin(); it != wanted.end();)
      it = std::fabs(it->second) < 1e-7 ? wanted.erase(it) : std::next(it);
    // Exact equality is sound here because the quantities are small whole numbers, which doubles
    // hold without rounding.
    EXPECT_EQ(held, wanted);
    ASSERT_TRUE(With<CProduct>(kProductFile, CProduct::kCode, "CNT",
                               [&](CProduct& p) { EXPECT_EQ(p.RCount(), expected.counted); }));
    std::map<std::string, int> entries;
    std::map<std::string, double> costs;
    for (const auto& e : SheetEntries()) {
      entries[e.job] += 1;
      costs[e.job] += e.cost;
    }
    // Comparing whole maps also catches an entry under a job that expected none.
    EXPECT_EQ(entries, expected.entries);
    for (const auto& [job, cost] : expected.costs) EXPECT_NEAR(costs[job], cost, 0.001) << job;
    for (const char* job : {"J1", "J2"})
      ASSERT_TRUE(With<CJob>(kJobFile, CJob::kCode, job, [&](CJob& j) {
        // A job without sales has no key yet; the lookup then adds it as 0, which is the right
        // expectation.
        EXPECT_NEAR(j.RBilled(), expected.billed[job], 0.001) << job;
      }));
  }

  Expected expected;
  std::vector<Invoice> invoices;
  std::vector<tPosting> postings;
  std::map<std::string, uint32_t> nameSeq, productSeq;
};

TEST_F(GeneratedBook, NamesStockAndJobsEqualTheBooksOwnSums) {
  globals.stockLocationTracking = true;
  globals.settings.extendedJobCosting = true;
  Generate(7);
  for (const auto& run : RunBatch(postings)) ASSERT_EQ(run.refusal, "");
  // LOC can fill two places and BAT four, so more than four guarantees that both products are in
  // the comparison.
  ASSERT_GT(expected.inventory.size(), 4u);
  ASSERT_EQ(expected.entries.size(), 2u);
  Compare();
  ExpectSound();
  // The services are unbound before the file is reopened and bound again to fs before Compare
  // reads through them.
  UnbindDocumentServices();
  Reopen();
  BindDocumentServices(fs, &globals.periods);
  Compare();
}

}  // namespace
