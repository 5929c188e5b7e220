// The list windows as the program installs them, over the headless application with the
// document schema: the built-in forms and their items' makers, the list-window registry
// with the plain lists, the toolbar and the search engine; all of it, and whatever document
// a test opened, taken down afterwards.
#pragma once

#include <gtest/gtest.h>

#include "app/document/document.h"
#include "app/shell/appcommands.h"
#include "app/shell/appresources.h"
#include "database/recordset.h"
#include "database/tablefile.h"
#include "framework/core/importchore.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/rform.h"
#include "lists/listwindows.h"
#include "lists/listwindows_fixture.h"
#include "lists/search/dosearch.h"
#include "lists/toolbar/toolbar.h"
#include "lists/windows/filelist.h"
#include "app/shell_fixture.h"

namespace qs_test {

class FileListFixture : public ListWindowsAppTest {
 protected:
  void SetUp() override {
    ListWindowsAppTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    InstallFileLists();
    InstallToolbar();
    InstallSearchEngine();
  }
  void TearDown() override {
    // The windows go while the hooks they were made with are still there.
    app->CloseAll(false);
    gFormHooks = {};
    gImportHooks = {};
    gRecordFormHooks = {};
    gFileListFilterHooks = {};
    gRecordStoreFault = nullptr;
    SetLockGrant(nullptr);
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ListWindowsAppTest::TearDown();
  }
};

}  // namespace qs_test
