// Job costing of posted lines on a real document: a sale's Billed and its processed IN
// entry, a purchase's EX entry priced by markup, by the line's cost or by the client's
// price, quantities signed with the sell price, the job opened (a completed one only
// reopened by a sale that is not a job invoice), a missing job reported, amounts of a
// foreign transaction in the base currency at the rate posting stores (none: left as
// they are), and JOB_MISC made or completed only when it needs to be.
#include <gtest/gtest.h>

#include "effects_fixture.h"
#include "model/ledgers/offledger.h"
#include "posting/engine/jobcosting.h"

namespace {

using qs_test::P;

constexpr uint16_t kIN = TwoLetterCode("IN");
constexpr uint16_t kEX = TwoLetterCode("EX");

// Each test starts from a client on price code B with a discount of 10 and a job J1 marked up by
// 20 for that client. The expected sell prices below rest on these numbers, so changing one here
// changes them there.
class JobCosting : public qs_test::EffectsFixture {
 protected:
  void SetUp() override {
    EffectsFixture::SetUp();
    // Without this setting a sale leaves the job, the entries and the products untouched, as a
    // later test shows by turning it off again.
    globals.settings.extendedJobCosting = true;
    AddName("CLIENT", [](CName& n) {
      n.WPriceCode('B');
      n.WDiscount(10);
    });
    AddJob("J1", [](CJob& job) {
      job.WMarkup(20);
      job.WClient(P("CLIENT"));
    });
  }

  struct JobState {
    double billed = 0;
    uint16_t status = 0;
  };
  // Uses EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function that returns a
  // value. If the job is not found, the test fails and the zeros of JobState come back.
  static JobState JobNow(const std::string& code) {
    JobState state;
    EXPECT_TRUE(With<CJob>(kJobFile, CJob::kCode, code, [&](CJob& job) {
      state.billed = job.RBilled();
      state.status = job.RStatus();
    }));
    return state;
  }
  // Credit comes before debit, so a sale passes (100, 0) and a purchase (0, 50). The closure
  // captures by value, which lets it outlive the strings passed in, as the case tables need.
  static std::function<void(CDetail&)> JobLine(const std::string& account, double credit, double debit,
                                               const std::string& product = "", double qty = 0,
                                               double cost = 0) {
    return [=](CDetail& line) {
      line.WAccount(P(account));
      line.WCredit(credit);
      line.WDebit(debit);
      line.WJobCode(P("J1"));
      line.WStockCode(P(product));
      line.WStockQty(qty);
      line.WCostPrice(cost);
      line.WStockUnit(P("hr"));
    };
  }
};

TEST_F(JobCosting, ASaleWithoutAProductBillsTheJobAndMakesAProcessedIncomeEntry) {
  // The account is given with a cost centre, so the entry must split "4000-SHOP" into account 4000
  // and cost centre SHOP.
  const uint32_t invoice =
      AddTransaction("DI", [](CTransaction& t) { t.WDescription(P("Fitting out")); },
                     {JobLine("4000-SHOP", 100, 0)});
  const auto run = Run(invoice);
  ASSERT_EQ(run.refusal, "");
  EXPECT_FALSE(run.message.text.size());
  // Billed rises by the credit of 100, while the entry carries the same amount as -100.
  EXPECT_EQ(JobNow("J1").billed, 100.00);
  EXPECT_EQ(JobNow("J1").status, kJobActive);
  const auto entries = SheetEntries();
  ASSERT_EQ(entries.size(), 1u);
  const auto& e = entries[0];
  EXPECT_EQ(e.type, kIN);
  // The markup of 20 is not applied to a sale: cost and sell are both the line's amount, not 120.
  EXPECT_EQ(e.cost, -100.00);
  EXPECT_EQ(e.sell, -100.00);
  EXPECT_EQ(e.resource, "JOB_MISC");
  EXPECT_EQ(e.qty, 0);
  EXPECT_EQ(e.source, int32_t(invoice));
  EXPECT_EQ(e.dest, int32_t(invoice));
  EXPECT_EQ(e.status, kEntryProcessed);
  EXPECT_EQ(e.account, "4000");
  EXPECT_EQ(e.costCentre, "SHOP");
  EXPECT_EQ(e.unit, "hr");
  EXPECT_EQ(e.period, kPeriod);
  EXPECT_EQ(e.memo, "Fitting out") << "a line without a description takes the transaction's";
  bool salesAccount = false;
  // JOB_MISC did not exist before the run. Posting made it for the line without a product and gave
  // it that line's whole account, cost centre included, as its sales account.
  ASSERT_TRUE(With<CProduct>(kProductFile, CProduct::kCode, "JOB_MISC", [&](CProduct& p) {
    Str255 account;
    p.RSalesAcct(account);
    EXPECT_EQ(PToStd(account), "4000-SHOP");
    salesAccount = p.TestFlags(0x4) != 0;
  }));
  EXPECT_TRUE(salesAccount);
  ExpectSound();
}

TEST_F(JobCosting, PurchaseEntriesArePricedByTheProductsJobPricing) {
  // Mode 3 multiplies the line's cost price by its quantity: 12.50 x 4 = 50, although the line's
  // debit is 40. LABOUR is also the only product here of type T, and its entry the only one
  // expected with 1 in the low two flag bits.
  AddProduct("LABOUR", [](CProduct& p) {
    p.WJobPricingMode(3);
    p.WType(P("T"));
  });
  // The client's price code B selects 8 over the unit price of 10. Less 10 per cent that is 7.20,
  // and 5 of them sell at 36.
  AddProduct("PIPE", [](CProduct& p) {
    p.WJobPricingMode(1);
    p.WUnitPrice(10);
    p.SetBool(CProduct::kUseMultiplePrices, true);
    p.SetDouble(CProduct::kSellPriceB, 8);
  });
  // Mode 2 ignores the quantity and marks up the line's amount: 30 x 1.2 = 36.
  AddProduct("VALVE", [](CProduct& p) { p.WJobPricingMode(2); });
  AddProduct("FREE", [](CProduct& p) { p.WJobPricingMode(0); });
  struct Case {
    const char* name;
    std::function<void(CDetail&)> line;
    double cost, sell, qty;
    int16_t flags;
  };
  const Case cases[] = {
      {"no product: markup", JobLine("5000-", 0, 50), 50, 60, 0, 0},
      {"mode 3: the line's cost", JobLine("5000-", 0, 40, "LABOUR", 4, 12.50), 40, 50, 4, 1},
      // Price B of the client, less the client's 10 per cent on a purchase.
      {"mode 1: the client's price", JobLine("5000-", 0, 30, "PIPE", 5), 30, 36, 5, 2},
      {"mode 2: markup", JobLine("5000-", 0, 30, "VALVE", 2), 30, 36, 2, 2},
      {"other mode: no sell price", JobLine("5000-", 0, 30, "FREE", 2), 30, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t purchase = AddTransaction("CI", {}, {c.line});
    ASSERT_EQ(Run(purchase).refusal, "");
    // All cases post into the same document, so entries pile up and the last one belongs to the
    // purchase just run.
    const auto e = SheetEntries().back();
    EXPECT_EQ(e.type, kEX);
    EXPECT_NEAR(e.cost, c.cost, 1e-9);
    EXPECT_NEAR(e.sell, c.sell, 1e-9);
    EXPECT_NEAR(e.qty, c.qty, 1e-6);
    EXPECT_EQ(e.flags & 0x3, c.flags);
    EXPECT_EQ(e.source, int32_t(purchase));
    // A purchase is where the entry comes from, but nothing has billed it yet, so it has no
    // destination and stays pending. A sale's entry names the sale in both places.
    EXPECT_EQ(e.dest, 0);
    EXPECT_EQ(e.status, kEntryPending);
  }
  EXPECT_EQ(JobNow("J1").billed, 0) << "purchases bill nothing";
}

TEST_F(JobCosting, ASalesQuantityTakesTheSignOfItsSellPrice) {
  AddProduct("HOUR", [](CProduct& p) { p.WJobPricingMode(1); });
  // A credit of 30 gives a sell price of -30 and a quantity of -3. A sale for nothing has no sign
  // to take, and its quantity must still come out as -3, not 3.
  for (double net : {30.0, 0.0}) {
    SCOPED_TRACE(net);
    ASSERT_EQ(Run(AddTransaction("DI", {}, {JobLine("4000-", net, 0, "HOUR", 3)})).refusal, "");
    const auto e = SheetEntries().back();
    EXPECT_EQ(e.type, kIN);
    EXPECT_EQ(e.sell, -net);
    EXPECT_NEAR(e.qty, -3, 1e-6);
  }
}

TEST_F(JobCosting, TheJobIsOpenedButAJobInvoiceLeavesACompletedJobCompleted) {
  struct Case {
    const char* name;
    uint16_t before;
    int32_t flags;
    uint16_t after;
    int32_t source;  // 0: none, 1: the transaction
  };
  // Source and status go together here: an ordinary sale reopens the job and is its entry's
  // source, while a job invoice leaves the job completed and its entry without a source. The
  // destination is the transaction in all the cases.
  const Case cases[] = {
      {"quoted job, sale", kJobQuoted, 0, kJobActive, 1},
      {"completed job, sale", kJobCompleted, 0, kJobActive, 1},
      {"completed job, job invoice", kJobCompleted, fTrans_IsJobInvoice, kJobCompleted, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The status is set again for each case because they share J1, and the case before has already
    // changed it.
    ASSERT_TRUE(Records().UpdateJob(P("J1"), [&](CJob& job) {
      job.WStatus(c.before);
      return true;
    }));
    const uint32_t sale = AddTransaction("DI", [&](CTransaction& t) { t.WFlags(c.flags); },
                                         {JobLine("4000-", 10, 0)});
    ASSERT_EQ(Run(sale).refusal, "");
    EXPECT_EQ(JobNow("J1").status, c.after);
    const auto e = SheetEntries().back();
    EXPECT_EQ(e.source, c.source ? int32_t(sale) : 0);
    EXPECT_EQ(e.dest, int32_t(sale));
  }
}

TEST_F(JobCosting, KeepingBillableEntriesLeavesSalesPendingButNotJobInvoices) {
  // The setting stays on for both postings, so the job invoice flag is the only difference between
  // the pending entry and the processed one.
  gGlobals.SetByte(4, kKeepBillableByte, 1);
  ASSERT_EQ(Run(AddTransaction("DI", {}, {JobLine("4000-", 10, 0)})).refusal, "");
  EXPECT_EQ(SheetEntries().back().status, kEntryPending);
  ASSERT_EQ(Run(AddTransaction("DI", [](CTransaction& t) { t.WFlags(fTrans_IsJobInvoice); },
                               {JobLine("4000-", 10, 0)}))
                .refusal,
            "");
  EXPECT_EQ(SheetEntries().back().status, kEntryProcessed);
}

TEST_F(JobCosting, NothingIsCostedWithJobCostingOffAndAMissingJobIsReported) {
  globals.settings.extendedJobCosting = false;
  ASSERT_EQ(Run(AddTransaction("DI", {}, {JobLine("4000-", 100, 0)})).refusal, "");
  EXPECT_EQ(JobNow("J1").billed, 0);
  EXPECT_TRUE(SheetEntries().empty());
  // Not even JOB_MISC may be made while job costing is off.
  EXPECT_EQ(Count(kProductFile), 0);

  globals.settings.extendedJobCosting = true;
  // Written out by hand because JobLine puts every line on J1.
  const auto run = Run(AddTransaction("DI", {}, {[](CDetail& line) {
    line.WAccount(P("4000-"));
    line.WCredit(5);
    line.WJobCode(P("LOST"));
  }}));
  // A missing job does not refuse the transaction: posting goes through and reports it in a
  // message, leaving no entry behind.
  EXPECT_EQ(run.refusal, "");
  EXPECT_EQ(run.message.kind, posting::kMessageJobMissing);
  EXPECT_EQ(run.message.text,
            "The job \"LOST\" could not be found. No Billed-To-Date updating was performed.");
  EXPECT_TRUE(SheetEntries().empty());
}

TEST_F(JobCosting, ForeignAmountsAreEnteredAtTheRatePostingStores) {
  globals.multiCurrencyEnabled = true;
  Add<COffLedger>(kOffLedgerFile, [](COffLedger& currency) {
    currency.SetText(COffLedger::kKind, kCurrencyKind);
    currency.SetText(COffLedger::kName, P("USD"));
    // This rate serves a transaction that brings none of its own.
    currency.SetSlotValue(91, 0.5);
  });
  Add<COffLedger>(kOffLedgerFile, [](COffLedger& currency) {
    currency.SetText(COffLedger::kKind, kCurrencyKind);
    currency.SetText(COffLedger::kName, P("XXX"));  // never given a rate
  });
  struct Case {
    const char* currency;
    double rate;
    double cost;
  };
  // Amounts are divided by the rate: 40 / 0.8 = 50 and 40 / 0.5 = 80. A rate of 0 on the
  // transaction counts as none, and where the currency has none either, 40 stays 40 instead of
  // being divided by zero.
  const Case cases[] = {
      {"USD", 0.8, 50},    // its own rate
      {"USD", 0, 80},      // none: the currency's for the period
      {"XXX", 0, 40},      // no rate anywhere: left as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.currency) + " " + std::to_string(c.rate));
    const uint32_t purchase = AddTransaction("CI", [&](CTransaction& t) {
      t.WCurrency(P(c.currency));
      t.WExchangeRate(c.rate);
    }, {JobLine("5000-", 0, 40)});
    ASSERT_EQ(Run(purchase).refusal, "");
    const auto e = SheetEntries().back();
    EXPECT_NEAR(e.cost, c.cost, 1e-9);
    // The markup of 20 applies to the converted cost, so 50 sells at 60 and 80 at 96.
    EXPECT_NEAR(e.sell, c.cost * 1.2, 1e-9);
  }
}

TEST_F(JobCosting, JobMiscIsCompletedOnlyWhereItLacksSomething) {
  // The product starts with a sales account but no cost of goods account, and with stock settings
  // and a stock on hand that the call below must clear.
  AddProduct("JOB_MISC", [](CProduct& p) {
    p.SetFlags(0x4 | CProduct::kStocked | 0x400, 0x4 | CProduct::kStocked | 0x400);
    p.WSalesAcct(P("4100-"));
    p.WSOHCurrent(3);
  });
  // A null account means there is none to offer, and a null code stands for JOB_MISC. The empty
  // cost of goods account is filled with 5100- while the sales account keeps its 4100-.
  posting::EnsureJobMiscExists(nullptr, P("5100-"), nullptr);
  auto check = [&](const char* cogs) {
    ASSERT_TRUE(With<CProduct>(kProductFile, CProduct::kCode, "JOB_MISC", [&](CProduct& p) {
      Str255 account;
      p.RSalesAcct(account);
      EXPECT_EQ(PToStd(account), "4100-");
      p.RCOGSAcct(account);
      EXPECT_EQ(PToStd(account), cogs);
      EXPECT_EQ(p.TestFlags(CProduct::kStocked | 0x400), 0);
      EXPECT_EQ(p.RSOHCurrent(), 0);
    }));
  };
  check("5100-");
  // Given accounts it already has, it stays as it is.
  posting::EnsureJobMiscExists(P("4900-"), P("5900-"), nullptr);
  // Neither 4900- nor 5900- may replace an account that is already set.
  check("5100-");
  EXPECT_EQ(Count(kProductFile), 1);
  // Another code is made on demand.
  posting::EnsureJobMiscExists(P("4200-"), nullptr, P("~TAX"));
  // Given a sales account alone, the new product has flag 0x4 set and 0x2 clear. The result of
  // With tells whether the product was found at all, since otherwise the checks inside would
  // simply not run.
  bool made = With<CProduct>(kProductFile, CProduct::kCode, "~TAX", [](CProduct& p) {
    Str255 account;
    p.RSalesAcct(account);
    EXPECT_EQ(PToStd(account), "4200-");
    EXPECT_NE(p.TestFlags(0x4), 0);
    EXPECT_EQ(p.TestFlags(0x2), 0);
  });
  EXPECT_TRUE(made);
}

}  // namespace
