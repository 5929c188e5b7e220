// The application delegate over the headless platform application: the idle timer's
// intervals, menu commands under alerts and modal forms, the menu bar's update when
// menus open, termination, the last event, and one launch to quit end to end.
#include "framework/core/appdelegate.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/core/panels.h"
#include <cairo.h>

#include "framework/core/bartender.h"
#include "framework/core/chore.h"
#include "framework/core/entryqueue.h"
#include "framework/views/desktop.h"
#include "framework/core/machineevent.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/events.h"
#include "platform/mainqueue.h"
#include "platform/menu.h"
#include "framework/view_fixture.h"

namespace {

using qs_test::RecordingDirector;
using qs_test::SnappingWindow;
using qs_test::TestApplication;

// Quit closes every director from the top down; one that refuses keeps the run going.
class QuittingApp : public TestApplication {
 public:
  void LocaleChanged() override { ++localeChanges; }
  int localeChanges = 0;
  // The base class sees each command first; only command 1 goes on to quit. running drops to 0
  // before the closing starts and returns to 1 at the first refusal. Directors closed before that
  // stay closed. The loop ends only because a director that closes leaves the list.
  void DoCommand(int32_t command) override {
    TestApplication::DoCommand(command);
    if (command != 1) return;
    ++quits;
    // Runs before any director is asked, with the quit already counted.
    if (duringQuit) duringQuit();
    running = 0;
    while (directors->GetNumItems() > 0) {
      auto* director = static_cast<CDirector*>(directors->LastItem());
      if (!director->Close(true)) {
        running = 1;
        return;
      }
    }
  }
  int quits = 0;
  std::function<void()> duringQuit;  // while the quit asks its questions
};

class RefusingDirector : public RecordingDirector {
 public:
  // While refuse is set, the director answers false and does nothing else, so it stays in the
  // application's list.
  bool Close(bool quitting) override { return refuse ? false : CDirector::Close(quitting); }
  bool refuse = true;
};

// Asks for a sleep of its choice and enables the commands it is given.
class Helper : public CBureaucrat {
 public:
  // A negative wantedSleep leaves the proposed sleep as it came, which means this helper asks for
  // nothing.
  void Dawdle(int32_t& sleep) override {
    if (wantedSleep >= 0) sleep = wantedSleep;
  }
  // Enables its own commands, then passes the update up the chain so that its supervisors can
  // enable theirs.
  void UpdateMenus() override {
    ++updates;
    for (int32_t command : handles) gBartender->EnableCmd(command);
    CBureaucrat::UpdateMenus();
  }
  // Records the command and passes it on, so the application still receives it.
  void DoCommand(int32_t command) override {
    commands.push_back(command);
    CBureaucrat::DoCommand(command);
  }
  int32_t wantedSleep = -1;
  int updates = 0;
  std::vector<int32_t> handles;
  std::vector<int32_t> commands;
};

int gReportsBuilt = 0;

class AppDelegate : public qs_test::ViewTest {
 protected:
  // Replaces the fixture's application and desktop, then launches the shared platform application
  // with a fresh delegate. The globals gApplication and gDesktop must follow the replacements. The
  // helper, supervised by the application, becomes the gopher, so menu updates and commands start
  // with it.
  void SetUp() override {
    ViewTest::SetUp();
    // The fixture's application gives way to one that quits.
    desktop->Dispose();
    app->Dispose();
    quitting = new QuittingApp;
    quitting->IApplication();
    app = quitting;
    gApplication = app;
    desktop = new CDesktop;
    desktop->IDesktop(app);
    gDesktop = desktop;
    gReportsBuilt = 0;
    gAppDelegateHooks = {};
    gAppDelegateHooks.buildReportsMenu = [] { ++gReportsBuilt; };
    shared().Reset();
    // The delegate gets a function, not a pointer, and reads the fixture's current app each time
    // it asks.
    delegate = std::make_unique<QSAppDelegate>([this]() -> CApplication* { return app; });
    shared().SetDelegate(delegate.get());
    shared().Launch();
    helper = new Helper;
    helper->IBureaucrat(app);
    CBureaucrat::SetGopher(helper);
    platform::HeadlessAlerts::Instance().Reset();
  }
  // The helper must stop being the gopher before it is disposed. The shared application is reset
  // before the delegate is destroyed, because it was given only a raw pointer to it. The modal
  // flags are cleared here so that a test that stops halfway cannot pass them on to the next.
  void TearDown() override {
    CBureaucrat::SetGopher(nullptr);
    helper->Dispose();
    shared().Reset();
    delegate.reset();
    gAppDelegateHooks = {};
    gModal = false;
    gProgress = nullptr;
    gInBackground = false;
    gWasSuspended = false;
    gInSavePanel = false;
    file_args.clear();
    gMouseIsDown = false;
    ViewTest::TearDown();
  }
  static platform::QSApplication& shared() { return platform::QSApplication::Shared(); }
  // A menu item as the delegate expects one of the program's own: the command number in the tag,
  // and the action doCommand:.
  static platform::MenuItem Command(int32_t command) {
    platform::MenuItem item;
    item.tag = command;
    item.action = "doCommand:";
    return item;
  }
  // Finds the item's place in the menu from its command number, in the form TrackMenus takes.
  static int16_t ItemNumber(int16_t menuId, int32_t command) {
    return CBartender::FindMacMenu(menuId)->FindTag(command);
  }

  QuittingApp* quitting = nullptr;
  Helper* helper = nullptr;
  std::unique_ptr<QSAppDelegate> delegate;
};

// Sleeps are counted in sixtieths of a second: the default of 60 gives 1.0 s, and a request for 30
// gives 0.5 s. In the background a request for 3000, which is 50 s, is cut to 5 s. A new interval
// means a new timer; an unchanged one keeps the old.
TEST_F(AppDelegate, IdleIntervalsFollowWhatThePassesAsk) {
  ASSERT_TRUE(delegate->timer);
  EXPECT_DOUBLE_EQ(delegate->timer->Interval(), 0.5);  // the first pass
  delegate->timer->Fire();
  EXPECT_DOUBLE_EQ(delegate->timer->Interval(), 1.0);  // nothing asks for less
  int scheduled = shared().TimersScheduled();
  delegate->timer->Fire();
  EXPECT_EQ(shared().TimersScheduled(), scheduled);  // an unchanged interval keeps the timer
  // Held here because the delegate puts another timer in its place when this one fires, and the
  // test still has to ask whether the old one was invalidated.
  auto old = delegate->timer;
  helper->wantedSleep = 30;
  old->Fire();
  EXPECT_DOUBLE_EQ(delegate->timer->Interval(), 0.5);
  EXPECT_FALSE(old->IsValid());
  helper->wantedSleep = -1;
  delegate->timer->Fire();
  EXPECT_DOUBLE_EQ(delegate->timer->Interval(), 1.0);
  EXPECT_EQ(gSleepTime, 60);
  shared().Deactivate();
  EXPECT_TRUE(gInBackground);
  helper->wantedSleep = 3000;
  delegate->timer->Fire();
  EXPECT_DOUBLE_EQ(delegate->timer->Interval(), 5.0);  // at most 5 s behind
  helper->wantedSleep = 0;
  delegate->timer->Fire();
  // Zero is a valid request: the timer fires again without waiting.
  EXPECT_DOUBLE_EQ(delegate->timer->Interval(), 0.0);
}

// There are two degrees of modal. Under an alert or a progress window a command vanishes without a
// beep. Under a modal form it is checked against the form's chain, and a disabled command beeps
// and is logged while an enabled one runs.
TEST_F(AppDelegate, CommandsAreDroppedOrRefusedWhileSomethingModalIsUp) {
  auto& alerts = platform::HeadlessAlerts::Instance();
  gAlertIsUp = 1;
  delegate->DoCommand(Command(3));
  gAlertIsUp = 0;
  // A bare object is enough, since here it matters only that gProgress is not null.
  CObject progress;
  gProgress = &progress;
  delegate->DoCommand(Command(3));
  gProgress = nullptr;
  EXPECT_TRUE(helper->commands.empty());
  EXPECT_EQ(alerts.BeepCount(), 0);

  gModal = true;
  ClearLastError();
  delegate->DoCommand(Command(3));  // the form's chain leaves it disabled
  EXPECT_TRUE(helper->commands.empty());
  EXPECT_EQ(alerts.BeepCount(), 1);
  EXPECT_NE(GetLastErrorFromLog().find("disabled menu command ignored"), std::string::npos);
  // Now the helper's UpdateMenus enables command 3, so the same menu item gets through and the
  // beep count stays at one.
  helper->handles = {3};
  delegate->DoCommand(Command(3));
  EXPECT_EQ(helper->commands, std::vector<int32_t>{3});
  EXPECT_EQ(alerts.BeepCount(), 1);

  // These three are refused during a modal form even before the chain is asked; command 1 is valid
  // again as soon as gModal is off.
  for (int32_t refused : {1, 256, 3101}) EXPECT_FALSE(delegate->ValidateMenuItem(Command(refused)));
  EXPECT_TRUE(delegate->ValidateMenuItem(Command(3)));
  gModal = false;
  EXPECT_TRUE(delegate->ValidateMenuItem(Command(1)));
  // An open file panel blocks the program's own commands but leaves standard actions such as copy:
  // to the panel.
  gInSavePanel = true;
  EXPECT_FALSE(delegate->ValidateMenuItem(Command(19)));
  platform::MenuItem panelItem;
  panelItem.action = "copy:";
  EXPECT_TRUE(delegate->ValidateMenuItem(panelItem));
}

// Opening several menus in one tracking costs one update of the chain. The bar then counts as
// current until the run loop turns or a command runs, so reopening a menu before that asks nobody.
TEST_F(AppDelegate, OneTrackingUpdatesTheBarOnceAndReportsRebuildOnceAfterAResume) {
  platform::Menu* file = CBartender::FindMacMenu(2);
  platform::Menu* edit = CBartender::FindMacMenu(3);
  platform::Menu* lists = CBartender::FindMacMenu(128);
  // Item 0 opens the menus without choosing anything.
  shared().TrackMenus({file, edit, lists}, 0);
  EXPECT_EQ(helper->updates, 1);
  shared().TrackMenus({file}, 0);
  EXPECT_EQ(helper->updates, 1);  // the run loop has not turned
  RunLoop();
  shared().TrackMenus({file}, 0);
  EXPECT_EQ(helper->updates, 2);
  delegate->DoCommand(Command(3));  // a command invalidates the bar too
  shared().TrackMenus({file}, 0);
  EXPECT_EQ(helper->updates, 3);

  shared().Deactivate();
  gReportsBuilt = 0;
  shared().Activate();  // the will-become-active rebuild
  EXPECT_EQ(gReportsBuilt, 1);
  gWasSuspended = true;
  platform::Menu* reports = CBartender::FindMacMenu(126);
  shared().TrackMenus({reports}, 0);
  shared().TrackMenus({reports}, 0);
  // One rebuild came from the activation and one from the first opening after the resume. The
  // first opening clears gWasSuspended, so the second adds none.
  EXPECT_EQ(gReportsBuilt, 2);
  EXPECT_FALSE(gWasSuspended);
}

// Terminating runs the application's Quit command, and the answer depends on what it left behind.
// A refusing director sets running back to 1, so termination is cancelled; once it agrees,
// termination succeeds and the idle timer is gone.
TEST_F(AppDelegate, QuitWithAWindowThatRefusesCancelsTermination) {
  auto* director = new RefusingDirector;
  director->IDirector(app);
  EXPECT_FALSE(shared().Terminate());
  EXPECT_EQ(quitting->quits, 1);
  EXPECT_EQ(app->running, 1);
  EXPECT_FALSE(shared().IsTerminated());
  // The Quit command asking the platform to terminate is not run again.
  app->quitting = 1;
  EXPECT_FALSE(shared().Terminate());
  EXPECT_EQ(quitting->quits, 1);
  app->quitting = 0;
  director->refuse = false;
  EXPECT_TRUE(shared().Terminate());
  EXPECT_EQ(quitting->quits, 2);
  EXPECT_FALSE(delegate->timer);
}

// The callback runs in the middle of the dispatch, the one moment when gLastEvent must hold the
// event; afterwards it must be empty again.
TEST_F(AppDelegate, TheLastEventIsHeldOnlyDuringItsDispatch) {
  auto down = platform::MakeKeyEvent(platform::kLeftMouseDown, 0, "", 0);
  bool seen = false;
  shared().SendEvent(down, [&] { seen = gLastEvent.event == down; });
  EXPECT_TRUE(seen);
  EXPECT_EQ(gLastEvent.event, nullptr);
  EXPECT_TRUE(gMouseIsDown);
  shared().pressedMouseButtons = 1;
  // An event without meaning of its own still makes the delegate compare gMouseIsDown with the
  // buttons really held, which repairs the flag after a lost mouse-up.
  shared().SendEvent(platform::MakeKeyEvent(platform::kNoEvent, 0, "", 0), nullptr);
  EXPECT_TRUE(gMouseIsDown);  // still held
  shared().pressedMouseButtons = 0;
  shared().SendEvent(platform::MakeKeyEvent(platform::kNoEvent, 0, "", 0), nullptr);
  EXPECT_FALSE(gMouseIsDown);  // the mouse-up never came
}

// The exception is caught around the dispatch, so it reaches the log and not the caller, and
// gLastEvent is emptied on this path as well.
TEST_F(AppDelegate, AnExceptionFromACallbackIsLoggedAndTheLoopGoesOn) {
  ClearLastError();
  shared().SendEvent(platform::MakeKeyEvent(platform::kKeyDown, 0, "x", 0),
                     [] { throw std::runtime_error("boom"); });
  EXPECT_NE(GetLastErrorFromLog().find("objc exception: boom"), std::string::npos);
  EXPECT_EQ(gLastEvent.event, nullptr);
  // Cleared again so that the empty log below proves the next timer pass ran without an error.
  ClearLastError();
  delegate->timer->Fire();  // the loop goes on
  EXPECT_EQ(GetLastErrorFromLog(), "");
}

TEST_F(AppDelegate, LocaleChangesAndAlertHelpReachTheApplication) {
  shared().LocaleChanged();
  EXPECT_EQ(quitting->localeChanges, 1);
  EXPECT_TRUE(delegate->AlertShowHelp());
  EXPECT_EQ(quitting->commands.back(), 1013);
}

// The queued answers are taken in order by one alert: the help press sends command 1013 and leaves
// the alert up, then the time-out ends it with false and one modal abort. The second alert is
// opened without a help topic, so the same press sends no command.
TEST_F(AppDelegate, ATimedAlertIsClosedByItsTimerAndItsHelpButtonReachesTheApplication) {
  auto& alerts = platform::HeadlessAlerts::Instance();
  int aborts = shared().ModalAborts();
  size_t commands = quitting->commands.size();
  alerts.QueueAnswer(platform::kAlertHelpPressed);
  alerts.QueueAnswer(platform::kAlertTimedOut);
  EXPECT_FALSE(YesNoAlert("Carry on?", "", "saving", nullptr, nullptr, 2, 30));
  EXPECT_TRUE(gAlertTimedOut);
  EXPECT_EQ(shared().ModalAborts(), aborts + 1);
  ASSERT_EQ(quitting->commands.size(), commands + 1);
  EXPECT_EQ(quitting->commands.back(), 1013);

  // No help button: a press does nothing; the next answer is taken.
  alerts.QueueAnswer(platform::kAlertHelpPressed);
  alerts.QueueAnswer(0);
  EXPECT_TRUE(YesNoAlert("Carry on?", "", nullptr, nullptr, nullptr, 2, 0));
  // The flag describes only the latest alert, so an answered one must clear the time-out left by
  // the one before.
  EXPECT_FALSE(gAlertTimedOut);
  EXPECT_EQ(quitting->commands.size(), commands + 1);
  EXPECT_EQ(shared().ModalAborts(), aborts + 1);
}

// Puts window updates off, as drawing off the main thread does.
class DeferringChore : public CChore {
 public:
  void Perform(int32_t&) override {
    if (gDesktop) gDesktop->deferredUpdatesPending = 1;
  }
};

// Chores must run before the updates. The chore sets deferredUpdatesPending, and the same pass has
// to notice it, mark the waiting pane dirty and clear the flag. With the order reversed the flag
// would still be set at the end.
TEST_F(AppDelegate, TheUrgentPassRunsTheChoresThenTheUpdatesTheyPutOff) {
  CWindow* window = NewWindow(300, 200);
  window->Show();
  auto* pane = new CPane;
  pane->IPane(window, window->GetSupervisor(), 50, 50, 0, 0, 0, 2);
  // Starts clean, so that NeedsDisplay can turn true only through the pass.
  pane->nativeView->ClearDirty();
  pane->deferredRefresh = 1;
  auto& queue = platform::HeadlessMainQueue::Instance();
  queue.Reset();
  app->AssignUrgentChore(new DeferringChore);
  queue.RunPending();
  EXPECT_EQ(app->UrgentChoreCount(), 0);
  EXPECT_TRUE(pane->nativeView->NeedsDisplay());
  EXPECT_FALSE(pane->NeedsDeferredRefresh());
  EXPECT_FALSE(desktop->deferredUpdatesPending);

  // A pane that finishes drawing while updates wait asks the main queue for the pass.
  pane->deferredRefresh = 1;
  desktop->deferredUpdatesPending = 1;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
  cairo_t* context = cairo_create(surface);
  pane->nativeView->DrawTree(context);
  cairo_destroy(context);
  cairo_surface_destroy(surface);
  // Cleaned again after drawing, so that the dirty mark checked below comes from the queued pass.
  pane->nativeView->ClearDirty();
  EXPECT_GE(queue.Waiting(), 1u);
  queue.RunPending();
  EXPECT_TRUE(pane->nativeView->NeedsDisplay());
  EXPECT_FALSE(desktop->deferredUpdatesPending);

  // Without updates waiting, drawing asks for nothing.
  queue.Reset();
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
  context = cairo_create(surface);
  pane->nativeView->DrawTree(context);
  cairo_destroy(context);
  cairo_surface_destroy(surface);
  EXPECT_EQ(queue.Waiting(), 0u);
}

// While file_args still holds documents from the command line, a file handed over is accepted but
// only queued, and running the queue leaves it there. With the list empty it opens on the next
// run, and a later file opens at once.
TEST_F(AppDelegate, FilesHandedOverWaitForTheCommandLineDocuments) {
  file_args = {"/tmp/queued.qsd"};
  EXPECT_TRUE(shared().OpenFile("/tmp/dropped.qsd"));
  RunWaitingEntries();
  EXPECT_TRUE(quitting->opened.empty());
  file_args.clear();
  RunWaitingEntries();
  EXPECT_EQ(quitting->opened, std::vector<std::string>{"/tmp/dropped.qsd"});
  EXPECT_TRUE(shared().OpenFile("/tmp/later.qsd"));
  EXPECT_EQ(quitting->opened, (std::vector<std::string>{"/tmp/dropped.qsd", "/tmp/later.qsd"}));
  EXPECT_TRUE(gOAPP_Or_ODOC_Received);
}

// Files handed over and termination requests that come while a question, a modal form, a
// progress window or a document operation is under way wait for it to end, then run in the
// order they came.
TEST_F(AppDelegate, RequestsFromOutsideWaitForWhatIsUnderWayThenRunInOrder) {
  // Static because the onOpen callback captures nothing and reaches both through them. They are
  // set afresh at the start of each run.
  static std::vector<std::string> sequence;
  static QuittingApp* quittingApp;
  sequence.clear();
  quittingApp = quitting;
  // Marks each file opened after the quit has run, so the one list shows the order of files and
  // termination together.
  quitting->onOpen = [](CFileSpec* spec) {
    sequence.push_back(spec->GetNativePathString() + (quittingApp->quits > 0 ? " after the quit" : ""));
  };
  CObject progress;
  std::unique_ptr<DocumentOperation> operation;
  struct Case {
    const char* what;
    std::function<void()> begin;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"an alert", [] { gAlertIsUp = 1; }, [] { gAlertIsUp = 0; }},
      {"a modal form", [] { gModal = true; }, [] { gModal = false; }},
      {"a progress window", [&] { gProgress = &progress; }, [] { gProgress = nullptr; }},
      {"a file panel", [] { gInSavePanel = true; }, [] { gInSavePanel = false; }},
      {"a document operation", [&] { operation = std::make_unique<DocumentOperation>(); },
       [&] { operation.reset(); }},
  };
  for (const Case& row : cases) {
    sequence.clear();
    // Counts start over for each row, because the same application serves all five.
    quitting->quits = 0;
    auto* director = new RefusingDirector;  // keeps the program running after its quit
    director->IDirector(app);
    row.begin();
    EXPECT_TRUE(shared().OpenFile("/tmp/first.qsd")) << row.what;
    // False means only that the program does not end now; the request has joined the queue between
    // the two files.
    EXPECT_FALSE(shared().Terminate()) << row.what;
    EXPECT_TRUE(shared().OpenFile("/tmp/second.qsd")) << row.what;
    RunWaitingEntries();
    EXPECT_TRUE(sequence.empty()) << row.what;
    EXPECT_EQ(quitting->quits, 0) << row.what;
    // The two files and the termination request.
    EXPECT_EQ(WaitingEntries(), 3u) << row.what;
    row.end();
    // A new request goes behind those waiting.
    EXPECT_TRUE(shared().OpenFile("/tmp/third.qsd")) << row.what;
    EXPECT_TRUE(sequence.empty()) << row.what;
    RunWaitingEntries();
    // The quit ran between the first file and the second. The refusing director cancelled it,
    // which is why the later files could still open.
    EXPECT_EQ(sequence, (std::vector<std::string>{"/tmp/first.qsd", "/tmp/second.qsd after the quit",
                                                  "/tmp/third.qsd after the quit"}))
        << row.what;
    EXPECT_EQ(quitting->quits, 1) << row.what;
    EXPECT_EQ(WaitingEntries(), 0u) << row.what;
    EXPECT_FALSE(shared().IsTerminated()) << row.what;
    director->Dispose();
  }
}

// A second termination request while the first one's quit asks a question waits for the
// answer; the quit's own request to terminate, once every window closed, goes through.
TEST_F(AppDelegate, ASecondTerminationDuringTheQuitsQuestionWaits) {
  // Starts as true so that the check below also proves that the callback ran.
  bool secondTerminated = true;
  // Raises the alert flag as a question during the quit would, so the nested request is queued and
  // answers false while the outer one carries on.
  quitting->duringQuit = [&] {
    gAlertIsUp = 1;
    secondTerminated = shared().Terminate();
    gAlertIsUp = 0;
  };
  EXPECT_TRUE(shared().Terminate());
  EXPECT_FALSE(secondTerminated);
  EXPECT_EQ(quitting->quits, 1);
  EXPECT_TRUE(shared().IsTerminated());
  // The callback refers to a local of this test, while the application outlives it.
  quitting->duringQuit = nullptr;
  // The one that waited finds the program ended.
  RunWaitingEntries();
  EXPECT_EQ(quitting->quits, 1);
  EXPECT_EQ(WaitingEntries(), 0u);
}

// Follows one session through the real menus: a window is closed by its menu command, Close
// becomes disabled once no window is left, and the platform's request to terminate ends the run
// even though the Quit item itself is disabled.
TEST_F(AppDelegate, LaunchCloseAWindowFromTheFileMenuThenQuit) {
  EXPECT_TRUE(gOAPP_Or_ODOC_Received);
  ASSERT_NE(gBartender, nullptr);
  CBureaucrat::SetGopher(nullptr);
  SnappingWindow* window = NewWindow(200, 100);
  RecordingDirector* director = DirectorOf(window);
  // Kept in the test because the director that writes to it is gone once Close has run.
  std::vector<int32_t> log;
  director->commandLog = &log;
  // Takes the helper's place, so the menu update and the chosen command start at the window's
  // director.
  CBureaucrat::SetGopher(director);
  platform::Menu* file = CBartender::FindMacMenu(2);
  // The key equivalent updates the bar first and runs only an enabled item.
  EXPECT_FALSE(shared().PerformKeyEquivalent('s', platform::kCommandKeyFlag));
  EXPECT_TRUE(shared().TrackMenus({file}, ItemNumber(2, cmdClose)));
  EXPECT_EQ(log, std::vector<int32_t>{cmdClose});
  EXPECT_EQ(app->directors->GetNumItems(), 0);
  // The director that was the gopher has closed, so the application stands in before the menus ask
  // the chain again.
  CBureaucrat::SetGopher(app);
  // Turns the run loop so that the next tracking updates the bar afresh instead of trusting the
  // state from before the close.
  RunLoop();
  shared().TrackMenus({file}, 0);
  EXPECT_FALSE(gBartender->CmdIsEnabled(cmdClose));  // no window left
  platform::Menu* appMenu = CBartender::FindMacMenu(1);
  EXPECT_FALSE(shared().TrackMenus({appMenu}, appMenu->FindTag(1)));  // nobody enabled Quit
  EXPECT_TRUE(shared().Terminate());
  EXPECT_EQ(app->running, 0);
}

}  // namespace
