// The document's life through the shell's real create, open, save and close: a program
#include "framework/core/bureaucrat.h"
// driving them is killed at every point of a save and of a close, and each time the
#include "framework/core/bureaucrat.h"
// document's file is a cleanly closed, sound document, and reopening it gives the state
#include "framework/core/bureaucrat.h"
// after the last completed operation. A save that cannot write keeps the document open and
#include "framework/core/bureaucrat.h"
// writable with its file as last saved.
#include "framework/core/bureaucrat.h"
#include <signal.h>
#include "framework/core/bureaucrat.h"
#include <spawn.h>
#include "framework/core/bureaucrat.h"
#include <sys/wait.h>
#include "framework/core/bureaucrat.h"
#include <unistd.h>
#include "framework/core/bureaucrat.h"

#include "framework/core/bureaucrat.h"
#include <fstream>
#include "framework/core/bureaucrat.h"
#include <iterator>
#include "framework/core/bureaucrat.h"
#include <sstream>
#include "framework/core/bureaucrat.h"
#include <vector>
#include "framework/core/bureaucrat.h"

#include "framework/core/bureaucrat.h"
#include "app/document/document.h"
#include "framework/core/bureaucrat.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "model/document/docsettings.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "platform/files.h"
#include "app/app_fixture.h"
#include "app/lifecycle_runner.h"
#include "database/journalwindows.h"
#include "framework/core/application.h"
#include "helpers/lifecycle_script.h"
#include "structure_check.h"
#include "support/filesizelimit.h"


namespace lifecycle_test {
namespace {

using qs_test::AppFixture;
using qs_test::HelperRun;
using qs_test::RunHelper;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DocumentLife : public AppFixture {
 protected:
  void TearDown() override {
    if (gIFS != nullptr) CloseOpenDocument();
    AppFixture::TearDown();
  }

  void ExpectClosedAndSound(const std::string& where) { qs_test::ExpectClosedAndSound(DocumentPath(), where); }
};

TEST_F(DocumentLife, KilledAtEveryPointOfSaveAndCloseReopensAsAfterTheLastCompletedOperation) {
  struct Case {
    const char* point;
    int expected;  // operations the reopened document holds
  };
  // Five operations, a save after the third, then the close.
  const Case cases[] = {
      {"op:2", 2},
      {"save:3:clsd", 3},     {"save:3:vclose", 3},  {"save:3:flush", 3},   {"save:3:flushed", 3},
      {"save:3:rename", 3},   {"save:3:renamed", 3}, {"save:3:replaced", 3}, {"save:3:chunk", 3},  {"save:3:copied", 3},
      {"save:3:open", 3},     {"op:4", 4},
      {"close:5:clsd", 5},    {"close:5:vclose", 5}, {"close:5:flush", 5},  {"close:5:flushed", 5},
      {"close:5:rename", 5},  {"close:5:renamed", 5}, {"close:5:replaced", 5}, {"close:5:closed", 5},
      {"none", 5},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    std::filesystem::remove(DocumentPath(), ignored);
    HelperRun run = RunHelper(DocumentPath(), 5, 3, c.point);
    if (std::string(c.point) == "none") {
      ASSERT_EQ(run.status, 0) << c.point;
    } else {
      ASSERT_EQ(run.signal, SIGKILL) << c.point;
    }
    ASSERT_EQ(run.completed, c.expected) << c.point;
    ExpectClosedAndSound(c.point);

    ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr) << c.point;
    qs_test::LifecycleState got = qs_test::LifecycleTake();
    EXPECT_TRUE(got == qs_test::LifecycleExpected(c.expected))
        << c.point << ": " << qs_test::Describe(got);
    ASSERT_EQ(CloseOpenDocument(), noErr) << c.point;
    // What reopening restored was saved: the file alone now holds it.
    ExpectClosedAndSound(c.point);
  }
}

TEST_F(DocumentLife, ASaveThatCannotWriteKeepsTheDocumentOpenAndItsFileAsLastSaved) {
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  ASSERT_TRUE(qs_test::LifecycleOperation(1));
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_TRUE(qs_test::LifecycleOperation(2));
  const std::string saved = FileBytes(DocumentPath());

  OSErr failed;
  {
    qs_test::ScopedFileSizeLimit limit(4096);
    failed = SaveOpenDocument();
  }

  EXPECT_NE(failed, noErr);
  EXPECT_EQ(FileBytes(DocumentPath()), saved);
  ASSERT_NE(gIFS, nullptr);
  EXPECT_FALSE(DocumentIsReadOnly());
  EXPECT_FALSE(gIFS->IsReadOnly());
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerOpen);
  // Still writable, and once the cause is gone the next save holds everything.
  ASSERT_TRUE(qs_test::LifecycleOperation(3));
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(3));
}

TEST_F(DocumentLife, ADocumentNotClosedProperlyIsRefusedAndLeftUntouched) {
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  gGlobals.SetText(7, gtext::kName, "Left Open");
  gGlobals.WriteDocGlobals(gIFS);
  gIFS->Flush();
  // The working copy says 'OPEN': put in the document's place, it is what a document of a
  // program that ended without closing looks like.
  const std::string working = WorkingCopyPath();
  ASSERT_FALSE(working.empty());
  const std::string copy = folder.Path("Copy.quillstack");
  std::filesystem::copy_file(working, copy);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string before = FileBytes(copy);
  EXPECT_EQ(OpenDocumentFile(copy), kDocumentNotClosedErr);
  EXPECT_EQ(gIFS, nullptr);
  EXPECT_EQ(FileBytes(copy), before);
  // The globals are a new document's again.
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerClosed);
  Str255 name;
  gGlobals.Text(7, gtext::kName, name);
  EXPECT_EQ(name[0], 0);
}

// Opening the open document again changes nothing: it is not saved, closed or reopened.
TEST_F(DocumentLife, OpeningTheOpenDocumentAgainLeavesItAsItIs) {
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  CFileSys* open = gIFS;
  const std::string working = WorkingCopyPath();
  const std::string saved = FileBytes(DocumentPath());
  int closes = 0;
  EXPECT_EQ(OpenDocumentFile(DocumentPath(), [&] { return ++closes > 0; }), noErr);
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(gIFS, open);
  EXPECT_EQ(WorkingCopyPath(), working);
  EXPECT_EQ(FileBytes(DocumentPath()), saved);
}

}  // namespace

// ---- The open road's refusals -----------------------------------------------------------------

class OpenRoad : public DocumentLife {
 protected:
  // The closed document with its globals changed in place.
  void Rewrite(void (*change)()) {
    OpenDocument(DocumentPath());
    change();
    gGlobals.WriteDocGlobals(gIFS);
    gIFS->Close(true);
    DisposeSelections();
    DisposeFileSystem();
    ClearGlobals();
  }

  void ExpectRefused(const std::string& path, OSErr expected) {
    const std::string before = FileBytes(path);
    EXPECT_EQ(OpenDocumentFile(path), expected) << path;
    EXPECT_EQ(gIFS, nullptr) << path;
    EXPECT_EQ(gBackup, nullptr) << path;
    EXPECT_TRUE(WorkingCopyPath().empty()) << path;
    EXPECT_EQ(FileBytes(path), before) << path;
    Str255 name;
    gGlobals.Text(7, gtext::kName, name);
    EXPECT_EQ(name[0], 0) << path;
  }

  void MakeClosedDocument() {
    ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
    ASSERT_TRUE(qs_test::LifecycleOperation(1));
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
};

TEST_F(OpenRoad, FilesOfOtherTypesAreRefusedUntouched) {
  ExpectRefused(folder.MakeFile("notes.txt", "not a document"), kNotADocumentErr);
  ExpectRefused(folder.MakeFile("March.qif", "!Type:Bank\n"), kNotADocumentErr);
  EXPECT_EQ(OpenDocumentFile(folder.Path("missing.qsd")), fnfErr);
}

TEST_F(OpenRoad, DocumentsOfOtherFormatVersionsAreRefusedUntouched) {
  MakeClosedDocument();
  Rewrite([] { gGlobals.SetShort(2, 0, 29); });
  ExpectRefused(DocumentPath(), kDocumentTooNewErr);
  Rewrite([] { gGlobals.SetShort(2, 0, 27); });
  ExpectRefused(DocumentPath(), kDocumentTooOldErr);
  Rewrite([] { gGlobals.SetShort(2, 0, 25); });
  ExpectRefused(DocumentPath(), kDocumentTooOldErr);
  Rewrite([] { gGlobals.SetShort(2, 0, kCurrentDocVersion); });
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(1));
}

TEST_F(OpenRoad, ADocumentHeldElsewhereIsRefused) {
  MakeClosedDocument();
  // Another opener holds it for writing, as an instance of the program with it open does.
  CFileSpec spec;
  spec.Specify(DocumentPath().c_str());
  auto* other = new CXDataFile;
  other->IDataFile();
  other->Specify(&spec);
  ASSERT_EQ(other->Open(fsRdWrPerm), noErr);
  ExpectRefused(DocumentPath(), kDocumentInUseErr);
  other->Dispose();
  // And the document open here is held the same way.
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  auto* second = new CXDataFile;
  second->IDataFile();
  second->Specify(&spec);
  EXPECT_NE(second->Open(fsRdWrPerm), noErr);
  second->Dispose();
}

TEST_F(OpenRoad, AFileThatMayNotBeWrittenOpensReadOnlyInPlace) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  MakeClosedDocument();
  std::filesystem::permissions(DocumentPath(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  const std::string before = FileBytes(DocumentPath());
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  EXPECT_TRUE(DocumentIsReadOnly());
  EXPECT_TRUE(WorkingCopyPath().empty());
  EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(1));
  EXPECT_EQ(SaveOpenDocument(), wrPermErr);
  EXPECT_EQ(CloseOpenDocument(), noErr);
  EXPECT_EQ(FileBytes(DocumentPath()), before);
}

TEST_F(OpenRoad, ADocumentInAFolderThatMayNotBeWrittenIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
  MakeClosedDocument();
  std::filesystem::permissions(folder.Root(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  ExpectRefused(DocumentPath(), kFolderNotWritableErr);
}

TEST_F(OpenRoad, ASaveIntoAFolderMadeReadOnlyFailsAndARetrySucceedsOnceItIsWritable) {
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
  MakeClosedDocument();
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  ASSERT_TRUE(qs_test::LifecycleOperation(2));
  const std::string saved = FileBytes(DocumentPath());
  std::filesystem::permissions(folder.Root(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  EXPECT_NE(SaveOpenDocument(), noErr);
  std::filesystem::permissions(folder.Root(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  EXPECT_EQ(FileBytes(DocumentPath()), saved);
  EXPECT_FALSE(DocumentIsReadOnly());
  ASSERT_TRUE(qs_test::LifecycleOperation(3));
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(3));
}

// ---- Rollback and revert ----------------------------------------------------------------------

class RollbackAndRevert : public DocumentLife {
 protected:
  void SetUp() override {
    DocumentLife::SetUp();
    journalled = gGlobals.app.useSessionFile;
    gGlobals.app.useSessionFile = true;
    HeadlessJournalWindows::Instance().Reset();
  }
  void TearDown() override {
    DocumentLife::TearDown();
    gGlobals.app.useSessionFile = journalled;
    HeadlessJournalWindows::Instance().Reset();
  }
  bool journalled = false;
};

TEST_F(RollbackAndRevert, ARollbackKeepingKOfNOperationsReopensAsAfterK) {
  for (int keep : {1, 3, 5}) {
    std::error_code ignored;
    std::filesystem::remove(DocumentPath(), ignored);
    ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
    for (int n = 1; n <= 5; ++n) ASSERT_TRUE(qs_test::LifecycleOperation(n));
    // Row 0 is the start-up's own operation of the opening; operation n is row n.
    HeadlessJournalWindows::Instance().QueueRollback(
        {{HeadlessJournalWindows::Step::kSelectRows, 0, {keep}},
         {HeadlessJournalWindows::Step::kHit, CRollbackForm::kRollbackItem, {}}});
    ASSERT_EQ(RollbackOpenDocument(), noErr) << keep;
    ASSERT_NE(gIFS, nullptr);
    qs_test::LifecycleState got = qs_test::LifecycleTake();
    EXPECT_TRUE(got == qs_test::LifecycleExpected(keep)) << keep << ": " << qs_test::Describe(got);
    // The rolled-back state was saved, and the session goes on journalled.
    ASSERT_TRUE(gSession != nullptr && gSession->Active());
    ASSERT_TRUE(qs_test::LifecycleOperation(keep + 1));
    ASSERT_EQ(CloseOpenDocument(), noErr);
    ExpectClosedAndSound("rollback");
    ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
    EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(keep + 1)) << keep;
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
}

TEST_F(RollbackAndRevert, TheDocumentGenerationRisesOnCloseRevertAndRollback) {
  // An application of its own, with every window it made gone with it at the end: none may
  // outlive the test pointing at it (or stay the gopher).
  struct OwnApplication {
    OwnApplication() {
      app->IApplication();
      gApplication = app;
    }
    ~OwnApplication() {
      app->Dispose();
      gApplication = nullptr;
      CBureaucrat::SetGopher(nullptr);
    }
    CApplication* app = new CApplication;
  } own;
  CApplication& app = *own.app;
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  ASSERT_TRUE(qs_test::LifecycleOperation(1));
  ASSERT_EQ(SaveOpenDocument(), noErr);
  EXPECT_EQ(app.documentGeneration, 0u);  // a save leaves what was drawn valid
  ASSERT_TRUE(qs_test::LifecycleOperation(2));
  ASSERT_EQ(RevertOpenDocument(), noErr);
  EXPECT_EQ(app.documentGeneration, 1u);
  for (int n = 2; n <= 3; ++n) ASSERT_TRUE(qs_test::LifecycleOperation(n));
  HeadlessJournalWindows::Instance().QueueRollback(
      {{HeadlessJournalWindows::Step::kSelectRows, 0, {0}},
       {HeadlessJournalWindows::Step::kHit, CRollbackForm::kRollbackItem, {}}});
  ASSERT_EQ(RollbackOpenDocument(), noErr);
  EXPECT_EQ(app.documentGeneration, 2u);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  EXPECT_EQ(app.documentGeneration, 3u);
}

TEST_F(RollbackAndRevert, ARevertGoesBackToTheLastSave) {
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  ASSERT_TRUE(qs_test::LifecycleOperation(1));
  ASSERT_TRUE(qs_test::LifecycleOperation(2));
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_TRUE(qs_test::LifecycleOperation(3));
  ASSERT_EQ(RevertOpenDocument(), noErr);
  EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(2));
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // Nothing of the reverted operation comes back.
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(2));
}

namespace {

TEST_F(RollbackAndRevert, AfterARollbackTheNumberSeriesContinuePastTheReplayedTransactions) {
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  StdToP("INV0100", DocSettings().nextDI);
  ASSERT_EQ(SaveOpenDocument(), noErr);
  // An invoice numbered past the series, in the session's journal only.
  CSelection* selection = CSelection::New(kTransactionFile, "");
  CRecord* invoice = MakeNativeRecord(kTransactionFile);
  invoice->IRecord(selection);
  invoice->New();
  Str255 text;
  StdToP("DIC", text);
  invoice->SetText(kTransType, text);
  StdToP("INV0500", text);
  invoice->SetText(kTransOurRef, text);
  invoice->Write();
  invoice->Dispose();
  selection->Dispose();
  // A later operation is rolled back; the invoice is kept.
  ASSERT_TRUE(qs_test::LifecycleOperation(1));
  HeadlessJournalWindows::Instance().QueueRollback(
      {{HeadlessJournalWindows::Step::kSelectRows, 0, {0}},
       {HeadlessJournalWindows::Step::kHit, CRollbackForm::kRollbackItem, {}}});
  ASSERT_EQ(RollbackOpenDocument(), noErr);
  ASSERT_TRUE(DocumentIsOpenHere());
  EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(0));
  // The series goes on from the invoice's number, in its own width.
  const std::string next = PToStd(DocSettings().nextDI);
  EXPECT_TRUE(next.size() > 3 && next.compare(next.size() - 3, 3, "501") == 0) << next;
}

}  // namespace

}  // namespace lifecycle_test
