// The list pane: clicks with and without modifier keys, arrows and Space, double clicks,
// the supervisor's notices, the commands' enabling, what is drawn and redrawn, and the
// type-select pane's typing and alphabetical stepping.
#include <gtest/gtest.h>

#include <cairo.h>

#include <set>
#include <string>
#include <vector>

#include "database/recordset.h"
#include "foundation/core/exceptions.h"
#include "foundation/text/pstring.h"
#include "framework/bridges/qsview.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/view_fixture.h"
#include "framework/views/panorama.h"
#include "platform/nativeview.h"
#include "lists/listpane.h"
#include "lists/typesellistpane.h"
#include "platform/events.h"

namespace qs_test {
namespace {

constexpr int16_t kLine = 18;
constexpr int16_t kItem = 5;

ColumnSet ThreeColumns() {
  ColumnSet set(3);
  set[0] = {80, 1, 'L', "Code", std::nullopt};
  set[1] = {120, 2, 'L', "Name", std::nullopt};
  set[2] = {70, 3, 'D', "Amount", std::nullopt};
  return set;
}

// Rows whose cells read "r<row>c<column>" unless texts are given; counts what is prepared.
template <class Base>
class CountingPane : public Base {
 public:
  void GetText(int32_t row, int16_t column, StringPtr text) override {
    std::string cell = row < int32_t(texts.size()) ? texts[size_t(row)] : "r" + std::to_string(row) + "c" + std::to_string(column);
    if (column > 0 && row < int32_t(texts.size())) cell = "x";
    StdToP(cell, text);
  }
  void PrepareLineForDrawing(int32_t row) override {
    ++prepared;
    preparedRows.insert(row);
    if (row == unreadable) throw LoadFaultException();
  }
  int32_t unreadable = -1;  // a row whose record cannot be read
  std::vector<std::string> texts;
  int32_t prepared = 0;
  std::set<int32_t> preparedRows;
};
using TestPane = CountingPane<CListPane>;

class TypingPane : public CountingPane<CTypeSelListPane> {
 public:
  void HighlightByText(ConstStringPtr pattern) override {
    patterns.push_back(PToStd(pattern));
    CTypeSelListPane::HighlightByText(pattern);
  }
  std::vector<std::string> patterns;
};

std::vector<int32_t> Enabled;
void RecordEnabled(int32_t command) { Enabled.push_back(command); }

template <class Pane>
class PaneTest : public ViewTest {
 protected:
  void Make(int32_t rows, int16_t item = kItem, int width = 300, int height = 200) {
    window = NewWindow(width, height);
    scroll = new CScrollPane;
    scroll->IScrollPane(window, DirectorOf(window), int16_t(width), int16_t(height), 0, 0, sizeELASTIC,
                        sizeELASTIC, false, true, false);
    pane = new Pane;
    pane->IListPane(scroll, DirectorOf(window), nullptr, ThreeColumns(), 3, 1, kLine, rows, item);
    window->Show();
  }
  void TearDown() override {
    if (shot) cairo_surface_destroy(shot);
    gListHooks = {};
    Enabled.clear();
    ViewTest::TearDown();
  }
  void Click(int32_t row, uint32_t modifiers = 0, int16_t clicks = 1) {
    CMachineEvent event;
    event.modifiers = modifiers;
    gClicks = clicks;
    pane->DoClick(LongPoint{row * kLine + 3, 20}, &event);
  }
  void Key(int key, uint32_t modifiers = 0) {
    CMachineEvent event;
    event.modifiers = modifiers;
    pane->DoKeyDown(key, &event);
  }
  void Highlight(std::initializer_list<int32_t> rows) {
    pane->Highlight().SelectNone();
    for (int32_t row : rows) pane->Highlight().Select(row);
  }
  std::vector<int32_t> Rows() { return pane->SelectedRows(); }
  size_t Notices() {
    size_t n = 0;
    for (int32_t command : DirectorOf(window)->commands) n += command == (kItemMessage | kItem);
    return n;
  }
  // The pixel at (x, y) of the pane's content as 0xRRGGBB, as last rendered.
  uint32_t Pixel(int x, int y) {
    LongPoint at{y, x};
    pane->FrameToWind(at);
    LongPoint scrolled;
    pane->GetPosition(scrolled);
    // The clip view sits inside the scroll view's border.
    const platform::NRect clip = scroll->ScrollView()->ContentView()->Frame();
    x = at.h + int(clip.x);
    y = at.v - scrolled.v * kLine + int(clip.y);
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
  }
  void Render() {
    if (shot) cairo_surface_destroy(shot);
    shot = window->nativeWindow->RenderContent();
  }
  cairo_surface_t* shot = nullptr;
  void Shot(const std::string& name) {
    EXPECT_TRUE(window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/" + name));
  }

  SnappingWindow* window = nullptr;
  CScrollPane* scroll = nullptr;
  Pane* pane = nullptr;
};
using ListPaneTest = PaneTest<TestPane>;

std::vector<int32_t> Range(int32_t a, int32_t b) {
  std::vector<int32_t> rows;
  for (int32_t r = a; r <= b; ++r) rows.push_back(r);
  return rows;
}

constexpr uint32_t kShift = platform::kShiftKeyFlag, kCommand = platform::kCommandKeyFlag,
                   kControl = platform::kControlKeyFlag;

TEST_F(ListPaneTest, ShiftClickExtendsFromTheFarEndOfTheHighlight) {
  Make(12);
  struct Case {
    std::vector<int32_t> commandClicks;
    int32_t shiftAt;
    std::vector<int32_t> expected;
    int32_t anchor;
  };
  const Case cases[] = {
      {{5, 6, 7, 8, 9}, 2, Range(2, 9), 9},
      {{5, 6, 7, 8, 9}, 8, Range(5, 8), 5},
      // |6 - 1| > |6 - 7|: the range runs from the first highlighted row.
      {{1, 4, 7}, 6, Range(1, 6), 1},
      // Nothing highlighted: the clicked row alone.
      {{}, 4, {4}, 4},
  };
  for (const Case& c : cases) {
    pane->SelectNone();
    for (int32_t row : c.commandClicks) Click(row, kCommand);
    Click(c.shiftAt, kShift);
    EXPECT_EQ(Rows(), c.expected) << c.shiftAt;
    EXPECT_EQ(pane->anchor, c.anchor) << c.shiftAt;
  }
}

TEST_F(ListPaneTest, ClickModesAndModifiers) {
  Make(10);
  struct Case {
    uint16_t mode;
    std::vector<int32_t> before;
    int32_t row;
    uint32_t modifiers;
    std::vector<int32_t> expected;
  };
  const uint16_t normal = CListPane::kSelectable | CListPane::kNotifyWhileTracking;
  const uint16_t single = normal | CListPane::kSingleRow;
  const uint16_t toggles = normal | CListPane::kClickToggles;
  const Case cases[] = {
      {normal, {1, 2}, 4, 0, {4}},
      {normal, {1, 2}, 4, kCommand, {1, 2, 4}},
      {normal, {1, 2}, 2, kCommand, {1}},
      {toggles, {1, 2}, 4, 0, {1, 2, 4}},
      {toggles, {1, 2}, 1, 0, {2}},
      {single, {1}, 4, kShift, {4}},
      {single, {1}, 4, kCommand, {4}},
      // A Control-click on a highlighted row changes nothing.
      {normal, {1, 2}, 2, kControl, {1, 2}},
      {normal, {1, 2}, 5, kControl, {5}},
      // Below the last row: nothing highlighted.
      {normal, {1, 2}, 14, 0, {}},
      // Without 0x8000 clicks select nothing.
      {0, {1}, 4, 0, {1}},
  };
  for (const Case& c : cases) {
    pane->SetSelectionMode(c.mode);
    Highlight({});
    for (int32_t row : c.before) pane->Highlight().Select(row);
    Click(c.row, c.modifiers);
    EXPECT_EQ(Rows(), c.expected) << c.mode << " row " << c.row << " mods " << c.modifiers;
  }
  // A click below the rows leaves the anchor on the last row.
  pane->SetSelectionMode(normal);
  Click(14);
  EXPECT_EQ(pane->anchor, 9);
}

TEST_F(ListPaneTest, SingleModeDimsSelectAllAndInvertWhichOtherwiseWork) {
  Make(6);
  gListHooks.enableCommand = RecordEnabled;
  pane->UpdateMenus();
  EXPECT_NE(std::find(Enabled.begin(), Enabled.end(), 3006), Enabled.end());
  EXPECT_NE(std::find(Enabled.begin(), Enabled.end(), 3033), Enabled.end());
  // Speech only with rows highlighted; print only once the report engine fills its hook.
  EXPECT_EQ(std::find(Enabled.begin(), Enabled.end(), 3016), Enabled.end());
  EXPECT_EQ(std::find(Enabled.begin(), Enabled.end(), 9), Enabled.end());
  Highlight({1});
  Enabled.clear();
  pane->UpdateMenus();
  EXPECT_NE(std::find(Enabled.begin(), Enabled.end(), 3016), Enabled.end());
  EXPECT_NE(std::find(Enabled.begin(), Enabled.end(), 3017), Enabled.end());

  Highlight({1, 3});
  pane->DoCommand(3033);
  EXPECT_EQ(Rows(), (std::vector<int32_t>{0, 2, 4, 5}));
  pane->DoCommand(3006);
  EXPECT_EQ(Rows(), Range(0, 5));

  pane->SetSelectionMode(CListPane::kSelectable | CListPane::kSingleRow);
  Enabled.clear();
  pane->UpdateMenus();
  EXPECT_EQ(std::find(Enabled.begin(), Enabled.end(), 3006), Enabled.end());
  EXPECT_EQ(std::find(Enabled.begin(), Enabled.end(), 3033), Enabled.end());
  Highlight({2});
  pane->DoCommand(3033);
  pane->DoCommand(3006);
  EXPECT_EQ(Rows(), (std::vector<int32_t>{2}));
}

TEST_F(ListPaneTest, ArrowsAndSpaceWithAndWithoutAHighlightAndInFocusRowMode) {
  Make(5);
  struct Case {
    bool focusMode;
    int32_t focusRow;
    std::vector<int32_t> before;
    int key;
    uint32_t modifiers;
    std::vector<int32_t> expected;
    int32_t focusAfter;  // -2: not checked
  };
  const Case cases[] = {
      {false, -1, {}, 30, 0, {4}, -2},
      {false, -1, {}, 31, 0, {0}, -2},
      {false, -1, {2}, 30, 0, {1}, -2},
      {false, -1, {1, 2}, 31, 0, {3}, -2},
      {false, -1, {2}, 31, kShift, {2, 3}, -2},
      {false, -1, {0}, 30, 0, {0}, -2},  // nothing above the first row
      {false, -1, {4}, 31, 0, {4}, -2},
      {false, -1, {2}, 32, 0, {2}, -2},  // Space without focus rows is ignored
      {true, 3, {1}, 30, 0, {2}, 2},     // from the focus row, not the highlight
      {true, -1, {}, 31, 0, {0}, 0},
      {true, 3, {}, 30, 0, {2}, 2},
      {true, 2, {2}, 31, kCommand, {2}, 3},  // the focus row moves alone
      {true, 3, {1}, 32, 0, {1, 3}, 3},      // Space toggles the focus row
      {true, 1, {1}, 32, 0, {}, 1},
  };
  for (const Case& c : cases) {
    pane->focusRowMode = c.focusMode;
    pane->focusRow = c.focusRow;
    Highlight({});
    for (int32_t row : c.before) pane->Highlight().Select(row);
    Key(c.key, c.modifiers);
    EXPECT_EQ(Rows(), c.expected) << "key " << c.key << " focus " << c.focusMode << "/" << c.focusRow;
    if (c.focusAfter != -2) EXPECT_EQ(pane->focusRow, c.focusAfter) << "key " << c.key;
  }
  // Other keys go up to the form.
  DirectorOf(window)->keys.clear();
  Key('q');
  EXPECT_EQ(DirectorOf(window)->keys, (std::vector<int>{'q'}));
}

TEST_F(ListPaneTest, DoubleClicksAcceptWithTheModeAndOtherwiseNotify) {
  Make(5);
  Click(2);
  const size_t before = Notices();
  Click(2, 0, 2);
  EXPECT_EQ(Notices(), before + 1);
  EXPECT_TRUE(DirectorOf(window)->keys.empty());
  pane->DoubleClickAccept(true);
  Click(2, 0, 2);
  EXPECT_EQ(DirectorOf(window)->keys, (std::vector<int>{3}));
  EXPECT_EQ(Notices(), before + 1);
  // A double click below the rows is a plain click there.
  Click(9, 0, 2);
  EXPECT_TRUE(Rows().empty());
}

TEST_F(ListPaneTest, NoticesGoToTheSupervisorOnlyForPositiveItems) {
  for (int16_t item : {kItem, int16_t(0), int16_t(-3)}) {
    Make(8, item);
    DirectorOf(window)->commands.clear();
    Click(1);
    Click(3, kShift);
    Key(31);
    pane->DoCommand(3006);
    pane->DoCommand(3033);
    pane->rows = 4;
    pane->ChangedListSize();
    size_t notices = 0;
    for (int32_t command : DirectorOf(window)->commands) notices += (command & kItemMessage) != 0;
    // Each click tells at once and on release; keys, commands and the size once each.
    EXPECT_EQ(notices, item > 0 ? 8u : 0u) << item;
  }
}

TEST_F(ListPaneTest, RowCountChangesKeepTheHighlightWithinTheRows) {
  Make(10);
  Highlight({2, 8, 9});
  pane->focusRowMode = 1;
  pane->focusRow = 9;
  pane->rows = 5;
  pane->ChangedListSize();
  EXPECT_EQ(Rows(), (std::vector<int32_t>{2}));
  EXPECT_EQ(pane->focusRow, 4);
  EXPECT_EQ(pane->GetSelect(1), 2);
  EXPECT_EQ(pane->GetSelect(2), -1);
  EXPECT_EQ(pane->GetSelect(0), -1);
}

TEST_F(ListPaneTest, GeometryOfCellsLinesAndTheStretchColumn) {
  Make(10);
  // The stretch column (1) took the width the others leave of what the scroll view shows
  // beside its scroller: the last column ends where the scroller starts.
  auto shown = [&] { return int(scroll->ScrollView()->ContentView()->Frame().width); };
  ASSERT_TRUE(scroll->ScrollView()->HasVerticalScroller());
  EXPECT_EQ(shown(), 300 - 1 - int(platform::NativeScrollView::kScrollerWidth));
  EXPECT_EQ(pane->Columns()[1].width, shown() - 150);
  EXPECT_EQ(pane->GetPreferredWidth(), 80 + 420 + 70);
  LongPoint cell;
  EXPECT_TRUE(pane->PointToCell(LongPoint{3 * kLine + 1, 85}, cell));
  EXPECT_EQ(cell.v, 3);
  EXPECT_EQ(cell.h, 1);
  EXPECT_FALSE(pane->PointToCell(LongPoint{3 * kLine, 5000}, cell));
  EXPECT_EQ(cell.h, 3);
  LongRect rect;
  pane->CellToRect(LongPoint{2, 1}, rect);
  EXPECT_EQ(rect.left, 81);
  EXPECT_EQ(rect.right, 81 + pane->Columns()[1].width - 2);
  EXPECT_EQ(rect.top, 2 * kLine);
  EXPECT_EQ(rect.bottom, 3 * kLine - 1);
  EXPECT_TRUE(pane->HitSamePart(LongPoint{kLine + 1, 0}, LongPoint{2 * kLine - 1, 200}));
  EXPECT_FALSE(pane->HitSamePart(LongPoint{kLine - 1, 0}, LongPoint{kLine, 0}));
  // Widening the list's scroll pane widens the stretch column.
  const int16_t wide = pane->Columns()[1].width;
  scroll->ChangeSize(LongRect{0, 0, 0, 40}, false);
  EXPECT_EQ(pane->Columns()[1].width, wide + 40);
  // The scroller going and coming back: the column follows what the clip shows, by the
  // scroller's own width.
  scroll->AddRemoveScrollBars(false, true);
  EXPECT_EQ(pane->Columns()[1].width, wide + 40);
  scroll->AddRemoveScrollBars(false, false);
  EXPECT_EQ(shown(), 340 - 1);
  EXPECT_EQ(pane->Columns()[1].width, shown() - 150);
  scroll->AddRemoveScrollBars(false, true);
  EXPECT_EQ(pane->Columns()[1].width, wide + 40);
  EXPECT_EQ(pane->ColumnName(0), "Code");
  EXPECT_EQ(pane->ColumnName(3), "");
}

TEST_F(ListPaneTest, EmptyListDrawsStripesAndSeparatorsButNoText) {
  Make(0);
  Render();
  // 0xC000 of 0xFFFF comes to 192 of 255 in cairo's pixels.
  const uint32_t white = 0xFFFFFF, stripe = 0xF1F5FA, separator = 0xC0C0C0;
  // Row positions 0, 2 white; 1, 3 striped, below the (absent) rows too.
  EXPECT_EQ(Pixel(40, kLine / 2), white);
  EXPECT_EQ(Pixel(40, kLine + kLine / 2), stripe);
  EXPECT_EQ(Pixel(40, 3 * kLine + kLine / 2), stripe);
  EXPECT_EQ(Pixel(40, 2 * kLine + kLine / 2), white);
  EXPECT_EQ(Pixel(79, kLine / 2), separator);
  EXPECT_EQ(Pixel(79, kLine + kLine / 2), separator);
  // No text: every pixel of the first rows is one of the three colours.
  int others = 0;
  for (int y = 0; y < 4 * kLine; ++y)
    for (int x = 0; x < 260; ++x) {
      const uint32_t p = Pixel(x, y);
      others += p != white && p != stripe && p != separator;
    }
  EXPECT_EQ(others, 0);
  EXPECT_EQ(pane->prepared, 0);
  Shot("listpane-empty.png");
}

TEST_F(ListPaneTest, AnUnreadableRecordEndsTheRowsOfThatPassOnly) {
  Make(8);
  pane->unreadable = 3;
  Render();
  EXPECT_EQ(Pixel(75, kLine + 9), 0xF1F5FAu);      // row 1 drawn
  EXPECT_EQ(Pixel(75, 5 * kLine + 9), 0xFFFFFFu);  // row 5 never reached
  EXPECT_EQ(Pixel(79, 5 * kLine + 9), 0xC0C0C0u);  // the separators still drawn
  pane->unreadable = -1;
  pane->Refresh();
  Render();
  EXPECT_EQ(Pixel(75, 5 * kLine + 9), 0xF1F5FAu);
}

TEST_F(ListPaneTest, HighlightIsYellowWhileActiveAndGreyWhenNot) {
  Make(8);
  Highlight({1, 2});
  window->Activate();
  Render();
  EXPECT_EQ(Pixel(75, kLine + 2), 0xFFDD1Eu);
  EXPECT_EQ(Pixel(75, 2 * kLine + 2), 0xFFDD1Eu);
  EXPECT_EQ(Pixel(75, 3 * kLine + 2), 0xF1F5FAu);
  Shot("listpane-active.png");
  window->Deactivate();
  Render();
  EXPECT_EQ(Pixel(75, kLine + 2), 0xD0D0D0u);
  Shot("listpane-inactive.png");
}

TEST_F(ListPaneTest, OnlyVisibleRowsArePreparedAtTheTopAndAtTheEndOfAMillion) {
  constexpr int32_t kRows = 1000000;
  Make(kRows);
  pane->RefreshRect(LongRect{0, 0, 200, 300});
  cairo_surface_destroy(window->nativeWindow->RenderContent());
  const int32_t visible = 200 / kLine + 2;
  EXPECT_GT(pane->prepared, 0);
  EXPECT_LE(pane->prepared, visible);
  EXPECT_EQ(*pane->preparedRows.begin(), 0);
  pane->prepared = 0;
  pane->preparedRows.clear();
  pane->ScrollTo(LongPoint{kRows * kLine - 200, 0}, true);
  cairo_surface_destroy(window->nativeWindow->RenderContent());
  EXPECT_LE(pane->prepared, visible);
  ASSERT_FALSE(pane->preparedRows.empty());
  EXPECT_EQ(*pane->preparedRows.rbegin(), kRows - 1);
  EXPECT_GE(*pane->preparedRows.begin(), kRows - visible);
  EXPECT_EQ(pane->FirstVisibleRow(), (kRows * kLine - 200) / kLine);
  Shot("listpane-end-of-million.png");
}

TEST_F(ListPaneTest, FewChangedRowsRedrawOnlyTheirLines) {
  Make(200);
  Highlight({3});
  platform::NativeView* view = pane->nativeView;
  view->ClearDirty();
  Click(7);
  // Row 3 went off, row 7 came on: two lines.
  ASSERT_EQ(view->DirtyRects().size(), 2u);
  for (const platform::NRect& rect : view->DirtyRects()) EXPECT_EQ(rect.height, kLine);
  std::set<double> tops;
  for (const platform::NRect& rect : view->DirtyRects()) tops.insert(rect.y);
  EXPECT_EQ(tops, (std::set<double>{3 * kLine, 7 * kLine}));
  // 50 changed rows still go line by line; 51 redraw the pane.
  view->ClearDirty();
  Click(57, kShift);
  EXPECT_EQ(view->DirtyRects().size(), 50u);
  Highlight({7});
  view->ClearDirty();
  Click(58, kShift);
  EXPECT_EQ(view->DirtyRects().size(), 1u);
  view->ClearDirty();
  pane->DoCommand(3006);
  ASSERT_EQ(view->DirtyRects().size(), 1u);
  EXPECT_GE(view->DirtyRects()[0].height, 200.0);
}

// ---- Type select ----

class TypeSelectTest : public PaneTest<TypingPane> {
 protected:
  void Type(char key) { pane->KeyboardSelect(uint8_t(key), GetCurrentTicks()); }
  // Whole ticks: the fixture's tick is a little under a 60th of a second.
  void Wait(uint64_t ticks) { clock.AdvanceNanoseconds((ticks * 1'000'000'000 + 59) / 60); }
  void Idle() {
    int32_t sleep = 60;
    pane->Dawdle(sleep);
  }
};

TEST_F(TypeSelectTest, KeysInQuickSuccessionSearchOneGrowingPattern) {
  Make(5);
  pane->texts = {"cherry", "Banana", "apple", "abacus", "ABBA"};
  Type('a');
  Idle();
  Wait(37);
  Idle();
  EXPECT_TRUE(pane->patterns.empty());  // not yet due
  Wait(1);
  Idle();
  EXPECT_EQ(pane->patterns, (std::vector<std::string>{"a@"}));
  EXPECT_EQ(Rows(), (std::vector<int32_t>{2}));
  Wait(2);  // 40 ticks after the first key
  Type('b');
  Wait(38);
  Idle();
  EXPECT_EQ(pane->patterns, (std::vector<std::string>{"a@", "a@b@"}));
  // "@" matches the rest of the text wherever it stands.
  EXPECT_EQ(Rows(), (std::vector<int32_t>{2}));
  EXPECT_EQ(DirectorOf(window)->commands.back(), kItemMessage | kItem);
  // 77 ticks after the last key typing starts anew.
  Wait(39);
  Type('b');
  Wait(38);
  Idle();
  EXPECT_EQ(pane->patterns.back(), "b@");
  EXPECT_EQ(Rows(), (std::vector<int32_t>{1}));
  // No match changes nothing.
  Wait(100);
  Type('z');
  Wait(38);
  Idle();
  EXPECT_EQ(pane->patterns.back(), "z@");
  EXPECT_EQ(Rows(), (std::vector<int32_t>{1}));
}

TEST_F(TypeSelectTest, ATwentiethQuickKeyIsIgnored) {
  Make(2);
  for (int i = 0; i < 20; ++i) {
    Type(char('a' + i));
    Wait(1);
  }
  EXPECT_EQ(PToStd(pane->typeAhead.Typed()), "abcdefghijklmnopqrs");
}

TEST_F(TypeSelectTest, LeftAndRightStepAlphabeticallyAndWrap) {
  Make(4);
  pane->texts = {"fig", "pear", "apple", "kiwi"};
  struct Case {
    int32_t from;
    int key;
    int32_t to;
  };
  const Case cases[] = {
      {0, 29, 3}, {3, 29, 1}, {1, 29, 0},  // pear is the greatest: wrap to the first row
      {0, 28, 2}, {2, 28, 3},              // apple is the smallest: wrap to the last row
      {3, 28, 0},
  };
  for (const Case& c : cases) {
    Highlight({c.from});
    Key(c.key);
    EXPECT_EQ(Rows(), (std::vector<int32_t>{c.to})) << c.from << " key " << c.key;
  }
  // Without a selection the arrows do nothing.
  Highlight({});
  Key(29);
  EXPECT_TRUE(Rows().empty());
}

TEST_F(TypeSelectTest, SpaceIsADoubleClickOnTheSelection) {
  Make(4);
  pane->DoubleClickAccept(true);
  Highlight({1});
  Key(' ');
  EXPECT_EQ(DirectorOf(window)->keys, (std::vector<int>{3}));
  EXPECT_EQ(gClicks, 2);
  // While typed text is held Space goes to the list pane, which ignores it here.
  Key('k');
  Key(' ');
  EXPECT_EQ(DirectorOf(window)->keys, (std::vector<int>{3}));
}

}  // namespace
}  // namespace qs_test
