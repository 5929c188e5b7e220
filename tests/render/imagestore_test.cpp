// Images stored in the pictures folders with the program's own optimiser: a photograph
// copied in is re-encoded and shrunk under the name of its new kind, and a program killed
// at any step of a copy or a store, of a transaction's image or a product's, leaves the old
// image or the new one, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/files/imagefiles.h"
#include "foundation/files/magicfolders.h"
#include "framework/views/imagedata.h"
#include "platform/memory.h"
#include "render/photo_support.h"
#include "render/renderhooks.h"
#include "support/tempfolder.h"

extern char** environ;

namespace imagestore_test {

constexpr int kKilled = 1000;

int RunHelper(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), QS_IMAGESTORECRASH_HELPER);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, QS_IMAGESTORECRASH_HELPER, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL ? kKilled : -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The helper's product, whose "/" its file names escape.
const unsigned char kProductCode[] = "\x05WID/2";

// Transaction 7's image as the finder sees it, or the product's: its name and bytes.
std::pair<std::string, std::string> ShownImage(const std::string& folder, bool product = false) {
  CFileSpec& spec = product ? gProductImagesFolderSpec : gTransactionImagesFolderSpec;
  spec.SpecifyExistingFolder(folder.c_str());
  CFileSpec file;
  std::pair<std::string, std::string> shown;
  if (product ? FindProductImageFileForCode(kProductCode, &file) : FindTransactionImageFileForSeq(7, &file)) {
    const std::string path = file.GetNativePathString();
    shown = {std::filesystem::path(path).filename().string(), Contents(path)};
  }
  spec.IFileSpec();
  return shown;
}

TEST(ImageStore, APhotographCopiedInIsStoredSmallerUnderItsNewKind) {
  qs_test::TempFolder folder{"photostore"};
  ASSERT_TRUE(folder.Made());
  const std::string photo = qs_test::EncodedPhoto("png", 1800, 1400, 40);
  ASSERT_GT(photo.size(), 3u << 20);
  folder.MakeFile("holiday.png", photo);
  folder.MakeFile("Transactions/7.png", "old");
  InstallRenderHooks();
  gTransactionImagesFolderSpec.SpecifyExistingFolder(folder.Path("Transactions").c_str());
  CFileSpec source;
  source.Specify(folder.Path("holiday.png").c_str());
  ASSERT_EQ(CopyTransactionImageFileForSeq(7, &source), noErr);
  gTransactionImagesFolderSpec.IFileSpec();
  gImageFileHooks = {};

  const auto [name, bytes] = ShownImage(folder.Path("Transactions"));
  ASSERT_FALSE(bytes.empty());
  EXPECT_LT(bytes.size(), photo.size() / 2);
  Handle data = nullptr;
  ASSERT_EQ(PtrToHand(bytes.data(), &data, Size(bytes.size())), noErr);
  EXPECT_EQ(name, "7." + GetTypeForImageData(data));
  int16_t width = 0, height = 0;
  ASSERT_EQ(QTGetBounds(data, &width, &height), 0);
  EXPECT_LE(width, 1800);
  EXPECT_NEAR(double(width) / height, 1800.0 / 1400, 0.01);
  DisposeHandle(data);
  // Only the new image is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path("Transactions")), {}), 1);
}

TEST(ImageStore, AKillAtAnyStepLeavesTheOldImageOrTheNewWhole) {
  qs_test::TempFolder folder{"killstore"};
  ASSERT_TRUE(folder.Made());
  folder.MakeFile("scan.png", qs_test::EncodedPhoto("png", 900, 700, 30));
  const std::string old = qs_test::EncodedPhoto("jpeg", 60, 40, 0);
  // A transaction's image copied in or stored as data, and a product's copied in.
  for (const std::string mode : {"copy", "store", "product"}) {
    const bool product = mode == "product";
    const std::string oldName = product ? "WID@2f2.gif" : "7.gif";
    // What a run that is not killed stores.
    const std::string clean = folder.Path("clean-" + mode);
    folder.MakeFile("clean-" + mode + "/" + oldName, old);
    ASSERT_EQ(RunHelper({clean, mode, folder.Path("scan.png"), "none"}), 0) << mode;
    const auto stored = ShownImage(clean, product);
    ASSERT_NE(stored.second, old);
    ASSERT_EQ(stored.first.rfind(product ? "WID@2f2." : "7.", 0), 0u) << stored.first;

    for (const char* point : {"read:1", "optimised:1", "written:1", "rename:1", "removed:1"}) {
      if (mode == "store" && std::string(point) == "read:1") continue;
      const std::string at = mode + "-" + point;
      const std::string pictures = folder.Path(at);
      folder.MakeFile(at + "/" + oldName, old);
      EXPECT_EQ(RunHelper({pictures, mode, folder.Path("scan.png"), point}), kKilled) << at;
      const auto shown = ShownImage(pictures, product);
      EXPECT_TRUE(shown == std::make_pair(oldName, old) || shown == stored) << at;
      // The next store finishes the work.
      EXPECT_EQ(RunHelper({pictures, mode, folder.Path("scan.png"), "none"}), 0) << at;
      EXPECT_EQ(ShownImage(pictures, product), stored) << at;
      // Nothing else is left: the killed run's own file went with the finishing store.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pictures), {}), 1) << at;
    }
  }
}

}  // namespace imagestore_test
