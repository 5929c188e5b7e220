// The financial periods of the open document: period numbering and arithmetic, period
// and year names, the dates of the last 92 periods, which periods are open, closed,
// locked and purged, the slots of the ledgers' balance and budget arrays, and which
// period a date falls into. The data is the periods block of the document globals, to
// which the document binds gPeriods while it is open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "model/document/perdata.h"
#include "platform/mactypes.h"

// Year names are kept for at most this many years.
inline constexpr int16_t kMaxYearNames = 51;

class CPeriods {
 public:
  CPeriods() = default;
  CPeriods(const CPeriods&) = delete;
  CPeriods& operator=(const CPeriods&) = delete;

  // Binds the object to a periods block, or with null to an empty block of its own
  // (no current period); no year names.
  void IPeriods(tPerData* data);
  tPerData* Data() const { return data_; }

  // A fresh document: 12 periods a year, current period 101 opened today and ending
  // 31 January of this year, names "P1" to "P15", years named after four calendar years.
  void SetDefaults();

  int16_t NumPeriods() const { return data_->PeriodsPerYear; }
  void SetNumPeriods(int16_t count) { data_->PeriodsPerYear = count; }
  int16_t NumYears() const { return int16_t(yearNames_.size()); }
  tPeriod CurrentPeriod() const { return data_->CurrentPeriod; }
  tPeriod LastAccessibleBalance() const { return data_->CurrentPeriod; }

  // Names. Outputs are P-strings.
  void GetPerName(int16_t n, StringPtr out) const;  // "yrEnd" for 99, "?" out of range
  void SetPerName(int16_t n, ConstStringPtr name);  // cut to 4 characters
  void ShortName(tPeriod p, StringPtr out) const;   // "-" for no period
  void YearName(int16_t year, StringPtr out) const;
  void SetYearName(int16_t year, ConstStringPtr name);  // cut to 9 characters
  // Keeps the first count names (0 to 51), adding empty ones.
  void SetNumYears(int16_t count);
  void LongName(tPeriod p, StringPtr out) const;        // "P3:2020"
  bool YearNamesChanged() const { return yearNamesChanged_; }
  // Year names are kept in the open document as General records of prefix 'Y': the
  // Description holds the name, Long the year index. Reading replaces the names by the
  // stored ones in year order; writing stores the names as one session transaction, so
  // that the next read gives them back. Both clear the changed mark; both answer false,
  // changing nothing, while no document is open.
  bool ReadYearNames();
  bool WriteYearNames();

  // Period queries.
  tPeriod FirstOpen(bool unlocked = false) const;
  tPeriod LastLocked() const;
  tPeriod LastPurged() const;
  tPeriod FirstPeriodWithBals() const;
  tPeriod FirstAccessibleBudget() const;
  tPeriod LastAccessibleBudget() const;

  // Periods are stepped through their linear index, counting years of
  // PeriodsPerYear + extra periods (extra 0 or 1).
  tPeriod Offset(tPeriod p, int16_t n, int16_t extra = 0) const;
  int16_t Difference(tPeriod a, tPeriod b, int16_t extra = 0) const;
  static int16_t PYearOf(tPeriod p) { return int16_t(p / 100); }
  static int16_t PMonthOf(tPeriod p) { return int16_t(p % 100); }
  static tPeriod FirstPerOfYear(tPeriod p) { return tPeriod(PYearOf(p) * 100 + 1); }

  // Slots of the balance (0-91) and budget (0-47) arrays; not range-checked.
  int16_t PerToBalIndex(tPeriod p) const;
  int16_t PerToBudIndex(tPeriod p) const;
  // The period held in a balance slot.
  tPeriod BalIndexToPer(int16_t slot) const;

  bool GoodPeriod(tPeriod p) const;
  bool PeriodIsOpen(tPeriod p) const;
  bool PeriodIsLocked(tPeriod p) const;
  bool PeriodIsPurged(tPeriod p) const;
  bool IsValidPeriod(tPeriod p) const;

  // Dates of a period's slot; 0 outside the 92 slots.
  tDate ROpenedDate(tPeriod p) const;
  tDate RClosedDate(tPeriod p) const;
  tDate RPurgedDate(tPeriod p) const;
  tDate REndDate(tPeriod p) const;  // logs a slot outside the 92
  void WEndDate(tPeriod p, tDate date);
  tDate GetYearEndDate(tPeriod p) const;
  tDate ClampedCurrentDate() const;

  // Dates to periods. With `unlocked`, a date in a locked period gives the first
  // unlocked period.
  tPeriod FindPeriod(tDate date, bool unlocked) const;
  tPeriod CurrentPeriodByDate() const;
  tPeriod DateToBudPer(tDate date) const;

 private:
  int16_t PeriodsPerYear(int16_t extra = 0) const;
  int16_t Linear(tPeriod p, int16_t extra = 0) const;
  tPeriod FromLinear(int32_t n, int16_t extra = 0) const;

  tPerData empty_ = {};
  tPerData* data_ = &empty_;
  std::vector<std::string> yearNames_;  // year index i's name, at most 9 bytes
  bool yearNamesChanged_ = false;
};

// The open document's periods; bound to no document while none is open.
extern CPeriods gPeriods;

// Counts a name on to the next year: the number at the end and the number before each
// "/" go up by one, carries dropped at the number's start ("2019/20" → "2020/21",
// "99" → "00"). The name never grows.
void CountOnName(StringPtr name);

// Whether a date fits period p; unless quiet, the user may accept a date outside it.
// The date is not changed.
bool CheckDateVsPeriod(tDate& date, tPeriod p, bool quiet);
