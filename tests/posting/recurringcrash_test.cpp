// A program making the day's recurring transactions over many schedules, one of them due
// more than 5,000 times, is killed as records are about to be stored, as copies are about
// to be written, between schedules and as the pass is about to be kept. Reopening restores
// the journal and then makes what is still due, all of it, each due date once; the next
// day's pass leaves every schedule's chain a run of its due dates from the first, each made
// once, the schedule waiting on the next, and the structure sound.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/document/startup.h"
#include "database/fsselection.h"
#include "database/session.h"
#include "platform/alert.h"
#include "platform/clock.h"
#include "posting/recurring_fixture.h"
#include "support/processes.h"
#include "posting/reminders/recurrence.h"
#include "posting/reminders/recurring.h"
#include "posting/recurringbook.h"
#include "structure_check.h"

namespace qs_test {
namespace {

constexpr tDate kDay = 86400;
constexpr size_t kCap = 5001;  // a pass stops a schedule once 5,000 copies came before

struct Chain {
  std::string tag;
  std::vector<tDate> dues;
  bool big = false;
};

class RecurringCrashTest : public RecurringFixture {
 protected:
  void SetUp() override { MakeBook(kToday, 2); }

  void AddChain(const std::string& tag, const std::string& type, tRecurrenceRec r, tDate start, bool big = false) {
    r.startDate = start;
    const std::vector<TemplateLine> lines = type == "JN"   ? std::vector<TemplateLine>{{"6000-", 10, 0}, {"1000-", 0, 10}}
                                            : type == "PO" ? std::vector<TemplateLine>{{"5000-", 20, 0}}
                                                           : std::vector<TemplateLine>{{"4000-", 0, 60}, {"4500-", 0, 40}};
    const std::string name = type == "PO" ? "C0" : type == "JN" ? "" : "D1";
    const uint32_t templateSeq = AddTemplate(type, tag + "REF", name, start - kDay, lines, true, tag + "|");
    AddSchedule(templateSeq, r, start);
    chains.push_back({tag, DueDates(r, 6000), big});
  }

  static int RunHelper(const std::string& path, const std::string& point) {
    return RunProgram({QS_RECURRINGCRASH_HELPER, path, "20240320", point});
  }
  void Restore(const std::string& pristine) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
  }

  // How many copies each chain holds; "" when every chain is a run of its due dates from
  // the first, no date twice, and its schedule waits on the next due date (or is gone when
  // none is left), else what is wrong.
  std::string Chains(std::map<std::string, size_t>* made) {
    std::map<std::string, std::vector<tDate>> found;
    for (const StoredTransaction& t : RecurringBookTransactions(false))
      found[t.description.substr(0, t.description.find('|'))].push_back(t.transDate);
    std::map<uint32_t, tDate> waiting;  // a schedule's Ref to its NextDate
    for (const StoredMessage& m : RecurringBookMessages())
      if (m.ref > 0) waiting[uint32_t(m.ref)] = m.nextDate;
    std::map<std::string, uint32_t> newest;
    for (const StoredTransaction& t : RecurringBookTransactions(false))
      newest[t.description.substr(0, t.description.find('|'))] = t.sequence;
    std::string faults;
    for (const Chain& chain : chains) {
      std::vector<tDate> copies = found[chain.tag];
      copies.erase(copies.begin());  // the template
      const size_t k = copies.size();
      (*made)[chain.tag] = k;
      if (k > chain.dues.size() || !std::equal(copies.begin(), copies.end(), chain.dues.begin()))
        faults += " " + chain.tag + ": the copies are not its first due dates";
      const auto schedule = waiting.find(newest[chain.tag]);
      if (k < chain.dues.size() && (schedule == waiting.end() || schedule->second != chain.dues[k]))
        faults += " " + chain.tag + ": its schedule does not wait on the next due date";
      if (k == chain.dues.size() && schedule != waiting.end())
        faults += " " + chain.tag + ": its schedule outlived its last date";
    }
    return faults;
  }

  static size_t DueBy(const Chain& chain, tDate day) {
    return size_t(std::count_if(chain.dues.begin(), chain.dues.end(), [day](tDate d) { return d <= day; }));
  }

  static constexpr tDate kToday = 3793737600;  // 20 March 2024
  std::vector<Chain> chains;
};

TEST_F(RecurringCrashTest, AfterAKillAnywhereEachDueDateIsMadeOnce) {
  ASSERT_EQ(DateString(kToday), "20/3/2024");
  // The small schedules come first in the pass, the one that reaches the cap last.
  tRecurrenceRec weekly = EveryDays(7), monthly = MonthlyOn(5), lastFriday;
  lastFriday.NMonthly = lastFriday.LastDay = lastFriday.Forever = 1, lastFriday.N = 1, lastFriday.DayOfWeek = 6;
  tRecurrenceRec fourTimes = EveryDays(10);
  fourTimes.Forever = 0, fourTimes.XTimes = 1, fourTimes.X = 4;
  AddChain("S0", "DI", weekly, Day(1, 2, 2024));
  AddChain("S1", "JN", monthly, Day(5, 1, 2024));
  AddChain("S2", "PO", lastFriday, Day(26, 1, 2024));
  AddChain("S3", "DI", fourTimes, Day(1, 3, 2024));
  AddChain("S4", "JN", weekly, Day(13, 3, 2024));
  AddChain("BIG", "DI", EveryDays(1), kToday - 5099 * kDay, true);  // 5,100 due today
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);

  const std::vector<std::string> points = {"none",       "store:1",   "store:25",    "store:9000",
                                           "copy:3",     "copy:2500", "schedule:2",  "schedule:5",
                                           "end:1"};
  for (const std::string& point : points) {
    SCOPED_TRACE(point);
    Restore(pristine);
    const int status = RunHelper(DocumentPath(), point);
    ASSERT_EQ(status, point == "none" ? 0 : -1);

    // The reopen restores the journal, which holds the killed pass whole or not at all,
    // and then makes what is due and not yet made: every due date up to today, past the
    // 5,000 copies one pass makes, none twice.
    SetClockToday(clock, kToday);
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
    std::map<std::string, size_t> made;
    EXPECT_EQ(Chains(&made), "") << "restored";
    for (const Chain& chain : chains) EXPECT_EQ(made[chain.tag], DueBy(chain, kToday)) << chain.tag;
    EXPECT_GT(made["BIG"], kCap);
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");

    // The next day's pass makes that day's.
    SetClockToday(clock, kToday + kDay);
    {
      StSessionTransaction pass(30);
      CreateRecurringTrans(0, false);
    }
    EXPECT_EQ(Chains(&made), "") << "next day";
    for (const Chain& chain : chains) EXPECT_EQ(made[chain.tag], DueBy(chain, kToday + kDay)) << chain.tag;
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
}

}  // namespace
}  // namespace qs_test
