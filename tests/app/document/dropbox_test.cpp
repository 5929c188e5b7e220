// Dropbox in-use files: which settings count, which documents lie in the Dropbox, and what
// an in-use file found beside a document means; through the open road, a document another
// computer holds is refused and one opened here gets its in-use file until it closes.
#include <fstream>
#include <iterator>

#include "app/document/document.h"
#include "app/document/dropbox.h"
#include "app/app_fixture.h"

namespace {

using qs_test::AppFixture;

// The first two tests question Dropbox objects built directly from a settings file; the last
// installs one as gDropbox and goes through opening and closing a document. The home folder is a
// temporary one, so the user's own settings play no part.
class DropboxFiles : public AppFixture {
 protected:
  void TearDown() override {
    // Closing comes first, because it is what removes an open document's in-use file and gDropbox
    // must still exist for that.
    if (gIFS != nullptr) CloseOpenDocument();
    delete gDropbox;
    gDropbox = nullptr;
    AppFixture::TearDown();
  }

  Dropbox WithSettings(const std::string& json) {
    folder.MakeFile("home/.dropbox/info.json", json);
    return Dropbox(folder.Path("home"));
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(DropboxFiles, SettingsChooseTheFolderAndHost) {
  // Where both accounts are given, business wins: host 22 and /b, not 11 and /p.
  Dropbox both = WithSettings(R"({"personal": {"host": 11, "path": "/p"}, "business": {"host": 22, "path": "/b"}})");
  EXPECT_EQ(both.host, 22);
  EXPECT_EQ(both.path, "/b");
  Dropbox noPath = WithSettings(R"({"personal": {"host": 11}})");
  EXPECT_TRUE(noPath.FileIsInDropbox("/anywhere/Books.quillstack"));
  // The path is compared as a plain beginning of the text, not folder by folder, so
  // "/Users/a/Dropbox (Work)" matches "/Users/a/Dropbox".
  Dropbox prefix = WithSettings(R"({"personal": {"host": 11, "path": "/Users/a/Dropbox"}})");
  EXPECT_TRUE(prefix.FileIsInDropbox("/Users/a/Dropbox (Work)/Books.quillstack"));
  EXPECT_FALSE(prefix.FileIsInDropbox("/Users/a/Documents/Books.quillstack"));
  // Each of these leaves host at 0, which means no document is in the Dropbox, even though no path
  // is set; a host written as a string doesn't count as a number.
  for (const char* off : {"", "not json", R"({"personal": 3})", R"({"personal": {"host": "11"}})"}) {
    Dropbox none = WithSettings(off);
    EXPECT_EQ(none.host, 0) << off;
    EXPECT_FALSE(none.FileIsInDropbox("/anywhere/Books.quillstack")) << off;
  }
}

TEST_F(DropboxFiles, InUseFilesFoundBesideADocument) {
  Dropbox dropbox = WithSettings(R"({"personal": {"host": 4242}})");
  const std::string document = folder.Path("Books.quillstack");
  const std::string marker = Dropbox::InUseFileOf(document);
  struct Case {
    const char* content;  // null: no in-use file
    bool opens;
    const char* user;
  };
  // Only a missing in-use file or one naming host 4242 lets the document open. A file that is
  // empty, isn't about a user or lacks a host counts as held, and the user is "Unknown" unless a
  // name can be read.
  const Case cases[] = {
      {nullptr, true, "Unknown"},
      {R"({ "quillstack_user": { "host": 4242, "name": "me on here" } })", true, "me on here"},
      {R"({ "quillstack_user": { "host": 7, "name": "Ann on Ann's Mac" } })", false, "Ann on Ann's Mac"},
      {"", false, "Unknown"},
      {R"({ "someone": 1 })", false, "Unknown"},
      {R"({ "quillstack_user": { "name": "No Host" } })", false, "No Host"},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    // In the case without content the call that obtains the mutex writes a file itself, so each
    // case clears what the one before left.
    std::filesystem::remove(marker, ignored);
    if (c.content) folder.MakeFile("Books.quillstack is in use.qsdropbox", c.content);
    std::string user;
    EXPECT_EQ(dropbox.HeldByAnotherComputer(document, user), !c.opens) << (c.content ? c.content : "none");
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(dropbox.ObtainDropboxMutexForFile(document, user), c.opens) << (c.content ? c.content : "none");
    EXPECT_EQ(user, c.user);
    if (c.content) {
      EXPECT_EQ(Read(marker), c.content);  // never written over
    }
  }
  // The one written here names this computer, as JSON another computer can read.
  std::filesystem::remove(marker);
  std::string user;
  ASSERT_TRUE(dropbox.ObtainDropboxMutexForFile(document, user));
  std::string written = Read(marker);
  // Only the beginning is compared, as the name that follows depends on the computer running the
  // test. The second call then succeeds because the file names this host.
  EXPECT_EQ(written.rfind("{ \"quillstack_user\": { \"host\": 4242, \"name\": \"", 0), 0u) << written;
  EXPECT_TRUE(dropbox.ObtainDropboxMutexForFile(document, user));
  // Released whoever wrote it.
  folder.MakeFile("Books.quillstack is in use.qsdropbox", R"({ "quillstack_user": { "host": 7 } })");
  dropbox.ReleaseDropboxMutexForFile(document);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(DropboxFiles, TheOpenRoadHoldsTheInUseFileWhileTheDocumentIsOpen) {
  const std::string document = folder.Path("Books.quillstack");
  const std::string marker = Dropbox::InUseFileOf(document);
  ASSERT_EQ(CreateDocumentFile(document), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // The path is the test folder itself, so the document lies inside the Dropbox. It was created
  // and closed before these settings took effect.
  folder.MakeFile("home/.dropbox/info.json", R"({"personal": {"host": 4242, "path": ")" + folder.Root() + R"("}})");
  delete gDropbox;
  gDropbox = new Dropbox(folder.Path("home"));

  folder.MakeFile("Books.quillstack is in use.qsdropbox", R"({ "quillstack_user": { "host": 7, "name": "Ann" } })");
  EXPECT_EQ(OpenDocumentFile(document), kDocumentInDropboxUseErr);
  EXPECT_EQ(gIFS, nullptr);
  // The refused open leaves the other computer's file alone, so the test removes it, as if that
  // computer had closed the document.
  std::filesystem::remove(marker);

  ASSERT_EQ(OpenDocumentFile(document), noErr);
  EXPECT_TRUE(std::filesystem::exists(marker));
  ASSERT_EQ(CloseOpenDocument(), noErr);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
