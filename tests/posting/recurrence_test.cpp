// The recurrence arithmetic (each pattern, its endings, months that run short, leap years,
// weekends), the flattened text both ways, and over random recurrences: the text gives
// back the recurrence, and the next date only ever moves later until the end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/business/servicerecords.h"
#include "posting/reminders/recurrence.h"
#include "posting/recurringbook.h"
#include "schema/schema.h"

namespace {

tDate D(int day, int month, int year) { return MakeDate(int16_t(day), int16_t(month), int16_t(year)); }

std::string Text(tDate date) {
  if (date == 0) return "0";
  return std::to_string(DayOf(date)) + "/" + std::to_string(MonthOf(date)) + "/" + std::to_string(YearOf(date));
}

// Patterns as the recurrence window makes them; DayOfWeek 1 Sunday to 7 Saturday.
tRecurrenceRec EveryDays(int days) {
  tRecurrenceRec r;
  r.NDaily = 1, r.Day = uint8_t(days), r.Forever = 1;
  return r;
}
tRecurrenceRec DayOfMonth(int day, int months) {
  tRecurrenceRec r;
  r.NDaily = 1, r.NMonthly = 1, r.Day = uint8_t(day), r.N = uint8_t(months), r.Forever = 1;
  return r;
}
tRecurrenceRec LastDayOfMonth(int months) {
  tRecurrenceRec r = DayOfMonth(32, months);
  r.LastDay = 1;
  return r;
}
tRecurrenceRec EveryWeeks(int weeks, int dayOfWeek) {
  tRecurrenceRec r;
  r.Day = uint8_t(weeks), r.DayOfWeek = uint8_t(dayOfWeek), r.Forever = 1;
  return r;
}
tRecurrenceRec NthWeekday(int nth, int dayOfWeek, int months) {
  tRecurrenceRec r = EveryWeeks(nth, dayOfWeek);
  r.NMonthly = 1, r.N = uint8_t(months);
  return r;
}
tRecurrenceRec LastWeekday(int dayOfWeek, int months) {
  tRecurrenceRec r = NthWeekday(1, dayOfWeek, months);
  r.LastDay = 1;
  return r;
}
constexpr int kSunday = 1, kTuesday = 3, kWednesday = 4, kFriday = 6;

// The dates after start, as many as asked or until the recurrence ends (0 included).
std::vector<std::string> Chain(tRecurrenceRec r, tDate start, int count) {
  std::vector<std::string> dates;
  for (tDate date = start; count-- > 0;) {
    date = CalculateNext(r, date);
    dates.push_back(Text(date));
    if (date == 0) break;
  }
  return dates;
}

using Dates = std::vector<std::string>;

TEST(Recurrence, EachPatternStepsAsTheCalendarSays) {
  struct Case {
    const char* name;
    tRecurrenceRec r;
    tDate start;
    Dates next;
  };
  const Case cases[] = {
      {"every 3 days", EveryDays(3), D(30, 1, 2023), {"2/2/2023", "5/2/2023"}},
      {"day 31 runs on past short months", DayOfMonth(31, 1), D(31, 1, 2023), {"3/3/2023", "1/5/2023", "1/7/2023"}},
      {"day 31 in a leap year", DayOfMonth(31, 1), D(31, 1, 2024), {"2/3/2024", "1/5/2024"}},
      {"day 15 quarterly", DayOfMonth(15, 3), D(15, 11, 2023), {"15/2/2024", "15/5/2024"}},
      {"last day of every month", LastDayOfMonth(1), D(31, 1, 2023), {"28/2/2023", "31/3/2023", "30/4/2023"}},
      {"last day in a leap year", LastDayOfMonth(1), D(31, 1, 2024), {"29/2/2024", "31/3/2024"}},
      {"last day across the year", LastDayOfMonth(1), D(31, 12, 2023), {"31/1/2024"}},
      {"every 2 weeks on Wednesday", EveryWeeks(2, kWednesday), D(5, 1, 2024), {"17/1/2024", "31/1/2024"}},
      {"first Tuesday, a month starting on one", NthWeekday(1, kTuesday, 1), D(3, 9, 2024), {"1/10/2024", "5/11/2024"}},
      {"second Sunday", NthWeekday(2, kSunday, 1), D(14, 1, 2024), {"11/2/2024", "10/3/2024"}},
      {"last Friday of every 2 months", LastWeekday(kFriday, 2), D(10, 5, 2024), {"26/7/2024", "27/9/2024"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Chain(c.r, c.start, int(c.next.size())), c.next) << c.name;
}

TEST(Recurrence, TheMatchOfADateIsItsOccurrence) {
  EXPECT_EQ(Text(NearestMatch(NthWeekday(1, kTuesday, 1), D(20, 10, 2024))), "1/10/2024");
  EXPECT_EQ(Text(NearestMatch(DayOfMonth(31, 1), D(3, 3, 2023))), "31/3/2023");
  EXPECT_EQ(Text(NearestMatch(LastDayOfMonth(1), D(2, 2, 2024))), "29/2/2024");
  EXPECT_EQ(Text(NearestMatch(EveryWeeks(1, kFriday), D(10, 1, 2024))), "5/1/2024");
  EXPECT_EQ(Text(NearestMatch(EveryDays(4), D(10, 1, 2024))), "10/1/2024");
}

TEST(Recurrence, EndingsCountDownAndStopAtTheEndDate) {
  tRecurrenceRec times = EveryDays(1);
  times.Forever = 0, times.XTimes = 1, times.X = 3;
  EXPECT_EQ(Chain(times, D(1, 1, 2024), 5), (Dates{"2/1/2024", "3/1/2024", "0"}));

  tRecurrenceRec counted = EveryDays(1);
  counted.Forever = 0, counted.XTimes = 1, counted.X = 3;
  tDate date = D(1, 1, 2024);
  for (int occurrence = 1; date != 0; ++occurrence) date = CalculateNext(counted, date);
  EXPECT_EQ(counted.X, 0);

  tRecurrenceRec until = EveryDays(7);
  until.Forever = 0, until.endDate = D(15, 1, 2024);
  EXPECT_EQ(Chain(until, D(1, 1, 2024), 3), (Dates{"8/1/2024", "15/1/2024", "0"}));
  until.endDate = D(14, 1, 2024);
  EXPECT_EQ(Chain(until, D(1, 1, 2024), 3), (Dates{"8/1/2024", "0"}));

  tRecurrenceRec once = DayOfMonth(1, 1);
  once.Once = 1;
  EXPECT_EQ(CalculateNext(once, D(1, 1, 2024)), 0u);
}

TEST(Recurrence, APatternThatCannotMoveLaterEnds) {
  tRecurrenceRec noMonths = DayOfMonth(5, 0);  // damaged: a month count of 0
  EXPECT_EQ(CalculateNext(noMonths, D(20, 3, 2024)), 0u) << "would step back to 5 March";
  EXPECT_EQ(CalculateNext(noMonths, D(5, 3, 2024)), 0u) << "would stay";
  tRecurrenceRec noPattern;
  noPattern.LastDay = 1, noPattern.Forever = 1;
  EXPECT_EQ(CalculateNext(noPattern, D(5, 3, 2024)), 0u);
  tRecurrenceRec noDays = EveryDays(0);
  EXPECT_EQ(CalculateNext(noDays, D(5, 3, 2024)), 0u);
  tRecurrenceRec spent = EveryDays(1);
  spent.Forever = 0, spent.XTimes = 1, spent.X = 0;
  EXPECT_EQ(CalculateNext(spent, D(5, 3, 2024)), 0u) << "no occurrence is left, not 255";
  EXPECT_EQ(spent.X, 0);
  tRecurrenceRec weekly = EveryDays(7);
  EXPECT_EQ(CalculateNext(weekly, D(1, 2, 2040)), 0u) << "past the last date a document holds";
}

TEST(Recurrence, WeekendsMoveToTheFridayBefore) {
  EXPECT_EQ(Text(BringForward(D(6, 1, 2024))), "5/1/2024");  // Saturday
  EXPECT_EQ(Text(BringForward(D(7, 1, 2024))), "5/1/2024");  // Sunday
  EXPECT_EQ(Text(BringForward(D(8, 1, 2024))), "8/1/2024");  // Monday
  EXPECT_EQ(BringForward(0), 0u);
}

TEST(Recurrence, ThePreviewListsFiftyDatesAtMost) {
  tRecurrenceRec r = EveryWeeks(1, kSunday);
  r.startDate = D(7, 1, 2024);
  r.AvoidWeekends = 1;
  tRecurrencePreview forever = PreviewDates(r);
  ASSERT_EQ(forever.dates.size(), 50u);
  EXPECT_TRUE(forever.more);
  EXPECT_EQ(Text(forever.dates[0]), "5/1/2024");
  EXPECT_EQ(Text(forever.dates[1]), "12/1/2024");
  r.Forever = 0, r.XTimes = 1, r.X = 4;
  tRecurrencePreview counted = PreviewDates(r);
  EXPECT_EQ(counted.dates.size(), 4u);
  EXPECT_FALSE(counted.more);
  EXPECT_EQ(r.X, 4) << "the caller's recurrence is left as it was";
}

class FlattenedText : public ::testing::Test {
 protected:
  void SetUp() override {
    ischema(gSchema8);
    message.IRecord(nullptr);
  }
  void TearDown() override {
    CMessage::defaultStart = 0;
    held->Dispose();
  }
  std::string Flat() {
    Str255 text = {0};
    return PToStd(message.Flatten(text));
  }
  static std::string Short(tDate date) {
    Str255 text;
    NumberFormatter().FmtDtoP(0, date, text);
    return PToStd(text);
  }
  bool Read(const std::string& text) {
    Str255 p;
    StdToP(text, p);
    return message.Unflatten(p);
  }
  tRecurrenceRec Recurrence() const {
    tRecurrenceRec r;
    message.RDescription(r);
    r.startDate = message.RStartDate();
    r.endDate = message.REndDate();
    return r;
  }
  CMessage* held = new CMessage;
  CMessage& message = *held;
};

TEST_F(FlattenedText, AQuarterlyScheduleReadsBackAsItWas) {
  message.New();
  tRecurrenceRec r = DayOfMonth(15, 3);
  message.WDescription(r);
  message.WStartDate(D(15, 1, 2024));
  message.WEndDate(0);
  const std::string flat = Flat();
  EXPECT_EQ(flat, Short(D(15, 1, 2024)) + " 15 3 * *");
  CMessage::defaultStart = D(3, 3, 2021);
  message.New();
  ASSERT_TRUE(Read(flat));
  tRecurrenceRec back = Recurrence();
  EXPECT_EQ(back.Day, 15);
  EXPECT_EQ(back.N, 3);
  EXPECT_TRUE(back.NMonthly && back.NDaily && back.Forever);
  EXPECT_FALSE(back.XTimes || back.Once || back.LastDay);
  EXPECT_EQ(back.startDate, D(15, 1, 2024));
  EXPECT_EQ(message.RNextDate(), D(15, 1, 2024));
  EXPECT_EQ(Flat(), flat);
}

TEST_F(FlattenedText, EachTokenSetsItsPartOfTheRecurrence) {
  message.New();
  ASSERT_TRUE(Read(Short(D(31, 1, 2024)) + " 32 * * " + Short(D(31, 12, 2024))));
  tRecurrenceRec r = Recurrence();
  EXPECT_TRUE(r.LastDay);
  EXPECT_EQ(r.N, 1);
  EXPECT_TRUE(r.NMonthly);
  EXPECT_FALSE(r.Forever);
  EXPECT_EQ(r.endDate, D(31, 12, 2024));

  ASSERT_TRUE(Read(Short(D(2, 1, 2024)) + " 2 1 2 6"));  // the second Tuesday, six times
  r = Recurrence();
  EXPECT_FALSE(r.NDaily);
  EXPECT_EQ(r.DayOfWeek, kTuesday);
  EXPECT_EQ(r.Day, 2);
  EXPECT_TRUE(r.XTimes);
  EXPECT_EQ(r.X, 6);
  EXPECT_FALSE(r.Once || r.Forever);

  message.WDescription(LastWeekday(kFriday, 2));
  message.WStartDate(D(31, 5, 2024));
  message.WEndDate(0);
  EXPECT_EQ(Flat(), Short(D(31, 5, 2024)) + " 32 2 5 *") << "the last Friday keeps its weekday";
  ASSERT_TRUE(Read(Flat()));
  r = Recurrence();
  EXPECT_TRUE(r.LastDay && r.NMonthly && !r.NDaily);
  EXPECT_EQ(r.DayOfWeek, kFriday);

  ASSERT_TRUE(Read(Short(D(7, 1, 2024)) + " 45 * * *"));  // every 45 days, not the last day
  r = Recurrence();
  EXPECT_FALSE(r.LastDay || r.NMonthly);
  EXPECT_EQ(r.Day, 45);
  ASSERT_TRUE(Read(Short(D(7, 1, 2024)) + " 45 2 * *"));  // with a month count it is
  EXPECT_TRUE(Recurrence().LastDay);

  ASSERT_TRUE(Read(Short(D(7, 1, 2024)) + " 1 * 7 1"));  // Sunday, once
  r = Recurrence();
  EXPECT_EQ(r.DayOfWeek, kSunday);
  EXPECT_TRUE(r.Once && r.XTimes);
  EXPECT_EQ(Flat(), Short(D(7, 1, 2024)) + " 1 * 7 1");
}

TEST_F(FlattenedText, ATextThatIsNoRecurrenceChangesNothing) {
  message.New();
  message.WDescription(DayOfMonth(9, 2));
  message.WStartDate(D(9, 9, 2024));
  const std::string before = Flat();
  const std::string start = Short(D(1, 1, 2024));
  for (const std::string& text : {std::string("hello"), start + " 1 1 *", std::string("31/31/31 1 1 * *"), start + " 300 1 * *",
                                  start + " 128 1 * *", start + " 1 256 * *", start + " 1 1 8 *",
                                  start + " 1 1 * 256", start + " x 1 * *", start + " 1 1 * 99/99/99"})
    EXPECT_FALSE(Read(text)) << text;
  EXPECT_EQ(Flat(), before);
  EXPECT_EQ(message.RNextDate(), 0u);
}

TEST_F(FlattenedText, RandomRecurrencesReadBackAndOnlyMoveLater) {
  std::mt19937 random(75);
  for (int round = 0; round < 400; ++round) {
    const tDate start = D(1, 1, 2000) + tDate(86400) * (random() % 12000);
    const tRecurrenceRec r = qs_test::RandomRecurrence(random, start, true);
    message.New();
    message.WDescription(r);
    message.WStartDate(r.startDate);
    message.WEndDate(r.endDate);
    const std::string flat = Flat();
    message.New();
    ASSERT_TRUE(Read(flat)) << flat;
    const tRecurrenceRec back = Recurrence();
    const std::string what = "round " + std::to_string(round) + ": " + flat;
    EXPECT_EQ(back.NDaily, r.NDaily) << what;
    EXPECT_EQ(back.NMonthly, r.NMonthly) << what;
    EXPECT_EQ(back.LastDay, r.LastDay) << what;
    EXPECT_EQ(back.Day, r.Day) << what;
    EXPECT_EQ(back.N, r.NMonthly ? r.N : back.N) << what;
    EXPECT_EQ(back.DayOfWeek, r.NDaily ? back.DayOfWeek : r.DayOfWeek) << what;
    EXPECT_EQ(back.Forever, r.Forever) << what;
    EXPECT_EQ(back.Once, r.Once) << what;
    EXPECT_EQ(back.XTimes, r.XTimes) << what;
    EXPECT_EQ(back.X, r.XTimes ? r.X : back.X) << what;
    EXPECT_EQ(back.startDate, r.startDate) << what;
    EXPECT_EQ(back.endDate, r.endDate) << what;

    tRecurrenceRec walking = r;
    tDate date = r.startDate;
    for (int step = 0; step < 300 && date != 0; ++step) {
      const tDate next = CalculateNext(walking, date);
      ASSERT_TRUE(next == 0 || next > date) << what << " step " << step << ": " << Text(date) << " -> " << Text(next);
      if (!r.Forever && !r.XTimes && next != 0) ASSERT_LE(next, r.endDate) << what;
      date = next;
    }
    if (r.XTimes) {
      tRecurrenceRec counting = r;
      int occurrences = 1;
      for (tDate at = r.startDate; (at = CalculateNext(counting, at)) != 0;) ++occurrences;
      // Unless the dates ran past what a document holds, the count ran out.
      if (counting.X == 0) EXPECT_EQ(occurrences, r.X) << what;
    }
  }
}

TEST_F(FlattenedText, ANewMessageRecursMonthlyForEver) {
  CMessage::defaultStart = D(12, 4, 2024);
  message.New();
  tRecurrenceRec r = Recurrence();
  EXPECT_TRUE(r.NDaily && r.NMonthly && r.Forever);
  EXPECT_FALSE(r.LastDay || r.Once || r.XTimes || r.AvoidWeekends || message.RReverse());
  EXPECT_EQ(r.N, 1);
  EXPECT_EQ(r.X, 11);
  EXPECT_EQ(r.Day, 12);
  EXPECT_EQ(r.startDate, D(12, 4, 2024));
  EXPECT_EQ(CMessage::defaultStart, 0u);
  message.New();
  const tDate today = CurrentDate();
  EXPECT_EQ(message.RStartDate(), MakeDate(DayOf(today), int16_t(MonthOf(today) + 1), YearOf(today)));
}

}  // namespace
