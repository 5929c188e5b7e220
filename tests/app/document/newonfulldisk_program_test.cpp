// `--new` on a nearly full disk: the real program is run on a small file system filled to
// leave from nothing to 300 KB free. Wherever the disk fills (the empty document, its
// working copy, its journal, the open's first log record) the run is a "disk full" error
// naming the path with exit status 1, and no file of the new document is left behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program_runner.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;

class NewOnAFullDisk : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    disk = folder.MakeFolder("disk");
    // A file system of its own needs the right to mount one; elsewhere there is nothing to fill.
    if (::mount("quillstack-test", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=640k") != 0)
      GTEST_SKIP() << "no tmpfs can be mounted here";
    mounted = true;
  }
  void TearDown() override {
    if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
  }
  uint64_t FreeBytes() const {
    struct statvfs room {};
    return ::statvfs(disk.c_str(), &room) == 0 ? uint64_t(room.f_bavail) * room.f_frsize : 0;
  }
  // Fills the disk to leave about `free` bytes.
  void LeaveFree(uint64_t free) {
    for (const auto& entry : fs::directory_iterator(disk)) fs::remove_all(entry.path());
    const uint64_t fill = FreeBytes() > free ? FreeBytes() - free : 0;
    std::ofstream(disk + "/filler", std::ios::binary) << std::string(size_t(fill), 'x');
  }
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(disk))
      if (!entry.is_directory() && entry.path().filename() != "filler") names.push_back(entry.path().string());
    return names;
  }

  qs_test::TempFolder folder{"fulldisk"};
  std::string disk;
  bool mounted = false;
};

TEST_F(NewOnAFullDisk, EveryStepThatFillsTheDiskIsADiskFullErrorAndLeavesNoFile) {
  const std::string document = disk + "/Books.qsd";
  int refused = 0;
  int made = 0;
  for (uint64_t free = 0; free <= 300 * 1024; free += 12 * 1024) {
    SCOPED_TRACE(std::to_string(free / 1024) + " KB free");
    LeaveFree(free);
    qs_test::ProgramRun run = qs_test::RunProgram({"--no-gui", "--new", document, "--close"}, folder.Root());
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.err.find("Unexpected Fatal Error"), std::string::npos) << run.err;
    if (run.status == 0) {
      ++made;
      EXPECT_TRUE(fs::exists(document));
      continue;
    }
    ++refused;
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot make the document " + document + ": No space left on device"), std::string::npos)
        << run.err;
    EXPECT_EQ(Left(), std::vector<std::string>());
  }
  // The range covers both ends: no room at all, and room enough.
  EXPECT_GT(refused, 0);
  EXPECT_GT(made, 0);
}

}  // namespace
