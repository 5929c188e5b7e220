// Transaction images found, loaded and removed by sequence number in the pictures folder.
#include "foundation/files/imagefiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "platform/memory.h"
#include "support/tempfolder.h"

namespace {

class TransactionImages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    gTransactionImagesFolderSpec.SpecifyExistingFolder(folder.Root().c_str());
    ASSERT_TRUE(gTransactionImagesFolderSpec.Good());
  }
  void TearDown() override { gTransactionImagesFolderSpec.IFileSpec(); }

  qs_test::TempFolder folder{"pictures"};
};

TEST_F(TransactionImages, FirstExtensionInOrderIsTheImage) {
  folder.MakeFile("12.png", "png data");
  folder.MakeFile("12.pdf", "%PDF data");
  folder.MakeFile("120.jpg", "other");
  CFileSpec file;
  ASSERT_TRUE(FindTransactionImageFileForSeq(12, &file));
  Str255 name;
  file.GetRealName(name);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), "12.pdf");

  Handle data = LoadTransactionImageForSeq(12);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(*data, GetHandleSize(data)), "%PDF data");
  DisposeHandle(data);
}

TEST_F(TransactionImages, NoImageOrNoFolderFindsNothing) {
  CFileSpec file;
  EXPECT_FALSE(FindTransactionImageFileForSeq(7, &file));
  EXPECT_FALSE(file.Good());
  EXPECT_EQ(LoadTransactionImageForSeq(7), nullptr);

  folder.MakeFile("7.jpg");
  gTransactionImagesFolderSpec.IFileSpec();
  EXPECT_FALSE(FindTransactionImageFileForSeq(7, &file));
  RemoveTransactionImageFileForSeq(7);
  EXPECT_TRUE(std::filesystem::exists(folder.Path("7.jpg")));
}

TEST_F(TransactionImages, RemoveDeletesEveryExtensionOfThatNumberOnly) {
  for (const char* name : {"5.jpg", "5.gif", "5.tiff", "55.jpg", "5.txt"}) folder.MakeFile(name);
  RemoveTransactionImageFileForSeq(5);
  for (const char* name : {"5.jpg", "5.gif", "5.tiff"})
    EXPECT_FALSE(std::filesystem::exists(folder.Path(name))) << name;
  EXPECT_TRUE(std::filesystem::exists(folder.Path("55.jpg")));
  EXPECT_TRUE(std::filesystem::exists(folder.Path("5.txt")));
}

TEST_F(TransactionImages, AStoredImageReplacesTheNumbersImagesOfEveryExtension) {
  for (const char* name : {"5.png", "5.pdf", "55.jpg"}) folder.MakeFile(name, "old");
  const std::string bytes = "new jpeg bytes";
  ASSERT_EQ(CreateTransactionImageFileForSeq(5, bytes.data(), bytes.size(), "JPG"), noErr);
  Handle data = LoadTransactionImageForSeq(5);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(*data, GetHandleSize(data)), bytes);
  DisposeHandle(data);
  EXPECT_FALSE(std::filesystem::exists(folder.Path("5.png")));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("5.pdf")));
  EXPECT_TRUE(std::filesystem::exists(folder.Path("55.jpg")));
  // Nothing of the store's own is left behind.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Root())) entries += bool(entry.path().c_str());
  EXPECT_EQ(entries, 2);

  // A copy takes the file's extension; one the finder would never look for is refused.
  folder.MakeFile("scan.PNG", "scanned");
  CFileSpec source;
  source.Specify(folder.Path("scan.PNG").c_str());
  ASSERT_EQ(CopyTransactionImageFileForSeq(5, &source), noErr);
  EXPECT_TRUE(std::filesystem::exists(folder.Path("5.png")));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("5.jpg")));
  folder.MakeFile("notes.txt", "text");
  source.Specify(folder.Path("notes.txt").c_str());
  EXPECT_NE(CopyTransactionImageFileForSeq(5, &source), noErr);
  EXPECT_TRUE(std::filesystem::exists(folder.Path("5.png")));
}

TEST_F(TransactionImages, AFailedStoreKeepsTheOldImageAndSaysSo) {
  folder.MakeFile("8.png", "old");
  gTransactionImagesFolderSpec.SpecifyExistingFolder(folder.Path("missing").c_str());
  const std::string bytes = "new";
  EXPECT_NE(CreateTransactionImageFileForSeq(8, bytes.data(), bytes.size(), "jpg"), noErr);
  gTransactionImagesFolderSpec.SpecifyExistingFolder(folder.Root().c_str());
  EXPECT_TRUE(std::filesystem::exists(folder.Path("8.png")));
}

}  // namespace
