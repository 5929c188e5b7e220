// Period pop-ups: the lists of periods built from the periods model, the arithmetic that
// turns a period into its item number and back for each kind of list, and the rebuilding
// of every pop-up when a period opens.
#include "model/ledgers/periodmenus.h"

#include <algorithm>
#include <vector>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/periods.h"

namespace {

// Presents runs of accounting periods as pop-up menus and keeps those menus in step with the
// periods model. A builder appends items tagged with their period number and, for the six period
// kinds, records its arguments in the pop-up. The matching encoder and decoder never look at the
// menu: they count from the list's first period, so they must allow for the same omissions and
// separators as the builder. Each pop-up registers itself in a shared list, which
// RefreshPeriodPopups walks to replay the recorded builders; it has to run after the periods block
// has changed. Builders append to whatever the menu already holds.
constexpr int16_t kWideEnough = 240;
constexpr int16_t kWideEnoughLargeText = 270;
constexpr int16_t kLargeText = 12;
constexpr int16_t kBudgetPeriodsAhead = 18;
// Lists longer than the period slots are bad requests, not lists to build.
constexpr int16_t kMostItems = 400;

// A function static is built on first use, so a pop-up constructed during static initialisation
// still finds the list ready.
std::vector<CPeriodPopup*>& LivePopups() {
  static std::vector<CPeriodPopup*> popups;
  return popups;
}

std::string LongText(tPeriod p) {
  Str255 name;
  gPeriods.LongName(p, name);
  return PToStd(name);
}

std::string ShortText(tPeriod p) {
  Str255 name;
  gPeriods.ShortName(p, name);
  return PToStd(name);
}

// Short names never carry an end date. Adding one widens the pop-up to 240 points, or 270 from
// text size 12 up, and nothing here narrows it again.
std::string PeriodText(CPeriodPopup& popup, tPeriod p, bool longNames, bool endDates) {
  if (!longNames) return ShortText(p);
  std::string text = LongText(p);
  if (endDates) {
    Str255 date;
    ShortDate(gPeriods.REndDate(p), date);
    text += " ends " + PToStd(date);
    int16_t wide = popup.textSize >= kLargeText ? kWideEnoughLargeText : kWideEnough;
    if (popup.width < wide) popup.width = wide;
  }
  return text;
}

// The first unpurged period: the open and closed periods end at the current one.
tPeriod FirstUnpurged() {
  tPerData& data = *gPeriods.Data();
  if (gPeriods.CurrentPeriod() == 0) return 0;
  // Counts back from the current period, itself included: at 306 with 4 open and 2 closed the step
  // is 1 - 6 = -5, which gives 301.
  return gPeriods.Offset(gPeriods.CurrentPeriod(), int16_t(1 - data.OpenCount - data.ClosedCount));
}

tPeriod OldestSlotPeriod() {
  return gPeriods.BalIndexToPer(0);
}

// The unpurged list leaves out the oldest slot's period; when it lies inside the list
// the items after it move up one.
bool UnpurgedSkipsInside() {
  // True while the list starts at or before that period; once the period has been purged, the list
  // starts after it and nothing is skipped.
  return gPeriods.LastPurged() < OldestSlotPeriod();
}

void Remember(CPeriodPopup& popup, int16_t kind, bool longNames, bool endDates, int16_t limit) {
  popup.periodKind = kind;
  popup.longNames = longNames;
  popup.endDates = endDates;
  popup.limit = limit;
}

// The periods from `first` to `last`, at most kMostItems of them.
template <typename Visit>
void WalkPeriods(tPeriod first, tPeriod last, Visit visit) {
  // A first period of 0 means there are no periods, and Offset would never move on from it.
  if (first < 1 || first > last) return;
  int16_t n = 0;
  for (tPeriod p = first; p <= last && n < kMostItems; p = gPeriods.Offset(p, 1), ++n) visit(p);
}

}  // namespace

CPeriodPopup::CPeriodPopup() {
  // Registered by address, which holds because the class cannot be copied and the destructor takes
  // the entry out; a pointer left behind would be followed by the next RefreshPeriodPopups.
  LivePopups().push_back(this);
}

CPeriodPopup::~CPeriodPopup() {
  auto& popups = LivePopups();
  popups.erase(std::remove(popups.begin(), popups.end(), this), popups.end());
}

void CPeriodPopup::Select(int16_t item) {
  selected = menu.Item(item) ? item : int16_t(0);
}

// --- Builders ---

void AppendUnlockedPerNames(CPeriodPopup& popup, bool longNames, bool endDates) {
  Remember(popup, kUnlockedPeriodKind, longNames, endDates, 0);
  // The tag is what a rebuild reads the choice from. When as many periods are locked as are open,
  // FirstOpen(true) lies one past the current period and the list stays empty.
  WalkPeriods(gPeriods.FirstOpen(true), gPeriods.CurrentPeriod(),
              [&](tPeriod p) { popup.menu.Append(PeriodText(popup, p, longNames, endDates), p); });
}

void AppendOpenPerNames(CPeriodPopup& popup, bool longNames, bool endDates) {
  Remember(popup, kOpenPeriodKind, longNames, endDates, 0);
  WalkPeriods(gPeriods.FirstOpen(), gPeriods.CurrentPeriod(), [&](tPeriod p) {
    // A locked period keeps its place as a disabled item, because OpenPerEncode counts straight
    // from the first open period.
    if (gPeriods.PeriodIsLocked(p)) {
      int16_t item = popup.menu.Append(ShortText(p) + " [locked]", p);
      popup.menu.SetEnabled(item, false);
    } else {
      popup.menu.Append(PeriodText(popup, p, longNames, endDates), p);
    }
  });
}

void AppendUnpurgedPerNames(CPeriodPopup& popup, bool longNames, bool endDates) {
  Remember(popup, kUnpurgedPeriodKind, longNames, endDates, 0);
  const tPeriod oldest = OldestSlotPeriod();
  WalkPeriods(FirstUnpurged(), gPeriods.CurrentPeriod(), [&](tPeriod p) {
    // The encoder and decoder allow for this omission through UnpurgedSkipsInside, so the two must
    // change together.
    if (p == oldest) return;
    int16_t item = popup.menu.Append(PeriodText(popup, p, longNames, endDates), p);
    // Periods before slot 0 have no dates in the block, so they are shown but cannot be chosen.
    if (p < oldest) popup.menu.SetEnabled(item, false);
  });
}

void AppendOnePeriod(CPeriodPopup& popup, tPeriod p) {
  Remember(popup, kOnePeriodKind, false, false, 0);
  Str255 date;
  ShortDate(gPeriods.REndDate(p), date);
  popup.menu.Append(LongText(p) + " ends " + PToStd(date), p);
}

void AppendIOPerNames(CPeriodPopup& popup, int16_t limit) {
  if (limit != kRangeToBudgets) limit = kRangeToCurrent;
  Remember(popup, kRangePeriodKind, true, false, limit);
  const tPeriod current = gPeriods.CurrentPeriod();
  const tPeriod last =
      limit == kRangeToBudgets ? gPeriods.Offset(current, kBudgetPeriodsAhead) : current;
  const tPeriod firstBudget = gPeriods.FirstAccessibleBudget();
  WalkPeriods(gPeriods.FirstPeriodWithBals(), last, [&](tPeriod p) {
    int16_t item = popup.menu.Append(LongText(p), p);
    // Disabled instead of left out, so that IOPerEncode can number items by plain distance.
    if (limit == kRangeToBudgets && p < firstBudget) popup.menu.SetEnabled(item, false);
  });
  popup.Select(1);
}

// The count does two jobs: it caps the periods walked, and from 93 up it also carries the range 18
// periods past the current one.
void AppendSafePerNames(CPeriodPopup& popup, int16_t count) {
  Remember(popup, kSafePeriodKind, true, false, count);
  if (count < 1) return;
  const tPeriod current = gPeriods.CurrentPeriod();
  const tPeriod last = count < 93 ? current : gPeriods.Offset(current, kBudgetPeriodsAhead);
  const tPeriod oldest = OldestSlotPeriod();
  const int16_t ppy = gPeriods.NumPeriods();
  int16_t walked = 0;
  WalkPeriods(gPeriods.FirstPeriodWithBals(), last, [&](tPeriod p) {
    // The oldest slot's period uses up one of the count even though it is left out: a count of 5
    // starting there gives 4 items.
    if (walked++ >= count || p == oldest) return;
    // The test on the menu's count keeps the list from opening with a separator when it starts at
    // period 1.
    if (CPeriods::PMonthOf(p) == 1 && popup.yearSeparators && popup.menu.Count() > 0)
      popup.menu.AppendSeparator();
    int16_t item = popup.menu.Append(LongText(p), p);
    SetPeriodIcon(popup, item, p, current, ppy);
  });
  popup.Select(1);
}

// Tags here are years, not periods, and no kind is remembered, so a pop-up holding just years
// keeps kNoPeriodKind and rebuilds pass over it. Newest first is the order YearNameDecode counts
// in.
void AppendYearNames(CPeriodPopup& popup) {
  const tPeriod current = gPeriods.CurrentPeriod();
  const tPeriod first = gPeriods.FirstPeriodWithBals();
  if (current < 1 || first < 1 || current < first) return;
  for (int16_t year = CPeriods::PYearOf(current); year >= CPeriods::PYearOf(first); --year) {
    Str255 name;
    gPeriods.YearName(year, name);
    popup.menu.Append(PToStd(name), year);
  }
  popup.Select(1);
}

void AppendAllPerNames(CPeriodPopup& popup) {
  for (int16_t n = 1; n <= gPeriods.NumPeriods() && n <= kMaxPeriodsPerYear; ++n) {
    Str255 name;
    gPeriods.GetPerName(n, name);
    popup.menu.Append(PToStd(name), n);
  }
}

// --- Encoders and decoders ---

int16_t UnlockedPerEncode(tPeriod p) {
  // With 303 to 306 open and 303 locked, the list starts at 304, so 305 is 2 - 1 + 1 = item 2. The
  // locked 303 comes out as 0, the number for no choice.
  return int16_t(gPeriods.Difference(gPeriods.FirstOpen(), p) - gPeriods.Data()->LockedCount + 1);
}

tPeriod UnlockedPerDecode(int16_t item) {
  tPeriod base = gPeriods.FirstOpen(true);
  // The item is not checked against the list's length: a number past its end decodes to a period
  // after the current one.
  return base == 0 ? tPeriod(0) : gPeriods.Offset(base, int16_t(item - 1));
}

int16_t OpenPerEncode(tPeriod p) {
  return int16_t(gPeriods.Difference(gPeriods.FirstOpen(), p) + 1);
}

tPeriod OpenPerDecode(int16_t item) {
  tPeriod base = gPeriods.FirstOpen();
  return base == 0 ? tPeriod(0) : gPeriods.Offset(base, int16_t(item - 1));
}

int16_t UnpurgedPerEncode(tPeriod p) {
  int16_t item = int16_t(gPeriods.Difference(FirstUnpurged(), p) + 1);
  // When the list would start at the omitted period, the next one has distance 1 and so number 2,
  // but stands first; taking one off gives item 1.
  return UnpurgedSkipsInside() ? int16_t(item - 1) : item;
}

tPeriod UnpurgedPerDecode(int16_t item) {
  tPeriod base = FirstUnpurged();
  if (base == 0) return 0;
  return gPeriods.Offset(base, int16_t(item - 1 + (UnpurgedSkipsInside() ? 1 : 0)));
}

int16_t IOPerEncode(tPeriod p) {
  return int16_t(gPeriods.Difference(gPeriods.FirstPeriodWithBals(), p) + 1);
}

tPeriod IOPerDecode(int16_t item) {
  tPeriod base = gPeriods.FirstPeriodWithBals();
  return base == 0 ? tPeriod(0) : gPeriods.Offset(base, int16_t(item - 1));
}

// A separator takes an item number, so each year counts s more. From 305 with 12 periods and
// separators, 305 to 312 are items 1 to 8, the separator is 9, and 401 is 13 * 1 + 1 - 5 + 1 = 10.
// When the first period is the omitted one, k moves the numbers down by one.
int16_t SafePerEncode(tPeriod p, const CPeriodPopup& popup) {
  const tPeriod f = gPeriods.FirstPeriodWithBals();
  const int16_t s = popup.yearSeparators ? 1 : 0;
  const int16_t k = f == OldestSlotPeriod() ? 1 : 0;
  return int16_t((gPeriods.NumPeriods() + s) * (CPeriods::PYearOf(p) - CPeriods::PYearOf(f)) +
                 CPeriods::PMonthOf(p) - CPeriods::PMonthOf(f) + 1 - k);
}

tPeriod SafePerDecode(int16_t item, const CPeriodPopup& popup) {
  const tPeriod f = gPeriods.FirstPeriodWithBals();
  if (f == 0) return 0;
  const int16_t s = popup.yearSeparators ? 1 : 0;
  const int16_t k = f == OldestSlotPeriod() ? 1 : 0;
  // Count in years of PeriodsPerYear + s items, the year of f starting at its period.
  const int16_t perYear = int16_t(gPeriods.NumPeriods() + s);
  if (perYear <= 0) return 0;
  // Undoes SafePerEncode: item 10 from 305 gives n = 13, so one year on and period 1, which is
  // 401; item 9 gives n = 12 and period 13, the separator's place.
  int32_t n = int32_t(item) - 1 + k + CPeriods::PMonthOf(f) - 1;
  if (n < 0) return 0;
  int32_t year = CPeriods::PYearOf(f) + n / perYear;
  int32_t per = n % perYear + 1;
  if (per > gPeriods.NumPeriods()) return 0;  // a separator
  return tPeriod(year * 100 + per);
}

tPeriod YearNameDecode(int16_t item) {
  const tPeriod current = gPeriods.CurrentPeriod();
  if (item < 1 || current == 0) return 0;
  if (item == 1) return current;
  // With the current period 405 and 12 periods a year, item 2 becomes 312.
  int32_t year = CPeriods::PYearOf(current) - (item - 1);
  if (year < 0) return 0;
  return tPeriod(year * 100 + gPeriods.NumPeriods());
}

void SetPeriodIcon(CPeriodPopup& popup, int16_t item, tPeriod p, tPeriod current, int16_t ppy) {
  // Periods of a coming year have a negative age and share "Y" with the years before last. With
  // 405 current, 312 of a 12-period year gets "EOLY".
  const int16_t age = int16_t(CPeriods::PYearOf(current) - CPeriods::PYearOf(p));
  std::string name = age == 0 ? "TY" : age == 1 ? "LY" : "Y";
  if (CPeriods::PMonthOf(p) == ppy) name = "EO" + name;
  popup.menu.SetImage(item, name);
}

// --- Rebuilding ---

namespace {

tPeriod DecodeSelected(const CPeriodPopup& popup) {
  const int16_t item = popup.selected;
  if (item < 1) return 0;
  switch (popup.periodKind) {
    case kUnlockedPeriodKind:
      return UnlockedPerDecode(item);
    case kOpenPeriodKind:
      return OpenPerDecode(item);
    case kUnpurgedPeriodKind:
      return UnpurgedPerDecode(item);
    case kRangePeriodKind:
      return IOPerDecode(item);
    case kSafePeriodKind:
      return SafePerDecode(item, popup);
    default:
      return 0;
  }
}

int16_t EncodePeriod(const CPeriodPopup& popup, tPeriod p) {
  switch (popup.periodKind) {
    case kUnlockedPeriodKind:
      return UnlockedPerEncode(p);
    case kOpenPeriodKind:
      return OpenPerEncode(p);
    case kUnpurgedPeriodKind:
      return UnpurgedPerEncode(p);
    case kRangePeriodKind:
      return IOPerEncode(p);
    case kSafePeriodKind:
      return SafePerEncode(p, popup);
    default:
      return 0;
  }
}

}  // namespace

void RebuildPeriodPopup(CPeriodPopup& popup) {
  if (popup.periodKind == kNoPeriodKind || popup.periodKind == kOnePeriodKind) return;
  // The chosen item's own period: the decoders already see the periods as they are now,
  // and an item number of the old list may stand for another period in them.
  const platform::MenuItem* selectedItem = popup.menu.Item(popup.selected);
  // Taken before Clear, while the old item can still be read. An item tagged 0 falls back on the
  // arithmetic.
  const tPeriod chosen =
      selectedItem && selectedItem->tag ? tPeriod(selectedItem->tag) : DecodeSelected(popup);
  // The builders append, so without this the new list would follow the old one.
  popup.menu.Clear();
  popup.selected = 0;
  switch (popup.periodKind) {
    case kUnlockedPeriodKind:
      AppendUnlockedPerNames(popup, popup.longNames, popup.endDates);
      break;
    case kOpenPeriodKind:
      AppendOpenPerNames(popup, popup.longNames, popup.endDates);
      break;
    case kUnpurgedPeriodKind:
      AppendUnpurgedPerNames(popup, popup.longNames, popup.endDates);
      break;
    case kRangePeriodKind:
      AppendIOPerNames(popup, popup.limit);
      break;
    case kSafePeriodKind:
      AppendSafePerNames(popup, popup.limit);
      break;
    default:
      return;
  }
  // Replaces the item 1 that the range and safe builders select. With nothing chosen before, their
  // item 1 stands and the other kinds show none; a chosen period whose number is no longer in the
  // list leaves none selected.
  if (chosen != 0) popup.Select(EncodePeriod(popup, chosen));
}

void (*gRefreshWindows)() = nullptr;

void RefreshPeriodPopups() {
  // A rebuild must not create or destroy a pop-up, as that would change the list while it is being
  // walked.
  for (CPeriodPopup* popup : LivePopups()) RebuildPeriodPopup(*popup);
  if (gRefreshWindows) gRefreshWindows();
}
