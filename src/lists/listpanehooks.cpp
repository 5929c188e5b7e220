// The hooks through which the framework's forms make list panes and name their columns, and
// through which the record lists take the user's list font.
#include "framework/forms/form.h"
#include "app/document/apppreferences.h"
#include "lists/listpane.h"
#include "lists/recordlist.h"

namespace {

CPane* MakeListPane(CForm*, int16_t, bool custom) {
  // A script form's list is the script host's to make.
  if (custom) return nullptr;
  return new CListPane;
}

std::string ListColumnName(CPane* list, int16_t column) {
  auto* pane = dynamic_cast<CListPane*>(list);
  return pane ? pane->ColumnName(int16_t(column - 1)) : std::string{};
}

}  // namespace

void InstallListPaneHooks() {
  gFormHooks.makeListPane = MakeListPane;
  gFormHooks.listColumnName = ListColumnName;
  // The record lists' font follows the preferences from the start.
  gAppPrefsHooks.preferencesRead = InitUserFonts;
  InitUserFonts();
}
