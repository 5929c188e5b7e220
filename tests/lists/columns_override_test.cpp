// The user's stored column settings: a hand-written 'COLS' blob read and written byte for
// byte, damaged and random blobs read without harm, the edit lists' 'COL#' acceptance rule,
// the sort encoding, and copy and paste between lists through the clipboard, all over a
// real document's user settings.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/text/textencoding.h"
#include "foundation/files/xdatafile.h"
#include "framework/core/clipboard.h"
#include "lists/columns.h"
#include "lists/columnsoverride.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "platform/pasteboard.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Five columns, stretch column 2: an even-length title with its padding byte, a calculated
// column with the blank before its bracket (odd length), '[' in a plain column's title, an
// even-length calculated column, and a column with neither title nor calculation.
const Bytes kFixture = {
    0x00, 0x02, 0x00, 0x05,                                               // reserved, stretch, count
    0x00, 0x5C, 0x00, 0x04, 'L', 0x00, 4, 'C', 'o', 'd', 'e', 0x00,       // 92, field 4, padded
    0x00, 0x50, 0xFF, 0x80, 'D', 0x00, 29,                                // 80, field -128
    'O', 'u', 't', 's', 't', 'a', 'n', 'd', 'i', 'n', 'g', ' ', '[', 'G', 'r', 'o', 's', 's',
    ' ', '-', ' ', 'A', 'm', 't', 'P', 'a', 'i', 'd', ']',
    0x00, 0x45, 0x00, 0x11, 'L', 0x00, 9, 'T', 'o', ' ', '[', 'F', 'r', 'o', 'm', ']',  // 69
    0x00, 0x3C, 0xFF, 0x80, 'D', 0x00, 12, 'N', 'e', 't', ' ', '[', 'A', 'm', 'o', 'u', 'n',
    't', ']', 0x00,                                                       // 60, padded
    0x00, 0x00, 0xFF, 0xFF, 'R', 0x00, 0, 0x00,                           // empty, padded
};

// Makes a new handle holding a copy of the bytes. An empty vector may have a null data pointer,
// which memcpy must not be given even for zero bytes, so the copy is skipped.
Handle HandleOf(const Bytes& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// Copies the contents out, so the result stays valid after the handle is changed or disposed of.
Bytes BytesOf(Handle h) {
  const auto* at = reinterpret_cast<const uint8_t*>(*h);
  return Bytes(at, at + GetHandleSize(h));
}

// One column entry of a 'COLS' blob.
Bytes Entry(int16_t width, int16_t field, char align, const std::string& title) {
  // Numbers are written high byte first. The title length sits in the seventh byte, so a stored
  // title can have at most 255 bytes.
  Bytes out = {uint8_t(uint16_t(width) >> 8), uint8_t(width), uint8_t(uint16_t(field) >> 8), uint8_t(field),
               uint8_t(align), 0, uint8_t(title.size())};
  out.insert(out.end(), title.begin(), title.end());
  // Entries have an even length. The fixed part is 7 bytes, so an even title needs one byte of
  // padding: "Code" takes 7 + 4 + 1 = 12 bytes, while a 9-byte title takes 16 with none.
  if (title.size() % 2 == 0) out.push_back(0);
  return out;
}

// Builds a blob from a four-byte header and the entries. The count is written as given and not
// taken from the entries, so a test can make the two disagree.
Bytes Blob(int8_t stretch, int16_t count, const std::vector<Bytes>& entries) {
  Bytes out = {0, uint8_t(stretch), uint8_t(uint16_t(count) >> 8), uint8_t(count)};
  for (const Bytes& entry : entries) out.insert(out.end(), entry.begin(), entry.end());
  return out;
}

// Set 1000 declares its flags as 0xC1, so the starting 0x11 tells whether a load wrote the flags
// or left them alone.
struct Loaded {
  bool fromBlob = false;
  uint8_t flags = 0x11;
  int16_t stretch = 0, count = 0;
  ColumnSet columns;
};

// Loads set 1000 with the bytes as the override being applied.
Loaded LoadWith(const Bytes& bytes, float scale = 1.0f) {
  Loaded loaded;
  Handle h = HandleOf(bytes);
  // The loader takes its override from this global. It is set for this one call and cleared before
  // the handle is disposed of, so no later load can read a dead handle.
  gStuffCOLSOverride = h;
  loaded.fromBlob = LoadColsAtScale(1000, scale, loaded.flags, loaded.stretch, loaded.count, loaded.columns);
  gStuffCOLSOverride = nullptr;
  DisposeHandle(h);
  return loaded;
}

TEST(ColsBlob, TheFixtureLoadsAsWrittenAndWritesBackByteForByte) {
  // At scale 1.5 widths are truncated both ways (69 is shown 103 wide and stored 68 again),
  // so only its even widths come back the same.
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    Loaded set = LoadWith(kFixture, scale);
    ASSERT_TRUE(set.fromBlob);
    EXPECT_EQ(set.flags, 0x11) << "the flags stay as they were";
    EXPECT_EQ(set.stretch, 2);
    ASSERT_EQ(set.count, 5);
    ASSERT_EQ(set.columns.size(), 5u);
    // Stored widths take the scale alone, without the 1.15 used for declared ones: 92 becomes 138
    // at scale 1.5.
    EXPECT_EQ(set.columns[0].width, int16_t(92 * scale));
    EXPECT_EQ(set.columns[0].title, "Code");
    EXPECT_EQ(set.columns[1].title, "Outstanding");
    EXPECT_EQ(set.columns[1].calculation, "Gross - AmtPaid");
    EXPECT_EQ(set.columns[1].field, kCalculatedField);
    EXPECT_EQ(set.columns[2].title, "To [From]") << "a plain column's bracket is part of its title";
    EXPECT_FALSE(set.columns[2].calculation);
    EXPECT_EQ(set.columns[2].field, 17);
    EXPECT_EQ(set.columns[3].title, "Net");
    EXPECT_EQ(set.columns[3].calculation, "Amount");
    EXPECT_FALSE(set.columns[4].title);
    EXPECT_FALSE(set.columns[4].calculation);
    EXPECT_EQ(set.columns[4].align, 'R');
    EXPECT_EQ(set.columns[4].field, -1);
    Bytes written = WriteColsOverride(set.columns, set.stretch, scale);
    Bytes expected = kFixture;
    // The header takes 4 bytes, the first entry 12 and the second 7 + 29 = 36, so the third entry
    // starts at byte 52 and its width's low byte is byte 53.
    if (scale != 1.0f) expected[53] = 68;  // the third column's width, low byte
    EXPECT_EQ(written, expected);
  }
}

// The width is stored after widening. If the loader widened it again, the column would grow to 105
// on the next load and further each time it was stored.
TEST(ColsBlob, ADeclaredWidthOf80IsStoredAs92AndReloadsAs92) {
  uint8_t flags = 0;
  int16_t stretch = 0, count = 0;
  ColumnSet columns;
  LoadColsAtScale(4002, 1.0f, flags, stretch, count, columns);
  ASSERT_EQ(columns[0].width, 92);
  Bytes stored = WriteColsOverride(columns, stretch, 1.0f);
  EXPECT_EQ(stored[4], 0x00);
  EXPECT_EQ(stored[5], 92);
  // The bytes come from set 4002 but are loaded as set 1000, which declares seven columns, so a
  // count of 5 can only have come from the blob.
  Loaded again = LoadWith(stored);
  EXPECT_EQ(again.columns[0].width, 92);
  EXPECT_EQ(again.count, 5);
  EXPECT_EQ(again.stretch, 1);
}

// Only a calculated column is split. The first '[' divides it, blanks before the bracket are
// dropped, and one closing bracket at the end is removed if present, so "Due  [a] [b]" gives "Due"
// and "a] [b".
TEST(ColsBlob, StoredTitlesSplitIntoTitleAndCalculation) {
  struct Case {
    std::string stored;
    int16_t field;
    // An empty title and no title are different results: "[Gross]" gives an empty title beside its
    // calculation, while an entry of length 0 gives neither.
    std::optional<std::string> title, calculation;
  } cases[] = {
      {"Outstanding [Gross - AmtPaid]", -128, "Outstanding", "Gross - AmtPaid"},
      {"Outstanding[Gross - AmtPaid]", -128, "Outstanding", "Gross - AmtPaid"},
      {"Outstanding [Gross - AmtPaid", -128, "Outstanding", "Gross - AmtPaid"},
      {"Due  [a] [b]", -128, "Due", "a] [b"},
      {"[Gross]", -128, "", "Gross"},
      {"Plain", -128, "Plain", std::nullopt},
      {"Total [x]", 14, "Total [x]", std::nullopt},
      {"", -128, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The second entry shows where reading resumed: a wrong title length or padding would shift it
    // and spoil "Next".
    Loaded set = LoadWith(Blob(-1, 2, {Entry(50, c.field, 'L', c.stored), Entry(10, 4, 'R', "Next")}));
    ASSERT_EQ(set.count, 2) << c.stored;
    EXPECT_EQ(set.columns[0].title, c.title) << c.stored;
    EXPECT_EQ(set.columns[0].calculation, c.calculation) << c.stored;
    EXPECT_EQ(set.columns[1].title, "Next") << "the padding was read right after " << c.stored;
  }
}

// Title, blank, brackets and calculation share one length byte, so together they must fit in 255
// bytes. The calculation is kept whole and the title is shortened as far as needed.
TEST(ColsBlob, ALongTitleGivesWayToItsCalculation) {
  struct Case {
    size_t title, calculation;
  } cases[] = {{250, 100}, {10, 250}, {0, 253}, {40, 254}};
  for (const Case& c : cases) {
    tColumns column;
    column.field = kCalculatedField;
    column.title = std::string(c.title, 'T');
    column.calculation = std::string(c.calculation, 'c');
    column.width = 40;
    Bytes stored = WriteColsOverride({column}, -1, 1.0f);
    ASSERT_LE(stored[10], 255);
    Loaded set = LoadWith(stored);
    ASSERT_EQ(set.count, 1);
    EXPECT_EQ(set.columns[0].calculation, column.calculation) << c.title << "+" << c.calculation;
    // What is left of the title must be the beginning of the original, with nothing changed within
    // it.
    EXPECT_EQ(column.title->compare(0, set.columns[0].title->size(), *set.columns[0].title), 0);
  }
  // A title cut inside a UTF-8 character loses the whole character.
  tColumns column;
  column.field = kCalculatedField;
  // The title has 237 + 2 bytes, and " [", 14 characters and "]" add 17, which makes 256. Dropping
  // one byte would leave half of the accented letter, so both its bytes go.
  column.title = std::string(237, 'T') + "\xC3\xA9";
  column.calculation = std::string(14, 'c');
  Loaded set = LoadWith(WriteColsOverride({column}, -1, 1.0f));
  EXPECT_EQ(*set.columns[0].title, std::string(237, 'T'));
  EXPECT_EQ(set.columns[0].calculation, column.calculation);
}

// The loader goes by the entries that are really there. Once at least one whole entry is found the
// blob is used; with none, the declaration is loaded, unless the header itself says the set has no
// columns.
TEST(ColsBlob, DamagedCountsTakeTheWholeEntriesPresent) {
  // Both titles have four letters, so the blob is 4 + 12 + 12 = 28 bytes. Cutting 4 leaves the
  // second entry incomplete and one column loaded, and the stored stretch column 1 then names
  // nothing and becomes -1.
  Bytes two = Blob(1, 2, {Entry(50, 4, 'L', "Code"), Entry(60, 5, 'L', "Date")});
  struct Case {
    const char* what;
    Bytes blob;
    bool fromBlob;
    int16_t count, stretch;
  } cases[] = {
      {"count negative", Blob(1, -1, {Entry(50, 4, 'L', "Code"), Entry(60, 5, 'L', "Date")}), true, 2, 1},
      {"count beyond the blob", Blob(1, 9, {Entry(50, 4, 'L', "Code"), Entry(60, 5, 'L', "Date")}), true, 2, 1},
      {"second entry cut", Bytes(two.begin(), two.end() - 4), true, 1, -1},
      {"first entry cut", Bytes(two.begin(), two.begin() + 9), false, 7, 4},
      {"header only", Bytes(two.begin(), two.begin() + 4), false, 7, 4},
      {"header cut", Bytes(two.begin(), two.begin() + 3), false, 7, 4},
      {"nothing", Bytes(), false, 7, 4},
      {"a valid empty set", Blob(-1, 0, {}), true, 0, -1},
      {"stretch beyond the count", Blob(5, 2, {Entry(50, 4, 'L', "Code"), Entry(60, 5, 'L', "Date")}), true, 2, -1},
      {"stretch negative", Blob(-3, 2, {Entry(50, 4, 'L', "Code"), Entry(60, 5, 'L', "Date")}), true, 2, -1},
  };
  for (const Case& c : cases) {
    Loaded set = LoadWith(c.blob);
    EXPECT_EQ(set.fromBlob, c.fromBlob) << c.what;
    EXPECT_EQ(set.count, c.count) << c.what << " (set 1000 has 7 columns, stretch 4)";
    EXPECT_EQ(set.stretch, c.stretch) << c.what;
    EXPECT_EQ(int16_t(set.columns.size()), set.count) << c.what;
  }
  // A negative width is read as 0.
  Loaded negative = LoadWith(Blob(-1, 1, {Entry(-40, 4, 'L', "Code")}));
  EXPECT_EQ(negative.columns[0].width, 0);
  // 32000 × 1.5 = 48000 does not fit in 16 bits, so the width stops at 32767 instead of wrapping
  // to a negative number.
  Loaded wide = LoadWith(Blob(-1, 1, {Entry(32000, 4, 'L', "Code")}), 1.5f);
  EXPECT_EQ(wide.columns[0].width, 32767);
}

// Whatever the bytes, a load must leave a count equal to the number of columns, a stretch column
// that is -1 or inside the set, no negative width, and texts of at most 255 bytes of valid UTF-8.
TEST(ColsBlob, TruncatedAndRandomBlobsNeverHarmTheLoader) {
  // A failed ASSERT leaves only this function, so the loops below go on to their remaining blobs.
  auto check = [](const Bytes& bytes) {
    Loaded set = LoadWith(bytes);
    ASSERT_EQ(int16_t(set.columns.size()), set.count);
    ASSERT_TRUE(set.stretch == -1 || (set.stretch >= 0 && set.stretch < set.count));
    for (const tColumns& column : set.columns) {
      ASSERT_GE(column.width, 0);
      for (const auto& text : {column.title, column.calculation}) {
        if (!text) continue;
        ASSERT_LE(text->size(), 255u);
        ASSERT_TRUE(IsValidUTF8(text->data(), int32_t(text->size())));
      }
    }
  };
  // Tries each possible cut of the fixture, from no bytes at all up to the whole blob.
  for (size_t length = 0; length <= kFixture.size(); ++length)
    check(Bytes(kFixture.begin(), kFixture.begin() + long(length)));
  // The fixed seed gives the same blobs on each run, so a failure can be repeated.
  std::mt19937 random(20261215);
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = kFixture;
    // Changing one to eight bytes leaves most of the blob well formed, which takes the loader
    // further than pure noise would.
    int changes = 1 + int(random() % 8);
    for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = uint8_t(random());
    // One round in three is also cut at a random length, so that damaged bytes and a missing end
    // occur together.
    if (round % 3 == 0) bytes.resize(random() % (bytes.size() + 1));
    check(bytes);
  }
  // Wholly random blobs of 0 to 599 bytes also reach counts and lengths that the altered fixture
  // rarely has.
  for (int round = 0; round < 500; ++round) {
    Bytes bytes(random() % 600);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    check(bytes);
  }
}

// One case for the width rule. The stored count is kept apart from the widths so that the two can
// disagree, and the widths afterwards are given for refused blobs too, where they must be the
// declared ones.
struct Widths {
  const char* what;
  std::vector<int16_t> stored;
  int16_t storedCount;
  bool taken;
  std::vector<int16_t> after;
};

// Builds a 'COL#' blob: a two-byte count and then two bytes for each width, high byte first, with
// no titles, fields or stretch column.
Bytes ColList(int16_t count, const std::vector<int16_t>& widths) {
  Bytes out = {uint8_t(uint16_t(count) >> 8), uint8_t(count)};
  for (int16_t w : widths) {
    out.push_back(uint8_t(uint16_t(w) >> 8));
    out.push_back(uint8_t(w));
  }
  return out;
}

// Applies the case's stored widths to the list loaded at scale 1.
void CheckWidths(int16_t id, const Widths& c) {
  pb_colList list;
  // Each case starts from a freshly loaded list, because a blob that is taken changes the widths
  // the next one would be compared with.
  LoadColListAtScale(id, 1.0f, list);
  Bytes blob = ColList(c.storedCount, c.stored);
  EXPECT_EQ(ApplyColListWidths(blob.data(), blob.size(), list, 1.0f), c.taken) << c.what;
  std::vector<int16_t> widths;
  for (const tColumn& column : list.columns) widths.push_back(column.width);
  EXPECT_EQ(widths, c.after) << c.what;
}

// A blob is refused as a whole when too many widths are far from the declared ones. Of four
// columns, two far off (20 for 69 and 200 for 92) are still accepted and three are not. The
// stretch column may differ freely, as 400 for 206 shows.
TEST(ColListBlob, StoredWidthsAreTakenOnlyWhenCloseToTheDeclaredOnes) {
  // List 128: widths 69, 206 (the stretch column), 92, 92.
  Widths cases[] = {
      {"all within 30 %", {80, 400, 100, 70}, 4, true, {80, 400, 100, 70}},
      {"two of four changed", {20, 206, 200, 92}, 4, true, {20, 206, 200, 92}},
      {"three of four changed", {20, 206, 200, 10}, 4, false, {69, 206, 92, 92}},
      {"count differs", {80, 206, 100}, 3, false, {69, 206, 92, 92}},
      {"count beyond the blob", {80, 206, 100}, 4, false, {69, 206, 92, 92}},
      {"count negative, all present", {80, 206, 100, 70}, -1, true, {80, 206, 100, 70}},
      {"negative widths read as 0", {80, 206, -5, 92}, 4, true, {80, 206, 92, 92}},
  };
  for (const Widths& c : cases) CheckWidths(128, c);
}

// A column that is zero on one side only ends the taking, and the widths before it are kept. In
// the first case 5 meets a declared 0, so the last column stays 80 although 200 was stored; where
// the zeros agree, the walk goes on and 85 is taken.
TEST(ColListBlob, ZeroWidthColumnsStopTheComparisonAndNarrowOnesAreSkipped) {
  // List 208: 85, 92, 113 (stretch), 0, 0, 0, 80.
  Widths cases[] = {
      {"a hidden column shown", {90, 95, 120, 5, 0, 0, 200}, 7, true, {90, 95, 120, 0, 0, 0, 80}},
      {"zero widths kept", {90, 95, 120, 0, 0, 0, 85}, 7, true, {90, 95, 120, 0, 0, 0, 85}},
  };
  for (const Widths& c : cases) CheckWidths(208, c);
  // List 202's fifth column is 2 wide: below 4, it is not compared.
  pb_colList budgets;
  LoadColListAtScale(202, 1.0f, budgets);
  Bytes blob = ColList(8, {92, 106, 106, 106, 40, 92, 92, 92});
  EXPECT_TRUE(ApplyColListWidths(blob.data(), blob.size(), budgets, 1.0f));
  // Leaving a narrow column out of the comparison does not leave it out of the taking: 40 replaces
  // the declared 2.
  EXPECT_EQ(budgets.columns[4].width, 40);
  // Widths are stored at scale 1, truncated, and taken back at the scale: 69 × 1.5 is shown
  // 103 wide, stored 68 and taken back 102.
  pb_colList scaled;
  LoadColListAtScale(128, 1.5f, scaled);
  Bytes written = WriteColListOverride(scaled, 1.5f);
  EXPECT_EQ(written, ColList(4, {68, 206, 92, 92}));
  EXPECT_TRUE(ApplyColListWidths(written.data(), written.size(), scaled, 1.5f));
  EXPECT_EQ(scaled.columns[0].width, 102);
  // The count of 4 promises ten bytes in all, so each shorter length must be refused, including
  // those too short to hold the count.
  for (size_t length = 0; length < written.size(); ++length)
    EXPECT_FALSE(ApplyColListWidths(written.data(), length, scaled, 1.5f)) << length;
}

// A sort is stored as the column number plus one, negative for descending, which leaves 0 free to
// mean no sort: column 2 descending is -3. With five columns, only 1 to 5 and their negatives name
// a column.
TEST(SortColumns, StoredValuesNameAColumnAndADirection) {
  struct Case {
    int16_t value, count;
    int16_t column, direction;
  } cases[] = {
      {-3, 5, 2, kSortDescending}, {3, 5, 2, kSortAscending}, {0, 5, 0, 0},
      {6, 5, 0, 0},  // names no column of the set
      {-32768, 5, 0, 0}, {32767, 5, 0, 0}, {1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // -32768 has no positive counterpart in 16 bits, so it must be turned away without relying on
    // a 16-bit negation.
    StoredSort sort = DecodeSortColumn(c.value, c.count);
    EXPECT_EQ(sort.column, c.column) << c.value;
    EXPECT_EQ(sort.direction, c.direction) << c.value;
  }
  EXPECT_EQ(EncodeSortColumn(2, kSortDescending), -3);
  EXPECT_EQ(EncodeSortColumn(0, kSortAscending), 1);
}

// Over a real document's user settings, and the clipboard the program uses.
class StoredColumns : public qs_test::AppFixture {
 protected:
  // The base fixture must be up before a document can be made and opened. The pasteboard and the
  // alert record are shared by the whole process, so both are emptied to keep earlier tests from
  // affecting the counts.
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
    OpenDocument(DocumentPath());
    clipboard = new CClipboard;
    clipboard->IClipboard(nullptr);
    gClipboard = clipboard;
    platform::Pasteboard::General().ClearContents();
    platform::HeadlessAlerts::Instance().Reset();
  }
  // Undoes SetUp in reverse: the clipboard goes first and the global is cleared so nothing can
  // reach the disposed object, and the base fixture is taken down last.
  void TearDown() override {
    clipboard->Dispose();
    gClipboard = nullptr;
    platform::Pasteboard::General().ClearContents();
    platform::HeadlessAlerts::Instance().Reset();
    AppFixture::TearDown();
  }
  // Loads a set the way a list does, with the settings stored in the open document. fromBlob tells
  // whether stored columns were used or the declaration was.
  static Loaded Apply(int16_t id) {
    Loaded set;
    set.fromBlob = ApplyColumnOverride(id, set.flags, set.stretch, set.count, set.columns);
    return set;
  }
  // Counts the alerts since the last reset, which SetUp does before each test.
  static size_t AlertsShown() { return platform::HeadlessAlerts::Instance().Shown().size(); }
  // The same object gClipboard points to. It is kept here so that TearDown can dispose of it.
  CClipboard* clipboard = nullptr;
};

TEST_F(StoredColumns, ChangedColumnsAreStoredInTheDocumentAndAppliedAfterItIsReopened) {
  Handle fixture = HandleOf(kFixture);
  // Loads the fixture in place of the declared columns, which gives a set whose stored form is
  // known byte for byte.
  gStuffCOLSOverride = fixture;
  Loaded set;
  LoadCols(1000, set.flags, set.stretch, set.count, set.columns);
  gStuffCOLSOverride = nullptr;
  DisposeHandle(fixture);

  EXPECT_FALSE(StoreColsOverride(1000, set.columns, set.stretch, false, nullptr)) << "nothing changed";
  EXPECT_FALSE(StoreColsOverride(0, set.columns, set.stretch, true, nullptr)) << "id below 1";
  // Neither refused call may have left anything behind, so the set still loads from its
  // declaration.
  EXPECT_FALSE(Apply(1000).fromBlob);
  ASSERT_TRUE(StoreColsOverride(1000, set.columns, set.stretch, true, nullptr));
  CloseDocument(true);
  OpenDocument(DocumentPath());
  // Read after the document was closed and opened again, so the blob must have come from the
  // document itself and not from memory.
  Handle stored = gDataFile->GetObject('COLS', 1000);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(BytesOf(stored), kFixture);
  Loaded applied = Apply(1000);
  EXPECT_TRUE(applied.fromBlob);
  EXPECT_EQ(applied.flags, 0x11) << "flags as they were";
  EXPECT_EQ(applied.count, 5);
  EXPECT_EQ(applied.columns[1].calculation, "Gross - AmtPaid");
  // The override is in force only while it is being applied; left set, it would also be used for
  // the next set loaded.
  EXPECT_EQ(gStuffCOLSOverride, nullptr);

  // A target blob list takes the blob whatever the id and change.
  auto* list = new CBlobList;
  list->IBlobList();
  EXPECT_TRUE(StoreColsOverride(0, set.columns, set.stretch, false, list));
  ASSERT_NE(list->GetObject('COLS', 0), nullptr);
  EXPECT_EQ(BytesOf(list->GetObject('COLS', 0)), kFixture);
  list->DisposeAll();

  // A damaged stored blob loads the declaration.
  gDataFile->PutObject('COLS', 1001, HandleOf(Bytes{0, 1, 0, 3, 0}));
  // The header claims three columns but only one byte follows it, so there is no whole entry and
  // the eight declared columns are loaded.
  Loaded declared = Apply(1001);
  EXPECT_FALSE(declared.fromBlob);
  EXPECT_EQ(declared.count, 8);
}

TEST_F(StoredColumns, NothingIsStoredOrAppliedWithoutADocument) {
  CloseDocument();
  ColumnSet columns(2);
  // The id and the change flag would both allow storing, so only the lack of a document can be the
  // reason for the refusal.
  EXPECT_FALSE(StoreColsOverride(1000, columns, 0, true, nullptr));
  EXPECT_FALSE(Apply(1000).fromBlob);
  StoreSortColumns(1000, 1, kSortAscending, -1, 0);
  int16_t column = 9, direction = 9, second = 9, secondDirection = 9;
  EXPECT_FALSE(GetStoredSortColumns(1000, 7, column, direction, second, secondDirection));
  // When there is nothing to read from, the outputs keep the caller's values.
  EXPECT_EQ(column, 9);
}

TEST_F(StoredColumns, SortColumnsRoundTripThroughTheDocument) {
  StoreSortColumns(1000, 2, kSortDescending, 0, kSortAscending);
  int16_t column = 9, direction = kSortAscending, second = 9, secondDirection = 9;
  ASSERT_TRUE(GetStoredSortColumns(1000, 7, column, direction, second, secondDirection));
  // The default of 99 would show that nothing had been stored under this id.
  EXPECT_EQ(gDataFile->GetShortObject('Sort', 1000, 99), -3);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(direction, kSortDescending);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(secondDirection, kSortAscending);

  // Unsorted stores nothing; none stored reads column 0 with the direction unchanged.
  StoreSortColumns(1001, kUnsorted, kSortAscending, -1, 0);
  // Set to descending beforehand to show that reading an absent sort leaves the direction alone,
  // while the second direction is set to 0.
  direction = kSortDescending;
  ASSERT_TRUE(GetStoredSortColumns(1001, 7, column, direction, second, secondDirection));
  EXPECT_EQ(column, 0);
  EXPECT_EQ(direction, kSortDescending);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(secondDirection, 0) << "no second sort";
  // A stored column beyond the set (another set's settings) reads as column 0.
  gDataFile->PutShortObject('Sort', 1002, 40);
  // The set has seven columns, so a stored 40 names none of them.
  ASSERT_TRUE(GetStoredSortColumns(1002, 7, column, direction, second, secondDirection));
  EXPECT_EQ(column, 0);
}

TEST_F(StoredColumns, EditListWidthsAreStoredAndTakenUnlessOptionIsHeld) {
  pb_colList list;
  LoadColList(128, list);
  // 80 is about 16 % above the declared 69, near enough for the stored widths to be accepted
  // again.
  list.columns[0].width = 80;
  ASSERT_TRUE(StoreColListOverride(128, list));
  EXPECT_EQ(BytesOf(gDataFile->GetObject('COL#', 128)), ColList(4, {80, 206, 92, 92}));
  pb_colList fresh;
  LoadColList(128, fresh);
  // Holding Option only passes the stored widths over; they stay in the document, and the next
  // call takes them.
  EXPECT_FALSE(ApplyColListOverride(128, fresh, true)) << "Option held";
  EXPECT_EQ(fresh.columns[0].width, 69);
  EXPECT_TRUE(ApplyColListOverride(128, fresh, false));
  EXPECT_EQ(fresh.columns[0].width, 80);
  EXPECT_EQ(gStuffCOLListOverride, nullptr);
  // A negative id belongs to a list pushed by a script, and its widths are not stored.
  EXPECT_FALSE(StoreColListOverride(-3, list));
}

TEST_F(StoredColumns, PastedSettingsAreTakenOnlyFromACompatibleSet) {
  uint8_t flags = 0;
  int16_t stretch = 0, count = 0;
  ColumnSet receipts;
  LoadCols(955, flags, stretch, count, receipts);
  receipts[0].width = 50;
  // Nothing is stored for set 955 yet, so the columns passed in are what goes on the clipboard,
  // together with the id they came from.
  CopyColumnSettings(955, receipts, stretch);
  EXPECT_TRUE(platform::Pasteboard::General().HasType("org.quillstack.Quillstack.userprefs"));

  // Transaction sets take it; it is stored under the pasting list's id.
  ASSERT_TRUE(PasteColumnSettings(1002));
  EXPECT_EQ(AlertsShown(), 0u);
  Loaded pasted = Apply(1002);
  ASSERT_TRUE(pasted.fromBlob);
  EXPECT_EQ(pasted.count, 8);
  EXPECT_EQ(pasted.columns[0].width, 50);
  EXPECT_EQ(pasted.columns[3].title, "Name");

  // A Name set refuses it and is left as it was.
  EXPECT_FALSE(PasteColumnSettings(956));
  EXPECT_EQ(gDataFile->GetObject('COLS', 956), nullptr);
  ASSERT_EQ(AlertsShown(), 1u);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown()[0].messageText, "Can't paste column settings");
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown()[0].informativeText, "Not a compatible column definition");

  // A stored blob is what is copied.
  CopyColumnSettings(1002, {}, -1);
  ASSERT_TRUE(PasteColumnSettings(1005));
  EXPECT_EQ(BytesOf(gDataFile->GetObject('COLS', 1005)), BytesOf(gDataFile->GetObject('COLS', 1002)));
}

TEST_F(StoredColumns, ForeignClipboardDataIsRefusedWithTheAlert) {
  // Puts the fixture on the clipboard through the program's own format, under a chosen type and
  // id. Pasting looks at both: the type must be 'COLS', and the id says which set the columns
  // belong to.
  auto putList = [](OSType type, int16_t id) {
    auto* list = new CBlobList;
    list->IBlobList();
    list->PutObject(type, id, HandleOf(kFixture));
    gClipboard->ClearClipboard();
    gClipboard->PutBlobList(list, 'UBLO');
    list->DisposeAll();
  };
  struct Case {
    const char* what;
    void (*put)();
  } cases[] = {
      {"an empty clipboard", [] { gClipboard->ClearClipboard(); }},
      {"another program's bytes",
       [] { platform::Pasteboard::General().TakeOverByOtherOwner("org.quillstack.Quillstack.userprefs", {1, 2, 3, 4, 5}); }},
  };
  size_t expected = 0;
  for (const Case& c : cases) {
    c.put();
    EXPECT_FALSE(PasteColumnSettings(1002)) << c.what;
    // Each refusal must show exactly one alert, so the expected total rises by one each time.
    EXPECT_EQ(AlertsShown(), ++expected) << c.what;
  }
  // Id 955 is compatible with 1002 and the bytes are a valid column blob, so the type alone causes
  // this refusal.
  putList('Sort', 955);
  EXPECT_FALSE(PasteColumnSettings(1002)) << "not a 'COLS' blob";
  putList('COLS', 967);
  EXPECT_FALSE(PasteColumnSettings(1002)) << "a Name set's columns";
  EXPECT_EQ(AlertsShown(), expected + 2);
  // None of the four refused pastes may have stored anything for the set.
  EXPECT_EQ(gDataFile->GetObject('COLS', 1002), nullptr);
  // The same helper with the right type and a compatible id is accepted, which shows that the
  // refusals above came from the type and the id and not from the way the clipboard was filled.
  putList('COLS', 1003);
  EXPECT_TRUE(PasteColumnSettings(1002));
  EXPECT_EQ(BytesOf(gDataFile->GetObject('COLS', 1002)), kFixture);
}

}  // namespace
