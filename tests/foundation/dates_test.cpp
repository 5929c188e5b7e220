#include "foundation/core/dates.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/text/pstring.h"
#include "platform/clock.h"

namespace {

using namespace std::chrono;

constexpr tDate kDay = 86'400;

// The stored value of a day's midnight, counted independently of the code under test.
tDate Midnight(int y, unsigned m, unsigned d) {
  auto daysSince1904 = (sys_days{year{y} / m / d} - sys_days{1904y / January / 1}).count();
  return tDate(int64_t(daysSince1904) * kDay);
}

struct MakeDateCase {
  int16_t day, month, year;
  tDate expected;
};

}  // namespace

TEST(MakeDate, DaysMonthsAndTwoDigitYears) {
  const MakeDateCase cases[] = {
      {1, 1, 1904, 0},  // the epoch, which also reads as no date
      {2, 1, 1904, kDay},
      {0, 0, 0, 0},  // no date
      {29, 2, 0, Midnight(2000, 2, 29)},
      {29, 2, 21, Midnight(2021, 3, 1)},  // no 29 February in 2021
      {15, 6, 41, Midnight(1941, 6, 15)},
      {15, 6, 99, Midnight(1999, 6, 15)},
      {15, 6, 40, 0},                        // past the stored range: no date
      {31, 12, 40, 0},
      {1, 1, 1850, 0},                       // before 1904: no date
      {7, 2, 2040, 0},                       // the first day that does not fit
      {1, 1, -1, Midnight(1999, 1, 1)},      // a negative year is still 2000 onwards
      {0, 1, 2020, Midnight(2019, 12, 31)},  // day 0 is the day before the 1st
      {31, 4, 2021, Midnight(2021, 5, 1)},
      {1, 13, 2021, Midnight(2022, 1, 1)},
      {60, 1, 2021, Midnight(2021, 3, 1)},
      {60, 1, 2020, Midnight(2020, 2, 29)},
      {1, 0, 2021, Midnight(2020, 12, 1)},
      {1, 3, 2000, Midnight(2000, 3, 1)},
      {6, 2, 2040, Midnight(2040, 2, 6)},  // the last whole day that fits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeDate(c.day, c.month, c.year), c.expected)
        << c.day << "/" << c.month << "/" << c.year;
  }
}

TEST(MakeExactDate, FieldsThatNameNoDayAreNoDateInsteadOfAnotherDay) {
  const MakeDateCase cases[] = {
      {31, 2, 2024, 0},
      {30, 2, 2024, 0},
      {29, 2, 2023, 0},
      {29, 2, 2024, Midnight(2024, 2, 29)},
      {29, 2, 0, Midnight(2000, 2, 29)},  // 2000 is a leap year
      {31, 4, 2021, 0},
      {30, 4, 2021, Midnight(2021, 4, 30)},
      {31, 12, 2021, Midnight(2021, 12, 31)},
      {0, 1, 2020, 0},
      {-1, 1, 2020, 0},
      {1, 0, 2021, 0},
      {1, 13, 2021, 0},
      {60, 1, 2021, 0},
      {0, 0, 0, 0},
      {1, 1, 0, Midnight(2000, 1, 1)},  // the two-digit year window still holds
      {1, 1, 41, Midnight(1941, 1, 1)},
      {1, 1, 1850, 0},
      {7, 2, 2040, 0},
      {INT16_MAX, INT16_MAX, INT16_MAX, 0},
      {INT16_MIN, INT16_MIN, INT16_MIN, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeExactDate(c.day, c.month, c.year), c.expected)
        << c.day << "/" << c.month << "/" << c.year;
  }
}

TEST(MakeDate, EveryDayOfTheRangeSplitsBackToItsFields) {
  for (sys_days day = sys_days{1904y / January / 1}; day <= sys_days{2040y / February / 6};
       day += days{1}) {
    year_month_day ymd{day};
    int16_t d = int16_t(unsigned(ymd.day()));
    int16_t m = int16_t(unsigned(ymd.month()));
    int16_t y = int16_t(int(ymd.year()));
    std::string label = std::to_string(d) + "/" + std::to_string(m) + "/" + std::to_string(y);
    tDate date = MakeDate(d, m, y);
    ASSERT_EQ(date, tDate((day - sys_days{1904y / January / 1}).count()) * kDay) << label;
    ASSERT_EQ(DayOf(date), d) << label;
    ASSERT_EQ(MonthOf(date), m) << label;
    ASSERT_EQ(YearOf(date), y) << label;
    ASSERT_EQ(HourOf(date), 0) << label;
    ASSERT_EQ(DayOfWeekOf(date), int16_t(weekday{day}.iso_encoding())) << label;
  }
}

TEST(DayOfWeekOf, MondayIsOneAndSundaySeven) {
  struct {
    int16_t day, month, year, expected;
  } cases[] = {
      {1, 1, 1904, 5},    // Friday
      {13, 12, 2026, 7},  // Sunday
      {14, 12, 2026, 1},  // Monday
      {29, 2, 2000, 2},   // Tuesday
      {1, 3, 2000, 3},    // Wednesday
  };
  for (const auto& c : cases)
    EXPECT_EQ(DayOfWeekOf(MakeDate(c.day, c.month, c.year)), c.expected)
        << c.day << "/" << c.month << "/" << c.year;
}

TEST(SecondsToDate64, SplitsDateAndTimeWithSundayFirstWeekdays) {
  using Fields = std::array<int16_t, 7>;  // year, month, day, hour, minute, second, weekday
  struct {
    tDate seconds;
    Fields expected;
  } cases[] = {
      {MakeDate(13, 12, 2026) + 23 * 3600 + 59 * 60 + 58, {2026, 12, 13, 23, 59, 58, 1}},
      {MakeDate(29, 2, 2024) + 7 * 3600 + 5 * 60 + 9, {2024, 2, 29, 7, 5, 9, 5}},
      {0, {1904, 1, 1, 0, 0, 0, 6}},
      {0xFFFFFFFF, {2040, 2, 6, 6, 28, 15, 2}},  // the last second a tDate holds
  };
  for (const auto& c : cases) {
    DateTimeRec f;
    SecondsToDate64(c.seconds, f);
    EXPECT_EQ((Fields{f.year, f.month, f.day, f.hour, f.minute, f.second, f.dayOfWeek}), c.expected)
        << c.seconds;
    Fields six;
    GetDMYHMS(c.seconds, six[2], six[1], six[0], six[3], six[4], six[5]);
    six[6] = c.expected[6];
    EXPECT_EQ(six, c.expected) << c.seconds;
  }
}

TEST(DateToSeconds64, CountsTheTimeOfDayAndDoesNotNormalise) {
  DateTimeRec fields;
  fields.year = 2021;
  fields.month = 2;
  fields.day = 30;  // left as it is: the same as 2 March
  fields.hour = 1;
  fields.minute = 2;
  fields.second = 3;
  int64_t seconds = 0;
  DateToSeconds64(fields, seconds);
  EXPECT_EQ(seconds, int64_t(Midnight(2021, 3, 2)) + 3723);

  // Beyond the 32-bit range the full count is kept; its low half is the stored value.
  fields = DateTimeRec{};
  fields.year = 2040;
  fields.month = 12;
  fields.day = 31;
  DateToSeconds64(fields, seconds);
  EXPECT_GT(seconds, int64_t(UINT32_MAX));

  // Months past the table count whole years and read nothing beyond it.
  for (int16_t month : {int16_t(13), int16_t(40), int16_t(-5), int16_t(0)}) {
    fields.year = 2021;
    fields.month = month;
    fields.day = 1;
    DateToSeconds64(fields, seconds);
    EXPECT_EQ(seconds, month >= 13 ? int64_t(Midnight(2022, 1, 1)) : int64_t(Midnight(2021, 1, 1)))
        << month;
  }
}

TEST(FixDateRec, CarriesDaysIntoMonthsAndMonthsIntoYears) {
  struct {
    int16_t year, month, day;
    int16_t wantYear, wantMonth, wantDay;
  } cases[] = {
      {2021, 4, 31, 2021, 5, 1},  {2021, 1, 60, 2021, 3, 1},   {2020, 1, 60, 2020, 2, 29},
      {2021, 13, 1, 2022, 1, 1},  {2021, 0, 15, 2020, 12, 15}, {2021, 25, 1, 2023, 1, 1},
      {2021, -1, 1, 2020, 11, 1}, {2021, 3, 0, 2021, 3, 0},    {2021, 3, -4, 2021, 3, -4},
      {1900, 2, 29, 1900, 3, 1},  {2000, 2, 29, 2000, 2, 29},  {2021, 12, 32, 2022, 1, 1},
      {2021, 1, 366, 2022, 1, 1},
  };
  for (const auto& c : cases) {
    DateTimeRec date;
    date.year = c.year;
    date.month = c.month;
    date.day = c.day;
    date.hour = 25;
    date.minute = 61;
    FixDateRec(date);
    EXPECT_EQ(date.year, c.wantYear) << c.day << "/" << c.month << "/" << c.year;
    EXPECT_EQ(date.month, c.wantMonth) << c.day << "/" << c.month << "/" << c.year;
    EXPECT_EQ(date.day, c.wantDay) << c.day << "/" << c.month << "/" << c.year;
    EXPECT_EQ(date.hour, 25) << "time fields are left alone";
    EXPECT_EQ(date.minute, 61);
  }
}

TEST(FixDateRec, ExtremeFieldsEndInRange) {
  DateTimeRec date;
  date.year = 2000;
  date.month = INT16_MIN;
  date.day = INT16_MAX;
  FixDateRec(date);
  EXPECT_GE(date.month, 1);
  EXPECT_LE(date.month, 12);
  EXPECT_GE(date.day, 1);
  EXPECT_LE(date.day, 31);
  // Nonsense dates give some value, without overflow or a read outside the month table.
  MakeDate(INT16_MAX, INT16_MAX, INT16_MAX);
  MakeDate(INT16_MIN, INT16_MIN, INT16_MIN);
}

TEST(DateConversions, UnixAndAbsoluteTimes) {
  EXPECT_EQ(TimeToDate32(0), Midnight(1970, 1, 1));
  EXPECT_EQ(Date32ToTime(Midnight(1970, 1, 1)), 0);
  EXPECT_EQ(Date32ToTime(0), -2'082'844'800);
  EXPECT_EQ(TimeToDate32(1'700'000'000), Midnight(2023, 11, 14) + 22 * 3600 + 13 * 60 + 20);
  EXPECT_EQ(Date32ToTime(TimeToDate32(1'700'000'000)), 1'700'000'000);

  EXPECT_EQ(AbsoluteToDate32(0.0), Midnight(2001, 1, 1));
  EXPECT_EQ(AbsoluteToDate32(59.9), Midnight(2001, 1, 1) + 59);
  EXPECT_EQ(AbsoluteToDate32(-0.5), Midnight(2001, 1, 1) - 1);
  EXPECT_EQ(AbsoluteToDate32(1'700'000'000 - 978'307'200.0), TimeToDate32(1'700'000'000));
  EXPECT_EQ(AbsoluteToDate32(std::numeric_limits<double>::quiet_NaN()), 0u);
  EXPECT_EQ(AbsoluteToDate32(std::numeric_limits<double>::infinity()), 0u);
  EXPECT_EQ(AbsoluteToDate32(-1e300), 0u);
}

TEST(YMDDate, EightDigitsYearMonthDay) {
  Str255 text;
  YMDDate(MakeDate(3, 3, 1992), text);
  EXPECT_EQ(PToStd(text), "19920303");
  YMDDate(0, text);
  EXPECT_EQ(PToStd(text), "19040101");
  YMDDate(MakeDate(31, 12, 2039) + 86'399, text);
  EXPECT_EQ(PToStd(text), "20391231");
}

namespace {

// Pins the clocks for one test and restores the system clock after it.
class PinnedClock : public testing::Test {
 protected:
  void SetUp() override { platform::SetClock(&clock_); }
  void TearDown() override { platform::SetClock(nullptr); }

  // Moves the test clock so that GetCurrentTicks answers exactly ticks.
  void SetTicks(uint32_t ticks) {
    clock_.SetMonotonicNanoseconds(0);
    uint64_t wanted = uint32_t(ticks - GetCurrentTicks());  // ticks of the clock itself
    clock_.SetMonotonicNanoseconds((wanted * 1'000'000'000 + 59) / 60);
    ASSERT_EQ(GetCurrentTicks(), ticks);
  }

  platform::TestClock clock_;
};

}  // namespace

TEST_F(PinnedClock, CurrentDateIsLocalMidnight) {
  struct {
    int64_t unixSeconds;
    int32_t offset;
    tDate expectedDate;
    tDate expectedTime;
  } cases[] = {
      // 14 November 2023 22:13:20 UTC.
      {1'700'000'000, 0, Midnight(2023, 11, 14), Midnight(2023, 11, 14) + 80'000},
      {1'700'000'000, 3600, Midnight(2023, 11, 14), Midnight(2023, 11, 14) + 83'600},
      // Two hours east it is already the next day.
      {1'700'000'000, 7200, Midnight(2023, 11, 15), Midnight(2023, 11, 15) + 800},
      // 15 November 2023 02:00 UTC; five hours west it is still the day before.
      {1'700'013'600, -5 * 3600, Midnight(2023, 11, 14), Midnight(2023, 11, 14) + 75'600},
      // Either side of local midnight in a zone with a half-hour offset.
      {1'700'006'400 - 19'800, 19'800, Midnight(2023, 11, 15), Midnight(2023, 11, 15)},
      {1'700'006'400 - 19'800 - 1, 19'800, Midnight(2023, 11, 14), Midnight(2023, 11, 15) - 1},
  };
  for (const auto& c : cases) {
    clock_.SetWallClock(c.unixSeconds, c.offset);
    EXPECT_EQ(CurrentDate(), c.expectedDate) << c.unixSeconds << " " << c.offset;
    EXPECT_EQ(CurrentDateTime(), c.expectedTime) << c.unixSeconds << " " << c.offset;
    EXPECT_EQ(CurrentDate(1), CurrentDate(0)) << "the flag changes nothing";
  }
}

TEST_F(PinnedClock, TicksAdvanceSixtyASecond) {
  SetTicks(1000);
  clock_.AdvanceNanoseconds(1'000'000'000);
  EXPECT_EQ(GetCurrentTicks(), 1060u);
  clock_.AdvanceNanoseconds(16'666'000);
  EXPECT_EQ(GetCurrentTicks(), 1060u) << "not yet a whole tick";
  clock_.AdvanceNanoseconds(1'000);
  EXPECT_EQ(GetCurrentTicks(), 1061u);
}

TEST_F(PinnedClock, WaitedTicksCountAcrossTheWrap) {
  struct {
    uint32_t now, start, n;
    bool expected;
  } cases[] = {
      {100, 100, 0, true},         {100, 40, 60, true},        {100, 41, 60, false},
      {100, 100, 1, false},        {16, 0xFFFFFFF0, 32, true},  // 32 ticks across the wrap
      {16, 0xFFFFFFF0, 33, false}, {0, 0xFFFFFFFF, 1, true},   {5, 6, 0, true},
  };
  for (const auto& c : cases) {
    SetTicks(c.now);
    EXPECT_EQ(TestWaitedTicks(c.start, c.n), c.expected)
        << "now " << c.now << " start " << c.start << " n " << c.n;
  }
}

// The system clock's zone is not looked up at every call, yet a change of TZ shows at the
// very next one, each call of a run alike: TZ set, changed, removed and set again, with
// other variables added and removed between (which move the environment's entries).
TEST(SystemClockLocalTime, FollowsAChangeOfTimeZoneAtOnce) {
  std::optional<std::string> saved;
  if (const char* zone = std::getenv("TZ")) saved = zone;
  // The offset the C library gives for the environment as it now is.
  auto expectedOffset = [] {
    tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return int64_t(local.tm_gmtoff);
  };
  struct Change {
    const char* variable;
    const char* value;  // null: removed
  };
  // Each step's changes are made together, with no call between. With no TZ, another
  // variable removed and TZ then added leaves the environment as long as it was.
  const std::vector<std::vector<Change>> steps = {
      {{"TZ", "UTC0"}},
      {{"QS_DATES_OTHER", "1"}},
      {{"TZ", "EST5"}},
      {{"TZ", nullptr}},
      {{"QS_DATES_OTHER", nullptr}, {"TZ", "IST-5:30"}},
      {{"QS_DATES_OTHER", "2"}},
      {{"TZ", "EST5"}},
      {{"QS_DATES_OTHER", nullptr}},
      {{"TZ", nullptr}},
      {{"TZ", "UTC0"}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    for (const Change& change : steps[i]) {
      if (change.value != nullptr)
        setenv(change.variable, change.value, 1);
      else
        unsetenv(change.variable);
    }
    const int64_t offset = expectedOffset();
    for (int call = 0; call < 3; ++call) {
      int64_t local = int64_t(CurrentDateTime());
      int64_t utc = int64_t(std::time(nullptr)) + 2'082'844'800;  // seconds since 1904
      EXPECT_NEAR(double(local - utc), double(offset), 2.0) << "step " << i << " call " << call;
    }
  }
  if (saved)
    setenv("TZ", saved->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// The environment changed in place, as setenv and unsetenv may leave it within the same
// array: a variable taken out and TZ put last, the array as long as before.
TEST(SystemClockLocalTime, FollowsATimeZoneWrittenIntoTheSameEnvironmentArray) {
  char** const saved = environ;
  char other[] = "QS_DATES_OTHER=1";
  char zone[] = "TZ=IST-5:30";
  char plain[] = "QS_DATES_PLAIN=1";
  char* entries[] = {plain, other, nullptr, nullptr};
  environ = entries;
  auto offsetNow = [] {
    return int64_t(CurrentDateTime()) - (int64_t(std::time(nullptr)) + 2'082'844'800);
  };
  tzset();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int64_t system = local.tm_gmtoff;
  EXPECT_NEAR(double(offsetNow()), double(system), 2.0) << "no TZ";
  entries[1] = zone;  // the other variable gone, TZ added at the end
  EXPECT_NEAR(double(offsetNow()), 19'800.0, 2.0) << "TZ in the other's place";
  entries[1] = nullptr;  // TZ gone, the array one shorter
  EXPECT_NEAR(double(offsetNow()), double(system), 2.0) << "TZ removed";
  environ = saved;
  tzset();
}

TEST(Delays, SleepAtLeastAsLongAsAsked) {
  auto start = steady_clock::now();
  SleepMilliseconds(20);
  EXPECT_GE(steady_clock::now() - start, milliseconds(20));
  start = steady_clock::now();
  DelayTicks(2);
  EXPECT_GE(steady_clock::now() - start, milliseconds(33));
  SleepMilliseconds(0);
  DelayTicks(0);
}
