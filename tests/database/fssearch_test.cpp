// Selection searches over a real document: the index walk and the scan select the same
// records for every relation and search mode on random data, and both agree with a plain
// reading of the values; contains patterns scan; a child table's field selects parents.
#include "database/fssearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/pulse.h"
#include "database/recordset.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"
#include "document_fixture.h"

namespace fssearch_test {
namespace {

// Detail line fields.
constexpr int16_t kParentSeq = 4, kSort = 5, kAccount = 6;

// Every search on both record formats: packed tables are read straight through their blocks.
class SearchTest : public qs_test::DocumentTest, public ::testing::WithParamInterface<bool> {
 public:
  SearchTest() { packedDocument = GetParam(); }

  // An equality search of the detail lines, new, narrowing or removing from the same random
  // members, selects through the index what the scan selects.
  void ExpectEqualityAgreesWithTheScan(int32_t field, const void* value, const std::string& what) {
    std::mt19937 random(11);
    for (int16_t mode : {kSearchNew, kSearchNarrow, kSearchRemove}) {
      CFilesystemSelection* indexed = Make(kDetailFile);
      CFilesystemSelection* scanned = Make(kDetailFile);
      indexed->AllRecords();
      scanned->AllRecords();
      for (int32_t m : Members(indexed)) {
        const bool keep = random() % 2 == 0;
        indexed->SetRecordInSelection(m, keep);
        scanned->SetRecordInSelection(m, keep);
      }
      indexed->SearchRaw(mode, field, kRelEqual, value, nullptr);
      scanned->SearchRaw(int16_t(mode | kSearchScanFlag), field, kRelEqual, value, nullptr);
      EXPECT_EQ(Members(indexed), Members(scanned)) << what << " mode " << mode;
    }
  }

  // n detail lines, most of account P or p, a tenth S and every fiftieth A, each parent
  // given by its line's number; then every seventh line deleted.
  template <class Parent>
  void WriteMostlyP(CFilesystemSelection* lines, int32_t n, Parent parent) {
    for (int32_t i = 0; i < n; ++i) {
      auto image = Image(lines);
      const char* type = i % 10 == 9 ? "S" : i % 50 == 0 ? "A" : i % 3 == 0 ? "p" : "P";
      PutText(lines, image, kAccount, type);
      Put<int32_t>(lines, image, kParentSeq, parent(i));
      ASSERT_EQ(lines->CreateAndWrite(image.data()), noErr);
    }
    lines->AllRecords();
    for (int32_t position = lines->RecordsInSelection() - 1; position >= 0; position -= 7) {
      lines->SeekToIndex(position);
      lines->DeleteRecord();
    }
  }
};
INSTANTIATE_TEST_SUITE_P(BothFormats, SearchTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& format) {
                           return format.param ? "Packed" : "FixedSlots";
                         });

bool Holds(tRelop op, int32_t v, int32_t x, int32_t y) {
  switch (op) {
    case kRelLess: return v < x;
    case kRelGreater: return v > x;
    case kRelEqual: return v == x;
    case kRelNotEqual: return v != x;
    case kRelLessEqual: return v <= x;
    case kRelGreaterEqual: return v >= x;
    case kRelRange: return std::min(x, y) <= v && v <= std::max(x, y);
    case kRelBits: return (v & x) != 0;
  }
  return false;
}

TEST_P(SearchTest, IndexAndScanAgreeForEveryRelationAndMode) {
  CFilesystemSelection* lines = Make(kDetailFile);
  std::mt19937 random(7);
  std::vector<int32_t> parentOf;  // by record number
  for (int i = 0; i < 400; ++i) {
    auto image = Image(lines);
    int32_t parent = int32_t(random() % 40);
    Put<int32_t>(lines, image, kParentSeq, parent);
    ASSERT_EQ(lines->CreateAndWrite(image.data()), noErr);
    int32_t recordNumber = lines->RecordNumber();
    if (int32_t(parentOf.size()) <= recordNumber) parentOf.resize(size_t(recordNumber) + 1, -1);
    parentOf[size_t(recordNumber)] = parent;
  }
  CFilesystemSelection* scanned = Make(kDetailFile);
  for (int16_t op = kRelLess; op <= kRelBits; ++op) {
    for (int16_t mode = kSearchNew; mode <= kSearchRemove; ++mode) {
      for (int trial = 0; trial < 4; ++trial) {
        int32_t x = int32_t(random() % 44) - 2, y = int32_t(random() % 44) - 2;
        // The same random starting selection for both.
        lines->AllRecords();
        std::set<int32_t> start;
        for (int32_t m : Members(lines)) {
          bool keep = random() % 2 == 0;
          lines->SetRecordInSelection(m, keep);
          if (keep) start.insert(m);
        }
        scanned->UseSelection(lines, false);
        lines->Search(mode, kParentSeq, tRelop(op), x, y);
        scanned->Search(int16_t(mode | kSearchScanFlag), kParentSeq, tRelop(op), x, y);

        std::set<int32_t> expected;
        for (int32_t r = 0; r < int32_t(parentOf.size()); ++r) {
          if (parentOf[size_t(r)] < 0) continue;
          bool match = Holds(tRelop(op), parentOf[size_t(r)], x, y);
          bool in = start.count(r) != 0;
          if ((mode == kSearchNew && match) || (mode == kSearchNarrow && in && match) ||
              (mode == kSearchExtend && (in || match)) || (mode == kSearchRemove && in && !match))
            expected.insert(r);
        }
        // Narrowing or removing from nothing leaves nothing.
        if (start.empty() && (mode == kSearchNarrow || mode == kSearchRemove)) expected.clear();
        std::string what = "op " + std::to_string(op) + " mode " + std::to_string(mode) + " x " +
                           std::to_string(x) + " y " + std::to_string(y);
        EXPECT_EQ(Members(lines), expected) << what;
        EXPECT_EQ(Members(scanned), expected) << what;
        EXPECT_EQ(lines->RecordsInSelection(), int32_t(Members(lines).size()));
      }
    }
  }
}

// Narrowing and removing test the members themselves when they are fewer than the index
// finds (or the field has no index), looking a few members up one by one; the answer must
// be the index's, for selections of every size and for texts, prefixes and integers.
TEST_P(SearchTest, NarrowingByTestingMembersSelectsWhatTheIndexSelects) {
  CFilesystemSelection* lines = Make(kDetailFile);
  const char* const accounts[] = {"1000", "1000-A", "1000-B", "2000", "2100", "3000-X"};
  std::mt19937 random(11);
  for (int i = 0; i < 800; ++i) {
    auto image = Image(lines);
    Put<int32_t>(lines, image, kParentSeq, int32_t(random() % 200));
    Put<int16_t>(lines, image, kSort, int16_t(random() % 50));  // not indexed
    PutText(lines, image, kAccount, accounts[random() % 6]);
    ASSERT_EQ(lines->CreateAndWrite(image.data()), noErr);
  }
  struct tTerm {
    int16_t field;
    tRelop op;
    int32_t number;
    const char* text;
  };
  const tTerm terms[] = {
      {kParentSeq, kRelEqual, 7, nullptr},       {kParentSeq, kRelLess, 3, nullptr},
      {kParentSeq, kRelGreaterEqual, 20, nullptr}, {kParentSeq, kRelNotEqual, 7, nullptr},
      {kSort, kRelLessEqual, 10, nullptr},       {kAccount, kRelEqual, 0, "1000"},
      {kAccount, kRelEqual, 0, "1000-@"},        {kAccount, kRelNotEqual, 0, "2@"},
      {kAccount, kRelGreater, 0, "2000"},
  };
  const int32_t sizes[] = {0, 1, 3, 30, 400, 800};
  CFilesystemSelection* whole = Make(kDetailFile);
  for (const tTerm& term : terms) {
    unsigned char text[32] = {};
    if (term.text != nullptr) {
      text[0] = uint8_t(std::strlen(term.text));
      std::memcpy(text + 1, term.text, text[0]);
    }
    auto search = [&](CFilesystemSelection* s, int16_t mode) {
      if (term.text != nullptr) {
        s->SearchRaw(mode, term.field, term.op, text, nullptr);
      } else if (term.field == kSort) {
        s->Search(mode, term.field, term.op, int(term.number));
      } else {
        s->Search(mode, term.field, term.op, term.number);
      }
    };
    // The whole table's answer, from the index where there is one.
    whole->ClearSelection();
    search(whole, kSearchNew);
    std::set<int32_t> matches = Members(whole);
    if (term.field != kSort) {
      EXPECT_EQ(whole->CountMatchesUpTo(term.field, term.op, term.text ? static_cast<const void*>(text)
                                                                         : static_cast<const void*>(&term.number),
                                        nullptr, INT32_MAX),
                int32_t(matches.size()));
    }
    for (int32_t size : sizes) {
      for (int16_t mode : {kSearchNarrow, kSearchRemove}) {
        lines->AllRecords();
        std::set<int32_t> every = Members(lines);
        std::vector<int32_t> all(every.begin(), every.end());
        std::shuffle(all.begin(), all.end(), random);
        std::set<int32_t> start(all.begin(), all.begin() + std::min<size_t>(size_t(size), all.size()));
        for (int32_t m : all) lines->SetRecordInSelection(m, start.count(m) != 0);
        search(lines, mode);
        std::set<int32_t> expected;
        for (int32_t m : start)
          if ((matches.count(m) != 0) == (mode == kSearchNarrow)) expected.insert(m);
        EXPECT_EQ(Members(lines), expected) << "field " << term.field << " op " << term.op << " size " << size
                                            << " mode " << mode;
        EXPECT_EQ(lines->RecordsInSelection(), int32_t(expected.size()));
      }
    }
  }
}

// A scan of a field whose values order as integers decides with the bounds read once and a
// test made as the table is walked; it must select what the field comparison selects, for
// every such kind of field, signed or not, with values at and around the extremes.
TEST_P(SearchTest, AScanOfAnIntegerFieldSelectsWhatTheFieldComparisonSelects) {
  struct tKind {
    tType type;
    bool isUnsigned;
  };
  const tKind kinds[] = {{kLong, false}, {kLong, true},   {kShort, false},    {kShort, true},
                         {kByte, false}, {kByte, true},   {kChar, false},     {kChar, true},
                         {kDate, false}, {kTime, false},  {kCharLong, false}, {kCharShort, false}};
  const uint32_t pool[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u,
                           0xFFFFFFFFu, 0xFFFFFFFEu, 0xFF80, 0x12345678, 41, 0x3A};
  std::mt19937 random(31);
  int kindsFound = 0;
  for (const tKind& kind : kinds) {
    // The first written field of that kind, in a table that takes records alike.
    int16_t table = -1, field = -1;
    for (int16_t t = 0; t < gSchema8.tableCount && field < 0; ++t) {
      const tFileSchema& tableSchema = gSchema8.tables[t];
      if (std::any_of(tableSchema.fields + 4, tableSchema.fields + tableSchema.fieldCount,
                      [](const tFieldSchema& f) { return (f.flags & kFieldPrimary) != 0; }))
        continue;
      for (int16_t f = 4; f < tableSchema.fieldCount; ++f) {
        const tFieldSchema& candidate = tableSchema.fields[f];
        if (candidate.type == kind.type && ((candidate.flags & kFieldUnsigned) != 0) == kind.isUnsigned &&
            !(candidate.flags & kFieldSecret) && !(candidate.name[0] > 0 && candidate.name[1] == '#')) {
          table = t;
          field = f;
          break;
        }
      }
    }
    if (field < 0) continue;
    ++kindsFound;
    const tFieldSchema& schema = gSchema8.tables[table].fields[field];
    SCOPED_TRACE(testing::Message() << "table " << table << " field " << field << " type " << schema.type);
    CFilesystemSelection* records = Make(table);
    for (int i = 0; i < 60; ++i) {
      auto image = Image(records);
      uint32_t value = pool[random() % std::size(pool)];
      std::memcpy(image.data() + records->FieldOffset(field) - 16, &value, schema.length);
      ASSERT_EQ(records->CreateAndWrite(image.data()), noErr);
    }
    // What each record holds, as stored and read back.
    std::vector<std::pair<int32_t, std::vector<unsigned char>>> stored;
    records->AllRecords();
    auto image = Image(records);
    for (records->FirstRecord(); !records->EndSelection(); records->NextRecord()) {
      records->LoadRecord(image.data());
      const unsigned char* at = image.data() + records->FieldOffset(field) - 16;
      stored.push_back({records->RecordNumber(), std::vector<unsigned char>(at, at + schema.length)});
    }
    for (int16_t op = kRelLess; op <= kRelRange; ++op) {
      for (int trial = 0; trial < 6; ++trial) {
        uint32_t x = pool[random() % std::size(pool)], y = pool[random() % std::size(pool)];
        unsigned char low[4] = {}, high[4] = {};
        std::memcpy(low, &x, schema.length);
        std::memcpy(high, &y, schema.length);
        if (op == kRelRange && schm_cmp(schema, low, high, 256) > 0) std::swap(low, high);
        std::set<int32_t> expected;
        for (const auto& [recordNumber, v] : stored) {
          int16_t c = schm_cmp(schema, v.data(), low, 256);
          bool holds = op == kRelLess ? c < 0 : op == kRelGreater ? c > 0 : op == kRelEqual ? c == 0
                     : op == kRelNotEqual ? c != 0 : op == kRelLessEqual ? c <= 0 : op == kRelGreaterEqual ? c >= 0
                     : c >= 0 && schm_cmp(schema, v.data(), high, 256) <= 0;
          if (holds) expected.insert(recordNumber);
        }
        records->AllRecords();
        records->SearchRaw(int16_t(kSearchNew | kSearchScanFlag), field, tRelop(op), low, high);
        EXPECT_EQ(Members(records), expected) << "op " << op << " x " << x << " y " << y;
      }
    }
  }
  EXPECT_GE(kindsFound, 6);
}

// Deleted records' numbers given to new records, and records rewritten longer, leave images
// out of record-number order in their blocks and spread over blocks: a scan reads every
// record as a record-by-record reading does.
TEST_P(SearchTest, AScanFindsImagesOutOfRecordOrder) {
  CFilesystemSelection* lines = Make(kDetailFile);
  auto write = [&](int16_t sort, size_t noteLength) {
    auto image = Image(lines);
    Put<int16_t>(lines, image, kSort, sort);
    PutText(lines, image, 14, std::string(noteLength, 'n'));  // the description
    return lines->CreateAndWrite(image.data());
  };
  for (int i = 0; i < 300; ++i) ASSERT_EQ(write(int16_t(i % 9), size_t(i % 3) * 20), noErr);
  lines->AllRecords();
  std::set<int32_t> freed;
  for (int32_t position = 280; position >= 0; position -= 7) {
    lines->SeekToIndex(position);
    freed.insert(lines->RecordNumber());
    lines->DeleteRecord();
  }
  std::set<int32_t> reused;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(write(int16_t(i % 9), 200), noErr);
    if (freed.count(lines->RecordNumber()) != 0) reused.insert(lines->RecordNumber());
  }
  ASSERT_GE(reused.size(), 2u) << "record numbers are given again";
  lines->AllRecords();
  for (int32_t position = 3; position < 200; position += 11) {  // rewritten longer
    auto image = Image(lines);
    lines->SeekToIndex(position);
    ASSERT_TRUE(lines->LoadRecordWithLock(image.data()));
    PutText(lines, image, 14, std::string(240, 'm'));
    ASSERT_EQ(lines->WriteRecord(image.data()), noErr);
    lines->UnlockCurrentRecord();
  }

  std::set<int32_t> expected;
  lines->AllRecords();
  auto image = Image(lines);
  for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) {
    lines->LoadRecord(image.data());
    int16_t sort;
    std::memcpy(&sort, image.data() + lines->FieldOffset(kSort) - 16, 2);
    if (sort > 5) expected.insert(lines->RecordNumber());
  }
  ASSERT_GT(expected.size(), 50u);
  lines->Search(kSearchNew, kSort, kRelGreater, 5);
  EXPECT_EQ(Members(lines), expected);
}

TEST_P(SearchTest, RangeBoundsMayComeEitherWayOnBothPaths) {
  CFilesystemSelection* lines = Make(kDetailFile);
  for (int16_t v : {1, 5, 9, 12}) {
    auto image = Image(lines);
    Put<int16_t>(lines, image, kSort, v);  // not indexed
    Put<int32_t>(lines, image, kParentSeq, v);
    lines->CreateAndWrite(image.data());
  }
  lines->Search(kSearchNew, kSort, kRelRange, 10, 4);
  EXPECT_EQ(lines->RecordsInSelection(), 2);
  lines->Search(kSearchNew, kParentSeq, kRelRange, 10, 4);
  EXPECT_EQ(lines->RecordsInSelection(), 2);
}

// Index walks read a leaf page at a time and decide a run of equal keys once: runs of
// duplicates spanning several leaves, a value whose records were all deleted, records
// deleted inside runs, values below, between and above the stored ones and relations
// selecting nothing must select what the scan selects and what the values say, and the
// index count must agree.
TEST_P(SearchTest, IndexWalksAgreeWithTheScanOverRunsAcrossLeavesAndDeletions) {
  CFilesystemSelection* lines = Make(kDetailFile);
  constexpr int32_t kRecords = 2000, kRun = 150;  // a run covers a few leaves of the index
  auto accountOf = [](int32_t i) { return "A" + std::to_string(i / 300); };
  for (int32_t i = 0; i < kRecords; ++i) {
    auto image = Image(lines);
    Put<int32_t>(lines, image, kParentSeq, i / kRun);
    PutText(lines, image, kAccount, accountOf(i));
    ASSERT_EQ(lines->CreateAndWrite(image.data()), noErr);
  }
  // Every record of parent 5 and every seventh of the others goes.
  std::map<int32_t, std::pair<int32_t, std::string>> kept;  // by record number
  lines->AllRecords();
  auto image = Image(lines);
  for (int32_t position = lines->RecordsInSelection() - 1; position >= 0; --position) {
    lines->SeekToIndex(position);
    lines->LoadRecord(image.data());
    int32_t parent;
    std::memcpy(&parent, image.data() + lines->FieldOffset(kParentSeq) - 16, sizeof parent);
    const unsigned char* account = image.data() + lines->FieldOffset(kAccount) - 16;
    if (parent == 5 || position % 7 == 3) {
      lines->DeleteRecord();
    } else {
      kept[lines->RecordNumber()] = {parent, std::string(reinterpret_cast<const char*>(account + 1), account[0])};
    }
  }
  ASSERT_GT(kept.size(), 1500u);

  auto check = [&](int32_t field, tRelop op, const void* x, const void* y, auto holds, const std::string& what) {
    std::set<int32_t> expected;
    for (const auto& [record, values] : kept)
      if (holds(values)) expected.insert(record);
    CFilesystemSelection* indexed = Make(kDetailFile);
    CFilesystemSelection* scanned = Make(kDetailFile);
    indexed->SearchRaw(kSearchNew, field, op, x, y);
    scanned->SearchRaw(int16_t(kSearchNew | kSearchScanFlag), field, op, x, y);
    EXPECT_EQ(Members(indexed), expected) << what;
    EXPECT_EQ(Members(scanned), expected) << what;
    EXPECT_EQ(indexed->CountMatchesUpTo(field, op, x, y, INT32_MAX), int32_t(expected.size())) << what;
    // The index walk stops at a limit as it would item by item.
    int32_t limit = std::max<int32_t>(1, int32_t(expected.size()) / 2);
    EXPECT_EQ(indexed->CountMatchesUpTo(field, op, x, y, limit), std::min<int32_t>(limit, int32_t(expected.size())))
        << what;
  };
  const int32_t parents[] = {-1, 0, 4, 5, 6, 13, 14};
  for (int16_t op = kRelLess; op <= kRelRange; ++op) {
    for (int32_t x : parents) {
      for (int32_t y : op == kRelRange ? std::vector<int32_t>{3, 5, 20} : std::vector<int32_t>{0}) {
        check(kParentSeq, tRelop(op), &x, &y,
              [&](const auto& values) { return Holds(tRelop(op), values.first, x, y); },
              "parent op " + std::to_string(op) + " x " + std::to_string(x) + " y " + std::to_string(y));
      }
    }
  }
  // The key items of a range, each with its value, are the live records the values say.
  for (auto [low, high] : {std::pair{0, 13}, std::pair{4, 6}, std::pair{5, 5}, std::pair{-3, -1}, std::pair{6, 40}}) {
    std::set<std::pair<int32_t, int32_t>> expected, found;
    for (const auto& [record, values] : kept)
      if (low <= values.first && values.first <= high) expected.insert({values.first, record});
    std::vector<uint64_t> items;
    ASSERT_TRUE(Make(kDetailFile)->IntegerKeyItems(kParentSeq, low, high, &items));
    for (uint64_t item : items) found.insert({int32_t(item >> 32), int32_t(uint32_t(item))});
    EXPECT_EQ(items.size(), found.size());
    EXPECT_EQ(found, expected) << low << ".." << high;
  }
  std::vector<uint64_t> none;
  EXPECT_FALSE(Make(kDetailFile)->IntegerKeyItems(kAccount, 0, 1, &none));  // text: no integer key
  struct tTextTerm {
    tRelop op;
    const char* text;
    const char* prefix;  // the records equal to a prefix pattern begin with this
  };
  const tTextTerm texts[] = {{kRelEqual, "A3", nullptr}, {kRelEqual, "A6", nullptr}, {kRelEqual, "B", nullptr},
                             {kRelEqual, "A@", "A"},     {kRelNotEqual, "A2", nullptr}};
  for (const tTextTerm& term : texts) {
    unsigned char text[16] = {uint8_t(std::strlen(term.text))};
    std::memcpy(text + 1, term.text, text[0]);
    check(kAccount, term.op, text, nullptr,
          [&](const auto& values) {
            bool equal = term.prefix != nullptr ? values.second.rfind(term.prefix, 0) == 0 : values.second == term.text;
            return term.op == kRelEqual ? equal : !equal;
          },
          std::string("account ") + term.text);
  }
}

// A value every record's field equals (letter case aside) selects the live records without
// a walk of the index; once one record differs, or the value holds a wildcard, the walk
// decides. Each search, new or narrowing, selects what the scan selects.
TEST_P(SearchTest, AValueEveryRecordHoldsSelectsTheLiveRecords) {
  CFilesystemSelection* lines = Make(kDetailFile);
  for (int32_t i = 0; i < 600; ++i) {
    auto image = Image(lines);
    PutText(lines, image, kAccount, i % 3 == 0 ? "p" : "P");
    Put<int32_t>(lines, image, kParentSeq, 7);
    ASSERT_EQ(lines->CreateAndWrite(image.data()), noErr);
  }
  lines->AllRecords();
  for (int32_t position = lines->RecordsInSelection() - 1; position >= 0; position -= 5) {
    lines->SeekToIndex(position);
    lines->DeleteRecord();
  }
  auto agree = [&](int32_t field, const void* value, const std::string& what) {
    ExpectEqualityAgreesWithTheScan(field, value, what);
  };
  CFilesystemSelection* all = Make(kDetailFile);
  all->AllRecords();
  const std::set<int32_t> live = Members(all);
  ASSERT_EQ(live.size(), 480u);
  const unsigned char upper[] = "P", lower[] = "p", other[] = "Q", any[] = "@";
  const int32_t seven = 7, eight = 8;
  CFilesystemSelection* found = Make(kDetailFile);
  for (const unsigned char* text : {upper, lower, any}) {
    found->SearchRaw(kSearchNew, kAccount, kRelEqual, text, nullptr);
    EXPECT_EQ(Members(found), live) << text + 1;
    agree(kAccount, text, std::string("account ") + char(text[1]));
  }
  found->SearchRaw(kSearchNew, kParentSeq, kRelEqual, &seven, nullptr);
  EXPECT_EQ(Members(found), live);
  found->SearchRaw(kSearchNew, kAccount, kRelEqual, other, nullptr);
  EXPECT_TRUE(Members(found).empty());
  agree(kParentSeq, &eight, "parent 8");

  // One record holding another value at either end of the index: walked, as before.
  for (const char* odd : {"A", "Z"}) {
    auto image = Image(lines);
    PutText(lines, image, kAccount, odd);
    Put<int32_t>(lines, image, kParentSeq, odd[0] == 'A' ? 1 : 9);
    ASSERT_EQ(lines->CreateAndWrite(image.data()), noErr);
    found->SearchRaw(kSearchNew, kAccount, kRelEqual, upper, nullptr);
    EXPECT_EQ(Members(found), live) << odd;
    agree(kAccount, upper, std::string("account P beside ") + odd);
    agree(kParentSeq, &seven, std::string("parent 7 beside ") + odd);
  }
}

// A value most of the index holds is found as the live records less the items below and
// above it; one few records hold is walked. Either way, new, narrowing or removing, the
// search selects what the scan selects, deleted records and letter case included.
TEST_P(SearchTest, AValueMostRecordsHoldSelectsWhatTheScanSelects) {
  CFilesystemSelection* lines = Make(kDetailFile);
  ASSERT_NO_FATAL_FAILURE(WriteMostlyP(lines, 3000, [](int32_t i) { return i % 10 == 9 ? 9 : 7; }));
  auto agree = [&](int32_t field, const void* value, const std::string& what) {
    ExpectEqualityAgreesWithTheScan(field, value, what);
  };
  const unsigned char upper[] = "\1P", service[] = "\1S", odd[] = "\1A", none[] = "\1Q";
  for (const unsigned char* text : {upper, service, odd, none}) agree(kAccount, text, std::string("account ") + char(text[1]));
  const int32_t seven = 7, nine = 9;
  agree(kParentSeq, &seven, "parent 7");
  agree(kParentSeq, &nine, "parent 9");
  CFilesystemSelection* found = Make(kDetailFile);
  found->SearchRaw(kSearchNew, kAccount, kRelEqual, upper, nullptr);
  // Of 3000 less every seventh deleted, the services and the A's gone: what remains is P or p.
  EXPECT_GT(found->RecordsInSelection(), 2000);
  EXPECT_LT(found->RecordsInSelection(), 2300);
}

// Narrowing or removing a few members on a value most of the index holds tests just those
// members. Whatever they are (matching in either letter case, not matching, deleted since
// they were selected, walked backward) the answer is the scan's; an empty selection stays
// empty and a full one is narrowed as the whole table's search selects.
TEST_P(SearchTest, NarrowingAFewMembersOnACommonValueSelectsWhatTheScanSelects) {
  CFilesystemSelection* lines = Make(kDetailFile);
  ASSERT_NO_FATAL_FAILURE(WriteMostlyP(lines, 4000, [](int32_t i) { return i; }));
  const unsigned char upper[] = "\1P", lower[] = "\1p", service[] = "\1S";
  CFilesystemSelection* whole = Make(kDetailFile);
  CFilesystemSelection* deleter = Make(kDetailFile);
  std::mt19937 random(3);
  for (const unsigned char* value : {upper, lower, service}) {
    whole->SearchRaw(int16_t(kSearchNew | kSearchScanFlag), kAccount, kRelEqual, value, nullptr);
    const std::set<int32_t> matches = Members(whole);
    for (int32_t size : {0, 1, 2, 12, 60, -1}) {
      for (int16_t mode : {kSearchNarrow, kSearchRemove}) {
        for (bool descending : {false, true}) {
          lines->AllRecords();
          std::vector<int32_t> all;
          for (int32_t m : Members(lines)) all.push_back(m);
          std::shuffle(all.begin(), all.end(), random);
          if (size >= 0) all.resize(std::min(all.size(), size_t(size)));
          const std::set<int32_t> chosen(all.begin(), all.end());
          lines->ClearSelection();
          for (int32_t m : chosen) lines->AddToSelection(m);
          if (descending) lines->SortByKey(0, kDescending);
          std::set<int32_t> start = chosen;
          if (size > 1) {
            // One member goes through another selection before the search.
            const int32_t gone = *start.begin();
            deleter->ClearSelection();
            deleter->AddToSelection(gone);
            deleter->FirstRecord();
            deleter->DeleteRecord();
            start.erase(gone);
          }
          lines->SearchRaw(mode, kAccount, kRelEqual, value, nullptr);
          std::set<int32_t> expected;
          for (int32_t m : start)
            if ((matches.count(m) != 0) == (mode == kSearchNarrow)) expected.insert(m);
          EXPECT_EQ(Members(lines), expected) << char(value[1]) << " size " << size << " mode " << mode
                                              << (descending ? " descending" : "");
          EXPECT_EQ(lines->RecordsInSelection(), int32_t(expected.size()));
        }
      }
    }
  }
}

TEST_P(SearchTest, ContainsPatternsScanAndPrefixesUseTheIndex) {
  CFilesystemSelection* lines = Make(kDetailFile);
  for (const char* account : {"1000-AB", "2000-XAB", "3000", "4100-ZZ"}) {
    auto image = Image(lines);
    PutText(lines, image, kAccount, account);
    lines->CreateAndWrite(image.data());
  }
  unsigned char contains[] = "\004@AB@";
  lines->Search(kSearchNew, kAccount, kRelEqual, contains);
  EXPECT_EQ(lines->RecordsInSelection(), 2);
  unsigned char prefix[] = "\002" "4@";
  lines->Search(kSearchNew, kAccount, kRelEqual, prefix);
  EXPECT_EQ(lines->RecordsInSelection(), 1);
  lines->Search(kSearchNarrow, kAccount, kRelNotEqual, prefix);
  EXPECT_EQ(lines->RecordsInSelection(), 0);
}

TEST_P(SearchTest, AChildFieldSelectsTheParentsWithAMatchingChild) {
  CFilesystemSelection* transactions = Make(kTransactionFile);
  CFilesystemSelection* lines = Make(kDetailFile);
  std::vector<uint32_t> sequences;
  for (int t = 0; t < 3; ++t) {
    auto image = Image(transactions);
    transactions->CreateAndWrite(image.data());
    sequences.push_back(transactions->SequenceNumber());
  }
  // Transaction 0 has a line on 2000, transaction 1 two lines on 1000, transaction 2 none.
  for (auto [parent, account] : {std::pair{0, "2000"}, {1, "1000"}, {1, "1000"}}) {
    auto image = Image(lines);
    Put<int32_t>(lines, image, kParentSeq, int32_t(sequences[size_t(parent)]));
    PutText(lines, image, kAccount, account);
    lines->CreateAndWrite(image.data());
  }
  unsigned char code[] = "\0041000";
  transactions->Search(kSearchNew, RelatedField(kDetailFile, kAccount), kRelEqual, code);
  ASSERT_EQ(transactions->RecordsInSelection(), 1);
  transactions->FirstRecord();
  EXPECT_EQ(transactions->SequenceNumber(), sequences[1]);
  transactions->AllRecords();
  transactions->Search(kSearchRemove | kSearchScanFlag, RelatedField(kDetailFile, kAccount), kRelEqual, code);
  EXPECT_EQ(transactions->RecordsInSelection(), 2);
}

TEST_P(SearchTest, AnIndexSearchLeavesKeyZeroOrderAtTheFirstRecord) {
  CFilesystemSelection* lines = Make(kDetailFile);
  for (int32_t v : {3, 1, 2}) {
    auto image = Image(lines);
    Put<int32_t>(lines, image, kParentSeq, v);
    lines->CreateAndWrite(image.data());
  }
  lines->AllRecords();
  lines->SortByKey(lines->KeyNumber(kParentSeq), kDescending);
  lines->Search(kSearchNew | kSearchBusyFlag, kParentSeq, kRelGreaterEqual, 1);
  EXPECT_EQ(lines->KeyNo(), 0);
  EXPECT_EQ(lines->WalkDirection(), kAscending);
  EXPECT_EQ(lines->CurrentIndex(), 0);
  EXPECT_EQ(lines->RecordsInSelection(), 3);
}

// A search or tabulation long enough to run the engine's pulse selects and orders exactly
// what it does without one, even when the pulse's callback searches and walks the same
// index through another selection (moving the key object the walk stands on).
TEST_P(SearchTest, APulseThatMovesTheIndexLeavesSearchAndOrderUnchanged) {
  CFilesystemSelection* lines = Make(kDetailFile);
  for (int32_t i = 0; i < 3000; ++i) {
    auto image = Image(lines);
    Put<int32_t>(lines, image, kParentSeq, i);
    PutText(lines, image, kAccount, i % 3 == 0 ? "4000-" + std::to_string(i % 7) : "B" + std::to_string(i % 50));
    ASSERT_EQ(lines->CreateAndWrite(image.data()), noErr);
  }
  CFilesystemSelection* other = Make(kDetailFile);
  auto searchAndWalk = [&](CFilesystemSelection* s) {
    unsigned char pattern[] = "\006" "4000-@";
    s->Search(kSearchNew, kAccount, kRelEqual, pattern);
    s->SortByKey(s->TableSchema()->fields[kAccount].keyNumber, kAscending);
    s->Tabularise();
    std::vector<int32_t> walk;
    for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) walk.push_back(s->RecordNumber());
    return std::make_pair(Members(s), walk);
  };
  const auto expected = searchAndWalk(lines);
  ASSERT_EQ(expected.first.size(), 1000u);

  struct tMover {
    CFilesystemSelection* other;
    int calls = 0;
  } mover{other};
  auto move = [](void* reference) {
    auto* m = static_cast<tMover*>(reference);
    ++m->calls;
    unsigned char b7[] = "\002" "B7", b41[] = "\003" "B41";
    m->other->Search(kSearchNew, kAccount, kRelEqual, m->calls % 2 ? b7 : b41);
    m->other->SortByKey(m->other->TableSchema()->fields[kAccount].keyNumber, kAscending);
    for (m->other->FirstRecord(); !m->other->EndSelection(); m->other->NextRecord()) {
    }
  };
  const uint64_t before = StEnginePulse::Calls();
  {
    StEnginePulse pulse(move, &mover, 0);
    EXPECT_EQ(searchAndWalk(lines), expected);
  }
  // A call every few hundred items, both in the index walk and in the tabulation.
  EXPECT_GE(mover.calls, 4);
  EXPECT_EQ(StEnginePulse::Calls() - before, uint64_t(mover.calls));
  EXPECT_EQ(searchAndWalk(lines), expected);
  EXPECT_EQ(mover.calls, int(StEnginePulse::Calls() - before));  // none once the pulse ended
}

// A search of a field without an index reads the whole table: on a packed table the
// engine's pulse runs between its records. Whatever the callback reads through another
// selection, or adds to the table, the scan selects what it would without the pulse (and
// what was added, once it matches).
TEST_P(SearchTest, APulseDuringATableScanLeavesItsMatchesWhole) {
  CFilesystemSelection* lines = Make(kDetailFile);
  for (int32_t i = 0; i < 3000; ++i) {
    auto image = Image(lines);
    Put<int32_t>(lines, image, kParentSeq, i);
    Put<int16_t>(lines, image, kSort, int16_t(i % 7));  // not indexed
    PutText(lines, image, kAccount, "B" + std::to_string(i % 50));
    ASSERT_EQ(lines->CreateAndWrite(image.data()), noErr);
  }
  auto scan = [](CFilesystemSelection* s) {
    s->Search(kSearchNew, kSort, kRelEqual, 3);
    return Members(s);
  };
  const auto expected = scan(lines);
  ASSERT_EQ(expected.size(), 429u);

  struct tReader {
    CFilesystemSelection* other;
    bool add = false;
    int calls = 0;
    int32_t added = -1;
  } reader{Make(kDetailFile)};
  auto read = [](void* reference) {
    auto* r = static_cast<tReader*>(reference);
    ++r->calls;
    r->other->Search(kSearchNew, kSort, kRelEqual, int16_t(r->calls % 7));
    for (r->other->FirstRecord(); !r->other->EndSelection(); r->other->NextRecord()) r->other->RecordNumber();
    if (r->add && r->added < 0) {
      auto image = Image(r->other);
      Put<int16_t>(r->other, image, kSort, 3);
      ASSERT_EQ(r->other->CreateAndWrite(image.data()), noErr);
      r->added = r->other->RecordNumber();
    }
  };
  {
    StEnginePulse pulse(read, &reader, 0);
    EXPECT_EQ(scan(lines), expected);
  }
  // A packed table's scan reads its blocks straight; fixed slots go through key 0.
  if (GetParam()) { EXPECT_GE(reader.calls, 4); }

  reader.add = true;
  {
    StEnginePulse pulse(read, &reader, 0);
    auto withAdded = expected;
    const auto found = scan(lines);
    if (reader.added >= 0) withAdded.insert(reader.added);
    EXPECT_EQ(found, withAdded);
  }
  if (GetParam()) { EXPECT_GE(reader.added, 0); }
}

}  // namespace

}  // namespace fssearch_test
