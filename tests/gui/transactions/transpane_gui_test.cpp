// The transactions list pane drawn by GTK under Xvfb over the sample company: every mark
// of its cells (recurring and flag icons in the status, italic state-typed types, a
// lapsed prompt discount struck through, printed and e-mailed icons, the no-bank-account
// warning) on the screen, left as a PNG to look at.
#include <gtk/gtk.h>

#include "foundation/core/alerts.h"
#include "gui/lists/content_click.h"
#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"
#include "transactions/list/transpane_fixture.h"

namespace qs_test {
namespace {

class TransPaneGui : public TransPaneTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  // Closing the document offers a backup; nobody is there to answer it.
  void TearDown() override {
    gNoGUI = true;
    TransPaneTest::TearDown();
    gNoGUI = false;
  }
  // The pixels of the window's content on the screen.
  static GdkPixbuf* Shot(CWindow* window) {
    GdkWindow* bin = gtk_layout_get_bin_window(platform::gtk::ContentLayoutOf(*window->nativeWindow));
    return gdk_pixbuf_get_from_window(bin, 0, 0, gdk_window_get_width(bin), gdk_window_get_height(bin));
  }
  static int Dark(GdkPixbuf* shot, int left, int top, int right, int bottom) {
    const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    int dark = 0;
    for (int y = std::max(0, top); y < std::min(gdk_pixbuf_get_height(shot), bottom); ++y)
      for (int x = std::max(0, left); x < std::min(gdk_pixbuf_get_width(shot), right); ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        if (p[0] + p[1] + p[2] < 3 * 170) ++dark;
      }
    return dark;
  }
};

TEST_F(TransPaneGui, EveryMarkOfTheCellsShowsOnTheScreen) {
  const tDate today = CurrentDate();
  Add({.type = "DII", .posted = true, .gross = 1150, .paid = 150, .tax = 150, .name = "ACME",
       .toFrom = "Acme Hardware Ltd: widgets", .promptDate = today - 86400, .promptGross = 1100, .recurring = true,
       .flag = "Call", .printed = 1});
  Add({.type = "CRD", .gross = 230, .name = "CORA", .toFrom = "Cora's Café: invoice 1042"});
  Add({.type = "CP", .posted = true, .gross = 88.5, .name = "BOLT", .toFrom = "Bolt & Nut Supplies: bolts"});
  Add({.type = "DI", .gross = 45, .name = "CORA", .toFrom = "Cora's Café: catering", .promptDate = today + 86400,
       .promptGross = 44, .emailed = 1});
  Make({Column(61, kTransStatus, 'L', "Status"), Column(80, kTransType, 'L', "Type"),
        Column(170, kTransToFrom, 'L', "To/From (Description)"), Column(80, kTransGross, 'D', "Gross"),
        Column(80, CTransListPane::kOutstandingField, 'D', "Owing"), Column(80, kTransPromptPaymentAmt, 'D', "Prompt"),
        Column(20, kTransPrinted, 'C', "P"), Column(24, kTransEmailed, 'C', "E"),
        Column(24, CTransListPane::kNoBankAccountField, 'C', "!")},
       660, 120);
  pane->promptPayment = 1;
  ASSERT_TRUE(gw::ShowAndWait(*owner->window->nativeWindow));
  gw::PumpFor(150);
  SaveContentPicture(owner->window, "transpane.png");

  GdkPixbuf* shot = Shot(owner->window);
  ASSERT_NE(shot, nullptr);
  const int line = pane->LineHeight();
  auto cellDark = [&](int16_t column, int row) {
    return Dark(shot, pane->ColumnLeft(column) + 1, row * line + 1,
                pane->ColumnLeft(column) + pane->Columns()[size_t(column)].width - 1, (row + 1) * line - 1);
  };
  EXPECT_GT(cellDark(6, 0), 8) << "printed icon";
  EXPECT_EQ(cellDark(6, 1), 0);
  EXPECT_GT(cellDark(7, 3), 8) << "e-mailed icon";
  EXPECT_EQ(cellDark(7, 0), 0);
  EXPECT_GT(cellDark(8, 2), 8) << "no bank account";
  // The status cell of the recurring, flagged invoice carries both icons beside its text:
  // the flag's red shows there and nowhere in the plain posted payment's.
  auto red = [&](int row) {
    const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    int count = 0;
    for (int y = row * line + 1; y < (row + 1) * line - 1; ++y)
      for (int x = pane->ColumnLeft(0); x < pane->ColumnLeft(0) + 61; ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        if (p[0] > 180 && p[1] < 100 && p[2] < 100) ++count;
      }
    return count;
  };
  EXPECT_GT(red(0), 4);
  EXPECT_EQ(red(2), 0);
  g_object_unref(shot);
}

}  // namespace
}  // namespace qs_test
