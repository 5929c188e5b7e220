// The simple year window and the full periods window. Both write the periods block of the
// open document and the year names in one journalled operation, so that what the window
// was accepted with is what the saved document holds, even before any period is opened.
#include "setup/newdoc/yearsetup.h"

#include <algorithm>
#include <cstdio>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "app/windows/windowfactory.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "lists/grid/gridembed.h"
#include "lists/stringlist.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "setup/newdoc/textcut.h"

// Two modal forms set the financial year, and each asks for the other by setting gSwitchYearSetup
// and pressing its default button. RunYearSetup reads the flag once ModalForm returns and opens
// the other form. The writing is done in After, which writes nothing when the flag is set. Both
// forms write through JournalledSetUp into the shared gPeriods block. The full form edits copies
// of the names, held in two string lists that CPeriodsList grids show, and a change in the period
// grid comes back through the form's ItemHit to rebuild the first open period menu.
bool gSwitchYearSetup = false;

namespace {

constexpr int16_t kPeriodsCommand = 12508;
constexpr int16_t kPeriodSessionKind = 19;
constexpr int16_t kYearMenuEntries = 8;
constexpr int16_t kFirstSetUpPeriod = 201;

// The entry of a month menu whose text starts with the name; 1 when none does.
int16_t MonthEntryStartingWith(CForm* form, int16_t menu, const std::string& name) {
  MFormPopup* popup = form->GetPopup(menu);
  if (!popup || name.empty()) return 1;
  // A prefix match, because the stored period names were cut to four bytes: a stored "Sept" finds
  // an entry reading "September". The comparison respects case, and the first match wins.
  for (int16_t n = 1; n <= popup->MenuItemCount(); ++n)
    if (popup->MenuItemText(n).compare(0, name.size(), name) == 0) return n;
  return 1;
}

std::string PeriodName(int16_t n) {
  Str255 name;
  gPeriods.GetPerName(n, name);
  return PToStd(name);
}

// The twelve names of a month menu from the entry first, wrapping after the twelfth.
std::string MonthFrom(CForm* form, int16_t menu, int16_t first, int16_t offset) {
  MFormPopup* popup = form->GetPopup(menu);
  if (!popup || popup->MenuItemCount() < 12) return {};
  // Entries count from 1, so the sum is taken from 0 and shifted back. With first 7, offset 0
  // gives (6 + 0) % 12 + 1 = 7 and offset 6 gives (6 + 6) % 12 + 1 = 1. A menu with fewer than
  // twelve entries gives an empty name instead of reading past its end.
  return CutOnCharacter(popup->MenuItemText(int16_t((first - 1 + offset) % 12 + 1)),
                        CPeriodsList::kPeriodNameBytes);
}

// "2025" with January first, else "2025/26".
std::string YearName(int year, bool januaryFirst) {
  char text[16];
  // The second year is taken modulo 100 to keep two digits, so 2099 gives "2099/00".
  if (januaryFirst)
    std::snprintf(text, sizeof text, "%04d", year);
  else
    std::snprintf(text, sizeof text, "%04d/%02d", year, (year + 1) % 100);
  return text;
}

// The periods block and the year names change as one journalled operation.
template <typename Change>
void JournalledSetUp(const Change& change) {
  RecordQueries& records = Records();
  const int32_t session = records.BeginSessionTransaction(kPeriodSessionKind);
  // The change gets the live block, not a copy, so it must run between the start of the session
  // and JournalPeriods, which comes after so that it sees the changed block. The year names are
  // written separately, inside the same session.
  change(*gPeriods.Data());
  records.JournalPeriods();
  gPeriods.WriteYearNames();
  records.EndSessionTransaction(session);
}

// A fresh structure: no period has dates but those the window sets.
void ClearSlots(tPerData& data) {
  // CurrentPeriod and OpenCount are not touched here: both callers set them straight after, along
  // with the two slots they open. Clearing must come first, or it would wipe those dates.
  for (int16_t slot = 0; slot < kBalanceSlots; ++slot) {
    data.OpenedDates[slot] = 0;
    data.ClosedDates[slot] = 0;
    data.PurgedDates[slot] = 0;
    data.EndDates[slot] = 0;
  }
  data.ClosedCount = 0;
  data.LockedCount = 0;
}

}  // namespace

// ---- the simple year window ----

void CYearSetup::Setup(CObject* data) {
  CForm::Setup(data);
  // The month has to be selected before the year menu is built, since BuildYearMenu names its
  // entries from it. That call also sets shownMonth, which the default year is then taken from.
  SelectMenuItem(kFirstMonth, MonthEntryStartingWith(this, kFirstMonth, PeriodName(1)));
  BuildYearMenu();
  SelectMenuItem(kYear, DefaultYearItem(shownMonth));
  // Shown: the full window is the only road to other than twelve periods.
  ShowItem(kMoreOptions);
}

void CYearSetup::BuildYearMenu() {
  auto* popup = dynamic_cast<CPopup*>(GetPopup(kYear));
  if (!popup) return;
  // The clamp keeps the month usable when the menu has no valid selection.
  const int16_t month = std::clamp<int16_t>(SelectedMenuItem(kFirstMonth), 1, 12);
  // The old selection is read before the entries are deleted. An empty menu means a first build,
  // which starts at the default year.
  int16_t selected = popup->MenuItemCount() > 0 ? popup->SelectedItem() : DefaultYearItem(month);
  // Left at the year today fell in, the choice follows the new first month; one the user
  // made stays.
  if (popup->MenuItemCount() > 0 && selected == DefaultYearItem(shownMonth)) selected = DefaultYearItem(month);
  // Updated only after the comparison above, which needs the month the old entries were built for.
  // In March, going from first month 1 to 7 moves a default choice from entry 7 to 6, while a
  // chosen entry 5 stays 5.
  shownMonth = month;
  const bool january = month == 1;
  const int thisYear = YearOf(CurrentDate());
  popup->PDelAllItems();
  for (int16_t n = 1; n <= kYearMenuEntries; ++n) {
    Str255 entry;
    // In 2025 the eight entries run from 2019 to 2026, and entry 7 is 2025. After turns the entry
    // back into a year with the same 7, so the two must change together.
    StdToP(YearName(thisYear - 7 + n, january), entry);
    popup->PAppendMenu(entry);
    // A name holding menu metacharacters is set as it stands.
    popup->PSetItem(n, entry);
  }
  popup->SelectItem(std::clamp<int16_t>(selected, 1, kYearMenuEntries));
}

// Entry n names the year starting in the first month of this calendar year less 7 plus n:
// entry 7 when that month has come this year, else 6.
int16_t CYearSetup::DefaultYearItem(int16_t firstMonth) {
  // In March 2025 a year starting in July gives 6, the entry "2024/25"; from July on it gives 7,
  // "2025/26".
  return MonthOf(CurrentDate()) >= firstMonth ? 7 : 6;
}

void CYearSetup::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  // Item 0 rebuilds the menu too, not just a new first month. The names change form with the
  // month: "2025" for January, "2025/26" for the others.
  if (item == 0 || item == kFirstMonth) BuildYearMenu();
  if (item == kMoreOptions) {
    // The flag goes up before the default button is hit, because After reads it to know that
    // nothing is to be written.
    gSwitchYearSetup = true;
    HitDefault();
  }
}

void CYearSetup::After() {
  CForm::After();
  if (gSwitchYearSetup) return;  // the full window sets the year
  const int16_t m = std::clamp<int16_t>(SelectedMenuItem(kFirstMonth), 1, 12);
  // The reverse of the naming in BuildYearMenu: in 2025, entry 6 gives 2025 + (6 - 7) = 2024.
  const int y = YearOf(CurrentDate()) + (SelectedMenuItem(kYear) - 7);
  const tDate today = CurrentDate();
  JournalledSetUp([&](tPerData& data) {
    gPeriods.SetNumPeriods(12);
    for (int16_t n = 0; n < 12; ++n) {
      Str255 name;
      StdToP(MonthFrom(this, kFirstMonth, m, n), name);
      gPeriods.SetPerName(int16_t(n + 1), name);
    }
    ClearSlots(data);
    // The end dates are asked for as day 0 of the following month, which relies on MakeDate
    // turning that into the last day of the month before. With m = 7 the current period passes
    // month 8 and the one before it month 7. With m = 12 month 13 is passed, so MakeDate must
    // carry into the next year as well.
    data.EndDates[kCurrentBalanceSlot] = MakeDate(0, int16_t(m + 1), int16_t(y));
    data.OpenedDates[kCurrentBalanceSlot] = today;
    data.EndDates[kCurrentBalanceSlot - 1] = MakeDate(0, m, int16_t(y));
    data.OpenedDates[kCurrentBalanceSlot - 1] = today;
    data.CurrentPeriod = kFirstSetUpPeriod;
    // The two open periods are the current one and the one before it, matching the two slots
    // filled above.
    data.OpenCount = 2;
    gPeriods.SetNumYears(4);
    for (int16_t year = 0; year < 4; ++year) {
      Str255 name;
      // Index 2 gets the chosen year itself, in step with period 201 being current. For y = 2025
      // and a July start the four names are 2023/24, 2024/25, 2025/26 and 2026/27.
      StdToP(YearName(y - 2 + year, m == 1), name);
      gPeriods.SetYearName(year, name);
    }
  });
}

// ---- the names lists ----

void CPeriodsList::EditWhat(int16_t kind, CStringList* list) {
  what = kind;
  names = list;
}

void CPeriodsList::IEditList(CView* enclosure, CBureaucrat* supervisor, CForm* owner, std::vector<tColumn> columns,
                             int16_t stretch, int16_t height, int32_t, int16_t item) {
  // The row count passed in is ignored in favour of the names list, so EditWhat must have been
  // called by now; without a list the grid has no rows.
  CEditList::IEditList(enclosure, supervisor, owner, std::move(columns), stretch, height,
                       names ? names->Count() : 0, item);
}

void CPeriodsList::Resize() {
  rows = names ? names->Count() : 0;
  // rows is set first, so that the list is measured and redrawn with the new count.
  ChangedListSize();
  Refresh();
}

std::string CPeriodsList::GetString(int32_t row, int16_t column) {
  // Column 1 holds the editable names and the other column a fixed label. The string list counts
  // from 1, grid rows from 0.
  if (column == 1) return names ? names->Text(row + 1) : std::string();
  char text[64];
  if (what == kPeriods) {
    std::snprintf(text, sizeof text, "Period %d", int(row + 1));
  } else {
    // Year labels count from 0, period labels from 1. With currentYear 2, row 1 reads "Year 1
    // (previous)", row 2 "Year 2 (current)" and row 3 "Year 3 (next)".
    const int current = currentYear >= 0 ? currentYear : CPeriods::PYearOf(gPeriods.CurrentPeriod());
    const char* place = row == current - 1 ? "(previous)" : row == current ? "(current)"
                        : row == current + 1 ? "(next)" : "";
    std::snprintf(text, sizeof text, "Year %d %s", int(row), place);
  }
  return text;
}

void CPeriodsList::GetText(int32_t row, int16_t column, StringPtr text) {
  StdToP(GetString(row, column), text);
}

void CPeriodsList::SetText(int32_t row, int16_t column, const std::string& text) {
  if (column != 1 || !names || row < 0 || row >= names->Count()) return;
  Str255 name;
  // Cut here as well as limited in Length_, so that a text arriving by another way than typing
  // also fits: 4 bytes for a period, 9 for a year, just enough for "2025/2026".
  StdToP(CutOnCharacter(text, size_t(what == kPeriods ? kPeriodNameBytes : kYearNameBytes)), name);
  names->PutString(row + 1, name);
  // The first open period's menu shows the new name.
  if (gridForm) gridForm->ItemHit(itemNumber);
}

int16_t CPeriodsList::Length_(const LongPoint& cell) {
  if (cell.h != 1) return 255;
  return what == kPeriods ? kPeriodNameBytes : kYearNameBytes;
}

bool CPeriodsList::IsEditable(const LongPoint& cell) {
  return cell.h == 1 && cell.v >= 0 && cell.v < rows;
}

void CPeriodsList::ItemHit(const LongPoint& cell) {
  CEditList::ItemHit(cell);
  if (gridForm) gridForm->ItemHit(itemNumber);
}

// ---- the full periods window ----

CPane* CPeriodsForm::MakeListPane(int16_t item, int16_t flags) {
  // Only the two names grids get a CPeriodsList; other items keep the form's own list. The
  // pointers kept here are what Setup and SetPeriodNames use to reach the grids.
  if (item != kPeriodNames && item != kYearNames) return CForm::MakeListPane(item, flags);
  auto* list = new CPeriodsList;
  if (item == kPeriodNames) {
    list->EditWhat(CPeriodsList::kPeriods, periodNames);
    periodList = list;
  } else {
    list->EditWhat(CPeriodsList::kYears, yearNames);
    yearList = list;
  }
  return list;
}

void CPeriodsForm::Setup(CObject* data) {
  // Without single user mode the window still opens, but OK is disabled. Dispose leaves the mode
  // only if it was entered here.
  singleUser = TryEnterSingleUserMode(false, true);
  if (!singleUser) DisableItem(kOK);
  readOnly = gGlobals.Accepted();
  // Working copies, so that a cancelled window leaves the document's names alone. They are filled
  // before the grids are embedded, because MakeListPane hands them over and IEditList takes its
  // row count from them.
  yearNames = new CStringList;
  yearNames->IStringList();
  periodNames = new CStringList;
  periodNames->IStringList();
  for (int16_t year = 0; year < gPeriods.NumYears(); ++year) {
    Str255 name;
    gPeriods.YearName(year, name);
    yearNames->AddString(name);
  }
  const int16_t periods = std::clamp<int16_t>(gPeriods.NumPeriods(), 1, kMaxPeriodsPerYear);
  for (int16_t n = 1; n <= periods; ++n) {
    Str255 name;
    gPeriods.GetPerName(n, name);
    periodNames->AddString(name);
  }
  // Two grids in one window: neither is the window's one list.
  CPane* previous = listPane;
  EmbedEditGrid(this, kPeriodNames, kPeriodColumns);
  EmbedEditGrid(this, kYearNames, kYearColumns);
  listPane = previous;
  if (yearList) yearList->SetWantsKeys(true);
  // The menu starts at two periods, so its entry is the count less one: 13 periods is entry 12.
  // After and the kOther case add the one back.
  SelectMenuItem(kNumPeriods, int16_t(periods - 1));
  SetRadio(periods == 12 ? kTwelve : periods == 13 ? kThirteen : kOther);

  if (readOnly) {
    for (int16_t item : kStructureItems) HideItem(item);
    for (int16_t item : {kNumPeriods, kFirstOpen, kFirstMonth, kFewer}) DisableItem(item);
    if (window) {
      LongRect limits{};
      limits.top = 200;
      limits.left = 400;
      limits.bottom = 5000;
      limits.right = 5000;
      window->SetSizeRect(limits);
      window->ChangeSize(600, 338);
    }
  } else {
    // Accepted, the window makes year 2 current.
    if (yearList) yearList->currentYear = CPeriods::PYearOf(kFirstSetUpPeriod);
    // The menu has to hold its entries before one can be selected in it on the next lines.
    RebuildFirstOpenMenu(periods);
    const tPeriod first = gPeriods.FirstOpen();
    SelectMenuItem(kFirstOpen, std::clamp<int16_t>(CPeriods::PMonthOf(first), 1, periods));
    SetDate(kFirstOpenEnd, int32_t(gPeriods.REndDate(first)));
    SelectMenuItem(kFirstMonth, MonthEntryStartingWith(this, kFirstMonth, PeriodName(1)));
    // The number menu works only with kOther and the first month only without it. ItemHit keeps
    // the same pairing when a radio button is hit.
    SetItemEnable(kNumPeriods, IsSet(kOther));
    SetItemEnable(kFirstMonth, !IsSet(kOther));
  }
  CForm::Setup(data);
}

void CPeriodsForm::RebuildFirstOpenMenu(int16_t n) {
  auto* popup = dynamic_cast<CPopup*>(GetPopup(kFirstOpen));
  if (!popup) return;
  // The choice is kept by position, not by name, and falls back to the last entry when the list
  // has become shorter: entry 13 becomes 12 when n drops to 12.
  int16_t selected = popup->MenuItemCount() > 0 ? popup->SelectedItem() : 1;
  popup->PDelAllItems();
  for (int16_t p = 1; p <= n; ++p) {
    Str255 name;
    periodNames->GetString(p, name);
    if (name[0] == 0) StdToP("????", name);
    // The entry is appended with a placeholder and then given its text by PSetItem, so that menu
    // metacharacters in a typed name are not interpreted.
    popup->PAppendMenu("x");
    popup->PSetItem(p, name);
  }
  popup->SelectItem(selected > n ? n : std::max<int16_t>(selected, 1));
}

void CPeriodsForm::SetPeriodNames(int16_t n, int16_t, bool monthNames) {
  n = std::clamp<int16_t>(n, 1, kMaxPeriodsPerYear);
  // Brings the number menu into line when a radio button, not the menu, set the count.
  if (periodList && periodList->rows != n) SelectMenuItem(kNumPeriods, int16_t(n - 1));
  Str255 filler;
  StdToP("????", filler);
  while (periodNames->Count() < n) periodNames->AddString(filler);
  while (periodNames->Count() > n) periodNames->DeleteString(periodNames->Count());
  const int16_t first = SelectedMenuItem(kFirstMonth);
  for (int16_t p = 1; p <= 12; ++p) {
    std::string name;
    if (monthNames) {
      name = MonthFrom(this, kFirstMonth, first, int16_t(p - 1));
    } else {
      name = "P" + std::to_string(p);
    }
    Str255 text;
    StdToP(name, text);
    // The document's names change only when the window is accepted.
    if (p <= n) periodNames->PutString(p, text);
  }
  if (n == 13 && monthNames) {
    Str255 end;
    StdToP("End", end);
    periodNames->PutString(13, end);
  }
  // The names list has its final length by now, so the grid takes the right number of rows and the
  // menu shows the new names.
  if (periodList) periodList->Resize();
  RebuildFirstOpenMenu(n);
}

void CPeriodsForm::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kPeriodNames:
      // Sent by CPeriodsList when a name is edited or a cell is hit.
      if (!readOnly) RebuildFirstOpenMenu(int16_t(periodNames->Count()));
      return;
    case kFirstOpen:
      GoToField(kFirstOpenEnd);
      return;
    case kNumPeriods:
    case kFirstMonth:
      // A new count or first month reapplies the chosen structure, which replaces names typed so
      // far among the first twelve.
      if (IsSet(kTwelve)) return ItemHit(kTwelve);
      if (IsSet(kThirteen)) return ItemHit(kThirteen);
      return ItemHit(kOther);
    case kTwelve:
    case kThirteen:
      DisableItem(kNumPeriods);
      EnableItem(kFirstMonth);
      SetPeriodNames(item == kTwelve ? 12 : 13, 0, true);
      return;
    case kOther:
      EnableItem(kNumPeriods);
      DisableItem(kFirstMonth);
      SetPeriodNames(int16_t(SelectedMenuItem(kNumPeriods) + 1), 0, false);
      return;
    case kFewer:
      if (SimpleAlert("Go to Fewer options?",
                      "Changing back to Fewer Options will revert to the default Financial Year settings.", 3,
                      nullptr, "More", "Fewer") == 2) {
        // Reached only on answer 2. As in the simple window, the flag must be set before the
        // default button is hit.
        gSwitchYearSetup = true;
        HitDefault();
      }
      return;
    default:
      return;
  }
}

void CPeriodsForm::After() {
  CForm::After();
  if (gSwitchYearSetup) return;  // the simple window sets the year afresh
  const tDate typedEnd = tDate(GetDate(kFirstOpenEnd));
  if (!readOnly && typedEnd == 0) {
    SimpleAlert("Please enter a date", "The first open period needs the date it ends on.");
    // Clearing valid and returning before JournalledSetUp leaves the document unchanged when the
    // date is missing.
    valid = 0;
    return;
  }
  const int16_t periods = readOnly ? gPeriods.NumPeriods() : int16_t(SelectedMenuItem(kNumPeriods) + 1);
  const int16_t entry = SelectedMenuItem(kFirstOpen);
  const tDate today = CurrentDate();
  JournalledSetUp([&](tPerData& data) {
    if (!readOnly) gPeriods.SetNumPeriods(periods);
    gPeriods.SetNumYears(int16_t(std::min<int32_t>(yearNames->Count(), kMaxYearNames)));
    for (int16_t year = 0; year < gPeriods.NumYears(); ++year) {
      Str255 name;
      yearNames->GetString(year + 1, name);
      gPeriods.SetYearName(year, name);
    }
    for (int16_t p = 1; p <= periodNames->Count() && p <= kMaxPeriodsPerYear; ++p) {
      Str255 name;
      periodNames->GetString(p, name);
      gPeriods.SetPerName(p, name);
    }
    if (readOnly) return;
    // p, the first open period, opens for the opening balances; the one after it is current.
    const tPeriod p = tPeriod(100 + entry);
    ClearSlots(data);
    data.CurrentPeriod = gPeriods.Offset(p, 1);
    data.OpenCount = 2;
    data.EndDates[kCurrentBalanceSlot - 1] = typedEnd;
    data.OpenedDates[kCurrentBalanceSlot - 1] = today;
    // In a year of thirteen periods the last one ends on the same day as the twelfth, so it takes
    // the typed date. Otherwise the current period ends a month later: a typed 30 June passes
    // month 6 + 2 = 8 with day 0, meaning 31 July, and a December date passes month 14.
    const bool thirteenth = periods == 13 && entry == 12;
    data.EndDates[kCurrentBalanceSlot] =
        thirteenth ? typedEnd : MakeDate(0, int16_t(MonthOf(typedEnd) + 2), YearOf(typedEnd));
    data.OpenedDates[kCurrentBalanceSlot] = today;
  });
}

void CPeriodsForm::Dispose() {
  if (singleUser) DoneSingleUserOperation(true);
  singleUser = false;
  if (yearNames) yearNames->Dispose();
  if (periodNames) periodNames->Dispose();
  yearNames = periodNames = nullptr;
  // The grids borrow the lists disposed of above. Their pointers are cleared before
  // CForm::Dispose, so that a grid still asked for its count or text finds null.
  if (periodList) periodList->names = nullptr;
  if (yearList) yearList->names = nullptr;
  periodList = yearList = nullptr;
  CForm::Dispose();
}

// ---- running them ----

bool RunYearSetup() {
  gSwitchYearSetup = false;
  int16_t form = CYearSetup::kForm;
  for (;;) {
    // Cleared before each window, since a flag left from the last pass would make After skip its
    // writing and keep the loop going.
    gSwitchYearSetup = false;
    CForm* window = form == CYearSetup::kForm ? static_cast<CForm*>(new CYearSetup) : new CPeriodsForm;
    const bool accepted = ModalForm(window, form, nullptr, nullptr);
    if (!gSwitchYearSetup) return accepted;
    form = form == CYearSetup::kForm ? CPeriodsForm::kForm : CYearSetup::kForm;
  }
}

void InstallYearSetup() {
  RegisterFormMaker(CYearSetup::kForm, [] { return static_cast<CObject*>(new CYearSetup); });
  RegisterFormMaker(CPeriodsForm::kForm, [] { return static_cast<CObject*>(new CPeriodsForm); });
  CommandMaker maker;
  maker.run = [](int32_t) {
    // The command opens the full window directly, and only over an open document.
    if (!DocumentIsOpen()) return false;
    return ModalForm(new CPeriodsForm, CPeriodsForm::kForm, nullptr, nullptr);
  };
  RegisterCommandMaker(kPeriodsCommand, std::move(maker));
}
