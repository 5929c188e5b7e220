// The tools of the list windows the Lists menu opens over the sample company, in the real
// program: every tool of each window's layout (the layout table's own), clicked with the
// window's first row highlighted, shows what its command shows when its command is enabled
// and nothing when it is dim. Pictures of each window and of what each tool shows land in
// the build folder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gui/transactions/transactions_program.h"
#include "lists/validation/listlist.h"
#include "receivables/splitwindows.h"
#include "setup/accountlist.h"
#include "setup/jobs/joblist.h"
#include "setup/productlist/productlist.h"

namespace qs_program {
namespace listtools_program {

// The navigator's Lists menu: its items 22 apart from Accounts.
constexpr int kFirstListsItemY = 55, kListsItemHeight = 22;
// A tool's middle from the first, compact tools.
constexpr int kToolSpacing = 51, kToolY = 30;

class ListToolsProgram : public TransactionsProgram {
 protected:
  // Lists > the item from the navigator's menu bar: the window it opens, or empty.
  std::string OpenFromLists(Program& program, const std::string& navigator, int item) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(navigator, x, y, width, height)) return {};
    const std::string before = ShownWindows(program);
    std::string list;
    for (int attempt = 0; attempt < 4 && list.empty(); ++attempt) {
      RunProgram({"xdotool", "windowraise", navigator});
      RunProgram({"xdotool", "windowfocus", "--sync", navigator});
      ClickScreen(x + kListsMenuX, y + 12);
      if (!MenuComesUp(program)) continue;
      ClickScreen(x + kListsMenuX + 40, y + kFirstListsItemY + item * kListsItemHeight);
      list = NewWindow(program, before, 10);
      if (list.empty() && !MenuUp(program).empty()) RunProgram({"xdotool", "key", "Escape"});
    }
    return list;
  }
};

TEST_F(ListToolsProgram, EveryToolOfEachListActsAsItsCommandIsEnabled) {
  struct List {
    const char* name;
    int item;  // in the Lists menu
    int16_t layout;
    bool common;  // the common tools come first
    int firstToolX, rowX, rowY;  // in the window's content
    std::set<int32_t> dim;  // the tools dim over the first row
  };
  const List lists[] = {
      {"accounts", 0, CAccountList::kColumnSet, true, 265, 500, 87, {}},
      {"products", 3, CProductList::kLayout, true, 265, 500, 87, {}},
      {"jobs", 4, CJobList::kColumnSet, true, 265, 500, 87, {}},
      {"autosplits", 5, CEditSplits::kListId, false, 265, 500, 87, {}},
      {"lists", 6, CListList::kColumnSet, true, 265, 500, 87, {}},
  };
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(books.empty());
  for (const List& list : lists) {
    SCOPED_TRACE(list.name);
    const std::string window = OpenFromLists(*program, books, list.item);
    if (window.empty()) ScreenshotOf((std::string("listtools-no-") + list.name).c_str(), 0, 0, 1280, 800);
    ASSERT_FALSE(window.empty()) << "Lists opened no " << list.name << " window";
    qs_gui::SpinFor(1.0);
    ClickContent(window, list.rowX, list.rowY);
    qs_gui::SpinFor(1.0);  // the tools follow the highlight
    ShotOf(window, (std::string("listtools-") + list.name).c_str());
    ToolsActAsEnabled(
        *program, ToolsOf(list.layout, list.common), list.dim,
        [&](size_t at) { ClickContent(window, list.firstToolX + int(at) * kToolSpacing, kToolY); },
        std::string("listtools-") + list.name);
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "key", "ctrl+w"});
    EXPECT_TRUE(SpinUntil([&] { return ShownWindows(*program).find(window) == std::string::npos; }, 10));
  }
  Quit(program);
}

}  // namespace listtools_program
}  // namespace qs_program
