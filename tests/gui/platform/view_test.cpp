// Views as GTK drawing areas: their pixels on the screen, redrawing what is marked, and
// tool tips from the view's owner.
#include <memory>

#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"

namespace {

using namespace platform;

// Blue and red lie side by side on the content view and green is a child of red, so tests can tell
// nesting from plain placement.
class Views : public qs_gui::GtkTest {
 protected:
  void SetUp() override {
    window_ = std::make_unique<NativeWindow>(NRect{120, 120, 320, 200},
                                             kTitledWindow | kClosableWindow | kResizableWindow);
    blue_ = gw::AddPane(NRect{20, 20, 120, 80}, &blueClient_, window_->ContentView());
    redClient_.red = 0.9, redClient_.green = 0.1, redClient_.blue = 0.1;
    red_ = gw::AddPane(NRect{170, 30, 100, 120}, &redClient_, window_->ContentView());
    // A pane inside another, drawn over it.
    greenClient_.red = 0.1, greenClient_.green = 0.7, greenClient_.blue = 0.2;
    // In the content view's coordinates green covers x 180 to 220 and y 90 to 130, being offset by
    // red's origin of 170, 30.
    green_ = gw::AddPane(NRect{10, 60, 40, 40}, &greenClient_, red_.get());
  }

  // The views keep pointers to these clients, so the clients are declared first and outlive them;
  // green_ likewise goes before red_, its superview.
  gw::RecordingView blueClient_, redClient_, greenClient_;
  std::unique_ptr<NativeWindow> window_;
  std::unique_ptr<NativeView> blue_, red_, green_;
};

struct Pixel {
  int red, green, blue;
};
// Rows may be padded and pixels may carry alpha, hence the stride and channel count taken from the
// image. The point must lie inside the image.
Pixel PixelAt(GdkPixbuf* image, int x, int y) {
  const guchar* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                    x * gdk_pixbuf_get_n_channels(image);
  return {p[0], p[1], p[2]};
}

TEST_F(Views, PanePixelsAppearInTheScreenshotOfTheRealWindow) {
  gw::RecordingView background;  // the content view draws under the panes
  background.red = 0.85, background.green = 0.9, background.blue = 0.8;
  window_->ContentView()->SetClient(&background);
  ASSERT_TRUE(gw::ShowAndWait(*window_));
  std::string path = gw::OutputPath("views_panes.png");
  ASSERT_TRUE(gtk::WriteWindowPNG(*window_, path));
  GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(image), 320);
  EXPECT_EQ(gdk_pixbuf_get_height(image), 200);
  // The point 200, 110 lies in both red and green, so it shows which is on top; 5, 190 is outside
  // the three panes.
  Pixel blue = PixelAt(image, 80, 60), red = PixelAt(image, 250, 50);
  Pixel green = PixelAt(image, 200, 110), outside = PixelAt(image, 5, 190);
  // A colour part becomes a byte as part * 255, rounded: 0.8 gives 204, 0.2 gives 51, 0.9 gives
  // 230 and 0.7 gives 179.
  EXPECT_EQ(blue.blue, 204);
  EXPECT_EQ(blue.red, 51);
  EXPECT_EQ(red.red, 230);
  EXPECT_EQ(green.green, 179) << "the subview is drawn over its superview";
  EXPECT_EQ(outside.green, 230) << "the content view's own drawing outside the panes";
  EXPECT_EQ(outside.blue, 204);
  g_object_unref(image);
  EXPECT_GE(blueClient_.draws, 1);

  // A pane marked for redrawing is drawn again with what it shows now.
  int before = blueClient_.draws;
  blueClient_.red = 1, blueClient_.green = 0.8, blueClient_.blue = 0;
  // The rectangle is in the pane's own coordinates, so window x 20 to 80 is marked and 80 to 140
  // is not.
  blue_->SetNeedsDisplay(NRect{0, 0, 60, 80});
  window_->Peer()->DisplayIfNeeded();
  gw::Pump();
  EXPECT_GT(blueClient_.draws, before);
  ASSERT_TRUE(gtk::WriteWindowPNG(*window_, gw::OutputPath("views_redrawn.png")));
  image = gdk_pixbuf_new_from_file(gw::OutputPath("views_redrawn.png").c_str(), nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(PixelAt(image, 40, 60).green, 204) << "the marked part shows the new colour";
  // The new colour has no blue, so 204 here can only be left from the first drawing.
  EXPECT_EQ(PixelAt(image, 120, 60).blue, 204) << "the part not marked is as it was";
  g_object_unref(image);
  // The background client is a local and the window outlives this test's body, so the pointer is
  // taken back first.
  window_->ContentView()->SetClient(nullptr);
}

TEST_F(Views, HiddenAndMovedViewsFollowOnScreen) {
  ASSERT_TRUE(gw::ShowAndWait(*window_));
  GtkWidget* area = gw::WidgetOf(*red_);
  red_->SetHidden(true);
  EXPECT_FALSE(gtk_widget_get_visible(area));
  EXPECT_FALSE(gtk_widget_get_visible(gw::WidgetOf(*green_))) << "hidden with its superview";
  red_->SetHidden(false);
  red_->SetFrameOrigin({150, 40});
  gw::Pump();
  EXPECT_TRUE(gtk_widget_get_visible(gw::WidgetOf(*green_)));
  GtkAllocation allocation;
  gtk_widget_get_allocation(gw::WidgetOf(*green_), &allocation);
  // The allocation counts from the content, not from red: 150 + 10 across and 40 + 60 down.
  EXPECT_EQ(allocation.x, 160) << "the subview moved with its superview";
  EXPECT_EQ(allocation.y, 100);
}

// The tool tip window GTK shows, and its text; empty while none shows.
std::string ShownToolTip() {
  std::string text;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* at = toplevels; at; at = at->next) {
    GtkWidget* window = GTK_WIDGET(at->data);
    if (!gtk_widget_get_visible(window) || gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_POPUP)
      continue;
    // A std::function because the lambda calls itself by name; with several visible labels the
    // last one found gives the text.
    std::function<void(GtkWidget*)> find = [&](GtkWidget* widget) {
      if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget)) text = gtk_label_get_text(GTK_LABEL(widget));
      if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next) find(GTK_WIDGET(c->data));
        g_list_free(children);
      }
    };
    find(window);
  }
  // Only the list is freed; the windows in it belong to GTK.
  g_list_free(toplevels);
  return text;
}

TEST_F(Views, ToolTipsAnswerTheClientsText) {
  blue_->AddToolTip(NRect{0, 0, 60, 80}, 7);
  blue_->AddToolTip(NRect{60, 0, 60, 80}, 8);  // answers no text
  ASSERT_TRUE(gw::ShowAndWait(*window_));
  GdkWindow* area = gtk_widget_get_window(gw::WidgetOf(*blue_));
  gw::WarpTo(area, 20, 20);
  gw::PumpFor(20);
  // A second small move inside the same area gives GTK a motion after the one that entered the
  // pane.
  gw::WarpTo(area, 21, 21);
  ASSERT_TRUE(gw::PumpUntil([] { return !ShownToolTip().empty(); }, 3000));
  EXPECT_EQ(ShownToolTip(), "Seven's tip");
  ASSERT_FALSE(blueClient_.tipsAsked.empty());
  EXPECT_EQ(blueClient_.tipsAsked.back(), 7);
  gw::WarpTo(area, 90, 20);
  gw::PumpFor(20);
  gw::WarpTo(area, 91, 21);
  EXPECT_TRUE(gw::PumpUntil([&] { return blueClient_.tipsAsked.back() == 8; }, 3000));
  EXPECT_TRUE(gw::PumpUntil([] { return ShownToolTip().empty(); }, 3000)) << "no text, no tip";
}

}  // namespace
