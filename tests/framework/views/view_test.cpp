// Views and panes: geometry, following a window's size, clicks, activation, tracking and
// tool tips.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/machineevent.h"
#include "framework/views/panorama.h"
#include "framework/views/view.h"
#include "framework/view_fixture.h"
#include "platform/events.h"

namespace qs_test {
namespace {

// Exercises panes in a window that is never put on a real screen, comparing the framework's own
// geometry with that of the native views beneath, since the two must move together. The helpers
// place a pane in an enclosure and read its position back in window coordinates; a pane subclass
// records clicks and can dispose of itself in the middle of one. Mouse and key tests feed a queue
// of events and a simulated button state, which are separate: tracking may find the queue empty
// while the button is still held. Points are written vertical first, rectangles as top, left,
// bottom, right.
CPane* NewPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
               int32_t h, int32_t v, uint8_t hSizing = 0, uint8_t vSizing = 2) {
  auto* pane = new CPane;
  pane->IPane(enclosure, supervisor, width, height, h, v, hSizing, vSizing);
  return pane;
}

// Where the pane's frame starts in window coordinates.
LongPoint WindowPosition(CPane* pane) {
  LongPoint p{pane->frame.top, pane->frame.left};
  pane->FrameToWind(p);
  return p;
}

TEST_F(ViewTest, APaneKnowsItsFrameOriginAndWhatItContains) {
  SnappingWindow* window = NewWindow(400, 300);
  CPane* pane = NewPane(window, window->GetSupervisor(), 100, 50, 10, 20);
  EXPECT_EQ(pane->frame.bottom, 50);
  EXPECT_EQ(pane->frame.right, 100);
  // An origin is the negated offset in the window: frame position 0 less -10 gives window position
  // 10.
  EXPECT_EQ(pane->hOrigin, -10);
  EXPECT_EQ(pane->vOrigin, -20);
  LongPoint p{20, 10};
  pane->WindToFrame(p);
  EXPECT_EQ(p.h, 0);
  EXPECT_EQ(p.v, 0);
  // The far corner, at 20 + 50 = 70 down and 10 + 100 = 110 across, still counts as inside; one
  // pixel further right does not.
  EXPECT_TRUE(pane->Contains(LongPoint{70, 110}));
  EXPECT_FALSE(pane->Contains(LongPoint{70, 111}));

  // Conversions round-trip, also through a nested pane's enclosure coordinates.
  CPane* inner = NewPane(pane, pane, 30, 20, 5, 7);
  // Left 2 plus the inner pane's 5 gives 7, and top 1 plus its 7 gives 8. The outer pane's offset
  // does not enter, as this conversion goes up one level only.
  LongRect r{1, 2, 3, 4};
  inner->FrameToEnclR(r);
  EXPECT_EQ(r.left, 7);
  EXPECT_EQ(r.top, 8);
  inner->EnclToFrameR(r);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 1);
  LongPoint q{3, 4};
  inner->FrameToWind(q);
  // The way to the window adds up both levels: the point's 4, the outer pane's 10 and the inner
  // one's 5.
  EXPECT_EQ(q.h, 4 + 10 + 5);
  EXPECT_EQ(q.v, 3 + 20 + 7);
  inner->WindToFrame(q);
  EXPECT_EQ(q.h, 4);
  EXPECT_EQ(q.v, 3);
  // The native views sit at the same places.
  EXPECT_EQ(pane->nativeView->Frame().x, 10);
  EXPECT_EQ(inner->nativeView->Frame().y, 7);
  EXPECT_EQ(inner->nativeView->ConvertToContent({0, 0}).x, 15);
}

TEST_F(ViewTest, PanesFollowAWindowGrowingToTheRightByTheirSizing) {
  struct Case {
    uint8_t sizing;
    int32_t left;
    int16_t width;
  };
  // The window grows by 40. Sizing 0 stays at 10, 1 moves with the right edge to 50, 5 keeps its
  // left and widens to 140, and 6 moves by half the growth, to 30.
  const Case cases[] = {{0, 10, 100}, {1, 50, 100}, {5, 10, 140}, {6, 30, 100}};
  SnappingWindow* window = NewWindow(400, 300);
  CBureaucrat* boss = window->GetSupervisor();
  // The same panes directly in the window and inside a pane that stretches with it.
  CPane* outer = NewPane(window, boss, 300, 200, 50, 50, 5, 5);
  std::vector<CPane*> direct, nested;
  for (const Case& c : cases) {
    direct.push_back(NewPane(window, boss, 100, 20, 10, 0, c.sizing, 2));
    nested.push_back(NewPane(outer, boss, 100, 20, 10, 0, c.sizing, 2));
  }
  // Changes the width only, so the vertical sizing, 2 for the test panes, has nothing to do.
  window->ChangeSize(440, 300);
  EXPECT_EQ(outer->width, 340);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(int(cases[i].sizing));
    EXPECT_EQ(WindowPosition(direct[i]).h, cases[i].left);
    EXPECT_EQ(direct[i]->width, cases[i].width);
    // The outer pane stays at 50 and takes up the whole 40 in its width, so its panes behave as
    // those in the window do, shifted by 50.
    EXPECT_EQ(WindowPosition(nested[i]).h, 50 + cases[i].left);
    EXPECT_EQ(nested[i]->width, cases[i].width);
    EXPECT_EQ(nested[i]->nativeView->Frame().x, cases[i].left);
    EXPECT_EQ(nested[i]->nativeView->Frame().width, cases[i].width);
  }
  // A pane that does not follow stays; shrinking back undoes the rest.
  direct[1]->doesNotFollow = 1;
  window->ChangeSize(400, 300);
  EXPECT_EQ(WindowPosition(direct[1]).h, 50);
  EXPECT_EQ(WindowPosition(nested[1]).h, 50 + 10);
}

TEST_F(ViewTest, PanesFollowAnEnclosureWhoseLeftEdgeMovesAndTheirNativeViewsWithThem) {
  struct Case {
    uint8_t sizing;
    int32_t left;  // in the window afterwards
    int16_t width;
  };
  // The enclosure at 50 gives up 30 at its left: held at the left a pane moves with the
  // edge, held at the right it stays, a stretching one gives up the 30.
  const Case cases[] = {{0, 90, 100}, {1, 240, 100}, {5, 90, 70}};
  SnappingWindow* window = NewWindow(400, 300);
  CBureaucrat* boss = window->GetSupervisor();
  CPane* outer = NewPane(window, boss, 300, 200, 50, 50, 5, 5);
  std::vector<CPane*> panes;
  // The pane held at the right starts at 190, ending 10 pixels short of the enclosure's right
  // edge; the others start 10 pixels from its left.
  for (const Case& c : cases) panes.push_back(NewPane(outer, boss, 100, 20, c.sizing == 1 ? 190 : 10, 0, c.sizing, 2));
  // This form takes a change for each edge, not a size: only the left edge moves, by 30, which
  // takes the enclosure from 50 to 80. The stretching pane then starts at 80 + 10 = 90 and keeps
  // 100 - 30 = 70 of its width.
  outer->ChangeSize(LongRect{0, 30, 0, 0}, false);
  EXPECT_EQ(WindowPosition(outer).h, 80);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(int(cases[i].sizing));
    EXPECT_EQ(WindowPosition(panes[i]).h, cases[i].left);
    EXPECT_EQ(panes[i]->width, cases[i].width);
    EXPECT_EQ(panes[i]->nativeView->ConvertToContent({0, 0}).x, cases[i].left) << "the native view is there too";
  }
}

TEST_F(ViewTest, InAPanoramaAStickyPaneStaysWhileTheContentScrolls) {
  SnappingWindow* window = NewWindow(400, 300);
  auto* panorama = new CPanorama;
  panorama->IPanorama(window, window->GetSupervisor(), 200, 160, 0, 0, 5, 5);
  // One vertical step is 16 pixels, so scrolling by 2 below moves the content by 32 while
  // position.v still counts 2.
  panorama->SetScales(1, 16);
  // The two panes start at the same height and differ in their vertical sizing: 4 sticks, 2
  // scrolls along.
  CPane* sticky = NewPane(panorama, panorama, 50, 16, 10, 32, 0, 4);
  CPane* moving = NewPane(panorama, panorama, 50, 16, 100, 32, 0, 2);
  panorama->Scroll(0, 2, false, false);
  EXPECT_EQ(WindowPosition(sticky).v, 32);
  EXPECT_EQ(WindowPosition(moving).v, 0);
  EXPECT_EQ(panorama->position.v, 2);
  // Natively the sticky pane moved down the content by what scrolled up.
  EXPECT_EQ(sticky->nativeView->Frame().y, 64);
  EXPECT_EQ(moving->nativeView->Frame().y, 32);
}

// Keeps the points it is clicked at, in its own frame coordinates, and can stand for a view that
// goes away while handling its click.
struct ClickRecorder : CPane {
  void DoClick(const LongPoint& point, CMachineEvent*) override {
    clicks.push_back(point);
    // Comes after the point is stored, so that no member is touched once the pane has been
    // disposed of.
    if (disposeOnClick) Dispose();
  }
  std::vector<LongPoint> clicks;
  bool disposeOnClick = false;
};

ClickRecorder* NewClickRecorder(CView* enclosure, int32_t h, int32_t v) {
  auto* pane = new ClickRecorder;
  pane->IPane(enclosure, enclosure, 50, 50, h, v, 0, 2);
  pane->SetWantsClicks(true);
  return pane;
}

TEST_F(ViewTest, TheLaterOfTwoOverlappingSubviewsTakesTheClick) {
  SnappingWindow* window = NewWindow(400, 300);
  ClickRecorder* container = NewClickRecorder(window, 0, 0);
  // The rectangle holds changes to the edges: the 50 × 50 container becomes 200 × 200, large
  // enough for the click at 120, 120 to miss both panes and still hit it.
  container->ChangeSize(LongRect{0, 0, 150, 150}, false);
  ClickRecorder* first = NewClickRecorder(container, 10, 10);
  ClickRecorder* second = NewClickRecorder(container, 30, 30);
  // The point lies in both panes, which span 10 to 60 and 30 to 80. The second, added later, gets
  // it as 40 - 30 = 10.
  container->DispatchClick(LongPoint{40, 40}, nullptr);
  EXPECT_TRUE(first->clicks.empty());
  ASSERT_EQ(second->clicks.size(), 1u);
  EXPECT_EQ(second->clicks[0].h, 10);  // in its frame coordinates
  EXPECT_EQ(CView::gLastViewHit, second);
  // Outside both the container itself takes it.
  container->DispatchClick(LongPoint{120, 120}, nullptr);
  // A count of one also shows that the first click was not passed to the container as well.
  EXPECT_EQ(container->clicks.size(), 1u);
}

TEST_F(ViewTest, AViewDisposedByItsOwnClickIsNoticed) {
  SnappingWindow* window = NewWindow(400, 300);
  ClickRecorder* container = NewClickRecorder(window, 0, 0);
  ClickRecorder* pane = NewClickRecorder(container, 0, 0);
  pane->disposeOnClick = true;
  container->DispatchClick(LongPoint{5, 5}, nullptr);
  // Both globals must be empty after the dispatch: a remembered hit would otherwise point at the
  // pane that has just gone.
  EXPECT_EQ(CView::gDisposeHACK, nullptr);
  EXPECT_EQ(CView::gLastViewHit, nullptr);
  EXPECT_EQ(container->CountSubviews(), 0);
}

TEST_F(ViewTest, ReactivatingAWindowRestoresExactlyTheActiveSubviews) {
  SnappingWindow* window = NewWindow(400, 300);
  CPane* list = NewPane(window, window->GetSupervisor(), 100, 100, 0, 0);
  CPane* field = NewPane(window, window->GetSupervisor(), 100, 20, 0, 120);
  CPane* hidden = NewPane(window, window->GetSupervisor(), 100, 20, 0, 150);
  hidden->Hide();
  window->Activate();
  // Switched off by itself while the window is active, this pane must be told apart later from the
  // field, which goes inactive only because its window does.
  list->Deactivate();
  window->Deactivate();
  EXPECT_FALSE(window->active);
  // The field counts as inactive along with its window, and the second activation must bring it
  // back but not the list.
  EXPECT_FALSE(field->IsActive());
  window->Activate();
  EXPECT_FALSE(list->active);
  EXPECT_TRUE(field->active);
  EXPECT_TRUE(field->IsActive());
  EXPECT_TRUE(DirectorOf(window)->active);
}

TEST_F(ViewTest, StillDownEndsOnceTheButtonIsUpEvenWithoutAnEvent) {
  SnappingWindow* window = NewWindow(400, 300);
  ClickRecorder* pane = NewClickRecorder(window, 10, 10);
  auto& mouse = platform::HeadlessCursors::Instance();
  mouse.SetMouseButtonDown(true);
  // Going through the dispatch, not DoClick, leaves gMouseDown set, as the tracking below needs.
  window->NthSubview(1)->DispatchClick(LongPoint{15, 15}, nullptr);
  ASSERT_TRUE(CPane::gMouseDown);

  // A drag is recorded in frame coordinates and tracking goes on.
  platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseDragged, 30, 25, 0));
  CMachineEvent event;
  EXPECT_TRUE(pane->StillDown(&event));
  EXPECT_EQ(pane->lastMouse.h, 20);
  EXPECT_EQ(pane->lastMouse.v, 15);
  // No event and the button still held: still down, with a drag at the mouse handed back.
  EXPECT_TRUE(pane->StillDown(&event));
  ASSERT_TRUE(event.event);
  EXPECT_EQ(event.event->type, platform::kLeftMouseDragged);
  // The release was lost: no event comes, but the button is up.
  mouse.SetMouseButtonDown(false);
  EXPECT_FALSE(pane->StillDown(nullptr));

  // A release that does come ends it too and records the point.
  CPane::gMouseDown = true;
  mouse.SetMouseButtonDown(true);
  platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseUp, 12, 11, 0));
  EXPECT_FALSE(pane->StillDown(nullptr));
  EXPECT_EQ(pane->lastMouse.h, 2);
}

TEST_F(ViewTest, WaitingForTheMouseToMoveEndsOnAMoveOrARelease) {
  SnappingWindow* window = NewWindow(400, 300);
  ClickRecorder* pane = NewClickRecorder(window, 10, 10);
  auto& mouse = platform::HeadlessCursors::Instance();
  mouse.SetMouseButtonDown(true);
  CPane::gMouseDown = true;
  // The window's content is at (100, 100) on the screen; the pane at (10, 10) in it.
  platform::SetMouseLocation({100 + 10 + 5, 100 + 10 + 5});
  // Two drags are queued, so that the waits below have events to wake up on; the position itself
  // comes from the mouse location.
  platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseDragged, 15, 15, 0));
  platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseDragged, 19, 15, 0));
  // Each pass reads the mouse: first still at the start, then 5 pixels right.
  EXPECT_FALSE(pane->GeneralWaitMouseMoved(LongPoint{5, 5}, 3, 3, 0));  // the ticks ran out
  // Now 9 across in the pane, 4 away from the start at 5 and so beyond the tolerance of 3.
  platform::SetMouseLocation({100 + 10 + 9, 100 + 10 + 5});
  EXPECT_TRUE(pane->GeneralWaitMouseMoved(LongPoint{5, 5}, 3, 3, 60));
  EXPECT_EQ(pane->lastMouse.h, 9);
  mouse.SetMouseButtonDown(false);
  // The mouse is still 4 pixels off, but with the button up the wait reports no move.
  EXPECT_FALSE(pane->GeneralWaitMouseMoved(LongPoint{5, 5}, 3, 3, 60));
}

TEST_F(ViewTest, ToolTipsTakeTheShortOrTheLongTextOfTheHelpString) {
  SnappingWindow* window = NewWindow(400, 300);
  CPane* pane = NewPane(window, window->GetSupervisor(), 100, 20, 0, 0);
  RecordingDirector* director = DirectorOf(window);
  // An exclamation mark ends the short text, and a semicolon separates the long text from the
  // words added when the pane is disabled.
  director->helpTexts[3 << 16 | 1] = "Save!Saves the entry;Nothing to save yet";
  director->helpTexts[4 << 16 | 1] = "Only a long text";
  pane->SetHasToolTip(3, 1);
  // Both numbers are packed into one: 3 in the upper 16 bits and 1 in the lower, 196609.
  EXPECT_EQ(pane->toolTip, 3 << 16 | 1);
  ASSERT_EQ(pane->nativeView->ToolTips().size(), 1u);
  EXPECT_EQ(pane->nativeView->ToolTips()[0].userData, 3 << 16 | 1);

  struct Case {
    int32_t id;
    bool command;
    bool enabled;
    const char* tip;
  };
  // Without the command key the short text is shown, whether or not the pane is enabled. With it
  // comes the long text, and on a disabled pane the reason after a space. A string with no
  // exclamation mark has no short text, and an id without a string gives an empty tip.
  const Case cases[] = {
      {3 << 16 | 1, false, true, "Save"},
      {3 << 16 | 1, false, false, "Save"},
      {3 << 16 | 1, true, true, "Saves the entry"},
      {3 << 16 | 1, true, false, "Saves the entry Nothing to save yet"},
      {4 << 16 | 1, false, true, ""},
      {4 << 16 | 1, true, true, "Only a long text"},
      {9 << 16 | 9, true, true, ""},
  };
  auto& keys = platform::HeadlessCursors::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip);
    keys.SetModifierFlags(c.command ? platform::kCommandKeyFlag : 0);
    if (c.enabled)
      pane->Enable();
    else
      pane->Disable();
    Str255 tip;
    pane->GetToolTipString(c.id, tip);
    // The tip is a Pascal string: byte 0 holds the length and the characters start at byte 1.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tip) + 1, tip[0]), c.tip);
  }
}

TEST_F(ViewTest, ARefreshMarksOnlyVisiblePanesAndHidingPassesDown) {
  SnappingWindow* window = NewWindow(400, 300);
  window->Show();
  CPane* outer = NewPane(window, window->GetSupervisor(), 200, 100, 0, 0);
  CPane* inner = NewPane(outer, outer, 50, 50, 0, 0);
  // A new pane may already be marked; clearing first makes sure the mark found below comes from
  // RefreshRect.
  inner->nativeView->ClearDirty();
  inner->RefreshRect(LongRect{0, 0, 10, 10});
  EXPECT_TRUE(inner->nativeView->NeedsDisplay());
  outer->Hide();
  EXPECT_FALSE(inner->visible);
  EXPECT_TRUE(inner->nativeView->IsHiddenOrHasHiddenAncestor());
  // Hiding may mark the view too, so it is cleared again before the refresh that must leave no
  // mark.
  inner->nativeView->ClearDirty();
  inner->RefreshRect(LongRect{0, 0, 10, 10});
  EXPECT_FALSE(inner->nativeView->NeedsDisplay());
  // The inner pane was never hidden itself, so it reappears with the outer one.
  outer->Show();
  EXPECT_TRUE(inner->visible);
}

}  // namespace
}  // namespace qs_test
