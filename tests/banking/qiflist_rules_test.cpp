// Apply Rule on the statement grid in its host window: the window's command finds the rule
// for the current line and the grid divides the line's group by it (a fixed first amount
// over the line gives the whole amount to the first account and a continuation of 0 to the
// second, a percentage split, a skip rule, a rule allocating to a name's invoices with what
// other lines pay taken into account, a split group divided afresh), with the coach tip of
// the rule or of none. Then the invoice locks taken before a commit: a second holder is
// refused until the first lets go, a paid invoice cannot be locked, and only marked
// allocations ask for the write-off and discount accounts.
#include "banking/qiflist_fixture.h"
#include "banking/statement/prelock.h"
#include "framework/forms/tooltip.h"
#include "receivables/batch/receiveconf.h"

namespace qs_test {
namespace {

constexpr tDate kRulesDay = 86400;

class QIFListRulesTest : public QIFListFixture {
 protected:
  // Apply Rule on the row, as the window's command.
  void ApplyRuleAt(int32_t row) {
    gToolTipText.clear();
    grid->GoToCell(LongPoint{row, CQIFList::kPayeeColumn});
    grid->DoCommand(CQIFList::kApplyRuleCommand);
  }
};

TEST_F(QIFListRulesTest, ApplyRuleDividesTheCurrentGroupByTheRuleThatFitsIt) {
  AddRule({"Power", CSplit::kContains | CSplit::kFixedFirst, {"6100", "6000"}, 150});
  AddRule({"Phone", CSplit::kContains, {"6100", "6000"}, 60});
  AddRule({"Bank fee", CSplit::kContains | CSplit::kSkip});
  struct Case {
    const char* what;
    double amount;
    const char* payee;
    std::vector<std::string> groups;
    std::string status, tip;
  };
  const Case cases[] = {
      {"a fixed first amount over the line: all to the first, 0 to the second", -120, "Power Co",
       {"0 6100 120.00", "1 6000 0.00"}, "Auto", "Applied rule for Power"},
      {"a fixed first amount under the line", -200, "Power Co", {"0 6100 150.00", "1 6000 50.00"}, "Auto",
       "Applied rule for Power"},
      {"60 per cent", -80, "Phone Co", {"0 6100 48.00", "1 6000 32.00"}, "Auto", "Applied rule for Phone"},
      {"a skip rule", -5, "Bank fee", {"0 6000 5.00"}, "Skip", "Applied rule for Bank fee"},
      {"no rule fits", -30, "Grocer", {"0 6000 30.00"}, "Default", kNoRuleTip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open({StatementLine(c.amount, c.payee)});
    ApplyRuleAt(0);
    EXPECT_EQ(Groups(), c.groups);
    EXPECT_EQ(Cell(0, CQIFList::kStatusColumn), c.status);
    EXPECT_EQ(gToolTipText, c.tip);
    if (c.groups.size() > 1) {
      EXPECT_EQ(grid->ActiveCell().v, int32_t(c.groups.size()) - 1) << "on the last line's amount";
      EXPECT_EQ(grid->ActiveCell().h, CQIFList::kAmountColumn);
    }
  }

  // A split group is divided afresh: its continuations go first; the lines after it stay.
  Open({StatementLine(-100, "Phone Co"), StatementLine(10, "After")});
  TypeInCell(0, CQIFList::kAmountColumn, "10");
  Tab();
  TypeInCell(1, CQIFList::kAmountColumn, "20");
  Tab();
  ASSERT_EQ(grid->rows, 4);
  ApplyRuleAt(0);
  EXPECT_EQ(Groups(), (std::vector<std::string>{"0 6100 60.00", "1 6000 40.00", "0 4000 10.00"}));
  // Leaving an amount makes the line the user's again.
  TypeInCell(0, CQIFList::kAmountColumn, "60");
  Tab();
  EXPECT_EQ(Cell(0, CQIFList::kStatusColumn), "Manual");
}

TEST_F(QIFListRulesTest, ARuleOfANameAllocatesTheLineToItsInvoicesLessWhatOtherLinesPay) {
  const tDate today = CurrentDate();
  const uint32_t first = AddPostedInvoice({"I1", "ACME", "1100", 100, 0, false, "", 0, today - 9 * kRulesDay});
  const uint32_t second = AddPostedInvoice({"I2", "ACME", "1100", 80, 0, false, "", 0, today - 2 * kRulesDay});
  AddRule({"Acme", CSplit::kContains | CSplit::kReceiveFromName, {}, 100, 0, 0, "ACME"});
  Open({StatementLine(70, "Acme Ltd"), StatementLine(90, "Acme Ltd")});
  ApplyRuleAt(0);
  ASSERT_NE(L(0)->allocation, nullptr);
  EXPECT_EQ(Cell(0, CQIFList::kAccountColumn), "<1 invoice>");
  EXPECT_EQ(Cell(0, CQIFList::kNameColumn), "ACME");
  EXPECT_EQ(Cell(0, CQIFList::kStatusColumn), "Auto");
  ApplyRuleAt(1);
  ASSERT_NE(L(1)->allocation, nullptr);
  std::vector<std::pair<uint32_t, double>> paid;
  for (const tChqAllocation& a : L(1)->allocation->Allocations())
    paid.push_back({uint32_t(a.invoice), CTempChqInfo::AmountOf(a)});
  EXPECT_EQ(paid, (std::vector<std::pair<uint32_t, double>>{{first, 30}, {second, 60}}))
      << "I1 has 70 from the first line";
  EXPECT_EQ(grid->SumPaymentsInBatchAgainstInvoice(int32_t(first)), 100);
  // A line more than the name owes, and no debtor to keep the rest: the rule cannot allocate
  // it and the line splits by the rule's accounts instead (the whole to the first, none).
  AddRule({"Supplier", CSplit::kContains | CSplit::kReceiveFromName, {"6000"}, 100, 0, 0, "SUPP"});
  Open({StatementLine(-500, "Supplier refund")});
  ApplyRuleAt(0);
  EXPECT_EQ(L(0)->allocation, nullptr);
  EXPECT_EQ(Cell(0, CQIFList::kNameColumn), "");
  EXPECT_EQ(Groups(), (std::vector<std::string>{"0 6000 500.00"}));
}

// ---- the invoice locks before a commit ----

class PreLockTest : public QIFListFixture {
 protected:
  // A line of the host's grid allocated to the invoices (amount, write-off, discount).
  static CStatementLine* Paying(const std::vector<std::tuple<uint32_t, double, bool, bool>>& entries) {
    CStatementLine* line = StatementLine(100, "Acme");
    auto* entry = new CTempChqInfo;
    entry->ITempChqInfo();
    for (const auto& [invoice, amount, writeOff, discount] : entries)
      entry->AddAllocation(int32_t(invoice), amount, writeOff, discount);
    StdToP("ACME", entry->nameCode);
    line->SetAllocation(entry);
    return line;
  }
  const std::vector<platform::AlertSpec>& Alerts() const { return platform::HeadlessAlerts::Instance().Shown(); }
};

TEST_F(PreLockTest, ASecondHolderIsRefusedUntilTheFirstReleases) {
  const uint32_t invoice = AddPostedInvoice({"I1", "ACME", "1100", 100});
  Open({Paying({{invoice, 100, false, false}})});
  StatementGridHost* first = host;
  CQIFList* firstGrid = grid;
  StatementGridHost* second = StatementGridHost::Open({Paying({{invoice, 40, false, false}})});
  ASSERT_NE(second, nullptr);

  EXPECT_TRUE(GetControlAccountsAndPreLockInvoices(firstGrid->List(), *first));
  EXPECT_TRUE(first->HoldsReceiptingLock(int32_t(invoice)));
  EXPECT_FALSE(GetControlAccountsAndPreLockInvoices(second->grid->List(), *second));
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts().back().messageText, kInvoiceInUseText);
  first->ReleaseReceiptingTransactionLocks();
  EXPECT_TRUE(GetControlAccountsAndPreLockInvoices(second->grid->List(), *second));
  EXPECT_EQ(Alerts().size(), 1u);
  second->ReleaseReceiptingTransactionLocks();
  second->Close(false);
}

TEST_F(PreLockTest, APaidInvoiceCannotBeLockedAndEmptyEntriesAreNotLocked) {
  const uint32_t paid = AddPostedInvoice({"I1", "ACME", "1100", 100});
  const uint32_t open = AddPostedInvoice({"I2", "ACME", "1100", 50});
  {
    StSessionTransaction operation(25);
    ChangeRecord<CTransaction>(kTransactionFile, paid, [](CTransaction& t) {
      Str255 type;
      StdToP("DIC", type);
      t.WType(type);
    });
  }
  // An entry of nothing, unmarked, on the paid invoice is passed over.
  Open({Paying({{paid, 0, false, false}, {open, 50, false, false}})});
  EXPECT_TRUE(GetControlAccountsAndPreLockInvoices(grid->List(), *host));
  EXPECT_FALSE(host->HoldsReceiptingLock(int32_t(paid)));
  EXPECT_TRUE(host->HoldsReceiptingLock(int32_t(open)));
  host->ReleaseReceiptingTransactionLocks();
  // The same entry marked for write-off is locked, and the paid invoice refuses it.
  L(0)->allocation->Allocations()[0].writeOff = 1;
  EXPECT_FALSE(GetControlAccountsAndPreLockInvoices(grid->List(), *host));
  ASSERT_FALSE(Alerts().empty());
  EXPECT_EQ(Alerts().back().messageText, kInvoiceInUseText);
  host->ReleaseReceiptingTransactionLocks();
}

TEST_F(PreLockTest, OnlyMarkedAllocationsAskForTheirAccounts) {
  const uint32_t invoice = AddPostedInvoice({"I1", "ACME", "1100", 100});
  const uint32_t other = AddPostedInvoice({"I2", "ACME", "1100", 60});
  struct Case {
    const char* what;
    bool writeOff, discount, confirm;
    int16_t flags;  // asked with; 0: no dialog
    bool answer;
  };
  const Case cases[] = {
      {"no marks: no dialog", false, false, true, 0, true},
      {"a write-off", true, false, true, CReceiveConfSimple::kWriteOffs, true},
      {"a discount, cancelled", false, true, false, CReceiveConfSimple::kDiscounts, false},
      {"both", true, true, true, CReceiveConfSimple::kWriteOffs | CReceiveConfSimple::kDiscounts, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open({Paying({{invoice, 90, c.writeOff, false}}), Paying({{other, 50, false, c.discount}})});
    int16_t asked = 0;
    loop.steps.push_back([&] {
      auto* conf = dynamic_cast<CReceiveConfSimple*>(Top());
      ASSERT_NE(conf, nullptr);
      asked = conf->Flags();
      if (c.confirm) {
        conf->SetFieldString(CReceiveConfSimple::kWriteOffAccount, "6000");
        conf->SetFieldString(CReceiveConfSimple::kDiscountAccount, "6000");
      }
      conf->DoCommand(kItemMessage | (c.confirm ? CReceiveConfSimple::kOK : CReceiveConfSimple::kCancel));
    });
    EXPECT_EQ(GetControlAccountsAndPreLockInvoices(grid->List(), *host), c.answer);
    EXPECT_EQ(asked, c.flags);
    EXPECT_EQ(loop.steps.empty(), c.flags != 0) << "the dialog ran only when asked for";
    loop.steps.clear();
    EXPECT_TRUE(host->HoldsReceiptingLock(int32_t(invoice)));
    host->ReleaseReceiptingTransactionLocks();
  }
}

}  // namespace
}  // namespace qs_test
