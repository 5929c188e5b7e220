// The files killed instances leave behind (working copies, folder probes, new documents being
// made) are found by their names and removed only when their owner is gone: never a file a
// running process made, one whose lock is held, or one that is not a plain file.
#include "foundation/files/leftovers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "support/processes.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;
using qs_test::EndedProcess;

TEST(Leftovers, TheOwnerIsReadFromEachKindOfName) {
  const struct {
    const char* name;
    pid_t owner;
  } cases[] = {
      {".Books.qsd.1234.0a1b2c3d0.temp", 1234},
      {".My.Books.v2.qsd.77.deadbeef12.temp", 77},
      {"..5.0a1b2c3d0.temp", 5},
      {".QuillstackPermissionProbe_9.abcdef", 9},
      {".qs-new-55.Ab12Cd", 55},
      // Made by a version that put no id in the name.
      {".QuillstackPermissionProbe_Ab12Cd", -1},
      {".qs-new-Ab12Cd", -1},
      {".qs-new-0.Ab12Cd", -1},
      // Not ours.
      {"Books.qsd", 0},
      {".Books.qsd.12x.0a1b2c3d0.temp", 0},
      {".Books.qsd.0.0a1b2c3d0.temp", 0},
      {".Books.qsd.99999999999.0a1b2c3d0.temp", 0},
      {".Books.qsd.12.0a1b2c3d.temp", 0},
      {".Books.qsd.12.0A1B2C3D0.temp", 0},
      {"Books.12.0a1b2c3d0.temp", 0},
      {".12.0a1b2c3d0.temp", 0},
      {".qs-new-", 0},
      {".quillstack-temp", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LeftoverOwner(c.name), c.owner) << c.name;
}

class LeftoversIn : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    running = fork();
    if (running == 0) {
      pause();
      _exit(0);
    }
    ASSERT_GT(running, 0);
    // The zombie has ended though it has not been waited for yet.
    zombie = fork();
    if (zombie == 0) _exit(0);
    ASSERT_GT(zombie, 0);
    siginfo_t info;
    waitid(P_PID, id_t(zombie), &info, WEXITED | WNOWAIT);
    ended = EndedProcess();
  }
  void TearDown() override {
    if (running > 0) {
      kill(running, SIGKILL);
      waitpid(running, nullptr, 0);
    }
    if (zombie > 0) waitpid(zombie, nullptr, 0);
  }

  std::string WorkingCopy(const std::string& in, pid_t owner, int counter = 0) {
    return folder.MakeFile(in + ".Books.qsd." + std::to_string(owner) + ".0a1b2c3d" +
                           std::to_string(counter) + ".temp");
  }
  static void Age(const std::string& path, time_t seconds) {
    timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }

  qs_test::TempFolder folder{"leftovers"};
  pid_t running = -1, zombie = -1, ended = -1;
};

TEST_F(LeftoversIn, OnlyFilesWhoseOwnerIsGoneAreRemoved) {
  const std::string temp = ".quillstack-temp/";
  folder.MakeFolder(".quillstack-temp");
  const struct {
    std::string path;
    bool removed;
  } cases[] = {
      {WorkingCopy(temp, ended), true},
      {WorkingCopy(temp, zombie, 1), true},
      {WorkingCopy(temp, running), false},
      {WorkingCopy(temp, getpid()), false},
      {folder.MakeFile(".QuillstackPermissionProbe_" + std::to_string(ended) + ".Ab12Cd"), true},
      {folder.MakeFile(".qs-new-" + std::to_string(ended) + ".Ab12Cd"), true},
      {folder.MakeFile(".qs-new-" + std::to_string(running) + ".Ab12Cd"), false},
      {folder.MakeFile(".qs-new-Ab12Cd"), false},  // unowned and new: it may be being made
      {folder.MakeFile("Books.qsd"), false},
      {folder.MakeFile("notes.txt"), false},
  };
  // The same id given to a process that started after the file was last written.
  std::string reused = WorkingCopy(temp, running, 2);
  Age(reused, 3600);
  // Unowned and an hour old.
  std::string oldProbe = folder.MakeFile(".QuillstackPermissionProbe_Zz99Yy");
  Age(oldProbe, 7200);
  // A link is never followed nor removed, whatever its name.
  std::string target = folder.MakeFile("kept.txt");
  std::string link = folder.Path(".qs-new-" + std::to_string(ended) + ".Link00");
  fs::create_symlink(target, link);

  EXPECT_EQ(RemoveLeftoversIn(folder.Root()) + RemoveLeftoversIn(folder.Path(".quillstack-temp")),
            6);
  for (const auto& c : cases) EXPECT_EQ(!fs::exists(c.path), c.removed) << c.path;
  EXPECT_FALSE(fs::exists(reused));
  EXPECT_FALSE(fs::exists(oldProbe));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(LeftoversIn, AFileWhoseLockIsHeldStaysWhateverItsName) {
  // An owner on another machine sharing the folder: its id means nothing here, its lock does.
  std::string held = WorkingCopy("", ended);
  std::string unowned = folder.MakeFile(".qs-new-Hh11Gg");
  Age(unowned, 7200);
  int fd = open(held.c_str(), O_RDWR | O_CLOEXEC);
  int fd2 = open(unowned.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(fd2, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  ASSERT_EQ(flock(fd2, LOCK_SH), 0);
  EXPECT_FALSE(LeftoverOwnerIsGone(held, ended));
  EXPECT_EQ(RemoveLeftoversIn(folder.Root()), 0);
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(unowned));
  close(fd);
  close(fd2);
  EXPECT_TRUE(LeftoverOwnerIsGone(held, ended));
  EXPECT_EQ(RemoveLeftoversIn(folder.Root()), 2);
}

TEST_F(LeftoversIn, AMissingFolderOrALinkToOneIsLeftAlone) {
  EXPECT_EQ(RemoveLeftoversIn(folder.Path("missing")), 0);
  std::string elsewhere = folder.MakeFolder("elsewhere");
  std::string stale = WorkingCopy("elsewhere/", ended);
  fs::create_directory_symlink(elsewhere, folder.Path(".quillstack-temp"));
  EXPECT_EQ(RemoveLeftoversAround(folder.Path("Books.qsd")), 0);
  EXPECT_TRUE(fs::exists(stale));
}

}  // namespace
