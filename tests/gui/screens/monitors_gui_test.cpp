// The GTK backend's screens on this display: the monitor GDK reports replaces the assumed
// one, and a window made beyond it is kept inside with everything GTK puts around it.
#include <gtk/gtk.h>

#include "gui/platform/window_support.h"

namespace {

class Monitors : public qs_gui::GtkTest {};

TEST_F(Monitors, TheScreensAreTheDisplaysMonitors) {
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &geometry);
  ASSERT_FALSE(platform::Screens().empty());
  const platform::Screen& main = platform::Screens().front();
  EXPECT_EQ(main.frame.width, geometry.width);
  EXPECT_EQ(main.frame.height, geometry.height);
  EXPECT_GE(main.visibleFrame.x, main.frame.x);
  EXPECT_LE(main.visibleFrame.MaxX(), main.frame.MaxX());
  EXPECT_LE(main.visibleFrame.MaxY(), main.frame.MaxY());
}

TEST_F(Monitors, AWindowMadeBeyondTheScreenShowsInside) {
  platform::NativeWindow window({2500, 1800, 700, 500},
                                platform::kTitledWindow | platform::kClosableWindow);
  window.KeepInWorkArea();
  ASSERT_TRUE(gw::ShowAndWait(window));
  GdkWindow* toplevel = gtk_widget_get_window(gw::ToplevelWidget(window));
  GdkRectangle frame{};
  gdk_window_get_frame_extents(toplevel, &frame);
  const platform::NRect& area = platform::Screens().front().visibleFrame;
  EXPECT_GE(frame.x, area.x);
  EXPECT_GE(frame.y, area.y);
  EXPECT_LE(frame.x + frame.width, area.MaxX());
  EXPECT_LE(frame.y + frame.height, area.MaxY());
  // The model knows where the content really is.
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_layout_get_bin_window(platform::gtk::ContentLayoutOf(window)), &x, &y);
  EXPECT_EQ(window.ContentRect().x, x);
  EXPECT_EQ(window.ContentRect().y, y);
}

}  // namespace
