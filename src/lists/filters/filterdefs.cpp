// The saved filters behind every list window's filter pop-up: the Filter records' fields,
// the built-in filters a document gets when it has none, the names offered for a view
// (cached, since the pop-up is rebuilt often) and the formula of a chosen name.
//
// A name is user text: it never enters a formula, and is compared byte for byte, so no
// character of it ("@", quotes, backticks) can change what the lookup selects.
#include <string>

#include "app/document/sessionstate.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "lists/filters/filters.h"
#include "lists/filters/tablerecords.h"
#include "model/records/record.h"
#include "schema/schema.h"

void (*gFilterCrashPoint)(const char* where) = nullptr;

namespace {

constexpr tDBTransaction kDefaultFiltersTransaction = tDBTransaction(54);

struct BuiltInFilter {
  int16_t table, tabSet, tab;
  const char* name;
  const char* function;
};

// In the order the pop-ups list them.
constexpr BuiltInFilter kBuiltInFilters[kDefaultFilterCount] = {
    {5, 0, kAnyTab, "This Period", "Period = CurrentPeriod()"},
    {5, 0, kAnyTab, "Last 2 Periods", "Period >= NumToPeriod(PeriodToNum(CurrentPeriod()) - 1)"},
    {5, 0, kAnyTab, "Last 3 Periods", "Period >= NumToPeriod(PeriodToNum(CurrentPeriod()) - 2)"},
    {5, 0, kAnyTab, "This Financial Year", "Period >= CurrentPeriod() - Mod(CurrentPeriod(), 100)"},
    {5, 0, kAnyTab, "Prev Financial Year",
     "Period < CurrentPeriod() - Mod(CurrentPeriod(), 100) and Period >= CurrentPeriod() - "
     "Mod(CurrentPeriod(), 100) - 100"},
    {5, 0, kAnyTab, "Entered Today", "EnterDate = Today()"},
    {5, 0, kAnyTab, "Entered This Week", "EnterDate >= Today() - (DayOfWeek(Today()) - 1)"},
    {5, 0, 4, "GL Journals", "OurRef = `JN@`"},
    {5, 0, 4, "Banking Journals", "OurRef = `BK@`"},
    {5, 2, 0, "Unposted", "Status = `U`"},
    {5, 2, 0, "Unposted & Posted", "Status <> ``"},
    {13, kAnyTab, kAnyTab, "Sell", "Hash = 4 or Hash = 6 or Hash = 12 or Hash = 14"},
    {13, kAnyTab, kAnyTab, "Buy", "Hash = 2 or Hash = 6 or Hash = 14"},
    {5, 2, 41, "Due Today", "DueDate <= Today()"},
    {5, 2, 41, "Due Tomorrow", "DueDate <= Today() + 1"},
    {5, 2, 41, "Due within week", "DueDate <= Today() + 7"},
    {5, 2, 41, "Expiring discounts", "PromptPaymentDate >= Today() and PromptPaymentDate < Today() + 3"},
};

// The Filter table's selection and a record on it, for one look.
class FilterTable : public TableRecords {
 public:
  FilterTable() : TableRecords(kFilterFile) {}
};

struct MenuCache {
  bool valid = false;
  uint32_t generation = 0;
  const void* document = nullptr;
  int16_t table = 0, tabSet = 0, tab = 0;
  std::string text;
};
MenuCache gMenuCache;

uint32_t DocumentGeneration() { return gApplication ? gApplication->documentGeneration : 0; }

bool InView(int16_t stored, int16_t wanted) { return stored == kAnyTab || stored == wanted; }

// Narrows the selection to the table's filters in the pop-up's order.
void SelectTableFilters(CSelection* sel, int16_t table) {
  sel->SearchRaw(kSearchNarrow, kFilterFileField, kRelEqual, &table, nullptr);
  const int16_t fields[] = {kFilterOrderField, kFilterSequenceField};
  const tDirection directions[] = {kAscending, kAscending};
  sel->VSortByField(2, fields, directions);
}

// Whether the filter shows in the view of that tab set and tab.
bool InView(CRecord* filter, int16_t tabSet, int16_t tab) {
  int16_t storedTabSet = 0, storedTab = 0;
  GetFilterDefinition(filter, nullptr, &storedTabSet, &storedTab, nullptr, nullptr);
  return InView(storedTabSet, tabSet) && InView(storedTab, tab);
}

}  // namespace

void GetFilterDefinition(CRecord* filter, int16_t* table, int16_t* tabSet, int16_t* tab, StringPtr name,
                         StringPtr function) {
  if (table) *table = filter->GetShort(kFilterFileField);
  if (tabSet) *tabSet = filter->GetShort(kFilterTabSetField);
  if (tab) *tab = filter->GetShort(kFilterTabField);
  if (name) filter->GetText(kFilterNameField, name);
  if (function) filter->GetText(kFilterFunctionField, function);
}

void PutFilterDefinition(CRecord* filter, int16_t table, int16_t tabSet, int16_t tab, ConstStringPtr name,
                         ConstStringPtr function) {
  filter->SetShort(kFilterFileField, table);
  filter->SetShort(kFilterTabSetField, tabSet);
  filter->SetShort(kFilterTabField, tab);
  filter->SetText(kFilterNameField, name);
  filter->SetText(kFilterFunctionField, function);
}

void WriteFilterDefinition(CRecord* filter, int16_t table, int16_t tabSet, int16_t tab, ConstStringPtr name,
                           ConstStringPtr function) {
  PutFilterDefinition(filter, table, tabSet, tab, name, function);
  filter->Write();
  gMenuCache.valid = false;
  if (gFilterCrashPoint) gFilterCrashPoint("saved");
}

void CreateDefaultFilters() {
  if (DocIsReadOnly()) return;
  FilterTable filters;
  CRecord* filter = filters.Record();
  // All of them or none: a crash part-way leaves the table empty, to be filled next time.
  StSessionTransaction transaction(kDefaultFiltersTransaction);
  int16_t order = 0;
  for (const BuiltInFilter& row : kBuiltInFilters) {
    Str255 name, function;
    StdToP(row.name, name);
    StdToP(row.function, function);
    filter->New();
    PutFilterDefinition(filter, row.table, row.tabSet, row.tab, name, function);
    filter->SetShort(kFilterOrderField, order);
    filter->Write();
    order = int16_t(order + 10);
    if (gFilterCrashPoint) gFilterCrashPoint("default");
  }
  gMenuCache.valid = false;
}

bool FilterNameFitsMenu(std::string_view name) {
  if (name.empty() || name.front() == '(' || name.find(';') != std::string_view::npos) return false;
  for (const char* own : {kNoFilterItem, kFindByFieldItem, kFindByFormulaItem, kEditFiltersItem})
    if (name == own) return false;
  return true;
}

std::string Serverside_GetFilterMenuString(int16_t table, int16_t tabSet, int16_t tab) {
  FilterTable filters;
  CSelection* sel = filters.Selection();
  sel->AllRecords();
  if (sel->RecordsInSelection() == 0) {
    CreateDefaultFilters();
    sel->AllRecords();
  }
  SelectTableFilters(sel, table);

  std::string menu;
  CRecord* filter = filters.Record();
  for (int32_t i = 0; i < sel->RecordsInSelection(); ++i) {
    if (!filter->ReadAtIndex(i) || !InView(filter, tabSet, tab)) continue;
    Str255 name;
    GetFilterDefinition(filter, nullptr, nullptr, nullptr, name, nullptr);
    const std::string text = PToStd(name);
    if (!FilterNameFitsMenu(text)) {
      ConsoleOutput("[ERROR] the filter named \"%s\" is left out of the filter menu: its name cannot be a menu item",
                    text.c_str());
      continue;
    }
    menu += text;
    menu += ';';
  }
  return menu;
}

std::string GetFilterMenuString(int16_t table, int16_t tabSet, int16_t tab) {
  if (table == -1) {
    gMenuCache = MenuCache{};
    return {};
  }
  const uint32_t generation = DocumentGeneration();
  const void* document = gIFS;
  if (gMenuCache.valid && gMenuCache.generation == generation && gMenuCache.document == document &&
      gMenuCache.table == table && gMenuCache.tabSet == tabSet && gMenuCache.tab == tab)
    return gMenuCache.text;
  std::string text = Serverside_GetFilterMenuString(table, tabSet, tab);
  gMenuCache = MenuCache{true, generation, document, table, tabSet, tab, text};
  return text;
}

bool LookupFilterFunction(int16_t table, int16_t tabSet, int16_t tab, std::string_view name, std::string* out) {
  out->clear();
  // The name, user text, is compared byte for byte, never put into a formula, so that no
  // character of it is read as a wildcard, a quote or a case.
  bool found = false;
  if (!name.empty()) {
    FilterTable filters;
    CSelection* sel = filters.Selection();
    sel->AllRecords();
    SelectTableFilters(sel, table);
    CRecord* filter = filters.Record();
    for (int32_t i = 0; i < sel->RecordsInSelection() && !found; ++i) {
      if (!filter->ReadAtIndex(i) || !InView(filter, tabSet, tab)) continue;
      Str255 stored, function;
      GetFilterDefinition(filter, nullptr, nullptr, nullptr, stored, function);
      if (std::string_view(reinterpret_cast<const char*>(stored + 1), stored[0]) != name) continue;
      *out = PToStd(function);
      found = true;
    }
  }
  if (!found) ConsoleOutput("[ERROR] filter %s not found for view", std::string(name).c_str());
  return found;
}

bool LookupFilterFunction(int16_t table, int16_t tabSet, int16_t tab, ConstStringPtr name, StringPtr out) {
  std::string function;
  const bool found = LookupFilterFunction(table, tabSet, tab, PToStd(name), &function);
  StdToP(function, out);
  return found;
}
