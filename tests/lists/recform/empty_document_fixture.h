// An empty document opened as the shell opens one, with its journal, for the tests of the
// record window and the Preferences' label lists: what they save reaches the journal, and
// a child process killed part-way leaves a journal the next opening restores.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app_journal.h"
#include "app/document/newdocument.h"
#include "foundation/core/dates.h"
#include "app/shell_fixture.h"
#include "database/session.h"
#include "support/tempfolder.h"

namespace qs_test {

class EmptyDocumentTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    path = folder.Path("Books.qsd");
    CFileSpec spec;
    spec.Specify(path.c_str());
    ASSERT_EQ(CreateEmptyDocument(&spec, MakeDate(31, 3, 2021), MakeDate(31, 3, 2021)), noErr);
    document = std::make_unique<AppJournalDocument>(path);
    ASSERT_TRUE(document->Open());
    ASSERT_TRUE(gSession->SessionBegin());
  }
  void TearDown() override {
    document.reset();
    AppTest::TearDown();
  }

  TempFolder folder;
  std::string path;
  std::unique_ptr<AppJournalDocument> document;
};

}  // namespace qs_test
