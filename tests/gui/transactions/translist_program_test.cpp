// The transactions list in the real program over the sample company, driven as a user
// drives it: Lists > Transactions, the sidebar to By Status > Unposted, two transactions
// highlighted and posted through the question and the progress window; they leave the
// tab, and after quitting and opening the document again they stay posted. Pictures of
// three tabs land in the build folder.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/transactions/transactions_program.h"

namespace qs_program {
namespace translist_program {

// The list window (form 32252): sidebar rows 20 high from the sidebar's top, the list's
// rows below the toolbar and heading.
constexpr int kSidebarX = 90, kSidebarTop = 64, kSidebarRow = 17;
constexpr int kUnpostedRow = 7, kAllRow = 12;
constexpr int kListX = 420, kFirstRowY = 92, kRowHeight = 16;
// A point of the rows past the end of every description.
constexpr int kBlankX = 640;
// The Command menu, from the window's top left; Post Transactions is the last item it
// enables here (Duplicate to Names and Reorder below it stay dim in this program).
constexpr int kCommandMenuX = 248;

class TransListProgram : public TransactionsProgram {
 protected:
  // Command > Post Transactions from the keyboard; the question answered yes, the progress awaited and the
  // report that follows closed.
  void PostFromMenu(Program& program, const std::string& list) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(list, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", list});
    ClickScreen(x + kCommandMenuX, y + 12);
    ASSERT_TRUE(MenuComesUp(program)) << "the Command menu did not open";
    ScreenshotOf("translist-command-menu", x, y, 500, 560);
    RunProgram({"xdotool", "key", "--delay", "100", "Up", "Return"});
    const std::string question = WaitForAlert(program);
    ASSERT_FALSE(question.empty()) << "posting asked nothing";
    ShotOf(question, "translist-post-question");
    RunProgram({"xdotool", "windowfocus", "--sync", question});
    RunProgram({"xdotool", "key", "Return"});
    // Whatever posting shows next (its progress, its report) goes before the list is read.
    for (int shown = 0; shown < 4; ++shown) {
      const std::string next = WaitForAlert(program);
      if (next.empty()) break;
      ShotOf(next, ("translist-post-window-" + std::to_string(shown)).c_str());
      RunProgram({"xdotool", "windowfocus", "--sync", next});
      RunProgram({"xdotool", "key", "Return"});
      SpinUntil([&] { return Alert(program) != next; }, 3);
    }
  }
  // Whether the list's row is painted in the highlight.
  static bool Highlighted(const std::string& list, int row) {
    int x = 0, y = 0;
    if (!ContentOrigin(list, x, y)) return false;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + kBlankX,
                                                 y + kFirstRowY + row * kRowHeight, 1, 1);
    if (!shot) return false;
    const guchar* p = gdk_pixbuf_get_pixels(shot);
    const bool lit = (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) == kActiveHighlight;
    g_object_unref(shot);
    return lit;
  }
  // How many of the first rows of the list show text.
  static int RowsShown(const std::string& list, int firstRowY, int rows) {
    int x = 0, y = 0;
    if (!ContentOrigin(list, x, y)) return -1;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + 210,
                                                 y + firstRowY - kRowHeight / 2, 400, rows * kRowHeight);
    if (!shot) return -1;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* base = gdk_pixbuf_get_pixels(shot);
    int shown = 0;
    for (int row = 0; row < rows; ++row) {
      int dark = 0;
      for (int dy = 2; dy < kRowHeight - 2; ++dy)
        for (int dx = 0; dx < 400; ++dx) {
          const guchar* p = base + (row * kRowHeight + dy) * stride + dx * channels;
          dark += p[0] < 110 && p[1] < 110 && p[2] < 110;
        }
      shown += dark > 15;
    }
    g_object_unref(shot);
    return shown;
  }
};

TEST_F(TransListProgram, PostingTwoUnpostedTransactionsTakesThemOutOfTheTabForGood) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(books.empty());
  std::string list = OpenTransactions(*program, books, "translist-lists-menu");
  ASSERT_FALSE(list.empty()) << "Lists > Transactions opened no window";
  EXPECT_FALSE(WindowOf(*program, "^Transactions for Dova Widgets$", 2).empty());
  // A new document's list opens on Payments: the sample's five.
  EXPECT_TRUE(SpinUntil([&] { return RowsShown(list, kFirstRowY, 10) == 5; }, 5))
      << "Payments shows " << RowsShown(list, kFirstRowY, 10) << " rows";
  ShotOf(list, "translist-payments");

  ClickContent(list, kSidebarX, kSidebarTop + kAllRow * kSidebarRow + kSidebarRow / 2);
  EXPECT_TRUE(SpinUntil([&] { return RowsShown(list, kFirstRowY, 10) == 10; }, 5)) << "All shows too few rows";
  ShotOf(list, "translist-all");
  ClickContent(list, kSidebarX, kSidebarTop + kUnpostedRow * kSidebarRow + kSidebarRow / 2);
  ASSERT_TRUE(SpinUntil([&] { return RowsShown(list, kFirstRowY, 10) == 6; }, 5))
      << "Unposted shows " << RowsShown(list, kFirstRowY, 10) << " rows, not the sample's six";
  ShotOf(list, "translist-unposted");

  // Two invoices highlighted (the first row and the fourth: between them a quote and an
  // order, which posting refuses), then Command > Post Transactions: the question, yes.
  ClickContent(list, kListX, kFirstRowY);
  ClickContent(list, kListX, kFirstRowY + 3 * kRowHeight, "ctrl");
  ASSERT_TRUE(SpinUntil([&] { return Highlighted(list, 0) && Highlighted(list, 3) && !Highlighted(list, 1); }, 5))
      << "the two rows are not highlighted";
  ShotOf(list, "translist-unposted-highlighted");
  PostFromMenu(*program, list);
  EXPECT_TRUE(SpinUntil([&] { return RowsShown(list, kFirstRowY, 10) == 4; }, 10))
      << "the posted transactions stayed in Unposted";
  ShotOf(list, "translist-unposted-after-posting");
  Quit(program);

  // Opened again: the list starts on Unposted, the tab it was left on, still four.
  program = StartOnDocument();
  const std::string again = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(again.empty());
  list = OpenTransactions(*program, again);
  ASSERT_FALSE(list.empty());
  EXPECT_TRUE(SpinUntil([&] { return RowsShown(list, kFirstRowY, 10) == 4; }, 5))
      << "after reopening Unposted shows " << RowsShown(list, kFirstRowY, 10) << " rows";
  ShotOf(list, "translist-unposted-reopened");
  Quit(program);
}

}  // namespace translist_program
}  // namespace qs_program
