#include "lists/search/searchtables.h"

#include <array>

namespace {

constexpr const char* kAccountFields[] = {"Code", "Category", "Group"};
constexpr const char* kTransactionFields[] = {"OurRef", "TransDate", "Period", "NameCode", "Type"};
constexpr const char* kDetailFields[] = {"Account", "StockCode", "JobCode"};
constexpr const char* kCodeField[] = {"Code"};
constexpr const char* kInventoryFields[] = {"Identifier"};
constexpr const char* kBuildFields[] = {"PartCode"};
constexpr const char* kJobSheetFields[] = {"Job", "Resource", "EnteredBy"};

template <size_t N>
constexpr QuickSearchFields Fields(const char* const (&names)[N]) {
  return {names, int16_t(N)};
}

}  // namespace

QuickSearchFields QuickSearchFieldsOf(int16_t table) {
  switch (table) {
    case 0: return Fields(kAccountFields);
    case 5: return Fields(kTransactionFields);
    case 6: return Fields(kDetailFields);
    case 10: return Fields(kCodeField);
    case 13: return Fields(kCodeField);
    case 14: return Fields(kInventoryFields);
    case 15: return Fields(kCodeField);
    case 17: return Fields(kBuildFields);
    case 18: return Fields(kJobSheetFields);
    default: return {nullptr, 0};
  }
}
