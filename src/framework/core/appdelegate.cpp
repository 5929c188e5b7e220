// The application delegate: the road from the platform's event loop into the framework.
#include "framework/core/appdelegate.h"

#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/core/panels.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/application.h"
#include "framework/core/bartender.h"
#include "framework/core/entryqueue.h"
#include "framework/views/desktop.h"
#include "framework/core/machineevent.h"
#include "platform/alert.h"
#include "platform/mainqueue.h"
#include "platform/menu.h"

// Carries the platform's launch, activation, menu, file and quit callbacks into the framework's
// application object. WillFinishLaunching has to run first: it sets gDelegate, makes app and
// starts the timer whose AppIdle passes then choose their own interval. Free callbacks and queued
// blocks reach the delegate through gDelegate, which the destructor clears, so they test it when
// they run. Files handed over and outside quit requests may wait in the entry queue, while menu
// commands go to the current gopher unless an alert or progress window is up.
bool gModal = false;
CObject* gProgress = nullptr;
bool gInBackground = false;
bool gWasSuspended = false;
bool gOAPP_Or_ODOC_Received = false;
std::vector<std::string> file_args;
CMachineEvent gLastEvent;
bool gMouseIsDown = false;
AppDelegateHooks gAppDelegateHooks;

namespace {

QSAppDelegate* gDelegate = nullptr;

constexpr double kFirstIdleInterval = 0.5;
constexpr int32_t kFrontSleepCap = 60;   // ticks
constexpr int32_t kBackSleepCap = 300;   // ticks

void KillToolTip() {
  if (gAppDelegateHooks.killToolTip) gAppDelegateHooks.killToolTip(true);
}

// A null event counts as kNoEvent and takes the default branch, so even an empty dispatch can
// correct a stale gMouseIsDown. AfterDispatch then clears the event recorded here.
void BeforeDispatch(const platform::InputEventRef& event) {
  gLastEvent.SetMacEvent(event);
  switch (event ? event->type : platform::kNoEvent) {
    case platform::kLeftMouseDown:
      gMouseIsDown = true;
      if (gWatch) gWatch->StopSpinning();
      KillToolTip();
      break;
    case platform::kLeftMouseUp:
    case platform::kRightMouseUp:
      gMouseIsDown = false;
      break;
    case platform::kRightMouseDown:
      KillToolTip();
      break;
    case platform::kKeyDown:
      KillToolTip();
      if (gWatch) gWatch->StopSpinning();
      break;
    default:
      // A mouse-up that never arrived.
      if (gMouseIsDown && platform::QSApplication::Shared().pressedMouseButtons == 0)
        gMouseIsDown = false;
  }
}

void AfterDispatch(const platform::InputEventRef&) { gLastEvent.event = nullptr; }

}  // namespace

QSAppDelegate::QSAppDelegate(std::function<CApplication*()> factory)
    : factory_(std::move(factory)) {}

QSAppDelegate::~QSAppDelegate() {
  if (timer) timer->Invalidate();
  // Only the registered delegate takes down the shared callbacks; destroying one that never
  // launched leaves another's in place.
  if (gDelegate == this) {
    platform::QSApplication::Shared().SetWarningLogger(nullptr);
    gDelegate = nullptr;
    gInvalidateMenubarLater = nullptr;
    gUrgentPassRunner = nullptr;
    ForgetWaitingEntries();
  }
}

void QSAppDelegate::WillFinishLaunching() {
  gDelegate = this;
  app = factory_();
  gApplication = app;
  // The factory's application may already have made a bartender; its menus are then kept.
  if (app && !gBartender) app->SetUpMenus();
  gInvalidateMenubarLater = [] {
    // The work is posted, not done in place, so gDelegate is tested when the block runs: the
    // delegate may be gone by then.
    platform::PostToMainQueue([] {
      if (gDelegate) gDelegate->InvalidateMenubar();
    });
  };
  gUrgentPassRunner = [] {
    if (gDelegate) gDelegate->PerformUrgentChores();
  };
  platform::QSApplication& application = platform::QSApplication::Shared();
  application.beforeDispatch = BeforeDispatch;
  application.afterDispatch = AfterDispatch;
  // The toolkit's failed assertions are logged as errors; its warnings as warnings.
  application.SetWarningLogger([](const char* domain, const char* message, bool critical) {
    std::string text = std::string(message).substr(0, 900);
    if (critical)
      ConsoleOutput("[ERROR] [AssertionHandlerLogAll] Assertion failure: %s: %s", domain, text.c_str());
    else
      ConsoleOutput("[WARNING] %s: %s", domain, text.c_str());
  });
  application.reportException = [](const char* what) {
    // The whole message stays within 999 bytes.
    std::string reason = std::string(what).substr(0, 960);
    // The fixed text adds 25 bytes, so the longest line is 985.
    ConsoleOutput("[ERROR] objc exception: %s ", reason.c_str());
  };
  Schedule(kFirstIdleInterval);
}

void QSAppDelegate::DidFinishLaunching() {
  if (app) app->Preload();
  // Files handed over from now on wait here for the command line's documents (and for any
  // question their opening asks), instead of being turned away.
  if (app) platform::QSApplication::Shared().commandLineFiles.clear();
  // With no documentIsOpen hook installed, no document counts as open and the welcome page is
  // shown.
  bool documentOpen = gAppDelegateHooks.documentIsOpen && gAppDelegateHooks.documentIsOpen();
  if (!documentOpen && gAppDelegateHooks.welcomePage) gAppDelegateHooks.welcomePage();
  gOAPP_Or_ODOC_Received = true;
}

bool QSAppDelegate::ShouldTerminate() {
  if (!app) return true;
  // The Quit command asks the platform to terminate once every window has closed: that
  // request goes through. One from outside (a signal, the session's end) that comes while a
  // question or a document operation runs, the Quit command's own included, waits for it.
  bool quitsOwnRequest = app->quitting && !askingToQuit_;
  if (!quitsOwnRequest && EntryMustWait()) {
    // Returning false turns this request down; the queued entry makes a new one when its turn
    // comes.
    QueueEntry([] {
      platform::QSApplication& application = platform::QSApplication::Shared();
      if (!application.IsTerminated()) application.Terminate();
    });
    return false;
  }
  // The Quit command asks the platform to terminate itself: it is not run twice.
  if (!app->quitting) {
    // With quitting already set, CApplication::Quit closes the windows and returns without calling
    // Terminate again. askingToQuit_ marks this case, so that a second outside request arriving
    // during the command is not mistaken for the command's own.
    app->quitting = 1;
    askingToQuit_ = true;
    app->DoCommand(1);
    askingToQuit_ = false;
    app->quitting = 0;
  }
  // CApplication::Quit clears running and sets it back to 1 when a director refuses, so a refusal
  // cancels the termination.
  return !app->running;
}

void QSAppDelegate::WillTerminate() {
  platform::QSApplication::Shared().SetWarningLogger(nullptr);
  // The timer stops before Exit, so that no idle pass starts while the application winds down.
  if (timer) timer->Invalidate();
  timer = nullptr;
  if (app) app->Exit();
}

void QSAppDelegate::WillBecomeActive() {
  if (gAppDelegateHooks.buildReportsMenu) gAppDelegateHooks.buildReportsMenu();
}

void QSAppDelegate::DidBecomeActive() {
  gInBackground = false;
  if (app) app->Resume();
}

void QSAppDelegate::DidResignActive() {
  gInBackground = true;
  if (app) app->Suspend();
}

bool QSAppDelegate::OpenFile(const std::string& path) {
  gOAPP_Or_ODOC_Received = true;
  if (!app) return false;
  // Taken while a question is up, the open would close the document the question is about.
  RunOrQueueEntry([path] {
    // The path is captured by copy and the delegate looked up afresh, because the entry may run
    // after OpenFile has returned.
    if (gDelegate) gDelegate->OpenHandedOver(path);
  });
  // True means the file was accepted; its opening may still be waiting in the queue.
  return true;
}

void QSAppDelegate::OpenHandedOver(const std::string& path) {
  if (!app) return;
  if (gAppDelegateHooks.makeHelperScript) gAppDelegateHooks.makeHelperScript();
  CFileSpec spec;
  spec.Specify(path.c_str());
  app->OpenDocument(&spec);
}

void QSAppDelegate::LocaleDidChange() {
  if (app) app->LocaleChanged();
}

bool QSAppDelegate::AlertShowHelp() {
  if (app) app->DoCommand(1013);
  return true;
}

void QSAppDelegate::AbortAlertOnTimeout(platform::AlertWindow& alert) {
  alert.open = false;
  platform::QSApplication::Shared().AbortModal();
}

void QSAppDelegate::MenuNeedsUpdate(platform::Menu& menu) {
  if (&menu == CBartender::FindMacMenu(138)) {
    if (gAppDelegateHooks.populateRecentMenu) gAppDelegateHooks.populateRecentMenu();
    return;
  }
  // While a modal form is up this test fails and gWasSuspended stays set, so the rebuild waits for
  // the first opening after the form closes. Otherwise one rebuild clears the flag, and later
  // openings take the general update below.
  if (&menu == CBartender::FindMacMenu(126) && gWasSuspended && !gModal) {
    if (gAppDelegateHooks.buildReportsMenu) gAppDelegateHooks.buildReportsMenu();
    gWasSuspended = false;
    return;
  }
  if (&menu == CBartender::FindMacMenu(136)) {
    if (gAppDelegateHooks.buildWindowMenu) gAppDelegateHooks.buildWindowMenu();
    return;
  }
  if (gBartender && !gBartender->menusValid) gBartender->UpdateAllMenus(&menu);
}

bool QSAppDelegate::ValidateMenuItem(const platform::MenuItem& item) {
  // The modal rule comes first and ignores the save panel: all but these three tags stay enabled.
  // DoCommand therefore tests the command again before passing it on.
  if (gModal) return item.tag != 1 && item.tag != 3101 && item.tag != 256;
  if (!gInSavePanel) return true;
  return item.action != "doCommand:";
}

void QSAppDelegate::DoCommand(const platform::MenuItem& item) {
  int32_t command = item.tag;
  // Invalidated before the early returns, so the menus are brought up to date even after a command
  // that is dropped.
  if (gBartender) gBartender->InvalidateMenubar();
  if (gAlertIsUp || gProgress) return;
  if (gModal && gBartender && !gBartender->UpdateAndTestEnabled(command)) {
    platform::Beep();
    ConsoleOutput("[ERROR] disabled menu command ignored");
    return;
  }
  if (CBureaucrat* gopher = CBureaucrat::GetGopher()) gopher->DoCommand(command);
}

// Runs one idle pass and turns the gSleepTime it leaves, in ticks of 1/60 second, into the timer's
// interval. A result of 12 gives 0.2 seconds; 200 is cut to 60 in front, giving 1 second, but
// stays 200 in the background, about 3.3 seconds. The timer is replaced only when the interval
// changes.
void QSAppDelegate::AppIdle() {
  if (!app) return;
  CMachineEvent event;
  event.SetMacEvent(nullptr);
  app->Idle(&event);
  int32_t cap = gInBackground ? kBackSleepCap : kFrontSleepCap;
  if (gSleepTime > cap) gSleepTime = cap;
  double wanted = gSleepTime / 60.0;
  if (!timer || wanted != timer->Interval()) Schedule(wanted);
  // CApplication::Idle returns under an alert without setting gSleepTime; the next pass then finds
  // 60 and the timer runs once a second.
  gSleepTime = 60;
}

// The old timer is invalidated first, so two never drive idle passes together. The callback holds
// a bare this, which is why the destructor must invalidate the timer too.
void QSAppDelegate::Schedule(double seconds) {
  if (timer) timer->Invalidate();
  timer = platform::QSApplication::Shared().ScheduleRepeatingTimer(seconds, [this] { AppIdle(); });
}

void QSAppDelegate::InvalidateMenubar() {
  if (gBartender) gBartender->InvalidateMenubar();
}

void QSAppDelegate::PerformUrgentChores() {
  if (app) app->PerformUrgentChores();
  // The application's pass draws deferred updates before its chores; this second check catches
  // those the chores themselves left behind.
  if (gDesktop && gDesktop->deferredUpdatesPending) gDesktop->DoDeferredUpdates();
}
