// The column compiler: sources are checked line by line and the first fault stops it,
// naming the line; shared columns and the generated tables.
#include "columnc/columnsource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ColumnSource, FaultsNameTheirLine) {
  // The quotes enclose 256 bytes, one past the 255 that a title, a calculation or a footer may
  // hold, so this one text serves all three length cases.
  std::string longText = "\"" + std::string(256, 'x') + "\"";
  struct Case {
    const char* what;
    std::string text;
    int line;
    // Only the words of the fault; the file name and the line are put in front when the texts are
    // compared.
    const char* message;
  } cases[] = {
      {"repeated id", "set 5 Name flags 0x44 stretch 0\n  \"Code\" 4 80L\nset 5 Name flags 0 stretch -1\n", 3,
       "set 5 is declared twice"},
      {"unknown table", "# a comment\n\nset 5 Nobody flags 0x44 stretch -1\n", 3, "unknown table \"Nobody\""},
      {"unknown field table", "set 5 Transaction fields Nowhere flags 0 stretch -1\n", 1, "unknown table \"Nowhere\""},
      {"unknown field", "set 5 Name flags 0x44 stretch 0\n  \"Code\" 4 80L\n  \"Far\" 104 80L\n", 3,
       "no field 104 in the table"},
      {"field of the other table", "set 5 Transaction fields Account flags 0 stretch 0\n  \"Code\" 40 80L\n", 2,
       "no field 40 in the table"},
      {"a credential", "set 5 Login flags 0 stretch 0\n  \"Password\" 6 80L\n", 2,
       "field 6 holds a credential and is never listed"},
      {"calculation off -128", "set 5 Name flags 0 stretch 0\n  \"Code\" 4 \"Gross\" 80L\n", 2,
       "a calculation on a column whose field is not -128"},
      {"set stretch", "set 5 Name flags 0 stretch 1\n  \"Code\" 4 80L\n", 1,
       "the stretch column is not below the column count"},
      {"long title", "set 5 Name flags 0 stretch 0\n  " + longText + " 4 80L\n", 2, "a title longer than 255 bytes"},
      {"long calculation", "set 5 Name flags 0 stretch 0\n  \"C\" -128 " + longText + " 80L\n", 2,
       "a calculation longer than 255 bytes"},
      {"bad alignment", "set 5 Name flags 0 stretch 0\n  \"Code\" 4 80X\n", 2,
       "the width and alignment (as 80L) must follow"},
      {"unclosed text", "set 5 Name flags 0 stretch 0\n  \"Code 4 80L\n", 2, "a text without its closing quote"},
      {"same names nothing", "set 5 Name flags 0 stretch -1 same 6\n", 1, "same names no set with columns of its own"},
      {"column before a set", "  \"Code\" 4 80L\n", 1, "a column before any set"},
  };
  // Each source gets a fresh result and a fresh error, so nothing reported for one case can
  // satisfy the next.
  for (const Case& c : cases) {
    std::vector<SourceSet> sets;
    ColumnSourceError error;
    EXPECT_FALSE(CompileColumnSets("sets.txt", c.text, &sets, &error)) << c.what;
    // The whole text is compared, as in "sets.txt:3: set 5 is declared twice". A stretch that is
    // out of range is reported at the set's own line although it can only be judged once the
    // columns are counted: with one column, stretch 1 fails because only 0 is below 1.
    EXPECT_EQ(error.Text(), "sets.txt:" + std::to_string(c.line) + ": " + c.message) << c.what;
  }
  struct ListCase {
    const char* what;
    std::string text;
    int line;
    const char* message;
  } listCases[] = {
      {"list stretch", "list 7 header 18 line 18 footer 0 flags 0x60 stretch 2\n  \"A\" 40 LLL\n  \"B\" 40 LLL\n", 1,
       "the stretch column is not below the column count"},
      {"repeated id", "list 7 header 18 line 18 footer 0 flags 0x60 stretch -1\nlist 7 header 1 line 1 footer 1 flags 0 stretch -1\n",
       2, "list 7 is declared twice"},
      {"long footer", "list 7 header 18 line 18 footer 0 flags 0x60 stretch -1\n  \"A\" 40 LLL footer " + longText + "\n", 2,
       "a footer longer than 255 bytes"},
      {"missing height", "list 7 header 18 line 18 flags 0x60 stretch -1\n", 1,
       "a list states header, line, footer, flags and stretch once each"},
  };
  for (const ListCase& c : listCases) {
    std::vector<SourceList> lists;
    ColumnSourceError error;
    EXPECT_FALSE(CompileColumnLists("lists.txt", c.text, &lists, &error)) << c.what;
    EXPECT_EQ(error.Text(), "lists.txt:" + std::to_string(c.line) + ": " + c.message) << c.what;
  }
}

// Set 9 takes its columns from set 8, which is declared after it, so sharing must be settled once
// all the sets are read and not while set 9's line is parsed.
TEST(ColumnSource, EscapedTextsAndSharedColumnsCompile) {
  std::vector<SourceSet> sets;
  ColumnSourceError error;
  ASSERT_TRUE(CompileColumnSets("sets.txt",
                                "set 9 Name flags 0x44 stretch 0 label \"A \\\"quoted\\\" \\\\ label\" same 8\n"
                                "set 8 Name flags 0x44 stretch 1\n"
                                "  untitled -3 23C\n"
                                "  \"Owing\" -128 \"Gross - `` \\\"x\\\"\" 80D\n",
                                &sets, &error))
      << error.Text();
  // The result keeps the order of the source: index 0 is set 9 and index 1 is set 8, whatever
  // their ids.
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].label, "A \"quoted\" \\ label");
  ASSERT_EQ(sets[0].columns.size(), 2u) << "set 9 shares set 8's columns";
  EXPECT_FALSE(sets[0].columns[0].hasTitle);
  // The source writes the inner quotes as \" and the compiled calculation holds them bare; the
  // backquotes pass through untouched.
  EXPECT_EQ(sets[1].columns[1].calculation, "Gross - `` \"x\"");
  std::string source = ColumnTablesSource(sets, {});
  // Writing the tables has to escape the quotes again, or the generated C++ string would end at
  // the first inner quote.
  EXPECT_NE(source.find("\"Gross - `` \\\"x\\\"\""), std::string::npos) << source;
  // Set 9 points to kSetColumns8, the array of the set it shares with, and has none of its own.
  // The flags 0x44 come out in decimal as 68.
  EXPECT_NE(source.find("{9, 68, 0, 2, 0, kSetColumns8, 10, \"A \\\"quoted\\\" \\\\ label\"}"), std::string::npos) << source;
  // An entry of the same eight values, with id 0 and no columns, must be there too; neither of the
  // two declared sets produces it.
  EXPECT_NE(source.find("{0, 0, 0, 0, 0, nullptr, 0xFFFF, nullptr}"), std::string::npos);
}

}  // namespace
