// The item line helpers over a real document: which control account a line of each
// transaction type posts to, the department the account takes, the refusals with and
// without questions, the stock shortfall warning, and the committed-quantities cache.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "posting/effects_fixture.h"
#include "foundation/text/numformat.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "transactions/entry/trnhelpers.h"

namespace {

using qs_test::P;

// Given to an account as its system value, this makes it one that invoice and order lines refuse;
// accounts made with the default of 0 are accepted.
constexpr uint16_t kAR = TwoLetterCode("AR");

// Each test works on the fixture's document and reads the alerts raised meanwhile from one
// process-wide recorder.
class TrnHelpers : public qs_test::EffectsFixture {
 protected:
  void SetUp() override {
    EffectsFixture::SetUp();
    // The recorder outlives a test, so alerts left by an earlier one would otherwise be counted in
    // Shown() here.
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    platform::HeadlessAlerts::Instance().Reset();
    EffectsFixture::TearDown();
  }

  // Writes the account together with a ledger of blank department, so a line without a department
  // has a ledger to post to. Ledgers for named departments must be added separately with Ledger().
  static void Account(const std::string& code, const std::string& group = "", uint16_t system = 0) {
    Add<CAccount>(kAccountFile, [&](CAccount& account) {
      account.WCode(P(code));
      account.WType(TwoLetterCode("SA"));
      account.WSystem(system);
      account.WSet(P(group));
    });
    Ledger(code, "");
  }
  static void Ledger(const std::string& code, const std::string& dept) {
    Add<CLedger>(kLedgerFile, [&](CLedger& ledger) {
      ledger.WCode(P(code));
      ledger.WDept(P(dept));
    });
  }
  // Runs `use` on a product read back from the document.
  static void WithProduct(const std::string& code, const std::function<void(CProduct&)>& use) {
    // A failed ASSERT returns from this helper alone, not from the test that called it; the same
    // holds for an ASSERT inside the callback.
    ASSERT_TRUE(With<CProduct>(kProductFile, CProduct::kCode, code, use));
  }
  // The caller owns the line and ends it with Dispose(), not delete.
  static CDetail* NewLine() {
    auto* line = new CDetail;
    line->IRecord(nullptr);
    return line;
  }
  // The key joins account code and department with a hyphen, so "4000-NTH" has a department and
  // "4000-" has none.
  static std::string AccountOf(const CDetail& line) {
    Str255 code;
    line.RConcatKey(code);
    return PToStd(code);
  }
  static const std::vector<platform::AlertSpec>& Shown() { return platform::HeadlessAlerts::Instance().Shown(); }
};

TEST_F(TrnHelpers, TheControlAccountFollowsTheTypeStockAndJobCosting) {
  // Three different account codes on one stocked item let the resulting code show which of them
  // was picked.
  AddProduct("BOLT", [](CProduct& p) {
    p.SetFlags(CProduct::kStocked, CProduct::kStocked);
    p.WSalesAcct(P("4000"));
    p.WStockAcct(P("1300"));
    p.WCOGSAcct(P("5000"));
  });
  AddProduct("FEE", [](CProduct& p) { p.WSalesAcct(P("4100")); });
  // For the stocked item the sales types give 4000 whatever the cost flag, while kCI gives 1300,
  // or 5000 with the flag set. The unstocked item has a sales account only: kJN falls to it, but
  // kCI yields an empty code.
  struct Case {
    const char* item;
    uint16_t type;
    bool cost;
    const char* account;
  } cases[] = {
      {"BOLT", kDI, false, "4000"}, {"BOLT", kSO, true, "4000"}, {"BOLT", kCI, false, "1300"},
      {"BOLT", kCI, true, "5000"},  {"BOLT", kJN, false, "1300"}, {"FEE", kCI, false, ""},
      {"FEE", kJN, false, "4100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + std::to_string(c.type) + (c.cost ? " cost" : ""));
    WithProduct(c.item, [&](CProduct& item) {
      Str255 code;
      GetProdControlAcct(&item, code, short(c.type), c.cost);
      EXPECT_EQ(PToStd(code), c.account);
    });
  }

  // A purchase with a job on the line posts to cost of goods once job costing is extended.
  Account("1300");
  Account("5000");
  for (bool extended : {false, true}) {
    globals.settings.extendedJobCosting = extended;
    WithProduct("BOLT", [&](CProduct& item) {
      CDetail* line = NewLine();
      line->WJobCode(P("J1"));
      EXPECT_TRUE(InsertAccountX(line, short(kCI), kNotQuiet, nullptr, nullptr, &item));
      EXPECT_EQ(AccountOf(*line), extended ? "5000-" : "1300-");
      line->Dispose();
    });
  }
  EXPECT_TRUE(Shown().empty());
}

TEST_F(TrnHelpers, ADepartmentalisedSalesAccountTakesTheSalespersonsDepartment) {
  Account("4000", "S1");
  Ledger("4000", "NTH");
  AddProduct("DESK", [](CProduct& p) {
    p.WSalesAcct(P("4000"));
    p.SetFlags(0x40, 0x40);
  });
  WithProduct("DESK", [&](CProduct& item) {
    CDetail* line = NewLine();
    P dept("NTH");
    // Accepted because a ledger for 4000 with department NTH exists; the line then also carries
    // the two flags checked below.
    EXPECT_TRUE(InsertAccountX(line, short(kDI), kNotQuiet, nullptr, dept, &item));
    EXPECT_EQ(AccountOf(*line), "4000-NTH");
    EXPECT_TRUE(line->TestFlags(fDetail_salesperson_dept));
    EXPECT_TRUE(line->TestFlags(fDetail_discountable));

    // Without that ledger the user is offered a choice; there is no department chooser
    // apart from the account's, so both answers leave the line without one.
    for (int answer : {0, 1}) {
      // Clearing first means the single alert expected below belongs to this answer and not to the
      // previous pass.
      platform::HeadlessAlerts::Instance().Reset();
      platform::HeadlessAlerts::Instance().QueueAnswer(answer);
      P south("STH");
      EXPECT_FALSE(InsertAccountX(line, short(kDI), kNotQuiet, nullptr, south, &item));
      ASSERT_EQ(Shown().size(), 1u);
      EXPECT_NE(Shown()[0].messageText.find("The Salesperson department is not valid"), std::string::npos);
      ASSERT_EQ(Shown()[0].buttons.size(), 2u);
      EXPECT_EQ(Shown()[0].buttons[0].title, "Choose...");
      EXPECT_EQ(Shown()[0].buttons[1].title, "Try Again");
      // The line still held 4000-NTH from the accepted call, so this shows that a refusal clears
      // the old department but keeps the account code.
      EXPECT_EQ(AccountOf(*line), "4000-");
    }

    // Quiet: refused without a word.
    platform::HeadlessAlerts::Instance().Reset();
    P south("STH");
    EXPECT_FALSE(InsertAccountX(line, short(kDI), kQuiet, nullptr, south, &item));
    EXPECT_TRUE(Shown().empty());
    line->Dispose();
  });
}

TEST_F(TrnHelpers, AStockedItemsDepartmentNeedsItsCostOfGoodsLedgerToo) {
  Account("4000", "S1");
  Ledger("4000", "NTH");
  Account("5000", "S1");
  AddProduct("LAMP", [](CProduct& p) {
    p.WSalesAcct(P("4000"));
    p.WCOGSAcct(P("5000"));
    p.SetFlags(CProduct::kStocked | 0x20, CProduct::kStocked | 0x20);
  });
  WithProduct("LAMP", [&](CProduct& item) {
    CDetail* line = NewLine();
    P dept("NTH");
    // NTH exists under the sales account 4000, but 5000 has only its blank-department ledger so
    // far, and that is enough to refuse the line.
    EXPECT_FALSE(InsertAccountX(line, short(kSO), kNotQuiet, nullptr, dept, &item));
    ASSERT_EQ(Shown().size(), 1u);
    // Both texts are joined so that the checks hold whichever of the two names the department,
    // item and account.
    const std::string said = Shown()[0].messageText + Shown()[0].informativeText;
    EXPECT_NE(said.find("NTH"), std::string::npos) << said;
    EXPECT_NE(said.find("LAMP"), std::string::npos) << said;
    EXPECT_NE(said.find("5000"), std::string::npos) << said;

    // Nothing but this ledger changes between the two calls, which pins the refusal on it. The
    // line still posts to the sales account, not to 5000.
    Ledger("5000", "NTH");
    EXPECT_TRUE(InsertAccountX(line, short(kSO), kNotQuiet, nullptr, dept, &item));
    EXPECT_EQ(AccountOf(*line), "4000-NTH");
    line->Dispose();
  });
}

TEST_F(TrnHelpers, SystemAccountsAreRefusedOnInvoicesAndOrdersQuietlyWhenAsked) {
  Account("1100", "", kAR);
  AddProduct("ODD", [](CProduct& p) { p.WSalesAcct(P("1100")); });
  WithProduct("ODD", [&](CProduct& item) {
    // The invoice and order types are refused and kCR is accepted with the same account, so the
    // refusal depends on the type as well as on the account.
    for (uint16_t type : {kDI, kSO, kCR}) {
      SCOPED_TRACE(type);
      platform::HeadlessAlerts::Instance().Reset();
      CDetail* line = NewLine();
      const bool refused = type != kCR;
      EXPECT_EQ(InsertAccountX(line, short(type), kNotQuiet, nullptr, nullptr, &item), !refused);
      EXPECT_EQ(Shown().size(), refused ? 1u : 0u);
      // What step 2 stored stays: the account code.
      EXPECT_EQ(AccountOf(*line), "1100-");
      platform::HeadlessAlerts::Instance().Reset();
      // The quiet call must return the same result as the one above; only the alert is dropped, so
      // a caller has to look at the return value.
      EXPECT_EQ(InsertAccountX(line, short(type), kQuiet, nullptr, nullptr, &item), !refused);
      EXPECT_TRUE(Shown().empty());
      line->Dispose();
    }
  });
}

TEST_F(TrnHelpers, SellingMoreThanIsOnHandWarnsWithTheStockHeld) {
  AddProduct("CHAIR", [](CProduct& p) {
    p.SetFlags(CProduct::kStocked, CProduct::kStocked);
    p.WSOHCurrent(3);
  });
  WithProduct("CHAIR", [&](CProduct& item) {
    // The quantity is the signed change in stock, negative for goods going out. With 3 on hand, -3
    // leaves exactly 0 and passes, while -5 would leave -2 and warns.
    CheckStockHolding(&item, -3);
    EXPECT_TRUE(Shown().empty());
    CheckStockHolding(&item, -5);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].messageText, "Item CHAIR out of stock.");
    // A result of 0 from rfind with position 0 means the text starts with this prefix; whatever
    // follows it is left open.
    EXPECT_EQ(Shown()[0].informativeText.rfind("Current stockholding: 3", 0), 0u) << Shown()[0].informativeText;
  });
}

TEST_F(TrnHelpers, AnAutoBuiltItemWarnsOnlyWhenItsPartsFallShort) {
  // The build record refers to its kit by this sequence number, but to the part by its code.
  const uint32_t kit = AddProduct("KIT", [](CProduct& p) {
    p.SetFlags(CProduct::kStocked | 0x800, CProduct::kStocked | 0x800);
    p.WMinBuildQty(1);
  });
  AddProduct("PART", [](CProduct& p) {
    p.SetFlags(CProduct::kStocked, CProduct::kStocked);
    p.WSOHCurrent(4);
  });
  Add<CBuildRec>(kBuildFile, [&](CBuildRec& part) {
    part.WParentSeq(kit);
    part.WOrder(1);
    // Each kit takes 2 parts and the kit is given no stock of its own: -2 needs 4 of the 4 parts
    // held, -3 needs 6 and falls 2 short.
    part.SetDouble(CBuildRec::kQty, 2);
    part.SetText(CBuildRec::kPartCode, P("PART"));
  });
  // The parts list is written with the program's number formatter.
  std::unique_ptr<CNumFormatter> formatter;
  // A formatter is installed only when none is there, and the local pointer keeps ownership of it.
  if (!gFormat) {
    formatter = std::make_unique<CNumFormatter>();
    gFormat = formatter.get();
  }
  WithProduct("KIT", [&](CProduct& item) {
    CheckStockHolding(&item, -2);  // two kits take the four parts there are
    EXPECT_TRUE(Shown().empty());
    CheckStockHolding(&item, -3);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].messageText,
              "Item KIT is out of stock and will be auto-built. This will force some components to be in "
              "negative inventory.");
    EXPECT_EQ(Shown()[0].informativeText.rfind("Parts required: \r\r", 0), 0u);
    EXPECT_NE(Shown()[0].informativeText.find("PART"), std::string::npos);
  });
  // The local formatter is destroyed when the test returns, so the global must let go of it first.
  // One that was already installed is left in place.
  if (formatter) gFormat = nullptr;
}

TEST_F(TrnHelpers, CommittedStockSumsOtherOpenOrdersOncePerKey) {
  auto line = [](const char* code, double ship, double backorder, const char* location) {
    // Captured by value because the setter runs after the outer call has returned; the copied text
    // pointers refer to string literals, which stay valid.
    return [=](CDetail& d) {
      d.WStockCode(P(code));
      d.WStockQty(ship);
      d.WBOQty(backorder);
      d.WLocation(P(location));
    };
  };
  AddTransaction("SOI", {}, {line("PEN", 2, 1, "A"), line("INK", 5, 0, "")});
  // This order's number goes to the constructor below, which leaves its 10 out of the sums.
  const uint32_t mine = AddTransaction("SOI", {}, {line("PEN", 10, 0, "A")});
  AddTransaction("SOI", {}, {line("PEN", 4, 0, "B")});
  AddTransaction("SOC", {}, {line("PEN", 100, 0, "A")});  // complete: commits nothing
  AddTransaction("DI", {}, {line("PEN", 50, 0, "A")});

  CommittedStock committed(mine);
  // With false the location is ignored: 2 shipped plus 1 on backorder at A, plus 4 at B, makes 7.
  // With true only the named location counts, giving 3 for A and 4 for B.
  EXPECT_DOUBLE_EQ(committed.Committed(P("PEN"), P("A"), false), 7);
  EXPECT_DOUBLE_EQ(committed.Committed(P("PEN"), P("A"), true), 3);
  EXPECT_DOUBLE_EQ(committed.Committed(P("PEN"), P("B"), true), 4);
  EXPECT_DOUBLE_EQ(committed.Committed(P("INK"), P(""), true), 5);
  // The four lookups above each differ in code, location or flag, so each adds an entry of its
  // own.
  EXPECT_EQ(committed.CachedKeys(), 4u);
  EXPECT_GT(committed.MemoryBytes(), 0u);

  // Kept: a later order does not change what was found for a key.
  AddTransaction("SOI", {}, {line("PEN", 30, 0, "A")});
  EXPECT_DOUBLE_EQ(committed.Committed(P("PEN"), P("A"), false), 7);
  // A new object has nothing cached and, given 0, excludes no order: 7 plus the 10 left out before
  // plus the later 30 makes 47.
  EXPECT_DOUBLE_EQ(CommittedStock(0).Committed(P("PEN"), P("A"), false), 47);
}

}  // namespace
