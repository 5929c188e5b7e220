// Damaged documents through the real open road: a small document made by the program is
// damaged block by block (a block zeroed, two swapped, bytes flipped, a field set to a
// telling value) and resealed, so that every block checksum is valid and the damage reaches
// the tables and indexes behind them. The real program opens each copy, evaluates, saves and
// closes. Every run must end within its time, without a crash or a fatal error. The seed is
// fixed, so a failure repeats.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/program_runner.h"
#include "support/fixtures.h"
#include "blockfile_fixture.h"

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
  }
}

// Two the loop above found that once opened for ever: a tax-rate table whose index names
// records the walk could not place (the walk began again at each one), and a free-page list
// leading outside the index pages. Each opens read-only, answers and closes unchanged.
TEST_F(DamagedOpenFuzz, DocumentsThatOnceOpenedForEverOpenReadOnlyAndAreLeftAsTheyWere) {
  for (const char* name : {"damaged-taxrate-index.qsd", "damaged-free-page-list.qsd"}) {
    SCOPED_TRACE(name);
    const std::string bytes = qs_test::ReadFixture(std::string("documents/") + name);
    ASSERT_FALSE(bytes.empty());
    const std::string path = folder.Path(name);
    qs_test::Spit(path, bytes);
    qs_test::ProgramLimits limits;
    limits.seconds = 20;
    ProgramRun run = qs_test::RunProgram({"--no-gui", path, "--eval", "1+1", "--close"}, folder.Root(), limits);
    ASSERT_FALSE(run.timedOut) << "the open did not end";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("read-only"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Unexpected Fatal Error"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(path), bytes);
  }
}

}  // namespace
}  // namespace damagedopen_fuzz_program_test
