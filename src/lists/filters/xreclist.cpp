// The embedded record list panes: the record list comes from the window factory by class
// number, so that a form names the list it wants without knowing its class.
#include "lists/filters/xreclist.h"

#include "app/windows/windowfactory.h"
#include "foundation/core/log.h"
#include "lists/recordlist.h"

void CXRecList::IXRecList(CForm* owner, int16_t columnSet, CSelection* shown, int16_t item, int16_t klass,
                          CRecord* record) {
  paneClass = klass;
  IRecList(owner, columnSet, shown, item, false, false, true, record);
}

CRecordList* CXRecList::MakeRecordList() {
  CObject* made = new_by_enum(paneClass);
  if (auto* list = dynamic_cast<CRecordList*>(made)) return list;
  if (made) made->Dispose();
  // A number that names no record list must not end the program: show the plain rows.
  ConsoleOutput("[ERROR] list pane class %d makes no record list: the plain one is shown", int(paneClass));
  return new CRecordList;
}

void CZRecList::IZRecList(CForm* owner, int16_t columnSet, CSelection* shown, int16_t item, int16_t klass,
                          CRecord* record) {
  paneClass = klass;
  IRecList(owner, columnSet, shown, item, false, true, false, record);
}
