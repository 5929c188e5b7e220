// The plain list of every table, command 10000 + table: a list window over all the table's
// records with every field as a column (credentials left out), read-only: it finds, sorts,
// filters and prints but opens no entry form and changes nothing. Also the hooks through
// which record forms and imports reach whichever list window asked.
#include "database/selection.h"
#include "framework/core/importchore.h"
#include "framework/forms/rform.h"
#include "framework/views/window.h"
#include "lists/windows/filelist.h"
#include "model/record.h"
#include "schema/schema.h"

namespace {

constexpr int32_t kFirstPlainList = 10000;

// The list window a record form or pane names: the window itself or the form of a pane.
CFileList* ListOf(CBureaucrat* asker) {
  for (CBureaucrat* at = asker; at; at = at->supervisor)
    if (auto* list = dynamic_cast<CFileList*>(at)) return list;
  return nullptr;
}

ListWindow* OpenPlainList(int16_t table) {
  CSelection* selection = CSelection::New(table, "list");
  if (!selection) return nullptr;
  selection->AllRecords();
  CRecord* record = MakeNativeRecord(table);
  record->IRecord(selection);
  auto* window = new CFileList;
  if (!window->IFileList(CFileList::kPlainForm, 0, selection, 0, -1, record)) return nullptr;
  if (window->window) window->window->Select();
  return window;
}

}  // namespace

void InstallFileLists() {
  for (int16_t table = 0; table < gSchema8.tableCount; ++table) {
    const tFileSchema& file = gSchema8.tables[table];
    if (file.fieldCount <= 0 || !file.name) continue;
    RegisterListWindow(kFirstPlainList + table, table, [table](int32_t) { return OpenPlainList(table); });
  }
  gRecordFormHooks.recordBelongsInView = [](CBureaucrat* asker, CRecord* record) {
    CFileList* list = ListOf(asker);
    CSelection* shown = record ? record->Selection() : nullptr;
    return list && shown && list->RecordBelongsInView(shown->RecordNumber(), record);
  };
  gRecordFormHooks.addRecordToSelection = [](CBureaucrat* asker, int32_t slot) {
    if (CFileList* list = ListOf(asker)) list->AddRecordToSelection(slot);
  };
  gImportHooks.selectNew = [](int16_t table, uint32_t firstNew) {
    if (CFileList* list = FileListForFile(table)) list->SelectNew(firstNew);
  };
}
