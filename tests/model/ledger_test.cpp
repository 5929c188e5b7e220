// Ledger records over a small chart in memory: movements and year-to-date figures
// across a year end with the profit-and-loss roll, the scroll at a new period, budgets,
// combining, the fields, and the balance limit refused without ending the program.
#include "model/ledgers/ledger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "model/ledgers/periods.h"
#include "platform/alert.h"
#include "support/fail_capture.h"
#include "memorydocument.h"
#include "support/pstr.h"

using qs_test::MakeDetached;
using qs_test::MemoryDocument;
using qs_test::P;

namespace ledger_test {
namespace {

// Two-letter codes packed into 16 bits. IN, EX, CA and SF are used below as ledger types, BK and
// PL as the system code that gives an account a special role.
constexpr uint16_t kIN = TwoLetterCode("IN");
constexpr uint16_t kEX = TwoLetterCode("EX");
constexpr uint16_t kCA = TwoLetterCode("CA");
constexpr uint16_t kSF = TwoLetterCode("SF");
constexpr uint16_t kBK = TwoLetterCode("BK");
constexpr uint16_t kPL = TwoLetterCode("PL");

// Twelve periods a year; the current period is 903, so the 92 slots hold 108 to 903.
// Every year sells 100 and spends 40 a period, a profit of 720 rolled into retained
// earnings (3900) at the start of the next year, which also pays 30 out of retained
// earnings in its period 2. The bank takes 60 a period.
class Ledgers : public testing::Test {
 protected:
  // The periods must be set up before the ledgers are filled, because writing a balance turns its
  // period into a slot through gPeriods.
  void SetUp() override {
    block = {};
    block.PeriodsPerYear = 12;
    block.CurrentPeriod = 903;
    block.OpenCount = 3;
    // gPeriods works on this block rather than on a copy: tests later change CurrentPeriod or the
    // counts in it and the periods follow.
    gPeriods.IPeriods(&block);
    gNoGUI = false;
    // Alerts gather in one shared object, so they are cleared for tests that count them.
    platform::HeadlessAlerts::Instance().Reset();

    // The third column names the account that takes the yearly result. 4100 names 3900 as well,
    // but its type keeps it out of the roll.
    doc.accounts = {{"4000", kIN, "3900", "", 0},
                    {"5000", kEX, "3900", "", 0},
                    {"1000", kCA, "", "", kBK},
                    {"3900", kSF, "", "", kPL},
                    {"4100", kCA, "3900", "", 0}};  // not income or expense: never rolled
    // The fixture keeps plain pointers to records owned by the document, which must therefore stay
    // put when a test adds more ledgers.
    sales = &doc.AddLedger("4000", "", kIN);
    salesNorth = &doc.AddLedger("4000", "NTH", kIN);
    expenses = &doc.AddLedger("5000", "", kEX);
    bank = &doc.AddLedger("1000", "", kCA, kBK);
    retained = &doc.AddLedger("3900", "", kSF, kPL);
    odd = &doc.AddLedger("4100", "", kCA);

    // Income and expense balances start afresh each year, so they depend on the month alone,
    // whereas the bank's balance runs on over all periods. Credits are negative: sales stand at
    // -90 in 901 and -1080 in 812.
    for (int16_t slot = 0; slot < kBalanceSlots; ++slot) {
      tPeriod p = gPeriods.BalIndexToPer(slot);
      int per = CPeriods::PMonthOf(p);
      int yearsDone = CPeriods::PYearOf(p) - 1;
      // For 903 this is 9 * 12 + 2 = 110, which gives the bank 1000 + 60 * 110 = 7600, a figure
      // many tests rely on.
      int linear = gPeriods.Difference(1, p);  // the linear index
      sales->WBalance(p, -90.0 * per);
      salesNorth->WBalance(p, -10.0 * per);
      expenses->WBalance(p, 40.0 * per);
      bank->WBalance(p, 1000 + 60.0 * linear);
      // Each finished year leaves -750, made of the -720 roll and the -30 of period 2. The balance
      // goes from -5280 in 812 to -6000 in 901, a step that is nothing but the roll.
      retained->WBalance(p, -750.0 * yearsDone - (per >= 2 ? 30 : 0));
      odd->WBalance(p, 77);
    }
  }
  // gPeriods must let go of the block before the fixture is destroyed, and gNoGUI is put back
  // because one test switches it on.
  void TearDown() override {
    gPeriods.IPeriods(nullptr);
    gNoGUI = false;
  }

  tPerData block;
  MemoryDocument doc;
  CLedger* sales;
  CLedger* salesNorth;
  CLedger* expenses;
  CLedger* bank;
  CLedger* retained;
  CLedger* odd;
};

}  // namespace

// The correction for a period adds up the balances of the period before it. For 901 these are the
// closing figures of 812, -720 in total; for 812 they are those of 811, -660. The constant 77 of
// 4100 would show up in the sum if its type were ignored.
TEST_F(Ledgers, TheProfitAndLossRollIsTheYearsResultOfTheIncomeAndExpenseLedgers) {
  EXPECT_DOUBLE_EQ(retained->PLCorrection(901), -1080 - 120 + 480);
  EXPECT_DOUBLE_EQ(retained->PLCorrection(812), -990 - 110 + 440);
  EXPECT_DOUBLE_EQ(retained->PLCorrection(99), 0);
  EXPECT_DOUBLE_EQ(bank->PLCorrection(901), 0);
}

// The roll is booked into the account's first ledger; a second department's ledger of
// retained earnings has nothing of it to take out of its movements.
TEST_F(Ledgers, ASecondDepartmentOfTheProfitAndLossAccountTakesNoRollOut) {
  // Its balance drops from -5 to -12 in 903, so its movements are 0 in 901 and -7 in 903. Had the
  // roll been taken out here as well, 901 would show 720.
  CLedger& retainedNorth = doc.AddLedger("3900", "NTH", kSF, kPL);
  for (int16_t slot = 0; slot < kBalanceSlots; ++slot) {
    tPeriod p = gPeriods.BalIndexToPer(slot);
    retainedNorth.WBalance(p, p >= 903 ? -12.0 : -5.0);
  }
  EXPECT_DOUBLE_EQ(retained->PLCorrection(901), -1080 - 120 + 480);
  EXPECT_DOUBLE_EQ(retainedNorth.PLCorrection(901), 0);
  EXPECT_DOUBLE_EQ(retainedNorth.RActual(901), 0);
  EXPECT_DOUBLE_EQ(retainedNorth.RActual(903), -7);
  EXPECT_DOUBLE_EQ(retainedNorth.RActualYTD(903), -7);
  EXPECT_DOUBLE_EQ(retained->RActual(901), 0);
}

// A movement is the difference between two balances, except that income and expense begin each
// year from zero and retained earnings leave out the roll. Sales in 901 give -90, not -90 + 1080,
// and retained earnings to 903 give -6030 + 5280 + 720 = -30.
TEST_F(Ledgers, MovementsAcrossTheYearEnd) {
  struct Case {
    CLedger* ledger;
    tPeriod p;
    double actual;
    double ytd;
  };
  const Case cases[] = {
      {sales, 901, -90, -90},     {sales, 902, -90, -180},   {sales, 812, -90, -1080},
      {expenses, 901, 40, 40},    {expenses, 903, 40, 120},  {bank, 901, 60, 60},
      {bank, 903, 60, 180},       {bank, 812, 60, 720},      {bank, 801, 60, 60},
      {retained, 901, 0, 0},      {retained, 902, -30, -30}, {retained, 903, 0, -30},
      {retained, 812, 0, -30},    {retained, 801, 0, 0},     {odd, 901, 0, 0},
  };
  for (const Case& c : cases) {
    Str255 code;
    c.ledger->RConcat(code);
    EXPECT_DOUBLE_EQ(c.ledger->RActual(c.p), c.actual) << PToStd(code) << " " << c.p;
    EXPECT_DOUBLE_EQ(c.ledger->RActualYTD(c.p), c.ytd) << PToStd(code) << " " << c.p;
  }
}

TEST_F(Ledgers, FiguresOutsideTheKeptPeriods) {
  // A period after the current one has no movement yet, but its year-to-date figure falls back on
  // the current balance.
  EXPECT_DOUBLE_EQ(bank->RActual(904), 0);
  EXPECT_DOUBLE_EQ(bank->RActualYTD(904), 7600);  // after the current period: its balance
  // The slots reach from 903 back to 108, so 92 periods back is 107, one before the oldest.
  tPeriod beforeAll = gPeriods.Offset(903, -92);
  EXPECT_DOUBLE_EQ(bank->RBalance(beforeAll), 0);
  EXPECT_DOUBLE_EQ(bank->RActual(beforeAll), 0);
  EXPECT_DOUBLE_EQ(bank->RActualYTD(beforeAll), 0);
  // The oldest slot's year began before the kept slots: no balance to start it from.
  EXPECT_EQ(gPeriods.BalIndexToPer(0), 108);
  EXPECT_DOUBLE_EQ(bank->RActualYTD(108), 0);

  // Asking for the balance itself past the current period is a program error. With gNoGUI on, the
  // same call logs the error and returns the current balance instead.
  EXPECT_THROW(bank->RBalance(904), qs_test::FailCalled);
  gNoGUI = true;
  // Cleared so that the text read below can only come from the next call.
  ClearLastError();
  EXPECT_DOUBLE_EQ(bank->RBalance(904), 7600);
  EXPECT_EQ(GetLastErrorFromLog(), "period out of range");
}

// There is no earlier balance to subtract from the oldest slot, so its movement is summed from
// detail lines: 25 debit less 5 credit is 20. The unposted line and the line of 109 are left out.
TEST_F(Ledgers, TheOldestSlotsMovementComesFromItsPostedDetailLines) {
  // Open and closed periods together make 100, more than the 92 slots, so the lines of 108 count
  // as still present.
  block.OpenCount = 40;
  block.ClosedCount = 60;  // nothing purged within the kept slots
  Str255 concat;
  bank->RConcat(concat);
  doc.lines = {{PToStd(concat), 108, 25, 0, true},
               {PToStd(concat), 108, 0, 5, true},
               {PToStd(concat), 108, 1000, 0, false},  // unposted
               {PToStd(concat), 109, 7, 0, true}};
  EXPECT_DOUBLE_EQ(bank->RActual(108), 20);
  // Once purged, the movement of the oldest slot cannot be known.
  block.ClosedCount = 0;
  EXPECT_TRUE(gPeriods.PeriodIsPurged(108));
  EXPECT_DOUBLE_EQ(bank->RActual(108), 0);
}

// Every slot starts with a different value, so a wrong shift shows. Slot 1's 1.25 ends up in slot
// 0, and budget slot 46 takes the 48 that was in slot 47.
TEST_F(Ledgers, ScrollingMovesBalancesAndBudgetsDownOneSlot) {
  auto ledger = MakeDetached<CLedger>();
  for (int16_t slot = 0; slot < kBalanceSlots; ++slot)
    ledger->SetMoney(int16_t(CLedger::kFirstBalance + slot), slot * 1.25);
  for (int16_t slot = 0; slot < kBudgetSlots; ++slot) {
    ledger->SetLong(int16_t(CLedger::kFirstBudgetA + slot), slot + 1);
    // Opposite signs keep the two budget sets apart if one were moved into the other.
    ledger->SetLong(int16_t(CLedger::kFirstBudgetB + slot), -(slot + 1));
  }
  ledger->ScrollPeriods();
  // The newest balance is carried forward: the last two slots both hold 91 * 1.25 afterwards.
  // Budgets have nothing to carry, so their last slot becomes 0.
  EXPECT_DOUBLE_EQ(ledger->GetMoney(CLedger::kBalance), 91 * 1.25);
  EXPECT_DOUBLE_EQ(ledger->GetMoney(CLedger::kBalance - 1), 91 * 1.25);
  EXPECT_DOUBLE_EQ(ledger->GetMoney(CLedger::kFirstBalance), 1.25);
  EXPECT_DOUBLE_EQ(ledger->GetMoney(CLedger::kFirstBalance + 45), 46 * 1.25);
  EXPECT_EQ(ledger->GetLong(CLedger::kFirstBudgetA), 2);
  EXPECT_EQ(ledger->GetLong(CLedger::kFirstBudgetA + 29), 31);
  EXPECT_EQ(ledger->GetLong(CLedger::kFirstBudgetA + 46), 48);
  EXPECT_EQ(ledger->GetLong(CLedger::kFirstBudgetA + 47), 0);
  EXPECT_EQ(ledger->GetLong(CLedger::kFirstBudgetB + 46), -48);
  EXPECT_EQ(ledger->GetLong(CLedger::kFirstBudgetB + 47), 0);
}

// The amount goes into the named period and is not carried on: after a debit in 902 the balance of
// 903 is still 7600. A caller that wants later balances changed has to debit those periods too. A
// negative amount is a credit.
TEST_F(Ledgers, DebitAddsToOnePeriodOnly) {
  EXPECT_TRUE(bank->Debit(902, 12.345));
  EXPECT_DOUBLE_EQ(bank->RBalance(902), 7540 + 12.34);  // stored in hundredths, ties to even
  EXPECT_DOUBLE_EQ(bank->RBalance(903), 7600);
  EXPECT_DOUBLE_EQ(bank->RBalance(901), 7480);
  EXPECT_TRUE(bank->Debit(903, -7600));
  EXPECT_DOUBLE_EQ(bank->RBalance(903), 0);
  // Both ends of the kept slots are checked: 904 lies after the last and 107 before the first.
  EXPECT_THROW((void)bank->Debit(904, 1), qs_test::FailCalled);
  EXPECT_THROW((void)bank->Debit(gPeriods.Offset(903, -92), 1), qs_test::FailCalled);
}

// The largest balance itself is accepted, and one cent more is refused by returning false. The
// refusal also writes a log entry and shows an alert naming the ledger, so callers must look at
// the result to notice it.
TEST_F(Ledgers, ABalanceBeyondTheLimitIsRefusedAndLeavesTheLedgerAsItWas) {
  auto& alerts = platform::HeadlessAlerts::Instance();
  auto ledger = MakeDetached<CLedger>();
  ledger->WCode(P("1000"));
  EXPECT_TRUE(ledger->Debit(903, 999999999999.99));
  EXPECT_DOUBLE_EQ(ledger->RBalance(903), 999999999999.99);
  EXPECT_TRUE(alerts.Shown().empty());

  ClearLastError();
  EXPECT_FALSE(ledger->Debit(903, 0.01));
  EXPECT_DOUBLE_EQ(ledger->RBalance(903), 999999999999.99);
  // Searching backwards from position 0 can match only at the start, so this tests that the log
  // text begins with these words.
  EXPECT_EQ(GetLastErrorFromLog().rfind("numeric overflow", 0), 0u) << GetLastErrorFromLog();
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].messageText, "Amount too large");
  EXPECT_NE(alerts.Shown()[0].informativeText.find("1000-"), std::string::npos);

  EXPECT_TRUE(ledger->Debit(902, -999999999999.99));
  // The limit holds on the negative side too. NaN compares false with any bound, so the check has
  // to accept what lies within range rather than refuse what lies beyond it.
  EXPECT_FALSE(ledger->Debit(902, -1e15));
  EXPECT_FALSE(ledger->Debit(902, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(ledger->Debit(902, std::numeric_limits<double>::infinity()));
  EXPECT_DOUBLE_EQ(ledger->RBalance(902), -999999999999.99);
  // One alert from the first refusal and one from each of the three here.
  EXPECT_EQ(alerts.Shown().size(), 4u);
}

// Unlike an amount that is too large, a period without a slot ends in a failure call. Budgets run
// from 29 periods back to 18 ahead, so 19 ahead and 30 back are the first periods outside.
TEST_F(Ledgers, WritesOutsideTheSlotsAreProgramErrors) {
  EXPECT_THROW(bank->WBalance(904, 1), qs_test::FailCalled);
  EXPECT_THROW(bank->Zero(gPeriods.Offset(903, -92)), qs_test::FailCalled);
  EXPECT_THROW(bank->WBudget(gPeriods.Offset(903, 19), 1, false), qs_test::FailCalled);
  EXPECT_THROW(bank->WBudget(gPeriods.Offset(903, -30), 1, true), qs_test::FailCalled);
  bank->Zero(903);
  EXPECT_DOUBLE_EQ(bank->RBalance(903), 0);
}

TEST_F(Ledgers, BudgetsByPeriodToDateAndForTheYear) {
  auto ledger = MakeDetached<CLedger>();
  // Fills all 48 budget slots, from 610 to 1009. The last argument picks the budget set, and the
  // first set holds ten times the second, so a mix-up shows.
  for (int16_t n = -29; n <= 18; ++n) {
    tPeriod p = gPeriods.Offset(903, n);
    ledger->WBudget(p, CPeriods::PMonthOf(p) * 10, false);
    ledger->WBudget(p, CPeriods::PMonthOf(p), true);
  }
  EXPECT_DOUBLE_EQ(ledger->RBudget(903, false), 30);
  EXPECT_DOUBLE_EQ(ledger->RBudget(903, true), 3);
  EXPECT_DOUBLE_EQ(ledger->RBudget(1009, false), 90);  // 18 ahead
  EXPECT_DOUBLE_EQ(ledger->RBudget(1010, false), 0);
  EXPECT_DOUBLE_EQ(ledger->RBudget(gPeriods.Offset(903, -30), false), 0);
  // The sums are of month numbers: 10 + 20 + 30 = 60 up to 903, and 1 to 12 make 78 in the second
  // set for 812.
  EXPECT_DOUBLE_EQ(ledger->RBudgetYTD(903, false), 60);
  EXPECT_DOUBLE_EQ(ledger->RBudgetYTD(812, true), 78);
  EXPECT_DOUBLE_EQ(ledger->RBudgetAnnual(903, false), 780);
  EXPECT_DOUBLE_EQ(ledger->RBudgetAnnual(1005, true), 45);  // 1010 to 1012 lie beyond the slots
  // A period beyond the slots gives 0 even though the earlier months of its year do have budgets.
  EXPECT_DOUBLE_EQ(ledger->RBudgetYTD(1010, false), 0);

  // A year that began more than 29 periods ago has no budgets to date.
  block.CurrentPeriod = 407;
  // With 407 current, the oldest budget slot is 202. Period 206 has a slot, but its year starts at
  // 201, which does not, so both sums are 0.
  EXPECT_EQ(gPeriods.PerToBudIndex(201), -1);
  EXPECT_DOUBLE_EQ(ledger->RBudgetYTD(206, false), 0);
  EXPECT_DOUBLE_EQ(ledger->RBudgetAnnual(206, false), 0);
}

// One cent of either sign counts as a balance. The cent in 901 does not disturb the range 902 to
// 903, and a range whose start lies after its end counts as zero.
TEST_F(Ledgers, ZeroBalances) {
  auto ledger = MakeDetached<CLedger>();
  EXPECT_TRUE(ledger->AllZeroBalances());
  ledger->WBalance(901, 0.01);
  EXPECT_FALSE(ledger->AllZeroBalances());
  EXPECT_TRUE(ledger->ZeroBalancesInRange(902, 903));
  EXPECT_FALSE(ledger->ZeroBalancesInRange(812, 902));
  EXPECT_TRUE(ledger->ZeroBalancesInRange(903, 812));  // an empty range
  ledger->WBalance(901, -0.01);
  EXPECT_FALSE(ledger->AllZeroBalances());
  ledger->Zero(901);
  EXPECT_TRUE(ledger->AllZeroBalances());
}

// Combining adds the second ledger to the first and can be repeated: bank and then sales give 7600
// - 270 for 903.
TEST_F(Ledgers, CombiningAddsBalancesByPeriodAndBudgetsBySlot) {
  auto total = MakeDetached<CLedger>();
  total->WBudget(903, 5, false);
  // Starting at the largest 32-bit value makes the bank's 1 overflow; the sum stays at the maximum
  // instead of wrapping to a negative figure.
  total->WBudget(903, INT32_MAX, true);
  bank->WBudget(903, 7, false);
  bank->WBudget(903, 1, true);
  EXPECT_TRUE(total->Combine(*bank));
  EXPECT_TRUE(total->Combine(*sales));
  EXPECT_DOUBLE_EQ(total->RBalance(903), 7600 - 270);
  EXPECT_DOUBLE_EQ(total->RBalance(801), 6760 - 90);
  EXPECT_DOUBLE_EQ(total->RBudget(903, false), 12);
  EXPECT_DOUBLE_EQ(total->RBudget(903, true), INT32_MAX);  // saturates
}

// Combine is all or nothing: 801 would go a cent over, so 903, which would fit, must stay
// unchanged as well. That requires every sum to be checked before the first one is stored.
TEST_F(Ledgers, CombiningPastTheLargestBalanceIsRefusedAndChangesNothing) {
  auto total = MakeDetached<CLedger>();
  total->WCode(P("9999"));
  ASSERT_TRUE(total->Debit(801, 999999993240.00));  // with the bank's 6760: one cent over
  total->WBudget(903, 5, false);
  const double before903 = total->RBalance(903), before801 = total->RBalance(801);

  ClearLastError();
  EXPECT_FALSE(total->Combine(*bank));
  EXPECT_EQ(GetLastErrorFromLog().rfind("numeric overflow", 0), 0u) << GetLastErrorFromLog();
  EXPECT_DOUBLE_EQ(total->RBalance(801), before801);
  EXPECT_DOUBLE_EQ(total->RBalance(903), before903);
  EXPECT_DOUBLE_EQ(total->RBudget(903, false), 5);

  // Just inside the limit the same ledgers combine; a credit the other way is refused too.
  ASSERT_TRUE(total->Debit(801, -0.01));
  EXPECT_TRUE(total->Combine(*bank));
  EXPECT_DOUBLE_EQ(total->RBalance(801), 999999999999.99);
  auto debit = MakeDetached<CLedger>();
  ASSERT_TRUE(debit->Debit(903, -999999999999.99));
  // Sales stand at -270 in 903, which would push the sum past the negative limit.
  EXPECT_FALSE(debit->Combine(*sales));
  EXPECT_DOUBLE_EQ(debit->RBalance(903), -999999999999.99);
}

// RConcat keeps the hyphen even without a department, giving "4000-", while RAccCode drops it.
// Lookups such as the temporary ledger table use the form with the hyphen.
TEST_F(Ledgers, CodesAndTheirConcatenation) {
  Str255 text;
  salesNorth->RConcat(text);
  EXPECT_EQ(PToStd(text), "4000-NTH");
  salesNorth->RAccCode(text);
  EXPECT_EQ(PToStd(text), "4000-NTH");
  sales->RConcat(text);
  EXPECT_EQ(PToStd(text), "4000-");
  sales->RAccCode(text);
  EXPECT_EQ(PToStd(text), "4000");

  auto ledger = MakeDetached<CLedger>();
  // The department is written before the code to show that neither disturbs the other. Codes are
  // cut to seven characters and departments to five.
  ledger->WDept(P("SOUTHERN"));
  ledger->WCode(P("123456789"));
  ledger->RCode(text);
  EXPECT_EQ(PToStd(text), "1234567");
  ledger->RDept(text);
  EXPECT_EQ(PToStd(text), "SOUTH");
  ledger->RConcat(text);
  EXPECT_EQ(PToStd(text), "1234567-SOUTH");
  EXPECT_EQ(retained->RSystem(), kPL);
  EXPECT_EQ(expenses->RType(), kEX);
}

namespace {

// A report's temporary ledger for 1000-: its own figures, so that the delegation shows.
struct FixedTempLedger : CTempLedger {
  // The factors 2, 3 and 4 show which method answered: for 902 they give 1804, 2706 and 3608, none
  // of them a figure of the bank's own.
  double RBalance(tPeriod p) override { return p * 2.0; }
  double RActual(tPeriod p, CLedger&) override { return p * 3.0; }
  double RActualYTD(tPeriod p, CLedger&) override { return p * 4.0; }
};

struct OneTempLedger : TempLedgerTable {
  // A null result sends the ledger back to its own figures. The pointer returned belongs to the
  // table, which must outlive its use.
  CTempLedger* Find(ConstStringPtr concat) override {
    return PToStd(concat) == "1000-" ? &ledger : nullptr;
  }
  FixedTempLedger ledger;
};

}  // namespace

TEST_F(Ledgers, WhileAReportIncludesUnpostedTransactionsItsTemporaryLedgersAnswer) {
  OneTempLedger table;
  // The global points at a local object and TearDown does not clear it, so the test has to reset
  // it before it ends.
  gIncludeUnpostedTable = &table;
  EXPECT_DOUBLE_EQ(bank->RBalance(902), 1804);
  EXPECT_DOUBLE_EQ(bank->RActual(902), 2706);
  EXPECT_DOUBLE_EQ(bank->RActualYTD(902), 3608);
  EXPECT_DOUBLE_EQ(sales->RActual(902), -90);  // not held: its own figures

  // For the oldest slot the figure comes from detail lines. While the table is set, unposted lines
  // count too, even for a ledger it does not hold: -25 - 1000 = -1025. Once it is cleared, just
  // the posted -25 remains.
  block.OpenCount = 40;
  block.ClosedCount = 60;
  doc.lines = {{"4000-", 108, 0, 25, true}, {"4000-", 108, 0, 1000, false}};
  EXPECT_DOUBLE_EQ(sales->RActual(108), -1025);
  gIncludeUnpostedTable = nullptr;
  EXPECT_DOUBLE_EQ(sales->RActual(108), -25);
}

}  // namespace ledger_test
