// Calendar time as the program stores it: a tDate counts local wall-clock seconds since
// 1 January 1904 (0: no date), so a stored date never moves with the time zone or
// daylight saving. Here are making and splitting dates, today's date, conversions to
// and from other clocks, and the tick clock (1/60 s since the program loaded) that
// times busy cursors, idling and delays.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

// Unsigned 32-bit: 1 January 1904 to 6 February 2040 06:28:15; arithmetic on it wraps.
using tDate = uint32_t;

struct DateTimeRec {
  int16_t year = 0;   // four digits
  int16_t month = 0;  // 1-12
  int16_t day = 0;    // 1-31
  int16_t hour = 0;
  int16_t minute = 0;
  int16_t second = 0;
  int16_t dayOfWeek = 0;  // 1 Sunday to 7 Saturday
};

// Midnight of that day; 0 when all three are 0. Years 41-99 mean 1941-1999, years
// below 41 mean 2000 onwards, years of 100 or more are taken as they are. Month and
// day overflow into the following months (31 April is 1 May; day 0 is the day before
// the 1st). A day outside 1904 to 6 February 2040 cannot be stored: it is logged as an
// error and gives 0 (no date) rather than wrapping to another day.
tDate MakeDate(int16_t day, int16_t month, int16_t year);
// The same day without any overflow: 0 when the fields name no day of the calendar
// (month 0 or 13, day 0, 31 February), so a date someone wrote never becomes another.
tDate MakeExactDate(int16_t day, int16_t month, int16_t year);

// Seconds since 1904 of the fields as they stand (no normalisation).
void DateToSeconds64(const DateTimeRec& date, int64_t& seconds);
void SecondsToDate64(uint32_t seconds, DateTimeRec& date);
// Brings month and day into range, carrying into months and years.
void FixDateRec(DateTimeRec& date);

// The flag has no effect.
tDate CurrentDate(uint8_t flag = 0);      // today, local midnight
tDate CurrentDateTime(uint8_t flag = 0);  // now, local time

int16_t DayOf(tDate date);
int16_t MonthOf(tDate date);
int16_t YearOf(tDate date);
int16_t HourOf(tDate date);
int16_t DayOfWeekOf(tDate date);  // 1 Monday to 7 Sunday
void GetDMYHMS(tDate date, int16_t& day, int16_t& month, int16_t& year, int16_t& hour,
               int16_t& minute, int16_t& second);

// From seconds since 1 January 2001 (fractions dropped; not a number gives 0).
tDate AbsoluteToDate32(double absoluteTime);
tDate TimeToDate32(int64_t unixTime);
int64_t Date32ToTime(tDate date);

// "YYYYMMDD".
void YMDDate(tDate date, StringPtr text);
// The user's short date with a four-digit year cut to two.
void ShorterDate(tDate date, StringPtr text);
// A date typed by the user, read with the locale's conventions; 0 when unreadable.
tDate StringToDate(ConstStringPtr text);

// Ticks of 1/60 s since the program loaded; wraps after about 828 days.
uint32_t GetCurrentTicks();
// Whether n ticks have passed since start, across a wrap of the counter.
bool TestWaitedTicks(uint32_t start, uint32_t n);
void DelayTicks(uint32_t ticks);
void SleepMilliseconds(uint32_t milliseconds);
