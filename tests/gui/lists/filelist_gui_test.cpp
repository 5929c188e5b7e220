// The plain list of a table in the real program over the sample company: the Debug menu
// installed as a user installs it (Diagnostics, Enable Repairs…, Repair with Alt held),
// Debug > Product opens the "Product" list with its toolbar; typing "wid" into its search
// field narrows the rows and Escape brings them all back; "g" over the list selects
// GEAR-10. What the list shows is read back through its Copy. Pictures land in the build
// folder.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/lists/logcolumns_program.h"

namespace qs_program {
namespace {

// The Diagnostics window's content size and the middles of its buttons.
constexpr int kDiagnosticsHeight = 470;
constexpr int kButtonRow = 439;
constexpr int kEnableRepairsX = 185, kRepairX = 290, kDoneX = 65;
// The Debug menu's item of the Product table: one item per table, from Account.
constexpr int kProductItem = 14;
// The Debug menu's title in the navigator's menu bar, from the window's left.
constexpr int kDebugMenuX = 566;
// The middle of the menu's first item, from the window's top, and the items' height.
constexpr int kFirstDebugItemY = 37, kDebugItemHeight = 25;
// The list's rows in the window (below the menu bar, the toolbar and the heading), the Code
// column (the fourth of every field) and a column the sample leaves empty.
constexpr int kFirstRowTop = 109, kRowPitch = 16;
constexpr int kCodeLeft = 326, kCodeRight = 500, kEmptyColumnX = 560;
// A point of the New tool's icon.
constexpr int kNewToolX = 30, kNewToolY = 48;

class FileListProgram : public LogColumnsProgram {
 protected:
  void Key(const std::string& window, const std::string& keys) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "key", "--delay", "60", keys});
    qs_gui::SpinFor(0.5);
  }
  void Type(const std::string& window, const std::string& text) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "type", "--delay", "80", text});
    qs_gui::SpinFor(1.5);  // the search runs in the idle time
  }
  void Click(int x, int y, bool alt = false) {
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
    if (alt) {
      RunProgram({"xdotool", "keydown", "alt"});
      qs_gui::SpinFor(0.4);
    }
    RunProgram({"xdotool", "click", "1"});
    // Held until the program has acted on the click (a pop-up menu is then up).
    qs_gui::SpinFor(0.8);
    if (alt) RunProgram({"xdotool", "keyup", "alt"});
  }
  // The program's visible untitled window (an alert), or empty.
  std::string Alert(Program& program) {
    std::string found;
    RunProgram({"xdotool", "search", "--all", "--onlyvisible", "--pid", program.Pid(), "--name", "^$"}, &found);
    for (size_t at = 0; at < found.size();) {
      const size_t end = found.find('\n', at);
      const std::string candidate = found.substr(at, end - at);
      int x = 0, y = 0, width = 0, height = 0;
      if (WindowGeometry(candidate, x, y, width, height) && width > 150 && height > 60) return candidate;
      at = end == std::string::npos ? found.size() : end + 1;
    }
    return {};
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
};

TEST_F(FileListProgram, DebugProductOpensTheListAndItsSearchFieldNarrowsTheRows) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());

  // File > Diagnostics..., as the command line asks for it.
  auto command = Start({"--command", "1006"});  // handed to the running program
  const std::string diagnostics = WindowOf(*program, "^Diagnostics$");
  ASSERT_FALSE(diagnostics.empty()) << "no Diagnostics window";
  qs_gui::SpinFor(0.5);
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(diagnostics, x, y, width, height));
  y += height - kDiagnosticsHeight;
  RunProgram({"xdotool", "windowfocus", "--sync", diagnostics});
  Click(x + kEnableRepairsX, y + kButtonRow);
  const std::string question = Alert(*program);
  ASSERT_FALSE(question.empty()) << "no question before repairs";
  Key(question, "Return");  // Enable
  RunProgram({"xdotool", "windowfocus", "--sync", diagnostics});
  Click(x + kRepairX, y + kButtonRow, true);
  qs_gui::SpinFor(1.0);  // the pop-up menu up before the keys go to it
  ScreenshotOf("filelist-repair-menu", x, y, width + 300, kDiagnosticsHeight + 320);
  RunProgram({"xdotool", "key", "--delay", "100", "Up", "Return"});  // Install Debug menu, the last
  qs_gui::SpinFor(0.8);
  Click(x + kDoneX, y + kButtonRow);

  // Debug > Product, from the navigator's menu bar: the Debug menu is its last.
  ASSERT_TRUE(WindowGeometry(books, x, y, width, height));
  RunProgram({"xdotool", "windowfocus", "--sync", books});
  Click(x + kDebugMenuX, y + 12);
  ScreenshotOf("filelist-debug-menu", 0, 0, 1280, 900);
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kDebugMenuX + 40),
              std::to_string(y + kFirstDebugItemY + kDebugItemHeight * (kProductItem - 1))});
  qs_gui::SpinFor(0.5);
  ScreenshotOf("filelist-debug-product", 0, 0, 1920, 1080);
  RunProgram({"xdotool", "key", "Return"});
  qs_gui::SpinFor(1.0);
  const std::string list = WindowOf(*program, "^Product$");
  if (list.empty()) ScreenshotOf("filelist-no-list", 0, 0, 1920, 1080);
  ASSERT_FALSE(list.empty()) << "Debug > Product opened no list";
  qs_gui::SpinFor(1.0);
  Shot(list, "filelist-product-opened");
  EXPECT_EQ(RowsShown(list), 4);
  const uint32_t dimNew = WindowPicture(list).At(kNewToolX, kNewToolY);

  // Ctrl-F: the search field; "wid" leaves the widgets and the repair ("Widget repair").
  Key(list, "ctrl+f");
  Type(list, "wid");
  Shot(list, "filelist-product-wid");
  EXPECT_EQ(RowsShown(list), 3);

  // Escape in the field: every row again.
  Key(list, "Escape");
  Shot(list, "filelist-product-escaped");
  EXPECT_EQ(RowsShown(list), 4);

  // "g" over the list selects GEAR-10, the third row, after the typing pause.
  Key(list, "Down");
  Type(list, "g");
  Shot(list, "filelist-product-g");
  const std::vector<uint32_t> rows = RowBackgrounds(list);
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(rows[size_t(row)] == kActiveHighlight, row == 2) << "row " << row;
  // New stays dim: the plain list changes nothing.
  WindowPicture picture(list);
  EXPECT_EQ(picture.At(kNewToolX, kNewToolY), dimNew) << "New is not dim";

  Key(list, "ctrl+w");
  Quit(program);
}

}  // namespace
}  // namespace qs_program
