// Product, user and transaction images found, loaded, stored and removed in the pictures
// folders.
#include "foundation/files/imagefiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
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

namespace {

std::string PKey(const std::string& text) { return std::string(1, char(text.size())) + text; }
const unsigned char* Key(const std::string& pascal) { return reinterpret_cast<const unsigned char*>(pascal.data()); }

std::string ImageFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ImageNameOf(const CFileSpec& file) {
  Str255 name;
  file.GetRealName(name);
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

const std::string kJPEGBytes = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg body";
const std::string kPNGBytes = std::string("\x89PNG\r\n\x1A\n", 8) + "png body";

TEST(ImageFileNames, KeysAreEscapedIntoOneFileNameOfTheirFolder) {
  struct Case {
    std::string key, name;
  } cases[] = {
      {"A:B", "A@3aB.png"},   {"a@b", "a@b.png"},       {"x/y", "x@2fy.png"},
      {"../up", "..@2fup.png"}, {std::string("n\0l", 3), "n@00l.png"},
      {"*<>\\|", "@2a@3c@3e@5c@7c.png"}, {"plain 12", "plain 12.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyedImageFileName(Key(PKey(c.key)), "png"), c.name) << c.key;
  // A name longer than a file name may be is refused, not cut (two keys would share it).
  EXPECT_EQ(KeyedImageFileName(Key(PKey(std::string(251, 'k'))), "png"), std::string(251, 'k') + ".png");
  EXPECT_EQ(KeyedImageFileName(Key(PKey(std::string(252, 'k'))), "png"), "");
  EXPECT_EQ(KeyedImageFileName(Key(PKey(std::string(90, ':'))), "png"), "");
}

TEST(ImageFileNames, KindOfDataByItsFirstBytes) {
  struct Case {
    std::string bytes, kind;
  } cases[] = {
      {"%PDF-1.4", "pdf"}, {kJPEGBytes, "jpg"}, {kPNGBytes, "png"},   {"GIF89a", "gif"},
      {"8BPS..", "psd"},   {"BM....", "bmp"},   {std::string("II*\0", 4), "tif"}, {std::string("MM\0*", 4), "tif"},
      {"zzzz", ""},        {"GIF", ""},         {"", ""},
  };
  for (const auto& c : cases) {
    Handle data = nullptr;
    ASSERT_EQ(PtrToHand(c.bytes.data(), &data, Size(c.bytes.size())), noErr);
    EXPECT_EQ(GetTypeForImageData(data), c.kind) << c.bytes;
    DisposeHandle(data);
  }
  EXPECT_EQ(GetTypeForImageData(nullptr), "");
}

class KeyedImages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    std::filesystem::create_directories(folder.Path("Products"));
    std::filesystem::create_directories(folder.Path("User"));
    std::filesystem::create_directories(folder.Path("Transactions"));
    gProductImagesFolderSpec.SpecifyExistingFolder(folder.Path("Products").c_str());
    gUserImagesFolderSpec.SpecifyExistingFolder(folder.Path("User").c_str());
    gTransactionImagesFolderSpec.SpecifyExistingFolder(folder.Path("Transactions").c_str());
  }
  void TearDown() override {
    gProductImagesFolderSpec.IFileSpec();
    gUserImagesFolderSpec.IFileSpec();
    gTransactionImagesFolderSpec.IFileSpec();
    gImageFileHooks = {};
  }
  std::string Source(const std::string& name, const std::string& bytes) {
    folder.MakeFile(name, bytes);
    return folder.Path(name);
  }
  std::vector<std::string> Listing(const std::string& sub) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path(sub)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  qs_test::TempFolder folder{"keyedpictures"};
};

TEST_F(KeyedImages, PngComesBeforeJpgAndRemovalDeletesEvery) {
  folder.MakeFile("Products/X.png", "png one");
  folder.MakeFile("Products/X.jpg", "jpg one");
  folder.MakeFile("Products/XY.png", "other");
  CFileSpec file;
  ASSERT_TRUE(FindProductImageFileForCode(Key(PKey("X")), &file));
  EXPECT_EQ(ImageNameOf(file), "X.png");
  Handle data = LoadProductImageForCode(Key(PKey("X")));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(*data, GetHandleSize(data)), "png one");
  DisposeHandle(data);
  EXPECT_FALSE(FindUserImageFileForKey(Key(PKey("X")), &file));  // another folder

  RemoveKeyedImageFile(Key(PKey("X")), "product");
  EXPECT_EQ(Listing("Products"), std::vector<std::string>{"XY.png"});

  folder.MakeFile("User/a@3ab.gif", "user");
  EXPECT_TRUE(FindUserImageFileForKey(Key(PKey("a:b")), &file));
  RemoveKeyedImageFile(Key(PKey("a:b")), "any kind but product");
  EXPECT_TRUE(Listing("User").empty());
}

TEST_F(KeyedImages, CopyStoresUnderTheKeyAndExtensionOfTheBytes) {
  folder.MakeFile("Products/W@2f1.gif", "old gif");
  CFileSpec source;
  source.Specify(Source("photo.PNG", kPNGBytes).c_str());
  ASSERT_EQ(CopyProductImageFileForCode(Key(PKey("W/1")), source), noErr);
  EXPECT_EQ(Listing("Products"), std::vector<std::string>{"W@2f1.png"});
  EXPECT_EQ(ImageFileText(folder.Path("Products/W@2f1.png")), kPNGBytes);

  // JPEG bytes in a file named .png are stored as .jpg; the .png goes after.
  source.Specify(Source("mislabelled.png", kJPEGBytes).c_str());
  ASSERT_EQ(CopyProductImageFileForCode(Key(PKey("W/1")), source), noErr);
  EXPECT_EQ(Listing("Products"), std::vector<std::string>{"W@2f1.jpg"});

  // The optimiser's re-encoding decides the name as well.
  gImageFileHooks.optimiseGraphic = [](Handle data) {
    SetHandleSize(data, Size(kPNGBytes.size()));
    std::memcpy(*data, kPNGBytes.data(), kPNGBytes.size());
  };
  ASSERT_EQ(CopyUserImageFileForKey(Key(PKey("k")), source), noErr);
  EXPECT_EQ(Listing("User"), std::vector<std::string>{"k.png"});
}

TEST_F(KeyedImages, ARefusedCopyKeepsTheOldImage) {
  folder.MakeFile("Products/X.png", "old");
  ClearLastError();
  CFileSpec source;
  source.Specify(Source("notes.txt", "text").c_str());
  EXPECT_NE(CopyProductImageFileForCode(Key(PKey("X")), source), noErr);
  EXPECT_EQ(GetLastErrorFromLog(), "unsupported image type");
  // A key too long for a file name once escaped (300 bytes), and a file that is gone, keep it too.
  source.Specify(Source("fine.png", kPNGBytes).c_str());
  EXPECT_NE(CopyProductImageFileForCode(Key(PKey("X" + std::string(100, ':'))), source), noErr);
  source.Specify(folder.Path("gone.png").c_str());
  EXPECT_NE(CopyProductImageFileForCode(Key(PKey("X")), source), noErr);
  EXPECT_EQ(Listing("Products"), std::vector<std::string>{"X.png"});
  EXPECT_EQ(ImageFileText(folder.Path("Products/X.png")), "old");
}

TEST_F(KeyedImages, TransactionStoresFollowTheData) {
  // 12.jpg comes before 12.pdf.
  folder.MakeFile("Transactions/12.pdf", "%PDF old");
  folder.MakeFile("Transactions/12.jpg", "old jpg");
  CFileSpec file;
  ASSERT_TRUE(FindTransactionImageFileForSeq(12, &file));
  EXPECT_EQ(ImageNameOf(file), "12.jpg");

  // Five bytes remove the old image and write nothing.
  Handle data = nullptr;
  ASSERT_EQ(PtrToHand("%PDF-", &data, 5), noErr);
  EXPECT_EQ(CreateTransactionImageFileForSeq(12, data), noErr);
  EXPECT_TRUE(Listing("Transactions").empty());
  DisposeHandle(data);

  // A kind not recognised is stored as jpg.
  ASSERT_EQ(PtrToHand("unknown bytes", &data, 13), noErr);
  EXPECT_EQ(CreateTransactionImageFileForSeq(12, data), noErr);
  EXPECT_EQ(Listing("Transactions"), std::vector<std::string>{"12.jpg"});
  DisposeHandle(data);

  // PNG bytes given the extension "jpg" are stored as png.
  EXPECT_EQ(CreateTransactionImageFileForSeq(12, kPNGBytes.data(), kPNGBytes.size(), "jpg"), noErr);
  EXPECT_EQ(Listing("Transactions"), std::vector<std::string>{"12.png"});
}

TEST_F(KeyedImages, APlantedLinkIsReplacedNeverWrittenThrough) {
  folder.MakeFile("outside.png", "keep me");
  std::filesystem::create_symlink(folder.Path("outside.png"), folder.Path("Transactions/4.png"));
  std::filesystem::create_symlink(folder.Path("outside.png"), folder.Path("Products/L.png"));
  EXPECT_EQ(CreateTransactionImageFileForSeq(4, kPNGBytes.data(), kPNGBytes.size(), "png"), noErr);
  CFileSpec source;
  source.Specify(Source("new.png", kPNGBytes).c_str());
  EXPECT_EQ(CopyProductImageFileForCode(Key(PKey("L")), source), noErr);
  for (const char* stored : {"Transactions/4.png", "Products/L.png"}) {
    EXPECT_FALSE(std::filesystem::is_symlink(folder.Path(stored))) << stored;
    EXPECT_EQ(ImageFileText(folder.Path(stored)), kPNGBytes) << stored;
  }
  EXPECT_EQ(ImageFileText(folder.Path("outside.png")), "keep me");
}

TEST_F(KeyedImages, TooLargeFilesAreNeitherLoadedNorCopied) {
  folder.MakeFile("Products/Big.png", "");
  std::filesystem::resize_file(folder.Path("Products/Big.png"), kMostImageBytes + 1);
  EXPECT_EQ(LoadProductImageForCode(Key(PKey("Big"))), nullptr);
  CFileSpec source;
  source.Specify(folder.Path("Products/Big.png").c_str());
  EXPECT_NE(CopyUserImageFileForKey(Key(PKey("Big")), source), noErr);
  EXPECT_TRUE(Listing("User").empty());
}

TEST_F(KeyedImages, AMissingFolderIsMadeThroughTheHookOrNothingHappens) {
  gTransactionImagesFolderSpec.IFileSpec();
  EXPECT_EQ(CreateTransactionImageFileForSeq(3, kPNGBytes.data(), kPNGBytes.size(), "png"), dirNFErr);
  static std::string made;
  made = folder.Path("Transactions");
  gImageFileHooks.makePictureFolders = [] { gTransactionImagesFolderSpec.SpecifyExistingFolder(made.c_str()); };
  EXPECT_EQ(CreateTransactionImageFileForSeq(3, kPNGBytes.data(), kPNGBytes.size(), "png"), noErr);
  EXPECT_EQ(Listing("Transactions"), std::vector<std::string>{"3.png"});
}

}  // namespace
