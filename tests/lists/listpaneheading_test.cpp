// A column heading over a real list pane through the glue between them, in a headless
// window: the heading's cells follow the pane's columns, and a border dragged or a title
// moved changes the pane's own widths, order and stretch column; the dragged column is
// the pane's drag indicator while the mouse is down and gone after the drop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/views/panorama.h"
#include "lists/heading_fixture.h"
#include "lists/listpane.h"
#include "lists/listpaneheading.h"
#include "platform/events.h"

namespace qs_test {
namespace {

// The pane that owns the heading and the list; it sorts nothing.
class Owner : public CPane, public HeadingSupervisor {
 public:
  HeadingListView* HeadingList() override { return view; }
  CSortBox* HeadingSortBox() override { return nullptr; }
  int16_t SelectColumn(int16_t) override { return -1; }
  void SetWindowMaxShrink(bool) override { ++shrinks; }
  void GetHighlight() override {}
  void ReapplyHighlight() override {}

  ListPaneHeadingView* view = nullptr;
  int shrinks = 0;
};

// Records the pane's drag indicator each time the heading sets the drag.
class WatchedView : public ListPaneHeadingView {
 public:
  void SetHeadingDrag(const ColumnDrag& drag) override {
    ListPaneHeadingView::SetHeadingDrag(drag);
    if (Pane() && Pane()->DragIndicatorShown()) shown.push_back(Pane()->DragIndicatorRect());
  }
  std::vector<LongRect> shown;
};

class PaneHeading : public HeadingMouseTest {
 protected:
  void SetUp() override {
    HeadingMouseTest::SetUp();
    window = NewWindow(400, 200);
    owner = new Owner;
    owner->IPane(window, DirectorOf(window), 400, 200, 0, 0, sizeELASTIC, sizeELASTIC);
    heading = new CHeading;
    heading->IHeading(owner, owner, owner, sizeELASTIC, false);
    auto* scroll = new CScrollPane;
    scroll->IScrollPane(owner, owner, 400, 181, 0, 19, sizeELASTIC, sizeELASTIC, false, false, false);
    pane = new CListPane;
    ColumnSet set{HeadingColumn(80, "Alpha"), HeadingColumn(60, "Beta"), HeadingColumn(100, "Gamma")};
    pane->IListPane(scroll, owner, nullptr, std::move(set), 3, 2, 18, 20, 1);
    view.SetPane(pane);
    owner->view = &view;
    window->Show();
    window->Activate();
  }

  // A press at h after the queued moves; the screen's mouse is at mouse when the heading
  // first looks.
  void Press(int32_t h, int32_t mouse) {
    MouseAt(mouse);
    Click(h);
  }

  SnappingWindow* window = nullptr;
  Owner* owner = nullptr;
  CListPane* pane = nullptr;
  WatchedView view;
};

TEST_F(PaneHeading, TheHeadingsCellsAreThePanesColumns) {
  EXPECT_EQ(heading->ColumnCount(), 3);
  // Gamma takes the width Alpha and Beta leave.
  LongRect interior;
  pane->enclosure->GetInterior(interior);
  EXPECT_EQ(HeadingWidths(pane->Columns()), (std::vector<int16_t>{80, 60, int16_t(interior.right - interior.left - 140)}));
  for (int16_t c = 0; c < 3; ++c) EXPECT_EQ(heading->CellRect(c).left, pane->ColumnLeft(c) + 1) << c;
  EXPECT_EQ(view.HeadingPane(), pane);
  // Without a pane the heading has nothing to show.
  view.SetPane(nullptr);
  EXPECT_EQ(heading->ColumnCount(), 0);
  EXPECT_EQ(view.HeadingStretch(), -1);
}

TEST_F(PaneHeading, ABorderDraggedResizesThePanesColumns) {
  // The border right of Alpha by +20: the stretch column, Gamma, gives the points.
  Move(90);
  Move(100);
  Release(100);
  const int16_t stretched = HeadingWidths(pane->Columns())[2];
  Press(80, 80);
  EXPECT_EQ(HeadingWidths(pane->Columns()), (std::vector<int16_t>{100, 60, int16_t(stretched - 20)}));
  EXPECT_EQ(heading->changed, 1);
  EXPECT_EQ(owner->shrinks, 1);
  EXPECT_EQ(pane->ColumnLeft(3), 140 + stretched);
}

TEST_F(PaneHeading, ATitleMovedReordersThePanesColumnsAndItsStretchColumnFollows) {
  // Alpha dragged from its middle to the right of Beta's middle: it lands before Gamma.
  Move(60);
  Move(130);
  Move(160);
  Release(160);
  const int16_t stretched = HeadingWidths(pane->Columns())[2];
  Press(40, 60);
  EXPECT_EQ(HeadingTitles(pane->Columns()), "BAG");
  EXPECT_EQ(HeadingWidths(pane->Columns()), (std::vector<int16_t>{60, 80, stretched}));
  EXPECT_EQ(pane->StretchColumn(), 2);
  EXPECT_EQ(heading->changed, 1);
  // The drag showed the column over the rows and left nothing behind.
  ASSERT_FALSE(view.shown.empty());
  EXPECT_EQ(view.shown.front().right - view.shown.front().left, 80);
  EXPECT_FALSE(pane->DragIndicatorShown());
  EXPECT_FALSE(view.HeadingDrag().shown);

  // Gamma, the stretch column, moved first: the stretch column is 0.
  heading->MoveColumn(2, 0);
  EXPECT_EQ(HeadingTitles(pane->Columns()), "GBA");
  EXPECT_EQ(pane->StretchColumn(), 0);
}

TEST_F(PaneHeading, TheDraggedColumnIsThePanesDragIndicator) {
  ColumnDrag drag;
  drag.shown = true;
  drag.column = LongRect{-20, 10, 180, 90};
  drag.insertion = LongRect{0, 139, 178, 141};
  view.SetHeadingDrag(drag);
  EXPECT_TRUE(pane->DragIndicatorShown());
  EXPECT_EQ(pane->DragIndicatorRect().left, 10);
  EXPECT_EQ(pane->DragIndicatorRect().right, 90);
  view.SetHeadingDrag(ColumnDrag{});
  EXPECT_FALSE(pane->DragIndicatorShown());
  EXPECT_FALSE(view.HeadingDrag().shown);
}

}  // namespace
}  // namespace qs_test
