// Folder listings: the full one (sizes and stored types) and the one of names alone that
// walks over many files use, which must tell folders, links and invisible items alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// The part of a listing entry that both kinds of listing must agree on. Sizes and types are left
// out because the listing of names does not fill them in.
struct ListedShape {
  std::string name;
  bool isFolder;
  bool isLink;
  // Lets whole vectors of shapes be compared in a single expectation.
  bool operator==(const ListedShape&) const = default;
};

std::vector<ListedShape> Shapes(std::vector<platform::FolderEntry> entries) {
  std::vector<ListedShape> shapes;
  for (const platform::FolderEntry& entry : entries) shapes.push_back({entry.name, entry.isFolder, entry.isLink});
  // Sorted by name so that the comparison does not depend on the order in which the folder was
  // read.
  std::sort(shapes.begin(), shapes.end(), [](const ListedShape& a, const ListedShape& b) { return a.name < b.name; });
  return shapes;
}

// Finds out by trying whether the file system stores types. On success the file at path keeps the
// type CREP and creator QSAP, which the caller goes on to check.
bool KeepsTypes(const std::string& path) {
  platform::CatalogEntry entry;
  return platform::SetTypeAndCreator(path, MakeFourCC("CREP"), MakeFourCC("QSAP")) == noErr &&
         platform::GetCatalogEntry(path, entry) == noErr && entry.fileType == MakeFourCC("CREP");
}

// The folder is built afresh for each test, so a type stored by one is not seen by another.
class FolderListingTest : public ::testing::Test {
 protected:
  // A file, a folder, an invisible file, a link to the folder, a link to the file and a
  // link to nothing.
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    report = folder.MakeFile("list/Report.crep", "twelve bytes");
    folder.MakeFolder("list/Folder");
    folder.MakeFile("list/.hidden");
    ASSERT_EQ(symlink(folder.Path("list/Folder").c_str(), folder.Path("list/To Folder").c_str()), 0);
    ASSERT_EQ(symlink(report.c_str(), folder.Path("list/To Report").c_str()), 0);
    // symlink does not need its target to exist, so this succeeds and leaves a link that leads
    // nowhere.
    ASSERT_EQ(symlink(folder.Path("list/Gone").c_str(), folder.Path("list/Dangling").c_str()), 0);
  }
  TempFolder folder{"listing"};
  std::string report;
};

TEST_F(FolderListingTest, BothListingsTellFoldersLinksAndInvisibleItemsAlike) {
  // In the byte order Shapes sorts by. A link to a folder counts as both folder and link, while
  // the dangling one is a link only.
  const std::vector<ListedShape> visible = {{"Dangling", false, true},   {"Folder", true, false},
                                            {"Report.crep", false, false}, {"To Folder", true, true},
                                            {"To Report", false, true}};
  std::vector<platform::FolderEntry> full, names;
  ASSERT_EQ(platform::ListFolder(folder.Path("list"), false, full), noErr);
  ASSERT_EQ(platform::ListFolderNames(folder.Path("list"), false, names), noErr);
  EXPECT_EQ(Shapes(full), visible);
  EXPECT_EQ(Shapes(names), visible);

  std::vector<platform::FolderEntry> all;
  ASSERT_EQ(platform::ListFolderNames(folder.Path("list"), true, all), noErr);
  // Five visible items and .hidden make six.
  EXPECT_EQ(all.size(), visible.size() + 1) << "the invisible file when asked";

  for (const platform::FolderEntry& entry : names) {
    // The listing of names leaves size and type at zero, so callers must not take these as the
    // file's real values.
    EXPECT_EQ(entry.dataSize, 0u) << entry.name;
    EXPECT_EQ(entry.fileType, 0u) << entry.name;
  }
  for (const platform::FolderEntry& entry : full) {
    // The link reports the 12 bytes of the file it points to, not a size of its own.
    if (entry.name == "Report.crep" || entry.name == "To Report") {
      EXPECT_EQ(entry.dataSize, 12u) << entry.name;
    }
  }
}

TEST_F(FolderListingTest, TheStoredTypeIsReadOnlyWhereOneIsKept) {
  // Has to come before KeepsTypes, which stores a type on this same file.
  EXPECT_EQ(platform::StoredFileType(report), 0u) << "no type kept yet";
  EXPECT_EQ(platform::StoredFileType("list/Report.crep"), 0u) << "a relative path is refused";
  EXPECT_EQ(platform::StoredFileType(folder.Path("list/Gone")), 0u);
  // The checks above hold on any file system; those below need a stored type to read.
  if (!KeepsTypes(report)) GTEST_SKIP() << "this file system keeps no user attributes";
  EXPECT_EQ(platform::StoredFileType(report), MakeFourCC("CREP"));
  EXPECT_EQ(platform::StoredFileType(folder.Path("list/To Report")), MakeFourCC("CREP")) << "through the link";
  std::vector<platform::FolderEntry> full;
  ASSERT_EQ(platform::ListFolder(folder.Path("list"), false, full), noErr);
  auto listed = std::find_if(full.begin(), full.end(), [](const auto& entry) { return entry.name == "Report.crep"; });
  // Stops the test here if the file was not listed, since the iterator is dereferenced next.
  ASSERT_NE(listed, full.end());
  EXPECT_EQ(listed->fileType, MakeFourCC("CREP"));
  EXPECT_EQ(listed->fileCreator, MakeFourCC("QSAP"));
}

TEST(FolderListing, AMissingOrRelativeFolderIsAnError) {
  std::vector<platform::FolderEntry> entries;
  // The two failures are told apart: a relative path is a bad parameter, while an absolute path to
  // nothing is a file not found.
  EXPECT_EQ(platform::ListFolderNames("relative/folder", false, entries), paramErr);
  EXPECT_EQ(platform::ListFolderNames("/nonexistent-quillstack-folder", false, entries), fnfErr);
  // Neither failed call added an entry to the caller's vector.
  EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace qs_test
