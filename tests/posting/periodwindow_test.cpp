// The period maintenance window over a real document, headless: closing up to the selected
// period, locking and unlocking, the purge's question, the unposted transactions handed to
// the transactions list, the new-period dialog, the end date's bounds, the strip's colours,
// the reader's and support mode's windows, and that every action is done and journalled
// while the window stays open.
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "framework/core/machineevent.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/view_fixture.h"
#include "framework/forms/xwindow.h"
#include "framework/views/window.h"
#include "platform/nativeview.h"
#include "lists/listwindows.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/events.h"
#include "posting/addrecord.h"
#include "posting/periods/periodstrip.h"
#include "posting/periods/periodwindow.h"
#include "schema/schema.h"
#include "support/pstr.h"
#include "support/tempfolder.h"

#include "app/scripted_runloop.h"

namespace periodwindow_test {
namespace {

using qs_test::AddRecord;
using qs_test::P;

// The one number is the list's key in the registry, the command that opens it, and the command
// looked for in app->commands afterwards.
constexpr int32_t kTransactionsList = 2007;

// The transactions list as the registry knows it: a small form that remembers what it was
// asked to find.
class FoundList : public CForm, public ListWindow {
 public:
  CForm* Form() override { return this; }
  CSelection* Selection() override { return nullptr; }
  int32_t HighlightedCount() override { return 0; }
  int32_t RowCount() override { return 0; }
  void HighlightRecord(int32_t) override {}
  void Redraw() override {}
  void PaneCommand(int32_t) override {}
  // Sequence numbers are copied out during the call because the selection belongs to the caller;
  // the test compares them later, in the order the selection gave them.
  void FindMatchingRecords(int32_t tabCommand, CSelection* related) override {
    tab = tabCommand;
    for (related->FirstRecord(); !related->EndSelection(); related->NextRecord())
      found.push_back(related->SequenceNumber());
  }
  int32_t tab = 0;
  std::vector<uint32_t> found;
};

// Gives a test a fresh document and at most one maintenance window over it. A test first shapes
// the periods with MakePeriods and adds its transactions, then calls Open, since the window starts
// on the period that is current at that moment. Click and Select drive the window without a mouse,
// and the alerts and the run loop are scripted, so answers and dialog steps must be queued before
// the click that needs them.
class PeriodWindow : public qs_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    // The maker table is global, so it is emptied before the installer fills it, and TearDown
    // empties it again; otherwise makers of one test would be there for the next.
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    // The headless alerts are one shared instance: answers left queued, alerts shown and beeps
    // counted by an earlier test would upset this one's.
    platform::HeadlessAlerts::Instance().Reset();
    platform::SetCurrentEvent(nullptr);
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    app->SetUpMenus();
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    gGlobals.app.useSessionFile = true;
    // The clock is set before the document is made, so that whatever is stamped from it is the
    // same from run to run.
    clock.SetWallClock(1'700'000'000, 0);  // November 2023
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
    // Twelve periods a year named P1 to P12; period 101, ending 31 January 2023, current
    // and open; year 1 is "2023".
    gPeriods.SetDefaults();
    ASSERT_TRUE(gPeriods.WriteYearNames());
    CSession::WriteGlobals(kPeriodsArea);
    InstallPeriodWindow();
  }
  // Runs even when an ASSERT ended SetUp or the test early, so the window and the document are
  // each looked for before they are closed. The window goes first, as it shows the document's
  // periods.
  void TearDown() override {
    // A window may have closed itself during the test, as it does after Show Unposted; the pointer
    // is then stale, and Disposed is what may still be asked of it.
    if (window && !Disposed(window)) window->Close(false);
    ForgetDisposal(window);
    if (DocumentIsOpenHere()) CloseOpenDocument();
    // Support mode is a global switch; left on, it would give the next test's window the extra
    // actions.
    gGodMode = false;
    gRecordQueryHooks = {};
    ClearListWindows();
    ClearCommandMakers();
    // The loop is a member of this fixture, so the application must let go of it before the
    // fixture is destroyed.
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    platform::SetCurrentEvent(nullptr);
    platform::HeadlessAlerts::Instance().Reset();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }

  // Periods 101 to current, the first `closed` of them closed, the rest open.
  static void MakePeriods(tPeriod current, int closed) {
    while (gPeriods.CurrentPeriod() < current) ASSERT_TRUE(OpenPeriod(kOpenQuietly));
    // FirstOpen is asked again on each round because closing moves it on: with current 105 and
    // closed 3, this closes 101, 102 and 103 and leaves 104 first. A failed ASSERT here ends this
    // helper but not the test that called it.
    for (int n = 0; n < closed; ++n) ASSERT_TRUE(ClosePeriod(gPeriods.FirstOpen()));
  }
  // Answers the new record's sequence number, which is what FoundList collects. The default tax
  // cycle of 1 keeps the transaction out of the purge's count of untaxed ones; 0 puts it in.
  static uint32_t AddTransaction(tPeriod period, const char* type, const char* status, int16_t taxCycle = 1) {
    return AddRecord<CTransaction>(kTransactionFile, [&](CTransaction& t) {
      t.WType(P(type));
      t.WStatus(P(status));
      t.WPeriod(period);
      t.WGSTCycle(taxCycle);
    });
  }

  void Open() {
    window = new CPeriodMaintForm;
    ASSERT_TRUE(window->IForm(CPeriodMaintForm::kForm, nullptr, nullptr));
    // Watched from here on, so that a test can ask whether the window is gone without touching
    // freed memory.
    DetectDisposal(window);
  }
  // The command goes straight to the window and not through the control, so a click does not show
  // that the item was enabled; tests ask Enabled for that.
  void Click(int16_t item) { window->DoCommand(kItemMessage | item); }
  // Clicks the middle of the period's box. A point is given vertical first, then horizontal. No
  // event is passed, which stands for a click with no modifier keys held.
  void Select(tPeriod p) {
    const LongRect box = window->pane->BoxOf(p);
    // A box without width means the period has no place on the strip, and a click there would test
    // nothing.
    ASSERT_FALSE(box.right == box.left) << p;
    window->pane->DoClick(LongPoint{(box.top + box.bottom) / 2, (box.left + box.right) / 2}, nullptr);
  }
  bool Enabled(int16_t item) { return window->GetPane(item)->IsEnabled(); }
  bool Visible(int16_t item) { return window->GetPane(item)->IsVisible(); }
  std::string Text(int16_t item) { return window->GetFieldString(item); }
  std::string Title(int16_t item) {
    Str255 title;
    window->GetTextString(item, title, 255);
    return PToStd(title);
  }
  // Needs at least one alert shown since the last reset, as it takes the last element without
  // looking whether there is one.
  static const platform::AlertSpec& LastAlert() { return platform::HeadlessAlerts::Instance().Shown().back(); }
  static size_t AlertCount() { return platform::HeadlessAlerts::Instance().Shown().size(); }
  static int Beeps() { return platform::HeadlessAlerts::Instance().BeepCount(); }
  // The button counts from 0 in the order the alert lists them, so 1 is Cancel in these questions.
  // With nothing queued the first button is taken, which is how the tests below say yes.
  static void Answer(int button) { platform::HeadlessAlerts::Instance().QueueAnswer(button); }
  // Answers -1 without a session, so a test expecting 0 shows both that a session is open and that
  // no action is left unfinished in it.
  static int16_t SessionDepth() { return gSession ? gSession->Depth() : -1; }

  qs_test::ScriptedRunLoop loop;
  CPeriodMaintForm* window = nullptr;
  qs_test::TempFolder folder{"periodwindow"};
};

// The question counts from the first open period to the selected one: 101 to 103 makes 3 and the
// plural, and later 104 alone makes the singular.
TEST_F(PeriodWindow, ClosingTheThirdOpenPeriodClosesTheFirstThreeAfterThePluralQuestion) {
  MakePeriods(105, 0);
  Open();
  EXPECT_EQ(window->pane->selected, 105);
  // The current period is never closed from here.
  EXPECT_FALSE(Enabled(CPeriodMaintForm::kCloseItem));
  Select(103);
  EXPECT_EQ(Text(CPeriodMaintForm::kNameItem), "P3:2023");
  ASSERT_TRUE(Enabled(CPeriodMaintForm::kCloseItem));

  Answer(1);  // Cancel
  Click(CPeriodMaintForm::kCloseItem);
  EXPECT_EQ(LastAlert().messageText, "Are you sure you want to close the 3 selected periods.");
  EXPECT_EQ(LastAlert().informativeText, "Closed periods cannot have any more transactions posted into them.");
  ASSERT_EQ(LastAlert().buttons.size(), 2u);
  EXPECT_EQ(LastAlert().buttons[0].title, "Close Periods");
  EXPECT_EQ(LastAlert().buttons[1].title, "Cancel");
  // Cancel left the periods as they were, so the same click can be made again below.
  EXPECT_EQ(gPeriods.FirstOpen(), 101);

  Click(CPeriodMaintForm::kCloseItem);  // Close Periods
  EXPECT_EQ(gPeriods.FirstOpen(), 104);
  EXPECT_EQ(gPeriods.Data()->ClosedCount, 3);
  for (tPeriod p : {101, 102, 103}) EXPECT_NE(gPeriods.RClosedDate(p), 0u) << p;
  EXPECT_EQ(gPeriods.RClosedDate(104), 0u);
  // Shown again: a closed period cannot be closed, and its closing date is shown.
  EXPECT_FALSE(Enabled(CPeriodMaintForm::kCloseItem));
  EXPECT_NE(Text(CPeriodMaintForm::kClosedItem), "Never");
  // Each action is done and on its way to disk while the window stays open.
  EXPECT_EQ(SessionDepth(), 0);

  // The first open period alone: the singular question.
  Select(104);
  Click(CPeriodMaintForm::kCloseItem);
  EXPECT_EQ(LastAlert().messageText, "Are you sure you want to close the selected period.");
  EXPECT_EQ(LastAlert().buttons[0].title, "Close Period");
  EXPECT_EQ(gPeriods.FirstOpen(), 105);
}

TEST_F(PeriodWindow, UnpostedTransactionsKeepAPeriodOpenAndSayWhy) {
  MakePeriods(105, 0);
  AddTransaction(102, "DI", "U");
  AddTransaction(103, "JN", "P");
  Open();
  // The reason and the count look at different ranges. Closing takes in everything from the first
  // open period to the selected one, while the count tells of the selected period alone. So 103
  // holds one posted transaction and counts "1 transaction", yet cannot be closed because 102
  // before it holds an unposted one.
  struct Case {
    tPeriod selected;
    bool closable;
    bool unpostedShown;
    const char* why;
    const char* count;
  } cases[] = {
      {101, true, false, "", "0 transactions"},
      {102, false, true,
       "The selected periods cannot be closed because one or more of them contain unposted transactions.",
       "1 transaction (1 unposted)"},
      {103, false, true,
       "The selected periods cannot be closed because one or more of them contain unposted transactions.",
       "1 transaction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    Select(c.selected);
    EXPECT_EQ(Enabled(CPeriodMaintForm::kCloseItem), c.closable);
    EXPECT_EQ(Visible(CPeriodMaintForm::kUnpostedItem), c.unpostedShown);
    EXPECT_EQ(Text(CPeriodMaintForm::kWhyItem), c.why);
    EXPECT_EQ(Text(CPeriodMaintForm::kCountItem), c.count);
  }
  // With 101 closed, 102 is the first open period: the singular reason.
  ASSERT_TRUE(ClosePeriod(101));
  Select(102);
  EXPECT_EQ(Text(CPeriodMaintForm::kWhyItem),
            "The selected period cannot be closed because it contains unposted transactions.");
}

// Locks are kept as a count running from the first open period, so the locked periods have no
// gaps. Locking 103 with 102 first open gives a count of 2; unlocking 102 brings it to 0, and 103
// is unlocked with it.
TEST_F(PeriodWindow, LockingTheSecondOfThreeLocksTheFirstTwoAndUnlockingTheFirstUnlocksBoth) {
  MakePeriods(104, 1);  // 102, 103 and 104 open
  ASSERT_EQ(gPeriods.Data()->LockedCount, 0);
  Open();
  Select(103);
  EXPECT_EQ(Title(CPeriodMaintForm::kLockItem), "Lock");
  Click(CPeriodMaintForm::kLockItem);
  EXPECT_EQ(gPeriods.Data()->LockedCount, 2);
  EXPECT_TRUE(gPeriods.PeriodIsLocked(102));
  EXPECT_TRUE(gPeriods.PeriodIsLocked(103));
  EXPECT_FALSE(gPeriods.PeriodIsLocked(104));
  EXPECT_EQ(Title(CPeriodMaintForm::kLockItem), "Unlock");

  Select(102);
  EXPECT_EQ(Title(CPeriodMaintForm::kLockItem), "Unlock");
  Click(CPeriodMaintForm::kLockItem);
  EXPECT_EQ(gPeriods.Data()->LockedCount, 0);
  EXPECT_FALSE(gPeriods.PeriodIsLocked(103));
  EXPECT_EQ(Title(CPeriodMaintForm::kLockItem), "Lock");
  // Locking is not offered for the current or a closed period.
  Select(104);
  EXPECT_FALSE(Enabled(CPeriodMaintForm::kLockItem));
  Select(101);
  EXPECT_FALSE(Enabled(CPeriodMaintForm::kLockItem));
  EXPECT_EQ(SessionDepth(), 0);
}

TEST_F(PeriodWindow, TheLockBoxIsThePeriodsSettingAndANewPeriodThenLocksOneMore) {
  MakePeriods(103, 0);
  Open();
  EXPECT_FALSE(window->IsSet(CPeriodMaintForm::kAutoLockItem));
  // Setting the check changes only what the box shows; the click after it is what makes the window
  // read the box and store the setting.
  window->SetCheck(CPeriodMaintForm::kAutoLockItem, true);
  Click(CPeriodMaintForm::kAutoLockItem);
  EXPECT_EQ(gPeriods.Data()->AutoLock, 1);
  EXPECT_EQ(SessionDepth(), 0);
  // Queued before the click, because the click does not return until the dialog has ended. The top
  // of the modal stack is then the new-period dialog, and its OK is pressed at once.
  loop.steps.push_back([] { ModalStackForm(stateTOS - 1)->DoCommand(kItemMessage | CNewPeriodForm::kOKItem); });
  Click(CPeriodMaintForm::kOpenItem);
  EXPECT_EQ(gPeriods.CurrentPeriod(), 104);
  // Nothing was locked before, so one more is a count of 1, and that one is 101, the first open
  // period.
  EXPECT_EQ(gPeriods.Data()->LockedCount, 1);
  EXPECT_TRUE(gPeriods.PeriodIsLocked(101));
}

TEST_F(PeriodWindow, ThePurgeQuestionTellsOnlyTheCountsThatAreNotZeroTheFirstSayingWhere) {
  MakePeriods(105, 3);  // 101 to 103 closed
  Open();
  Select(102);
  ASSERT_TRUE(Enabled(CPeriodMaintForm::kPurgeItem));
  // The tax's name depends on the country, so the expected text is built from the same locale
  // variable and not from a fixed word.
  Str255 taxName;
  GetLocaleVar(22, taxName);
  const std::string where = "in or prior to the selected period ";
  const std::string invoices = "\rThere are 1 incomplete invoices ";
  const std::string untaxed = "\rThere are 1 transactions not processed for " + PToStd(taxName) + " ";
  const std::string cash = "\rThere are up to 1 unreconciled cash transactions ";
  const std::string tail = "that will not be purged.";
  // Cancels each time, so the question can be put again with more records added and nothing purged
  // in between. The text is answered as a copy, since a later alert may move the one it came from.
  auto asked = [&] {
    Answer(1);  // Cancel
    Click(CPeriodMaintForm::kPurgeItem);
    EXPECT_EQ(LastAlert().messageText, "Are you sure you want to purge transactions up to and including P2:2023?");
    return LastAlert().informativeText;
  };
  // With nothing outstanding the question stands alone, without an explanation.
  EXPECT_EQ(asked(), "");

  // A bank account's unreconciled line; a line of period 103, after the one selected, and a
  // reconciled one do not count.
  AddRecord<CAccount>(kAccountFile, [](CAccount& account) {
    account.WCode(P("1100"));
    account.WSystem(TwoLetterCode("BK"));
  });
  // The two bindings are captured under their own names because a C++17 lambda cannot capture
  // structured bindings directly.
  for (const auto& [period, statement] : std::vector<std::pair<tPeriod, int32_t>>{{102, 0}, {103, 0}, {101, 4}})
    AddRecord<CDetail>(kDetailFile, [&, period = period, statement = statement](CDetail& line) {
      line.WAccount(P("1100-"));
      line.WPeriod(period);
      line.WReconSeq(statement);
    });
  EXPECT_EQ(asked(), cash + where + tail);

  AddTransaction(101, "DIC", "P", 0);  // not yet in a tax return
  // Only the first sentence says where: the untaxed line has now taken that part over from the
  // cash line, which stood first before.
  EXPECT_EQ(asked(), untaxed + where + tail + cash + tail);

  // Tax cycle 2 keeps this one out of the untaxed count, which stays at 1, so the invoices line is
  // the sole change.
  AddTransaction(102, "DII", "P", 2);  // unpaid, already in a tax return
  EXPECT_EQ(asked(), invoices + where + tail + untaxed + tail + cash + tail);

  // Without tax the untaxed transactions are not told.
  gDocGlobals->gstProcessingSuppressed = true;
  EXPECT_EQ(asked(), invoices + where + tail + cash + tail);
  gDocGlobals->gstProcessingSuppressed = false;

  // Purge: 101 and 102 are purged, 103 stays closed.
  const size_t before = AlertCount();
  Click(CPeriodMaintForm::kPurgeItem);
  // One alert more means the purge put its question and reported nothing else; with no answer
  // queued, the first button agreed to it.
  EXPECT_EQ(AlertCount(), before + 1);
  EXPECT_TRUE(gPeriods.PeriodIsPurged(102));
  EXPECT_FALSE(gPeriods.PeriodIsPurged(103));
  EXPECT_NE(gPeriods.RPurgedDate(102), 0u);
  EXPECT_NE(Text(CPeriodMaintForm::kPurgedItem), "Never");
  EXPECT_EQ(SessionDepth(), 0);
  // Only closed periods purge.
  Select(104);
  EXPECT_FALSE(Enabled(CPeriodMaintForm::kPurgeItem));
}

TEST_F(PeriodWindow, ShowUnpostedHandsTheTransactionsListTheUnpostedUpToThePeriodAndCloses) {
  MakePeriods(104, 0);
  const uint32_t first = AddTransaction(101, "DI", "U");
  const uint32_t second = AddTransaction(102, "JN", "U");
  AddTransaction(102, "JN", "P");
  AddTransaction(103, "CP", "U");  // after the period
  FoundList* list = nullptr;
  // The maker hands the test a pointer to the list it makes, as the registry's caller gets no such
  // pointer. The list is opened before the window, so that it is there to be handed the
  // transactions.
  RegisterListWindow(kTransactionsList, kTransactionFile, [&list](int32_t) -> ListWindow* {
    list = new FoundList;
    return list->IForm(3002, nullptr, nullptr) ? list : nullptr;
  });
  ASSERT_TRUE(DoApplicationCommand(kTransactionsList));
  ASSERT_NE(list, nullptr);

  Open();
  Select(102);
  ASSERT_TRUE(Visible(CPeriodMaintForm::kUnpostedItem));
  Click(CPeriodMaintForm::kUnpostedItem);
  // From here on the window is gone, and Disposed is the one thing the test asks of it.
  EXPECT_TRUE(Disposed(window));
  RunLoop();
  EXPECT_EQ(list->tab, 5930);
  // Both periods up to 102 are covered; the posted one in 102 and the unposted one in 103 are left
  // out.
  EXPECT_EQ(list->found, (std::vector<uint32_t>{first, second}));
  EXPECT_EQ(app->commands, (std::vector<int32_t>{kTransactionsList}));
  // The fixture closes only its own window, so the test closes the list itself.
  list->Close(false);
}

TEST_F(PeriodWindow, TheNewPeriodDialogRefusesNoDateAndAsksBeforeAnotherDate) {
  MakePeriods(103, 0);
  // Day 0 of a month is the last day of the month before. Period 103 ends in March, so month 3 + 2
  // with day 0 is the day before 1 May, 30 April: the natural end of period 104.
  const tDate proposed = MakeDate(0, int16_t(MonthOf(gPeriods.REndDate(103)) + 2), YearOf(gPeriods.REndDate(103)));
  // Dates count in seconds, 86400 to the day, so this is three days later, 3 May.
  const tDate chosen = proposed + 86400 * 3;
  Open();
  CNewPeriodForm* dialog = nullptr;
  int beepsBefore = 0;
  // The step captures the test's locals by reference, which holds because it runs inside the click
  // on Open below, before they go out of scope.
  loop.steps.push_back([&] {
    dialog = dynamic_cast<CNewPeriodForm*>(ModalStackForm(stateTOS - 1));
    ASSERT_NE(dialog, nullptr);
    DetectDisposal(dialog);
    EXPECT_EQ(tDate(dialog->GetDate(CNewPeriodForm::kEndDateItem)), proposed);
    // No year begins: the year's row is hidden and the window shrinks.
    EXPECT_FALSE(dialog->GetPane(CNewPeriodForm::kYearNameItem)->IsVisible());
    LongRect inside;
    dialog->window->GetInterior(inside);
    EXPECT_EQ(inside.right - inside.left, CNewPeriodForm::kShortWidth);
    EXPECT_EQ(inside.bottom - inside.top, CNewPeriodForm::kShortHeight);
    EXPECT_EQ(dialog->GetFieldString(CNewPeriodForm::kPromptItem),
              "Period P4 will be opened in the financial year 2023.");
    // No date: OK goes dim, and pressed anyway it beeps and the dialog stays.
    beepsBefore = Beeps();
    dialog->SetTextCString(CNewPeriodForm::kEndDateItem, "");
    // Changing the text from code does not tell the dialog; ItemHit does, and OK is then enabled
    // or dimmed afresh.
    dialog->ItemHit(CNewPeriodForm::kEndDateItem);
    EXPECT_FALSE(dialog->GetPane(CNewPeriodForm::kOKItem)->IsEnabled());
    dialog->DoCommand(kItemMessage | CNewPeriodForm::kOKItem);
    ASSERT_FALSE(Disposed(dialog));
    EXPECT_GT(Beeps(), beepsBefore);

    // Another date: asked, and Cancel keeps the dialog with a beep.
    dialog->SetDate(CNewPeriodForm::kEndDateItem, int32_t(chosen));
    dialog->ItemHit(CNewPeriodForm::kEndDateItem);
    EXPECT_TRUE(dialog->GetPane(CNewPeriodForm::kOKItem)->IsEnabled());
    beepsBefore = Beeps();
    // One answer is queued and the first press of OK uses it up, so the second press below gets
    // the first button, Use Date.
    Answer(1);
    dialog->DoCommand(kItemMessage | CNewPeriodForm::kOKItem);
    ASSERT_FALSE(Disposed(dialog));
    EXPECT_EQ(LastAlert().messageText, "Really use different period end date?");
    EXPECT_NE(LastAlert().informativeText.find("You have chosen to change the end-of-period date for P4 to "),
              std::string::npos);
    ASSERT_EQ(LastAlert().buttons.size(), 2u);
    EXPECT_EQ(LastAlert().buttons[0].title, "Use Date");
    EXPECT_GT(Beeps(), beepsBefore);
    // Use Date.
    dialog->DoCommand(kItemMessage | CNewPeriodForm::kOKItem);
    EXPECT_TRUE(Disposed(dialog));
  });
  Click(CPeriodMaintForm::kOpenItem);
  ForgetDisposal(dialog);
  // An empty list proves the step ran. Had no dialog come up, all the checks inside it would have
  // been skipped without a failure.
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(gPeriods.CurrentPeriod(), 104);
  EXPECT_EQ(gPeriods.REndDate(104), chosen);
  // The window shows the new current period.
  EXPECT_EQ(window->pane->selected, 104);
  // Only the period's part of the name is compared.
  EXPECT_EQ(Text(CPeriodMaintForm::kNameItem).substr(0, 3), "P4:");
  EXPECT_EQ(SessionDepth(), 0);

  // Cancelled, nothing opens.
  loop.steps.push_back([] { ModalStackForm(stateTOS - 1)->DoCommand(kItemMessage | CNewPeriodForm::kCancelItem); });
  Click(CPeriodMaintForm::kOpenItem);
  EXPECT_EQ(gPeriods.CurrentPeriod(), 104);
}

TEST_F(PeriodWindow, ANewYearAsksItsNameAndTakesNineCharactersOfIt) {
  // Period 112 is the twelfth and last of year 1, so the next one is 201 and begins year 2.
  MakePeriods(112, 10);
  Open();
  loop.steps.push_back([] {
    auto* dialog = dynamic_cast<CNewPeriodForm*>(ModalStackForm(stateTOS - 1));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->GetPane(CNewPeriodForm::kYearNameItem)->IsVisible());
    EXPECT_FALSE(dialog->GetFieldString(CNewPeriodForm::kYearNameItem).empty());
    // Ten characters, one more than is kept: the last "e" is dropped.
    dialog->SetTextCString(CNewPeriodForm::kYearNameItem, "Year Three");
    dialog->DoCommand(kItemMessage | CNewPeriodForm::kOKItem);
  });
  Click(CPeriodMaintForm::kOpenItem);
  EXPECT_EQ(gPeriods.CurrentPeriod(), 201);
  Str255 name;
  gPeriods.YearName(2, name);
  EXPECT_EQ(PToStd(name), "Year Thre");
}

TEST_F(PeriodWindow, AnEndDateMustFallBetweenItsNeighboursEndsAndIsJournalled) {
  MakePeriods(104, 0);
  Open();
  Select(102);
  EXPECT_FALSE(Enabled(CPeriodMaintForm::kEndDateItem));
  // The end date is locked until this button is pressed.
  Click(CPeriodMaintForm::kChangeEndItem);
  ASSERT_TRUE(Enabled(CPeriodMaintForm::kEndDateItem));
  // Read before any case runs, as the last two cases change the end of 102. The refused dates come
  // first for the same reason: each of them expects the original end to be kept. The bounds
  // themselves are refused: with neighbours ending 31 January and 31 March, 1 February to 30 March
  // may be taken.
  const tDate before = gPeriods.REndDate(101), stored = gPeriods.REndDate(102), after = gPeriods.REndDate(103);
  struct Case {
    const char* what;
    tDate typed;
    tDate kept;
  } cases[] = {
      {"the previous period's end", before, stored},
      {"before the previous period's end", before - 86400, stored},
      {"the next period's end", after, stored},
      {"after the next period's end", after + 86400 * 40, stored},
      {"a day after the previous end", before + 86400, before + 86400},
      {"a day before the next end", after - 86400, after - 86400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int beeps = Beeps();
    window->SetDate(CPeriodMaintForm::kEndDateItem, int32_t(c.typed));
    // The field may be left even when its date is refused, because the stored date is put back in
    // it.
    EXPECT_TRUE(window->ExitTextField(CPeriodMaintForm::kEndDateItem));
    EXPECT_EQ(gPeriods.REndDate(102), c.kept);
    // A beep goes with a refusal and with nothing else: a date taken must be silent.
    EXPECT_EQ(Beeps() > beeps, c.kept != c.typed);
    EXPECT_EQ(tDate(window->GetDate(CPeriodMaintForm::kEndDateItem)), c.kept);
    EXPECT_EQ(SessionDepth(), 0);
  }
  // The change outlives the session: restored from the journal after a crash, as the
  // document's saved copy never had it.
  ASSERT_EQ(SaveOpenDocument(), noErr);
  EXPECT_EQ(gPeriods.REndDate(102), after - 86400);
}

TEST_F(PeriodWindow, AnEmptyEndDateKeepsTheSelectionWithABeep) {
  MakePeriods(104, 0);
  Open();
  Select(102);
  Click(CPeriodMaintForm::kChangeEndItem);
  window->SetTextCString(CPeriodMaintForm::kEndDateItem, "");
  const int beeps = Beeps();
  // Unlike a date out of bounds, an empty one is not replaced by the stored date; the field cannot
  // be left, so the click on another period has no effect.
  Select(103);
  EXPECT_EQ(window->pane->selected, 102);
  EXPECT_GT(Beeps(), beeps);
  // With a date the selection moves, and the date typed is taken.
  const tDate typed = gPeriods.REndDate(102) - 86400;
  window->SetDate(CPeriodMaintForm::kEndDateItem, int32_t(typed));
  // The click leaves the field first, so the date goes to 102, the period selected until then, and
  // not to 103.
  Select(103);
  EXPECT_EQ(window->pane->selected, 103);
  EXPECT_EQ(gPeriods.REndDate(102), typed);
}

TEST_F(PeriodWindow, AReaderGetsNoActions) {
  MakePeriods(104, 1);
  // Set before the window opens, so that it is built for a reader.
  gIFS->SetReadOnly(true);
  Open();
  // Period 103 is open and not the current one, and 101 below is closed, so a writer would be
  // offered these actions there; what dims them is the reader's access.
  Select(103);
  for (int16_t item : {CPeriodMaintForm::kOpenItem, CPeriodMaintForm::kCloseItem, CPeriodMaintForm::kLockItem,
                       CPeriodMaintForm::kChangeEndItem})
    EXPECT_FALSE(Enabled(item)) << item;
  Select(101);
  EXPECT_FALSE(Enabled(CPeriodMaintForm::kPurgeItem));
  EXPECT_FALSE(Visible(CPeriodMaintForm::kReopenItem));
  // Set back before TearDown closes the document.
  gIFS->SetReadOnly(false);
}

TEST_F(PeriodWindow, SupportModeReopensTheLastClosedPeriodAndObliteratesHistory) {
  MakePeriods(105, 3);
  // Switched on before the window opens, as the reopen button is looked for straight after.
  gGodMode = true;
  Open();
  ASSERT_TRUE(Visible(CPeriodMaintForm::kReopenItem));
  Select(102);
  EXPECT_FALSE(Enabled(CPeriodMaintForm::kReopenItem));
  Select(103);  // just before the first open period
  ASSERT_TRUE(Enabled(CPeriodMaintForm::kReopenItem));
  Click(CPeriodMaintForm::kReopenItem);
  // Only 103 came back: the closed count goes from 3 to 2, and 101 and 102 stay closed.
  EXPECT_EQ(gPeriods.FirstOpen(), 103);
  EXPECT_EQ(gPeriods.Data()->ClosedCount, 2);

  // Command and Option held: the history up to the period clicked goes, after a question.
  CMachineEvent keys;
  keys.modifiers = platform::kCommandKeyFlag | platform::kOptionKeyFlag;
  const LongRect box = window->pane->BoxOf(102);
  // The held keys reach the strip only through the event passed with the click. No answer is
  // queued, so the question is agreed to.
  window->pane->DoClick(LongPoint{box.top + 2, box.left + 2}, &keys);
  EXPECT_EQ(LastAlert().messageText, "Obliterate history to this period?");
  // The history goes by setting the dates to 0; 103, just after the period clicked, keeps its own.
  for (tPeriod p : {101, 102}) {
    EXPECT_EQ(gPeriods.ROpenedDate(p), 0u) << p;
    EXPECT_EQ(gPeriods.REndDate(p), 0u) << p;
    EXPECT_EQ(gPeriods.RClosedDate(p), 0u) << p;
  }
  EXPECT_NE(gPeriods.ROpenedDate(103), 0u);
  EXPECT_EQ(SessionDepth(), 0);
}

// The strip drawn on its own into an image of its size.
class StripImage {
 public:
  // Lends the pane a drawing context over the image for one Draw. The pane's own context is put
  // back before the borrowed one is destroyed, or the pane would be left holding a dead one. The
  // flush makes sure the drawing has reached memory before At reads it.
  explicit StripImage(CPeriodPane* pane) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, CPeriodPane::kStripWidth, CPeriodPane::kStripHeight);
    cairo_t* context = cairo_create(surface_);
    cairo_t* before = pane->GetContext();
    pane->SetContext(context);
    // A rectangle is given as top, left, bottom, right, hence height before width.
    pane->Draw(LongRect{0, 0, CPeriodPane::kStripHeight, CPeriodPane::kStripWidth});
    pane->SetContext(before);
    cairo_destroy(context);
    cairo_surface_flush(surface_);
  }
  ~StripImage() { cairo_surface_destroy(surface_); }
  // The image owns its surface; a copy would destroy the same one twice.
  StripImage(const StripImage&) = delete;
  StripImage& operator=(const StripImage&) = delete;
  // Red, green and blue at the point, each 0 to 255.
  std::vector<int> At(int32_t h, int32_t v) const {
    // The stride is in bytes and may exceed the width of a row, so the row is found in bytes and
    // only then read as 32-bit pixels. The point must lie within the strip, as no bounds are
    // checked. A pixel 0xFFD93B3B gives 0xD9, 0x3B, 0x3B, the alpha in the top byte being left
    // out.
    const unsigned char* row = cairo_image_surface_get_data(surface_) + v * cairo_image_surface_get_stride(surface_);
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[h];
    return {int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
  }
  void Write(const std::string& path) const { cairo_surface_write_to_png(surface_, path.c_str()); }

 private:
  cairo_surface_t* surface_;
};

TEST_F(PeriodWindow, TheStripColoursEachPeriodByItsState) {
  // Gives each state at least one box: 101 purged, 102 and 103 closed, 104 locked, 105 and 106
  // open.
  MakePeriods(106, 3);
  AdvanceLockedPeriodCount(1);
  PurgePeriod(101);
  Open();
  Select(105);
  // Drawn once, after the selection, so the frame checks below see 105 as the selected box.
  const StripImage strip(window->pane);
  strip.Write(std::string(QS_TEST_OUTPUT_DIR) + "/periodwindow-strip.png");
  const std::vector<int> grey{0xC8, 0xC8, 0xC8}, white{0xFF, 0xFF, 0xFF}, red{0xD9, 0x3B, 0x3B},
      green{0x40, 0xA8, 0x48};
  auto centre = [&](tPeriod p) {
    const LongRect box = window->pane->BoxOf(p);
    return strip.At((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  };
  auto inside = [&](tPeriod p) {  // off the locked box's cross
    const LongRect box = window->pane->BoxOf(p);
    return strip.At(box.left + 7, box.top + 3);
  };
  // The slot before 101 holds no period.
  EXPECT_EQ(inside(gPeriods.Offset(101, -1)), grey);
  EXPECT_EQ(centre(101), white);  // purged
  EXPECT_EQ(centre(102), red);
  EXPECT_EQ(centre(103), red);
  EXPECT_EQ(inside(104), white);  // locked: white with a green cross
  EXPECT_EQ(centre(104), green);
  EXPECT_EQ(centre(105), green);
  EXPECT_EQ(centre(106), green);
  // The selected box's frame is two pixels wide; the others' one.
  const LongRect selected = window->pane->BoxOf(105), other = window->pane->BoxOf(106);
  // At two pixels in from the left edge the selected box still shows its frame, while in the other
  // the green has begun. Seven down keeps the point clear of the top edge.
  EXPECT_NE(strip.At(selected.left + 2, selected.top + 7), green);
  EXPECT_EQ(strip.At(other.left + 2, other.top + 7), green);
  // A click on a grey slot picks nothing.
  const LongRect none = window->pane->BoxOf(gPeriods.Offset(101, -1));
  window->pane->DoClick(LongPoint{none.top + 2, none.left + 2}, nullptr);
  EXPECT_EQ(window->pane->selected, 105);

  // The whole window, for people to look at.
  cairo_surface_t* shot = window->xwindow->nativeWindow->RenderContent();
  cairo_surface_write_to_png(shot, (std::string(QS_TEST_OUTPUT_DIR) + "/periodwindow.png").c_str());
  cairo_surface_destroy(shot);
}

}  // namespace
}  // namespace periodwindow_test
