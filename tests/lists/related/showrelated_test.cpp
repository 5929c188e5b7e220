// Show Related over the sample company, headless: the record list's Show Related opens the
// join dialog, whose choice sends the related records to the list window of their table.
// The transactions, names and products lists are test windows registered with the list
// registry for their commands, each with its table's tabs; they record what they are told.
// Also: the destinations the dialog lists, its tab pop-up, the records themselves, a
// destination whose list is not built yet, a product's components, nothing related, a
// stopped search, and account codes cut.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/scripted_runloop.h"
#include "app/shell/appcommands.h"
#include "app/shell/appresources.h"
#include "lists/listwindows_fixture.h"
#include "app/sample_company.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/core/appdelegate.h"
#include "framework/forms/form.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/progress.h"
#include "framework/forms/xpopup.h"
#include "framework/views/listbase.h"
#include "framework/views/window.h"
#include "lists/listpane.h"
#include "lists/listwindows.h"
#include "lists/reclist.h"
#include "lists/related/joindialog.h"
#include "lists/related/showrelated.h"
#include "lists/related/tabdest.h"
#include "lists/search/searchtables.h"
#include "model/records/record.h"
#include "platform/alert.h"
#include "platform/events.h"
#include "platform/nativeview.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

using Codes = std::set<std::string>;

bool joinEnabled = false;  // what the record list's menu update enabled

// Field 4 of every record: OurRef of a transaction, the code of the others.
Codes CodesOf(CSelection* sel) {
  // The buffer is sized once from the selection, and a record that cannot be loaded is left out.
  // Being a set, the result has no order and no duplicates, so the tests compare which records
  // were found and not how they were sorted.
  Codes codes;
  std::vector<unsigned char> image(size_t(sel->BufferSize()));
  for (int32_t i = 0; i < sel->RecordsInSelection(); ++i) {
    if (!sel->LoadRecordAtIndex(i, image.data())) continue;
    Str255 code;
    sel->Fetch(image.data(), 4, code);
    codes.insert(PToStd(code));
  }
  return codes;
}

// The records of the table whose field 4 is one of the codes.
CSelection* RecordsCoded(int16_t table, const Codes& codes) {
  // The selection is emptied first and each code's search then extends it, so {"1001", "1002"}
  // ends as both matches together and an empty set of codes as an empty selection. A narrowing
  // search would find nothing here, with nothing left to narrow. Tests that pass the result to
  // JoinList do not touch it again.
  CSelection* sel = CSelection::New(table, "start");
  sel->ClearSelection();
  for (const std::string& code : codes) {
    Str255 text;
    StdToP(code, text);
    sel->SearchRaw(kSearchExtend, 4, kRelEqual, text, nullptr);
  }
  return sel;
}

// A tabbed list window as Show Related sees one: it records the tab and records it is
// handed, and whether it was to highlight them or show only them.
class RelatedTestList : public CForm, public ListWindow {
 public:
  CForm* Form() override { return this; }
  CSelection* Selection() override { return selection; }
  int32_t HighlightedCount() override { return 0; }
  int32_t RowCount() override { return selection ? selection->RecordsInSelection() : 0; }
  void HighlightRecord(int32_t) override {}
  void Redraw() override {}
  void PaneCommand(int32_t) override {}
  void SelectMatchingRecords(int32_t tab, CSelection* related) override {
    heard.push_back("highlight in " + std::to_string(tab));
    // The codes are read during the call and nothing else is kept, so the list does not depend on
    // how long the caller holds the related selection. A later call replaces them, while heard
    // keeps growing.
    matched = CodesOf(related);
  }
  void FindMatchingRecords(int32_t tab, CSelection* related) override {
    heard.push_back("show only in " + std::to_string(tab));
    matched = CodesOf(related);
  }
  void Dispose() override {
    // The window owns its selection, so that goes before the form does. A list that was given no
    // selection has nothing to release.
    if (selection) selection->Dispose();
    CForm::Dispose();
  }
  CSelection* selection = nullptr;  // owned
  std::vector<std::string> heard;
  Codes matched;
};

// The join dialog's state when a step looked at it.
struct DialogSeen {
  std::vector<std::string> destinations;  // the visible radio buttons' titles
  std::vector<std::string> tabs;          // the tab pop-up's items
  std::string tabChosen;
  bool tabEnabled = false;
};

// A test queues what the user will do with WhenDialog, runs JoinList, which drives the dialog
// through the scripted run loop, and then opens the list by its command to read what it was told.
// seen holds the dialog as it first looked, and made counts the windows built, which lets a test
// show that cancelling built none.
class ShowRelated : public ListWindowsAppTest {
 protected:
  void SetUp() override {
    ListWindowsAppTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    // The table of makers is cleared before the standard ones go in, so that none is left over
    // from an earlier test.
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    InstallListPaneHooks();
    // The queued steps of loop stand in for the user, so the backend has to be in place before a
    // dialog runs modally.
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    platform::SetCurrentEvent(nullptr);
    ASSERT_TRUE(folder.Made());
    ASSERT_TRUE(OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));
    // The dialog's choice between highlighting and showing only is remembered in this global.
    // Without the reset, a test that expects "highlight in" would depend on which test ran before
    // it.
    gGlobals.app.findSelectedAfterJoin = false;
    // The tabbed lists of the transactions, names and products.
    Register(2007, kTransactionFile);
    Register(12514, kNameFile);
    Register(12520, kProductFile);
  }
  void TearDown() override {
    // The base class takes its windows down while the loop and the makers are still in place. The
    // loop is a member of this fixture, so the application has to let go of it before the fixture
    // is destroyed.
    ListWindowsAppTest::TearDown();
    platform::SetCurrentEvent(nullptr);
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    for (auto& maker : gFormItemMakers) maker = nullptr;
  }

  void Register(int32_t command, int16_t table) {
    // The window is made when the command is first opened and not at registration, so made stays 0
    // as long as no list was needed. The lambda captures this and must not run once the fixture is
    // gone.
    RegisterListWindow(command, table, [this, table](int32_t) -> ListWindow* {
      ++made;
      auto* window = new RelatedTestList;
      OnScreen(window, 8432);
      window->selection = CSelection::New(table, "list");
      window->selection->AllRecords();
      return window;
    });
  }
  // The tests count on this returning the window that Show Related already opened, because they
  // read heard from it afterwards. The cast gives null if the command opened some other kind of
  // list.
  static RelatedTestList* Open(int32_t command) { return dynamic_cast<RelatedTestList*>(OpenListWindow(command)); }

  // The next modal run of the join dialog: looks at it, then lets the user act on it.
  void WhenDialog(std::function<void(CJoin*)> act) {
    // The step is queued, not run, so WhenDialog has to come before the call that opens the
    // dialog. The act is copied into the step and has to end with Show or Cancel, which closes the
    // dialog.
    loop.steps.push_back([this, act] {
      auto* dialog = dynamic_cast<CJoin*>(ModalStackForm(0));
      // A failed assertion leaves this lambda but not the test, so the act is skipped when the
      // form on top is no join dialog.
      ASSERT_NE(dialog, nullptr);
      // The look is taken before the act, so seen holds the state the dialog opened with. A test
      // that wants a later state calls Look itself.
      seen = Look(dialog);
      act(dialog);
    });
  }
  static DialogSeen Look(CJoin* dialog) {
    DialogSeen look;
    // Buttons without a destination are hidden, so the number of titles gathered is the number of
    // destinations listed.
    for (int16_t item = CJoin::kFirstDestItem; item <= CJoin::kLastDestItem; ++item)
      if (dialog->GetPane(item)->IsVisible()) {
        Str255 title;
        dialog->GetTextString(item, title, 255);
        look.destinations.push_back(PToStd(title));
      }
    auto* popup = dynamic_cast<CPopup*>(dialog->GetPane(CJoin::kTabItem, 0));
    // Menu items count from 1, and separators are among them: the transactions' tabs include a
    // "(-".
    for (int16_t n = 1; n <= popup->PCountMItems(); ++n) look.tabs.push_back(popup->MenuItemText(n));
    look.tabChosen = dialog->SelectedMenuItemStr(CJoin::kTabItem);
    look.tabEnabled = dialog->GetPane(CJoin::kTabItem)->IsEnabled();
    return look;
  }
  static void ChooseTab(CJoin* dialog, const std::string& name) { dialog->SelectMenuItemStr(CJoin::kTabItem, name); }
  static void Click(CJoin* dialog, int16_t item) { dialog->HitButton(item, false, true); }

  ScriptedRunLoop loop;
  DialogSeen seen;
  int made = 0;
  TempFolder folder{"showrelated"};
};

// The names list: a form whose list is a record list over every name, ACME and CORA
// highlighted, as a list window makes it.
class ShowRelatedFromAList : public ShowRelated {
 protected:
  void SetUp() override {
    ShowRelated::SetUp();
    names = new CForm;
    ASSERT_TRUE(names->IForm(13223, nullptr, nullptr));
    CSelection* all = CSelection::New(kNameFile, "names");
    all->AllRecords();
    // The record is bound to the same selection that the list shows, and the list is then built
    // from the pair.
    CRecord* record = MakeNativeRecord(kNameFile);
    record->IRecord(all);
    pane = new CRecList;
    pane->IRecList(names, 0, all, 1, true, false, true, record);
    // Without this the list does not offer Show Related, as the second case of the menu test
    // shows.
    pane->list->joinAllowed = 1;
    std::vector<unsigned char> image(size_t(all->BufferSize()));
    for (int32_t row = 0; row < all->RecordsInSelection(); ++row) {
      ASSERT_TRUE(all->LoadRecordAtIndex(row, image.data()));
      Str255 code;
      all->Fetch(image.data(), 4, code);
      // The rows are picked by their code and not by a fixed number, so the order of the names
      // does not matter.
      if (PToStd(code) == "ACME" || PToStd(code) == "CORA") pane->list->highlight->Select(row);
    }
  }
  CForm* names = nullptr;
  CRecList* pane = nullptr;
};

// This goes the whole way from the list's command 3098: two highlighted names go in, the dialog is
// accepted as it opens, and their transactions arrive together in one call. The other tests call
// JoinList directly.
TEST_F(ShowRelatedFromAList, CustomersTransactionsAreHighlightedInTheTransactionsListsAllTab) {
  WhenDialog([](CJoin* dialog) { Click(dialog, CJoin::kShowItem); });
  pane->list->DoCommand(3098);
  // The first destination is titled with its table's name; its tabs start on All.
  ASSERT_FALSE(seen.destinations.empty());
  EXPECT_EQ(seen.destinations[0], "1. Transaction");
  EXPECT_EQ(seen.destinations, (std::vector<std::string>{"1. Transaction", "2. Job", "3. Products they Supply"}));
  EXPECT_EQ(seen.tabs, (std::vector<std::string>{"Payments", "Receipts", "Purchase Invoices", "Sales Invoices",
                                                 "Journals", "(-", "Unposted", "Posted", "Payable", "Receivable",
                                                 "Entered Today", "All"}));
  EXPECT_EQ(seen.tabChosen, "All");
  EXPECT_TRUE(seen.tabEnabled);

  RelatedTestList* transactions = Open(2007);
  ASSERT_NE(transactions, nullptr);
  // The dialog opened with the All tab chosen, and 5920 is what the list hears for it. The single
  // entry also shows that the records were handed over once.
  EXPECT_EQ(transactions->heard, std::vector<std::string>{"highlight in 5920"});
  EXPECT_EQ(transactions->matched, (Codes{"1001", "301", "1003", "303", "1005", "1007", "304", "1009", "Q101",
                                         "1002", "302", "1004", "1006", "305", "1008", "SO201", "1010"}));
}

// The first case meets every condition, and each of the others breaks just one: the list does not
// allow joins, no row is highlighted, or a modal dialog is up.
TEST_F(ShowRelatedFromAList, TheRecordListOffersShowRelatedOnlyWhenAllowedAndRowsAreHighlighted) {
  struct Case {
    bool allowed, highlighted, modal, enabled;
  } cases[] = {{true, true, false, true}, {false, true, false, false}, {true, false, false, false},
               {true, true, true, false}};
  // The second case clears the highlight, so a copy is kept from which it is put back after each
  // round.
  CSet* kept = pane->list->highlight->Copy();
  for (const Case& c : cases) {
    pane->list->joinAllowed = c.allowed;
    if (!c.highlighted) pane->list->highlight->SelectNone();
    gModal = c.modal;
    // The hook lambda captures nothing, so it reports through the variable joinEnabled, which is
    // set back to false before each update.
    gListHooks.enableCommand = [](int32_t command) {
      if (command == 3098) joinEnabled = true;
    };
    joinEnabled = false;
    pane->list->UpdateMenus();
    EXPECT_EQ(joinEnabled, c.enabled) << c.allowed << c.highlighted << c.modal;
    // The flag is global, so it is cleared in the same round. EXPECT lets the loop go on after a
    // mismatch, so this line is still reached.
    gModal = false;
    // NextMember gives the first member at or after its argument and a negative number when there
    // is none. Going on from row + 1 therefore visits each kept row once.
    for (int32_t row = kept->NextMember(0); row >= 0; row = kept->NextMember(row + 1))
      pane->list->highlight->Select(row);
  }
  kept->Dispose();
  // The hook is taken out so that menu updates after this test do not run it.
  gListHooks.enableCommand = nullptr;
}

TEST_F(ShowRelated, AnAccountsTransactionsAreFoundThroughTheirDetailLinesInAnyDepartment) {
  // One line of account 4100 is put in a department.
  CSelection* lines = CSelection::New(kDetailFile, "lines");
  // The selection takes in every detail line and is then narrowed to the codes that begin with
  // 4100, the @ standing for whatever follows.
  lines->AllRecords();
  Str255 code;
  StdToP("4100@", code);
  lines->SearchRaw(kSearchNarrow, 6, kRelEqual, code, nullptr);
  ASSERT_EQ(lines->RecordsInSelection(), 3);  // in 1003, 1006 and 1009
  CRecord* line = MakeNativeRecord(kDetailFile);
  line->IRecord(lines);
  ASSERT_TRUE(line->ReadAtIndex(1));
  // The line is read again with a lock before it is changed, and the test stops here if the lock
  // cannot be had. Its code then becomes "4100-SH", which a plain comparison with "4100" would
  // miss.
  ASSERT_TRUE(line->TryReadWithLock());
  line->SetText(6, std::string_view("4100-SH"));
  line->Write();
  line->Dispose();

  struct Case {
    const char* account;
    Codes transactions;
  } cases[] = {
      {"4000", {"1001", "1002", "1003", "1004", "1005", "1007", "1008", "1009", "Q101", "SO201", "1010"}},
      {"4100", {"1003", "1006", "1009"}},
  };
  const tJoinDest& first = gJoinTable[kAccountFile][0];
  for (const Case& c : cases) {
    // With a destination given, JoinList goes straight to it and opens no dialog, so no step is
    // queued.
    EXPECT_EQ(JoinList(nullptr, 0, RecordsCoded(kAccountFile, {c.account}), &first), JoinOutcome::kShown);
    RelatedTestList* transactions = Open(2007);
    ASSERT_NE(transactions, nullptr);
    // Both rounds go to the same window, so the newest entry is the one to look at.
    EXPECT_EQ(transactions->heard.back(), "highlight in 5920");
    EXPECT_EQ(transactions->matched, c.transactions) << c.account;
  }
}

TEST_F(ShowRelated, AReceiptListsItsInvoicesAndBankingJournalsAndShiftListsEveryDestination) {
  CSelection* receipt = RecordsCoded(kTransactionFile, {"301"});
  // The bits add up to 0x8D. They describe the chosen records, and ListedJoinDestinations uses
  // them to decide which rows of the join table apply.
  EXPECT_EQ(JoinConditions(receipt, kJoinByTransactionType), 0x81 | 0x0C);
  auto titles = [](const std::vector<const tJoinDest*>& listed) {
    std::vector<std::string> names;
    // A destination without a label gives an empty string here. The dialog titles it with its
    // table's name instead, so the first "" below becomes "1. Name" and the last becomes "6.
    // Account".
    for (const tJoinDest* dest : listed) names.push_back(dest->label ? dest->label : "");
    return names;
  };
  const auto plain = titles(ListedJoinDestinations(kTransactionFile, JoinConditions(receipt, 256), false));
  EXPECT_EQ(plain, (std::vector<std::string>{"", "", "", "Invoices for Receipt", "Banking Journals", ""}));
  // Passing true also lists rows whose conditions the receipt does not meet, such as "Invoices for
  // Payment": ten in place of six.
  const auto all = titles(ListedJoinDestinations(kTransactionFile, JoinConditions(receipt, 256), true));
  EXPECT_EQ(all.size(), 10u);
  EXPECT_NE(std::find(all.begin(), all.end(), "Invoices for Payment"), all.end());

  // Through the dialog: the receipt's invoice in the sales invoices tab.
  WhenDialog([](CJoin* dialog) { Click(dialog, 4), Click(dialog, CJoin::kShowItem); });
  // A button's item number is the destination's number in the list, so the click on 4 takes "4.
  // Invoices for Receipt". No tab is picked by hand, so the 5903 heard below is the one this
  // destination starts on.
  EXPECT_EQ(JoinList(nullptr, kJoinByTransactionType, receipt, nullptr), JoinOutcome::kShown);
  EXPECT_EQ(seen.destinations, (std::vector<std::string>{"1. Name", "2. Product", "3. Job", "4. Invoices for Receipt",
                                                         "5. Banking Journals", "6. Account"}));
  RelatedTestList* transactions = Open(2007);
  ASSERT_NE(transactions, nullptr);
  EXPECT_EQ(transactions->heard, std::vector<std::string>{"highlight in 5903"});
  EXPECT_EQ(transactions->matched, Codes{"1001"});

  // Shift held as the dialog opens lists every offered destination.
  platform::SetCurrentEvent(platform::MakeModifierEvent(platform::kShiftKeyFlag));
  WhenDialog([](CJoin* dialog) { Click(dialog, CJoin::kCancelItem); });
  // The event set above stays current until TearDown clears it, so Shift is not carried into the
  // next test.
  EXPECT_EQ(JoinList(nullptr, kJoinByTransactionType, RecordsCoded(kTransactionFile, {"301"}), nullptr),
            JoinOutcome::kCancelled);
  EXPECT_EQ(seen.destinations.size(), 10u);
  EXPECT_EQ(seen.destinations[4], "5. Invoices for Payment");
}

// The order of the clicks matters. Choosing the records themselves changes which tabs the pop-up
// offers, so the tab is picked after that, and Show comes last because it closes the dialog. No
// join is followed, so 1001 and 1002 come out as they went in.
TEST_F(ShowRelated, TheRecordsThemselvesAreShownAloneInTheChosenTab) {
  WhenDialog([](CJoin* dialog) {
    Click(dialog, CJoin::kThemselvesItem);
    ChooseTab(dialog, "Receivable");
    Click(dialog, CJoin::kOnlyItem);
    Click(dialog, CJoin::kShowItem);
  });
  EXPECT_EQ(JoinList(nullptr, kJoinByTransactionType, RecordsCoded(kTransactionFile, {"1001", "1002"}), nullptr),
            JoinOutcome::kShown);
  RelatedTestList* transactions = Open(2007);
  ASSERT_NE(transactions, nullptr);
  EXPECT_EQ(transactions->heard, std::vector<std::string>{"show only in 5923"});
  EXPECT_EQ(transactions->matched, (Codes{"1001", "1002"}));
  // The choice to show only them is remembered for the next time.
  EXPECT_TRUE(gGlobals.app.findSelectedAfterJoin);
}

TEST_F(ShowRelated, TheTabPopUpFollowsTheDestinationAndTheRecordsThemselves) {
  std::vector<DialogSeen> looks;
  WhenDialog([&looks](CJoin* dialog) {
    Click(dialog, CJoin::kThemselvesItem);  // a name list's tabs
    looks.push_back(Look(dialog));
    Click(dialog, 3);  // Products they Supply: item 13 goes off, the products' tabs
    looks.push_back(Look(dialog));
    EXPECT_FALSE(dialog->IsSet(CJoin::kThemselvesItem));
    Click(dialog, CJoin::kCancelItem);
  });
  // The step has run by the time JoinList returns, so looks may be captured by reference and read
  // straight afterwards.
  EXPECT_EQ(JoinList(nullptr, 0, RecordsCoded(kNameFile, {"GEAR"}), nullptr), JoinOutcome::kCancelled);
  ASSERT_EQ(looks.size(), 2u);
  EXPECT_EQ(looks[0].tabs.front(), "All");
  EXPECT_EQ(looks[0].tabs.size(), 8u);
  EXPECT_EQ(looks[1].tabs, std::vector<std::string>{"Items"});
  // Moving between destinations and tabs in the dialog builds no list window.
  EXPECT_EQ(made, 0);

  // A destination whose table has no tabs: "No Tabs", dimmed.
  WhenDialog([](CJoin* dialog) { Click(dialog, CJoin::kCancelItem); });
  EXPECT_EQ(JoinList(nullptr, 0, RecordsCoded(kProductFile, {"GEAR-10"}), nullptr), JoinOutcome::kCancelled);
  EXPECT_EQ(seen.destinations, (std::vector<std::string>{"1. Transaction", "2. Sales Account",
                                                         "3. Cost of Goods Account"}));
  // "Transaction" first: its tabs; then a click on "Sales Account".
  EXPECT_EQ(seen.tabChosen, "All");
  WhenDialog([&looks](CJoin* dialog) {
    Click(dialog, 2);
    looks.push_back(Look(dialog));
    Click(dialog, CJoin::kCancelItem);
  });
  JoinList(nullptr, 0, RecordsCoded(kProductFile, {"GEAR-10"}), nullptr);
  // The first two looks come from the first dialog, so the one taken after the click on "Sales
  // Account" is number 2.
  ASSERT_EQ(looks.size(), 3u);
  EXPECT_EQ(looks[2].tabs, std::vector<std::string>{"No Tabs"});
  EXPECT_FALSE(looks[2].tabEnabled);
}

TEST_F(ShowRelated, ADestinationWhoseListIsNotBuiltShowsTheRecordsInTheTablesPlainList) {
  // A table's plain list answers to 10000 plus the table's number. It is the only list registered
  // for accounts here, so the records have to arrive through it.
  Register(10000 + kAccountFile, kAccountFile);
  WhenDialog([](CJoin* dialog) { Click(dialog, 2), Click(dialog, CJoin::kShowItem); });
  EXPECT_EQ(JoinList(nullptr, 0, RecordsCoded(kProductFile, {"GEAR-10", "REPAIR"}), nullptr), JoinOutcome::kShown);
  RelatedTestList* accounts = Open(10000 + kAccountFile);
  ASSERT_NE(accounts, nullptr);
  // Accounts have no tabs, so the list is handed tab 0.
  EXPECT_EQ(accounts->heard, std::vector<std::string>{"highlight in 0"});
  EXPECT_EQ(accounts->matched, (Codes{"4000", "4100"}));
}

TEST_F(ShowRelated, NothingRelatedNoDestinationsCancellingAndStoppingShowNothing) {
  auto& alerts = platform::HeadlessAlerts::Instance();
  // GEAR supplies no product.
  const tJoinDest& supplies = gJoinTable[kNameFile][2];
  // The row is picked by its place in the table, so its label is checked first. If the table is
  // reordered, the test fails here and not with a puzzling outcome below.
  ASSERT_STREQ(supplies.label, "Products they Supply");
  EXPECT_EQ(JoinList(nullptr, 0, RecordsCoded(kNameFile, {"GEAR"}), &supplies), JoinOutcome::kNothingRelated);
  ASSERT_FALSE(alerts.Shown().empty());
  const platform::AlertSpec& shown = alerts.Shown().back();
  // The two texts of the alert are joined, so the check holds whichever of them carries the
  // sentence.
  EXPECT_NE((shown.messageText + shown.informativeText).find("No related records found."), std::string::npos);
  // A table Show Related leads nowhere from: a beep and no dialog.
  const int beeps = alerts.BeepCount();
  // No step is queued: the call returns kCancelled without opening a dialog, and the beep is
  // counted against the number taken just before.
  EXPECT_EQ(JoinList(nullptr, 0, RecordsCoded(kDepartmentFile, {}), nullptr), JoinOutcome::kCancelled);
  EXPECT_EQ(alerts.BeepCount(), beeps + 1);
  WhenDialog([](CJoin* dialog) { Click(dialog, CJoin::kCancelItem); });
  EXPECT_EQ(JoinList(nullptr, 0, RecordsCoded(kNameFile, {"ACME"}), nullptr), JoinOutcome::kCancelled);
  // The progress window stopped while the transactions are looked for.
  CProgress* progress = ProgressOpen(0, 1, false);
  ASSERT_NE(progress, nullptr);
  // The window is marked as stopped before the search begins, so JoinList finds the stop already
  // set and gives up without showing a list.
  progress->stopped = 1;
  EXPECT_EQ(JoinList(nullptr, 0, RecordsCoded(kNameFile, {"ACME"}), &gJoinTable[kNameFile][0]), JoinOutcome::kStopped);
  ProgressClose();
  // One check covers all the ways tried above: none of them built a list window.
  EXPECT_EQ(made, 0);
}

TEST_F(ShowRelated, AProductsComponentsAndTheProductsBuiltFromAPartFollowTheBuildLines) {
  // WID-L is built from GEAR-10.
  CSelection* large = RecordsCoded(kProductFile, {"WID-L"});
  // The selection has to stand on its record before the sequence number can be asked for. The
  // number is copied out, so the selection can go at once.
  large->FirstRecord();
  const uint32_t product = large->SequenceNumber();
  large->Dispose();
  CSelection* builds = CSelection::New(kBuildFile, "builds");
  CRecord* build = MakeNativeRecord(kBuildFile);
  build->IRecord(nullptr);
  build->CRecord::New();
  // A build line names the built product by sequence number in field 4 and the part by code in
  // field 7. The two destinations tested below follow this one line in opposite directions.
  build->SetLong(4, int32_t(product));
  build->SetText(7, std::string_view("GEAR-10"));
  ASSERT_EQ(builds->CreateAndWrite(build->ImageBuffer()), noErr);
  build->Dispose();
  builds->Dispose();

  auto destination = [](const char* label) {
    // The row with no hops ends the table. Labels may be null and are tested before they are
    // compared, and the cast gives both returns the same type.
    for (const tJoinDest* dest = gJoinTable[kProductFile]; dest->hopCount > 0; ++dest)
      if (dest->label && std::string(dest->label) == label) return dest;
    return static_cast<const tJoinDest*>(nullptr);
  };
  struct Case {
    const char* from;
    const char* label;
    Codes found;
  } cases[] = {{"WID-L", "Components of these", {"GEAR-10"}}, {"GEAR-10", "Products Built from these", {"WID-L"}}};
  for (const Case& c : cases) {
    const tJoinDest* dest = destination(c.label);
    ASSERT_NE(dest, nullptr) << c.label;
    EXPECT_EQ(JoinList(nullptr, 0, RecordsCoded(kProductFile, {c.from}), dest), JoinOutcome::kShown) << c.label;
    RelatedTestList* products = Open(12520);
    ASSERT_NE(products, nullptr);
    EXPECT_EQ(products->heard.back(), "highlight in 314421");
    EXPECT_EQ(products->matched, c.found) << c.label;
  }
}

// The code is cut in place and the dash's position is returned, counted from 1, or 0 when nothing
// is cut. "4000-01" has its dash at 5 and keeps four characters. A dash at 8 still counts, as in
// "1234567-X", but in "12345678-X" it is at 9 and the code stays whole.
TEST(JustAcctCode, CutsAtADashAmongTheFirstEightCharacters) {
  struct Case {
    const char* code;
    const char* cut;
    int16_t position;
  } cases[] = {{"4000-01", "4000", 5}, {"4000", "4000", 0}, {"", "", 0}, {"-7", "", 1},
               {"1234567-X", "1234567", 8}, {"12345678-X", "12345678-X", 0}};
  for (const Case& c : cases) {
    Str255 code;
    StdToP(c.code, code);
    EXPECT_EQ(JustAcctCode(code), c.position) << c.code;
    EXPECT_EQ(PToStd(code), c.cut) << c.code;
  }
}

}  // namespace
}  // namespace qs_test
