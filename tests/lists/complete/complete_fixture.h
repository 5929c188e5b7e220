// What the auto-completion tests share: a new document file opened through the real
// services, records written into it by field number, the completion installed as the
// program installs it, and the edit fields of the fixture form to type into.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/document/startup.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "framework/edittext_fixture.h"
#include "framework/forms/completion.h"
#include "framework/views/window.h"
#include "lists/complete/autocomplete.h"
#include "lists/complete/autofill.h"
#include "model/records/record.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {

using FieldTexts = std::initializer_list<std::pair<int16_t, std::string>>;

// A record of the table with the fields given as text; answers its slot.
inline int32_t AddCompletionRecord(int16_t table, FieldTexts fields) {
  CSelection* selection = CSelection::New(table, "");
  CRecord* record = MakeNativeRecord(table);
  record->IRecord(selection);
  record->New();
  for (const auto& [field, text] : fields) {
    Str255 p;
    StdToP(text, p);
    record->Stash(field, p);
  }
  record->Write();
  int32_t slot = selection->RecordNumber();
  record->Dispose();
  return slot;
}

// The records of the table whose code field holds the code, as a selection (the caller
// disposes of it).
inline CSelection* RecordsWithCode(int16_t table, int16_t field, const std::string& code) {
  CSelection* selection = CSelection::New(table, "");
  Str255 p;
  StdToP(code, p);
  selection->Search(kSearchNew, field, kRelEqual, p);
  return selection;
}

// A new document at the path, open, with completion installed and on, as the program has it.
inline testing::AssertionResult OpenCompletionDocument(const std::string& path) {
  gStartupHooks = {};  // no navigator or messages window of a shell another test left
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  gGlobals.app.autoComplete = true;
  InstallAutoCompletion();
  gProgressHooks = {};  // nor its progress window over the copies of the document
  OSErr made = CreateDocumentFile(path);
  if (made != noErr) return testing::AssertionFailure() << "no document: " << made;
  return testing::AssertionSuccess();
}
inline void CloseCompletionDocument() {
  KillAutoCompletionFloater();
  if (DocumentIsOpenHere()) CloseOpenDocument();
  InvalidateAllAutoCompleteCaches();
  gRecordCacheHooks = {};
  gSelectionHooks.aboutToDelete = nullptr;
  gWindowHooks.closeAutoCompletion = nullptr;
  gGlobals.app.autoComplete = false;
}

class CompletionTest : public EditFieldTest {
 protected:
  void SetUp() override {
    EditFieldTest::SetUp();
    ASSERT_TRUE(folder.Made());
    ASSERT_TRUE(OpenCompletionDocument(folder.Path("Completion.qsd")));
  }
  void TearDown() override {
    CloseCompletionDocument();
    EditFieldTest::TearDown();
  }

  void AddAccount(const std::string& code, const std::string& description, int level = 5,
                  int flags = 0) {
    AddCompletionRecord(kAccountFile, {{4, code}, {8, description}, {20, std::to_string(level)},
                                       {11, std::to_string(flags)}});
  }
  void AddName(const std::string& code, const std::string& name, int customer = 0, int supplier = 0) {
    AddCompletionRecord(kNameFile, {{4, code}, {5, name}, {22, std::to_string(customer)},
                                    {41, std::to_string(supplier)}});
  }

  // The rows the floater shows, one text per row, and whether it is up.
  static CAutoCompletePane* Pane() { return TheAutoComplete() ? TheAutoComplete()->pane : nullptr; }
  static bool FloaterShows() { return gAutoComplete && gAutoComplete->IsShowing(); }
  static std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    CAutoCompletePane* pane = Pane();
    if (!pane || !FloaterShows()) return rows;
    char separator = pane->history ? '\v' : '\n';
    size_t at = 0;
    while (at < pane->rows.size()) {
      size_t end = pane->rows.find(separator, at);
      if (end == std::string::npos) end = pane->rows.size();
      std::string row = pane->rows.substr(at, end - at);
      size_t tab = row.find('\t');
      rows.push_back(pane->history ? row.substr(1) : row.substr(1, tab - 1));
      at = end + 1;
    }
    return rows;
  }

  TempFolder folder{"complete"};
};

}  // namespace qs_test
