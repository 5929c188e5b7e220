// Preferences > E-mail of the real program on the real X server, sending its test message
// to a one-shot SMTP server on this machine: the server receives the message with its
// enclosure and the coach tip says so; a server that refuses the address brings the alert.
#include <string>
#include <vector>

#include "gui/app/program_fixture.h"
#include "support/smtpserver.h"

namespace {

using namespace qs_program;

class EmailProgram : public QuillstackProgram {
 protected:
  // The E-mail panel comes up first, sending by SMTP to the server.
  void WritePreferences(const std::string& server) {
    g_mkdir_with_parents((home_ + "/config/quillstack").c_str(), 0700);
    std::string text =
        "[Preferences]\nsuppressBlobPrefs=true\nlastPrefsPanel=5\n"
        "nextFieldKey=48\nacceptFormKey=76\ncancelFormKey=53\nnewlineKey=36\n"
        "useSmtp=true\nuseAuth=false\nsmtp=" + server + "\nreplyTo=office@example.com\n";
    ASSERT_TRUE(g_file_set_contents(PreferencesFile().c_str(), text.c_str(), -1, nullptr));
  }

  // Quillstack > Preferences..., then Send a Test Message; the preferences window.
  std::string PressTest(const std::string& window, const std::string& stem, int& x, int& y, int& width,
                        int& height) {
    std::string prefs = ChooseFromMenu(window, 40, 80, 64, "^Preferences$", (stem + "-menu").c_str());
    EXPECT_FALSE(prefs.empty()) << "no preferences window";
    if (prefs.empty()) return prefs;
    EXPECT_EQ(RunProgram({"xdotool", "windowraise", prefs}), 0);
    EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", prefs}), 0);
    EXPECT_TRUE(WindowGeometry(prefs, x, y, width, height));
    qs_gui::SpinFor(0.5);
    ScreenshotOf((stem + "-panel").c_str(), x, y, width, height);
    ClickAt(x + 515, y + 321);  // Send a Test Message
    return prefs;
  }

  // Cancels the preferences (unless gone already) and quits.
  void Quit(Program& program, const std::string& window, const std::string& prefs) {
    if (!prefs.empty()) {
      EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", prefs}), 0);
      EXPECT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
    }
    EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^Preferences$").empty(); }, kLoadedSeconds));
    EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", window}), 0);
    EXPECT_EQ(RunProgram({"xdotool", "key", "ctrl+q"}), 0);
    EXPECT_EQ(program.Wait(), 0);
  }
};

TEST_F(EmailProgram, TheTestMessageReachesTheServerWithItsEnclosure) {
  SmtpTestServer server({.offerAuth = false});
  WritePreferences(server.Address());
  auto program = Start();
  std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << "no window";
  int x = 0, y = 0, width = 0, height = 0;
  std::string prefs = PressTest(window, "email-test", x, y, width, height);
  ASSERT_FALSE(prefs.empty());
  server.Wait();
  std::string headers;
  std::vector<MimePart> parts = SplitMime(server.message, &headers);
  ASSERT_EQ(parts.size(), 2u) << server.message;
  EXPECT_EQ(HeaderOf(headers, "Subject"), "Test Email from Quillstack");
  EXPECT_EQ(HeaderOf(headers, "To"), "office@example.com");
  EXPECT_NE(HeaderOf(parts[1].headers, "Content-Disposition").find("\"An Enclosure.txt\""), std::string::npos);
  EXPECT_NE(parts[0].body.find("test your SMTP settings"), std::string::npos);
  EXPECT_TRUE(Contains(LogFile(), "Email was sent successfully"));
  // The coach tip "Message sent to office@example.com" over the window's top right.
  qs_gui::SpinFor(1.0);
  ScreenshotOf("email-test-sent", 0, 0, 1280, 800);
  Quit(*program, window, prefs);
}

TEST_F(EmailProgram, AServerRefusingTheAddressBringsTheAlert) {
  SmtpTestServer server({.refuseRecipient = "office@"});
  WritePreferences(server.Address());
  auto program = Start();
  std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << "no window";
  int x = 0, y = 0, width = 0, height = 0;
  std::string prefs = PressTest(window, "email-refused", x, y, width, height);
  ASSERT_FALSE(prefs.empty());
  std::string alert = WaitForAlert();
  ASSERT_FALSE(alert.empty()) << "no alert";
  qs_gui::SpinFor(0.5);
  int ax = 0, ay = 0, aw = 0, ah = 0;
  ASSERT_TRUE(WindowGeometry(alert, ax, ay, aw, ah));
  ScreenshotOf("email-refused-alert", ax, ay, aw, ah);
  EXPECT_TRUE(Contains(LogFile(), "550"));
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", alert}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);  // Continue
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^$").empty(); }, kLoadedSeconds));
  server.Wait();
  Quit(*program, window, prefs);
}

}  // namespace
