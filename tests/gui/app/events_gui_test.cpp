// The application's events end to end, on a real X server and session bus: a second
// quillstack process hands its --eval, --period, --close and --quit to the instance running
// with a document and prints what came back, and the closed document comes back through
// File > Open Recent, chosen with the mouse and keyboard as a user chooses it. The warning
// about a month-first date format waits for the launch to finish.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "gui/app/running_instance.h"

namespace {

using namespace qs_program;
using testing::HasSubstr;
using testing::MatchesRegex;

TEST_F(RunningInstance, ASecondProcessEvaluatesInItAndQuitsIt) {
  ASSERT_NO_FATAL_FAILURE(StartWithDocument());
  std::string out, err;
  EXPECT_EQ(Run({"--eval", "1+1"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "2\n");
  // In order, each result on its line; the period's offset needs the open document.
  EXPECT_EQ(Run({"--eval", "2*3", "--period", "1/1/2024"}, &out, &err), 0) << err;
  EXPECT_THAT(out, MatchesRegex("6\n-?[0-9]+\n"));
  // The parser's message comes back with the code, and the run fails.
  EXPECT_EQ(Run({"--eval", "1+"}, &out, &err), 1);
  EXPECT_EQ(out, "");
  EXPECT_THAT(err, HasSubstr("600: "));
  EXPECT_FALSE(instance_->Ended());
  QuitFromOutside();
}

TEST_F(RunningInstance, OpenRecentListsTheClosedDocumentAndReopensIt) {
  ASSERT_NO_FATAL_FAILURE(StartWithDocument());
  auto close = Start({"--close"});
  DeclineBackup("quillstack-close-question");
  EXPECT_EQ(close->Wait(), 0);
  EXPECT_TRUE(SpinUntil([&] { return Contains(LogFile(), "closed document"); }, kLoadedSeconds));
  EXPECT_EQ(Opened(), 1);

  // File opens under the mouse (the pinned font puts its title there); the keyboard goes on
  // to Open Recent past New and Open.
  window_ = MainWindow(false);
  ASSERT_TRUE(WindowGeometry(window_, x_, y_, width_, height_)) << WindowNames();
  OpenFileMenu();
  for (const char* key : {"Down", "Down", "Down", "Right"}) {
    EXPECT_EQ(RunProgram({"xdotool", "key", key}), 0);
    qs_gui::SpinFor(0.3);
  }
  ScreenshotOf("quillstack-open-recent", x_, y_, 900, 400);
  EXPECT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  EXPECT_TRUE(SpinUntil([&] { return Opened() == 2; }, kLoadedSeconds)) << "not reopened:\n" << LogText();
  // The document's commands are back in the File menu.
  window_ = MainWindow(true);
  ASSERT_TRUE(WindowGeometry(window_, x_, y_, width_, height_));
  OpenFileMenu();
  ScreenshotOf("quillstack-reopened", x_, y_, 900, 400);
  EXPECT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
  QuitFromOutside();
}

TEST_F(RunningInstance, TheDateFormatWarningComesOnceTheDocumentIsOpen) {
  environment_.push_back("LANG=en_US.UTF-8");  // "2/3/1999" is 3 February
  ASSERT_NO_FATAL_FAILURE(StartWithDocument());
  std::string alert = OtherWindow();
  ASSERT_FALSE(alert.empty()) << "no warning";
  qs_gui::SpinFor(0.3);
  int x = 0, y = 0, width = 0, height = 0;
  if (WindowGeometry(alert, x, y, width, height))
    ScreenshotOf("quillstack-date-warning", x, y, width, height);
  // The program answers meanwhile.
  std::string out;
  EXPECT_EQ(Run({"--eval", "1+1"}, &out), 0);
  EXPECT_EQ(out, "2\n");
  // Said once to this user: the next start says nothing.
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", alert}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  QuitFromOutside();
  EXPECT_TRUE(Contains(PreferencesFile(), "suppressDateWarning=true"));
  instance_ = Start({document_});
  ExpectNoAlertOnceOpen();
}

// The C locale's dates are the program's own defaults: nothing to warn of.
TEST_F(RunningInstance, NoDateFormatWarningInTheCLocale) {
  environment_.push_back("LANG=C.UTF-8");
  ASSERT_NO_FATAL_FAILURE(StartWithDocument());
  ExpectNoAlertOnceOpen();
  EXPECT_FALSE(Contains(PreferencesFile(), "suppressDateWarning=true"));
}

// Files handed to the running instance that will not open, or that the user declines, leave
// its document open and its navigator live; the alert names the file.
TEST_F(RunningInstance, FilesThatWillNotOpenLeaveTheDocumentAndItsNavigator) {
  ASSERT_NO_FATAL_FAILURE(StartWithDocument());
  const std::string notes = home_ + "/notes.txt";
  ASSERT_TRUE(g_file_set_contents(notes.c_str(), "my notes", -1, nullptr));
  EXPECT_EQ(Run({notes}), 0);  // handed over; opened from the instance's main loop
  std::string alert = OtherWindow();
  ASSERT_FALSE(alert.empty()) << "no alert: " << WindowNames() << "\n" << LogText();
  qs_gui::SpinFor(0.3);
  int x = 0, y = 0, width = 0, height = 0;
  if (WindowGeometry(alert, x, y, width, height)) ScreenshotOf("quillstack-not-a-document", x, y, width, height);
  EXPECT_TRUE(Contains(LogFile(), notes + " is not a Quillstack document")) << LogText();
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", alert}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  auto alertGone = [&] {
    for (const std::string& window : InstanceWindows())
      if (!IsMainWindow(window) && !IsToolTip(window)) return false;
    return true;
  };
  EXPECT_TRUE(SpinUntil(alertGone, 10)) << WindowNames();

  // A backup archive: the restore question, cancelled.
  const std::string archive = home_ + "/Events backup.qsgz";
  ASSERT_TRUE(g_file_set_contents(archive.c_str(), "R8\x08\x00archive", -1, nullptr));
  auto restore = Start({archive});
  alert = OtherWindow();
  ASSERT_FALSE(alert.empty()) << "no restore question: " << WindowNames();
  qs_gui::SpinFor(0.3);
  if (WindowGeometry(alert, x, y, width, height)) ScreenshotOf("quillstack-restore-cancelled", x, y, width, height);
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", alert}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
  restore->Wait();

  // The document was never closed; its navigator is on the screen, named for it, and the
  // instance still answers about the document.
  EXPECT_FALSE(Contains(LogFile(), "closed document")) << LogText();
  window_ = MainWindow(true);
  EXPECT_EQ(NameOf(window_).rfind("Events", 0), 0u) << WindowNames();
  if (WindowGeometry(window_, x, y, width, height)) ScreenshotOf("quillstack-document-stays-open", x, y, width, height);
  std::string out;
  EXPECT_EQ(Run({"--period", "1/1/2024"}, &out), 0);
  EXPECT_THAT(out, MatchesRegex("-?[0-9]+\n"));
  QuitFromOutside();
}

}  // namespace
