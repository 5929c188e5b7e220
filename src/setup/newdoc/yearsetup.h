// The financial year of a new document: the simple year window (first month and year)
// and the full periods window (number of periods, their names, the year names, the first
// open period). Each can hand over to the other through gSwitchYearSetup, which the
// assistant clears before each run and loops on. The full window also serves a document
// set up before, where only the names may change.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"
#include "lists/grid/editlist.h"

class CStringList;

// Set by either window to ask for the other.
extern bool gSwitchYearSetup;

class CYearSetup : public CForm {
 public:
  static constexpr int16_t kForm = 31108;
  enum : int16_t { kOK = 1, kFirstMonth = 2, kYear = 3, kCancel = 4, kMoreOptions = 5 };
  // The year menu's entry of the year the current date falls in, for a year starting in
  // the month (1 to 12).
  static int16_t DefaultYearItem(int16_t firstMonth);

  void Setup(CObject* data) override;
  void ItemHit(int16_t item) override;
  void After() override;

 private:
  void BuildYearMenu();
  int16_t shownMonth = 1;  // the first month the year menu was last built for
};

// A names list of the periods window: the periods of a year, or the years.
class CPeriodsList : public CEditList {
 public:
  enum : int16_t { kPeriods = 1, kYears = 2 };
  static constexpr int16_t kPeriodNameBytes = 4, kYearNameBytes = 9;

  // What the list edits and the names it shows (the window's), before IEditList.
  void EditWhat(int16_t what, CStringList* list);
  void IEditList(CView* enclosure, CBureaucrat* supervisor, CForm* form, std::vector<tColumn> columns,
                 int16_t stretchColumn, int16_t rowHeight, int32_t rowCount, int16_t itemNumber) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  std::string GetString(int32_t row, int16_t column) override;
  void SetText(int32_t row, int16_t column, const std::string& text) override;
  int16_t Length_(const LongPoint& cell) override;
  bool IsEditable(const LongPoint& cell) override;
  void ItemHit(const LongPoint& cell) override;
  // The rows follow the names list.
  void Resize();

  int16_t what = kPeriods;
  CStringList* names = nullptr;  // the window's
  // The year index the window makes current; -1: the document's.
  int16_t currentYear = -1;
};

class CPeriodsForm : public CForm {
 public:
  static constexpr int16_t kForm = 29812;
  static constexpr int16_t kPeriodColumns = 135, kYearColumns = 134;
  enum : int16_t {
    kYearNames = 6, kCancel = 7, kOK = 8, kPeriodNames = 9, kNumPeriods = 10, kFirstOpen = 11,
    kFirstOpenEnd = 12, kFirstMonth = 14, kTwelve = 15, kThirteen = 16, kOther = 17, kFewer = 19
  };
  // Items of the period structure, hidden for a document set up before.
  static constexpr int16_t kStructureItems[] = {10, 11, 20, 13, 12, 1, 15, 16, 17, 18, 3, 14, 19, 2};

  void Setup(CObject* data) override;
  CPane* MakeListPane(int16_t item, int16_t flags) override;
  void ItemHit(int16_t item) override;
  void After() override;
  void Dispose() override;
  // n periods; month names from the first-month menu, else "P1"… The second argument
  // has no effect.
  void SetPeriodNames(int16_t n, int16_t unused, bool monthNames);

  bool ReadOnly() const { return readOnly; }
  CStringList* YearNames() const { return yearNames; }
  CStringList* PeriodNames() const { return periodNames; }

 private:
  void RebuildFirstOpenMenu(int16_t n);
  CStringList* yearNames = nullptr;
  CStringList* periodNames = nullptr;
  CPeriodsList* periodList = nullptr;
  CPeriodsList* yearList = nullptr;
  bool readOnly = false;
  bool singleUser = false;
};

// Runs the simple window, then whichever the other asks for, until one closes without
// asking; true when the last one was accepted.
bool RunYearSetup();
// The makers of both windows by form number, and the Periods command.
void InstallYearSetup();
