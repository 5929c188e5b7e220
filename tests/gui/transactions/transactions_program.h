// The real program over the sample company for the transactions' end-to-end tests: the
// document made under the company's own name, the program started on it, clicks in a
// window's content, and Lists > Transactions from the navigator's menu bar.
#pragma once

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/resources/builtinresources.h"
#include "app/shell/appresources.h"
#include "app/shell/smallhelpers.h"
#include "foundation/files/filespec.h"
#include "gui/lists/debuglist_program.h"
#include "lists/toolbar/toolbar.h"

namespace qs_program {

class TransactionsProgram : public DebugListProgram {
 protected:
  // The navigator's Lists menu and its Transactions item.
  static constexpr int kListsMenuX = 183, kTransactionsItemY = 209;
  // The window's menu bar above its content.
  static constexpr int kMenuBarHeight = 25;
  // The list's rows.
  static constexpr int kListRowHeight = 15;

  // The sample company under its own name, which the list's title shows.
  void SetUp() override {
    DebugListProgram::SetUp();
    document_ = home_ + "/Dova Widgets.quillstack";
    navigatorTitle_ = "^Dova Widgets$";
    InstallBuiltInResources();
    CFileSpec destination;
    destination.Specify(document_.c_str());
    ASSERT_EQ(MakeDovaWidgetsFile(&destination), noErr);
    InstallAppResources(nullptr, 0);
  }

  std::unique_ptr<Program> StartOnDocument() {
    auto program = Start({document_});
    EXPECT_FALSE(WindowOf(*program, "^Dova Widgets$").empty()) << "no navigator";
    CloseMessagesOfTheDay(*program);
    return program;
  }
  // The window's content top left on the screen, below its menu bar.
  static bool ContentOrigin(const std::string& window, int& x, int& y) {
    int width = 0, height = 0;
    if (!WindowGeometry(window, x, y, width, height)) return false;
    y += kMenuBarHeight;
    return true;
  }
  // Clicks at a point of the window's content, the modifier key (xdotool's name) held when
  // given.
  static void ClickContent(const std::string& window, int atX, int atY, const char* modifier = nullptr,
                           int clicks = 1) {
    int x = 0, y = 0;
    ASSERT_TRUE(ContentOrigin(window, x, y));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + atX), std::to_string(y + atY)});
    if (modifier) RunProgram({"xdotool", "keydown", modifier});
    RunProgram({"xdotool", "click", "--repeat", std::to_string(clicks), "--delay", "80", "1"});
    if (modifier) RunProgram({"xdotool", "keyup", modifier});
  }
  // Lists > Transactions from the navigator's menu bar; with a name, a picture of the menu.
  std::string OpenTransactions(Program& program, const std::string& navigator, const char* shot = nullptr) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(navigator, x, y, width, height)) return {};
    std::string list;
    for (int attempt = 0; attempt < 4 && list.empty(); ++attempt) {
      // A window opened at start (the messages of the day) may lie over the menu bar.
      RunProgram({"xdotool", "windowraise", navigator});
      RunProgram({"xdotool", "windowfocus", "--sync", navigator});
      ClickScreen(x + kListsMenuX, y + 12);
      if (!MenuComesUp(program)) continue;
      if (attempt == 0 && shot) ScreenshotOf(shot, 0, 0, 1280, 800);
      ClickScreen(x + kListsMenuX + 40, y + kTransactionsItemY);
      list = WindowOf(program, "^Transactions for ", 8);
      if (list.empty()) RunProgram({"xdotool", "key", "Escape"});
    }
    return list;
  }
  // How many of the first rows of the list show text.
  static int RowsShown(const std::string& list, int firstRowY, int rows) {
    int x = 0, y = 0;
    if (!ContentOrigin(list, x, y)) return -1;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + 210,
                                                 y + firstRowY - kListRowHeight / 2, 400, rows * kListRowHeight);
    if (!shot) return -1;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* base = gdk_pixbuf_get_pixels(shot);
    int shown = 0;
    for (int row = 0; row < rows; ++row) {
      int dark = 0;
      for (int dy = 2; dy < kListRowHeight - 2; ++dy)
        for (int dx = 0; dx < 400; ++dx) {
          const guchar* p = base + (row * kListRowHeight + dy) * stride + dx * channels;
          dark += p[0] < 110 && p[1] < 110 && p[2] < 110;
        }
      shown += dark > 15;
    }
    g_object_unref(shot);
    return shown;
  }
  // The program's windows on the screen, one a line.
  static std::string ShownWindows(Program& program) {
    return SearchWindows({"--onlyvisible", "--pid", program.Pid(), ""});
  }
  // A window of the program shown since `before` (ShownWindows) within the seconds, not
  // counting the small unnamed one it keeps; empty when none came.
  static std::string NewWindow(Program& program, const std::string& before, double seconds) {
    std::string shown;
    SpinUntil(
        [&] {
          for (const std::string& window : Lines(ShownWindows(program))) {
            int x = 0, y = 0, width = 0, height = 0;
            if (("\n" + before + "\n").find("\n" + window + "\n") == std::string::npos &&
                WindowGeometry(window, x, y, width, height) && width > 100)
              shown = window;
          }
          if (shown.empty()) g_usleep(100'000);
          return !shown.empty();
        },
        seconds);
    return shown;
  }
  // The tools a list window shows for its layout, from the layout table: the common tools
  // first when the window shows them (a layout the table lacks adds none of its own).
  static std::vector<tToolDecl> ToolsOf(int16_t layout, bool common) {
    std::vector<tToolDecl> tools;
    for (int16_t id : {common ? CToolbar::kCommonLayout : int16_t(0), layout})
      if (const std::vector<tToolDecl>* some = id ? ToolbarLayout(id) : nullptr)
        tools.insert(tools.end(), some->begin(), some->end());
    return tools;
  }
  // Each tool clicked in turn (`click` clicks the tool at its index) with what is
  // highlighted: a tool whose command is enabled shows what the command shows (a window, a
  // question, a pop-up menu), which is put away again; a tool in `dim` shows nothing. The
  // windows shown before the clicks are `before`; pictures are named from `shots`.
  static constexpr int32_t kDeleteTool = 3010;
  void ToolsActAsEnabled(Program& program, const std::vector<tToolDecl>& tools, const std::set<int32_t>& dim,
                         const std::function<void(size_t)>& click, const std::string& shots) {
    const std::string before = ShownWindows(program);
    std::string dimClicked;
    for (size_t at = 0; at < tools.size(); ++at) {
      const tToolDecl& tool = tools[at];
      if (tool.command == 0) continue;
      SCOPED_TRACE(tool.label);
      const bool enabled = dim.count(tool.command) == 0;
      click(at);
      std::string shown, menu;
      // A dim tool is looked at briefly; the wait for anything a dim tool showed late is
      // taken once, after the last tool.
      SpinUntil(
          [&] {
            menu = MenuUp(program, 40);
            if (menu.empty()) shown = NewWindow(program, before, 0.2);
            return !menu.empty() || !shown.empty();
          },
          enabled ? 20 : 0.5);
      if (!enabled) dimClicked += std::string(dimClicked.empty() ? "" : ", ") + tool.label;
      const std::string name = shots + "-" + std::to_string(tool.command);
      EXPECT_EQ(!menu.empty() || !shown.empty(), enabled) << "a click on " << tool.label << " (" << tool.command << ")";
      if ((!menu.empty() || !shown.empty()) != enabled) ScreenshotOf((name + "-screen").c_str(), 0, 0, 1280, 800);
      if (!menu.empty()) {
        qs_gui::SpinFor(0.3);
        ShotOf(menu, name.c_str());
        RunProgram({"xdotool", "key", "Escape"});
        EXPECT_TRUE(MenuGone(program, 40)) << tool.label << "'s menu stayed up";
        continue;
      }
      if (shown.empty()) continue;
      Drawn(shown, 3);
      ShotOf(shown, name.c_str());
      // Delete's question has no Cancel for Escape, and Return would delete: its Don't
      // Delete (the leftmost button, as the first sits rightmost) is clicked.
      if (tool.command == kDeleteTool) {
        int x = 0, y = 0, width = 0, height = 0;
        if (WindowGeometry(shown, x, y, width, height)) ClickScreen(x + width / 4, y + height - 20);
        SpinUntil([&] { return ShownWindows(program) == before; }, 3);
      }
      // Put away as a user does: Escape, else the window's close, else an alert's OK.
      for (const char* key : {"Escape", "ctrl+w", "Return", "Escape", "ctrl+w"}) {
        const std::string front = NewWindow(program, before, 1);
        if (front.empty()) break;
        RunProgram({"xdotool", "windowfocus", "--sync", front});
        RunProgram({"xdotool", "key", key});
        if (SpinUntil([&] { return ShownWindows(program) == before; }, 3)) break;
      }
      EXPECT_TRUE(SpinUntil([&] { return ShownWindows(program) == before; }, 10))
          << tool.label << "'s window stayed up";
    }
    if (dimClicked.empty()) return;
    const bool late = SpinUntil([&] { return !MenuUp(program, 40).empty() || !NewWindow(program, before, 0.2).empty(); }, 3);
    EXPECT_FALSE(late) << "something showed after clicks on the dim tools (" << dimClicked << ")";
    if (late) ScreenshotOf((shots + "-dim-screen").c_str(), 0, 0, 1280, 800);
  }
  bool MenuComesUp(Program& program) {
    return SpinUntil(
        [&] {
          if (!MenuUp(program).empty()) return true;
          g_usleep(100'000);
          return false;
        },
        5);
  }
};

}  // namespace qs_program
