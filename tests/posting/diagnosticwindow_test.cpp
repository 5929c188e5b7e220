// The Diagnostics window over a real document, headless: what it offers at the open and
// after a run, the order and wording of a run's log, Stop reaching the running check
// through the window's own event pumping, the refusals while a check runs, the Repair
// menu for each state and modifier, the repairs' questions, Copy and the Debug menu.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/shell/appcommands.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "foundation/core/alerts.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/core/clipboard.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/core/machineevent.h"
#include "framework/forms/progress.h"
#include "framework/view_fixture.h"
#include "model/records/recordqueries.h"
#include "posting/currency_records.h"
#include "posting/diagnostic_clock.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/events.h"
#include "platform/menu.h"
#include "platform/pasteboard.h"
#include "posting/checks/diagnosticwindow.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

// Global, so it outlives a test: the reindex test, which makes the window set it, must put it back
// to false.
extern bool gForceReindex;  // the database's: the indexes are rebuilt at the next open

namespace qs_test {
namespace {

constexpr uint32_t kAlt = platform::kOptionKeyFlag;
constexpr uint32_t kShift = platform::kShiftKeyFlag;

// The window's event pumping, as the user's clicks arrive while a check runs.
class PumpedEvents : public platform::RunLoopBackend {
 public:
  // Timers and modal loops do nothing here. Only the pumping below matters, since a running check
  // reaches the event loop through it.
  void ScheduleTimer(const std::shared_ptr<platform::RepeatingTimer>&) override {}
  void RunModal() override {}
  void AbortModal() override {}
  void Terminated() override {}
  void RunPendingEvents() override {
    // Counted before the hook is looked at, so a test without a hook can still tell that the
    // window pumped events.
    ++runs;
    // The hook runs inside the window's own pumping, while the Start command is still on the
    // stack, so whatever it clicks arrives in the middle of a check.
    if (onPump) onPump();
  }
  std::function<void()> onPump;
  int runs = 0;
};

// Each test gets a new document in a temporary folder but no window. The test calls Open itself,
// after preparing the data, the read-only state or the modifiers that the window is to find.
class DiagnosticWindow : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    platform::SetClock(&moving);
    gFormTemplateTable = kBuiltInFormTemplates;
    // The maker table is global. It is emptied before the install and again in TearDown, so that
    // no maker passes from one test to another.
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    platform::HeadlessAlerts::Instance().Reset();
    platform::ClearScriptedPopupChoices();
    platform::SetCurrentEvent(nullptr);
    // The application keeps a pointer to a member of this fixture, which is why TearDown takes it
    // back before the fixture goes.
    platform::QSApplication::Shared().SetRunLoopBackend(&pump);
    app->SetUpMenus();
    app->MakeClipboard();
    ASSERT_TRUE(folder.Made());
    // Schema, session hooks and the session file setting are all in place before the document is
    // created.
    ischema(gSchema8);
    InstallSessionHooks();
    gGlobals.app.useSessionFile = true;
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
  }
  void TearDown() override {
    // A test may already have closed the window, so the pointer is used only if the window is not
    // known to be disposed. It closes before the document it looks at.
    if (window && !Disposed(window)) window->Close(false);
    ForgetDisposal(window);
    if (DocumentIsOpenHere()) CloseOpenDocument();
    if (gClipboard) gClipboard->Dispose();
    gClipboard = nullptr;
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    platform::SetCurrentEvent(nullptr);
    platform::ClearScriptedPopupChoices();
    platform::HeadlessAlerts::Instance().Reset();
    // The Debug menu test registers a maker for a table's command. Clearing the makers keeps it
    // out of later tests.
    ClearCommandMakers();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }

  // The modifiers are the current event only while the window is being made, so they act as keys
  // held down at the open and do not colour later clicks. DetectDisposal is what lets a test ask
  // Disposed(window) once the window may be gone.
  void Open(uint32_t modifiers = 0) {
    platform::SetCurrentEvent(platform::MakeModifierEvent(modifiers));
    window = new CDiagnostic;
    ASSERT_TRUE(window->IForm(CDiagnostic::kForm, nullptr, nullptr));
    DetectDisposal(window);
    platform::SetCurrentEvent(nullptr);
  }
  bool Visible(int16_t item) { return window->GetPane(item)->IsVisible(); }
  bool Enabled(int16_t item) { return window->GetPane(item)->IsEnabled(); }
  bool Logged(const std::string& text) { return window->LogText().find(text) != std::string::npos; }
  // Sends the item's message straight to the window without asking whether the item is enabled, so
  // a test can also "click" a dimmed button and see whether the window itself refuses.
  void Click(int16_t item) { window->DoCommand(kItemMessage | item); }

  MovingClock moving;
  PumpedEvents pump;
  CDiagnostic* window = nullptr;
  TempFolder folder{"diagnostics"};
};

TEST_F(DiagnosticWindow, OpensWithEveryCheckTickedAndOnlyTheUsualButtons) {
  Open();
  for (int16_t box : {CDiagnostic::kFileSystemBox, CDiagnostic::kIndexBox, CDiagnostic::kLedgerBox,
                      CDiagnostic::kTransactionBox}) {
    EXPECT_TRUE(window->IsSet(box)) << box;
    // A check's progress bar has the item number after its box, so box + 1 is the bar throughout
    // these tests.
    EXPECT_TRUE(Enabled(box + 1)) << "bar of " << box;
  }
  EXPECT_TRUE(Visible(CDiagnostic::kStartItem) && Enabled(CDiagnostic::kStartItem));
  EXPECT_FALSE(Visible(CDiagnostic::kStopItem));
  EXPECT_FALSE(Visible(CDiagnostic::kFixBox));
  EXPECT_FALSE(Visible(CDiagnostic::kVerboseBox));
  EXPECT_TRUE(Visible(CDiagnostic::kRepairsItem) && Visible(CDiagnostic::kRepairItem));
  // No report engine to print through.
  EXPECT_FALSE(Enabled(CDiagnostic::kPrintItem));
}

TEST_F(DiagnosticWindow, AltShowsVerboseAndAReadOnlyUserGetsNoRepairs) {
  // The document opened read-only makes its user a reader.
  gIFS->SetReadOnly(true);
  // The read-only state is lifted again before the expectations, so the missing repair buttons
  // come from what the window found while it opened.
  Open(kAlt);
  gIFS->SetReadOnly(false);
  EXPECT_TRUE(Visible(CDiagnostic::kVerboseBox));
  EXPECT_FALSE(Visible(CDiagnostic::kRepairsItem));
  EXPECT_FALSE(Visible(CDiagnostic::kRepairItem));
}

TEST_F(DiagnosticWindow, StartIsOfferedExactlyWhileABoxIsTicked) {
  Open();
  const int16_t boxes[] = {CDiagnostic::kFileSystemBox, CDiagnostic::kIndexBox, CDiagnostic::kLedgerBox,
                           CDiagnostic::kTransactionBox};
  // A run unticks what it ran: nothing is left to start.
  Click(CDiagnostic::kStartItem);
  for (int16_t box : boxes) EXPECT_FALSE(window->IsSet(box)) << box;
  EXPECT_FALSE(Enabled(CDiagnostic::kStartItem));
  for (int16_t box : boxes) {
    // SetCheck puts the value and Click only sends the box's message, after which the window
    // reconsiders Start and the bar. The expectations hold only if that message leaves the value
    // as it was set.
    window->SetCheck(box, true);
    Click(box);
    EXPECT_TRUE(Enabled(CDiagnostic::kStartItem)) << box;
    EXPECT_TRUE(Enabled(box + 1)) << box;
    // Unticked again before the next box, so each box is shown to be enough for Start on its own.
    window->SetCheck(box, false);
    Click(box);
    EXPECT_FALSE(Enabled(box + 1)) << box;
  }
}

TEST_F(DiagnosticWindow, ARunLogsItsHeadingsInOrderWithTheProductName) {
  Open();
  Click(CDiagnostic::kStartItem);
  std::string log = window->LogText();
  size_t at = 0;
  for (const char* line : {"Diagnostic run started: ", "-----------------------------------------------------\r",
                           "Quillstack version: ", "Diagnosing document: ", "File system integrity...",
                           "Index integrity...", "Ledger integrity...", "Transaction integrity...",
                           "-----------------------------------------------------\r"}) {
    // Each search begins one character past the last find, so the lines must come in this order:
    // after a find at 120 the next starts at 121. That is also how the closing rule of dashes is
    // told from the identical one at the top.
    size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " in\n" << log;
    at = found + 1;
  }
  // A "^4" still in the log would be a placeholder left unfilled where the product name belongs.
  EXPECT_EQ(log.find("^4"), std::string::npos) << log;
  // The window answered while the checks ran.
  EXPECT_GT(pump.runs, 0) << log;
  EXPECT_FALSE(window->Running());
}

// A currency drifting beyond its warning limit: the ledger check says so in the window.
TEST_F(DiagnosticWindow, TheLedgerCheckShowsACurrencyDriftWarningInTheLog) {
  gPeriods.Data()->OpenCount = 3;  // the check looks at the periods after the base one
  // The changed period count is written to the document's globals before the book is generated and
  // the window opened.
  CSession::WriteGlobals(kPeriodsArea);
  BookOptions options;
  options.transactions = 0;
  GenerateBook(options);  // a book with its P&L account
  AddCurrency("USD");
  AddCurrencyAccount("81", "USD", 5, 8);
  Open();
  Click(CDiagnostic::kStartItem);
  // The expected text stops before the period number, so the test does not depend on which period
  // the check names.
  EXPECT_TRUE(Logged("Warning: Currency USD has excessive rounding drift. Please update the exchange rate for "
                     "this currency from period "))
      << window->LogText();
}

TEST_F(DiagnosticWindow, StopInTheIndexCheckCancelsTheRestOfTheRun) {
  Open();
  // Called at every pump. It waits for the index check's heading, so the file system check has had
  // its turn, and Stopped() keeps it from pressing Stop a second time.
  pump.onPump = [this] {
    if (Logged("Index integrity...") && !window->Stopped()) Click(CDiagnostic::kStopItem);
  };
  // Stop is the one item that acts while a check runs.
  Click(CDiagnostic::kStartItem);
  EXPECT_TRUE(Logged("### Diagnostic cancelled ###"));
  // The headings are logged as each check begins, so their absence shows that the two later checks
  // were not started.
  EXPECT_FALSE(Logged("Ledger integrity..."));
  EXPECT_FALSE(Logged("Transaction integrity..."));
  // The checks not run stay ticked for the next start.
  EXPECT_TRUE(window->IsSet(CDiagnostic::kLedgerBox));
  EXPECT_TRUE(Enabled(CDiagnostic::kStartItem));
  EXPECT_FALSE(Visible(CDiagnostic::kStopItem));
}

TEST_F(DiagnosticWindow, WhileACheckRunsOnlyStopActs) {
  Open();
  int attempts = 0;
  pump.onPump = [&] {
    // The count rises only while a check runs, and the steps below are taken at the first such
    // pump alone: attempts is 0 then and above 0 at later ones. An attempts still at 0 after the
    // run would mean that they were never tried.
    if (!window->Running() || attempts++ > 0) return;
    EXPECT_FALSE(Enabled(CDiagnostic::kDoneItem));
    EXPECT_TRUE(Visible(CDiagnostic::kStopItem) && Enabled(CDiagnostic::kStopItem));
    window->HitCancel();  // Escape
    // A failed ASSERT leaves only this lambda, not the test. It keeps the following steps off a
    // window that is gone, and the test asks again after the run.
    ASSERT_FALSE(Disposed(window)) << "Escape";
    window->HitDefault();  // Return
    ASSERT_FALSE(Disposed(window)) << "Return";
    Click(CDiagnostic::kDoneItem);  // a click on the dimmed Done
    ASSERT_FALSE(Disposed(window)) << "Done";
    window->DoCommand(cmdClose);  // Ctrl+W
    ASSERT_FALSE(Disposed(window)) << "Ctrl+W";
    // Close answers false when it refuses, so the caller can tell that the window is still there.
    EXPECT_FALSE(window->Close(false));  // the close box
    ASSERT_FALSE(Disposed(window)) << "close box";
    CMachineEvent escape;
    window->DoKeyDown(kEscapeChar, &escape);
    ASSERT_FALSE(Disposed(window)) << "Escape key";
    window->DoCommand(19);  // Copy waits for the end
  };
  Click(CDiagnostic::kStartItem);
  ASSERT_FALSE(Disposed(window));
  EXPECT_GT(attempts, 0);
  // Escape during the run must not count as Stop either: the run goes on to its last check.
  EXPECT_FALSE(Logged("### Diagnostic cancelled ###"));
  EXPECT_TRUE(Logged("Transaction integrity..."));
  // Once the run has ended, Escape closes the window as Done does.
  window->HitCancel();
  EXPECT_TRUE(Disposed(window));
}

TEST_F(DiagnosticWindow, TheRepairMenuFollowsRepairsAndModifiers) {
  Open();
  // Keeps only the titles, in menu order. Comparing whole lists therefore checks the order as well
  // as the presence of each entry.
  auto titles = [this](uint32_t modifiers) {
    std::vector<std::string> out;
    for (const auto& entry : window->RepairMenu(modifiers)) out.push_back(entry.first);
    return out;
  };
  const std::vector<std::string> plain = {"Reindex...", "Clear print settings...", "Convert to UTF8...",
                                          "Clear all settings...", "Fix Inexact Zero Stock Quantities..."};
  EXPECT_EQ(titles(0), plain);
  // Until repairs are enabled the modifier keys add no entry.
  EXPECT_EQ(titles(kShift | kAlt), plain);
  // Set by hand, so the test needs no document with such types in it.
  window->deltaTypesFound = true;
  std::vector<std::string> withDelta = plain;
  withDelta.push_back("Clear delta system types");
  EXPECT_EQ(titles(0), withDelta);
  window->deltaTypesFound = false;

  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Enable
  Click(CDiagnostic::kRepairsItem);
  ASSERT_TRUE(window->repairsEnabled);
  // The lists build on one another: 5 plain entries, 9 with repairs enabled, 11 with Shift, 10
  // with Alt. With both keys and the delta entry there are 13, with Shift's entries before Alt's
  // and the delta entry last.
  std::vector<std::string> guarded = plain;
  for (const char* title : {"Check and fix mis-finalised GST...", "Check and fix PL End of Year Roll Over...",
                            "Check and fix Serial Inventory...", "Fix invoice completion..."})
    guarded.push_back(title);
  EXPECT_EQ(titles(0), guarded);
  std::vector<std::string> shifted = guarded;
  shifted.push_back("Transmogrify Product Codes");
  shifted.push_back("Transmogrify Job Codes");
  EXPECT_EQ(titles(kShift), shifted);
  std::vector<std::string> alted = guarded;
  alted.push_back("Install Debug menu");
  EXPECT_EQ(titles(kAlt), alted);
  std::vector<std::string> all = shifted;
  all.push_back("Install Debug menu");
  all.push_back("Clear delta system types");
  window->deltaTypesFound = true;
  EXPECT_EQ(titles(kShift | kAlt), all);
}

TEST_F(DiagnosticWindow, EnablingRepairsAsksFirstAndSaysSoInTheLog) {
  Open();
  // An answer is the index of the alert's button: 0 accepts and 1 cancels. It is queued before the
  // click because the alert is answered within it.
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // Cancel
  Click(CDiagnostic::kRepairsItem);
  EXPECT_FALSE(window->repairsEnabled);
  EXPECT_FALSE(Visible(CDiagnostic::kFixBox));
  // Exactly one alert so far, so entry 0 is the question just declined.
  ASSERT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
  EXPECT_NE(platform::HeadlessAlerts::Instance().Shown()[0].informativeText.find("Rollback"), std::string::npos);
  platform::HeadlessAlerts::Instance().QueueAnswer(0);
  Click(CDiagnostic::kRepairsItem);
  EXPECT_TRUE(window->repairsEnabled);
  EXPECT_TRUE(Visible(CDiagnostic::kFixBox));
  EXPECT_TRUE(Logged("Repairs enabled"));
}

TEST_F(DiagnosticWindow, TheRepairButtonPopsTheMenuAndRunsTheChoice) {
  Open();
  // "Clear print settings..." asks first; declined, nothing is removed.
  platform::ScriptPopupChoice(2);
  platform::HeadlessAlerts::Instance().QueueAnswer(1);
  Click(CDiagnostic::kRepairItem);
  // A reference to the live list and not a copy, so the count checked after the second click would
  // include an alert raised by it.
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].messageText, "Remove all printer settings from this file?");
  // Dismissed, nothing happens.
  Click(CDiagnostic::kRepairItem);
  EXPECT_EQ(shown.size(), 1u);
}

// "Clear print settings..." takes the printer settings out of the user settings and leaves
// the rest; "Clear all settings..." empties them.
TEST_F(DiagnosticWindow, ClearingPrintSettingsEmptiesTheUserSettingsOfThem) {
  Open();
  CXDataFile* user = UserSettingsBlobStorage();
  ASSERT_TRUE(user && user->blobList);
  for (OSType type : {OSType('PREC'), OSType('DOCI'), OSType('MPPa'), OSType('KEEP')})
    user->blobList->PutNewResource(type, 199);
  // Looks the resource up anew at each call, so it tells the state after the latest repair. 'KEEP'
  // stands for settings that have nothing to do with printing.
  const auto has = [&](OSType type) { return user->blobList->GetResource(type, 199) != nullptr; };
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Remove
  // PerformRepair is called directly here, past the button and its popup; the question is still
  // asked and takes the queued answer.
  window->PerformRepair(CDiagnostic::kClearPrintSettings);
  for (OSType type : {OSType('PREC'), OSType('DOCI'), OSType('MPPa')}) EXPECT_FALSE(has(type));
  EXPECT_TRUE(has('KEEP'));
  platform::HeadlessAlerts::Instance().QueueAnswer(0);
  window->PerformRepair(CDiagnostic::kClearAllSettings);
  EXPECT_FALSE(has('KEEP'));
}

TEST_F(DiagnosticWindow, ReindexAsksThenClosesTheWindowForTheCommandToReopen) {
  Open();
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // Cancel
  window->PerformRepair(CDiagnostic::kReindex);
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].messageText, "Are you sure you want to reindex the file?");
  // Declined, the repair must leave both the window and the reindex flag alone.
  EXPECT_FALSE(Disposed(window));
  EXPECT_FALSE(gForceReindex);
  platform::HeadlessAlerts::Instance().QueueAnswer(0);
  window->PerformRepair(CDiagnostic::kReindex);
  EXPECT_TRUE(Disposed(window));
  EXPECT_TRUE(gForceReindex);
  gForceReindex = false;
}

TEST_F(DiagnosticWindow, FixInvoiceCompletionOnNoPaidInvoicesReportsZero) {
  Open();
  // No answer is queued, because the only alert expected is the closing report, not a question.
  window->PerformRepair(CDiagnostic::kInvoiceCompletion);
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].messageText, "Operation complete");
  EXPECT_EQ(shown[0].informativeText, "0 invoices were marked as complete");
}

TEST_F(DiagnosticWindow, CopyPutsTheLogOnThePasteboard) {
  Open();
  Click(CDiagnostic::kStartItem);
  window->DoCommand(19);
  auto bytes = platform::Pasteboard::General().DataForType(platform::kPasteboardTypeString);
  ASSERT_TRUE(bytes.has_value());
  std::string text(bytes->begin(), bytes->end());
  // The log ends its lines with a carriage return, the pasteboard text with a line feed: "Index
  // integrity...\r" is copied as "Index integrity...\n".
  EXPECT_NE(text.find("Index integrity...\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(DiagnosticWindow, TheDebugMenuListsTheTablesAndOffersOnlyRegisteredWindows) {
  ASSERT_NE(platform::MainMenu(), nullptr);
  InstallDebugMenu();
  platform::Menu* debug = CBartender::FindMacMenu(99);
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(debug->Title(), "Debug");
  // Tables without fields get no menu item, so the expected count leaves them out.
  int16_t tables = 0;
  for (int16_t t = 0; t < gSchema8.tableCount; ++t)
    if (gSchema8.tables[t].fieldCount > 0) ++tables;
  ASSERT_EQ(debug->Count(), tables);
  // Menu items count from 1 and tables from 0: item 1 is table 0, and its tag 10000 is the command
  // it sends.
  EXPECT_EQ(debug->Item(1)->text, PToStd(gSchema8.tables[0].name));
  EXPECT_EQ(debug->Item(1)->tag, 10000);
  EXPECT_EQ(debug->Item(1)->action, "doCommand:") << "chosen, the item would send nothing";
  EXPECT_FALSE(debug->Item(1)->enabled);
  // Once the lists register a window for the table, its item is offered.
  RegisterCommandMaker(10000, {[](int32_t) { return static_cast<CDirector*>(nullptr); }, nullptr});
  // Opening the menu brings the items' enabling up to date. Item 2 has no maker and stays dimmed.
  debug->Open();
  EXPECT_TRUE(debug->Item(1)->enabled);
  EXPECT_FALSE(debug->Item(2)->enabled);
  // A second install adds nothing.
  int16_t menus = platform::MainMenu()->Count();
  InstallDebugMenu();
  EXPECT_EQ(platform::MainMenu()->Count(), menus);
}


}  // namespace
}  // namespace qs_test
