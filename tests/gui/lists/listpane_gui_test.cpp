// The list pane under GTK: a scroll view over a million rows (16,000,000 pixels of
// document and more) draws its rows where they belong at the top, the middle and the end,
// and the user's click and Shift-click there highlight the rows under the pointer. The
// screenshots are left in the build folder.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "framework/view_fixture.h"
#include "framework/views/panorama.h"
#include "gui/lists/content_click.h"
#include "gui/platform/window_support.h"
#include "lists/listpane.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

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

// A million rows at 16 points a line (16,000,000 pixels of document: past the 2^23 that
// cairo's fixed point holds) and at 18: the top, the middle and the end each draw their
// own rows in place, and a click and a Shift-click there highlight the rows under the
// pointer.
class MillionRows : public ListPaneGui, public testing::WithParamInterface<int16_t> {};

TEST_P(MillionRows, TheTopTheMiddleAndTheEndDrawTheirRowsAndTakeClicks) {
  const int16_t kLine = GetParam();
  const int kWidth = 320, kHeight = 11 * kLine + 2;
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
  GtkWidget* area = gw::WidgetOf(*pane->nativeView);
  ASSERT_NE(area, nullptr);

  const platform::NRect clip = scroll->ScrollView()->ContentView()->Frame();
  const int left = int(clip.x), top = int(clip.y), bottom = int(clip.y + clip.height);
  const int text = left + 240;  // right of the text in the second column
  constexpr uint32_t kStripe = 0xF1F5FAu, kWhite = 0xFFFFFFu, kHighlight = 0xFFDD1Eu;
  auto stripeOf = [&](int32_t row) { return row % 2 ? kStripe : kWhite; };

  struct Place {
    const char* name;
    int32_t first;  // the row at the clip's top
    bool end;       // scrolled to the end: the last row's bottom meets the clip's bottom
  };
  const int32_t shownRows = int32_t(clip.height) / kLine;
  for (const Place& place : {Place{"top", 0, false}, Place{"middle", kRows / 2, false},
                             Place{"end", kRows - shownRows, true}}) {
    SCOPED_TRACE(place.name);
    if (place.first > 0) pane->prepared.clear();  // the top was drawn as the window showed
    if (place.end) {
      pane->End(true);
    } else {
      LongPoint at;
      at.v = place.first * kLine;
      at.h = 0;
      pane->ScrollTo(at, true);
    }
    gw::PumpFor(300);
    ASSERT_FALSE(pane->prepared.empty());
    EXPECT_LE(*pane->prepared.begin(), place.first);
    EXPECT_GE(*pane->prepared.rbegin(), place.first + shownRows - 1);
    EXPECT_LE(*pane->prepared.rbegin(), place.first + shownRows + 1);
    // The screen y of a row's middle.
    auto middleOf = [&](int32_t row) {
      return place.end ? bottom - (kRows - row) * kLine + kLine / 2
                       : top + (row - place.first) * kLine + kLine / 2;
    };
    const int32_t last = place.end ? kRows - 1 : place.first + shownRows - 1;
    {
      Shot shot(window);
      ASSERT_NE(shot.pixbuf, nullptr);
      gdk_pixbuf_save(shot.pixbuf,
                      gw::OutputPath("listpane-million-" + std::to_string(kLine) + "-" + place.name + ".png").c_str(),
                      "png", nullptr, nullptr);
      // The rows alternate stripes from the right parity, and the column separator runs
      // through them (the toolkit may draw the scroll view's border differently from the
      // model's, so look a little either side).
      for (int32_t row = last - 3; row <= last; ++row) EXPECT_EQ(shot.At(text, middleOf(row)), stripeOf(row)) << row;
      int separator = -1;
      for (int px = left + 84; px < left + 95 && separator < 0; ++px)
        if (shot.At(px, middleOf(last)) == 0xC0C0C0u) separator = px;
      EXPECT_GE(separator, 0);
      if (separator >= 0) {
        EXPECT_EQ(shot.At(separator, middleOf(last - 4)), 0xC0C0C0u);
      }
      // Text was drawn in the last row's first column.
      int dark = 0;
      for (int y = middleOf(last) - kLine / 2 + 2; y < middleOf(last) + kLine / 2 - 2; ++y)
        for (int px = left + 2; px < left + 88; ++px) dark += shot.At(px, y) < 0x808080u;
      EXPECT_GT(dark, 10);
    }
    // The user's click on the last row shown highlights it; a Shift-click three rows up
    // extends the highlight to it.
    ClickContentAt(window, area, left + 30, middleOf(last));
    ASSERT_TRUE(gw::PumpUntil([&] { return pane->SelectedRows() == std::vector<int32_t>{last}; }));
    ClickContentAt(window, area, left + 30, middleOf(last - 3), GDK_SHIFT_MASK);
    ASSERT_TRUE(gw::PumpUntil([&] { return pane->SelectedRows().size() == 4; }));
    EXPECT_EQ(pane->SelectedRows(), (std::vector<int32_t>{last - 3, last - 2, last - 1, last}));
    gw::PumpFor(200);
    Shot shot(window);
    EXPECT_EQ(shot.At(text, middleOf(last)), kHighlight);
    EXPECT_EQ(shot.At(text, middleOf(last - 3)), kHighlight);
    EXPECT_EQ(shot.At(text, middleOf(last - 4)), stripeOf(last - 4));
    gdk_pixbuf_save(shot.pixbuf,
                    gw::OutputPath("listpane-million-" + std::to_string(kLine) + "-" + place.name + "-clicked.png").c_str(),
                    "png", nullptr, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(LineHeights, MillionRows, testing::Values(int16_t(16), int16_t(18)));

}  // namespace
}  // namespace qs_test
