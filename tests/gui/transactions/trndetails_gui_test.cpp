// The detail grid drawn by GTK under Xvfb over the sample company: an invoice's item lines
// with a long description cut in its cell and an empty serial cell asking for its number in
// red while the window's mode moves stock, left as a PNG to look at.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include "foundation/core/alerts.h"
#include "gui/lists/content_click.h"
#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"
#include "transactions/entry/trnowner_fixture.h"

namespace qs_test {
namespace {

class TrnDetailsGui : public TrnGridTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  // Closing the document offers a backup; nobody is there to answer it.
  void TearDown() override {
    gNoGUI = true;
    TrnGridTest::TearDown();
    gNoGUI = false;
  }
  // Clearly red pixels of a cell of the grid as the screen shows it.
  int RedOnScreen(int32_t row, int16_t column) {
    GdkWindow* bin = gtk_layout_get_bin_window(platform::gtk::ContentLayoutOf(*form->window->nativeWindow));
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(bin, 0, 0, gdk_window_get_width(bin), gdk_window_get_height(bin));
    if (!shot) return -1;
    const auto [topLeft, bottomRight] = CellCorners(row, column);
    const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    int red = 0;
    for (int y = std::max<int>(0, topLeft.v); y < std::min<int>(gdk_pixbuf_get_height(shot), bottomRight.v); ++y)
      for (int x = std::max<int>(0, topLeft.h); x < std::min<int>(gdk_pixbuf_get_width(shot), bottomRight.h); ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        if (p[0] > 180 && p[1] < 100 && p[2] < 100) ++red;
      }
    g_object_unref(shot);
    return red;
  }
};

TEST_F(TrnDetailsGui, AnEmptySerialCellAsksForItsNumberInRedOnTheScreen) {
  owner.options.serialTracking = true;
  owner.movesStock = true;
  Open(kDI, 198, true);
  RelayOut();
  const int16_t serial = grid->FieldToColumn(CDetail::kSerialNumber);
  ASSERT_GT(serial, 0);
  CDetail* tracked = TrackedLine("WID-S", 2, 0x01);
  Text(tracked, CDetail::kTaxCode, "G");
  tracked->WStockPrice(12.5);
  tracked->WCredit(25);
  grid->StoreDescription(0, std::string(300, 's') + " small widgets, boxed");
  TrackedLine("WID-L", 1, 0x02);
  TrackedLine("REPAIR", 3, 0);
  grid->Refresh();
  ASSERT_TRUE(gw::ShowAndWait(*form->window->nativeWindow));
  gw::PumpFor(150);
  SaveContentPicture(form->window, "trndetails-serial.png");
  EXPECT_GT(RedOnScreen(0, serial), 20);
  EXPECT_GT(RedOnScreen(1, serial), 20);  // the batch reminder
  EXPECT_EQ(RedOnScreen(2, serial), 0);   // not tracked
  tracked->WStockQty(0);
  grid->Refresh();
  gw::PumpFor(100);
  EXPECT_EQ(RedOnScreen(0, serial), 0);
}

}  // namespace
}  // namespace qs_test
