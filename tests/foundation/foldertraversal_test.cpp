// The folder walk and folder deletion on real trees in a fresh folder under the test HOME:
// the order items are offered in, depths and maxDepth, the answers that keep the walk out
// of a folder or end it, what an offered file carries, and deletion that never follows a
// symbolic link out of the tree.
#include "foundation/files/foldertraversal.h"

#include <gtest/gtest.h>

#include "support/tempfolder.h"
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// Records each offered item as "path@depth" (a folder's path ending in '/') and answers
// as told: 1 for every folder when foldersAnswer is set, 7 for a file named in stopAt,
// 1 for a folder named in stopAt.
struct Recorder {
  // The folder that offered paths are shown relative to, without a trailing '/'. It has to be set
  // before a walk, and every offered item must lie below it.
  std::string root;
  std::set<std::string> stopAt;
  bool foldersAnswer = false;
  std::vector<std::string> offered;
  // Walk clears offered but not this, so a test that picks items by index should walk only once.
  std::vector<CFileSpec> items;
};

// The context pointer is the one given to TraverseFolder, passed through untouched. The two kinds
// of answer mean different things: non-zero for a folder only keeps the walk out of it, while
// non-zero for a file ends the walk.
uint8_t Record(void* context, CFileSpec* item, int16_t depth, tNodeKind kind) {
  auto* recorder = static_cast<Recorder*>(context);
  // The extra 1 skips the '/' after the root: with root "/t/tree", the path "/t/tree/Sub" is
  // recorded as "Sub".
  std::string path = item->GetNativePathString().substr(recorder->root.size() + 1);
  recorder->offered.push_back(path + (kind == kNodeFolder ? "/" : "") + "@" + std::to_string(depth));
  // Stores a copy, so the item can still be looked at after the walk has moved on.
  recorder->items.push_back(*item);
  bool stop = recorder->stopAt.count(path) != 0;
  if (kind == kNodeFolder) return stop || recorder->foldersAnswer;
  return stop ? 7 : 0;
}

class FolderTraversalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    // A default only. Tests that walk a subfolder set recorder_.root to it, which keeps the
    // expected paths short.
    recorder_.root = root_;
  }

  std::string Path(const std::string& relative) const { return folder_.Path(relative); }
  void MakeFile(const std::string& relative, const std::string& text = "data") const {
    folder_.MakeFile(relative, text);
  }
  CFileSpec Spec(const std::string& relative) const {
    CFileSpec spec;
    spec.Specify(Path(relative).c_str());
    return spec;
  }
  // The result is the walk's own answer: 0 when it ran to the end, the file's answer when one
  // stopped it, or 1 when it could not start.
  uint8_t Walk(const std::string& folder, int16_t depth, int16_t maxDepth) {
    recorder_.offered.clear();
    CFileSpec spec = Spec(folder);
    return TraverseFolder(&recorder_, &spec, depth, maxDepth, Record);
  }
  void MakeTree() const {
    MakeFile("tree/top.txt");
    MakeFile("tree/Sub/inner.txt");
    MakeFile("tree/Sub/Deep/deepest.txt");
  }

  qs_test::TempFolder folder_{"traversal"};
  const std::string& root_ = folder_.Root();
  Recorder recorder_;
};

using Offered = std::vector<std::string>;

TEST_F(FolderTraversalTest, OffersItemsByNameIgnoringCaseLeavingInvisibleOnesOut) {
  // The names are made out of order and in mixed case, so the expected order must come from the
  // walk's sorting. Invisible items are put both at the top and in a subfolder, as the rule has to
  // hold at each level.
  for (const char* name : {"b", "A", "c", "a", "B2", ".hidden", "Dir/z", "Dir/y", "Dir/.x"})
    MakeFile("flat/" + std::string(name));
  recorder_.root = Path("flat");
  EXPECT_EQ(Walk("flat", 0, 1), 0);
  // Names equal but for case keep byte order: "A" before "a".
  EXPECT_EQ(recorder_.offered, (Offered{"A@1", "a@1", "b@1", "B2@1", "c@1", "Dir/@1", "Dir/y@2", "Dir/z@2"}));
}

TEST_F(FolderTraversalTest, MaxDepthLimitsWhatIsOffered) {
  MakeTree();
  recorder_.root = Path("tree");
  // Items directly in the folder have depth + 1. A folder is offered and entered only if its own
  // depth is at most maxDepth, so files can appear one level deeper than that. With {3, 4}, "Sub"
  // is at 4 and is entered, "inner.txt" is offered at 5, and "Deep" at 5 is left out. Even at -1
  // the files directly inside are offered.
  struct Case {
    int16_t depth;
    int16_t maxDepth;
    Offered offered;
  } cases[] = {
      {0, 0, {"top.txt@1"}},
      {0, 1, {"Sub/@1", "Sub/inner.txt@2", "top.txt@1"}},
      {0, 2, {"Sub/@1", "Sub/Deep/@2", "Sub/Deep/deepest.txt@3", "Sub/inner.txt@2", "top.txt@1"}},
      {3, 4, {"Sub/@4", "Sub/inner.txt@5", "top.txt@4"}},
      {0, -1, {"top.txt@1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Walk("tree", c.depth, c.maxDepth), 0);
    EXPECT_EQ(recorder_.offered, c.offered) << c.depth << " " << c.maxDepth;
  }
}

TEST_F(FolderTraversalTest, AnswersSteerTheWalk) {
  MakeTree();
  recorder_.root = Path("tree");

  // With 1 for each folder, "Sub" is offered but nothing in it is. The walk goes on to "top.txt"
  // and still returns 0, because a folder's answer never becomes the result.
  recorder_.foldersAnswer = true;
  EXPECT_EQ(Walk("tree", 0, 5), 0);
  EXPECT_EQ(recorder_.offered, (Offered{"Sub/@1", "top.txt@1"}));
  recorder_.foldersAnswer = false;

  // Only "Deep" is kept closed here: its sibling "inner.txt" and the rest of the tree are still
  // visited.
  recorder_.stopAt = {"Sub/Deep"};
  EXPECT_EQ(Walk("tree", 0, 5), 0);
  EXPECT_EQ(recorder_.offered, (Offered{"Sub/@1", "Sub/Deep/@2", "Sub/inner.txt@2", "top.txt@1"}));

  // A file's answer ends the whole walk, from however deep, and is the walk's answer.
  recorder_.stopAt = {"Sub/Deep/deepest.txt"};
  // "inner.txt" and "top.txt" would come after the stopping file, so their absence shows that all
  // the levels above stopped as well.
  EXPECT_EQ(Walk("tree", 0, 5), 7);
  EXPECT_EQ(recorder_.offered, (Offered{"Sub/@1", "Sub/Deep/@2", "Sub/Deep/deepest.txt@3"}));
}

TEST_F(FolderTraversalTest, FoldersThatNameNothingOrHoldNothing) {
  fs::create_directories(Path("empty"));
  // An empty folder is a completed walk and gives 0, unlike the arguments below, which give 1
  // without offering anything.
  EXPECT_EQ(Walk("empty", 0, 5), 0);
  EXPECT_TRUE(recorder_.offered.empty());

  CFileSpec bad;
  EXPECT_EQ(TraverseFolder(&recorder_, &bad, 0, 5, Record), 1);
  EXPECT_EQ(TraverseFolder(&recorder_, nullptr, 0, 5, Record), 1);
  CFileSpec empty = Spec("empty");
  EXPECT_EQ(TraverseFolder(&recorder_, &empty, 0, 5, nullptr), 1);
  EXPECT_TRUE(recorder_.offered.empty());
}

TEST_F(FolderTraversalTest, OfferedItemsCarryWhatTheListingKnows) {
  MakeFile("items/five.bin", "12345");
  fs::create_directories(Path("items/Folder"));
  // The value is four bytes with no terminating NUL. Whether it could be stored is remembered, so
  // that only the type check depends on the file system.
  bool typed = setxattr(Path("items/five.bin").c_str(), "user.quillstack.type", "PNGf", 4, 0) == 0;
  recorder_.root = Path("items");
  Walk("items", 0, 1);
  ASSERT_EQ(recorder_.items.size(), 2u);
  const CFileSpec& file = recorder_.items[0];  // "five.bin" before "Folder"
  const CFileSpec& folder = recorder_.items[1];
  EXPECT_TRUE(folder.isFolder);
  EXPECT_TRUE(folder.Good());
  EXPECT_FALSE(file.isFolder);
  EXPECT_TRUE(file.Good());
  EXPECT_EQ(file.listedSize, 5u);
  if (typed) {
    // The type is carried exactly as stored, whereas GetFileType would turn "PNGf" into "PNG ".
    EXPECT_EQ(file.knownType, MakeFourCC("PNGf"));
  }
  EXPECT_EQ(std::string(file.parentRef), Path("items"));
}

TEST_F(FolderTraversalTest, LinkToAFolderIsOfferedButNotEntered) {
  MakeFile("outside/private.txt");
  MakeFile("tree/own.txt");
  fs::create_directory_symlink(Path("outside"), Path("tree/link"));
  // This link leads back to the folder that holds it. A walk that followed it would go round and
  // round until the limit of 20 stopped it, offering "own.txt" again at each turn.
  fs::create_directory_symlink(Path("tree"), Path("tree/loop"));
  recorder_.root = Path("tree");
  EXPECT_EQ(Walk("tree", 0, 20), 0);
  EXPECT_EQ(recorder_.offered, (Offered{"link/@1", "loop/@1", "own.txt@1"}));
}

TEST_F(FolderTraversalTest, DeleteFolderRemovesTheTreeButNothingOutsideIt) {
  MakeFile("outside/keep/precious.txt", "precious");
  MakeFile("outside/alone.txt", "alone");
  MakeFile("doomed/a.txt");
  MakeFile("doomed/.hidden");
  MakeFile("doomed/Sub/Deeper/b.txt");
  // One link to a folder, one to a file and one to nothing. All three must go with the tree, and
  // what the first two lead to must stay. The dangling one would be missed by a deletion that
  // first asked whether its target exists.
  fs::create_directory_symlink(Path("outside/keep"), Path("doomed/Sub/to-folder"));
  fs::create_symlink(Path("outside/alone.txt"), Path("doomed/to-file"));
  fs::create_symlink(Path("nowhere"), Path("doomed/dangling"));

  CFileSpec doomed = Spec("doomed");
  EXPECT_TRUE(DeleteFolder(&doomed));
  // symlink_status does not follow links, so this checks that nothing at all is left under the
  // name.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("doomed"))));
  std::ifstream precious(Path("outside/keep/precious.txt"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(precious), {}), "precious");
  EXPECT_TRUE(fs::exists(Path("outside/alone.txt")));
}

TEST_F(FolderTraversalTest, DeleteFolderLeavesALinkedFolderAlone) {
  MakeFile("target/kept.txt");
  fs::create_directory_symlink(Path("target"), Path("link"));
  CFileSpec link = Spec("link");
  EXPECT_TRUE(DeleteFolder(&link));
  // The contents behind the link are what matters: emptying the folder through the link would have
  // removed this file.
  EXPECT_TRUE(fs::exists(Path("target/kept.txt")));

  ClearLastError();
  CFileSpec bad;
  // The result is true here although nothing was deleted, and again in the next test where an item
  // stays behind. It is the log that tells what went wrong.
  EXPECT_TRUE(DeleteFolder(&bad));
  EXPECT_EQ(GetLastErrorFromLog(), "Ungood spec");
}

TEST_F(FolderTraversalTest, DeleteFolderGoesOnPastAnItemItCannotDelete) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for the superuser";
  MakeFile("doomed/locked/stuck.txt");
  MakeFile("doomed/other.txt");
  // Without write permission no entry can be removed from the folder, but it can still be listed
  // and entered, so the deletion reaches "stuck.txt" and fails there.
  ASSERT_EQ(chmod(Path("doomed/locked").c_str(), 0500), 0);
  ClearLastError();
  CFileSpec doomed = Spec("doomed");
  EXPECT_TRUE(DeleteFolder(&doomed));
  EXPECT_NE(GetLastErrorFromLog().find("stuck.txt"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("doomed/other.txt")));
  EXPECT_TRUE(fs::exists(Path("doomed/locked/stuck.txt")));
  // Gives write permission back so that the temporary folder can be cleared away after the test.
  chmod(Path("doomed/locked").c_str(), 0700);
}

}  // namespace
