// The registry of list windows: a registered window opens on its command and stays unique,
// lights its Debug menu item, hears change notices, answers the scripts' record counts and
// takes the navigator's list verbs; a window that closes is forgotten.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/shell/appcommands.h"
#include "app/shell/appresources.h"
#include "app/shell/changenotify.h"
#include "app/shell/commandstrings.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "lists/listwindows.h"
#include "parser/intrinsics/selectionfns.h"
#include "parser/compiler/compiler.h"
#include "parser/parser.h"
#include "parser/values.h"
#include "platform/menu.h"
#include "platform/nativeview.h"
#include "posting/checks/diagnosticwindow.h"
#include "schema/schema.h"
#include "app/sample_company.h"
#include "app/shell_fixture.h"
#include "lists/listwindows_fixture.h"
#include "support/fail_capture.h"
#include "support/tempfolder.h"

namespace {

// Registers recording windows under command numbers, then reaches them by the routes the
// application uses: DoCommand, the Debug menu, change notices, the script parser and the
// navigator's hooks. Maker supplies the windows and counts them in made, which tells a window
// brought forward from a new one. TestListWindow adds a line to heard for each action it is told
// to take, and the tests compare those lines. A command has to be registered before it is sent;
// from then on Open finds the window that its maker returned.
constexpr int32_t kTransactionsList = 2007;
constexpr int32_t kMessagesList = 2001;
constexpr int16_t kDepartments = 3;  // a table the change notices reach by its plain list only
// The command of a table's plain list is 10000 plus the table number, here 10003. Such a list is
// registered with the table number as its kind, where the other lists give a tListWindow value.
constexpr int32_t kDepartmentsList = 10000 + kDepartments;

// A list window as the registry sees one: it records what it is told.
class TestListWindow : public CForm, public ListWindow {
 public:
  CForm* Form() override { return this; }
  // May be null: the departments windows carry no selection, and are still found for their table
  // by the number they were registered with.
  CSelection* Selection() override { return selection; }
  int32_t HighlightedCount() override { return highlighted; }
  int32_t RowCount() override { return rows; }
  void HighlightRecord(int32_t record) override { heard.push_back("highlight " + std::to_string(record)); }
  void Redraw() override { heard.push_back("redraw"); }
  void PaneCommand(int32_t command) override { heard.push_back("pane " + std::to_string(command)); }
  void SelectTab(int32_t tab) override { heard.push_back("tab " + std::to_string(tab)); }
  void SelectTabNamed(const std::string& name) override { heard.push_back("tab " + name); }
  // Recorded before the base class runs, so the entry is made whatever the command then does to
  // the form.
  void DoCommand(int32_t command) override {
    heard.push_back("command " + std::to_string(command));
    CForm::DoCommand(command);
  }
  // The owned selection goes first; after CForm::Dispose no member is touched.
  void Dispose() override {
    if (selection) selection->Dispose();
    CForm::Dispose();
  }

  CSelection* selection = nullptr;  // owned
  // Set directly by the tests and returned as they stand, so a count can be tested without any
  // rows or highlighting behind it.
  int32_t highlighted = 0;
  int32_t rows = 0;
  std::vector<std::string> heard;
};

class ListWindows : public qs_test::ListWindowsAppTest {
 protected:
  void TearDown() override {
    // The navigator test installs this hook. Clearing it here works even when a failed assertion
    // ends that test early, so the next test does not inherit a navigator with every command
    // enabled.
    gNavHooks.commandEnabled = nullptr;
    ListWindowsAppTest::TearDown();
  }

  // A maker of test windows of the form number, each on screen and in front; made counts them.
  ListWindowMaker Maker(int16_t formNumber) {
    // Captures the fixture, so a maker must not run once the test is over. The command passed in
    // is ignored: the form number is fixed when the maker is built.
    return [this, formNumber](int32_t) -> ListWindow* {
      ++made;
      auto* window = new TestListWindow;
      OnScreen(window, formNumber);
      return window;
    };
  }
  static TestListWindow* Open(int32_t command) {
    // Looks up and makes nothing. The result is null when the command has no open window and also
    // when the window is of another class, so one ASSERT_NE covers both.
    return dynamic_cast<TestListWindow*>(OpenListWindow(command));
  }

  int made = 0;
  qs_test::TempFolder folder;  // outlives the document, which TearDown closes
};

TEST_F(ListWindows, ACommandOpensItsWindowOnceAndASecondBringsItForward) {
  RegisterListWindow(kDepartmentsList, kDepartments, Maker(8432));
  RegisterListWindow(kTransactionsList, tListWindow::kTransactions, Maker(5900));
  // A command becomes available on registration, before any window exists; the names list, not
  // registered here, stays unavailable.
  EXPECT_TRUE(ApplicationCommandAvailable(kDepartmentsList));
  EXPECT_FALSE(ApplicationCommandAvailable(10000 + kNameFile));

  gApplication->DoCommand(kDepartmentsList);
  TestListWindow* departments = Open(kDepartmentsList);
  ASSERT_NE(departments, nullptr);
  gApplication->DoCommand(kTransactionsList);
  TestListWindow* transactions = Open(kTransactionsList);
  ASSERT_NE(transactions, nullptr);
  EXPECT_EQ(gDesktop->GetTopWindow(), transactions->window);

  // Transactions is in front at the start, so every command in this sequence has to change the
  // front window; one that did nothing would fail.
  for (int32_t command : {kDepartmentsList, kTransactionsList, kDepartmentsList}) {
    gApplication->DoCommand(command);
    EXPECT_EQ(gDesktop->GetTopWindow(), Open(command)->window) << command;
  }
  // Five commands have been sent by now, but each maker has run once.
  EXPECT_EQ(made, 2);
  EXPECT_EQ(Open(kDepartmentsList), departments);
  EXPECT_EQ(CommandWindow(kTransactionsList), transactions);

  // Closed, the window is forgotten and its command makes a new one.
  ASSERT_TRUE(departments->Close(false));
  // Asked through the registry, because the departments pointer must not be used after a
  // successful Close.
  EXPECT_EQ(OpenListWindow(kDepartmentsList), nullptr);
  gApplication->DoCommand(kDepartmentsList);
  EXPECT_NE(OpenListWindow(kDepartmentsList), nullptr);
  // The count proves that a new window was made. Comparing addresses could not, since the
  // allocator may hand out the old one again.
  EXPECT_EQ(made, 3);
}

TEST_F(ListWindows, ARegisteredTableListLightsItsDebugMenuItem) {
  RegisterListWindow(kDepartmentsList, kDepartments, Maker(8432));
  InstallDebugMenu();
  platform::Menu* debug = CBartender::FindMacMenu(99);
  ASSERT_NE(debug, nullptr);
  debug->Open();
  platform::MenuItem* lit = nullptr;
  // Menu items count from 1. All of them are checked, so a registration that lit a second item
  // would fail as surely as one that lit none.
  for (int16_t n = 1; n <= debug->Count(); ++n) {
    platform::MenuItem* item = debug->Item(n);
    EXPECT_EQ(item->enabled, item->tag == kDepartmentsList) << item->text;
    if (item->tag == kDepartmentsList) lit = item;
  }
  ASSERT_NE(lit, nullptr);
  // The schema keeps table names as Pascal strings, hence the conversion before comparing.
  EXPECT_EQ(lit->text, PToStd(gSchema8.tables[kDepartments].name));
  // The item's tag is the command itself, so choosing from the menu takes the same path as any
  // other command.
  gApplication->DoCommand(lit->tag);
  EXPECT_NE(OpenListWindow(kDepartmentsList), nullptr);
}

TEST_F(ListWindows, OpenWindowsHearChangeNoticesByTableAndKind) {
  RegisterListWindow(kDepartmentsList, kDepartments, Maker(8432));
  RegisterListWindow(kTransactionsList, tListWindow::kTransactions, Maker(5900));
  // Nothing open: nobody hears, nothing breaks.
  NotifyFilesChanged({kDepartments, 5});

  gApplication->DoCommand(kDepartmentsList);
  gApplication->DoCommand(kTransactionsList);
  TestListWindow* departments = Open(kDepartmentsList);
  TestListWindow* transactions = Open(kTransactionsList);
  // A notice reaches a list as an ordinary command through DoCommand, so it shows in heard as this
  // line.
  const std::string reset = "command 90100";
  struct Case {
    std::vector<int32_t> codes;
    int departmentResets, transactionResets;
  };
  // The codes are table numbers. 3 equals the kind of the departments list; 5 is the transactions
  // table, whose list is registered under kTransactions instead. With both codes each list is
  // reset once, and the names table has no list open to hear it.
  const Case cases[] = {
      {{kDepartments}, 1, 0},
      {{5}, 0, 1},
      {{kDepartments, 5}, 1, 1},
      {{kNameFile}, 0, 0},
  };
  for (const Case& c : cases) {
    departments->heard.clear();
    transactions->heard.clear();
    NotifyFilesChanged(c.codes);
    // Counts just the reset lines, so other calls do not matter, but a list reset twice for one
    // notice fails.
    EXPECT_EQ(std::count(departments->heard.begin(), departments->heard.end(), reset), c.departmentResets);
    EXPECT_EQ(std::count(transactions->heard.begin(), transactions->heard.end(), reset), c.transactionResets);
  }
  EXPECT_EQ(gChangeNotifyHooks.listWindow(tListWindow::kTransactions), transactions);
  EXPECT_EQ(gChangeNotifyHooks.listWindow(tListWindow::kNames), nullptr);
}

// A script's count of a table's records, as RecordsSelected gives it.
double ScriptCount(int16_t table, const char* mnemonic) {
  // The table is named in the formula as a script would name it, by its schema name and not its
  // number.
  std::string formula = "RecordsSelected(\"" + PToStd(gSchema8.tables[table].name) + "\", \"" + mnemonic + "\")";
  tValue result;
  // EXPECT and not ASSERT, since an ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(gParser->Parse(formula.c_str(), &result, gNameTable)) << formula;
  EXPECT_EQ(result.kind, VNUMBER) << formula;
  // -99 can be no count, so a result of the wrong kind also fails the caller's comparison. The
  // number is copied out before the operand is killed.
  double count = result.kind == VNUMBER ? result.number : -99;
  KillOperand(&result);
  return count;
}

TEST_F(ListWindows, ScriptsCountTheOpenListOfATable) {
  RegisterListWindow(kDepartmentsList, kDepartments, Maker(8432));
  int32_t highlighted = -1, shown = -1;
  // With no list open the hook returns false, and a script's count comes out as 0 and not as an
  // error.
  EXPECT_FALSE(gListWindowCounts(kDepartments, &highlighted, &shown));
  EXPECT_EQ(ScriptCount(kDepartments, "*Highlight"), 0);
  gApplication->DoCommand(kDepartmentsList);
  TestListWindow* departments = Open(kDepartmentsList);
  departments->highlighted = 2;
  departments->rows = 7;
  ASSERT_TRUE(gListWindowCounts(kDepartments, &highlighted, &shown));
  EXPECT_EQ(highlighted, 2);
  EXPECT_EQ(shown, 7);
  // For "*" the highlighted records count if there are any, here 2 of 7; with none highlighted the
  // count is all 7 rows.
  EXPECT_EQ(ScriptCount(kDepartments, "*"), 2);
  departments->highlighted = 0;
  EXPECT_EQ(ScriptCount(kDepartments, "*"), 7);
  EXPECT_FALSE(gListWindowCounts(kNameFile, &highlighted, &shown));
  ASSERT_TRUE(departments->Close(false));
  EXPECT_FALSE(gListWindowCounts(kDepartments, &highlighted, &shown));
}

TEST_F(ListWindows, AListOfATablesRecordsAnswersForTheTableTheNewestFirst) {
  ASSERT_TRUE(folder.Made());
  ASSERT_TRUE(qs_test::OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));

  // The transactions list is registered by its kind; its selection says its table.
  constexpr int16_t kTransactionFile = 5;
  auto listOver = [this](int16_t formNumber, int16_t table) -> ListWindowMaker {
    // The inner maker is copied into the lambda, because listOver has returned by the time a
    // command runs it. The cast below holds since Maker makes no other class.
    return [make = Maker(formNumber), table](int32_t command) -> ListWindow* {
      auto* window = static_cast<TestListWindow*>(make(command));
      window->selection = CSelection::New(table, "list");
      window->selection->AllRecords();
      window->rows = window->selection->RecordsInSelection();
      return window;
    };
  };
  RegisterListWindow(kTransactionsList, tListWindow::kTransactions, listOver(5900, kTransactionFile));
  RegisterListWindow(10000 + kTransactionFile, kTransactionFile, listOver(8432, kTransactionFile));
  EXPECT_EQ(gChangeNotifyHooks.fileListForFile(kTransactionFile), nullptr);

  gApplication->DoCommand(kTransactionsList);
  TestListWindow* transactions = Open(kTransactionsList);
  ASSERT_NE(transactions, nullptr);
  ASSERT_GT(transactions->rows, 0);
  // Found by table 5 although registered under another kind: the match comes from the table of its
  // selection.
  EXPECT_EQ(gChangeNotifyHooks.fileListForFile(kTransactionFile), transactions);
  EXPECT_EQ(ScriptCount(kTransactionFile, "*"), transactions->rows);

  gApplication->DoCommand(10000 + kTransactionFile);
  TestListWindow* plain = Open(10000 + kTransactionFile);
  ASSERT_NE(plain, nullptr);
  // The newer list now answers 1 from its highlight; the older has none and would answer with its
  // row total.
  plain->highlighted = 1;
  EXPECT_EQ(gChangeNotifyHooks.fileListForFile(kTransactionFile), plain);
  EXPECT_EQ(ScriptCount(kTransactionFile, "*"), 1);
  ASSERT_TRUE(plain->Close(false));
  // Closing the newest list hands the table back to the older one, which stayed open behind it.
  EXPECT_EQ(gChangeNotifyHooks.fileListForFile(kTransactionFile), transactions);
  EXPECT_EQ(ScriptCount(kTransactionFile, "*"), transactions->rows);
}

TEST_F(ListWindows, NavigatorVerbsReachTheListOnItsTabAndANewRecordClosesAListOpenedForIt) {
  RegisterListWindow(kTransactionsList, tListWindow::kTransactions, Maker(5900));
  RegisterListWindow(kMessagesList, tListWindow::kMessagesOfTheDay, Maker(5800));
  gNavHooks.commandEnabled = [](int32_t) { return true; };

  // No list is open yet, so the verb has to open it before choosing the tab.
  NavDispatch(MakeFourCC("licr"), "", "");  // the transactions list on its receipts tab
  TestListWindow* transactions = Open(kTransactionsList);
  ASSERT_NE(transactions, nullptr);
  EXPECT_EQ(transactions->heard, std::vector<std::string>{"tab 5901"});
  // Each hook finds the window by its command number and passes on one call, so heard grows by one
  // line per hook, in this order.
  gNavHooks.highlightRecord(kTransactionsList, 12);
  gNavHooks.paneCommand(kTransactionsList, 3006);
  gNavHooks.redrawList(kTransactionsList);
  gNavHooks.selectTabNamed(kTransactionsList, "Sales");
  EXPECT_EQ(transactions->heard,
            (std::vector<std::string>{"tab 5901", "highlight 12", "pane 3006", "redraw", "tab Sales"}));
  // A list not open is left alone.
  gNavHooks.paneCommand(kMessagesList, 3006);
  EXPECT_FALSE(gNavHooks.listExists(kMessagesList));
  EXPECT_EQ(gNavHooks.listSelection(kMessagesList), nullptr);

  // New message: the list opens for it, takes New, and closes again.
  NavDispatch(MakeFourCC("neme"), "", "");
  EXPECT_FALSE(gNavHooks.listExists(kMessagesList));
  // The second window was made for the new message and is already closed; without this count, a
  // verb that did nothing would pass too.
  EXPECT_EQ(made, 2);
  // Open before, it stays open and hears New.
  gApplication->DoCommand(kMessagesList);
  TestListWindow* messages = Open(kMessagesList);
  ASSERT_NE(messages, nullptr);
  // Drops what opening the list recorded, so that the comparison below sees the verb's effect
  // alone.
  messages->heard.clear();
  NavDispatch(MakeFourCC("neme"), "", "");
  EXPECT_EQ(Open(kMessagesList), messages);
  EXPECT_EQ(messages->heard, std::vector<std::string>{"command 3008"});
}

TEST_F(ListWindows, ACommandOrKindRegisteredTwiceIsAFaultOfTheProgram) {
  RegisterListWindow(kDepartmentsList, kDepartments, Maker(8432));
  EXPECT_THROW(RegisterListWindow(kDepartmentsList, tListWindow::kDepartments, Maker(8432)), qs_test::FailCalled);
  EXPECT_THROW(RegisterListWindow(10001, int16_t(-1), Maker(8432)), qs_test::FailCalled);
  RegisterListWindow(kTransactionsList, tListWindow::kTransactions, Maker(5900));
  // The command 2008 is new, but the kind already belongs to 2007, and that is enough to refuse
  // it.
  EXPECT_THROW(RegisterListWindow(2008, tListWindow::kTransactions, Maker(5900)), qs_test::FailCalled);
  // The first registrations stand.
  gApplication->DoCommand(kTransactionsList);
  EXPECT_NE(OpenListWindow(kTransactionsList), nullptr);
  // A refused registration leaves no maker behind under its new command.
  EXPECT_FALSE(HasCommandMaker(2008));
}

}  // namespace
