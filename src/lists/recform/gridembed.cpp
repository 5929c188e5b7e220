// A grid placed over a form item: a bordered scroll pane where the placeholder was, the
// grid inside it with the column list's columns, the stretch column taking up the width
// the others leave.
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
  if (list.stretch >= 0 && list.stretch < list.count) {
    int32_t used = 0;
    for (const tColumn& column : list.columns) used += column.width;
    int32_t spare = scroll->width - used - 2;
    if (spare > 0) list.columns[size_t(list.stretch)].width = int16_t(list.columns[size_t(list.stretch)].width + spare);
  }
  grid->IEditList(scroll, form, form, list.columns, list.stretch, list.lineHeight, rows, item);
  scroll->InstallPanorama(grid);
  form->InstallNewListPane(item, grid);
  return outer;
}
