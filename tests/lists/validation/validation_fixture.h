// What the validation lists' and notes' tests share: an empty document opened as the shell
// opens one, the form templates they need, and readers of the Lists and Stickies tables.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "framework/form_fixture.h"
#include "app/windows/windowfactory.h"
#include "lists/filters/filters.h"
#include "lists/windows/filelist.h"
#include "lists/recform/empty_document_fixture.h"
#include "lists/validation/validation.h"
#include "model/records/record.h"
#include "model/records/sticky.h"
#include "schema/schema.h"

namespace qs_test {

// "ListID/Item" of every Lists record, in record order.
inline std::vector<std::string> ListsRows() {
  std::vector<std::string> rows;
  CSelection* all = CSelection::New(kListsFile, "");
  all->AllRecords();
  CRecord* record = MakeNativeRecord(kListsFile);
  record->IRecord(all);
  for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) {
    record->Read();
    Str255 list, item;
    record->GetText(kListIDField, list);
    record->GetText(kListItemField, item);
    rows.push_back(PToStd(list) + "/" + PToStd(item));
  }
  record->Dispose();
  all->Dispose();
  return rows;
}

struct StoredNote {
  int16_t table = 0;
  uint32_t owner = 0;
  std::string text;
  int16_t colour = 0, flags = 0;
  bool operator==(const StoredNote&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const StoredNote& n) {
  return out << "{" << n.table << "," << n.owner << ",\"" << n.text << "\"," << n.colour << "," << n.flags << "}";
}

inline std::vector<StoredNote> StoredNotes() {
  std::vector<StoredNote> notes;
  CSelection* all = CSelection::New(kStickiesFile, "");
  all->AllRecords();
  CRecord* note = MakeNativeRecord(kStickiesFile);
  note->IRecord(all);
  for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) {
    note->Read();
    Str255 text;
    note->GetText(CSticky::kMessageField, text);
    notes.push_back({note->GetShort(CSticky::kFileNumField), uint32_t(note->GetLong(CSticky::kOwnerSeqField)),
                     PToStd(text), note->GetShort(CSticky::kColourField), note->GetShort(CSticky::kFlagsField)});
  }
  note->Dispose();
  all->Dispose();
  return notes;
}

// An empty document, open, with the form templates of the tests.
class EntryAidsTest : public EmptyDocumentTest {
 protected:
  void SetUp() override {
    EmptyDocumentTest::SetUp();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    InstallSavedFilters();  // the plain record list of list panes, as the program has it
  }
  void TearDown() override {
    for (auto& maker : gFormItemMakers) maker = nullptr;
    gFileListFilterHooks = {};
    ClearClassMakers();
    gFormTemplateTable = kBuiltInFormTemplates;
    EmptyDocumentTest::TearDown();
  }
};

}  // namespace qs_test
