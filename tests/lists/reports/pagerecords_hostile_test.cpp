// Stored print records are untrusted: crafted and seeded-mutated 'POpt', 'MARG', 'MPPa',
// 'Land' and font lists ('STR#' 128) never crash the readers, and what they read is always
// something the device can use: a destination that is an output mode, margins that fit the
// paper, a page format in range.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/bytes/bloblist.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/pageformatrec.h"
#include "lists/reports/device/printoptions.h"
#include "lists/reports/reportdocs_fixture.h"
#include "platform/printing.h"
#include "render/fontregistry.h"

namespace qs_test {
namespace pagerecords_hostile_test {

// The print records share this number, and ReadAll asks for it. The font list sits under 128
// instead.
constexpr int16_t kRecord = 300;
constexpr int kMutations = 10000;

struct Record {
  OSType type;
  int16_t id;
  std::string bytes;
};

// One valid record of each kind. Each mutation round starts from this set, so a round damages one
// record while the other four stay sound.
std::vector<Record> SoundRecords() {
  platform::PageFormat format;
  format.paperName = "iso_a4";
  format.paperWidth = 595;
  format.paperHeight = 842;
  format.landscape = true;
  std::string options = BigEndianShort(5) + std::string("\0\0\0\x03\x01\x01\0", 7) + PString("Subject");
  for (int16_t v : {3, 0x1000, 0x2000, 0x3000, 1}) options += BigEndianShort(v);
  std::string fonts = BigEndianShort(3);
  for (const char* name : {"Arial", "DejaVu Sans", "Wingdings"}) fonts += PString(name);
  return {
      {MakeFourCC("POpt"), kRecord, options},
      {MakeFourCC("MPPa"), kRecord, FlattenPageFormat(format)},
      {MakeFourCC("MARG"), kRecord, BigEndianShort(20) + BigEndianShort(30) + BigEndianShort(40) + BigEndianShort(50)},
      {MakeFourCC("Land"), kRecord, BigEndianShort(1)},
      {MakeFourCC("STR#"), 128, fonts},
  };
}

// Applies one to four edits, each on the result of the one before. The bytes come in by value, so
// the caller's sound copy stays as it was.
std::string Mutated(std::string bytes, std::mt19937& random) {
  // Answers 0 for an empty range, since a modulo by zero is undefined.
  auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(random() % n); };
  const int edits = 1 + int(random() % 4);
  for (int e = 0; e < edits; ++e) {
    switch (random() % 7) {
      case 0:  // a bit
        if (!bytes.empty()) bytes[pick(bytes.size())] ^= char(1 << (random() % 8));
        break;
      case 1:  // a byte at an extreme
        if (!bytes.empty()) bytes[pick(bytes.size())] = char((random() & 1) ? 0xFF : 0x80);
        break;
      case 2:  // cut short
        // The new length runs from 0 to the full size, so a record can be emptied or left whole.
        bytes.resize(pick(bytes.size() + 1));
        break;
      case 3:  // bytes put in
        // Puts in one to eight copies of a single random byte, at any place including the end.
        bytes.insert(pick(bytes.size() + 1), std::string(1 + pick(8), char(random())));
        break;
      case 4:  // a tail
        // The length, 0 to 299, is picked once, and then each added byte is drawn separately.
        for (size_t n = pick(300); n > 0; --n) bytes += char(random());
        break;
      case 5:  // a text line changed
        // Only the first '=' is found. Records without one, as most binary records are, pass
        // through this edit unchanged.
        if (size_t at = bytes.find('='); at != std::string::npos) bytes.insert(at + 1, (random() & 1) ? "-" : "1e308");
        break;
      default:  // a byte anywhere
        if (!bytes.empty()) bytes[pick(bytes.size())] = char(random());
        break;
    }
  }
  return bytes;
}

// A blob file in memory holding the records.
CXDataFile* FileOf(const std::vector<Record>& records) {
  // The caller owns the file and ends it with Dispose.
  auto* file = new CXDataFile;
  file->IDataFile();
  // No path is ever specified, so the blob list has to be made by hand before records can be put
  // into it.
  file->InstantiateBlobList();
  for (const Record& r : records) file->PutObjectPtr(r.bytes.data(), int32_t(r.bytes.size()), r.type, r.id);
  return file;
}

// The sums must be strictly smaller than the sheet, so some printable area is left. On A4, left
// 500 and right 400 make 900, which is too wide whichever way the paper is turned.
bool Fits(const LongRect& margins, const platform::PageFormat& format) {
  return margins.left >= 0 && margins.top >= 0 && margins.right >= 0 && margins.bottom >= 0 &&
         margins.left + margins.right < format.SheetWidth() && margins.top + margins.bottom < format.SheetHeight();
}

// Reads everything there is to read and checks that the result is usable.
void ReadAll(CXDataFile* file) {
  CPrintOptions options;
  options.Read(file, kRecord);
  EXPECT_LE(options.destination, 17);
  // A fatal failure here only leaves ReadAll and not the test, which is why the mutation loop asks
  // for failures itself.
  ASSERT_NE(options.pageFormat, nullptr);
  // Validate runs on a copy, so the margins below are still checked against the format exactly as
  // it was read.
  platform::PageFormat format = *options.pageFormat;
  EXPECT_FALSE(format.Validate());  // already in range
  EXPECT_TRUE(Fits(options.margins, *options.pageFormat));
  EXPECT_LE(options.message[0], 255);
  // The record's carried form reads back as itself.
  CPrintOptions carried;
  ASSERT_TRUE(carried.Unflatten(options.Flatten()));
  EXPECT_EQ(carried.Flatten(), options.Flatten());
  LongRect paper{}, page{};
  options.GetPageSize(&paper, &page);

  auto* registry = new CFontRegistry;
  registry->IFontRegistry();
  registry->ReadFontList(file->blobList);
  // The count is capped while still 32 bits wide, so a large one neither wraps in the int16_t nor
  // lengthens the loop.
  const int16_t count = int16_t(std::min<int32_t>(registry->Count(), 3));
  // The loop also asks for 0 and for one past the count. With two fonts it asks for 0 to 3, and
  // each must give a name.
  for (int16_t n = 0; n <= count + 1; ++n) EXPECT_FALSE(registry->FontName(n).empty());
  registry->ClearUsageCount();
  registry->IncrementUsage(1);
  // A number past the end must count for nothing, so at most font 1 is in use when the unused ones
  // are removed.
  registry->IncrementUsage(int16_t(registry->Count() + 5));
  registry->RemoveUnused();
  EXPECT_LE(registry->Count(), 1);
  registry->Dispose();
}

TEST(PageRecordsHostile, CraftedRecordsReadAsDefaults) {
  // Each entry is the whole file, so every other record is missing in that round. ReadAll checks
  // that the outcome is usable, not which exact values it has.
  const std::vector<Record> crafted[] = {
      {{MakeFourCC("POpt"), kRecord, std::string(9, '\0') + '\xFF'}},  // a message past the end
      {{MakeFourCC("POpt"), kRecord, std::string(2, '\x7F')}},
      {{MakeFourCC("MARG"), kRecord, std::string(8, '\x7F')}},
      {{MakeFourCC("MARG"), kRecord, std::string(8, '\x80')}},
      {{MakeFourCC("MPPa"), kRecord, std::string(5000, 'x')}},
      {{MakeFourCC("MPPa"), kRecord, "paper=../../etc\nwidth=nan\n"}},
      {{MakeFourCC("MPPa"), kRecord,
        "paper=x\nwidth=inf\nheight=-1\ntop=1e308\nleft=0\nbottom=0\nright=0\nlandscape=1\nscale=0\n"}},
      {{MakeFourCC("Land"), kRecord, "\x01"}},
      {{MakeFourCC("STR#"), 128, "\xFF\xFF"}},
      {{MakeFourCC("STR#"), 128, "\x00\x02\xFF" + std::string(3, 'a')}},
  };
  for (const auto& records : crafted) {
    CXDataFile* file = FileOf(records);
    ReadAll(file);
    file->Dispose();
  }
}

TEST(PageRecordsHostile, SeededMutationsNeverCrashAndReadAsUsableRecords) {
  // The fixed seed lets a reported round be run again with the same mutations.
  std::mt19937 random(20261226);
  const std::vector<Record> sound = SoundRecords();
  for (int round = 0; round < kMutations; ++round) {
    std::vector<Record> records = sound;
    // The rounds take the records in turn: round 7 damages index 2, the 'MARG' record. In 10,000
    // rounds each of the five is hit 2,000 times.
    Record& victim = records[size_t(round) % records.size()];
    victim.bytes = Mutated(victim.bytes, random);
    CXDataFile* file = FileOf(records);
    ReadAll(file);
    file->Dispose();
    // Checked after the file is disposed of, and the loop stops at the first bad round so that
    // later ones don't bury it.
    if (HasFatalFailure() || HasFailure()) {
      ADD_FAILURE() << "round " << round;
      return;
    }
  }
}

// The form lists carry a record in is checked as a stored one is.
TEST(PageRecordsHostile, MutatedCarriedRecordsAreRefusedOrReadWhole) {
  std::mt19937 random(1226);
  CPrintOptions options;
  options.destination = 5;
  StdToP("Subject", options.message);
  StdToP("As read", options.messageAsRead);
  platform::PageFormat format;
  format.landscape = true;
  options.pageFormat = new OpaquePMPageFormat(format);
  const std::vector<uint8_t> sound = options.Flatten();
  const std::string soundText(sound.begin(), sound.end());
  for (int round = 0; round < kMutations; ++round) {
    const std::string bytes = Mutated(soundText, random);
    CPrintOptions read;
    if (!read.Unflatten(std::vector<uint8_t>(bytes.begin(), bytes.end()))) {
      // A refused form must leave the record as constructed, with destination 1, and not half
      // filled.
      EXPECT_EQ(read.destination, 1);  // left as it was
      continue;
    }
    EXPECT_LE(read.destination, 17);
    // Unlike a record read from a file, a carried one may come back without a page format.
    if (read.pageFormat) {
      platform::PageFormat copy = *read.pageFormat;
      EXPECT_FALSE(copy.Validate());
    }
    CPrintOptions again;
    // Damaged bytes may be corrected on reading, so the round trip is compared with the record
    // that was read and not with the mutated input.
    ASSERT_TRUE(again.Unflatten(read.Flatten())) << "round " << round;
    ASSERT_EQ(again.Flatten(), read.Flatten()) << "round " << round;
  }
}

}  // namespace pagerecords_hostile_test
}  // namespace qs_test
