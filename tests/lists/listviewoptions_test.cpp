// The list view options dialog: headings split and joined, the stretch row through drags,
// which columns may go, alignment by field type, the columns pane's texts, and the columns
// travelling from a list through the dialog into the stored override and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/columns.h"
#include "lists/columnsoverride.h"
#include "lists/listviewoptions.h"
#include "schema/schema.h"

namespace {

struct ViewOptionsHeadingCase {
  const char* text;
  const char* title;
  const char* calculation;
};

TEST(ListViewOptionsRules, HeadingsSplitAtTheFirstBracketLessOneFinalBracket) {
  const ViewOptionsHeadingCase cases[] = {
      {"Total", "", ""},
      {"", "", ""},
      {"Outstanding [Gross - AmtPaid]", "Outstanding", "Gross - AmtPaid"},
      {"Net   [Amount]", "Net", "Amount"},
      {"[Amount * 2]", "", "Amount * 2"},
      {"A [b [c]]", "A", "b [c]"},
      {"A [b]]", "A", "b]"},
      {"A [b", "A", "b"},
      {"!Heading [\"your calculation here\"]", "!Heading", "\"your calculation here\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string title = "old", calculation = "old";
    ParseHeading(c.text, title, calculation);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(calculation, c.calculation);
  }
}

TEST(ListViewOptionsRules, ALongTitleGivesWayToTheCalculationWhenJoined) {
  EXPECT_EQ(CalculatedHeading("Due", "Gross - AmtPaid"), "Due [Gross - AmtPaid]");
  // The calculation editor allows 31 bytes of title and 223 of calculation: 257 together.
  const std::string title(31, 't'), calculation(223, 'c');
  const std::string joined = CalculatedHeading(title, calculation);
  ASSERT_EQ(joined.size(), 255u);
  std::string splitTitle, splitCalculation;
  ParseHeading(joined, splitTitle, splitCalculation);
  EXPECT_EQ(splitCalculation, calculation);
  EXPECT_EQ(splitTitle, std::string(29, 't'));
  // A title is never cut inside a character.
  const std::string accented = std::string(28, 'e') + "\xC3\xA9";  // 30 bytes ending in é
  ParseHeading(CalculatedHeading(accented, calculation), splitTitle, splitCalculation);
  EXPECT_EQ(splitTitle, std::string(28, 'e'));
  EXPECT_EQ(splitCalculation, calculation);
}

struct ViewOptionsMoveCase {
  int16_t stretch, from, to, expected;
};

// Rows A B S D E with S, the stretch row, at 2; positions from 1.
TEST(ListViewOptionsRules, TheStretchRowFollowsItsColumnThroughDrags) {
  const ViewOptionsMoveCase cases[] = {
      {2, 1, 4, 1},   // A dragged below S: S moves up
      {2, 2, 4, 1},   // B dragged below S
      {2, 3, 5, 4},   // S itself dragged down
      {2, 3, 1, 0},   // S itself dragged to the top
      {2, 5, 1, 3},   // E dragged above S: S moves down
      {2, 4, 3, 3},   // D dragged just above S
      {2, 1, 2, 2},   // A and B swap: S stays
      {2, 5, 4, 2},   // D and E swap: S stays
      {-1, 1, 3, -1}, // no stretch row stays none
      {-1, 3, 1, -1},
      {0, 1, 5, 4},
      {4, 5, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "stretch " << c.stretch << " from " << c.from << " to " << c.to);
    EXPECT_EQ(StretchRowAfterMove(c.stretch, c.from, c.to), c.expected);
  }
}

TEST(ListViewOptionsRules, NewColumnsAlignByTheirFieldsType) {
  const char expected[] = {'L', 'R', 'L', 'L', 'C', 'R', 'C', 'D', 'D', 'C', 'D', 'C', 'L', 'C', 'L', 'L'};
  for (int type = 0; type <= 15; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(AlignmentForFieldType(type), expected[type]);
  }
  // The pop-up's items and the letters.
  const char letters[] = {'L', 'C', 'R', 'D'};
  for (int16_t item = 1; item <= 4; ++item) {
    EXPECT_EQ(AlignmentMenuItem(letters[item - 1]), item);
    EXPECT_EQ(AlignmentOfMenuItem(item), letters[item - 1]);
  }
}

TEST(ListViewOptionsRules, StretchAndPseudoColumnsAreNotRemovable) {
  struct Case {
    int16_t field;
    bool stretch;
    int16_t table;
    bool removable;
  } cases[] = {
      {2, false, kLogFile, true},          {0, false, kLogFile, true},
      {kCalculatedField, false, kLogFile, true},
      {2, true, kLogFile, false},          // the stretch row
      {kCalculatedField, true, kLogFile, false},
      {-1, false, kLogFile, false},        // the log's sentence, a pseudo field
      {-4, false, kLogFile, false},
      {-4, false, kDetailFile, true},      // Transaction field 4 of a Detail list
      {-3, false, kDetailFile, false},     // the Detail list's own pseudo fields
      {-1, false, kDetailFile, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << " stretch " << c.stretch << " table " << c.table);
    EXPECT_EQ(ColumnRemovable(c.field, c.stretch, c.table), c.removable);
  }
}

TEST(ListViewOptionsRules, TheColumnsPaneNamesEachColumnsField) {
  struct Case {
    ViewColumnEntry entry;
    int16_t table;
    const char* shown;
    bool grey;
  } cases[] = {
      {{"Date", 'L', 2, 138}, kLogFile, "Date [LastModifiedTime]", false},
      {{"", 'L', 6, 90}, kLogFile, "[Info1]", false},
      {{"Description", 'L', -1, 138}, kLogFile, "Description [\t<special>]", true},
      {{"", 'L', -2, 138}, kLogFile, "[\t<special>]", true},
      {{"Due [Gross - AmtPaid]", 'D', kCalculatedField, 80}, kLogFile, "Due [Gross - AmtPaid]", false},
      {{"Date", 'L', -5, 90}, kDetailFile, "Date [TransDate]", false},
      {{"", 'L', -4, 90}, kDetailFile, "[OurRef]", false},
      {{"Far", 'L', 300, 90}, kLogFile, "Far [bad field # 300]", false},
      {{"Beyond", 'L', 301, 90}, kLogFile, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(ViewColumnText(c.entry, c.table), c.shown);
    EXPECT_EQ(ViewColumnIsPseudo(c.entry.field, c.table), c.grey);
  }
}

TEST(ListViewOptionsRules, EntriesAndColumnsConvertBothWays) {
  tColumns calculated;
  calculated.width = 80;
  calculated.field = kCalculatedField;
  calculated.align = 'D';
  calculated.title = "Due";
  calculated.calculation = "Gross - AmtPaid";
  ViewColumnEntry entry = EntryForColumn(calculated);
  EXPECT_EQ(entry.text, "Due [Gross - AmtPaid]");
  EXPECT_EQ(entry.align, 'D');
  EXPECT_EQ(entry.width, 80);
  tColumns back = ColumnForEntry(entry);
  EXPECT_EQ(back.title, "Due");
  EXPECT_EQ(back.calculation, "Gross - AmtPaid");
  EXPECT_EQ(back.field, kCalculatedField);

  // A plain column keeps brackets in its title; an empty title comes back as none.
  tColumns plain = ColumnForEntry({"To [From]", 'L', 17, 69});
  EXPECT_EQ(plain.title, "To [From]");
  EXPECT_FALSE(plain.calculation);
  EXPECT_FALSE(ColumnForEntry({"", 'R', 1, 34}).title);
}

}  // namespace
