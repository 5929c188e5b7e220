// Change notification: which open windows hear of which changed tables, reset or refresh,
// and the record caches of the tables.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/shell/changenotify.h"
#include "database/selection.h"
#include "framework/forms/form.h"
#include "framework/views/listbase.h"
#include "app/shell_fixture.h"

namespace {

// Recording forms and lists count what a change notification does to them, and the tests compare
// those counts with what each code should reach. A form counts the rebuild command in its own
// tally, and its list adds cleared row caches to that same tally, so one struct tells a reset
// (both counts) from a refresh (cache only). Some windows are found through the listWindow hook,
// which looks in a shared map; the others are only opened under the application object with a form
// number. The fixture fills and empties the map and disposes of the forms around each test.
struct Heard {
  int resets = 0;     // list built again (command 90100)
  int cacheDrops = 0;  // row caches cleared
};

// The heard pointer is used unchecked, so it must be set before any notification reaches the list.
class RecordingList : public CListBase {
 public:
  void ClearRowCache() override { ++heard->cacheDrops; }
  Heard* heard = nullptr;
};

class RecordingForm : public CForm {
 public:
  // Commands stop here and are not passed to CForm, so a cache drop counted along with a reset
  // does not come from handling the command.
  void DoCommand(int32_t command) override {
    if (command == 90100) ++heard.resets;
  }
  Heard heard;
};

std::map<tListWindow, CForm*> gLists;

class ChangeNotify : public qs_test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    gLists.clear();
    // A window missing from the map answers null, which is how a test presents a closed list
    // window.
    gChangeNotifyHooks.listWindow = [](tListWindow which) -> CForm* {
      auto found = gLists.find(which);
      return found == gLists.end() ? nullptr : found->second;
    };
  }
  void TearDown() override {
    for (RecordingForm* form : forms) {
      // The list goes first and the pointer is cleared, so that Dispose cannot reach a deleted
      // list. The forms go before the base TearDown because they were set up under its application
      // object.
      delete form->listPane;
      form->listPane = nullptr;
      form->Dispose();
    }
    gLists.clear();
    gChangeNotifyHooks = {};
    AppTest::TearDown();
  }

  RecordingForm* Open(int16_t formNumber, bool withList = true) {
    auto* form = new RecordingForm;
    form->IDirector(app);
    form->formNumber = formNumber;
    if (withList) {
      auto* list = new RecordingList;
      list->heard = &form->heard;
      form->listPane = list;
    }
    forms.push_back(form);
    return form;
  }
  // The form is reachable both by its list window and by its form number.
  RecordingForm* OpenList(tListWindow which, int16_t formNumber) {
    RecordingForm* form = Open(formNumber);
    gLists[which] = form;
    return form;
  }

  std::vector<RecordingForm*> forms;
};

TEST_F(ChangeNotify, EachCodeReachesItsWindowsAsResetOrRefresh) {
  RecordingForm* transactions = OpenList(tListWindow::kTransactions, 5900);
  RecordingForm* accounts = OpenList(tListWindow::kAccounts, 4000);
  RecordingForm* names = OpenList(tListWindow::kNames, 4100);
  RecordingForm* budget = OpenList(tListWindow::kBudgetGrid, 4200);
  RecordingForm* accountEnquiry = Open(18225);
  RecordingForm* nameEnquiry = Open(28959);
  RecordingForm* payments = Open(6840);
  RecordingForm* navigator = Open(22365);
  RecordingForm* offLedger = Open(32271);
  RecordingForm* someForm = Open(3105);

  struct Case {
    std::vector<int32_t> codes;
    std::vector<RecordingForm*> reset, refreshed;
  };
  // 1001 turns the whole call into a refresh wherever it stands, before or after the table code.
  // 65531 - 65536 = -5, which reaches the same windows as 5 except the transactions list.
  const std::vector<Case> cases = {
      {{5, -1}, {transactions, accountEnquiry, nameEnquiry, payments}, {}},
      {{1001, 5, -1}, {}, {transactions, accountEnquiry, nameEnquiry, payments}},
      {{5, 1001}, {}, {transactions, accountEnquiry, nameEnquiry, payments}},
      {{65531}, {accountEnquiry, nameEnquiry, payments}, {}},  // -5 as a 16-bit value
      {{0}, {accounts, accountEnquiry, budget}, {}},
      {{1}, {accountEnquiry, budget}, {}},
      {{10}, {names, payments, nameEnquiry}, {}},
      {{25}, {offLedger}, {}},
      {{1000}, {navigator}, {}},
      {{3105}, {someForm}, {}},
      {{-1, 5}, {}, {}},             // the list ends at -1
      {{13, 15, 20, 7, 2}, {}, {}},  // their windows are closed
      {{5, 10, 5}, {transactions, accountEnquiry, nameEnquiry, payments, names}, {}},  // each once
  };
  for (const Case& c : cases) {
    // Tallies start from zero for each case, so the expected counts are exactly 0 or 1 and a
    // window told twice fails.
    for (RecordingForm* form : forms) form->heard = {};
    NotifyFilesChanged(c.codes);
    for (RecordingForm* form : forms) {
      bool reset = std::count(c.reset.begin(), c.reset.end(), form) != 0;
      bool refreshed = std::count(c.refreshed.begin(), c.refreshed.end(), form) != 0;
      std::string where = "codes starting " + std::to_string(c.codes[0]) + ", form " + std::to_string(form->formNumber);
      EXPECT_EQ(form->heard.resets, reset ? 1 : 0) << where;
      EXPECT_EQ(form->heard.cacheDrops, reset || refreshed ? 1 : 0) << where;
    }
  }
}

TEST_F(ChangeNotify, AFormWithoutAListIsResetButNotRefreshed) {
  RecordingForm* enquiry = Open(18225, false);
  NotifyFilesChanged({1});
  EXPECT_EQ(enquiry->heard.resets, 1);
  // The count stays at 1 from the first call: a refresh sends no command, and this form has no
  // list whose cache could be cleared.
  NotifyFilesChanged({1001, 1});
  EXPECT_EQ(enquiry->heard.resets, 1);
}

TEST_F(ChangeNotify, TheFlagTextOfTheScriptingLanguageRefreshesItsTables) {
  RecordingForm* names = OpenList(tListWindow::kNames, 4100);
  RecordingForm* payments = Open(6840);
  RecordingForm* nameEnquiry = Open(28959);
  RecordingForm* transactions = OpenList(tListWindow::kTransactions, 5900);
  RecordingForm* messages = OpenList(tListWindow::kMessagesOfTheDay, 4300);
  std::string flags(31, '0');
  // Index 10 corresponds to code 10: the same three forms hear it as in the table of cases above,
  // but refreshed, not reset.
  flags[10] = '1';  // position 11: the Name table
  VNotifyFilesChanged(reinterpret_cast<const unsigned char*>(flags.data()), 31);
  for (RecordingForm* form : {names, payments, nameEnquiry}) {
    EXPECT_EQ(form->heard.cacheDrops, 1) << form->formNumber;
    EXPECT_EQ(form->heard.resets, 0) << form->formNumber;
  }
  EXPECT_EQ(transactions->heard.cacheDrops, 0);
  // Starting again from zeros keeps the Name flag out of the second call.
  flags = std::string(31, '0');
  flags[9] = '1';  // the reminder messages list is built again at once
  VNotifyFilesChanged(reinterpret_cast<const unsigned char*>(flags.data()), 31);
  EXPECT_EQ(messages->heard.resets, 1);
  // A short text reads no further than its length.
  VNotifyFilesChanged(reinterpret_cast<const unsigned char*>("1"), 1);
}

TEST_F(ChangeNotify, WithoutAUserInterfaceNothingHappens) {
  RecordingForm* transactions = OpenList(tListWindow::kTransactions, 5900);
  SelectCache rows(8);
  // The registration is given the address of a local, so it has to be withdrawn before the test
  // returns.
  RegisterSelectCache(5, &rows);
  gNoGUI = true;
  NotifyFilesChanged({5});
  EXPECT_EQ(transactions->heard.cacheDrops, 0);
  EXPECT_EQ(transactions->heard.resets, 0);
  // The same code now resets the list, which shows that the flag alone held it back; clearing it
  // also keeps later tests unaffected.
  gNoGUI = false;
  NotifyFilesChanged({5});
  EXPECT_EQ(transactions->heard.resets, 1);
  UnregisterSelectCache(&rows);
}

}  // namespace
