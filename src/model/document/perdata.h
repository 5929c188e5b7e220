// The periods block of the document globals: the period numbering, the names of the
// periods of a year and the dates of the last 92 periods. It keeps the byte layout the
// document stores, so that it can be journalled and written back as it stands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/core/dates.h"

// A period number: year index × 100 + period in the year; 0 is no period.
using tPeriod = int16_t;

// Periods kept with balances, and the budgets around the current period.
inline constexpr int16_t kBalanceSlots = 92;  // slot 91 is the current period
inline constexpr int16_t kBudgetSlots = 48;   // slot 29 is the current period
inline constexpr int16_t kCurrentBalanceSlot = 91;
inline constexpr int16_t kCurrentBudgetSlot = 29;
inline constexpr int16_t kMaxPeriodsPerYear = 15;

// The periods block, 1,556 bytes. The date arrays are indexed by slot: slot 91 is the
// current period, slot 0 the period 91 before it.
#pragma pack(push, 2)
struct tPerData {
  int16_t PeriodsPerYear;
  tPeriod CurrentPeriod;
  uint8_t ClosedCount;  // closed, not yet purged, just before the first open period
  uint8_t OpenCount;    // open periods, ending with the current one
  unsigned char PeriodNames[kMaxPeriodsPerYear][5];  // P-strings of up to 4 characters
  uint8_t reserved;
  tDate OpenedDates[kBalanceSlots];  // 0: never opened
  tDate ClosedDates[kBalanceSlots];
  tDate PurgedDates[kBalanceSlots];
  tDate EndDates[kBalanceSlots];  // last day of the slot's period
  uint8_t AutoLock;               // opening a period also locks one more
  uint8_t LockedCount;            // locked periods, from the first open one
};
#pragma pack(pop)
static_assert(sizeof(tPerData) == 1556);
static_assert(offsetof(tPerData, PeriodNames) == 6);
static_assert(offsetof(tPerData, OpenedDates) == 82);
static_assert(offsetof(tPerData, EndDates) == 1186);
static_assert(offsetof(tPerData, AutoLock) == 1554);
