// Saved filters as a list window uses them: the names its filter pop-up offers for a
// table, tab set and tab, the formula behind a chosen name, and the editor of the saved
// filters. A saved filter is a record of the Filter table: the table it is for, the tab set
// and tab it shows in (kAnyTab for any), its name and its search formula.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/mactypes.h"

class CRecord;

inline constexpr int16_t kAnyTab = -1;  // stored as 0xFFFF
inline constexpr int16_t kFilterNameLimit = 31;
inline constexpr int16_t kFilterFunctionLimit = 255;

// The pop-up's own items, which no saved filter may be named.
inline constexpr char kNoFilterItem[] = "No Filter";
inline constexpr char kFindByFieldItem[] = "Find by Field...";
inline constexpr char kFindByFormulaItem[] = "Find by Formula...";
inline constexpr char kEditFiltersItem[] = "Edit Filters...";

// The names of the saved filters of the view, in their order, each followed by ";". A
// document whose Filter table is empty gets the built-in filters first (unless it is
// read-only). Names the one-text menu cannot carry (FilterNameFitsMenu) are left out and
// logged. The last answer is cached; a table of -1 empties the cache and answers "".
std::string GetFilterMenuString(int16_t table, int16_t tabSet, int16_t tab);
// The same without the cache.
std::string Serverside_GetFilterMenuString(int16_t table, int16_t tabSet, int16_t tab);

// The search formula of the view's saved filter of exactly that name into `out`
// (a P-string of 256 bytes). False, `out` empty and logged, when there is none: the window
// then applies no filter, shows "No Filter" and clears the view's stored name.
bool LookupFilterFunction(int16_t table, int16_t tabSet, int16_t tab, ConstStringPtr name, StringPtr out);
bool LookupFilterFunction(int16_t table, int16_t tabSet, int16_t tab, std::string_view name, std::string* out);

// Whether a name can stand as an item of the filter pop-up's menu text: not empty, no ";",
// not starting with "(", and none of the pop-up's own items.
bool FilterNameFitsMenu(std::string_view name);

// Opens the saved filters editor ("Filter Functions") modally over the filters of the
// table's view. hasTabs and hasTabSets say which scopes the editor offers. Afterwards the
// window rebuilds its pop-up (the cached names are already emptied) and re-applies its
// filter.
void EditSavedFilters(int16_t table, int16_t tabSet, int16_t tab, bool hasTabs, bool hasTabSets);

// --- The Filter records ---

// The fields of a Filter record.
enum : int16_t {
  kFilterSequenceField = 1,
  kFilterFileField = 4,
  kFilterTabSetField = 5,
  kFilterTabField = 6,
  kFilterNameField = 9,
  kFilterFunctionField = 10,
  kFilterOrderField = 11,
};

// Reads or sets a Filter record's table, tab set, tab, name (P-string, 32 bytes) and formula
// (P-string, 256 bytes). Null outputs are skipped.
void GetFilterDefinition(CRecord* filter, int16_t* table, int16_t* tabSet, int16_t* tab, StringPtr name,
                         StringPtr function);
void PutFilterDefinition(CRecord* filter, int16_t table, int16_t tabSet, int16_t tab, ConstStringPtr name,
                         ConstStringPtr function);
// Sets the definition of a filter that is new or read with its lock, and writes it.
void WriteFilterDefinition(CRecord* filter, int16_t table, int16_t tabSet, int16_t tab, ConstStringPtr name,
                           ConstStringPtr function);
// Writes the built-in filters, in one database transaction; nothing for a read-only document.
void CreateDefaultFilters();
inline constexpr int kDefaultFilterCount = 17;

// Where the filters' writing stands, for a test that ends the process there: "default"
// after each built-in filter is written, "saved" after the editor wrote a filter.
extern void (*gFilterCrashPoint)(const char* where);

// Fills the class maker of the plain record list pane (14) that the editor's list uses.
// The program does it once at start.
void InstallSavedFilters();
