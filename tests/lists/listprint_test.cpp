// Printing a list pane to a recording report device: subtotal groups by the sorted
// column's text ignoring case, decimal columns totalled only among the first twenty, long
// lines, a cancel part-way, and Page Setup and Print dim until the report engine is there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/recordset.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/view_fixture.h"
#include "framework/views/panorama.h"
#include "lists/listpane.h"
#include "lists/listreport.h"

namespace qs_test {
namespace {

// Each test prints a small pane to a device that writes every call as one string into a log, then
// compares the log with the expected report. The fixture installs OpenRecordingReport as the hook
// that opens a report, and PrintList drives the device it returns. That function and the device
// have no access to the fixture, so the log, the ruler and the cancel row are shared through
// globals.
std::vector<std::string>* gLog = nullptr;
// Rows are counted from 1 upwards, so -1 matches none and the report runs to its end.
int gCancelAfterRow = -1;

class RecordingReport : public ListReportDevice {
 public:
  void CompanyHeader() override { gLog->push_back("company"); }
  void CentredHeader(const std::string& text) override { gLog->push_back("centred " + text); }
  void RunningHeader(const std::string& text, int16_t attribute) override {
    gLog->push_back("heading " + std::to_string(attribute) + " " + text);
  }
  void Line(const std::string& text, int16_t attribute, int16_t colour) override {
    gLog->push_back("line " + std::to_string(attribute) + "/" + std::to_string(colour) + " " + text);
    // Only lines with attribute 0 count as rows; subtotals come with 136 and the grand total with
    // 176. The line is logged before the flag is raised, so with 3 the third row still appears in
    // the log.
    if (attribute == 0 && ++rows_ == gCancelAfterRow) gSpoolCancelHit = true;
  }
  void BlankLine() override { gLog->push_back("blank"); }
  bool Error() override { return false; }
  void Cancel() override { gLog->push_back("cancel"); }
  void Close(bool completed, bool) override { gLog->push_back(completed ? "close" : "close cancelled"); }

 private:
  int rows_ = 0;
};

std::vector<ListReportTab> gRuler;
std::unique_ptr<ListReportDevice> OpenRecordingReport(const ListPrintOptions&,
                                                      const std::vector<ListReportTab>& ruler) {
  // The ruler is copied because the tests look at it after PrintList has returned.
  gRuler = ruler;
  return std::make_unique<RecordingReport>();
}

// Rows of cells given as text; sorted by column 0 when asked.
class RowsPane : public CListPane {
 public:
  // Nothing checks the indexes, so every row needs a string for each column of the set.
  void GetText(int32_t row, int16_t column, StringPtr text) override {
    StdToP(cells[size_t(row)][size_t(column)], text);
  }
  int16_t GetRowColour(int32_t row) override { return int16_t(row == 1 ? 2 : 0); }
  int16_t SortColumn() override { return sortColumn; }
  void GetSortedColumnName(StringPtr name) override { CopyCtoPstr("Code", name, 255); }
  std::vector<std::vector<std::string>> cells;
  int16_t sortColumn = -1;
};

// Expected totals go through the program's own formatter, so the tests do not depend on how it
// writes a number.
std::string Amount(double x) {
  Str255 text;
  NumberFormatter().FmtFtoP(1, x, text);
  return PToStd(text);
}

class ListPrintTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // The global points at a member of the fixture, so TearDown has to clear it before the fixture
    // is destroyed.
    gLog = &log;
    gListPrintHooks.openReport = OpenRecordingReport;
  }
  void TearDown() override {
    gListPrintHooks = {};
    // The cancel test leaves this flag raised; it must not carry over into the next test's report.
    gSpoolCancelHit = false;
    gCancelAfterRow = -1;
    gLog = nullptr;
    ViewTest::TearDown();
  }
  RowsPane* Make(ColumnSet set, std::vector<std::vector<std::string>> cells, int16_t stretch = -1) {
    SnappingWindow* window = NewWindow(400, 200);
    auto* scroll = new CScrollPane;
    scroll->IScrollPane(window, DirectorOf(window), 400, 200, 0, 0, sizeELASTIC, sizeELASTIC, false,
                        true, false);
    auto* pane = new RowsPane;
    pane->cells = std::move(cells);
    // The count is taken before the call because the same call moves the set away, and the order
    // in which arguments are evaluated is not fixed.
    const auto count = int16_t(set.size());
    pane->IListPane(scroll, DirectorOf(window), nullptr, std::move(set), count, stretch, 18,
                    int32_t(pane->cells.size()), 1);
    return pane;
  }
  static ColumnSet CodeAndAmount() {
    ColumnSet set(2);
    set[0] = {92, 1, 'L', "Code", std::nullopt};
    set[1] = {115, 2, 'D', "Amount", std::nullopt};
    return set;
  }
  std::vector<std::string> log;
};

TEST_F(ListPrintTest, SubtotalsGroupRowsWhoseSortedTextDiffersOnlyInCase) {
  RowsPane* pane = Make(CodeAndAmount(), {{"a", "1.00"}, {"A", "2.00"}, {"b", "4.00"}}, 0);
  // The rows are given already in sorted order. "a" and "A" form one group, 1 + 2 = 3, "b" makes
  // the second with 4, and the grand total is 7.
  pane->sortColumn = 0;
  pane->PrintList({}, false, true);
  const std::vector<std::string> expected = {
      "company",
      "centred Subtotalled by Code\n",
      "heading 12 Code\tAmount\n",
      "line 0/0 a\t1.00\n",
      "line 0/2 A\t2.00\n",
      "line 136/0 \t" + Amount(3) + "\n",
      "blank",
      "line 0/0 b\t4.00\n",
      "line 136/0 \t" + Amount(4) + "\n",
      "blank",
      "line 176/0 \t" + Amount(7) + "\n",
      "close",
  };
  EXPECT_EQ(log, expected);
  // The ruler: widths over 1.15, the stretch column's negated, decimal columns formatted.
  ASSERT_EQ(gRuler.size(), 2u);
  // The first column stretches, so its width is read back from the pane instead of being taken as
  // the 92 it was made with. The second keeps its 115, and 115 / 1.15 = 100.
  EXPECT_EQ(gRuler[0].width, -int16_t(pane->Columns()[0].width / 1.15));
  EXPECT_EQ(gRuler[1].width, 100);
  EXPECT_EQ(gRuler[1].numberFormat, 1);
  EXPECT_EQ(gRuler[0].numberFormat, -1);
  EXPECT_EQ(gRuler[1].align, 'D');
}

TEST_F(ListPrintTest, NoSubtotalsWithoutASortedColumnAndOnlyHighlightedRowsWhenAsked) {
  RowsPane* pane = Make(CodeAndAmount(), {{"a", "1.00"}, {"b", "2.00"}, {"c", "4.00"}});
  pane->Highlight().Select(0);
  pane->Highlight().Select(2);
  // Subtotals are asked for, but sortColumn is still -1, so there is neither a centred header nor
  // a group line. The total covers the two highlighted rows only: 1 + 4 = 5.
  pane->PrintList({}, true, true);
  const std::vector<std::string> expected = {
      "company", "heading 12 Code\tAmount\n", "line 0/0 a\t1.00\n", "line 0/0 c\t4.00\n",
      "blank",   "line 176/0 \t" + Amount(5) + "\n", "close",
  };
  EXPECT_EQ(log, expected);
}

TEST_F(ListPrintTest, ADecimalColumnPastTheTwentiethIsPrintedButNotTotalled) {
  ColumnSet set(21);
  std::vector<std::string> row(21, "x");
  for (auto& column : set) column = {40, 1, 'L', "T", std::nullopt};
  // Index 20 is the twenty-first column, the first one past the limit, and the only decimal column
  // in the set.
  set[20].align = 'D';
  row[20] = "5.00";
  RowsPane* pane = Make(std::move(set), {row, row});
  pane->PrintList({}, false, false);
  // The six entries are the company, the heading, two rows, the blank line and the close.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_NE(log[2].find("\t5.00\n"), std::string::npos);
  EXPECT_EQ(log[4], "blank");
  EXPECT_EQ(log[5], "close");  // no total line
}

TEST_F(ListPrintTest, ACellThatWouldTakeTheLinePastAThousandBytesPrintsEmpty) {
  ColumnSet set(5);
  for (auto& column : set) column = {60, 1, 'L', "T", std::nullopt};
  const std::string wide(250, 'y');
  // The dropped fourth cell keeps its tab, so "end" stays in the fifth column. The short second
  // row shows that the length is counted afresh for each line.
  RowsPane* pane = Make(std::move(set), {{wide, wide, wide, wide, "end"}, {"a", "b", "c", "d", "e"}});
  pane->PrintList({}, false, false);
  // Three cells and their tabs make 753 bytes; a fourth would pass 1000; "end" fits again.
  EXPECT_EQ(log[2], "line 0/0 " + wide + "\t" + wide + "\t" + wide + "\t\tend\n");
  EXPECT_EQ(log[3], "line 0/2 a\tb\tc\td\te\n");
}

TEST_F(ListPrintTest, ACancelEndsTheRowsAndClosesTheReportCancelled) {
  std::vector<std::vector<std::string>> cells;
  for (int i = 0; i < 10; ++i) cells.push_back({"r" + std::to_string(i), "1.00"});
  RowsPane* pane = Make(CodeAndAmount(), cells);
  // The flag goes up while the third row is being written, so r3 to r9 are not printed. The blank
  // line and the total still follow the cancel, and the total covers the three printed rows: 3 ×
  // 1.00.
  gCancelAfterRow = 3;
  pane->PrintList({}, false, false);
  const std::vector<std::string> expected = {
      "company", "heading 12 Code\tAmount\n", "line 0/0 r0\t1.00\n", "line 0/2 r1\t1.00\n",
      "line 0/0 r2\t1.00\n", "cancel", "blank", "line 176/0 \t" + Amount(3) + "\n",
      "close cancelled",
  };
  EXPECT_EQ(log, expected);
}

TEST_F(ListPrintTest, PageSetupAndPrintStayDimUntilTheReportEngineFillsItsHooks) {
  RowsPane* pane = Make(CodeAndAmount(), {{"a", "1.00"}});
  // The hook lambdas capture nothing and can reach only variables with static storage. Such a
  // variable keeps its contents between runs, hence the clearing.
  static std::vector<int32_t> enabled;
  enabled.clear();
  gListHooks.enableCommand = [](int32_t command) { enabled.push_back(command); };
  pane->UpdateMenus();
  EXPECT_EQ(std::count(enabled.begin(), enabled.end(), 9), 0);
  EXPECT_EQ(std::count(enabled.begin(), enabled.end(), 8), 0);
  // The fixture has already filled openReport, so this also shows that the opening hook alone is
  // not enough for command 9 to print.
  pane->DoCommand(9);
  EXPECT_TRUE(log.empty());
  // Filled: Print runs the dialog and prints every row without subtotals.
  gListPrintHooks.readOptions = [](int16_t number, ListPrintOptions& options) {
    options.jobName = number == 222 ? "" : "wrong";
    return true;
  };
  static int written = 0;
  written = 0;
  // Only writes under number 222 are counted: Print makes the first and Page Setup the second.
  gListPrintHooks.writeOptions = [](int16_t number, const ListPrintOptions&) { written += number == 222; };
  gListPrintHooks.usablePageFormat = [](const ListPrintOptions&) { return true; };
  gListPrintHooks.pageSetup = [](ListPrintOptions&) { return true; };
  static std::string offered;
  gListPrintHooks.printDialog = [](ListPrintOptions&, const std::string& sorted) {
    offered = sorted;
    return true;
  };
  enabled.clear();
  pane->UpdateMenus();
  EXPECT_EQ(std::count(enabled.begin(), enabled.end(), 9), 1);
  EXPECT_EQ(std::count(enabled.begin(), enabled.end(), 8), 1);
  pane->DoCommand(9);
  // The dialog is offered the name from GetSortedColumnName, which this pane gives even though its
  // sortColumn is -1.
  EXPECT_EQ(offered, "Code");
  EXPECT_EQ(written, 1);
  EXPECT_EQ(log.front(), "company");
  EXPECT_EQ(log.back(), "close");
  pane->DoCommand(8);
  EXPECT_EQ(written, 2);
  // The fixture's own TearDown resets the print hooks but not this table, so the test empties it
  // itself.
  gListHooks = {};
}

}  // namespace
}  // namespace qs_test
