// The block and index checks on small real documents, sound and damaged one fault at a
// time: every check ends with its verdict (or the cancel line), names the fault with its
// own line, and never ends the process. A fuzz pass flips every byte of a small document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/blockcheck.h"
#include "database/blockfile.h"
#include "database/btree.h"
#include "database/byteorder.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/packedrecord.h"
#include "database/slotstorage.h"
#include "database/superblock.h"
#include "database/tablefile.h"
#include "foundation/bytes/adler32crc.h"
#include "foundation/bytes/bigendian.h"
#include "foundation/files/filespec.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "platform/alert.h"
#include "posting/checks/diagnosticfeedback.h"
#include "posting/checks/fscheck.h"
#include "posting/oracles.h"
#include "schema/schema.h"
#include "structure_check.h"
#include "support/tempfolder.h"

namespace {

using qs_test::RecordingFeedback;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Seals the block at the position in place, as the engine would have written it.
void Reseal(std::string& document, uint32_t blockSize, uint32_t block) {
  char* at = document.data() + size_t(block) * blockSize;
  unsigned char home[4];
  StoreBigEndian32(home, block * blockSize);
  std::memcpy(at + 8, home, 4);
  StoreBigEndian32(at + 8, adler32crc(adler32crc(0, at, uint16_t(blockSize)), home, 4));
}

// The first block of the kind (and table, for record blocks) at or after from; -1 when none.
int FindBlock(const std::string& document, uint32_t blockSize, uint16_t signature, int table = -1, int from = 0) {
  for (size_t b = size_t(from); (b + 1) * blockSize <= document.size(); ++b) {
    const char* at = document.data() + b * blockSize;
    if (LoadLittleEndian16(at) != signature) continue;
    if (table >= 0 && LoadLittleEndian16(at + 2) != uint16_t(table)) continue;
    return int(b);
  }
  return -1;
}

const char kBlocksBad[] = "Serious problems found - bad blocks. Please call technical support.";
const char kIndexesBad[] = "Indexes are bad. Try Reindexing.";

class FileSystemCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    platform::HeadlessAlerts::Instance().Reset();
    gForceReindex = false;
  }
  void TearDown() override {
    Close();
    gForceReindex = false;
    platform::HeadlessAlerts::Instance().Reset();
  }

  std::string Path() const { return folder.Path("Books.qsd"); }
  uint32_t BlockSize() const { return packed ? 8192 : 4096; }

  // A saved document of that many accounts, their codes A0000, A0001, ...; the first one's
  // first money field holding amount.
  void MakeDocument(int accounts, double amount = 0) {
    auto* made = new CFileSys;
    made->IFileSys(&gSchema8, packed, kMinCacheBytes);
    CFileSpec spec;
    spec.Specify(Path().c_str());
    ASSERT_EQ(made->New(&spec), noErr);
    made->Open(true);
    ASSERT_EQ(made->Error(), noErr);
    gIFS = made;
    auto* s = CSelection::New(kAccountFile, "");
    std::vector<unsigned char> image(size_t(s->BufferSize()));
    for (int i = 0; i < accounts; ++i) {
      s->ZeroBuffer(image.data());
      char code[16];
      std::snprintf(code, sizeof code, "A%04d", i);
      unsigned char* at = image.data() + s->FieldOffset(4) - 16;
      at[0] = uint8_t(std::strlen(code));
      std::memcpy(at + 1, code, at[0]);
      if (i == 0 && amount != 0) {
        int48 money;
        Num2Fi48(amount, money);
        std::memcpy(image.data() + s->FieldOffset(MoneyField()) - 16, &money, sizeof money);
      }
      ASSERT_EQ(s->CreateAndWrite(image.data()), noErr);
    }
    s->Dispose();
    gIFS = nullptr;
    ASSERT_EQ(made->Close(true), noErr);
    made->Dispose();
  }

  // The first money field of Account that an ordinary write stores.
  static int16_t MoneyField() {
    const tFileSchema& account = gSchema8.tables[kAccountFile];
    for (int16_t f = 4; f < account.fieldCount; ++f)
      if (account.fields[f].type == kDecimal && !(account.fields[f].flags & 0x4000)) return f;
    return -1;
  }

  // Opens the document as far as the engine lets it; false when it refuses it. The packed
  // blocks are registered as the working copy registers them, whatever their damage; with
  // check, a block check is made of them as they are read.
  bool Open(std::unique_ptr<BlockCheck>* check = nullptr) {
    Close();
    fs = new CFileSys;
    fs->IFileSys(&gSchema8, packed, kMinCacheBytes);
    CFileSpec spec;
    spec.Specify(Path().c_str());
    fs->Specify(&spec);
    fs->Open(true);
    if (fs->Error() != noErr) {
      fs->Dispose();
      fs = nullptr;
      return false;
    }
    if (check != nullptr) *check = std::make_unique<BlockCheck>(fs, nullptr);
    fs->BlockFile()->SetCheckWhileReading(check != nullptr ? check->get() : nullptr);
    fs->BlockFile()->CopyFork(nullptr, 0, true);
    fs->BlockFile()->SetCheckWhileReading(nullptr);
    fs->CalculateFreeSlots();
    gIFS = fs;
    return true;
  }
  void Close() {
    gIFS = nullptr;
    if (fs == nullptr) return;
    fs->Close(false);
    fs->Dispose();
    fs = nullptr;
  }

  RecordingFeedback Blocks(bool verbose = false) {
    RecordingFeedback feedback;
    feedback.verbose = verbose;
    DoBlockIntegrity(&feedback);
    EXPECT_FALSE(feedback.holdLog);
    return feedback;
  }
  RecordingFeedback Indexes() {
    RecordingFeedback feedback;
    DoIndexIntegrity(&feedback, fs);
    return feedback;
  }

  // The record address of account i.
  tPRec AddressOf(int i) {
    std::vector<unsigned char> value = Code(i);
    tPRec address = 0;
    EXPECT_EQ(fs->File(kAccountFile)->Key(1)->Find(value.data(), &address), noErr);
    return address;
  }
  static std::vector<unsigned char> Code(int i) {
    std::vector<unsigned char> value(8, 0);
    char text[16];
    std::snprintf(text, sizeof text, "A%04d", i);
    value[0] = uint8_t(std::strlen(text));
    std::memcpy(value.data() + 1, text, value[0]);
    return value;
  }

  qs_test::TempFolder folder{"fscheck"};
  bool packed = true;
  CFileSys* fs = nullptr;
};

TEST_F(FileSystemCheck, SoundDocumentPassesBothChecksAndCountsItsBlocksAndKeys) {
  for (bool p : {true, false}) {
    SCOPED_TRACE(p ? "packed" : "fixed slots");
    packed = p;
    MakeDocument(40);
    ASSERT_TRUE(Open());
    const uint32_t blocks = uint32_t(std::filesystem::file_size(Path()) / BlockSize());
    RecordingFeedback quiet = Blocks();
    // Without verbose only the verdict: the number of the last block, not the count.
    EXPECT_EQ(quiet.All(), "Blocks OK, " + std::to_string(blocks - 1) + " blocks checked");
    EXPECT_EQ(quiet.maxSteps, int32_t(blocks - 1));
    RecordingFeedback indexes = Indexes();
    // Five indexed fields of Account (Slot, Code, Type, Group, Category... as the schema
    // flags them) for each of 40 records.
    int indexed = 0;
    const tFileSchema& account = gSchema8.tables[kAccountFile];
    for (int16_t f = 0; f < account.fieldCount; ++f) indexed += (account.fields[f].flags & kFieldIndexed) ? 1 : 0;
    EXPECT_EQ(indexes.All(), "Indexes OK, " + std::to_string(40 * indexed) + " keys checked");
    EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*fs)), "");
    EXPECT_FALSE(fs->IsReadOnly());
    Close();
  }
}

TEST_F(FileSystemCheck, VerboseDumpListsEveryBlockAndPackedRecord) {
  MakeDocument(3);
  ASSERT_TRUE(Open());
  RecordingFeedback dump = Blocks(true);
  EXPECT_TRUE(dump.Has("block size is: 8192"));
  EXPECT_TRUE(dump.Has("Block: 0, SUPER, numFiles: "));
  EXPECT_TRUE(dump.Has("Block: 1, APPL"));
  EXPECT_TRUE(dump.Has(", INDEX, pages: "));
  EXPECT_TRUE(dump.Has(", PACKED_DATA, table: Account, LBN = 0"));
  EXPECT_EQ(dump.Count("Account slot: "), 3);
  EXPECT_TRUE(dump.Has("rec: A0001;"));
  EXPECT_TRUE(dump.Has("Account records: 3, free bytes: "));
  EXPECT_TRUE(dump.Has(" data blocks"));
  EXPECT_TRUE(dump.Has(" unused bytes in data blocks"));
  EXPECT_FALSE(dump.Has("disagrees"));
  EXPECT_TRUE(dump.Last().rfind("Blocks OK", 0) == 0) << dump.All();
}

// One fault per small document: each check names it with its own line and gives the error
// verdict, or the engine refuses to open the document at all.
struct DamageCase {
  const char* name;
  bool packed;
  // Damages the saved bytes; the block size is given.
  std::function<void(std::string&, uint32_t)> damage;
  bool opens;
  const char* blockLine;  // null: the block check passes
  const char* indexLine;  // null: the index check passes
};

TEST_F(FileSystemCheck, EachDamageIsReportedWithItsLineAndTheErrorVerdict) {
  const auto flip = [](uint16_t signature, uint32_t offset, bool reseal) {
    return [=](std::string& d, uint32_t size) {
      int b = FindBlock(d, size, signature, signature == kIndexBlockSig || signature == kSuperBlockSig ? -1 : kAccountFile);
      ASSERT_GE(b, 0);
      d[size_t(b) * size + offset] ^= 0x20;
      if (reseal) Reseal(d, size, uint32_t(b));
    };
  };
  const DamageCase cases[] = {
      {"a flipped byte in a packed block", true, flip(kPackedDataBlockSig, 40, false), true, "CRC error in block ",
       "cannot be read"},
      {"a flipped byte in a data block", false, flip(kDataBlockSig, 40, false), true, "CRC error in block ",
       "cannot be read"},
      {"a flipped byte in an index block", true, flip(kIndexBlockSig, 30, false), true, "CRC error in block ",
       "missing key in record"},
      {"a flipped byte in the super block", true, flip(kSuperBlockSig, 200, false), false, nullptr, nullptr},
      {"a table number out of range", true,
       [](std::string& d, uint32_t size) {
         int b = FindBlock(d, size, kPackedDataBlockSig, kAccountFile);
         StoreLittleEndian16(d.data() + size_t(b) * size + 2, 999);
         Reseal(d, size, uint32_t(b));
       },
       true, "Bad block type at block # ", "points to wrong block"},
      {"a missing logical block number", true,
       [](std::string& d, uint32_t size) {
         int b = FindBlock(d, size, kPackedDataBlockSig, kAccountFile);
         StoreLittleEndian32(d.data() + size_t(b) * size + 4, 1);
         Reseal(d, size, uint32_t(b));
       },
       true, "Missing Logical Block number in sequence for file 0", nullptr},
      {"a wrong slot number", false,
       [](std::string& d, uint32_t size) {
         int b = FindBlock(d, size, kDataBlockSig, kAccountFile);
         StoreLittleEndian32(d.data() + size_t(b) * size + kBlockHdrSize, 77);
         Reseal(d, size, uint32_t(b));
       },
       true, "Incorrect slot number in file 0, LBN 0, 77 != 0", "missing key in record = 77, file = 0, field = Slot"},
      {"a packed entry of an impossible size", true,
       [](std::string& d, uint32_t size) {
         int b = FindBlock(d, size, kPackedDataBlockSig, kAccountFile);
         StoreLittleEndian16(d.data() + size_t(b) * size + kBlockHdrSize + kPackedLengthAt, 8);
         Reseal(d, size, uint32_t(b));
       },
       true, "Damaged packed record in block ", "points to wrong block"},
      // Not the end word and not an entry's mark: the records behind it would vanish.
      {"a packed entry whose mark is not one", true,
       [](std::string& d, uint32_t size) {
         int b = FindBlock(d, size, kPackedDataBlockSig, kAccountFile);
         StoreLittleEndian16(d.data() + size_t(b) * size + kBlockHdrSize + kPackedFormatAt, 0x1234);
         Reseal(d, size, uint32_t(b));
       },
       true, "Damaged packed record in block ", "points to wrong block"},
      // The super block's count of blocks refuses a cut file at the open.
      {"a file cut inside its last block", true, [](std::string& d, uint32_t) { d.resize(d.size() - 100); }, false,
       nullptr, nullptr},
      {"a file cut by a whole block", true, [](std::string& d, uint32_t size) { d.resize(d.size() - size); }, false,
       nullptr, nullptr},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    packed = c.packed;
    MakeDocument(5);
    std::string bytes = Slurp(Path());
    c.damage(bytes, BlockSize());
    Spit(Path(), bytes);
    bool opened = Open();
    if (!c.opens) {
      EXPECT_FALSE(opened);
      continue;
    }
    if (!opened) {
      ADD_FAILURE() << "the engine refused the document";
      continue;
    }
    RecordingFeedback blocks = Blocks();
    if (c.blockLine) {
      EXPECT_TRUE(blocks.Has(c.blockLine)) << blocks.All();
      EXPECT_EQ(blocks.Last(), kBlocksBad) << blocks.All();
    } else {
      EXPECT_TRUE(blocks.Last().rfind("Blocks OK", 0) == 0) << blocks.All();
    }
    RecordingFeedback indexes = Indexes();
    if (c.indexLine) {
      EXPECT_TRUE(indexes.Has(c.indexLine)) << indexes.All();
      EXPECT_EQ(indexes.Last(), kIndexesBad) << indexes.All();
    } else {
      EXPECT_TRUE(indexes.Last().rfind("Indexes OK", 0) == 0) << indexes.All();
    }
    // The checks alert nobody.
    EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty() || gForceReindex);
    Close();
  }
}

// A money field holding no money value: in a packed record a value text no save writes,
// which the reading's scan would make some other amount of; in fixed slots -2^47 hundredths,
// which no conversion stores. The block check names the field, record and file; texts and
// patterns that are amounts pass.
TEST_F(FileSystemCheck, AMoneyFieldHoldingNoMoneyValueIsAFault) {
  ASSERT_GT(MoneyField(), 0);
  auto bytesOf = [](int16_t high, uint32_t low) {
    int48 amount{high, low};
    return std::string(reinterpret_cast<const char*>(&amount), sizeof amount);
  };
  struct Case {
    const char* name;
    bool packed;
    std::string stored;  // in place of 12.34, as the record keeps it
    bool money;
  };
  const Case cases[] = {
      {"a text with a letter", true, "\x05" "12x34", false},
      {"an exponent", true, "\x05" "1e+30", false},
      {"not a number", true, "\x05" "nan.0", false},
      {"three decimals", true, "\x05" "1.234", false},
      {"a negative amount", true, "\x05" "-1.23", true},
      {"no point", true, "\x05" "12345", true},
      {"-2^47 hundredths", false, bytesOf(INT16_MIN, 0), false},
      {"-(2^47 - 1) hundredths, the least amount stored", false, bytesOf(INT16_MIN, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    packed = c.packed;
    MakeDocument(3, 12.34);
    std::string bytes = Slurp(Path());
    const std::string was = packed ? std::string("\x05" "12.34") : bytesOf(0, 1234);
    const size_t at = bytes.find(was);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(was, at + 1), std::string::npos);
    bytes.replace(at, was.size(), c.stored);
    Reseal(bytes, BlockSize(), uint32_t(at / BlockSize()));
    Spit(Path(), bytes);
    ASSERT_TRUE(Open());
    RecordingFeedback blocks = Blocks();
    if (c.money) {
      EXPECT_TRUE(blocks.Last().rfind("Blocks OK", 0) == 0) << blocks.All();
    } else {
      const std::string field = PToStd(gSchema8.tables[kAccountFile].fields[MoneyField()].name);
      EXPECT_TRUE(blocks.Has("Money field " + field + " of record 0 of file 0 holds no money value")) << blocks.All();
      EXPECT_EQ(blocks.Last(), kBlocksBad) << blocks.All();
    }
    Close();
  }
}

TEST_F(FileSystemCheck, LogicalBlockNumbersZeroThenTwoGiveOneMissingLine) {
  MakeDocument(400);  // more than one packed block of accounts
  std::string bytes = Slurp(Path());
  int first = FindBlock(bytes, 8192, kPackedDataBlockSig, kAccountFile);
  int second = FindBlock(bytes, 8192, kPackedDataBlockSig, kAccountFile, first + 1);
  ASSERT_GE(second, 0);
  ASSERT_EQ(LoadLittleEndian32(bytes.data() + size_t(second) * 8192 + 4), 1u);
  StoreLittleEndian32(bytes.data() + size_t(second) * 8192 + 4, 2);
  Reseal(bytes, 8192, uint32_t(second));
  Spit(Path(), bytes);
  ASSERT_TRUE(Open());
  RecordingFeedback blocks = Blocks();
  EXPECT_EQ(blocks.Count("Missing Logical Block number in sequence for file 0"), 1) << blocks.All();
  EXPECT_EQ(blocks.Last(), kBlocksBad);
}

// The check made while a document is read in finds what the whole check finds, and its
// recheck reads again what the engine wrote since and finds damage written there.
TEST_F(FileSystemCheck, TheCheckMadeWhileReadingAndItsRecheckAgreeWithTheWholeCheck) {
  const auto packedBlock = [](std::function<void(char*)> change) {
    return [=](std::string& d) {
      int b = FindBlock(d, 8192, kPackedDataBlockSig, kAccountFile);
      ASSERT_GE(b, 0);
      change(d.data() + size_t(b) * 8192);
      Reseal(d, 8192, uint32_t(b));
    };
  };
  const struct {
    const char* name;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"sound", [](std::string&) {}},
      {"a missing logical block number", packedBlock([](char* b) { StoreLittleEndian32(b + 4, 1); })},
      {"a packed entry of an impossible size",
       packedBlock([](char* b) { StoreLittleEndian16(b + kBlockHdrSize + kPackedLengthAt, 8); })},
      {"a block of no kind", packedBlock([](char* b) { StoreLittleEndian16(b, 0x7777); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDocument(400);
    std::string bytes = Slurp(Path());
    c.damage(bytes);
    Spit(Path(), bytes);
    std::unique_ptr<BlockCheck> check;
    ASSERT_TRUE(Open(&check));
    const int whole = CheckBlocks(fs, nullptr);
    EXPECT_EQ(whole == 0, std::string(c.name) == "sound");
    EXPECT_EQ(check->Finish(), whole);
    EXPECT_EQ(check->Recheck(fs->BlockFile()->WrittenBlocks()), whole);
    Close();
  }

  // Damage the engine itself writes into a block after the check.
  MakeDocument(400);
  std::unique_ptr<BlockCheck> check;
  ASSERT_TRUE(Open(&check));
  ASSERT_EQ(check->Finish(), 0);
  const int b = FindBlock(Slurp(Path()), 8192, kPackedDataBlockSig, kAccountFile);
  CBlockFile* file = fs->BlockFile();
  unsigned char* block = nullptr;
  ASSERT_EQ(file->GetCacheBufferPtr(uint32_t(b) * 8192, true, &block), noErr);
  StoreLittleEndian16(block + 4, 5);
  ASSERT_EQ(file->FlushCache(), noErr);
  ASSERT_GT(file->WrittenBlocks().size(), size_t(b));
  EXPECT_TRUE(file->WrittenBlocks()[size_t(b)]);
  const int found = check->Recheck(file->WrittenBlocks());
  EXPECT_GT(found, 0);
  EXPECT_EQ(found, CheckBlocks(fs, nullptr));
}

TEST_F(FileSystemCheck, FreeCountDisagreementIsReportedButKeepsTheVerdict) {
  MakeDocument(5);
  ASSERT_TRUE(Open());
  std::string bytes = Slurp(Path());
  int b = FindBlock(bytes, 8192, kPackedDataBlockSig, kAccountFile);
  auto* packMan = static_cast<CPackMan*>(fs->File(kAccountFile)->Storage());
  uint16_t kept = packMan->GetFreeCountForBlock(tFilepos(b) * 8192);
  ASSERT_EQ(packMan->SetFreeCountForBlock(tFilepos(b) * 8192, uint16_t(kept - 40)), noErr);
  RecordingFeedback blocks = Blocks();
  EXPECT_TRUE(blocks.Has("free bytes disagrees " + std::to_string(kept) + " free vs " + std::to_string(kept - 40) +
                         " in table"))
      << blocks.All();
  EXPECT_TRUE(blocks.Last().rfind("Blocks OK", 0) == 0);
}

TEST_F(FileSystemCheck, LoopingFreePageListIsReportedAndTheWalkEnds) {
  MakeDocument(5);
  ASSERT_TRUE(Open());
  CBlockFile* file = fs->BlockFile();
  // A page of the index block made the head of the free list, its link leading to itself.
  std::string bytes = Slurp(Path());
  int b = FindBlock(bytes, 8192, kIndexBlockSig);
  ASSERT_GE(b, 0);
  const tFilepos page = tFilepos(b) * 8192 + kBlockHdrSize + 6 * kIndexPageSize;
  fs->SuperBlock()->SetFreeHead(page);
  const tFilepos at = page;
  unsigned char back[4];
  StoreLittleEndian32(back, page);
  ASSERT_EQ(file->WriteSomeCached(at, back, 4), noErr);
  RecordingFeedback blocks = Blocks();
  EXPECT_TRUE(blocks.Has("The free page list runs in a circle")) << blocks.All();
  EXPECT_EQ(blocks.Last(), kBlocksBad);

  // And a link out of the index pages.
  StoreLittleEndian32(back, 3);
  ASSERT_EQ(file->WriteSomeCached(at, back, 4), noErr);
  blocks = Blocks();
  EXPECT_TRUE(blocks.Has("The free page list leads to 3, which is no index page")) << blocks.All();
}

// Index damage the checksums cannot see, made by the engine's own index calls and saved:
// the index check and the structure checker agree on it.
TEST_F(FileSystemCheck, MissingKeyAndKeyPointingElsewhereAgreeWithTheStructureChecker) {
  // 0: sound; 1: an entry missing; 2: an entry naming another record; 3: an entry under the
  // record's own value and address with another record number.
  for (int fault = 0; fault < 4; ++fault) {
    SCOPED_TRACE(fault);
    MakeDocument(5);
    ASSERT_TRUE(Open());
    CKey* code = fs->File(kAccountFile)->Key(1);
    tPRec first = AddressOf(1), second = AddressOf(2);
    std::vector<unsigned char> value = Code(1);
    if (fault >= 1) ASSERT_EQ(code->Remove(value.data(), first), noErr);
    if (fault == 2) ASSERT_EQ(code->Insert(value.data(), second, first & ~kPackedAddressBit), noErr);
    if (fault == 3) ASSERT_EQ(code->Insert(value.data(), first, (first & ~kPackedAddressBit) + 7), noErr);
    ASSERT_EQ(fs->Close(true), noErr);
    fs->Dispose();
    fs = nullptr;
    ASSERT_TRUE(Open());
    RecordingFeedback indexes = Indexes();
    const bool structureSound = qs_test::CheckStructure(*fs).empty();
    EXPECT_EQ(structureSound, indexes.Last().rfind("Indexes OK", 0) == 0) << indexes.All();
    if (fault == 1 || fault == 2)
      EXPECT_EQ(indexes.Count("missing key in record = 1, file = 0, field = Code, val = A0001"), 1) << indexes.All();
    if (fault >= 1) EXPECT_EQ(indexes.Last(), kIndexesBad);
    if (fault == 3)
      EXPECT_EQ(indexes.Count("key's record number " + std::to_string((first & ~kPackedAddressBit) + 7) +
                              " for record = " + std::to_string(first & ~kPackedAddressBit) +
                              " is wrong, field = Code"),
                1)
          << indexes.All();
    if (fault == 2)
      EXPECT_TRUE(indexes.Has("key's record ptr " + std::to_string(second & ~kPackedAddressBit) +
                              " for record = 1 points to wrong block, file = 0, field = Code, val = A0001"))
          << indexes.All();
    Close();
  }
}

TEST_F(FileSystemCheck, StopEndsEitherCheckWithTheCancelLineAndNoVerdict) {
  MakeDocument(5);
  ASSERT_TRUE(Open());
  RecordingFeedback blocks;
  blocks.stopAt = 2;
  DoBlockIntegrity(&blocks);
  EXPECT_EQ(blocks.Last(), "### Diagnostic cancelled ###");
  EXPECT_FALSE(blocks.Has("Blocks OK"));
  EXPECT_FALSE(blocks.holdLog);
  RecordingFeedback indexes;
  indexes.stopAt = 2;
  DoIndexIntegrity(&indexes, fs);
  EXPECT_EQ(indexes.Last(), "### Diagnostic cancelled ###");
  EXPECT_FALSE(indexes.Has("Indexes"));
}

// Bytes of a small document flipped in turn, each block's header and first records every
// one and the rest a sample (a fresh open per document is what costs), each time with the
// block resealed so that the damage gets past the checksums: wherever the engine opens it,
// each check ends with a verdict.
TEST_F(FileSystemCheck, FuzzEveryByteFlippedEachCheckEndsWithAVerdict) {
  packed = false;
  MakeDocument(3);
  const std::string pristine = Slurp(Path());
  const uint32_t size = BlockSize();
  // Past the last byte a block uses, a flip is sampled.
  std::vector<size_t> used(pristine.size() / size, 0);
  for (size_t at = 0; at < pristine.size(); ++at)
    if (pristine[at] != 0) used[at / size] = at % size + 1;
  int opened = 0, tried = 0;
  for (size_t at = 0; at < pristine.size(); ++at) {
    if (at % size >= 8 && at % size < 12) continue;  // the checksum itself
    const size_t within = at % size;
    if (within >= 48 && at % (within < used[at / size] ? 29 : 251) != 0) continue;
    ++tried;
    std::string bytes = pristine;
    bytes[at] = char(bytes[at] ^ 0x5A);
    Reseal(bytes, size, uint32_t(at / size));
    Spit(Path(), bytes);
    if (!Open()) continue;
    ++opened;
    RecordingFeedback blocks = Blocks();
    RecordingFeedback indexes = Indexes();
    const std::string b = blocks.Last(), i = indexes.Last();
    ASSERT_TRUE(b.rfind("Blocks OK", 0) == 0 || b == kBlocksBad) << "byte " << at << "\n" << blocks.All();
    ASSERT_TRUE(i.rfind("Indexes OK", 0) == 0 || i == kIndexesBad) << "byte " << at << "\n" << indexes.All();
    Close();
  }
  EXPECT_GT(opened, tried / 2);
}

}  // namespace
