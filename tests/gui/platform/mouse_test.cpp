// Clicks on GTK windows reach the view under the point, with GTK's click counting, and a
// tracking loop waits for drags and the release in a nested main loop.
#include <memory>

#include "gui/platform/window_support.h"

namespace {

using namespace platform;

// Puts button and motion events on the GDK windows of two panes side by side and checks which
// recording client hears of them, in which coordinates and with what click count. Events are only
// queued, so a test pumps the main loop until a count is reached, and often a little longer to
// catch a surplus event. Hover tests move the real pointer instead, and the tracking test runs a
// nested loop inside the mouse-down handler. The clients are declared before the window and the
// panes, so they outlive the views that point to them.
class MouseEvents : public qs_gui::GtkTest {
 protected:
  void SetUp() override {
    window_ = std::make_unique<NativeWindow>(NRect{100, 100, 300, 200},
                                             kTitledWindow | kClosableWindow | kResizableWindow);
    left_ = gw::AddPane(NRect{10, 10, 100, 80}, &leftClient_, window_->ContentView());
    right_ = gw::AddPane(NRect{150, 10, 100, 80}, &rightClient_, window_->ContentView());
    ASSERT_TRUE(gw::ShowAndWait(*window_));
  }
  // The pane's GDK window exists only once its widget is realized, so this is called after the
  // window is shown.
  static GdkWindow* Area(const NativeView& view) {
    return gtk_widget_get_window(gw::WidgetOf(view));
  }

  gw::RecordingView leftClient_, rightClient_;
  std::unique_ptr<NativeWindow> window_;
  std::unique_ptr<NativeView> left_, right_;
};

TEST_F(MouseEvents, SingleAndDoubleClicksReachTheViewUnderThePoint) {
  GdkWindow* area = Area(*right_);
  guint32 time = gw::NextTime(1000);
  gw::PutButton(area, 20, 30, 1, GDK_BUTTON_PRESS, time);
  gw::PutButton(area, 20, 30, 1, GDK_BUTTON_RELEASE, time + 40);
  // 150 ms later and one pixel away still counts as the second click of a double.
  gw::PutButton(area, 21, 31, 1, GDK_BUTTON_PRESS, time + 150);
  gw::PutButton(area, 21, 31, 1, GDK_2BUTTON_PRESS, time + 150);  // GTK's repeat of it
  gw::PutButton(area, 21, 31, 1, GDK_BUTTON_RELEASE, time + 190);
  gw::PutButton(area, 21, 31, 1, GDK_BUTTON_PRESS, time + 1500);  // too late for a double
  // Four press events are queued but three mouse-downs are expected, as GTK's repeat must not
  // count as a press.
  ASSERT_TRUE(gw::PumpUntil([&] { return rightClient_.downs.size() == 3; }));
  gw::PumpFor(30);
  ASSERT_EQ(rightClient_.downs.size(), 3u) << "one mouse-down per press";
  EXPECT_EQ(rightClient_.downs[0].clickCount, 1);
  EXPECT_EQ(rightClient_.downs[1].clickCount, 2);
  EXPECT_EQ(rightClient_.downs[2].clickCount, 1);
  EXPECT_EQ(rightClient_.downs[0].type, kLeftMouseDown);
  // The pane lies at 150, 10, so the point 20, 30 inside it is 170, 40 in the content.
  EXPECT_EQ(rightClient_.downs[0].x, 170) << "in content coordinates";
  EXPECT_EQ(rightClient_.downs[0].y, 40);
  EXPECT_EQ(rightClient_.points[0].x, 20) << "in the view's own";
  EXPECT_EQ(rightClient_.points[0].y, 30);
  EXPECT_NEAR(rightClient_.downs[1].timestamp - rightClient_.downs[0].timestamp, 0.150, 1e-6);
  EXPECT_TRUE(leftClient_.downs.empty());

  // A second press far from the first is a new click.
  gw::PutButton(area, 60, 60, 1, GDK_BUTTON_PRESS, time + 1600);
  ASSERT_TRUE(gw::PumpUntil([&] { return rightClient_.downs.size() == 4; }));
  // The press came only 100 ms after the last one, but 39 and 29 pixels away, so distance alone
  // makes it a new click.
  EXPECT_EQ(rightClient_.downs[3].clickCount, 1);
}

TEST_F(MouseEvents, RightClicksAreRightMouseDowns) {
  gw::Click(Area(*left_), 5, 6, 3);
  ASSERT_TRUE(gw::PumpUntil([&] { return leftClient_.downs.size() == 1; }));
  EXPECT_EQ(leftClient_.downs[0].type, kRightMouseDown);
  EXPECT_EQ(leftClient_.points[0].x, 5);
  EXPECT_EQ(leftClient_.points[0].y, 6);
  // Super held (the classic Control) comes along for the view bridge to read.
  gw::Click(Area(*left_), 5, 6, 1, GDK_SUPER_MASK);
  ASSERT_TRUE(gw::PumpUntil([&] { return leftClient_.downs.size() == 2; }));
  EXPECT_EQ(leftClient_.downs[1].type, kLeftMouseDown);
  EXPECT_EQ(leftClient_.downs[1].modifierFlags, kControlKeyFlag);
}

TEST_F(MouseEvents, APassThroughViewLeavesClicksToItsSuperview) {
  gw::RecordingView innerClient;
  innerClient.passThrough = true;
  auto inner = gw::AddPane(NRect{10, 10, 40, 40}, &innerClient, right_.get());
  // Lets the new pane get its GDK window before the click needs it.
  gw::Pump();
  ASSERT_NE(Area(*inner), nullptr);
  gw::Click(Area(*inner), 5, 5);
  ASSERT_TRUE(gw::PumpUntil([&] { return rightClient_.downs.size() == 1; }));
  EXPECT_TRUE(innerClient.downs.empty());
  // The inner view sits at 10, 10 in its superview, so 5, 5 becomes 15, 15.
  EXPECT_EQ(rightClient_.points[0].x, 15);
  EXPECT_EQ(rightClient_.points[0].y, 15);
  innerClient.passThrough = false;  // asked at each click
  gw::Click(Area(*inner), 5, 5);
  ASSERT_TRUE(gw::PumpUntil([&] { return innerClient.downs.size() == 1; }));
  EXPECT_EQ(rightClient_.downs.size(), 1u);
}

TEST_F(MouseEvents, MovesReachTheViewUnderThePointAndLeavingIsToldOnce) {
  // The real pointer moves: the X server sends the motion and crossing events.
  gw::WarpTo(Area(*left_), 10, 10);
  // The number of motion events for one warp is not fixed, so at least one is enough.
  ASSERT_TRUE(gw::PumpUntil([&] { return leftClient_.moves >= 1; }));
  gw::WarpTo(Area(*right_), 10, 10);
  ASSERT_TRUE(gw::PumpUntil([&] { return rightClient_.moves >= 1; }));
  EXPECT_EQ(leftClient_.exits, 1) << "the pointer went on to another view";
  EXPECT_EQ(rightClient_.exits, 0);
  // Out of the window, onto the desktop.
  gdk_device_warp(gw::Pointer(), gdk_screen_get_default(), 1800, 1000);
  ASSERT_TRUE(gw::PumpUntil([&] { return rightClient_.exits == 1; }));
  // Waits for a repeated exit, which the exact counts below would show.
  gw::PumpFor(30);
  EXPECT_EQ(rightClient_.exits, 1);
  EXPECT_EQ(leftClient_.exits, 1);
}

TEST_F(MouseEvents, AClickThatClosesItsWindowLeavesNothingBehind) {
  GdkWindow* area = Area(*right_);
  // The handler destroys the window while its own click is being delivered, so the code that
  // called it must not touch the window afterwards.
  rightClient_.onMouseDown = [&](const InputEvent&) { window_.reset(); };
  gw::Click(area, 10, 10);
  ASSERT_TRUE(gw::PumpUntil([&] { return !window_; }));
  gw::PumpFor(30);
  EXPECT_EQ(rightClient_.downs.size(), 1u);
  // The fixture still owns the pane, which outlives its window and must no longer refer to it.
  EXPECT_EQ(right_->Window(), nullptr);
}

TEST_F(MouseEvents, TrackingWaitsForDragsPeriodsAndTheRelease) {
  GdkWindow* area = Area(*right_);
  std::vector<int> seen;  // event types, -1 for a periodic turn
  std::vector<NPoint> where;
  rightClient_.onMouseDown = [&](const InputEvent&) {
    // Ten turns at most, so a lost release fails the test and does not hang it.
    for (int i = 0; i < 10; ++i) {
      InputEventRef next = NextTrackingEvent();
      seen.push_back(next ? next->type : -1);
      if (next) where.push_back({next->x, next->y});
      if (next && next->type == kLeftMouseUp) break;
    }
  };
  guint32 time = gw::NextTime(1000);
  gw::PutButton(area, 10, 10, 1, GDK_BUTTON_PRESS, time);
  // Queued right behind the press, so the tracking loop finds the drag first.
  gw::PutMotion(area, 30, 25, time + 10, GDK_BUTTON1_MASK);
  // The release comes after a few periodic turns.
  struct Later {
    GdkWindow* area;
    guint32 time;
  } later{area, time + 100};
  // The timer fires inside the tracking loop. Its data lives on this stack frame, which stays in
  // place while the pumping below waits for the release.
  g_timeout_add(80, [](gpointer data) -> gboolean {
    auto* l = static_cast<Later*>(data);
    gw::PutButton(l->area, 40, 35, 1, GDK_BUTTON_RELEASE, l->time, GDK_BUTTON1_MASK);
    return G_SOURCE_REMOVE;
  }, &later);
  ASSERT_TRUE(gw::PumpUntil([&] { return !seen.empty() && seen.back() == kLeftMouseUp; }));
  // Drag, one periodic turn and release make three, and the check must be fatal because seen[1] is
  // read below.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), kLeftMouseDragged);
  EXPECT_EQ(seen[1], -1) << "a periodic turn while nothing moves";
  EXPECT_EQ(where.front().x, 180);
  EXPECT_EQ(where.front().y, 35);
  EXPECT_EQ(where.back().x, 190);
  EXPECT_EQ(where.back().y, 45);
  // In 80 ms about three periodic turns fit, which with drag and release makes about five; eight
  // leaves room for a slow machine.
  EXPECT_LE(seen.size(), 8u) << "periodic turns come every 25 ms";
}

}  // namespace
