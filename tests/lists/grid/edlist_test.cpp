// The embedded edit list in a headless window over a real document's user settings: footer
// lines counted and picked, a footer line replaced and redrawn only when it changed, the
// user's stored widths taken only when close to the declared ones, sorting by a title
// click, resizing refused while an edit cannot end, switching column lists, footer clicks,
// and a picture of the whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/document/newdocument.h"
#include "foundation/core/dates.h"
#include "lists/columnsoverride.h"
#include "lists/grid/lines_window_fixture.h"
#include "platform/cursor.h"

namespace qs_test {
namespace {

// Checks the embedded list at two levels: the footer functions on hand-made columns, then a window
// opened over a document created afresh in a temporary folder. The document comes first because
// stored column widths live in its user settings, and it goes last because the window writes to it
// while closing. Header gestures are played by queuing the mouse release before the press is
// handled. Refusals are provoked with the cell text "bad", whose edit cannot end, and the tests
// then check that sort marker, widths and rows stay as they were.
tColumn FooterColumn(const char* footer, uint8_t flags = kColumnHasFooter) {
  tColumn column;
  column.width = 60;
  column.flags = flags;
  if (footer) column.footer = footer;
  return column;
}

// Rows are the parts between semicolons in the longest text, at most 3: "a;b;c;d" has four parts
// and gives 3, while "a;" has two, the second empty.
TEST(EdListFooterText, RowsAreCountedFromTheLongestFooterUpToThree) {
  struct Case {
    std::vector<const char*> footers;  // null: no footer text
    int16_t count;                     // columns looked at
    int16_t rows;
  };
  const Case cases[] = {
      {{"Subtot:;GST:;Total:", "0.00;0.00;0.00"}, 2, 3},
      {{"a;b;c;d"}, 1, 3},
      {{"Total:", nullptr, "0.00"}, 3, 1},
      {{""}, 1, 1},
      {{"a;", "b"}, 2, 2},
      {{nullptr, nullptr}, 2, 0},
      {{"a", "b;c;d"}, 1, 1},  // only the columns counted
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<tColumn> columns;
    // A null pointer leaves the footer unset and counts no row, while "" is a footer with one
    // empty line and counts 1.
    for (const char* footer : c.footers) columns.push_back(FooterColumn(footer));
    EXPECT_EQ(CountFooterRows(columns, c.count), c.rows) << c.footers.size() << " " << c.count;
  }
}

// Lines count from 1. A number below 1 or past the last line gives the same empty text as a line
// that is empty.
TEST(EdListFooterText, ALineIsPickedFromTheSemicolonSeparatedText) {
  struct Case {
    const char* text;
    int16_t n;
    const char* line;
  };
  const Case cases[] = {
      {"a;b;c", 2, "b"}, {"a;b;c", 4, ""}, {"whole", 1, "whole"}, {"a;b;c", 3, "c"},
      {"a;;c", 2, ""},   {";x", 1, ""},    {"a;b", 0, ""},         {"", 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetRowText(c.text, c.n), c.line) << c.text << " " << c.n;
}

// Worked per byte: 0xCC is 51 short of 255, a third of that is 17, and 255 - 17 is 0xEE. 0xA0 is
// 95 short, 95 / 3 drops to 31, giving 0xE0.
TEST(EdListFooterText, TheTintLightensEachChannelToAThirdOfItsDistanceFromWhite) {
  EXPECT_EQ(LightenedTint(RGBColor{0xCCCC, 0, 0xFFFF}), (RGBColor{0xEEEE, 0xAAAA, 0xFFFF}));
  EXPECT_EQ(LightenedTint(RGBColor{0xA0A0, 0xA0A0, 0xA0A0}), (RGBColor{0xE0E0, 0xE0E0, 0xE0E0}));
}

// The fixture window over a new document, whose user settings keep the widths.
class EdListTest : public LinesWindowTest {
 protected:
  void BeforeForm() override {
    ASSERT_TRUE(documentFolder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    CFileSpec spec;
    spec.Specify(DocumentPath().c_str());
    ASSERT_EQ(CreateEmptyDocument(&spec, MakeDate(31, 3, 2021), MakeDate(31, 3, 2021)), noErr);
    OpenDocumentInPlace(DocumentPath());
  }
  void TearDown() override {
    // The window stores its widths as it closes, while the document is still open.
    if (form && !Disposed(form)) form->Close(false);
    if (gIFS) {
      DisposeSelections();
      DisposeFileSystem();
    }
    gDocLocation = CFileSpec();
    LinesWindowTest::TearDown();
    // The modifier keys sit in a shared instance, so an Alt left down by a test that stopped early
    // would change how the next one opens its list.
    platform::HeadlessCursors::Instance().SetModifierFlags(0);
  }
  std::string DocumentPath() const { return documentFolder.Path("Lines.qsd"); }
  void Reopen(int16_t listId) {
    form->Close(false);
    // Disposal is asked about by pointer, and the new form may be given the old one's address;
    // TearDown could then take it for already closed.
    ForgetDisposal(form);
    Open(listId);
  }
  std::vector<int16_t> Widths() {
    std::vector<int16_t> widths;
    for (const tColumn& column : grid->colList) widths.push_back(column.width);
    return widths;
  }
  CEdList* EdList() { return form->edList; }
  // A press on the header at h, released at releaseH.
  void HeaderClick(int32_t h, int32_t releaseH) {
    CEListHdr* header = EdList()->header;
    LongPoint at{5, releaseH};
    header->FrameToWind(at);
    // Queued before DoClick, so the release is waiting when the press is tracked. The event
    // carries window coordinates, hence FrameToWind above.
    platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseUp, at.h, at.v, 0));
    CPane::gMouseDown = true;
    header->DoClick(LongPoint{5, h}, nullptr);
    CPane::gMouseDown = false;
  }
  // Stores widths for list 198 as the user's, as a closing list would.
  void StoreWidths(const std::vector<int16_t>& widths) {
    pb_colList list;
    LoadColList(kSalesLines, list);
    for (size_t i = 0; i < widths.size() && i < list.columns.size(); ++i) list.columns[i].width = widths[i];
    // Cuts the list down when fewer widths are given, which is how a stored list with another
    // column count is made.
    list.columns.resize(widths.size());
    ASSERT_TRUE(StoreColListOverride(kSalesLines, list));
  }

  TempFolder documentFolder{"edlist"};
};

TEST_F(EdListTest, ItBuildsHeaderGridAndFooterFromTheColumnList) {
  CEdList* list = EdList();
  ASSERT_NE(list->header, nullptr);
  ASSERT_NE(list->footer, nullptr);
  EXPECT_EQ(grid->columns, 8);
  EXPECT_EQ(grid->header, list->header);
  EXPECT_EQ(grid->footer, list->footer);
  EXPECT_EQ(form->GetPane(kLinesItem), grid) << "the grid is the item's pane";
  EXPECT_EQ(list->header->height, 19) << "a point taller than declared";
  EXPECT_EQ(list->footer->height, 55);
  EXPECT_EQ(list->footer->footerRows, 3);
  EXPECT_EQ(list->width, 596);
  // The stretch column takes what the others leave.
  int32_t sum = 0;
  for (const tColumn& column : grid->colList) sum += column.width;
  EXPECT_EQ(sum, grid->width);
}

TEST_F(EdListTest, SettingAFooterLineKeepsTheOthersAndRedrawsOnlyAChange) {
  CEListFtr* footer = EdList()->footer;
  auto dirty = [&] {
    size_t count = footer->nativeView ? footer->nativeView->DirtyRects().size() : 0;
    if (footer->nativeView) footer->nativeView->ClearDirty();
    return count;
  };
  // Draws, and the next line then discards, what opening the window left dirty, so the counts
  // below come from SetFooterStr alone.
  form->window->Update();
  dirty();
  grid->SetFooterStr(6, 2, "12.50");
  EXPECT_EQ(*grid->colList[6].footer, "0.00;12.50;0.00");
  EXPECT_GT(dirty(), 0u);
  grid->SetFooterStr(6, 2, "12.50");
  EXPECT_EQ(dirty(), 0u) << "the same text is not drawn again";
  grid->SetFooterStr(5, 3, "TOTAL:");
  EXPECT_EQ(dirty(), 0u) << "letter case aside it is the same";
}

TEST_F(EdListTest, StoredWidthsAreTakenWithinThirtyPercentUnlessTheCountDiffersOrAltIsHeld) {
  // Declared: 85 40 113(stretch) 69 20 46 80 32.
  const std::vector<int16_t> declared = Widths();
  struct Case {
    const char* what;
    std::vector<int16_t> stored;
    uint32_t modifiers;
    bool taken;
  };
  // In the first case the largest changes, 40 to 50 and 32 to 40, are 25 percent; in the last, 85
  // to 200 is 135 percent. A refusal drops the whole stored set, not single columns.
  const Case cases[] = {
      {"close", {100, 50, 113, 80, 20, 50, 90, 40}, 0, true},
      {"another count", {100, 50, 113, 80, 20, 50, 90}, 0, false},
      {"Alt held", {100, 50, 113, 80, 20, 50, 90, 40}, platform::kOptionKeyFlag, false},
      {"most changed by far", {200, 100, 113, 200, 20, 120, 200, 100}, 0, false},
  };
  for (const Case& c : cases) {
    StoreWidths(c.stored);
    // Held only around the reopening, since that is when the stored widths are weighed.
    platform::HeadlessCursors::Instance().SetModifierFlags(c.modifiers);
    Reopen(kSalesLines);
    platform::HeadlessCursors::Instance().SetModifierFlags(0);
    const std::vector<int16_t> widths = Widths();
    for (size_t i = 0; i < widths.size(); ++i) {
      // The stretch column is computed from what the others leave, so its stored width need not be
      // the one that shows.
      if (int16_t(i) == grid->stretchColumn) continue;
      EXPECT_EQ(widths[i], c.taken ? c.stored[i] : declared[i]) << c.what << " column " << i;
    }
  }
}

TEST_F(EdListTest, ATitleClickSortsAndAgainFlipsTheDirectionAndARefusedSortKeepsTheMarker) {
  CEdList* list = EdList();
  list->header->clickable = 1;
  grid->SetList(FixtureLineList({{"b", "2"}, {"c", "10"}, {"a", "1"}}));
  HeaderClick(10, 10);  // Item
  EXPECT_EQ(list->sortColumn, 0);
  EXPECT_EQ(list->sortDirection, kSortAscending);
  EXPECT_EQ(ColumnTexts(grid, 0), (Texts{"a", "b", "c"}));
  // Released two units away but still inside the Item title, so it counts as a click on it.
  HeaderClick(10, 12);
  EXPECT_EQ(list->sortDirection, kSortDescending);
  EXPECT_EQ(ColumnTexts(grid, 0), (Texts{"c", "b", "a"}));
  // Released over another title: nothing.
  HeaderClick(100, 10);
  EXPECT_EQ(list->sortColumn, 0);
  // A cell whose edit cannot end refuses the sort: the marker stays on Item.
  grid->SetList(FixtureLineList({{"bad", "2"}, {"c", "10"}}));
  grid->GoToCell(LongPoint{0, 0});
  ASSERT_NE(grid->CurrentEditor(), nullptr);
  HeaderClick(100, 100);  // Qty
  EXPECT_EQ(list->sortColumn, 0);
  EXPECT_EQ(list->sortDirection, kSortDescending);
  // SetList does not sort by the kept marker: descending order would put "c" before "bad".
  EXPECT_EQ(ColumnTexts(grid, 0), (Texts{"bad", "c"}));
  // Without the clickable flag titles do nothing.
  list->header->clickable = 0;
  grid->SetList(FixtureLineList({{"x", "2"}, {"y", "1"}}));
  HeaderClick(100, 100);
  EXPECT_EQ(list->sortColumn, 0);
}

TEST_F(EdListTest, AResizeIsRefusedWhileTheEditCannotEnd) {
  CEListHdr* header = EdList()->header;
  const std::vector<int16_t> before = Widths();
  // The border right of Item (85): Item grows by 10, the stretch column gives it.
  auto drag = [&](int32_t to) {
    LongPoint at{5, to};
    header->FrameToWind(at);
    platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseUp, at.h, at.v, 0));
    CPane::gMouseDown = true;
    // A press on the border at 85 grabs it for resizing, where HeaderClick's presses inside a
    // title sort.
    header->DoClick(LongPoint{5, 85}, nullptr);
    CPane::gMouseDown = false;
  };
  grid->SetList(FixtureLineList({{"bad"}}));
  grid->GoToCell(LongPoint{0, 0});
  ASSERT_NE(grid->CurrentEditor(), nullptr);
  drag(95);
  EXPECT_EQ(Widths(), before);
  EXPECT_EQ(header->widthsChanged, 0);
  // Once the cell can be left the drag resizes.
  static_cast<FixtureLine*>(grid->List()->NthItem(1))->fields[0] = "good";
  // The same gesture as before, so the earlier refusal came from the cell's text and not from the
  // drag.
  drag(95);
  EXPECT_EQ(Widths()[0], before[0] + 10);
  EXPECT_EQ(Widths()[2], before[2] - 10);
  EXPECT_EQ(header->widthsChanged, 1);
}

TEST_F(EdListTest, SwitchingListsStoresTheOldWidthsAndResizesTheFooter) {
  CEdList* list = EdList();
  grid->colList[0].width = 90;
  // The 5 added to column 0 are taken from the stretch column, so the widths still add up to the
  // same total.
  grid->colList[2].width = int16_t(grid->colList[2].width - 5);
  const int16_t scrollHeight = list->scroll->height;
  list->ChangeListDef(209, 0);
  EXPECT_EQ(list->listId, 209);
  EXPECT_EQ(grid->columns, 8);
  EXPECT_EQ(list->footer->footerRows, 1);
  EXPECT_EQ(list->footer->height, 20);
  EXPECT_EQ(list->footer->rowHeight, 18);
  EXPECT_EQ(list->scroll->height, scrollHeight + 35) << "the grid takes what the footer gave";
  EXPECT_EQ(*grid->colList[5].footer, "Total:");
  // The old list's widths were stored: loading it takes them.
  pb_colList stored;
  LoadColList(kSalesLines, stored);
  ASSERT_TRUE(ApplyColListOverride(kSalesLines, stored, false));
  EXPECT_EQ(stored.columns[0].width, 90);
  // The same id again changes nothing; back again restores the three lines.
  list->ChangeListDef(209, 0);
  EXPECT_EQ(list->footer->height, 20);
  list->ChangeListDef(kSalesLines, 0);
  EXPECT_EQ(list->footer->footerRows, 3);
  EXPECT_EQ(list->footer->height, 55);
  EXPECT_EQ(list->scroll->height, scrollHeight);
  // The 90 stored on leaving comes back because it is within the limit: 5 over the declared 85,
  // about 6 percent.
  EXPECT_EQ(grid->colList[0].width, 90);
}

TEST_F(EdListTest, AFooterClickOnATotalSetsTheTwoGlobalsAndTellsTheForm) {
  CEListFtr* footer = EdList()->footer;
  form->window->Update();
  const int32_t extension = footer->ColumnLeft(6) + 20, discount = footer->ColumnLeft(5) + 20;
  // -1 is no column, so an ignored click can be told from one on column 0.
  gFooterColumnClicked = gFooterRowClicked = -1;
  form->commands.clear();
  footer->DoClick(LongPoint{25, extension}, nullptr);
  EXPECT_EQ(gFooterColumnClicked, -1) << "footer cells take no clicks by default";
  // Here 0 lets clicks through: the same click is ignored before this line and taken after it. The
  // header's clickable flag works the other way round.
  footer->clickableFooters = 0;
  footer->DoClick(LongPoint{25, extension}, nullptr);
  EXPECT_EQ(gFooterColumnClicked, 6);
  // Rows count from 1: three lines in a height of 55 are about 18 each, so 25 falls in the second
  // and 2 in the first.
  EXPECT_EQ(gFooterRowClicked, 2);
  EXPECT_EQ(form->commands, (std::vector<int32_t>{kFooterClickCommand}));
  footer->DoClick(LongPoint{2, extension}, nullptr);
  EXPECT_EQ(gFooterRowClicked, 1);
  form->commands.clear();
  gFooterColumnClicked = -1;
  footer->DoClick(LongPoint{25, discount}, nullptr);
  EXPECT_EQ(gFooterColumnClicked, -1) << "labels are not totals";
  EXPECT_TRUE(form->commands.empty());
}

TEST_F(EdListTest, APictureOfTheListWithHeaderLinesAndFooter) {
  EdList()->header->clickable = 1;
  grid->SetList(FixtureLineList({{"WIDGET", "2", "Blue widget", "12.50", "ea", "10%", "22.50", "G"},
                                 {"BOLT", "10", "Steel bolt", "0.40", "ea", "", "4.00", "G"},
                                 {"FREIGHT", "1", "Delivery", "8.00", "", "", "8.00", "E"}}));
  EdList()->SelectColumn(0);
  // The footer texts are set by hand to agree with the lines: 22.50 + 4.00 + 8.00 = 34.50, and
  // 3.45 more makes 37.95.
  grid->SetFooterStr(6, 1, "34.50");
  grid->SetFooterStr(6, 2, "3.45");
  grid->SetFooterStr(6, 3, "37.95");
  EdList()->footer->markedColumn = 6;
  EdList()->footer->markedRow = 3;
  grid->GoToCell(LongPoint{1, 2});
  // Has to come before WritePNG, so that the marks, footer texts and open cell set above are
  // drawn. Only the writing is checked; no picture is compared.
  form->window->Update();
  EXPECT_TRUE(form->window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/edlist-lines.png"));
}

}  // namespace
}  // namespace qs_test
