// The list pane under GTK: a scroll view over a million rows (18,000,000 pixels of
// document) scrolled to its end draws its last rows where they belong, and the user's click
// and Shift-click there highlight the rows under the pointer. The screenshot is left in the build folder.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <set>
#include <string>

#include "foundation/pstring.h"
#include "framework/view_fixture.h"
#include "framework/views/panorama.h"
#include "gui/platform/window_support.h"
#include "lists/listpane.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

constexpr int16_t kLine = 18;
constexpr int32_t kRows = 1000000;

class MillionPane : public CListPane {
 public:
  void GetText(int32_t row, int16_t column, StringPtr text) override {
    StdToP(column == 0 ? std::to_string(row) : "row " + std::to_string(row), text);
  }
  void PrepareLineForDrawing(int32_t row) override { prepared.insert(row); }
  std::set<int32_t> prepared;
};

class ListPaneGui : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    platform::SetClock(nullptr);
  }
};

// The screen's pixels of the window's content as 0xRRGGBB.
struct Shot {
  explicit Shot(CWindow* window) {
    GdkWindow* bin = gtk_layout_get_bin_window(platform::gtk::ContentLayoutOf(*window->nativeWindow));
    pixbuf = gdk_pixbuf_get_from_window(bin, 0, 0, gdk_window_get_width(bin), gdk_window_get_height(bin));
  }
  ~Shot() {
    if (pixbuf) g_object_unref(pixbuf);
  }
  uint32_t At(int x, int y) const {
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                      x * gdk_pixbuf_get_n_channels(pixbuf);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  GdkPixbuf* pixbuf = nullptr;
};

TEST_F(ListPaneGui, AMillionRowsScrolledToTheEndDrawTheirLastRowsInPlace) {
  constexpr int kWidth = 320, kHeight = 11 * kLine + 2;
  SnappingWindow* window = NewWindow(kWidth, kHeight);
  auto* scroll = new CScrollPane;
  scroll->IScrollPane(window, DirectorOf(window), kWidth, kHeight, 0, 0, sizeELASTIC, sizeELASTIC,
                      false, true, false);
  ColumnSet set(2);
  set[0] = {90, 1, 'R', "Number", std::nullopt};
  set[1] = {150, 2, 'L', "Text", std::nullopt};
  auto* pane = new MillionPane;
  pane->IListPane(scroll, DirectorOf(window), nullptr, std::move(set), 2, 1, kLine, kRows, 1);
  window->Show();
  ASSERT_TRUE(gw::ShowAndWait(*window->nativeWindow));
  // The pane keeps its true extent: a million lines.
  EXPECT_EQ(pane->bounds.bottom, kRows);

  pane->prepared.clear();
  pane->End(true);
  gw::PumpFor(300);
  ASSERT_FALSE(pane->prepared.empty());
  EXPECT_EQ(*pane->prepared.rbegin(), kRows - 1);
  EXPECT_GE(*pane->prepared.begin(), kRows - 14);

  // Where the rows are on screen: the last row's bottom meets the clip's bottom, the rows
  // alternate stripes above it, and the column separator runs through them.
  const platform::NRect clip = scroll->ScrollView()->ContentView()->Frame();
  const int left = int(clip.x), bottom = int(clip.y + clip.height);
  {
    Shot shot(window);
    ASSERT_NE(shot.pixbuf, nullptr);
    gdk_pixbuf_save(shot.pixbuf, gw::OutputPath("listpane-million-end.png").c_str(), "png", nullptr, nullptr);
    // Row 999,999 is odd: striped; row 999,998 white; the one above striped again.
    const int x = left + 100 + 140;  // right of the text in the second column
    EXPECT_EQ(shot.At(x, bottom - kLine / 2), 0xF1F5FAu);
    EXPECT_EQ(shot.At(x, bottom - kLine - kLine / 2), 0xFFFFFFu);
    EXPECT_EQ(shot.At(x, bottom - 2 * kLine - kLine / 2), 0xF1F5FAu);
    // The separator after the first column (the toolkit may draw the scroll view's
    // border differently from the model's, so look a little either side).
    int separator = -1;
    for (int px = left + 84; px < left + 95 && separator < 0; ++px)
      if (shot.At(px, bottom - kLine / 2) == 0xBFBFBFu) separator = px;
    EXPECT_GE(separator, 0);
    EXPECT_EQ(shot.At(separator, bottom - 5 * kLine), 0xBFBFBFu);
    // Text was drawn in the last row's first column.
    int dark = 0;
    for (int y = bottom - kLine + 2; y < bottom - 2; ++y)
      for (int px = left + 2; px < left + 88; ++px) dark += shot.At(px, y) < 0x808080u;
    EXPECT_GT(dark, 10);
  }
  // The user's click on the last row highlights it; a Shift-click three rows up extends
  // the highlight to it.
  GtkWidget* area = gw::WidgetOf(*pane->nativeView);
  ASSERT_NE(area, nullptr);
  GdkWindow* input = gtk_widget_get_window(area);
  gw::Click(input, 30, (kRows - 1) * kLine + 5);
  ASSERT_TRUE(gw::PumpUntil([&] { return !pane->SelectedRows().empty(); }));
  EXPECT_EQ(pane->SelectedRows(), (std::vector<int32_t>{kRows - 1}));
  gw::Click(input, 30, (kRows - 4) * kLine + 5, 1, GDK_SHIFT_MASK);
  ASSERT_TRUE(gw::PumpUntil([&] { return pane->SelectedRows().size() == 4; }));
  EXPECT_EQ(pane->SelectedRows(), (std::vector<int32_t>{kRows - 4, kRows - 3, kRows - 2, kRows - 1}));
  gw::PumpFor(200);
  Shot shot(window);
  EXPECT_EQ(shot.At(left + 240, bottom - kLine / 2), 0xFFDD1Eu);
  EXPECT_EQ(shot.At(left + 240, bottom - 3 * kLine - kLine / 2), 0xFFDD1Eu);
  EXPECT_EQ(shot.At(left + 240, bottom - 4 * kLine - kLine / 2), 0xF1F5FAu);
  gdk_pixbuf_save(shot.pixbuf, gw::OutputPath("listpane-million-clicked.png").c_str(), "png", nullptr, nullptr);
}

}  // namespace
}  // namespace qs_test
