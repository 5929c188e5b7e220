// The hooks through which the framework's forms make list panes and name their columns.
#include "framework/forms/form.h"
#include "lists/listpane.h"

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
}
