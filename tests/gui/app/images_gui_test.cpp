// The real program under Xvfb through the windows that draw images and check boxes: the
// welcome window, the sample company's navigator from its button, the file chooser, and the
// Preferences window. Its log then holds no failed assertion and no warning of GdkPixbuf's
// (the theme's check marks once logged one each time a checked box was restyled). Each
// window is left as a PNG.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "gui/app/program_fixture.h"

namespace {

using namespace qs_program;
using qs_gui::SpinUntil;

class ImagesProgram : public QuillstackProgram {
 protected:
  void SetUp() override {
    QuillstackProgram::SetUp();
    // The sample company is made in the Documents folder of this home.
    environment_.push_back("HOME=" + home_);
    environment_.push_back("WEBKIT_DISABLE_DMABUF_RENDERER=1");
    g_mkdir_with_parents((home_ + "/Documents").c_str(), 0700);
    AskNoBackupAtQuit();
  }

  // What this run logged that an image or the toolkit's theme would have caused.
  void ExpectQuietLog() {
    EXPECT_EQ(CountIn(LogFile(), "Assertion failure"), 0);
    EXPECT_EQ(CountIn(LogFile(), "GdkPixbuf"), 0);
    EXPECT_EQ(CountIn(LogFile(), "pixdata"), 0);
  }
};

TEST_F(ImagesProgram, TheWelcomeWindowTheSampleNavigatorAndTheFileChooserLogNoImageFault) {
  auto program = Start();
  std::string welcome = WaitForWindow("^Quillstack$");
  ASSERT_FALSE(welcome.empty()) << "no welcome window";
  Drawn(welcome);
  ShotOf(welcome, "images-welcome");
  // Focus leaving and coming back restyles the checked "Show recent documents" box.
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", welcome}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "ctrl+o"}), 0);
  std::string chooser = WaitForWindow("^Select a document to open$");
  ASSERT_FALSE(chooser.empty()) << "no file chooser";
  Drawn(chooser);
  ShotOf(chooser, "images-file-chooser");
  EXPECT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^Select a document to open$").empty(); }, kLoadedSeconds));
  // The sample document's button, second down the window's left, 202 points down the
  // 520-point content under whatever the menu bar takes above it.
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(welcome, x, y, width, height));
  int buttonX = x + 81, buttonY = y + (height - 520) + 202;
  EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(buttonX), std::to_string(buttonY),
                        "click", "1"}),
            0);
  std::string navigator = WaitForWindow("^Dova Widgets");
  ASSERT_FALSE(navigator.empty()) << "the sample company did not open";
  Drawn(navigator);
  ShotOf(navigator, "images-sample-navigator");
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", navigator}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "ctrl+q"}), 0);
  EXPECT_EQ(program->Wait(), 0);
  ExpectQuietLog();
}

TEST_F(ImagesProgram, ThePreferencesWindowsCheckBoxesLogNoImageFault) {
  auto program = Start({"--command", "3101"});
  std::string preferences = WaitForWindow("^Preferences$");
  ASSERT_FALSE(preferences.empty()) << "no preferences window";
  Drawn(preferences);
  ShotOf(preferences, "images-preferences");
  // Every panel, each with its check boxes restyled as it shows: the tabs clicked in turn,
  // from Fonts to Scripting.
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(preferences, x, y, width, height));
  for (int tabX : {117, 178, 259, 344, 422}) {
    const std::string shown = WindowPixels(preferences);
    ClickAt(x + tabX, y + 22, 0);
    EXPECT_TRUE(Redrawn(preferences, shown, 20)) << "the tab at " << tabX << " showed no other panel";
  }
  ShotOf(preferences, "images-preferences-last-panel");
  // Cancelled first: a quit asked for while a modal window is up waits for it.
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", preferences}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^Preferences$").empty(); }, kLoadedSeconds));
  program->Signal(SIGTERM);
  EXPECT_EQ(program->Wait(), 0);
  ExpectQuietLog();
}

}  // namespace
