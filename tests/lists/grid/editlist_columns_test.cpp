// What a grid adds around its cells: the user columns a helper script appends to a column
// list, the footer's lines, the row tint, and the simple report a grid prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "foundation/text/pstring.h"
#include "lists/grid/grid_fixture.h"
#include "lists/listreport.h"
#include "schema/schema.h"
#include "support/errorlog.h"

namespace qs_test {
namespace {

// The appendages the recording script asks for while the grid builds its columns.
std::vector<std::pair<std::string, std::string>>& ScriptAppendages() {
  // Function-local static, because the hook set in SetUp captures nothing and reaches the list
  // through this function. It outlives a test, so SetUp clears it.
  static std::vector<std::pair<std::string, std::string>> appendages;
  return appendages;
}

class GridColumns : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    ScriptAppendages().clear();
    InstallCellScript();
    // Set after InstallCellScript, so this hook stands whatever that call installs. It runs inside
    // TweakColumnList and expects the pane to be a CEditList.
    gFormScriptHooks.tweakColumnList = [](CForm*, CPane* pane) {
      auto* grid = dynamic_cast<CEditList*>(pane);
      for (const auto& [name, spec] : ScriptAppendages()) grid->ScriptAppendUserColumn(name, spec);
    };
  }
  // The name of the first field of the table that a user column may show.
  static std::string UserFieldName(int16_t table) {
    // Reads gSchema8, so ischema must have run first. The search starts at field 4 and passes over
    // tagged text and secret fields even when one of the two wanted flags is set.
    const tFileSchema& file = gSchema8.tables[table];
    for (int16_t field = 4; field < file.fieldCount; ++field) {
      const tFieldSchema& schema = file.fields[field];
      if ((schema.flags & (kFieldUserData | kFieldReplaceNotListed)) &&
          !(schema.flags & (kFieldTaggedText | kFieldSecret)))
        return PToStd(schema.name);
    }
    return {};
  }
  // The fixture's columns, the first showing that field.
  pb_colList ListFor(int16_t table) {
    pb_colList list;
    list.columns = FixtureGridColumns();
    Str255 name;
    StdToP(UserFieldName(table), name);
    // A negative number is raised to 0 before the cast; -1 would otherwise turn into field 65535.
    list.columns[0].field = uint16_t(std::max<int16_t>(FindFieldNum(table, name), 0));
    list.count = int16_t(list.columns.size());
    return list;
  }
};

// Each case appends one column to a fresh four-column list and checks either the column added or
// the line logged. That line ends with the name and the raw spec, so the expected texts repeat the
// spec exactly.
TEST_F(GridColumns, ScriptAppendagesBecomeUserColumnsOrAreLoggedAndSkipped) {
  ischema(gSchema8);
  Open();
  const std::string shown = UserFieldName(kDetailFile);
  ASSERT_FALSE(shown.empty());
  // Kept in a named string because the case table holds only a char pointer into it. ListFor puts
  // the same field in the first column, which is what makes this appendage a duplicate.
  const std::string duplicated = "Duplicated column appendage " + shown + ", Desc|100";
  struct Case {
    int16_t table;
    const char* name;
    const char* spec;
    int16_t field;      // of the column added; -1 when none is
    const char* logged;
  } cases[] = {
      {kDetailFile, "x_Note", "Note|60|R|r", 40, nullptr},
      {kAccountFile, "x_Note", "Note|60|R|r", -1, "Unsupported tagged column appendage x_Note, Note|60|R|r"},
      {kDetailFile, shown.c_str(), "Desc|100", -1, duplicated.c_str()},
      {kDetailFile, "Detail.TaggedText", "Tags|100", -1, "Invalid column appendage Detail.TaggedText, Tags|100"},
      {kDetailFile, "NoSuchField", "X|10", -1, "Unknown/unsupported column appendage NoSuchField, X|10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptAppendages() = {{c.name, c.spec}};
    ErrorLog log;
    pb_colList list = ListFor(c.table);
    grid->TweakColumnList(198, &list, c.table);
    // One entry even after a refused appendage, and still one after several passes over the same
    // grid: each call starts the user columns afresh, and a refusal only keeps the column out of
    // the list.
    ASSERT_EQ(grid->userColumns.size(), 1u);
    if (c.field < 0) {
      EXPECT_EQ(list.count, 4);
      EXPECT_TRUE(log.Has(c.logged)) << (log.Lines().empty() ? "nothing logged" : log.Lines().back());
      continue;
    }
    ASSERT_EQ(list.count, 5);
    // The spec "Note|60|R|r" splits at the bars into title, width, alignment and access; "r"
    // leaves the editable flag off.
    const tColumn& added = list.columns.back();
    EXPECT_EQ(added.field, c.field);
    EXPECT_EQ(added.title.value_or(""), "Note");
    EXPECT_EQ(added.width, 60);
    EXPECT_EQ(added.cellAlign, 'R');
    EXPECT_EQ(added.flags, kColumnUserAppended);  // read-only
    EXPECT_EQ(added.userColumn, grid->userColumns.front().get());
    EXPECT_TRUE(log.Lines().empty());
  }
}

TEST_F(GridColumns, AppendageWidthsAreClampedAndTextsCutAtCharacters) {
  ischema(gSchema8);
  Open();
  std::string name = std::string(31, 'x') + "\xE2\x82\xAC";  // "€" would straddle 32 bytes
  ScriptAppendages() = {{"x_Big", "Big|99999|L|w"}, {name, "N|10"}};
  ErrorLog log;
  pb_colList list = ListFor(kDetailFile);
  grid->TweakColumnList(198, &list, kDetailFile);
  ASSERT_EQ(list.count, 5);
  // 99999 is cut to the ceiling of 2000. Squeezed into 16 bits before the clamp it would have
  // become -31073.
  EXPECT_EQ(list.columns[4].width, 2000);
  EXPECT_EQ(list.columns[4].flags, kColumnEditable | kColumnUserAppended);
  // The list grew by one column only, yet both appendages have an entry here.
  ASSERT_EQ(grid->userColumns.size(), 2u);
  // The name is 31 + 3 = 34 bytes. A plain cut at 32 would keep the first byte of the euro sign
  // alone, which is not valid UTF-8, so the cut falls back to 31.
  EXPECT_EQ(grid->userColumns[1]->name, std::string(31, 'x'));
}

TEST_F(GridColumns, NoAppendagesWithoutScriptsOrForANegativeTable) {
  ischema(gSchema8);
  ScriptAppendages() = {{"x_Note", "Note|60|R|r"}};
  Open();
  pb_colList list = ListFor(kDetailFile);
  grid->TweakColumnList(198, &list, -1);
  EXPECT_EQ(list.count, 4);
  // Dropped only after the negative table was tried, so each guard is tested with the other
  // condition met. The first test accepts this same appendage, so the spec is not what keeps the
  // count at 4.
  form->hasScriptHost = 0;
  grid->TweakColumnList(198, &list, kDetailFile);
  EXPECT_EQ(list.count, 4);
}

// The report a grid prints, line by line.
struct RecordedReport {
  std::vector<ListReportTab> ruler;
  std::vector<std::string> lines;  // "H:" running header, "L:" rows
  // Takes Close's completed argument, so it stays false for a print that was broken off as well as
  // for one never closed.
  bool closed = false;
};
RecordedReport& Report() {
  // Kept outside the device, which is handed over in a unique_ptr and may be gone when the test
  // looks.
  static RecordedReport report;
  return report;
}

class RecordingDevice : public ListReportDevice {
 public:
  void CompanyHeader() override {}
  void CentredHeader(const std::string&) override {}
  void RunningHeader(const std::string& text, int16_t attribute) override {
    Report().lines.push_back("H" + std::to_string(attribute) + ":" + text);
  }
  void Line(const std::string& text, int16_t, int16_t) override { Report().lines.push_back("L:" + text); }
  void BlankLine() override {}
  bool Error() override { return false; }
  void Cancel() override {}
  void Close(bool completed, bool) override { Report().closed = completed; }
};

class GridPrinting : public GridTest {
 protected:
  void TearDown() override {
    // The hooks are global. Left in place, openReport would still be there for the next test,
    // which may expect no report engine.
    gListPrintHooks = {};
    GridTest::TearDown();
  }
};

TEST_F(GridPrinting, TheStretchColumnsTabTakesTheSpareWidthAndTitlesComeFirst) {
  Report() = {};
  gListPrintHooks.openReport = [](const ListPrintOptions&, const std::vector<ListReportTab>& ruler)
      -> std::unique_ptr<ListReportDevice> {
    Report().ruler = ruler;
    return std::make_unique<RecordingDevice>();
  };
  Open();
  grid->colList[kNameColumn].width = 150;
  grid->stretchColumn = kNameColumn;
  grid->PrintEditList(ListPrintOptions{});
  ASSERT_EQ(Report().ruler.size(), 4u);
  EXPECT_EQ(Report().ruler[kNameColumn].width, -150);
  // The printed width is the screen width divided by 1.15 and truncated: 80 / 1.15 = 69.56, so 69.
  // The stretch column's 150 is passed on undivided, marked by the minus sign.
  EXPECT_EQ(Report().ruler[kItemColumn].width, int16_t(80 / 1.15));
  std::vector<std::string> expected = {"H12:Item\tName\tQty\tDisc.\n", "L:A1\tApples\t1\t\n",
                                       "L:B2\tBread\t2\t5%\n", "L:C3\tCheese\t3\t\n"};
  EXPECT_EQ(Report().lines, expected);
  EXPECT_TRUE(Report().closed);
}

TEST_F(GridPrinting, PageSetupAndPrintStayDimWithoutTheReportEngine) {
  Open();
  EXPECT_FALSE(ListPrintingAvailable());
  grid->UpdateMenus();
  EXPECT_EQ(grid->printable, 0);
  grid->DoCommand(9);  // nothing to print through: nothing happens
}

TEST_F(GridColumns, FooterLinesAreReplacedOneAtATimeAndRedrawnOnlyWhenChanged) {
  Open();
  // Static so that the hook, a lambda without captures, can count in it.
  static int redraws = 0;
  redraws = 0;
  auto* keptRefresh = CEditList::refreshFooterColumn;
  CEditList::refreshFooterColumn = [](CEListFtr*, int16_t) { ++redraws; };
  int stand = 0;  // the footer pane is only passed on to the hook
  grid->footer = reinterpret_cast<CEListFtr*>(&stand);
  grid->colList[kQtyColumn].footer = "Sub;Tax;Total";
  grid->SetFooterStr(kQtyColumn, 2, "9.99");
  EXPECT_EQ(grid->colList[kQtyColumn].footer.value_or("?"), "Sub;9.99;Total");
  EXPECT_EQ(redraws, 1);
  grid->SetFooterStr(kQtyColumn, 2, "9.99");
  EXPECT_EQ(redraws, 1);
  grid->SetFooterFloat(kQtyColumn, 3, 12.5);
  EXPECT_EQ(grid->colList[kQtyColumn].footer.value_or("?"), "Sub;9.99;12.50");
  // A column without footer text is given an empty one, and nothing more.
  grid->SetFooterStr(kNameColumn, 1, "x");
  EXPECT_EQ(grid->colList[kNameColumn].footer.value_or("?"), "");
  grid->SetFooterStr(9, 1, "x");  // beyond the last column
  // Two in all, for "9.99" and "12.50". Repeating a text, a column without footer text and a
  // column out of range redraw nothing.
  EXPECT_EQ(redraws, 2);
  // Cleared before the test returns, or TearDown would find the grid pointing at a local variable
  // that no longer exists.
  grid->footer = nullptr;
  CEditList::refreshFooterColumn = keptRefresh;
}

TEST_F(GridColumns, RowTintIsTheHeadersGreyLightenedUnlessOverridden) {
  Open();
  RGBColor colour{1, 2, 3};
  grid->GetCellColour(LongPoint{0, 0}, &colour);
  EXPECT_EQ(colour, (RGBColor{1, 2, 3}));  // even rows keep the white they were given
  grid->GetCellColour(LongPoint{1, 0}, &colour);
  // 0xDD lightened to a third of its distance from white: 255 - 34 / 3 = 244.
  EXPECT_EQ(colour, (RGBColor{0xF4F4, 0xF4F4, 0xF4F4}));
  grid->SetRowTint(RGBColor{0x1111, 0x2222, 0x3333});
  grid->GetCellColour(LongPoint{3, 0}, &colour);
  EXPECT_EQ(colour, (RGBColor{0x1111, 0x2222, 0x3333}));
}

}  // namespace
}  // namespace qs_test
