// Packed record values: every table of the schema packs and unpacks (whole or one field at a
// time) to the same record in every tag form, the image is laid out byte for byte, value texts
// take their fixed forms whatever the locale, and damaged values are refused without a byte
// read past their end.
#include "database/packedrecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"
#include "platform/locale.h"

namespace {

constexpr uint16_t kTextDates = 0x4040;             // one-byte tags, dates as text
constexpr uint16_t k16BitTags = 0x4240 | 0x0400;    // u16 tags, binary dates
constexpr uint16_t kTextTags = 0x4140 | 0x0400;     // "n:" tags, binary dates

using Bytes = std::vector<unsigned char>;

// A P-string literal written with its length byte.
ConstStringPtr N(const char* text) {
  return reinterpret_cast<ConstStringPtr>(text);
}

void StoreLittleEndianFormat(Bytes& image, uint16_t format) {
  image[0] = uint8_t(format);
  image[1] = uint8_t(format >> 8);
}

template <class T>
void Put(Bytes& record, const tFieldSchema& field, T value) {
  std::memcpy(record.data() + field.offset - kPackedHeaderLength, &value, sizeof value);
}

void PutString(Bytes& record, uint32_t at, const std::string& text) {
  record[at] = uint8_t(text.size());
  std::memcpy(record.data() + at + 1, text.data(), text.size());
}

uint32_t RecordLength(const tFileSchema& table) {
  const tFieldSchema& last = table.fields[table.fieldCount - 1];
  return last.offset + last.length;
}

// Fields 4 on of a record with a value of every field, varied by table and field.
Bytes VariedRecord(const tFileSchema& table, int table_number) {
  Bytes record(RecordLength(table) - kPackedHeaderLength, 0);
  for (int f = 4; f < table.fieldCount; ++f) {
    const tFieldSchema& field = table.fields[f];
    int k = table_number * 7 + f;
    bool negative = k % 3 == 0;
    switch (field.type) {
      case kLong:
        Put<int32_t>(record, field, (field.flags & kFieldUnsigned) ? int32_t(0xFFFFFFF0u - k)
                                                                   : (negative ? -100000 - k : k));
        break;
      case kShort:
        Put<int16_t>(record, field, int16_t(negative ? -k : k + 300));
        break;
      case kByte:
        Put<int8_t>(record, field, int8_t(negative ? -k % 120 : k % 120 + 1));
        break;
      case kDate:
        Put<uint32_t>(record, field, MakeDate(int16_t(1 + k % 28), int16_t(1 + k % 12), 2024));
        break;
      case kTime:
        Put<uint32_t>(record, field, MakeDate(3, 5, 2026) + uint32_t(k * 3601 % 86400));
        break;
      case kCharLong:
        Put<uint32_t>(record, field, 0x41424300u + uint32_t('a' + k % 26));
        break;
      case kCharShort:
        Put<uint16_t>(record, field, uint16_t(0x5A00 + 'a' + k % 26));
        break;
      case kDecimal: {
        int48 money;
        Num2Fi48((negative ? -1 : 1) * (1234567.89 + k), money);
        Put(record, field, money);
        break;
      }
      case kDouble: {
        static const double kDoubles[] = {5, 0.25, 1e15, -2.125, 123456.75, -1e20};
        Put<double>(record, field, kDoubles[k % 6]);
        break;
      }
      case kFloat:
        Put<float>(record, field, negative ? -2.5f : 1048576.25f);
        break;
      case kBoolean:
        Put<uint16_t>(record, field, 1);
        break;
      case kChar:
        record[field.offset - kPackedHeaderLength] = uint8_t('A' + k % 26);
        break;
      case kString: {
        uint32_t at = field.offset - kPackedHeaderLength;
        if (field.length > 256) {
          PutString(record, at, std::string(255, char('a' + k % 26)));
          PutString(record, at + 256, std::string(255, 'b'));
          PutString(record, at + 512, "end of text " + std::to_string(k));
        } else {
          std::string text = "Ünïcode " + std::to_string(k) + std::string(300, 'x');
          PutString(record, at, text.substr(0, std::min<size_t>(field.length - 1, 255)));
        }
        break;
      }
      default:
        break;
    }
  }
  return record;
}

Bytes Pack(uint16_t format, const tFileSchema& table, const Bytes& record) {
  Bytes values(PackedValuesBound(table));
  values.resize(PackRecordTaggedPStrings(format, table, record.data(), values.data()));
  return values;
}

class PackedRecordTest : public testing::Test {
 protected:
  void SetUp() override {
    ischema(gSchema8);
    platform::SetLocaleID("en_AU");
    gFormat = new CNumFormatter;
  }
  void TearDown() override {
    delete gFormat;
    gFormat = nullptr;
    platform::SetLocaleID("");
    gDecimalSeparator = '.';
    StdToP(",", gThousandsSeparator);
  }
};

// Every table of both schemas, a varied record of it packed in every tag form it fits.
template <class Check>
void ForEveryTableAndForm(Check check) {
  for (tSchema* tables : {&gSchema8, &gSchema7}) {
    ischema(*tables);
    for (int t = 0; t < tables->tableCount; ++t) {
      const tFileSchema& table = tables->tables[t];
      Bytes record = VariedRecord(table, t);
      for (uint16_t format : {uint16_t(kPackedWriteFormat), kTextDates, k16BitTags, kTextTags}) {
        if (!(format & 0x0300) && table.fieldCount > 256) continue;  // beyond one-byte tags
        SCOPED_TRACE(testing::Message() << "schema " << (tables == &gSchema8 ? 8 : 7) << " table " << t
                                        << " format " << std::hex << format);
        check(table, record, format, Pack(format, table, record));
      }
    }
  }
}

TEST_F(PackedRecordTest, EveryTableRoundTripsInEveryTagForm) {
  ForEveryTableAndForm([](const tFileSchema& table, const Bytes& record, uint16_t format, const Bytes& values) {
    EXPECT_EQ(values.size() % 4, 0u);
    Bytes back(record.size(), 0xEE);
    ASSERT_EQ(UnpackRecordTaggedPStrings(format, table, values.data(), uint32_t(values.size()),
                                         back.data(), uint32_t(back.size())),
              noErr);
    for (int f = 4; f < table.fieldCount; ++f) {
      const tFieldSchema& field = table.fields[f];
      uint32_t at = field.offset - kPackedHeaderLength;
      // A "#" field is never written and reads back as zeros.
      Bytes expected(record.begin() + at, record.begin() + at + field.length);
      if (field.name[0] > 0 && field.name[1] == '#') expected.assign(field.length, 0);
      EXPECT_EQ(0, std::memcmp(expected.data(), back.data() + at, field.length))
          << "field " << f << " type " << field.type;
      // Decoding that field alone gives the same bytes and writes nothing before them.
      Bytes one(record.size(), 0xEE);
      ASSERT_EQ(UnpackOneTaggedPString(format, table, values.data(), uint32_t(values.size()), f,
                                       one.data(), uint32_t(one.size())),
                noErr);
      EXPECT_EQ(0, std::memcmp(expected.data(), one.data() + at, field.length)) << "field " << f;
      EXPECT_EQ(Bytes(one.begin(), one.begin() + at), Bytes(at, 0xEE)) << "field " << f;
    }
  });
}

// The scan decoder against the one-off unpackers on the same values: the same answer and
// the same bytes of the whole fields buffer for the fields asked, and then for each other
// field read from where the decoder saw it.
void ExpectDecoderAgrees(uint16_t format, const tFileSchema& table, const Bytes& values,
                         const std::vector<int16_t>& wanted, uint32_t fieldsLength) {
  Bytes expected(fieldsLength, 0xEE), decoded(fieldsLength, 0xEE);
  OSErr error = UnpackSomeTaggedPStrings(format, table, values.data(), uint32_t(values.size()), wanted.data(),
                                         int(wanted.size()), expected.data(), fieldsLength);
  CPackedFieldsDecoder decoder(table, wanted.data(), int(wanted.size()), fieldsLength);
  ASSERT_EQ(decoder.Decode(format, values.data(), uint32_t(values.size()), decoded.data()), error);
  ASSERT_EQ(decoded, expected);
  for (int16_t f = 4; f < table.fieldCount; ++f) {
    SCOPED_TRACE(testing::Message() << "field seen " << f);
    OSErr seenError = noErr;
    Bytes seen = decoded;
    if (!decoder.DecodeSeen(f, seen.data(), &seenError)) {
      EXPECT_EQ(seen, decoded) << "nothing is written when nothing was seen";
      continue;
    }
    EXPECT_EQ(seenError, UnpackOneTaggedPString(format, table, values.data(), uint32_t(values.size()), f,
                                                decoded.data(), fieldsLength));
    EXPECT_EQ(seen, decoded);
  }
}

TEST_F(PackedRecordTest, ScanDecoderGivesWhatTheUnpackersGive) {
  ForEveryTableAndForm([](const tFileSchema& table, const Bytes& record, uint16_t format, const Bytes& values) {
    // Each field alone, then two far apart, as scans and sorts ask for them.
    for (int16_t f = 4; f < table.fieldCount; f = int16_t(f + 3))
      ExpectDecoderAgrees(format, table, values, {f}, uint32_t(record.size()));
    ExpectDecoderAgrees(format, table, values, {int16_t(table.fieldCount - 1), 4}, uint32_t(record.size()));
  });
}

// A change of a few fields re-encoded alone gives the bytes a whole pack gives: a field
// emptied, one filled, a long text's pieces, the first and last fields, and two at once. Fields
// listed out of order are left to the whole pack.
TEST_F(PackedRecordTest, RepackingTheChangedFieldsGivesTheWholePack) {
  ForEveryTableAndForm([](const tFileSchema& table, const Bytes& record, uint16_t format, const Bytes& values) {
    if (format != kPackedWriteFormat) return;  // the table file repacks only images in that form
    const Bytes empty(record.size(), 0);
    auto changedCopy = [&](std::vector<int16_t> fields, const Bytes& from) {
      Bytes changed = record;
      for (int16_t f : fields) {
        const tFieldSchema& field = table.fields[f];
        const uint32_t at = field.offset - kPackedHeaderLength;
        std::memcpy(changed.data() + at, from.data() + at, field.length);
      }
      return changed;
    };
    const int16_t last = int16_t(table.fieldCount - 1), middle = int16_t((4 + table.fieldCount) / 2);
    std::vector<std::vector<int16_t>> cases = {{4}, {last}, {middle}, {4, last}, {int16_t(4), middle, last}};
    for (int16_t f = 4; f < table.fieldCount; ++f)
      if (table.fields[f].type == kString && table.fields[f].length > 256) cases.push_back({f});
    for (const std::vector<int16_t>& fields : cases) {
      SCOPED_TRACE(testing::Message() << "fields " << fields.front() << ".." << fields.back());
      // Emptied (from the varied record) and filled (from an empty one).
      for (const auto& [stored, changed] : {std::pair{record, changedCopy(fields, empty)},
                                            std::pair{empty, record}}) {
        const Bytes storedValues = Pack(format, table, stored);
        Bytes repacked(PackedValuesBound(table));
        std::vector<int16_t> listed = fields;
        if (stored == empty) {
          // Every field changed that the record holds: more than a write would list.
          listed.clear();
          for (int16_t f = 4; f < table.fieldCount; ++f) listed.push_back(f);
        }
        repacked.resize(RepackTaggedPStrings(table, storedValues.data(), uint32_t(storedValues.size()),
                                             changed.data(), listed.data(), int(listed.size()), repacked.data()));
        EXPECT_EQ(repacked, Pack(format, table, changed));
      }
    }
    if (table.fieldCount > 5) {
      Bytes out(PackedValuesBound(table));
      const int16_t backwards[] = {5, 4};
      EXPECT_EQ(RepackTaggedPStrings(table, values.data(), uint32_t(values.size()), record.data(), backwards, 2,
                                     out.data()),
                0u);
    }
  });
}

// A pack through the table's plan writes the bytes the walk of every field writes: the
// varied record, the empty one and the varied one with every other field emptied.
TEST_F(PackedRecordTest, PackingThroughThePlanGivesTheWholePack) {
  ForEveryTableAndForm([](const tFileSchema& table, const Bytes& record, uint16_t format, const Bytes&) {
    const CPackPlan plan(table);
    Bytes sparse = record;
    for (int f = 4; f < table.fieldCount; f += 2) {
      const tFieldSchema& field = table.fields[f];
      std::memset(sparse.data() + (field.offset - kPackedHeaderLength), 0, field.length);
    }
    for (const Bytes& fields : {record, Bytes(record.size(), 0), sparse}) {
      Bytes planned(PackedValuesBound(table));
      planned.resize(PackRecordTaggedPStrings(format, table, plan, fields.data(), planned.data()));
      EXPECT_EQ(planned, Pack(format, table, fields));
    }
  });
}

// Integers and money are read from their plain stored texts without the field codecs; any
// text, plain or not, must give the bytes the codec gives, decoded whole, field by field or
// by a scan's decoder.
TEST_F(PackedRecordTest, NumericTextsReadAsTheFieldCodecsReadThem) {
  std::vector<std::string> texts = {
      "0", "-0", "1", "-1", "127", "128", "-128", "-129", "255", "256", "32767", "32768", "-32768", "-32769",
      "65535", "65536", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
      "9999999999", "99999999999", "12345678901234567", "0.5", "5.", ".5", "-.5", "1.005", "12.34", "-12.34",
      "0.01", "-0.01", "1407374883553.27", "1407374883553.28", "-1407374883553.27", "-1407374883553.28",
      "999999999999999", "9999999999999999", "1.2.3", "1e5", "+5", "5-", "--5", "-", ".", "", " 5", "'AB'",
      "1,234", "12a", "0000000000000000012", "3.999", "-7.125", "42.10"};
  std::mt19937 random(2113);
  for (int i = 0; i < 3000; ++i) {
    std::string text = random() % 3 == 0 ? "-" : "";
    int digits = 1 + int(random() % 16);
    for (int d = 0; d < digits; ++d) text += char('0' + random() % 10);
    if (random() % 2) {
      int decimals = int(random() % 4);
      text.insert(text.size() - std::min<size_t>(text.size() - (text[0] == '-'), size_t(decimals)), ".");
    }
    texts.push_back(text);
  }
  for (tSchema* tables : {&gSchema8, &gSchema7}) {
    ischema(*tables);
    for (tType type : {kLong, kShort, kByte, kDecimal}) {
      for (bool isUnsigned : {false, true}) {
        // The first field of the type (and signedness) in the schema, in its own table.
        const tFileSchema* table = nullptr;
        int f = -1;
        for (int t = 0; t < tables->tableCount && f < 0; ++t)
          for (int g = 4; g < tables->tables[t].fieldCount && g < 256; ++g) {
            const tFieldSchema& field = tables->tables[t].fields[g];
            if (field.type == type && bool(field.flags & kFieldUnsigned) == isUnsigned &&
                !(field.name[0] > 0 && field.name[1] == '#')) {
              table = &tables->tables[t];
              f = g;
              break;
            }
          }
        if (f < 0) continue;
        const tFieldSchema& field = table->fields[f];
        uint32_t at = field.offset - kPackedHeaderLength;
        for (const std::string& text : texts) {
          SCOPED_TRACE(testing::Message() << "type " << type << (isUnsigned ? " unsigned" : "") << " \"" << text
                                          << "\"");
          Bytes values = {uint8_t(f), uint8_t(text.size())};
          values.insert(values.end(), text.begin(), text.end());
          Bytes whole(RecordLength(*table) - kPackedHeaderLength, 0xEE);
          ASSERT_EQ(UnpackRecordTaggedPStrings(kPackedWriteFormat, *table, values.data(), uint32_t(values.size()),
                                               whole.data(), uint32_t(whole.size())),
                    noErr);
          Bytes one(whole.size(), 0xEE);
          ASSERT_EQ(UnpackOneTaggedPString(kPackedWriteFormat, *table, values.data(), uint32_t(values.size()), f,
                                           one.data(), uint32_t(one.size())),
                    noErr);
          Bytes expected(field.length, 0);
          Str255 p;
          StdToP(text, p);
          schm_scan_safe(field, p, expected.data());
          auto wanted = int16_t(f);
          CPackedFieldsDecoder decoder(*table, &wanted, 1, uint32_t(whole.size()));
          Bytes scanned(whole.size(), 0xEE);
          ASSERT_EQ(decoder.Decode(kPackedWriteFormat, values.data(), uint32_t(values.size()), scanned.data()), noErr);
          EXPECT_EQ(Bytes(whole.begin() + at, whole.begin() + at + field.length), expected);
          EXPECT_EQ(Bytes(one.begin() + at, one.begin() + at + field.length), expected);
          EXPECT_EQ(Bytes(scanned.begin() + at, scanned.begin() + at + field.length), expected);
        }
      }
    }
  }
}

// Fields 4 on of a record whose every value takes its longest text.
Bytes LargestRecord(const tFileSchema& table) {
  Bytes record(RecordLength(table) - kPackedHeaderLength, 0);
  for (int f = 4; f < table.fieldCount; ++f) {
    const tFieldSchema& field = table.fields[f];
    uint32_t at = field.offset - kPackedHeaderLength;
    bool isUnsigned = field.flags & kFieldUnsigned;
    switch (field.type) {
      case kLong: Put(record, field, isUnsigned ? uint32_t(4294967295u) : uint32_t(0x80000000u)); break;
      case kShort: Put(record, field, isUnsigned ? uint16_t(65535) : uint16_t(0x8000)); break;
      case kByte: record[at] = 0x80; break;
      case kDate: case kTime: Put(record, field, uint32_t(0xFFFFFFFF)); break;
      case kCharLong: Put(record, field, uint32_t(0x41424344)); break;
      case kCharShort: Put(record, field, uint16_t(0x4142)); break;
      case kDecimal: Put(record, field, int48{int16_t(-32768), 0}); break;
      case kDouble: Put(record, field, -1.2345678901234567e-300); break;
      case kFloat: Put(record, field, -9999999999999.0f / 10); break;
      case kBoolean: Put(record, field, uint16_t(1)); break;
      case kChar: record[at] = 'Z'; break;
      case kString:
        for (uint32_t piece = 0; piece * 256 < field.length; ++piece) {
          uint32_t room = std::min<uint32_t>(256, field.length - piece * 256) - 1;
          PutString(record, at + piece * 256, std::string(room, 'W'));
        }
        break;
      default:
        std::memset(record.data() + at, 0xFF, field.length);
    }
  }
  return record;
}

// The largest record of every table of both schemas, with its header and the block's own
// header and end word, fits one 8192-byte block: no record is ever too large to store.
// Texts of one piece as a scan's decoder copies them: up to the field's room as they stand,
// a longer one cut where the unpackers cut it, never inside a UTF-8 character.
TEST_F(PackedRecordTest, TextsReadAsTheUnpackersReadThem) {
  const tFileSchema& table = gSchema8.tables[kNameFile];
  for (int16_t f = 4; f < table.fieldCount && f < 256; ++f) {
    const tFieldSchema& field = table.fields[f];
    if (field.type != kString || field.length == 0 || field.length > 256 || (field.name[0] > 0 && field.name[1] == '#'))
      continue;
    const size_t room = size_t(field.length) - 1;
    std::vector<std::string> texts = {"", "A", std::string(room, 'x'), std::string(room + 1, 'y'),
                                      std::string(room - 1, 'z') + "\xC3\xA9", std::string(room, 'w') + "\xE2\x82\xAC"};
    for (const std::string& whole : texts) {
      const std::string text = whole.substr(0, 255);
      SCOPED_TRACE(testing::Message() << "field " << f << " of " << field.length << ", text of " << text.size());
      Bytes values = {uint8_t(f), uint8_t(text.size())};
      values.insert(values.end(), text.begin(), text.end());
      const uint32_t length = uint32_t(RecordLength(table) - kPackedHeaderLength);
      Bytes one(length, 0xEE), scanned(length, 0xEE);
      ASSERT_EQ(UnpackOneTaggedPString(kPackedWriteFormat, table, values.data(), uint32_t(values.size()), f,
                                       one.data(), length),
                noErr);
      CPackedFieldsDecoder decoder(table, &f, 1, length);
      ASSERT_EQ(decoder.Decode(kPackedWriteFormat, values.data(), uint32_t(values.size()), scanned.data()), noErr);
      EXPECT_EQ(scanned, one);
    }
  }
}

// A double field the scan decoder takes reads every text as the unpackers read it: plain
// numbers by its own road, exponents, infinities, long digit strings and stray characters
// through the codecs, a text too long for a number as damage.
TEST_F(PackedRecordTest, DoublesReadAsTheUnpackersReadThem) {
  const tFileSchema& table = gSchema8.tables[kProductFile];
  const uint32_t length = uint32_t(RecordLength(table) - kPackedHeaderLength);
  const std::vector<std::string> texts = {"0",          "12.5",   "-3.25", "1234567.891", "999999999999999",
                                          "1234567890123456", "1e5", ".5",    "-",           "",
                                          "1.2.3",      "12a",    "inf",   "0.1000000000000001", std::string(40, '9')};
  int tried = 0;
  for (int16_t f = 4; f < table.fieldCount && f < 256; ++f) {
    if (table.fields[f].type != kDouble) continue;
    ++tried;
    for (const std::string& text : texts) {
      SCOPED_TRACE(testing::Message() << "field " << f << " text \"" << text << "\"");
      Bytes values = {uint8_t(f), uint8_t(text.size())};
      values.insert(values.end(), text.begin(), text.end());
      ExpectDecoderAgrees(kPackedWriteFormat, table, values, {f}, length);
    }
  }
  EXPECT_GT(tried, 0);
}

TEST_F(PackedRecordTest, LargestRecordOfEveryTableFitsOneBlock) {
  ischema(gSchema7);
  uint32_t largestName = 0;
  for (tSchema* schema : {&gSchema8, &gSchema7}) {
    for (int t = 0; t < schema->tableCount; ++t) {
      const tFileSchema& table = schema->tables[t];
      Bytes values = Pack(kPackedWriteFormat, table, LargestRecord(table));
      uint32_t image = uint32_t(kPackedHeaderLength + values.size());
      EXPECT_LE(image, 8192u - 12 - 2) << (schema == &gSchema8 ? "current" : "previous") << " table " << t;
      if (schema == &gSchema8 && t == kNameFile) largestName = image;
    }
  }
  // The largest of all: a name with every text full, some 5,300 bytes.
  EXPECT_GT(largestName, 5000u);
  EXPECT_LT(largestName, 5600u);
}

TEST_F(PackedRecordTest, UnpackingLeavesTheIsoDateSwitchAsItWas) {
  const tFileSchema& table = gSchema8.tables[kAccountFile];
  Bytes record = VariedRecord(table, 0);
  Bytes values = Pack(kTextDates, table, record);
  Bytes back(record.size());
  schm_scan_use_iso_dates = false;
  UnpackRecordTaggedPStrings(kTextDates, table, values.data(), uint32_t(values.size()), back.data(),
                             uint32_t(back.size()));
  EXPECT_FALSE(schm_scan_use_iso_dates);
}

// A small hand-made table: the housekeeping fields, then one field of several kinds.
class SmallTable : public PackedRecordTest {
 protected:
  void SetUp() override {
    PackedRecordTest::SetUp();
    fields = {
        {N("\x04Slot"), kLong, 4, 0x0023, 0},
        {N("\x0eSequenceNumber"), kLong, 4, 0, 0},
        {N("\x10LastModifiedTime"), kTime, 4, 0, 0},
        {N("\x04" "FREE"), kLong, 4, 0x0020, 0},
        {N("\x05" "Count"), kLong, 4, 0, 0},
        {N("\x04Name"), kString, 32, 0, 0},
        {N("\x06" "Amount"), kDecimal, 6, 0, 0},
        {N("\x04When"), kDate, 4, 0, 0},
        {N("\x04Kind"), kCharShort, 2, 0, 0},
        {N("\x01#"), kLong, 4, 0, 0},
        {N("\x04Note"), kString, 1024, 0, 0},
    };
    table = {int16_t(fields.size()), 1, fields.data(), kNoParent, 0, N("\x05Small")};
    schema = {1, 1, &table};
    ischema(schema);
    record.assign(RecordLength(table) - kPackedHeaderLength, 0);
  }

  const tFieldSchema& F(int n) const { return fields[size_t(n)]; }

  std::vector<tFieldSchema> fields;
  tFileSchema table{};
  tSchema schema{};
  Bytes record;
};

TEST_F(SmallTable, ImageIsLaidOutFieldByFieldAndPadded) {
  Put<int32_t>(record, F(4), 42);
  PutString(record, F(5).offset - 16, "Ann");
  int48 money;
  Num2Fi48(12.5, money);
  Put(record, F(6), money);
  Put<uint32_t>(record, F(7), 0x01020304);
  Put<uint16_t>(record, F(8), 0x4142);
  Put<int32_t>(record, F(9), 7);  // "#": never written

  const Bytes oneByte = {4, 2, '4', '2', 5, 3, 'A', 'n', 'n', 6, 5, '1', '2', '.', '5',
                         '0', 7, 4, 4, 3, 2, 1, 8, 2, 'A', 'B', 0, 0};
  EXPECT_EQ(Pack(kPackedWriteFormat, table, record), oneByte);

  const Bytes sixteenBit = {4, 0, 2, '4', '2', 5, 0, 3, 'A', 'n', 'n', 6, 0, 5, '1', '2',
                            '.', '5', '0', 7, 0, 4, 4, 3, 2, 1, 8, 0, 2, 'A', 'B', 0};
  EXPECT_EQ(Pack(k16BitTags, table, record), sixteenBit);

  std::string date = "\x08" "19040714";  // 0x01020304 seconds from 1 January 1904
  std::string text = std::string("4:\x02" "42" "5:\x03" "Ann" "6:\x05" "12.50" "7:") + date +
                     std::string("8:\x02" "AB", 5);
  Bytes textTags(text.begin(), text.end());
  while (textTags.size() % 4) textTags.push_back(0);
  EXPECT_EQ(Pack(0x4140, table, record), textTags);
}

TEST_F(SmallTable, EmptyValuesAreLeftOutButCodesAlwaysWritten) {
  EXPECT_EQ(Pack(kPackedWriteFormat, table, record), (Bytes{8, 2, 0, 0}));
  fields[8].type = kLong;  // no code field left: no values at all
  EXPECT_TRUE(Pack(kPackedWriteFormat, table, record).empty());
  // A field narrower than its type reads as its own bytes, never as what lies beyond them.
  record[F(8).offset - 16] = 5;
  EXPECT_EQ(Pack(kPackedWriteFormat, table, record), (Bytes{8, 1, '5', 0}));
}

// A text that fits its field packs as it stands; one whose length byte passes the field
// (a damaged record) is cut to the field, never inside a UTF-8 character.
TEST_F(SmallTable, TextsPackAsTheyStandOrCutToTheirField) {
  struct Case {
    const char* what;
    std::string stored;  // the length byte and the bytes after it, as they lie
    std::string packed;
  };
  const std::string full(31, 'x');
  const Case cases[] = {
      {"one byte", std::string("\x01" "A"), "A"},
      {"as long as the field holds", char(31) + full, full},
      {"length byte at the field's length", char(32) + full + "y", full},
      {"length byte past the field", char(200) + full + "y", full},
      {"cut inside a character", char(32) + std::string(30, 'x') + "\xc3\xa9", std::string(30, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record.assign(RecordLength(table) - kPackedHeaderLength, 0);
    const uint32_t at = F(5).offset - 16;
    std::memcpy(record.data() + at, c.stored.data(), std::min<size_t>(c.stored.size(), F(5).length));
    Bytes values = Pack(kPackedWriteFormat, table, record);
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values[0], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&values[2]), values[1]), c.packed);
  }
}

TEST_F(SmallTable, LongStringWritesOneTagPerPieceUpToTheFirstEmptyOne) {
  uint32_t at = F(10).offset - 16;
  PutString(record, at, std::string(255, 'a'));
  PutString(record, at + 256, std::string(255, 'b'));
  PutString(record, at + 512, "c");
  Bytes values = Pack(kPackedWriteFormat, table, record);
  // The code field, then three pieces with the same tag.
  ASSERT_EQ(values.size(), 4u + 3 * 2 + 255 + 255 + 1 + 3 /*padding*/);
  EXPECT_EQ(values[4], 10);
  EXPECT_EQ(values[4 + 257], 10);
  EXPECT_EQ(values[4 + 2 * 257], 10);
  Bytes back(record.size());
  ASSERT_EQ(UnpackRecordTaggedPStrings(kPackedWriteFormat, table, values.data(),
                                       uint32_t(values.size()), back.data(), uint32_t(back.size())),
            noErr);
  EXPECT_EQ(back, record);

  record[at + 256] = 0;  // second piece empty: the third is not written
  values = Pack(kPackedWriteFormat, table, record);
  EXPECT_EQ(values.size(), 4u + 2 + 255 + 3);
}

struct ValueTextCase {
  const char* what;
  tType type;
  uint16_t length;
  uint16_t flags;
  double number;     // stored as the type says
  const char* text;  // null: left out
};

TEST_F(SmallTable, ValueTextsTakeTheirFixedForms) {
  const ValueTextCase cases[] = {
      {"double 5 keeps its point", kDouble, 8, 0, 5, "5."},
      {"double below 1", kDouble, 8, 0, 0.25, "0.25"},
      {"double from 1e13", kDouble, 8, 0, 1e15, "1.0000000000000000e+15"},
      {"double eight decimals", kDouble, 8, 0, -1234.5678901234, "-1234.56789012"},
      {"double infinity", kDouble, 8, 0, -INFINITY, "-inf"},
      {"double zero", kDouble, 8, 0, 0, nullptr},
      {"float", kFloat, 4, 0, 2.5, "2.5"},
      {"float from 1e13", kFloat, 4, 0, 1e14, "1e+14"},
      {"float near zero", kFloat, 4, 0, 0.00005, nullptr},
      {"money", kDecimal, 6, 0, -7.1, "-7.10"},
      {"money zero", kDecimal, 6, 0, 0, nullptr},
      {"money below a hundredth", kDecimal, 6, 0, 0.00004, nullptr},
      {"long signed", kLong, 4, 0, -1, "-1"},
      {"long unsigned", kLong, 4, kFieldUnsigned, 4294967295.0, "4294967295"},
      {"short unsigned", kShort, 2, kFieldUnsigned, 65535, "65535"},
      {"byte", kByte, 1, 0, -5, "-5"},
      {"boolean", kBoolean, 2, 0, 2, "1"},
      {"boolean false", kBoolean, 2, 0, 0, nullptr},
      // Values set only in their last bytes: an empty value is told from every byte.
      {"long in its high byte alone", kLong, 4, 0, 16777216, "16777216"},
      {"short in its high byte alone", kShort, 2, 0, 256, "256"},
      {"money in its high part alone", kDecimal, 6, 0, 42949672.96, "42949672.96"},
      {"money in its last bytes alone", kDecimal, 6, 0, 655.36, "655.36"},
      {"double minus zero", kDouble, 8, 0, -0.0, nullptr},
      {"double in its sign and exponent alone", kDouble, 8, 0, -2, "-2."},
  };
  for (const ValueTextCase& c : cases) {
    SCOPED_TRACE(c.what);
    fields[8] = {N("\x01v"), c.type, c.length, c.flags, 0};
    ischema(schema);
    record.assign(RecordLength(table) - kPackedHeaderLength, 0);
    unsigned char* value = record.data() + F(8).offset - 16;
    switch (c.type) {
      case kDouble: { double x = c.number; std::memcpy(value, &x, 8); break; }
      case kFloat: { float x = float(c.number); std::memcpy(value, &x, 4); break; }
      case kDecimal: { int48 m; Num2Fi48(c.number, m); std::memcpy(value, &m, 6); break; }
      case kLong: { uint32_t x = uint32_t(int64_t(c.number)); std::memcpy(value, &x, 4); break; }
      case kShort: case kBoolean: { uint16_t x = uint16_t(int64_t(c.number)); std::memcpy(value, &x, 2); break; }
      default: value[0] = uint8_t(int(c.number)); break;
    }
    Bytes values = Pack(kPackedWriteFormat, table, record);
    if (c.text == nullptr) {
      EXPECT_TRUE(values.empty());
      continue;
    }
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values[0], 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&values[2]), values[1]), c.text);
  }
}

// An amount's text is formed from its hundredths; it must be the "%.2f" of the amount in
// every magnitude, both signs and at the ends of the six bytes.
TEST_F(SmallTable, MoneyPrintsAsTheCLibraryPrintsTheAmount) {
  std::vector<int64_t> hundredths = {1, -1, 9, 10, 99, -99, 100, -100, 101, 4294967295, 4294967296,
                                     -4294967296, (int64_t(1) << 47) - 1, -(int64_t(1) << 47)};
  std::mt19937_64 random(75);
  for (int i = 0; i < 2000; ++i) {
    const int64_t magnitude = int64_t(random() >> (17 + random() % 47));
    hundredths.push_back(i % 2 ? magnitude : -magnitude);
  }
  for (int64_t h : hundredths) {
    if (h == 0) continue;
    SCOPED_TRACE(h);
    record.assign(RecordLength(table) - kPackedHeaderLength, 0);
    const int48 money{int16_t(h >> 32), uint32_t(h)};
    std::memcpy(record.data() + F(6).offset - 16, &money, 6);
    Bytes values = Pack(kPackedWriteFormat, table, record);
    ASSERT_GE(values.size(), 2u);
    char expected[40];
    std::snprintf(expected, sizeof expected, "%.2f", double(h) / 100.0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&values[2]), values[1]), expected);
  }
}

TEST_F(SmallTable, SafeFormsDoNotFollowTheLocale) {
  platform::SetLocaleID("de_DE");
  gFormat->INumFormatter();
  ASSERT_EQ(gDecimalSeparator, ',');
  int48 money;
  Num2Fi48(1234.56, money);
  Put(record, F(6), money);
  Put<int32_t>(record, F(4), 1234567);
  Bytes values = Pack(kPackedWriteFormat, table, record);
  const Bytes expected = {4, 7, '1', '2', '3', '4', '5', '6', '7', 6, 7, '1', '2', '3',
                          '4', '.', '5', '6', 8, 2, 0, 0, 0, 0};
  EXPECT_EQ(values, expected);
  Bytes back(record.size());
  ASSERT_EQ(UnpackRecordTaggedPStrings(kPackedWriteFormat, table, values.data(),
                                       uint32_t(values.size()), back.data(), uint32_t(back.size())),
            noErr);
  EXPECT_EQ(back, record);
}

TEST_F(SmallTable, TextDateAndUnknownFieldReadAroundEachOther) {
  // Field 200 is past the table's end and skipped; the date is in text form.
  const Bytes values = {4, 2, '4', '2', 200, 1, 'x', 7, 8, '2', '0', '2', '4', '0', '3', '1', '5', 0};
  Bytes back(record.size());
  ASSERT_EQ(UnpackRecordTaggedPStrings(kTextDates, table, values.data(), uint32_t(values.size()),
                                       back.data(), uint32_t(back.size())),
            noErr);
  int32_t count;
  uint32_t date;
  std::memcpy(&count, back.data() + F(4).offset - 16, 4);
  std::memcpy(&date, back.data() + F(7).offset - 16, 4);
  EXPECT_EQ(count, 42);
  EXPECT_EQ(date, MakeDate(15, 3, 2024));
}

struct DamagedCase {
  const char* what;
  uint16_t format;
  std::string values;
};

TEST_F(SmallTable, DamagedValuesAreRefusedWithoutOverRead) {
  const DamagedCase cases[] = {
      {"value cut off", kPackedWriteFormat, std::string("\x04\x05" "12", 4)},
      {"length byte missing", kPackedWriteFormat, "\x04"},
      {"length past the end", kPackedWriteFormat, std::string("\x05\xff" "Ann", 5)},
      {"16-bit tag cut off", k16BitTags, "\x04"},
      {"text tag without colon", kTextTags, "12"},
      {"text tag not digits", kTextTags, std::string("1x:\x01" "a", 5)},
      {"text tag too large", kTextTags, std::string("99999999:\x01" "a", 11)},
      {"field 0 of a text tag", kTextTags, std::string(":\x01" "5", 3)},
      {"field below 4", kPackedWriteFormat, std::string("\x01\x01" "5", 3)},
      {"binary date not 4 bytes", kPackedWriteFormat, std::string("\x07\x03" "abc", 5)},
      {"number too long", kPackedWriteFormat, "\x04\x50" + std::string(80, '9')},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.what);
    // An exact-size heap copy, so that any read past the values is caught.
    auto values = std::make_unique<unsigned char[]>(c.values.size());
    std::memcpy(values.get(), c.values.data(), c.values.size());
    Bytes back(record.size());
    EXPECT_EQ(UnpackRecordTaggedPStrings(c.format, table, values.get(), uint32_t(c.values.size()),
                                         back.data(), uint32_t(back.size())),
              kPackedRecordErr);
    // Decoding one field finds the damage wherever it lies.
    for (int f = 4; f < table.fieldCount; ++f)
      EXPECT_EQ(UnpackOneTaggedPString(c.format, table, values.get(), uint32_t(c.values.size()), f,
                                       back.data(), uint32_t(back.size())),
                kPackedRecordErr)
          << "field " << f;
    // So does the scan decoder, which then has seen nothing to read a field from.
    for (int16_t f = 4; f < table.fieldCount; ++f) {
      CPackedFieldsDecoder decoder(table, &f, 1, uint32_t(back.size()));
      EXPECT_EQ(decoder.Decode(c.format, values.get(), uint32_t(c.values.size()), back.data()), kPackedRecordErr)
          << "field " << f;
      OSErr ignored = noErr;
      EXPECT_FALSE(decoder.DecodeSeen(4, back.data(), &ignored));
    }
    // The listing stops at the damage and reads nothing past it either.
    Bytes image(16 + c.values.size());
    StoreLittleEndianFormat(image, c.format);
    std::memcpy(image.data() + 16, c.values.data(), c.values.size());
    GetStringsFromPackedRecord(table, image.data(), uint32_t(c.values.size()));
  }
}

// The scan decoder reads only the fields asked for, yet a record damaged anywhere, before,
// at or past them, is refused as the unpackers refuse it; sound values around the damage do
// not hide it, and what follows a zero byte is not values.
TEST_F(SmallTable, ScanDecoderFindsDamagePastTheFieldsAsked) {
  const std::string count("\x04\x02" "42", 4), name("\x05\x03" "Ann", 5);
  const struct {
    const char* what;
    std::string tail;  // after the count and the name
    bool damaged;
  } cases[] = {
      {"sound", std::string("\x06\x05" "12.50", 7), false},
      {"value cut off", std::string("\x06\x05" "12", 4), true},
      {"length byte missing", "\x08", true},
      {"length past the end", std::string("\x0a\xff" "abc", 5), true},
      {"field below 4", std::string("\x03\x01" "x", 3), true},
      {"binary date not 4 bytes", std::string("\x07\x03" "abc", 5), true},
      {"number too long", "\x06\x3e" + std::string(62, '9'), true},
      {"number at the longest", "\x06\x3d" + std::string(61, '9'), false},
      {"a value after sound ones cut off", std::string("\x08\x02" "AB" "\x0a\x09" "note", 8), true},
      {"field past the table", std::string("\xc8\x03" "xyz", 5), false},
      {"garbage after a zero byte", std::string("\x00\x03\xff\x01", 4), false},
      {"a last lone zero byte", std::string("\x00", 1), false},
      {"a field stored twice", std::string("\x04\x01" "7", 3), false},
      {"a text stored twice, a shorter one after", std::string("\x04\x01" "7" "\x05\x01" "B", 6), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = count + name + c.tail;
    const Bytes values(text.begin(), text.end());  // exact size: a read past it is caught
    for (const std::vector<int16_t>& wanted : std::vector<std::vector<int16_t>>{{4}, {5}, {4, 5}, {6}, {10}}) {
      SCOPED_TRACE(testing::Message() << "first field asked " << wanted[0] << " of " << wanted.size());
      Bytes fields(record.size(), 0xEE);
      CPackedFieldsDecoder decoder(table, wanted.data(), int(wanted.size()), uint32_t(fields.size()));
      EXPECT_EQ(decoder.Decode(kPackedWriteFormat, values.data(), uint32_t(values.size()), fields.data()),
                c.damaged ? kPackedRecordErr : OSErr(noErr));
      ExpectDecoderAgrees(kPackedWriteFormat, table, values, wanted, uint32_t(record.size()));
    }
  }
}

// One decoder over record after record, sound and damaged in turn, gives each record what a
// decoder made for it alone gives: nothing of one record's walk is left for the next.
TEST_F(SmallTable, ScanDecoderCarriesNothingFromOneRecordToTheNext) {
  const std::vector<std::string> records = {
      std::string("\x04\x02" "42" "\x06\x05" "12.50", 11), std::string("\x05\x03" "Bob", 5),
      std::string("\x04\x01" "7" "\x06\x05" "12", 7),     std::string("\x06\x04" "3.25" "\x0a\x01" "n", 9),
      std::string(),
  };
  const int16_t wanted[] = {4, 6};
  CPackedFieldsDecoder scan(table, wanted, 2, uint32_t(record.size()));
  for (int round = 0; round < 2; ++round) {
    for (const std::string& text : records) {
      const Bytes values(text.begin(), text.end());
      Bytes scanned(record.size(), 0xEE), alone(record.size(), 0xEE);
      CPackedFieldsDecoder fresh(table, wanted, 2, uint32_t(record.size()));
      EXPECT_EQ(scan.Decode(kPackedWriteFormat, values.data(), uint32_t(values.size()), scanned.data()),
                fresh.Decode(kPackedWriteFormat, values.data(), uint32_t(values.size()), alone.data()));
      EXPECT_EQ(scanned, alone);
    }
  }
}

TEST_F(SmallTable, FieldsBufferTooShortIsRefused) {
  Put<int32_t>(record, F(4), 42);
  PutString(record, F(10).offset - 16, "note");
  Bytes values = Pack(kPackedWriteFormat, table, record);
  Bytes back(F(10).offset - 16 + 10);
  EXPECT_EQ(UnpackRecordTaggedPStrings(kPackedWriteFormat, table, values.data(),
                                       uint32_t(values.size()), back.data(), uint32_t(back.size())),
            kPackedRecordErr);
  EXPECT_EQ(UnpackOneTaggedPString(kPackedWriteFormat, table, values.data(), uint32_t(values.size()),
                                   4, back.data(), uint32_t(back.size())),
            kPackedRecordErr);
  for (int16_t f : {4, 10})
    ExpectDecoderAgrees(kPackedWriteFormat, table, values, {f}, uint32_t(back.size()));
}

// A field stored twice (a long text's pieces, or a repeat in a damaged image) is read the
// general way, with the same result.
TEST_F(SmallTable, RepeatedFieldsDecodeAsTheUnpackersDo) {
  const Bytes longNote = {10, 2, 'a', 'b', 10, 1, 'c', 4, 2, '4', '2', 0};
  const Bytes repeatedCount = {4, 2, '4', '2', 4, 1, '7', 5, 1, 'x', 0};
  for (const Bytes& values : {longNote, repeatedCount})
    for (int16_t f : {4, 5, 10}) ExpectDecoderAgrees(kPackedWriteFormat, table, values, {f}, uint32_t(record.size()));
}

TEST_F(SmallTable, ListingShowsValuesAndBinaryDatesInTheDateForm) {
  Put<int32_t>(record, F(4), 42);
  PutString(record, F(5).offset - 16, "Ann");
  tDate date = MakeDate(15, 3, 2024);
  Put<uint32_t>(record, F(7), date);
  Put<uint16_t>(record, F(8), 0x4142);
  Bytes values = Pack(kPackedWriteFormat, table, record);
  Bytes image(16 + values.size());
  StoreLittleEndianFormat(image, kPackedWriteFormat);
  std::memcpy(image.data() + 16, values.data(), values.size());
  Str255 shown;
  NumberFormatter().FmtDtoP(0, date, shown);
  EXPECT_EQ(GetStringsFromPackedRecord(table, image.data(), uint32_t(values.size())),
            "42;Ann;" + PToStd(shown) + ";AB;");
  EXPECT_EQ(GetStringsFromPackedRecord(table, image.data(), 0), "");
}

}  // namespace
