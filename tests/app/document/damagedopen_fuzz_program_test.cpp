// Damaged documents through the real open road: a small document made by the program is
// damaged block by block (a block zeroed, two swapped, bytes flipped, a field set to a
// telling value) and resealed, so that every block checksum is valid and the damage reaches
// the tables and indexes behind them. The real program opens each copy, evaluates, saves and
// closes. Every run must end within its time, without a crash or a fatal error, and a copy
// it saves back must pass the structure check (one opened read-only is left as it was). The
// seed is fixed, so a failure repeats.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/program_runner.h"
#include "support/fixtures.h"
#include "blockfile_fixture.h"
#include "database/blockfile.h"
#include "database/byteorder.h"
#include "database/filesys.h"
#include "database/tablefile.h"
#include "structure_check.h"

namespace damagedopen_fuzz_program_test {
namespace {

using qs_test::ProgramRun;
using qs_test::ReadWholeFile;

constexpr int kMutations = 150;
constexpr size_t kBlock = 8192;

// Every whole block sealed at its own position, as the block file seals it.
void Reseal(std::string& document) {
  for (size_t at = 0; at + kBlock <= document.size(); at += kBlock)
    document.replace(at, kBlock, qs_test::Sealed(document.substr(at, kBlock), tFilepos(at)));
}

uint32_t Telling(std::mt19937& random, uint32_t blocks) {
  const uint32_t values[] = {0, 1, 2, 0xFF, 0xFFFF, 0x7FFF, 0x8000, 0x7FFFFFFF, 0xFFFFFFFF, blocks, blocks + 1};
  return values[random() % std::size(values)];
}

// One damage to a block other than the super block; the headers' signatures are left to
// the checks that already refuse them, so that the damage reaches what lies behind.
void Damage(std::string& document, std::mt19937& random) {
  const uint32_t blocks = uint32_t(document.size() / kBlock);
  const size_t block = 1 + random() % (blocks - 1);
  char* start = document.data() + block * kBlock;
  switch (random() % 4) {
    case 0:  // zeroed behind its header
      std::memset(start + 12, 0, kBlock - 12);
      break;
    case 1: {  // swapped with another block's body
      const size_t other = 1 + random() % (blocks - 1);
      std::string body(start + 12, kBlock - 12);
      std::memcpy(start + 12, document.data() + other * kBlock + 12, kBlock - 12);
      std::memcpy(document.data() + other * kBlock + 12, body.data(), body.size());
      break;
    }
    case 2:  // bytes flipped
      for (int n = 1 + int(random() % 8); n > 0; --n) start[12 + random() % (kBlock - 12)] ^= char(1 << (random() % 8));
      break;
    default: {  // a 16- or 32-bit field set to a value that counts, links or ends
      const size_t at = 12 + (random() % ((kBlock - 16) / 2)) * 2;
      const uint32_t value = Telling(random, blocks);
      if (random() % 2) {
        start[at] = char(value);
        start[at + 1] = char(value >> 8);
      } else {
        for (int i = 0; i < 4; ++i) start[at + size_t(i)] = char(value >> (8 * i));
      }
      break;
    }
  }
}

class DamagedOpenFuzz : public qs_test::AppFixture {};

TEST_F(DamagedOpenFuzz, EveryDamagedDocumentOpensOrIsRefusedInTimeWithoutACrash) {
  const std::string made = folder.Path("Made.qsd");
  ProgramRun run = qs_test::RunProgram({"--no-gui", "--new", made, "--close"}, folder.Root());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string seed = ReadWholeFile(made);
  ASSERT_GE(seed.size(), 4 * kBlock);
  ASSERT_EQ(seed.size() % kBlock, 0u);

  std::mt19937 random(20261225);
  const std::string path = folder.Path("Damaged.qsd");
  for (int mutation = 0; mutation < kMutations; ++mutation) {
    SCOPED_TRACE("mutation " + std::to_string(mutation));
    std::string document = seed;
    for (int n = 1 + int(random() % 2); n > 0; --n) Damage(document, random);
    Reseal(document);
    qs_test::Spit(path, document);
    qs_test::ProgramLimits limits;
    limits.seconds = 20;
    run = qs_test::RunProgram({"--no-gui", path, "--eval", "1+1", "--save", "--close"}, folder.Root(), limits);
    ASSERT_FALSE(run.timedOut) << "the open did not end";
    ASSERT_EQ(run.signal, 0) << run.err;
    ASSERT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Unexpected Fatal Error"), std::string::npos) << run.err;
    ASSERT_NE(run.status, -1);
    // A copy opened read-only is left as it was; one saved back must be sound.
    const std::string after = ReadWholeFile(path);
    if (run.err.find("read-only") != std::string::npos) EXPECT_TRUE(after == document) << run.err;
    if (after == document) continue;
    OpenDocument(path);
    ASSERT_NE(gIFS, nullptr);
    EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*gIFS)), "") << run.err;
    CloseDocument();
  }
}

// Two the loop above found that once opened for ever: a tax-rate table whose index names
// records the walk could not place (the walk began again at each one), and a free-page list
// leading outside the index pages. The first has sound records, so its indexes are rebuilt
// from them at the open and the saved copy is sound; the second opens read-only, answers and
// closes unchanged.
TEST_F(DamagedOpenFuzz, DocumentsThatOnceOpenedForEverOpenInTimeAndAreRepairedOrLeftAsTheyWere) {
  for (const char* name : {"damaged-taxrate-index.qsd", "damaged-free-page-list.qsd"}) {
    SCOPED_TRACE(name);
    const bool repaired = std::string(name) == "damaged-taxrate-index.qsd";
    const std::string bytes = qs_test::ReadFixture(std::string("documents/") + name);
    ASSERT_FALSE(bytes.empty());
    const std::string path = folder.Path(name);
    qs_test::Spit(path, bytes);
    qs_test::ProgramLimits limits;
    limits.seconds = 20;
    ProgramRun run = qs_test::RunProgram({"--no-gui", path, "--eval", "1+1", "--close"}, folder.Root(), limits);
    ASSERT_FALSE(run.timedOut) << "the open did not end";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("Unexpected Fatal Error"), std::string::npos) << run.err;
    if (!repaired) {
      EXPECT_NE(run.err.find("read-only"), std::string::npos) << run.err;
      EXPECT_TRUE(ReadWholeFile(path) == bytes);
      continue;
    }
    EXPECT_NE(run.err.find("rebuilding the indexes"), std::string::npos) << run.err;
    OpenDocument(path);
    ASSERT_NE(gIFS, nullptr);
    EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*gIFS)), "");
    CloseDocument();
  }
}

// The made document with one change, resealed, for the cases below.
class DamagedOpenCases : public qs_test::AppFixture {
 protected:
  void SetUp() override {
    qs_test::AppFixture::SetUp();
    const std::string made = folder.Path("Made.qsd");
    ProgramRun run = qs_test::RunProgram({"--no-gui", "--new", made, "--close"}, folder.Root());
    ASSERT_EQ(run.status, 0) << run.err;
    pristine = ReadWholeFile(made);
    OpenDocument(made);
    ASSERT_NE(gIFS, nullptr);
    for (int16_t t = 0; t < gIFS->NumTables(); ++t) records.push_back(gIFS->File(t)->FileSize());
    CloseDocument();
  }

  ProgramRun OpenSaveClose(const std::string& path) {
    qs_test::ProgramLimits limits;
    limits.seconds = 20;
    return qs_test::RunProgram({"--no-gui", path, "--eval", "1+1", "--save", "--close"}, folder.Root(), limits);
  }

  std::string pristine;
  std::vector<uint32_t> records;  // by table
};

// A sequence counter below a number its records hold would give the next record a used
// number: the document opens read-only with the Diagnostics offer and is never saved.
TEST_F(DamagedOpenCases, ACounterBelowItsRecordsOpensReadOnlyAndIsNeverWrittenBack) {
  constexpr size_t kFileHeaders = 34, kFileHeaderSize = 22, kCounterAt = 10;
  int16_t table = -1;
  for (size_t t = 0; t < records.size() && table < 0; ++t)
    if (records[t] >= 2) table = int16_t(t);
  ASSERT_GE(table, 0);
  std::string document = pristine;
  const size_t at = kFileHeaders + size_t(table) * kFileHeaderSize;
  ASSERT_EQ(LoadLittleEndian16(document.data() + at), uint16_t(table));
  StoreLittleEndian32(document.data() + at + kCounterAt, 1);
  Reseal(document);
  const std::string path = folder.Path("Counter.qsd");
  qs_test::Spit(path, document);
  ProgramRun run = OpenSaveClose(path);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0);
  EXPECT_NE(run.err.find("The sequence counter of file " + std::to_string(table) + " is 1"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("The document is damaged"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("opened document read-only"), std::string::npos) << run.err;
  EXPECT_TRUE(ReadWholeFile(path) == document);
}

// Index entries that disagree with sound records (another value, another record number, one
// entry missing) pass the shape check; the open compares them with the records, rebuilds the
// indexes from the records, and the saved document is sound with every record kept.
TEST_F(DamagedOpenCases, IndexEntriesThatDisagreeWithTheirRecordsAreRebuiltFromTheRecords) {
  constexpr size_t kPage = 1020, kItems = 14;
  struct Case {
    const char* name;
    std::function<void(char* leaf)> change;
  };
  const Case cases[] = {
      {"a value changed", [](char* leaf) { leaf[kItems + 8 + 1] ^= 0x04; }},
      {"a record number changed", [](char* leaf) { StoreLittleEndian32(leaf + kItems, 1000); }},
      {"an entry dropped", [](char* leaf) { --leaf[0]; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string document = pristine;
    bool changed = false;
    // The first leaf in use (no first child, not free) holding two entries or more.
    for (size_t at = kBlock; at + kBlock <= document.size() && !changed; at += kBlock) {
      if (LoadLittleEndian16(document.data() + at) != kIndexBlockSig) continue;
      for (size_t page = at + kBlockHdrSize; page + kPage <= at + kBlock && !changed; page += kPage) {
        char* leaf = document.data() + page;
        if (uint8_t(leaf[0]) < 2 || LoadLittleEndian32(leaf + 2) != 0 || LoadLittleEndian32(leaf + 6) == 0xFFFFFFFF)
          continue;
        c.change(leaf);
        changed = true;
      }
    }
    ASSERT_TRUE(changed);
    Reseal(document);
    const std::string path = folder.Path("Index.qsd");
    qs_test::Spit(path, document);
    ProgramRun run = OpenSaveClose(path);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("rebuilding the indexes"), std::string::npos) << run.err;
    OpenDocument(path);
    ASSERT_NE(gIFS, nullptr);
    EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*gIFS)), "");
    for (int16_t t = 0; t < gIFS->NumTables(); ++t) EXPECT_EQ(gIFS->File(t)->FileSize(), records[size_t(t)]) << t;
    CloseDocument();
  }
}

}  // namespace
}  // namespace damagedopen_fuzz_program_test
