// A grid placed over a form item: a bordered scroll pane where the placeholder was, the
// grid inside it with the column list's columns.
#include "lists/recform/gridembed.h"

#include "framework/forms/form.h"
#include "framework/views/panorama.h"
#include "lists/columns.h"
#include "lists/grid/editlist.h"

CPane* EmbedEditGrid(CForm* form, int16_t item, int16_t columnList, CEditList* grid, int32_t rows) {
  if (!form || !grid || item < 1 || item > form->itemCount || !form->GetPane(item, 0)) {
    if (grid) grid->Dispose();
    return nullptr;
  }
  pb_colList list;
  LoadColList(columnList, list);
  CScrollPane* scroll = form->GetScrollPane(item);
  CPane* outer = static_cast<CPane*>(scroll->enclosure);
  // The grid widens its stretch column to the pane and installs itself in it.
  grid->IEditList(scroll, form, form, list.columns, list.stretch, list.lineHeight, rows, item);
  form->InstallNewListPane(item, grid);
  return outer;
}
