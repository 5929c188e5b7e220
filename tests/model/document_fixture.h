// A real document in a temporary folder for the model's document tests: the file system
// object as the open document, its session journal begun, and the document globals with
// the periods bound to them. Reopen closes the document with a save and opens it again,
// so that what a test reads afterwards comes from the file.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/session.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "model/document/docglobals.h"
#include "model/ledgers/periods.h"
#include "schema/schema.h"
#include "structure_check.h"
#include "support/tempfolder.h"

namespace qs_test {

class DocumentFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    gDocLocation.Specify(folder.Path("Books.qsd").c_str());
    gSessionShell = SessionShellHooks();
    gSessionShell.sessionRefNum = [] { return uint32_t(0x51DE); };
    gSessionShell.recoveryOption = [] { return true; };
    fs = new CFileSys;
    fs->IFileSys(&gSchema8, true, kMinCacheBytes);
    CFileSpec spec;
    spec.Specify(folder.Path("Books.qsd").c_str());
    ASSERT_EQ(fs->New(&spec), noErr);
    fs->Open(true);
    ASSERT_EQ(fs->CheckError(), noErr);
    gIFS = fs;
    BeginSession();
    gDocGlobals = &globals;
    gPeriods.IPeriods(&globals.periods);
  }

  void TearDown() override {
    gPeriods.IPeriods(nullptr);
    gDocGlobals = nullptr;
    EndSession();
    gIFS = nullptr;
    if (fs) {
      fs->Close(false);
      fs->Dispose();
    }
    gSessionShell = SessionShellHooks();
  }

  // Saves and closes the document, then opens it from its file as the application does.
  void Reopen() {
    EndSession();
    ASSERT_EQ(fs->Close(true), noErr);
    fs->Dispose();
    fs = new CFileSys;
    fs->IFileSys(&gSchema8, true, kMinCacheBytes);
    CFileSpec spec;
    spec.Specify(folder.Path("Books.qsd").c_str());
    fs->Specify(&spec);
    fs->Open(true);
    ASSERT_EQ(fs->CheckError(), noErr);
    // As the working copy is made: every packed block registered, then free slots counted.
    ASSERT_EQ(fs->BlockFile()->CopyFork(nullptr, 0, true), noErr);
    fs->CalculateFreeSlots();
    gIFS = fs;
    BeginSession();
  }

  // Top-level operations journalled since the session began.
  uint32_t Operations() const { return session->FlushCount() - flushesAtBegin; }

  // A blank image of a table, as a selection makes it.
  static std::vector<unsigned char> BlankImage(int16_t table) {
    CSelection* selection = CSelection::New(table, "");
    std::vector<unsigned char> image(size_t(selection->BufferSize()));
    selection->ZeroBuffer(image.data());
    selection->Dispose();
    return image;
  }
  // Adds a record made from an image of the table.
  static void AddRecord(int16_t table, const std::vector<unsigned char>& image) {
    CSelection* selection = CSelection::New(table, "");
    EXPECT_EQ(selection->CreateAndWrite(image.data()), noErr);
    selection->Dispose();
  }
  static int32_t Count(int16_t table) {
    CSelection* selection = CSelection::New(table, "");
    selection->AllRecords();
    int32_t n = selection->RecordsInSelection();
    selection->Dispose();
    return n;
  }

  TempFolder folder{"document"};
  CFileSys* fs = nullptr;
  CSession* session = nullptr;
  tDocGlobals globals;

 private:
  void BeginSession() {
    session = new CSession;
    session->ISession(fs);
    ASSERT_TRUE(session->SessionBegin());
    gSession = session;
    // The shell registers the globals' areas with each journal; the fixture stands in for it.
    session->RegisterGlobalArea(int16_t(sizeof(tDocGlobals)), &globals);
    session->RegisterGlobalArea(int16_t(sizeof spareArea), spareArea);
    session->RegisterGlobalArea(int16_t(sizeof(tPerData)), &globals.periods);
    flushesAtBegin = session->FlushCount();
  }
  void EndSession() {
    if (!session) return;
    session->SessionEnd();
    session->Dispose();
    session = nullptr;
    gSession = nullptr;
  }

  uint32_t flushesAtBegin = 0;
  unsigned char spareArea[2] = {};
};

}  // namespace qs_test
