// The application object: start-up, bulk closing, quitting, and the chore passes as the
// program runs them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/document/document.h"
#include "app/shell/cmdlineactions.h"
#include "app/windows/menubarwindow.h"
#include "app/shell/shellhelpers.h"
#include "app/shell_fixture.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "framework/core/entryqueue.h"
#include "framework/core/chore.h"
#include "framework/core/director.h"
#include "framework/bridges/qswindow.h"
#include "database/session.h"
#include "model/ledgers/periodops.h"
#include "framework/views/window.h"
#include "foundation/files/filespec.h"
#include "platform/panels.h"
#include "support/filesizelimit.h"
#include "support/tempfolder.h"

namespace {

using qs_test::AppTest;

// Drives the application object through start-up, bulk closing, quitting, chore passes and
// command-line runs, and checks the globals, window lists and counters each leaves behind. Test
// windows have directors that report their identifiers through gClosed as they close, so a test
// can compare the order of closing. Chores that write their names to a journal show the order of a
// pass in the same way. The command-line tests fill the argument globals first, then call Preload
// and RunLoop, and read the results only after that.
std::vector<int16_t>* gClosed = nullptr;

// A window's director with an identifier of its choosing, which may refuse to close.
class IdDirector : public CDirector {
 public:
  explicit IdDirector(int16_t id) : id_(id) {}
  int16_t GetID() override { return id_; }
  // A refusal returns before anything is recorded, so gClosed lists only directors that agreed to
  // close. The identifier is recorded before the base class closes, so no member is touched after
  // that call.
  bool Close(bool quitting) override {
    if (refuse) return false;
    if (gClosed) gClosed->push_back(id_);
    return CDirector::Close(quitting);
  }
  // Public so that a test can hold a window open for one attempt and let the next one through.
  bool refuse = false;

 private:
  int16_t id_;
};

// gClosed points into this fixture only between SetUp and TearDown; outside that span directors
// close without recording.
class Application : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    gClosed = &closed;
  }
  // gClosed is cleared before the base class tears down, so windows closed there do not add to the
  // record. The command-line globals outlive a test, and leftovers would be acted on by the next
  // test that calls Preload.
  void TearDown() override {
    gClosed = nullptr;
    gCommandLineActions.clear();
    gCommandLineFailures = 0;
    file_args.clear();
    AppTest::TearDown();
  }

  // The director comes first because the window takes it as its supervisor; the link back from
  // director to window is then set by hand. The director counts in app->directors until it closes.
  IdDirector* NewWindow(int16_t id, bool floating = false) {
    auto* director = new IdDirector(id);
    director->IDirector(app);
    auto* window = new CWindow;
    window->IWindow(1, floating, gDesktop, director);
    director->window = window;
    return director;
  }

  // Identifiers in the order of closing. A test that closes in several rounds has to clear it
  // between them.
  std::vector<int16_t> closed;
};

TEST_F(Application, StartUpLeavesTheApplicationReadyAtTheTopOfTheChain) {
  EXPECT_EQ(gSignature, MakeFourCC("QS2M"));
  EXPECT_EQ(gPrevVerFileType, MakeFourCC("QSD6"));
  EXPECT_EQ(app->running, 1);
  EXPECT_EQ(CBureaucrat::GetGopher(), app);
  ASSERT_NE(gDesktop, nullptr);
  EXPECT_EQ(gDesktop->GetSupervisor(), app);
  ASSERT_NE(gBartender, nullptr);
  EXPECT_NE(gDecorator, nullptr);
  EXPECT_NE(gWatch, nullptr);
  EXPECT_NE(gBridgeHooks.asynchronousAlertWithCommand, nullptr);
  EXPECT_NE(gSessionShell.asynchronousAlert, nullptr);
  EXPECT_NE(gUserIsReadOnly, nullptr);
  // Quit and the about box are handled.
  EXPECT_TRUE(gBartender->UpdateAndTestEnabled(1));
  EXPECT_TRUE(gBartender->UpdateAndTestEnabled(256));
  // A command nothing handles stays disabled, which shows that the two checks before it do not
  // pass for just any number.
  EXPECT_FALSE(gBartender->UpdateAndTestEnabled(12999));
  // Only the first of the four parameter texts is looked at, so the other three share one buffer
  // whose content does not matter.
  Str255 version, unused;
  GetParamText(version, unused, unused, unused);
  EXPECT_EQ(PToStd(version), "9.0.1");
}

// ---- Closing in bulk --------------------------------------------------------------------

TEST_F(Application, CloseAllKeepsTheDocumentWindowsUnlessTheDocumentCloses) {
  // The closed list is compared in order, the open list only as a set.
  struct Case {
    bool closingDocument;
    std::vector<int16_t> closed;
    std::vector<int16_t> open;
    bool navigatorOpen;
  };
  // Closing windows alone takes 500 and the floating -3. Closing the document also takes 3113,
  // 7390, 19252 and 25799, ahead of those two, and the Navigator 22365 last. Windows 0, 22366 and
  // the floating 7 survive both.
  const Case cases[] = {
      {false, {500, -3}, {0, 22365, 22366, 3113, 7390, 19252, 25799, 7}, true},
      {true, {3113, 7390, 19252, 25799, 500, -3, 22365}, {0, 22366, 7}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closingDocument);
    closed.clear();
    std::vector<IdDirector*> made;
    for (int16_t id : {0, 3113, 7390, 19252, 25799, 500, 22366}) made.push_back(NewWindow(id));
    // The Navigator is known by the global as well as by its identifier, so both are set here; the
    // check on gNavigator below shows whether closing it cleared the global.
    gNavigator = NewWindow(22365);
    NewWindow(-3, true);
    NewWindow(7, true);

    EXPECT_TRUE(app->CloseAll(c.closingDocument));
    EXPECT_EQ(closed, c.closed);
    std::vector<int16_t> open;
    // Ordinary and floating windows are kept in two lists, both counted from 1. The identifier is
    // reached through the window's supervisor, which is its director.
    for (CList* list : {gDesktop->windows, gDesktop->floatingWindows})
      for (int32_t i = 1; i <= list->GetNumItems(); ++i)
        open.push_back(static_cast<CDirector*>(
                           static_cast<CWindow*>(list->NthItem(i))->GetSupervisor())
                           ->GetID());
    // Both sides are sorted because only which windows remain matters here, not their layering.
    std::sort(open.begin(), open.end());
    std::vector<int16_t> expected = c.open;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(open, expected);
    EXPECT_EQ(gNavigator != nullptr, c.navigatorOpen);

    // Everything goes before the next case.
    while (app->directors->GetNumItems() > 0)
      static_cast<CDirector*>(app->directors->LastItem())->Dispose();
    // In the first case the Navigator is still open and goes in the loop above, so the global is
    // reset by hand to keep a disposed director out of the next case.
    gNavigator = nullptr;
  }
}

TEST_F(Application, ARefusingWindowStopsCloseAllAndQuit) {
  const int32_t others = app->directors->GetNumItems();  // the clipboard's
  NewWindow(500);
  IdDirector* stubborn = NewWindow(501);
  stubborn->refuse = true;
  NewWindow(502);
  // Window 500 closes, 501 refuses and ends the round before 502 is asked. One identifier is
  // recorded and two directors remain.
  EXPECT_FALSE(app->CloseAll(false));
  EXPECT_EQ(closed, std::vector<int16_t>{500});
  EXPECT_EQ(app->directors->GetNumItems(), others + 2);

  // Command 1 is Quit. A refusal cancels it whole: the application keeps running and the platform
  // is not asked to terminate.
  app->DoCommand(1);
  EXPECT_EQ(app->running, 1);
  EXPECT_FALSE(platform::QSApplication::Shared().IsTerminated());
  EXPECT_EQ(app->directors->GetNumItems(), others + 2);

  stubborn->refuse = false;
  app->DoCommand(1);
  EXPECT_EQ(app->running, 0);
  EXPECT_EQ(app->directors->GetNumItems(), others);
  EXPECT_TRUE(platform::QSApplication::Shared().IsTerminated());
}

TEST_F(Application, QuitWithNoWindowsAsksThePlatformToTerminate) {
  app->DoCommand(1);
  EXPECT_EQ(app->running, 0);
  // The quitting flag is down again once the quit has gone through, while running stays 0.
  EXPECT_EQ(app->quitting, 0);
  EXPECT_TRUE(platform::QSApplication::Shared().IsTerminated());
}

TEST_F(Application, ExitWritesThePreferencesOnlyWhenTheyWereReadAtLaunch) {
  ASSERT_NE(gGlobalPrefs, nullptr);
  // The path is taken while the store still exists, and the file is removed so that finding it
  // later proves a write.
  const std::string path = gGlobalPrefs->KeyFilePath();
  std::remove(path.c_str());
  // A store that read nothing at launch writes nothing back.
  gGlobalPrefs->Dispose();
  gGlobalPrefs = new CGlobalPrefs;
  // Exit disposes of the store and clears the global in both halves of the test; only the file
  // tells them apart.
  app->Exit();
  EXPECT_EQ(gGlobalPrefs, nullptr);
  EXPECT_NE(access(path.c_str(), F_OK), 0);

  // The same steps with a read in between. The file does not exist at that point, so a launch that
  // finds no preferences still counts as a read, and Exit creates the file.
  gGlobalPrefs = new CGlobalPrefs;
  gGlobalPrefs->ReadPrefs();
  app->Exit();
  EXPECT_EQ(gGlobalPrefs, nullptr);
  EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;
}

// The evidence is a message on standard error, so the capture has to begin before LocaleChanged;
// fetching the text also ends the capture.
TEST_F(Application, ANewRegionalSettingReachesTheNumberFormatter) {
  ASSERT_NE(gFormat, nullptr);
  ::testing::internal::CaptureStderr();
  platform::QSApplication::Shared().SetDelegate(nullptr);
  app->LocaleChanged();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Regional settings were changed"),
            std::string::npos);
}

TEST_F(Application, ChooseFileOffersTheDocumentTypesWithoutAPrompt) {
  auto& panels = platform::HeadlessPanels::Instance();
  // The panels object is shared by the whole process. Resetting it before and after keeps queued
  // answers and the record of shown panels from passing between tests.
  panels.Reset();
  qs_test::TempFolder folder{"choose"};
  const std::string path = folder.Path("Chosen.qsd");
  std::ofstream(path) << "x";
  // The type and the count go together: one type in the first slot, which must reach the panel as
  // at least one allowed extension.
  app->fileTypes[0] = MakeFourCC("QSD7");
  app->fileTypeCount = 1;
  panels.QueueChoose({path});
  CFileSpec spec;
  ASSERT_TRUE(app->ChooseFile(&spec));
  // Only the end of the path is compared, so the spelling of the temporary folder does not matter.
  EXPECT_NE(spec.GetNativePathString().find("/Chosen.qsd"), std::string::npos);
  ASSERT_EQ(panels.Shown().size(), 1u);
  EXPECT_TRUE(panels.Shown()[0].asShown.message.empty());
  EXPECT_FALSE(panels.Shown()[0].asShown.allowedExtensions.empty());
  panels.QueueCancel();
  EXPECT_FALSE(app->ChooseFile(&spec));
  panels.Reset();
}

TEST_F(Application, ComingBackToTheFrontMarksTheMenusAndSearchesStale) {
  // Both flags start false, so finding them true proves that this round trip set them.
  gWasSuspended = false;
  gJobsGibbly = false;
  app->Suspend();
  EXPECT_FALSE(CApplication::suspending);
  app->Resume();
  EXPECT_TRUE(gWasSuspended);
  EXPECT_TRUE(gJobsGibbly);
  gWasSuspended = false;
}

// ---- The passes ---------------------------------------------------------------------------

class Recorder : public CChore {
 public:
  Recorder(std::vector<std::string>* journal, std::string name)
      : journal_(journal), name_(std::move(name)) {}
  // The name is written before the follow-up runs, so whatever the follow-up queues can only
  // appear later in the journal.
  void Perform(int32_t&) override {
    journal_->push_back(name_);
    if (then) then();
  }
  // mustDefer is set afresh at each question, so it drops as soon as wait does.
  bool SafeToDoNow() override {
    mustDefer = wait;
    return !wait;
  }
  // Left empty by default; an empty function tests false and is skipped.
  std::function<void()> then;
  bool wait = false;

 private:
  std::vector<std::string>* journal_;
  std::string name_;
};

TEST_F(Application, UrgentChoresQueuedByAChoreRunInTheSamePassAndWaitingOnesStay) {
  std::vector<std::string> journal;
  auto* first = new Recorder(&journal, "first");
  auto* waiting = new Recorder(&journal, "waiting");
  waiting->wait = true;
  first->then = [&] { app->AssignUrgentChore(new Recorder(&journal, "queued by first")); };
  app->AssignUrgentChore(first);
  app->AssignUrgentChore(waiting);
  // The first chore runs and queues another, which this pass still picks up. The waiting one is
  // passed over but kept, so one chore is left.
  app->PerformUrgentChores();  // one pass
  EXPECT_EQ(journal, (std::vector<std::string>{"first", "queued by first"}));
  EXPECT_EQ(app->UrgentChoreCount(), 1);

  // The chore that was passed over runs later without being queued again.
  waiting->wait = false;
  AdvanceTicks(1);
  RunLoop();
  EXPECT_EQ(journal.back(), "waiting");
  EXPECT_EQ(app->UrgentChoreCount(), 0);
}

TEST_F(Application, KillingUrgentChoresByIdentifier) {
  std::vector<std::string> journal;
  // With an empty queue the call must simply return.
  app->KillUrgentsWithID(9);  // nothing pending
  for (int32_t id : {9, 4, 9}) {
    auto* chore = new Recorder(&journal, std::to_string(id));
    chore->identifier = id;
    app->AssignUrgentChore(chore);
  }
  // Both chores numbered 9 go, not just the first one found, and 4 between them survives.
  app->KillUrgentsWithID(9);
  RunLoop();
  EXPECT_EQ(journal, std::vector<std::string>{"4"});
}

class Counter : public CChore {
 public:
  explicit Counter(std::atomic<int>* performed) : performed_(performed) {}
  void Perform(int32_t&) override { ++*performed_; }

 private:
  std::atomic<int>* performed_;
};

// Eight threads queue 250 chores each, 2000 in all. A chore lost between threads would leave the
// total lower, and one run twice would push it higher.
TEST_F(Application, ChoresQueuedFromEightThreadsDuringPassesAllRunOnce) {
  constexpr int kThreads = 8;
  constexpr int kEach = 250;
  std::atomic<int> performed{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) app->AssignUrgentChore(new Counter(&performed));
      ++finished;
    });
  // The main thread runs passes while the others queue.
  while (finished < kThreads) RunLoop();
  for (auto& thread : threads) thread.join();
  // A thread counts as finished only after its last chore is queued, but that may happen after the
  // last pass in the loop has ended, so one more pass empties the queue.
  RunLoop();
  EXPECT_EQ(performed, kThreads * kEach);
  EXPECT_EQ(app->UrgentChoreCount(), 0);
}

TEST_F(Application, TheIdlePassWithoutAGopherMakesTheApplicationItAndRunsNothingUnderAnAlert) {
  std::vector<std::string> journal;
  auto* idle = new Recorder(&journal, "idle");
  app->AssignIdleChore(idle);
  CBureaucrat::SetGopher(nullptr);
  app->Idle(nullptr);
  EXPECT_EQ(CBureaucrat::GetGopher(), app);
  EXPECT_EQ(journal, std::vector<std::string>{"idle"});

  // 17 is a marker value: finding it unchanged shows that the pass under an alert leaves the sleep
  // time alone, just as it runs no chore.
  gAlertIsUp = 1;
  gSleepTime = 17;
  app->Idle(nullptr);
  EXPECT_EQ(journal.size(), 1u);
  EXPECT_EQ(gSleepTime, 17);
  gAlertIsUp = 0;
  // The idle chore was not disposed after its first run, so it can still be marked here. The
  // pointer is not to be used after the next pass, which drops the chore from the list.
  idle->finished = 1;
  app->Idle(nullptr);
  EXPECT_EQ(app->idleChores->GetNumItems(), 0);  // gone in the same pass
}

// ---- Command-line actions -----------------------------------------------------------------

TEST_F(Application, CommandLineActionsRunInOrderThenARunWithoutWindowsQuits) {
  gNoGUI = true;
  file_args = {"/tmp/a.qsd"};
  // A failure does not end the list: both bad commands are counted after the document has already
  // failed, and 256 still runs.
  gCommandLineActions = {{"command", "424242"}, {"command", "abc"}, {"command", "256"}};
  gCommandLineFailures = 0;
  clock.SetWallClock(1704067200, 0);  // 1 January 2024: the clock is set
  app->Preload();
  RunLoop();
  // The document cannot open yet, no command 424242 exists and "abc" is no number: three
  // failures (the about box opens), then the quit.
  EXPECT_EQ(gCommandLineFailures, 3);
  EXPECT_EQ(app->running, 0);
  EXPECT_TRUE(platform::QSApplication::Shared().IsTerminated());
}

TEST_F(Application, ARunWithoutWindowsWhoseDocumentCannotBeSavedStillEndsAndFails) {
  qs_test::TempFolder folder{"quit"};
  const std::string path = folder.Path("Books.qsd");
  ASSERT_EQ(CreateDocumentFile(path), noErr);
  // The bytes are kept so that the failed saves can be shown to have left the file exactly as it
  // was.
  const std::string saved = qs_test::ReadWholeFile(path);
  gNoGUI = true;
  gCommandLineActions = {{"close", ""}};
  clock.SetWallClock(1704067200, 0);
  {
    // Neither the close nor the quit can save.
    qs_test::ScopedFileSizeLimit limit(4096);
    app->Preload();
    RunLoop();
  }
  EXPECT_EQ(gCommandLineFailures, 2);  // the close, then the quit that could not close either
  EXPECT_TRUE(platform::QSApplication::Shared().IsTerminated());
  EXPECT_EQ(qs_test::ReadWholeFile(path), saved);
  // With room again the document closes, its changes kept.
  EXPECT_EQ(CloseOpenDocument(), noErr);
}

TEST_F(Application, WithWindowsTheDocumentsTakeTheirTurnAndTheProgramStaysUp) {
  qs_test::TempFolder folder{"turn"};
  file_args = {folder.Path("b.qsd")};
  platform::QSApplication::Shared().commandLineFiles = file_args;
  gCommandLineActions = {{"command", "256"}};
  // The about command still counts as done, but the hook keeps a real window from opening.
  gShellHelperHooks.openAbout = [] {};
  clock.SetWallClock(1704067200, 0);
  app->Preload();
  RunLoop();
  gShellHelperHooks = {};
  EXPECT_EQ(gCommandLineFailures, 1);  // the document, which cannot open yet
  EXPECT_EQ(app->running, 1);
  // Its turn over, files handed over are no longer refused.
  EXPECT_TRUE(file_args.empty());
  EXPECT_TRUE(platform::QSApplication::Shared().commandLineFiles.empty());
  EXPECT_FALSE(platform::QSApplication::Shared().IsTerminated());
}

// An address after the documents ends their turn too: files handed over and termination
// requests no longer wait for it.
TEST_F(Application, AnAddressAfterTheDocumentsStillEndsTheirTurn) {
  qs_test::TempFolder folder{"address"};
  // The last item is an address and not a file, so the end of the turn must not depend on the last
  // item being a document.
  file_args = {folder.Path("b.qsd"), "quillstack://nimbrel/news"};
  platform::QSApplication::Shared().commandLineFiles = file_args;
  gCommandLineActions = {};
  clock.SetWallClock(1704067200, 0);
  app->Preload();
  RunLoop();
  EXPECT_TRUE(file_args.empty());
  EXPECT_TRUE(platform::QSApplication::Shared().commandLineFiles.empty());
  EXPECT_FALSE(EntryMustWait());
  EXPECT_FALSE(platform::QSApplication::Shared().IsTerminated());
}

TEST_F(Application, TheMenuBarWindowQuitsWhenClosed) {
  ShowMenuBarWindow();
  CMenuBarWindow* bar = MenuBarWindow();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->window->nativeWindow->title, "Quillstack");
  EXPECT_TRUE(app->CloseAll(true));  // never closed with the others
  EXPECT_EQ(MenuBarWindow(), bar);
  // The close arrives through the native window and takes effect by the end of RunLoop, after
  // which bar must not be used.
  bar->window->nativeWindow->PerformClose();
  RunLoop();
  EXPECT_EQ(MenuBarWindow(), nullptr);
  EXPECT_TRUE(platform::QSApplication::Shared().IsTerminated());
}

}  // namespace
