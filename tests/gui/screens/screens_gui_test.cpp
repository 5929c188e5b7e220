// The real program on screens smaller than the one its windows were laid out on (ctest runs
// this program at 1024 x 768 and at 1280 x 800): the welcome window, a document's window,
// the preferences window and an alert each open wholly inside the screen, and a place saved
// off every screen opens inside too. Each window is left as a shot of the whole screen.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "framework/views/windowpos.h"
#include "gui/app/program_fixture.h"
#include "platform/memory.h"

namespace {

using namespace qs_program;
using qs_gui::SpinUntil;

class SmallScreen : public QuillstackProgram {
 protected:
  void SetUp() override {
    QuillstackProgram::SetUp();
    GdkScreen* screen = gdk_screen_get_default();
    ASSERT_NE(screen, nullptr);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    width_ = gdk_screen_get_width(screen);
    height_ = gdk_screen_get_height(screen);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

  // The window lies wholly inside the screen; the screen is shot with it.
  void ExpectInside(const std::string& window, const std::string& what, int* x = nullptr,
                    int* y = nullptr, int* width = nullptr, int* height = nullptr) {
    int wx = 0, wy = 0, ww = 0, wh = 0;
    // Read again until the toolkit has placed it (the geometry fails left of or above the
    // screen's origin).
    SpinUntil([&] { return WindowGeometry(window, wx, wy, ww, wh); }, kLoadedSeconds);
    std::string shot = "screens-" + std::to_string(width_) + "x" + std::to_string(height_) + "-" + what;
    ScreenshotOf(shot.c_str(), 0, 0, width_, height_);
    SCOPED_TRACE(what + " at " + std::to_string(wx) + ", " + std::to_string(wy) + ", " +
                 std::to_string(ww) + " x " + std::to_string(wh));
    EXPECT_TRUE(WindowGeometry(window, wx, wy, ww, wh)) << "off the top or left of the screen";
    EXPECT_LE(wx + ww, width_);
    EXPECT_LE(wy + wh, height_);
    if (x) *x = wx, *y = wy, *width = ww, *height = wh;
  }

  // The program's first shown window without a title that is taller than a tool tip: an
  // alert.
  std::string Alert() {
    std::string alert;
    SpinUntil(
        [&] {
          const std::string windows = SearchWindows({"--onlyvisible", "--class", "^quillstack$"});
          for (size_t at = 0; at < windows.size() && alert.empty();) {
            size_t end = windows.find('\n', at);
            if (end == std::string::npos) end = windows.size();
            std::string window = windows.substr(at, end - at), name;
            at = end + 1;
            int x = 0, y = 0, w = 0, h = 0;
            if (window.empty() || RunProgram({"xdotool", "getwindowname", window}, &name) != 0)
              continue;
            if (name == "\n" && WindowGeometry(window, x, y, w, h) && h >= 60) alert = window;
          }
          if (alert.empty()) g_usleep(100'000);
          return !alert.empty();
        },
        kLoadedSeconds);
    return alert;
  }

  void Quit(Program& program) {
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
  }

  int width_ = 0;
  int height_ = 0;
};

TEST_F(SmallScreen, TheWelcomeWindowOpensInside) {
  auto program = Start();
  std::string welcome = WaitForWindow("^Quillstack$");
  ASSERT_FALSE(welcome.empty()) << "no welcome window";
  qs_gui::SpinFor(0.8);
  ExpectInside(welcome, "welcome");
  Quit(*program);
}

TEST_F(SmallScreen, ThePreferencesWindowOpensInside) {
  auto program = Start({"--command", "3101"});
  std::string preferences = WaitForWindow("^Preferences$");
  ASSERT_FALSE(preferences.empty()) << "no preferences window";
  qs_gui::SpinFor(0.5);
  ExpectInside(preferences, "preferences");
  // Cancelled first: a quit asked for while a modal window is up waits for it.
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", preferences}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^Preferences$").empty(); }, kLoadedSeconds));
  Quit(*program);
}

// File > Open… from the welcome window: GTK sizes its file chooser for a larger screen, but
// it opens wholly inside this one with room around it.
TEST_F(SmallScreen, TheFileChooserFitsTheScreen) {
  auto program = Start();
  std::string welcome = WaitForWindow("^Quillstack$");
  ASSERT_FALSE(welcome.empty()) << "no welcome window";
  qs_gui::SpinFor(0.8);
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", welcome}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "ctrl+o"}), 0);
  std::string chooser = WaitForWindow("^Select a document to open$");
  ASSERT_FALSE(chooser.empty()) << "no file chooser";
  qs_gui::SpinFor(1.0);
  int x = 0, y = 0, width = 0, height = 0;
  ExpectInside(chooser, "file-chooser", &x, &y, &width, &height);
  EXPECT_GT(x, 0);
  EXPECT_GT(y, 0);
  EXPECT_LT(x + width, width_);
  EXPECT_LT(y + height, height_);
  EXPECT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^Select a document to open$").empty(); }, kLoadedSeconds));
  Quit(*program);
}

// A new document's window, then the question whether to back it up that quitting asks.
TEST_F(SmallScreen, ADocumentWindowAndAnAlertOpenInside) {
  const std::string document = home_ + "/Sized.quillstack";
  ASSERT_EQ(Run({"--no-gui", "--new", document, "--close"}), 0);
  auto program = Start({document});
  std::string window = WaitForWindow("^Sized");
  ASSERT_FALSE(window.empty()) << "no document window";
  qs_gui::SpinFor(1.0);
  ExpectInside(window, "document");

  auto quit = Start({"--quit"});
  std::string alert = Alert();
  ASSERT_FALSE(alert.empty()) << "no backup question";
  qs_gui::SpinFor(0.5);
  ExpectInside(alert, "alert");
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", alert}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "ctrl+d"}), 0);  // Don't back up
  EXPECT_EQ(quit->Wait(), 0);
  EXPECT_EQ(program->Wait(), 0);
}

// The welcome window's place as an earlier run on a larger screen left it in the
// preferences, beyond the right and bottom edges of this one.
TEST_F(SmallScreen, AWelcomePlaceSavedOffEveryScreenOpensInside) {
  const std::string folder = home_ + "/config/quillstack";
  g_mkdir_with_parents(folder.c_str(), 0700);
  auto* file = new CXDataFile;
  file->IDataFile();
  CFileSpec spec;
  spec.Specify((folder + "/Quillstack Lumo Preferences").c_str());
  file->Specify(&spec);
  ASSERT_EQ(file->CreateNew(MakeFourCC("????"), MakeFourCC("pref")), noErr);
  file->InstantiateBlobList();
  // Top, left, bottom, right, big-endian: (1500, 2500) to (2020, 3260).
  const uint8_t place[8] = {0x05, 0xDC, 0x09, 0xC4, 0x07, 0xE4, 0x0C, 0xBC};
  Handle data = nullptr;
  ASSERT_EQ(PtrToHand(place, &data, sizeof place), noErr);
  file->PutObject(kWindowPositionBlob, 22366, data);
  ASSERT_EQ(file->WriteBlobList(MakeFourCC("pref")), noErr);
  file->Dispose();

  auto program = Start();
  std::string welcome = WaitForWindow("^Quillstack$");
  ASSERT_FALSE(welcome.empty()) << "no welcome window";
  qs_gui::SpinFor(0.8);
  int x = 0, y = 0, width = 0, height = 0;
  ExpectInside(welcome, "welcome-saved-off-screen", &x, &y, &width, &height);
  // Brought in to the nearest corner, not centred as if nothing had been saved.
  EXPECT_EQ(x + width, width_);
  EXPECT_EQ(y + height, height_);
  Quit(*program);
}

}  // namespace
