/*
 * Checks the built-in descriptions of the current and previous table layouts, gSchema8 and
 * gSchema7, and the functions that look things up in them. The fixture first runs ischema on both,
 * which fills in offsets, key numbers and link fields; the layout tests then compare these with
 * expected rows or work them out again from lengths and flags. Look-ups by name, child table,
 * string space and colour field are tried with good and out-of-range input. The adler32crc tests
 * and the switch for grep mode need none of this and stand outside the fixture.
 */
#include "schema/schema.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <random>
#include <vector>

#include "foundation/text/pstring.h"
#include "foundation/bytes/adler32crc.h"

namespace schema_test {
namespace {

// Turns a schema's P-string name into a std::string, so that names compare by content and print
// readably when a test fails.
std::string P(ConstStringPtr s) {
  return PToStd(s);
}

// A P-string made from text, for the look-up functions.
struct PName {
  // The conversion below points into this array, so the PName must live as long as the pointer is
  // used. A temporary lasts to the end of the call it is passed to.
  Str255 bytes;
  explicit PName(const std::string& text) { StdToP(text, bytes); }
  operator ConstStringPtr() const { return bytes; }
};

// Gives tests both schemas already completed. A test that reads offsets, key numbers or link
// fields must use TEST_F with this fixture.
class Schema : public testing::Test {
 protected:
  // Runs once, before the first test of the suite, and changes the global schemas themselves, so
  // all tests of the suite share the completed tables.
  static void SetUpTestSuite() {
    ischema(gSchema8);
    ischema(gSchema7);
  }
  static const tFieldSchema& Field(const tSchema& schema, int table, int field) {
    return schema.tables[table].fields[field];
  }
  // Adds up the lengths and ignores the stored offsets, so it gives the record size even if an
  // offset were wrong.
  static int RecordSize(const tFileSchema& table) {
    int size = 0;
    for (int j = 0; j < table.fieldCount; ++j) size += table.fields[j].length;
    return size;
  }
};

// What each table's heading says: fields, keys, declared parent and link field.
struct Heading {
  // One expected row. Rows stand in table-number order, so a row's position is the table it
  // describes.
  const char* name;
  int fields;
  int keys;
  int parent;  // -1: none
  int link;
};

void ExpectHeadings(const tSchema& schema, const std::vector<Heading>& headings, int keyTotal) {
  ASSERT_EQ(schema.tableCount, 31);
  // The loop indexes the rows by table number, so a missing row has to stop the check here. A
  // failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_EQ(headings.size(), 31u);
  EXPECT_EQ(schema.keyTotal, keyTotal);
  int keys = 0;
  for (int t = 0; t < 31; ++t) {
    const tFileSchema& table = schema.tables[t];
    const Heading& h = headings[size_t(t)];
    SCOPED_TRACE(h.name);
    EXPECT_EQ(P(table.name), h.name);
    EXPECT_EQ(table.fieldCount, h.fields);
    EXPECT_EQ(table.keyCount, h.keys);
    // -1 in a row stands for kNoParent, because table 0 is a real table and 0 cannot mean "none".
    EXPECT_EQ(table.parent, h.parent < 0 ? kNoParent : uint16_t(h.parent));
    EXPECT_EQ(table.linkField, h.link);
    int indexed = 0;
    // The masked flag is added as it is, so this counts fields only as long as kFieldIndexed is
    // the lowest bit, with the value 1.
    for (int j = 0; j < table.fieldCount; ++j) indexed += table.fields[j].flags & kFieldIndexed;
    EXPECT_EQ(indexed, table.keyCount);
    keys += indexed;
  }
  // Counts the indexed fields of all tables together, so the stored total is checked against the
  // fields and not just against the expected number.
  EXPECT_EQ(keys, keyTotal);
}

TEST(Adler32Crc, CountsBytesAsSignedAndStartsFromTheGivenValue) {
  // A null buffer gives 1 whatever the start value and length, while a length of 0 with a real
  // buffer hands the start value back.
  EXPECT_EQ(adler32crc(0x12345678, nullptr, 10), 1u);
  EXPECT_EQ(adler32crc(0x12345678, "x", 0), 0x12345678u);
  // 0xFF is -1: a wraps to 2^32 - 1, whose remainder by 65521 is 224, not 65520.
  const unsigned char ff = 0xFF;
  // Starting from 0, both a and b become 2^32 - 1. 65536 leaves 15, so 2^32 leaves 15 * 15 = 225,
  // and one less is 224 in both halves.
  EXPECT_EQ(adler32crc(0, &ff, 1), (224u << 16) | 224u);
  const char abc[] = "abc";
  // From a = 1 and b = 0, the bytes 97, 98 and 99 take a to 98, 196 and 295, and b to 98, 294 and
  // 589. 589 is 0x024D and 295 is 0x0127.
  EXPECT_EQ(adler32crc(1, abc, 3), 0x024d0127u);  // unsigned and signed agree below 0x80
}

TEST(Adler32Crc, GivesTheStoredChecksumOfABlock) {
  // An 8192-byte BLOB block, zero but for its signature, checksummed at its position: the
  // position's bytes, most significant first, stand in the checksum field and then follow
  // the block. Long enough to reduce a and b after every 5552 bytes.
  struct Case {
    uint32_t position;
    uint32_t checksum;
  } cases[] = {{8192, 0xD1E8008F}, {16384, 0xD1A400CF}};
  for (const Case& c : cases) {
    std::vector<unsigned char> block(8192, 0);
    block[0] = 0xC3;
    block[1] = 0xAB;
    // For 8192, or 0x2000, these bytes are 0, 0, 0x20 and 0.
    const unsigned char q[4] = {uint8_t(c.position >> 24), uint8_t(c.position >> 16),
                                uint8_t(c.position >> 8), uint8_t(c.position)};
    std::memcpy(&block[8], q, 4);
    // The inner result is the outer start value, so the four bytes count as if they followed the
    // block. For 8192, the signature adds -61 and -85 and the position 32, together -114. The
    // wrapped sum leaves 225 - 114 = 111 at the first reduction, and the second 32 makes 143, the
    // 0x8F at the end of the checksum.
    EXPECT_EQ(adler32crc(adler32crc(0, block.data(), 8192), q, 4), c.checksum);
  }
}

// The checksum by its definition, a byte at a time: the reference the fast sum must match.
uint32_t Adler32CrcBytewise(uint32_t start, const void* buffer, uint16_t length) {
  // The null check comes before the length check, so a null buffer of length 0 gives 1 and not the
  // start value.
  if (buffer == nullptr) return 1;
  if (length == 0) return start;
  uint32_t a = start & 0xFFFF;
  uint32_t b = start >> 16;
  const auto* bytes = static_cast<const int8_t*>(buffer);
  while (length > 0) {
    // The sums must be reduced after exactly 5552 bytes and at the end. Because negative bytes
    // wrap them round 2^32, reducing at other points can give a different remainder, not just a
    // slower sum.
    uint16_t run = length < 5552 ? length : 5552;
    length = uint16_t(length - run);
    for (; run > 0; --run) {
      // Widening through int32_t keeps the sign: 0xFF becomes -1 and adds 2^32 - 1, where an
      // unsigned byte would add 255.
      a += uint32_t(int32_t(*bytes++));
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return (b << 16) | a;
}

TEST(Adler32Crc, MatchesTheBytewiseSumOnRandomBlocks) {
  std::mt19937 random(20261214);
  // Room for the longest length, 65535, starting at the largest skew, 15.
  std::vector<unsigned char> bytes(65535 + 16);
  for (int trial = 0; trial < 400; ++trial) {
    // Mostly whole blocks of the usual sizes, then any length, at any alignment.
    static const uint16_t kSizes[] = {4096, 8192, 16384, 32768};
    uint16_t length = trial < 100 ? kSizes[trial % 4] : uint16_t(random() % 65536);
    size_t skew = random() % 16;
    // All-0xFF and all-0x7F blocks push the sums furthest below and above zero.
    int fill = trial % 10;
    // Three trials in ten use one repeated byte and the other seven use random ones. As signed
    // bytes, 0x7F is 127, the highest, and 0x80 is -128, the lowest.
    for (auto& b : bytes) b = fill == 0 ? 0xFF : fill == 1 ? 0x7F : fill == 2 ? 0x80 : uint8_t(random());
    // A start of 0 in each third trial falls on different fills as the trials go on, since 3 and
    // 10 share no factor.
    uint32_t start = trial % 3 == 0 ? 0 : uint32_t(random());
    ASSERT_EQ(adler32crc(start, bytes.data() + skew, length), Adler32CrcBytewise(start, bytes.data() + skew, length))
        << "trial " << trial << ", length " << length;
  }
}

TEST_F(Schema, ChecksumsOfTheIndexLayoutMatchThoseStoredInDocuments) {
  // Both checksums are fixed numbers and are not worked out here, so a change to any part of a
  // schema that the checksum covers shows up in this test.
  EXPECT_EQ(SchemaChecksum(gSchema8), 0xB4CB04B9u);
  EXPECT_EQ(SchemaChecksum(gSchema7), 0x839B0461u);
}

TEST_F(Schema, CurrentTablesHaveTheirFieldsKeysParentsAndLinks) {
  // Each row gives the name, fields, keys, parent and link field. Detail, for example, has 45
  // fields and 7 keys, belongs to table 5, Transaction, and links through its field 4. The last
  // number is the sum of the key column.
  ExpectHeadings(
      gSchema8,
      {{"Account", 37, 8, -1, 1},    {"Ledger", 202, 7, -1, 1},    {"General", 8, 2, -1, 1},
       {"Department", 13, 2, -1, 1}, {"Link", 6, 3, -1, 1},        {"Transaction", 75, 10, -1, 1},
       {"Detail", 45, 7, 5, 4},      {"Log", 9, 1, -1, 1},         {"TaxRate", 28, 1, -1, 1},
       {"Message", 29, 2, -1, 1},    {"Name", 104, 5, -1, 1},      {"Payments", 9, 3, -1, 1},
       {"Contacts", 18, 2, 10, 4},   {"Product", 77, 5, -1, 1},    {"Inventory", 11, 2, -1, 4},
       {"Job", 44, 3, -1, 1},        {"AssetLog", 18, 1, 20, 4},   {"Build", 10, 2, 13, 4},
       {"JobSheet", 34, 6, -1, 1},   {"BankRecs", 11, 2, -1, 1},   {"Asset", 39, 2, -1, 1},
       {"AssetCat", 24, 2, -1, 1},   {"AutoSplit", 15, 1, -1, 1},  {"Memo", 10, 3, 10, 4},
       {"User", 6, 2, -1, 1},        {"OffLedger", 157, 3, -1, 1}, {"Filter", 12, 1, -1, 1},
       {"Stickies", 11, 3, -1, 7},   {"Lists", 10, 3, -1, 1},      {"Login", 17, 2, -1, 1},
       {"User2", 24, 3, -1, 1}},
      99);
}

TEST_F(Schema, PreviousTablesHaveTheirFieldsKeysParentsAndLinks) {
  // Tables 12, 14, 16, 20 and 21 have other names and uses here than in the current schema, so the
  // constants for current table numbers don't describe them.
  ExpectHeadings(
      gSchema7,
      {{"Account", 30, 7, -1, 1},    {"Ledger", 200, 7, -1, 1},    {"General", 8, 2, -1, 1},
       {"Department", 11, 3, -1, 1}, {"Link", 6, 3, -1, 1},        {"Transaction", 64, 9, -1, 1},
       {"Detail", 37, 6, 5, 4},      {"Log", 9, 1, -1, 1},         {"TaxRate", 26, 1, -1, 1},
       {"Message", 27, 2, -1, 1},    {"Name", 92, 5, -1, 1},       {"Payments", 9, 3, -1, 1},
       {"sstrans", 7, 2, 5, 4},      {"Product", 73, 5, -1, 1},    {"ssprod", 7, 2, 13, 4},
       {"Job", 40, 3, -1, 1},        {"ssname", 7, 2, 10, 4},      {"Build", 9, 2, 13, 4},
       {"JobSheet", 29, 6, -1, 1},   {"BankRecs", 11, 2, -1, 1},   {"ssjobsheet", 7, 2, 18, 4},
       {"ssjob", 7, 2, 15, 4},       {"AutoSplit", 15, 1, -1, 1},  {"Memo", 10, 3, 10, 4},
       {"User", 6, 2, -1, 1},        {"OffLedger", 155, 3, -1, 1}, {"Filter", 13, 1, -1, 1},
       {"Stickies", 11, 3, -1, 7},   {"Lists", 7, 3, -1, 1},       {"Login", 14, 2, -1, 1},
       {"User2", 15, 3, -1, 1}},
      98);
}

TEST_F(Schema, FieldsLieEndToEndAndKeysCountTheIndexedFields) {
  for (const tSchema* schema : {&gSchema8, &gSchema7}) {
    for (int t = 0; t < schema->tableCount; ++t) {
      const tFileSchema& table = schema->tables[t];
      SCOPED_TRACE(P(table.name));
      // Both run along the record: offset is the sum of the lengths so far, and key goes up only
      // at an indexed field. A field that is not indexed must hold kNotIndexed and leaves no gap
      // in the numbering.
      int offset = 0, key = 0;
      for (int j = 0; j < table.fieldCount; ++j) {
        const tFieldSchema& field = table.fields[j];
        EXPECT_EQ(field.offset, offset) << j;
        offset += field.length;
        if (field.flags & kFieldIndexed) {
          EXPECT_EQ(field.keyNumber, key++) << j;
        } else {
          EXPECT_EQ(field.keyNumber, kNotIndexed) << j;
        }
      }
      // A record must fit the session journal's 16,384-byte entry buffer.
      EXPECT_LE(offset, 16384);
    }
  }
  // The loop above checks that the layout agrees with itself; these fixed values catch a change
  // that shifts fields while still leaving them end to end.
  EXPECT_EQ(RecordSize(gSchema8.tables[kAccountFile]), 1880);
  EXPECT_EQ(Field(gSchema8, kAccountFile, 4).offset, 16);  // Code
  const tFieldSchema& concat = Field(gSchema8, kLedgerFile, 197);
  EXPECT_EQ(P(concat.name), "Concat");
  // Key numbers start at 0, so 5 makes Concat the sixth of the Ledger table's seven keys.
  EXPECT_EQ(concat.keyNumber, 5);
}

TEST_F(Schema, CompletingTwiceChangesNothing) {
  // Collects the link fields, offsets and key numbers of a whole schema, so that one comparison
  // covers them all.
  auto snapshot = [](const tSchema& schema) {
    std::vector<int> values;
    for (int t = 0; t < schema.tableCount; ++t) {
      values.push_back(schema.tables[t].linkField);
      for (int j = 0; j < schema.tables[t].fieldCount; ++j) {
        values.push_back(schema.tables[t].fields[j].offset);
        values.push_back(schema.tables[t].fields[j].keyNumber);
      }
    }
    return values;
  };
  for (tSchema* schema : {&gSchema8, &gSchema7}) {
    std::vector<int> before = snapshot(*schema);
    // The fixture has completed both schemas already, so this is a repeated call. It would show
    // offsets or key numbers that go on from their old values instead of starting again.
    ischema(*schema);
    EXPECT_EQ(snapshot(*schema), before);
  }
}

TEST_F(Schema, EveryTableStartsWithTheSixteenByteRecordHeader) {
  for (const tSchema* schema : {&gSchema8, &gSchema7}) {
    for (int t = 0; t < schema->tableCount; ++t) {
      const tFileSchema& table = schema->tables[t];
      SCOPED_TRACE(P(table.name));
      // The header loop reads four fields, so a shorter table must stop the test here.
      ASSERT_GE(table.fieldCount, 4);
      // Detail puts its table name before two of the header fields, but not before Slot and FREE.
      std::string prefix = t == kDetailFile ? "Detail." : "";
      const struct {
        std::string name;
        tType type;
      } header[] = {{"Slot", kLong},
                    {prefix + "SequenceNumber", kLong},
                    {prefix + "LastModifiedTime", kTime},
                    {"FREE", kLong}};
      for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(P(table.fields[j].name), header[j].name);
        EXPECT_EQ(table.fields[j].type, header[j].type);
        EXPECT_EQ(table.fields[j].length, 4);
        // Four fields of four bytes lie at 0, 4, 8 and 12, so a table's own data begins at 16.
        EXPECT_EQ(table.fields[j].offset, 4 * j);
      }
      bool plainSlot = schema == &gSchema8 && (t == kTransactionFile || t == kUserFile);
      // The expression above is false for the previous schema, so its one exception, User, is set
      // here. Its Transaction slot has 0x0023, where the current one has 0x0003.
      if (schema == &gSchema7) plainSlot = t == kUserFile;
      EXPECT_EQ(table.fields[0].flags, plainSlot ? 0x0003 : 0x0023);
      EXPECT_TRUE(table.fields[3].flags & kFieldHidden);
    }
  }
}

TEST_F(Schema, ChildTablesLinkToTheirParentThroughTheirParentLinkField) {
  struct Case {
    const tSchema* schema;
    int table;
    int parent;  // -1: none declared
    int link;
    const char* linkName;
  } cases[] = {
      {&gSchema8, kDetailFile, kTransactionFile, 4, "Detail.ParentSeq"},
      {&gSchema8, kContactsFile, kNameFile, 4, "ParentSeq"},
      {&gSchema8, kAssetLogFile, kAssetFile, 4, "ParentSeq"},
      {&gSchema8, kBuildFile, kProductFile, 4, "Build.ProductSeq"},
      {&gSchema8, kMemoFile, kNameFile, 4, "Memo.NameSeq"},
      {&gSchema8, kInventoryFile, -1, 4, "ProductSeq"},
      {&gSchema8, kStickiesFile, -1, 7, "OwnerSeq"},
      {&gSchema7, kDetailFile, kTransactionFile, 4, "Detail.ParentSeq"},
      {&gSchema7, kBuildFile, kProductFile, 4, "Build.ProductSeq"},
      {&gSchema7, kMemoFile, kNameFile, 4, "Memo.NameSeq"},
      {&gSchema7, 12, kTransactionFile, 4, "PAR"},
      {&gSchema7, 14, kProductFile, 4, "PAR"},
      {&gSchema7, 16, kNameFile, 4, "PAR"},
      {&gSchema7, 20, kJobSheetFile, 4, "PAR"},
      {&gSchema7, 21, kJobFile, 4, "PAR"},
  };
  for (const Case& c : cases) {
    const tFileSchema& table = c.schema->tables[c.table];
    SCOPED_TRACE(P(table.name));
    EXPECT_EQ(table.parent, c.parent < 0 ? kNoParent : uint16_t(c.parent));
    EXPECT_EQ(table.linkField, c.link);
    EXPECT_EQ(P(table.fields[c.link].name), c.linkName);
    EXPECT_TRUE(table.fields[c.link].flags & kFieldParentLink);
  }
  // Every other table links through its sequence number and declares no parent.
  for (const tSchema* schema : {&gSchema8, &gSchema7}) {
    for (int t = 0; t < schema->tableCount; ++t) {
      const tFileSchema& table = schema->tables[t];
      // Worked out from the flags and not from the cases above. A new table with a link field is
      // passed over here, so it needs a row of its own in cases.
      bool hasLink = false;
      for (int j = 0; j < table.fieldCount; ++j)
        hasLink = hasLink || (table.fields[j].flags & kFieldParentLink);
      if (!hasLink) {
        EXPECT_EQ(table.linkField, 1) << P(table.name);
        EXPECT_EQ(table.parent, kNoParent) << P(table.name);
      }
    }
  }
}

TEST_F(Schema, SubFilesAreWalkedFromTheMainOne) {
  struct Case {
    int table;
    std::vector<int> children;
  } cases[] = {{kTransactionFile, {kDetailFile}},
               {kProductFile, {kBuildFile, kInventoryFile}},
               {kNameFile, {kMemoFile}},
               {kAssetFile, {}},
               {kAccountFile, {}},
               {-1, {}},
               {31, {}}};
  for (const Case& c : cases) {
    std::vector<int> walked;
    // Children are numbered from 0 and -1 ends the walk. The loop has no other limit, so the
    // function must return -1 at some point for any table.
    for (int16_t n = 0; GetNextSubfileForFile(int16_t(c.table), n) != -1; ++n)
      walked.push_back(GetNextSubfileForFile(int16_t(c.table), n));
    EXPECT_EQ(walked, c.children) << c.table;
    // The main one is the first child of the walk, or -1 where there are none.
    EXPECT_EQ(GetMainSubfileForFile(int16_t(c.table)), c.children.empty() ? -1 : c.children[0]);
    for (int child : walked)
      EXPECT_EQ(gSchema8.tables[child].linkField, 4) << child;  // their parent's sequence
  }
}

TEST_F(Schema, StringSpaceTablesBelongToTheTablesWithContinuedFields) {
  // A previous-schema table has a string-space table exactly when it has continued
  // fields, and that table declares it as parent.
  for (int16_t t = 0; t < 31; ++t) {
    const tFileSchema& table = gSchema7.tables[t];
    bool continued = false;
    for (int j = 0; j < table.fieldCount; ++j)
      continued = continued || (table.fields[j].flags & kFieldStringSpace);
    int16_t space = GetStringSpaceFile(t);
    SCOPED_TRACE(P(table.name));
    // Here 0 means "no string space". It can't be mistaken for an answer, since table 0 is
    // Account. The comparison works in both directions: a table with continued fields must have a
    // string space, and one without must not.
    EXPECT_EQ(space != 0, continued);
    if (space != 0) {
      // The link is checked from the other side too: the table found must name t as its parent.
      EXPECT_EQ(gSchema7.tables[space].parent, t);
      EXPECT_EQ(P(gSchema7.tables[space].name).substr(0, 2), "ss");
    }
    for (int j = 0; j < gSchema8.tables[t].fieldCount; ++j)
      EXPECT_FALSE(gSchema8.tables[t].fields[j].flags & kFieldStringSpace);
  }
  EXPECT_EQ(GetStringSpaceFile(-1), 0);
  EXPECT_EQ(GetStringSpaceFile(31), 0);
}

TEST_F(Schema, ColourFieldsAreTheTablesColourLabels) {
  const std::set<int> coloured = {kAccountFile, kTransactionFile, kNameFile, kProductFile,
                                  kJobFile,     kJobSheetFile,    kAssetFile};
  // Runs one past each end, so -1 and 31 are tested as well and must give 0 like the tables
  // without a colour.
  for (int16_t t = -1; t <= 31; ++t) {
    int16_t field = FileHasColourField(t);
    if (!coloured.count(t)) {
      // Field 0 is the Slot of each table, so 0 is free to mean that there is no colour field.
      EXPECT_EQ(field, 0) << t;
      continue;
    }
    const tFieldSchema& colour = gSchema8.tables[t].fields[field];
    EXPECT_EQ(P(colour.name), "Colour") << t;
    EXPECT_EQ(colour.type, kShort) << t;
  }
}

TEST_F(Schema, FindsTablesByNameInAnyLetterCase) {
  const struct {
    const char* name;
    int table;
  } cases[] = {{"Account", 0},  {"aCCOUNT", 0},   {"User", 24}, {"USER2", 30}, {"Stickies", 27},
               {"sstrans", -1}, {"Accounts", -1}, {"Acc", -1},  {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(FindFileNum(PName(c.name)), c.table) << c.name;
  EXPECT_EQ(FindFileNum(nullptr), -1);
}

TEST_F(Schema, FindsFieldsByNameInAnyLetterCase) {
  // 212 characters still fit in a P-string, so the look-up gets the whole name and must refuse it.
  // The string is kept in a variable because the rows hold a pointer to its text.
  const std::string longName = "Transaction." + std::string(200, 'x');
  const struct {
    int table;
    const char* name;
    int field;
  } cases[] = {
      {kAccountFile, "Code", 4},
      {kAccountFile, "code", 4},
      {kAccountFile, "Slot", 0},
      {kLedgerFile, "BalanceLast91", 9},
      {kLedgerFile, "balancelast01", 99},
      {kLedgerFile, "BudgetBNext18", 196},
      {kOffLedgerFile, "Balance00", 101},
      {kDetailFile, "detail.account", 6},
      {kDetailFile, "Account", -1},
      {kBuildFile, "Build.PartCode", 7},
      {kMemoFile, "Memo.Text", 9},
      {kStickiesFile, "#", 10},
      {kUser2File, "Text", 14},  // not Text1
      // Transaction fields also answer to "Transaction.<name>", in any letter case.
      {kTransactionFile, "Type", 9},
      {kTransactionFile, "Transaction.Type", 9},
      {kTransactionFile, "TRANSACTION.type", 9},
      {kTransactionFile, "Transaction.Nothing", -1},
      {kTransactionFile, "Transaction", -1},
      {kTransactionFile, "Transaction.", -1},  // not the unnamed field 22
      {kTransactionFile, longName.c_str(), -1},
      {kAccountFile, "Transaction.Code", -1},
      // Unnamed fields are not found by an empty name.
      {kTransactionFile, "", -1},
      {kOffLedgerFile, "", -1},
      {31, "Code", -1},
      {-1, "Code", -1},
      {-32768, "Code", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindFieldNum(int16_t(c.table), PName(c.name)), c.field) << c.table << " " << c.name;
  EXPECT_EQ(FindFieldNum(kAccountFile, nullptr), -1);
}

TEST_F(Schema, PrimaryKeysAreTheSlotsAndTheCodes) {
  std::set<std::string> primary;
  for (int t = 0; t < gSchema8.tableCount; ++t)
    for (int j = 1; j < gSchema8.tables[t].fieldCount; ++j)
      if (Field(gSchema8, t, j).flags & kFieldPrimary)
        primary.insert(P(gSchema8.tables[t].name) + "." + P(Field(gSchema8, t, j).name));
  // Comparing sets makes an extra primary field fail as surely as a missing one, in whatever order
  // the tables stand.
  EXPECT_EQ(primary,
            (std::set<std::string>{"Account.Code", "Ledger.Concat", "Transaction.SequenceNumber",
                                   "Name.Code", "Product.Code", "Job.Code", "Login.Initials"}));
  for (int t = 0; t < gSchema8.tableCount; ++t)
    EXPECT_TRUE(Field(gSchema8, t, 0).flags & kFieldPrimary) << t;
}

TEST_F(Schema, FieldDataStaysWithinWhatTheRestOfTheSystemHandles) {
  for (const tSchema* schema : {&gSchema8, &gSchema7}) {
    for (int t = 0; t < schema->tableCount; ++t) {
      for (int j = 0; j < schema->tables[t].fieldCount; ++j) {
        const tFieldSchema& field = Field(*schema, t, j);
        SCOPED_TRACE(P(schema->tables[t].name) + "." + P(field.name));
        EXPECT_NE(FieldTypeName(field.type), nullptr);
        EXPECT_NE(field.type, kChar);
        // Holds in both directions and in both schemas: field 6 of Login must have the flag, and a
        // field anywhere else must not.
        EXPECT_EQ((field.flags & kFieldSecret) != 0, t == kLoginFile && j == 6);  // the password alone
        EXPECT_LE(field.group, 9);
        // Large strings are always four pieces.
        if (field.type == kString && field.length > 256) {
          EXPECT_EQ(field.length, 1024);
        }
        // Binary fields occur only in the previous schema, so comparing the schema's address is
        // enough to catch one in the current schema.
        if (field.type == kBinary) {
          EXPECT_EQ(schema, &gSchema7);
        }
        // One field has a display format of its own, 13; the rest must keep the default.
        bool balance00 = t == kOffLedgerFile && j == 101;
        EXPECT_EQ(field.format, balance00 ? 13 : kDefaultFormat);
        // Spare bytes only ever end a record.
        if (P(field.name).starts_with("#")) {
          EXPECT_EQ(j, schema->tables[t].fieldCount - 1);
        }
      }
    }
  }
  EXPECT_STREQ(FieldTypeName(kLong), "long");
  EXPECT_STREQ(FieldTypeName(kCharShort), "char_short");
  EXPECT_STREQ(FieldTypeName(kBinary), "binary");
  // A number that is not a field type gives null, so the not-null check in the loop above really
  // does test each type.
  EXPECT_EQ(FieldTypeName(0), nullptr);
  EXPECT_EQ(FieldTypeName(15), nullptr);
}

TEST_F(Schema, UnchangedTablesOfThePreviousSchemaEqualTheCurrentOnes) {
  for (int t : {kGeneralFile, kLinkFile, kLogFile, kPaymentsFile, kAutoSplitFile, kUserFile}) {
    // The loop reads both tables by the same index, so their field counts must agree first.
    ASSERT_EQ(gSchema7.tables[t].fieldCount, gSchema8.tables[t].fieldCount);
    for (int j = 0; j < gSchema8.tables[t].fieldCount; ++j) {
      const tFieldSchema& was = Field(gSchema7, t, j);
      const tFieldSchema& is = Field(gSchema8, t, j);
      EXPECT_EQ(P(was.name), P(is.name));
      EXPECT_EQ(was.type, is.type);
      EXPECT_EQ(was.length, is.length);
      EXPECT_EQ(was.flags, is.flags);
      // Offsets and key numbers are not compared, because they follow from the lengths and flags
      // that are.
      EXPECT_EQ(was.group, is.group);
    }
  }
}

TEST_F(Schema, PreviousFieldsDifferWhereTheOlderFormatDid) {
  // Rows for the previous schema, given in full even where just one property differs from the
  // current one. Filter is an example of a longer older table: it has 13 fields against 12, so
  // field 12 exists only there.
  const struct {
    int table;
    int field;
    const char* name;
    tType type;
    int length;
    int flags;
    int group;
  } cases[] = {
      {kAccountFile, 8, "Description", kString, 40, 0x8210, 1},   // length only
      {kAccountFile, 20, "SecurityLevel", kShort, 2, 0x0020, 9},  // flags only
      {kAccountFile, 26, "Comments", kString, 200, 0x0000, 9},    // both
      {kAccountFile, 29, "#", kString, 26, 0x0020, 9},            // spare bytes
      {kDepartmentFile, 6, "Classification", kString, 6, 0x0041, 0},
      {kTransactionFile, 0, "Slot", kLong, 4, 0x0023, 0},
      {kTransactionFile, 13, "Description", kString, 26, 0x8480, 0},
      {kTransactionFile, 63, "#", kShort, 2, 0x0020, 0},
      {kDetailFile, 33, "Detail.StockLocation", kString, 4, 0x0020, 0},
      {kNameFile, 28, "DebtorTerms", kByte, 1, 0x0000, 0},
      {kNameFile, 53, "Email", kString, 30, 0x0280, 5},
      {kNameFile, 90, "BankParticulars", kString, 2, 0x02A0, 0},
      {kNameFile, 91, "Flags", kShort, 2, 0x0000, 0},  // unchanged, last of the table
      {kFilterFile, 12, "#", kString, 22, 0x0020, 0},  // beyond the current table
      {kLoginFile, 6, "Password", kString, 34, kFieldSecret, 0},
      {kLoginFile, 7, "", kString, 158, 0x0020, 0},
      {kLoginFile, 9, "email", kString, 32, 0x0000, 0},
      {kLoginFile, 12, "", kString, 14, 0x0020, 0},
      {kLoginFile, 13, "#", kString, 4, 0x0020, 0},
      {kUser2File, 14, "Text", kString, 152, 0x0200, 0},
      {12, 6, "", kBinary, 38, 0x0000, 0},  // a string-space piece
  };
  for (const auto& c : cases) {
    const tFieldSchema& field = Field(gSchema7, c.table, c.field);
    // Traced by number and not by name, because several of these fields are unnamed or are called
    // "#".
    SCOPED_TRACE(std::to_string(c.table) + "." + std::to_string(c.field));
    EXPECT_EQ(P(field.name), c.name);
    EXPECT_EQ(field.type, c.type);
    EXPECT_EQ(field.length, c.length);
    EXPECT_EQ(field.flags, c.flags);
    EXPECT_EQ(field.group, c.group);
  }
}

TEST(GrepMode, IsOffAtStartUpAndFollowsTheSwitch) {
  // The switch is shared by the whole program, so this holds only if no test run earlier in the
  // same process has left it on. The test turns it off again at the end for those that follow.
  EXPECT_FALSE(GrepModeEnabled());
  GrepModeEnable(true);
  EXPECT_TRUE(GrepModeEnabled());
  GrepModeEnable(false);
  EXPECT_FALSE(GrepModeEnabled());
}

}  // namespace

}  // namespace schema_test
