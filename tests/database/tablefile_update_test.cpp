// Updates of existing records through every write mask, over a table holding the largest
// field of every type, with fixed slots and with packed records: an update stores each
// field whole, exactly as a new record with the same values does. Also: a packed record
// never drops raw bytes silently.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "blockfile_fixture.h"
#include "database/packedrecord.h"
#include "database/pagecache.h"
#include "database/slotstorage.h"
#include "database/superblock.h"
#include "database/tablefile.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "schema/schema.h"
#include "structure_check.h"
#include "support/fail_capture.h"

namespace tablefile_update_test {
namespace {

using qs_test::BlockFileTest;

// Field names are Pascal strings: the first byte holds the length, so it must match the text after
// it (0x0E for the 14 letters of SequenceNumber). The literal is split because a hex escape takes
// every hex digit that follows: "\x04FREE" would read the F as part of the number.
const unsigned char kSlotName[] = "\x04" "Slot";
const unsigned char kSeqName[] = "\x0E" "SequenceNumber";
const unsigned char kTimeName[] = "\x10" "LastModifiedTime";
const unsigned char kFreeName[] = "\x04" "FREE";
const unsigned char kLongName[] = "\x04" "Long";
const unsigned char kDateName[] = "\x04" "Date";
const unsigned char kStampName[] = "\x05" "Stamp";
const unsigned char kCode4Name[] = "\x05" "Code4";
const unsigned char kShortName[] = "\x05" "Short";
const unsigned char kCode2Name[] = "\x05" "Code2";
const unsigned char kMoneyName[] = "\x05" "Money";
const unsigned char kDoubleName[] = "\x06" "Double";
const unsigned char kBooleanName[] = "\x07" "Boolean";
const unsigned char kFloatName[] = "\x05" "Float";
const unsigned char kCharName[] = "\x04" "Char";
const unsigned char kTextName[] = "\x04" "Text";
const unsigned char kLongTextName[] = "\x08" "LongText";
const unsigned char kByteName[] = "\x04" "Byte";
const unsigned char kRawName[] = "\x03" "Raw";

constexpr int16_t kTable = 31;  // past the schema's own tables
// Index of the first field a test fills. The four before it take 4 * 4 = 16 bytes of record
// header, which the value buffers leave out.
constexpr int16_t kFirstValue = 4;

// Each type at the largest length a table holds it: a text of one piece and one of four.
tFieldSchema gFields[] = {
    {kSlotName, kLong, 4, kFieldIndexed | kFieldPrimary | kFieldUnsigned, 0},
    {kSeqName, kLong, 4, kFieldUnsigned, 0},
    {kTimeName, kTime, 4, 0, 0},
    {kFreeName, kLong, 4, 0, 0},
    {kLongName, kLong, 4, 0, 0},
    {kDateName, kDate, 4, 0, 0},
    {kStampName, kTime, 4, 0, 0},
    {kCode4Name, kCharLong, 4, 0, 0},
    {kShortName, kShort, 2, 0, 0},
    {kCode2Name, kCharShort, 2, 0, 0},
    {kMoneyName, kDecimal, 6, 0, 0},
    {kDoubleName, kDouble, 8, 0, 0},
    {kBooleanName, kBoolean, 2, 0, 0},
    {kFloatName, kFloat, 4, 0, 0},
    {kCharName, kChar, 1, 0, 0},
    {kTextName, kString, 256, 0, 0},
    {kLongTextName, kString, 1024, 0, 0},
    {kByteName, kByte, 1, 0, 0},
    {kRawName, kBinary, 38, 0, 0},
};
constexpr int16_t kFieldCount = int16_t(std::size(gFields));
tFileSchema gTable[] = {{kFieldCount, 1, gFields, kNoParent, 1, kLongName}};
tSchema gTestSchema = {1, 1, gTable};

using Bytes = std::vector<unsigned char>;

// Copies byte by byte because fields need not be aligned: laid end to end, the Double starts 26
// bytes into the values.
template <class T>
void Put(unsigned char* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

// Fills one whole piece: a length byte, then that many characters. A piece of 256 gives the length
// 255, the most one byte can hold, so a longer piece would wrap it.
void PutText(unsigned char* at, int pieceLength, char fill) {
  at[0] = uint8_t(pieceLength - 1);
  std::memset(at + 1, fill, size_t(pieceLength - 1));
}

// Values of fields 4 onward that differ in every field for each variant, each one a value
// a packed record holds exactly. Raw bytes only with fixed slots.
Bytes Values(int variant, bool withRaw) {
  // The sum of the lengths is the record size only while fields lie end to end. The offsets used
  // below are not set in gFields itself, so ischema must have run before this is called. The
  // buffer starts zeroed, which is what raw bytes stay when withRaw is false.
  size_t length = 0;
  for (const tFieldSchema& field : gFields) length += field.length;
  Bytes values(length - kRecordHeaderSize);
  for (int16_t f = kFirstValue; f < kFieldCount; ++f) {
    const tFieldSchema& field = gFields[f];
    unsigned char* at = values.data() + field.offset - kRecordHeaderSize;
    switch (field.type) {
      // Every byte differs between variants 1 and 2 (0x01020304 and 0x02040608), so a partly
      // stored field shows up.
      case kLong: Put(at, int32_t(0x01020304 * variant)); break;
      case kDate:
      // Above the largest signed 32-bit value, so a signed conversion on the way would show.
      case kTime: Put(at, uint32_t(3'000'000'000u + 86'461u * uint32_t(variant))); break;
      case kCharLong: Put(at, uint32_t(0x41424330 + variant)); break;
      case kShort: Put(at, int16_t(-1000 - variant)); break;
      case kCharShort: Put(at, uint16_t(0x5160 + variant)); break;
      case kDecimal: Put(at, int48{int16_t(variant), uint32_t(12345 + variant)}); break;
      case kDouble: Put(at, 1234.5 + variant); break;
      // Variants differ here only when one is odd and the other even: 1 gives true, 2 gives false.
      case kBoolean: Put(at, uint16_t(variant % 2)); break;
      case kFloat: Put(at, 2.5f + float(variant)); break;
      case kChar: at[0] = uint8_t('a' + variant); break;
      case kByte: Put(at, int8_t(-5 - variant)); break;
      case kString:
        // Each piece gets its own letter, so a lost or swapped piece is noticed: variant 1 fills
        // the four pieces of LongText with B, C, D and E.
        for (int piece = 0; piece * 256 < field.length; ++piece)
          PutText(at + piece * 256, 256, char('A' + variant + piece));
        break;
      case kBinary:
        // The sum may pass 255 and wrap, but neighbouring variants still differ in every byte.
        for (int i = 0; withRaw && i < field.length; ++i) at[i] = uint8_t(i * 7 + variant);
        break;
      default: ADD_FAILURE() << "no value for type " << int(field.type);
    }
  }
  return values;
}

class TableUpdate : public BlockFileTest,
                    public ::testing::WithParamInterface<std::tuple<bool, tWriteMask>> {
 protected:
  // The flags go into the shared field table before the schema is set up and the table opened with
  // it.
  void SetUp() override {
    BlockFileTest::SetUp();
    // A privileged write changes only posted fields: all of them are, for that mask.
    for (int16_t f = kFirstValue; f < kFieldCount; ++f)
      gFields[f].flags = Mask() == kWritePrivileged ? kFieldPosted : 0;
    ischema(gTestSchema);
    OpenTable(t, &gTable[0], kTable, Packed());
  }
  // gFields is global, so the flags return to the 0 they start with; otherwise they would carry
  // over into later tests.
  void TearDown() override {
    CloseTable(t, &gTable[0], kTable, Packed(), true);
    for (int16_t f = kFirstValue; f < kFieldCount; ++f) gFields[f].flags = 0;
    BlockFileTest::TearDown();
  }

  bool Packed() const { return std::get<0>(GetParam()); }
  tWriteMask Mask() const { return std::get<1>(GetParam()); }

  // Uses EXPECT because ASSERT macros cannot be used in a function that returns a value.
  tPRec Add(const Bytes& values) {
    EXPECT_EQ(table->Write(values.data(), kWriteAllocate, false, 0, 0), noErr);
    return table->Address();
  }
  // Leaves the table positioned on the record it read, which the update in the test builds on.
  Bytes ReadAt(tPRec address) {
    Bytes fields(size_t(table->RecordLength()) - kRecordHeaderSize);
    EXPECT_EQ(table->Seek(address), noErr);
    EXPECT_EQ(table->Read(fields.data()), noErr);
    return fields;
  }
  static Bytes Field(const Bytes& fields, int16_t f) {
    auto at = fields.begin() + (gFields[f].offset - kRecordHeaderSize);
    return Bytes(at, at + gFields[f].length);
  }

  OneTable t;
  // A reference, so tests see the pointer as it stands after SetUp opens the table. Declared after
  // t, since members are initialised in order.
  CLFile*& table = t.table;
};

// The reference is a second record added with the same values, as packed records need not return
// raw bytes. With fixed slots the result must also equal the input itself. Comparing with the old
// content proves that the update changed the field, except for packed raw bytes, which are zero in
// both variants.
TEST_P(TableUpdate, AnUpdateStoresEveryFieldWhole) {
  Bytes first = Values(1, !Packed()), second = Values(2, !Packed());
  tPRec address = Add(first);
  Bytes before = ReadAt(address);
  // Write takes no address; the ReadAt just before has placed the table on the record to update.
  ASSERT_EQ(table->Write(second.data(), Mask(), false, 0, 0), noErr);
  Bytes updated = ReadAt(address);
  Bytes added = ReadAt(Add(second));  // what the same values give a new record

  for (int16_t f = kFirstValue; f < kFieldCount; ++f) {
    std::string name(reinterpret_cast<const char*>(gFields[f].name + 1), gFields[f].name[0]);
    EXPECT_EQ(Field(updated, f), Field(added, f)) << name;
    if (!Packed() || gFields[f].type != kBinary) {
      EXPECT_NE(Field(updated, f), Field(before, f)) << name;
    }
    if (!Packed()) {
      EXPECT_EQ(Field(updated, f), Field(second, f)) << name;
    }
  }
}

// Two layouts times three masks make six runs.
INSTANTIATE_TEST_SUITE_P(FixedAndPacked, TableUpdate,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(kWritePrivileged, kWriteNormal,
                                                              kWriteCombined)));

TEST(PackedRawBytes, DroppingRawBytesIsLoggedAndEmptyOnesReadBackAsZeros) {
  ischema(gTestSchema);
  Bytes values = Values(1, true);
  Bytes out(PackedValuesBound(gTable[0]));
  ClearLastError();
  PackRecordTaggedPStrings(kPackedWriteFormat, gTable[0], values.data(), out.data());
  // 18 is the index of Raw, the last entry of gFields; inserting a field before it changes the
  // expected message.
  EXPECT_NE(GetLastErrorFromLog().find("raw bytes of field 18"), std::string::npos);

  values = Values(1, false);
  // Clears the message logged by the first half, which would otherwise fail the final check for an
  // empty log.
  ClearLastError();
  uint32_t length = PackRecordTaggedPStrings(kPackedWriteFormat, gTable[0], values.data(), out.data());
  Bytes back(values.size());
  ASSERT_EQ(UnpackRecordTaggedPStrings(kPackedWriteFormat, gTable[0], out.data(), length, back.data(),
                                       uint32_t(back.size())),
            noErr);
  EXPECT_EQ(back, values);
  EXPECT_EQ(GetLastErrorFromLog(), "");
}

}  // namespace

}  // namespace tablefile_update_test
