// Alerts queued from anywhere and shown at the next urgent pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/shell/alertchore.h"
#include "app/shell/shellhelpers.h"
#include "app/shell_fixture.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"

namespace {

using qs_test::AppTest;

// Queues alerts, drives the loop by hand and checks what the headless alert recorder then holds.
// Queuing shows nothing: the text waits until RunLoop gives the urgent chores a pass, so each test
// queues first, runs the loop and reads Alerts() or the log afterwards. The globals gProgress and
// gNoGUI change what that pass does, holding the alert back or sending its address to the log.
// Tests whose pass may end the process or needs another environment run in a child process.
class AsyncAlerts : public AppTest {};

// A second alert takes the place of one still waiting, so the older text is lost and not shown
// later.
TEST_F(AsyncAlerts, OfTwoQueuedBeforeThePassOnlyTheSecondShows) {
  AsynchronousAlert("First", "older");
  AsynchronousAlert("Second", "newer");
  EXPECT_TRUE(Alerts().empty());  // never on the spot
  RunLoop();
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].messageText, "Second");
  EXPECT_EQ(Alerts()[0].informativeText, "newer");
  // The chore has to leave the urgent queue once its alert is shown, or the next pass would run it
  // again.
  EXPECT_EQ(app->UrgentChoreCount(), 0);
}

// While gProgress is set the alert is held and its chore stays queued, so the count is still 1
// after two passes.
TEST_F(AsyncAlerts, OneQueuedUnderAProgressWindowShowsWhenItCloses) {
  CObject progress;
  gProgress = &progress;
  AsynchronousAlert("Import", "12 lines skipped");
  RunLoop();
  AdvanceTicks(5);
  RunLoop();
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(app->UrgentChoreCount(), 1);
  // Cleared before the next pass, which stands for the progress window closing; it also keeps the
  // global from pointing at a local that is about to go.
  gProgress = nullptr;
  AdvanceTicks(1);
  RunLoop();
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].messageText, "Import");
}

// Each text is longer than its field: 300 characters come back as 255, and the 40 of the button as
// 29. The button with the address comes second, after OK.
TEST_F(AsyncAlerts, TextsAreCutToTheirFields) {
  std::string title(300, 'T');
  std::string message(300, 'm');
  std::string button(40, 'b');
  Str255 address;
  StdToP("https://example.com/help", address);
  AsynchronousAlert(title.c_str(), message.c_str(), button.c_str(), address);
  RunLoop();
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].messageText, std::string(255, 'T'));
  EXPECT_EQ(Alerts()[0].informativeText, std::string(255, 'm'));
  ASSERT_EQ(Alerts()[0].buttons.size(), 2u);
  EXPECT_EQ(Alerts()[0].buttons[0].title, "OK");
  // The button field holds 29 characters; the alert shows at most 32 of a title.
  EXPECT_EQ(Alerts()[0].buttons[1].title, std::string(29, 'b'));
}

int gAboutOpened = 0;

TEST_F(AsyncAlerts, ACommandRunsAfterTheAlert) {
  gAboutOpened = 0;
  gShellHelperHooks.openAbout = [] { ++gAboutOpened; };
  AsynchronousAlertWithCommand("Welcome", "Here is what is new", 256);
  RunLoop();
  // Put back before the first ASSERT, which returns from the test when it fails and would leave
  // the hook set.
  gShellHelperHooks = {};
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].messageText, "Welcome");
  EXPECT_EQ(gAboutOpened, 1);
}

// The exit status tells the outcomes apart: 1 comes from the command, while a pass that returned
// would reach _Exit(0) and fail the test.
TEST_F(AsyncAlerts, CommandOneAfterAnErrorAlertEndsTheProcessWithAFailureStatus) {
  EXPECT_EXIT(
      {
        AsynchronousAlertWithCommand("Unrecoverable Error", "drawing failed", 1);
        RunLoop();
        std::_Exit(0);  // not reached
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(AsyncAlerts, WithoutAUserInterfaceTheAddressIsLogged) {
  gNoGUI = true;
  Str255 address;
  StdToP("https://example.com/update", address);
  // Queued before the capture starts, so the line found below was written by the pass and not by
  // the queuing.
  AsynchronousAlert("Update", "A new version is ready", "Download", address);
  ::testing::internal::CaptureStderr();
  RunLoop();
  std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("Please go to: https://example.com/update"), std::string::npos) << logged;
}

// The second button hands its address to GIO, which starts the user's default handler
// for https: here a desktop entry that makes a folder named after what it was given.
TEST_F(AsyncAlerts, TheSecondButtonOpensItsAddressThroughGIO) {
  // The child changes its own environment only, and its status says how far it got: 2 no folder, 3
  // the file address was not refused in the log, 4 the handler left no trace, 0 success. The
  // handler runs on its own, hence the wait of up to 100 times 50 ms, 5 seconds. It is looked for
  // under https:/example.com/news with one slash, as a path treats the doubled slash as one.
  EXPECT_EXIT(
      {
        // Under the test's own home, which the run removes after it.
        std::string root = std::string(std::getenv("HOME")) + "/qs-gio-XXXXXX";
        if (!mkdtemp(root.data())) std::_Exit(2);
        mkdir((root + "/data").c_str(), 0700);
        mkdir((root + "/data/applications").c_str(), 0700);
        mkdir((root + "/config").c_str(), 0700);
        std::ofstream(root + "/data/applications/qs-test-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test browser\n"
            << "Exec=/bin/mkdir -p " << root << "/opened/%u\n"
            << "MimeType=x-scheme-handler/https;\n";
        std::ofstream(root + "/config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/https=qs-test-browser.desktop\n";
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root + "/config").c_str(), 1);

        // A file address is refused before GIO is asked.
        Str255 local;
        StdToP("file:///etc/passwd", local);
        platform::HeadlessAlerts::Instance().QueueAnswer(1);
        AsynchronousAlert("Help", "Read more", "Open", local);
        RunLoop();
        if (GetLastErrorFromLog().find("not a web address") == std::string::npos) std::_Exit(3);

        Str255 address;
        StdToP("https://example.com/news", address);
        platform::HeadlessAlerts::Instance().QueueAnswer(1);  // the second button
        AsynchronousAlert("News", "Read more", "Open", address);
        RunLoop();
        std::string opened = root + "/opened/https:/example.com/news";
        struct stat info;
        for (int i = 0; i < 100 && stat(opened.c_str(), &info) != 0; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::_Exit(stat(opened.c_str(), &info) == 0 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
