// What the saved filters' tests share: a new document file opened through the real
// services, Filter records written and read test-side, and the Filter Functions window's
// makers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "lists/filters/filters.h"
#include "lists/search/dosearch.h"
#include "lists/windows/filelist.h"
#include "model/records/record.h"
#include "schema/schema.h"
#include "support/errorlog.h"
#include "support/tempfolder.h"

namespace qs_test {

struct FilterRow {
  int16_t table = 0, tabSet = 0, tab = 0, order = 0;
  std::string name, function;
  bool operator==(const FilterRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const FilterRow& row) {
  return out << "{" << row.table << "," << row.tabSet << "," << row.tab << ",\"" << row.name << "\",\""
             << row.function << "\"}";
}

// Every Filter record in the table's order (by sequence number).
inline std::vector<FilterRow> StoredFilters() {
  std::vector<FilterRow> rows;
  CSelection* all = CSelection::New(kFilterFile, "");
  all->AllRecords();
  CRecord* filter = MakeNativeRecord(kFilterFile);
  filter->IRecord(all);
  for (int32_t i = 0; i < all->RecordsInSelection(); ++i) {
    if (!filter->ReadAtIndex(i)) continue;
    FilterRow row;
    Str255 name, function;
    GetFilterDefinition(filter, &row.table, &row.tabSet, &row.tab, name, function);
    row.order = filter->GetShort(kFilterOrderField);
    row.name = PToStd(name);
    row.function = PToStd(function);
    rows.push_back(row);
  }
  filter->Dispose();
  return rows;
}

// Writes a Filter record; answers its slot.
inline int32_t AddFilter(int16_t table, int16_t tabSet, int16_t tab, const std::string& name,
                         const std::string& function) {
  CSelection* sel = CSelection::New(kFilterFile, "");
  CRecord* filter = MakeNativeRecord(kFilterFile);
  filter->IRecord(sel);
  filter->New();
  Str255 pName, pFunction;
  StdToP(name, pName);
  StdToP(function, pFunction);
  PutFilterDefinition(filter, table, tabSet, tab, pName, pFunction);
  filter->Write();
  const int32_t slot = sel->RecordNumber();
  filter->Dispose();
  return slot;
}

// The built-in form templates, the form items' makers and the saved filters' list class,
// as the program installs them before the Filter Functions window opens.
inline void InstallFilterWindows() {
  gFormTemplateTable = kBuiltInFormTemplates;
  for (auto& maker : gFormItemMakers) maker = nullptr;
  InstallFormItemMakers();
  InstallSavedFilters();
}
inline void RemoveFilterWindows() {
  for (auto& maker : gFormItemMakers) maker = nullptr;
  gFileListFilterHooks = {};
}

// A new, empty document file, open.
class FilterDocument {
 public:
  FilterDocument() {
    if (!folder.Made()) return;
    ischema(gSchema8);
    InstallSessionHooks();
    InstallSearchEngine();
    gGlobals.app.useSessionFile = true;
    path = folder.Path("Filters.qsd");
    ready = CreateDocumentFile(path) == noErr;
    GetFilterMenuString(-1, -1, -1);
  }
  ~FilterDocument() {
    GetFilterMenuString(-1, -1, -1);
    DisposeSearchCache();
    if (DocumentIsOpenHere()) CloseOpenDocument();
  }
  FilterDocument(const FilterDocument&) = delete;
  FilterDocument& operator=(const FilterDocument&) = delete;

  TempFolder folder{"filters"};
  std::string path;
  bool ready = false;
};

}  // namespace qs_test
