// Item lists, table texts and table values: counting and cutting items, sorting and
// transposing table text (a large sorted input included), accumulating into tables, and
// a table's text read back into an equal table.
#include "parser/intrinsics/tablefns.h"

#include <gtest/gtest.h>

#include <string>

#include "parser/expression_support.h"
#include "parser/intrinsics/registry.h"

namespace tablefns_test {
namespace {

using qs_test::OwnedValue;
using qs_test::ParserScope;

// Fields that Eval does not fill keep these defaults. number starts at -1 so that a test expecting
// 0, as for a key TableFind does not find, fails if the result was not a number at all.
struct Outcome {
  std::string text;
  double number = -1;
  int16_t error = 0;
  tVarType kind = VNONE;
};

class TableFunctions : public testing::Test {
 protected:
  // The flag is a global that SortKeepsATableATable switches on, so each test starts by clearing
  // it. The intrinsics must be in the scope's root before Eval parses a call to one.
  void SetUp() override {
    gSuppressUnsafeFuncs = false;
    InsertIntrinsics(scope.root);
  }
  Outcome Eval(const std::string& expression) {
    OwnedValue result;
    bool ok = scope.parser->Parse(expression.c_str(), result.get(), scope.table);
    Outcome outcome;
    outcome.kind = result->kind;
    // A failure shows either as Parse returning false or as an error value. The value's own code
    // is preferred, and the parser's is used only when the result carries none.
    if (!ok || result->kind == VERROR) {
      outcome.error = result->kind == VERROR ? result->error : scope.parser->error;
    } else if (result->kind == VNUMBER) {
      outcome.number = result->number;
    } else if (result->kind == VTEXT) {
      outcome.text = std::string(TextOf(result.get()));
    } else if (result->kind == VTABLE) {
      // Tables are compared through their text. Outcome.kind is then the only thing that tells a
      // table from a text with the same characters.
      outcome.text = result->table->GetAsText();
    }
    return outcome;
  }
  ParserScope scope;
};

TEST(ItemLists, CountAndSliceFollowTheDelimiterRule) {
  // Empty text has no items. A closing delimiter ends the last item instead of opening another, so
  // "a\nb\n" counts 2, but an empty item between two delimiters counts.
  EXPECT_EQ(count_lines("", '\n'), 0);
  EXPECT_EQ(count_lines("a\nb", '\n'), 2);
  EXPECT_EQ(count_lines("a\nb\n", '\n'), 2);
  EXPECT_EQ(count_lines("a,,c", ','), 3);

  // from is zero-based. Lines keep their closing newline, while a comma slice drops its trailing
  // comma. Of four items, from 0 with count -1 leaves out the last, -1 with -1 leaves out the
  // first, and -1 with 1 gives just the last. A start past the end gives empty text, and a '\0'
  // delimiter gives the text whole.
  struct Case {
    const char* text;
    int from, count;
    char delimiter;
    const char* result;
  } cases[] = {
      {"a\nb\nc\nd", 0, 2, '\n', "a\nb\n"},
      {"a,b,c,d", 0, 2, ',', "a,b"},
      {"a,b,c,d", 0, -1, ',', "a,b,c"},
      {"a,b,c,d", -1, -1, ',', "b,c,d"},
      {"a,b,c,d", 0, 0, ',', ""},
      {"a,b,c,d", -1, 1, ',', "d"},
      {"a,b,c,d", 9, 1, ',', ""},
      {"a,b", 0, 5, '\0', "a,b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slice_text(c.text, c.from, c.count, c.delimiter), c.result)
        << c.text << " " << c.from << " " << c.count;
  }
}

TEST_F(TableFunctions, CutItemsAndCells) {
  EXPECT_EQ(Eval(R"(CountLines("a,,c", ","))").number, 3);
  EXPECT_EQ(Eval(R"(Head("a,b,c,d", 2, ","))").text, "a,b");
  EXPECT_EQ(Eval(R"(Tail("a,b,c,d", -1, ","))").text, "b,c,d");
  // Unlike slice_text, Slice counts items from 1, and 0 means the last one. Dice treats row 0 the
  // same way, so 0, 1 picks "c" from the second row.
  EXPECT_EQ(Eval(R"(Slice("a,b,c", 0, ","))").text, "c");
  EXPECT_EQ(Eval(R"(Slice("a,b,c", 4, ","))").text, "");
  EXPECT_EQ(Eval("Dice(\"a\tb\nc\td\n\", 2, 2)").text, "d");
  EXPECT_EQ(Eval("Dice(\"a\tb\nc\td\n\", 0, 1)").text, "c");
  // Without its delimiter argument Tail reports 6, the wrong-argument-count error.
  EXPECT_EQ(Eval(R"(Tail("a,b", 1))").error, 6);
}

// The arguments after the text are the cell (from 1, with -1 reaching the last of two here),
// descending, numeric, skipFirst and the row delimiter. Numeric order matters in the first case:
// as bytes, 10 and 100 would come before 9.
TEST(SortText, OrdersRowsByTheChosenCell) {
  // Numeric on the second cell; the result ends with the delimiter.
  EXPECT_EQ(sort_text("a\t10\nb\t9\nc\t100", 2, false, true, false, '\n'),
            "b\t9\na\t10\nc\t100\n");
  // Bytes: upper case before lower case; the header stays with skipFirst.
  EXPECT_EQ(sort_text("name\nb\nB\na\n", 1, false, false, true, '\n'), "name\nB\na\nb\n");
  EXPECT_EQ(sort_text("x\t1\ny\t3\nz\t2\n", -1, true, true, false, '\n'), "y\t3\nz\t2\nx\t1\n");
  // A short row keeps only its own cells; a long one is cut to the first row's width.
  EXPECT_EQ(sort_text("b\t1\na\nc\t2\t9\n", 1, false, false, false, '\n'), "a\nb\t1\nc\t2\n");
  // A lone item comes back from sort_text_string as it was, with no newline added.
  EXPECT_EQ(sort_text_string("x", 1, false, false, false, '\n'), "x");
}

TEST(SortText, SortsALargeSortedTableInBoundedStack) {
  std::string text;
  // Starting at 1000000 gives every key seven digits, so the byte order used first and the numeric
  // order used second agree.
  for (int i = 0; i < 100000; ++i) text += std::to_string(1000000 + i) + "\tx\n";
  std::optional<std::string> sorted = sort_text(text, 1, false, false, false, '\n');
  ASSERT_TRUE(sorted);
  EXPECT_EQ(*sorted, text);
  std::optional<std::string> reversed = sort_text(text, 1, true, true, false, '\n');
  ASSERT_TRUE(reversed);
  // Ten characters are one whole row: seven digits, a tab, the x and the newline. The last key is
  // 1000000 + 99999.
  EXPECT_EQ(reversed->substr(0, 10), "1099999\tx\n");
}

TEST(TransposeText, ExchangesRowsAndColumns) {
  EXPECT_EQ(transpose_text("a\tb\tc\nd\te\tf\n"), "a\td\nb\te\nc\tf\n");
  // The first row sets the width at two cells: the missing cell after "c" becomes an empty one,
  // and "x" in the third row is dropped.
  EXPECT_EQ(transpose_text("a\tb\nc\nd\te\tx\n"), "a\tc\td\nb\t\te\n");
  EXPECT_EQ(transpose_text(""), "");
}

TEST_F(TableFunctions, SortKeepsATableATable) {
  // The rows go in as b, then a, so the expected text shows that sorting moved them while the
  // heading row stayed on top.
  Outcome sorted = Eval(R"(Sort(TableAccumulate(TableAccumulate(CreateTable(), "b", 2), "a", 1), 1))");
  EXPECT_EQ(sorted.kind, VTABLE);
  EXPECT_EQ(sorted.text, "\tvalue\na\t1.0000\nb\t2.0000\n");
  gSuppressUnsafeFuncs = true;
  EXPECT_EQ(Eval(R"(Sort("a", 1))").error, 48);
  EXPECT_EQ(Eval(R"(Transpose("a"))").error, 48);
  // This fixture has no TearDown, so the global is put back here. The EXPECT checks above do not
  // end the test when they fail, so this line is still reached.
  gSuppressUnsafeFuncs = false;
}

TEST_F(TableFunctions, CreateAndAccumulate) {
  EXPECT_EQ(Eval("TableGet(CreateTable(3))").number, 0);
  EXPECT_EQ(Eval("CreateTable(3)").text, "\tvalue\tvalue\tvalue\n");
  // A count of 0, one of 101 and a count given as text raise no error; each gives a table without
  // columns, whose text is a single newline.
  for (const char* empty : {"CreateTable(0)", "CreateTable(101)", R"(CreateTable("3"))"}) {
    EXPECT_EQ(Eval(empty).text, "\n") << empty;
  }
  // Keys differing in case are one row, whatever order earlier keys came in.
  EXPECT_EQ(Eval(R"(TableAccumulate(TableAccumulate(TableAccumulate(CreateTable(), "b", 1, 2), "A", 1), "B", 5))")
                .text,
            "\tvalue\tvalue\nb\t6.0000\t2.0000\nA\t1.0000\t0.0000\n");
  EXPECT_EQ(Eval(R"(TableAccumulate(TableAccumulate(TableAccumulate(CreateTable(), "a", 1), "b", 1), "B", 5))")
                .text,
            "\tvalue\na\t1.0000\nb\t6.0000\n");
  EXPECT_EQ(Eval("TableAccumulate(CreateTable(), \"a\nb\", 1)").error, 35);
  EXPECT_EQ(Eval("TableAccumulate(CreateTable(), \"a\")").error, 6);
  // TableAccumulateColumn does not add columns: column 1 is out of range in a table created
  // without any, while column 2 of CreateTable(2) is accepted and column 1 stays 0.
  EXPECT_EQ(Eval(R"(TableAccumulateColumn(CreateTable(), "a", 1, 5))").error, 23);
  EXPECT_EQ(Eval(R"(TableAccumulateColumn(CreateTable(2), "a", 2, 5))").text,
            "\tvalue\tvalue\na\t0.0000\t5.0000\n");
}

TEST_F(TableFunctions, FindAndGet) {
  // This is expression text, not a table, so each Eval below builds its own.
  const std::string table = R"(TableAccumulate(TableAccumulate(CreateTable(), "x", 1, 2), "y", 3, 4))";
  EXPECT_EQ(Eval("TableFind(" + table + R"(, "Y"))").number, 2);
  EXPECT_EQ(Eval("TableFind(" + table + R"(, "z"))").number, 0);
  // With the table alone, TableGet returns the number of rows. Rows count from 1 or are named by
  // key, and column 0 is the key itself. A missing key reads as 0 or empty text, but a row or
  // column number out of range is error 23.
  EXPECT_EQ(Eval("TableGet(" + table + ")").number, 2);
  EXPECT_EQ(Eval("TableGet(" + table + ", 2, 0)").text, "y");
  EXPECT_EQ(Eval("TableGet(" + table + ", 2, 2)").number, 4);
  EXPECT_EQ(Eval("TableGet(" + table + R"(, "x", 2))").number, 2);
  EXPECT_EQ(Eval("TableGet(" + table + R"(, "q", 1))").number, 0);
  EXPECT_EQ(Eval("TableGet(" + table + R"(, "q", 0))").text, "");
  EXPECT_EQ(Eval("TableGet(" + table + ", 0, 1)").error, 23);
  EXPECT_EQ(Eval("TableGet(" + table + ", 1, 3)").error, 23);
  EXPECT_EQ(Eval("TableGet(" + table + ", 1)").error, 6);
  // Table text still works, with its warning.
  EXPECT_EQ(Eval("TableGet(\"\tv\nk\t7\n\", \"k\", 1)").number, 7);
}

TEST(TableText, ReadsBackIntoTheSameTable) {
  Table table;
  double values[2] = {1.5, -2};
  table.Accumulate("alpha", 2, values);
  // Infinity must survive the trip too: it is written as "inf" and has to be read back as a
  // number.
  values[0] = 1.0 / 0.0;
  table.Accumulate("beta", 2, values);
  std::string text = table.GetAsText();
  EXPECT_EQ(text, "\tvalue\tvalue\nalpha\t1.5000\t-2.0000\nbeta\tinf\t-2.0000\n");

  ParserScope scope;
  OwnedValue value;
  MakeTextValue(value.get(), text);
  ASSERT_TRUE(ForceTable(scope.parser, value.get()));
  ASSERT_EQ(value->kind, VTABLE);
  EXPECT_EQ(value->table->GetAsText(), text);
  // Values shared between copies: the copy holds its own reference.
  OwnedValue copy;
  CopyOperand(value.get(), copy.get());
  // Two references, the original's and the copy's, show that CopyOperand shared the table; a
  // duplicated table would leave this count at 1.
  EXPECT_EQ(value->table->referenceCount, 2u);
}

}  // namespace

}  // namespace tablefns_test
