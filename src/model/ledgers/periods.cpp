// The periods model. Period numbers are year × 100 + period, and every step over them
// goes through the linear index year × periods-per-year + period − 1, so that the
// period after the last of a year is period 1 of the next. The block's four date arrays
// are indexed by slot, slot 91 always being the current period.
#include "model/ledgers/periods.h"

#include <cstring>
#include <string>

#include "foundation/core/alerts.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"

// Answers questions about accounting periods from one tPerData block, which gPeriods points at. A
// period's state is not stored with it but follows from the counts: back from the current period
// come the open periods, then the closed, then the purged, and the locked ones are the oldest of
// the open. Slots are relative to the current period too, so whoever moves CurrentPeriod must also
// shift the date arrays. Year names are kept outside the block, with a flag that tells when they
// have changed. A current period of 0 means that no period exists yet.
CPeriods gPeriods;

namespace {

constexpr tDate kSecondsPerDay = 86400;
constexpr tDate kMonthOfSeconds = 31 * kSecondsPerDay;
// Not a real period: number 99 of a year, as in 399, is named as its year end.
constexpr int16_t kYearEndPeriodName = 99;
constexpr size_t kYearNameLength = 9;
constexpr int16_t kBudgetPeriodsBeyond = 18;
constexpr int16_t kBudgetPeriodsBack = 29;

const char kDateOutOfRange[] = "Date is out of range";
const char kDateBeforeOpen[] =
    "This date is before any open period. If you use a date that does not match the period "
    "it may make some reconciliations difficult. Are you really sure you want to use this "
    "date?";
const char kDateAfterOpen[] =
    "This date is after the latest open period. If you use a date that does not match the "
    "period it may make some reconciliations difficult. Are you really sure you want to use "
    "this date?";

bool SlotInRange(int16_t slot) { return slot >= 0 && slot < kBalanceSlots; }

void LogEndDateOutOfRange() { ConsoleOutput("[ERROR] REndDate per out of range"); }

// The last day of the month before `month` of `year` (months past 12 carry on).
tDate LastDayBefore(int16_t month, int16_t year) { return MakeDate(0, month, year); }

}  // namespace

// Without a block the model works on its own empty one, so data_ is not left null. The year names
// are emptied too and have to be set after this call.
void CPeriods::IPeriods(tPerData* data) {
  empty_ = {};
  data_ = data ? data : &empty_;
  yearNames_.clear();
  yearNamesChanged_ = false;
}

void CPeriods::SetDefaults() {
  data_->PeriodsPerYear = 12;
  // Year 1, not year 0, so the names below start one calendar year back: in 2020 they are 2019 to
  // 2022, and year 1 is 2020.
  data_->CurrentPeriod = 101;
  data_->ClosedCount = 0;
  data_->OpenCount = 1;
  for (int16_t n = 1; n <= kMaxPeriodsPerYear; ++n) {
    Str15 name;
    psprintf(name, "P%d", n);
    SetPerName(n, name);
  }
  for (int16_t slot = 0; slot < kBalanceSlots; ++slot) {
    data_->OpenedDates[slot] = 0;
    data_->ClosedDates[slot] = 0;
    data_->PurgedDates[slot] = 0;
    data_->EndDates[slot] = 0;
  }
  tDate today = CurrentDate();
  int16_t year = YearOf(today);
  data_->OpenedDates[kCurrentBalanceSlot] = today;
  data_->EndDates[kCurrentBalanceSlot] = MakeDate(31, 1, year);
  yearNames_.clear();
  for (int16_t y = 0; y < 4; ++y) yearNames_.push_back(std::to_string(year - 1 + y));
  yearNamesChanged_ = true;
}

// A damaged block must not divide by zero or index past the names.
int16_t CPeriods::PeriodsPerYear(int16_t extra) const {
  int16_t ppy = data_->PeriodsPerYear;
  if (ppy < 1 || ppy > kMaxPeriodsPerYear) ppy = 12;
  return int16_t(ppy + extra);
}

// With 12 periods a year 312 becomes 47 and 401 becomes 48, so steps cross the year end evenly. A
// value made with one extra must go back through FromLinear with the same extra.
int16_t CPeriods::Linear(tPeriod p, int16_t extra) const {
  return int16_t(PYearOf(p) * PeriodsPerYear(extra) + PMonthOf(p) - 1);
}

// Division truncates towards zero, so a negative index gives 0 or less: -1 gives 0 and -5 gives
// -4. Callers can therefore test for a period below 1.
tPeriod CPeriods::FromLinear(int32_t n, int16_t extra) const {
  int16_t ppy = PeriodsPerYear(extra);
  return tPeriod((n / ppy) * 100 + n % ppy + 1);
}

tPeriod CPeriods::Offset(tPeriod p, int16_t n, int16_t extra) const {
  // 0 stands for no period and stays 0 whatever the step.
  if (p == 0) return 0;
  return FromLinear(Linear(p, extra) + n, extra);
}

// Positive when b is the later: from 311 to 402 is 12 + 2 - 11 = 3.
int16_t CPeriods::Difference(tPeriod a, tPeriod b, int16_t extra) const {
  return int16_t(PeriodsPerYear(extra) * (PYearOf(b) - PYearOf(a)) + PMonthOf(b) - PMonthOf(a));
}

// Not clamped: a future period lands above slot 91 and one more than 91 periods back below 0, so
// the result needs a range check before it indexes an array.
int16_t CPeriods::PerToBalIndex(tPeriod p) const {
  return int16_t(kCurrentBalanceSlot + Difference(CurrentPeriod(), p));
}

int16_t CPeriods::PerToBudIndex(tPeriod p) const {
  return int16_t(kCurrentBudgetSlot + Difference(CurrentPeriod(), p));
}

tPeriod CPeriods::BalIndexToPer(int16_t slot) const {
  return Offset(CurrentPeriod(), int16_t(slot - kCurrentBalanceSlot));
}

// Names.

void CPeriods::GetPerName(int16_t n, StringPtr out) const {
  if (n == kYearEndPeriodName) {
    // Five characters, one more than a stored name can give, so the caller's buffer needs six
    // bytes.
    StdToP("yrEnd", out);
  } else if (n >= 1 && n <= data_->PeriodsPerYear && n <= kMaxPeriodsPerYear) {
    const unsigned char* name = data_->PeriodNames[n - 1];
    out[0] = name[0] <= 4 ? name[0] : 4;  // a damaged length reads no further than its 5 bytes
    std::memcpy(out + 1, name + 1, out[0]);
  } else {
    StdToP("?", out);
  }
}

void CPeriods::SetPerName(int16_t n, ConstStringPtr name) {
  if (n < 1 || n > kMaxPeriodsPerYear) return;
  CopyPStringLL(name, data_->PeriodNames[n - 1], 5);
}

void CPeriods::ShortName(tPeriod p, StringPtr out) const {
  if (p >= 1) {
    GetPerName(PMonthOf(p), out);
  } else {
    StdToP("-", out);
  }
}

// The year just past the last stored one gets a name counted on from it, which is how a new year
// is proposed; years further on get an empty name.
void CPeriods::YearName(int16_t year, StringPtr out) const {
  int16_t count = NumYears();
  if (year >= 0 && year < count) {
    StdToP(yearNames_[year], out);
  } else if (year == count && count > 0) {
    StdToP(yearNames_[count - 1], out);
    CountOnName(out);
  } else {
    out[0] = 0;
  }
}

void CPeriods::SetYearName(int16_t year, ConstStringPtr name) {
  if (year < 0 || year >= kMaxYearNames) QS_FAIL("SetYearName");
  unsigned char cut[kYearNameLength + 1];
  // Names are cut to nine characters, the tenth byte being the length.
  CopyPStringLL(name, cut, sizeof cut);
  // Setting a year beyond the end leaves empty names for the years between.
  if (year >= NumYears()) yearNames_.resize(size_t(year) + 1);
  yearNames_[year] = PToStd(cut);
  yearNamesChanged_ = true;
}

void CPeriods::SetNumYears(int16_t count) {
  if (count < 0 || count > kMaxYearNames) QS_FAIL("SetNumYears");
  yearNames_.resize(size_t(count));
  yearNamesChanged_ = true;
}

void CPeriods::LongName(tPeriod p, StringPtr out) const {
  if (p < 1) {
    StdToP("-", out);
    return;
  }
  // YearName overwrites its output, so the year needs a buffer of its own before it is joined on,
  // as in "Mar:2024".
  Str255 yearName;
  ShortName(p, out);
  YearName(PYearOf(p), yearName);
  ConcatCtoPString(out, ":");
  ConcatPStrings(out, yearName);
}

// Period queries.

tPeriod CPeriods::FirstOpen(bool unlocked) const {
  if (CurrentPeriod() == 0) return 0;
  // At 306 with 4 open, 41 + 1 - 4 = 38, which is 303; one locked period moves the first unlocked
  // to 304. With none open the result is the period after the current one, so the open range is
  // empty.
  int32_t n = Linear(CurrentPeriod()) + 1 - data_->OpenCount;
  if (unlocked) n += data_->LockedCount;
  return FromLinear(n);
}

tPeriod CPeriods::LastLocked() const {
  if (CurrentPeriod() == 0 || data_->LockedCount == 0) return 0;
  return FromLinear(Linear(FirstOpen()) + data_->LockedCount - 1);
}

tPeriod CPeriods::LastPurged() const {
  if (CurrentPeriod() == 0) return 0;
  // At 306 with 4 open and 2 closed, 41 - 6 = 35, which is 212. A new document at 101 with one
  // open period gives 12, the last of year 0, and not the 0 that means no periods.
  return FromLinear(Linear(CurrentPeriod()) - data_->OpenCount - data_->ClosedCount);
}

// Finds the start by the dates in the slots and not by the counts alone, so purged periods that
// carry a purge date can still be included.
tPeriod CPeriods::FirstPeriodWithBals() const {
  tPeriod lastPurged = LastPurged();
  if (lastPurged == 0) return 0;
  int16_t slot = PerToBalIndex(lastPurged);
  // The last purged period may lie outside the slots, so it is brought inside before the arrays
  // are read.
  if (slot < 0) slot = 0;
  if (slot >= kBalanceSlots) slot = kCurrentBalanceSlot;
  if (slot >= 2) {
    while (slot > 1 && data_->PurgedDates[slot] != 0) --slot;
  }
  // Slots never opened are passed over, at most up to the current one. A new document starts at
  // slot 90, finds it unopened and ends at 91, its period 101.
  int16_t first = slot;
  while (first < kCurrentBalanceSlot && data_->OpenedDates[first] == 0) ++first;
  // Without the end of the slot before it, the first period has no known start.
  if (lastPurged != 111 && lastPurged != 112 && first <= 60 && first > 0 &&
      data_->EndDates[first - 1] == 0) {
    ++first;
  }
  return BalIndexToPer(first);
}

tPeriod CPeriods::FirstAccessibleBudget() const {
  if (CurrentPeriod() == 0) return 1;
  tPeriod p = Offset(CurrentPeriod(), -kBudgetPeriodsBack);
  // From 201 the 29 steps back reach -4, so the first period with a budget becomes 1.
  return p < 1 ? 1 : p;
}

tPeriod CPeriods::LastAccessibleBudget() const {
  // The year equal to NumYears() is still allowed, since YearName can count its name on from the
  // last; later years have none, so the period is drawn back.
  tPeriod p = Offset(CurrentPeriod(), kBudgetPeriodsBeyond);
  while (p > 0 && PYearOf(p) > NumYears()) p = Offset(p, -1);
  return p;
}

bool CPeriods::GoodPeriod(tPeriod p) const {
  // Slot 0 is refused even when it holds dates, as the unpurged and safe pop-ups leave its period
  // out.
  int16_t slot = PerToBalIndex(p);
  return slot >= 1 && slot <= kCurrentBalanceSlot && data_->OpenedDates[slot] != 0;
}

bool CPeriods::PeriodIsOpen(tPeriod p) const {
  if (CurrentPeriod() == 0) return p == 0;
  return FirstOpen() <= p && p <= CurrentPeriod();
}

bool CPeriods::PeriodIsLocked(tPeriod p) const {
  // Locked periods are open ones too; PeriodIsOpen alone does not tell whether a period is
  // unlocked.
  return PeriodIsOpen(p) && p < FirstOpen(true);
}

bool CPeriods::PeriodIsPurged(tPeriod p) const {
  if (CurrentPeriod() == 0) return p <= 0;
  return p <= LastPurged();
}

// Bounds the future but not the past: at 306 the last valid period is 412, while old periods pass
// whether or not they still have a slot. With no current period nothing passes, since p must also
// be at least 100.
bool CPeriods::IsValidPeriod(tPeriod p) const {
  if (CurrentPeriod() == 0) {
    if (p > 0) return false;
  } else if (Difference(CurrentPeriod(), p) > kBudgetPeriodsBeyond) {
    return false;
  }
  int16_t per = PMonthOf(p);
  return per >= 1 && per <= data_->PeriodsPerYear && p >= 100 && p <= 9999;
}

// Dates.

// The date arrays are only 2-aligned inside the block, so they are read member by member.
tDate CPeriods::ROpenedDate(tPeriod p) const {
  int16_t slot = PerToBalIndex(p);
  // A 0 can mean either no slot or a date never set.
  return SlotInRange(slot) ? data_->OpenedDates[slot] : 0;
}

tDate CPeriods::RClosedDate(tPeriod p) const {
  int16_t slot = PerToBalIndex(p);
  return SlotInRange(slot) ? data_->ClosedDates[slot] : 0;
}

tDate CPeriods::RPurgedDate(tPeriod p) const {
  int16_t slot = PerToBalIndex(p);
  return SlotInRange(slot) ? data_->PurgedDates[slot] : 0;
}

tDate CPeriods::REndDate(tPeriod p) const {
  int16_t slot = PerToBalIndex(p);
  if (!SlotInRange(slot)) {
    LogEndDateOutOfRange();
    return 0;
  }
  return data_->EndDates[slot];
}

void CPeriods::WEndDate(tPeriod p, tDate date) {
  int16_t slot = PerToBalIndex(p);
  // Reading outside the slots gives 0, but a write there would be lost, so it fails.
  if (!SlotInRange(slot)) QS_FAIL("WEndDate");
  data_->EndDates[slot] = date;
}

tDate CPeriods::GetYearEndDate(tPeriod p) const {
  tDate firstEnd = REndDate(FirstPerOfYear(p));
  // The day before the same month's first, a calendar year on.
  return LastDayBefore(MonthOf(firstEnd), int16_t(YearOf(firstEnd) + 1));
}

tDate CPeriods::ClampedCurrentDate() const {
  tDate today = CurrentDate();
  tDate end = REndDate(CurrentPeriod());
  // An end date of 0 is unknown and must not hold today's date back.
  return end != 0 && today > end ? end : today;
}

// Walks back from the current period to the first one whose predecessor ended before the date, so
// an end date belongs to its own period and a date past the current end gives the current period.
// With unlocked set, the walk stops at the first unlocked period.
tPeriod CPeriods::FindPeriod(tDate date, bool unlocked) const {
  if (CurrentPeriod() == 0) return 0;
  tPeriod candidate = CurrentPeriod();
  tPeriod firstUnlocked = FirstOpen(true);
  for (;;) {
    if (unlocked && (PeriodIsLocked(candidate) || candidate < FirstOpen())) return firstUnlocked;
    int16_t slotBefore = int16_t(PerToBalIndex(candidate) - 1);
    // Stays 0 when there is no earlier slot. Like an unset end date, that lies before any real
    // date and ends the walk at this period.
    tDate endBefore = 0;
    if (SlotInRange(slotBefore)) {
      endBefore = data_->EndDates[slotBefore];
    } else {
      LogEndDateOutOfRange();
    }
    if (endBefore < date) return candidate;
    candidate = Offset(candidate, -1);
    if (candidate <= 0 || PerToBalIndex(candidate) < 0) return FirstOpen(unlocked);
  }
}

tPeriod CPeriods::CurrentPeriodByDate() const { return FindPeriod(CurrentDate(), true); }

// Periods after the current one have no stored end dates, so each is taken to end with the next
// calendar month. If the current one ends 30 November, 15 January falls two periods on. Dates
// beyond the 18th period give that period.
tPeriod CPeriods::DateToBudPer(tDate date) const {
  if (CurrentPeriod() == 0) return 0;
  tDate currentEnd = REndDate(CurrentPeriod());
  if (date <= currentEnd) return FindPeriod(date, false);
  tPeriod p = CurrentPeriod();
  int16_t month = MonthOf(currentEnd);
  int16_t year = YearOf(currentEnd);
  for (int16_t step = 0; step < kBudgetPeriodsBeyond; ++step) {
    p = Offset(p, 1);
    // A thirteenth period shares the calendar month of the twelfth.
    if (PMonthOf(p) != 13 && ++month > 12) {
      month = 1;
      ++year;
    }
    if (LastDayBefore(int16_t(month + 1), year) >= date) return p;
  }
  return p;
}

// Counts on the number before each slash as well as the last one: "1998/99" becomes "1999/00". The
// length never changes, so "99" becomes "00", and a part that does not end in a digit stays as it
// is.
void CountOnName(StringPtr name) {
  int16_t at = name[0];
  while (at >= 1) {
    // Increase the number ending at `at`, carrying leftwards through its digits.
    for (int16_t digit = at; digit >= 1; --digit) {
      unsigned char& c = name[digit];
      if (c >= '0' && c <= '8') {
        ++c;
        break;
      }
      if (c != '9') break;
      c = '0';
    }
    // Then the number just before the next "/" to the left.
    --at;
    while (at >= 1 && name[at] != '/') --at;
    --at;
  }
}

// True when the date fits or the user accepts it. Quiet turns each question into a refusal, and
// the date itself is not changed.
bool CheckDateVsPeriod(tDate& date, tPeriod p, bool quiet) {
  const tPerData& data = *gPeriods.Data();
  int16_t slot = gPeriods.PerToBalIndex(p);
  tDate endBefore = 0;
  if (SlotInRange(int16_t(slot - 1))) {
    endBefore = data.EndDates[slot - 1];
  } else {
    LogEndDateOutOfRange();
  }
  if (date <= endBefore) {
    if (quiet || !NoYesAlert(kDateOutOfRange, kDateBeforeOpen)) return false;
  } else if (endBefore == 0) {
    // The period before is unknown: a date long before this period's end is suspect.
    if (!SlotInRange(slot)) {
      LogEndDateOutOfRange();
    } else if (data.EndDates[slot] > date && data.EndDates[slot] - date > kMonthOfSeconds) {
      if (quiet || !NoYesAlert(kDateOutOfRange, kDateBeforeOpen)) return false;
    }
  }
  // For a period without a slot the end reads as 0, so a real date goes on to the question about
  // late dates.
  if (date <= gPeriods.REndDate(p)) return true;
  if (quiet) return false;
  return NoYesAlert(kDateOutOfRange, kDateAfterOpen);
}
