// The plain list of every table, command 10000 + table: a list window over all the table's
// records with every field as a column (credentials left out). It finds, sorts, filters
// and prints, and opens the highlighted records in the generic record window (Modify, or
// View for a read-only user); it adds, copies and deletes no record. Also the hooks
// through which record forms and imports reach whichever list window asked.
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "framework/core/importchore.h"
#include "framework/forms/rform.h"
#include "framework/views/window.h"
#include "framework/core/bartender.h"
#include "lists/grid/labelslist.h"
#include "lists/recform/recform.h"
#include "lists/windows/filelist.h"
#include "model/records/record.h"
#include "schema/schema.h"

namespace {

constexpr int32_t kFirstPlainList = 10000;
enum : int32_t { kNewCommand = 3008, kDeleteCommand = 3010, kDuplicateCommand = 3011, kColourMenu = 2069 };

// A list of every record of a table, which only opens records to modify or view.
class CPlainList : public CFileList {
 public:
  void AddRecord() override {}
  void DuplicateRec() override {}
  void DeleteHighlight(int16_t) override {}
  void UpdateMenus() override {
    CFileList::UpdateMenus();
    for (int32_t command : {kNewCommand, kDeleteCommand, kDuplicateCommand}) gBartender->DisableCmd(command);
    gBartender->DisableMenu(kColourMenu);
  }
};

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
  auto* window = new CPlainList;
  if (!window->IFileList(CFileList::kPlainForm, 0, selection, CRecForm::kForm, CRecForm::kClass, record))
    return nullptr;
  if (window->window) window->window->Select();
  return window;
}

}  // namespace

void InstallFileLists() {
  InstallRecordForms();
  InstallLabelLists();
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
