// The tools of the list windows the Lists menu opens over the sample company, in the real
// program, one run a window: every tool of the window's layout (the common tools first when
// the window shows them, the find tools left to its search field), clicked with the
// window's first row highlighted, shows what its command shows when its command is enabled
// (a window, a question, a pop-up menu, pictured and put away) and nothing when it is dim.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "gui/transactions/transactions_program.h"
#include "lists/related/joindialog.h"
#include "posting/reminders/messagewindows.h"
#include "receivables/splitwindows.h"
#include "schema/schema.h"
#include "setup/accountlist.h"
#include "setup/jobs/joblist.h"
#include "setup/productlist/productlist.h"

namespace qs_program {
namespace listtools_program {

// The navigator's Lists menu: Accounts, then an item every 25 (Transactions the eighth).
constexpr int kFirstListsItemY = 34, kListsItemHeight = 25;
constexpr int kAccountsItem = 0, kNamesItem = 2, kProductsItem = 3, kJobsItem = 4, kAutoSplitsItem = 5;
// The tools' middles: the compact tools stand 51 apart.
constexpr int kToolSpacing = 51, kToolY = 30;
// The names list's debtors: their sidebar row and their layout after the common tools.
constexpr int kDebtorsSidebarY = 104, kNamesSidebarX = 80;
constexpr int16_t kDebtorsLayout = 968;
// Export waits for the export of lists and List for the printing of lists: dim everywhere.
constexpr int32_t kExport = 1001, kList = 9;
// The names list's name enquiry (Sales) and statements wait for their windows; so does the
// accounts list's enquiry.
constexpr int32_t kNameEnquiry = 12531, kStatements = 2017, kAccountEnquiry = 12500;
// A new job's window: its description from the top left, its OK from the bottom left.
constexpr int kJobDescriptionX = 400, kJobDescriptionY = 75, kJobClientX = 157, kJobClientY = 105, kJobOKX = 665, kJobOKFromBottom = 23;
constexpr int32_t kMessagesCommand = 2001;
// A new rule's window, from its top left: the check boxes of the "Payee, memo or reference"
// and Payee terms, the Payee term's text, the first account's amount and code, OK and Cancel.
constexpr int kRuleCheckX = 30, kRuleAnyTextY = 87, kRulePayeeY = 139, kRulePayeeX = 500;
constexpr int kRuleAmountX = 215, kRuleAccountX = 375, kRuleFirstY = 353;
constexpr int kRuleOKX = 580, kRuleOKY = 508, kRuleCancelX = 482;
constexpr int32_t kModify = 3009, kDuplicate = 3011, kDelete = 3010;

struct ListWindow {
  const char* name;
  int item;  // in the Lists menu
  int16_t layout;
  bool common;  // the common tools come first
  int firstToolX, rowX, rowY;  // in the window's content
  std::set<int32_t> dim;  // the tools dim over the first row
  int width = 0;  // the window widened to show all its tools, when given
  int32_t command = 0;  // the command that opens it, not in the Lists menu
  const char* title = nullptr;  // the window's title then
};

class ListToolsProgram : public TransactionsProgram {
 protected:
  // Lists > the item from the navigator's menu bar: the window it opens, or empty.
  std::string OpenFromLists(Program& program, const std::string& navigator, int item) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(navigator, x, y, width, height)) return {};
    std::string list;
    for (int attempt = 0; attempt < 4 && list.empty(); ++attempt) {
      const std::string before = ShownWindows(program);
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
  // A record made through the list's New (clicked with the list's empty foot highlighted,
  // until a window comes): its window filled by `fill` (given the window and its top left),
  // pictured, and its OK clicked, at okY from the window's top (from its foot when negative).
  void MakeThroughNew(Program& program, const std::string& window, const ListWindow& list, int okX, int okY,
                      const std::function<void(const std::string&, int, int)>& fill) {
    const std::string before = ShownWindows(program);
    std::string made;
    for (int attempt = 0; attempt < 3 && made.empty(); ++attempt) {
      ClickContent(window, list.rowX, 300);
      ClickContent(window, list.firstToolX, kToolY);
      made = NewWindow(program, before, 10);
    }
    ASSERT_FALSE(made.empty()) << "New opened no window";
    qs_gui::SpinFor(1.0);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(made, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", made});
    fill(made, x, y);
    ShotOf(made, (std::string("listtools-") + list.name + "-new").c_str());
    ClickScreen(x + okX, y + (okY < 0 ? height + okY : okY));
    ASSERT_TRUE(SpinUntil([&] { return ShownWindows(program) == before; }, 10)) << "OK left the new window up";
  }
  // The window's tools in the order the toolbar shows them: its search field stands for
  // the find tools.
  static std::vector<tToolDecl> ShownTools(const ListWindow& list) {
    std::vector<tToolDecl> tools = ToolsOf(list.layout, list.common);
    std::erase_if(tools, [](const tToolDecl& tool) { return tool.command == 3007 || tool.command == 3099; });
    return tools;
  }
  // The window opened from the Lists menu (its sidebar row clicked first when given), its
  // first row highlighted, and each tool clicked.
  // `prepare`, when given, readies the window before.
  void CheckTools(const ListWindow& list, int sidebarX = 0, int sidebarY = 0,
                  const std::function<void(Program&, const std::string&)>& prepare = nullptr) {
    auto program = StartOnDocument();
    const std::string books = WindowOf(*program, "^Dova Widgets$");
    ASSERT_FALSE(books.empty());
    const std::string window =
        list.command ? Command(*program, list.command, books, list.title) : OpenFromLists(*program, books, list.item);
    if (window.empty()) ScreenshotOf((std::string("listtools-no-") + list.name).c_str(), 0, 0, 1280, 800);
    ASSERT_FALSE(window.empty()) << "Lists opened no " << list.name << " window";
    qs_gui::SpinFor(1.0);
    if (list.width) {
      int x = 0, y = 0, width = 0, height = 0;
      ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
      RunProgram({"xdotool", "windowsize", "--sync", window, std::to_string(list.width), std::to_string(height)});
      qs_gui::SpinFor(1.0);
    }
    if (prepare) {
      prepare(*program, window);
      if (HasFatalFailure()) return;
    }
    if (sidebarY) {
      ClickContent(window, sidebarX, sidebarY);
      qs_gui::SpinFor(0.5);
    }
    const std::string shots = std::string("listtools-") + list.name;
    ClickContent(window, list.rowX, list.rowY);
    qs_gui::SpinFor(0.5);
    const int rows = RowsShown(window, list.rowY, 10);
    ToolsActAsEnabled(
        *program, ShownTools(list), list.dim,
        [&](size_t at) {
          // The row highlighted again: a command before may have left it otherwise.
          RunProgram({"xdotool", "windowraise", window});
          ClickContent(window, list.rowX, list.rowY);
          qs_gui::SpinFor(0.5);  // the tools follow the highlight
          if (at == 0) ShotOf(window, shots.c_str());
          ClickContent(window, list.firstToolX + int(at) * kToolSpacing, kToolY);
        },
        shots);
    EXPECT_EQ(RowsShown(window, list.rowY, 10), rows) << "a tool changed the list's rows";
    Quit(program);
  }
};

TEST_F(ListToolsProgram, NamesToolsOverADebtorActAsTheirCommandsAreEnabled) {
  CheckTools({"names", kNamesItem, kDebtorsLayout, true, 284, 450, 86, {kExport, kList, kNameEnquiry, kStatements}, 1240}, kNamesSidebarX, kDebtorsSidebarY);
}

TEST_F(ListToolsProgram, AccountsToolsActAsTheirCommandsAreEnabled) {
  CheckTools({"accounts", kAccountsItem, CAccountList::kColumnSet, true, 264, 400, 86, {kExport, kList, kAccountEnquiry}});
}

TEST_F(ListToolsProgram, ProductsToolsActAsTheirCommandsAreEnabled) {
  CheckTools({"products", kProductsItem, CProductList::kLayout, true, 264, 400, 86, {kExport, kList}});
}

// The sample has no jobs: one made first through New and its window's OK.
TEST_F(ListToolsProgram, JobsToolsActAsTheirCommandsAreEnabled) {
  const ListWindow jobs = {"jobs", kJobsItem, CJobList::kColumnSet, true, 264, 400, 86, {kExport, kList}};
  CheckTools(jobs, 0, 0, [&](Program& program, const std::string& window) {
    const std::string before = ShownWindows(program);
    MakeThroughNew(program, window, jobs, kJobOKX, -kJobOKFromBottom, [&](const std::string& job, int x, int y) {
      // OK stays dim until the job has a description and its client.
      ClickScreen(x + kJobDescriptionX, y + kJobDescriptionY);
      RunProgram({"xdotool", "type", "--delay", "60", "Workshop fit-out"});
      ClickScreen(x + kJobClientX, y + kJobClientY);
      RunProgram({"xdotool", "type", "--delay", "60", "ACME"});
      RunProgram({"xdotool", "key", "Tab"});
      qs_gui::SpinFor(1.0);
      // The client's matches, when offered: Return takes the first.
      const std::string matches = NewWindow(program, before + "\n" + job, 1);
      if (!matches.empty()) {
        RunProgram({"xdotool", "windowfocus", "--sync", matches});
        RunProgram({"xdotool", "key", "Return"});
        qs_gui::SpinFor(1.0);
      }
    });
  });
}

// The messages list (Command > Messages) over the sample's reminders: its own tools alone.
TEST_F(ListToolsProgram, MessagesToolsActAsTheirCommandsAreEnabled) {
  CheckTools({"messages", 0, CMsgList::kListId, false, 214, 300, 94, {kList}, 0, kMessagesCommand, "^Messages$"});
}

// With none in the sample, the auto-splits list has no row to modify, duplicate or delete.
TEST_F(ListToolsProgram, AutoSplitsToolsActAsTheirCommandsAreEnabled) {
  CheckTools({"autosplits", kAutoSplitsItem, CEditSplits::kListId, false, 213, 400, 86, {kModify, kDuplicate, kDelete, kList}});
}

// Whether the rule window's check box at y is ticked: GTK fills a ticked box with the
// highlight's blue.
bool RuleBoxTicked(const std::string& window, int y) {
  const WindowPicture picture(window);
  const uint32_t pixel = picture.Valid() ? picture.At(kRuleCheckX, y) : 0xFFFFFF;
  return (pixel >> 16) < 0x80 && (pixel & 0xFF) > 0xB0;
}

// A rule made first through New and its window's OK, matching the payee: opened again, it
// shows its text under Payee. Highlighted, it is modified, copied and deleted from the tools.
TEST_F(ListToolsProgram, AutoSplitsToolsOverARuleActAsTheirCommandsAreEnabled) {
  const ListWindow splits = {"autosplits-rule", kAutoSplitsItem, CEditSplits::kListId, false, 213, 400, 86, {kList}};
  CheckTools(splits, 0, 0, [&](Program& program, const std::string& window) {
    MakeThroughNew(program, window, splits, kRuleOKX, kRuleOKY, [&](const std::string& rule, int x, int y) {
      // A new rule offers the term of any text; this one is the payee's alone.
      ASSERT_TRUE(RuleBoxTicked(rule, kRuleAnyTextY));
      ClickScreen(x + kRuleCheckX, y + kRuleAnyTextY);
      ClickScreen(x + kRuleCheckX, y + kRulePayeeY);
      qs_gui::SpinFor(0.5);
      ASSERT_FALSE(RuleBoxTicked(rule, kRuleAnyTextY));
      ASSERT_TRUE(RuleBoxTicked(rule, kRulePayeeY));
      ClickScreen(x + kRulePayeeX, y + kRulePayeeY);
      RunProgram({"xdotool", "type", "--delay", "60", "Port Dova Property"});
      ClickScreen(x + kRuleAmountX, y + kRuleFirstY);
      RunProgram({"xdotool", "key", "ctrl+a"});
      RunProgram({"xdotool", "type", "--delay", "60", "100"});
      ClickScreen(x + kRuleAccountX, y + kRuleFirstY);
      RunProgram({"xdotool", "type", "--delay", "60", "6000"});
      RunProgram({"xdotool", "key", "Tab"});
      qs_gui::SpinFor(1.0);
    });
    if (HasFatalFailure()) return;
    qs_gui::SpinFor(0.5);
    ASSERT_EQ(RowsShown(window, splits.rowY, 3), 1) << "the list shows no new rule";
    // Opened again, from its row, the rule matches the payee as made.
    const std::string before = ShownWindows(program);
    std::string rule;
    for (int attempt = 0; attempt < 3 && rule.empty(); ++attempt) {
      ClickContent(window, splits.rowX, splits.rowY, nullptr, 2);
      rule = NewWindow(program, before, 10);
    }
    ASSERT_FALSE(rule.empty()) << "the rule's row opened no window";
    qs_gui::SpinFor(1.0);
    ShotOf(rule, "listtools-autosplits-rule-reopened");
    EXPECT_TRUE(RuleBoxTicked(rule, kRulePayeeY)) << "the rule's text is not under Payee";
    EXPECT_FALSE(RuleBoxTicked(rule, kRuleAnyTextY)) << "the rule's text is under \"Payee, memo or reference\"";
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(rule, x, y, width, height));
    ClickScreen(x + kRuleCancelX, y + kRuleOKY);
    ASSERT_TRUE(QuillstackProgram::Gone(rule)) << "Cancel left the rule up";
  });
}

// The plain list of each table, from the Debug menu: it opens records to modify and shows
// what they relate to, and makes, copies and deletes none. One run of the program serves a
// group of the tables in turn, each list closed before the next opens; the groups let the
// suite's shards still split the tables.
class DebugListToolsProgram : public ListToolsProgram, public ::testing::WithParamInterface<int> {
 public:
  static constexpr int kGroups = 8;
  // The tables the Debug menu lists, in its order.
  static std::vector<int16_t> Listed() {
    std::vector<int16_t> tables;
    for (int16_t table = 0; table < gSchema8.tableCount; ++table)
      if (gSchema8.tables[table].fieldCount > 0 && gSchema8.tables[table].name) tables.push_back(table);
    return tables;
  }
  // Every kGroups-th listed table from the group's own: the tables with rows and those
  // without spread over the groups alike.
  static std::vector<int16_t> Group(int group) {
    const std::vector<int16_t> listed = Listed();
    std::vector<int16_t> tables;
    for (size_t at = size_t(group); at < listed.size(); at += kGroups) tables.push_back(listed[at]);
    return tables;
  }
  static std::string NameOf(int16_t table) { return PToStd(gSchema8.tables[table].name); }
  // The group's tables by name, for the test's name.
  static std::string GroupName(int group) {
    std::string name;
    for (int16_t table : Group(group)) {
      std::string word = NameOf(table);
      std::erase_if(word, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
      name += (name.empty() ? "" : "_") + word;
    }
    return name;
  }

 protected:
  static constexpr int kPlainFirstToolX = 30, kPlainRowX = 400, kPlainRowY = 86;
  static constexpr int32_t kNew = 3008, kRelated = 3098;

  // Debug > the table's list, its first row highlighted and each tool clicked; the list
  // closed again.
  void CheckTable(Program& program, const std::string& books, int16_t table) {
    const std::vector<int16_t> listed = Listed();
    const int item = int(std::find(listed.begin(), listed.end(), table) - listed.begin()) + 1;
    const std::string window = OpenDebugList(program, books, item, NameOf(table).c_str());
    ASSERT_FALSE(window.empty()) << "Debug > " << NameOf(table) << " opened no list";
    Drawn(window);
    ClickContent(window, kPlainRowX, kPlainRowY);
    qs_gui::SpinFor(0.5);
    const bool hasRows = RowsShown(window, kPlainRowY, 1) > 0;
    std::set<int32_t> dim = {kNew, kDuplicate, kDelete, kExport, kList};
    if (!hasRows) dim.insert({kModify, kRelated});
    if (ListedJoinDestinations(table, 0, true).empty()) dim.insert(kRelated);
    const std::string shots = "listtools-debug-" + NameOf(table);
    ToolsActAsEnabled(
        program, ToolsOf(0, true), dim,
        [&](size_t at) {
          RunProgram({"xdotool", "windowraise", window});
          ClickContent(window, kPlainRowX, kPlainRowY);
          qs_gui::SpinFor(0.5);  // the tools follow the highlight
          if (at == 0) ShotOf(window, shots.c_str());
          ClickContent(window, kPlainFirstToolX + int(at) * kToolSpacing, kToolY);
        },
        shots);
    EXPECT_EQ(RowsShown(window, kPlainRowY, 1) > 0, hasRows) << "a tool changed the list's rows";
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "key", "--clearmodifiers", "ctrl+w"});
    EXPECT_TRUE(QuillstackProgram::Gone(window)) << "Cmd+W left the list up";
  }
  // The windows shown since `before` put away as a user does, after a table whose check
  // stopped short: the next table starts from the navigator alone.
  void PutAwaySince(Program& program, const std::string& before) {
    for (int attempt = 0; attempt < 6 && ShownWindows(program) != before; ++attempt) {
      const std::string front = NewWindow(program, before, 1);
      if (front.empty()) break;
      RunProgram({"xdotool", "windowfocus", "--sync", front});
      RunProgram({"xdotool", "key", "--clearmodifiers", attempt % 2 ? "Escape" : "ctrl+w"});
      SpinUntil([&] { return ShownWindows(program) == before; }, 3);
    }
  }
};

TEST_P(DebugListToolsProgram, ToolsActAsTheirCommandsAreEnabled) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(books.empty());
  ASSERT_NO_FATAL_FAILURE(InstallDebugMenu(*program));
  const std::string before = ShownWindows(*program);
  for (int16_t table : Group(GetParam())) {
    SCOPED_TRACE("the " + NameOf(table) + " table");
    CheckTable(*program, books, table);
    PutAwaySince(*program, before);
    EXPECT_EQ(ShownWindows(*program), before) << "the " << NameOf(table) << " table's windows stayed up";
  }
  Quit(program);
}

INSTANTIATE_TEST_SUITE_P(Tables, DebugListToolsProgram, ::testing::Range(0, DebugListToolsProgram::kGroups),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return DebugListToolsProgram::GroupName(info.param);
                         });

}  // namespace listtools_program
}  // namespace qs_program
