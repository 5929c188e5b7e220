// Field sorts over a real document: one indexed field is an index order, other fields and
// several fields build an address table, descending fields sort within it, parent fields
// are looked up through the parent's sequence index, keys are cut to 64 bytes, and texts
// sorted by their first bytes order as the whole texts do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "document_fixture.h"
#include "foundation/text/numformat.h"
#include "schema/fieldvalues.h"
#include "support/fail_capture.h"

namespace fssort_test {
namespace {

// Every sort on both record formats: packed tables are read straight through their blocks.
class SortTest : public qs_test::DocumentTest, public ::testing::WithParamInterface<bool> {
 public:
  // The parameter is taken over in the constructor, so the record format is settled before a test
  // body makes its first selection.
  SortTest() { packedDocument = GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(BothFormats, SortTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& format) {
                           // Googletest accepts only letters, digits and underscores in a
                           // parameter name and needs each to be unique, so the two formats get
                           // plain words.
                           return format.param ? "Packed" : "FixedSlots";
                         });

// Detail line fields, and the transaction field a line can be sorted by.
constexpr int16_t kParentSeq = 4, kSort = 5, kAccount = 6, kDescription = 14;
constexpr int16_t kTransOurRef = 4;

// Walks the selection in its current order and returns the field's value from each record, so a
// test can compare a whole sort with one list. T must be as wide as the stored field: the copy
// takes sizeof(T) bytes and nothing checks the field's type.
template <class T>
std::vector<T> WalkField(CSelection* s, int16_t field) {
  std::vector<T> seen;
  std::vector<unsigned char> image(size_t(s->BufferSize()));
  for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) {
    s->LoadRecord(image.data());
    T value{};
    // Field offsets count from the start of the stored record, while the loaded image begins 16
    // bytes later, so a field at offset 20 is found at image byte 4. The copy through memcpy also
    // avoids reading a value at an address not aligned for T.
    std::memcpy(&value, image.data() + s->FieldOffset(field) - 16, sizeof value);
    seen.push_back(value);
  }
  return seen;
}

// The text counterpart of WalkField. A stored text is a length byte followed by its characters, so
// the string is built from that count and not from a terminator; an empty text gives "" and a zero
// byte inside a text is kept.
std::vector<std::string> WalkText(CSelection* s, int16_t field) {
  std::vector<std::string> seen;
  std::vector<unsigned char> image(size_t(s->BufferSize()));
  for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) {
    s->LoadRecord(image.data());
    const unsigned char* at = image.data() + s->FieldOffset(field) - 16;
    seen.emplace_back(reinterpret_cast<const char*>(at + 1), at[0]);
  }
  return seen;
}

TEST_P(SortTest, OneIndexedFieldDescendingWalksTheIndexBackward) {
  CFilesystemSelection* lines = Make(kDetailFile);
  // The values are written out of order, so neither the order of creation nor its reverse can pass
  // for the sorted order 9, 5, 2.
  for (int32_t v : {2, 9, 5}) {
    auto image = Image(lines);
    Put<int32_t>(lines, image, kParentSeq, v);
    lines->CreateAndWrite(image.data());
  }
  lines->AllRecords();
  lines->SortByField(1, kParentSeq, kDescending);
  // No address table is built for this sort. The descending order comes from the walk direction
  // alone, which is why the two are checked beside the values.
  EXPECT_FALSE(lines->Tabulated());
  EXPECT_EQ(lines->WalkDirection(), kDescending);
  EXPECT_EQ(WalkField<int32_t>(lines, kParentSeq), (std::vector<int32_t>{9, 5, 2}));
  // In a backward walk the first record is the one at the high end of the index, here the 9, and
  // IsFirstRecord has to agree with that.
  lines->FirstRecord();
  EXPECT_TRUE(lines->IsFirstRecord());
}

TEST_P(SortTest, TwoFieldsOrderByTheSecondWithinTheFirst) {
  CFilesystemSelection* lines = Make(kDetailFile);
  std::vector<std::pair<int16_t, int32_t>> rows = {{2, 1}, {1, 7}, {2, 9}, {1, 3}, {3, 0}};
  for (auto [sort, parent] : rows) {
    auto image = Image(lines);
    Put<int16_t>(lines, image, kSort, sort);
    Put<int32_t>(lines, image, kParentSeq, parent);
    lines->CreateAndWrite(image.data());
  }
  lines->AllRecords();
  lines->SortByField(2, kSort, kDescending, kParentSeq, kAscending);
  EXPECT_TRUE(lines->Tabulated());
  // The address table already holds the records in their final order, so it is walked forward even
  // though the first field descends. SortDirection is what reports the direction of the first
  // field.
  EXPECT_EQ(lines->WalkDirection(), kAscending);
  EXPECT_EQ(lines->SortDirection(), kDescending);
  // Traced through the rows: sort 3 has parent 0, sort 2 has parents 1 and 9, and sort 1 has
  // parents 3 and 7. The first field descends while the parents ascend again within each group.
  EXPECT_EQ(WalkField<int16_t>(lines, kSort), (std::vector<int16_t>{3, 2, 2, 1, 1}));
  EXPECT_EQ(WalkField<int32_t>(lines, kParentSeq), (std::vector<int32_t>{0, 1, 9, 3, 7}));
}

TEST_P(SortTest, LongTextsSortByTheirFirst64Bytes) {
  CFilesystemSelection* lines = Make(kDetailFile);
  std::string common(70, 'a');
  for (const std::string& text : {common + "z", common + "b", std::string("b")}) {
    auto image = Image(lines);
    PutText(lines, image, kDescription, text);
    // The parent number identifies the text in the walk: 71 for the long text ending in z, 72 for
    // the long text ending in b, and 2 for the short "b". The short one comes last because its
    // first letter is already greater than the a's.
    Put<int32_t>(lines, image, kParentSeq, int32_t(text.size()) + (text.back() == 'z' ? 0 : 1));
    lines->CreateAndWrite(image.data());
  }
  lines->AllRecords();
  lines->SortByField(2, kDescription, kAscending, kParentSeq, kDescending);
  // The two long texts are equal in their first 64 bytes: the second field decides.
  EXPECT_EQ(WalkField<int32_t>(lines, kParentSeq), (std::vector<int32_t>{72, 71, 2}));
}

// Stored texts compare as they stand: an "@" in one is a letter, not a pattern that
// equals every other text.
TEST_P(SortTest, TextsHoldingAtSignsSortInATrueOrder) {
  CFilesystemSelection* lines = Make(kDetailFile);
  for (const char* text : {"B", "@", "C@", "A", "a@b", "C", "@@", "ab"}) {
    auto image = Image(lines);
    PutText(lines, image, kDescription, text);
    lines->CreateAndWrite(image.data());
  }
  lines->AllRecords();
  // Letter case does not separate these texts, so "A", "a@b" and "ab" stand together before "B".
  // The "@" sorts below the letters, which puts "a@b" before "ab", and a text comes before a
  // longer one that begins with it.
  lines->SortByField(1, kDescription, kAscending);
  EXPECT_EQ(WalkText(lines, kDescription),
            (std::vector<std::string>{"@", "@@", "A", "a@b", "ab", "B", "C", "C@"}));
  // No two of these texts are equal, so the descending order must be the ascending one exactly
  // reversed.
  lines->SortByField(1, kDescription, kDescending);
  EXPECT_EQ(WalkText(lines, kDescription),
            (std::vector<std::string>{"C@", "C", "B", "ab", "a@b", "A", "@@", "@"}));
}

TEST_P(SortTest, ParentFieldsSortLinesByTheirTransaction) {
  CFilesystemSelection* transactions = Make(kTransactionFile);
  CFilesystemSelection* lines = Make(kDetailFile);
  std::vector<uint32_t> sequences;
  for (const char* ref : {"M", "A", "Z"}) {
    auto image = Image(transactions);
    PutText(transactions, image, kTransOurRef, ref);
    transactions->CreateAndWrite(image.data());
    // The sequence number is read straight after each write, while the selection still stands on
    // the new transaction. Lines refer to their parent by this number.
    sequences.push_back(transactions->SequenceNumber());
  }
  // The lines are written for parents Z, M and A in turn. Each also holds its parent's letter in
  // its own account field, so the walk can show the parent order without looking up a transaction.
  for (int parent : {2, 0, 1}) {
    auto image = Image(lines);
    Put<int32_t>(lines, image, kParentSeq, int32_t(sequences[size_t(parent)]));
    PutText(lines, image, kAccount, std::string(1, "MAZ"[parent]));
    lines->CreateAndWrite(image.data());
  }
  auto image = Image(lines);  // an orphan: its key is zero and sorts first
  Put<int32_t>(lines, image, kParentSeq, 999999);
  PutText(lines, image, kAccount, "?");
  lines->CreateAndWrite(image.data());
  lines->AllRecords();
  // A negative field number names a field of the parent: -4 sorts the lines by field 4 of the
  // transaction each belongs to.
  lines->SortByField(1, -kTransOurRef, kAscending);
  EXPECT_EQ(WalkText(lines, kAccount), (std::vector<std::string>{"?", "A", "M", "Z"}));
}

// A field of the transaction table of the type, not indexed, signed or not; -1 for none.
int16_t TransactionField(tType type, bool isUnsigned) {
  const tFileSchema& table = gSchema8.tables[kTransactionFile];
  // The search starts at field 4 and returns the first match. Indexed fields are passed over
  // because a sort by one of them alone would walk its index and not build a table, and the
  // table's colour field is never chosen.
  for (int16_t f = 4; f < table.fieldCount; ++f) {
    const tFieldSchema& field = table.fields[f];
    if (field.type == type && !(field.flags & kFieldIndexed) &&
        ((field.flags & kFieldUnsigned) != 0) == isUnsigned && f != FileHasColourField(kTransactionFile))
      return f;
  }
  return -1;
}

// Lays the values end to end in the machine's own byte order, the form in which the number cases
// are copied into a record image.
template <class T>
std::vector<unsigned char> Bytes(std::initializer_list<T> values) {
  std::vector<unsigned char> bytes;
  for (T v : values) {
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof v);
    bytes.insert(bytes.end(), raw, raw + sizeof raw);
  }
  return bytes;
}

// Does the same for money amounts, each first converted to its 48-bit stored form by Num2Fi48.
std::vector<unsigned char> Money(std::initializer_list<double> amounts) {
  std::vector<unsigned char> bytes;
  for (double amount : amounts) {
    int48 value{};
    Num2Fi48(amount, value);
    auto* raw = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof value);
  }
  return bytes;
}

TEST_P(SortTest, NumberFieldsSortAsTheFieldComparisonOrdersThem) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Each list holds a repeated value, so the order among equals is tested as well. The extremes
  // catch a comparison of the wrong kind: 0xFFFFFFFF must come last in an unsigned field, but read
  // as signed it would be -1 and come before 0.
  struct Case {
    tType type;
    bool isUnsigned;
    std::vector<unsigned char> values;  // one after another, each the field's length
  } cases[] = {
      {kLong, false, Bytes<int32_t>({5, -3, 0, INT32_MIN, 7, -3, INT32_MAX, 5})},
      {kLong, true, Bytes<uint32_t>({5, 0xFFFFFFFF, 0, 0x80000000, 7, 5})},
      {kShort, false, Bytes<int16_t>({2, -2, 0, INT16_MIN, INT16_MAX, -2})},
      {kCharShort, false, Bytes<uint16_t>({0x4142, 0x2020, 0xFFFF, 0x4142})},
      {kDate, true, Bytes<uint32_t>({86400, 0, 0xFFFFFFFF, 5, 86400})},
      {kTime, true, Bytes<uint32_t>({3600, 0xFFFFFF00, 0, 3600})},
      {kDecimal, false, Money({12.5, -0.01, 0, -99999999.99, 12.5, 0.01, 42})},
      {kDouble, false, Bytes<double>({1.5, nan, -0.0, 0.0, -inf, inf, nan, -2, 1e300, 1.5})},
      {kFloat, false, Bytes<float>({1.5f, float(nan), -0.0f, 2.5f, float(-inf), 1.5f})},
      {kBoolean, false, Bytes<uint16_t>({1, 0, 7, 0, 1})},
  };
  CFilesystemSelection* transactions = Make(kTransactionFile);
  for (const Case& c : cases) {
    int16_t field = TransactionField(c.type, c.isUnsigned);
    // A type for which the transaction table has no suitable field is skipped without failing.
    if (field < 0) continue;
    const tFieldSchema& schema = *transactions->FieldSchema(field);
    // The table is emptied before each case, since records left from the previous one would join
    // the sort with values of another field's test.
    transactions->AllRecords();
    transactions->DeleteSelection();
    // Steps through the bytes one field length at a time, so each value in a case must be exactly
    // as wide as the field. The bound stops the loop before a partial value at the end could be
    // read.
    for (size_t at = 0; at + schema.length <= c.values.size(); at += schema.length) {
      auto image = Image(transactions);
      std::memcpy(image.data() + schema.offset - 16, c.values.data() + at, schema.length);
      ASSERT_EQ(transactions->CreateAndWrite(image.data()), noErr);
    }
    // The values as stored, by record number, in key-0 order.
    transactions->AllRecords();
    std::vector<std::pair<int32_t, std::vector<unsigned char>>> stored;
    auto image = Image(transactions);
    for (transactions->FirstRecord(); !transactions->EndSelection(); transactions->NextRecord()) {
      transactions->LoadRecord(image.data());
      const unsigned char* value = image.data() + schema.offset - 16;
      // The value is copied out because the next LoadRecord overwrites the same image.
      stored.emplace_back(transactions->RecordNumber(), std::vector<unsigned char>(value, value + schema.length));
    }
    for (tDirection direction : {kAscending, kDescending}) {
      auto expected = stored;
      // The expected order starts from key-0 order and is sorted stably. Descending tests for
      // order > 0 and does not reverse the ascending result, so equal records keep their key-0
      // order in both directions. The comparison must give NaN a definite place, as stable_sort
      // needs a consistent ordering.
      std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
        int16_t order = schm_cmp(schema, a.second.data(), b.second.data(), 256);
        return direction == kAscending ? order < 0 : order > 0;
      });
      transactions->AllRecords();
      transactions->SortByField(1, field, direction);
      std::vector<int32_t> walked;
      for (transactions->FirstRecord(); !transactions->EndSelection(); transactions->NextRecord())
        walked.push_back(transactions->RecordNumber());
      std::vector<int32_t> wanted;
      for (const auto& [recordNumber, value] : expected) wanted.push_back(recordNumber);
      // Record numbers are compared and not values, because two equal records that changed places
      // would look the same by value.
      EXPECT_EQ(walked, wanted) << "type " << c.type << (c.isUnsigned ? " unsigned" : "")
                                << (direction == kAscending ? " ascending" : " descending");
    }
  }
}

// Selections of thousands of records are ordered by a linear sort of their keys: numbers
// with many ties, NaN, zeros of both signs and infinities, and texts alike in their first
// bytes or in all but letter case, order as the field comparison does, the walk's order
// among equals, in either direction.
TEST_P(SortTest, ThousandsOfRecordsSortAsTheFieldComparisonOrdersThem) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Some values differ only at full double precision: cut to a float, 1e300 would tie with
  // infinity and -1e-300 with zero.
  const std::vector<double> numbers = {1.5, nan, -0.0, 0.0, -inf, inf, -2, 1e300, -1e-300, 65536.25, 7, 7.000001};
  const std::vector<std::string> texts = {"", "a", "A", "Acme Supplies Ltd", "ACME SUPPLIES LTD", "Acme Supplies",
                                          "acme supplies ltd.", "Zebra", "\xC3\xA9t\xC3\xA9", "0001", "0001 A"};
  const int16_t doubleField = TransactionField(kDouble, false);
  // Here the field is required, whereas the test above skips a type that has none.
  ASSERT_GE(doubleField, 0);
  // A fixed seed gives the same records on every run, so a failure can be repeated.
  std::mt19937 random(4099);
  CFilesystemSelection* transactions = Make(kTransactionFile);
  CFilesystemSelection* lines = Make(kDetailFile);
  const tFieldSchema& number = *transactions->FieldSchema(doubleField);
  const tFieldSchema& description = *lines->FieldSchema(kDescription);
  // With 12 numbers and 11 texts to draw from, 5000 records leave several hundred equal to each
  // other for each value, so the order among equals weighs heavily in the result.
  constexpr int kRecords = 5000;
  for (int k = 0; k < kRecords; ++k) {
    auto image = Image(transactions);
    Put<double>(transactions, image, doubleField, numbers[random() % numbers.size()]);
    ASSERT_EQ(transactions->CreateAndWrite(image.data()), noErr);
    auto line = Image(lines);
    PutText(lines, line, kDescription, texts[random() % texts.size()]);
    ASSERT_EQ(lines->CreateAndWrite(line.data()), noErr);
  }
  struct Sorted {
    CFilesystemSelection* selection;
    int16_t field;
    const tFieldSchema* schema;
  };
  for (const Sorted& sorted : {Sorted{transactions, doubleField, &number}, Sorted{lines, kDescription, &description}}) {
    CFilesystemSelection* s = sorted.selection;
    s->AllRecords();
    std::vector<std::pair<int32_t, std::vector<unsigned char>>> stored;
    auto image = Image(s);
    for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) {
      s->LoadRecord(image.data());
      const unsigned char* value = image.data() + sorted.schema->offset - 16;
      stored.emplace_back(s->RecordNumber(), std::vector<unsigned char>(value, value + sorted.schema->length));
    }
    // A walk that missed records would make the comparison below meaningless, so the count is
    // settled first.
    ASSERT_EQ(stored.size(), size_t(kRecords));
    for (tDirection direction : {kAscending, kDescending}) {
      auto expected = stored;
      std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
        int16_t order = schm_cmp_stored(*sorted.schema, a.second.data(), b.second.data(), 256);
        return direction == kAscending ? order < 0 : order > 0;
      });
      s->AllRecords();
      s->SortByField(1, sorted.field, direction);
      std::vector<int32_t> walked, wanted;
      for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) walked.push_back(s->RecordNumber());
      for (const auto& [recordNumber, value] : expected) wanted.push_back(recordNumber);
      EXPECT_EQ(walked, wanted) << "field " << sorted.field << (direction == kAscending ? " ascending" : " descending");
    }
  }
}

// Texts that tie in their first bytes, differ only in letter case, hold bytes past ASCII,
// zeros or nothing: every text sort, alone or beside a number field, in either direction,
// orders exactly as the field comparison of the whole stored texts with the walk's order
// among equals.
TEST_P(SortTest, TextSortsOrderAsTheWholeTextComparison) {
  const std::vector<std::string> stems = {"", "Acme Supplies ", "ACME SUPPLIES ", "acme sup", "Acme Sup",
                                          "Orchard Dental Practice ", "\xC3\xA9t\xC3\xA9 ", "_`{"};
  // The characters "_" and "`" lie between "Z" and "a" in ASCII, and "{" just after "z", so their
  // order against letters depends on which case the letters are folded to. The zero byte is built
  // by count because a literal holding it would make an empty string.
  const std::vector<std::string> pieces = {"a", "A", "z", "Z", "@", "?", " ", "0", "9", "_", "`", "{", "\x7F",
                                           "\xC3\xA9", "\xC3\x89", "\xC3\x9F", "\xE2\x82\xAC", std::string(1, '\0')};
  std::mt19937 random(62);
  CFilesystemSelection* lines = Make(kDetailFile);
  std::vector<std::pair<std::string, int16_t>> written;
  for (int k = 0; k < 700; ++k) {
    std::string text = stems[random() % stems.size()];
    for (int n = int(random() % 7); n > 0; --n) text += pieces[random() % pieces.size()];
    // From k = 9 on, every ninth text is replaced by one written earlier. These exact ties leave
    // the decision to the number field or to the walk's order.
    if (k % 9 == 0 && !written.empty()) text = written[random() % written.size()].first;  // a repeat
    // The longest stem is 24 bytes and six pieces of 3 bytes add 18, so a text can reach 42 and is
    // cut to 40. The cut may fall inside a multibyte character, and such a text must still sort
    // consistently.
    text.resize(std::min<size_t>(text.size(), 40));
    auto image = Image(lines);
    PutText(lines, image, kDescription, text);
    // Only three values are used, so each is shared by a large group of records within which the
    // text has to decide.
    const int16_t sort = int16_t(random() % 3);
    Put<int16_t>(lines, image, kSort, sort);
    ASSERT_EQ(lines->CreateAndWrite(image.data()), noErr);
    written.emplace_back(text, sort);
  }
  // The records in key-0 order, with their values as stored.
  struct Stored {
    int32_t recordNumber;
    std::vector<unsigned char> text;
    int16_t sort;
  };
  std::vector<Stored> stored;
  lines->AllRecords();
  auto image = Image(lines);
  const tFieldSchema& description = *lines->FieldSchema(kDescription);
  const tFieldSchema& sortSchema = *lines->FieldSchema(kSort);
  for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) {
    lines->LoadRecord(image.data());
    const unsigned char* at = image.data() + description.offset - 16;
    int16_t sort = 0;
    std::memcpy(&sort, image.data() + sortSchema.offset - 16, sizeof sort);
    stored.push_back({lines->RecordNumber(), std::vector<unsigned char>(at, at + 256), sort});
  }
  ASSERT_EQ(stored.size(), written.size());

  struct Key {
    int16_t field;
    tDirection direction;
  };
  // The last sort names each field twice, in opposite directions. The later uses can never decide,
  // since records that differ in a field were already separated by its first use.
  const std::vector<std::vector<Key>> sorts = {
      {{kDescription, kAscending}},
      {{kDescription, kDescending}},
      {{kSort, kAscending}, {kDescription, kAscending}},
      {{kDescription, kDescending}, {kSort, kAscending}},
      {{kSort, kDescending}, {kDescription, kAscending}, {kSort, kAscending}, {kDescription, kDescending}},
  };
  for (const std::vector<Key>& keys : sorts) {
    auto expected = stored;
    // The first key that differs decides, in its own direction. Records equal in every key answer
    // false both ways, which leaves them in key-0 order under the stable sort.
    std::stable_sort(expected.begin(), expected.end(), [&](const Stored& a, const Stored& b) {
      for (const Key& key : keys) {
        int16_t c = key.field == kDescription
                        ? schm_cmp_stored(description, a.text.data(), b.text.data(), 256)
                        : schm_cmp(sortSchema, &a.sort, &b.sort, 256);
        if (c != 0) return key.direction == kAscending ? c < 0 : c > 0;
      }
      return false;
    });
    std::vector<int16_t> fields;
    std::vector<tDirection> dirs;
    for (const Key& key : keys) fields.push_back(key.field), dirs.push_back(key.direction);
    lines->AllRecords();
    lines->VSortByField(int16_t(keys.size()), fields.data(), dirs.data());
    std::vector<int32_t> walked, wanted;
    for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) walked.push_back(lines->RecordNumber());
    for (const Stored& row : expected) wanted.push_back(row.recordNumber);
    EXPECT_EQ(walked, wanted) << keys.size() << " fields, first " << keys[0].field;
  }
}

// Keys computed above the engine (texts alike in their first bytes, numbers with NaN) order
// the members as the field comparison of the keys does, key-0 order among equals.
TEST_P(SortTest, ComputedKeysOrderAsTheirComparison) {
  CFilesystemSelection* lines = Make(kDetailFile);
  // The records are written without setting any field, because the order in this test comes only
  // from keys held outside them.
  for (int k = 0; k < 60; ++k) ASSERT_EQ(lines->CreateAndWrite(Image(lines).data()), noErr);
  lines->AllRecords();
  // Key j belongs to the member at place j of this walk, so walk[j] turns a sorted key index back
  // into a record number.
  std::vector<int32_t> walk;
  for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) walk.push_back(lines->RecordNumber());
  static const unsigned char kName[] = "\004_key";
  std::mt19937 random(7);
  const char* const texts[] = {"Acme Supplies 1", "acme supplies 1", "Acme Supplies 10", "Acme Sup", "", "b",
                               "\xC3\xA9t\xC3\xA9", "Acme Supplies 2"};
  for (tType type : {kString, kDouble}) {
    // The schema describes a field that belongs to no table; its type and length tell the sort how
    // to read the computed keys.
    tFieldSchema key;
    key.name = kName;
    key.type = type;
    // A text key has a length byte and room for 31 characters, which holds the longest text here,
    // "Acme Supplies 10", with its 16. A double takes 8 bytes.
    key.length = type == kString ? 32 : 8;
    std::vector<unsigned char> keys(walk.size() * key.length, 0);
    for (size_t j = 0; j < walk.size(); ++j) {
      unsigned char* at = keys.data() + j * key.length;
      if (type == kString) {
        const std::string text = texts[random() % std::size(texts)];
        at[0] = uint8_t(text.size());
        std::memcpy(at + 1, text.data(), text.size());
      } else {
        const double values[] = {1.5, -2, 0, std::numeric_limits<double>::quiet_NaN(), 1e10, 1.5};
        std::memcpy(at, &values[random() % std::size(values)], sizeof(double));
      }
    }
    for (tDirection direction : {kAscending, kDescending}) {
      std::vector<size_t> expected(walk.size());
      for (size_t j = 0; j < walk.size(); ++j) expected[j] = j;
      // Sorts indexes and leaves the keys where they are, since OrderByKeys needs them in walk
      // order for both directions.
      std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) {
        int16_t c = schm_cmp_stored(key, keys.data() + a * key.length, keys.data() + b * key.length, 256);
        return direction == kAscending ? c < 0 : c > 0;
      });
      std::vector<int32_t> wanted, walked;
      for (size_t j : expected) wanted.push_back(walk[j]);
      // The selection goes back to key-0 order before each call. After the ascending pass its
      // members stand in sorted order, and key j would otherwise meet the wrong record.
      lines->AllRecords();
      lines->OrderByKeys(key, direction, keys.data());
      for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) walked.push_back(lines->RecordNumber());
      EXPECT_EQ(walked, wanted) << "type " << type << (direction == kAscending ? " ascending" : " descending");
    }
  }
}

TEST_P(SortTest, ElevenFieldsOrABadDirectionStop) {
  CFilesystemSelection* lines = Make(kDetailFile);
  int16_t fields[11] = {};
  tDirection dirs[11];
  // All eleven directions are valid for the first call, so a bad direction cannot be what stops
  // it.
  std::fill(std::begin(dirs), std::end(dirs), kAscending);
  EXPECT_THROW(lines->VSortByField(11, fields, dirs), qs_test::FailCalled);
  // The second call passes an acceptable count of two, and 5 is neither of the two directions used
  // in these tests.
  dirs[0] = tDirection(5);
  EXPECT_THROW(lines->VSortByField(2, fields, dirs), qs_test::FailCalled);
}

}  // namespace

}  // namespace fssort_test
