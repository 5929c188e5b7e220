// Opening a file while a document is open, by the road every open takes (the command line,
// the files handed over, File > Open): what will not open leaves the open document and its
// navigator as they were, with the alert naming the file; a document that opens takes the
// place of the one open, whose navigator goes with it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/document/backup.h"
#include "app/document/document.h"
#include "app/resources/builtinresources.h"
#include "app/shell/cmdlineactions.h"
#include "app/windows/navigator.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/window.h"
#include "foundation/files/xdatafile.h"
#include "platform/files.h"
#include "platform/panels.h"
#include "app/shell_fixture.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

class OpenInPlace : public DocumentAppTest {
 protected:
  void SetUp() override {
    DocumentAppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    gFormTemplateTable = kBuiltInFormTemplates;
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) {
      app->CloseAll(true);
      CloseOpenDocument();
    }
    DocumentAppTest::TearDown();
  }

  // A document made, closed and left on disk.
  std::string MakeClosedDocument(const std::string& name) {
    std::string path = folder.Path(name);
    EXPECT_EQ(CreateDocumentFile(path), noErr);
    app->CloseAll(true);
    EXPECT_EQ(CloseOpenDocument(), noErr);
    return path;
  }
  void OpenBooks() {
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.quillstack")), noErr);
    ASSERT_NE(Navigator(), nullptr) << "the document's open made the navigator";
  }
  static std::string NavigatorTitle() {
    CNavigator6* navigator = Navigator();
    if (!navigator || !navigator->window) return "";
    Str255 title;
    navigator->window->GetTitle(title);
    return PToStd(title);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  TempFolder folder{"openinplace"};
};

TEST_F(OpenInPlace, AFileThatWillNotOpenLeavesTheDocumentAndItsNavigator) {
  OpenBooks();
  const std::string books = folder.Path("Books.quillstack");
  CFileSpec archive;
  archive.Specify(folder.Path("Books backup.qsgz").c_str());
  ASSERT_TRUE(MakeZipBackup(&archive, nullptr, true, false, nullptr, nullptr, false, std::string()));
  // Copied without its type it is still known as an archive by its first bytes; typed as a
  // document, the type stands and the restore is only offered.
  const std::string renamed = folder.MakeFile("renamed.dat", Read(folder.Path("Books backup.qsgz")));
  const std::string typed = folder.MakeFile("typed.quillstack", Read(folder.Path("Books backup.qsgz")));
  ASSERT_EQ(platform::SetTypeAndCreator(typed, gFileType, gSignature), noErr);
  CNavigator6* navigator = Navigator();
  const std::string title = NavigatorTitle();
  ASSERT_NE(title, "");

  struct Case {
    std::string path;
    int answer;          // the button pressed (from 0), -1 when nothing is asked
    const char* alert;   // the last alert's title
  };
  const Case cases[] = {
      {folder.MakeFile("notes.txt", "plain words"), -1, "Sorry, the document \"notes.txt\" can not be opened."},
      {folder.MakeFile("Garbled.quillstack", "not a document at all"), -1,
       "Sorry, the document \"Garbled.quillstack\" can not be opened."},
      {folder.Path("Missing.quillstack"), -1, nullptr},
      {archive.GetNativePathString(), 1, "Restore a backup file?"},  // "Cancel"
      {renamed, 1, "Restore a backup file?"},
      {typed, 1, "Try interpreting file as a backup file?"},  // "No"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto& alerts = platform::HeadlessAlerts::Instance();
    alerts.Reset();
    if (c.answer >= 0) alerts.QueueAnswer(c.answer);
    EXPECT_FALSE(OpenNamedDocument(c.path));
    ASSERT_TRUE(DocumentIsOpenHere());
    EXPECT_EQ(gDocLocation.GetNativePathString(), books);
    EXPECT_EQ(Navigator(), navigator);
    EXPECT_EQ(NavigatorTitle(), title);
    if (c.alert) {
      ASSERT_FALSE(alerts.Shown().empty());
      EXPECT_EQ(alerts.Shown().back().messageText, c.alert);
    } else {
      EXPECT_TRUE(alerts.Shown().empty());
    }
  }
  // Still the document in use: it saves.
  EXPECT_EQ(SaveOpenDocument(), noErr);
}

TEST_F(OpenInPlace, ADocumentThatOpensTakesThePlaceOfTheOneOpenAndItsNavigator) {
  const std::string other = MakeClosedDocument("Ledger.quillstack");
  OpenBooks();
  const std::string title = NavigatorTitle();
  ASSERT_TRUE(OpenNamedDocument(other));
  ASSERT_TRUE(DocumentIsOpenHere());
  EXPECT_EQ(gDocLocation.GetNativePathString(), other);
  // The navigator is the new document's, made afresh with its name.
  ASSERT_NE(Navigator(), nullptr);
  EXPECT_NE(NavigatorTitle(), title);
  EXPECT_NE(NavigatorTitle().find("Ledger"), std::string::npos) << NavigatorTitle();
}

TEST_F(OpenInPlace, ARestoredArchiveTakesThePlaceOfTheOneOpenOnceRestored) {
  OpenBooks();
  CFileSpec archive;
  archive.Specify(folder.Path("Books backup.qsgz").c_str());
  ASSERT_TRUE(MakeZipBackup(&archive, nullptr, true, false, nullptr, nullptr, false, std::string()));
  const std::string restored = folder.MakeFolder("restored");
  auto& alerts = platform::HeadlessAlerts::Instance();
  alerts.Reset();
  alerts.QueueAnswer(0);  // "Restore"
  // Where to restore is asked; cancelled there, the document open stays.
  platform::HeadlessPanels::Instance().QueueCancel();
  EXPECT_FALSE(OpenNamedDocument(archive.GetNativePathString()));
  ASSERT_TRUE(DocumentIsOpenHere());
  EXPECT_EQ(gDocLocation.GetNativePathString(), folder.Path("Books.quillstack"));

  alerts.QueueAnswer(0);
  platform::HeadlessPanels::Instance().QueueSave(restored, "Restored.quillstack");
  EXPECT_TRUE(OpenNamedDocument(archive.GetNativePathString()));
  ASSERT_TRUE(DocumentIsOpenHere());
  EXPECT_EQ(gDocLocation.GetNativePathString(), restored + "/Restored.quillstack");
  ASSERT_NE(Navigator(), nullptr);
  EXPECT_NE(NavigatorTitle().find("Restored"), std::string::npos) << NavigatorTitle();
}

// File > Open offers a document that lost its type under a name its extensions miss.
TEST_F(OpenInPlace, FileOpenOffersADocumentCopiedUnderAnotherName) {
  std::string original = MakeClosedDocument("Ledger.quillstack");
  std::ifstream in(original, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string copy = folder.MakeFile("Ledger copy.dat", bytes);
  std::string notes = folder.MakeFile("notes.dat", "my notes");
  auto& panels = platform::HeadlessPanels::Instance();
  size_t before = panels.Shown().size();
  panels.QueueChoose({copy});
  app->DoCommand(3);  // File > Open
  ASSERT_EQ(panels.Shown().size(), before + 1);
  const platform::PanelSpec& shown = panels.Shown().back().asShown;
  ASSERT_TRUE(shown.alsoOffers);
  EXPECT_TRUE(shown.alsoOffers(copy));
  EXPECT_FALSE(shown.alsoOffers(notes));
  ASSERT_TRUE(DocumentIsOpenHere());
  EXPECT_EQ(gDocLocation.GetNativePathString(), copy);
}

}  // namespace
}  // namespace qs_test
