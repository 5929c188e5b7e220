// The plain list of a table in the real program over the sample company: the Debug menu
// installed as a user installs it (Diagnostics, Enable Repairs…, Repair with Alt held),
// Debug > Product opens the "Product" list with its toolbar; typing "wid" into its search
// field narrows the rows and Escape brings them all back; "g" over the list selects
// GEAR-10. Then, in the same window, a saved filter is made as a user makes one: Edit
// Filters… from the filter pop-up opens Filter Functions (no scope pop-up: the plain list
// has no tabs), New opens the expression editor where a name holding a backtick and the
// formula "Code = `WID@`" are typed; chosen from the pop-up it leaves the two widgets. With
// both highlighted, the Related tool's dialog shows their sales account, highlighted in the
// Account list. Pictures of each window land in the build folder.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/lists/debuglist_program.h"

namespace qs_program {
namespace {

// The list's rows in the window (below the menu bar, the toolbar and the heading), the Code
// column (the fourth of every field) and a column the sample leaves empty.
constexpr int kFirstRowTop = 105, kRowPitch = 15;
constexpr int kCodeLeft = 326, kCodeRight = 500, kEmptyColumnX = 560;
// A point of the New tool's icon.
constexpr int kNewToolX = 30, kNewToolY = 48;
// The filter pop-up at the search field's left end, and the Related tool.
constexpr int kFilterPopupX = 515, kFilterPopupY = 45;
constexpr int kRelatedToolX = 342, kRelatedToolY = 60;
// Filter Functions (form 7000 under its toolbar): the New button.
constexpr int kFilterNewX = 52, kFilterNewY = 295;
// The expression editor (form 3112): the name, the formula and OK.
constexpr int kFilterNameX = 200, kFilterNameY = 23;
constexpr int kFormulaX = 300, kFormulaY = 100;
constexpr int kExpressionOKX = 582, kExpressionOKY = 419;
// Show Related for products (form 29800 with the unused destinations taken out): the second
// destination, "Sales Account", and "Highlight them among the records of the tab".
constexpr int kSalesAccountX = 90, kSalesAccountY = 69;
constexpr int kHighlightThemX = 180, kHighlightThemY = 197;
// The sample's accounts in code order; 4000 "Widget Sales" is the twelfth.
constexpr int kAccountRows = 19, kWidgetSalesRow = 11;
// A column of the accounts list the sample leaves empty (Category, right of the sidebar).
constexpr int kEmptyAccountColumnX = 780;

class FileListProgram : public DebugListProgram {
 protected:
  void Key(const std::string& window, const std::string& keys) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "key", "--delay", "60", keys});
    qs_gui::SpinFor(0.5);
  }
  // The text typed; what it does (the search runs in the idle time) is waited for by the
  // caller.
  void Type(const std::string& window, const std::string& text) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "type", "--delay", "80", text});
  }
  // The list's rows, as its Copy puts them on the clipboard: all of them, or the highlighted.
  std::string Copied(const std::string& window, bool all) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, "", 0);
    qs_gui::SpinFor(0.2);
    if (all) Key(window, "ctrl+a");
    Key(window, "ctrl+c");
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    std::string copied = text ? text : "";
    g_free(text);
    return copied;
  }
  // Rows of the list that show a code (ink in the Code column's band of each row).
  static int RowsShown(const std::string& window) {
    WindowPicture picture(window);
    int rows = 0;
    for (int row = 0; row < 8; ++row)
      if (picture.InkIn(kCodeLeft, RowTop(row), kCodeRight, RowTop(row) + kRowPitch - 2) > 0) ++rows;
    return rows;
  }
  // The colour behind each of the first rows, in an empty column.
  static std::vector<uint32_t> RowBackgrounds(const std::string& window) {
    WindowPicture picture(window);
    std::vector<uint32_t> colours;
    for (int row = 0; row < 4; ++row) colours.push_back(picture.At(kEmptyColumnX, RowTop(row) + kRowPitch / 2));
    return colours;
  }
  static int RowTop(int row) { return kFirstRowTop + row * kRowPitch; }

  // Keys to the window; what they do is waited for by the caller.
  static void Press(const std::string& window, const std::string& keys) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "key", keys});
  }
  // A click at a point of the window's content.
  static void ClickWindow(const std::string& window, int x, int y) {
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, left, top, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(left + x), std::to_string(top + y), "click", "1"});
  }
  // The program's pop-up menu once it is up.
  std::string PopupMenu(Program& program) {
    std::string menu;
    SpinUntil(
        [&] {
          menu = MenuUp(program);
          if (menu.empty()) g_usleep(50'000);
          return !menu.empty();
        },
        20);
    return menu;
  }
  // Waits until the list shows that many codes.
  static bool ShowsRows(const std::string& window, int rows) {
    return SpinUntil(
        [&] {
          const bool shown = RowsShown(window) == rows;
          if (!shown) g_usleep(50'000);
          return shown;
        },
        20);
  }
  // The rows of the list painted in the active highlight.
  static std::vector<int> ActiveRows(const std::string& window, int rows, int x) {
    WindowPicture picture(window);
    std::vector<int> found;
    for (int row = 0; row < rows; ++row)
      if (picture.At(x, RowTop(row) + kRowPitch / 2) == kActiveHighlight) found.push_back(row);
    return found;
  }
};

TEST_F(FileListProgram, DebugProductOpensTheListAndItsSearchFieldNarrowsTheRows) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());

  ASSERT_NO_FATAL_FAILURE(InstallDebugMenu(*program, "filelist"));
  const std::string list = OpenDebugList(*program, books, kDebugProductItem, "Product", "filelist");
  ASSERT_FALSE(list.empty()) << "Debug > Product opened no list";
  qs_gui::SpinFor(1.0);
  Shot(list, "filelist-product-opened");
  EXPECT_EQ(RowsShown(list), 4);
  const uint32_t dimNew = WindowPicture(list).At(kNewToolX, kNewToolY);

  // Ctrl-F: the search field; "wid" leaves the widgets and the repair ("Widget repair").
  Key(list, "ctrl+f");
  Type(list, "wid");
  EXPECT_TRUE(ShowsRows(list, 3)) << RowsShown(list) << " rows after \"wid\"";
  Shot(list, "filelist-product-wid");

  // Escape in the field: every row again.
  Key(list, "Escape");
  EXPECT_TRUE(ShowsRows(list, 4)) << RowsShown(list) << " rows after Escape";
  Shot(list, "filelist-product-escaped");

  // "g" over the list selects GEAR-10, the third row, after the typing pause.
  Key(list, "Down");
  Type(list, "g");
  SpinUntil(
      [&] {
        const bool third = RowBackgrounds(list)[2] == kActiveHighlight;
        if (!third) g_usleep(50'000);
        return third;
      },
      20);
  Shot(list, "filelist-product-g");
  const std::vector<uint32_t> rows = RowBackgrounds(list);
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(rows[size_t(row)] == kActiveHighlight, row == 2) << "row " << row;
  // New stays dim: the plain list changes nothing.
  WindowPicture picture(list);
  EXPECT_EQ(picture.At(kNewToolX, kNewToolY), dimNew) << "New is not dim";

  // Edit Filters…, the pop-up's last item: Filter Functions, modal over the list.
  ClickWindow(list, kFilterPopupX, kFilterPopupY);
  const std::string filterMenu = PopupMenu(*program);
  ASSERT_FALSE(filterMenu.empty()) << "the filter pop-up did not open";
  Shot(filterMenu, "filelist-filter-menu");
  ASSERT_TRUE(ChooseInMenu(filterMenu, {"Up"})) << "Up lit no item of the filter pop-up";
  const std::string editor = WindowOf(*program, "^Filter Functions$");
  ASSERT_FALSE(editor.empty()) << "Edit Filters… opened no Filter Functions";
  Shot(editor, "filelist-filter-functions");

  // New: the expression editor with the filter's name, and no scope pop-up.
  ClickWindow(editor, kFilterNewX, kFilterNewY);
  const std::string expression = WindowOf(*program, "^Expression$");
  ASSERT_FALSE(expression.empty()) << "New opened no expression editor";
  ClickWindow(expression, kFilterNameX, kFilterNameY);
  RunProgram({"xdotool", "key", "ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "60", "Wid`gets"});
  ClickWindow(expression, kFormulaX, kFormulaY);
  RunProgram({"xdotool", "type", "--delay", "60", "Code = `WID@`"});
  Shot(expression, "filelist-filter-expression");
  ClickWindow(expression, kExpressionOKX, kExpressionOKY);
  ASSERT_TRUE(Closes(*program, "^Expression$")) << "OK left the expression editor up";
  Shot(editor, "filelist-filter-functions-added");
  Press(editor, "Return");  // Done
  ASSERT_TRUE(Closes(*program, "^Filter Functions$"));

  // The new filter, the pop-up's first after No Filter: the two widgets are left.
  ClickWindow(list, kFilterPopupX, kFilterPopupY);
  const std::string chooser = PopupMenu(*program);
  ASSERT_FALSE(chooser.empty()) << "the filter pop-up did not open again";
  Shot(chooser, "filelist-filter-menu-added");
  ASSERT_TRUE(ChooseInMenu(chooser, {"Down", "Down"})) << "Down lit no item of the filter pop-up";
  EXPECT_TRUE(ShowsRows(list, 2)) << RowsShown(list) << " rows under the filter";
  Shot(list, "filelist-product-filtered");

  // Both highlighted (a click on the rows takes the keys from the pop-up's field), then the
  // Related tool: the join dialog.
  ClickWindow(list, kEmptyColumnX, RowTop(0) + kRowPitch / 2);
  Press(list, "ctrl+a");
  EXPECT_TRUE(SpinUntil(
      [&] {
        const bool both = RowBackgrounds(list)[1] == kActiveHighlight;
        if (!both) g_usleep(50'000);
        return both;
      },
      20));
  ClickWindow(list, kRelatedToolX, kRelatedToolY);
  const std::string join = WindowOf(*program, "^Show Related$");
  ASSERT_FALSE(join.empty()) << "Related opened no join dialog";
  ClickWindow(join, kSalesAccountX, kSalesAccountY);
  ClickWindow(join, kHighlightThemX, kHighlightThemY);
  Shot(join, "filelist-join-dialog");
  Press(join, "Return");  // Show

  // The Account list, every account listed and Widget Sales highlighted.
  const std::string accounts = WindowOf(*program, "^Accounts?$");
  ASSERT_FALSE(accounts.empty()) << "Show opened no Account list";
  EXPECT_TRUE(ShowsRows(accounts, 8)) << "the accounts are not listed";
  EXPECT_TRUE(SpinUntil(
      [&] {
        const bool highlighted = ActiveRows(accounts, kAccountRows, kEmptyAccountColumnX) == std::vector<int>{kWidgetSalesRow};
        if (!highlighted) g_usleep(50'000);
        return highlighted;
      },
      20))
      << testing::PrintToString(ActiveRows(accounts, kAccountRows, kEmptyAccountColumnX));
  Shot(accounts, "filelist-account-related");

  Press(accounts, "ctrl+w");
  EXPECT_TRUE(Closes(*program, "^Accounts?$"));
  Press(list, "ctrl+w");
  EXPECT_TRUE(Closes(*program, "^Product$"));
  Quit(program);
}

}  // namespace
}  // namespace qs_program
