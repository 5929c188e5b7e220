// The column heading and the sort box under GTK: the theme draws the header cells (the
// sorted column differs from the others, and the picture is left to look at), and the
// user's own clicks and drags, as the X server sends them, sort by a title, reverse
// through the sort box and resize the columns beside a border.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "gui/platform/control_harness.h"
#include "lists/heading_fixture.h"
#include "platform/clock.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

class GtkHeading : public Heading {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    Heading::SetUp();
    platform::SetClock(nullptr);  // tracking waits in real time here
    ASSERT_TRUE(gw::ShowAndWait(*window->nativeWindow));
  }
  GtkWidget* HeadingWidget() { return gw::WidgetOf(*heading->nativeView); }
  GtkWidget* SortBoxWidget() { return gw::WidgetOf(*sortBox->nativeView); }
  // The X server's point of the heading's frame point, in the GDK window under it.
  GdkWindow* Aim(int32_t h, int32_t v, double* wx, double* wy) {
    return qs_gui::PointAt(HeadingWidget(), h, v, wx, wy);
  }
};

// The picture's pixel at a window point, as 0xRRGGBB.
uint32_t PixelAt(cairo_surface_t* image, int x, int y) {
  const unsigned char* data = cairo_image_surface_get_data(image);
  uint32_t argb = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(image) + x * 4);
  return argb & 0xFFFFFF;
}

TEST_F(GtkHeading, TheThemeDrawsTheSortedTitleApartAndLeavesAPicture) {
  list->stretch = 3;
  heading->ChangeSelColumn(1);
  sortBox->SetAscending(false);
  gw::PumpFor(100);
  std::string path = gw::OutputPath("heading-gtk.png");
  ASSERT_TRUE(window->nativeWindow->WritePNG(path));
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  // Beta (80 to 140) is sorted; Alpha and Gamma are not. Sampled where no title is drawn.
  uint32_t alpha = PixelAt(image, 70, 3), beta = PixelAt(image, 130, 3), gamma = PixelAt(image, 150, 3);
  EXPECT_EQ(alpha, gamma);
  EXPECT_NE(alpha, beta) << "the sorted column looks different";
  cairo_surface_destroy(image);
}

TEST_F(GtkHeading, TheUsersClicksSortByATitleAndReverseThroughTheSortBox) {
  double wx, wy;
  GdkWindow* target = Aim(180, 10, &wx, &wy);  // Gamma
  ASSERT_NE(target, nullptr);
  gw::Click(target, wx, wy);
  ASSERT_TRUE(gw::PumpUntil([&] { return !owner->sorted.empty(); }));
  EXPECT_EQ(owner->sorted, std::vector<int16_t>{2});
  EXPECT_EQ(heading->selColumn, 2);
  // Again on the sorted title: the sort box reverses and says so.
  target = Aim(200, 10, &wx, &wy);
  gw::Click(target, wx, wy);
  ASSERT_TRUE(gw::PumpUntil([&] { return !owner->commands.empty(); }));
  EXPECT_EQ(owner->commands, std::vector<int32_t>{CSortBox::kSortDescending});
  // The sort box itself.
  GtkAllocation box;
  gtk_widget_get_allocation(SortBoxWidget(), &box);
  qs_gui::Click(SortBoxWidget(), box.width / 2.0, box.height / 2.0);
  ASSERT_TRUE(gw::PumpUntil([&] { return owner->commands.size() == 2; }));
  EXPECT_EQ(owner->commands[1], CSortBox::kSortAscending);
  EXPECT_TRUE(sortBox->ascending);
  EXPECT_EQ(owner->sorted, std::vector<int16_t>{2});
}

TEST_F(GtkHeading, TheUsersDragOfABorderResizesTheColumnsBesideIt) {
  list->stretch = 1;
  // The border right of Gamma (at 240) dragged 10 points right: Beta, the stretch column,
  // takes 10 and Delta gives them.
  double wx, wy;
  GdkWindow* target = Aim(240, 10, &wx, &wy);
  ASSERT_NE(target, nullptr);
  guint32 time = gw::NextTime();
  gw::PutButton(target, wx, wy, 1, GDK_BUTTON_PRESS, time);
  for (int step = 1; step <= 5; ++step)
    gw::PutMotion(target, wx + 2 * step, wy, time + guint32(step * 10), GDK_BUTTON1_MASK);
  gw::PutButton(target, wx + 10, wy, 1, GDK_BUTTON_RELEASE, time + 80);
  ASSERT_TRUE(gw::PumpUntil([&] { return owner->shrinks == 1; }));
  EXPECT_EQ(HeadingWidths(list->set), (std::vector<int16_t>{80, 70, 100, 40}));
  EXPECT_EQ(heading->changed, 1);
  EXPECT_TRUE(owner->sorted.empty());
  gw::PumpFor(50);
  ASSERT_TRUE(window->nativeWindow->WritePNG(gw::OutputPath("heading-gtk-resized.png")));
}

}  // namespace
}  // namespace qs_test
