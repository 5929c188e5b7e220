// The GtkApplication: launching, terminating, a second instance handing its file over,
// and the GLib loop's timers and modal loops.
#include <csignal>
#include <string>
#include <vector>

#include "gui/platform/app_support.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/mainqueue.h"

namespace {

using platform::QSApplication;
using qs_gui::OtherProcess;
using qs_gui::RecordingDelegate;
using qs_gui::SpinUntil;

using GtkApplicationRun = qs_gui::GtkTest;

// DidFinishLaunching posts the launched callback to the main queue, so it runs inside the loop of
// RunApplication. Its Terminate call is the only request to end that this test makes.
TEST_F(GtkApplicationRun, LaunchesRunsAndEndsAtATerminateRequest) {
  RecordingDelegate delegate;
  qs_gui::DelegateScope scope(&delegate);
  bool running = false;
  delegate.launched = [&] {
    running = platform::gtk::Application() != nullptr;
    QSApplication::Shared().Terminate();
  };
  std::string id = qs_gui::UniqueApplicationId("launch");
  // The argument vector takes mutable strings, hence an array instead of a literal; the closing
  // null is not counted in the 1 passed as argc.
  char name[] = "quillstack";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(platform::gtk::RunApplication(id.c_str(), 1, argv), 0);
  EXPECT_TRUE(running);
  EXPECT_EQ(platform::gtk::Application(), nullptr);
  EXPECT_EQ(delegate.events,
            (std::vector<std::string>{"will-finish-launching", "did-finish-launching",
                                      "should-terminate", "will-terminate"}));
}

TEST_F(GtkApplicationRun, TheSessionsEndIsATerminateRequest) {
  RecordingDelegate delegate;
  qs_gui::DelegateScope scope(&delegate);
  // GtkApplication emits query-end when the session is about to end. Emitting it by hand stands in
  // for the session manager, and nothing here calls Terminate directly.
  delegate.launched = [] { g_signal_emit_by_name(platform::gtk::Application(), "query-end"); };
  std::string id = qs_gui::UniqueApplicationId("session");
  char name[] = "quillstack";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(platform::gtk::RunApplication(id.c_str(), 1, argv), 0);
  // This has to be read before the scope's destructor resets the shared application.
  EXPECT_TRUE(QSApplication::Shared().IsTerminated());
  EXPECT_EQ(delegate.events.back(), "will-terminate");
}

TEST_F(GtkApplicationRun, ASecondInstanceHandsItsFileOverUnlessCommandLineFilesWait) {
  RecordingDelegate delegate;
  qs_gui::DelegateScope scope(&delegate);
  std::string id = qs_gui::UniqueApplicationId("second");
  std::vector<std::string> queuedAtLaunch;
  // The statuses start at -1, so the checks for 0 below fail if the callback never runs.
  int refusedStatus = -1, handedStatus = -1, refused = 0;
  std::vector<std::string> openedWhileQueued;
  delegate.launched = [&] {
    QSApplication& application = QSApplication::Shared();
    queuedAtLaunch = application.commandLineFiles;
    // While the command line's own document waits, a handed-over one is refused.
    OtherProcess early({"open", id, "/tmp/handed-over.qsdoc"});
    // Finish spins the main loop instead of blocking, so this application can answer the other
    // program while it waits for it to end.
    refusedStatus = early.Finish();
    SpinUntil([&] { return application.FilesRefused() == 1; });
    refused = application.FilesRefused();
    // Copied before the second hand-over, which adds to the same list.
    openedWhileQueued = delegate.opened;
    application.commandLineFiles.clear();  // the program opened it
    OtherProcess later({"open", id, "/tmp/handed-over.qsdoc"});
    handedStatus = later.Finish();
    SpinUntil([&] { return !delegate.opened.empty(); });
    application.Terminate();
  };
  char name[] = "quillstack";
  char file[] = "/tmp/on-the-command-line.qsdoc";
  char* argv[] = {name, file, nullptr};
  EXPECT_EQ(platform::gtk::RunApplication(id.c_str(), 2, argv), 0);
  EXPECT_EQ(queuedAtLaunch, std::vector<std::string>{"/tmp/on-the-command-line.qsdoc"});
  // A refused file still gives status 0, so the exit status cannot tell the two cases apart; the
  // refusal count and the delegate's list do.
  EXPECT_EQ(refusedStatus, 0);
  EXPECT_EQ(refused, 1);
  EXPECT_TRUE(openedWhileQueued.empty());
  EXPECT_EQ(handedStatus, 0);
  // Both programs sent the same path, so a single entry shows that the refused one was not opened
  // later as well.
  EXPECT_EQ(delegate.opened, std::vector<std::string>{"/tmp/handed-over.qsdoc"});
}

using GLibRunLoop = qs_gui::GtkTest;

TEST_F(GLibRunLoop, TheRepeatingTimerFiresFromTheLoopUntilInvalidated) {
  int fired = 0;
  auto timer = QSApplication::Shared().ScheduleRepeatingTimer(0.01, [&] { ++fired; });
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(SpinUntil([&] { return fired >= 3; }));
  timer->Invalidate();
  // The count is taken after Invalidate. The 0.1 seconds that follow have room for about ten
  // periods of 0.01, so a timer still running would raise it.
  int before = fired;
  qs_gui::SpinFor(0.1);
  EXPECT_EQ(fired, before);

  // A released timer stops too.
  fired = 0;
  timer = QSApplication::Shared().ScheduleRepeatingTimer(0.01, [&] { ++fired; });
  EXPECT_TRUE(SpinUntil([&] { return fired >= 1; }));
  // Only the handle is dropped here, with no Invalidate, so its release alone must stop the timer.
  timer = nullptr;
  before = fired;
  qs_gui::SpinFor(0.1);
  EXPECT_EQ(fired, before);
}

TEST_F(GLibRunLoop, AModalRunLastsUntilAbortModalEndsTheInnermost) {
  QSApplication& application = QSApplication::Shared();
  std::vector<std::string> steps;
  // Queued before the outer RunModal below, which does not return until it is aborted; the block
  // therefore runs inside the outer loop.
  platform::PostToMainQueue([&] {
    steps.push_back("outer running");
    platform::PostToMainQueueAfter(2, [&] {
      steps.push_back("abort inner");
      application.AbortModal();
    });
    // This nested run stays on the stack of the outer loop's callback, so the abort queued above
    // has to end this run and leave the outer one going.
    application.RunModal();
    steps.push_back("inner ended");
    // Posted, not called, so that the abort comes from the outer loop after this callback has
    // returned.
    platform::PostToMainQueue([&] {
      steps.push_back("abort outer");
      application.AbortModal();
    });
  });
  application.RunModal();
  steps.push_back("outer ended");
  EXPECT_EQ(steps, (std::vector<std::string>{"outer running", "abort inner", "inner ended",
                                             "abort outer", "outer ended"}));
  // There is no DelegateScope here to reset the shared application, so the test does it itself.
  application.Reset();
}

// A termination request while the main thread is busy: work a kill leaves safe (a document's
// open) ends at once with the signal's status; other work runs on, and the program then quits
// in order.
TEST_F(GtkApplicationRun, ATerminationRequestEndsKillSafeWorkAtOnceAndWaitsForOtherWork) {
  for (const char* kind : {"safe", "plain"}) {
    SCOPED_TRACE(kind);
    OtherProcess busy({"busy", kind});
    ASSERT_TRUE(busy.Started());
    // The line shows that the other program has reached its work; a signal sent sooner could hit
    // it while it is still starting.
    ASSERT_EQ(busy.ReadLine(), "busy");
    busy.Signal(SIGTERM);
    // With SIGTERM as 15, the safe case expects 143. Finish answers -1 for a program killed by a
    // signal, so the other program must catch the signal and exit with that status itself.
    EXPECT_EQ(busy.Finish(), std::string(kind) == "safe" ? 128 + SIGTERM : 0);
  }
}

}  // namespace
