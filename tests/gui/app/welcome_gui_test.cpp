// The welcome window and the navigator of the real program under Xvfb: a document made
// without windows, opened once and closed, is listed by the welcome window at the next
// launch, and a double click on it opens it in the navigator, which shows the panels of
// the plug-in folders made here. The maker's news shows in the welcome window from the web
// site's address, here a loopback server, and its link opens in the user's browser, here a
// desktop entry that records what it was given.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "gui/app/program_fixture.h"
#include "support/loopbackserver.h"

namespace {

using namespace qs_program;
using qs_gui::SpinUntil;

class WelcomeProgram : public QuillstackProgram {
 protected:
  void SetUp() override {
    QuillstackProgram::SetUp();
    // Standard plug-ins of our own, with a navigator of two folders of panels.
    std::string standard = home_ + "/plugins/Quillstack 9 Standard Plug-Ins";
    for (const char* kind : {"Reports", "Forms", "Scripts", "Import Maps", "Navigator/Overview", "Navigator/Banking"})
      g_mkdir_with_parents((standard + "/" + kind).c_str(), 0700);
    for (const char* panel : {"Navigator/Overview/Sales Summary.crep", "Navigator/Overview/Purchases.crep",
                              "Navigator/Banking/Cash Flow.crep", "Navigator/Home.crep"})
      ASSERT_TRUE(g_file_set_contents((standard + "/" + panel).c_str(), "panel", -1, nullptr));
    environment_.push_back("QUILLSTACK_PLUGINS_DIR=" + home_ + "/plugins");
    environment_.push_back("WEBKIT_DISABLE_DMABUF_RENDERER=1");
    AskNoBackupAtQuit();
  }
};

TEST_F(WelcomeProgram, TheWelcomeWindowListsTheLastDocumentAndADoubleClickOpensItInTheNavigator) {
  const std::string document = home_ + "/Books.quillstack";
  ASSERT_EQ(Start({"--no-gui", "--new", document})->Wait(), 0);
  // Opened once with windows, and quit.
  {
    auto first = Start({document});
    std::string navigator = WaitForWindow("^Books$");
    ASSERT_FALSE(navigator.empty()) << "no navigator for the document";
    qs_gui::SpinFor(0.5);
    EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", navigator}), 0);
    EXPECT_EQ(RunProgram({"xdotool", "key", "ctrl+q"}), 0);
    ASSERT_EQ(first->Wait(), 0);
  }
  // The next launch welcomes with the document listed and chosen.
  auto program = Start();
  std::string welcome = WaitForWindow("^Quillstack$");
  ASSERT_FALSE(welcome.empty()) << "no welcome window";
  Drawn(welcome);
  ShotOf(welcome, "quillstack-welcome");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(welcome, x, y, width, height));
  // The list's first row: the list starts 290 points down the window's 520-point content,
  // under whatever the menu bar takes above it.
  int rowX = x + 446 + 60, rowY = y + (height - 520) + 290 + 10;
  EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(rowX), std::to_string(rowY)}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"}), 0);
  std::string navigator = WaitForWindow("^Books$");
  ASSERT_FALSE(navigator.empty()) << "the double click opened nothing";
  // The welcome window itself goes (a tool tip of the navigator under the pointer may carry
  // the program's name too).
  EXPECT_TRUE(SpinUntil([&] {
    const std::string found = SearchWindows({"--onlyvisible", "--name", "^Quillstack$"});
    return ("\n" + found + "\n").find("\n" + welcome + "\n") == std::string::npos;
  }, kLoadedSeconds)) << "the welcome window stayed";
  Drawn(navigator);
  ShotOf(navigator, "quillstack-navigator");
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", navigator}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "ctrl+q"}), 0);
  EXPECT_EQ(program->Wait(), 0);
}

// New in the welcome window asks for the new document's name; cancelled, nothing is made
// and nothing modal stands in the way of a quit asked from outside right after it.
TEST_F(WelcomeProgram, TheNewDocumentButtonAsksForANameAndCancelledMakesNothing) {
  auto program = Start();
  std::string welcome = WaitForWindow("^Quillstack$");
  ASSERT_FALSE(welcome.empty()) << "no welcome window";
  Drawn(welcome);
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(welcome, x, y, width, height));
  // The New button: 56 points square, 54 points in and 296 down the 520-point content.
  std::string atX = std::to_string(x + 54 + 28), atY = std::to_string(y + (height - 520) + 296 + 28);
  EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", atX, atY}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "click", "1"}), 0);
  std::string panel = WaitForWindow("^Create a new document$");
  ASSERT_FALSE(panel.empty()) << "New asked for no name";
  ShotOf(welcome, "quillstack-welcome-new");
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", panel}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
  EXPECT_TRUE(Gone(panel));
  auto quit = Start({"--quit"});
  EXPECT_EQ(quit->Wait(), 0);
  EXPECT_EQ(program->Wait(), 0) << "the program did not quit: something modal came up";
}

// With no recent document to choose, the letter keys still reach the buttons: O asks for a
// document to open.
TEST_F(WelcomeProgram, WithNoRecentDocumentTheLetterKeysStillPressTheButtons) {
  auto program = Start();
  std::string welcome = WaitForWindow("^Quillstack$");
  ASSERT_FALSE(welcome.empty()) << "no welcome window";
  Drawn(welcome);
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", welcome}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "o"}), 0);
  std::string chooser = WaitForWindow("^Select a document to open$");
  EXPECT_FALSE(chooser.empty()) << "O asked for nothing";
}

// The news page the web site serves into the welcome window: its link is followed in the
// user's browser, never inside the window.
TEST_F(WelcomeProgram, TheNewsLinkOpensInTheUsersBrowser) {
  LoopbackServer site({{200,
                        "<html><body style='margin:0;font-family:sans-serif'>"
                        "<a href='https://news.example/latest?from=welcome' style='display:block;height:200px;"
                        "background:#dde8f4;padding:12px'><h3>Latest News</h3>Version 9.1 is out.</a>"
                        "</body></html>",
                        "Content-Type: text/html; charset=utf-8\r\n"}},
                      int(kLoadedSeconds * 1000));
  ASSERT_TRUE(site.Running());
  ASSERT_TRUE(g_file_set_contents(PreferencesFile().c_str(),
                                  ("[Preferences]\nsuppressBlobPrefs=true\nbackupAuto=false\n"
                                   "[Services]\nwebsite=" + site.Url("/") + "\n").c_str(),
                                  -1, nullptr));
  // The user's browser for https: a desktop entry that makes a folder named after the address.
  g_mkdir_with_parents((home_ + "/data/applications").c_str(), 0700);
  std::ofstream(home_ + "/data/applications/qs-test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test browser\n"
      << "Exec=/bin/mkdir -p " << home_ << "/opened/%u\nMimeType=x-scheme-handler/https;\n";
  std::ofstream(home_ + "/config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=qs-test-browser.desktop\n";
  // WebKit's own sandbox cannot start inside the test container.
  environment_.push_back("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1");

  auto program = Start();
  std::string welcome = WaitForWindow("^Quillstack$");
  ASSERT_FALSE(welcome.empty()) << "no welcome window";
  ASSERT_TRUE(SpinUntil([&] { return site.RequestCount() > 0; }, kLoadedSeconds)) << "the news page was not asked for";
  EXPECT_EQ(site.Requests()[0].rfind("GET /motd/v9/?vers=", 0), 0u) << site.Requests()[0];
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(welcome, x, y, width, height));
  // The news pane: 446 points in and 18 down the 520-point content, 294 wide; its page
  // drawn once it is blue.
  const int paneX = x + 446, paneY = y + (height - 520) + 18;
  const auto blue = [&] {
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), paneX + 150, paneY + 150, 1, 1);
    if (!shot) return false;
    const guchar* p = gdk_pixbuf_get_pixels(shot);
    const bool drawn = p[0] == 0xdd && p[1] == 0xe8 && p[2] == 0xf4;
    g_object_unref(shot);
    if (!drawn) g_usleep(100'000);
    return drawn;
  };
  EXPECT_TRUE(SpinUntil(blue, kLoadedSeconds)) << "the news page never showed";
  Drawn(welcome);
  ShotOf(welcome, "quillstack-welcome-news");
  ClickAt(paneX + 100, paneY + 60, 0);
  const std::string opened = home_ + "/opened/https:/news.example/latest?from=welcome";
  EXPECT_TRUE(SpinUntil(
      [&] {
        if (Exists(opened)) return true;
        g_usleep(100'000);
        return false;
      },
      kLoadedSeconds))
      << "the browser was not asked for the news";
  // The window still shows the news page: the link left it.
  EXPECT_TRUE(blue());
  EXPECT_EQ(site.RequestCount(), 1u);
  site.Finish();
  auto quit = Start({"--quit"});
  EXPECT_EQ(quit->Wait(), 0);
  EXPECT_EQ(program->Wait(), 0);
}

}  // namespace
