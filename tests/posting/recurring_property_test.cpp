// Never twice: random schedules of every pattern and ending (weekends avoided where the
// recurrence window allows it, some reversing) over invoice, journal, purchase order and
// sales order templates, with the clock moved at random (days on, days back, months ahead),
// periods opened and the document reopened between passes. After every pass each
// schedule's chain holds exactly one copy for every date a pass could make by then, none
// beyond; at the end the copies post into a sound book.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/document/startup.h"
#include "database/session.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "platform/clock.h"
#include "posting/oracles.h"
#include "posting/recurring_fixture.h"
#include "posting/reminders/recurrence.h"
#include "posting/reminders/recurring.h"
#include "posting/recurringbook.h"
#include "posting/checks/transactioncheck.h"

namespace qs_test {
namespace {

constexpr tDate kOneDay = 86400;

// A schedule as the oracle follows it: the dates it falls due on, in order, and how many
// of them a pass has made.
struct Expected {
  std::string tag;   // the template's description
  std::string type;  // two letters
  std::vector<tDate> dues;
  size_t made = 0;
  bool order() const { return type == "PO" || type == "SO"; }
};

class NeverTwice : public RecurringFixture, public ::testing::WithParamInterface<uint32_t> {
 protected:
  // The year-end roll the oracles follow: income and expenses close into the P&L account.
  void SetUp() override { MakeBook(today, 2, true); }

  void MoveTo(tDate date) {
    today = date;
    SetClockToday(clock, today);
  }
  // What a pass at today makes, as the oracle sees it.
  void ExpectPass() {
    const tDate periodEnd = gPeriods.REndDate(gPeriods.CurrentPeriod());
    for (Expected& e : expected)
      while (e.made < e.dues.size() && e.dues[e.made] <= today && (e.order() || e.dues[e.made] <= periodEnd)) ++e.made;
  }
  // Each chain's copies against the oracle.
  std::string Differences(const std::string& when) {
    std::map<std::string, std::vector<tDate>> found;
    for (const StoredTransaction& t : RecurringBookTransactions(false)) found[t.description.substr(0, t.description.find('|'))].push_back(t.transDate);
    std::string differences;
    for (const Expected& e : expected) {
      std::vector<tDate> want(e.dues.begin(), e.dues.begin() + std::ptrdiff_t(e.made));
      want.insert(want.begin(), 0);  // the template, dated 1 January 2024 below
      std::vector<tDate> got = found[e.tag];
      if (!got.empty()) got[0] = 0;
      if (got != want) {
        differences += " " + when + " " + e.tag + " (" + e.type + "): want";
        for (size_t i = 1; i < want.size(); ++i) differences += " " + DateString(want[i]);
        differences += "; got";
        for (size_t i = 1; i < got.size(); ++i) differences += " " + DateString(got[i]);
      }
    }
    return differences;
  }

  tDate today = Day(20, 3, 2024);
  std::vector<Expected> expected;
};

TEST_P(NeverTwice, EveryDueDateIsMadeOnceWhateverTheClockDoes) {
  std::mt19937 random(GetParam());
  const char* types[] = {"DI", "JN", "PO", "SO"};
  for (int s = 0; s < 8; ++s) {
    Expected e;
    e.tag = "S" + std::to_string(s);
    e.type = types[random() % 4];
    std::vector<TemplateLine> lines;
    if (e.type == "JN")
      lines = {{"6000-", 30, 0}, {"1000-", 0, 30}};
    else if (e.type == "PO")
      lines = {{"5000-", 20, 0}};
    else
      lines = {{"4000-", 0, 50}, {"4500-", 0, 25}};
    const std::string name = e.type == "PO" ? "C0" : e.type == "JN" ? "" : "D1";
    const uint32_t templateSeq = AddTemplate(e.type, e.tag + "REF", name, Day(1, 1, 2024), lines, true, e.tag + "|");
    tRecurrenceRec r = RandomRecurrence(random, today - kOneDay * (random() % 90) + kOneDay * (random() % 60), false);
    e.dues = DueDates(r, 400);
    AddSchedule(templateSeq, r, r.startDate, random() % 4 == 0);
    expected.push_back(e);
  }
  std::string faults;
  for (int step = 0; step < 24 && faults.empty(); ++step) {
    const int action = int(random() % 10);
    std::string what;
    if (action < 4) {
      MoveTo(today + kOneDay * (1 + random() % 20));
      what = "on";
    } else if (action < 6) {
      MoveTo(today - kOneDay * (1 + random() % 30));
      what = "back";
    } else if (action < 7) {
      MoveTo(today + kOneDay * (30 + random() % 60));
      what = "months";
    }
    what += " to " + DateString(today);
    if (action == 7) {
      ASSERT_TRUE(OpenPeriod(kOpenQuietly));  // its own forced pass
      what = "period opened, " + what;
    } else if (action == 8) {
      SaveAndReopen();  // the open's pass
      what = "reopened, " + what;
    } else {
      StSessionTransaction pass(30);
      CreateRecurringTrans(0, false);
    }
    ExpectPass();
    faults = Differences("step " + std::to_string(step) + " (" + what + "):");
  }
  EXPECT_EQ(faults, "");
  size_t made = 0;
  for (const Expected& e : expected) made += e.made;
  EXPECT_GE(made, 10u) << "the seed gave the passes too little to do";

  // The copies post into a sound book.
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  PostTransactions(all, 0, -1);
  all->Dispose();
  EXPECT_EQ(Joined(BookFaults()), "");
  RecordingFeedback check;
  EXPECT_TRUE(DoTransactionIntegrity(&check)) << check.All();
}

INSTANTIATE_TEST_SUITE_P(Seeds, NeverTwice, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
}  // namespace qs_test
