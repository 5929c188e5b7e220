// A file that carries no type is known by its first bytes before its name's extension is
// guessed from: the head read for the recogniser (never of a folder or a pipe, at most a few
// bytes), and the order attribute, content, extension in both file-type answers.
#include "foundation/files/contenttype.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "support/tempfolder.h"

namespace contenttype_test {
namespace {

constexpr OSType kDocKind = MakeFourCC("QSD8");
constexpr OSType kText = MakeFourCC("TEXT");

class ContentTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    // Heads that begin "DOC!" are documents; every head shown is kept.
    gContentTypeHooks.typeOfHead = [this](const uint8_t* head, size_t length) -> OSType {
      heads_.emplace_back(reinterpret_cast<const char*>(head), length);
      return std::string(reinterpret_cast<const char*>(head), length).starts_with("DOC!") ? kDocKind : 0;
    };
  }
  void TearDown() override { gContentTypeHooks = {}; }

  // The type CFileSpec and CXDataFile give the item; both must agree.
  OSType TypeOf(const std::string& path) {
    CFileSpec spec;
    spec.Specify(path.c_str());
    OSType bySpec = spec.GetFileType();
    auto* file = new CXDataFile;
    file->IDataFile();
    file->Specify(&spec);
    OSType byFile = file->FileType();
    file->Dispose();
    EXPECT_EQ(bySpec, byFile) << path;
    return bySpec;
  }
  bool SetType(const std::string& path, const char* code) {
    return setxattr(path.c_str(), "user.quillstack.type", code, 4, 0) == 0;
  }

  qs_test::TempFolder folder_{"contenttype"};
  std::vector<std::string> heads_;
};

TEST_F(ContentTypeTest, OnlyTheHeadOfARegularFileIsShownToTheRecogniser) {
  struct Case {
    const char* name;
    std::string content;  // empty with folder or pipe set
    bool folder = false;
    bool pipe = false;
    size_t shown;  // bytes shown; 0: the recogniser is not asked
    OSType type;
  };
  const Case cases[] = {
      {"long", "DOC!" + std::string(60, 'x'), false, false, kContentHeadLength, kDocKind},
      {"short", "DOC", false, false, 3, 0},
      {"other", "plain words of a letter", false, false, kContentHeadLength, 0},
      {"empty", "", false, false, 0, 0},
      {"folder", "", true, false, 0, 0},
      {"pipe", "", false, true, 0, 0},
      {"missing", "", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heads_.clear();
    std::string path = folder_.Path(c.name);
    if (c.folder) folder_.MakeFolder(c.name);
    else if (c.pipe) ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    else if (std::string(c.name) != "missing") folder_.MakeFile(c.name, c.content);
    EXPECT_EQ(TypeFromContent(path), c.type);
    if (c.shown == 0) {
      EXPECT_TRUE(heads_.empty());
    } else {
      ASSERT_EQ(heads_.size(), 1u);
      EXPECT_EQ(heads_[0], c.content.substr(0, c.shown));
    }
  }
  gContentTypeHooks = {};
  EXPECT_EQ(TypeFromContent(folder_.Path("long")), 0u) << "without a recogniser nothing is known";
}

TEST_F(ContentTypeTest, AKeptTypeComesFirstThenTheContentThenTheExtension) {
  std::string copied = folder_.MakeFile("Books.txt", "DOC! copied without its type");
  std::string bare = folder_.MakeFile("Books", "DOC! and no extension");
  std::string letter = folder_.MakeFile("letter.txt", "Dear Sir");
  EXPECT_EQ(TypeOf(copied), kDocKind);
  EXPECT_EQ(TypeOf(bare), kDocKind);
  EXPECT_EQ(TypeOf(letter), kText);
  folder_.MakeFolder("Archive.txt");
  heads_.clear();
  TypeOf(folder_.Path("Archive.txt"));
  EXPECT_TRUE(heads_.empty()) << "a folder is never read";

  if (!SetType(copied, "TEXT")) GTEST_SKIP() << "no extended attributes here";
  // A kept type stands even where the content says otherwise; "????" keeps nothing.
  heads_.clear();
  EXPECT_EQ(TypeOf(copied), kText);
  EXPECT_TRUE(heads_.empty());
  ASSERT_TRUE(SetType(bare, "????"));
  EXPECT_EQ(TypeOf(bare), kDocKind);
}

}  // namespace

}  // namespace contenttype_test
