// The ledger arithmetic of a posted line, the currency delta check's limits and warnings,
// and the base period, over a real document's periods and records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "database/session.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/offledger.h"
#include "posting/checks/diagnosticfeedback.h"
#include "posting/engine/postingcontext.h"
#include "posting/currency_records.h"
#include "posting/posting_fixture.h"
#include "schema/keyedtables.h"

namespace qs_test {
namespace {

class PostLineTest : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    BookOptions options;
    options.transactions = 0;
    options.names = 1;
    book = GenerateBook(options);
    current = gPeriods.CurrentPeriod();
    firstOfYear = CPeriods::FirstPerOfYear(current);
    ASSERT_GE(gPeriods.Offset(firstOfYear, -1), gPeriods.FirstOpen());
  }
  void TearDown() override {
    for (auto* object : objects) object->Dispose();
    gPostingHooks = PostingHooks();
    PostingFixture::TearDown();
  }

  CLedger& Ledger(const std::string& code, uint16_t type) {
    auto* ledger = new CLedger;
    ledger->IRecord(nullptr);
    ledger->New();
    Str255 p;
    CopyCtoPstr(code.c_str(), p, 255);
    ledger->WCode(p);
    p[0] = 0;
    ledger->WDept(p);
    ledger->WType(type);
    objects.push_back(ledger);
    return *ledger;
  }
  CDetail& Line(tPeriod p, double debit, double credit) {
    auto* line = new CDetail;
    line->IRecord(nullptr);
    line->WPeriod(int16_t(p));
    line->WDebit(debit);
    line->WCredit(credit);
    objects.push_back(line);
    return *line;
  }
  // The ledger's balances from `from` to the current period.
  std::vector<double> Balances(CLedger& ledger, tPeriod from) {
    std::vector<double> out;
    for (tPeriod p = from;; p = gPeriods.Offset(p, 1)) {
      out.push_back(ledger.RBalance(p));
      if (p >= current) break;
    }
    return out;
  }

  Book book;
  tPeriod current = 0, firstOfYear = 0;
  std::vector<CObject*> objects;
};

TEST_F(PostLineTest, CarriesStopAtTheYearEndForProfitAndLossTypesOnly) {
  const uint16_t BK = TwoLetterCode("CA"), EX = TwoLetterCode("EX");
  const tPeriod lastYearEnd = gPeriods.Offset(firstOfYear, -1);
  const int16_t periodsThisYear = int16_t(gPeriods.Difference(current, firstOfYear) + 1);

  // In the current period: that period only, no year crossed.
  CLedger& now = Ledger("1000", BK);
  EXPECT_EQ(PostLine(Line(current, 10, 0), now, nullptr, nullptr), 9999);
  EXPECT_EQ(now.RBalance(current), 10);
  EXPECT_EQ(now.RBalance(gPeriods.Offset(current, -1)), 0);

  // A balance-sheet line earlier in this year: to every later period, no year crossed.
  if (periodsThisYear >= 2) {
    CLedger& bs = Ledger("1000", BK);
    const tPeriod back = gPeriods.Offset(current, -(periodsThisYear - 1));
    EXPECT_EQ(PostLine(Line(back, 0, 4), bs, nullptr, nullptr), 9999);
    EXPECT_EQ(Balances(bs, back), std::vector<double>(size_t(periodsThisYear), -4));
  }

  // An expense line in last year's final period: that period only, the rest to the PandL
  // ledger's entry; the first period of this year is answered.
  CStringTable* pl = NewPLTable();
  CLedger& expense = Ledger("6000", EX);
  EXPECT_EQ(PostLine(Line(lastYearEnd, 25, 0), expense, pl, nullptr), firstOfYear);
  EXPECT_EQ(expense.RBalance(lastYearEnd), 25);
  EXPECT_EQ(expense.RBalance(firstOfYear), 0);
  // A second expense line with the same PandL account adds to the same entry.
  CLedger& other = Ledger("6000", EX);
  EXPECT_EQ(PostLine(Line(lastYearEnd, 5, 0), other, pl, nullptr), firstOfYear);
  ASSERT_EQ(pl->Count(), 1);
  Str255 key;
  pl->FetchString(0, key);
  EXPECT_EQ(PToStd(key), "3100-");
  EXPECT_EQ(pl->FetchDouble(key), 30);
  pl->Dispose();

  // A bank line in the same period carries through the year end and answers the same.
  CLedger& bank = Ledger("1000", BK);
  EXPECT_EQ(PostLine(Line(lastYearEnd, 7, 0), bank, nullptr, nullptr), firstOfYear);
  EXPECT_EQ(Balances(bank, lastYearEnd), std::vector<double>(size_t(periodsThisYear + 1), 7));
}

TEST_F(PostLineTest, AFactorRoundsToHundredthsAndSignNumTakesZeroAsPositive) {
  CLedger& bank = Ledger("1000", TwoLetterCode("CA"));
  gPostingTotal = 0;
  ExtendedPostLine(current, Line(current, 10.01, 0), bank, nullptr, nullptr, 0.5);
  EXPECT_EQ(bank.RBalance(current), 5.00);  // 5.005 to the even hundredth
  EXPECT_NEAR(gPostingTotal, 5.00, 1e-9);
  CLedger& whole = Ledger("1000", TwoLetterCode("CA"));
  ExtendedPostLine(current, Line(current, 10.01, 0), whole, nullptr, nullptr, 1);
  EXPECT_NEAR(whole.RBalance(current), 10.01, 1e-9);
  EXPECT_EQ(SignNum(0), 1);
  EXPECT_EQ(SignNum(-0.01), -1);
  EXPECT_EQ(SignNum(3), 1);
}

TEST_F(PostLineTest, PeriodZeroOrWithoutASlotIsRefusedNotFatal) {
  CLedger& bank = Ledger("1000", TwoLetterCode("CA"));
  EXPECT_THROW(PostLine(Line(0, 1, 0), bank, nullptr, nullptr), ::posting::PostingRefusal);
  EXPECT_THROW(PostLine(Line(gPeriods.Offset(current, -100), 1, 0), bank, nullptr, nullptr), ::posting::PostingRefusal);
  EXPECT_EQ(bank.RBalance(current), 0);
}

// ---- The currency delta check -------------------------------------------------------------

class CurrencyCheckTest : public PostLineTest {
 protected:
  static std::vector<std::string>& Reminders() {
    static std::vector<std::string> reminders;
    return reminders;
  }
  void SetUp() override {
    PostLineTest::SetUp();
    Reminders().clear();
    gPostingHooks.makeImmediateMessage = [](const std::string& text) {
      for (const std::string& kept : Reminders())
        if (kept == text) return false;
      Reminders().push_back(text);
      return true;
    };
  }
};

struct Feedback : MDiagnosticFeedback {
  void LogError(ConstStringPtr line) override { lines.push_back(PToStd(line)); }
  void LogInfo(ConstStringPtr line) override { lines.push_back(PToStd(line)); }
  void SetProgressSteps(int32_t) override {}
  void UpdateProgress(int32_t) override {}
  bool Stopped() override { return false; }
  std::vector<std::string> lines;
};

TEST_F(CurrencyCheckTest, TheLimitsGrowWithTheBalanceAndWarningsComeOncePerCurrency) {
  EXPECT_EQ(CheckCurrencyDeltas(nullptr), 0);  // no currencies
  struct Case {
    double m, drift;
    int errors;
    bool warning;
  } cases[] = {
      {9.99, 8, 0, true}, {9.99, 16, 1, false}, {9.99, 15, 0, true}, {9.99, 7, 0, false},
      {1000, 900, 0, true}, {1000, 901, 1, false}, {1000, 451, 0, true}, {1000, 449, 0, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string currency = "C" + std::to_string(++n);
    AddCurrency(currency);
    // At rate 1, m + d against m / 1: the drift is |d|.
    AddCurrencyAccount("8" + std::to_string(n), currency, c.m, c.drift);
    Reminders().clear();
    Feedback feedback;
    EXPECT_EQ(CheckCurrencyDeltas(&feedback), c.errors) << c.m << " " << c.drift;
    EXPECT_EQ(Reminders().size(), c.warning ? 1u : 0u) << c.m << " " << c.drift;
    // Leave this currency quiet for the next case.
    SetCurrentBalance("8" + std::to_string(n) + "-", 0);
    SetCurrentBalance("8" + std::to_string(n) + "-~~DEL", 0);
  }
}

TEST_F(CurrencyCheckTest, TwoDriftingAccountsWarnOnceAndASecondRunAddsNoSecondReminder) {
  AddCurrency("USD");
  AddCurrencyAccount("81", "USD", 5, 8);
  AddCurrencyAccount("82", "USD", 5, 9);
  Feedback feedback;
  EXPECT_EQ(CheckCurrencyDeltas(&feedback), 0);
  EXPECT_EQ(Reminders().size(), 1u);
  EXPECT_EQ(feedback.lines.size(), 1u);
  Feedback again;
  EXPECT_EQ(CheckCurrencyDeltas(&again), 0);
  EXPECT_EQ(Reminders().size(), 1u);
  EXPECT_TRUE(again.lines.empty());
}

// As the program runs, with no reminder messages to keep the warning in: the Diagnostics
// window's log shows it, each run.
TEST_F(CurrencyCheckTest, WithoutRemindersTheDriftWarningGoesToTheFeedbackEachRun) {
  gPostingHooks.makeImmediateMessage = nullptr;
  AddCurrency("USD");
  AddCurrencyAccount("81", "USD", 5, 8);
  for (int run = 0; run < 2; ++run) {
    Feedback feedback;
    EXPECT_EQ(CheckCurrencyDeltas(&feedback), 0);
    ASSERT_EQ(feedback.lines.size(), 1u);
    EXPECT_EQ(feedback.lines[0].rfind("Warning: Currency USD has excessive rounding drift. Please update the "
                                      "exchange rate for this currency from period ", 0),
              0u)
        << feedback.lines[0];
  }
}

TEST_F(PostLineTest, TheBasePeriodIsTheFirstWithASlotFromTheLastPurgedAndStopsAtTheCurrent) {
  tPerData& data = *gPeriods.Data();
  data.ClosedCount = 0;  // the last purged period has a slot
  EXPECT_EQ(GetOldestPeriod(), gPeriods.LastPurged());
  data.ClosedCount = 255;  // damaged: the walk still ends
  EXPECT_GE(gPeriods.PerToBalIndex(GetOldestPeriod()), 0);
}

}  // namespace
}  // namespace qs_test
