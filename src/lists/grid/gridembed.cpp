// A grid with its header placed over a form item.
#include "lists/grid/gridembed.h"

#include "lists/grid/edlist.h"

CEdList* EmbedEditGrid(CForm* form, int16_t item, int16_t columnList) {
  auto* list = new CEdList;
  if (list->IEdList(form, columnList, item, false, 0)) return list;
  list->Dispose();
  return nullptr;
}
