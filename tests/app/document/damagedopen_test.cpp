// A document whose blocks were damaged and resealed under valid checksums, so that only the
// structure check can tell, opened by the real program: it opens read-only with the offer to
// run Diagnostics, and nothing (a save, the close) writes it back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/program_runner.h"
#include "blockfile_fixture.h"
#include "database/blockfile.h"
#include "database/byteorder.h"
#include "database/packedrecord.h"
#include "support/tempfolder.h"

namespace {

using qs_test::ProgramRun;

constexpr uint32_t kBlock = 8192;

// The first packed data block of the document; -1 when none.
int FirstPackedBlock(const std::string& document) {
  for (size_t b = 1; (b + 1) * kBlock <= document.size(); ++b)
    if (LoadLittleEndian16(document.data() + b * kBlock) == kPackedDataBlockSig) return int(b);
  return -1;
}

struct Damage {
  const char* name;
  std::function<void(char* block)> change;
  bool refused;  // the engine itself refuses the file at the open, with its error
};

class DamagedOpen : public testing::Test {
 protected:
  ProgramRun Run(const std::vector<std::string>& arguments) { return qs_test::RunProgram(arguments, folder.Root()); }
  qs_test::TempFolder folder{"damagedopen"};
};

TEST_F(DamagedOpen, AResealedStructureFaultOpensReadOnlyAndIsNeverWrittenBack) {
  const std::string path = folder.Path("Books.qsd");
  ProgramRun made = Run({"--no-gui", "--new", path, "--close"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string pristine = qs_test::Slurp(path);
  const int packed = FirstPackedBlock(pristine);
  ASSERT_GT(packed, 0);

  // A sound document still opens to be changed and saved.
  ProgramRun sound = Run({"--no-gui", path, "--save", "--close"});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(sound.err.find("structure check"), std::string::npos) << sound.err;

  const Damage damages[] = {
      {"a table number out of range", [](char* b) { StoreLittleEndian16(b + 2, 999); }, true},
      {"a missing logical block number", [](char* b) { StoreLittleEndian32(b + 4, LoadLittleEndian32(b + 4) + 3); },
       false},
      {"a packed entry of an impossible size",
       [](char* b) { StoreLittleEndian16(b + kBlockHdrSize + kPackedLengthAt, 8); }, false},
      {"a block of no kind", [](char* b) { StoreLittleEndian16(b, 0x7777); }, false},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::string bytes = qs_test::Slurp(path);
    const size_t at = size_t(packed) * kBlock;
    std::string block = bytes.substr(at, kBlock);
    d.change(block.data());
    bytes.replace(at, kBlock, qs_test::Sealed(block, tFilepos(at)));
    qs_test::Spit(path, bytes);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    ProgramRun run = Run({"--no-gui", path, "--save", "--close"});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_NE(run.status, 0);  // the save was refused
    const std::string said = run.out + run.err;
    if (d.refused) {
      EXPECT_NE(said.find("cannot open"), std::string::npos) << said;
    } else {
      EXPECT_NE(said.find("fails its structure check"), std::string::npos) << said;
      EXPECT_NE(said.find("The document is damaged"), std::string::npos) << said;
      EXPECT_NE(said.find("opened document read-only"), std::string::npos) << said;
    }
    EXPECT_EQ(qs_test::Slurp(path), bytes);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      EXPECT_NE(entry.path().extension(), ".sess") << entry.path();
    qs_test::Spit(path, pristine);
  }
}

// Index leaves are checked at the open from what the reading pass kept of them: a resealed
// leaf whose count or links cannot be is still found, and the indexes are rebuilt.
TEST_F(DamagedOpen, AResealedIndexLeafFaultHasTheIndexesRebuiltAtOpen) {
  const std::string path = folder.Path("Books.qsd");
  ProgramRun made = Run({"--no-gui", "--new", path, "--close"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string pristine = qs_test::Slurp(path);

  ProgramRun sound = Run({"--no-gui", path, "--close"});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ((sound.out + sound.err).find("rebuilding the indexes"), std::string::npos) << sound.err;

  const Damage damages[] = {
      {"a leaf holding more items than a page can", [](char* page) { page[0] = char(0xFF); }, false},
      {"a last leaf linked to a next one", [](char* page) { StoreLittleEndian32(page + 10, 12); }, false},
  };
  constexpr uint32_t kPage = 1020;
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::string bytes = pristine;
    int leaves = 0;
    for (size_t at = kBlock; at + kBlock <= bytes.size(); at += kBlock) {
      if (LoadLittleEndian16(bytes.data() + at) != kIndexBlockSig) continue;
      std::string block = bytes.substr(at, kBlock);
      for (uint32_t page = kBlockHdrSize; page + kPage <= kBlock; page += kPage) {
        char* p = block.data() + page;
        // Every leaf (no first child) in use (not marked free) gets the damage.
        if (LoadLittleEndian32(p + 2) != 0 || LoadLittleEndian32(p + 6) == 0xFFFFFFFF) continue;
        d.change(p);
        ++leaves;
      }
      bytes.replace(at, kBlock, qs_test::Sealed(block, tFilepos(at)));
    }
    ASSERT_GT(leaves, 0);
    qs_test::Spit(path, bytes);

    ProgramRun run = Run({"--no-gui", path, "--close"});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find("Damaged document: index"), std::string::npos) << said;
    EXPECT_NE(said.find("rebuilding the indexes"), std::string::npos) << said;
    qs_test::Spit(path, pristine);
  }
}

}  // namespace
