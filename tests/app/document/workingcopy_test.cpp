// The working copy a document is opened through, on a file system that cannot share blocks
// between files (a tmpfs): the copy falls back to an ordinary copy, and the document opens,
// saves and reopens as anywhere else.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/app_fixture.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "helpers/lifecycle_script.h"
#include "platform/filecopy.h"

namespace {

using qs_test::AppFixture;

// A folder of the test's own on the tmpfs at /dev/shm, removed at the end; empty when none
// can be made.
class TmpfsFolder {
 public:
  TmpfsFolder() {
    std::string pattern = "/dev/shm/qs-workingcopy-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~TmpfsFolder() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  TmpfsFolder(const TmpfsFolder&) = delete;
  TmpfsFolder& operator=(const TmpfsFolder&) = delete;
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

uint64_t PlainCopies(const platform::FileCopyCounts& counts) {
  return counts.kernelCopies + counts.readWriteCopies;
}

class WorkingCopy : public AppFixture {
 protected:
  void TearDown() override {
    if (gIFS != nullptr) CloseOpenDocument();
    AppFixture::TearDown();
  }
};

TEST_F(WorkingCopy, OpeningOnAFileSystemWithoutClonesMakesAPlainCopy) {
  TmpfsFolder shm;
  if (shm.Root().empty()) GTEST_SKIP() << "no writable tmpfs at /dev/shm to open a document on";
  gGlobals.app.useSessionFile = true;
  const std::string path = shm.Root() + "/Books.qsd";
  ASSERT_EQ(CreateDocumentFile(path), noErr);
  ASSERT_TRUE(qs_test::LifecycleOperation(1));
  ASSERT_EQ(CloseOpenDocument(), noErr);

  const platform::FileCopyCounts before = platform::CopiesMadeSoFar();
  ASSERT_EQ(OpenDocumentFile(path), noErr);
  const platform::FileCopyCounts after = platform::CopiesMadeSoFar();
  EXPECT_EQ(after.clones, before.clones);
  EXPECT_EQ(PlainCopies(after), PlainCopies(before) + 1);
  // The copy lives on the document's own file system, as long as the document.
  const std::string working = WorkingCopyPath();
  EXPECT_EQ(working.rfind(shm.Root() + "/", 0), 0u) << working;
  std::error_code ignored;
  EXPECT_EQ(std::filesystem::file_size(working, ignored), std::filesystem::file_size(path, ignored));

  // Saved (a new working copy made the same way) and closed, it reopens with every change.
  ASSERT_TRUE(qs_test::LifecycleOperation(2));
  ASSERT_EQ(SaveOpenDocument(), noErr);
  EXPECT_EQ(PlainCopies(platform::CopiesMadeSoFar()), PlainCopies(after) + 1);
  ASSERT_TRUE(qs_test::LifecycleOperation(3));
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(OpenDocumentFile(path), noErr);
  EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(3));
  EXPECT_EQ(platform::CopiesMadeSoFar().clones, before.clones);
}

}  // namespace
