// The transactions list in the real program over the sample company, driven as a user
// drives it: Lists > Transactions, the sidebar to By Status > Unposted, two transactions
// highlighted and posted through the question and the progress window; they leave the
// tab. Then Get Info's "Don't Show On Statement" ticked on an invoice and OK, and a quote
// deleted after the confirmation. After quitting and opening the document again the
// posted ones stay posted, the quote stays gone and the invoice's box stays ticked.
// Pictures of three tabs and of Get Info land in the build folder.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gui/transactions/transactions_program.h"
#include "transactions/list/transtabs.h"

namespace qs_program {
namespace translist_program {

// The list window (form 32252): sidebar rows 20 high from the sidebar's top, the list's
// rows below the toolbar and heading.
constexpr int kSidebarX = 90, kSidebarTop = 64, kSidebarRow = 16;
constexpr int kUnpostedRow = 7, kAllRow = 12;
constexpr int kListX = 420, kFirstRowY = 87, kRowHeight = 15;
// A point of the rows past the end of every description.
constexpr int kBlankX = 840;
// The Command menu, from the window's top left; Post Transactions is the last item it
// enables here (Duplicate to Names and Reorder below it stay dim on this tab).
constexpr int kCommandMenuX = 248;
// The Edit menu; Get Info is the last item but Sum.
constexpr int kEditMenuX = 140;
// The toolbar's Delete tool.
constexpr int kDeleteToolX = 393, kDeleteToolY = 30;
// The Payments tab's Cancel tool, after its Details and Sum; the Sales Invoices row and
// its Adjust tool, after Details, Invoice and Sum.
constexpr int kCancelToolX = 699, kSalesInvoicesRow = 4, kAdjustToolX = 750;
// The toolbar: the first tool's middle and the spacing of the compact tools.
constexpr int kFirstToolX = 240, kToolSpacing = 51;
// Get Info (form 19001) of an invoice: the whole template, its check box and OK button.
constexpr int kInfoHeight = 420;
constexpr int kCheckBoxX = 24, kInfoButtonsY = 285, kOkX = 424;
// Unposted after posting: the quote first, the sales invoice last.
constexpr int kQuoteRow = 0, kInvoiceRow = 3;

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
  // The row alone highlighted, by a click.
  void HighlightOnly(const std::string& list, int row) {
    ClickContent(list, kListX, kFirstRowY + row * kRowHeight);
    ASSERT_TRUE(SpinUntil(
        [&] {
          for (int other = 0; other < 4; ++other)
            if (Highlighted(list, other) != (other == row)) return false;
          return true;
        },
        5))
        << "row " << row << " is not highlighted alone";
  }
  // Edit > Get Info for the highlighted transaction from the keyboard: its window, or empty.
  std::string OpenGetInfo(Program& program, const std::string& list, const char* shot = nullptr) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(list, x, y, width, height)) return {};
    for (int attempt = 0; attempt < 3; ++attempt) {
      RunProgram({"xdotool", "windowfocus", "--sync", list});
      ClickScreen(x + kEditMenuX, y + 12);
      if (!MenuComesUp(program)) continue;
      RunProgram({"xdotool", "key", "--delay", "100", "Up", "Up"});
      if (shot && attempt == 0) ScreenshotOf(shot, x, y, 500, 800 - y);
      RunProgram({"xdotool", "key", "Return"});
      const std::string info = WindowOf(program, "^Get Info$", 8);
      if (!info.empty()) return info;
      ScreenshotOf("translist-getinfo-missing", 0, 0, 1280, 800);
      if (!MenuGone(program)) RunProgram({"xdotool", "key", "Escape"});
    }
    return {};
  }
  // Where a point of Get Info's content is on the screen (below a menu bar when it has one).
  static bool InfoPoint(const std::string& info, int atX, int atY, int& x, int& y) {
    int width = 0, height = 0;
    if (!WindowGeometry(info, x, y, width, height)) return false;
    x += atX;
    y += height - kInfoHeight + atY;
    return true;
  }
  // How much of the check box's square is inked: more when it is ticked.
  static int CheckBoxInk(const std::string& info) {
    int x = 0, y = 0, left = 0, top = 0, width = 0, height = 0;
    if (!InfoPoint(info, kCheckBoxX, kInfoButtonsY, x, y) || !WindowGeometry(info, left, top, width, height))
      return -1;
    WindowPicture picture(info);
    x -= left;
    y -= top;
    int ink = 0;
    for (int dy = -5; dy <= 5; ++dy)
      for (int dx = -5; dx <= 5; ++dx) {
        const uint32_t p = picture.At(x + dx, y + dy);
        ink += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 3 * 0xC0;
      }
    return ink;
  }
  // Whether the check box comes to show more ink than it had unticked; the ink last seen.
  static bool ShowsTicked(const std::string& info, int unticked, int& ink) {
    return SpinUntil(
        [&] {
          ink = CheckBoxInk(info);
          return ink > unticked + 10;
        },
        5);
  }
  void ClickInfo(const std::string& info, int atX, int atY) {
    int x = 0, y = 0;
    ASSERT_TRUE(InfoPoint(info, atX, atY, x, y));
    RunProgram({"xdotool", "windowfocus", "--sync", info});
    ClickScreen(x, y);
  }
  // Whether the Get Info window went away.
  bool InfoGone(Program& program) { return Gone(program, "^Get Info$"); }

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
};

TEST_F(TransListProgram, PostedDeletedAndNotOnStatementStayThatWayAfterReopening) {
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

  // Get Info of the sales invoice: "Don't Show On Statement" ticked, then OK.
  HighlightOnly(list, kInvoiceRow);
  std::string info = OpenGetInfo(*program, list, "translist-edit-menu");
  ASSERT_FALSE(info.empty()) << "Edit > Get Info opened no window";
  ASSERT_TRUE(SpinUntil([&] { return CheckBoxInk(info) >= 0; }, 5));
  const int unticked = CheckBoxInk(info);
  ClickInfo(info, kCheckBoxX, kInfoButtonsY);
  int ticked = unticked;
  EXPECT_TRUE(ShowsTicked(info, unticked, ticked)) << "the check box did not tick: ink " << unticked << " then "
                                                   << ticked;
  ShotOf(info, "translist-getinfo");
  ClickInfo(info, kOkX, kInfoButtonsY);
  ASSERT_TRUE(InfoGone(*program)) << "OK left Get Info up";

  // The quote deleted: the confirmation answered Delete, and it leaves the list.
  HighlightOnly(list, kQuoteRow);
  ClickContent(list, kDeleteToolX, kDeleteToolY);
  const std::string confirmation = WaitForAlert(*program);
  ASSERT_FALSE(confirmation.empty()) << "Delete asked nothing";
  ShotOf(confirmation, "translist-delete-question");
  RunProgram({"xdotool", "windowfocus", "--sync", confirmation});
  RunProgram({"xdotool", "key", "Return"});
  EXPECT_TRUE(SpinUntil([&] { return RowsShown(list, kFirstRowY, 10) == 3; }, 10))
      << "after deleting Unposted shows " << RowsShown(list, kFirstRowY, 10) << " rows";
  ShotOf(list, "translist-unposted-after-deleting");
  Quit(program);

  // Opened again: the list starts on Unposted, the tab it was left on, now three.
  program = StartOnDocument();
  const std::string again = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(again.empty());
  list = OpenTransactions(*program, again);
  ASSERT_FALSE(list.empty());
  EXPECT_TRUE(SpinUntil([&] { return RowsShown(list, kFirstRowY, 10) == 3; }, 5))
      << "after reopening Unposted shows " << RowsShown(list, kFirstRowY, 10) << " rows";
  ShotOf(list, "translist-unposted-reopened");
  // The invoice, now a row higher, still has its box ticked.
  HighlightOnly(list, kInvoiceRow - 1);
  info = OpenGetInfo(*program, list);
  ASSERT_FALSE(info.empty()) << "Edit > Get Info opened no window after reopening";
  int kept = -1;
  EXPECT_TRUE(ShowsTicked(info, unticked, kept)) << "the check box is no longer ticked: ink " << kept
                                                 << ", unticked " << unticked;
  ShotOf(info, "translist-getinfo-reopened");
  ClickInfo(info, kOkX, kInfoButtonsY);
  EXPECT_TRUE(InfoGone(*program));
  Quit(program);
}

// The tools clicked with a posted transaction highlighted, each as its command is enabled:
// on Payments, Cancel (enabled by the application's menus) asks at the press, which is
// still held while the tool asks, and Delete is dim, as posted transactions stay; on Sales
// Invoices, Adjust pops up its menu.
TEST_F(TransListProgram, ToolsActAsTheirCommandsAreEnabled) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(books.empty());
  const std::string list = OpenTransactions(*program, books);
  ASSERT_FALSE(list.empty()) << "Lists > Transactions opened no window";
  ASSERT_TRUE(SpinUntil([&] { return RowsShown(list, kFirstRowY, 10) == 5; }, 5));
  HighlightOnly(list, 0);
  qs_gui::SpinFor(1.0);  // the tools follow the highlight
  ShotOf(list, "translist-payments-tools");
  struct Tool {
    const char* name;
    int atX;
    bool acts;  // the command runs and shows a window of its own
    const char* away;  // the key that puts it away without changing anything
  };
  const Tool tools[] = {{"Cancel", kCancelToolX, true, "Escape"}, {"Delete", kDeleteToolX, false, "Escape"}};
  const std::string before = ShownWindows(*program);
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    ClickContent(list, tool.atX, kDeleteToolY);
    const std::string shown = NewWindow(*program, before, tool.acts ? 20 : 3);
    EXPECT_EQ(!shown.empty(), tool.acts) << "a click on " << tool.name;
    if (shown.empty()) continue;
    qs_gui::SpinFor(0.5);
    ShotOf(shown, (std::string("translist-tool-") + tool.name).c_str());
    RunProgram({"xdotool", "windowfocus", "--sync", shown});
    RunProgram({"xdotool", "key", tool.away});
    EXPECT_TRUE(SpinUntil([&] { return ShownWindows(*program) == before; }, 10)) << tool.name << "'s window stayed up";
  }
  EXPECT_EQ(RowsShown(list, kFirstRowY, 10), 5) << "a payment went";

  // Sales Invoices: the Adjust tool's menu (Cancel, Write Off, Contra) comes up at a click
  // with an invoice highlighted.
  ClickContent(list, kSidebarX, kSidebarTop + kSalesInvoicesRow * kSidebarRow + kSidebarRow / 2);
  ASSERT_TRUE(SpinUntil([&] { return RowsShown(list, kFirstRowY, 10) > 0; }, 5)) << "Sales Invoices shows no rows";
  ClickContent(list, kListX, kFirstRowY);
  qs_gui::SpinFor(1.0);
  ShotOf(list, "translist-sales-tools");
  int x = 0, y = 0;
  ASSERT_TRUE(ContentOrigin(list, x, y));
  RunProgram({"xdotool", "windowfocus", "--sync", list});
  const std::string menu = ClickForMenu(*program, x + kAdjustToolX, y + kDeleteToolY, false, 1, 40);
  EXPECT_FALSE(menu.empty()) << "a click on Adjust opened no menu";
  if (!menu.empty()) {
    ShotOf(menu, "translist-tool-adjust-menu");
    RunProgram({"xdotool", "key", "Escape"});
    EXPECT_TRUE(MenuGone(*program, 40));
  }
  Quit(program);
}

// Every tool of each tab, as the layout table lists them (the common tools, then the tab's
// own), clicked with the tab's first row highlighted: a tool its command enables shows what
// the command shows (a window, a question, a pop-up menu), which is put away unchanged; a
// dim tool does nothing.
TEST_F(TransListProgram, EveryToolOfEachTabActsAsItsCommandIsEnabled) {
  struct Tab {
    const char* name;
    int row;  // in the sidebar
    int32_t command;  // its tab, whose layout the toolbar shows after the common tools
    std::set<int32_t> dim;  // the tools dim over the first row
  };
  // The sample's first rows: a posted payment, receipt and sales invoice. Over posted
  // transactions Delete is dim. Export waits for the export of transactions, and List,
  // Details and Receipt or Invoice for the printing of lists, reports and forms: dim
  // everywhere.
  const std::set<int32_t> unbuilt = {1001, 9, 5899, 2016};
  std::set<int32_t> posted = unbuilt;
  posted.insert(3010);
  const Tab tabs[] = {
      {"Payments", 1, kPaymentsTab, posted},
      {"Receipts", 2, kReceiptsTab, posted},
      {"Sales Invoices", kSalesInvoicesRow, kSalesInvoicesTab, posted},
  };
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(books.empty());
  const std::string list = OpenTransactions(*program, books);
  ASSERT_FALSE(list.empty()) << "Lists > Transactions opened no window";
  for (const Tab& tab : tabs) {
    SCOPED_TRACE(tab.name);
    // The list in front again after the last tool's window went: its highlight is drawn lit.
    RunProgram({"xdotool", "windowactivate", "--sync", list});
    ClickContent(list, kSidebarX, kSidebarTop + tab.row * kSidebarRow + kSidebarRow / 2);
    ASSERT_TRUE(SpinUntil([&] { return RowsShown(list, kFirstRowY, 10) > 0; }, 5)) << "the tab shows no rows";
    // The first row clicked (the long descriptions of some tabs leave no blank point to
    // see the highlight by): the pictures show it.
    ClickContent(list, kListX, kFirstRowY);
    qs_gui::SpinFor(1.0);  // the tools follow the highlight
    ShotOf(list, (std::string("translist-tools-") + tab.name).c_str());
    const int rows = RowsShown(list, kFirstRowY, 10);
    ToolsActAsEnabled(
        *program, ToolsOf(FindTransTab(tab.command)->listId, true), tab.dim,
        [&](size_t at) {
          // The row highlighted again: a command before may have left it otherwise.
          ClickContent(list, kListX, kFirstRowY);
          qs_gui::SpinFor(0.5);
          ClickContent(list, kFirstToolX + int(at) * kToolSpacing, kDeleteToolY);
        },
        std::string("translist-tool-") + tab.name);
    EXPECT_EQ(RowsShown(list, kFirstRowY, 10), rows) << "a tool changed the tab's rows";
  }
  Quit(program);
}

}  // namespace translist_program
}  // namespace qs_program
