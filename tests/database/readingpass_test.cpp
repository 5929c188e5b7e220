// The open's reading pass spread over helper threads answers exactly as on one thread: the
// same answer, the same error lines in the same order (the first damage first), the same
// packed records registered in the same order, the same blocks converted and installed, the
// same index page heads kept, and the same structure check afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "blockfile_fixture.h"
#include "database/blockcheck.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/pagecache.h"
#include "foundation/bytes/bigendian.h"
#include "foundation/core/fail.h"
#include "platform/readahead.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace {

using namespace qs_test;

constexpr uint32_t kPassBlock = 4096;
// Three whole pieces of the pass and a short one: damage can sit in any of them.
constexpr uint32_t kPassBlocks = 200;
constexpr uint32_t kConvertedBlock = 150;

// Block n of the document: packed blocks of table 4 with two live records each, index
// blocks, plain ones, and one legacy big-endian block that the pass converts and installs.
std::string PassBlock(uint32_t n) {
  if (n == kConvertedBlock) {
    std::string legacy(kPassBlock, '\0');
    StoreBigEndian16(legacy.data(), kAuxApplBlockSig);
    StoreBigEndian32(legacy.data() + 4, n);
    return legacy;
  }
  if (n % 7 == 3) {
    std::string index = Block(kPassBlock, kIndexBlockSig, 0xFFFF, n);
    for (uint32_t k = 0; k < 4; ++k) StoreLittleEndian32(index.data() + kBlockHdrSize + k * kPageSize, n * 10 + k);
    return index;
  }
  if (n % 3 == 1) {
    std::string packed = Block(kPassBlock, kPackedDataBlockSig, 4, n);
    for (uint32_t r = 0; r < 2; ++r) {
      const uint32_t at = kBlockHdrSize + r * 40;
      StoreLittleEndian16(packed.data() + at, 0x4040);
      StoreLittleEndian16(packed.data() + at + 2, 40);
      StoreLittleEndian32(packed.data() + at + 4, n * 2 + r);
    }
    return packed;
  }
  std::string plain = Block(kPassBlock, kDataBlockSig, 5, n);
  StoreLittleEndian32(plain.data() + 100, n);
  return plain;
}

std::string PassDocument() {
  std::vector<std::string> blocks;
  for (uint32_t n = 0; n < kPassBlocks; ++n) blocks.push_back(PassBlock(n));
  return Document(blocks);
}

void FlipByte(std::string& document, uint32_t block) {
  document[size_t(block) * kPassBlock + 999] ^= 0x10;
}

// A packed block whose first record has a length leading outside the block, resealed so
// that only the walk of its records finds it.
void BreakPackedRecord(std::string& document, uint32_t block) {
  std::string bytes = document.substr(size_t(block) * kPassBlock, kPassBlock);
  StoreLittleEndian16(bytes.data() + kBlockHdrSize + 2, 0x7000);
  document.replace(size_t(block) * kPassBlock, kPassBlock, Sealed(bytes, block * kPassBlock));
}

struct PassOutcome {
  OSErr answer = noErr;
  std::vector<std::string> errors;
  std::vector<std::tuple<int16_t, uint32_t, tFilepos>> slots;
  std::vector<std::tuple<int16_t, tFilepos, uint16_t>> freeCounts;
  std::string converted;  // the legacy block as the engine reads it
  std::vector<std::string> heads;
  bool damageFound = false;
};

class ReadingPassTest : public BlockFileTest {
 protected:
  void TearDown() override {
    CBlockFile::SetReadingHelpers(programsOwn);
    gGodMode = false;
    BlockFileTest::TearDown();
  }

  const unsigned programsOwn = CBlockFile::ReadingHelpersNow();

  PassOutcome Pass(const std::string& path, unsigned helpers, int16_t progressMessage = 0) {
    CBlockFile::SetReadingHelpers(helpers);
    errors.clear();
    owner.slots.clear();
    owner.freeCounts.clear();
    CBlockFile* file = Open(path, kPassBlock, 16);
    IndexPageHeads heads;
    heads.Expect(kPassBlocks);
    file->SetPageHeadsWhileReading(&heads);
    PassOutcome outcome;
    outcome.answer = file->CopyFork(nullptr, progressMessage, true);
    file->SetPageHeadsWhileReading(nullptr);
    outcome.errors = errors;
    outcome.slots = owner.slots;
    outcome.freeCounts = owner.freeCounts;
    outcome.damageFound = file->DamageFound();
    if (const unsigned char* cached = file->PrefetchCached(kConvertedBlock * kPassBlock))
      outcome.converted.assign(reinterpret_cast<const char*>(cached), kPassBlock);
    for (uint32_t n = 3; n < kPassBlocks; n += 7)
      for (uint32_t k = 0; k < 4; ++k) {
        const unsigned char* head = heads.Find(n * kPassBlock + kBlockHdrSize + k * kPageSize, kPassBlock);
        outcome.heads.emplace_back(head == nullptr ? "" : std::string(reinterpret_cast<const char*>(head), IndexPageHeads::kBytes));
      }
    file->Close();
    return outcome;
  }
};

TEST_F(ReadingPassTest, DamageIsReportedAndStateKeptAlikeWithOneThreadAndWithHelpers) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    bool godMode;
    OSErr answer;
    const char* firstError;  // the start of the first error line
  };
  const std::vector<Case> cases = {
      {"sound", [](std::string&) {}, false, noErr, ""},
      {"a checksum in the first piece", [](std::string& d) { FlipByte(d, 5); }, false, kBlockCheckErr, "CRC error in block 5 "},
      {"checksums in two pieces: the first stops the pass",
       [](std::string& d) {
         FlipByte(d, 130);
         FlipByte(d, 70);
       },
       false, kBlockCheckErr, "CRC error in block 70 "},
      {"checksums in two pieces, support mode going on past both",
       [](std::string& d) {
         FlipByte(d, 70);
         FlipByte(d, 130);
       },
       true, kBlockCheckErr, "CRC error in block 70 "},
      {"a packed record leading outside its block", [](std::string& d) { BreakPackedRecord(d, 67); }, false,
       kBlockCheckErr, "Damaged document: packed record of an impossible length (block 67)"},
      {"a packed fault and a checksum in one piece, in block order",
       [](std::string& d) {
         FlipByte(d, 66);
         BreakPackedRecord(d, 64);
       },
       false, kBlockCheckErr, "Damaged document: packed record of an impossible length (block 64)"},
      {"a checksum in the short last piece", [](std::string& d) { FlipByte(d, 199); }, false, kBlockCheckErr, "CRC error in block 199 "},
      {"the legacy block damaged", [](std::string& d) { FlipByte(d, kConvertedBlock); }, false, kBlockCheckErr,
       "CRC error in block 150 "},
      {"a file cut off inside its last block", [](std::string& d) { d.resize(d.size() - 100); }, false,
       kBlockCheckErr, "Damaged document: the file does not end on a block boundary"},
  };
  const std::string pristine = PassDocument();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string document = pristine;
    c.damage(document);
    const std::string path = Path(std::string("pass-") + std::to_string(&c - cases.data()) + ".qsd");
    Spit(path, document);
    gGodMode = c.godMode;
    const PassOutcome alone = Pass(path, 0);
    EXPECT_EQ(alone.answer, c.answer);
    if (c.answer == noErr) {
      EXPECT_TRUE(alone.errors.empty());
      EXPECT_FALSE(alone.slots.empty());
      EXPECT_FALSE(alone.converted.empty());
    } else {
      ASSERT_FALSE(alone.errors.empty());
      EXPECT_EQ(alone.errors.front().rfind(c.firstError, 0), 0u) << alone.errors.front();
    }
    for (unsigned helpers : {1u, 2u, 3u}) {
      SCOPED_TRACE("helpers " + std::to_string(helpers));
      const PassOutcome spread = Pass(path, helpers);
      EXPECT_EQ(spread.answer, alone.answer);
      EXPECT_EQ(spread.errors, alone.errors);
      EXPECT_EQ(spread.slots, alone.slots);
      EXPECT_EQ(spread.freeCounts, alone.freeCounts);
      EXPECT_EQ(spread.converted, alone.converted);
      EXPECT_EQ(spread.heads, alone.heads);
      EXPECT_EQ(spread.damageFound, alone.damageFound);
    }
  }
}

// The user stopping the open's progress stops the pass with helpers at the same step.
TEST_F(ReadingPassTest, AStopAsksAtTheSameStepsWithHelpers) {
  const std::string path = Path();
  Spit(path, PassDocument());
  static int steps;
  static int stopAt;
  gProgressHooks.update = [] { ++steps; };
  gProgressHooks.stopped = [] { return steps == stopAt; };
  for (int at : {1, 2, 5, 8, 100}) {
    SCOPED_TRACE("stopped at step " + std::to_string(at));
    stopAt = at;
    steps = 0;
    const PassOutcome alone = Pass(path, 0, kWorkingCopyProgress);
    const int aloneSteps = steps;
    steps = 0;
    const PassOutcome spread = Pass(path, 2, kWorkingCopyProgress);
    EXPECT_EQ(alone.answer, at == 2 || at == 5 ? kCopyStoppedErr : OSErr(noErr));
    EXPECT_EQ(spread.answer, alone.answer);
    EXPECT_EQ(steps, aloneSteps);
    EXPECT_EQ(spread.slots, alone.slots);
  }
  gProgressHooks = ProgressHooks{};
}

TEST(ReadAhead, HandsEveryPieceInOrderWithItsNotesAndStopsEarlyWithoutHanging) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  std::string bytes(1000003, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 / 3);
  const std::string path = folder.Path("pieces");
  Spit(path, bytes);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto firstByte = [](uint64_t, unsigned char* piece, uint32_t, unsigned char* notes) { notes[0] = piece[0]; };
  {
    platform::ReadAhead ahead(fd, bytes.size(), 4096, 1, 3, firstByte);
    std::string seen;
    for (platform::ReadAhead::Piece piece = ahead.Next(); piece.count > 0; piece = ahead.Next()) {
      EXPECT_EQ(piece.offset, seen.size());
      EXPECT_FALSE(piece.unread);
      EXPECT_EQ(piece.notes[0], piece.bytes[0]);
      seen.append(reinterpret_cast<const char*>(piece.bytes), piece.count);
    }
    EXPECT_EQ(seen, bytes);
  }
  {
    // Left after two pieces, the threads waiting for buffers are let go.
    platform::ReadAhead ahead(fd, bytes.size(), 4096, 1, 4, firstByte);
    ahead.Next();
    ahead.Next();
  }
  {
    // A file shorter than said: the missing piece comes unread, for the reader to learn why.
    platform::ReadAhead ahead(fd, bytes.size() + 8192, 4096, 1, 2, firstByte);
    bool unread = false;
    for (platform::ReadAhead::Piece piece = ahead.Next(); piece.count > 0; piece = ahead.Next())
      unread = unread || piece.unread;
    EXPECT_TRUE(unread);
  }
  close(fd);
}

}  // namespace
