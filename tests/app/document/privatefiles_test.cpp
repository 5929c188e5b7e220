// Files that hold company data are as private as the document, whatever the umask: the
// working copy of an open document, its journal, a transaction's image and what a backup
// restores from a private archive. A user's 022 umask would otherwise leave them readable
// by every account on the machine.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/document/backup.h"
#include "app/document/document.h"
#include "foundation/files/imagefiles.h"
#include "foundation/files/leftovers.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using qs_test::AppFixture;

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t(07777);
}

class PrivateFiles : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    oldMask = ::umask(022);
  }
  void TearDown() override {
    CloseOpenDocument();
    gTransactionImagesFolderSpec.IFileSpec();
    ::umask(oldMask);
    AppFixture::TearDown();
  }
  // Every regular file below the folder, but the document itself.
  std::vector<std::string> FilesBeside(const std::string& document) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(document).parent_path()))
      if (entry.is_regular_file() && entry.path() != document) files.push_back(entry.path().string());
    return files;
  }
  mode_t oldMask = 022;
};

TEST_F(PrivateFiles, WhatAnOpenDocumentWritesBesideItIsNoMoreOpenThanTheDocument) {
  const std::string document = folder.Path("Books.qsd");
  ASSERT_EQ(MakeDocument(document), noErr);
  ASSERT_EQ(::chmod(document.c_str(), 0600), 0);
  ASSERT_EQ(OpenDocumentFile(document), noErr);

  const std::string pictures = folder.MakeFolder("pictures");
  gTransactionImagesFolderSpec.SpecifyExistingFolder(pictures.c_str());
  const std::string bytes = "jpeg bytes of a scanned bill";
  ASSERT_EQ(CreateTransactionImageFileForSeq(7, bytes.data(), bytes.size(), "JPG"), noErr);

  const std::vector<std::string> files = FilesBeside(document);
  bool sawWorkingCopy = false;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    sawWorkingCopy |= path.find(kTemporaryFolderLeaf) != std::string::npos;
    EXPECT_EQ(ModeOf(path) & 077, 0);
  }
  EXPECT_TRUE(sawWorkingCopy);
  EXPECT_TRUE(fs::exists(pictures + "/7.jpg"));
}

TEST_F(PrivateFiles, ADocumentRestoredFromAPrivateArchiveStaysPrivate) {
  const std::string document = folder.Path("Books.qsd");
  ASSERT_EQ(MakeDocument(document), noErr);
  ASSERT_EQ(::chmod(document.c_str(), 0600), 0);
  ASSERT_EQ(OpenDocumentFile(document), noErr);
  CFileSpec archive;
  archive.Specify(folder.Path("Books backup.qsgz").c_str());
  ASSERT_TRUE(MakeZipBackup(&archive, nullptr, true, false, nullptr, nullptr, true, std::string()));
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(::chmod(folder.Path("Books backup.qsgz").c_str(), 0600), 0);

  const std::string restored = folder.MakeFolder("restored");
  std::string destination = restored + "/Books.qsd";
  ASSERT_EQ(UnpackZipFile(folder.Path("Books backup.qsgz"), destination, 0, 0, false), noErr);
  ASSERT_TRUE(fs::exists(destination));
  for (const auto& entry : fs::recursive_directory_iterator(restored)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(ModeOf(entry.path().string()), 0600);
  }
}

// A file written whole for the user (a bank's payment file) may be made private; one it
// replaces keeps the permissions the user gave it.
TEST_F(PrivateFiles, AWholeFileWrittenPrivateIsOwnerOnlyAndAReplacedOneKeepsItsMode) {
  const std::string fresh = folder.Path("payments.txt");
  ASSERT_EQ(platform::WriteWholeFile(fresh, "1,2", 3, 0, 0, 0600), noErr);
  EXPECT_EQ(ModeOf(fresh), 0600);
  const std::string shared = folder.MakeFile("shared.txt", "old");
  ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
  ASSERT_EQ(platform::WriteWholeFile(shared, "new", 3, 0, 0, 0600), noErr);
  EXPECT_EQ(ModeOf(shared), 0640);
}

}  // namespace
