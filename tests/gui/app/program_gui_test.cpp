// The quillstack program run as a user runs it, on a real X server and session bus: its
// window with the menu bar, Ctrl+Q, a second launch handing a document over, and the
// termination signals. Keys come from xdotool, as from a keyboard.
#include <csignal>
#include <string>

#include "app/document.h"
#include "app/login.h"
#include "app/sessionstate.h"
#include "gui/app/program_fixture.h"
#include "schema/schema.h"

namespace {

using namespace qs_program;

TEST_F(QuillstackProgram, StartsWithItsMenuBarAndCtrlQQuits) {
  auto program = Start();
  std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << "no window";
  qs_gui::SpinFor(0.3);
  Screenshot("quillstack-launch");
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", window}), 0);
  EXPECT_FALSE(Exists(PreferencesFile()));
  EXPECT_EQ(RunProgram({"xdotool", "key", "ctrl+q"}), 0);
  EXPECT_EQ(program->Wait(), 0);
  EXPECT_TRUE(Exists(PreferencesFile()));
}

TEST_F(QuillstackProgram, ASecondLaunchHandsItsDocumentOverAndEnds) {
  // The first launch's own document has its turn first.
  auto first = Start({home_ + "/First.qsd"});
  ASSERT_FALSE(WaitForWindow().empty());
  std::string log = home_ + "/state/quillstack/Logs/Quillstack_Lumo.log";
  EXPECT_TRUE(SpinUntil([&] { return Contains(log, "cannot open " + home_ + "/First.qsd"); }, 10));
  std::string document = home_ + "/Accounts.qsd";
  auto second = Start({document});
  EXPECT_EQ(second->Wait(), 0);
  EXPECT_FALSE(first->Ended());
  // The running one was given the document: it says it cannot open documents yet.
  EXPECT_TRUE(SpinUntil([&] { return Contains(log, "cannot open " + document); }, 10));
  first->Signal(SIGTERM);
  EXPECT_EQ(first->Wait(), 0);
}

TEST_F(QuillstackProgram, TerminationSignalsQuitInOrder) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    auto program = Start();
    ASSERT_FALSE(WaitForWindow().empty());
    RunProgram({"rm", "-f", PreferencesFile()});
    program->Signal(signal);
    EXPECT_EQ(program->Wait(), 0);
    // The exit ran: the preferences were written back.
    EXPECT_TRUE(Exists(PreferencesFile()));
  }
}

TEST_F(QuillstackProgram, WithoutWindowsAFailingActionEndsWithAFailure) {
  auto good = Start({"--no-gui", "--command", "1"});
  EXPECT_EQ(good->Wait(), 0);
  EXPECT_TRUE(Exists(home_ + "/config/quillstack/quillstack.conf"));  // its own domain
  auto bad = Start({"--no-gui", "--command", "424242"});
  EXPECT_EQ(bad->Wait(), 1);
}

// A closed document whose password is "Ledger", made by the shell in this process.
void MakeProtectedDocument(const std::string& path) {
  ischema(gSchema8);
  InstallSessionHooks();
  ASSERT_EQ(CreateDocumentFile(path), noErr);
  SetDocumentPassword("Ledger");
  ASSERT_EQ(CloseOpenDocument(), noErr);
}

TEST_F(QuillstackProgram, AProtectedDocumentHandedOverAsksForItsPasswordAndOpens) {
  std::string document = home_ + "/Protected.quillstack";
  MakeProtectedDocument(document);
  // No backup question at the quit: nobody is there to answer it.
  g_mkdir_with_parents((home_ + "/config/quillstack").c_str(), 0700);
  ASSERT_TRUE(g_file_set_contents((home_ + "/config/quillstack/org.quillstack.Quillstack.conf").c_str(),
                                  "[Preferences]\nsuppressBlobPrefs=true\nbackupAuto=false\nbackupPeriodicity=7\n", -1, nullptr));
  auto first = Start();
  ASSERT_FALSE(WaitForWindow().empty());
  auto second = Start({document});
  EXPECT_EQ(second->Wait(), 0);
  std::string prompt = WaitForWindow("^Password$");
  ASSERT_FALSE(prompt.empty()) << "no password prompt";
  qs_gui::SpinFor(0.3);
  // Xvfb has no window manager to keep the dialog above the menu bar's window.
  EXPECT_EQ(RunProgram({"xdotool", "windowraise", prompt}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", prompt}), 0);
  // Typed in lower case; the password was set with capitals.
  EXPECT_EQ(RunProgram({"xdotool", "type", "--delay", "40", "ledger"}), 0);
  qs_gui::SpinFor(0.3);
  int x = 0, y = 0, width = 0, height = 0;
  if (WindowGeometry(prompt, x, y, width, height)) {
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
    ASSERT_NE(shot, nullptr);
    g_mkdir_with_parents(QS_TEST_OUTPUT_DIR, 0755);
    std::string path = std::string(QS_TEST_OUTPUT_DIR) + "/quillstack-password-prompt.png";
    EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
  } else {
    ADD_FAILURE() << "no geometry of the prompt";
  }
  EXPECT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  std::string log = home_ + "/state/quillstack/Logs/Quillstack_Lumo.log";
  EXPECT_TRUE(SpinUntil([&] { return Contains(log, "opened document: " + document); }, 20));
  first->Signal(SIGTERM);
  EXPECT_EQ(first->Wait(), 0);
}

}  // namespace
