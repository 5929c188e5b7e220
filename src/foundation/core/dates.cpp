// tDate arithmetic and the tick clock. Making a date uses the stored format's own
// arithmetic (every fourth year a leap year, modulo 2^32), on which existing documents
// depend; splitting a date uses the proleptic Gregorian calendar. The two agree over
// the whole range of a tDate, 2000 being a leap year in both.
#include "foundation/core/dates.h"

#include "foundation/core/log.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "platform/clock.h"

extern "C" char** environ;

namespace {

constexpr int64_t kSecondsPerDay = 86'400;
constexpr int64_t kSecondsPerYear = 365 * kSecondsPerDay;
constexpr int64_t kUnixEpochSince1904 = 2'082'844'800;       // 1 January 1970
constexpr double kAbsoluteEpochSince1904 = 3'061'152'000.0;  // 1 January 2001
constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days from 1 January 1904 to 1 January 1970.
constexpr std::chrono::days kDaysBefore1970{kUnixEpochSince1904 / kSecondsPerDay};

int FloorDiv(int a, int b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool IsGregorianLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Two-digit years: 41-99 the 1900s, anything below 41 the 2000s; 100 on as it stands.
int WindowedYear(int year) {
  if (year >= 41 && year <= 99) return year + 1900;
  if (year < 41) return year + 2000;
  return year;
}

int MonthLength(int year, int month) {
  return kMonthLengths[month - 1] + (month == 2 && IsGregorianLeapYear(year));
}

// Month into 1-12, moving whole years.
void NormaliseMonth(int& year, int& month) {
  int years = FloorDiv(month - 1, 12);
  year += years;
  month -= years * 12;
}

DateTimeRec Split(tDate date) {
  DateTimeRec fields;
  SecondsToDate64(date, fields);
  return fields;
}

constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;

uint32_t TicksAt(uint64_t nanoseconds) {
  uint64_t ticks = nanoseconds / kNanosecondsPerSecond * 60 +
                   nanoseconds % kNanosecondsPerSecond * 60 / kNanosecondsPerSecond;
  return uint32_t(ticks);
}

uint32_t TickBase() {
  static const uint32_t base = TicksAt(platform::MonotonicNanoseconds());
  return base;
}

// Reads the tick base while the program loads.
[[maybe_unused]] const uint32_t loadTicks = TickBase();

// getenv("TZ") without its walk of the whole environment at every call: the entry found
// last is taken again while the environment array and that entry (or, with no TZ, the
// array's end and the entry before it) are still where they were. Setting or removing a
// variable replaces an entry pointer or moves the entries, so a change of TZ is seen at
// the next call; several changes between two calls that put the same last entry back at
// the same end (one removed, TZ added, the last one removed and set again) would hide it.
const char* ZoneVariable() {
  struct Seen {
    char** base = nullptr;
    size_t index = 0;             // of the TZ entry, or of the array's terminating null
    const char* entry = nullptr;  // the TZ entry; null when there is none
    const char* before = nullptr;  // with no TZ, the entry before the end (null for none)
  };
  thread_local Seen seen;
  char** base = environ;
  if (base == nullptr) return nullptr;
  if (base == seen.base && base[seen.index] == seen.entry) {
    if (seen.entry != nullptr) {
      if (std::strncmp(seen.entry, "TZ=", 3) == 0) return seen.entry + 3;
    } else if ((seen.index == 0 ? nullptr : base[seen.index - 1]) == seen.before) {
      return nullptr;
    }
  }
  size_t i = 0;
  for (; base[i] != nullptr; ++i) {
    if (std::strncmp(base[i], "TZ=", 3) == 0) {
      seen = {base, i, base[i], nullptr};
      return base[i] + 3;
    }
  }
  seen = {base, i, nullptr, i == 0 ? nullptr : base[i - 1]};
  return nullptr;
}

// The system clock's zone offset costs a system call (the zone file is checked each time),
// so each thread keeps the offset taken within the current wall-clock second: a zone or
// daylight-saving change, which falls on a whole second, shows from the next second on, and
// a change of TZ at once.
platform::WallClockTime SystemLocalNow() {
  struct ZoneCheck {
    bool taken = false;
    int64_t second = 0;
    int32_t offset = 0;
    bool hadTZ = false;
    std::string tz;
  };
  thread_local ZoneCheck check;
  using namespace std::chrono;
  int64_t second = floor<seconds>(system_clock::now().time_since_epoch()).count();
  const char* tz = ZoneVariable();
  if (!check.taken || second != check.second || (tz != nullptr) != check.hadTZ ||
      (tz != nullptr && check.tz != tz)) {
    platform::WallClockTime now = platform::SystemClock::Instance().WallClockNow();
    check.taken = true;
    check.second = now.unixSeconds;
    check.offset = now.utcOffsetSeconds;
    check.hadTZ = tz != nullptr;
    check.tz = tz != nullptr ? tz : "";
    return now;
  }
  return {second, check.offset};
}

}  // namespace

void DateToSeconds64(const DateTimeRec& date, int64_t& seconds) {
  int64_t year = date.year;
  int64_t total = (year - 1904) * kSecondsPerYear;
  for (int m = 1; m < date.month && m <= 12; ++m) total += kMonthLengths[m - 1] * kSecondsPerDay;
  total += (year - 1901) / 4 * kSecondsPerDay;
  total += (date.day - 1) * kSecondsPerDay;
  if (year % 4 == 0 && date.month >= 3) total += kSecondsPerDay;
  total += date.hour * 3600 + date.minute * 60 + date.second;
  seconds = total;
}

void FixDateRec(DateTimeRec& date) {
  int year = date.year;
  int month = date.month;
  int day = date.day;
  for (;;) {
    NormaliseMonth(year, month);
    int length = MonthLength(year, month);
    if (day <= length) break;
    day -= length;
    ++month;
  }
  NormaliseMonth(year, month);
  date.year = int16_t(year);
  date.month = int16_t(month);
  date.day = int16_t(day);
}

tDate MakeDate(int16_t day, int16_t month, int16_t year) {
  if (day == 0 && month == 0 && year == 0) return 0;
  DateTimeRec date;
  date.year = int16_t(WindowedYear(year));
  date.month = month;
  date.day = day;
  FixDateRec(date);
  int64_t seconds = 0;
  DateToSeconds64(date, seconds);
  // The stored format ends on 6 February 2040; a day outside it would wrap to another
  // day silently, so it is refused as no date.
  if (date.year < 1904 || seconds < 0 || seconds > int64_t(UINT32_MAX)) {
    ConsoleOutput("[ERROR] date out of range: %d/%d/%d", int(day), int(month), int(date.year));
    return 0;
  }
  return tDate(seconds);
}

tDate MakeExactDate(int16_t day, int16_t month, int16_t year) {
  if (month < 1 || month > 12 || day < 1 || day > MonthLength(WindowedYear(year), month)) return 0;
  return MakeDate(day, month, year);
}

void SecondsToDate64(uint32_t seconds, DateTimeRec& date) {
  using namespace std::chrono;
  sys_days day{days{seconds / kSecondsPerDay} - kDaysBefore1970};
  year_month_day ymd{day};
  int64_t secondOfDay = seconds % kSecondsPerDay;
  date.year = int16_t(int(ymd.year()));
  date.month = int16_t(unsigned(ymd.month()));
  date.day = int16_t(unsigned(ymd.day()));
  date.hour = int16_t(secondOfDay / 3600);
  date.minute = int16_t(secondOfDay / 60 % 60);
  date.second = int16_t(secondOfDay % 60);
  date.dayOfWeek = int16_t(weekday{day}.c_encoding() + 1);
}

tDate CurrentDateTime(uint8_t) {
  platform::Clock& clock = platform::CurrentClock();
  platform::WallClockTime now;
  if (&clock == &platform::SystemClock::Instance()) {
    now = SystemLocalNow();
  } else {
    now = clock.WallClockNow();  // a stand-in clock is only read, never costly
  }
  return tDate(now.unixSeconds + now.utcOffsetSeconds + kUnixEpochSince1904);
}

tDate CurrentDate(uint8_t flag) {
  tDate now = CurrentDateTime(flag);
  return tDate(now - now % kSecondsPerDay);
}

int16_t DayOf(tDate date) {
  return Split(date).day;
}
int16_t MonthOf(tDate date) {
  return Split(date).month;
}
int16_t YearOf(tDate date) {
  return Split(date).year;
}
int16_t HourOf(tDate date) {
  return Split(date).hour;
}

int16_t DayOfWeekOf(tDate date) {
  int16_t sundayFirst = Split(date).dayOfWeek;
  return sundayFirst == 1 ? 7 : int16_t(sundayFirst - 1);
}

void GetDMYHMS(tDate date, int16_t& day, int16_t& month, int16_t& year, int16_t& hour,
               int16_t& minute, int16_t& second) {
  DateTimeRec fields = Split(date);
  day = fields.day;
  month = fields.month;
  year = fields.year;
  hour = fields.hour;
  minute = fields.minute;
  second = fields.second;
}

tDate AbsoluteToDate32(double absoluteTime) {
  double seconds = std::trunc(absoluteTime + kAbsoluteEpochSince1904);
  // Beyond what an int64 holds (or not a number) there is no sensible date.
  if (!(std::fabs(seconds) < 9.2e18)) return 0;
  return tDate(int64_t(seconds));
}

tDate TimeToDate32(int64_t unixTime) {
  return tDate(unixTime + kUnixEpochSince1904);
}

int64_t Date32ToTime(tDate date) {
  return int64_t(date) - kUnixEpochSince1904;
}

void YMDDate(tDate date, StringPtr text) {
  DateTimeRec fields = Split(date);
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04d%02d%02d", fields.year, fields.month, fields.day);
  CopyCtoPstr(digits, text, 255);
}

void ShorterDate(tDate date, StringPtr text) {
  ShortDate(date, text);
  int n = text[0];
  auto digit = [&](int i) { return text[i] >= '0' && text[i] <= '9'; };
  if (n >= 8 && digit(n) && digit(n - 1) && digit(n - 2) && digit(n - 3) && !digit(n - 4)) {
    text[n - 3] = text[n - 1];
    text[n - 2] = text[n];
    text[0] = static_cast<unsigned char>(n - 2);
  }
}

tDate StringToDate(ConstStringPtr text) {
  return NumberFormatter().PtoD(text);
}

uint32_t GetCurrentTicks() {
  return TicksAt(platform::MonotonicNanoseconds()) - TickBase();
}

bool TestWaitedTicks(uint32_t start, uint32_t n) {
  // Unsigned subtraction counts across a wrap of the counter.
  uint32_t elapsed = GetCurrentTicks() - start;
  return elapsed >= n;
}

void DelayTicks(uint32_t ticks) {
  std::this_thread::sleep_for(
      std::chrono::nanoseconds(uint64_t(ticks) * kNanosecondsPerSecond / 60));
}

void SleepMilliseconds(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
