// The column heading and the sort box in a headless window, over a small list pane and an
// owner that record what the heading asks of them: the borders that resize which columns,
// where a dragged title lands, how a move renumbers the stretch and sorted columns, what
// a click on a title sorts, how the sort box reverses, the cell looks handed to the theme,
// and a picture of the whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/heading_fixture.h"
#include "lists/headingcell.h"
#include "platform/themedraw.h"

namespace qs_test {
namespace {

TEST_F(Heading, SitsAboveTheListWithTheSortBoxAtTheRightEndOfItsRow) {
  // One point above and left of the owner, to 11 points short of its right edge.
  EXPECT_EQ(heading->width, 400 - 11 + 1);
  EXPECT_EQ(heading->height, 20);
  LongRect inOwner = heading->frame;
  heading->FrameToEnclR(inOwner);
  EXPECT_EQ(inOwner.top, -1);
  EXPECT_EQ(inOwner.left, -1);
  EXPECT_EQ(sortBox->width, 16);
  EXPECT_EQ(sortBox->height, 20);
  LongRect box = sortBox->frame;
  sortBox->FrameToEnclR(box);
  EXPECT_EQ(box.right, 400);
  EXPECT_EQ(box.top, -1);
  EXPECT_EQ(heading->selColumn, -1);
  EXPECT_EQ(heading->pressedColumn, -1);
  EXPECT_EQ(heading->clickable, 1);
  EXPECT_TRUE(heading->wantsClicks);

  // With a border: 9 points short, 21 high, and an 18 by 21 box.
  auto* bordered = new CHeading;
  bordered->IHeading(owner, owner, owner, sizeELASTIC, true);
  EXPECT_EQ(bordered->width, 400 - 9 + 1);
  EXPECT_EQ(bordered->height, 21);
  auto* box2 = new CSortBox;
  box2->ISortBox(owner, owner, owner->frame, false, true);
  EXPECT_EQ(box2->width, 18);
  EXPECT_EQ(box2->height, 21);
  EXPECT_FALSE(box2->ascending);
}

TEST_F(Heading, DraggingABorderResizesTheColumnsTheStretchColumnChooses) {
  struct Case {
    int16_t stretch;
    int32_t border;  // the heading's x of the border dragged
    std::vector<int32_t> moves;
    std::vector<int16_t> widths;
  };
  // Borders of 80, 60, 100, 50 lie at 80, 140 and 240.
  const Case cases[] = {
      // Stretch column 1, the border right of column 2 by +10: 1 wider, 3 narrower.
      {1, 240, {10}, {80, 70, 100, 40}},
      // The stretch column left of the border: it takes the change.
      {1, 240, {-30}, {80, 30, 100, 80}},
      // At the border: the two columns beside it.
      {2, 240, {10}, {80, 60, 110, 40}},
      // Right of the border: the column left of it and the stretch column.
      {3, 80, {10}, {90, 60, 100, 40}},
      // No stretch column: the two beside it.
      {-1, 140, {-20}, {80, 40, 120, 50}},
      // A move that would make a width negative is ignored; the last good one stands.
      {-1, 80, {30, 70, 20}, {100, 40, 100, 50}},
      {-1, 80, {-90}, {80, 60, 100, 50}},
      // Within two points of the border still takes it.
      {-1, 141, {5}, {80, 65, 95, 50}},
  };
  for (const Case& c : cases) {
    list->set = {HeadingColumn(80, "A"), HeadingColumn(60, "B"), HeadingColumn(100, "C"), HeadingColumn(50, "D")};
    list->stretch = c.stretch;
    heading->changed = 0;
    owner->shrinks = 0;
    for (size_t i = 0; i + 1 < c.moves.size(); ++i) Move(c.border + c.moves[i]);
    Release(c.border + c.moves.back());
    Click(c.border);
    EXPECT_EQ(HeadingWidths(list->set), c.widths) << c.stretch << " " << c.border << " " << c.moves.back();
    const std::vector<int16_t> unchanged{80, 60, 100, 50};
    EXPECT_EQ(heading->changed, HeadingWidths(list->set) != unchanged);
    EXPECT_EQ(owner->shrinks, 1);
    EXPECT_EQ(heading->resizing, 0);
    EXPECT_TRUE(owner->sorted.empty()) << "a border click sorts nothing";
  }
}

TEST_F(Heading, AColumnSqueezedToNothingLeftOfTheStretchColumnGivesItsBorderToTheNext) {
  list->set = {HeadingColumn(80, "A"), HeadingColumn(0, "B"), HeadingColumn(100, "C"), HeadingColumn(50, "D")};
  auto cursorAt = [&](int32_t h) {
    platform::NPoint at = InWindow(h, 10);
    heading->AdjustCursor(LongPoint{int32_t(at.y), int32_t(at.x)});
    return platform::HeadlessCursors::Instance().CurrentCursor().standard;
  };
  using platform::StandardCursor;
  struct Case {
    int16_t stretch;
    int32_t h;
    StandardCursor cursor;
  };
  const Case cases[] = {
      {2, 78, StandardCursor::ResizeLeftRight},  // column 1's border, not column 0's
      {2, 81, StandardCursor::ResizeLeftRight},
      {2, 82, StandardCursor::Arrow},
      {2, 77, StandardCursor::Arrow},
      {2, 180, StandardCursor::ResizeLeftRight},
      {2, 150, StandardCursor::Arrow},
      {-1, 80, StandardCursor::ResizeLeftRight},
      {0, 80, StandardCursor::ResizeLeftRight},
      {2, 300, StandardCursor::Arrow},  // past the last column
  };
  for (const Case& c : cases) {
    list->stretch = c.stretch;
    EXPECT_EQ(cursorAt(c.h), c.cursor) << c.stretch << " " << c.h;
  }

  // Stretch column 2: the zone at 80 is column 1's, so dragging it pulls column 1 out of
  // column 2 and column 0 keeps its width.
  list->stretch = 2;
  Release(95);
  Click(80);
  EXPECT_EQ(HeadingWidths(list->set), (std::vector<int16_t>{80, 15, 85, 50}));
  // Stretch column 0: the zone is column 0's own, and column 1 cannot go below nothing.
  list->set[1].width = 0;
  list->set[2].width = 100;
  list->stretch = 0;
  Release(95);
  Click(80);
  EXPECT_EQ(HeadingWidths(list->set), (std::vector<int16_t>{80, 0, 100, 50}));
  Release(65);
  Click(80);
  EXPECT_EQ(HeadingWidths(list->set), (std::vector<int16_t>{65, 15, 100, 50}));

  // While a resize runs the cursor is left alone.
  heading->resizing = 1;
  platform::HeadlessCursors::Instance().Reset();
  cursorAt(80);
  EXPECT_EQ(platform::HeadlessCursors::Instance().CursorChanges(), 0);
}

TEST_F(Heading, InsertionPointsFollowTheHalfWaysOfTheColumns) {
  // Columns 80, 60, 100, 50: left edges 0, 80, 140, 240; total 290.
  const LongRect dragRect{-20, 0, 180, 60};
  struct Case {
    int32_t x;
    int16_t dragged;
    int16_t position;
    LongRect indicator;  // empty: none shown
  };
  const LongRect none{};
  const Case cases[] = {
      {-40, 2, 0, {0, 1, 178, 2}},  // half of 80 before the first column; at least 1 and 2
      {-41, 2, -1, none},
      {40, 2, 0, {0, 1, 178, 2}},
      {41, 2, 1, {0, 79, 178, 81}},
      {110, 2, 1, {0, 79, 178, 81}},
      {111, 0, 2, {0, 139, 178, 141}},
      {265, 0, 3, {0, 239, 178, 241}},
      {266, 0, 4, {0, 289, 178, 291}},  // beyond every column: the end
      {1000, 0, 4, {0, 289, 178, 291}},
      // The dragged column's own place, or the one after it, moves nothing.
      {50, 1, 1, none},
      {150, 1, 2, none},
      {300, 3, 4, none},
  };
  for (const Case& c : cases) {
    LongRect indicator{1, 1, 1, 1};
    EXPECT_EQ(heading->CalculateInsertionPoint(c.x, dragRect, indicator, c.dragged), c.position) << c.x;
    EXPECT_EQ(indicator.top, c.indicator.top) << c.x;
    EXPECT_EQ(indicator.left, c.indicator.left) << c.x;
    EXPECT_EQ(indicator.bottom, c.indicator.bottom) << c.x;
    EXPECT_EQ(indicator.right, c.indicator.right) << c.x;
  }
  // The indicator stays inside a heading narrower than the columns.
  heading->ChangeSize(LongRect{0, 0, 0, -(heading->width - 200)}, false);
  LongRect indicator;
  EXPECT_EQ(heading->CalculateInsertionPoint(266, dragRect, indicator, 0), 4);
  EXPECT_EQ(indicator.left, 289);
  EXPECT_EQ(indicator.right, 199);
}

TEST_F(Heading, MovingAColumnRenumbersTheStretchAndSortedColumns) {
  struct Case {
    int16_t from, to;
    int16_t selected, stretch;
    const char* order;
    int16_t selectedAfter, stretchAfter;
  };
  const Case cases[] = {
      {0, 2, 1, 0, "BACD", 0, 1},  // 0 before 2 lands at 1
      {0, 2, 2, 3, "BACD", 2, 3},
      {3, 0, 0, 3, "DABC", 1, 0},
      {3, 1, 2, 1, "ADBC", 3, 2},
      {1, 4, 2, 1, "ACDB", 1, 3},
      {1, 4, 3, -1, "ACDB", 2, -1},
      {2, 2, 2, 2, "ABCD", 2, 2},     // before itself: no change
      {2, 3, 1, 2, "ABCD", 1, 2},     // before the next: no change either
      {0, 5, 0, 0, "ABCD", 0, 0},     // out of range: nothing
  };
  for (const Case& c : cases) {
    list->set = {HeadingColumn(10, "A"), HeadingColumn(20, "B"), HeadingColumn(30, "C"), HeadingColumn(40, "D")};
    list->stretch = c.stretch;
    heading->selColumn = c.selected;
    owner->sorted.clear();
    heading->MoveColumn(c.from, c.to);
    EXPECT_EQ(HeadingTitles(list->set), c.order) << c.from << "→" << c.to;
    EXPECT_EQ(heading->selColumn, c.selectedAfter) << c.from << "→" << c.to;
    EXPECT_EQ(list->stretch, c.stretchAfter) << c.from << "→" << c.to;
    bool moved = std::string(c.order) != "ABCD" || c.to <= 4;
    EXPECT_EQ(owner->sorted, moved ? std::vector<int16_t>{c.selectedAfter} : std::vector<int16_t>{})
        << "sorted again by the renumbered column";
  }
  // A heading that does not sort does not sort again; nor does an unsorted one.
  heading->clickable = 0;
  heading->selColumn = 1;
  owner->sorted.clear();
  heading->MoveColumn(0, 2);
  heading->clickable = 1;
  heading->selColumn = -1;
  heading->MoveColumn(0, 2);
  EXPECT_TRUE(owner->sorted.empty());
}

TEST_F(Heading, ClickingATitleSortsByItAndClickingTheSortedOneReversesThroughTheSortBox) {
  // Column 2 (Gamma) spans 141 to 241.
  Release(150);
  Click(150);
  EXPECT_EQ(owner->sorted, std::vector<int16_t>{2});
  EXPECT_EQ(heading->selColumn, 2);
  EXPECT_EQ(owner->highlightsTaken, 1);
  EXPECT_EQ(owner->highlightsReapplied, 1);
  EXPECT_EQ(heading->pressedColumn, -1);
  EXPECT_TRUE(owner->commands.empty());
  EXPECT_EQ(CBureaucrat::GetGopher(), list) << "the list takes the keys after a click in its heading";

  // The sorted title again: the sort box turns to descending and says so, then back.
  Release(200);
  Click(150);
  EXPECT_FALSE(sortBox->ascending);
  EXPECT_EQ(owner->commands, std::vector<int32_t>{CSortBox::kSortDescending});
  Move(145, 12);  // a small move stays a click
  Release(160, 15);
  MouseAt(145, 12);
  Click(150);
  EXPECT_TRUE(sortBox->ascending);
  EXPECT_EQ(owner->commands, (std::vector<int32_t>{87357, 87356}));
  EXPECT_EQ(owner->sorted, std::vector<int16_t>{2});
  EXPECT_EQ(owner->highlightsReapplied, 3);

  // Released outside the title, or in a heading that does not sort: nothing.
  Release(100);
  Click(150);
  heading->clickable = 0;
  Release(150);
  Click(150);
  Release(30);
  Click(30);
  EXPECT_EQ(owner->sorted, std::vector<int16_t>{2});
  EXPECT_EQ(owner->commands.size(), 2u);
  // Past the last column there is no title to click.
  heading->clickable = 1;
  Release(350);
  Click(350);
  EXPECT_EQ(owner->sorted, std::vector<int16_t>{2});
  // A disabled heading takes no clicks.
  heading->Disable();
  Release(30);
  Click(30);
  EXPECT_EQ(owner->sorted, std::vector<int16_t>{2});
}

TEST_F(Heading, ATitleDraggedPastTheSlopMovesItsColumnInsteadOfSorting) {
  heading->ChangeSelColumn(3);
  // Column 0 (Alpha) taken from 20 to past the middle of column 2: it lands at index 1.
  MouseAt(40);
  Move(40);
  Move(120);
  Move(160);
  Release(160);
  Click(20);
  EXPECT_EQ(HeadingTitles(list->set), "BAGD");
  EXPECT_EQ(heading->changed, 1);
  EXPECT_EQ(list->rowCachesCleared, 1);
  EXPECT_EQ(owner->sorted, std::vector<int16_t>{3}) << "sorted again by the same column, not by the dragged one";
  EXPECT_EQ(heading->selColumn, 3);
  EXPECT_EQ(owner->highlightsTaken, 0);
  EXPECT_EQ(heading->resizing, 0);
  // The indicator showed the column under the mouse with the drag cursor, then went.
  ASSERT_GE(list->drags.size(), 3u);
  EXPECT_TRUE(list->drags.front().shown);
  EXPECT_EQ(list->drags.front().column.left, 1);
  EXPECT_EQ(list->drags.front().column.right, 81);
  EXPECT_EQ(list->drags.front().column.top, -20);
  EXPECT_EQ(list->cursors.front().standard, platform::StandardCursor::OpenHand);
  const ColumnDrag& during = list->drags[list->drags.size() - 2];
  EXPECT_EQ(during.column.left, 1 + 140);
  EXPECT_EQ(during.insertion.left, 139) << "before column 2";
  EXPECT_FALSE(list->drags.back().shown);
  EXPECT_FALSE(list->drag.shown);
  EXPECT_EQ(platform::HeadlessCursors::Instance().CurrentCursor().standard, platform::StandardCursor::Arrow);

  // Dragged past the slop and back to its own place: neither a move nor a sort.
  heading->changed = 0;
  owner->sorted.clear();
  list->drags.clear();
  MouseAt(60);
  Move(60);
  Release(20);
  Click(20);
  EXPECT_EQ(HeadingTitles(list->set), "BAGD");
  EXPECT_EQ(heading->changed, 0);
  EXPECT_TRUE(owner->sorted.empty());
  EXPECT_FALSE(list->drags.empty());

  // A move that leaves the heading's height first stays a click, released outside.
  MouseAt(60, 40);
  Move(60, 40);
  Release(60, 40);
  Click(20);
  EXPECT_TRUE(owner->sorted.empty());
  EXPECT_EQ(HeadingTitles(list->set), "BAGD");
}

TEST_F(Heading, TheSortBoxReversesOnAReleaseInsideAndIgnoresOthers) {
  auto clickBox = [&](int32_t releaseH) {
    LongPoint at{10, releaseH};
    sortBox->FrameToWind(at);
    platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseUp, at.h, at.v, 0));
    CPane::gMouseDown = true;
    sortBox->DoClick(LongPoint{10, 8}, nullptr);
    EXPECT_EQ(sortBox->pressed, 0);
  };
  clickBox(8);
  EXPECT_FALSE(sortBox->ascending);
  clickBox(8);
  EXPECT_TRUE(sortBox->ascending);
  clickBox(-30);  // released beside it
  EXPECT_TRUE(sortBox->ascending);
  EXPECT_EQ(owner->commands, (std::vector<int32_t>{87357, 87356}));
  // Setting the direction sends nothing; a quasi hit sends as a click would.
  sortBox->SetAscending(false);
  sortBox->QuasiHit();
  EXPECT_TRUE(sortBox->ascending);
  EXPECT_EQ(owner->commands, (std::vector<int32_t>{87357, 87356, 87356}));
  // Disabled, or in a window behind, it takes no clicks.
  sortBox->Disable();
  clickBox(8);
  sortBox->Enable();
  window->Deactivate();
  clickBox(8);
  EXPECT_EQ(owner->commands.size(), 3u);
}

struct HeaderCall {
  platform::ColumnHeaderLook look;
  platform::NRect box;
};
std::vector<HeaderCall> gHeaderCalls;
void RecordHeader(cairo_t*, const platform::NRect& box, const platform::ColumnHeaderLook& look) {
  gHeaderCalls.push_back({look, box});
}

TEST_F(Heading, HeaderCellsTakeTheirLookFromPressedSelectedAndActive) {
  using S = platform::ColumnHeaderState;
  struct Case {
    bool pressed, selected, active;
    S state;
    bool on;
  };
  const Case cases[] = {
      {false, false, true, S::Active, false}, {false, true, true, S::Active, true},
      {true, false, true, S::Active, true},   {true, true, true, S::Pressed, true},
      {false, false, false, S::Inactive, false}, {false, true, false, S::Inactive, false},
      {true, false, false, S::Inactive, true}, {true, true, false, S::Inactive, true},
  };
  platform::SetColumnHeaderPainter(RecordHeader);
  // Nothing without high-quality drawing.
  gHeaderCalls.clear();
  DrawStdColumnHead(heading, LongRect{0, 10, 20, 50}, false, false, true);
  EXPECT_TRUE(gHeaderCalls.empty());
  heading->UseHQRendering(true);
  for (const Case& c : cases) {
    gHeaderCalls.clear();
    DrawStdColumnHead(heading, LongRect{0, 10, 20, 50}, c.pressed, c.selected, c.active);
    ASSERT_EQ(gHeaderCalls.size(), 1u);
    EXPECT_EQ(gHeaderCalls[0].look.state, c.state) << c.pressed << c.selected << c.active;
    EXPECT_EQ(gHeaderCalls[0].look.on, c.on) << c.pressed << c.selected << c.active;
    // A point wider on the left, a point shorter.
    EXPECT_EQ(gHeaderCalls[0].box.x, 9);
    EXPECT_EQ(gHeaderCalls[0].box.width, 41);
    EXPECT_EQ(gHeaderCalls[0].box.height, 19);
  }
  // The heading: the sorted column marked, the pressed one pushed in, zero-width columns
  // skipped, the rest of the row one empty cell; a heading that does not sort looks dim.
  list->set[1].width = 0;
  heading->selColumn = 2;
  heading->pressedColumn = 3;
  gHeaderCalls.clear();
  heading->Draw(heading->frame);
  ASSERT_EQ(gHeaderCalls.size(), 4u);
  EXPECT_FALSE(gHeaderCalls[0].look.on);
  EXPECT_EQ(gHeaderCalls[1].look.state, S::Active);
  EXPECT_TRUE(gHeaderCalls[1].look.on);
  EXPECT_EQ(gHeaderCalls[1].box.x, 80);
  EXPECT_EQ(gHeaderCalls[2].look.state, S::Pressed);
  EXPECT_EQ(gHeaderCalls[3].box.x, 230);
  EXPECT_FALSE(gHeaderCalls[3].look.on);
  heading->clickable = 0;
  gHeaderCalls.clear();
  heading->Draw(heading->frame);
  for (const HeaderCall& call : gHeaderCalls) EXPECT_EQ(call.look.state, S::Inactive);
  // A window behind shows the backdrop look.
  window->Deactivate();
  gHeaderCalls.clear();
  sortBox->UseHQRendering(true);
  sortBox->Draw(sortBox->frame);
  ASSERT_EQ(gHeaderCalls.size(), 1u);
  EXPECT_TRUE(gHeaderCalls[0].look.backdrop);
  EXPECT_EQ(gHeaderCalls[0].look.state, S::Active);
  sortBox->UseHQRendering(false);
  heading->UseHQRendering(false);
  platform::SetColumnHeaderPainter(nullptr);

  // Turning active or inactive redraws both, once per change.
  auto redrawn = [&] {
    bool both = heading->nativeView->NeedsDisplay() && sortBox->nativeView->NeedsDisplay();
    heading->nativeView->ClearDirty();
    sortBox->nativeView->ClearDirty();
    return both;
  };
  redrawn();
  window->Activate();
  EXPECT_TRUE(redrawn());
  heading->Activate();
  sortBox->Activate();
  EXPECT_FALSE(redrawn());
  window->Deactivate();
  EXPECT_TRUE(redrawn());
}

TEST_F(Heading, DrawsOnlyTheTitlesInTheAreaAskedFor) {
  // Columns 80, 60, 100 and 50 wide: cells from 0, 80, 140 and 240; past 290 the row's empty
  // cell, drawn whatever the area.
  struct Case {
    int32_t left, right;
    std::vector<double> drawn;
  };
  const Case cases[] = {
      {0, 400, {0, 80, 140, 240, 290}},
      {0, 79, {0, 290}},
      {80, 80, {0, 80, 290}},  // a border point belongs to both cells
      {150, 200, {140, 290}},
      {240, 240, {140, 240, 290}},
      {239, 239, {140, 290}},
      {300, 400, {290}},
  };
  platform::SetColumnHeaderPainter(RecordHeader);
  heading->UseHQRendering(true);
  for (const Case& c : cases) {
    gHeaderCalls.clear();
    heading->Draw(LongRect{heading->frame.top, c.left, heading->frame.bottom, c.right});
    std::vector<double> drawn;
    for (const HeaderCall& call : gHeaderCalls) drawn.push_back(call.box.x);
    EXPECT_EQ(drawn, c.drawn) << c.left << "-" << c.right;
  }
  heading->UseHQRendering(false);
  platform::SetColumnHeaderPainter(nullptr);
}

TEST_F(Heading, LeavesAPictureOfASortedHeadingWithItsSortBoxAndADraggedColumn) {
  list->stretch = 3;
  heading->ChangeSelColumn(1);
  sortBox->SetAscending(false);
  EXPECT_TRUE(window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/heading-sorted.png"));
  ColumnDrag drag;
  drag.shown = true;
  LongRect visible;
  list->GetVisibleFrame(visible);
  drag.column = LongRect{visible.top - 20, 101, visible.bottom, 181};
  drag.insertion = LongRect{visible.top, 239, visible.bottom - 2, 241};
  list->SetHeadingDrag(drag);
  heading->Refresh();
  EXPECT_TRUE(window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/heading-drag.png"));
}

}  // namespace
}  // namespace qs_test
