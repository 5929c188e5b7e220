// The shell's tests work on real documents in a temporary folder: an empty document made by
// CreateEmptyDocument, opened with a file system object as the shell opens one, and the
// globals read from it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "app/document/newdocument.h"
#include "app/document/sessionstate.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/session.h"
#include "foundation/core/country.h"
#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {

// The document at path opened in place with its file system object and journal, as the
// shell opens one, and its globals read.
inline void OpenDocumentInPlace(const std::string& path) {
  gDocLocation.Specify(path.c_str());
  MakeFileSystem(0);
  CFileSpec spec;
  spec.Specify(path.c_str());
  gIFS->Specify(&spec);
  gIFS->Open(true);
  ASSERT_EQ(gIFS->Error(), noErr);
  // As the working copy is made: every packed block registered, then free slots counted.
  ASSERT_EQ(gIFS->BlockFile()->CopyFork(nullptr, 0, true), noErr);
  gIFS->CalculateFreeSlots();
  gDataFile = gIFS->BlockFile();
  gGlobals.ReadDocGlobals(gIFS);
  InitialiseGlobals();
  MakeSelections();
}

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    gSessionShell = SessionShellHooks();
    InstallSessionHooks();
    gCountryCode = 0;
  }

  void TearDown() override {
    CloseDocument();
    gSessionShell = SessionShellHooks();
    gDocLocation = CFileSpec();
  }

  std::string DocumentPath() const { return folder.Path("Books.qsd"); }

  // A new empty document at the path; its year ends on 31 March 2021.
  OSErr MakeDocument(const std::string& path) {
    CFileSpec spec;
    spec.Specify(path.c_str());
    return CreateEmptyDocument(&spec, MakeDate(31, 3, 2021), MakeDate(31, 3, 2021));
  }

  // Opens the document in place with its file system object and journal, as the shell
  // does, and reads its globals.
  void OpenDocument(const std::string& path) { OpenDocumentInPlace(path); }

  void CloseDocument(bool save = false) {
    if (gIFS == nullptr) return;
    if (save) {
      gGlobals.WriteDocGlobals(gIFS);
      gIFS->Close(true);
    }
    DisposeSelections();
    DisposeFileSystem();
    gDocLocation = CFileSpec();
  }

  TempFolder folder{"app"};
};

}  // namespace qs_test
