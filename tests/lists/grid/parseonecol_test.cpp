// The one-column reader and the column appendages a document's scripts add to grids: the
// parts read in place, bad appendages logged and skipped, and widths and texts kept within
// their limits whatever a script gives.
#include "lists/grid/parseonecol.h"

#include <gtest/gtest.h>

#include "foundation/text/pstring.h"
#include "schema/schema.h"
#include "support/errorlog.h"

namespace parseonecol_test {

struct ColumnCase {
  const char* spec;
  const char* title;
  int16_t width;
  char align;
  bool editable;
  bool stretch;
  int titleLength;
};

TEST(ParseOneColTest, ReadsEachPartInPlaceAndSkipsPartsOfTheWrongKind) {
  const ColumnCase cases[] = {
      {"Note|60|R|r", "Note", 60, 'R', false, false, 4},
      {"Note", "Note", 80, 'L', true, false, 4},
      {"Wide|120*|L|w", "Wide", 120, 'L', true, true, 4},
      // A width that does not begin with a digit is skipped; the next part is still the
      // alignment.
      {"Qty|x9|C", "Qty", 80, 'C', true, false, 3},
      {"Qty|9x|D|rest", "Qty", 9, 'D', false, false, 3},
      {"Amt||Z|r", "Amt", 80, 'L', false, false, 3},
      {"|40", "", 40, 'L', true, false, 0},
      // A tab or line feed ends the column.
      {"One|30\tTwo|50|R", "One", 30, 'L', true, false, 3},
      {"One\n|50", "One", 80, 'L', true, false, 3},
      // Scripts' widths are bounded before any scaling.
      {"Big|99999|R", "Big", 2000, 'R', true, false, 3},
      {"Big|99999999999999999999*", "Big", 2000, 'L', true, true, 3},
      {"", "", 80, 'L', true, false, 0},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.spec);
    tColumn column;
    int titleLength = -1;
    EXPECT_EQ(ParseOneCol(c.spec, &column, titleLength), c.stretch);
    EXPECT_EQ(column.title.value_or("?"), c.title);
    EXPECT_EQ(column.width, c.width);
    EXPECT_EQ(column.headAlign, c.align);
    EXPECT_EQ(column.cellAlign, c.align);
    EXPECT_EQ(column.footAlign, c.align);
    EXPECT_EQ(column.flags == kColumnEditable, c.editable);
    EXPECT_EQ(titleLength, c.titleLength);
  }
}

TEST(ParseOneColTest, CutsTextsAtCharacterBoundaries) {
  // 30 ASCII bytes then "é" (2 bytes): a cut at 31 would split it.
  std::string title = std::string(30, 'a') + "\xC3\xA9" + "b";
  tColumn column;
  int titleLength = 0;
  ParseOneCol((title + "|50").c_str(), &column, titleLength);
  EXPECT_EQ(*column.title, std::string(30, 'a'));
  EXPECT_EQ(titleLength, 33);

  // The name's limit is 32 bytes, the specification's 63; "€" is 3 bytes.
  std::string name = std::string(31, 'n') + "\xE2\x82\xAC";
  std::string spec = std::string(61, 's') + "\xE2\x82\xAC" + "|60";
  tColumnAppendage kept = MakeColumnAppendage(name, spec);
  EXPECT_EQ(kept.name, std::string(31, 'n'));
  EXPECT_EQ(kept.spec, std::string(61, 's'));
  EXPECT_EQ(MakeColumnAppendage("Memo", "Memo|60").spec, "Memo|60");
  EXPECT_EQ(CutAtUtf8Boundary("\xE2\x82\xAC", 2), "");
}

struct AppendageCase {
  int16_t table;
  const char* name;
  const char* spec;
  bool accepted;
  int16_t field;
  const char* logged;  // the error logged when refused
};

TEST(ParseOneColTest, AppendagesNameAUserFieldOrATagOfTheTable) {
  Str255 p;
  StdToP("Detail.Custom1", p);
  const int16_t description = FindFieldNum(kDetailFile, p);
  ASSERT_GE(description, 4);
  StdToP("Detail.TaggedText", p);
  const int16_t tagged = FindFieldNum(kDetailFile, p);
  ASSERT_EQ(tagged, 40);

  const AppendageCase cases[] = {
      {kDetailFile, "x_Note", "Note|60|R|r", true, 40, nullptr},
      {kAccountFile, "x_Note", "Note|60|R|r", false, 0, "Unsupported tagged column appendage x_Note, Note|60|R|r"},
      {kJobSheetFile, "j_Hours", "Hours|50", true, 32, nullptr},
      {kDetailFile, "Detail.Custom1", "C|100", false, 0, "Duplicated column appendage Detail.Custom1, C|100"},
      {kDetailFile, "Detail.Custom2", "C2|100", true, 43, nullptr},
      {kDetailFile, "Detail.TaggedText", "Tags|100", false, 0, "Invalid column appendage Detail.TaggedText, Tags|100"},
      {kDetailFile, "NoSuchField", "X|10", false, 0, "Unknown/unsupported column appendage NoSuchField, X|10"},
      {kDetailFile, "SequenceNumber", "Seq|10", false, 0, "Unknown/unsupported column appendage SequenceNumber, Seq|10"},
      // A credential is no user field.
      {kLoginFile, "Password", "P|10", false, 0, "Unknown/unsupported column appendage Password, P|10"},
      {-1, "Detail.Custom2", "D|10", false, 0, "Unknown/unsupported column appendage Detail.Custom2"},
  };
  for (const AppendageCase& c : cases) {
    SCOPED_TRACE(c.name);
    qs_test::ErrorLog log;
    auto made = ResolveColumnAppendage(MakeColumnAppendage(c.name, c.spec), c.table, {description}, 1.0f);
    EXPECT_EQ(made.has_value(), c.accepted);
    if (made) {
      EXPECT_EQ(made->field, c.field);
      EXPECT_TRUE(log.Lines().empty());
    } else {
      EXPECT_TRUE(log.Has(c.logged)) << (log.Lines().empty() ? "nothing logged" : log.Lines().back());
    }
  }
}

TEST(ParseOneColTest, AnAcceptedAppendageIsAScaledUserColumn) {
  qs_test::ErrorLog log;
  auto made = ResolveColumnAppendage(MakeColumnAppendage("x_Note", "Note|60|R|r"), kDetailFile, {}, 1.15f);
  ASSERT_TRUE(made);
  EXPECT_EQ(*made->column.title, "Note");
  EXPECT_EQ(made->column.width, 69);
  EXPECT_EQ(made->column.cellAlign, 'R');
  EXPECT_EQ(made->column.flags, kColumnUserAppended);  // read-only
  EXPECT_FALSE(made->column.footer);

  made = ResolveColumnAppendage(MakeColumnAppendage("y_Big", "Big|99999|L|w"), kDetailFile, {}, 1.15f);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->column.width, 2300);  // 2000 points scaled: no wrap into a negative width
  EXPECT_EQ(made->column.flags, kColumnEditable | kColumnUserAppended);
}

}  // namespace parseonecol_test
