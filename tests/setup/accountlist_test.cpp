// The accounts list and the category window over the sample company: each sidebar view
// against the accounts a filter written here picks, the remembered view, the security
// narrowing, italics for system types, the column set that follows tax processing, the
// deletion rules (confirmation, merging, the only system account of its type), and the
// category window's duplicate code and a code change carried to its accounts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/document/newdocument.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/sample_company.h"
#include "app/shell/appcommands.h"
#include "app/shell/changenotify.h"
#include "framework/core/application.h"
#include "lists/listwindows.h"
#include "app/scripted_runloop.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/views/hierlist.h"
#include "framework/views/window.h"
#include "framework/views/desktop.h"
#include "framework/core/bartender.h"
#include "framework/core/machineevent.h"
#include "lists/choice/chooserecs.h"
#include "lists/filters/xreclist.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/windows/filelist_fixture.h"
#include "model/document/docglobals.h"
#include "model/ledgers/accounts.h"
#include "platform/alert.h"
#include "posting/checks/ledgercheck.h"
#include "posting/codes/mergewindows.h"
#include "posting/codes/updateledgers.h"
#include "posting/engine/posting.h"
#include "posting/oracles.h"
#include "schema/schema.h"
#include "setup/accountform.h"
#include "setup/accountlist.h"
#include "setup/catlist.h"
#include "setup/setup.h"
#include "database/structure_check.h"
#include "support/fieldlengths.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// A copy of the account fields the tests filter on, held by value so the rows stay usable after
// the selection they came from is disposed. Both type and system hold two letters packed into one
// number, as TwoLetterCode makes them.
struct AccountRow {
  std::string code;
  uint16_t type = 0, system = 0;
  int16_t security = 0;
};

class AccountsListTest : public FileListFixture {
 protected:
  // The document has to be open before AddAccount can write to it, and the hooks are installed
  // before the sample company is opened. The user starts at level 5, so that the security
  // narrowing hides nothing until a test lowers the level.
  void SetUp() override {
    FileListFixture::SetUp();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    platform::HeadlessAlerts::Instance().Reset();
    RegisterClassMaker(kPlainRecordListClass, [] { return static_cast<CObject*>(new CRecordList); });
    InstallPostingHooks();
    InstallSetupHooks();
    ASSERT_TRUE(folder.Made());
    ASSERT_TRUE(OpenSampleCompany(folder.Path("Dova.quillstack")));
    SetLoggedInUserSecurityLevel(5);
    // Every type the views part, beside the sample's own.
    for (const char* spec : {"1500 FA", "1600 TA", "2200 CL", "2300 TL", "4300 SA", "5100 CS", "6400 EX"})
      AddAccount(std::string(spec, 4), std::string(spec + 5, 2), "");
  }
  // The lists still open go first, while the document beneath them is still there. The run loop is
  // detached last but must be detached, because the backend pointer refers to a member that dies
  // with the fixture.
  void TearDown() override {
    gNewDocumentHooks.createDefaultAccounts = nullptr;  // set by the setup hooks
    if (gAccountsList) gAccountsList->Dispose();
    if (gCategoriesList) gCategoriesList->Dispose();
    platform::HeadlessAlerts::Instance().Reset();
    FileListFixture::TearDown();
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
  }

  // Writes the record inside a session transaction and then has UpdateLedgers make what belongs to
  // a new account, as the ledger check expects both. Most callers give only code and type. An
  // empty system leaves the system type as New set it, while an empty category is written as an
  // empty string.
  static void AddAccount(const std::string& code, const std::string& type, const std::string& system,
                         int16_t security = 0, const std::string& category = "") {
    StSessionTransaction operation(3);
    auto* account = new CAccount;
    CSelection* selection = CSelection::New(kAccountFile, "fixture");
    account->IRecord(selection);
    account->New();
    Str255 text;
    StdToP(code, text);
    account->WCode(text);
    account->WType(TwoLetterCode(type));
    if (!system.empty()) account->WSystem(TwoLetterCode(system));
    StdToP(code + " account", text);
    account->WDescription(text);
    account->SetShort(CAccount::kSecurityLevel, security);
    StdToP(category, text);
    account->WCategory(text);
    // The four profit and loss types get 3700 as their profit and loss account, which is the
    // sample's own PL account. So "6400 EX" refers to 3700, while "1500 FA" gets no such
    // reference.
    if (type == "IN" || type == "SA" || type == "EX" || type == "CS") {
      StdToP("3700", text);
      account->WPandL(text);
    }
    account->Write();
    account->Dispose();
    selection->Dispose();
    // A length byte of zero makes an empty Pascal string: a new account has no old code to pass,
    // only the one just made.
    Str255 none = {0}, made;
    StdToP(code, made);
    ASSERT_TRUE(UpdateLedgers(chgNewAccount, none, made));
  }
  // Packs the first letter into the high byte: "BK" is 0x42 and 0x4B and gives 0x424B. The casts
  // to uint8_t keep a char with its top bit set from being sign-extended into the other byte. A
  // string of any other length gives 0.
  static uint16_t TwoLetterCode(const std::string& two) {
    return two.size() == 2 ? uint16_t(uint8_t(two[0]) << 8 | uint8_t(two[1])) : 0;
  }
  // Reads the whole account file through a selection of its own, so neither the view nor the
  // security narrowing of an open list affects the result. That independence is what lets the
  // tests hold a list's rows against it.
  static std::vector<AccountRow> AllAccounts() {
    std::vector<AccountRow> rows;
    CSelection* all = CSelection::New(kAccountFile, "all");
    all->AllRecords();
    auto* account = new CAccount;
    account->IRecord(all);
    for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) {
      account->Read();
      Str255 code;
      account->RCode(code);
      rows.push_back({PToStd(code), account->RType(), account->RSystem(),
                      int16_t(account->GetShort(CAccount::kSecurityLevel))});
    }
    account->Dispose();
    all->Dispose();
    return rows;
  }
  // Collects codes as a set, so a comparison tells which accounts are listed but nothing of their
  // order. It walks the list's own selection and leaves it on the last row.
  static std::set<std::string> Shown(CAccountList* list) {
    std::set<std::string> codes;
    for (int32_t row = 0; row < list->RowCount(); ++row) codes.insert(CodeOfRow(list, row));
    return codes;
  }
  // Moves the list's selection to the row, counted from 0, and fetches the code from there.
  // Whoever calls this can't rely on the selection staying where it was.
  static std::string CodeOfRow(CFileList* list, int32_t row) {
    list->selection->SeekToIndex(row);
    Str255 code;
    list->selection->FetchField(CAccount::kCode, code, sizeof code);
    return PToStd(code);
  }
  // Searches row by row and gives -1 for a code the list doesn't show, which may still exist in
  // the file. AccountExists answers that other question.
  static int32_t RowOf(CFileList* list, const std::string& code) {
    for (int32_t row = 0; row < list->RowCount(); ++row)
      if (CodeOfRow(list, row) == code) return row;
    return -1;
  }
  // Replaces the highlight instead of adding to it. A code the list doesn't show fails the
  // assertion and leaves this helper at once, but an ASSERT ends only the function it stands in,
  // so the calling test runs on.
  static void HighlightCodes(CFileList* list, const std::vector<std::string>& codes) {
    list->pane->list->SelectNone();
    for (const std::string& code : codes) {
      const int32_t row = RowOf(list, code);
      ASSERT_GE(row, 0) << code;
      list->pane->list->Highlight().Select(row);
    }
  }
  // Reads the file afresh on each call, so it sees a deletion whether or not a list has been told
  // of it.
  static bool AccountExists(const std::string& code) {
    for (const AccountRow& row : AllAccounts())
      if (row.code == code) return true;
    return false;
  }
  // Joins the faults of both checks into one text, empty when there is nothing to report, so a
  // test compares with "" and a failure prints the faults. The "Problems found" line is dropped
  // along with the date lines: if only dates were complained of, that line would otherwise remain
  // and fail the test.
  static std::string LedgerFaults() {
    std::string faults = Joined(BookFaults());
    RecordingFeedback ledgers;
    // The sample's log is dated by the wall clock, the tests' clock stands at 1970.
    if (!DoLedgerIntegrity(&ledgers))
      for (const std::string& line : ledgers.lines)
        if (line.find("dated later than now") == std::string::npos && line.find("Problems found") == std::string::npos)
          faults += " ledger check: " + line;
    return faults;
  }
  // The accounts list opened on "All".
  static CAccountList* OpenOnAll() {
    // The list opens on the view remembered in the document, which may leave out the account a
    // test needs. Choosing "All" makes RowOf and HighlightCodes independent of that view.
    CAccountList* list = OpenAccountsList();
    if (list) list->SelectTab(CAccountList::kAllView);
    return list;
  }
  // The account window up, the last opened; null when none is.
  static CAccountForm* OpenAccountForm() {
    if (!gDesktop || !gDesktop->windows) return nullptr;
    // The desktop's items are counted from 1, and walking down from the last one finds the newest
    // window first. An account window is known by its supervisor being a CAccountForm, so other
    // windows are passed over.
    for (int32_t i = gDesktop->windows->GetNumItems(); i >= 1; --i)
      if (auto* window = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(i)))
        if (auto* form = dynamic_cast<CAccountForm*>(window->supervisor)) return form;
    return nullptr;
  }
  // Looks only at the top of the modal stack. The cast gives null when another kind of form is on
  // top, and the steps assert on that before they touch the form.
  static CMergeForm* MergeWindowUp() { return dynamic_cast<CMergeForm*>(ModalStackForm(stateTOS - 1)); }
  // The merge window's step: the account merged into the target.
  void WhenMerge(const std::string& target, std::vector<std::string>* seen) {
    // The step runs later, from the run loop of the merge window, so the target is captured by
    // value and the vector behind the pointer has to outlive the command that opens the window.
    // One queued step serves one merge window.
    loop.steps.push_back([target, seen] {
      CMergeForm* form = MergeWindowUp();
      ASSERT_NE(form, nullptr) << "no merge window is up";
      Str255 p0, p1, p2, p3;
      // The first parameter text carries the code of the account being merged. Recording it shows
      // which accounts reached the window and in which order.
      GetParamText(p0, p1, p2, p3);
      seen->push_back(PToStd(p0));
      form->SetFieldString(CMergeForm::kCodeItem, target);
      form->ValidityCheck();
      form->ItemHit(CMergeForm::kMergeItem);
    });
  }
  // Gathers the titles of the alerts shown since the last Reset, in the order they came up.
  std::vector<std::string> AlertTitles() {
    std::vector<std::string> titles;
    for (const auto& alert : platform::HeadlessAlerts::Instance().Shown()) titles.push_back(alert.messageText);
    return titles;
  }

  TempFolder folder;
  ScriptedRunLoop loop;
};

// Each view lists exactly the accounts its types pick, as a filter written out here sees
// them; choosing it remembers its index in the document.
TEST_F(AccountsListTest, EachViewShowsTheAccountsOfItsTypes) {
  CAccountList* list = OpenAccountsList();
  ASSERT_NE(list, nullptr);
  std::vector<std::string> titles;
  for (int32_t line = 0; line < list->sidebar->CountLines(); ++line)
    titles.push_back(list->sidebar->PrepareNode(line)->name);
  EXPECT_EQ(titles, (std::vector<std::string>{"All", "Balance Sheet", "Assets", "Liabilities", "Shareholders' Funds",
                                              "Profit and Loss", "Sales and Income", "Cost of Sales and Expenses",
                                              "Bank Accounts", "System Accounts"}));
  // Tells whether a packed code is one of the given pairs of letters. The filters below use it, so
  // the expected rows are worked out without the list's own view table.
  auto is = [](uint16_t code, std::initializer_list<const char*> any) {
    for (const char* two : any)
      if (code == TwoLetterCode(two)) return true;
    return false;
  };
  struct Case {
    int32_t command;
    std::function<bool(const AccountRow&)> wanted;
  };
  // The lines run in the sidebar's order, which isn't the order of the commands: Balance Sheet
  // stands second but has 125309. The last two views pick by system type, the others by account
  // type.
  const Case cases[] = {
      {125301, [](const AccountRow&) { return true; }},
      {125309, [&](const AccountRow& a) { return is(a.type, {"CA", "TA", "FA", "CL", "TL", "SF"}); }},
      {125302, [&](const AccountRow& a) { return is(a.type, {"CA", "TA", "FA"}); }},
      {125303, [&](const AccountRow& a) { return is(a.type, {"CL", "TL"}); }},
      {125306, [&](const AccountRow& a) { return is(a.type, {"SF"}); }},
      {125310, [&](const AccountRow& a) { return is(a.type, {"IN", "SA", "EX", "CS"}); }},
      {125304, [&](const AccountRow& a) { return is(a.type, {"IN", "SA"}); }},
      {125305, [&](const AccountRow& a) { return is(a.type, {"EX", "CS"}); }},
      {125308, [&](const AccountRow& a) { return is(a.system, {"BK"}); }},
      {125307, [&](const AccountRow& a) { return is(a.system, {"AP", "AR", "BK", "GP", "GR", "PL"}); }},
  };
  const std::vector<AccountRow> accounts = AllAccounts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    list->SelectTab(c.command);
    std::set<std::string> expected;
    for (const AccountRow& a : accounts)
      if (c.wanted(a)) expected.insert(a.code);
    // Two empty sets would compare equal and prove nothing, so each view must have at least one
    // account to show. The accounts added in SetUp are there for this.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(Shown(list), expected);
    // The document keeps the view as its distance from the first command, not as its line in the
    // sidebar: Bank Accounts is 125308 and is stored as 7, though it stands on the ninth line.
    EXPECT_EQ(StoredAccountsListView(), c.command - 125301);
    EXPECT_EQ(list->sidebar->PrepareNode(list->sidebar->HighlightedLine())->name,
              FindAccountView(c.command)->title);
  }
}

// The commands reach the lists through the registry: one window each, found again by kind
// and by table, a second command bringing the open one forward.
TEST_F(AccountsListTest, TheCommandsOpenOneWindowOfEachListThroughTheRegistry) {
  for (int32_t command : {12503, 12503, 12506, 12506}) DoApplicationCommand(command);
  ASSERT_NE(gAccountsList, nullptr);
  ASSERT_NE(gCategoriesList, nullptr);
  int accounts = 0, categories = 0;
  // Counts the windows among the application's directors instead of trusting the two globals,
  // since a global would still point to one list if a second had been opened. The directors are
  // numbered from 1.
  for (int32_t n = 1; n <= gApplication->directors->GetNumItems(); ++n) {
    accounts += dynamic_cast<CAccountList*>(gApplication->directors->NthItem(n)) != nullptr;
    categories += dynamic_cast<CCatList*>(gApplication->directors->NthItem(n)) != nullptr;
  }
  EXPECT_EQ(accounts, 1);
  EXPECT_EQ(categories, 1);
  // The registry deals in ListWindow pointers, so the globals are converted to that base before
  // the addresses are compared.
  EXPECT_EQ(ListWindowOfKind(tListWindow::kAccounts), static_cast<ListWindow*>(gAccountsList));
  EXPECT_EQ(ListWindowOfKind(tListWindow::kCategories), static_cast<ListWindow*>(gCategoriesList));
  EXPECT_EQ(ListWindowOfTable(kAccountFile), static_cast<ListWindow*>(gAccountsList));
  EXPECT_EQ(OpenListWindow(12503), static_cast<ListWindow*>(gAccountsList));
}

// The view remembered in the document opens the list; an index past the views opens "All".
TEST_F(AccountsListTest, TheRememberedViewOpensTheListAndABadOneOpensAll) {
  // Each case gives the stored index, the command the list should open on and the index left
  // afterwards. 3 gives 125304, and 9 is the last of the ten views and gives 125310. 10 is the
  // first index past them: it opens 125301, and the document then holds 0 in its place.
  for (auto [stored, command, kept] : {std::tuple{3, 125304, 3}, std::tuple{9, 125310, 9}, std::tuple{10, 125301, 0},
                                       std::tuple{200, 125301, 0}}) {
    SCOPED_TRACE(stored);
    StoreAccountsListView(uint8_t(stored));
    CAccountList* list = OpenAccountsList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentCommand, command);
    EXPECT_EQ(StoredAccountsListView(), kept);
    // Without this the next turn would get the list that is already open, and the index stored for
    // that turn would not be read.
    list->Dispose();
  }
}

// The two added accounts stand on either side of the limit: level 3 is still shown, level 4 is
// not. The user's level is lowered before the list opens, because the narrowing is tested on a
// list opened by that user.
TEST_F(AccountsListTest, AUserOfLevelThreeSeesOnlyAccountsOfLevelThreeOrBelow) {
  AddAccount("6500", "EX", "", 3);
  AddAccount("6600", "EX", "", 4);
  SetLoggedInUserSecurityLevel(3);
  CAccountList* list = OpenOnAll();
  ASSERT_NE(list, nullptr);
  const std::set<std::string> shown = Shown(list);
  EXPECT_TRUE(shown.count("6500"));
  EXPECT_FALSE(shown.count("6600"));
  // Holds the rule in both directions over the whole file: an account missing from the list
  // although its level allows it fails as well as one shown in spite of its level.
  for (const AccountRow& a : AllAccounts()) EXPECT_EQ(shown.count(a.code) == 1, a.security <= 3) << a.code;
}

TEST_F(AccountsListTest, ABankAccountsTypeIsItalicAndACurrentAssetsIsNot) {
  CAccountList* list = OpenOnAll();
  ASSERT_NE(list, nullptr);
  auto* pane = dynamic_cast<CAcctListPane*>(list->pane->list);
  ASSERT_NE(pane, nullptr);
  // The style of the type cell follows the account's system type, so the pane has to fetch that
  // field with its rows. Accounts 1000 and 1200 are both CA, and only the BK on the first makes
  // the difference between style 2 and style 0.
  EXPECT_NE(pane->BuildSelectString().find("\tSystem"), std::string::npos);
  EXPECT_EQ(pane->TypeCellStyle(RowOf(list, "1000")), 2);  // BK on CA
  EXPECT_EQ(pane->TypeCellStyle(RowOf(list, "1200")), 0);  // plain CA
  EXPECT_EQ(pane->TypeCellStyle(RowOf(list, "3700")), 2);  // PL on SF
}

// Suppressing tax processing takes the tax code column away at the next 90100, and back.
TEST_F(AccountsListTest, TableChangedSwitchesBetweenTheTaxAndNoTaxColumnSets) {
  CAccountList* list = OpenAccountsList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->listId, 998);
  const int32_t rows = list->RowCount();
  ASSERT_NE(gDocGlobals, nullptr);
  gDocGlobals->gstProcessingSuppressed = true;
  // Setting the flag alone doesn't touch an open list. It picks its column set again when this
  // command arrives, so the flag must be set first.
  list->DoCommand(90100);
  EXPECT_EQ(list->listId, 129);
  // The list and its pane each keep the id of the column set, and both have to change together.
  // Set 998 has five columns and 129 has four. The row count checked below shows that the switch
  // leaves the selection of accounts alone.
  EXPECT_EQ(list->pane->listId, 129);
  EXPECT_EQ(list->pane->list->columns, 4);
  EXPECT_EQ(list->RowCount(), rows);
  gDocGlobals->gstProcessingSuppressed = false;
  list->DoCommand(90100);
  EXPECT_EQ(list->listId, 998);
  EXPECT_EQ(list->pane->list->columns, 5);
}

TEST_F(AccountsListTest, AnUnusedAccountGoesWithItsLedgersOnceConfirmed) {
  CAccountList* list = OpenOnAll();
  ASSERT_NE(list, nullptr);
  HighlightCodes(list, {"6400"});
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // Don't Delete
  list->DoCommand(3010);
  EXPECT_TRUE(AccountExists("6400"));
  // Highlighted again so that the second attempt doesn't depend on what the refused one left
  // selected.
  HighlightCodes(list, {"6400"});
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Delete
  list->DoCommand(3010);
  EXPECT_FALSE(AccountExists("6400"));
  EXPECT_EQ(RowOf(list, "6400"), -1);
  EXPECT_EQ(LedgerFaults(), "");
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

// Modify (the menu, a double-click, Return) opens the account window on the highlighted
// account; New opens it empty. Both go through the list's entry class and form.
TEST_F(AccountsListTest, ModifyAndNewOpenTheAccountWindow) {
  // With modeless entry windows the command returns while the account window is still up, so the
  // test can look at it and work it directly instead of through queued run loop steps. The former
  // setting is put back at the end.
  const bool modeless = gModelessEntryWindows;
  gModelessEntryWindows = true;
  CAccountList* list = OpenOnAll();
  ASSERT_NE(list, nullptr);
  auto openForm = OpenAccountForm;
  struct Road {
    const char* name;
    std::function<void()> act;
  };
  const Road roads[] = {
      {"Modify", [list] { list->DoCommand(3009); }},
      {"double-click", [list] { list->pane->list->DoDoubleClick(nullptr); }},
      {"Return", [list] { list->DoKeyDown(kReturnChar, nullptr); }},
  };
  for (const Road& road : roads) {
    HighlightCodes(list, {"6400"});
    // The list has to hold the keyboard focus, as it would for a user, before the menu is asked
    // whether Modify is enabled. The highlight is set anew for each road as well.
    list->pane->list->BecomeGopher();
    ASSERT_NE(gBartender, nullptr);
    EXPECT_TRUE(gBartender->UpdateAndTestEnabled(3009)) << road.name;
    road.act();
    CAccountForm* form = openForm();
    ASSERT_NE(form, nullptr) << road.name;
    ASSERT_NE(form->window, nullptr) << road.name;
    EXPECT_TRUE(form->window->IsVisible()) << road.name << ": the window is not on the screen";
    EXPECT_EQ(gDesktop->GetTopWindow(), form->window) << road.name << ": the window is not in front";
    EXPECT_EQ(form->mode, kExistingMode) << road.name;
    EXPECT_EQ(form->GetFieldString(CAccountForm::kCode), "6400") << road.name;
    EXPECT_EQ(form->GetFieldString(CAccountForm::kDescription), "6400 account") << road.name;
    // Each road must end with its window gone. Otherwise the next road could find this one and
    // pass without having opened anything.
    form->HitButton(CAccountForm::kCancel, false, true);
    EXPECT_EQ(openForm(), nullptr) << road.name;
  }
  list->DoCommand(CAccountList::kNewCommand);
  CAccountForm* made = openForm();
  ASSERT_NE(made, nullptr);
  // New must not take over the highlighted account: the last road left 6400 highlighted, yet the
  // form comes up in new record mode with an empty code.
  EXPECT_EQ(made->mode, kNewRecordMode);
  EXPECT_EQ(made->GetFieldString(CAccountForm::kCode), "");
  made->SetFieldString(CAccountForm::kCode, "6410");
  made->SetFieldString(CAccountForm::kDescription, "Travel");
  made->ValidityCheck();
  made->ItemHit(CAccountForm::kOK);
  EXPECT_TRUE(AccountExists("6410"));
  EXPECT_EQ(openForm(), nullptr);
  gModelessEntryWindows = modeless;
  EXPECT_EQ(LedgerFaults(), "");
}

// The list closed while an account window it opened is up: the window lives on without
// it, saves, and tells a list of the accounts opened again meanwhile of a new account.
TEST_F(AccountsListTest, AnAccountWindowOutlivesTheListThatOpenedIt) {
  const bool modeless = gModelessEntryWindows;
  gModelessEntryWindows = true;
  CAccountList* list = OpenOnAll();
  ASSERT_NE(list, nullptr);
  HighlightCodes(list, {"6400"});
  list->DoCommand(3009);
  CAccountForm* form = OpenAccountForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->caller, list);
  ASSERT_TRUE(list->Close(false));
  EXPECT_EQ(gAccountsList, nullptr);
  // Closing the list clears the pointer the form holds to it. Without that, OK below would report
  // the change to a list that no longer exists.
  EXPECT_EQ(form->caller, nullptr);
  form->SetFieldString(CAccountForm::kDescription, "Road travel");
  form->changed = 1;
  form->ValidityCheck();
  form->ItemHit(CAccountForm::kOK);
  EXPECT_EQ(OpenAccountForm(), nullptr) << "OK left the window up";
  Str255 code;
  StdToP("6400", code);
  // The list that opened the window is closed, so the saved description is read from the file
  // through a separate selection. Finding exactly one record also shows that OK changed 6400 and
  // didn't add a second account.
  CSelection* found = CSelection::New(kAccountFile, "changed");
  found->Search(kSearchNew, CAccount::kCode, kRelEqual, static_cast<unsigned char*>(code));
  ASSERT_EQ(found->RecordsInSelection(), 1);
  found->SeekToIndex(0);
  Str255 text;
  found->FetchField(CAccount::kDescription, text, sizeof text);
  EXPECT_EQ(PToStd(text), "Road travel");
  found->Dispose();

  // The second half closes the list under a window for a new account and then opens another list.
  // The window has no caller by then, so the news of 6410 has to reach the new list by some way
  // other than the form's caller.
  list = OpenOnAll();
  list->DoCommand(CAccountList::kNewCommand);
  CAccountForm* made = OpenAccountForm();
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(list->Close(false));
  CAccountList* again = OpenOnAll();
  ASSERT_NE(again, nullptr);
  made->SetFieldString(CAccountForm::kCode, "6410");
  made->SetFieldString(CAccountForm::kDescription, "Travel");
  made->ValidityCheck();
  made->ItemHit(CAccountForm::kOK);
  EXPECT_EQ(OpenAccountForm(), nullptr);
  EXPECT_TRUE(AccountExists("6410"));
  EXPECT_GE(RowOf(again, "6410"), 0) << "the list opened again did not hear of the new account";
  gModelessEntryWindows = modeless;
  EXPECT_EQ(LedgerFaults(), "");
}

// Accounts in use are never confirmed: each goes to the merge window, and is deleted only
// after it was merged into another.
TEST_F(AccountsListTest, HighlightingOnlyUsedAccountsGoesStraightToTheMergeWindow) {
  CAccountList* list = OpenOnAll();
  ASSERT_NE(list, nullptr);
  HighlightCodes(list, {"6000", "6100"});
  std::vector<std::string> merged;
  // Two accounts in use bring up two merge windows, one after the other, and each takes one queued
  // step. The recorded codes then show that 6000 was asked about before 6100.
  WhenMerge("6200", &merged);
  WhenMerge("6200", &merged);
  list->DoCommand(3010);
  EXPECT_EQ(merged, (std::vector<std::string>{"6000", "6100"}));
  // The streamed text is evaluated only when the expectation fails, and then there is at least one
  // title, so front() is never called on an empty vector.
  EXPECT_TRUE(AlertTitles().empty()) << AlertTitles().front();
  EXPECT_FALSE(AccountExists("6000"));
  EXPECT_FALSE(AccountExists("6100"));
  EXPECT_EQ(LedgerFaults(), "");
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

TEST_F(AccountsListTest, AMergeWindowClosedWithoutMergingDeletesNothingAndStopsTheRun) {
  CAccountList* list = OpenOnAll();
  ASSERT_NE(list, nullptr);
  HighlightCodes(list, {"6000", "6100"});
  // Only one step is queued for two highlighted accounts. The cancel answers the window for the
  // first one, and the run has to end there without bringing up a window for the second.
  loop.steps.push_back([] {
    CMergeForm* form = MergeWindowUp();
    ASSERT_NE(form, nullptr);
    form->HitCancel();
  });
  list->DoCommand(3010);
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_TRUE(AccountExists("6000"));
  EXPECT_TRUE(AccountExists("6100"));
}

// The only PL account asks Stop or Skip; Skip leaves it and deletes the others.
TEST_F(AccountsListTest, TheOnlySystemAccountOfItsTypeIsSkippedOrStopsTheRun) {
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer == 0 ? "Stop" : "Skip");
    // The Stop turn leaves its account 6700 in the file, so the Skip turn needs another code to
    // add.
    const std::string other = answer == 0 ? "6700" : "6710";
    AddAccount(other, "EX", "");
    CAccountList* list = OpenOnAll();
    ASSERT_NE(list, nullptr);
    HighlightCodes(list, {"3700", other});
    platform::HeadlessAlerts::Instance().Reset();
    // Answers are taken in the order they are queued: first the confirmation, then the alert about
    // 3700. The Reset before them drops the alerts of the previous turn, so that exactly two
    // titles are counted below.
    platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Delete the one deletable
    platform::HeadlessAlerts::Instance().QueueAnswer(answer);
    list->DoCommand(3010);
    const std::vector<std::string> titles = AlertTitles();
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[1], "Account cannot be deleted");
    EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown()[1].informativeText,
              "The account \"3700\" is the only system account of its type. It cannot be deleted.");
    EXPECT_TRUE(AccountExists("3700"));
    // Stop leaves even the confirmed account in place, so the alert about 3700 comes before that
    // account is deleted. With Skip the run goes on and deletes it.
    EXPECT_EQ(AccountExists(other), answer == 0);
    list->Dispose();
  }
}

// ---- the category window ----

class CategoryWindowTest : public AccountsListTest {
 protected:
  // The base fixture opens the document the categories are written to, so it runs first. TRAVEL
  // has two accounts, 6800 and 6900. None is added to OFFICE, which serves as a code already
  // taken.
  void SetUp() override {
    AccountsListTest::SetUp();
    AddCategory("TRAVEL", "Travel");
    AddCategory("OFFICE", "Office");
    AddAccount("6800", "EX", "", 0, "TRAVEL");
    AddAccount("6900", "EX", "", 0, "TRAVEL");
  }
  // The code is given without its letter. The record is set up with the category prefix and stores
  // the letter in front, so "TRAVEL" is found in the file as "CTRAVEL".
  static void AddCategory(const std::string& code, const std::string& description) {
    StSessionTransaction operation(3);
    CSelection* selection = CSelection::New(kGeneralFile, "fixture");
    auto* category = new CGeneral;
    category->IGeneral(selection, CGeneral::kCategoryPrefix);
    category->New();
    Str255 text;
    StdToP(code, text);
    category->WCode(text);
    StdToP(description, text);
    category->WDescription(text);
    category->Write();
    category->Dispose();
    selection->Dispose();
  }
  // The window over the category of the code, as the list opens it to change one.
  CCatForm* OpenCategory(const std::string& code) {
    auto* form = new CCatForm;
    form->selection = CSelection::New(kGeneralFile, "");
    Str255 text;
    // The search works on the stored code, so the letter must be put in front here: "TRAVEL" is
    // looked up as "CTRAVEL". The selection is then placed on the record found before the form is
    // initialised from it.
    StdToP("C" + code, text);
    form->selection->Search(kSearchNew, CGeneral::kCode, kRelEqual, text);
    form->selection->FirstRecord();
    if (!form->IForm(CCatForm::kForm, form->selection, nullptr)) return nullptr;
    return form;
  }
  // Gives the category stored on each account, in the order the codes were passed. The same string
  // holds first the code searched for and then the category fetched.
  static std::vector<std::string> CategoryOf(std::initializer_list<const char*> codes) {
    std::vector<std::string> categories;
    for (const char* code : codes) {
      CSelection* one = CSelection::New(kAccountFile, "");
      Str255 text;
      StdToP(code, text);
      one->Search(kSearchNew, CAccount::kCode, kRelEqual, text);
      one->FirstRecord();
      one->FetchField(CAccount::kCategory, text, sizeof text);
      categories.push_back(PToStd(text));
      one->Dispose();
    }
    return categories;
  }
};

TEST_F(CategoryWindowTest, TheListShowsCategoriesWithoutTheirLetter) {
  CCatList* list = OpenCategoriesList();
  ASSERT_NE(list, nullptr);
  std::set<std::string> shown;
  for (int32_t row = 0; row < list->RowCount(); ++row) {
    list->selection->SeekToIndex(row);
    Str255 code;
    list->selection->FetchField(CGeneral::kCode, code, sizeof code);
    shown.insert(PToStd(code));
  }
  EXPECT_TRUE(shown.count("CTRAVEL") && shown.count("COFFICE"));
  // The general file is narrowed to categories by the letter in front of the code, so a record of
  // another kind in the list would show up here.
  for (const std::string& code : shown) EXPECT_EQ(code[0], 'C');
  list->pane->list->SelectNone();
  Str255 text;
  // The selection returns the stored code with its letter, while the cell text must come without
  // it. The check needs a first row whose own code doesn't begin with C.
  list->pane->list->GetText(0, 0, text);
  EXPECT_NE(PToStd(text)[0], 'C') << "the code column shows the letter: " << PToStd(text);
}

TEST_F(CategoryWindowTest, TheWindowListsTheCategorysAccountsInTheAccountChoiceColumns) {
  CCatForm* form = OpenCategory("TRAVEL");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetFieldString(CCatForm::kCodeItem), "TRAVEL");
  EXPECT_EQ(form->GetFieldString(CCatForm::kDescriptionItem), "Travel");
  CRecordList* accounts = nullptr;
  // The item number alone doesn't say which of its panes holds the list, so up to twenty are
  // tried. The list may be wrapped in a CRecList or stand there by itself. Only the wrapper
  // carries the list id to check.
  for (int16_t n = 0; accounts == nullptr && n < 20; ++n)
    if (auto* rec = dynamic_cast<CRecList*>(form->GetPane(CCatForm::kAccountsItem, n))) {
      EXPECT_EQ(rec->listId, 990);
      accounts = rec->list;
    } else {
      accounts = dynamic_cast<CRecordList*>(form->GetPane(CCatForm::kAccountsItem, n));
    }
  ASSERT_NE(accounts, nullptr);
  EXPECT_EQ(accounts->rows, 2);
  ASSERT_EQ(accounts->columns, 3);  // Code, Type, Description
  std::vector<int16_t> fields;
  // Compares the schema fields behind the columns, so the test holds whatever the headings say or
  // however wide the columns are.
  for (int16_t column = 0; column < accounts->columns; ++column) fields.push_back(accounts->cols[size_t(column)].field);
  EXPECT_EQ(fields, (std::vector<int16_t>{CAccount::kCode, CAccount::kType, CAccount::kDescription}));
  form->Dispose();
}

TEST_F(CategoryWindowTest, TheFieldsTakeTheLengthsTheCategoryKeeps) {
  CCatForm* form = OpenCategory("TRAVEL");
  ASSERT_NE(form, nullptr);
  // The code is kept with its letter in front, and as it stands on each account of it.
  qs_test::ExpectBoundLengthsFollowTheSchema(*form,
                                             {{CCatForm::kCodeItem, kAccountFile, "Category"},
                                              {CCatForm::kDescriptionItem, kGeneralFile, "Description"}},
                                             "category");
  form->Dispose();
}

TEST_F(CategoryWindowTest, AUsedCodeIsRefusedWithAlertSixAndNothingWritten) {
  CCatForm* form = OpenCategory("TRAVEL");
  ASSERT_NE(form, nullptr);
  // Watching has to start before OK is hit. Disposed can then be asked about the form's address
  // without touching an object that may be gone.
  DetectDisposal(form);
  // The digest covers accounts as well as categories, because a change of code would write to both
  // files.
  const std::string before = TablesDigest({kGeneralFile, kAccountFile});
  form->SetFieldString(CCatForm::kCodeItem, "OFFICE");
  form->ItemHit(CCatForm::kCodeItem);
  form->ItemHit(CCatForm::kOKItem);
  EXPECT_FALSE(Disposed(form));
  ASSERT_FALSE(AlertTitles().empty());
  EXPECT_EQ(AlertTitles().back(), "The code “OFFICE” is already used. Please type a different code.");
  EXPECT_EQ(TablesDigest({kGeneralFile, kAccountFile}), before);
  // The refused form is still open and is disposed here by hand. Where OK succeeds, the form
  // disposes of itself and a test must not do it again.
  form->Dispose();
  ForgetDisposal(form);
}

// A new code reaches every account of the category; a pasted blank or "-" is cleaned.
TEST_F(CategoryWindowTest, ANewCodeIsCarriedToTheCategorysAccounts) {
  CCatForm* form = OpenCategory("TRAVEL");
  ASSERT_NE(form, nullptr);
  DetectDisposal(form);
  // The "-" becomes "_" on the way, so the code to look for afterwards is "TRIP_1" on the accounts
  // and "CTRIP_1" among the categories.
  form->SetFieldString(CCatForm::kCodeItem, "TRIP-1");
  form->ItemHit(CCatForm::kCodeItem);
  form->ItemHit(CCatForm::kOKItem);
  EXPECT_TRUE(Disposed(form));
  ForgetDisposal(form);
  EXPECT_EQ(CategoryOf({"6800", "6900"}), (std::vector<std::string>{"TRIP_1", "TRIP_1"}));
  CCatList* list = OpenCategoriesList();
  ASSERT_NE(list, nullptr);
  std::set<std::string> shown;
  for (int32_t row = 0; row < list->RowCount(); ++row) {
    list->selection->SeekToIndex(row);
    Str255 code;
    list->selection->FetchField(CGeneral::kCode, code, sizeof code);
    shown.insert(PToStd(code));
  }
  EXPECT_TRUE(shown.count("CTRIP_1"));
  EXPECT_FALSE(shown.count("CTRAVEL"));
  EXPECT_EQ(LedgerFaults(), "");
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

}  // namespace
}  // namespace qs_test

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "support/processes.h"

namespace qs_test {
namespace {

// A program deleting three highlighted accounts (the middle one in use, merged into
// another) or changing a category's code is killed at record stores from the first to past
// the last: reopened, each account is whole with its ledgers or gone with them, in the run's
// order, the category change is all there or not at all, and the checks pass.
TEST_F(CategoryWindowTest, AfterAKillAnywhereDeletionsAndCodeChangesAreWholeOrAbsent) {
  // Together with 6400 from SetUp this gives two unused accounts around 6100, which is in use, so
  // the run has to pass through a merge between two plain deletions.
  AddAccount("6410", "EX", "");
  const std::string document = folder.Path("Dova.quillstack");
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // The document is saved and closed before it is copied, so every run starts from the same
  // complete file.
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(document, pristine);
  auto digest = [] { return TablesDigest({kAccountFile, kLedgerFile, kDetailFile, kTransactionFile, kGeneralFile}); };
  // Starts the helper program on a fresh copy of the document and returns its wait status. The
  // arguments come out as document, "delete", "6400,6100,6410", "6100:6200", "store:5". The last
  // one names the kill point, or "none" to let the run finish.
  auto run = [&](const std::vector<std::string>& words, const std::string& point) {
    // Session files left by a killed run belong to the document as it was then. They must go
    // before the pristine copy is put in place, or they would be found beside a file they don't
    // match.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, document, std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> argv = {QS_SETUPCRASH_HELPER, document};
    argv.insert(argv.end(), words.begin(), words.end());
    argv.push_back(point);
    return RunToEnd(argv);
  };
  ASSERT_EQ(::OpenDocumentFile(document), noErr);
  // Taken after a reopen, as the later digests are, so that differences come from the run and not
  // from opening the document.
  const std::string before = digest();
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::vector<std::string> doomed = {"6400", "6100", "6410"};
  for (const std::vector<std::string>& words : {std::vector<std::string>{"delete", "6400,6100,6410", "6100:6200"},
                                                std::vector<std::string>{"category", "TRAVEL", "TRIP"}}) {
    SCOPED_TRACE(words[0]);
    // The run without a kill sets the standard: its digest is the only finished state accepted
    // later for the category change. It must also differ from the first digest, or the comparisons
    // below would say nothing.
    const int done = run(words, "none");
    ASSERT_TRUE(WIFEXITED(done) && WEXITSTATUS(done) == 0) << done;
    ASSERT_EQ(::OpenDocumentFile(document), noErr);
    const std::string after = digest();
    ASSERT_NE(after, before);
    if (words[0] == "delete")
      for (const std::string& code : doomed) EXPECT_FALSE(AccountExists(code)) << code;
    else
      EXPECT_EQ(CategoryOf({"6800", "6900"}), (std::vector<std::string>{"TRIP", "TRIP"}));
    EXPECT_EQ(LedgerFaults(), "");
    ASSERT_EQ(CloseOpenDocument(), noErr);
    int killedBefore = 0, killedPartWay = 0;
    // The points lie close together at the start and spread out later. One beyond the last store
    // never comes up, so the helper ends normally, which is why exit status 0 is accepted beside
    // SIGKILL. Any other ending fails.
    for (int n : {1, 2, 3, 5, 8, 13, 21, 40, 80, 150, 300, 600, 1200}) {
      const std::string point = "store:" + std::to_string(n);
      const int status = run(words, point);
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << point;
      ASSERT_EQ(::OpenDocumentFile(document), noErr) << point;
      const std::string found = digest();
      if (words[0] == "delete") {
        // Gone in the run's order: none left after one that went.
        bool goneBefore = true;
        // The flag starts true and then holds whether the previous account was gone. 6400 gone
        // with 6100 and 6410 present passes. If 6100 were present but 6410 gone, the third step
        // would find the flag false and fail.
        for (const std::string& code : doomed) {
          const bool gone = !AccountExists(code);
          EXPECT_TRUE(goneBefore || !gone) << point << " " << code;
          goneBefore = gone;
        }
        // Counts kills after which the reopened document had changed. Deletions may stop between
        // accounts, so such a state is allowed here, unlike for the category.
        if (killed && found != before) ++killedPartWay;
      } else {
        // The code change touches the category and both its accounts, so a digest that matches
        // neither state means that only some of them were written.
        EXPECT_TRUE(found == before || found == after) << point;
      }
      if (killed && found == before) ++killedBefore;
      EXPECT_EQ(LedgerFaults(), "") << point;
      EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << point;
      ASSERT_EQ(CloseOpenDocument(), noErr) << point;
    }
    // Guards the choice of kill points: at least one kill must come before anything was kept, and
    // for the deletions at least one after something was. Otherwise the loop could pass without
    // having tested an interrupted run.
    EXPECT_GE(killedBefore, 1);
    if (words[0] == "delete") EXPECT_GE(killedPartWay, 1);
  }
}

}  // namespace
}  // namespace qs_test

#include "framework/forms/formtemplatelayout.h"

namespace qs_test {
namespace {

// Works on the built-in templates alone, without a document or a window. Comparing with an empty
// vector instead of asking for emptiness makes a failure print the layout complaints.
TEST(SetupTemplates, TheListAndCategoryFormsPassTheLayoutCheck) {
  for (int16_t number : {CAccountList::kForm, CCatList::kForm, CCatForm::kForm}) {
    SCOPED_TRACE(number);
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
    ASSERT_NE(entry, nullptr);
    FormTemplate formTemplate{};
    ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
    EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace qs_test
