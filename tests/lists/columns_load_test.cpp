// Loading column sets and lists from their declarations: the widths at the user-interface
// scale, titles in the country's words, compatibility by table, and the declarations
// scripts push, which are refused rather than ending the program when they cannot be laid
// out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "lists/columns.h"
#include "schema/schema.h"
#include "support/fail_capture.h"

namespace {

// Title loading reads the country and tax name globals, and some tests change them, so both are
// set to New Zealand and GST before each test and put back afterwards. A change made here then
// can't alter the titles another test sees.
class ColumnLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    gCountryCode = kCountryNewZealand;
    StdToP("GST", gTaxName);
  }
  void TearDown() override {
    gCountryCode = kCountryNewZealand;
    StdToP("GST", gTaxName);
  }

  // The starting values are ones the tests never expect back, so an output the loader fails to
  // write shows up as 0xEE or 99 instead of passing as a plausible zero.
  struct Loaded {
    uint8_t flags = 0xEE;
    int16_t stretch = 99, count = 99;
    ColumnSet columns;
  };
  // Loads a set with no override in force. The loader returns true only when the columns came from
  // a stored blob, so false is expected even for an id the table lacks.
  static Loaded Load(int16_t id, float scale = 1.0f) {
    Loaded set;
    EXPECT_FALSE(LoadColsAtScale(id, scale, set.flags, set.stretch, set.count, set.columns));
    return set;
  }
};

TEST_F(ColumnLoading, SetWidthsAreWidenedBeyondTheScaleAndTruncated) {
  // Set 4002's first column is declared 80 points wide.
  struct Case {
    float scale;
    int16_t width;
  } cases[] = {{1.0f, 92}, {1.5f, int16_t(std::trunc(80 * (1.5 * 1.15)))}};
  // A set's width is multiplied by the scale and by a further 1.15, then truncated: 80 × 1.15 = 92
  // at scale 1, and 80 × 1.725 = 138 at scale 1.5.
  for (const Case& c : cases) {
    Loaded set = Load(4002, c.scale);
    ASSERT_EQ(set.count, 5);
    EXPECT_EQ(set.columns[0].width, c.width) << "scale " << c.scale;
  }
  // The literal ties down the result apart from the formula used in the table above.
  EXPECT_EQ(Load(4002, 1.5f).columns[0].width, 138);
  Loaded set;
  LoadCols(4002, set.flags, set.stretch, set.count, set.columns);
  EXPECT_EQ(set.columns[0].width, 92) << "the program's own scale is 1";
}

TEST_F(ColumnLoading, SetLoadsItsDeclarationWhole) {
  Loaded set = Load(1000);
  EXPECT_EQ(set.flags, 0xC1);
  EXPECT_EQ(set.stretch, 4);
  ASSERT_EQ(set.count, 7);
  ASSERT_EQ(set.columns.size(), 7u);
  const tColumns& outstanding = set.columns[6];
  EXPECT_EQ(outstanding.field, kCalculatedField);
  // The field number is signed: -128 read as 16 unsigned bits is 0xFF80.
  EXPECT_EQ(uint16_t(outstanding.field), 0xFF80);
  EXPECT_EQ(outstanding.title, "Outstanding");
  EXPECT_EQ(outstanding.calculation, "Gross - AmtPaid");
  EXPECT_EQ(outstanding.align, 'D');
  EXPECT_FALSE(set.columns[0].calculation);
  // An untitled column has no title at all.
  Loaded marks = Load(1018);
  EXPECT_FALSE(marks.columns[0].title);
  EXPECT_EQ(marks.columns[0].field, -3);
}

// Flags and stretch must be written even when nothing is found, or the caller would keep the 0xEE
// and 99 that Loaded starts with.
TEST_F(ColumnLoading, ASetTheTableLacksIsEmptyWithNoStretchColumn) {
  for (int16_t id : {int16_t(952), int16_t(0), int16_t(12345)}) {
    Loaded set = Load(id);
    EXPECT_EQ(set.count, 0) << id;
    EXPECT_TRUE(set.columns.empty());
    EXPECT_EQ(set.flags, 0);
    EXPECT_EQ(set.stretch, -1) << "the end entry's stretch column names no column";
  }
}

TEST_F(ColumnLoading, TitlesTakeTheCountrysTaxNameFromCountryCode2) {
  // List 200's sixth column is titled "GST"; set 4002's titles hold no tax name.
  struct Case {
    tCountryLocalisation country;
    const char* title;
  } cases[] = {{kCountryNewZealand, "GST"}, {kCountryAustralia, "GST"}, {kCountryUK, "VAT"}, {kCountryUSA, "VAT"}};
  // With gTaxName holding VAT, New Zealand and Australia still show the declared GST, so it is the
  // country that decides whether the name is replaced, not the global alone.
  StdToP("VAT", gTaxName);
  for (const Case& c : cases) {
    gCountryCode = c.country;
    pb_colList list;
    LoadColListAtScale(200, 1.0f, list);
    ASSERT_EQ(list.count, 7);
    EXPECT_EQ(list.columns[5].title, c.title) << int(c.country);
    // Footers are shown as declared.
    pb_colList lines;
    LoadColListAtScale(198, 1.0f, lines);
    EXPECT_EQ(lines.columns[5].footer, "Subtot:;GST:;Total:");
  }
}

// Sets match when their tables match, and sets without a table match one another but no set that
// has one. That is why 952 goes with 12345 but not with 956.
TEST_F(ColumnLoading, CompatibleSetsShowTheSameTable) {
  struct Case {
    int16_t a, b;
    bool compatible;
  } cases[] = {
      {956, 957, true},    // customers and suppliers
      {956, 955, false},   // a Name set and a Transaction set
      {129, 955, true},    // set 129 lists accounts but is compatible by Transaction
      {952, 12345, true},  // two sets the table lacks
      {952, 956, false},
      {-4, -9, true},      // script sets without a push
  };
  for (const Case& c : cases) EXPECT_EQ(CompatibleCOLSID(c.a, c.b), c.compatible) << c.a << " " << c.b;
}

// Heights and widths are each multiplied by the scale and truncated, never rounded: a line height
// of 18 gives 27 at scale 1.5, while 28.5 becomes 28.
TEST_F(ColumnLoading, ListsScaleWidthsAndHeightsAndCopyTheirTexts) {
  pb_colList list;
  LoadColListAtScale(128, 1.5f, list);
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(list.headerHeight, 27);
  EXPECT_EQ(list.lineHeight, 27);
  EXPECT_EQ(list.footerHeight, 28);  // 19 × 1.5 truncated
  EXPECT_EQ(list.flags, 0x60);
  EXPECT_EQ(list.stretch, 1);
  ASSERT_EQ(list.columns.size(), 4u);
  EXPECT_EQ(list.columns[0].width, 103);  // 69 × 1.5 truncated
  EXPECT_EQ(list.columns[1].footer, "Total:");
  EXPECT_EQ(list.columns[2].flags, 0xE0);
  EXPECT_EQ(list.columns[2].headAlign, 'R');
  EXPECT_EQ(list.columns[2].cellAlign, 'D');
  EXPECT_EQ(list.columns[0].work, 0);
  // A blank alignment letter and untitled columns.
  pb_colList margins;
  LoadColListAtScale(205, 1.0f, margins);
  EXPECT_EQ(margins.columns[3].footAlign, ' ');
  pb_colList journal;
  LoadColListAtScale(208, 1.0f, journal);
  EXPECT_FALSE(journal.columns[3].title);
  EXPECT_EQ(journal.columns[3].width, 0);
  DisposeColList(journal);
  EXPECT_TRUE(journal.columns.empty());
}

// Lists are stricter than sets: a missing set loads empty, but a missing list with a positive id
// calls the failure routine, which the test support turns into an exception.
TEST_F(ColumnLoading, EmptyList999LoadsAndAListTheTableLacksIsTheProgramsOwnFault) {
  pb_colList list;
  EXPECT_NO_THROW(LoadColList(999, list));
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.stretch, -1);
  EXPECT_EQ(list.footerHeight, 19);
  try {
    LoadColList(4321, list);
    // Reached only if the load returns normally; without it a missing failure call would let the
    // test pass unnoticed.
    ADD_FAILURE() << "a compiled-in id the table lacks is a broken invariant";
  } catch (const qs_test::FailCalled& failure) {
    EXPECT_STREQ(failure.what(), "col decl not found");
  }
}

TEST_F(ColumnLoading, APushedSetLoadsUnderItsNegativeIdFromItsOwnCopies) {
  {
    std::string title = "Amount";
    std::string calculation = "Gross * 2";
    _tColsColumnDecl columns[] = {{80, 4, 'L', "Code", nullptr}, {60, kCalculatedField, 'D', title.c_str(), calculation.c_str()}};
    // The id field is unsigned, so -7 is stored as 65529 and must be read back as a signed 16-bit
    // value to be found again.
    _tColsDecl declaration{uint16_t(-7), 0x44, 0, 2, 1, columns, kTransactionFile, nullptr};
    ASSERT_TRUE(Push_Columns_Defn(declaration));
    // Overwrites the very text the declaration points at, and the block's end then destroys the
    // strings and the column array. A push that kept the pointers could not return the original
    // words below.
    title.assign("gone");
    calculation.assign("gone");
  }
  Loaded set = Load(-7);
  ASSERT_EQ(set.count, 2);
  EXPECT_EQ(set.flags, 0x44);
  EXPECT_EQ(set.stretch, 1);
  EXPECT_EQ(set.columns[1].title, "Amount");
  EXPECT_EQ(set.columns[1].calculation, "Gross * 2");
  // Pushed widths are widened like the built-in ones: 60 × 1.15 = 69.
  EXPECT_EQ(set.columns[1].width, 69);
  // The table given in the push decides compatibility, and set 955 belongs to the same Transaction
  // table.
  EXPECT_TRUE(CompatibleCOLSID(-7, 955));
  // Another negative id has no push of its own: empty.
  EXPECT_EQ(Load(-8).count, 0);
}

TEST_F(ColumnLoading, ABadPushIsRefusedAndItsIdLoadsEmptyWithoutEndingTheProgram) {
  _tColColumnDecl columns[] = {{80, 'L', 'L', 'L', 0x80, "Code", nullptr, 0}, {60, 'R', 'D', 'D', 0, "Amount", nullptr, 0}};
  _tColDecl good{uint16_t(-20), 2, 18, 18, 0, 0x60, 1, columns};
  ASSERT_TRUE(Push_Column_Defn(good));
  pb_colList list;
  LoadColListAtScale(-20, 1.0f, list);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.columns[1].title, "Amount");

  // With two columns the stretch column may be 0 or 1, so 2 is the first value out of range. The
  // other rows have a stretch far outside, a negative count, and two columns promised with no
  // array behind them.
  struct Case {
    int16_t count;
    int8_t stretch;
    const _tColColumnDecl* columns;
  } bad[] = {{2, 2, columns}, {2, 5, columns}, {-1, -1, columns}, {2, 0, nullptr}};
  for (const Case& c : bad) {
    _tColDecl declaration{uint16_t(-21), c.count, 18, 18, 0, 0x60, c.stretch, c.columns};
    EXPECT_FALSE(Push_Column_Defn(declaration)) << c.count << " " << int(c.stretch);
    pb_colList loaded;
    // A leftover count shows that loading a refused id resets the list instead of leaving it as it
    // was.
    loaded.count = 5;
    EXPECT_NO_THROW(LoadColListAtScale(-21, 1.0f, loaded));
    EXPECT_EQ(loaded.count, 0);
    EXPECT_TRUE(loaded.columns.empty());
    EXPECT_EQ(loaded.stretch, -1);
  }
  // The refused pushes left the last good one in place.
  LoadColListAtScale(-20, 1.0f, list);
  EXPECT_EQ(list.count, 2);

  // Sets are checked in the same way: a count of -3 is refused and the id then loads as an empty
  // set.
  _tColsDecl badSet{uint16_t(-22), 0, 0, -3, 0, nullptr, 5, nullptr};
  EXPECT_FALSE(Push_Columns_Defn(badSet));
  EXPECT_EQ(Load(-22).count, 0);
}

TEST_F(ColumnLoading, CopiesAreIndependentAndDisposingEmpties) {
  Loaded set = Load(1000);
  ColumnSet copy = set.columns;
  CopyCols(copy);
  // Changes the text in place, so storage shared between the two sets would show up in the
  // original.
  copy[6].calculation->assign("changed");
  EXPECT_EQ(set.columns[6].calculation, "Gross - AmtPaid");
  DisposeCols(copy);
  EXPECT_TRUE(copy.empty());
}

}  // namespace
