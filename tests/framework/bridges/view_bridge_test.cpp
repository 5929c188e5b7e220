// The view bridge, driven through the native window: clicks and contextual clicks,
// clicks passed through to the enclosure, drawing (pixels, deferral, a failing pane),
// scroll snapping, cursors, tool tips and drops.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "framework/bridge_fixture.h"
#include "framework/views/desktop.h"
#include "framework/views/paneborder.h"
#include "framework/views/panorama.h"
#include "platform/pasteboard.h"

namespace qs_test {
namespace {

using Events = std::vector<std::string>;

// The pixel at (x, y) of the window's content as 0xRRGGBB.
uint32_t PixelAt(CWindow* window, int x, int y) {
  // Rendering runs a drawing pass over the panes, so every call of PixelAt may raise their draw
  // counts. The surface is the caller's to release.
  cairo_surface_t* surface = window->nativeWindow->RenderContent();
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  // The stride is in bytes and a pixel takes four of them. The mask drops the top byte, so an
  // opaque red of 0xFFFF0000 compares as 0xFF0000.
  uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
  // The data belongs to the surface, so the pixel has to be copied out before this.
  cairo_surface_destroy(surface);
  return pixel;
}

// The pane sits at (20, 30), so a click at (30, 45) in the window reaches it as (10, 15).
TEST_F(BridgeTest, ClicksReachThePaneWithTheirCountAndControlClickIsARightClick) {
  CWindow* window = NewBridgeWindow(300, 200);
  RecordingPane* pane = NewPane(window, 100, 50, 20, 30);
  Click(window, 30, 45);
  Click(window, 30, 45, 0, 2);
  EXPECT_EQ(pane->events, (Events{"click 1 at 10,15", "click 2 at 10,15"}));
  EXPECT_EQ(pane->lastMouse.h, 10);
  EXPECT_EQ(pane->lastMouse.v, 15);
  pane->events.clear();
  // A control click arrives as two calls, first DoClick with a count of 0 and then the menu. The
  // real right button below must give the same pair.
  Click(window, 31, 46, platform::kControlKeyFlag);
  window->nativeWindow->SendEvent(
      platform::MakeMouseEvent(platform::kRightMouseDown, 32, 47, 0));
  EXPECT_EQ(pane->events,
            (Events{"click 0 at 11,16", "menu", "click 0 at 12,17", "menu"}));
  Click(window, 250, 150);  // outside every pane
  EXPECT_EQ(pane->events.size(), 4u);
}

TEST_F(BridgeTest, APassThroughPaneLeavesPlainClicksToItsEnclosure) {
  CWindow* window = NewBridgeWindow(300, 200);
  RecordingPane* outer = NewPane(window, 200, 150, 10, 10);
  RecordingPane* inner = NewPane(outer, 50, 50, 30, 30);  // at (40, 40) in the window
  inner->optionFlag = 1;
  // The point lies in both panes: it is (5, 5) in the inner one and (35, 35) in the outer. With
  // the flag set, the outer pane gets it in its own coordinates.
  Click(window, 45, 45);
  EXPECT_EQ(outer->events, Events{"click 1 at 35,35"});
  EXPECT_TRUE(inner->events.empty());
  // The option key overrides the pass-through, and the outer pane must not get the click as well.
  Click(window, 45, 45, platform::kOptionKeyFlag);
  EXPECT_EQ(inner->events, Events{"click 1 at 5,5"});
  EXPECT_EQ(outer->events.size(), 1u);
  inner->optionFlag = 0;
  Click(window, 46, 46);
  EXPECT_EQ(inner->events.back(), "click 1 at 6,6");
}

// The pane covers 20 to 100 across and 30 to 90 down, so (60, 60) is inside it and (10, 10) is
// bare window.
TEST_F(BridgeTest, APaneDrawsItsPixelsUnlessItsWindowIsBeingDisposed) {
  CWindow* window = NewBridgeWindow(200, 120);
  RecordingPane* pane = NewPane(window, 80, 60, 20, 30);
  pane->SetBorder(new CPaneBorder);
  EXPECT_TRUE(window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/bridge_pane.png"));
  EXPECT_EQ(PixelAt(window, 60, 60), 0xFF0000u);
  EXPECT_NE(PixelAt(window, 10, 10), 0xFF0000u);
  EXPECT_EQ(pane->drawingNow, 0);
  int draws = pane->draws;
  // Only the flag is set; the window stays alive, which is why it can still be rendered. Draw must
  // not be called at all, as the unchanged count shows, and the flag is put back before the
  // fixture takes the window down.
  window->beingDisposed = 1;
  EXPECT_NE(PixelAt(window, 60, 60), 0xFF0000u);
  EXPECT_EQ(pane->draws, draws);
  window->beingDisposed = 0;
}

TEST_F(BridgeTest, APaneNotSafeToDrawIsDrawnAfterTheNextUrgentPass) {
  CWindow* window = NewBridgeWindow(200, 120);
  RecordingPane* pane = NewPane(window, 80, 60, 20, 30);
  pane->safe = false;
  // This pass is what puts the pane off: it skips Draw and marks both the pane and the desktop.
  EXPECT_NE(PixelAt(window, 60, 60), 0xFF0000u);
  EXPECT_EQ(pane->draws, 0);
  EXPECT_TRUE(pane->deferredRefresh);
  EXPECT_TRUE(desktop->deferredUpdatesPending);
  // Has to change before the loop runs, since the pane is asked again the next time it is to be
  // drawn.
  pane->safe = true;
  EXPECT_GT(RunLoop(), 0u);  // the urgent pass refreshes the panes put off
  EXPECT_FALSE(pane->deferredRefresh);
  EXPECT_FALSE(desktop->deferredUpdatesPending);
  // The urgent pass only marks the view as needing display. The drawing itself happens in the
  // PixelAt below, which brings the count to 1.
  EXPECT_TRUE(pane->nativeView->NeedsDisplay());
  EXPECT_EQ(PixelAt(window, 60, 60), 0xFF0000u);
  EXPECT_EQ(pane->draws, 1);
}

// Holds copies of the texts, because the hook is given bare character pointers that need not
// outlast the call.
struct QueuedAlert {
  std::string title, message;
  int32_t command;
};
// At namespace scope so that the hook, a lambda without captures, can reach it. It outlives a
// test, so the test using it clears it first.
std::vector<QueuedAlert> gQueuedAlerts;

TEST_F(BridgeTest, AnExceptionWhileDrawingQueuesAnUnrecoverableErrorAndDrawingGoesOn) {
  gQueuedAlerts.clear();
  gBridgeHooks.asynchronousAlertWithCommand = [](const char* title, const char* message,
                                                 int32_t command) {
    gQueuedAlerts.push_back({title, message, command});
  };
  CWindow* window = NewBridgeWindow(200, 120);
  RecordingPane* failing = NewPane(window, 80, 60, 10, 10);
  RecordingPane* next = NewPane(window, 80, 60, 100, 10);
  failing->throwInDraw = true;
  // One rendering pass covers both panes. The failing pane is the first one made and ends at 90
  // across; the point at 140 lies in the other.
  EXPECT_EQ(PixelAt(window, 140, 40), 0xFF0000u);  // the other pane is drawn all the same
  // An assertion that ends the test, because the lines below index the first alert.
  ASSERT_EQ(gQueuedAlerts.size(), 1u);
  EXPECT_EQ(gQueuedAlerts[0].title, "Unrecoverable Error");
  EXPECT_EQ(gQueuedAlerts[0].message, "the list went away");
  EXPECT_EQ(gQueuedAlerts[0].command, 1);
  // Draw was left by an exception, so these show that the bridge unwinds its drawing state on that
  // path too. A count left above zero would make the pane look as if it were still drawing.
  EXPECT_EQ(failing->drawingNow, 0);
  EXPECT_EQ(failing->hqDepth, 0);
  EXPECT_FALSE(failing->IsHQRendering());
  EXPECT_EQ(next->draws, 1);
}

// The unit is 16 pixels both ways. At 40, which is 2.5 units, the horizontal position goes down to
// 32 and the vertical one up to 48; at 39 both go to 32.
TEST_F(BridgeTest, SmallScrollsSnapToTheUnitAndLongOnesDoNot) {
  CWindow* window = NewBridgeWindow(400, 300);
  auto* scroll = new CScrollPane;
  scroll->IScrollPane(window, window->GetSupervisor(), 200, 161, 10, 10, 5, 5, true, true, false);
  auto* panorama = new CPanorama;
  panorama->IPanorama(scroll, scroll, 199, 160, 1, 1, 5, 5);
  panorama->SetScales(16, 16);
  panorama->SetBounds(LongRect{0, 0, 100, 100});
  scroll->InstallPanorama(panorama);
  platform::NativeScrollView* view = scroll->ScrollView();
  auto origin = [&] { return view->ContentView()->BoundsOrigin(); };
  view->UserScrollTo({40, 40});
  EXPECT_EQ(origin().x, 32);
  EXPECT_EQ(origin().y, 48);
  view->UserScrollTo({39, 39});
  EXPECT_EQ(origin().x, 32);
  EXPECT_EQ(origin().y, 32);
  // Moves 250 pixels down from 32, giving 282, which is no multiple of 16 and is kept. The
  // horizontal 5 is kept as well, although that part of the move is only 27 pixels.
  view->UserScrollTo({5, 32 + 250});
  EXPECT_EQ(origin().x, 5);
  EXPECT_EQ(origin().y, 282);
}

TEST_F(BridgeTest, TheCursorFollowsThePaneAndLeavingItClearsItsHighlight) {
  CWindow* window = NewBridgeWindow(300, 200);
  RecordingPane* pane = NewPane(window, 100, 50, 20, 30);
  window->nativeWindow->SendEvent(platform::MakeMouseEvent(platform::kMouseMoved, 30, 45, 0));
  // Lands outside the pane, which must tell it once that the mouse has left and bring back the
  // default cursor.
  window->nativeWindow->SendEvent(platform::MakeMouseEvent(platform::kMouseMoved, 250, 150, 0));
  EXPECT_EQ(pane->events, (Events{"cursor at 30,45", "unmouseover"}));
  EXPECT_EQ(platform::HeadlessCursors::Instance().CurrentCursor(), platform::Cursor{});
}

TEST_F(BridgeTest, TheFontPanelReachesThePaneAndMagnificationOnlyWhenItAsks) {
  CWindow* window = NewBridgeWindow(300, 200);
  RecordingPane* pane = NewPane(window, 100, 50, 20, 30);
  platform::ViewClient* client = pane->nativeView->Client();
  client->ChangeFont("DejaVu Sans", 13);
  // Dropped, since magnify is not set yet; only the 0.5 sent after it is set may show up. The font
  // change needs no such flag.
  client->Magnify(0.25);
  pane->magnify = 1;
  client->Magnify(0.5);
  EXPECT_EQ(pane->events, (Events{"font DejaVu Sans 0 13", "magnify 0.500000"}));
}

TEST_F(BridgeTest, ToolTipsShowThePanesText) {
  CWindow* window = NewBridgeWindow(300, 200);
  // The key packs the two numbers given to SetHasToolTip, 5 in the high 16 bits and 2 in the low
  // ones. Of the text, only the part before the exclamation mark is shown.
  Director(window)->helpTexts[5 << 16 | 2] = "Account!The account the entry posts to";
  RecordingPane* pane = NewPane(window, 100, 50, 20, 30);
  pane->SetHasToolTip(5, 2);
  ASSERT_EQ(pane->nativeView->ToolTips().size(), 1u);
  int32_t userData = pane->nativeView->ToolTips()[0].userData;
  EXPECT_EQ(pane->nativeView->Client()->ToolTip(userData, {10, 10}), "Account");
  // No help text is entered under this key, and the result is an empty tip.
  EXPECT_EQ(pane->nativeView->Client()->ToolTip(7 << 16, {10, 10}), "");
}

TEST_F(BridgeTest, ADropThePaneRefusesIsOfferedToTheWindow) {
  CWindow* window = NewBridgeWindow(300, 200);
  RecordingPane* pane = NewPane(window, 100, 50, 20, 30);
  platform::Pasteboard& pasteboard = platform::Pasteboard::General();
  platform::ViewClient* client = pane->nativeView->Client();
  // Both refuse: the pane is asked first, then the director, and the -1 comes back to the caller.
  EXPECT_EQ(client->PerformDrop(pasteboard), -1);
  EXPECT_EQ(Director(window)->drops, 1);
  Director(window)->dropAnswer = 0;
  // The pane refuses again and the director takes the drop, which is its second offer.
  EXPECT_EQ(client->PerformDrop(pasteboard), 0);
  pane->dropAnswer = 0;
  EXPECT_EQ(client->PerformDrop(pasteboard), 0);
  EXPECT_EQ(Director(window)->drops, 2);  // the pane took it
  EXPECT_EQ(pane->events, (Events{"drop", "drop", "drop"}));
}

}  // namespace
}  // namespace qs_test
