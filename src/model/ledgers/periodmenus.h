// The pop-up menus of periods that every window picking a period shows: six kinds of
// period list, each with an encoder from period to item number and a decoder back, the
// list of financial years and the period names of a year. A pop-up remembers how its list
// was built, so that every period pop-up can be rebuilt, keeping its chosen period, when
// the periods change.
#pragma once

#include <cstdint>

#include "model/document/perdata.h"
#include "platform/menu.h"

enum : int16_t {
  kNoPeriodKind = 0,
  kUnlockedPeriodKind = 1,  // first unlocked to current
  kOpenPeriodKind = 2,      // first open to current, locked ones disabled
  kUnpurgedPeriodKind = 3,  // first unpurged to current, without the oldest slot's period
  kOnePeriodKind = 4,       // one given period
  kRangePeriodKind = 5,     // from the first period with balances (AppendIOPerNames)
  kSafePeriodKind = 6,      // the same without the oldest slot's period (AppendSafePerNames)
};

// The limits of a range pop-up: up to the current period, or on into the budgets.
inline constexpr int16_t kRangeToCurrent = 92;
inline constexpr int16_t kRangeToBudgets = 48;

// A pop-up menu of periods with what its list was built from. Every pop-up alive is
// rebuilt by RefreshPeriodPopups.
class CPeriodPopup {
 public:
  CPeriodPopup();
  ~CPeriodPopup();
  CPeriodPopup(const CPeriodPopup&) = delete;
  CPeriodPopup& operator=(const CPeriodPopup&) = delete;

  platform::Menu menu;
  int16_t selected = 0;  // the chosen item; 0 for none
  int16_t width = 0;     // points
  int16_t textSize = 0;
  int16_t periodKind = kNoPeriodKind;
  bool longNames = false;
  bool endDates = false;
  bool yearSeparators = false;  // from the pop-up's template
  int16_t limit = 0;            // kinds 5 and 6

  // Selects an item; a number that names no item selects none.
  void Select(int16_t item);
};

void AppendUnlockedPerNames(CPeriodPopup& popup, bool longNames, bool endDates);
void AppendOpenPerNames(CPeriodPopup& popup, bool longNames, bool endDates);
void AppendUnpurgedPerNames(CPeriodPopup& popup, bool longNames, bool endDates);
void AppendOnePeriod(CPeriodPopup& popup, tPeriod p);
void AppendIOPerNames(CPeriodPopup& popup, int16_t limit);
void AppendSafePerNames(CPeriodPopup& popup, int16_t count);
void AppendYearNames(CPeriodPopup& popup);
void AppendAllPerNames(CPeriodPopup& popup);

// Period to item number and back; a decoder gives 0 while its list has no base period.
int16_t UnlockedPerEncode(tPeriod p);
tPeriod UnlockedPerDecode(int16_t item);
int16_t OpenPerEncode(tPeriod p);
tPeriod OpenPerDecode(int16_t item);
int16_t UnpurgedPerEncode(tPeriod p);
tPeriod UnpurgedPerDecode(int16_t item);
int16_t IOPerEncode(tPeriod p);
tPeriod IOPerDecode(int16_t item);
int16_t SafePerEncode(tPeriod p, const CPeriodPopup& popup);
tPeriod SafePerDecode(int16_t item, const CPeriodPopup& popup);
// Item 1 is the current period, item k the last period of the year k - 1 years before.
tPeriod YearNameDecode(int16_t item);

// The image of a period's item: this year, last year or an older one, and whether it
// ends its year.
void SetPeriodIcon(CPeriodPopup& popup, int16_t item, tPeriod p, tPeriod current, int16_t ppy);

// Rebuilds a period pop-up's list and selects the period it showed; a pop-up of one
// period or of no period kind is left alone.
void RebuildPeriodPopup(CPeriodPopup& popup);
// Rebuilds every period pop-up alive, then asks the windows to redraw.
void RefreshPeriodPopups();
// Set by the window layer to redraw its windows after the pop-ups change.
extern void (*gRefreshWindows)();
