// The transactions list window over the sample company, headless: it opens from command
// 2007 titled for the document on the tab it was left on; each tab finds what its search
// names and says so of each record; refresh adds new transactions in their tab only and
// highlights them; Escape returns to the tab before with its highlight; Tab and Shift-Tab
// cycle the folders; posting from Unposted takes the posted out, and nothing posts while
// one of them is open in a window; the bank transfer refuses what it cannot pay.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/commandstrings.h"
#include "app/sample_company.h"
#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/core/machineevent.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/rform.h"
#include "framework/views/hierlist.h"
#include "app/shell/changenotify.h"
#include "framework/views/window.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/windows/filelist_fixture.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "platform/alert.h"
#include "platform/events.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "support/tempfolder.h"
#include "transactions/transaction_lookup.h"
#include "transactions/list/translist_fixture.h"
#include "transactions/transactions.h"
#include "transactions/transhooks.h"
#include "transactions/list/translist.h"
#include "transactions/list/transsettings.h"
#include "transactions/list/transtabs.h"

namespace {

constexpr int kEscape = 27, kTab = 9;

// Drives the window by commands, tree hits and keys, and reads the outcome back as transaction
// references, so that a test does not depend on row numbers.
class TransListTest : public qs_test::TransListFixture {
 protected:
  // Command 2007 makes the window when there is none and otherwise leaves the open one in place,
  // and closing sets gTransactionList to null. A test that wants a fresh window must therefore
  // close the old one first.
  CTransList* Open() {
    app->DoCommand(CTransList::kCommand);
    return gTransactionList;
  }
  // The references of the rows the list shows, in order, and of those highlighted.
  static std::vector<std::string> Rows(CTransList* list, bool highlightedOnly = false) {
    std::vector<std::string> refs;
    CRecordList* rows = list->pane->list;
    auto* record = new CTransaction;
    // Works on a copy of the selection, so that walking the rows does not move the position the
    // list itself holds.
    CSelection* copy = static_cast<CSelection*>(list->selection->Copy());
    record->IRecord(copy);
    copy->Tabularise();
    for (int32_t row = 0; row < rows->rows; ++row) {
      if (highlightedOnly && !rows->Highlight().Test(row)) continue;
      copy->SeekToIndex(row);
      record->Read();
      Str255 ref;
      record->GetText(kTransOurRef, ref);
      refs.push_back(PToStd(ref));
    }
    // The record reads through the copy, so it is disposed of first.
    record->Dispose();
    copy->Dispose();
    return refs;
  }
  // Replaces the highlight, and an empty set just clears it. A reference that is not on the
  // current tab is passed over silently, so a test must have chosen the right tab first.
  static void HighlightRefs(CTransList* list, const std::set<std::string>& refs) {
    const std::vector<std::string> rows = Rows(list);
    list->pane->list->SelectNone();
    for (size_t row = 0; row < rows.size(); ++row)
      if (refs.count(rows[row])) list->pane->list->Highlight().Select(int32_t(row));
  }
  static void Click(CTransList* list, int32_t command) {
    ASSERT_TRUE(list->sidebar);
    int32_t line = -1;
    for (int32_t at = 0; at < list->sidebar->CountLines(); ++at)
      if (auto* node = dynamic_cast<CHierNavListNode*>(list->sidebar->PrepareNode(at)); node && node->command == command)
        line = at;
    ASSERT_GE(line, 0) << command;
    // ItemHit is told only that the tree was hit, so the line has to be highlighted beforehand to
    // say which row is meant.
    list->sidebar->HighlightLine(line);
    list->ItemHit(CTransList::kTreeItem);
  }
  static void Key(CTransList* list, int key, bool shift = false) {
    CMachineEvent event;
    event.modifiers = shift ? platform::kShiftKeyFlag : 0;
    list->DoKeyDown(key, &event);
  }

  // Gives the title as the last menu update left it, and Enabled does the same for the state.
  // After a change of tab or highlight, UpdateAllMenus has to run before either is asked.
  static std::string Title(int32_t command) {
    Str255 title;
    gBartender->GetCmdText(command, title);
    return PToStd(title);
  }
  static bool Enabled(int32_t command) { return gBartender->CmdIsEnabled(command); }
  // The menus as they stand with the rows of those references highlighted.
  static void MenusWith(CTransList* list, const std::set<std::string>& refs) {
    HighlightRefs(list, refs);
    gBartender->UpdateAllMenus();
  }
};

TEST_F(TransListTest, OpensTitledForTheDocumentOnTheTabItWasLeftOn) {
  // Each pair is the last command written and the tab expected. A period tab is not reopened but
  // gives receipts, 5901; the sales orders, 5926, and 0 open on payments, 5900.
  const std::pair<int32_t, int32_t> cases[] = {
      {5900, 5900}, {5806, 5901}, {5930, 5930}, {5926, 5900}, {0, 5900},
  };
  for (const auto& [last, start] : cases) {
    WriteTransSetting(tTransSettingId::kLastListCommand, last);
    CTransList* list = Open();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentCommand, start) << last;
    Str255 title;
    list->window->GetTitle(title);
    EXPECT_EQ(PToStd(title), "Transactions for Dova Widgets");
    // Without this the next Open would return the same window instead of starting one from the
    // next setting.
    list->Close(false);
  }
  // Tabs become the last command as they are chosen; the window's layout is sound.
  CTransList* list = Open();
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CTransList::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  const FormLayout layout = BuiltFormLayout(*list, formTemplate);
  EXPECT_EQ(CheckFormLayout(layout), std::vector<std::string>{});
  Click(list, kPostedTab);
  // The window is still open here, so the command is stored when the tab is chosen and not when
  // the window closes.
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kLastListCommand), kPostedTab);
}

TEST_F(TransListTest, EachTabFindsWhatItsSearchNamesAndSaysSoOfEachRecord) {
  CTransList* list = Open();
  ASSERT_NE(list, nullptr);
  std::map<int32_t, size_t> counts;
  for (const tTransTab& tab : TransTabs()) {
    list->DoCommand(tab.command);
    ASSERT_EQ(list->currentCommand, tab.command);
    counts[tab.command] = Rows(list).size();
    // Every transaction of the book: in the tab exactly when the tab's test says so.
    CSelection* all = CSelection::New(kTransactionFile, "all");
    // The tab's search and RecordBelongsInView answer the same question, one over the file and the
    // other for a single record. Comparing them across the whole file catches a rule changed in
    // one and not the other, which would make a tab's contents depend on how a record came to be
    // looked at.
    all->AllRecords();
    auto* record = new CTransaction;
    record->IRecord(all);
    for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) {
      record->Read();
      const bool listed = list->selection->IndexFromSlot(all->RecordNumber()) >= 0;
      EXPECT_EQ(list->RecordBelongsInView(all->RecordNumber(), record), listed)
          << tab.command << " slot " << all->RecordNumber();
    }
    record->Dispose();
    all->Dispose();
  }
  // The sample: 27 transactions, 6 unposted (a quote and an order among them).
  EXPECT_EQ(counts[kAllTab], counts[kPostedTab] + counts[kUnpostedTab]);
  EXPECT_EQ(counts[kUnpostedTab], 6u);
  EXPECT_EQ(counts[kQuotesTab], 1u);
  EXPECT_EQ(counts[kSalesOrdersTab], 1u);
  EXPECT_EQ(counts[kPayableTab], 3u);
  EXPECT_EQ(counts[kPaymentsTab], 5u);
}

TEST_F(TransListTest, OneWindowAnswersForTheTransactionsAndKeepsItsClosedFolders) {
  CTransList* list = Open();
  EXPECT_EQ(ListWindowOfKind(tListWindow::kTransactions), list);
  app->DoCommand(CTransList::kCommand);
  EXPECT_EQ(gTransactionList, list);
  // By Status closed; the window closed and opened again shows it closed.
  CHierList& tree = *list->sidebar->list;
  for (int32_t i = 1; i <= tree.CountNodes(); ++i)
    if (tree.GetNode(i)->name == "Transactions by Status") tree.SetExpanded(i, false);
  list->Close(false);
  EXPECT_EQ(gTransactionList, nullptr);
  EXPECT_EQ(ListWindowOfKind(tListWindow::kTransactions), nullptr);
  // A set bit stands for a closed folder. By Status has the bit 2 and the other folders are open,
  // so the whole setting is 2.
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kListFolderBits), 2);
  list = Open();
  // Taken anew from the reopened window, as the tree above belonged to the closed one.
  CHierList& again = *list->sidebar->list;
  for (int32_t i = 1; i <= again.CountNodes(); ++i) {
    const CHierListNode* node = again.GetNode(i);
    if (node->folder) EXPECT_EQ(node->expanded, node->name != "Transactions by Status") << node->name;
  }
}

TEST_F(TransListTest, SelectNewShowsTheNewTransactionsEnteredToday) {
  CTransList* list = Open();
  CSelection* probe = CSelection::New(kTransactionFile, "next");
  // Read before the two are added: SelectNew takes the transactions from this number on as the new
  // ones, so a number read afterwards would leave both out.
  const uint32_t next = probe->NextSequenceNumber();
  probe->Dispose();
  qs_test::AddUnpostedTransaction("CP", "NEW-3");
  qs_test::AddUnpostedTransaction("CR", "NEW-4");
  list->SelectNew(next);
  EXPECT_EQ(list->currentCommand, kEnteredTodayTab);
  std::vector<std::string> highlighted = Rows(list, true);
  std::sort(highlighted.begin(), highlighted.end());
  EXPECT_EQ(highlighted, (std::vector<std::string>{"NEW-3", "NEW-4"}));
}

TEST_F(TransListTest, YearRowsFollowThePeriodsYears) {
  CTransList* list = Open();
  int32_t years = 0;
  for (int32_t i = 1; i <= list->sidebar->list->CountNodes(); ++i) {
    const int32_t command = list->sidebar->list->GetNode(i)->Command();
    years += command >= kFirstYearTab && command <= kLastYearTab;
  }
  EXPECT_EQ(years, TransYearRowCount(gPeriods.NumYears()));
}

TEST_F(TransListTest, RefreshListsANewTransactionOnlyInItsTabAndHighlightsIt) {
  CTransList* list = Open();
  Click(list, kPostedTab);
  const size_t posted = Rows(list).size();
  list->DoCommand(3006);  // noted before a command: the next sequence number
  qs_test::AddUnpostedTransaction("CI", "NEW-1");
  list->DoCommand(CFileList::kTableChanged);
  // An unposted transaction does not belong on Posted, so the refresh must leave the count alone.
  EXPECT_EQ(Rows(list).size(), posted);

  Click(list, kAllTab);
  // Notes the number again, now past NEW-1. The refresh highlights what came after the noted
  // number, so NEW-2 alone is highlighted, while NEW-1 is merely listed, since it does belong on
  // All.
  list->DoCommand(3006);
  qs_test::AddUnpostedTransaction("CI", "NEW-2");
  list->DoCommand(CFileList::kTableChanged);
  EXPECT_EQ(Rows(list, true), std::vector<std::string>{"NEW-2"});
  const std::vector<std::string> rows = Rows(list);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "NEW-1"), rows.end());
}

TEST_F(TransListTest, EscapeReturnsToTheTabBeforeWithItsHighlightAndBack) {
  CTransList* list = Open();
  Click(list, kUnpostedTab);
  HighlightRefs(list, {"506", "1010"});
  Click(list, kPostedTab);
  HighlightRefs(list, {"201"});
  Key(list, kEscape);
  EXPECT_EQ(list->currentCommand, kUnpostedTab);
  EXPECT_EQ(Rows(list, true), (std::vector<std::string>{"506", "1010"}));
  // Escape makes the tab it leaves the new tab before, so a second one goes back again instead of
  // further into the past: from Posted to Unposted, then from Unposted to Posted.
  Key(list, kEscape);
  EXPECT_EQ(list->currentCommand, kPostedTab);
  EXPECT_EQ(Rows(list, true), std::vector<std::string>{"201"});
}

TEST_F(TransListTest, TabAndShiftTabCycleTheFolders) {
  CTransList* list = Open();
  Click(list, kReceiptsTab);  // By Type, tab 1
  // Tab keeps the position within the folder and moves to the next folder. Position 1, counted
  // from 0, is Receipts, then Posted, then the second period row, and after the last folder it
  // starts again with By Type.
  Key(list, kTab);
  EXPECT_EQ(list->currentCommand, kPostedTab);  // By Status, tab 1
  Key(list, kTab);
  EXPECT_EQ(list->currentCommand, kFirstPeriodTab + 1);  // By Period, tab 1
  Key(list, kTab);
  EXPECT_EQ(list->currentCommand, kReceiptsTab);
  // Shift-Tab from the first folder wraps round to the last.
  Key(list, kTab, true);
  EXPECT_EQ(list->currentCommand, kFirstPeriodTab + 1);
}

TEST_F(TransListTest, PostingFromUnpostedTakesThePostedOutOfTheTab) {
  CTransList* list = Open();
  Click(list, kUnpostedTab);
  HighlightRefs(list, {"506", "1010"});
  // The alert is answered from a queue while the command runs, so the answer has to be there
  // before DoCommand.
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Post
  list->DoCommand(CTransList::kPostCommand);
  const std::vector<std::string> rows = Rows(list);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "506"), 0);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "1010"), 0);
  EXPECT_EQ(rows.size(), 4u);
  Click(list, kPostedTab);
  const std::vector<std::string> posted = Rows(list);
  EXPECT_EQ(std::count(posted.begin(), posted.end(), "506"), 1);
}

// An entry form showing one transaction (its template not authored yet: another stands in).
class OpenTransactionForm : public CRForm {};

TEST_F(TransListTest, NothingPostsWhileAHighlightedTransactionIsOpenInAWindow) {
  CTransList* list = Open();
  Click(list, kUnpostedTab);
  const BuiltInFormTemplate* stand = FindFormTemplateIn(kBuiltInFormTemplates, 3002);
  ASSERT_NE(stand, nullptr);
  // A form table with a single entry: the borrowed template under the entry form's number, ended
  // by a row of zeros.
  const BuiltInFormTemplate entryForm[] = {{CTransList::kEntryForm, stand->bytes, stand->length, stand->source},
                                           {0, nullptr, 0, nullptr}};
  CSelection* shown = CSelection::New(kTransactionFile, "open");
  Str255 ref;
  StdToP("1010", ref);
  shown->Search(kSearchNew | kSearchScanFlag, kTransOurRef, kRelEqual, ref);
  ASSERT_EQ(shown->RecordsInSelection(), 1);
  auto* form = new OpenTransactionForm;
  form->selection = shown;
  form->record = new CTransaction;
  form->record->IRecord(shown);
  // The template table is global, so it is exchanged just for the building of this form and put
  // back straight after, before the list is used again.
  gFormTemplateTable = entryForm;
  ASSERT_TRUE(form->IForm(CTransList::kEntryForm, shown, nullptr));
  gFormTemplateTable = kBuiltInFormTemplates;

  HighlightRefs(list, {"506", "1010"});
  list->DoCommand(CTransList::kPostCommand);
  // Exactly one alert: the refusal comes in place of the question whether to post, which is why no
  // answer was queued.
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].messageText, "Cannot post transactions that are being modified");
  // One open transaction holds back the whole posting. The form shows 1010 and not 506, yet 506
  // stays unposted as well, and both remain highlighted.
  EXPECT_EQ(Rows(list).size(), 6u);
  EXPECT_EQ(Rows(list, true), (std::vector<std::string>{"506", "1010"}));
  form->Dispose();
}

TEST_F(TransListTest, BankTransferRefusesAnUnpostedPaymentWithItsMessage) {
  std::vector<std::string> reached;
  // Takes the place of the transfer itself and notes the bank of each call, so reached shows
  // whether the list let the payments through and how many times it called.
  gTransListHooks.bankTransfer = [&](CRecord*, const std::string& bank, tDate) { reached.push_back(bank); };
  CTransList* list = Open();
  Click(list, kUnpostedTab);
  HighlightRefs(list, {"506"});
  list->DoCommand(CTransList::kBankTransferCommand);
  EXPECT_TRUE(reached.empty());
  ASSERT_FALSE(Alerts().empty());
  Click(list, kPaymentsTab);
  HighlightRefs(list, {"201", "203"});
  list->DoCommand(CTransList::kBankTransferCommand);
  // Two payments from one bank make a single call, not one for each.
  EXPECT_EQ(reached, std::vector<std::string>{"1000"});
}

TEST_F(TransListTest, MenusAreTitledForTheTabAndTheHighlight) {
  CTransList* list = Open();
  // Details prints a report of the navigator's: dim while none can be printed.
  gNavHooks.printNamedReport = nullptr;
  gBartender->UpdateAllMenus();
  EXPECT_FALSE(Enabled(CTransList::kDetailsReportCommand));
  gNavHooks.printNamedReport = [](const std::string&) { return true; };
  // A null post or print means that the title is left unchecked in that case.
  struct Case {
    int32_t tab;
    std::set<std::string> refs;
    const char* add;
    const char* remove;
    const char* modify;
    const char* post;
    bool postEnabled;
    const char* print;
  };
  // The words after New come from the tab and stay singular. Delete, Modify and Print follow the
  // number highlighted: one gives the singular, two the plural, and none the plural too, as in
  // "Delete Journals". Quotes and sales orders are called Transaction here, but have their own
  // wording for the post command.
  const Case cases[] = {
      {kPaymentsTab, {"201"}, "New Payment", "Delete Payment", "Modify Payment...", "Post Transactions", true,
       "Print Payment..."},
      {kPaymentsTab, {"201", "202"}, "New Payment", "Delete Payments", "Modify Payments...", "Post Transactions", true,
       "Print Payments..."},
      {kSalesInvoicesTab, {"1008"}, "New Sales Invoice", "Delete Sales Invoice", "Modify Sales Invoice...",
       "Post Transactions", true, "Print Sales Invoice..."},
      {kJournalsTab, {}, "New Journal", "Delete Journals", "Modify Journals...", nullptr, false, nullptr},
      {kAllTab, {"201"}, "New Transaction", "Delete Transaction", "Modify Transaction...", "Post Transactions", true,
       "Print Transaction..."},
      {kPayableTab, {"503", "505"}, "New Purchase Invoice", "Delete Purchase Invoices", "Modify Purchase Invoices...",
       "Post Transactions", true, "Print Purchase Invoices..."},
      {kQuotesTab, {"Q101"}, "New Transaction", "Delete Transaction", "Modify Transaction...",
       "Accept Quotes as Jobs", true, "Print Transaction..."},
      {kSalesOrdersTab, {"SO201"}, "New Transaction", "Delete Transaction", "Modify Transaction...", "Ship Orders",
       true, "Print Transaction..."},
  };
  for (const Case& c : cases) {
    list->DoCommand(c.tab);
    MenusWith(list, c.refs);
    EXPECT_EQ(Title(3008), c.add) << c.tab;
    EXPECT_EQ(Title(3010), c.remove) << c.tab;
    EXPECT_EQ(Title(3009), c.modify) << c.tab;
    if (c.post) EXPECT_EQ(Title(CTransList::kPostCommand), c.post) << c.tab;
    EXPECT_EQ(Enabled(CTransList::kPostCommand), c.postEnabled) << c.tab;
    if (c.print) EXPECT_EQ(Title(CTransList::kPrintInvoicesCommand), c.print) << c.tab;
    EXPECT_TRUE(Enabled(CTransList::kDetailsReportCommand)) << c.tab;
    // Sum needs at least one highlighted row, while Details above is offered without one, as on
    // Journals.
    EXPECT_EQ(Enabled(CTransList::kSumCommand), !c.refs.empty()) << c.tab;
  }
  // The purchase orders tab names its posting but does not offer it.
  list->DoCommand(kPurchaseOrdersTab);
  gBartender->UpdateAllMenus();
  EXPECT_FALSE(Enabled(CTransList::kPostCommand));
  gNavHooks.printNamedReport = nullptr;
}

// Delete is offered while the highlight holds a transaction that may go: dim over posted
// ones alone, offered over an unposted one, alone or among posted ones.
TEST_F(TransListTest, DeleteIsDimWhileOnlyPostedTransactionsAreHighlighted) {
  CTransList* list = Open();
  ASSERT_NE(list, nullptr);
  struct Case {
    int32_t tab;
    std::set<std::string> refs;
    bool deletable;
  };
  // The title and the state are separate: over the posted 201 the command still reads "Delete
  // Payment" but is dim. On All, the posted 201 beside the unposted Q101 does not stop it, since
  // one deletable transaction is enough.
  const Case cases[] = {
      {kPaymentsTab, {"201"}, false},         {kPaymentsTab, {"201", "202"}, false},
      {kSalesInvoicesTab, {"1008"}, false},   {kQuotesTab, {"Q101"}, true},
      {kAllTab, {"201", "Q101"}, true},
  };
  for (const Case& c : cases) {
    list->DoCommand(c.tab);
    MenusWith(list, c.refs);
    EXPECT_EQ(Enabled(3010), c.deletable) << c.tab << " " << testing::PrintToString(c.refs);
  }
}

// The order and quote views have no sidebar row: their commands are offered (the command
// line and scripts send them), choosing one by its command shows it, as Reorder shows the
// purchase orders, and no row stays highlighted for a view the list no longer shows.
TEST_F(TransListTest, ViewsWithoutARowAnswerTheirCommandsAndLeaveNoRowHighlighted) {
  CTransList* list = Open();
  Click(list, kPaymentsTab);
  for (int32_t command : {kQuotesTab, kSalesOrdersTab, kCompletedSalesOrdersTab, kPurchaseOrdersTab,
                          kCompletedPurchaseOrdersTab, kPaymentsTab, kAllTab})
    EXPECT_TRUE(gBartender->UpdateAndTestEnabled(command)) << command;
  ListWindow* window = list;
  window->SelectTab(kPurchaseOrdersTab);
  EXPECT_EQ(list->currentCommand, kPurchaseOrdersTab);
  // -1 means that no row is selected. Leaving Payments highlighted would name a tab the list has
  // left.
  EXPECT_EQ(list->sidebar->SelectedNode(), -1);
  list->DoCommand(kSalesOrdersTab);
  EXPECT_EQ(list->currentCommand, kSalesOrdersTab);
  EXPECT_EQ(list->sidebar->SelectedNode(), -1);
  window->SelectTab(kPostedTab);
  EXPECT_EQ(list->currentCommand, kPostedTab);
  // Checked first because the next line uses it as an index. SelectedNode counts from 0 and
  // GetNode from 1, hence the 1 added there.
  ASSERT_GE(list->sidebar->SelectedNode(), 0);
  EXPECT_EQ(list->sidebar->list->GetNode(list->sidebar->SelectedNode() + 1)->Command(), kPostedTab);
}

TEST_F(TransListTest, NewOnAnAnyTypeTabMakesAReceiptTheDefaultForAnOrderDefault) {
  CTransList* list = Open();
  list->DoCommand(kAllTab);
  // A sales order is not taken as the default for a new entry from this tab, so the command
  // replaces it with a receipt and stores that; a journal, tried below, is kept.
  CTransaction::defaultNewType = TransTypeCode('S', 'O');
  list->DoCommand(3008);  // no entry window yet: nothing opens
  EXPECT_EQ(CTransaction::defaultNewType, TransTypeCode('C', 'R'));
  // The list's own type stays the any type; storing the receipt there would turn All into a tab of
  // receipts for the next New.
  EXPECT_EQ(list->newType, kAnyTransType);
  CTransaction::defaultNewType = TransTypeCode('J', 'N');
  list->DoCommand(3008);
  EXPECT_EQ(CTransaction::defaultNewType, TransTypeCode('J', 'N'));
}

TEST_F(TransListTest, ScriptsChooseTabsByNameAndRecordsBySlot) {
  CTransList* list = Open();
  // The order of these cases matters. "Bought" and "Sold" name no tab and leave the list where it
  // is, which is still Quotes from the case before. In "Top/Unposted" the part before the slash is
  // dropped.
  const std::pair<const char*, int32_t> names[] = {
      {"Sales Orders", kSalesOrdersTab}, {"Purchase Orders", kPurchaseOrdersTab}, {"Quotes", kQuotesTab},
      {"Bought", kQuotesTab},            {"Sold", kQuotesTab},                    {"Top/Unposted", kUnpostedTab},
  };
  for (const auto& [name, command] : names) {
    list->SelectTabNamed(name);
    EXPECT_EQ(list->currentCommand, command) << name;
  }
  // A posted transaction shows on Posted, an unposted one on All.
  CSelection* found = CSelection::New(kTransactionFile, "find");
  Str255 ref;
  StdToP("201", ref);
  found->Search(kSearchNew | kSearchScanFlag, kTransOurRef, kRelEqual, ref);
  ASSERT_EQ(found->RecordsInSelection(), 1);
  found->FirstRecord();
  list->SelectBySlot(found->RecordNumber());
  EXPECT_EQ(list->currentCommand, kPostedTab);
  EXPECT_EQ(Rows(list, true), std::vector<std::string>{"201"});
  StdToP("506", ref);
  // kSearchNew starts over, so the same selection can be used again without keeping 201 in it.
  found->Search(kSearchNew | kSearchScanFlag, kTransOurRef, kRelEqual, ref);
  found->FirstRecord();
  list->SelectBySlot(found->RecordNumber());
  EXPECT_EQ(list->currentCommand, kAllTab);
  EXPECT_EQ(Rows(list, true), std::vector<std::string>{"506"});
  found->Dispose();
  // A slot that holds no transaction changes nothing.
  list->SelectBySlot(999999);
  EXPECT_EQ(list->currentCommand, kAllTab);
  EXPECT_EQ(Rows(list, true), std::vector<std::string>{"506"});
}

TEST_F(TransListTest, CommandsOfLaterWindowsGoThroughTheirHooks) {
  std::vector<std::string> reports;
  gNavHooks.printNamedReport = [&](const std::string& name) {
    reports.push_back(name);
    return true;
  };
  std::string references;
  // Starts at a value the hook must overwrite, so the check for a positive number below fails if
  // the hook is not called.
  int32_t sequence = -1;
  int32_t ordered = 0;
  gTransListHooks.reorder = [&](CSelection* orders, const std::string& refs, int32_t seq) {
    ordered = orders->RecordsInSelection();
    references = refs;
    sequence = seq;
  };
  CTransList* list = Open();
  list->DoCommand(CTransList::kDetailsReportCommand);
  EXPECT_EQ(reports, std::vector<std::string>{"Details"});
  list->DoCommand(kSalesOrdersTab);
  HighlightRefs(list, {"SO201"});
  gBartender->UpdateAllMenus();
  EXPECT_TRUE(Enabled(CTransList::kReorderCommand));
  list->DoCommand(CTransList::kReorderCommand);
  EXPECT_EQ(ordered, 1);
  EXPECT_EQ(references, "SO201");
  EXPECT_GT(sequence, 0);
  gNavHooks.printNamedReport = nullptr;
}

TEST_F(TransListTest, APeriodOpenedMeanwhileRebuildsThePeriodRows) {
  CTransList* list = Open();
  // Searches the tree anew at each call, since the refresh rebuilds the rows, and returns the name
  // by value so that it outlives them. An empty string means that no row carries the first
  // period's command.
  auto firstPeriodName = [&] {
    CHierList& tree = *list->sidebar->list;
    for (int32_t i = 1; i <= tree.CountNodes(); ++i)
      if (tree.GetNode(i)->Command() == kFirstPeriodTab) return tree.GetNode(i)->name;
    return std::string();
  };
  Str255 name;
  const tPeriod current = gPeriods.CurrentPeriod();
  gPeriods.LongName(current, name);
  EXPECT_EQ(firstPeriodName(), PToStd(name));
  const int32_t rows = list->sidebar->list->CountNodes();
  // Moves the books on by one period without telling the window; the table change that follows is
  // what makes the list look again.
  gPeriods.Data()->CurrentPeriod = gPeriods.Offset(current, 1);
  list->DoCommand(CFileList::kTableChanged);
  gPeriods.LongName(gPeriods.CurrentPeriod(), name);
  EXPECT_EQ(firstPeriodName(), PToStd(name));
  EXPECT_EQ(list->sidebar->list->CountNodes(), rows);
  // gPeriods is global, so the period is put back for the tests after this one.
  gPeriods.Data()->CurrentPeriod = current;
}

}  // namespace
