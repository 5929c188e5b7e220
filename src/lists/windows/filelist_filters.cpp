// The filter pop-up of a list window: its items (no filter, the view's saved filters, the
// find dialogs, the editor), the name last chosen for the view kept in the user's settings,
// and the chosen filter's formula applied after every tab search. A filter that is no
// longer there applies none: the pop-up goes back to "No Filter" and the name is forgotten.
#include <algorithm>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "lists/filters/filters.h"
#include "lists/panes/menutoolicon.h"
#include "lists/search/dosearch.h"
#include "lists/windows/filelist.h"

namespace {

constexpr OSType kFilterNameBlob = MakeFourCC("Filt");
constexpr int32_t kFindDialog = 3030;

// The n-th ";" piece of a menu text, from 1.
std::string MenuPiece(const std::string& text, int16_t n) {
  size_t start = 0;
  for (int16_t i = 1; i < n; ++i) {
    start = text.find(';', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  const size_t end = text.find(';', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int16_t PieceCount(const std::string& text) {
  return text.empty() ? 0 : int16_t(1 + std::count(text.begin(), text.end(), ';'));
}

}  // namespace

int16_t CFileList::FilterSettingId() {
  const int tab = GetFilterTab(), tabSet = GetFilterTabSet();
  return int16_t(uint16_t((tab & 127) | ((tabSet & 3) << 7) | (TableNumber() << 10)));
}

std::string CFileList::LoadPreferredFilterName() {
  CXDataFile* store = UserSettingsBlobStorage();
  return store ? store->GetStringObject(kFilterNameBlob, FilterSettingId()) : std::string();
}

void CFileList::StoreFilterName(const std::string& name) {
  if (CXDataFile* store = UserSettingsBlobStorage()) store->PutStringObject(kFilterNameBlob, FilterSettingId(), name);
}

std::string CFileList::GetFilterPopupDefinition() {
  std::string saved;
  if (gFileListFilterHooks.menuString)
    saved = gFileListFilterHooks.menuString(TableNumber(), GetFilterTabSet(), GetFilterTab());
  std::string definition = std::string(kNoFilterItem) + ";(-;";
  // Each saved name comes with its ";": another would make an empty item.
  if (!saved.empty()) definition += saved + (saved.back() == ';' ? "(-;" : ";(-;");
  return definition + kFindByFieldItem + ";" + kFindByFormulaItem + ";(-;" + kEditFiltersItem;
}

void CFileList::BuildFilterPopup() {
  if (!filterPopup) return;
  filterPopup->SetMenu({}, GetFilterPopupDefinition());
  const std::string stored = LoadPreferredFilterName();
  Str255 name;
  StdToP(stored.empty() ? std::string(kNoFilterItem) : stored, name);
  int16_t item = filterPopup->FindItem(name);
  if (item < 1) item = 1;
  filterPopup->PSetDfltItem(item);
  checkedFilter = item;
}

std::string CFileList::GetSelectedFilterFunction() {
  if (!filterPopup || checkedFilter < 2) return {};
  const std::string name = MenuPiece(filterPopup->menuText, checkedFilter);
  std::string formula;
  if (gFileListFilterHooks.lookup) {
    // The lookup logs a name it does not find.
    if (gFileListFilterHooks.lookup(TableNumber(), GetFilterTabSet(), GetFilterTab(), name, &formula)) return formula;
  } else {
    ConsoleOutput("[ERROR] filter %s not found for view", name.c_str());
  }
  // Gone (deleted, renamed, or never stored here): no filter rather than another one.
  ClearFilter();
  return {};
}

void CFileList::ApplyCurrentFilter(CSelection* sel) {
  if (filters) {
    countBeforeFilter = sel->RecordsInSelection();
    const std::string formula = GetSelectedFilterFunction();
    if (!formula.empty()) {
      Str255 text;
      StdToP(formula, text);
      DoSearch(text, sel, false, true, nullptr, true);
    }
  } else {
    countBeforeFilter = -1;
  }
  if (!restriction.empty()) {
    Str255 text;
    StdToP(restriction, text);
    DoSearch(text, sel, false, true, nullptr, true);
  }
}

bool CFileList::ClearFilter() {
  if (!filterPopup) return false;
  const bool changed = checkedFilter != 1;
  filterPopup->PSetDfltItem(1);
  checkedFilter = 1;
  StoreFilterName("");
  return changed;
}

void CFileList::ChooseFilterItem() {
  if (!filterPopup) return;
  const int16_t chosen = filterPopup->PGetDfltItem();
  const int16_t count = PieceCount(filterPopup->menuText);
  const int16_t previous = checkedFilter;
  if (chosen == count) {
    filterPopup->PSetDfltItem(previous);
    if (gFileListFilterHooks.edit)
      gFileListFilterHooks.edit(TableNumber(), GetFilterTabSet(), GetFilterTab(), HaveTabSets(), HaveTabs());
    BuildFilterPopup();
    DoCommand(kFilterChanged);
    return;
  }
  if (chosen == count - 2 || chosen == count - 3) {
    gGlobals.app.preferFindByFormula = chosen == count - 2;
    filterPopup->PSetDfltItem(previous);
    DoCommand(kFindDialog);
    return;
  }
  StoreFilterName(MenuPiece(filterPopup->menuText, chosen));
  checkedFilter = chosen < 1 ? int16_t(1) : chosen;
  DoCommand(kFilterChanged);
  ScrollHome();
}
