// The real program given a document that lost its type attribute on the way (copied by a
// tool that drops extended attributes, mailed, unpacked) under any name: it is known by its
// first bytes, opens, answers and saves, and its type is written back at that save. A copy
// only read keeps its bytes and gains nothing; an archive goes to the restore question;
// files that are not documents stay refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program_runner.h"
#include "support/tempfolder.h"

namespace {

using qs_test::ProgramRun;
using qs_test::ReadWholeFile;
using qs_test::SetImmutable;

constexpr const char* kTypeAttribute = "user.quillstack.type";

class ContentOpenProgram : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.Made()); }

  ProgramRun Run(const std::vector<std::string>& arguments) {
    ProgramRun run = qs_test::RunProgram(arguments, folder.Root());
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    return run;
  }
  // A document made and closed by the program itself.
  std::string MakeDocument(const std::string& name) {
    std::string path = folder.Path(name);
    ProgramRun made = Run({"--no-gui", "--new", path, "--close"});
    EXPECT_EQ(made.status, 0) << made.err;
    return path;
  }
  // A copy of the bytes alone, as a tool that keeps no attributes makes it.
  std::string CopyBytes(const std::string& from, const std::string& name) {
    std::string to = folder.Path(name);
    std::ofstream(to, std::ios::binary) << ReadWholeFile(from);
    return to;
  }
  static std::string TypeAttribute(const std::string& path) {
    char value[16];
    ssize_t size = getxattr(path.c_str(), kTypeAttribute, value, sizeof value);
    return size < 0 ? std::string() : std::string(value, size_t(size));
  }
  bool KeepsAttributes() {
    std::string probe = folder.MakeFile("probe");
    bool kept = setxattr(probe.c_str(), kTypeAttribute, "TEXT", 4, 0) == 0;
    std::filesystem::remove(probe);
    return kept;
  }

  qs_test::TempFolder folder{"contentopen"};
};

TEST_F(ContentOpenProgram, ADocumentCopiedWithoutItsTypeOpensUnderAnyNameAndGetsItBackAtTheSave) {
  if (!KeepsAttributes()) GTEST_SKIP() << "no extended attributes here";
  std::string original = MakeDocument("Books.quillstack");
  ASSERT_EQ(TypeAttribute(original), "QSD8");
  for (const char* name : {"b.qsd", "c.dat", "noext", "d.txt"}) {
    SCOPED_TRACE(name);
    std::string copy = CopyBytes(original, name);
    ASSERT_EQ(TypeAttribute(copy), "");
    ProgramRun run = Run({"--no-gui", copy, "--eval", "1+1", "--save", "--close"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("2"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("is not a Quillstack document"), std::string::npos) << run.err;
    // Saved in its place under its own name, now with its type.
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(TypeAttribute(copy), "QSD8");
    ProgramRun again = Run({"--no-gui", copy, "--eval", "2+2", "--close"});
    EXPECT_EQ(again.status, 0) << again.err;
  }
}

TEST_F(ContentOpenProgram, ACopyOpenedReadOnlyIsLeftAsItWas) {
  if (!KeepsAttributes()) GTEST_SKIP() << "no extended attributes here";
  std::string copy = CopyBytes(MakeDocument("Books.quillstack"), "Books.qsd");
  const std::string before = ReadWholeFile(copy);
  if (!SetImmutable(copy, true)) GTEST_SKIP() << "no immutable files here";
  ProgramRun run = Run({"--no-gui", copy, "--eval", "1+1", "--close"});
  SetImmutable(copy, false);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("opened document read-only"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("2"), std::string::npos) << run.out;
  EXPECT_EQ(TypeAttribute(copy), "");
  EXPECT_EQ(ReadWholeFile(copy), before);
}

TEST_F(ContentOpenProgram, AnArchiveThatLostItsTypeIsAskedAboutAndWithoutWindowsLeftAlone) {
  std::string document = MakeDocument("Books.quillstack");
  // gzip's own format is a backup member too; "Books.dat" carries no type.
  std::string archive = folder.Path("Books.dat");
  gzFile out = gzopen(archive.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  const std::string bytes = ReadWholeFile(document);
  gzwrite(out, bytes.data(), unsigned(bytes.size()));
  gzclose(out);
  const std::string before = ReadWholeFile(archive);
  std::filesystem::remove(document);
  auto listing = [this] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Root()))
      names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  Run({"--no-gui", "--eval", "0"});  // the run's own outputs exist before
  const std::vector<std::string> files = listing();
  ProgramRun run = Run({"--no-gui", archive, "--eval", "1+1"});
  // Nobody can answer the question here: it is logged, nothing is restored, the run fails.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Restore a backup file?"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("is not a Quillstack document"), std::string::npos) << run.err;
  EXPECT_EQ(ReadWholeFile(archive), before);
  EXPECT_EQ(listing(), files);
}

TEST_F(ContentOpenProgram, FilesThatAreNotDocumentsAreStillRefused) {
  std::string random = folder.Path("Random.quillstack");
  {
    std::ofstream out(random, std::ios::binary);
    uint32_t state = 12345;
    for (int i = 0; i < 8192; ++i) {
      state = state * 1103515245u + 12345u;
      out.put(char(state >> 16));
    }
  }
  std::string text = folder.MakeFile("Letter.quillstack", "Dear Sir, please find enclosed our invoice.\n");
  std::string textNoExt = folder.MakeFile("letter", "Dear Sir, please find enclosed our invoice.\n");
  for (const std::string& path : {random, text, textNoExt}) {
    SCOPED_TRACE(path);
    const std::string before = ReadWholeFile(path);
    ProgramRun run = Run({"--no-gui", path, "--eval", "1+1", "--close"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("[ERROR] " + path + " is not a Quillstack document"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(TypeAttribute(path), "");
  }
}

// Opening a FIFO for reading waits for a writer that never comes: what is not a regular file
// is refused before anything reads it.
TEST_F(ContentOpenProgram, AFifoOrAFolderIsNotADocumentAndIsRefusedAtOnce) {
  std::string fifo = folder.Path("Pipe.qsd");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string directory = folder.Path("Folder.qsd");
  std::filesystem::create_directory(directory);
  for (const std::string& path : {fifo, directory}) {
    SCOPED_TRACE(path);
    ProgramRun run = Run({"--no-gui", path, "--eval", "1+1", "--close"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("[ERROR] " + path + " is not a Quillstack document"), std::string::npos) << run.err;
  }
}

}  // namespace
